#include "ThicknessSmoother.h"

#include "itkBinaryBallStructuringElement.h"
#include "itkGrayscaleDilateImageFilter.h"
#include "itkLargeVarianceDiscreteGaussianImageFilter.h"
#include "itkMultiThreaderBase.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
using ImageType = ThicknessSmoother::ImageType;
using RealImageType = ThicknessSmoother::RealImageType;

// Runs function(first, voxels) on pieces of the buffer of `image` on the
// library's threads: every voxel is independent, so the result is the same
// whatever the split. `first` is the piece's offset in the buffer. The images
// walked together share the region, which every image of the smoother does.
template<typename Function>
void
ForEachVoxelRun(ImageType * image, Function function)
{
  const ImageType::RegionType region = image->GetBufferedRegion();
  const ImageType::IndexType  start = region.GetIndex();
  const ImageType::SizeType   size = region.GetSize();
  itk::MultiThreaderBase::New()->ParallelizeImageRegion<3>(
    region,
    [&](const ImageType::RegionType & piece)
    {
      const std::size_t length = piece.GetSize(0);
      for (itk::SizeValueType k = 0; k < piece.GetSize(2); ++k)
      {
        for (itk::SizeValueType j = 0; j < piece.GetSize(1); ++j)
        {
          const std::size_t first =
            ((std::size_t(piece.GetIndex(2) - start[2] + k) * size[1] + std::size_t(piece.GetIndex(1) - start[1] + j)) *
               size[0] +
             std::size_t(piece.GetIndex(0) - start[0]));
          function(first, length);
        }
      }
    },
    nullptr);
}

// The float nearest to `value`; beyond the float range (where rounding to
// nearest gives no finite float) an infinity of its sign, which a conversion
// does not promise.
float
ToFloat(double value)
{
  const double beyond = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (value >= beyond)
  {
    return std::numeric_limits<float>::infinity();
  }
  if (value <= -beyond)
  {
    return -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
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

ThicknessSmoother::RealImageType *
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
  const float * input = InputImage->GetBufferPointer();
  float *       outside = ThreshholdImage->GetBufferPointer();
  ForEachVoxelRun(ThreshholdImage,
                  [=](std::size_t first, std::size_t count)
                  {
                    for (std::size_t v = first; v < first + count; ++v)
                    {
                      outside[v] = input[v] > 0.0f ? 0.0f : 1.0f;
                    }
                  });
}

void
ThicknessSmoother::ThickSmoother()
{
  // Every image below has the input's requested region as its buffer.
  if (InputImage->GetRequestedRegion() != InputImage->GetBufferedRegion())
  {
    itkGenericExceptionMacro(<< "ThicknessSmoother: the input must be buffered over its requested region");
  }
  Threshhold_Image();

  using StructuringElementType = itk::BinaryBallStructuringElement<float, 3>;
  StructuringElementType ball;
  ball.SetRadius(1);
  ball.CreateStructuringElement();

  // The thickness is not scaled by 100 for the dilation and back after the
  // Gaussian: both commute with a positive factor, and 100 x a float near its
  // limit is no float. The Gaussian sums in double and keeps its result so.
  {
    using DilateFilterType = itk::GrayscaleDilateImageFilter<ImageType, ImageType, StructuringElementType>;
    auto dilate = DilateFilterType::New();
    dilate->SetInput(InputImage);
    dilate->SetKernel(ball);
    dilate->Update();
    DilateImage = dilate->GetOutput();
    DilateImage->DisconnectPipeline();
  }

  {
    using GaussianFilterType = itk::LargeVarianceDiscreteGaussianImageFilter<ImageType, RealImageType>;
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

  if (SmoothImage->GetBufferedRegion() != InputImage->GetBufferedRegion())
  {
    itkGenericExceptionMacro(<< "ThicknessSmoother: the smoothed map does not cover the input");
  }
  MaskImage = CreateNewImageLike(InputImage);
  const float *  outside = ThreshholdImage->GetBufferPointer();
  const double * smooth = SmoothImage->GetBufferPointer();
  float *        mask = MaskImage->GetBufferPointer();
  float *        input = InputImage->GetBufferPointer();
  ForEachVoxelRun(MaskImage,
                  [=](std::size_t first, std::size_t count)
                  {
                    for (std::size_t v = first; v < first + count; ++v)
                    {
                      // A positive voxel adds 0 x its smoothed value, which
                      // is 0 only while that value is finite.
                      const double added = outside[v] == 0.0f ? 0.0 : smooth[v];
                      mask[v] = ToFloat(added);
                      input[v] = ToFloat(input[v] + added);
                    }
                  });
}
