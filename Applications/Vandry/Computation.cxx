/*
 * Runs Vandry's steps on one working image, m_inputImage, which ReadImage must load before any
 * other step, since each later step dereferences it. LargestComponent and InsideFilling pass that
 * image as both source and destination, ConnectivityEnforcement changes it in place, and Smoothing
 * replaces it with a new image. File and allocation errors thrown as itk::ExceptionObject are
 * reported on standard error and turned into false.
 */
#include "Computation.h"

#include "ImageFileInput.h"
#include "ImageFileOutput.h"

#include <cstdio>
#include <iostream>

using MaskOperations::ReportFileException;
using MaskOperations::ReportFilterException;

Computation::Computation(const std::string & inputImageName, const std::string & outputImageName)
  : m_InputImageName(inputImageName)
  , m_OutputImageName(outputImageName)
{
}

Computation::~Computation() = default;

bool
Computation::ReadImage()
{
  std::cout << "Reading image..." << std::endl;
  try
  {
    m_inputImage = suite::ReadImageFile<ImageType>(m_InputImageName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  // Saved now, before any step runs, because Smoothing replaces the working image with a newly
  // made one.
  m_InputDictionary = m_inputImage->GetMetaDataDictionary();
  return true;
}

bool
Computation::CheckOutputFormat() const
{
  return MaskOperations::OutputImageKeepsGrid(m_OutputImageName, m_inputImage);
}

bool
Computation::LargestComponent()
{
  std::cout << "Computing largest component..." << std::endl;
  // The same image is passed as source and destination, so the component is kept in the working
  // image itself.
  return MaskOperations::ComputeLargestComponent(m_inputImage, m_inputImage);
}

bool
Computation::Smoothing()
{
  std::cout << "Smoothing..." << std::endl;
  // The voting pass writes every voxel of its output, so the output needs the
  // working image's regions and geometry but not a copy of its voxels.
  ImageType::Pointer OutputImage = ImageType::New();
  OutputImage->CopyInformation(m_inputImage);
  OutputImage->SetBufferedRegion(m_inputImage->GetBufferedRegion());
  OutputImage->SetRequestedRegion(m_inputImage->GetBufferedRegion());
  try
  {
    // A failure thrown as an ITK exception while allocating is reported as a filter error and
    // leaves the working image unchanged.
    OutputImage->Allocate();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }

  MaskOperations::VotingPass(m_inputImage, OutputImage);
  // The pass read only the old image, so the result is swapped in after it finishes; every later
  // step sees the smoothed voxels.
  m_inputImage = OutputImage;
  return true;
}

bool
Computation::ConnectivityEnforcement()
{
  std::cout << "Connectivity enforcement..." << std::endl;
  // The call returns nothing to check, so this step always returns true.
  MaskOperations::ConnectivityEnforcement(m_inputImage);
  return true;
}

bool
Computation::InsideFilling()
{
  std::cout << "InsideFilling..." << std::endl;
  return MaskOperations::InsideFilling(m_inputImage, m_inputImage);
}

bool
Computation::WriteImage()
{
  std::cout << "Writing image..." << std::endl;
  try
  {
    // Placement entries saved at read time are copied onto the image that is about to be written,
    // whichever steps replaced it.
    suite::KeepInputFilePlacement(m_InputDictionary, m_inputImage->GetMetaDataDictionary());
    suite::WriteImageFile(m_inputImage.GetPointer(), m_OutputImageName, true);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}
