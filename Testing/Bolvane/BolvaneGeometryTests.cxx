// The geometry of one inflation pass against closed-form values, and the
// meshes that the plain rules would turn into NaN or endless loops.
#include "BolvaneTestMeshes.h"
#include "ComputeInflationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using bolvanetest::MakePoint;
using bolvanetest::MakeTriangle;
using bolvanetest::Mesh;
using bolvanetest::Point;
using Probe = ComputeInflationProbe;

namespace
{
const long double Pi = 3.14159265358979323846264338327950288L;

std::unique_ptr<ComputeInflation>
Measured(const Mesh & mesh)
{
  auto c = Probe::Make(mesh);
  Probe::BuildNeighborhood(*c);
  Probe::Measure(*c);
  return c;
}

long double
TotalArea(const Mesh & mesh)
{
  long double total = 0;
  for (const auto & t : mesh.triangles)
  {
    total += Probe::TriangleArea(mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]]);
  }
  return total;
}

long double
SumOf(const std::vector<long double> & values)
{
  long double sum = 0;
  for (const long double v : values)
  {
    sum += v;
  }
  return sum;
}
} // namespace

TEST(BolvaneGeometry, RegularOctahedronHasClosedFormValues)
{
  const long double twoOverRoot3 = 2.0L / std::sqrt(3.0L);
  auto              c = Measured(bolvanetest::Octahedron());

  // Every edge has two opposite angles of 60 degrees.
  for (int i = 0; i < 6; ++i)
  {
    for (const long double w : Probe::Weights(*c, i))
    {
      EXPECT_NEAR(w, twoOverRoot3, 1e-12);
    }
    EXPECT_NEAR(Probe::Curvatures(*c)[i], 1.0L, 1e-12) << "vertex " << i;
    EXPECT_NEAR(Probe::Areas(*c)[i], twoOverRoot3, 1e-12) << "vertex " << i;
  }
  // Neighbours in order of first appearance, triangles ascending.
  EXPECT_EQ(Probe::NeighborVertices(*c, 0), (std::vector<int>{ 2, 4, 3, 5 }));
  EXPECT_EQ(Probe::NeighborTriangles(*c, 0), (std::vector<int>{ 0, 3, 4, 7 }));

  const long double expectedMean = std::sqrt(6.0L * twoOverRoot3 / (4.0L * Pi));
  EXPECT_NEAR(Probe::MeanCurvature(*c), expectedMean, 1e-12);
  EXPECT_NEAR(Probe::MeanCurvature(*c), 0.742515L, 5e-7);
  EXPECT_NEAR(Probe::MaxCurvature(*c), 1.0L, 1e-12);

  const auto & average = Probe::Averages(*c)[0];
  EXPECT_NEAR(average[0], 1.0L / 3.0L, 1e-15);
  EXPECT_NEAR(average[1], 0.0L, 1e-15);
  EXPECT_NEAR(average[2], 0.0L, 1e-15);

  // One update with s = 0.8 shrinks the octahedron to 0.2 + 0.8/3 of its size
  // without changing its shape, so the scale-free measure stays.
  Probe::Update(*c);
  const long double scale = 0.2L + 0.8L / 3.0L;
  const auto        expected = bolvanetest::Octahedron().vertices;
  for (int i = 0; i < 6; ++i)
  {
    for (int k = 0; k < 3; ++k)
    {
      EXPECT_NEAR(Probe::Vertices(*c)[i][k], scale * expected[i][k], 1e-7) << "vertex " << i;
    }
  }
  EXPECT_NEAR(Probe::Vertices(*c)[0][0], 0.466667L, 5e-7);
  Probe::Measure(*c);
  EXPECT_NEAR(Probe::MeanCurvature(*c), expectedMean, 1e-12);
  EXPECT_NEAR(Probe::Curvatures(*c)[0], 1.0L / scale, 1e-6);
}

TEST(BolvaneGeometry, MixedAreasAddUpToTheSurfaceArea)
{
  // A stretched, dented sphere has obtuse and acute triangles both.
  Mesh mesh = bolvanetest::Icosphere(2);
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
  {
    mesh.vertices[i][0] *= 2.5L;
    mesh.vertices[i][2] *= (i % 3 == 0) ? 0.6L : 1.0L;
  }
  auto c = Measured(mesh);
  EXPECT_NEAR(SumOf(Probe::Areas(*c)), TotalArea(mesh), 1e-12 * TotalArea(mesh));

  // An obtuse triangle gives half its area to the obtuse corner and a quarter
  // to each other corner.
  Mesh obtuse;
  obtuse.vertices = { MakePoint(0, 0, 0), MakePoint(2, 0, 0), MakePoint(1, 0.2L, 0) };
  obtuse.triangles = { MakeTriangle(0, 1, 2) };
  testing::internal::CaptureStderr();
  auto o = Measured(obtuse);
  testing::internal::GetCapturedStderr();
  EXPECT_NEAR(Probe::Areas(*o)[2], 0.1L, 1e-15);
  EXPECT_NEAR(Probe::Areas(*o)[0], 0.05L, 1e-15);
  EXPECT_NEAR(Probe::Areas(*o)[1], 0.05L, 1e-15);
}

TEST(BolvaneGeometry, RefinedIcosphereMeasureApproachesOne)
{
  double previousError = 1.0;
  for (int level = 1; level <= 4; ++level)
  {
    auto         c = Measured(bolvanetest::Icosphere(level));
    const double error = std::fabs(static_cast<double>(Probe::MeanCurvature(*c)) - 1.0);
    EXPECT_LT(error, previousError) << "level " << level;
    previousError = error;
    // On the unit sphere every vertex is bent by about 1.
    for (const long double h : Probe::Curvatures(*c))
    {
      ASSERT_NEAR(h, 1.0L, 0.1L) << "level " << level;
    }
  }
  EXPECT_LT(previousError, 1e-3);
}

TEST(BolvaneGeometry, TorusMatchesItsKnownTotal)
{
  // The integral of H^2 over a torus is pi^2 R^2 / (r sqrt(R^2 - r^2)), and
  // its area 4 pi^2 R r.
  const long double R = 3.0L;
  const long double r = 1.0L;
  const Mesh        mesh = bolvanetest::Torus(180, 60, R, r);
  auto              c = Measured(mesh);
  const long double total = Pi * Pi * R * R / (r * std::sqrt(R * R - r * r));
  const long double expected = std::sqrt(total / (4.0L * Pi));
  EXPECT_NEAR(Probe::MeanCurvature(*c), expected, 0.001L * expected);
  EXPECT_NEAR(SumOf(Probe::Areas(*c)), 4.0L * Pi * Pi * R * r, 0.001L * 4.0L * Pi * Pi * R * r);
}

TEST(BolvaneGeometry, VertexOutsideEveryTriangleStaysAndCountsForNothing)
{
  const auto plain = Measured(bolvanetest::Octahedron());

  Mesh mesh = bolvanetest::Octahedron();
  mesh.vertices.push_back(MakePoint(5, 5, 5));
  auto c = Measured(mesh);
  EXPECT_EQ(Probe::Areas(*c)[6], 0.0L);
  EXPECT_EQ(Probe::Curvatures(*c)[6], 0.0L);
  EXPECT_EQ(Probe::MeanCurvature(*c), Probe::MeanCurvature(*plain));
  EXPECT_NEAR(Probe::MaxCurvature(*c), 1.0L, 1e-12);
  for (int step = 0; step < 3; ++step)
  {
    Probe::Update(*c);
    Probe::Measure(*c);
  }
  EXPECT_EQ(Probe::Vertices(*c)[6], MakePoint(5, 5, 5));
  EXPECT_FALSE(std::isnan(Probe::MeanCurvature(*c)));

  // The mean curvature meets a target above it at once.
  auto run = Probe::Make(mesh);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(run->InflateMesh());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Inflation...\n\nIteration: 0\nCurrentMeanCurvature: 0.742515\n");
}

TEST(BolvaneGeometry, BoundaryEdgeTakesItsOneCotangent)
{
  struct Case
  {
    const char *             name;
    Mesh                     mesh;
    int                      vertex;
    std::vector<long double> weights;
    std::vector<std::string> warnings;
  };
  Mesh square;
  square.vertices = { MakePoint(0, 0, 0), MakePoint(1, 0, 0), MakePoint(1, 1, 0), MakePoint(0, 1, 0) };
  square.triangles = { MakeTriangle(0, 1, 2), MakeTriangle(0, 2, 3) };
  // All three corners on one line: the angles opposite vertex 1's edges are 0.
  Mesh flat;
  flat.vertices = { MakePoint(0, 0, 0), MakePoint(1, 0, 0), MakePoint(2, 0, 0) };
  flat.triangles = { MakeTriangle(0, 1, 2) };

  const Case cases[] = {
    { "square", square, 0, { 1.0L, 0.0L, 1.0L }, { "0 1\n", "0 3\n" } },
    { "collinear", flat, 1, { 0.0L, 0.0L }, { "1 0\n", "1 2\n" } },
  };
  for (const Case & test : cases)
  {
    testing::internal::CaptureStderr();
    auto                           c = Measured(test.mesh);
    const std::vector<long double> weights = Probe::Weights(*c, test.vertex);
    const std::string              err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(weights.size(), test.weights.size()) << test.name;
    for (size_t k = 0; k < weights.size(); ++k)
    {
      EXPECT_NEAR(weights[k], test.weights[k], 1e-12) << test.name << " neighbour " << k;
    }
    for (const std::string & edge : test.warnings)
    {
      EXPECT_NE(err.find("WARNING: could not find triangles that share the edge " + edge), std::string::npos)
        << test.name << ": " << err;
    }
  }
  // A flat open sheet has no interior value that is not a number.
  testing::internal::CaptureStderr();
  auto c = Measured(square);
  testing::internal::GetCapturedStderr();
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_TRUE(std::isfinite(Probe::Curvatures(*c)[i])) << i;
    EXPECT_TRUE(std::isfinite(Probe::Areas(*c)[i])) << i;
  }
}

TEST(BolvaneGeometry, TriangleWithRepeatedIndexGivesNoWeight)
{
  Mesh mesh;
  mesh.vertices = { MakePoint(0, 0, 0), MakePoint(1, 0, 0), MakePoint(0, 1, 0) };
  mesh.triangles = { MakeTriangle(0, 1, 2), MakeTriangle(0, 1, 1) };
  testing::internal::CaptureStderr();
  auto                           c = Measured(mesh);
  const std::vector<long double> weights = Probe::Weights(*c, 0);
  const std::string              err = testing::internal::GetCapturedStderr();

  EXPECT_NE(err.find("ERROR: ComputeAngleWrtSide: improperly formed triangle.\n"), std::string::npos) << err;
  ASSERT_EQ(weights.size(), 2u);
  // Edge 0-1 lies in the proper triangle and in the one of no angle.
  EXPECT_EQ(weights[0], 0.0L);
  // Edge 0-2 lies in the proper triangle only: the 45 degrees at vertex 1.
  EXPECT_NEAR(weights[1], 1.0L, 1e-12);
}

TEST(BolvaneGeometry, TriangleWithRepeatedIndexAddsNothing)
{
  // Whatever vertices it repeats, such a triangle leaves every value of the
  // octahedron as it was, to the bit. Its error is printed when it is one of
  // the first two triangles of an edge: 0-1 lies in it alone.
  const auto plain = Measured(bolvanetest::Octahedron());
  for (const bolvanetest::Triangle & extra : { MakeTriangle(0, 1, 1), MakeTriangle(2, 2, 0), MakeTriangle(4, 4, 4) })
  {
    const std::string name = std::to_string(extra[0]) + " " + std::to_string(extra[1]) + " " + std::to_string(extra[2]);
    Mesh              mesh = bolvanetest::Octahedron();
    mesh.triangles.push_back(extra);
    testing::internal::CaptureStderr();
    auto              c = Measured(mesh);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ERROR: ComputeAngleWrtSide: improperly formed triangle.\n") != std::string::npos, extra[1] == 1)
      << name << ": " << err;
    for (int i = 0; i < 6; ++i)
    {
      EXPECT_EQ(Probe::Areas(*c)[i], Probe::Areas(*plain)[i]) << name << " vertex " << i;
      EXPECT_EQ(Probe::Curvatures(*c)[i], Probe::Curvatures(*plain)[i]) << name << " vertex " << i;
      EXPECT_EQ(Probe::Averages(*c)[i], Probe::Averages(*plain)[i]) << name << " vertex " << i;
    }
    EXPECT_EQ(Probe::MeanCurvature(*c), Probe::MeanCurvature(*plain)) << name;
  }

  // Vertices that lie in such triangles only have no surface: they stay, bent
  // by nothing.
  Mesh mesh = bolvanetest::Octahedron();
  mesh.vertices.insert(mesh.vertices.end(), { MakePoint(3, 0, 0), MakePoint(4, 1, 0) });
  mesh.triangles.push_back(MakeTriangle(6, 6, 7));
  testing::internal::CaptureStderr();
  auto c = Measured(mesh);
  for (int step = 0; step < 2; ++step)
  {
    Probe::Update(*c);
    Probe::Measure(*c);
  }
  testing::internal::GetCapturedStderr();
  for (int i = 6; i < 8; ++i)
  {
    EXPECT_EQ(Probe::Areas(*c)[i], 0.0L) << i;
    EXPECT_EQ(Probe::Curvatures(*c)[i], 0.0L) << i;
    EXPECT_EQ(Probe::Vertices(*c)[i], mesh.vertices[i]) << i;
  }
  // The shrunken octahedron keeps its measure.
  EXPECT_NEAR(Probe::MeanCurvature(*c), Probe::MeanCurvature(*plain), 1e-12);
}

TEST(BolvaneGeometry, InflationRefusesWhatItCannotFinishOrIndex)
{
  for (const int limit : { 0, -3 })
  {
    auto c = Probe::Make(bolvanetest::Octahedron(), 0.8f, limit);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c->InflateMesh()) << limit;
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("iteration limit"), std::string::npos);
  }

  Mesh mesh = bolvanetest::Octahedron();
  mesh.triangles.push_back(MakeTriangle(0, 1, 6));
  auto c = Probe::Make(mesh);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c->InflateMesh());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refers to vertex 6"), std::string::npos);
}

// The intermediate mesh and the bad-vertex list are named after the output
// mesh, the first ".vtk" or ".meta" of the file's own name replaced: a folder
// whose name holds the word changes nothing, and the files stay beside the
// output.
TEST(BolvaneGeometry, DerivedNamesReplaceTheExtensionInTheFileNameOnly)
{
  const struct
  {
    const char * output;
    const char * intermediate; // of pass 2
    const char * list;
  } cases[] = {
    { "brain.vtk", "brain_It2.vtk", "brain_badVertices.txt" },
    { "out.meta", "out_It2.meta", "out_badVertices.txt" },
    { "/data/lh.white.vtk", "/data/lh.white_It2.vtk", "/data/lh.white_badVertices.txt" },
    { "a.vtk.vtk", "a_It.vtk2.vtk", "a_badVertices.txt.vtk" },
    { "x.meta.vtk", "x.meta_It2.vtk", "x.meta_badVertices.txt" },
    { "x.vtk.meta", "x.vtk_It2.meta", "x.vtk_badVertices.txt" },
    { "res.vtkfiles/o.vtk", "res.vtkfiles/o_It2.vtk", "res.vtkfiles/o_badVertices.txt" },
    { "../d.meta/s.vtk/o.meta", "../d.meta/s.vtk/o_It2.meta", "../d.meta/s.vtk/o_badVertices.txt" },
    { "sub.vtk/.vtk", "sub.vtk/_It2.vtk", "sub.vtk/_badVertices.txt" },
    { "out.stl", "out.stl", "out.stl" },
  };
  for (const auto & test : cases)
  {
    const auto c = Probe::Make(bolvanetest::Octahedron(), 0.8f, 1000, test.output);
    EXPECT_EQ(Probe::IntermediateMeshName(*c, 2), test.intermediate) << test.output;
    EXPECT_EQ(Probe::BadVerticesFileName(*c), test.list) << test.output;
  }
}

TEST(BolvaneGeometry, TriangleOfNoAreaAddsNothing)
{
  // Triangles of three different vertices whose corners coincide or lie on
  // one line: like a triangle that names a vertex twice, they leave every
  // value of the octahedron as it was, to the bit, and their own vertices
  // have no area, no curvature and keep their positions; no value is ever
  // not a number.
  struct Case
  {
    const char *          name;
    std::vector<Point>    extraVertices;
    bolvanetest::Triangle triangle;
  };
  const Case cases[] = {
    { "collinear", { MakePoint(3, 0, 0), MakePoint(4, 0, 0), MakePoint(5, 0, 0) }, MakeTriangle(6, 7, 8) },
    { "collinear, middle last", { MakePoint(3, 1, 1), MakePoint(5, 3, 3), MakePoint(4, 2, 2) }, MakeTriangle(6, 7, 8) },
    { "all three coincident", { MakePoint(2, 2, 2), MakePoint(2, 2, 2), MakePoint(2, 2, 2) }, MakeTriangle(6, 7, 8) },
    // Vertex 6 lies on vertex 0; the triangle shares vertices 0 and 2 with
    // the octahedron.
    { "on a vertex of the surface", { MakePoint(1, 0, 0) }, MakeTriangle(0, 6, 2) },
    // A needle: some area, but the angle at (5, 1, 0) rounds to exactly 0.
    { "needle", { MakePoint(5, 0, 0), MakePoint(5, 1, 0), MakePoint(5 + 1e-9, 0, 0) }, MakeTriangle(6, 7, 8) },
  };
  const auto plain = Measured(bolvanetest::Octahedron());
  for (const Case & test : cases)
  {
    Mesh mesh = bolvanetest::Octahedron();
    mesh.vertices.insert(mesh.vertices.end(), test.extraVertices.begin(), test.extraVertices.end());
    mesh.triangles.push_back(test.triangle);
    testing::internal::CaptureStderr();
    auto              c = Measured(mesh);
    const std::string err = testing::internal::GetCapturedStderr();

    // Its edges lie in one triangle each: warned about, as for any open edge.
    EXPECT_NE(err.find("WARNING: could not find triangles that share the edge"), std::string::npos) << test.name;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << test.name << ": " << err;
    for (int i = 0; i < 6; ++i)
    {
      EXPECT_EQ(Probe::Areas(*c)[i], Probe::Areas(*plain)[i]) << test.name << " vertex " << i;
      EXPECT_EQ(Probe::Curvatures(*c)[i], Probe::Curvatures(*plain)[i]) << test.name << " vertex " << i;
      EXPECT_EQ(Probe::Averages(*c)[i], Probe::Averages(*plain)[i]) << test.name << " vertex " << i;
    }
    EXPECT_EQ(Probe::MeanCurvature(*c), Probe::MeanCurvature(*plain)) << test.name;
    EXPECT_EQ(Probe::MaxCurvature(*c), Probe::MaxCurvature(*plain)) << test.name;
    // Its angles are 0: the edges get no weight from it.
    for (int k = 0; k < 3; ++k)
    {
      const int                      v = test.triangle[k];
      const std::vector<int> &       neighbors = Probe::NeighborVertices(*c, v);
      const std::vector<long double> weights = Probe::Weights(*c, v);
      for (size_t n = 0; n < neighbors.size(); ++n)
      {
        if (neighbors[n] >= 6 || v >= 6)
        {
          EXPECT_EQ(weights[n], 0.0L) << test.name << " edge " << v << " " << neighbors[n];
        }
      }
    }
    for (size_t i = 6; i < mesh.vertices.size(); ++i)
    {
      EXPECT_EQ(Probe::Areas(*c)[i], 0.0L) << test.name << " vertex " << i;
      EXPECT_EQ(Probe::Curvatures(*c)[i], 0.0L) << test.name << " vertex " << i;
      EXPECT_EQ(Probe::Averages(*c)[i], mesh.vertices[i]) << test.name << " vertex " << i;
    }

    // Inflated on, the octahedron moves away from a vertex that lay on it:
    // the triangle gains an area. Nothing becomes not a number.
    testing::internal::CaptureStderr();
    for (int step = 0; step < 3; ++step)
    {
      Probe::Update(*c);
      Probe::Measure(*c);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::isfinite(Probe::MeanCurvature(*c))) << test.name;
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
    {
      EXPECT_TRUE(std::isfinite(Probe::Curvatures(*c)[i])) << test.name << " vertex " << i;
      for (int k = 0; k < 3; ++k)
      {
        EXPECT_TRUE(std::isfinite(Probe::Vertices(*c)[i][k])) << test.name << " vertex " << i;
      }
    }
    if (test.triangle[0] == 6)
    {
      for (size_t i = 6; i < mesh.vertices.size(); ++i)
      {
        EXPECT_EQ(Probe::Vertices(*c)[i], mesh.vertices[i]) << test.name << " vertex " << i;
      }
    }
  }
}

TEST(BolvaneGeometry, MeasureThatIsNotANumberNeverMeetsTheTarget)
{
  // The reader refuses coordinates that are not finite numbers; held in
  // memory, one makes its neighbours' curvatures and the measure not a
  // number. The run ends there, as a failure, not as the target met.
  Mesh mesh = bolvanetest::Octahedron();
  mesh.vertices[4][2] = std::numeric_limits<long double>::quiet_NaN();
  auto c = Probe::Make(mesh, 0.8f, 3);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c->InflateMesh());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::isnan(Probe::MeanCurvature(*c)));
  EXPECT_EQ(out.find("Iteration: "), std::string::npos) << out;
  EXPECT_NE(err.find("of the input mesh is not a finite number"), std::string::npos) << err;
}
