/*
 * Keeps the thickness map, the object image, the dilated thickness and the vector distance map as
 * smart pointers, which Evaluate and the getters read. CalculVectorImage runs the signed
 * Danielsson filter on the image given to SetInput_Dan and keeps both maps. SetInput_VectorMap
 * instead dilates the thickness map and loads a saved vector map. SetInput must come before
 * SetInput_VectorMap or DilateThickness, because both copy the map. Library failures while writing
 * or reading are printed and not passed on, so callers cannot tell them from success.
 */
#include "DanielssonInterpolator.h"

#include "ImageFileOutput.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkGrayscaleDilateImageFilter.h"
#include "itkImageAlgorithm.h"
#include "itkImageFileReader.h"
#include "itkSignedDanielssonDistanceMapImageFilter.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

namespace
{
void
ReportFailure(const itk::ExceptionObject & exception)
{
  std::cerr << "Exception caughinterpolatort !" << std::endl;
  std::cerr << exception << std::endl;
}
} // namespace

DanielssonInterpolator::DanielssonInterpolator() = default;

DanielssonInterpolator::~DanielssonInterpolator() = default;

void
DanielssonInterpolator::SetInput(ImageType * image)
{
  InputImage = image;
}

void
DanielssonInterpolator::SetInput_Dan(ImageType * image)
{
  ImageForDan = image;
}

DanielssonInterpolator::ImageType *
DanielssonInterpolator::GetDanielssonImage()
{
  return DanielssonImage;
}

DanielssonInterpolator::VectorImageType *
DanielssonInterpolator::GetVectorImage()
{
  return VectorImage;
}

DanielssonInterpolator::ImageType *
DanielssonInterpolator::GetThickerImage()
{
  return ThickerImage;
}

DanielssonInterpolator::ImageType::Pointer
DanielssonInterpolator::CreateNewImageLike(const ImageType * OriginalImage)
{
  auto                        image = ImageType::New();
  const ImageType::RegionType region = OriginalImage->GetRequestedRegion();
  image->CopyInformation(OriginalImage);
  image->SetRegions(region);
  // The new image covers the original's requested region and carries its information. Its voxels
  // are allocated but not initialised.
  image->Allocate();
  return image;
}

void
DanielssonInterpolator::CalculVectorImage(const char * FileName, const char * DanFileName, bool write)
{
  std::cout << " Calcul VectorMap " << std::endl;
  using FilterType = itk::SignedDanielssonDistanceMapImageFilter<ImageType, ImageType>;
  auto filter = FilterType::New();
  filter->SetInput(ImageForDan);
  // Distances are measured in physical units, so spacing weighs each axis. The vector map still
  // holds whole-voxel offsets.
  filter->SetUseImageSpacing(true);
  filter->Update();
  DanielssonImage = filter->GetDistanceMap();
  VectorImage = filter->GetVectorDistanceMap();
  // Without `write`, the maps are only kept for Evaluate and the getters.
  if (!write)
  {
    return;
  }
  try
  {
    // The vector map is written first; if that write throws, the distance map is not written.
    suite::WriteImageFile(VectorImage.GetPointer(), FileName, false);
    suite::WriteImageFile(DanielssonImage.GetPointer(), DanFileName, false);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFailure(exception);
  }
}

void
DanielssonInterpolator::DilateThickness()
{
  std::cout << " Dilate Thickness " << std::endl;
  ImageType::Pointer copy = CreateNewImageLike(InputImage);
  // The dilation reads a copy that covers the map's requested region, so its output has that same
  // region.
  itk::ImageAlgorithm::Copy(
    InputImage.GetPointer(), copy.GetPointer(), copy->GetRequestedRegion(), copy->GetRequestedRegion());

  using StructuringElementType = itk::BinaryBallStructuringElement<float, 3>;
  StructuringElementType ball;
  // Each voxel takes the largest thickness within radius 1 of it, so positive values spread one
  // voxel outward.
  ball.SetRadius(1);
  ball.CreateStructuringElement();
  auto dilate = itk::GrayscaleDilateImageFilter<ImageType, ImageType, StructuringElementType>::New();
  dilate->SetInput(copy);
  dilate->SetKernel(ball);
  dilate->Update();
  ThickerImage = dilate->GetOutput();
  // Disconnecting keeps the result's data after the filter is gone and stops later filter updates
  // from replacing it.
  ThickerImage->DisconnectPipeline();
}

void
DanielssonInterpolator::SetInput_VectorMap(const char * FileName)
{
  // The dilation runs before the read, and it runs even when the read then fails.
  DilateThickness();
  try
  {
    auto reader = itk::ImageFileReader<VectorImageType>::New();
    reader->SetFileName(FileName);
    reader->Update();
    VectorImage = reader->GetOutput();
    // Disconnected so the image keeps its data once the reader goes out of scope.
    VectorImage->DisconnectPipeline();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFailure(exception);
  }
}

float
DanielssonInterpolator::Evaluate(const PointType & point) const
{
  if (!InputImage)
  {
    return 0.0f;
  }
  const ImageType::SpacingType & spacing = InputImage->GetSpacing();
  ImageType::IndexType           index;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // For example, x = 10.5 with spacing 2 gives 5.25 and index 5. A value of -0.25 gives index 0,
    // because the cast truncates toward zero.
    const double voxel = static_cast<double>(point[axis]) / spacing[axis];
    // Not a number and values beyond 32 bits lie outside every image.
    if (!(std::fabs(voxel) < 2147483648.0))
    {
      return 0.0f;
    }
    index[axis] = static_cast<std::int32_t>(voxel);
  }
  // Only the buffered region counts, so the only voxels read are those held in memory.
  if (!InputImage->GetBufferedRegion().IsInside(index))
  {
    return 0.0f;
  }
  const float value = InputImage->GetPixel(index);
  // Zero and negative values are treated as outside the ribbon, which sends the lookup through the
  // vector map.
  if (value > 0.0f)
  {
    return value;
  }
  // The offset is read once, at the start voxel: it leads from there to the
  // closest object voxel.
  if (!VectorImage || !VectorImage->GetBufferedRegion().IsInside(index))
  {
    // With no vector map, or one whose buffer misses this voxel, the result is 0.
    return 0.0f;
  }
  const VectorImageType::PixelType offset = VectorImage->GetPixel(index);
  ImageType::IndexType             moved;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // A saved map may hold anything; an offset longer than any image leads
    // outside it.
    if (offset[axis] < -std::numeric_limits<std::int32_t>::max() ||
        offset[axis] > std::numeric_limits<std::int32_t>::max())
    {
      return 0.0f;
    }
    // For example, index (5,5,5) with offset (-2,0,1) leads to voxel (3,5,6).
    moved[axis] = index[axis] + offset[axis];
  }
  if (!InputImage->GetBufferedRegion().IsInside(moved))
  {
    return 0.0f;
  }
  // The target voxel's value is returned as it is, even when it is 0 or negative.
  return InputImage->GetPixel(moved);
}
