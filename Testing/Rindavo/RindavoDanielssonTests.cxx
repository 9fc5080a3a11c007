// The Danielsson interpolator: thickness at a point, or at the cortex voxel
// the vector distance map leads to.
#include "DanielssonInterpolator.h"

#include "RunProgram.h"

#include "itkImageFileWriter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using ImageType = DanielssonInterpolator::ImageType;
using VectorImageType = DanielssonInterpolator::VectorImageType;
using PointType = DanielssonInterpolator::PointType;

// Makes an n×n×n image whose voxels all start at zero, with spacing 1 on every axis except x,
// which takes spacingX, and an origin of -50 on every axis that none of the expectations below
// account for.
template<typename TImage>
typename TImage::Pointer
MakeImage(unsigned n, double spacingX = 1.0)
{
  auto                        image = TImage::New();
  typename TImage::RegionType region;
  region.SetSize({ { n, n, n } });
  image->SetRegions(region);
  typename TImage::SpacingType spacing;
  spacing.Fill(1.0);
  spacing[0] = spacingX;
  image->SetSpacing(spacing);
  // The origin plays no part.
  typename TImage::PointType origin;
  origin.Fill(-50.0);
  image->SetOrigin(origin);
  // Allocate(true) zero-fills the buffer, so every voxel not set later is a thickness of 0 or a
  // zero offset.
  image->Allocate(true);
  return image;
}

PointType
Point(float x, float y, float z)
{
  PointType p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}
} // namespace

TEST(RindavoDanielssonInterpolator, APointInTheCortexTakesItsVoxelsValueTruncatingTowardZero)
{
  // With spacing 2 on x, the point (3.9, 2.2, 3.99) becomes (1.95, 2.2, 3.99) in voxels and
  // truncates to voxel (1, 2, 3), which holds 2.5; the origin of -50 is never subtracted.
  ImageType::Pointer thickness = MakeImage<ImageType>(4, 2.0);
  thickness->SetPixel({ { 1, 2, 3 } }, 2.5f);
  thickness->SetPixel({ { 0, 2, 3 } }, 1.5f);
  DanielssonInterpolator interpolator;
  interpolator.SetInput(thickness);
  // No vector map is needed inside the cortex.
  EXPECT_EQ(interpolator.Evaluate(Point(3.9f, 2.2f, 3.99f)), 2.5f);
  // -1.5 / 2 = -0.75 truncates toward zero to index 0, not down to -1, so the point lands on voxel
  // (0, 2, 3) and its 1.5.
  EXPECT_EQ(interpolator.Evaluate(Point(-1.5f, 2.0f, 3.0f)), 1.5f);
}

TEST(RindavoDanielssonInterpolator, TheOffsetIsReadOnceAtTheStartVoxel)
{
  ImageType::Pointer thickness = MakeImage<ImageType>(5);
  thickness->SetPixel({ { 3, 3, 0 } }, 4.0f);
  thickness->SetPixel({ { 3, 0, 0 } }, 7.0f); // where reading at moved voxels would lead
  VectorImageType::Pointer vectors = MakeImage<VectorImageType>(5);
  // The start voxel (1, 1, 0) holds the offset (2, 2, 0), which leads to (3, 3, 0) and its
  // thickness 4; the other two vectors sit where a second read at a moved voxel would find them.
  vectors->SetPixel({ { 1, 1, 0 } }, { { 2, 2, 0 } });
  vectors->SetPixel({ { 3, 1, 0 } }, { { 0, -1, 0 } });
  vectors->SetPixel({ { 0, 4, 0 } }, { { 9, 0, 0 } });
  const std::string path = fixtures::TemporaryPath("RindavoDanielsson", "offsets.mha");
  auto              writer = itk::ImageFileWriter<VectorImageType>::New();
  writer->SetInput(vectors);
  writer->SetFileName(path);
  writer->Update();

  DanielssonInterpolator interpolator;
  interpolator.SetInput(thickness);
  testing::internal::CaptureStdout();
  interpolator.SetInput_VectorMap(path.c_str());
  // Loading a vector map from a file prints this line on standard output and builds the dilated
  // thickness image that GetThickerImage returns further down.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Dilate Thickness \n");
  EXPECT_EQ(interpolator.Evaluate(Point(1.5f, 1.5f, 0.0f)), 4.0f);
  // An offset that leads outside the map, or a voxel outside it: 0, nothing read.
  EXPECT_EQ(interpolator.Evaluate(Point(0.0f, 4.0f, 0.0f)), 0.0f);
  // (0, 4, 0) is led by (9, 0, 0) to x = 9, past a 5-voxel axis; x = 5 is one past the last index
  // and y = -1 one before the first; NaN and 3e9 give no valid voxel index at all.
  EXPECT_EQ(interpolator.Evaluate(Point(5.0f, 1.0f, 0.0f)), 0.0f);
  EXPECT_EQ(interpolator.Evaluate(Point(1.0f, -1.0f, 0.0f)), 0.0f);
  EXPECT_EQ(interpolator.Evaluate(Point(std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f)), 0.0f);
  EXPECT_EQ(interpolator.Evaluate(Point(3e9f, 1.0f, 0.0f)), 0.0f);
}

TEST(RindavoDanielssonInterpolator, WithoutImagesEveryPointGivesZero)
{
  // With no images, and with a thickness map but no vector map, the point (1, 1, 1) sits on a zero
  // voxel and no vector can lead it elsewhere, so both give 0.
  DanielssonInterpolator empty;
  EXPECT_EQ(empty.Evaluate(Point(1, 1, 1)), 0.0f);
  ImageType::Pointer     thickness = MakeImage<ImageType>(3);
  DanielssonInterpolator withoutVectors;
  withoutVectors.SetInput(thickness);
  EXPECT_EQ(withoutVectors.Evaluate(Point(1, 1, 1)), 0.0f);
}

// The computed vector map leads every voxel to the closest object voxel, and
// what is saved reads back the same.
TEST(RindavoDanielssonInterpolator, ComputedMapsLeadToTheCortexAndReadBack)
{
  // Only the plane x = 6 is cortex, with thickness 1 + 0.25 j, so the closest object voxel to any
  // voxel (i, j, k) is (6, j, k).
  ImageType::Pointer thickness = MakeImage<ImageType>(9);
  ImageType::Pointer object = MakeImage<ImageType>(9);
  for (unsigned k = 0; k < 9; ++k)
    for (unsigned j = 0; j < 9; ++j)
    {
      thickness->SetPixel({ { 6, j, k } }, 1.0f + 0.25f * float(j));
      object->SetPixel({ { 6, j, k } }, 1.0f);
    }
  const std::string vectorFile = fixtures::TemporaryPath("RindavoDanielsson", "vectors.mha");
  const std::string distanceFile = fixtures::TemporaryPath("RindavoDanielsson", "distance.mha");

  DanielssonInterpolator computed;
  computed.SetInput(thickness);
  computed.SetInput_Dan(object);
  testing::internal::CaptureStdout();
  // Computes the vector map from the object image given to SetInput_Dan, writes the vector and
  // distance maps to the two files, and keeps the map for Evaluate.
  computed.CalculVectorImage(vectorFile.c_str(), distanceFile.c_str(), true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Calcul VectorMap \n");
  ASSERT_TRUE(fixtures::FileExists(vectorFile));
  ASSERT_TRUE(fixtures::FileExists(distanceFile));
  // (1, 4, 2) is led to (6, 4, 2), giving 1 + 0.25 × 4 = 2; (8, 2, 7) is led back to (6, 2, 7),
  // giving 1.5.
  EXPECT_FLOAT_EQ(computed.Evaluate(Point(1.0f, 4.0f, 2.0f)), 2.0f);
  EXPECT_FLOAT_EQ(computed.Evaluate(Point(8.0f, 2.0f, 7.0f)), 1.5f);

  DanielssonInterpolator saved;
  saved.SetInput(thickness);
  testing::internal::CaptureStdout();
  // A fresh interpolator that reads the saved vector file must give the same thickness as the
  // computed map.
  saved.SetInput_VectorMap(vectorFile.c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(saved.Evaluate(Point(1.0f, 4.0f, 2.0f)), 2.0f);
  // The dilated image exists once a vector map is loaded; (5, 4, 2) takes 2.25 = 1 + 0.25 × 5 from
  // (6, 5, 2), which is larger than the 2 of its face neighbour (6, 4, 2).
  ASSERT_NE(saved.GetThickerImage(), nullptr);
  // The dilation: (6, 5, 2) is an edge neighbour of (5, 4, 2).
  EXPECT_FLOAT_EQ(saved.GetThickerImage()->GetPixel({ { 5, 4, 2 } }), 2.25f);
}

TEST(RindavoDanielssonInterpolator, AFailedWriteOrReadIsReportedAndKeepsTheMap)
{
  ImageType::Pointer thickness = MakeImage<ImageType>(4);
  ImageType::Pointer object = MakeImage<ImageType>(4);
  object->SetPixel({ { 2, 2, 2 } }, 1.0f);
  DanielssonInterpolator interpolator;
  interpolator.SetInput(thickness);
  interpolator.SetInput_Dan(object);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Neither folder exists, so writing the computed maps fails, and reading the same absent file
  // afterwards fails as well.
  interpolator.CalculVectorImage("/nonexistent-folder/v.mha", "/nonexistent-folder/d.mha", true);
  // Pointer to the map computed in memory, kept to show that the failed read does not replace it.
  const VectorImageType * computed = interpolator.GetVectorImage();
  interpolator.SetInput_VectorMap("/nonexistent-folder/v.mha");
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // rfind with position 0 matches only when the message opens standard error; find from position
  // 10 looks past the first message for the second one.
  EXPECT_EQ(err.rfind("Exception caughinterpolatort !\n", 0), 0u) << err;
  EXPECT_NE(err.find("Exception caughinterpolatort !", 10), std::string::npos) << "both failures reported";
  EXPECT_EQ(interpolator.GetVectorImage(), computed);
}
