// The pipeline that feeds Lurrel, through the built programs: a white-matter
// map with a thin spike, Ombrel's surface of it, Bolvane's bad-vertex list
// of that surface, then Lurrel. Its output is checked voxel for voxel against
// the repair computed here from the same files, read by VTK's own reader.
#include "LurrelTestSupport.h"
#include "MaskOperations.h"

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include "gtest/gtest.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace lurreltest;
using fixtures::RunResult;

constexpr long N = 32;

// The synthetic folded white-matter map (handles, a cavity, islands, noise)
// with a spike, one voxel thick, standing three voxels out of its top at
// x = y = 15; tip holds the spike's last voxel.
LabelImage::Pointer
FoldedMapWithSpike(Index3 & tip)
{
  auto image = fixtures::Gyrified(N);
  long top = N - 1;
  while (top > 0 && image->GetPixel(ToIndex({ 15, 15, top })) == 0)
    --top;
  for (long z = top + 1; z <= top + 3; ++z)
    image->SetPixel(ToIndex({ 15, 15, z }), 1);
  tip = { 15, 15, top + 3 };
  return image;
}

std::vector<Point3>
ReadSurfacePoints(const std::string & fileName)
{
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(fileName.c_str());
  reader->Update();
  std::vector<Point3> points;
  vtkPoints *         p = reader->GetOutput()->GetPoints();
  for (vtkIdType i = 0; p && i < p->GetNumberOfPoints(); ++i)
  {
    double x[3];
    p->GetPoint(i, x);
    points.push_back({ x[0], x[1], x[2] });
  }
  return points;
}

std::vector<int>
ReadBadVertexList(const std::string & fileName)
{
  std::ifstream in(fileName);
  std::string   line;
  std::getline(in, line);
  const int count = std::stoi(line.substr(line.find('=') + 1));
  std::getline(in, line);
  std::getline(in, line);
  std::vector<int> indices(static_cast<size_t>(count));
  for (int & index : indices)
    in >> index;
  return indices;
}

// The repair written the plain way, on an image of identity direction: the
// voxel under each vertex (x and y negated, + 0.5, rounded down), grown by the
// 19-voxel ball with --neighborhood; then voting passes over the whole image,
// the first into a copy, the later ones in place, until one changes nothing.
LabelImage::Pointer
ExpectedRepair(const LabelImage *          input,
               const std::vector<Point3> & vertices,
               const std::vector<int> &    bad,
               bool                        neighborhood,
               bool                        enforcement,
               int &                       passes)
{
  auto marked = fixtures::MakeImage({ { N, N, N } });
  for (const int b : bad)
  {
    Index3 index;
    bool   inside = true;
    for (int a = 0; a < 3; ++a)
    {
      const double coordinate = (a < 2 ? -vertices[b][a] : vertices[b][a]) - input->GetOrigin()[a];
      const double continuous = std::floor(coordinate / input->GetSpacing()[a] + 0.5);
      index[a] = long(continuous);
      inside = inside && continuous >= 0 && continuous < N;
    }
    if (!inside)
      continue;
    for (long dz = -1; dz <= 1; ++dz)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dx = -1; dx <= 1; ++dx)
        {
          const Index3 at{ index[0] + dx, index[1] + dy, index[2] + dz };
          const bool   inBall = neighborhood ? std::abs(dx) + std::abs(dy) + std::abs(dz) <= 2 : at == index;
          if (inBall && std::all_of(at.begin(), at.end(), [](long c) { return c >= 0 && c < N; }))
            marked->SetPixel(ToIndex(at), 1);
        }
  }

  auto source = fixtures::MakeImage({ { N, N, N } });
  std::copy_n(input->GetBufferPointer(), N * N * N, source->GetBufferPointer());
  auto output = fixtures::MakeImage({ { N, N, N } });
  bool changed = true;
  for (passes = 0; changed; ++passes)
  {
    const int pass = passes;
    changed = false;
    if (pass == 0)
      std::copy_n(source->GetBufferPointer(), N * N * N, output->GetBufferPointer());
    const LabelImage * read = pass == 0 ? source.GetPointer() : output.GetPointer();
    for (long z = 0; z < N; ++z)
      for (long y = 0; y < N; ++y)
        for (long x = 0; x < N; ++x)
        {
          if (marked->GetPixel(ToIndex({ x, y, z })) != 1)
            continue;
          int sum = 0;
          for (long dz = -1; dz <= 1; ++dz)
            for (long dy = -1; dy <= 1; ++dy)
              for (long dx = -1; dx <= 1; ++dx)
                if (dx || dy || dz)
                  sum += read->GetPixel(ToIndex(
                    { std::clamp(x + dx, 0L, N - 1), std::clamp(y + dy, 0L, N - 1), std::clamp(z + dz, 0L, N - 1) }));
          const unsigned short centre = read->GetPixel(ToIndex({ x, y, z }));
          if ((centre == 0 && sum >= 14) || (centre == 1 && sum <= 12))
          {
            output->SetPixel(ToIndex({ x, y, z }), centre == 0 ? 1 : 0);
            changed = true;
          }
        }
  }
  // Face connectivity has tests of its own, against full sweeps.
  if (enforcement)
    MaskOperations::ConnectivityEnforcement(output);
  return output;
}

TEST(LurrelPipeline, RepairUnderBolvanesBadVerticesMatchesThePlainComputation)
{
  const std::string dir = fixtures::MakeTemporaryDirectory("LurrelPipeline");
  Index3            tip;
  auto              input = FoldedMapWithSpike(tip);
  ASSERT_LT(tip[2], N - 1);
  fixtures::WriteLabelImage(input, dir + "/wm.nii.gz");

  const RunResult ombrel = fixtures::RunProgram(
    { OMBREL_EXE, "--computeSurface", dir + "/wm.nii.gz", dir + "/wm_genus0.nii.gz", dir + "/surface.vtk" });
  ASSERT_EQ(0, ombrel.status) << Report(ombrel);
  // The check after the first pass lists the vertices of the mesh as read
  // whose curvature exceeds 0.5: the spike's (its tip at 2) and several
  // hundred on the folds, the noise and the digital steps.
  const RunResult bolvane = fixtures::RunProgram({ BOLVANE_EXE,
                                                   "--maxIteration",
                                                   "5",
                                                   "--maxIterationsBeforeFixing",
                                                   "1",
                                                   "--maxCurvature",
                                                   "0.5",
                                                   dir + "/surface.vtk",
                                                   dir + "/inflated.vtk" });
  ASSERT_EQ(0, bolvane.status) << Report(bolvane);
  const std::string badList = dir + "/inflated_badVertices.txt";
  ASSERT_TRUE(fixtures::FileExists(badList)) << Report(bolvane);

  const std::vector<Point3> vertices = ReadSurfacePoints(dir + "/surface.vtk");
  const std::vector<int>    bad = ReadBadVertexList(badList);
  ASSERT_FALSE(bad.empty());
  // The spike's tip must be among the bad vertices: the vertex half a voxel
  // above it, or one half a voxel beside it.
  const bool tipListed = std::any_of(bad.begin(),
                                     bad.end(),
                                     [&](int b)
                                     {
                                       return std::abs(-vertices[b][0] - tip[0]) <= 0.5 &&
                                              std::abs(-vertices[b][1] - tip[1]) <= 0.5 &&
                                              std::abs(vertices[b][2] - tip[2]) <= 0.5;
                                     });
  EXPECT_TRUE(tipListed);

  struct Run
  {
    std::vector<std::string> options;
    bool                     neighborhood;
    bool                     enforcement;
  };
  for (const Run & run : { Run{ {}, false, true },
                           Run{ { "--noConnEnforcement" }, false, false },
                           Run{ { "--neighborhood" }, true, true } })
  {
    SCOPED_TRACE(run.options.empty() ? std::string("default") : run.options[0]);
    std::vector<std::string> argv{ LURREL_EXE, dir + "/wm.nii.gz", dir + "/surface.vtk", badList, dir + "/out.nii.gz" };
    argv.insert(argv.end(), run.options.begin(), run.options.end());
    const RunResult lurrel = fixtures::RunProgram(argv);
    ASSERT_EQ(0, lurrel.status) << Report(lurrel);
    EXPECT_EQ("", lurrel.err);

    auto       output = fixtures::ReadLabelImage(dir + "/out.nii.gz");
    int        passes = 0;
    const auto expected = ExpectedRepair(input, vertices, bad, run.neighborhood, run.enforcement, passes);
    EXPECT_EQ(Voxels(expected), Voxels(output));
    EXPECT_EQ(ComputationLines(passes, run.neighborhood, run.enforcement) + "Writing " + dir + "/out.nii.gz ...\n",
              lurrel.out);
    EXPECT_EQ(0, output->GetPixel(ToIndex(tip))) << "the spike's tip is voted away";
    std::remove((dir + "/out.nii.gz").c_str());
  }
}
} // namespace
