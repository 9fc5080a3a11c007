/*
 * Tests MaskOperations on small synthetic 3D images: largest-component extraction, cavity filling,
 * shell clearing with diagonal bridging, and voting passes. Images are painted with the box and
 * voxel helpers, then compared whole, in buffer order, against one of three things: expected
 * images painted by hand, pipelines built from ITK's own filters, or plain loops written here that
 * restate each rule voxel by voxel. Fixed random seeds make every noise case repeat exactly.
 * Several cases hold more than 65535 components or regions, or wrap 16-bit sums.
 */
#include "MaskOperations.h"
#include "SyntheticLabelMaps.h"

#include "itkBinaryThresholdImageFilter.h"
#include "itkConnectedComponentImageFilter.h"
#include "itkRelabelComponentImageFilter.h"
#include "itkSubtractImageFilter.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
using MaskOperations::ImagePixelType;
using MaskOperations::ImagePointer;
using MaskOperations::ImageType;

using Index3 = std::array<long, 3>;

ImagePointer
MakeImage(unsigned nx, unsigned ny, unsigned nz, const fixtures::Geometry & geometry = fixtures::Geometry())
{
  return fixtures::MakeImage({ { nx, ny, nz } }, geometry);
}

ImagePointer
MakeImage(unsigned n)
{
  return MakeImage(n, n, n);
}

ImageType::IndexType
ToIndex(const Index3 & i)
{
  ImageType::IndexType index;
  index[0] = i[0];
  index[1] = i[1];
  index[2] = i[2];
  return index;
}

ImagePixelType
At(const ImageType * image, const Index3 & i)
{
  return image->GetPixel(ToIndex(i));
}

void
Set(ImageType * image, const Index3 & i, ImagePixelType value)
{
  image->SetPixel(ToIndex(i), value);
}

// Paints the box [lo, hi] (inclusive) with value.
void
PaintBox(ImageType * image, const Index3 & lo, const Index3 & hi, ImagePixelType value)
{
  // An empty range on any axis, lo greater than hi, paints nothing, as in HollowBox when hi - lo
  // is below 2.
  for (long z = lo[2]; z <= hi[2]; ++z)
    for (long y = lo[1]; y <= hi[1]; ++y)
      for (long x = lo[0]; x <= hi[0]; ++x)
        Set(image, { x, y, z }, value);
}

std::vector<ImagePixelType>
Voxels(const ImageType * image)
{
  // The buffer is copied in memory order, x fastest, then y, then z, so vector equality also
  // checks that the sizes match.
  const ImagePixelType * begin = image->GetBufferPointer();
  return std::vector<ImagePixelType>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

ImagePointer
Copy(const ImageType * image)
{
  // This is a deep copy into a new buffer with the same region and geometry, so the copy can be
  // changed without touching the source.
  auto copy = ImageType::New();
  copy->SetRegions(image->GetBufferedRegion());
  copy->CopyInformation(image);
  copy->Allocate();
  std::copy_n(image->GetBufferPointer(), image->GetBufferedRegion().GetNumberOfPixels(), copy->GetBufferPointer());
  return copy;
}

int
Dims(const ImageType * image, int axis)
{
  return static_cast<int>(image->GetBufferedRegion().GetSize()[axis]);
}

void
ExpectSameGeometry(const ImageType * expected, const ImageType * actual)
{
  // Compares the largest possible region, spacing, origin and the full 3x3 direction. Voxel values
  // are left to the callers.
  EXPECT_EQ(expected->GetLargestPossibleRegion(), actual->GetLargestPossibleRegion());
  for (unsigned a = 0; a < 3; ++a)
  {
    EXPECT_DOUBLE_EQ(expected->GetSpacing()[a], actual->GetSpacing()[a]);
    EXPECT_DOUBLE_EQ(expected->GetOrigin()[a], actual->GetOrigin()[a]);
    for (unsigned b = 0; b < 3; ++b)
      EXPECT_DOUBLE_EQ(expected->GetDirection()[a][b], actual->GetDirection()[a][b]);
  }
}

// ---------------------------------------------------------------------------
// Largest component

TEST(LargestComponent, KeepsTheLargerOfTwoCubes)
{
  auto image = MakeImage(10);
  PaintBox(image, { 1, 1, 1 }, { 2, 2, 2 }, 1); // 8 voxels
  PaintBox(image, { 5, 5, 5 }, { 7, 7, 7 }, 1); // 27 voxels
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));

  auto expected = MakeImage(10);
  PaintBox(expected, { 5, 5, 5 }, { 7, 7, 7 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(largest));
  EXPECT_EQ(1, At(image, { 1, 1, 1 })) << "the input must not change";
}

TEST(LargestComponent, CubesTouchingAlongAnEdgeAreTwoComponents)
{
  // The cubes [1,2]^3 and [3,5]x[3,5]x[1,3] meet only where (2,2,z) and (3,3,z) differ in both x
  // and y, which is an edge. Expecting only the 27-voxel cube shows that components join through
  // faces alone.
  auto image = MakeImage(10);
  PaintBox(image, { 1, 1, 1 }, { 2, 2, 2 }, 1);
  PaintBox(image, { 3, 3, 1 }, { 5, 5, 3 }, 1);
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));

  auto expected = MakeImage(10);
  PaintBox(expected, { 3, 3, 1 }, { 5, 5, 3 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(largest));
}

TEST(LargestComponent, EveryNonZeroValueIsObject)
{
  // The 1s and 2s share a face, so they form one 16-voxel component against the lone voxel, and
  // the output marks it with 1 whatever its input values.
  auto image = MakeImage(8);
  PaintBox(image, { 1, 1, 1 }, { 2, 2, 2 }, 1);
  PaintBox(image, { 3, 1, 1 }, { 4, 2, 2 }, 2); // face-touching, other value
  Set(image, { 6, 6, 6 }, 1);
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));

  auto expected = MakeImage(8);
  PaintBox(expected, { 1, 1, 1 }, { 4, 2, 2 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(largest));
}

TEST(LargestComponent, ImageOfZerosGivesZeros)
{
  // With no object voxel the call still succeeds, and the output holds only zeros.
  auto         image = MakeImage(6);
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));
  EXPECT_EQ(Voxels(image), Voxels(largest));
}

TEST(LargestComponent, TieGoesToTheComponentMetFirstInRegionOrder)
{
  // Region order runs x fastest and z slowest: the cube at low z comes first
  // although the other one has the lower x.
  auto image = MakeImage(12);
  PaintBox(image, { 8, 1, 1 }, { 10, 3, 3 }, 1);
  PaintBox(image, { 1, 1, 7 }, { 3, 3, 9 }, 1);
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));

  auto expected = MakeImage(12);
  PaintBox(expected, { 8, 1, 1 }, { 10, 3, 3 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(largest));
}

TEST(LargestComponent, MoreComponentsThanASixteenBitLabelHolds)
{
  // 48^3 isolated voxels: 110592 components of one voxel each.
  auto image = MakeImage(96);
  for (long z = 0; z < 96; z += 2)
    for (long y = 0; y < 96; y += 2)
      for (long x = 0; x < 96; x += 2)
        Set(image, { x, y, z }, 1);
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));

  auto expected = MakeImage(96);
  // Every component has one voxel, so the tie goes to (0,0,0), first in region order. Counting
  // 110592 components needs labels wider than 16 bits.
  Set(expected, { 0, 0, 0 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(largest));
}

TEST(LargestComponent, KeepsTheGeometry)
{
  // The oblique geometry makes origin, spacing and direction all non-default, so a geometry that
  // was not carried over would show.
  auto         image = fixtures::TwoBalls(20, fixtures::ObliqueGeometry());
  ImagePointer largest;
  ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));
  ExpectSameGeometry(image, largest);
}

// ---------------------------------------------------------------------------
// Inside filling

// A box whose faces are one voxel thick: the surface of [lo, hi]^3.
ImagePointer
HollowBox(unsigned n, long lo, long hi, const fixtures::Geometry & geometry = fixtures::Geometry())
{
  // Fills the solid box, then clears its interior [lo+1, hi-1]. HollowBox(8, 1, 6) leaves a 4^3
  // cavity at [2,5].
  auto image = MakeImage(n, n, n, geometry);
  PaintBox(image, { lo, lo, lo }, { hi, hi, hi }, 1);
  PaintBox(image, { lo + 1, lo + 1, lo + 1 }, { hi - 1, hi - 1, hi - 1 }, 0);
  return image;
}

TEST(InsideFilling, FillsTheCavityInPlace)
{
  // expected uses the default geometry, which does not matter because only voxel values are
  // compared.
  auto image = HollowBox(8, 1, 6, fixtures::ObliqueGeometry());
  auto expected = MakeImage(8);
  PaintBox(expected, { 1, 1, 1 }, { 6, 6, 6 }, 1);

  // Keeping the raw pointer checks that the in-place call writes into the same image object and
  // does not replace it.
  const ImageType * before = image.GetPointer();
  ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
  EXPECT_EQ(before, image.GetPointer());
  EXPECT_EQ(Voxels(expected), Voxels(image));
}

TEST(InsideFilling, SeparateOutputLeavesTheInputAlone)
{
  auto       input = HollowBox(8, 1, 6);
  const auto original = Voxels(input);
  auto       output = MakeImage(8);
  // Prefilling with 9 shows that every output voxel is written, not only the filled ones.
  PaintBox(output, { 0, 0, 0 }, { 7, 7, 7 }, 9); // overwritten everywhere

  ASSERT_TRUE(MaskOperations::InsideFilling(input, output));
  auto expected = MakeImage(8);
  PaintBox(expected, { 1, 1, 1 }, { 6, 6, 6 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(output));
  EXPECT_EQ(original, Voxels(input));
}

TEST(InsideFilling, CavityMeetingTheOutsideOnlyAtAnEdgeOrCornerIsFilled)
{
  // Solid cube [1,5]^3 with a one-voxel cavity at (3,3,3); a two-voxel tunnel
  // from the outside ends next to the cavity, touching it diagonally.
  struct Case
  {
    const char * name;
    Index3       tunnelEnd;
  };
  for (const Case & c : { Case{ "edge", { 4, 4, 3 } }, Case{ "corner", { 4, 4, 4 } } })
  {
    SCOPED_TRACE(c.name);
    auto image = MakeImage(8);
    PaintBox(image, { 1, 1, 1 }, { 5, 5, 5 }, 1);
    Set(image, { 3, 3, 3 }, 0);
    Set(image, c.tunnelEnd, 0);
    // The tunnel runs from the face voxel at x = 5 to tunnelEnd at x = 4. For "edge", tunnelEnd
    // (4,4,3) differs from the cavity (3,3,3) in x and y; for "corner", in all three axes.
    Set(image, { 5, c.tunnelEnd[1], c.tunnelEnd[2] }, 0);
    // Only the cavity voxel changes and the tunnel stays open: background regions, like
    // components, join through faces only.
    auto expected = Copy(image);
    Set(expected, { 3, 3, 3 }, 1);

    ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
    EXPECT_EQ(Voxels(expected), Voxels(image));
  }
}

TEST(InsideFilling, CavityLargerThanTheOutsideIsKeptAndTheOutsideFilled)
{
  // Inside: 16^3 = 4096 voxels; outside: 20^3 - 18^3 = 2168 voxels.
  auto image = HollowBox(20, 1, 18);
  // The largest background region stays background. Here the interior [2,17] stays empty, while
  // the walls at 1 and 18 and the outside layer at 0 and 19 all end up 1.
  auto expected = MakeImage(20);
  PaintBox(expected, { 0, 0, 0 }, { 19, 19, 19 }, 1);
  PaintBox(expected, { 2, 2, 2 }, { 17, 17, 17 }, 0);

  ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
  EXPECT_EQ(Voxels(expected), Voxels(image));
}

TEST(InsideFilling, VoxelOfAnotherValueCountsAsBackground)
{
  // A 2 in the wall inverts to 65535, which joins the cavity to the outside:
  // nothing is filled and the 2 stays. A 1 there closes the cavity.
  for (const ImagePixelType wall : { ImagePixelType(2), ImagePixelType(1) })
  {
    SCOPED_TRACE(wall);
    auto image = HollowBox(8, 1, 6);
    Set(image, { 1, 3, 3 }, wall);
    auto expected = Copy(image);
    // With a wall of 1 the box is closed and its interior [2,5] is filled. With 2 the expected
    // image is the input unchanged.
    if (wall == 1)
      PaintBox(expected, { 2, 2, 2 }, { 5, 5, 5 }, 1);

    ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
    EXPECT_EQ(Voxels(expected), Voxels(image));
  }
}

TEST(InsideFilling, MoreBackgroundRegionsThanASixteenBitLabelHolds)
{
  // Ones everywhere but at the 48^3 voxels with three odd coordinates: every
  // such voxel is a background region of its own. They tie, and the first in
  // region order stays empty.
  auto image = MakeImage(96);
  PaintBox(image, { 0, 0, 0 }, { 95, 95, 95 }, 1);
  for (long z = 1; z < 96; z += 2)
    for (long y = 1; y < 96; y += 2)
      for (long x = 1; x < 96; x += 2)
        Set(image, { x, y, z }, 0);

  ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
  auto expected = MakeImage(96);
  PaintBox(expected, { 0, 0, 0 }, { 95, 95, 95 }, 1);
  Set(expected, { 1, 1, 1 }, 0);
  EXPECT_EQ(Voxels(expected), Voxels(image));
}

// The largest component and the filling built from the library's filters
// alone: components, relabelling by size, threshold at 1, subtraction.
ImagePointer
LibraryLargestComponent(const ImageType * image)
{
  using Components = itk::Image<unsigned, 3>;
  // The filter's default connectivity is faces only, matching what the tests above expect. Its
  // 32-bit labels hold counts beyond 65535.
  auto connective = itk::ConnectedComponentImageFilter<ImageType, Components>::New();
  connective->SetInput(image);
  // Relabelling numbers components by decreasing size, so label 1 is the largest, and the
  // threshold from 1 to 1 keeps it alone.
  auto relabel = itk::RelabelComponentImageFilter<Components, Components>::New();
  relabel->SetInput(connective->GetOutput());
  auto threshold = itk::BinaryThresholdImageFilter<Components, ImageType>::New();
  threshold->SetInput(relabel->GetOutput());
  threshold->SetLowerThreshold(1);
  threshold->SetUpperThreshold(1);
  threshold->SetInsideValue(1);
  threshold->SetOutsideValue(0);
  threshold->Update();
  return threshold->GetOutput();
}

ImagePointer
LibraryInsideFilling(const ImageType * image)
{
  auto             inverted = Copy(image);
  ImagePixelType * iv = inverted->GetBufferPointer();
  // 1 - v in 16 bits turns 0 into 1 and 1 into 0, and wraps any other value to a non-zero one: 2
  // becomes 65535, so such voxels count as background.
  for (size_t i = 0; i < inverted->GetBufferedRegion().GetNumberOfPixels(); ++i)
    iv[i] = static_cast<ImagePixelType>(1 - iv[i]);
  auto subtract = itk::SubtractImageFilter<ImageType, ImageType, ImageType>::New();
  subtract->SetInput1(inverted);
  // Subtracting the largest component of the inverted image leaves non-zero values only in the
  // other background regions, the cavities.
  subtract->SetInput2(LibraryLargestComponent(inverted));
  subtract->Update();
  auto                   filled = Copy(image);
  const ImagePixelType * d = subtract->GetOutput()->GetBufferPointer();
  ImagePixelType *       f = filled->GetBufferPointer();
  for (size_t i = 0; i < filled->GetBufferedRegion().GetNumberOfPixels(); ++i)
  {
    // Only voxels that were 0 take the difference. A cavity voxel of 0 inverts to 1, is not in the
    // largest region, and so gets 1. A 2 inside a cavity gives d = 65535 but keeps its 2 because f
    // is not 0.
    if (f[i] == 0 && d[i] != 0)
      f[i] = d[i];
  }
  return filled;
}

TEST(LargestComponent, MatchesTheLibraryPipelineOnNoise)
{
  // Noise at these densities leaves many components and background regions
  // of equal size, so the choice among ties is exercised too.
  std::mt19937 random(5);
  for (unsigned percent : { 8u, 30u, 50u, 70u, 92u })
  {
    for (int trial = 0; trial < 4; ++trial)
    {
      SCOPED_TRACE(::testing::Message() << percent << "%, trial " << trial);
      auto             image = MakeImage(17, 13, 11, fixtures::ObliqueGeometry());
      ImagePixelType * data = image->GetBufferPointer();
      // The second draw happens only for object voxels, so the images depend on this order of
      // draws. About one object voxel in 23 gets the value 2.
      for (size_t i = 0; i < image->GetBufferedRegion().GetNumberOfPixels(); ++i)
        data[i] = (random() % 100 < percent) ? ImagePixelType(random() % 23 == 0 ? 2 : 1) : 0;

      ImagePointer largest;
      ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));
      EXPECT_EQ(Voxels(LibraryLargestComponent(image)), Voxels(largest));
      ExpectSameGeometry(image, largest);

      // The library filling is computed first, because InsideFilling then overwrites image in
      // place.
      const auto expectedFilled = Voxels(LibraryInsideFilling(image));
      ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
      EXPECT_EQ(expectedFilled, Voxels(image));
    }
  }
  for (const char * shape : { "noisy", "gyrified", "hollow" })
  {
    SCOPED_TRACE(shape);
    auto         image = fixtures::MakeShape(shape, 40, 9, fixtures::Geometry());
    ImagePointer largest;
    ASSERT_TRUE(MaskOperations::ComputeLargestComponent(image, largest));
    EXPECT_EQ(Voxels(LibraryLargestComponent(image)), Voxels(largest));
    const auto expectedFilled = Voxels(LibraryInsideFilling(image));
    ASSERT_TRUE(MaskOperations::InsideFilling(image, image));
    EXPECT_EQ(expectedFilled, Voxels(image));
  }
}

// ---------------------------------------------------------------------------
// Connectivity enforcement

TEST(ConnectivityEnforcement, CubeOfOnesKeepsOnlyItsCentre)
{
  // In a 3^3 image every voxel but (1,1,1) lies on the shell, which enforcement clears, so only
  // the centre stays.
  auto image = MakeImage(3);
  PaintBox(image, { 0, 0, 0 }, { 2, 2, 2 }, 1);
  MaskOperations::ConnectivityEnforcement(image);
  auto expected = MakeImage(3);
  Set(expected, { 1, 1, 1 }, 1);
  EXPECT_EQ(Voxels(expected), Voxels(image));
}

TEST(ConnectivityEnforcement, ThinImagesBecomeZeros)
{
  // An axis of size 2 or less leaves no inner voxel, so clearing the shell empties the whole
  // image.
  for (const auto & n : std::vector<std::array<unsigned, 3>>{ { 2, 5, 5 }, { 5, 2, 5 }, { 5, 5, 2 }, { 1, 1, 1 } })
  {
    SCOPED_TRACE(::testing::Message() << n[0] << "x" << n[1] << "x" << n[2]);
    auto image = MakeImage(n[0], n[1], n[2]);
    PaintBox(image, { 0, 0, 0 }, { long(n[0]) - 1, long(n[1]) - 1, long(n[2]) - 1 }, 1);
    MaskOperations::ConnectivityEnforcement(image);
    EXPECT_EQ(Voxels(MakeImage(n[0], n[1], n[2])), Voxels(image));
  }
}

TEST(ConnectivityEnforcement, ClearEdgeSetsExactlyTheShell)
{
  auto image = MakeImage(5, 4, 6);
  PaintBox(image, { 0, 0, 0 }, { 4, 3, 5 }, 1);
  const int dims[3] = { 5, 4, 6 };
  // dims is x, y, z with x fastest, as in the buffer. Using 7 rather than 0 shows that the given
  // value is written and sets the shell apart from the inner 1s.
  MaskOperations::clear_edge(image->GetBufferPointer(), dims, 7);
  for (long z = 0; z < 6; ++z)
    for (long y = 0; y < 4; ++y)
      for (long x = 0; x < 5; ++x)
      {
        const bool shell = x == 0 || x == 4 || y == 0 || y == 3 || z == 0 || z == 5;
        EXPECT_EQ(shell ? 7 : 1, At(image, { x, y, z })) << x << "," << y << "," << z;
      }
}

struct Contact
{
  Index3 first;  // carries the value 5
  Index3 second; // carries the value 9
  Index3 bridge; // where a 5 appears, or {-1} for no bridge
};

void
ExpectBridge(const Contact & c)
{
  SCOPED_TRACE(::testing::Message() << "(" << c.first[0] << "," << c.first[1] << "," << c.first[2] << ") and ("
                                    << c.second[0] << "," << c.second[1] << "," << c.second[2] << ")");
  auto image = MakeImage(6);
  // The rest of the 6^3 image is zero, so the only contact is the one between these two voxels.
  Set(image, c.first, 5);
  Set(image, c.second, 9);
  auto expected = Copy(image);
  // A bridge copies the value of the voxel that makes it, hence 5. A negative x marks a case where
  // nothing changes.
  if (c.bridge[0] >= 0)
    Set(expected, c.bridge, 5);

  const int dim[3] = { 6, 6, 6 };
  // NoDiagConnect works on the raw buffer with dims in x, y, z order and reports 1 in each of
  // these cases.
  EXPECT_EQ(1, MaskOperations::NoDiagConnect(image->GetBufferPointer(), dim));
  EXPECT_EQ(Voxels(expected), Voxels(image));
}

TEST(NoDiagConnect, BridgesFromTheVoxelVisitedFirst)
{
  // The sweep visits x outermost, so the voxel at lower x (or lower y at the
  // same x) makes the bridge, through its x neighbour for contacts in the x-y
  // and x-z planes and through its y neighbour in the y-z plane.
  const Contact cases[] = {
    { { 2, 2, 2 }, { 3, 3, 2 }, { 3, 2, 2 } },    // rule 2, first alternative
    { { 2, 3, 2 }, { 3, 2, 2 }, { 3, 3, 2 } },    // rule 2, second alternative
    { { 2, 2, 2 }, { 3, 2, 3 }, { 3, 2, 2 } },    // rule 4, first alternative
    { { 2, 2, 3 }, { 3, 2, 2 }, { 3, 2, 3 } },    // rule 4, second alternative
    { { 2, 2, 2 }, { 2, 3, 3 }, { 2, 3, 2 } },    // rule 7, first alternative
    { { 2, 2, 3 }, { 2, 3, 2 }, { 2, 3, 3 } },    // rule 7, second alternative
    { { 2, 2, 2 }, { 3, 3, 3 }, { -1, -1, -1 } }, // corner contact: left alone
    { { 2, 2, 2 }, { 3, 2, 2 }, { -1, -1, -1 } }, // face contact: nothing to do
  };
  // Trace of the first case: at (2,2,2), both (3,2,2) and (2,3,2) are 0 and (3,3,2) holds 9, so
  // rule 2 writes 5 at (3,2,2). When (3,3,2) is reached, its lower-y face neighbour is already 5,
  // so rule 1 does not fire.
  for (const Contact & c : cases)
    ExpectBridge(c);
}

TEST(NoDiagConnect, BridgesTowardsUnvisitedShellVoxels)
{
  // A shell voxel is never visited, so the inner voxel makes the bridge
  // through its lower x or y neighbour.
  const Contact cases[] = {
    { { 1, 1, 2 }, { 0, 0, 2 }, { 0, 1, 2 } }, // rule 1
    { { 1, 2, 2 }, { 0, 3, 2 }, { 0, 2, 2 } }, // rule 3, first alternative
    { { 1, 2, 1 }, { 0, 2, 0 }, { 0, 2, 1 } }, // rule 3, second alternative
    { { 1, 2, 2 }, { 0, 2, 3 }, { 0, 2, 2 } }, // rule 5
    { { 2, 1, 1 }, { 2, 0, 0 }, { 2, 0, 1 } }, // rule 6
    { { 2, 1, 2 }, { 2, 0, 3 }, { 2, 0, 2 } }, // rule 8
  };
  // Trace of rule 1: at (1,1,2), both (0,1,2) and (1,0,2) are 0 and (0,0,2) holds 9, so the shell
  // voxel (0,1,2) becomes 5.
  for (const Contact & c : cases)
    ExpectBridge(c);
}

TEST(NoDiagConnect, LeavesNoEdgeOnlyContactInNoise)
{
  // About 35% of the voxels get a value from 1 to 3, dense enough for many edge contacts.
  std::mt19937     random(7);
  auto             image = MakeImage(14, 12, 10);
  ImagePixelType * data = image->GetBufferPointer();
  const auto       count = image->GetBufferedRegion().GetNumberOfPixels();
  for (size_t i = 0; i < count; ++i)
    data[i] = (random() % 100 < 35) ? ImagePixelType(1 + random() % 3) : 0;
  const auto original = Voxels(image);

  MaskOperations::ConnectivityEnforcement(image);

  const long n[3] = { 14, 12, 10 };
  auto       nonZero = [&](long x, long y, long z) { return At(image, { x, y, z }) != 0; };
  for (long z = 0; z < n[2]; ++z)
    for (long y = 0; y < n[1]; ++y)
      for (long x = 0; x < n[0]; ++x)
      {
        const bool inner = x > 0 && y > 0 && z > 0 && x < n[0] - 1 && y < n[1] - 1 && z < n[2] - 1;
        // This is the buffer's linear index, x + nx * (y + ny * z).
        const auto i = static_cast<size_t>(x + n[0] * (y + n[1] * z));
        // Inner object voxels must keep their values. Inner zeros may become bridges, and shell
        // voxels are not checked here.
        if (inner && original[i] != 0)
        {
          EXPECT_EQ(original[i], data[i]) << "object voxels inside the shell are kept";
        }
        // Only inner non-zero voxels are checked. Their edge neighbours may lie on the cleared
        // shell, where they read 0.
        if (!inner || !nonZero(x, y, z))
          continue;
        // Every non-zero edge neighbour shares a non-zero face neighbour.
        for (int a = 0; a < 3; ++a)
          for (int b = a + 1; b < 3; ++b)
            for (long da : { -1L, 1L })
              for (long db : { -1L, 1L })
              {
                // e is the edge neighbour across axes a and b, and fa and fb are the two face
                // neighbours between it and the voxel. Three axis pairs times four sign pairs give
                // all 12 edge neighbours; corner neighbours are not checked.
                long e[3] = { x, y, z }, fa[3] = { x, y, z }, fb[3] = { x, y, z };
                e[a] += da;
                e[b] += db;
                fa[a] += da;
                fb[b] += db;
                if (nonZero(e[0], e[1], e[2]))
                {
                  EXPECT_TRUE(nonZero(fa[0], fa[1], fa[2]) || nonZero(fb[0], fb[1], fb[2]))
                    << "edge-only contact at " << x << "," << y << "," << z;
                }
              }
      }
}

// The sweeps written out plainly: every inner voxel, x outermost, the eight
// rules in order, until a sweep changes nothing.
void
ReferenceNoDiagConnect(ImageType * image)
{
  // With nx of 2 or less there is no inner x. A small ny or nz just leaves the inner loops empty.
  const long nx = Dims(image, 0), ny = Dims(image, 1), nz = Dims(image, 2);
  if (nx <= 2)
    return;
  auto at = [&](long x, long y, long z) { return At(image, { x, y, z }); };
  bool correctionNeeded = true;
  // Fills only turn zeros non-zero and nothing resets them, so each sweep that fills lowers the
  // count of zeros, and the loop ends.
  while (correctionNeeded)
  {
    correctionNeeded = false;
    // x is outermost and z innermost, the reverse of buffer order.
    for (long x = 1; x < nx - 1; ++x)
      for (long y = 1; y < ny - 1; ++y)
        for (long z = 1; z < nz - 1; ++z)
        {
          const ImagePixelType c = at(x, y, z);
          if (c == 0)
            continue;
          // fill copies the centre's value, which is why a bridge carries the value of the voxel
          // being visited.
          auto fill = [&](long tx, long ty, long tz)
          {
            Set(image, { tx, ty, tz }, c);
            correctionNeeded = true;
          };
          // These lambdas read the image anew at each call, so a later rule sees what an earlier
          // rule wrote for the same voxel.
          auto p = [&] { return at(x - 1, y, z); };
          auto r = [&] { return at(x + 1, y, z); };
          auto q = [&] { return at(x, y - 1, z); };
          auto s = [&] { return at(x, y + 1, z); };
          auto d = [&] { return at(x, y, z - 1); };
          auto u = [&] { return at(x, y, z + 1); };
          // Rules 1, 2 and the first part of 3 close contacts in the x-y plane; the second part of
          // 3, rule 4 and rule 5 close those in the x-z plane; rules 6 to 8 close those in the y-z
          // plane. Each fills one face neighbour between the centre and a non-zero diagonal
          // neighbour when both face neighbours on that side are 0.
          if (p() == 0 && q() == 0 && at(x - 1, y - 1, z) != 0)
            fill(x - 1, y, z);
          if (r() == 0 && ((s() == 0 && at(x + 1, y + 1, z) != 0) || (q() == 0 && at(x + 1, y - 1, z) != 0)))
            fill(x + 1, y, z);
          if (p() == 0 && ((s() == 0 && at(x - 1, y + 1, z) != 0) || (d() == 0 && at(x - 1, y, z - 1) != 0)))
            fill(x - 1, y, z);
          if (r() == 0 && ((u() == 0 && at(x + 1, y, z + 1) != 0) || (d() == 0 && at(x + 1, y, z - 1) != 0)))
            fill(x + 1, y, z);
          if (p() == 0 && u() == 0 && at(x - 1, y, z + 1) != 0)
            fill(x - 1, y, z);
          if (q() == 0 && d() == 0 && at(x, y - 1, z - 1) != 0)
            fill(x, y - 1, z);
          if (s() == 0 && ((u() == 0 && at(x, y + 1, z + 1) != 0) || (d() == 0 && at(x, y + 1, z - 1) != 0)))
            fill(x, y + 1, z);
          if (q() == 0 && u() == 0 && at(x, y - 1, z + 1) != 0)
            fill(x, y - 1, z);
        }
  }
}

TEST(NoDiagConnect, MatchesFullSweepsOnNoise)
{
  // Dense noise makes bridges that create new contacts, before and after the
  // voxel being visited, so that several sweeps are needed.
  struct Case
  {
    unsigned nx, ny, nz;
    unsigned percent; // chance of a non-zero voxel
  };
  // Rows of 64, 65 and 130 voxels cross the 64-voxel words of the scan.
  const Case   cases[] = { { 12, 10, 9, 20 }, { 9, 13, 11, 35 }, { 16, 16, 16, 10 }, { 3, 8, 8, 50 },
                           { 8, 3, 8, 50 },   { 64, 7, 6, 30 },  { 65, 6, 7, 25 },   { 130, 5, 6, 20 } };
  std::mt19937 random(11);
  for (const Case & c : cases)
  {
    for (int trial = 0; trial < 20; ++trial)
    {
      SCOPED_TRACE(::testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << ", " << c.percent << "%, trial "
                                        << trial);
      auto             image = MakeImage(c.nx, c.ny, c.nz);
      ImagePixelType * data = image->GetBufferPointer();
      for (size_t i = 0; i < image->GetBufferedRegion().GetNumberOfPixels(); ++i)
        data[i] = (random() % 100 < c.percent) ? ImagePixelType(1 + random() % 4) : 0;
      // expected gets the reference sweeps. image itself then goes to NoDiagConnect without
      // clearing, so both start from the same shell.
      auto expected = Copy(image);
      ReferenceNoDiagConnect(expected);

      // Connectivity enforcement lists the voxels its bridges filled: those
      // that differ from the image with its shell cleared, each once.
      auto                enforced = Copy(image);
      auto                cleared = Copy(image);
      const int           dim[3] = { int(c.nx), int(c.ny), int(c.nz) };
      std::vector<size_t> bridged;
      // Clearing to 0 gives the baseline: wherever enforced differs from cleared, a bridge landed.
      MaskOperations::clear_edge(cleared->GetBufferPointer(), dim, 0);
      MaskOperations::ConnectivityEnforcement(enforced, &bridged);

      EXPECT_EQ(1, MaskOperations::NoDiagConnect(data, dim));
      ASSERT_EQ(Voxels(expected), Voxels(image));

      std::vector<size_t> changed;
      for (size_t i = 0; i < cleared->GetBufferedRegion().GetNumberOfPixels(); ++i)
        if (cleared->GetBufferPointer()[i] != enforced->GetBufferPointer()[i])
          changed.push_back(i);
      // Only the set of indices is compared, not their order. changed holds each index once, so a
      // bridged index listed twice fails the equality.
      std::sort(bridged.begin(), bridged.end());
      EXPECT_EQ(changed, bridged);
    }
  }
}

// ---------------------------------------------------------------------------
// Voting

// All 26 neighbour offsets in region order.
std::vector<Index3>
NeighbourOffsets()
{
  // a (x) runs fastest and c (z) slowest, so the list follows buffer order from (-1,-1,-1).
  // Leaving out the centre leaves 26 offsets.
  std::vector<Index3> offsets;
  for (long c = -1; c <= 1; ++c)
    for (long b = -1; b <= 1; ++b)
      for (long a = -1; a <= 1; ++a)
        if (a || b || c)
          offsets.push_back({ a, b, c });
  return offsets;
}

TEST(Voting, ThresholdsAtTheCentre)
{
  struct Case
  {
    ImagePixelType centre;
    int            count;    // neighbours set, in offset order
    ImagePixelType last;     // value of the last of them; the others hold 1
    ImagePixelType expected; // centre after the pass
  };
  // Rules shown by these rows: a centre of 0 turns 1 at a sum of 14 or more, and a centre of 1
  // turns 0 at 12 or less. A sum of 13 leaves either as it is, and a centre of 2 never changes.
  const Case cases[] = {
    { 0, 14, 1, 1 },
    { 0, 13, 1, 0 },
    { 1, 12, 1, 0 },
    { 1, 13, 1, 1 },
    { 2, 0, 1, 2 },
    { 2, 26, 1, 2 },
    { 1, 26, 1, 1 },
    // The sum is taken modulo 2^16: 14 + 65535 is 13, 13 + 65535 is 12.
    { 0, 15, 65535, 0 },
    { 1, 14, 65535, 0 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "centre " << c.centre << ", " << c.count << " neighbours, last " << c.last);
    // At (2,2,2) of a 5^3 image every neighbour is inside, so clamping plays no part.
    auto       source = MakeImage(5);
    const auto offsets = NeighbourOffsets();
    Set(source, { 2, 2, 2 }, c.centre);
    for (int k = 0; k < c.count; ++k)
    {
      const Index3 o = offsets[k];
      Set(source, { 2 + o[0], 2 + o[1], 2 + o[2] }, k == c.count - 1 ? c.last : ImagePixelType(1));
    }
    // destination starts as a copy, so an unchanged centre still reads its source value.
    auto destination = Copy(source);
    MaskOperations::VotingPass(source, destination);
    EXPECT_EQ(c.expected, At(destination, { 2, 2, 2 }));
  }
}

TEST(Voting, BorderNeighboursAreClamped)
{
  // A plane of ones on the image's face: each of its voxels sees the plane
  // twice (itself and its clamped copy), 17 ones, and survives. With the
  // outside taken as 0 it would see 8 and vanish.
  auto image = MakeImage(4);
  // Trace for an inner plane voxel: 8 plane neighbours at z = 0, plus 9 neighbours at z = -1
  // clamped onto the plane (itself among them), give 17. Voxels at z = 1 see the 9 ones below and
  // stay 0.
  PaintBox(image, { 0, 0, 0 }, { 3, 3, 0 }, 1);
  auto destination = Copy(image);
  // EXPECT_FALSE checks that the pass reports no voxel changed.
  EXPECT_FALSE(MaskOperations::VotingPass(image, destination));
  EXPECT_EQ(Voxels(image), Voxels(destination));

  // A corner voxel of an image of ones sees 26.
  auto ones = MakeImage(3);
  PaintBox(ones, { 0, 0, 0 }, { 2, 2, 2 }, 1);
  auto onesOut = Copy(ones);
  EXPECT_FALSE(MaskOperations::VotingPass(ones, onesOut));
  EXPECT_EQ(Voxels(ones), Voxels(onesOut));
}

// The rule written the plain way, voxel by voxel with clamped indices.
bool
ReferencePass(const ImageType * source, ImageType * destination, const ImageType * mask)
{
  // Only voxels whose mask value is exactly 1 vote, so mask values 0 and 2 are skipped alike. With
  // no mask, every voxel votes.
  const long n[3] = { Dims(source, 0), Dims(source, 1), Dims(source, 2) };
  bool       changed = false;
  for (long z = 0; z < n[2]; ++z)
    for (long y = 0; y < n[1]; ++y)
      for (long x = 0; x < n[0]; ++x)
      {
        if (mask && At(mask, { x, y, z }) != 1)
          continue;
        // sum wraps modulo 2^16, as the wrap-around cases of ThresholdsAtTheCentre require.
        ImagePixelType sum = 0;
        for (const Index3 & o : NeighbourOffsets())
        {
          Index3 at{ x + o[0], y + o[1], z + o[2] };
          for (int a = 0; a < 3; ++a)
            at[a] = std::clamp(at[a], 0L, n[a] - 1);
          // When source and destination are the same image, neighbours already visited are read
          // with their new values.
          sum = static_cast<ImagePixelType>(sum + At(source, at));
        }
        const ImagePixelType centre = At(source, { x, y, z });
        // A centre that is neither 0 nor 1, or that keeps its value, is not written, so
        // destination keeps what it held there.
        if (centre == 0 && sum >= 14)
        {
          Set(destination, { x, y, z }, 1);
          changed = true;
        }
        else if (centre == 1 && sum <= 12)
        {
          Set(destination, { x, y, z }, 0);
          changed = true;
        }
      }
  return changed;
}

TEST(Voting, PassesMatchTheRuleVoxelByVoxel)
{
  std::mt19937     random(3);
  auto             source = MakeImage(13, 11, 9);
  auto             mask = MakeImage(13, 11, 9);
  ImagePixelType * s = source->GetBufferPointer();
  ImagePixelType * m = mask->GetBufferPointer();
  for (size_t i = 0; i < source->GetBufferedRegion().GetNumberOfPixels(); ++i)
  {
    const unsigned r = random() % 100;
    s[i] = r < 50 ? 1 : (r < 97 ? 0 : 2);
    // About a third of the mask is 0 and some of the rest is 2, so both skipped values occur.
    m[i] = random() % 3 == 0 ? 0 : (random() % 5 == 0 ? 2 : 1);
  }

  struct Mode
  {
    const char * name;
    bool         inPlace;
    bool         masked;
  };
  for (const Mode & mode : { Mode{ "separate", false, false },
                             Mode{ "separate, masked", false, true },
                             Mode{ "in place", true, false },
                             Mode{ "in place, masked", true, true } })
  {
    SCOPED_TRACE(mode.name);
    auto input = Copy(source);
    auto actual = Copy(source);
    auto expected = Copy(source);
    // The unmasked separate run starts from 7s. Matching the reference, which writes only changes
    // into a copy of source, checks that VotingPass writes every voxel there. The masked runs
    // start from a copy, so skipped voxels compare equal.
    if (!mode.inPlace && !mode.masked)
      std::fill_n(actual->GetBufferPointer(), actual->GetBufferedRegion().GetNumberOfPixels(), ImagePixelType(7));
    const ImageType * maskImage = mode.masked ? mask.GetPointer() : nullptr;
    const bool        changed = mode.inPlace ? MaskOperations::VotingPass(actual, actual, maskImage)
                                             : MaskOperations::VotingPass(input, actual, maskImage);
    const bool        expectedChanged =
      mode.inPlace ? ReferencePass(expected, expected, maskImage) : ReferencePass(input, expected, maskImage);
    EXPECT_EQ(expectedChanged, changed);
    EXPECT_EQ(Voxels(expected), Voxels(actual));
    EXPECT_EQ(Voxels(source), Voxels(input)) << "a separate source is only read";
  }

  // In place and across buffers must differ on such noise, or the in-place
  // case tests nothing.
  auto across = Copy(source);
  auto inPlace = Copy(source);
  MaskOperations::VotingPass(source, across);
  MaskOperations::VotingPass(inPlace, inPlace);
  EXPECT_NE(Voxels(across), Voxels(inPlace));
}
TEST(Voting, ListedVoxelsGiveTheMaskedPass)
{
  // Several in-place passes in a row, so that later passes read what earlier
  // ones wrote, as Lurrel's repair does; border voxels are listed too.
  std::mt19937     random(5);
  auto             source = MakeImage(12, 10, 9);
  auto             mask = MakeImage(12, 10, 9);
  ImagePixelType * s = source->GetBufferPointer();
  ImagePixelType * m = mask->GetBufferPointer();
  for (size_t i = 0; i < source->GetBufferedRegion().GetNumberOfPixels(); ++i)
  {
    const unsigned r = random() % 100;
    s[i] = r < 50 ? 1 : (r < 98 ? 0 : 3);
    m[i] = random() % 4 == 0 ? 0 : (random() % 7 == 0 ? 2 : 1);
  }
  // These are the indices of mask voxels equal to 1. The asserts check their count and their
  // ascending order, which is the order a masked pass visits voxels in.
  const std::vector<size_t> listed = MaskOperations::ListVoxelsEqualTo(mask, 1);
  size_t                    ones = 0;
  for (size_t i = 0; i < mask->GetBufferedRegion().GetNumberOfPixels(); ++i)
    ones += m[i] == 1;
  ASSERT_EQ(ones, listed.size());
  ASSERT_TRUE(std::is_sorted(listed.begin(), listed.end()));

  auto expected = Copy(source);
  auto actual = Copy(source);
  // Both calls read the same source into separate copies, so their results must agree. expected
  // then holds the first masked pass.
  EXPECT_EQ(MaskOperations::VotingPass(source, expected, mask), MaskOperations::VotingPass(source, actual, mask));
  auto listedActual = Copy(source);
  // VotingPassAt over the listed indices, reading source and writing a copy, must give the same
  // voxels as the masked pass into a separate image.
  EXPECT_TRUE(MaskOperations::VotingPassAt(source, listedActual, listed));
  ASSERT_EQ(Voxels(expected), Voxels(listedActual)) << "first pass, into a copy";

  // The same pass decided first and written after, in the image itself.
  auto                              votedInPlace = Copy(source);
  // VotesAt decides every listed voxel before any is written, so even on votedInPlace itself it
  // reproduces a pass that reads only old values.
  const std::vector<ImagePixelType> votes = MaskOperations::VotesAt(votedInPlace, listed);
  ASSERT_EQ(listed.size(), votes.size());
  for (size_t k = 0; k < listed.size(); ++k)
    votedInPlace->GetBufferPointer()[listed[k]] = votes[k];
  ASSERT_EQ(Voxels(expected), Voxels(votedInPlace)) << "first pass, decided before written";

  for (int pass = 0; pass < 4; ++pass)
  {
    SCOPED_TRACE(::testing::Message() << "in-place pass " << pass);
    // In place, each pass reads what it wrote earlier in the same pass, so the listed pass must
    // visit voxels in ascending index order to match.
    const bool expectedChanged = MaskOperations::VotingPass(expected, expected, mask);
    EXPECT_EQ(expectedChanged, MaskOperations::VotingPassAt(listedActual, listedActual, listed));
    ASSERT_EQ(Voxels(expected), Voxels(listedActual));
  }
  // An empty list votes nowhere, so the pass reports no change.
  EXPECT_FALSE(MaskOperations::VotingPassAt(listedActual, listedActual, {}));
}
} // namespace
