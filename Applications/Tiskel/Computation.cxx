/*
 * Turns a tissue label map and three mask images on its grid into one label map with white matter
 * 1, grey matter 2 and CSF 3. ReadInputImages fills the input members, reading the label map first
 * because every later check compares against it. Compute then runs the steps in a fixed order,
 * each reading the member images the earlier steps left. The image operations work in two ways:
 * filter-based ones (RunFilter) replace the caller's pointer with a new image, while Combine and
 * Multiply loop over raw buffers and change images in place. Every failure is reported on standard
 * error and returns false, which stops the chain at once.
 */
#include "Computation.h"

#include "ImageFileInput.h"
#include "ImageFileOutput.h"

#include "itkBinaryDilateImageFilter.h"
#include "itkBinaryThresholdImageFilter.h"
#include "itkMaskImageFilter.h"
#include "itkSubtractImageFilter.h"
#include "itkThresholdImageFilter.h"

#include <iostream>
#include <vector>

using MaskOperations::ReportFileException;
using MaskOperations::ReportFilterException;

namespace
{
// Runs a filter and hands its output to the caller's pointer, which may be
// the pointer that held the input.
template<typename FilterType>
bool
RunFilter(FilterType * filter, Computation::ImagePointer & output)
{
  // Update may throw. The exception is reported and output is left as it was, so a caller passing
  // the input's pointer as output keeps its input.
  try
  {
    filter->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }
  output = filter->GetOutput();
  // Detaching the output lets it outlive the filter, which dies on return. Later in-place writes
  // (Combine, Multiply) then change an image that no pipeline update can recompute.
  output->DisconnectPipeline();
  return true;
}

} // namespace

Computation::Computation() = default;

Computation::~Computation() = default;

bool
Computation::ReadInputImages()
{
  std::cout << "Reading input images..." << std::endl;
  // The chain short-circuits: after the first failure no further mask is read. A missing mask
  // option is therefore reported only once the label map has been read.
  return ReadImage(m_InputLabelName, m_inputLabelImage) && CheckMaskOptionsGiven() &&
         ReadImage(m_AbsoluteWMMaskImageName, m_AbsoluteWMMaskImage) &&
         CheckOnInputGrid(m_AbsoluteWMMaskImage, "--AbsoluteWMMaskImage", m_AbsoluteWMMaskImageName) &&
         ReadImage(m_RemoveGMMaskImageName, m_RemoveGMMaskImage) &&
         CheckOnInputGrid(m_RemoveGMMaskImage, "--RemoveGMMaskImage", m_RemoveGMMaskImageName) &&
         ReadImage(m_ExclusionMaskImageName, m_ExclusionMaskImage) &&
         CheckOnInputGrid(m_ExclusionMaskImage, "--ExclusionMaskImage", m_ExclusionMaskImageName) &&
         CheckOutputFormats();
}

bool
Computation::Compute()
{
  std::cout << "Computation..." << std::endl;
  // Each step consumes members set by the ones before it, so the order cannot change; a failing
  // step skips the rest, including every write.
  return ExtractTissueLabels() && CreateWMMap() && CreateGMMap() && ComputeNewAddGM() && CreateFinalLabelMap() &&
         WriteOutputImages();
}

// The mask options have an empty default, but the pipeline uses every mask;
// without this the reader would say only that a file name is missing.
bool
Computation::CheckMaskOptionsGiven() const
{
  std::vector<std::string> missing;
  if (m_AbsoluteWMMaskImageName.empty())
    missing.push_back("--AbsoluteWMMaskImage");
  if (m_RemoveGMMaskImageName.empty())
    missing.push_back("--RemoveGMMaskImage");
  if (m_ExclusionMaskImageName.empty())
    missing.push_back("--ExclusionMaskImage");
  if (missing.empty())
    return true;
  // Joins the option names. With three missing, i=1 gives ", " and i=2 (i+1 == 3) gives " and ",
  // so the result is "A, B and C"; with two it is "A and B".
  std::string options = missing[0];
  for (std::size_t i = 1; i < missing.size(); ++i)
    options += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
  ReportFileException(itk::ExceptionObject(__FILE__,
                                           __LINE__,
                                           options + (missing.size() == 1 ? " is" : " are") +
                                             " required: Tiskel uses all three mask images (a mask of zeros on the "
                                             "label map's grid leaves its step out)",
                                           ITK_LOCATION));
  return false;
}

// The masks pair their voxels with the label map's by index, so a mask of
// another grid would silently misplace them (or, smaller, be read past its
// end).
bool
Computation::CheckOnInputGrid(ImageType * mask, const std::string & option, const std::string & fileName) const
{
  const std::vector<suite::GridDifference> differences = suite::CompareGrids(*mask, *m_inputLabelImage);
  if (differences.empty())
  {
    // Overwriting the mask's geometry with the label map's own values makes the two identical to
    // the last bit, which the filters require before they accept the images together.
    mask->SetOrigin(m_inputLabelImage->GetOrigin());
    mask->SetSpacing(m_inputLabelImage->GetSpacing());
    mask->SetDirection(m_inputLabelImage->GetDirection());
    return true;
  }
  std::cerr << "The mask image " << fileName << " given with " << option
            << " does not lie on the voxel grid of the input label map " << m_InputLabelName << ":";
  // Each differing part is listed with the mask's value beside the label map's value.
  for (const suite::GridDifference & difference : differences)
    std::cerr << "\n  " << difference.part << ": " << difference.value << ", the label map's: " << difference.reference;
  std::cerr << std::endl;
  return false;
}

bool
Computation::CheckOutputFormats() const
{
  for (const std::string * name : { &m_OutputLabelName, &m_OutputWMName, &m_OutputGMName, &m_OutputCSFName })
  {
    // Checked before any computation, so an output format that cannot hold the placement stops the
    // run before work is done.
    if (!MaskOperations::OutputImageKeepsGrid(*name, m_inputLabelImage))
      return false;
  }
  return true;
}

bool
Computation::AllocateOnInputGrid(ImagePointer & image) const
{
  // The image gets the label map's geometry and full region but uncleared voxels. Callers must
  // write every voxel, as Combine does.
  image = ImageType::New();
  image->CopyInformation(m_inputLabelImage);
  image->SetRegions(m_inputLabelImage->GetLargestPossibleRegion());
  try
  {
    image->Allocate();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Pipeline steps

bool
Computation::ExtractTissueLabels()
{
  if (m_DebugOn)
    std::cout << "Extracting tissue labels..." << std::endl;
  // Each label becomes a 0/1 map: 1 where the voxel equals that label exactly.
  return ExtractLabel(m_inputLabelImage, m_WMLabel, m_WMLabelImage) &&
         ExtractLabel(m_inputLabelImage, m_GMLabel, m_GMLabelImage) &&
         ExtractLabel(m_inputLabelImage, m_CSFLabel, m_CSFLabelImage);
}

bool
Computation::CreateWMMap()
{
  if (m_DebugOn)
    std::cout << "Creating WMMap..." << std::endl;
  // The dilated mask replaces the read one in place; it is used only here.
  if (m_DilationOn && !Dilation(m_AbsoluteWMMaskImage, m_AbsoluteWMMaskImage))
    return false;
  // The WM map is label or absolute mask (Combine), minus the two masks. Unsigned subtraction
  // wraps: a voxel 0 minus mask 1 becomes 65535, and the ThreshMask after each subtraction sets it
  // back to 0. Holes are filled last.
  return Combine(m_WMLabelImage, m_AbsoluteWMMaskImage, m_WMLabelImage) &&
         Subtract(m_WMLabelImage, m_RemoveGMMaskImage, m_WMLabelImage) && ThreshMask(m_WMLabelImage, m_WMLabelImage) &&
         Subtract(m_WMLabelImage, m_ExclusionMaskImage, m_WMLabelImage) && ThreshMask(m_WMLabelImage, m_WMLabelImage) &&
         InsideFilling(m_WMLabelImage, m_WMLabelImage);
}

bool
Computation::CreateGMMap()
{
  if (m_DebugOn)
    std::cout << "Creating GMMap..." << std::endl;
  // The GM map is the GM label or the RemoveGM mask, minus the exclusion mask, with wrapped values
  // cleared as in the WM map.
  return Combine(m_GMLabelImage, m_RemoveGMMaskImage, m_GMLabelImage) &&
         Subtract(m_GMLabelImage, m_ExclusionMaskImage, m_GMLabelImage) && ThreshMask(m_GMLabelImage, m_GMLabelImage);
}

bool
Computation::ComputeNewAddGM()
{
  if (m_DebugOn)
    std::cout << "Computing new additionnal GM..." << std::endl;
  ImagePointer tissue;
  ImagePointer filledTissue;
  // Both WM and GM are still 0/1 here. The filled union minus the union leaves the voxels enclosed
  // by tissue but outside it.
  if (!AllocateOnInputGrid(tissue) || !Combine(m_WMLabelImage, m_GMLabelImage, tissue) ||
      !AllocateOnInputGrid(filledTissue) || !InsideFilling(tissue, filledTissue) ||
      !Subtract(filledTissue, tissue, m_newAddGMImage))
  {
    return false;
  }
  // Releases the two temporaries before Mask allocates another image.
  tissue = nullptr;
  filledTissue = nullptr;
  ImagePointer enclosedCSF;
  // enclosedCSF holds the enclosed voxels that are CSF; removing them leaves only enclosed non-CSF
  // voxels as added GM.
  return Mask(m_newAddGMImage, m_CSFLabelImage, enclosedCSF) && Subtract(m_newAddGMImage, enclosedCSF, m_newAddGMImage);
}

bool
Computation::CreateFinalLabelMap()
{
  if (m_DebugOn)
    std::cout << "Creating final label map..." << std::endl;
  if (!AllocateOnInputGrid(m_outputLabelImage))
    return false;
  // Scaling must come before the combines. Because Combine keeps the first image's nonzero value,
  // WM (1) wins over GM (2), and added GM fills only voxels still 0.
  Multiply(m_GMLabelImage, 2);
  Multiply(m_newAddGMImage, 2);
  if (!Combine(m_WMLabelImage, m_GMLabelImage, m_outputLabelImage) ||
      !Combine(m_outputLabelImage, m_newAddGMImage, m_outputLabelImage) ||
      !Subtract(m_CSFLabelImage, m_ExclusionMaskImage, m_CSFLabelImage) ||
      !ThreshMask(m_CSFLabelImage, m_CSFLabelImage))
  {
    return false;
  }
  // CSF is added last, so it labels only voxels that no tissue claimed. A voxel in both WM and CSF
  // stays 1.
  Multiply(m_CSFLabelImage, 3);
  return Combine(m_outputLabelImage, m_CSFLabelImage, m_outputLabelImage);
}

bool
Computation::WriteOutputImages()
{
  // The final map is written first. Each optional map is written only when its name was given.
  if (!WriteImage(m_OutputLabelName, m_outputLabelImage))
    return false;
  // The WM map is written with its 0/1 values from CreateWMMap.
  if (!m_OutputWMName.empty() && !WriteImage(m_OutputWMName, m_WMLabelImage))
    return false;
  // The optional maps are taken from the final map, with its own values.
  if (!m_OutputGMName.empty() &&
      !(ExtractLabel(m_outputLabelImage, 2, m_GMLabelImage) && WriteImage(m_OutputGMName, m_GMLabelImage)))
  {
    return false;
  }
  if (!m_OutputCSFName.empty() &&
      !(ExtractLabel(m_outputLabelImage, 3, m_CSFLabelImage) && WriteImage(m_OutputCSFName, m_CSFLabelImage)))
  {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Image operations

bool
Computation::ReadImage(const std::string & fileName, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tReading image " << fileName << " ..." << std::endl;
  try
  {
    // A read failure throws; it is reported and output is left untouched.
    output = suite::ReadImageFile<ImageType>(fileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}

bool
Computation::WriteImage(const std::string & fileName, ImagePointer image)
{
  if (m_DebugOn)
    std::cout << "Writing image " << fileName << " ..." << std::endl;
  try
  {
    suite::KeepInputFilePlacement(m_inputLabelImage->GetMetaDataDictionary(), image->GetMetaDataDictionary());
    suite::WriteImageFile(image.GetPointer(), fileName, true);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}

bool
Computation::ExtractLabel(ImagePointer image, std::uint32_t label, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tExtracting label " << label << " ..." << std::endl;
  // Only the label's low 16 bits can match a voxel.
  const auto value = static_cast<ImagePixelType>(label);
  // Lower and upper thresholds are equal, so only voxels exactly equal to value become 1. For
  // example, a label of 65539 casts to 3 and takes CSF voxels.
  auto       filter = itk::BinaryThresholdImageFilter<ImageType, ImageType>::New();
  filter->SetInput(image);
  filter->SetLowerThreshold(value);
  filter->SetUpperThreshold(value);
  filter->SetOutsideValue(0);
  filter->SetInsideValue(1);
  return RunFilter(filter.GetPointer(), output);
}

bool
Computation::Combine(ImagePointer first, ImagePointer second, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tCombining images..." << std::endl;
  // Voxels are paired by their position in the buffers, so the three buffers
  // must have one size; the inputs are checked on reading, this guards the
  // pairing itself.
  const auto & region = output->GetBufferedRegion();
  if (first->GetBufferedRegion() != region || second->GetBufferedRegion() != region)
  {
    ReportFilterException(
      itk::ExceptionObject(__FILE__, __LINE__, "Combine: images of different regions", ITK_LOCATION));
    return false;
  }
  const ImagePixelType * a = first->GetBufferPointer();
  const ImagePixelType * b = second->GetBufferPointer();
  ImagePixelType *       out = output->GetBufferPointer();
  const std::size_t      count = region.GetNumberOfPixels();
  // The first image's nonzero value wins; for example a=0, b=2 gives 2, and a=1, b=2 gives 1.
  // Output may alias an input because each index is read before it is written.
  for (std::size_t i = 0; i < count; ++i)
    out[i] = a[i] != 0 ? a[i] : b[i];
  return true;
}

bool
Computation::Subtract(ImagePointer first, ImagePointer second, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tSubtracting images..." << std::endl;
  // Output pixels are 16-bit unsigned, so a negative difference wraps around; callers follow with
  // ThreshMask.
  auto filter = itk::SubtractImageFilter<ImageType, ImageType, ImageType>::New();
  filter->SetInput1(first);
  filter->SetInput2(second);
  return RunFilter(filter.GetPointer(), output);
}

bool
Computation::Mask(ImagePointer image, ImagePointer mask, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tMasking..." << std::endl;
  // Keeps image's voxel where mask is nonzero and writes 0 elsewhere.
  auto filter = itk::MaskImageFilter<ImageType, ImageType, ImageType>::New();
  filter->SetInput(image);
  filter->SetMaskImage(mask);
  return RunFilter(filter.GetPointer(), output);
}

void
Computation::Multiply(ImagePointer image, ImagePixelType factor)
{
  if (m_DebugOn)
    std::cout << "\tMultiplying image..." << std::endl;
  // In 32 bits unsigned: the product of two 16-bit values fits, and the
  // result is taken modulo 2^16.
  ImagePixelType *  voxel = image->GetBufferPointer();
  const std::size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < count; ++i)
    voxel[i] = static_cast<ImagePixelType>(std::uint32_t{ voxel[i] } * std::uint32_t{ factor });
}

bool
Computation::ThreshMask(ImagePointer image, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tThreshMasking images..." << std::endl;
  auto filter = itk::ThresholdImageFilter<ImageType>::New();
  filter->SetInput(image);
  filter->SetOutsideValue(0);
  // Values outside [0, 1] become 0, so a wrapped 65535, or a 2, is cleared.
  filter->ThresholdOutside(0, 1);
  return RunFilter(filter.GetPointer(), output);
}

bool
Computation::Dilation(ImagePointer image, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tDilation..." << std::endl;
  StructuringElementType ball;
  // The structuring element is a ball of radius one voxel. Only voxels equal to 1 grow.
  ball.SetRadius(1);
  ball.CreateStructuringElement();
  auto filter = itk::BinaryDilateImageFilter<ImageType, ImageType, StructuringElementType>::New();
  filter->SetInput(image);
  filter->SetForegroundValue(1);
  filter->SetKernel(ball);
  return RunFilter(filter.GetPointer(), output);
}

bool
Computation::InsideFilling(ImagePointer image, ImagePointer & output)
{
  if (m_DebugOn)
    std::cout << "\tInside Filling..." << std::endl;
  // The step is delegated to MaskOperations, which writes into the image output already holds.
  return MaskOperations::InsideFilling(image, output);
}
