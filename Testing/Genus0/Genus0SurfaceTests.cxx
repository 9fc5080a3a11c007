// Surface extraction of the genus-zero core: case tables, GetSurf and the
// largest-component step, against VTK's marching cubes and an independent
// manifold check.
#include "Genus0SurfaceReference.h"
#include "Genus0TestSupport.h"
#include "tricases.h"

#include <vtkMarchingCubesTriangleCases.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace genus0test;

using CaseTable = int[256][19];

// Stops at the first -1 or after all 19 entries.
std::vector<int>
RowUntilEnd(const int * row)
{
  std::vector<int> r;
  for (int e = 0; e < 19 && row[e] != -1; ++e)
  {
    r.push_back(row[e]);
  }
  return r;
}

void
ExpectClosedSpheres(const Surface & s, int components, const char * what)
{
  // Failed ASSERTs return only from this helper, and the calling test goes on.
  ASSERT_EQ(s.status, 0) << what;
  const SurfaceTopology t = AnalyseSurface(s.Mesh());
  ASSERT_EQ(t.problem, "") << what;
  EXPECT_EQ(t.components, components) << what;
  for (int c = 0; c < t.components; ++c)
  {
    // V-E+F of 2 for a closed component means genus zero, and each component must also have a
    // positive volume as AnalyseSurface reports it.
    EXPECT_EQ(t.euler[c], 2) << what << ", component " << c;
    EXPECT_GT(t.volume[c], 0.0) << what << ", component " << c;
  }
}

TEST(Genus0CaseTables, SixConnectedRowsAreVtkMarchingCubesRows)
{
  vtkMarchingCubesTriangleCases * vtkCases = vtkMarchingCubesTriangleCases::GetCases();
  CaseTable                       six;
  genus0core::prepare_tricases(6, six);
  for (int c = 0; c < 256; ++c)
  {
    for (int e = 0; e < 16; ++e)
    {
      // The first 16 entries of every tricases row must equal VTK's edge list, and entries 15 to
      // 18 must be -1, so a row carries at most five triangles.
      ASSERT_EQ(tricases[c][e], vtkCases[c].edges[e]) << "case " << c << ", entry " << e;
    }
    for (int e = 15; e < 19; ++e)
    {
      ASSERT_EQ(tricases[c][e], -1) << "case " << c;
    }
    // At 6-connectivity prepare_tricases must leave every row byte for byte as in tricases.
    ASSERT_EQ(0, std::memcmp(six[c], tricases[c], sizeof(six[c]))) << "case " << c;
  }
}

TEST(Genus0CaseTables, EighteenConnectedRowsJoinFaceDiagonalCorners)
{
  CaseTable eighteen;
  genus0core::prepare_tricases(18, eighteen);
  EXPECT_EQ(RowUntilEnd(eighteen[1]), (std::vector<int>{ 8, 0, 3 }));
  // Case 129 becomes four joined triangles (12 entries), where the 6-connected row below has two
  // separate ones (6 entries).
  EXPECT_EQ(RowUntilEnd(eighteen[129]), (std::vector<int>{ 0, 7, 8, 6, 7, 0, 0, 3, 10, 0, 10, 6 }));
  CaseTable six;
  genus0core::prepare_tricases(6, six);
  EXPECT_EQ(RowUntilEnd(six[129]), (std::vector<int>{ 3, 8, 0, 10, 6, 7 }));
  for (int c = 0; c < 256; ++c)
  {
    // Each 18-connected row has as many entries as the row of the complementary case 255-c, so
    // case 1 is compared with case 254.
    EXPECT_EQ(RowUntilEnd(eighteen[c]).size(), RowUntilEnd(tricases[255 - c]).size()) << "case " << c;
    EXPECT_EQ(eighteen[c][18], -1);
  }
}

TEST(Genus0CaseTables, TwentySixConnectedRowsJoinOppositeCornersByATube)
{
  CaseTable twentysix;
  genus0core::prepare_tricases(26, twentysix);
  const int tubes[4] = { 65, 130, 40, 20 };
  for (int r = 0; r < 4; ++r)
  {
    std::vector<int> expected;
    for (int t = 0; t < 6; ++t)
    {
      // Each expected triangle is an altcases triple with its first two entries swapped, six
      // triangles per row.
      expected.push_back(altcases[r][3 * t + 1]);
      expected.push_back(altcases[r][3 * t]);
      expected.push_back(altcases[r][3 * t + 2]);
    }
    EXPECT_EQ(RowUntilEnd(twentysix[tubes[r]]), expected) << "case " << tubes[r];
  }
  CaseTable eighteen;
  genus0core::prepare_tricases(18, eighteen);
  for (int c = 0; c < 256; ++c)
  {
    // Outside the four listed cases, each of which has exactly two corner bits set, the
    // 26-connected table must equal the 18-connected one.
    if (c != 65 && c != 130 && c != 40 && c != 20)
    {
      EXPECT_EQ(0, std::memcmp(eighteen[c], twentysix[c], sizeof(eighteen[c]))) << "case " << c;
    }
  }
}

TEST(Genus0GetSurf, SingleVoxelIsAnOctahedronAtEveryConnectivity)
{
  BinaryVolume v = EmptyVolume(5, 5, 5);
  SetVoxel(v, 2, 2, 2);
  // These are the six midpoints of the cut edges around voxel (2,2,2); with 8 triangles, 6-12+8
  // gives Euler characteristic 2.
  const std::set<Position> expected{ { { 1.5f, 2, 2 } }, { { 2.5f, 2, 2 } }, { { 2, 1.5f, 2 } },
                                     { { 2, 2.5f, 2 } }, { { 2, 2, 1.5f } }, { { 2, 2, 2.5f } } };
  for (int connectivity : { 6, 18, 26 })
  {
    const Surface s = ExtractSurface(v, connectivity);
    ExpectClosedSpheres(s, 1, "single voxel");
    EXPECT_EQ(s.vertCount, 6);
    EXPECT_EQ(s.triCount, 8);
    EXPECT_EQ(ToSets(s.Mesh()).vertices, expected) << connectivity;
  }
}

TEST(Genus0GetSurf, VoxelsAcrossAnEdgeAreJoinedOnlyAbove6)
{
  BinaryVolume v = EmptyVolume(6, 6, 5);
  SetVoxel(v, 2, 2, 2);
  SetVoxel(v, 3, 3, 2);
  // At 6 the two voxels stay two separate octahedra: 2×6 vertices and 2×8 triangles.
  const Surface six = ExtractSurface(v, 6);
  ExpectClosedSpheres(six, 2, "edge pair, 6");
  EXPECT_EQ(six.vertCount, 12);
  EXPECT_EQ(six.triCount, 16);
  for (int connectivity : { 18, 26 })
  {
    const Surface joined = ExtractSurface(v, connectivity);
    ExpectClosedSpheres(joined, 1, "edge pair, 18/26");
    // Joining adds no cut edge, so the vertex count stays 12 and only the triangles change.
    EXPECT_EQ(joined.vertCount, 12);
  }
}

TEST(Genus0GetSurf, VoxelsAcrossACornerAreJoinedOnlyAt26)
{
  BinaryVolume v = EmptyVolume(6, 6, 6);
  SetVoxel(v, 2, 2, 2);
  SetVoxel(v, 3, 3, 3);
  ExpectClosedSpheres(ExtractSurface(v, 6), 2, "corner pair, 6");
  ExpectClosedSpheres(ExtractSurface(v, 18), 2, "corner pair, 18");
  // Only 26-connectivity links voxels that share nothing but a corner.
  ExpectClosedSpheres(ExtractSurface(v, 26), 1, "corner pair, 26");
}

TEST(Genus0GetSurf, OutermostLayerIsAlwaysOutside)
{
  BinaryVolume v = EmptyVolume(4, 4, 4);
  std::fill(v.inside.begin(), v.inside.end(), 1);
  const Surface s = ExtractSurface(v, 6);
  // Only the 2x2x2 core is inside.
  ExpectClosedSpheres(s, 1, "full volume");
  // 24 vertices, because each of the 8 core voxels has 3 outside face neighbours and each such
  // pair gives one cut edge.
  EXPECT_EQ(s.vertCount, 24);
  EXPECT_EQ(s.triCount, 44);
}

TEST(Genus0GetSurf, EmptyVolumeGivesAnEmptySurface)
{
  const Surface s = ExtractSurface(EmptyVolume(5, 6, 7), 18);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.vertCount, 0);
  EXPECT_EQ(s.triCount, 0);
}

// Every call builds its table from the pristine rows, whatever ran before.
TEST(Genus0GetSurf, LaterCallsDoNotInheritAnEarlierTable)
{
  std::mt19937       random(7);
  const BinaryVolume v = RandomVolume(random, { { 9, 8, 7 } }, 0.5, true);
  const SurfaceSets  six = ToSets(ExtractSurface(v, 6).Mesh());
  const SurfaceSets  eighteen = ToSets(ExtractSurface(v, 18).Mesh());
  const SurfaceSets  twentysix = ToSets(ExtractSurface(v, 26).Mesh());
  // If 6 and 18 gave the same triangles, a table carried over from an earlier call would go
  // unnoticed.
  ASSERT_NE(six.triangles, eighteen.triangles);
  for (int round = 0; round < 2; ++round)
  {
    // The order 18, 6, 26 differs from the first pass, so each table is built after a different
    // one than before.
    EXPECT_EQ(ToSets(ExtractSurface(v, 18).Mesh()).triangles, eighteen.triangles);
    EXPECT_EQ(ToSets(ExtractSurface(v, 6).Mesh()).triangles, six.triangles);
    EXPECT_EQ(ToSets(ExtractSurface(v, 26).Mesh()).triangles, twentysix.triangles);
  }
}

// The owner cell of a vertex, from its position: edge 5 at (i+1, j+.5, k+1),
// edge 6 at (i+.5, j+1, k+1), edge 11 at (i+1, j+1, k+.5).
long
OwnerCell(const Surface & s, int v, const std::array<int, 3> & dims)
{
  float p[3];
  for (int a = 0; a < 3; ++a)
  {
    p[a] = s.vertices[a * s.vertCount + v];
  }
  int c[3];
  for (int a = 0; a < 3; ++a)
  {
    // A whole coordinate is the far end of the owner's edge and maps to coordinate-1, while a half
    // one is floored: vertex (3, 2.5, 4) on edge 5 gives cell (2, 2, 3).
    c[a] = p[a] == std::floor(p[a]) ? int(p[a]) - 1 : int(std::floor(p[a]));
  }
  // Cells run dims-1 per axis with x fastest: with dims 5×5×5, cell (2,2,3) is 2+4*(2+4*3)=58.
  return c[0] + long(dims[0] - 1) * (c[1] + long(dims[1] - 1) * c[2]);
}

// The cell of a triangle: the one holding its centroid.
long
TriangleCell(const Surface & s, int t, const std::array<int, 3> & dims)
{
  int c[3];
  for (int a = 0; a < 3; ++a)
  {
    float sum = 0;
    for (int n = 0; n < 3; ++n)
    {
      sum += s.vertices[a * s.vertCount + s.triangles[n * s.triCount + t]];
    }
    // Corners (2,2.5,3), (2.5,2,3) and (2,2,3.5) average to about (2.17,2.17,3.17), which floors
    // to cell (2,2,3).
    c[a] = int(std::floor(sum / 3.0f));
  }
  return c[0] + long(dims[0] - 1) * (c[1] + long(dims[1] - 1) * c[2]);
}

// Random volumes, all connectivities: the same cut edges as VTK, the very
// triangles of VTK's marching cubes (6) or of marching cubes on the inverted
// volume turned over (18), closed oriented manifolds, vertices numbered in
// the order of their owner cells and triangles in the order of their cells.
TEST(Genus0GetSurf, MatchesVtkMarchingCubesOnRandomVolumes)
{
  std::mt19937                           random(2024);
  std::uniform_int_distribution<int>     size(3, 9);
  std::uniform_real_distribution<double> density(0.1, 0.9);
  for (int trial = 0; trial < 300; ++trial)
  {
    const std::array<int, 3> dims{ { size(random), size(random), size(random) } };
    // The cleared border leaves the outermost layer empty, so GetSurf's outside outer layer and
    // the padded reference see the same voxels.
    const BinaryVolume       v = RandomVolume(random, dims, density(random), true);
    for (int connectivity : { 6, 18 })
    {
      const Surface s = ExtractSurface(v, connectivity);
      ASSERT_EQ(s.status, 0);
      const SurfaceSets mine = ToSets(s.Mesh());
      const SurfaceSets vtk = MarchingCubesReference(v, connectivity == 18);
      // At 18 the expected triangles come from VTK on the inverted volume, each flipped by
      // swapping two corners and rotated again to its smallest corner.
      const SurfaceSets vtkOriented = connectivity == 18 ? [&] {
        SurfaceSets r = vtk;
        r.triangles.clear();
        for (const auto & t : vtk.triangles)
        {
          Triangle u{ { t[0], t[2], t[1] } };
          std::rotate(u.begin(), std::min_element(u.begin(), u.end()), u.end());
          r.triangles.insert(u);
        }
        return r;
      }()
                                                         : vtk;
      ASSERT_EQ(s.vertCount, vtk.vertCount) << "trial " << trial << ", connectivity " << connectivity;
      ASSERT_EQ(s.triCount, vtk.triCount) << "trial " << trial << ", connectivity " << connectivity;
      // Vertex sets must agree at both connectivities, since the cut edges are the same and only
      // the triangles differ at 18.
      ASSERT_EQ(mine.vertices, vtk.vertices) << "trial " << trial;
      ASSERT_EQ(mine.triangles, vtkOriented.triangles) << "trial " << trial << ", connectivity " << connectivity;

      const SurfaceTopology t = AnalyseSurface(s.Mesh());
      ASSERT_EQ(t.problem, "") << "trial " << trial << ", connectivity " << connectivity;
      for (int v2 = 1; v2 < s.vertCount; ++v2)
      {
        // Owner cells must never decrease along the vertex numbering.
        ASSERT_LE(OwnerCell(s, v2 - 1, dims), OwnerCell(s, v2, dims)) << "trial " << trial;
      }
      for (int t2 = 1; t2 < s.triCount; ++t2)
      {
        // Triangle cells must likewise never decrease along the triangle numbering.
        ASSERT_LE(TriangleCell(s, t2 - 1, dims), TriangleCell(s, t2, dims)) << "trial " << trial;
      }
    }
  }
}

TEST(Genus0GetSurf, TwentySixConnectedSurfacesAreClosedManifolds)
{
  std::mt19937                           random(99);
  std::uniform_int_distribution<int>     size(3, 8);
  std::uniform_real_distribution<double> density(0.1, 0.9);
  for (int trial = 0; trial < 200; ++trial)
  {
    const BinaryVolume v =
      RandomVolume(random, { { size(random), size(random), size(random) } }, density(random), true);
    const Surface s = ExtractSurface(v, 26);
    ASSERT_EQ(s.status, 0);
    const SurfaceTopology t = AnalyseSurface(s.Mesh());
    ASSERT_EQ(t.problem, "") << "trial " << trial;
    // No triangle reference is built at 26, so only the vertex count, fixed by the cut edges, is
    // compared with VTK.
    EXPECT_EQ(s.vertCount, MarchingCubesReference(v, false).vertCount);
  }
}

BinaryVolume
Box(BinaryVolume v, int lo, int hi, uint8_t value)
{
  // The bounds are inclusive, so lo=1, hi=7 fills a 7×7×7 cube; the volume is taken by value and
  // the caller's copy is unchanged.
  for (int z = lo; z <= hi; ++z)
    for (int y = lo; y <= hi; ++y)
      for (int x = lo; x <= hi; ++x)
        SetVoxel(v, x, y, z, value);
  return v;
}

TEST(Genus0BigComponent, KeepsTheOuterSurfaceOfAHollowObject)
{
  const BinaryVolume solid = Box(EmptyVolume(9, 9, 9), 1, 7, 1);
  // Clearing 3..5 leaves a 3×3×3 cavity, whose inner surface is the second component.
  const BinaryVolume hollow = Box(solid, 3, 5, 0);
  for (int connectivity : { 6, 18 })
  {
    const Surface all = ExtractSurface(hollow, connectivity);
    ASSERT_EQ(AnalyseSurface(all.Mesh()).components, 2);
    const Surface outer = ExtractSurface(hollow, connectivity, true);
    ExpectClosedSpheres(outer, 1, "outer surface");
    const Surface expected = ExtractSurface(solid, connectivity);
    EXPECT_EQ(outer.vertCount, expected.vertCount);
    EXPECT_EQ(outer.triCount, expected.triCount);
    const SurfaceSets a = ToSets(outer.Mesh()), b = ToSets(expected.Mesh());
    EXPECT_EQ(a.vertices, b.vertices);
    // With only the largest component kept, the hollow's surface must be exactly the solid's outer
    // surface.
    EXPECT_EQ(a.triangles, b.triangles);
  }
}

TEST(Genus0BigComponent, TieKeepsTheComponentOfVertexZero)
{
  BinaryVolume v = EmptyVolume(5, 5, 9);
  SetVoxel(v, 2, 2, 5);
  SetVoxel(v, 2, 2, 2);
  // Two isolated voxels give equal octahedra of 6 vertices and 8 triangles each, a tie.
  const Surface all = ExtractSurface(v, 6);
  const Surface kept = ExtractSurface(v, 6, true);
  ExpectClosedSpheres(kept, 1, "tie");
  EXPECT_EQ(kept.vertCount, 6);
  EXPECT_EQ(kept.triCount, 8);
  // Vertex 0 belongs to the voxel met first in the cell order (lower z).
  const Position zero{ { all.vertices[0], all.vertices[all.vertCount], all.vertices[2 * all.vertCount] } };
  EXPECT_EQ(ToSets(kept.Mesh()).vertices.count(zero), 1u);
  // 1.5 is the lower face midpoint of the voxel at z=2, so the voxel at z=5 is the one dropped.
  EXPECT_EQ(zero[2], 1.5f);
}

TEST(Genus0BigComponent, LargerLaterComponentWins)
{
  BinaryVolume v = Box(EmptyVolume(9, 9, 9), 4, 6, 1);
  SetVoxel(v, 1, 1, 1);
  // The single voxel at (1,1,1) comes first in cell order, but the 3×3×3 block at 4..6 is larger
  // and is the one kept.
  const Surface kept = ExtractSurface(v, 18, true);
  ExpectClosedSpheres(kept, 1, "block");
  const Surface block = ExtractSurface(Box(EmptyVolume(9, 9, 9), 4, 6, 1), 18);
  EXPECT_EQ(ToSets(kept.Mesh()).triangles, ToSets(block.Mesh()).triangles);
}
} // namespace
