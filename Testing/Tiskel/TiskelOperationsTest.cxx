// Tiskel's voxel operations on small images, value by value, including the
// wrap-around of 16-bit arithmetic that the pipeline relies on.
#include "Computation.h"
#include "SyntheticLabelMaps.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

// Forwards each call unchanged to one Computation. The bool methods pass through its success flag,
// and Multiply changes the image it is given.
class TiskelComputationProbe
{
public:
  using ImagePointer = Computation::ImagePointer;
  using ImagePixelType = Computation::ImagePixelType;

  // The debug flag controls the per-operation messages on standard output that the last test
  // captures.
  explicit TiskelComputationProbe(bool debug = false) { m_Computation.SetDebugOn(debug); }

  bool
  ExtractLabel(ImagePointer image, std::uint32_t label, ImagePointer & output)
  {
    return m_Computation.ExtractLabel(image, label, output);
  }
  bool
  Combine(ImagePointer first, ImagePointer second, ImagePointer & output)
  {
    return m_Computation.Combine(first, second, output);
  }
  bool
  Subtract(ImagePointer first, ImagePointer second, ImagePointer & output)
  {
    return m_Computation.Subtract(first, second, output);
  }
  bool
  Mask(ImagePointer image, ImagePointer mask, ImagePointer & output)
  {
    return m_Computation.Mask(image, mask, output);
  }
  void
  Multiply(ImagePointer image, ImagePixelType factor)
  {
    m_Computation.Multiply(image, factor);
  }
  bool
  ThreshMask(ImagePointer image, ImagePointer & output)
  {
    return m_Computation.ThreshMask(image, output);
  }
  bool
  Dilation(ImagePointer image, ImagePointer & output)
  {
    return m_Computation.Dilation(image, output);
  }

private:
  Computation m_Computation;
};

namespace
{
using ImagePointer = Computation::ImagePointer;
using ImagePixelType = Computation::ImagePixelType;

// A one-row image holding `values`.
ImagePointer
Row(const std::vector<ImagePixelType> & values)
{
  // Builds a values.size() by 1 by 1 image and copies the values in x order.
  auto image = fixtures::MakeImage({ { static_cast<unsigned>(values.size()), 1, 1 } });
  std::copy(values.begin(), values.end(), image->GetBufferPointer());
  return image;
}

std::vector<ImagePixelType>
Voxels(const Computation::ImageType * image)
{
  // Copies the whole buffer so that an image can be compared with a vector in a single
  // expectation.
  const ImagePixelType * begin = image->GetBufferPointer();
  return std::vector<ImagePixelType>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

Computation::ImageType::IndexType
Index(long x, long y, long z)
{
  Computation::ImageType::IndexType index;
  index[0] = x;
  index[1] = y;
  index[2] = z;
  return index;
}

TEST(TiskelOperations, ExtractLabelComparesTheLowSixteenBits)
{
  TiskelComputationProbe probe;
  ImagePointer           output;
  // 65538 is 65536 + 2, so only the low 16 bits matter and the voxels equal to 2 are extracted.
  ASSERT_TRUE(probe.ExtractLabel(Row({ 0, 1, 2, 3, 2, 65535 }), 65538, output));
  EXPECT_EQ((std::vector<ImagePixelType>{ 0, 0, 1, 0, 1, 0 }), Voxels(output));
  // 65535 matches only the last voxel, so the top of the 16-bit range is not confused with any
  // other value.
  ASSERT_TRUE(probe.ExtractLabel(Row({ 0, 1, 2, 3, 2, 65535 }), 65535, output));
  EXPECT_EQ((std::vector<ImagePixelType>{ 0, 0, 0, 0, 0, 1 }), Voxels(output));
}

TEST(TiskelOperations, SixteenBitArithmeticWrapsAndTheThresholdClearsIt)
{
  TiskelComputationProbe probe;
  ImagePointer           difference;
  // 0 - 1 wraps around to 65535, and 5 - 3 gives 2.
  ASSERT_TRUE(probe.Subtract(Row({ 0, 1, 1, 0, 5 }), Row({ 1, 1, 0, 0, 3 }), difference));
  EXPECT_EQ((std::vector<ImagePixelType>{ 65535, 0, 1, 0, 2 }), Voxels(difference));
  ImagePointer thresholded;
  // In this case only the voxel equal to 1 survives the threshold. The wrapped 65535 and the 2
  // both become 0.
  ASSERT_TRUE(probe.ThreshMask(difference, thresholded));
  EXPECT_EQ((std::vector<ImagePixelType>{ 0, 0, 1, 0, 0 }), Voxels(thresholded));

  // Products beyond a signed int (65535 * 65535) are taken modulo 2^16 too.
  auto image = Row({ 0, 1, 3, 40000, 65535 });
  // 40000 * 2 = 80000, which is 14464 after subtracting 65536. 65535 * 2 = 131070, which leaves
  // 65534.
  probe.Multiply(image, 2);
  EXPECT_EQ((std::vector<ImagePixelType>{ 0, 2, 6, 14464, 65534 }), Voxels(image));
  auto large = Row({ 65535, 65535, 256 });
  // 65535 acts as -1 modulo 2^16. So 65535 * 65535 gives 1, and 256 * 65535 gives 65536 - 256 =
  // 65280.
  probe.Multiply(large, 65535);
  EXPECT_EQ((std::vector<ImagePixelType>{ 1, 1, 65280 }), Voxels(large));
}

TEST(TiskelOperations, CombineAndMaskPairVoxelsByIndex)
{
  TiskelComputationProbe probe;
  auto                   first = Row({ 0, 3, 0, 1 });
  // Prefilling with 9 shows that every output voxel is overwritten.
  ImagePointer           output = Row({ 9, 9, 9, 9 });
  // A nonzero voxel of the first image wins, and zeros take the second image's voxel: {0,3,0,1}
  // with {5,7,0,2} gives {5,3,0,1}.
  ASSERT_TRUE(probe.Combine(first, Row({ 5, 7, 0, 2 }), output));
  EXPECT_EQ((std::vector<ImagePixelType>{ 5, 3, 0, 1 }), Voxels(output));
  // Into the first input itself.
  ASSERT_TRUE(probe.Combine(first, Row({ 5, 7, 0, 2 }), first));
  EXPECT_EQ((std::vector<ImagePixelType>{ 5, 3, 0, 1 }), Voxels(first));

  ImagePointer masked;
  // Any nonzero mask value keeps the voxel (7 counts as 1 does), and a zero mask clears it.
  ASSERT_TRUE(probe.Mask(Row({ 4, 4, 4, 0 }), Row({ 7, 0, 1, 1 }), masked));
  EXPECT_EQ((std::vector<ImagePixelType>{ 4, 0, 4, 0 }), Voxels(masked));
}

TEST(TiskelOperations, CombineRefusesImagesOfAnotherSizeWithoutReadingThem)
{
  TiskelComputationProbe probe;
  // The output keeps its four zeros, which shows that a failed Combine leaves it untouched.
  ImagePointer           output = Row({ 0, 0, 0, 0 });
  testing::internal::CaptureStderr();
  EXPECT_FALSE(probe.Combine(Row({ 0, 0, 0, 0 }), Row({ 1, 2 }), output));
  const std::string err = testing::internal::GetCapturedStderr();
  // Standard error must begin with the exception text.
  EXPECT_EQ(0u, err.find("ExceptionObject caught!\n")) << err;
  EXPECT_EQ((std::vector<ImagePixelType>{ 0, 0, 0, 0 }), Voxels(output));
}

TEST(TiskelOperations, DilationGrowsOnesByTheNineteenVoxelBall)
{
  auto image = fixtures::MakeImage({ { 7, 7, 7 } });
  // The 1 sits at the centre. The 2s test whether neighbours that are not 1 get overwritten or
  // grow.
  image->SetPixel(Index(3, 3, 3), 1);
  image->SetPixel(Index(4, 3, 3), 2); // face neighbour
  image->SetPixel(Index(2, 2, 3), 2); // edge neighbour
  image->SetPixel(Index(4, 4, 4), 2); // corner neighbour
  image->SetPixel(Index(0, 0, 0), 5); // far away

  TiskelComputationProbe probe;
  ImagePointer           output;
  ASSERT_TRUE(probe.Dilation(image, output));
  int ones = 0;
  for (long z = 0; z < 7; ++z)
    for (long y = 0; y < 7; ++y)
      for (long x = 0; x < 7; ++x)
      {
        const long           d = std::abs(x - 3) + std::abs(y - 3) + std::abs(z - 3);
        // The ball is every voxel within one step on each axis and at most two axes in all. That
        // is 1 + 6 + 12 = 19 voxels.
        const bool           inBall = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 && std::abs(z - 3) <= 1 && d <= 2;
        const ImagePixelType v = output->GetPixel(Index(x, y, z));
        // Ones are counted over the whole output, not just inside the ball.
        ones += v == 1;
        if (inBall)
          EXPECT_EQ(1, v) << x << "," << y << "," << z;
        else
          EXPECT_EQ(image->GetPixel(Index(x, y, z)), v) << x << "," << y << "," << z;
      }
  // Exactly 19 ones means only value 1 grows. The 2s and the 5 do not spread.
  EXPECT_EQ(19, ones);
  // The corner neighbour is outside the ball and keeps its 2.
  EXPECT_EQ(2, output->GetPixel(Index(4, 4, 4)));
}

TEST(TiskelOperations, DebugMessagesNameTheOperation)
{
  TiskelComputationProbe probe(true);
  ImagePointer           output;
  testing::internal::CaptureStdout();
  // The full unsigned 32-bit label is echoed as given.
  ASSERT_TRUE(probe.ExtractLabel(Row({ 0 }), 4294967295u, output));
  // Dilation into its own input is accepted.
  ASSERT_TRUE(probe.Dilation(output, output));
  EXPECT_EQ("\tExtracting label 4294967295 ...\n\tDilation...\n", testing::internal::GetCapturedStdout());
}
} // namespace
