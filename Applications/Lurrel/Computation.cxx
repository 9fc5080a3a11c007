#include "Computation.h"

#include "AttributeTextFile.h"
#include "ImageFileInput.h"
#include "ImageFileOutput.h"
#include "MeshText.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkBinaryDilateImageFilter.h"

#include <algorithm>
#include <iostream>

namespace
{
void
ReportFileException(const itk::ExceptionObject & exception)
{
  std::cerr << "Exception object caught!" << std::endl;
  std::cerr << exception << std::endl;
}

void
ReportFilterException(const itk::ExceptionObject & exception)
{
  std::cerr << "ExceptionObject caught!" << std::endl;
  std::cerr << exception << std::endl;
}

bool
IsIdentity(const Computation::ImageType::DirectionType & direction)
{
  for (unsigned int row = 0; row < 3; ++row)
  {
    for (unsigned int column = 0; column < 3; ++column)
    {
      if (direction[row][column] != (row == column ? 1.0 : 0.0))
        return false;
    }
  }
  return true;
}
} // namespace

Computation::Computation() = default;

Computation::~Computation() = default;

bool
Computation::ReadImage(const std::string & _FileName)
{
  std::cout << "Reading image..." << std::endl;
  try
  {
    m_inputImage = suite::ReadImageFile<ImageType>(_FileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}

bool
Computation::ReadMesh(const std::string & _FileName)
{
  std::cout << "Reading mesh..." << std::endl;
  // The reader names the file and the reason on standard error.
  if (!ReadMeshTextVertices<double>(_FileName, m_vVertices))
    return false;
  m_NbVertices = static_cast<int>(m_vVertices.size());
  return true;
}

bool
Computation::ReadTextFile(const std::string & _FileName)
{
  std::cout << "Reading text file..." << std::endl;
  m_vIndexBadVertices.clear();
  std::vector<int> values;
  int              dimension = 1;
  std::string      reason;
  if (!ReadAttributeTextFile<int>(_FileName, values, dimension, &reason))
  {
    std::cerr << "Error: cannot read bad-vertex list file \"" << _FileName << "\": " << reason << std::endl;
    return false;
  }
  // The indices are the first NUMBER_OF_POINTS values after the header,
  // whatever DIMENSION says.
  values.resize(values.size() / static_cast<std::size_t>(dimension));
  for (std::size_t entry = 0; entry < values.size(); ++entry)
  {
    if (values[entry] < 0 || values[entry] >= m_NbVertices)
    {
      std::cerr << "Error: the bad-vertex list \"" << _FileName << "\" names vertex " << values[entry] << " (entry "
                << entry << "), but the mesh has " << m_NbVertices << " vertices." << std::endl;
      return false;
    }
  }
  m_vIndexBadVertices.swap(values);
  m_NbBadVertices = static_cast<int>(m_vIndexBadVertices.size());
  return true;
}

Computation::ImageType::Pointer
Computation::NewImageOnInputGrid() const
{
  auto image = ImageType::New();
  image->SetRegions(m_inputImage->GetRequestedRegion());
  image->SetOrigin(m_inputImage->GetOrigin());
  image->SetSpacing(m_inputImage->GetSpacing());
  image->SetDirection(m_inputImage->GetDirection());
  image->Allocate();
  return image;
}

bool
Computation::VoxelUnderVertex(const CovariantVectorType & vertex, ImageType::IndexType & index) const
{
  // Mesh coordinates have x and y negated with respect to the image's
  // physical space (RAS against LPS).
  const ImageType::PointType & origin = m_inputImage->GetOrigin();
  const double                 offset[3] = { -vertex[0] - origin[0], -vertex[1] - origin[1], vertex[2] - origin[2] };
  double                       local[3] = { offset[0], offset[1], offset[2] };
  // The identity is applied exactly, not through its numerically inverted
  // copy, so that voxels on a half-way boundary fall as they always did.
  if (!IsIdentity(m_inputImage->GetDirection()))
  {
    const ImageType::DirectionType & inverse = m_inputImage->GetInverseDirection();
    for (unsigned int row = 0; row < 3; ++row)
    {
      local[row] = inverse[row][0] * offset[0] + inverse[row][1] * offset[1] + inverse[row][2] * offset[2];
    }
  }
  const ImageType::RegionType & region = m_inputImage->GetBufferedRegion();
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    const double continuous = local[axis] / m_inputImage->GetSpacing()[axis] + 0.5;
    // Truncation toward zero maps (-1, 0) to 0 as well; the test is made on
    // the double, so a value beyond any integer (or not a number) never
    // reaches the conversion.
    if (!(continuous > -1.0 && continuous < static_cast<double>(region.GetSize()[axis])))
      return false;
    index[axis] = region.GetIndex()[axis] + static_cast<itk::IndexValueType>(continuous);
  }
  return true;
}

void
Computation::FindBadPixels()
{
  std::cout << "Finding bad pixels..." << std::endl;
  m_correctionImage = NewImageOnInputGrid();
  m_correctionImage->FillBuffer(0);
  std::size_t skipped = 0;
  for (const int entry : m_vIndexBadVertices)
  {
    ImageType::IndexType CurrentIndex;
    if (VoxelUnderVertex(m_vVertices[static_cast<std::size_t>(entry)], CurrentIndex))
      m_correctionImage->SetPixel(CurrentIndex, 1);
    else
      ++skipped;
  }
  if (skipped > 0)
  {
    std::cerr << "Warning: " << skipped << " of the " << m_vIndexBadVertices.size()
              << " listed vertices lie outside the image; they were skipped." << std::endl;
  }
}

bool
Computation::Dilation()
{
  std::cout << "Dilation..." << std::endl;
  using StructuringElementType = itk::BinaryBallStructuringElement<ImagePixelType, 3>;
  StructuringElementType structuringElement;
  structuringElement.SetRadius(1);
  structuringElement.CreateStructuringElement();

  auto dilateFilter = itk::BinaryDilateImageFilter<ImageType, ImageType, StructuringElementType>::New();
  dilateFilter->SetInput(m_correctionImage);
  dilateFilter->SetKernel(structuringElement);
  dilateFilter->SetForegroundValue(1);
  try
  {
    dilateFilter->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }
  m_correctionImage = dilateFilter->GetOutput();
  m_correctionImage->DisconnectPipeline();
  return true;
}

void
Computation::OutputImageAllocation()
{
  std::cout << "Allocating output image..." << std::endl;
  m_outputImage = NewImageOnInputGrid();
}

void
Computation::ProcessedImageCreation()
{
  std::cout << "Creating processed image..." << std::endl;
  m_processedImage = NewImageOnInputGrid();
  std::copy_n(m_inputImage->GetBufferPointer(),
              m_inputImage->GetBufferedRegion().GetNumberOfPixels(),
              m_processedImage->GetBufferPointer());
}

std::size_t
Computation::VotingPassLimit(std::size_t markedVoxels)
{
  return 39 * markedVoxels + 2;
}

bool
Computation::FixImage()
{
  std::cout << "Computation..." << std::endl;
  FindBadPixels();
  if (m_Neighborhood && !Dilation())
    return false;
  m_vMarkedVoxels = MaskOperations::ListVoxelsEqualTo(m_correctionImage, 1);
  OutputImageAllocation();
  ProcessedImageCreation();

  const std::size_t limit = VotingPassLimit(m_vMarkedVoxels.size());
  std::size_t       passes = 0;
  bool              IsImageCorrected = false;
  do
  {
    IsImageCorrected = MajorityVoting();
    // From the second pass on, the voting reads the image it writes.
    m_processedImage = m_outputImage;
    ++passes;
  } while (IsImageCorrected && passes < limit);
  if (IsImageCorrected)
  {
    std::cerr << "Warning: the voting still changed voxels after " << passes
              << " passes and was stopped there; the image of the last pass is kept." << std::endl;
  }
  return true;
}

bool
Computation::MajorityVoting()
{
  std::cout << "Fixing image..." << std::endl;
  if (m_processedImage != m_outputImage)
  {
    std::copy_n(m_processedImage->GetBufferPointer(),
                m_processedImage->GetBufferedRegion().GetNumberOfPixels(),
                m_outputImage->GetBufferPointer());
  }
  // Only voxels marked in the correction image can change, so the pass visits
  // just those, in region order.
  return MaskOperations::VotingPassAt(m_processedImage, m_outputImage, m_vMarkedVoxels);
}

void
Computation::ConnectivityEnforcement()
{
  std::cout << "Connectivity enforcement..." << std::endl;
  MaskOperations::ConnectivityEnforcement(m_outputImage);
}

bool
Computation::CheckOutput() const
{
  const ImagePixelType * input = m_inputImage->GetBufferPointer();
  const std::size_t      count = m_inputImage->GetBufferedRegion().GetNumberOfPixels();
  return !std::equal(input, input + count, m_outputImage->GetBufferPointer());
}

bool
Computation::WriteCorrectionImage(const std::string & _FileName)
{
  return WriteImage(_FileName, m_correctionImage);
}

bool
Computation::WriteOutputImage(const std::string & _FileName)
{
  return WriteImage(_FileName, m_outputImage);
}

bool
Computation::WriteImage(const std::string & _FileName, const ImageType * _Image)
{
  std::cout << "Writing " << _FileName << " ..." << std::endl;
  try
  {
    suite::WriteImageFile(_Image, _FileName, true);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}
