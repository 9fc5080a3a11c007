#include "Computation.h"

#include "AttributeTextFile.h"
#include "ImageFileInput.h"
#include "ImageFileOutput.h"
#include "MeshText.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkBinaryDilateImageFilter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

using MaskOperations::ReportFileException;
using MaskOperations::ReportFilterException;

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
Computation::CheckOutputFormat(const std::string & _FileName) const
{
  return MaskOperations::OutputImageKeepsGrid(_FileName, m_inputImage);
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
  // The inverse of an identity direction is exactly the identity, so an
  // image without rotation maps as (offset / spacing) alone.
  const ImageType::DirectionType & inverse = m_inputImage->GetInverseDirection();
  double                           local[3];
  for (unsigned int row = 0; row < 3; ++row)
  {
    local[row] = inverse[row][0] * offset[0] + inverse[row][1] * offset[1] + inverse[row][2] * offset[2];
  }
  const ImageType::RegionType & region = m_inputImage->GetBufferedRegion();
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // The voxel whose extent holds the point: its index rounded, halves up.
    // A point below the first voxel's lower face lies outside the image (so
    // -1.2 + 0.5 must not land on voxel 0); the test is made on the double,
    // so a value beyond any integer (or not a number) never reaches the
    // conversion.
    const double continuous = std::floor(local[axis] / m_inputImage->GetSpacing()[axis] + 0.5);
    if (!(continuous >= 0.0 && continuous < static_cast<double>(region.GetSize()[axis])))
      return false;
    index[axis] = region.GetIndex()[axis] + static_cast<itk::IndexValueType>(continuous);
  }
  return true;
}

void
Computation::FindBadPixels()
{
  std::cout << "Finding bad pixels..." << std::endl;
  // The correction image is held as the list of its voxels of value 1; the
  // image itself is made only when it is dilated or written.
  m_correctionImage = nullptr;
  m_vMarkedVoxels.clear();
  const ImageType::RegionType & region = m_inputImage->GetBufferedRegion();
  const auto                    nx = static_cast<std::size_t>(region.GetSize()[0]);
  const auto                    ny = static_cast<std::size_t>(region.GetSize()[1]);
  std::size_t                   skipped = 0;
  for (const int entry : m_vIndexBadVertices)
  {
    ImageType::IndexType CurrentIndex;
    if (!VoxelUnderVertex(m_vVertices[static_cast<std::size_t>(entry)], CurrentIndex))
    {
      ++skipped;
      continue;
    }
    const ImageType::OffsetType offset = CurrentIndex - region.GetIndex();
    m_vMarkedVoxels.push_back(static_cast<std::size_t>(offset[0]) +
                              nx * (static_cast<std::size_t>(offset[1]) + ny * static_cast<std::size_t>(offset[2])));
  }
  // Region order; a voxel under several vertices is marked once.
  std::sort(m_vMarkedVoxels.begin(), m_vMarkedVoxels.end());
  m_vMarkedVoxels.erase(std::unique(m_vMarkedVoxels.begin(), m_vMarkedVoxels.end()), m_vMarkedVoxels.end());
  if (skipped > 0)
  {
    std::cerr << "Warning: " << skipped << " of the " << m_vIndexBadVertices.size()
              << " listed vertices lie outside the image; they were skipped." << std::endl;
  }
}

void
Computation::MakeCorrectionImage()
{
  if (m_correctionImage)
    return;
  m_correctionImage = NewImageOnInputGrid();
  m_correctionImage->FillBuffer(0);
  ImagePixelType * correction = m_correctionImage->GetBufferPointer();
  for (const std::size_t voxel : m_vMarkedVoxels)
    correction[voxel] = 1;
}

bool
Computation::Dilation()
{
  std::cout << "Dilation..." << std::endl;
  using StructuringElementType = itk::BinaryBallStructuringElement<ImagePixelType, 3>;
  StructuringElementType structuringElement;
  structuringElement.SetRadius(1);
  structuringElement.CreateStructuringElement();

  MakeCorrectionImage();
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
  m_vMarkedVoxels = MaskOperations::ListVoxelsEqualTo(m_correctionImage, 1);
  return true;
}

void
Computation::OutputImageAllocation()
{
  std::cout << "Allocating output image..." << std::endl;
  // Nothing needs the input once the values the repair may overwrite are
  // kept, so the output takes over its buffer.
  m_outputImage = m_inputImage;
  m_vKeptVoxels.clear();
  m_vKeptValues.clear();
  m_UnkeptVoxelWritten = false;
  KeepOriginalValues(m_vMarkedVoxels);
}

void
Computation::ProcessedImageCreation()
{
  std::cout << "Creating processed image..." << std::endl;
  m_processedImage = m_outputImage;
  m_NbPasses = 0;
}

void
Computation::KeepOriginalValues(const std::vector<std::size_t> & voxels)
{
  const ImagePixelType *      data = m_outputImage->GetBufferPointer();
  std::vector<std::size_t>    keptVoxels;
  std::vector<ImagePixelType> keptValues;
  keptVoxels.reserve(m_vKeptVoxels.size() + voxels.size());
  keptValues.reserve(m_vKeptVoxels.size() + voxels.size());
  // A merge of two lists in region order; a voxel already kept keeps the
  // value it had first.
  std::size_t k = 0;
  for (const std::size_t voxel : voxels)
  {
    for (; k < m_vKeptVoxels.size() && m_vKeptVoxels[k] < voxel; ++k)
    {
      keptVoxels.push_back(m_vKeptVoxels[k]);
      keptValues.push_back(m_vKeptValues[k]);
    }
    if (k < m_vKeptVoxels.size() && m_vKeptVoxels[k] == voxel)
      continue;
    keptVoxels.push_back(voxel);
    keptValues.push_back(data[voxel]);
  }
  for (; k < m_vKeptVoxels.size(); ++k)
  {
    keptVoxels.push_back(m_vKeptVoxels[k]);
    keptValues.push_back(m_vKeptValues[k]);
  }
  m_vKeptVoxels.swap(keptVoxels);
  m_vKeptValues.swap(keptValues);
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
  OutputImageAllocation();
  ProcessedImageCreation();

  const std::size_t limit = VotingPassLimit(m_vMarkedVoxels.size());
  bool              IsImageCorrected = false;
  do
  {
    IsImageCorrected = MajorityVoting();
  } while (IsImageCorrected && m_NbPasses < limit);
  if (IsImageCorrected)
  {
    std::cerr << "Warning: the voting still changed voxels after " << m_NbPasses
              << " passes and was stopped there; the image of the last pass is kept." << std::endl;
  }
  return true;
}

bool
Computation::MajorityVoting()
{
  std::cout << "Fixing image..." << std::endl;
  // Only voxels marked in the correction image can change, so a pass visits
  // just those, in region order.
  bool Correction = false;
  if (m_NbPasses == 0)
  {
    // The first pass reads the input unchanged: every decision is made
    // before any voxel is written.
    const std::vector<ImagePixelType> votes = MaskOperations::VotesAt(m_processedImage, m_vMarkedVoxels);
    ImagePixelType *                  output = m_outputImage->GetBufferPointer();
    for (std::size_t k = 0; k < votes.size(); ++k)
    {
      ImagePixelType & voxel = output[m_vMarkedVoxels[k]];
      if (voxel != votes[k])
      {
        voxel = votes[k];
        Correction = true;
      }
    }
  }
  else
  {
    // Later passes read what they write: a voxel decided earlier in the pass
    // counts with its new value.
    Correction = MaskOperations::VotingPassAt(m_processedImage, m_outputImage, m_vMarkedVoxels);
  }
  ++m_NbPasses;
  return Correction;
}

void
Computation::ConnectivityEnforcement()
{
  std::cout << "Connectivity enforcement..." << std::endl;
  // The shell is cleared: keep its voxels that are not 0. A voxel of the
  // shell already kept (a marked one) keeps its input value.
  const ImagePixelType *   data = m_outputImage->GetBufferPointer();
  const auto               size = m_outputImage->GetBufferedRegion().GetSize();
  const std::size_t        nx = size[0], ny = size[1], nz = size[2];
  std::vector<std::size_t> shell;
  for (std::size_t z = 0; z < nz; ++z)
  {
    for (std::size_t y = 0; y < ny; ++y)
    {
      const std::size_t row = nx * (y + ny * z);
      const bool        wholeRow = y == 0 || y + 1 == ny || z == 0 || z + 1 == nz;
      for (std::size_t x = 0; x < nx; ++x)
      {
        if (!wholeRow && x == 1 && nx > 2)
          x = nx - 1;
        if (data[row + x] != 0)
          shell.push_back(row + x);
      }
    }
  }
  KeepOriginalValues(shell);

  std::vector<std::size_t> bridged;
  MaskOperations::ConnectivityEnforcement(m_outputImage, &bridged);
  // A bridge fills a voxel of value 0; one not kept held 0 in the input.
  for (const std::size_t voxel : bridged)
  {
    if (!std::binary_search(m_vKeptVoxels.begin(), m_vKeptVoxels.end(), voxel))
    {
      m_UnkeptVoxelWritten = true;
      break;
    }
  }
}

bool
Computation::CheckOutput() const
{
  if (m_UnkeptVoxelWritten)
    return true;
  const ImagePixelType * output = m_outputImage->GetBufferPointer();
  for (std::size_t k = 0; k < m_vKeptVoxels.size(); ++k)
  {
    if (output[m_vKeptVoxels[k]] != m_vKeptValues[k])
      return true;
  }
  return false;
}

bool
Computation::WriteCorrectionImage(suite::OutputFile & _File)
{
  MakeCorrectionImage();
  return WriteImage(_File, m_correctionImage);
}

bool
Computation::WriteOutputImage(suite::OutputFile & _File)
{
  return WriteImage(_File, m_outputImage);
}

bool
Computation::WriteImage(suite::OutputFile & _File, ImageType * _Image)
{
  std::cout << "Writing " << _File.GetFileName() << " ..." << std::endl;
  try
  {
    suite::KeepInputFilePlacement(m_inputImage->GetMetaDataDictionary(), _Image->GetMetaDataDictionary());
    suite::WriteImage(_Image, _File, true);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}
