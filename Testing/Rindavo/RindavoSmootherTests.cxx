// The thickness smoother: positive voxels kept, the others given the smoothed
// grey-scale dilation of the thickness around them, on the input's grid.
#include "SyntheticLabelMaps.h"
#include "ThicknessSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using ImageType = ThicknessSmoother::ImageType;

// Allocates an nx by ny by nz float image starting at index zero and fills every voxel with value.
// ITK's defaults leave spacing 1, origin 0 and identity direction. The buffer runs x fastest,
// which the flat indexing (k * n + j) * n + i below relies on.
ImageType::Pointer
MakeImage(unsigned nx, unsigned ny, unsigned nz, float value = 0.0f)
{
  auto                  image = ImageType::New();
  ImageType::RegionType region;
  region.SetSize({ { nx, ny, nz } });
  image->SetRegions(region);
  image->Allocate();
  image->FillBuffer(value);
  return image;
}

ImageType::Pointer
Copy(const ImageType * image)
{
  // The copy gets its layout from CreateNewImageLike and then takes the source's buffered voxels
  // one by one. Later in-place changes to the source therefore leave it as a fixed reference.
  ImageType::Pointer copy = ThicknessSmoother::CreateNewImageLike(image);
  std::copy(image->GetBufferPointer(),
            image->GetBufferPointer() + image->GetBufferedRegion().GetNumberOfPixels(),
            copy->GetBufferPointer());
  return copy;
}

ImageType::Pointer
Smooth(ImageType * image, double variance = -1.0)
{
  ThicknessSmoother smoother;
  smoother.SetInput(image);
  // A negative variance, such as the default -1, calls BoolVarianceT and so uses the default
  // variance. Any value from zero up is set explicitly, so Smooth(image, 0.0) turns the Gaussian
  // off.
  if (variance >= 0.0)
    smoother.SetVarianceT(variance);
  else
    smoother.BoolVarianceT();
  smoother.ThickSmoother();
  return smoother.GetOutput();
}
} // namespace

TEST(RindavoThicknessSmoother, APositiveMapComesOutUnchangedOnItsGrid)
{
  // Every voxel is drawn from [0.01, 5), so all are positive and the smoother should have nothing
  // to extend.
  ImageType::Pointer image = MakeImage(7, 6, 5);
  std::mt19937       random(3);
  for (float * v = image->GetBufferPointer(); v != image->GetBufferPointer() + 7 * 6 * 5; ++v)
    *v = std::uniform_real_distribution<float>(0.01f, 5.0f)(random);
  // The geometry is made oblique so that a grid copied only in part would differ from the input in
  // spacing, origin or direction.
  fixtures::SetGeometry(image, fixtures::ObliqueGeometry());
  const ImageType::SpacingType   spacing = image->GetSpacing();
  const ImageType::PointType     origin = image->GetOrigin();
  const ImageType::DirectionType direction = image->GetDirection();
  const ImageType::Pointer       before = Copy(image);

  ThicknessSmoother smoother;
  smoother.SetInput(image);
  smoother.BoolVarianceT();
  smoother.ThickSmoother();
  // The output is the input object itself, so the values are compared against the copy taken
  // before the run.
  ASSERT_EQ(smoother.GetOutput(), image.GetPointer()) << "the map is extended in place";
  for (unsigned i = 0; i < 7 * 6 * 5; ++i)
  {
    EXPECT_EQ(image->GetBufferPointer()[i], before->GetBufferPointer()[i]);
    // An all-positive input leaves the mask zero at every voxel.
    EXPECT_EQ(smoother.GetMaskImage()->GetBufferPointer()[i], 0.0f);
  }
  // Both the smoothed image and the mask must share the input's spacing, origin, direction and
  // buffered region.
  const auto onTheInputGrid = [&](const itk::ImageBase<3> * output)
  {
    EXPECT_EQ(output->GetSpacing(), spacing);
    EXPECT_EQ(output->GetOrigin(), origin);
    EXPECT_EQ(output->GetDirection(), direction);
    EXPECT_EQ(output->GetBufferedRegion(), image->GetBufferedRegion());
  };
  onTheInputGrid(smoother.GetSmoothImage());
  onTheInputGrid(smoother.GetMaskImage());
}

// Without smoothing (variance 0) every voxel at or below zero gains the
// largest value of the 19-voxel ball around it (itself, 6 faces, 12 edges;
// not the 8 corners), positive voxels keep theirs. The sum is rounded to float
// once: the extension works in double.
TEST(RindavoThicknessSmoother, WithVarianceZeroTheOthersGainTheMaximumOfTheirBall)
{
  const unsigned     n = 6;
  ImageType::Pointer image = MakeImage(n, n, n);
  std::mt19937       random(11);
  for (float * v = image->GetBufferPointer(); v != image->GetBufferPointer() + n * n * n; ++v)
  {
    // Six equally likely kinds: 0 is positive, 1 is negative, 2 is NaN, and 3 to 5 are zero. About
    // half the voxels are therefore zero.
    const int kind = std::uniform_int_distribution<int>(0, 5)(random);
    *v = kind == 0   ? std::uniform_real_distribution<float>(0.5f, 4.0f)(random)
         : kind == 1 ? -std::uniform_real_distribution<float>(0.5f, 4.0f)(random)
         : kind == 2 ? std::numeric_limits<float>::quiet_NaN()
                     : 0.0f;
  }
  const ImageType::Pointer before = Copy(image);
  Smooth(image, 0.0);

  // Reads voxel (i, j, k) with x fastest, the same order MakeImage allocates.
  const auto at = [n](const ImageType * im, int i, int j, int k)
  { return im->GetBufferPointer()[(k * n + j) * n + i]; };
  for (int k = 0; k < int(n); ++k)
    for (int j = 0; j < int(n); ++j)
      for (int i = 0; i < int(n); ++i)
      {
        const float old = at(before, i, j, k);
        if (old > 0.0f)
        {
          EXPECT_EQ(at(image, i, j, k), old);
          continue;
        }
        // Starting at minus infinity is always overwritten, because the voxel itself is in its own
        // ball unless it is NaN.
        double largest = -std::numeric_limits<double>::infinity();
        for (int dk = -1; dk <= 1; ++dk)
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di)
            {
              const int a = i + di, b = j + dj, c = k + dk;
              // A neighbour is a corner when all three offsets are nonzero, and corners are
              // skipped. Neighbours outside the image are skipped as well. An image corner voxel
              // therefore sees only 7 voxels: itself, 3 faces and 3 edges.
              if (std::abs(di) + std::abs(dj) + std::abs(dk) == 3 || a < 0 || b < 0 || c < 0 || a >= int(n) ||
                  b >= int(n) || c >= int(n))
                continue;
              const double scaled = 100.0 * at(before, a, b, c);
              // The comparison is false for NaN, so NaN neighbours never become the largest. For
              // example, old = 0 with neighbours {1.5, NaN, -2} gives largest 150 and an expected
              // value of 1.5. If old = -2 and nothing in the ball exceeds it, largest is -200 and
              // the expected value is -4.
              largest = scaled > largest ? scaled : largest;
            }
        // The sum is formed in double and rounded to float only here.
        const float expected = float(old + largest / 100.0);
        // Because NaN neighbours are ignored, the expected value is NaN only when the voxel itself
        // was NaN.
        if (std::isnan(expected))
          EXPECT_TRUE(std::isnan(at(image, i, j, k))) << i << " " << j << " " << k;
        else
          EXPECT_FLOAT_EQ(at(image, i, j, k), expected) << i << " " << j << " " << k;
      }
}

// The Gaussian's kernel is cut to five taps, so with the default variance a
// thickness reaches three voxels along an axis (one by the dilation, two by
// the Gaussian) and no further.
TEST(RindavoThicknessSmoother, ThicknessSpreadsThreeVoxelsWithTheDefaultVariance)
{
  const unsigned     n = 13;
  ImageType::Pointer image = MakeImage(n, n, n);
  // With n = 13 the centre is 6, so c + 4 = 10 and c - 4 = 2 both stay inside the image.
  const unsigned     c = n / 2;
  image->SetPixel({ { c, c, c } }, 2.0f);
  Smooth(image);
  // The positive seed keeps its exact value.
  EXPECT_EQ(image->GetPixel({ { c, c, c } }), 2.0f);
  for (unsigned d = 1; d <= 3; ++d)
  {
    EXPECT_GT(image->GetPixel({ { c + d, c, c } }), 0.0f) << d;
    EXPECT_LT(image->GetPixel({ { c + d, c, c } }), 2.0f) << d;
    // The value at distance d along +x must equal the value along -y, so the spread is the same
    // along both axes and both directions.
    EXPECT_FLOAT_EQ(image->GetPixel({ { c + d, c, c } }), image->GetPixel({ { c, c - d, c } })) << d;
  }
  // Four voxels out, beyond the dilation plus the cut kernel, the value stays at zero.
  EXPECT_EQ(image->GetPixel({ { c + 4, c, c } }), 0.0f);
  EXPECT_EQ(image->GetPixel({ { c, c, c - 4 } }), 0.0f);
  EXPECT_EQ(image->GetPixel({ { 0, 0, 0 } }), 0.0f);
}

TEST(RindavoThicknessSmoother, DefaultVarianceFollowsTheSpacingRule)
{
  struct Case
  {
    // One spacing triple together with the value ComputeSpacingRule must return for it.
    double s0, s1, s2, rule;
  };
  // Going by these cases, the rule picks one of the three spacings; the in-line note marks the
  // case where it is not the largest.
  for (const Case & test : { Case{ 1, 1, 1, 1 },
                             Case{ 0.5, 0.5, 2, 2 },
                             Case{ 3, 1, 2, 2 }, // s0 > s2 > s1: s2, not the largest
                             Case{ 1, 3, 2, 3 },
                             Case{ 2, 1, 1, 2 },
                             Case{ 1, 2, 3, 3 } })
  {
    ImageType::Pointer     image = MakeImage(2, 2, 2, 1.0f);
    ImageType::SpacingType spacing;
    spacing[0] = test.s0;
    spacing[1] = test.s1;
    spacing[2] = test.s2;
    image->SetSpacing(spacing);
    EXPECT_DOUBLE_EQ(ComputeSpacingRule(spacing), test.rule);
    ThicknessSmoother smoother;
    smoother.SetInput(image);
    smoother.BoolVarianceT();
    // Once BoolVarianceT is called, the effective variance is 0.3 times the rule. For spacing
    // (0.5, 0.5, 2) the rule is 2, giving 0.6.
    EXPECT_DOUBLE_EQ(smoother.GetEffectiveVarianceT(), 0.3 * test.rule);
    // A later explicit SetVarianceT replaces the rule-based default.
    smoother.SetVarianceT(0.5);
    EXPECT_DOUBLE_EQ(smoother.GetEffectiveVarianceT(), 0.5);
  }
}
