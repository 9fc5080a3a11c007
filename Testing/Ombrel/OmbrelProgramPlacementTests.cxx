// Objects that are not a plain 0/1 ball in the middle of the grid: another
// label value, several pieces, a piece on the grid's first corner.
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Euler characteristic of every connected piece of a triangle surface, and
// whether every edge has exactly two triangles.
struct SurfacePieces
{
  // One entry per connected piece, in ascending order of each piece's root point id.
  std::vector<long> euler;
  // Turns false once any edge is used by a number of polygons other than two.
  bool              closed = true;
};

SurfacePieces
MeasurePieces(vtkPolyData * surface)
{
  const vtkIdType   points = surface->GetNumberOfPoints();
  // Union-find over point ids: each point starts as its own root, and find halves the path on
  // every step it takes.
  std::vector<long> parent(points);
  std::iota(parent.begin(), parent.end(), 0L);
  auto find = [&](long v) {
    while (parent[v] != v)
      v = parent[v] = parent[parent[v]];
    return v;
  };
  // Undirected edges keyed as (smaller id, larger id), counted once for each polygon that uses
  // them.
  std::map<std::pair<vtkIdType, vtkIdType>, int> edges;
  // One corner per polygon is stored so that faces are assigned to pieces only after every union
  // is done. A root found during the scan may stop being a root later.
  std::vector<vtkIdType>                         firstCorner;
  vtkCellArray *                                 polys = surface->GetPolys();
  polys->InitTraversal();
  vtkIdType         n;
  const vtkIdType * ids;
  while (polys->GetNextCell(n, ids))
  {
    for (vtkIdType c = 0; c < n; ++c)
    {
      // Consecutive corners, wrapping back to the first, so a triangle gives edges (0,1), (1,2)
      // and (2,0).
      const vtkIdType a = ids[c], b = ids[(c + 1) % n];
      ++edges[{ std::min(a, b), std::max(a, b) }];
      parent[find(a)] = find(b);
    }
    firstCorner.push_back(ids[0]);
  }
  std::map<long, long> v, e, f;
  // A point used by no polygon forms a piece of its own with Euler characteristic 1, which fails
  // the comparison with a list of 2s.
  for (vtkIdType p = 0; p < points; ++p)
    ++v[find(p)];
  SurfacePieces result;
  for (const auto & edge : edges)
  {
    ++e[find(edge.first.first)];
    result.closed = result.closed && edge.second == 2;
  }
  for (vtkIdType corner : firstCorner)
    ++f[find(corner)];
  // Each piece gets V − E + F; a tetrahedron gives 4 − 6 + 4 = 2.
  for (const auto & piece : v)
    result.euler.push_back(piece.second - e[piece.first] + f[piece.first]);
  return result;
}

struct PlacementCase
{
  const char * name;
  unsigned     pieces;
  // A non-capturing lambda, so it converts to this plain function pointer.
  void (*paint)(fixtures::LabelImage *);
};

void
PrintTo(const PlacementCase & c, std::ostream * os)
{
  *os << c.name;
}

class OmbrelProgramPlacement : public testing::TestWithParam<PlacementCase>
{
};

constexpr unsigned N = 22;

TEST_P(OmbrelProgramPlacement, EveryPieceComesOutAsAClosedSphere)
{
  const PlacementCase & c = GetParam();
  const std::string     folder = fixtures::MakeTemporaryDirectory(std::string("OmbrelPlacement") + c.name);
  auto                  input = fixtures::MakeImage({ { N, N, N } }, fixtures::ObliqueGeometry());
  c.paint(input);
  fixtures::WriteLabelImage(input, folder + "/input.nrrd");

  // Both connectivity models run on the same input file, each writing its own corrected volume and
  // surface.
  for (const char * connectivity : { "6", "18" })
  {
    SCOPED_TRACE(connectivity);
    const std::string volumeName = folder + "/corrected" + connectivity + ".nrrd";
    const std::string surfaceName = folder + "/surface" + connectivity + ".vtk";
    const auto        run = fixtures::RunProgram({ OMBREL_EXE,
                                                   "--computeSurface",
                                                   "--connectivity",
                                                   connectivity,
                                                   folder + "/input.nrrd",
                                                   volumeName,
                                                   surfaceName });
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Each closed sphere adds 2, so one piece must print 2 and two separate pieces must print 4.
    const std::string euler = std::to_string(2 * c.pieces);
    EXPECT_NE(run.out.find("Euler characteristic (sphere==2) = " + euler + "\n"), std::string::npos) << run.out;

    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(surfaceName.c_str());
    reader->Update();
    const SurfacePieces pieces = MeasurePieces(reader->GetOutput());
    EXPECT_TRUE(pieces.closed);
    // The vector holds one value per piece, so its size also checks the number of pieces.
    EXPECT_EQ(pieces.euler, std::vector<long>(c.pieces, 2));

    // Patching holes only adds voxels: every object voxel of the input, of
    // whatever label, is object in the corrected volume, on the same grid.
    const auto corrected = fixtures::ReadLabelImage(volumeName);
    EXPECT_EQ(corrected->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
    EXPECT_TRUE(corrected->GetDirection().GetVnlMatrix().is_equal(input->GetDirection().GetVnlMatrix(), 1e-9));
    for (unsigned a = 0; a < 3; ++a)
    {
      EXPECT_NEAR(corrected->GetSpacing()[a], input->GetSpacing()[a], 1e-9);
      EXPECT_NEAR(corrected->GetOrigin()[a], input->GetOrigin()[a], 1e-9);
    }
    const unsigned short * in = input->GetBufferPointer();
    const unsigned short * out = corrected->GetBufferPointer();
    size_t                 lost = 0;
    // The bool adds 0 or 1, counting input object voxels of any nonzero label that became 0.
    for (size_t v = 0; v < size_t(N) * N * N; ++v)
      lost += in[v] != 0 && out[v] == 0;
    EXPECT_EQ(lost, 0u);
  }
}

// The last case centres its ball on voxel (0, 0, 0), so the object meets three faces of the grid
// and includes that first voxel.
INSTANTIATE_TEST_SUITE_P(
  Objects,
  OmbrelProgramPlacement,
  testing::Values(
    PlacementCase{ "BallOfLabelSeven",
                   1,
                   [](fixtures::LabelImage * image) { fixtures::PaintBall(image, { { 10.5, 11, 10 } }, 7, 7); } },
    PlacementCase{ "TwoSeparateBalls",
                   2,
                   [](fixtures::LabelImage * image) {
                     // The two centres, (6, 6, 10) and (15, 15, 11), lie sqrt(81 + 81 + 1) ≈ 12.8
                     // voxels apart.
                     fixtures::PaintBall(image, { { 6, 6, 10 } }, 4, 1);
                     fixtures::PaintBall(image, { { 15, 15, 11 } }, 4.5, 300);
                   } },
    PlacementCase{ "BallOnTheFirstCorner",
                   1,
                   [](fixtures::LabelImage * image) { fixtures::PaintBall(image, { { 0, 0, 0 } }, 8, 1); } }));
} // namespace
