// The built Zelvan run as a user runs it: result lists, particle files and
// meshes written here, the console text, the exit status and the meshes it
// writes, read back by VTK's own reader. With Dotwell built, the two run one
// after the other as in a study.
#include "RunProgram.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkDataWriter.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkThinPlateSplineTransform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using fixtures::FileExists;
using fixtures::ReadFile;
using fixtures::RunProgram;
using fixtures::WriteFile;

// Path of the built program under test, taken from the ZELVAN_EXE definition; every run in this
// file starts it through RunProgram, so the tests see only its console text, exit status and
// files.
const std::string Exe = ZELVAN_EXE;

using Point = std::array<double, 3>;
using Map = std::function<Point(const Point &)>;

// A similarity: rotation about an oblique axis, scale 1.3, shift.
Point
Similar(const Point & p)
{
  // Rotates x and y by 0.4 radians, scales all three coordinates by 1.3, then shifts by (4, -2,
  // 1); for example (1, 0, 0) goes to about (5.197, -1.494, 1.0).
  const double c = std::cos(0.4), s = std::sin(0.4);
  return { 1.3 * (c * p[0] - s * p[1]) + 4.0, 1.3 * (s * p[0] + c * p[1]) - 2.0, 1.3 * p[2] + 1.0 };
}

// An affine map with shear and uneven scaling.
Point
Affine(const Point & p)
{
  // The linear part has off-diagonal terms (shear) and diagonal terms 0.9, 1.2, 0.8, and the
  // origin goes to (3, -1, 2); being affine, it is reproduced exactly by a thin-plate spline
  // through particles mapped by it.
  return { 0.9 * p[0] + 0.2 * p[1] - 0.1 * p[2] + 3.0,
           -0.1 * p[0] + 1.2 * p[1] + 0.1 * p[2] - 1.0,
           0.05 * p[0] + 0.1 * p[1] + 0.8 * p[2] + 2.0 };
}

// Uniform scaling by 1.2 about the origin, so a sphere of radius 10 at the origin becomes one of
// radius 12, the radius of the study's grown surface.
Point
Grow(const Point & p)
{
  return { 1.2 * p[0], 1.2 * p[1], 1.2 * p[2] };
}

// The foot of p on a tilted plane through (2, -3, 5).
Point
OnPlane(const Point & p)
{
  // The normal (0.3, -0.5, 0.81) is divided by its length to make it a unit vector, so height is
  // the signed distance of p from the plane through (2, -3, 5); subtracting height times the
  // normal lands on the plane, and a point already on it, such as (2, -3, 5), stays put.
  const double length = std::sqrt(0.3 * 0.3 + 0.5 * 0.5 + 0.81 * 0.81);
  const Point  normal = { 0.3 / length, -0.5 / length, 0.81 / length };
  const double height = normal[0] * (p[0] - 2.0) + normal[1] * (p[1] + 3.0) + normal[2] * (p[2] - 5.0);
  return { p[0] - height * normal[0], p[1] - height * normal[1], p[2] - height * normal[2] };
}

// Flattened to a hundredth along z: thin, but still in three dimensions.
Point
Squash(const Point & p)
{
  // Only z is scaled; on a radius-10 sphere z spans 0.2 against 20 in x and y, a hundredth of the
  // spread and so above the 0.001 flatness limit quoted by the program's error messages.
  return { p[0], p[1], 0.01 * p[2] };
}

// A triangulated sphere of radius 10 around the origin.
vtkSmartPointer<vtkPolyData>
Sphere(double radius, int theta, int phi)
{
  // Theta and phi resolutions set how finely the sphere is faceted; the study uses a coarse 12 by
  // 9 template and a finer 30 by 24 subject surface.
  vtkNew<vtkSphereSource> source;
  source->SetRadius(radius);
  source->SetThetaResolution(theta);
  source->SetPhiResolution(phi);
  // Double-precision points keep the generated coordinates from being rounded to float before the
  // maps and the writers see them.
  source->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  source->Update();
  auto sphere = vtkSmartPointer<vtkPolyData>::New();
  // A deep copy detaches the mesh from the source's pipeline, so it survives the vtkNew source
  // being destroyed on return.
  sphere->DeepCopy(source->GetOutput());
  return sphere;
}

// Copies the mesh and moves each vertex through map in place, keeping point order and cells, so
// vertex i of the result is the image of vertex i of the input; LargestDeviation relies on that
// pairing.
vtkSmartPointer<vtkPolyData>
Mapped(vtkPolyData * mesh, const Map & map)
{
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->DeepCopy(mesh);
  for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i)
  {
    Point p;
    result->GetPoint(i, p.data());
    result->GetPoints()->SetPoint(i, map(p).data());
  }
  return result;
}

void
WriteMesh(vtkPolyData * mesh, const std::string & name)
{
  // Writes legacy VTK polydata; the 4.2 file version matches the header the test later expects on
  // the program's own output meshes.
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->SetFileName(name.c_str());
  // An ASSERT inside a helper returns only from the helper on failure; the calling test goes on,
  // with the failure recorded.
  ASSERT_EQ(writer->Write(), 1) << name;
}

// The same mesh as a MetaIO mesh text file.
void
WriteMetaMesh(vtkPolyData * mesh, const std::string & name)
{
  // Builds a MetaIO mesh text by hand: a fixed identity header, then the points as "index x y z"
  // and the cells as "index a b c", which expects a mesh of triangles only.
  std::ostringstream text;
  // Nine significant digits, the same as the particle files, so float readers get the nearest
  // single-precision value.
  text.precision(9);
  text << "ObjectType = Mesh\nNDims = 3\nID = 0\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
          "CenterOfRotation = 0 0 0\nElementSpacing = 1 1 1\nPointType = MET_FLOAT\nPointDataType = MET_FLOAT\n"
          "CellDataType = MET_FLOAT\nNCellTypes = 1\nPointDim = ID x y ...\nNPoints = "
       << mesh->GetNumberOfPoints() << "\nPoints = \n";
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    text << i << " " << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
  // NCells is taken from the polygon count while the loop below walks all cells; for the sphere
  // meshes here every cell is a triangle, so the two agree.
  text << "\nCellType = TRI\nNCells = " << mesh->GetNumberOfPolys() << "\nCells = \n";
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
  {
    mesh->GetCellPoints(c, ids);
    text << c << " " << ids->GetId(0) << " " << ids->GetId(1) << " " << ids->GetId(2) << "\n";
  }
  WriteFile(name, text.str());
}

vtkSmartPointer<vtkPolyData>
ReadMesh(const std::string & name)
{
  // Reads a legacy VTK polydata file, the format the program's outputs are checked in.
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(name.c_str());
  reader->Update();
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  // A deep copy keeps the mesh valid after the reader is destroyed at the end of the function.
  mesh->DeepCopy(reader->GetOutput());
  return mesh;
}

// Particles written with enough digits that the reader's single precision is
// all that rounds them, or with `digits` significant digits.
void
WriteParticles(const std::vector<Point> & particles,
               const std::string &        name,
               const Map &                map = nullptr,
               int                        digits = 9)
{
  // Nine significant digits are enough for any single-precision value to read back exactly; six
  // digits are used to mimic particle files written by Dotwell.
  std::ostringstream text;
  text.precision(digits);
  for (const Point & p : particles)
  {
    // With no map the particles are written as given, which is how the template's own particle
    // file is produced.
    const Point q = map ? map(p) : p;
    text << q[0] << " " << q[1] << " " << q[2] << "\n";
  }
  WriteFile(name, text.str());
}

// Every third vertex of the template, not on one plane.
std::vector<Point>
ParticlesOf(vtkPolyData * mesh)
{
  std::vector<Point> particles;
  // Taking every third vertex gives particles spread over the whole sphere rather than lying on
  // one plane, which the program would refuse.
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); i += 3)
  {
    Point p;
    mesh->GetPoint(i, p.data());
    particles.push_back(p);
  }
  return particles;
}

// Largest distance between vertex i of `actual` and map(vertex i of `model`);
// both must hold the same points and triangles.
double
LargestDeviation(vtkPolyData * actual, vtkPolyData * model, const Map & map)
{
  // Topology must match exactly: same point and triangle counts, and the same point ids cell by
  // cell; any difference is reported through EXPECT failures rather than aborting.
  EXPECT_EQ(actual->GetNumberOfPoints(), model->GetNumberOfPoints());
  EXPECT_EQ(actual->GetNumberOfPolys(), model->GetNumberOfPolys());
  vtkNew<vtkIdList> a, b;
  // Loops stop at the smaller count, so meshes of different sizes are reported as failures without
  // reading past either mesh.
  for (vtkIdType c = 0; c < std::min(actual->GetNumberOfCells(), model->GetNumberOfCells()); ++c)
  {
    actual->GetCellPoints(c, a);
    model->GetCellPoints(c, b);
    EXPECT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds());
    for (vtkIdType k = 0; k < std::min(a->GetNumberOfIds(), b->GetNumberOfIds()); ++k)
    {
      EXPECT_EQ(a->GetId(k), b->GetId(k));
    }
  }
  // Result is the largest Euclidean distance over all paired vertices; for example actual (1, 0,
  // 0) against expected (1, 0, 0.0001) gives 1e-4, just at Tolerance.
  double largest = 0.0;
  for (vtkIdType i = 0; i < std::min(actual->GetNumberOfPoints(), model->GetNumberOfPoints()); ++i)
  {
    Point p, q;
    model->GetPoint(i, p.data());
    actual->GetPoint(i, q.data());
    // A null map compares actual vertices with the model's own positions.
    const Point expected = map ? map(p) : p;
    largest =
      std::max(largest,
               std::sqrt((q[0] - expected[0]) * (q[0] - expected[0]) + (q[1] - expected[1]) * (q[1] - expected[1]) +
                         (q[2] - expected[2]) * (q[2] - expected[2])));
  }
  return largest;
}

// A study in a fresh folder: the template sphere with its particles, an
// affine copy and a grown copy of both.
struct Study
{
  // Temporary folder holding the study's meshes, particle files and result list; each test that
  // calls MakeStudy gets its own.
  std::string                  dir;
  // The template sphere as built in memory, used as the model vertex set for LargestDeviation.
  vtkSmartPointer<vtkPolyData> templateMesh;
  // Template particles before any map; each subject's particle file is these mapped by that
  // subject's map, in the same order.
  std::vector<Point>           particles;
};

Study
MakeStudy()
{
  // The template mesh and its particles are written first, since every result list in these tests
  // names template.lpts and template.vtk.
  Study study;
  study.dir = fixtures::MakeTemporaryDirectory("zelvan");
  study.templateMesh = Sphere(10.0, 12, 9);
  study.particles = ParticlesOf(study.templateMesh);
  WriteMesh(study.templateMesh, study.dir + "/template.vtk");
  WriteParticles(study.particles, study.dir + "/template.lpts");
  // The affine subject's mesh and particles are both exact images under Affine, so its warp has a
  // known exact answer.
  WriteMesh(Mapped(study.templateMesh, Affine), study.dir + "/affine.vtk");
  WriteParticles(study.particles, study.dir + "/affine.lpts", Affine);
  // The grown subject's own surface is a finer sphere of radius 12.
  WriteMesh(Sphere(12.0, 30, 24), study.dir + "/grown.vtk");
  // The grown particles are Grow of the template's, but its surface is a separate finer sphere:
  // the spline alone gives Grow of the template, and projection then moves vertices onto the finer
  // facets.
  WriteParticles(study.particles, study.dir + "/grown.lpts", Grow);
  return study;
}

// A copy of a particle file of the study with its line `line` (from 1)
// replaced by `text`, or with `text` added as a last line when line is 0.
void
WriteDamagedParticles(const std::string & dir,
                      const std::string & from,
                      const std::string & to,
                      int                 line,
                      const std::string & text)
{
  std::istringstream lines(ReadFile(dir + "/" + from));
  std::string        damaged, current;
  for (int number = 1; std::getline(lines, current); ++number)
    damaged += (number == line ? text : current) + "\n";
  if (line == 0)
    damaged += text + "\n";
  WriteFile(dir + "/" + to, damaged);
}

std::string
ResultList(const std::string & dir, const std::string & records, int n)
{
  // Always overwrites results.txt in dir; n is written as given, so the stated count can disagree
  // with the records that follow, as the error tests need.
  WriteFile(dir + "/results.txt", "# template first\nNUMBER_OF_SHAPES = " + std::to_string(n) + "\n" + records);
  return dir + "/results.txt";
}

// Tolerance of a warp through particles rounded to single precision.
constexpr double Tolerance = 1e-4;
} // namespace

// Checks the whole console text of a plain run, then the warped meshes against exact affine
// images, the swapped template, thin particles and a MetaIO template.
TEST(ZelvanProgram, WarpsTheTemplateOntoAnAffineCopyOfItself)
{
  const Study study = MakeStudy();
  ResultList(study.dir,
             "template.lpts template.vtk out_template.vtk\n"
             "affine.lpts affine.vtk out_affine.vtk\n",
             2);
  // The result list is named relative to the working directory, which the program changes into
  // before opening it.
  const auto run = RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string count = std::to_string(study.particles.size());
  // The expected standard output names the list and the template index, echoes each record, prints
  // the template's vertex count and reads the template's particles twice: once as the template and
  // once as its own subject (record 0).
  EXPECT_EQ(run.out,
            "results.txt\n0\nnShapes: 2\n"
            "template.lpts : template.vtk >> out_template.vtk\n"
            "affine.lpts : affine.vtk >> out_affine.vtk\n" +
              std::to_string(study.templateMesh->GetNumberOfPoints()) + "\n" + count +
              " particles read from template.lpts\n" + count +
              " particles read from template.lpts\n"
              "TPS computation finished. \n"
              "Distance log file: out_template.vtk.distlog\n"
              "Checking mesh quality\n" +
              count +
              " particles read from affine.lpts\n"
              "TPS computation finished. \n"
              "Distance log file: out_affine.vtk.distlog\n"
              "Checking mesh quality\n");

  // The template maps onto itself, the affine subject onto the affine copy
  // of every template vertex.
  EXPECT_LT(LargestDeviation(ReadMesh(study.dir + "/out_template.vtk"), study.templateMesh, nullptr), Tolerance);
  // The program's output for the affine subject must be Affine applied to every template vertex,
  // within single-precision rounding of the particles.
  EXPECT_LT(LargestDeviation(ReadMesh(study.dir + "/out_affine.vtk"), study.templateMesh, Affine), Tolerance);
  for (const char * name : { "/out_template.vtk", "/out_affine.vtk" })
  {
    const std::string text = ReadFile(study.dir + name);
    // rfind with start 0 only matches at the beginning, so this checks that the file starts with
    // the 4.2 legacy header.
    EXPECT_EQ(text.rfind("# vtk DataFile Version 4.2\n", 0), 0u) << name;
    EXPECT_NE(text.find("\nASCII\n"), std::string::npos) << name;
    // A distance log is written beside each output mesh; in this run without projection the test
    // expects it to be empty.
    EXPECT_EQ(ReadFile(study.dir + name + ".distlog"), "") << name;
  }
  // Without --saveTPSFiles no spline-only mesh is written beside the output.
  EXPECT_FALSE(FileExists(study.dir + "/out_template.vtk_tps.vtk"));

  // The affine subject as the template: the spline is the inverse map, which
  // carries the affine mesh back onto the template.
  const auto swapped =
    RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir, "--templateID", "1" });
  ASSERT_EQ(swapped.status, 0) << swapped.err;
  // The echoed template index is 1 this time.
  EXPECT_NE(swapped.out.find("results.txt\n1\n"), std::string::npos);
  // With the affine subject as template, record 0 is warped from affine.vtk by the inverse map
  // back onto the template, and record 1 is warped by the identity, so both outputs keep their
  // earlier positions.
  EXPECT_LT(LargestDeviation(ReadMesh(study.dir + "/out_template.vtk"), study.templateMesh, nullptr), Tolerance);
  EXPECT_LT(LargestDeviation(ReadMesh(study.dir + "/out_affine.vtk"), study.templateMesh, Affine), Tolerance);

  // Particles flattened to a hundredth of their spread still span three
  // dimensions: the subject is warped, onto the flattened template.
  WriteParticles(study.particles, study.dir + "/thin.lpts", Squash);
  // The thin subject reuses affine.vtk as its surface; the warp uses only the template mesh and
  // the particles, so the output is Squash of the template.
  ResultList(study.dir, "template.lpts template.vtk out_template.vtk\nthin.lpts affine.vtk out_thin.vtk\n", 2);
  const auto thin = RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir });
  ASSERT_EQ(thin.status, 0) << thin.err;
  EXPECT_LT(LargestDeviation(ReadMesh(study.dir + "/out_thin.vtk"), study.templateMesh, Squash), Tolerance);

  // A template mesh in the MetaIO layout gives the same meshes.
  WriteMetaMesh(study.templateMesh, study.dir + "/template.meta");
  // Only the template mesh changes format; the affine subject's output must match what the legacy
  // template gave.
  ResultList(study.dir, "template.lpts template.meta out_template.vtk\naffine.lpts affine.vtk out_affine.vtk\n", 2);
  const auto meta = RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir });
  ASSERT_EQ(meta.status, 0) << meta.err;
  EXPECT_LT(LargestDeviation(ReadMesh(study.dir + "/out_affine.vtk"), study.templateMesh, Affine), Tolerance);
}

// Particles that are no affine image of the template's: the warp is the
// thin-plate spline of basis R through them (every basis reproduces an affine
// map, so only such particles tell the bases apart), checked vertex by vertex
// against VTK's own vtkThinPlateSplineTransform with basis R, on the particles
// as the program reads them (single precision).
TEST(ZelvanProgram, WarpsThroughParticlesThatAreNoAffineImageByTheBasisRSpline)
{
  const Study study = MakeStudy();
  // The rotation angle grows with z and quadratic and sine terms are added, so no affine map fits
  // these particles and the choice of spline basis shows in the result.
  const Map   twist = [](const Point & p) -> Point
  {
    const double angle = 0.08 * p[2];
    const double c = std::cos(angle), s = std::sin(angle);
    return { c * p[0] - s * p[1] + 0.02 * p[1] * p[1],
             s * p[0] + c * p[1] + 1.5 * std::sin(p[2] / 3.0),
             p[2] + 0.03 * p[0] * p[1] };
  };
  WriteParticles(study.particles, study.dir + "/twisted.lpts", twist);
  ResultList(study.dir, "template.lpts template.vtk out_template.vtk\ntwisted.lpts template.vtk out_twisted.vtk\n", 2);
  const auto run = RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir });
  ASSERT_EQ(run.status, 0) << run.err;

  // Landmarks are rounded to float here because the program reads particles in single precision;
  // without that, the reference spline would differ by more than the tolerance.
  vtkNew<vtkPoints> source, target;
  for (const Point & p : study.particles)
  {
    const Point q = twist(p);
    source->InsertNextPoint(float(p[0]), float(p[1]), float(p[2]));
    target->InsertNextPoint(float(q[0]), float(q[1]), float(q[2]));
  }
  // Builds a reference spline through the same landmarks with either basis; the returned map
  // captures the transform's smart pointer, which keeps it alive after the builder returns.
  const auto spline = [&](bool basisR) -> Map
  {
    auto transform = vtkSmartPointer<vtkThinPlateSplineTransform>::New();
    transform->SetSourceLandmarks(source);
    transform->SetTargetLandmarks(target);
    if (basisR)
      transform->SetBasisToR();
    else
      transform->SetBasisToR2LogR();
    transform->Update();
    return [transform](const Point & p) -> Point
    {
      Point q;
      transform->TransformPoint(p.data(), q.data());
      return q;
    };
  };

  // The template is read back from its file rather than taken from memory, so the model vertices
  // are the ones the program itself read.
  const auto templateMesh = ReadMesh(study.dir + "/template.vtk");
  const auto warped = ReadMesh(study.dir + "/out_twisted.vtk");
  EXPECT_LT(LargestDeviation(warped, templateMesh, spline(true)), Tolerance);
  // Through these particles the other basis warps the template elsewhere.
  EXPECT_GT(LargestDeviation(warped, templateMesh, spline(false)), 100 * Tolerance);
}

TEST(ZelvanProgram, ProjectsOntoTheSubjectSurfaceAndSavesTheSplineResult)
{
  const Study study = MakeStudy();
  ResultList(
    study.dir,
    "template.lpts template.vtk out_template.vtk tps_template.vtk\ngrown.lpts grown.vtk out_grown.vtk tps_grown.vtk\n",
    2);
  // --debug adds the projection trace checked below; --projectionFactor 0.5 and --saveTPSFiles are
  // passed together with projection.
  const auto run = RunProgram({ Exe,
                                "--parameterFileName",
                                "results.txt",
                                "--workingDirectory",
                                study.dir,
                                "--saveTPSFiles",
                                "--projectToSurface",
                                "--projectionFactor",
                                "0.5",
                                "--debug" });
  ASSERT_EQ(run.status, 0) << run.err;
  // With --saveTPSFiles the record echo adds the spline-only mesh after "&".
  EXPECT_NE(run.out.find("grown.lpts : grown.vtk >> out_grown.vtk & tps_grown.vtk\n"), std::string::npos);
  EXPECT_NE(
    run.out.find("TPS computation finished. \nDistance log file: out_grown.vtk.distlog\nStarting projection. \n"),
    std::string::npos);
  // A line from the --debug trace printed during projection.
  EXPECT_NE(run.out.find(" vertex found closer projection onto a polygon ("), std::string::npos);

  // The spline alone grows the template by 1.2; projected, every vertex lies
  // on the subject's faceted sphere.
  const auto spline = ReadMesh(study.dir + "/tps_grown.vtk");
  // The spline-only mesh is exactly Grow of the template, because the grown particles are Grow
  // images of the template's.
  EXPECT_LT(LargestDeviation(spline, study.templateMesh, Grow), Tolerance);
  const auto projected = ReadMesh(study.dir + "/out_grown.vtk");
  // Grow puts vertices on the exact radius-12 sphere, while the finer subject's flat facets lie
  // inside it, so projection must move them by more than 1e-3.
  EXPECT_GT(LargestDeviation(projected, study.templateMesh, Grow), 1e-3);

  // A cell locator over the subject surface gives each projected vertex's distance to the nearest
  // facet; every one must be within Tolerance of it.
  const auto             surface = ReadMesh(study.dir + "/grown.vtk");
  vtkNew<vtkCellLocator> locator;
  locator->SetDataSet(surface);
  locator->BuildLocator();
  vtkNew<vtkGenericCell> cell;
  for (vtkIdType i = 0; i < projected->GetNumberOfPoints(); ++i)
  {
    double    p[3], closest[3], distance2 = 0.0;
    vtkIdType cellId = 0;
    int       subId = 0;
    projected->GetPoint(i, p);
    locator->FindClosestPoint(p, closest, cell, cellId, subId, distance2);
    EXPECT_LT(std::sqrt(distance2), Tolerance) << "vertex " << i;
  }
  // The template's own spline-only mesh is saved too, since it is record 0 and has a fourth name.
  EXPECT_TRUE(FileExists(study.dir + "/tps_template.vtk"));
  EXPECT_EQ(ReadFile(study.dir + "/out_grown.vtk.distlog"), "");
}

TEST(ZelvanProgram, DescriptionAndEchoFollowTheModuleDescription)
{
  // An invalid --templateID does not stop --xml: the module description is printed and the status
  // is 0, and it must match the ZELVAN_XML file byte for byte.
  const auto xml = RunProgram({ Exe, "--xml", "--templateID", "x" });
  EXPECT_EQ(xml.status, 0);
  EXPECT_EQ(xml.out, ReadFile(ZELVAN_XML));

  // With --echo and empty names the run ends with status 1, but the arguments are printed first;
  // the rfind at 0 checks that the output starts with the listing of defaults.
  const auto echo = RunProgram({ Exe, "--echo", "--parameterFileName", "", "--workingDirectory", "" });
  EXPECT_EQ(echo.status, 1);
  EXPECT_EQ(echo.out.rfind("Command Line Arguments\n"
                           "    parameterFileName: \n"
                           "    templateID: 0\n"
                           "    workingDirectory: \n"
                           "    outputDirectory: \n"
                           "    debug: 0\n"
                           "    projectToSurface: 0\n"
                           "    projectionFactor: 0.999\n"
                           "    saveTPSFiles: 0\n"
                           "    echoSwitch: 1\n"
                           "    xmlSwitch: 0\n"
                           "    processInformationAddressString: 0\n",
                           0),
            0u)
    << echo.out;
}

// Each case is an input the program cannot use at all: it must exit with status 1, print the
// expected message on standard error and write neither output mesh.
TEST(ZelvanProgram, InputsThatCannotServeEndWithAMessageAndStatusOne)
{
  const Study       study = MakeStudy();
  const std::string two = "template.lpts template.vtk out_a.vtk\naffine.lpts affine.vtk out_b.vtk\n";
  WriteFile(study.dir + "/three.lpts", "1 2 3\n4 5 6\n7 8 9\n");
  WriteFile(study.dir + "/empty.lpts", "");
  // Read up to the word, these would warp with 3 particles and status 0.
  WriteDamagedParticles(study.dir, "template.lpts", "word.lpts", 4, "1 x 2");
  WriteDamagedParticles(study.dir, "affine.lpts", "affineword.lpts", 4, "1 x 2");
  WriteDamagedParticles(study.dir, "template.lpts", "trailing.lpts", 0, "end");
  // 1e39 is beyond the largest finite float, so it cannot be read as a single-precision number.
  WriteDamagedParticles(study.dir, "template.lpts", "huge.lpts", 2, "1 1e39 2");
  // A valid legacy header that declares zero points and nothing else.
  WriteFile(study.dir + "/empty.vtk",
            "# vtk DataFile Version 4.2\nvtk output\nASCII\nDATASET POLYDATA\nPOINTS 0 float\n");
  // Particles on one plane, written as Dotwell writes them (six significant
  // digits); three particles, which always are.
  WriteParticles(study.particles, study.dir + "/plane.lpts", OnPlane, 6);
  WriteFile(study.dir + "/triangle.lpts", "0 0 0\n10 0 0\n0 10 0\n");
  // The shared end of both flatness messages, following the count and the file name.
  const std::string flat = " lie on one plane (within 0.001 of their spread): a spline through them cannot place the "
                           "mesh off that plane; no subject can be warped.\n";
  // A table of cases: n -1 means no count line is written, and when records is also empty no
  // result list exists at all.
  const struct
  {
    const char *             what;
    std::string              records;
    int                      n;
    std::vector<std::string> options;
    std::string              message;
  } cases[] = {
    { "no result list", "", -1, {}, "cannot open the result list file" },
    { "no count", two, -1, {}, "has no line \"NUMBER_OF_SHAPES" },
    { "count 0", two, 0, {}, "names 0 shapes" },
    { "too few records", two, 3, {}, "ends after 2 of its 3 records" },
    { "template beyond the list", two, 2, { "--templateID", "2" }, "--templateID 2 names none of the 2 shapes" },
    { "negative template", two, 2, { "--templateID", "-1" }, "--templateID -1 names none of the 2 shapes" },
    { "missing working directory",
      two,
      2,
      { "--workingDirectory", study.dir + "/missing" },
      "cannot change to the working directory" },
    { "template of an unknown kind",
      "template.lpts template.stl out_a.vtk\n",
      1,
      {},
      "" /* "Can't read template mesh" is on standard output */ },
    { "empty template mesh", "template.lpts empty.vtk out_a.vtk\n", 1, {}, "holds no points" },
    { "missing template mesh", "template.lpts missing.vtk out_a.vtk\n", 1, {}, "holds no points" },
    { "missing template particles", "missing.lpts template.vtk out_a.vtk\n", 1, {}, "holds no particles" },
    { "empty template particles", "empty.lpts template.vtk out_a.vtk\n", 1, {}, "holds no particles" },
    { "template particles with a word",
      "word.lpts template.vtk out_a.vtk\naffineword.lpts affine.vtk out_b.vtk\n",
      2,
      {},
      "Error: the template's particle file \"word.lpts\" cannot be used: line 4: \"x\" is not a number; no "
      "subject can be warped.\n" },
    { "template particles with a word after the last point",
      "trailing.lpts template.vtk out_a.vtk\n",
      1,
      {},
      "Error: the template's particle file \"trailing.lpts\" cannot be used: line " +
        std::to_string(study.particles.size() + 1) + ": \"end\" is not a number; no subject can be warped.\n" },
    { "template particles beyond single precision",
      "huge.lpts template.vtk out_a.vtk\n",
      1,
      {},
      "Error: the template's particle file \"huge.lpts\" cannot be used: line 2: \"1e39\" is not a finite "
      "single-precision number; no subject can be warped.\n" },
    { "template and subject particles on one plane",
      "plane.lpts template.vtk out_a.vtk\nplane.lpts affine.vtk out_b.vtk\n",
      2,
      {},
      "Error: the template's " + std::to_string(study.particles.size()) + " particles in \"plane.lpts\"" + flat },
    { "three template particles",
      "triangle.lpts template.vtk out_a.vtk\ntriangle.lpts affine.vtk out_b.vtk\n",
      2,
      {},
      "Error: the template's 3 particles in \"triangle.lpts\"" + flat },
  };
  // results.txt is removed first so a case's absence or contents never leak from the previous
  // case.
  for (const auto & c : cases)
  {
    std::remove((study.dir + "/results.txt").c_str());
    if (c.n >= 0)
      ResultList(study.dir, c.records, c.n);
    else if (!c.records.empty())
      WriteFile(study.dir + "/results.txt", c.records);
    // --projectToSurface is passed in every case, so failures come before projection is reached.
    std::vector<std::string> commandLine = { Exe, "--parameterFileName", "results.txt", "--projectToSurface" };
    commandLine.insert(commandLine.end(), c.options.begin(), c.options.end());
    // The test's folder is added as the working directory unless the case supplies its own.
    if (std::find(c.options.begin(), c.options.end(), "--workingDirectory") == c.options.end())
    {
      commandLine.push_back("--workingDirectory");
      commandLine.push_back(study.dir);
    }
    const auto run = RunProgram(commandLine);
    EXPECT_EQ(run.status, 1) << c.what;
    // An empty message is found in any text, so the case with the unknown mesh kind only checks
    // status and outputs; its message is checked on standard output afterward.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_FALSE(FileExists(study.dir + "/out_a.vtk")) << c.what;
    EXPECT_FALSE(FileExists(study.dir + "/out_b.vtk")) << c.what;
  }
  // Repeats the unknown-kind case to check the message the program prints on standard output.
  ResultList(study.dir, "template.lpts template.stl out_a.vtk\n", 1);
  const auto unknown = RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir });
  EXPECT_NE(unknown.out.find("Can't read template mesh: template.stl\n"), std::string::npos);
}

// Every file of a folder and its bytes, links followed.
std::map<std::string, std::string>
FolderContents(const std::string & dir)
{
  // Maps each regular file under dir, recursively, to its bytes; is_regular_file follows links, so
  // a link appears with its target's bytes.
  std::map<std::string, std::string> contents;
  for (const auto & entry : std::filesystem::recursive_directory_iterator(dir))
  {
    if (entry.is_regular_file())
      contents[entry.path().string()] = ReadFile(entry.path().string());
  }
  return contents;
}

// An output that names an input of the list or another output, however it is
// spelt, is refused before any work: status 1, a message naming both records,
// every file as it was and no file more.
TEST(ZelvanProgram, AnOutputThatIsAnInputOrAnotherOutputIsRefusedBeforeAnyWork)
{
  // Each case names one file twice in the result list, through another path, a link, an absolute
  // path or a derived log name; the run must refuse with an exact message and leave the folder
  // byte for byte as it was.
  const Study study = MakeStudy();
  // sub exists so that "sub/../template.vtk" resolves to the template mesh.
  std::filesystem::create_directory(study.dir + "/sub");
  // The link's relative target resolves inside the study folder, so link.vtk and template.lpts are
  // one file.
  std::filesystem::create_symlink("template.lpts", study.dir + "/link.vtk");
  // A valid particle file named as a distance log would be: output mesh "log" gives log name
  // "log.distlog".
  WriteFile(study.dir + "/log.distlog", ReadFile(study.dir + "/template.lpts"));
  const std::string first = "template.lpts template.vtk out_template.vtk";
  const struct
  {
    const char *             what;
    std::string              records;
    int                      n;
    std::vector<std::string> options;
    std::string              message;
  } cases[] = {
    { "output mesh is its own surface",
      "affine.lpts affine.vtk affine.vtk\n" + first + "\n",
      2,
      { "--templateID", "1" },
      "the output mesh \"affine.vtk\" of record 0 and the subject surface \"affine.vtk\" of record 0" },
    { "output mesh is the template mesh",
      first + "\naffine.lpts affine.vtk sub/../template.vtk\n",
      2,
      {},
      "the output mesh \"sub/../template.vtk\" of record 1 and the template mesh \"template.vtk\" of record 0" },
    { "output mesh is a later record's particle file",
      first + "\naffine.lpts affine.vtk ./grown.lpts\ngrown.lpts grown.vtk out_grown.vtk\n",
      3,
      {},
      "the output mesh \"./grown.lpts\" of record 1 and the particle file \"grown.lpts\" of record 2" },
    { "output mesh is a link to a particle file",
      first + "\naffine.lpts affine.vtk link.vtk\n",
      2,
      {},
      "the output mesh \"link.vtk\" of record 1 and the particle file \"template.lpts\" of record 0" },
    { "spline-only mesh is a surface",
      "template.lpts template.vtk out_template.vtk tps_template.vtk\n"
      "affine.lpts affine.vtk out_affine.vtk ./affine.vtk\n",
      2,
      { "--saveTPSFiles" },
      "the spline-only mesh \"./affine.vtk\" of record 1 and the subject surface \"affine.vtk\" of record 1" },
    { "distance log is a particle file",
      "log.distlog template.vtk out_template.vtk\naffine.lpts affine.vtk log\n",
      2,
      {},
      "the distance log \"log.distlog\" of record 1 and the particle file \"log.distlog\" of record 0" },
    { "two records, one output mesh",
      first + "\naffine.lpts affine.vtk " + study.dir + "/out_template.vtk\n",
      2,
      {},
      "the output mesh \"" + study.dir +
        "/out_template.vtk\" of record 1 and the output mesh \"out_template.vtk\" of "
        "record 0" },
    { "output mesh is the result list",
      first + "\naffine.lpts affine.vtk results.txt\n",
      2,
      {},
      "the output mesh \"results.txt\" of record 1 and the result list file \"results.txt\"" },
  };
  for (const auto & c : cases)
  {
    // The result list is written before the snapshot, so it is part of "before" and must not
    // change either.
    ResultList(study.dir, c.records, c.n);
    const std::map<std::string, std::string> before = FolderContents(study.dir);
    std::vector<std::string> commandLine = { Exe,       "--parameterFileName", "results.txt", "--workingDirectory",
                                             study.dir, "--projectToSurface" };
    commandLine.insert(commandLine.end(), c.options.begin(), c.options.end());
    const auto run = RunProgram(commandLine);
    EXPECT_EQ(run.status, 1) << c.what;
    // The whole of standard error must be this one line, naming both records and the roles the
    // file has in each.
    EXPECT_EQ(run.err, "Error: " + c.message + " are one file; nothing is written.\n") << c.what;
    EXPECT_EQ(run.out.find("TPS computation"), std::string::npos) << c.what;
    // Comparing the full map catches both changed and newly created files, including ones in sub.
    EXPECT_TRUE(FolderContents(study.dir) == before) << c.what << ": a file was written or changed";
  }
}

// A subject that cannot be done is skipped with a message, but the subjects before and after it
// are still written and the run ends with status 1.
TEST(ZelvanProgram, SubjectsThatCannotBeDoneAreSkippedAndTheOthersWritten)
{
  const Study study = MakeStudy();
  WriteFile(study.dir + "/three.lpts", "1 2 3\n4 5 6\n7 8 9\n");
  WriteDamagedParticles(study.dir, "affine.lpts", "word.lpts", 4, "1 x 2");
  WriteDamagedParticles(study.dir, "affine.lpts", "trailing.lpts", 0, "end");
  WriteDamagedParticles(study.dir, "affine.lpts", "short.lpts", 4, "1 2");
  WriteDamagedParticles(study.dir, "affine.lpts", "nan.lpts", 3, "1 nan 2");
  WriteParticles(study.particles, study.dir + "/plane.lpts", OnPlane, 6);
  const std::string last = std::to_string(study.particles.size());
  // A cell section shorter than its header says: VTK's reader alone crashes.
  WriteFile(study.dir + "/damaged.vtk",
            "# vtk DataFile Version 4.2\nvtk output\nASCII\nDATASET POLYDATA\n"
            "POINTS 3 float\n0 0 0 1 0 0 0 1 0\nPOLYGONS 2 8\n3 0 1 2\n");
  // written is false in every case here: a skipped subject leaves neither its mesh nor its
  // distance log.
  const struct
  {
    const char * what;
    std::string  record;
    std::string  message;
    bool         written;
  } cases[] = {
    { "missing particles", "missing.lpts affine.vtk out_b.vtk", "subject 1 skipped: its particle file", false },
    { "other particle count", "three.lpts affine.vtk out_b.vtk", "subject 1 skipped: 3 particles", false },
    { "particles with a word",
      "word.lpts affine.vtk out_b.vtk",
      "Error: subject 1 skipped: its particle file \"word.lpts\" cannot be used: line 4: \"x\" is not a number.\n",
      false },
    { "particles with a word after the last point",
      "trailing.lpts affine.vtk out_b.vtk",
      "Error: subject 1 skipped: its particle file \"trailing.lpts\" cannot be used: line " +
        std::to_string(study.particles.size() + 1) + ": \"end\" is not a number.\n",
      false },
    { "particles short of a coordinate",
      "short.lpts affine.vtk out_b.vtk",
      "Error: subject 1 skipped: its particle file \"short.lpts\" cannot be used: line " + last +
        ": the file ends inside a point (" + std::to_string(3 * study.particles.size() - 1) +
        " numbers, not a multiple of 3).\n",
      false },
    { "particles that are not numbers",
      "nan.lpts affine.vtk out_b.vtk",
      "Error: subject 1 skipped: its particle file \"nan.lpts\" cannot be used: line 3: \"nan\" is not a finite "
      "single-precision number.\n",
      false },
    { "particles on one plane",
      "plane.lpts affine.vtk out_b.vtk",
      "Error: subject 1 skipped: the " + last +
        " particles in \"plane.lpts\" lie on one plane (within 0.001 of their spread): a spline through them cannot "
        "place the mesh off that plane.\n",
      false },
    { "missing subject surface", "affine.lpts missing.vtk out_b.vtk", "cannot read the subject surface", false },
    { "damaged subject surface",
      "affine.lpts damaged.vtk out_b.vtk",
      "cannot read the subject surface \"damaged.vtk\" as legacy VTK polydata: ",
      false },
  };
  for (const auto & c : cases)
  {
    // Outputs of the previous case are removed so each FileExists check sees only this run's
    // files.
    for (const char * output : { "/out_a.vtk", "/out_b.vtk", "/out_c.vtk", "/out_b.vtk.distlog" })
      std::remove((study.dir + output).c_str());
    // The subject that cannot be done sits between two that can.
    ResultList(
      study.dir, "template.lpts template.vtk out_a.vtk\n" + c.record + "\ngrown.lpts grown.vtk out_c.vtk\n", 3);
    const auto run =
      RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir, "--projectToSurface" });
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_TRUE(FileExists(study.dir + "/out_a.vtk")) << c.what;
    EXPECT_EQ(FileExists(study.dir + "/out_b.vtk"), c.written) << c.what;
    // A subject that is skipped leaves none of its files.
    EXPECT_EQ(FileExists(study.dir + "/out_b.vtk.distlog"), c.written) << c.what;
    // The later subject's mesh must exist and keep the template's vertex count, which shows it was
    // warped from the template.
    const bool laterDone = FileExists(study.dir + "/out_c.vtk");
    EXPECT_TRUE(laterDone) << c.what << ": the subject after it was not done";
    if (laterDone)
    {
      EXPECT_EQ(ReadMesh(study.dir + "/out_c.vtk")->GetNumberOfPoints(), study.templateMesh->GetNumberOfPoints())
        << c.what;
    }
  }

  // An output that cannot be created stops the run before any subject is
  // warped, with the message of a failed write and the reason: a missing
  // folder, a distance log whose name (the output mesh's and ".distlog") is
  // longer than a file name can be.
  const std::string longName = std::string(246, 'm') + ".vtk";
  const struct
  {
    std::string record;
    std::string message;
  } unwritable[] = {
    { "affine.lpts affine.vtk no/such/folder/out_b.vtk",
      "Error: cannot write mesh file \"no/such/folder/out_b.vtk\" (cannot create a file in the folder of "
      "no/such/folder/out_b.vtk: No such file or directory).\n" },
    { "affine.lpts affine.vtk " + longName,
      "Error: cannot create the distance log file \"" + longName + ".distlog\" (" + longName +
        ".distlog: File name too long).\n" },
  };
  for (const auto & c : unwritable)
  {
    // The first record's outputs are removed so the checks below show the run wrote nothing, not
    // even for the record that could be done.
    std::remove((study.dir + "/out_a.vtk").c_str());
    std::remove((study.dir + "/out_a.vtk.distlog").c_str());
    ResultList(study.dir, "template.lpts template.vtk out_a.vtk\n" + c.record + "\n", 2);
    const auto run = RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", study.dir });
    EXPECT_EQ(run.status, 1) << c.record;
    EXPECT_EQ(run.err, c.message) << c.record;
    // No "TPS computation finished." line means no subject was warped before the write failure was
    // found.
    EXPECT_EQ(run.out.find("TPS computation finished."), std::string::npos) << run.out;
    EXPECT_FALSE(FileExists(study.dir + "/out_a.vtk")) << c.record;
    EXPECT_FALSE(FileExists(study.dir + "/out_a.vtk.distlog")) << c.record;
    // The long-named mesh must not be created either.
    EXPECT_FALSE(FileExists(study.dir + "/" + longName)) << c.record;
  }
}

#ifdef DOTWELL_EXE
// Runs Dotwell to pick one particle per label on both meshes, then Zelvan to warp the template
// onto a Similar image of it.
TEST(ZelvanProgram, DotwellParticlesCarryTheTemplateOntoASimilarSubject)
{
  const std::string dir = fixtures::MakeTemporaryDirectory("dotwell-zelvan");
  // Jittered, so that no two vertices of a label lie equally near its mean.
  const auto templateMesh = Mapped(Sphere(10.0, 16, 12),
                                   [](const Point & p) -> Point
                                   {
                                     return { p[0] + 0.3 * std::sin(7.0 * p[1] + 1.0),
                                              p[1] + 0.3 * std::sin(5.0 * p[2] + 2.0),
                                              p[2] + 0.3 * std::sin(3.0 * p[0]) };
                                   });
  WriteMesh(templateMesh, dir + "/template.vtk");
  // The subject is Similar of the jittered template with the same vertex order, so each vertex
  // keeps its label.
  WriteMesh(Mapped(templateMesh, Similar), dir + "/subject.vtk");

  // One label per octant and hemisphere band: the same labels on both meshes.
  std::ostringstream labels;
  // Label = 1 + octant + 8 x band gives 16 labels; for example (1, -1, 6) has octant 1 + 0 + 4 = 5
  // and band 1, so label 14.
  labels << "NUMBER_OF_POINTS=" << templateMesh->GetNumberOfPoints() << "\nDIMENSION=1\nTYPE=Scalar\n";
  for (vtkIdType i = 0; i < templateMesh->GetNumberOfPoints(); ++i)
  {
    double p[3];
    templateMesh->GetPoint(i, p);
    const int octant = (p[0] > 0) + 2 * (p[1] > 0) + 4 * (p[2] > 0);
    const int band = std::fabs(p[2]) > 5.0;
    labels << 1 + octant + 8 * band << "\n";
  }
  WriteFile(dir + "/labels.txt", labels.str());

  // For each mesh, the run with -meanVertex and the label file writes <shape>_particles.txt, and
  // the run with -savePoints turns it into the .lpts file Zelvan reads.
  for (const char * shape : { "template", "subject" })
  {
    const std::string mesh = dir + "/" + shape + ".vtk";
    const auto        pick =
      RunProgram({ DOTWELL_EXE, mesh, dir + "/" + shape + "_particles.txt", "-meanVertex", dir + "/labels.txt" });
    ASSERT_EQ(pick.status, 0) << pick.err;
    const auto save = RunProgram(
      { DOTWELL_EXE, mesh, dir + "/" + shape + ".lpts", "-savePoints", dir + "/" + shape + "_particles.txt" });
    ASSERT_EQ(save.status, 0) << save.err;
  }
  const std::string particles = ReadFile(dir + "/template.lpts");
  // Sixteen lines, one per label; the subject's file is not counted here.
  EXPECT_EQ(std::count(particles.begin(), particles.end(), '\n'), 16) << "one particle a label";

  ResultList(dir, "template.lpts template.vtk out_template.vtk\nsubject.lpts subject.vtk out_subject.vtk\n", 2);
  const auto run =
    RunProgram({ Exe, "--parameterFileName", "results.txt", "--workingDirectory", dir, "--projectToSurface" });
  ASSERT_EQ(run.status, 0) << run.err;
  // Particles written with six digits: the warp is the similarity within
  // their rounding, and projection keeps it on the subject.
  EXPECT_LT(LargestDeviation(ReadMesh(dir + "/out_subject.vtk"), templateMesh, Similar), 1e-3);
  EXPECT_LT(LargestDeviation(ReadMesh(dir + "/out_template.vtk"), templateMesh, nullptr), 1e-3);
}
#endif
