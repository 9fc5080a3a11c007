#include "ThicknessSmoother.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkDiscreteGaussianImageFilter.h"
#include "itkGrayscaleDilateImageFilter.h"
#include "itkImageScanlineIterator.h"

#include <algorithm>

namespace
{
using ImageType = ThicknessSmoother::ImageType;

// Calls function(a, b) for every voxel of the region of two images that
// share it, line by line.
template<typename Function>
void
ForEachVoxelPair(ImageType * a, ImageType * b, const ImageType::RegionType & region, Function function)
{
  itk::ImageScanlineIterator<ImageType> itA(a, region);
  itk::ImageScanlineIterator<ImageType> itB(b, region);
  while (!itA.IsAtEnd())
  {
    while (!itA.IsAtEndOfLine())
    {
      function(itA.Value(), itB.Value());
      ++itA;
      ++itB;
    }
    itA.NextLine();
    itB.NextLine();
  }
}
} // namespace

double
ComputeSpacingRule(const ImageType::SpacingType & spacing)
{
  if (spacing[1] < spacing[2])
  {
    return spacing[2];
  }
  return spacing[0] < spacing[1] ? spacing[1] : spacing[0];
}

ThicknessSmoother::ThicknessSmoother() = default;

ThicknessSmoother::~ThicknessSmoother()
{
  DilateImage = nullptr;
  MaskImage = nullptr;
  SmoothImage = nullptr;
  DanImage = nullptr;
  InputImage = nullptr;
  ThreshholdImage = nullptr;
}

void
ThicknessSmoother::SetInput(ImageType * image)
{
  InputImage = image;
}

void
ThicknessSmoother::SetInput_dan(ImageType * image)
{
  DanImage = image;
}

void
ThicknessSmoother::SetVarianceT(double variance)
{
  VarianceT = variance;
  VarT = true;
}

void
ThicknessSmoother::BoolVarianceT()
{
  VarT = false;
}

ThicknessSmoother::ImageType *
ThicknessSmoother::GetOutput()
{
  return InputImage;
}

ThicknessSmoother::ImageType *
ThicknessSmoother::GetSmoothImage()
{
  return SmoothImage;
}

ThicknessSmoother::ImageType *
ThicknessSmoother::GetMaskImage()
{
  return MaskImage;
}

double
ThicknessSmoother::GetEffectiveVarianceT() const
{
  return VarT ? VarianceT : 0.3 * ComputeSpacingRule(InputImage->GetSpacing());
}

ThicknessSmoother::ImageType::Pointer
ThicknessSmoother::CreateNewImageLike(const ImageType * OriginalImage)
{
  auto                        image = ImageType::New();
  const ImageType::RegionType region = OriginalImage->GetRequestedRegion();
  image->CopyInformation(OriginalImage);
  image->SetRegions(region);
  image->Allocate();
  return image;
}

void
ThicknessSmoother::Threshhold_Image()
{
  ThreshholdImage = CreateNewImageLike(InputImage);
  ForEachVoxelPair(InputImage,
                   ThreshholdImage,
                   InputImage->GetRequestedRegion(),
                   [](float input, float & outside) { outside = input > 0.0f ? 0.0f : 1.0f; });
}

void
ThicknessSmoother::ThickSmoother()
{
  Threshhold_Image();
  const ImageType::RegionType region = InputImage->GetRequestedRegion();

  using StructuringElementType = itk::BinaryBallStructuringElement<float, 3>;
  StructuringElementType ball;
  ball.SetRadius(1);
  ball.CreateStructuringElement();

  // The dilation runs on 100 x the thickness; the factor is taken out again
  // when the smoothed values are added.
  ImageType::Pointer scaled = CreateNewImageLike(InputImage);
  ForEachVoxelPair(InputImage, scaled, region, [](float input, float & scaledValue) { scaledValue = 100.0f * input; });

  {
    using DilateFilterType = itk::GrayscaleDilateImageFilter<ImageType, ImageType, StructuringElementType>;
    auto dilate = DilateFilterType::New();
    dilate->SetInput(scaled);
    dilate->SetKernel(ball);
    dilate->Update();
    DilateImage = dilate->GetOutput();
    DilateImage->DisconnectPipeline();
  }
  scaled = nullptr;

  {
    using GaussianFilterType = itk::DiscreteGaussianImageFilter<ImageType, ImageType>;
    auto gaussian = GaussianFilterType::New();
    gaussian->SetInput(DilateImage);
    gaussian->SetVariance(GetEffectiveVarianceT());
    gaussian->SetMaximumKernelWidth(1);
    // The kernel is cut to width 1 on purpose; the library would warn about
    // it six times on every run.
    const bool warnings = itk::Object::GetGlobalWarningDisplay();
    itk::Object::GlobalWarningDisplayOff();
    try
    {
      gaussian->Update();
    }
    catch (...)
    {
      itk::Object::SetGlobalWarningDisplay(warnings);
      throw;
    }
    itk::Object::SetGlobalWarningDisplay(warnings);
    SmoothImage = gaussian->GetOutput();
    SmoothImage->DisconnectPipeline();
  }

  MaskImage = CreateNewImageLike(InputImage);
  itk::ImageScanlineIterator<ImageType> outside(ThreshholdImage, region);
  itk::ImageScanlineIterator<ImageType> smooth(SmoothImage, region);
  itk::ImageScanlineIterator<ImageType> mask(MaskImage, region);
  itk::ImageScanlineIterator<ImageType> input(InputImage, region);
  while (!input.IsAtEnd())
  {
    while (!input.IsAtEndOfLine())
    {
      const float added = outside.Value() * smooth.Value() / 100.0f;
      mask.Set(added);
      input.Set(input.Value() + added);
      ++outside;
      ++smooth;
      ++mask;
      ++input;
    }
    outside.NextLine();
    smooth.NextLine();
    mask.NextLine();
    input.NextLine();
  }
}
