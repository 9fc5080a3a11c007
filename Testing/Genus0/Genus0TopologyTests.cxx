// End-to-end runs of the genus-zero core: every corrected object must have a
// surface made of closed, oriented spheres, a label map whose own topology
// (pieces, tunnels, cavities) agrees with that surface, and the surface that
// VTK's marching cubes makes on the corrected map.
#include "Genus0SurfaceReference.h"
#include "Genus0TestSupport.h"
#include "SyntheticLabelMaps.h"
#include "genus0.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace genus0test;

// The label that every run treats as the object: RunGenus0 passes it as the core's value, and
// Corrected keeps exactly the voxels that carry it.
constexpr unsigned short kValue = 1;

// A label map with x fastest, matching the index x + nx * (y + ny * z) that the tests use to
// address voxels.
struct Volume
{
  std::array<int, 3>          dims{ { 0, 0, 0 } };
  std::vector<unsigned short> labels;
};

// Copies the image's buffered size into dims and its pixels in buffer order, so labels holds
// dims[0] * dims[1] * dims[2] entries.
Volume
FromImage(const fixtures::LabelImage * image)
{
  Volume     v;
  const auto size = image->GetBufferedRegion().GetSize();
  for (int a = 0; a < 3; ++a)
  {
    v.dims[a] = int(size[a]);
  }
  v.labels.assign(image->GetBufferPointer(),
                  image->GetBufferPointer() + image->GetBufferedRegion().GetNumberOfPixels());
  return v;
}

// The core's parameters that the tests vary. The defaults are 6-connectivity, hole filling, and
// keeping only the biggest connected component, with no ijk2ras and no printing. An alt_value of
// -1 means RunGenus0 derives it from cutLoops.
struct Options
{
  int           connectivity = 6;
  int           cutLoops = 0;
  int           biggestComponent = 1;
  int           connectedComponent = 1;
  const float * ijk2ras = nullptr;
  int           verbose = 0;
  // By default the map holds the corrected object as `kValue`: adjusted
  // voxels take kValue when holes are filled and 0 when loops are cut, and
  // the contour marks keep kValue.
  int alt_value = -1;
  int contour_value = kValue;
  int alt_contour_value = 0xFFFF;
  int return_surface = 1;
};

// Keeps the parameter record itself, so a test can read the counts and pointers the core left in
// it after the run.
struct Result
{
  int                         status = -1;
  std::string                 out;
  std::vector<unsigned short> output;
  Surface                     surface;
  genus0parameters            record;
};

// The core gets a private copy of the input. The copy is compared with the caller's labels
// afterwards, so any write into the input fails the test. The output map and surface are copied
// only when status is 0, and before genus0destruct releases the record's arrays.
Result
RunGenus0(const Volume & v, const Options & o)
{
  Result             r;
  genus0parameters & g0 = r.record;
  genus0init(&g0);
  std::vector<unsigned short> input = v.labels;
  g0.input = input.data();
  for (int a = 0; a < 3; ++a)
  {
    g0.dims[a] = v.dims[a];
  }
  g0.value = kValue;
  // Derives the default alt_value: with cutLoops the adjusted voxels leave the object and become
  // 0; otherwise they join it as kValue. Default Options therefore give alt_value 1, and so
  // Corrected counts filled voxels as object.
  g0.alt_value = static_cast<unsigned short>(o.alt_value >= 0 ? o.alt_value : (o.cutLoops ? 0 : kValue));
  g0.contour_value = static_cast<unsigned short>(o.contour_value);
  g0.alt_contour_value = static_cast<unsigned short>(o.alt_contour_value);
  g0.cut_loops = o.cutLoops;
  g0.connectivity = o.connectivity;
  g0.biggest_component = o.biggestComponent;
  g0.connected_component = o.connectedComponent;
  g0.ijk2ras = const_cast<float *>(o.ijk2ras);
  g0.verbose = o.verbose;
  g0.return_surface = o.return_surface;
  // The captured text is what the verbose test and Adjustments parse. The fflush pushes buffered C
  // stdio output into the capture before it is read.
  testing::internal::CaptureStdout();
  r.status = genus0(&g0);
  std::fflush(stdout);
  r.out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(input, v.labels) << "the input was written";
  if (r.status == 0)
  {
    r.output.assign(g0.output, g0.output + v.labels.size());
    r.surface.status = 0;
    r.surface.vertCount = g0.vert_count;
    r.surface.triCount = g0.tri_count;
    // Counts are copied even when the arrays are absent, as with return_surface 0. Each array is
    // planar and holds three values per vertex or triangle.
    if (g0.vertices && g0.triangles)
    {
      r.surface.vertices.assign(g0.vertices, g0.vertices + 3 * size_t(g0.vert_count));
      r.surface.triangles.assign(g0.triangles, g0.triangles + 3 * size_t(g0.tri_count));
    }
  }
  genus0destruct(&g0);
  // The record outlives this function inside Result, but input is local, so the pointer is cleared
  // rather than left pointing at freed storage.
  g0.input = nullptr;
  return r;
}

// Binarises a label map: only kValue is inside. A second label, such as 2 in the random volumes,
// or a contour mark that differs from kValue counts as background.
BinaryVolume
Corrected(const Volume & v, const std::vector<unsigned short> & output)
{
  BinaryVolume b;
  b.dims = v.dims;
  b.inside.resize(output.size());
  for (size_t i = 0; i < output.size(); ++i)
  {
    b.inside[i] = output[i] == kValue;
  }
  return b;
}

// Vertices back in input voxel index coordinates from a diagonal ijk2ras,
// snapped to the half-voxel grid they must lie on.
Surface
ToIndexCoordinates(const Surface & s, const float * m, std::string & problem)
{
  // Inverts only the diagonal of ijk2ras, scaling by m[0], m[5], m[10] and translating by m[3],
  // m[7], m[11]. For example, with m[0] = 0.7 and m[3] = -5, x = -4.65 gives (-4.65 + 5) / 0.7 =
  // 0.5. Without a matrix the copy is returned unchanged.
  Surface r = s;
  if (!m)
  {
    return r;
  }
  for (int a = 0; a < 3; ++a)
  {
    for (int v = 0; v < s.vertCount; ++v)
    {
      const double x = (double(s.vertices[a * s.vertCount + v]) - m[4 * a + 3]) / m[5 * a];
      const double snapped = std::round(2.0 * x) / 2.0;
      // A vertex more than 1e-3 from a half-voxel value sets problem, but the loop goes on and
      // still snaps every vertex.
      if (std::fabs(x - snapped) > 1e-3)
      {
        problem = "a vertex off the half-voxel grid";
      }
      r.vertices[a * s.vertCount + v] = float(snapped);
    }
  }
  return r;
}

// The whole proof for one input and one mode.
void
CheckCorrection(const std::string & name, const Volume & v, Options o)
{
  SCOPED_TRACE(name + ", connectivity " + std::to_string(o.connectivity) + ", cut_loops " + std::to_string(o.cutLoops));

  // All surface components of everything the map holds as the object.
  o.biggestComponent = 0;
  o.connectedComponent = 0;
  const Result all = RunGenus0(v, o);
  ASSERT_EQ(all.status, 0) << all.out;
  const SurfaceTopology st = AnalyseSurface(all.surface.Mesh());
  ASSERT_EQ(st.problem, "");
  ASSERT_GT(st.components, 0);
  for (int c = 0; c < st.components; ++c)
  {
    ASSERT_EQ(st.euler[c], 2) << "surface component " << c << " has a handle";
    ASSERT_NE(st.volume[c], 0.0);
  }

  const BinaryVolume   corrected = Corrected(v, all.output);
  const VolumeTopology vt = AnalyseVolume(corrected, o.connectivity);
  // Each object piece and each cavity is bounded by one sphere, so with no tunnels the voxel
  // counts must equal the surface's sphere count, and the voxel Euler characteristic must equal it
  // too.
  EXPECT_EQ(vt.tunnels, 0);
  EXPECT_EQ(vt.components + vt.cavities, st.components);
  EXPECT_EQ(2 * vt.euler, 2 * st.components);

  // The object only gains voxels when holes are filled and only loses
  // voxels when loops are cut.
  for (size_t i = 0; i < v.labels.size(); ++i)
  {
    const bool before = v.labels[i] == kValue, after = corrected.inside[i] != 0;
    if (o.cutLoops)
    {
      ASSERT_TRUE(before || !after) << "voxel " << i << " was added";
    }
    else
    {
      ASSERT_TRUE(after || !before) << "voxel " << i << " was removed";
    }
  }

  std::string       problem;
  const Surface     indexSurface = ToIndexCoordinates(all.surface, o.ijk2ras, problem);
  // The core's surface, mapped back to index coordinates, must match VTK's marching cubes on the
  // corrected map as sets. The counts are compared on the raw surface because the mapping does not
  // change them.
  const SurfaceSets mine = ToSets(indexSurface.Mesh(), o.connectivity == 18);
  const SurfaceSets vtk = MarchingCubesReference(corrected, o.connectivity == 18);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(all.surface.vertCount, vtk.vertCount);
  EXPECT_EQ(all.surface.triCount, vtk.triCount);
  EXPECT_TRUE(mine.vertices == vtk.vertices);
  EXPECT_TRUE(mine.triangles == vtk.triangles);

  // The default run: one sphere, outward.
  o.biggestComponent = 1;
  o.connectedComponent = 1;
  const Result one = RunGenus0(v, o);
  ASSERT_EQ(one.status, 0) << one.out;
  const SurfaceTopology ot = AnalyseSurface(one.surface.Mesh());
  ASSERT_EQ(ot.problem, "");
  ASSERT_EQ(ot.components, 1);
  EXPECT_EQ(ot.euler[0], 2);
  const double det = o.ijk2ras ? double(o.ijk2ras[0]) * o.ijk2ras[5] * o.ijk2ras[10] : 1.0;
  EXPECT_GT(ot.volume[0] * det, 0.0);
}

// Pairs of (connectivity, cutLoops), covering every combination the core accepts in these tests.
const std::vector<std::pair<int, int>> kModes{ { 6, 0 }, { 6, 1 }, { 18, 0 }, { 18, 1 } };

void
CheckAllModes(const std::string & name, const Volume & v, const float * ijk2ras = nullptr)
{
  for (const auto & mode : kModes)
  {
    Options o;
    o.connectivity = mode.first;
    o.cutLoops = mode.second;
    o.ijk2ras = ijk2ras;
    CheckCorrection(name, v, o);
  }
}

// Builds a fixture image of size n, lets the callback paint shapes into it, and then copies it
// into a Volume.
Volume
Shape(const std::array<unsigned, 3> & n, const std::function<void(fixtures::LabelImage *)> & paint)
{
  auto image = fixtures::MakeImage(n);
  paint(image);
  return FromImage(image);
}

// Binarises the input itself, so the topology checks can be tried on shapes that have not been
// corrected.
BinaryVolume
Uncorrected(const Volume & v)
{
  return Corrected(v, v.labels);
}

// The checks see the handles and cavities that the inputs have.
TEST(Genus0Topology, ChecksSeeTheInputsHandlesAndCavities)
{
  const Volume doubleTorus = Shape({ { 30, 18, 10 } },
                                   [](fixtures::LabelImage * image)
                                   {
                                     fixtures::PaintTorus(image, { { 9.5, 8.5, 4.5 } }, 5.0, 2.2);
                                     fixtures::PaintTorus(image, { { 19.5, 8.5, 4.5 } }, 5.0, 2.2);
                                   });
  for (int connectivity : { 6, 18 })
  {
    // A solid torus has one tunnel under both connectivities, two joined tori have two, and a
    // hollow ball has one cavity and no tunnel.
    const VolumeTopology torus = AnalyseVolume(Uncorrected(FromImage(fixtures::SolidTorus(20))), connectivity);
    EXPECT_EQ(torus.components, 1);
    EXPECT_EQ(torus.cavities, 0);
    EXPECT_EQ(torus.tunnels, 1);
    const VolumeTopology two = AnalyseVolume(Uncorrected(doubleTorus), connectivity);
    EXPECT_EQ(two.components, 1);
    EXPECT_EQ(two.tunnels, 2);
    const VolumeTopology hollow = AnalyseVolume(Uncorrected(FromImage(fixtures::HollowBall(16))), connectivity);
    EXPECT_EQ(hollow.components, 1);
    EXPECT_EQ(hollow.cavities, 1);
    EXPECT_EQ(hollow.tunnels, 0);

    // A surface of genus 2 has V - E + F = 2 - 2 * 2 = -2.
    const Surface         surface = ExtractSurface(Uncorrected(doubleTorus), connectivity);
    const SurfaceTopology st = AnalyseSurface(surface.Mesh());
    ASSERT_EQ(st.problem, "");
    ASSERT_EQ(st.components, 1);
    EXPECT_EQ(st.euler[0], -2);
  }
  // An 18-neighbour shares at least an edge, so corner contact never joins.
  BinaryVolume corner = EmptyVolume(2, 2, 2);
  SetVoxel(corner, 0, 0, 0);
  SetVoxel(corner, 1, 1, 1);
  // The two voxels differ in all three coordinates, but Neighbours allows at most two non-zero
  // offsets, so they stay apart under both connectivities.
  EXPECT_EQ(AnalyseVolume(corner, 6).components, 2);
  EXPECT_EQ(AnalyseVolume(corner, 18).components, 2);
  BinaryVolume edge = EmptyVolume(2, 2, 1);
  SetVoxel(edge, 0, 0, 0);
  SetVoxel(edge, 1, 1, 0);
  // Voxels that share only an edge join at 18 but not at 6. The joined pair at 18 must not count
  // as enclosing a tunnel.
  EXPECT_EQ(AnalyseVolume(edge, 6).components, 2);
  EXPECT_EQ(AnalyseVolume(edge, 18).components, 1);
  EXPECT_EQ(AnalyseVolume(edge, 18).tunnels, 0);
  // Six voxels around an empty body diagonal: a ring for the object with
  // 6-connectivity only if the background could pass, which at 18 it cannot.
  BinaryVolume ring = EmptyVolume(2, 2, 2);
  // The two empty voxels are opposite corners of the block and differ in all three coordinates.
  // Neither 6- nor 18-connected background joins them through the block, so the six set voxels do
  // not encircle a tunnel.
  std::fill(ring.inside.begin(), ring.inside.end(), 1);
  SetVoxel(ring, 0, 0, 0, 0);
  SetVoxel(ring, 1, 1, 1, 0);
  EXPECT_EQ(AnalyseVolume(ring, 6).tunnels, 0);
  EXPECT_EQ(AnalyseVolume(ring, 18).tunnels, 0);
}

TEST(Genus0Topology, NamedShapesInEveryMode)
{
  // A diagonal matrix with spacings 0.7, 1.3 and 2.5 plus a translation, which is the form
  // ToIndexCoordinates can invert.
  const float anisotropic[16] = { 0.7f, 0, 0, -5, 0, 1.3f, 0, 2, 0, 0, 2.5f, 10, 0, 0, 0, 1 };
  CheckAllModes("ball", FromImage(fixtures::Ball(13)));
  CheckAllModes("torus", FromImage(fixtures::SolidTorus(20)));
  CheckAllModes("torus, anisotropic", FromImage(fixtures::SolidTorus(20)), anisotropic);
  CheckAllModes("double torus",
                Shape({ { 30, 18, 10 } },
                      [](fixtures::LabelImage * image)
                      {
                        fixtures::PaintTorus(image, { { 9.5, 8.5, 4.5 } }, 5.0, 2.2);
                        fixtures::PaintTorus(image, { { 19.5, 8.5, 4.5 } }, 5.0, 2.2);
                      }));
  CheckAllModes("hollow ball", FromImage(fixtures::HollowBall(16)));
  // Each named shape runs through all four modes of kModes, and each mode runs the core twice.
  CheckAllModes("balls touching across a face",
                Shape({ { 22, 12, 12 } },
                      [](fixtures::LabelImage * image)
                      {
                        fixtures::PaintBall(image, { { 6, 6, 6 } }, 4.0);
                        fixtures::PaintBall(image, { { 15, 6, 6 } }, 4.0);
                        fixtures::PaintBall(image, { { 10.5, 6, 6 } }, 0.5);
                      }));
  CheckAllModes("balls touching across an edge",
                Shape({ { 16, 16, 9 } },
                      [](fixtures::LabelImage * image)
                      {
                        fixtures::PaintBall(image, { { 4, 4, 4 } }, 2.9);
                        fixtures::PaintBall(image, { { 9, 9, 4 } }, 4.2);
                      }));
  CheckAllModes("balls touching at a corner",
                Shape({ { 16, 16, 16 } },
                      [](fixtures::LabelImage * image)
                      {
                        fixtures::PaintBall(image, { { 4, 4, 4 } }, 2.9);
                        fixtures::PaintBall(image, { { 9, 9, 9 } }, 4.2);
                      }));
  CheckAllModes("gyrified", FromImage(fixtures::Gyrified(24, 3)));
}

// A few hundred small random volumes, with anisotropic voxels and a second
// label that the object's holes may run through.
TEST(Genus0Topology, RandomNoisyVolumesInEveryMode)
{
  // The fixed seed makes every trial, and any failure, repeat exactly.
  std::mt19937                           random(20261213);
  std::uniform_int_distribution<int>     size(2, 9);
  std::uniform_real_distribution<double> density(0.15, 0.85);
  std::uniform_real_distribution<double> spacing(0.3, 3.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial)
  {
    Volume v;
    v.dims = { { size(random), size(random), size(random) } };
    const double p = density(random);
    v.labels.resize(size_t(v.dims[0]) * v.dims[1] * v.dims[2]);
    for (auto & l : v.labels)
    {
      const double u = unit(random);
      // Below p a voxel is the object, in the next 0.1 it is label 2, and otherwise it is 0. With
      // p = 0.4, u = 0.45 gives label 2.
      l = u < p ? kValue : (u < p + 0.1 ? 2 : 0);
    }
    // Forces at least one object voxel, so no trial has an empty object.
    v.labels[random() % v.labels.size()] = kValue;
    float m[16] = { 0 };
    for (int a = 0; a < 3; ++a)
    {
      // About one axis in four gets a negative spacing, which mirrors it and makes the determinant
      // check in CheckCorrection matter.
      m[5 * a] = float(spacing(random)) * (random() % 4 == 0 ? -1.0f : 1.0f);
      m[4 * a + 3] = float(10.0 * unit(random) - 5.0);
    }
    m[15] = 1;
    CheckAllModes("random volume " + std::to_string(trial), v, m);
    // Stops at the first failing trial instead of reporting the same kind of failure across 300
    // volumes.
    if (HasFatalFailure() || HasFailure())
    {
      return;
    }
  }
}

Volume
SingleVoxel()
{
  Volume v;
  v.dims = { { 3, 4, 5 } };
  v.labels.assign(60, 0);
  // 1 + 3 * (2 + 4 * 2) = 31 is the voxel (1, 2, 2) in a 3 by 4 by 5 grid of 60 voxels.
  v.labels[1 + 3 * (2 + 4 * 2)] = kValue;
  return v;
}

TEST(Genus0Run, VerboseRunPrintsItsProgress)
{
  Options o;
  o.verbose = 1;
  const Result r = RunGenus0(SingleVoxel(), o);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Setting up...\n"
            "Starting main process...\n"
            "Done with 30 percent.\n"
            "Done with 50 percent.\n"
            "Done with 80 percent.\n"
            "Done with 100 percent.\n"
            "Made 0 adjustments.\n"
            "Extracting component with largest number of vertices...\n"
            "Vertices: 6  Triangles: 8\n");
  // The single voxel at input (1, 2, 2): vertices in input index coordinates.
  const SurfaceSets s = ToSets(r.surface.Mesh());
  // Half a voxel from the centre (1, 2, 2) along x and along z, in input index coordinates because
  // no ijk2ras is given.
  EXPECT_EQ(s.vertices.count(Position{ { 0.5f, 2, 2 } }), 1u);
  EXPECT_EQ(s.vertices.count(Position{ { 1, 2, 2.5f } }), 1u);
}

// Reads N from the first "Made N adjustments." in the captured output. It returns -1 when the text
// is missing, because sscanf then leaves n untouched.
int
Adjustments(const std::string & out)
{
  const auto at = out.find("Made ");
  int        n = -1;
  if (at != std::string::npos)
  {
    std::sscanf(out.c_str() + at, "Made %d adjustments.", &n);
  }
  return n;
}

// A solid torus: filling its hole adds background voxels, cutting its ring
// removes object voxels; each adjusted voxel takes alt_value in the map.
TEST(Genus0Run, TorusAdjustmentsAreTheVoxelsThatChangeSides)
{
  const Volume torus = FromImage(fixtures::SolidTorus(20));
  for (const auto & mode : kModes)
  {
    SCOPED_TRACE(std::to_string(mode.first) + "/" + std::to_string(mode.second));
    Options o;
    o.connectivity = mode.first;
    o.cutLoops = mode.second;
    o.verbose = 1;
    // Adjusted voxels take 7, and so do added voxels under the surface, which take
    // alt_contour_value. Every changed voxel therefore reads 7, and their number must equal the
    // printed adjustment count.
    o.alt_value = 7;
    o.alt_contour_value = 7;
    const Result r = RunGenus0(torus, o);
    ASSERT_EQ(r.status, 0);
    const int made = Adjustments(r.out);
    EXPECT_GT(made, 0);
    int changed = 0;
    for (size_t i = 0; i < r.output.size(); ++i)
    {
      if (r.output[i] == 7)
      {
        ++changed;
        // When filling, a changed voxel was background; when cutting, it was object.
        EXPECT_EQ(torus.labels[i], mode.second ? kValue : 0);
      }
    }
    EXPECT_EQ(changed, made);
  }
}

// With cut_loops and alt_value equal to value every adjusted voxel keeps its
// label, and so does every contour mark.
TEST(Genus0Run, CutLoopsWithAltValueEqualToValueLeavesTheMapUnchanged)
{
  const Volume torus = FromImage(fixtures::SolidTorus(20));
  Options      o;
  o.cutLoops = 1;
  o.alt_value = kValue;
  o.contour_value = 0xFFFF;
  o.verbose = 1;
  // The core still reports adjustments, but because removed voxels take kValue the output equals
  // the input.
  const Result r = RunGenus0(torus, o);
  ASSERT_EQ(r.status, 0);
  EXPECT_GT(Adjustments(r.out), 0);
  EXPECT_EQ(r.output, torus.labels);
}

// The map keeps the object pieces that the surface leaves out.
TEST(Genus0Run, LabelMapIgnoresConnectedComponent)
{
  const Volume two = FromImage(fixtures::TwoBalls(20));
  Options      o;
  o.contour_value = 0xFFFF;
  o.alt_value = 3;
  const Result r = RunGenus0(two, o);
  ASSERT_EQ(r.status, 0);
  float maxX = 0;
  for (int v = 0; v < r.surface.vertCount; ++v)
  {
    maxX = std::max(maxX, r.surface.vertices[v]);
  }
  // The smaller ball and the label map beyond x = 12 are left alone, even though the contour and
  // alt values differ from kValue.
  EXPECT_LT(maxX, 11.0f); // only the larger ball, at x = 6 +- 4
  for (int z = 0; z < 20; ++z)
    for (int y = 0; y < 20; ++y)
      for (int x = 12; x < 20; ++x)
      {
        // Same x-fastest index as Volume, for the 20-cube grid.
        const size_t i = x + 20 * (y + 20 * size_t(z));
        ASSERT_EQ(r.output[i], two.labels[i]);
      }
}

// The voxels under the surface are the corrected object's voxels with a face
// neighbour outside it; they take contour_value where the input had the
// object and alt_contour_value where they were added.
TEST(Genus0Run, ContourMarksAreTheInsideVoxelsOfTheCutEdges)
{
  const Volume torus = FromImage(fixtures::SolidTorus(20));
  for (int connectivity : { 6, 18 })
  {
    Options o;
    o.connectivity = connectivity;
    o.biggestComponent = 0;
    o.contour_value = 5;
    o.alt_contour_value = 6;
    const Result r = RunGenus0(torus, o);
    ASSERT_EQ(r.status, 0);
    BinaryVolume corrected;
    corrected.dims = torus.dims;
    for (auto l : r.output)
    {
      // The corrected object is every voxel that reads kValue or either contour mark.
      corrected.inside.push_back(l == kValue || l == 5 || l == 6);
    }
    int marks = 0;
    for (int z = 0; z < 20; ++z)
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
          const size_t i = x + 20 * (y + 20 * size_t(z));
          if (!corrected.At(x, y, z))
          {
            continue;
          }
          // A voxel is on the surface if any face neighbour is outside the object. At returns 0
          // beyond the grid, so object voxels on the border also count.
          const bool onSurface = !corrected.At(x - 1, y, z) || !corrected.At(x + 1, y, z) ||
                                 !corrected.At(x, y - 1, z) || !corrected.At(x, y + 1, z) ||
                                 !corrected.At(x, y, z - 1) || !corrected.At(x, y, z + 1);
          // Interior voxels keep kValue. Surface voxels take 5 if the input already had them as
          // object, and 6 if they were added.
          const unsigned short expected = !onSurface ? kValue : (torus.labels[i] == kValue ? 5 : 6);
          ASSERT_EQ(r.output[i], expected) << x << " " << y << " " << z;
          marks += onSurface;
        }
    EXPECT_GT(marks, 0);
  }
}

TEST(Genus0Run, ReturnSurfaceOffKeepsOnlyTheCounts)
{
  const Volume ball = FromImage(fixtures::Ball(11));
  Options      o;
  const Result with = RunGenus0(ball, o);
  o.return_surface = 0;
  const Result without = RunGenus0(ball, o);
  ASSERT_EQ(without.status, 0);
  // With return_surface off, the record holds no arrays but the same counts as a full run.
  EXPECT_EQ(without.record.vertices, nullptr);
  EXPECT_EQ(without.record.triangles, nullptr);
  EXPECT_EQ(without.record.vert_count, with.record.vert_count);
  EXPECT_EQ(without.record.tri_count, with.record.tri_count);
  EXPECT_GT(with.record.vert_count, 0);
}

// A rigid ijk2ras keeps the voxel size, so the correction is the same and the
// vertices are those of the identity run mapped by the matrix.
TEST(Genus0Run, VerticesAreMappedByIjk2ras)
{
  const Volume torus = FromImage(fixtures::SolidTorus(16));
  // Since 0.6^2 + 0.8^2 = 1, the matrix is a rotation about z plus a translation. The voxel size
  // is unchanged, so the triangles must match the plain run exactly and only the vertices move.
  const float  c = 0.6f, s = 0.8f;
  const float  m[16] = { c, -s, 0, 12.5f, s, c, 0, -3, 0, 0, 1, 40, 0, 0, 0, 1 };
  Options      o;
  const Result plain = RunGenus0(torus, o);
  o.ijk2ras = m;
  const Result mapped = RunGenus0(torus, o);
  ASSERT_EQ(mapped.status, 0);
  ASSERT_EQ(plain.surface.vertCount, mapped.surface.vertCount);
  ASSERT_EQ(plain.surface.triangles, mapped.surface.triangles);
  const int n = plain.surface.vertCount;
  for (int v = 0; v < n; ++v)
  {
    const float x = plain.surface.vertices[v], y = plain.surface.vertices[n + v], z = plain.surface.vertices[2 * n + v];
    EXPECT_NEAR(mapped.surface.vertices[v], m[0] * x + m[1] * y + m[2] * z + m[3], 1e-4);
    EXPECT_NEAR(mapped.surface.vertices[n + v], m[4] * x + m[5] * y + m[6] * z + m[7], 1e-4);
    EXPECT_NEAR(mapped.surface.vertices[2 * n + v], m[8] * x + m[9] * y + m[10] * z + m[11], 1e-4);
  }
}

// Runs in one process do not depend on each other's connectivity.
TEST(Genus0Run, RepeatedRunsGiveTheSameResult)
{
  const Volume noisy = FromImage(fixtures::NoisyBlobs(14, 5));
  Options      six;
  Options      eighteen;
  eighteen.connectivity = 18;
  // The runs alternate 18 and 6 connectivity twice more, so any state carried from one run into
  // the next would show up as a different result.
  const Result first18 = RunGenus0(noisy, eighteen);
  const Result first6 = RunGenus0(noisy, six);
  for (int round = 0; round < 2; ++round)
  {
    const Result again18 = RunGenus0(noisy, eighteen);
    const Result again6 = RunGenus0(noisy, six);
    EXPECT_EQ(again18.surface.triangles, first18.surface.triangles);
    EXPECT_EQ(again18.surface.vertices, first18.surface.vertices);
    EXPECT_EQ(again18.output, first18.output);
    EXPECT_EQ(again6.surface.triangles, first6.surface.triangles);
    EXPECT_EQ(again6.output, first6.output);
  }
}
} // namespace
