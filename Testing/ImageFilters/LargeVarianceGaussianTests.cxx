// The large-variance Gaussian against the library's own: the same to the bit
// where the library's kernel is finite, finite and continuous beyond.
#include "itkLargeVarianceDiscreteGaussianImageFilter.h"

#include "itkCastImageFilter.h"
#include "itkDiscreteGaussianImageFilter.h"
#include "itkImage.h"
#include "itkImageRegionConstIterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace
{
// Kernels cut to the maximum width are the point of several cases here; the
// library's warning about each would fill the log.
class QuietWarnings : public ::testing::Environment
{
public:
  void
  SetUp() override
  {
    itk::Object::GlobalWarningDisplayOff();
  }
};
::testing::Environment * const quietWarnings = ::testing::AddGlobalTestEnvironment(new QuietWarnings);

constexpr int DefaultWidth = 32; // the filter's default maximum kernel width

// The coefficients of a kernel along axis 0, in order.
template<typename TOperator>
std::vector<double>
Kernel(double variance, unsigned int width)
{
  TOperator oper;
  oper.SetDirection(0);
  oper.SetVariance(variance);
  oper.SetMaximumKernelWidth(width);
  oper.CreateDirectional();
  const unsigned int  radius = oper.GetRadius(0);
  std::vector<double> kernel;
  for (unsigned int i = 0; i <= 2 * radius; ++i)
  {
    kernel.push_back(oper.GetElement(oper.GetCenterNeighborhoodIndex() - radius + i));
  }
  return kernel;
}

using Operator = itk::LargeVarianceGaussianOperator<double, 3>;
using LibraryOperator = itk::GaussianOperator<double, 3>;

// Random values on a box of `size` voxels of the given spacing.
template<typename TImage>
typename TImage::Pointer
MakeImage(const std::array<unsigned, 3> & size, const std::array<double, 3> & spacing, unsigned seed)
{
  auto                         image = TImage::New();
  typename TImage::RegionType  region;
  typename TImage::SpacingType s;
  for (unsigned a = 0; a < 3; ++a)
  {
    region.SetSize(a, size[a]);
    s[a] = spacing[a];
  }
  image->SetRegions(region);
  image->SetSpacing(s);
  image->Allocate();
  std::mt19937                     random(seed);
  std::uniform_real_distribution<> value(-3.0, 5.0);
  for (auto * p = image->GetBufferPointer(); p != image->GetBufferPointer() + region.GetNumberOfPixels(); ++p)
  {
    *p = static_cast<typename TImage::PixelType>(value(random));
  }
  return image;
}

struct Smoothing
{
  double                variance = 1.0; // physical units, as the filters take it
  int                   width = DefaultWidth;
  unsigned              dimensionality = 3;
  std::array<double, 3> spacing{ { 1.0, 1.0, 1.0 } };
};

template<template<typename, typename> class TFilter, typename TImage>
typename TImage::Pointer
Smooth(const TImage * image, const Smoothing & smoothing, const typename TImage::RegionType * requested = nullptr)
{
  auto filter = TFilter<TImage, TImage>::New();
  filter->SetInput(image);
  filter->SetVariance(smoothing.variance);
  filter->SetMaximumKernelWidth(smoothing.width);
  filter->SetFilterDimensionality(smoothing.dimensionality);
  if (requested)
  {
    filter->GetOutput()->SetRequestedRegion(*requested);
  }
  filter->Update();
  typename TImage::Pointer output = filter->GetOutput();
  output->DisconnectPipeline();
  return output;
}

// The number of voxels of the buffered region that differ.
template<typename TImage>
int
CountDifferences(const TImage * a, const TImage * b)
{
  EXPECT_EQ(a->GetBufferedRegion(), b->GetBufferedRegion());
  int differences = 0;
  for (itk::ImageRegionConstIterator<TImage> i(a, a->GetBufferedRegion()), j(b, a->GetBufferedRegion()); !i.IsAtEnd();
       ++i, ++j)
  {
    differences += !(i.Get() == j.Get());
  }
  return differences;
}

std::string
Describe(const Smoothing & smoothing)
{
  std::ostringstream text;
  text << "variance " << smoothing.variance << ", width " << smoothing.width << ", dimensionality "
       << smoothing.dimensionality << ", spacing " << smoothing.spacing[0] << " " << smoothing.spacing[1] << " "
       << smoothing.spacing[2];
  return text.str();
}

// Every case keeps the variance in pixels, on every axis, where the library's
// kernel is finite (up to about 709.78).
const std::vector<Smoothing> OrdinaryCases{
  { 0.3 },
  { 1.5 },
  { 30 },
  { 699 },
  { 709.7 },
  { 0.3, 1 },
  { 1.5, 1 },
  { 30, 1 },
  { 699, 1 },
  { 1.5, DefaultWidth, 3, { { 0.5, 1.0, 2.0 } } },
  { 150, 1, 3, { { 0.5, 1.0, 2.0 } } },
  { 4, DefaultWidth, 2 },
  { 4, DefaultWidth, 1 },
  { 4, DefaultWidth, 0 },
};
} // namespace

TEST(LargeVarianceDiscreteGaussian, IsTheLibrarysFilterBitForBitWhereItsKernelIsFinite)
{
  using FloatImage = itk::Image<float, 3>;
  using DoubleImage = itk::Image<double, 3>;
  for (const Smoothing & smoothing : OrdinaryCases)
  {
    const auto single = MakeImage<FloatImage>({ { 23, 19, 17 } }, smoothing.spacing, 3);
    EXPECT_EQ(CountDifferences(
                Smooth<itk::LargeVarianceDiscreteGaussianImageFilter>(single.GetPointer(), smoothing).GetPointer(),
                Smooth<itk::DiscreteGaussianImageFilter>(single.GetPointer(), smoothing).GetPointer()),
              0)
      << "float, " << Describe(smoothing);
    const auto wide = MakeImage<DoubleImage>({ { 23, 19, 17 } }, smoothing.spacing, 4);
    EXPECT_EQ(
      CountDifferences(Smooth<itk::LargeVarianceDiscreteGaussianImageFilter>(wide.GetPointer(), smoothing).GetPointer(),
                       Smooth<itk::DiscreteGaussianImageFilter>(wide.GetPointer(), smoothing).GetPointer()),
      0)
      << "double, " << Describe(smoothing);
  }
}

TEST(LargeVarianceGaussianOperator, IsTheLibrarysKernelWhereItIsFinite)
{
  for (const double variance : { 0.0, 1e-300, 0.3, 1.5, 3.75, 30.0, 699.0, 709.0, 709.78 })
  {
    for (const unsigned width : { 1u, 32u })
    {
      EXPECT_EQ(Kernel<Operator>(variance, width), Kernel<LibraryOperator>(variance, width))
        << variance << " " << width;
    }
  }
}

// e^{-x} I_n(x), computed without e^{x}, against the library's I_n(x) e^{-x}
// where that is finite.
TEST(LargeVarianceGaussianOperator, ScaledBesselFunctionsAreTheLibrarysTimesExpMinusX)
{
  Operator        scaled;
  LibraryOperator library;
  for (const double x : { 0.5, 3.75, 10.0, 100.0, 700.0 })
  {
    const double factor = std::exp(-x);
    EXPECT_NEAR(
      scaled.ScaledModifiedBesselI0(x), factor * library.ModifiedBesselI0(x), 1e-14 * scaled.ScaledModifiedBesselI0(x))
      << x;
    EXPECT_NEAR(
      scaled.ScaledModifiedBesselI1(x), factor * library.ModifiedBesselI1(x), 1e-14 * scaled.ScaledModifiedBesselI1(x))
      << x;
    for (const int n : { 2, 3, 7, 20 })
    {
      const double expected = factor * library.ModifiedBesselI(n, x);
      EXPECT_NEAR(scaled.ScaledModifiedBesselI(n, x), expected, 1e-13 * expected) << x << " order " << n;
    }
  }
}

// Above about 709.78 the library's kernel is NaN; this one is finite,
// non-negative, symmetric, sums to 1 and goes on from the library's kernel.
TEST(LargeVarianceGaussianOperator, IsFiniteAndContinuousAboveTheLibrarysLimit)
{
  ASSERT_TRUE(std::isnan(Kernel<LibraryOperator>(710.0, 1)[0])) << "the library's kernel is finite at 710";
  const double infinity = std::numeric_limits<double>::infinity();
  for (const unsigned width : { 1u, 32u })
  {
    for (const double variance : { 709.5, 709.78, 709.79, 710.0, 711.0, 1000.0, 1e6, 1e100, 1e200, 1e300, infinity })
    {
      const std::vector<double> kernel = Kernel<Operator>(variance, width);
      EXPECT_EQ(kernel.size(), 2 * std::size_t(width == 1 ? 2 : 32) + 1) << variance << " " << width;
      double sum = 0.0;
      for (std::size_t i = 0; i < kernel.size(); ++i)
      {
        EXPECT_TRUE(std::isfinite(kernel[i]) && kernel[i] >= 0.0) << variance << " " << width << " tap " << i;
        EXPECT_EQ(kernel[i], kernel[kernel.size() - 1 - i]) << variance << " " << width << " tap " << i;
        sum += kernel[i];
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << variance << " " << width;
    }

    // Across the limit, taps move no more than they do on the library's side.
    const auto largestChange = [width](double a, double b)
    {
      const std::vector<double> first = Kernel<Operator>(a, width), second = Kernel<Operator>(b, width);
      double                    largest = 0.0;
      for (std::size_t i = 0; i < first.size(); ++i)
        largest = std::max(largest, std::fabs(first[i] - second[i]));
      return largest;
    };
    const double below = largestChange(709.76, 709.78); // both the library's
    const double across = largestChange(709.78, 709.80);
    EXPECT_GT(below, 0.0) << width;
    EXPECT_LT(across, 1.5 * below) << width;
    EXPECT_GT(across, 0.5 * below) << width;
    EXPECT_LT(largestChange(709.0, 711.0), 200 * below) << width;
  }

  // Five taps tend to equal weights.
  for (const double tap : Kernel<Operator>(1e6, 1))
    EXPECT_NEAR(tap, 0.2, 1e-6);
  EXPECT_EQ(Kernel<Operator>(infinity, 32), Kernel<Operator>(1e200, 32));
}

// Far above the library's limit the output is a weighted mean of the input:
// finite and within its range. Across the limit it changes as it does over an
// equal step below it. The input is padded by the kernel's radius when only
// a part is asked for.
TEST(LargeVarianceDiscreteGaussian, IsFiniteFarAboveTheLibrarysLimit)
{
  using ImageType = itk::Image<float, 3>;
  const std::array<double, 3> spacing{ { 0.5, 0.5, 0.5 } };
  const auto                  image = MakeImage<ImageType>({ { 70, 9, 8 } }, spacing, 7);
  const std::size_t           voxels = image->GetBufferedRegion().GetNumberOfPixels();
  const auto range = std::minmax_element(image->GetBufferPointer(), image->GetBufferPointer() + voxels);
  for (const int width : { 1, DefaultWidth })
  {
    // Physical variances for 709.2, 709.6 (the library's) and 710 in pixels.
    std::vector<ImageType::Pointer> nearLimit;
    for (const double pixels : { 709.2, 709.6, 710.0 })
    {
      nearLimit.push_back(Smooth<itk::LargeVarianceDiscreteGaussianImageFilter>(
        image.GetPointer(), Smoothing{ pixels / 4, width, 3, spacing }));
    }
    const auto largestChange = [voxels](const ImageType * a, const ImageType * b)
    {
      float largest = 0.0f;
      for (std::size_t v = 0; v < voxels; ++v)
      {
        const float change = std::fabs(a->GetBufferPointer()[v] - b->GetBufferPointer()[v]);
        if (!(change <= largest)) // a NaN counts as an infinite change
          largest = std::isnan(change) ? std::numeric_limits<float>::infinity() : change;
      }
      return largest;
    };
    const float below = largestChange(nearLimit[0], nearLimit[1]);
    const float across = largestChange(nearLimit[1], nearLimit[2]);
    EXPECT_GT(below, 0.0f) << width;
    EXPECT_LT(across, 1.5f * below) << width;
    EXPECT_GT(across, 0.5f * below) << width;

    for (const double variance : { 177.5, 1000.0, 1e6, 1e300 })
    {
      const Smoothing smoothing{ variance, width, 3, spacing };
      const auto      smoothed = Smooth<itk::LargeVarianceDiscreteGaussianImageFilter>(image.GetPointer(), smoothing);
      for (std::size_t v = 0; v < voxels; ++v)
      {
        const float value = smoothed->GetBufferPointer()[v];
        ASSERT_TRUE(std::isfinite(value) && value >= *range.first - 1e-4f && value <= *range.second + 1e-4f)
          << Describe(smoothing) << " voxel " << v << ": " << value;
      }
    }

    // A part asked of a pipeline: the filter upstream computes only what the
    // Gaussian asks of it, which must be the part padded by the kernel's radius.
    const ImageType::RegionType part({ { 30, 2, 3 } }, { { 10, 4, 2 } });
    const Smoothing             smoothing{ 1000.0, width, 3, spacing };
    const auto whole = Smooth<itk::LargeVarianceDiscreteGaussianImageFilter>(image.GetPointer(), smoothing);
    auto       upstream = itk::CastImageFilter<ImageType, ImageType>::New();
    upstream->SetInput(image);
    upstream->InPlaceOff();
    const auto piece = Smooth<itk::LargeVarianceDiscreteGaussianImageFilter>(upstream->GetOutput(), smoothing, &part);
    EXPECT_EQ(upstream->GetOutput()->GetBufferedRegion().GetSize(0), width == 1 ? 14u : 70u);
    for (itk::ImageRegionConstIterator<ImageType> i(piece, part); !i.IsAtEnd(); ++i)
      ASSERT_EQ(i.Get(), whole->GetPixel(i.GetIndex())) << Describe(smoothing) << " " << i.GetIndex();
  }
}
