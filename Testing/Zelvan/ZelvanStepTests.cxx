// Zelvan's steps on their own: the result list and particle file readers, the
// projection onto a subject surface and the mesh quality check.
#include "RunProgram.h"
#include "ZelvanFiles.h"
#include "ZelvanMeshProjection.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{
using fixtures::TemporaryPath;
using fixtures::WriteFile;

// Everything one call of parseParameterFile gives back: n is its return value, the four vectors
// are its outputs, and out and err hold what it printed.
struct ParsedList
{
  int                      n = 0;
  std::vector<std::string> particles, meshes, outputs, tps;
  std::string              out, err;
};

// Writes the text to a temporary result list, then brackets the parse with gtest's stdout and
// stderr capture. Each Capture must be closed by its Get, and the Gets come after the call so that
// all of its printing is caught.
ParsedList
Parse(const std::string & text, bool saveTPSFiles)
{
  const std::string name = WriteFile(TemporaryPath("zelvan-steps", "results.txt"), text);
  ParsedList        list;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  list.n = parseParameterFile(name, saveTPSFiles, list.particles, list.meshes, list.outputs, list.tps);
  list.out = testing::internal::GetCapturedStdout();
  list.err = testing::internal::GetCapturedStderr();
  return list;
}

using Point = std::array<double, 3>;

// A poly data with points but no cells; each test adds the polys, strips, lines or verts it needs.
vtkSmartPointer<vtkPolyData>
MakePolyData(const std::vector<Point> & points)
{
  auto              mesh = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> p;
  p->SetDataTypeToDouble();
  for (const Point & point : points)
  {
    p->InsertNextPoint(point.data());
  }
  mesh->SetPoints(p);
  return mesh;
}

// Each inner vector becomes one cell with as many point ids as it holds, so three ids make a
// triangle and four make a strip or a quadrilateral, depending on which cell array receives them.
vtkSmartPointer<vtkCellArray>
Cells(const std::vector<std::vector<vtkIdType>> & cells)
{
  auto array = vtkSmartPointer<vtkCellArray>::New();
  for (const auto & cell : cells)
  {
    array->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
  }
  return array;
}

// Where the points of `mesh` end after projection onto `surface`, and what was
// printed.
struct Projection
{
  std::vector<Point> points;
  std::string        out, err;
};

// Builds a cell-less mesh from the points, projects it onto the surface in place and reads the
// points back by index, so result.points[i] is where points[i] ended up.
Projection
Project(const std::vector<Point> & points, vtkPolyData * surface)
{
  const auto mesh = MakePolyData(points);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Capture surrounds only the projection, so out and err hold just what it printed.
  ProjectMeshWithLocator(mesh, surface);
  Projection result;
  result.out = testing::internal::GetCapturedStdout();
  result.err = testing::internal::GetCapturedStderr();
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    Point p;
    mesh->GetPoint(i, p.data());
    result.points.push_back(p);
  }
  return result;
}

// The square [0,10]^2 in the plane z = 0, corners 0 (0,0), 1 (10,0), 2 (0,10),
// 3 (10,10).
const std::vector<Point> Square = { { 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 } };
} // namespace

TEST(ZelvanResultList, ReadsTheCountAndTheRecordsAndPrintsThem)
{
  const ParsedList plain =
    Parse("# particles of the study\nNUMBER_OF_SHAPES = 2\na.lpts a.vtk a_out.vtk\nb.lpts b.vtk b_out.vtk\n", false);
  EXPECT_EQ(plain.n, 2);
  EXPECT_EQ(plain.out, "nShapes: 2\na.lpts : a.vtk >> a_out.vtk\nb.lpts : b.vtk >> b_out.vtk\n");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.particles, (std::vector<std::string>{ "a.lpts", "b.lpts" }));
  EXPECT_EQ(plain.meshes, (std::vector<std::string>{ "a.vtk", "b.vtk" }));
  EXPECT_EQ(plain.outputs, (std::vector<std::string>{ "a_out.vtk", "b_out.vtk" }));
  // Without saveTPSFiles each record is three names, and tps still gets one empty string per
  // record, so all four vectors have n entries.
  EXPECT_EQ(plain.tps, (std::vector<std::string>{ "", "" }));

  // Four names a record with --saveTPSFiles; line breaks carry no meaning;
  // a comment naming another count is passed over; names of any length.
  const std::string longName(3000, 'p');
  // The first line is a comment naming 7 and must be skipped. The first record spans two lines and
  // begins with a 3000-character name, and the second record starts on the line where the first
  // one ends.
  const ParsedList  tps = Parse("#NUMBER_OF_SHAPES=7\nNUMBER_OF_SHAPES=2\n" + longName +
                                 " a.vtk\n  a_out.vtk a_tps.vtk b.lpts\nb.vtk b_out.vtk b_tps.vtk\n",
                               true);
  EXPECT_EQ(tps.n, 2);
  EXPECT_EQ(tps.out,
            "nShapes: 2\n" + longName + " : a.vtk >> a_out.vtk & a_tps.vtk\nb.lpts : b.vtk >> b_out.vtk & b_tps.vtk\n");
  EXPECT_EQ(tps.tps, (std::vector<std::string>{ "a_tps.vtk", "b_tps.vtk" }));
}

TEST(ZelvanResultList, RefusesAListThatCannotServe)
{
  // Each case must make the parser return -1 and print a message containing the given text on
  // stderr. A count line without '=', with a word, or with a number beyond int (99999999999)
  // counts as missing. The counts 0 and -2 are refused. With saveTPSFiles, two records need eight
  // names, so six names make only one record.
  const struct
  {
    const char * text;
    bool         saveTPSFiles;
    const char * message;
  } cases[] = {
    { "# no count\na.lpts a.vtk a_out.vtk\n", false, "has no line \"NUMBER_OF_SHAPES" },
    { "NUMBER_OF_SHAPES 2\na.lpts a.vtk a_out.vtk\n", false, "has no line \"NUMBER_OF_SHAPES" },
    { "NUMBER_OF_SHAPES = two\na.lpts a.vtk a_out.vtk\n", false, "has no line \"NUMBER_OF_SHAPES" },
    { "NUMBER_OF_SHAPES = 99999999999\n", false, "has no line \"NUMBER_OF_SHAPES" },
    { "NUMBER_OF_SHAPES = 0\n", false, "names 0 shapes" },
    { "NUMBER_OF_SHAPES = -2\na.lpts a.vtk a_out.vtk\n", false, "names -2 shapes" },
    { "NUMBER_OF_SHAPES = 3\na.lpts a.vtk a_out.vtk\nb.lpts b.vtk b_out.vtk\n",
      false,
      "ends after 2 of its 3 records" },
    { "NUMBER_OF_SHAPES = 2\na.lpts a.vtk a_out.vtk\nb.lpts b.vtk b_out.vtk\n", true, "ends after 1 of its 2 records" },
    { "NUMBER_OF_SHAPES = 2000000000\na.lpts a.vtk a_out.vtk\n", false, "ends after 1 of its 2000000000 records" },
  };
  for (const auto & c : cases)
  {
    const ParsedList list = Parse(c.text, c.saveTPSFiles);
    EXPECT_EQ(list.n, -1) << c.text;
    EXPECT_NE(list.err.find(c.message), std::string::npos) << c.text << list.err;
  }

  std::vector<std::string> a, b, c, d;
  testing::internal::CaptureStderr();
  // A list that cannot be opened also gives -1, with its own message.
  EXPECT_EQ(parseParameterFile(TemporaryPath("zelvan-steps", "missing.txt"), false, a, b, c, d), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open the result list file"), std::string::npos);
}

// Each output must be a file of its own: neither an input of the list nor
// another output, however it is spelt.
TEST(ZelvanResultList, AnOutputThatIsAnInputOrAnotherOutputIsFound)
{
  namespace fs = std::filesystem;
  // Real files are created so that differently spelt paths can resolve to one file. Paths such as
  // missing/../s.vtk, a.vtk and new.vtk are never created, yet the cases below still expect them
  // to be matched.
  const std::string d = fixtures::MakeTemporaryDirectory("zelvan-clash");
  for (const char * name : { "t.lpts", "t.vtk", "s.lpts", "s.vtk", "o.distlog", "results.txt" })
  {
    WriteFile(d + "/" + name, "x");
  }
  fs::create_directory(d + "/sub");
  // link.vtk is a symbolic link to s.lpts, so an output named link.vtk is the particle file of the
  // record that names s.lpts.
  fs::create_symlink(d + "/s.lpts", d + "/link.vtk");

  using Record = std::vector<std::string>;
  // The expected messages quote each path as spelt and name the later-met entry first. The result
  // list and every record's particle file and mesh come before any output. Within a record, the
  // output mesh precedes its spline-only mesh and its distance log, which is the output path plus
  // .distlog (d/a.vtk gives d/a.vtk.distlog). Record 0's mesh is called the template mesh, later
  // ones the subject surface. Shared inputs, as in the first case, are no clash.
  const struct
  {
    const char *        what;
    std::vector<Record> records;
    std::string         clash;
  } cases[] = {
    { "distinct outputs, inputs shared",
      { { d + "/t.lpts", d + "/t.vtk", d + "/a.vtk", "" },
        { d + "/t.lpts", d + "/./t.vtk", d + "/b.vtk", "" },
        { d + "/s.lpts", d + "/s.vtk", d + "/c.vtk", d + "/c_tps.vtk" } },
      "" },
    { "output mesh is its own surface",
      { { d + "/t.lpts", d + "/t.vtk", d + "/a.vtk", "" }, { d + "/s.lpts", d + "/s.vtk", d + "/./s.vtk", "" } },
      "the output mesh \"" + d + "/./s.vtk\" of record 1 and the subject surface \"" + d + "/s.vtk\" of record 1" },
    { "output mesh is the template mesh",
      { { d + "/t.lpts", d + "/t.vtk", d + "/a.vtk", "" }, { d + "/s.lpts", d + "/s.vtk", d + "/sub/../t.vtk", "" } },
      "the output mesh \"" + d + "/sub/../t.vtk\" of record 1 and the template mesh \"" + d + "/t.vtk\" of record 0" },
    { "output mesh is a later record's particle file",
      { { d + "/t.lpts", d + "/t.vtk", d + "/s.lpts", "" }, { d + "/s.lpts", d + "/s.vtk", d + "/b.vtk", "" } },
      "the output mesh \"" + d + "/s.lpts\" of record 0 and the particle file \"" + d + "/s.lpts\" of record 1" },
    { "output mesh is a link to a particle file",
      { { d + "/t.lpts", d + "/t.vtk", d + "/a.vtk", "" }, { d + "/s.lpts", d + "/s.vtk", d + "/link.vtk", "" } },
      "the output mesh \"" + d + "/link.vtk\" of record 1 and the particle file \"" + d + "/s.lpts\" of record 1" },
    { "spline-only mesh is a surface",
      { { d + "/t.lpts", d + "/t.vtk", d + "/a.vtk", d + "/missing/../s.vtk" },
        { d + "/s.lpts", d + "/s.vtk", d + "/b.vtk", d + "/b_tps.vtk" } },
      "the spline-only mesh \"" + d + "/missing/../s.vtk\" of record 0 and the subject surface \"" + d +
        "/s.vtk\" of record 1" },
    { "distance log is a particle file",
      { { d + "/o.distlog", d + "/t.vtk", d + "/o", "" } },
      "the distance log \"" + d + "/o.distlog\" of record 0 and the particle file \"" + d +
        "/o.distlog\" of record 0" },
    { "two output meshes",
      { { d + "/t.lpts", d + "/t.vtk", d + "/new.vtk", "" },
        { d + "/s.lpts", d + "/s.vtk", d + "/sub/../new.vtk", "" } },
      "the output mesh \"" + d + "/sub/../new.vtk\" of record 1 and the output mesh \"" + d +
        "/new.vtk\" of record 0" },
    { "output and spline-only mesh of one record",
      { { d + "/t.lpts", d + "/t.vtk", d + "/new.vtk", d + "/./new.vtk" } },
      "the spline-only mesh \"" + d + "/./new.vtk\" of record 0 and the output mesh \"" + d +
        "/new.vtk\" of record 0" },
    { "distance log is a later output mesh",
      { { d + "/t.lpts", d + "/t.vtk", d + "/a.vtk", "" }, { d + "/s.lpts", d + "/s.vtk", d + "/a.vtk.distlog", "" } },
      "the output mesh \"" + d + "/a.vtk.distlog\" of record 1 and the distance log \"" + d +
        "/a.vtk.distlog\" of record 0" },
    { "output mesh is the result list",
      { { d + "/t.lpts", d + "/t.vtk", d + "/results.txt", "" } },
      "the output mesh \"" + d + "/results.txt\" of record 0 and the result list file \"" + d + "/results.txt\"" },
  };
  for (const auto & c : cases)
  {
    std::vector<std::string> particles, meshes, outputs, tps;
    for (const Record & record : c.records)
    {
      particles.push_back(record[0]);
      meshes.push_back(record[1]);
      outputs.push_back(record[2]);
      tps.push_back(record[3]);
    }
    // The records go in as four parallel vectors. FindClash gives an empty result when every
    // output is distinct from all inputs, the other outputs and the list, and otherwise a clash
    // that DescribeClash turns into the printed error.
    const auto        clash = GetRunFiles(d + "/results.txt", 0, particles, meshes, outputs, tps).FindClash();
    const std::string message = clash ? suite::DescribeClash(*clash) : std::string();
    EXPECT_EQ(message, c.clash.empty() ? "" : "Error: " + c.clash + " are one file; nothing is written.") << c.what;
  }
}

// A valid file is any whitespace-separated run of numbers whose count is a multiple of three. Line
// breaks, tabs, carriage returns and blank lines carry no meaning, and an empty file gives an
// empty, non-null point set.
TEST(ZelvanParticleFile, ReadsThreeNumbersAPointAndRefusesAnythingElse)
{
  std::string oneLine;
  for (int i = 0; i < 400; ++i)
  {
    oneLine += std::to_string(i) + " 0.5 -1e-3 ";
  }
  // In the third case 1e-50 is accepted although it rounds to 0 in float, and 3.40282e+38 lies
  // just below the float maximum. The fourth case packs 400 points, 1200 numbers, on one line.
  const struct
  {
    std::string text;
    vtkIdType   count;
    Point       last;
  } cases[] = {
    { "1 2 3\n4 5 6\n", 2, { 4, 5, 6 } },
    { "1\n2\n3 4 5\t6\r\n\n", 2, { 4, 5, 6 } },
    { "+1 .5 2.\n-0 1e-50 3.40282e+38\n", 2, { 0, 0, 3.40282e+38 } },
    { oneLine, 400, { 399, 0.5, -1e-3 } },
    { "", 0, { 0, 0, 0 } },
  };
  for (const auto & c : cases)
  {
    const std::string name = WriteFile(TemporaryPath("zelvan-steps", "particles.lpts"), c.text);
    testing::internal::CaptureStdout();
    std::string                      damage;
    const vtkSmartPointer<vtkPoints> points = parseParticleFile(name, &damage);
    const std::string                out = testing::internal::GetCapturedStdout();
    ASSERT_NE(points, nullptr) << damage;
    EXPECT_EQ(damage, "");
    // Points are kept in single precision, hence the float comparison of the last point below.
    EXPECT_EQ(points->GetDataType(), VTK_FLOAT);
    EXPECT_EQ(points->GetNumberOfPoints(), c.count) << c.text.substr(0, 40);
    // Success prints the count and the file name on stdout.
    EXPECT_EQ(out, std::to_string(c.count) + " particles read from " + name + "\n");
    if (c.count > 0)
    {
      double last[3];
      points->GetPoint(c.count - 1, last);
      for (int d = 0; d < 3; ++d)
      {
        EXPECT_FLOAT_EQ(last[d], c.last[d]);
      }
    }
  }

  // Anything but numbers in threes: no points, nothing printed, the line.
  const struct
  {
    std::string text;
    std::string damage;
  } damaged[] = {
    { "1 2 3\n4 5 6\n7 8 9\n1 five 3\n", "cannot be used: line 4: \"five\" is not a number" },
    { "1 2 3\n4 5 6\nend\n", "cannot be used: line 3: \"end\" is not a number" },
    { "1 2 3 # first\n", "cannot be used: line 1: \"#\" is not a number" },
    { "1 2 3\n4 5\n\n", "cannot be used: line 2: the file ends inside a point (5 numbers, not a multiple of 3)" },
    { "1 2 3\n4 5 6 7\n", "cannot be used: line 2: the file ends inside a point (7 numbers, not a multiple of 3)" },
    { "1 2 3\n4 nan 6\n", "cannot be used: line 2: \"nan\" is not a finite single-precision number" },
    { "1 2 -inf\n", "cannot be used: line 1: \"-inf\" is not a finite single-precision number" },
    { "1 2 3\n1e39 5 6\n", "cannot be used: line 2: \"1e39\" is not a finite single-precision number" },
    { "1 2 3\n0x10 5 6\n", "cannot be used: line 2: \"0x10\" is not a number" },
    { "1 2 3,\n", "cannot be used: line 1: \"3,\" is not a number" },
    { std::string("1 2 3\n4 5\0 6\n", 12), "cannot be used: line 2: \"5\\x00\" is not a number" },
  };
  for (const auto & c : damaged)
  {
    const std::string name = WriteFile(TemporaryPath("zelvan-steps", "damaged.lpts"), c.text);
    testing::internal::CaptureStdout();
    std::string damage;
    EXPECT_EQ(parseParticleFile(name, &damage), nullptr) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.text;
    EXPECT_EQ(damage, c.damage) << c.text;
  }

  const std::string missing = TemporaryPath("zelvan-steps", "missing.lpts");
  testing::internal::CaptureStdout();
  std::string damage;
  EXPECT_EQ(parseParticleFile(missing, &damage), nullptr);
  // An unopenable file also gives null, but it prints its message on stdout and leaves damage
  // empty, which tells it apart from a damaged file.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open point file for input: " + missing + "\n");
  EXPECT_EQ(damage, "");
}

TEST(ZelvanProjection, EveryProjectedVertexLiesOnTheSphere)
{
  vtkNew<vtkSphereSource> subject;
  subject->SetRadius(10.0);
  subject->SetThetaResolution(40);
  subject->SetPhiResolution(30);
  subject->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  subject->Update();

  // A coarser, larger, turned sphere stands for the warped template.
  vtkNew<vtkSphereSource> warped;
  warped->SetRadius(10.8);
  warped->SetThetaResolution(17);
  warped->SetPhiResolution(13);
  warped->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  vtkNew<vtkTransform> turn;
  turn->RotateWXYZ(23.0, 1.0, 2.0, 0.5);
  vtkNew<vtkTransformPolyDataFilter> turned;
  turned->SetInputConnection(warped->GetOutputPort());
  turned->SetTransform(turn);
  turned->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  turned->Update();
  vtkPolyData *   mesh = turned->GetOutput();
  const vtkIdType cellsBefore = mesh->GetNumberOfCells();

  testing::internal::CaptureStdout();
  ProjectMeshWithLocator(mesh, subject->GetOutput());
  const std::string out = testing::internal::GetCapturedStdout();
  // At least one vertex must be moved onto a triangle rather than a subject vertex, and projection
  // must leave the cells untouched.
  EXPECT_NE(out.find(" vertex found closer projection onto a polygon ("), std::string::npos);
  EXPECT_EQ(mesh->GetNumberOfCells(), cellsBefore);

  // An independent cell locator on the subject measures each projected vertex's distance to the
  // surface, and 1e-9 allows only rounding.
  vtkNew<vtkCellLocator> surface;
  surface->SetDataSet(subject->GetOutput());
  surface->BuildLocator();
  vtkNew<vtkGenericCell> cell;
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    double    p[3], closest[3], distance2 = 0;
    vtkIdType cellId = 0;
    int       subId = 0;
    mesh->GetPoint(i, p);
    surface->FindClosestPoint(p, closest, cell, cellId, subId, distance2);
    EXPECT_LT(std::sqrt(distance2), 1e-9) << "vertex " << i;
  }
}

TEST(ZelvanProjection, MovesToTheNearestVertexOrAStrictlyNearerTriangle)
{
  const auto triangles = MakePolyData(Square);
  triangles->SetPolys(Cells({ { 0, 1, 2 }, { 1, 3, 2 } }));
  const auto strip = MakePolyData(Square);
  strip->SetStrips(Cells({ { 0, 1, 2, 3 } }));
  const auto quad = MakePolyData(Square);
  quad->SetPolys(Cells({ { 0, 1, 3, 2 } }));
  // Vertex 0 is used only by a triangle whose corners lie on one line; a
  // point on that line lies "inside" it by the triangle test.
  const auto degenerate = MakePolyData({ { 0, 0, 0 }, { 3, 0, 0 }, { 4, 0, 0 }, { 0, -10, 0 }, { 10, -10, 0 } });
  degenerate->SetPolys(Cells({ { 0, 1, 2 }, { 1, 3, 4 } }));

  // x = (3, 3, 2) is 22 squared from its nearest vertex (0, 0, 0) but 4 squared from its foot (3,
  // 3, 0) on a triangle, so it moves there and prints 4 < 22. For (-3, -4, 1) the foot lies
  // outside both triangles, so it goes to vertex 0. A strip acts like its triangles, but the
  // quadrilateral yields no projection. (1, 0, 0) sits on the collinear triangle, and vertex 0, at
  // distance 1, wins silently.
  const struct
  {
    const char *  what;
    vtkPolyData * surface;
    Point         x;
    Point         expected;
    std::string   out;
  } cases[] = {
    { "on a surface vertex", triangles, { 10, 0, 0 }, { 10, 0, 0 }, "" },
    { "above a triangle",
      triangles,
      { 3, 3, 2 },
      { 3, 3, 0 },
      "0 vertex found closer projection onto a polygon (4 < 22)\n" },
    { "outside every triangle", triangles, { -3, -4, 1 }, { 0, 0, 0 }, "" },
    { "above a strip", strip, { 3, 3, 2 }, { 3, 3, 0 }, "0 vertex found closer projection onto a polygon (4 < 22)\n" },
    { "above a quadrilateral", quad, { 3, 3, 2 }, { 0, 0, 0 }, "" },
    { "on a triangle without normal", degenerate, { 1, 0, 0 }, { 0, 0, 0 }, "" },
  };
  for (const auto & c : cases)
  {
    const Projection result = Project({ c.x }, c.surface);
    ASSERT_EQ(result.points.size(), 1u);
    for (int d = 0; d < 3; ++d)
    {
      EXPECT_DOUBLE_EQ(result.points[0][d], c.expected[d]) << c.what;
    }
    // Output appears only when a triangle beats the vertex, and err must stay empty.
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
  }
}

// Three triangles around the nearest surface vertex, each holding the
// vertex's projection onto its plane: the nearest projection wins, whichever
// order the cells come in.
TEST(ZelvanProjection, MovesToTheNearestOfSeveralTrianglesInAnyCellOrder)
{
  // Vertex 0 at the origin; the triangles lie in the planes z = 0,
  // z = (x + y) / 10 and z = -(x + y) / 10.
  const std::vector<Point>                  fan = { { 0, 0, 0 },  { 10, 0, 0 },  { 0, 10, 0 }, { 10, 0, 1 },
                                                    { 0, 10, 1 }, { 10, 0, -1 }, { 0, 10, -1 } };
  const std::vector<std::vector<vtkIdType>> triangles = { { 0, 1, 2 }, { 0, 3, 4 }, { 0, 5, 6 } };
  const Point                               x = { 3, 3, 2 };
  // The foot of x on the plane z = (x + y) / 10, squared distance 1.96 / 1.02.
  const double normal[3] = { -1 / std::sqrt(1.02 * 100), -1 / std::sqrt(1.02 * 100), 10 / std::sqrt(1.02 * 100) };
  // Signed height of x above that plane is (2 - 0.6) / sqrt(1.02) ≈ 1.386. Its square, 1.96/1.02 ≈
  // 1.92157, beats 4 for z = 0, 6.76/1.02 ≈ 6.63 for the lower plane, and 22 for the vertex.
  const double height = (x[2] - 0.1 * (x[0] + x[1])) / std::sqrt(1.02);
  // The foot, about (3.137, 3.137, 0.627), lies inside triangle 0 3 4 because x + y ≈ 6.27 < 10.
  const Point  expected = { x[0] - height * normal[0], x[1] - height * normal[1], x[2] - height * normal[2] };

  // Starting from the sorted order, next_permutation visits all six orders of the three triangles.
  std::vector<int> order = { 0, 1, 2 };
  do
  {
    const auto surface = MakePolyData(fan);
    surface->SetPolys(Cells({ triangles[order[0]], triangles[order[1]], triangles[order[2]] }));
    const Projection result = Project({ x }, surface);
    ASSERT_EQ(result.points.size(), 1u);
    for (int d = 0; d < 3; ++d)
    {
      EXPECT_NEAR(result.points[0][d], expected[d], 1e-12) << order[0] << order[1] << order[2];
    }
    EXPECT_NE(result.out.find("0 vertex found closer projection onto a polygon (1.92157 < "), std::string::npos)
      << result.out;
  } while (std::next_permutation(order.begin(), order.end()));
}

// Warped meshes inside the subject surface's bounds, just beyond them and
// 1000 away: each vertex goes to the surface vertex nearest to it (found here
// by comparing every one), or with the surface's triangles to a point at
// least as near.
TEST(ZelvanProjection, FindsTheNearestSurfaceVertexWhereverTheVertexLies)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(10.0);
  sphere->SetThetaResolution(36);
  sphere->SetPhiResolution(27);
  sphere->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  sphere->Update();
  // Squashed and uneven, so that the nearest vertex is not where a search
  // from the nearest point of the bounds would look.
  vtkNew<vtkTransform> shape;
  shape->Scale(1.6, 1.0, 0.7);
  shape->RotateWXYZ(31.0, 0.4, -1.0, 0.7);
  vtkNew<vtkTransformPolyDataFilter> shaped;
  shaped->SetInputConnection(sphere->GetOutputPort());
  shaped->SetTransform(shape);
  shaped->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
  shaped->Update();
  vtkPolyData * withTriangles = shaped->GetOutput();
  // pointsOnly shares the shaped sphere's points but has no cells, so projection onto it can only
  // go to vertices.
  const auto    pointsOnly = vtkSmartPointer<vtkPolyData>::New();
  pointsOnly->SetPoints(withTriangles->GetPoints());

  // Brute-force nearest-vertex distance that compares every surface point.
  const auto nearestVertexDistance = [&](const Point & x)
  {
    double best = std::numeric_limits<double>::infinity();
    for (vtkIdType v = 0; v < withTriangles->GetNumberOfPoints(); ++v)
    {
      double p[3];
      withTriangles->GetPoint(v, p);
      best = std::min(best, std::sqrt(vtkMath::Distance2BetweenPoints(x.data(), p)));
    }
    return best;
  };
  const struct
  {
    const char * what;
    double       radius;
    Point        centre;
  } meshes[] = {
    { "inside the bounds", 4.0, { 0.5, -0.3, 0.2 } },         { "around the surface", 12.0, { 0.0, 0.0, 0.0 } },
    { "1000 away along x", 12.0, { 1000.0, 0.0, 0.0 } },      { "1000 away below", 12.0, { 150.0, -80.0, -1000.0 } },
    { "1000 away, oblique", 30.0, { -600.0, 550.0, 580.0 } },
  };
  for (const auto & mesh : meshes)
  {
    std::vector<Point> vertices;
    // Makes 400 vertices with z evenly spaced from 0.9975 down to -0.9975, scaled by the mesh
    // radius and shifted to its centre.
    for (int k = 0; k < 400; ++k)
    {
      // Spread over a sphere by the golden angle.
      const double z = 1.0 - (k + 0.5) / 200.0;
      const double r = std::sqrt(1.0 - z * z);
      const double angle = 2.399963229728653 * k;
      vertices.push_back({ mesh.centre[0] + mesh.radius * r * std::cos(angle),
                           mesh.centre[1] + mesh.radius * r * std::sin(angle),
                           mesh.centre[2] + mesh.radius * z });
    }
    const Projection toPoints = Project(vertices, pointsOnly);
    const Projection toSurface = Project(vertices, withTriangles);
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
      const double nearest = nearestVertexDistance(vertices[i]);
      const double moved = std::sqrt(vtkMath::Distance2BetweenPoints(vertices[i].data(), toPoints.points[i].data()));
      // The tolerance is relative, 1e-9 of the distance, so it stays meaningful for meshes 1000
      // away. The next check requires the landing point to be a surface vertex itself.
      EXPECT_NEAR(moved, nearest, 1e-9 * nearest) << mesh.what << ", vertex " << i;
      EXPECT_DOUBLE_EQ(nearestVertexDistance(toPoints.points[i]), 0.0) << mesh.what << ", vertex " << i;
      const double onSurface =
        std::sqrt(vtkMath::Distance2BetweenPoints(vertices[i].data(), toSurface.points[i].data()));
      // With triangles a vertex may only end nearer than the nearest surface vertex, up to a
      // relative 1e-12 of rounding.
      EXPECT_LE(onSurface, nearest * (1 + 1e-12)) << mesh.what << ", vertex " << i;
    }
  }
}

// With no surface points the mesh keeps every vertex, stdout stays empty and the warning goes to
// stderr.
TEST(ZelvanProjection, AnEmptySurfaceLeavesTheMeshWithAWarning)
{
  const auto       empty = MakePolyData({});
  const Projection result = Project({ { 1, 2, 3 }, { 4, 5, 6 } }, empty);
  EXPECT_EQ(result.points, (std::vector<Point>{ { 1, 2, 3 }, { 4, 5, 6 } }));
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("Warning: the subject surface has no points"), std::string::npos);
}

TEST(ZelvanMeshQuality, ListsTheAreasOfTrianglesBelowOneTenThousandth)
{
  const auto mesh = MakePolyData({ { 0, 0, 0 },
                                   { 1, 0, 0 },
                                   { 0, 1, 0 },
                                   { 0.01, 0, 0 },
                                   { 0, 0.01, 0 },
                                   { 0, 0.1, 0 },
                                   { 0.02, 0, 0 },
                                   { 0, 0.0099, 0 } });
  // A good triangle, two equal corners, half of 0.01 x 0.01, half of
  // 0.01 x 0.1 (0.0005: not listed), half of 0.02 x 0.0099 (just below
  // 0.0001), then a line and a vertex cell, which have no area to check.
  mesh->SetPolys(Cells({ { 0, 1, 2 }, { 0, 1, 1 }, { 0, 3, 4 }, { 0, 3, 5 }, { 0, 6, 7 } }));
  mesh->SetLines(Cells({ { 0, 1 } }));
  mesh->SetVerts(Cells({ { 2 } }));
  testing::internal::CaptureStdout();
  // Each triangle area below 1e-4 is printed on its own line after the header, in cell order. That
  // gives 0 for the repeated-corner triangle, 0.5·0.01·0.01 = 5e-05 and 0.5·0.02·0.0099 = 9.9e-05.
  // The areas 0.0005 and the unit triangle's 0.5 are not printed.
  CheckMeshQuality(mesh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Checking mesh quality\n0\n5e-05\n9.9e-05\n");

  const auto good = MakePolyData(Square);
  good->SetPolys(Cells({ { 0, 1, 2 }, { 1, 3, 2 } }));
  testing::internal::CaptureStdout();
  CheckMeshQuality(good);
  // A mesh with no small triangle prints only the header.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Checking mesh quality\n");
}
