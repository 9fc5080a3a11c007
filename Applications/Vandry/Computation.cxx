#include "Computation.h"

#include "itkCastImageFilter.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itksys/SystemTools.hxx"

#include <cstdio>
#include <iostream>

namespace
{
void
ReportFileException(const itk::ExceptionObject & exception)
{
  std::cerr << "Exception object caught!" << std::endl;
  std::cerr << exception << std::endl;
}

// Some image writers (NIfTI) report a file they cannot create on standard
// error and return normally. Opening the file for appending, before writing,
// finds a missing or read-only folder or file without touching an existing
// file's contents.
void
CheckWritable(const std::string & fileName)
{
  const bool  existed = itksys::SystemTools::FileExists(fileName, true);
  std::FILE * file = std::fopen(fileName.c_str(), "ab");
  if (!file)
  {
    itkGenericExceptionMacro(<< "Cannot open " << fileName << " for writing.");
  }
  std::fclose(file);
  if (!existed)
    std::remove(fileName.c_str());
}
} // namespace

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
  auto imageReader = itk::ImageFileReader<ImageType>::New();
  imageReader->SetFileName(m_InputImageName);
  try
  {
    imageReader->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  m_inputImage = imageReader->GetOutput();
  m_inputImage->DisconnectPipeline();
  return true;
}

bool
Computation::LargestComponent()
{
  std::cout << "Computing largest component..." << std::endl;
  return MaskOperations::ComputeLargestComponent(m_inputImage, m_inputImage);
}

bool
Computation::Smoothing()
{
  std::cout << "Smoothing..." << std::endl;
  // The output starts as a copy of the working image, made by the library's
  // cast filter, which also gives it the working image's regions and geometry.
  auto copy = itk::CastImageFilter<ImageType, ImageType>::New();
  copy->SetInput(m_inputImage);
  try
  {
    copy->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "ExceptionObject caught!" << std::endl;
    std::cerr << exception << std::endl;
    return false;
  }
  ImageType::Pointer OutputImage = copy->GetOutput();
  OutputImage->DisconnectPipeline();

  MaskOperations::VotingPass(m_inputImage, OutputImage);
  m_inputImage = OutputImage;
  return true;
}

bool
Computation::ConnectivityEnforcement()
{
  std::cout << "Connectivity enforcement..." << std::endl;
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
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetFileName(m_OutputImageName);
  writer->SetInput(m_inputImage);
  writer->UseCompressionOn();
  try
  {
    CheckWritable(m_OutputImageName);
    writer->Update();
    if (!itksys::SystemTools::FileExists(m_OutputImageName, true))
    {
      itkGenericExceptionMacro(<< "The image writer did not create " << m_OutputImageName << ".");
    }
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}
