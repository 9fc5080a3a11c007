// The built Dotwell run as a user runs it: command lines, console text, exit
// status and the files it writes.
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using fixtures::FileExists;
using fixtures::ReadFile;
using fixtures::RunProgram;
using fixtures::WriteFile;

// DOTWELL_EXE is the program's path. RunProgram passes it to execv, which does no PATH search, so
// it must be a usable path as it stands.
const std::string Exe = DOTWELL_EXE;

struct Vertex
{
  double x, y, z;
};

// A legacy VTK polydata text file holding the vertices and one triangle
// (Dotwell uses the vertices only, but reads a mesh as a surface, as every
// program does).
std::string
WriteVtkMesh(const std::string & name, const std::vector<Vertex> & vertices)
{
  std::ostringstream text;
  text << "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\nPOINTS " << vertices.size() << " float\n";
  for (const Vertex & v : vertices)
  {
    text << v.x << " " << v.y << " " << v.z << "\n";
  }
  // One triangle on vertices 0, 1 and 2, so every mesh given to this function needs at least three
  // vertices. "POLYGONS 1 4" means one polygon and four integers in all: the count 3 and the three
  // indices.
  text << "POLYGONS 1 4\n3 0 1 2\n\n";
  return WriteFile(name, text.str());
}

std::string
WriteLabels(const std::string & name, const std::vector<int> & labels)
{
  std::ostringstream text;
  // This is the same header that the expected -meanVertex outputs below begin with, so those files
  // can be compared byte for byte.
  text << "NUMBER_OF_POINTS=" << labels.size() << "\nDIMENSION=1\nTYPE=Scalar\n";
  for (const int label : labels)
  {
    text << label << "\n";
  }
  return WriteFile(name, text.str());
}

std::string
Directory()
{
  // The static is made once per test process, so every test shares this folder and each test uses
  // its own file names.
  static const std::string dir = fixtures::MakeTemporaryDirectory("dotwell");
  return dir;
}

// Vertices 2 and 3 lie equally far from their mean; vertex 4 is alone.
const std::vector<Vertex> FiveVertices = { { 0, 0, 0 }, { 2, 0, 0 }, { 1, 1, 0 }, { 1, -1, 0 }, { 5, 5, 5 } };
// Label 0 marks vertices without a particle: the all-zero -savePoints case writes an empty file.
// The expected particle file keeps label 0 on vertex 0, 7 on vertex 2 and 3 on vertex 4, and 0
// elsewhere.
const std::vector<int>    FiveLabels = { 0, 0, 7, 7, 3 };
} // namespace

// The usage text goes to standard output with status 0 when there are no arguments, exactly two,
// or "--help" or "-usage" anywhere. The missing.vtk paths show it is printed before any file is
// read.
TEST(DotwellProgram, UsageTextEndsWithStatusZeroAndReadsNothing)
{
  const std::string usage = "Usage:\n" + Exe +
                            " <InputMesh> <OutputFilename> [options]\n"
                            "     -meanVertex <AttributeFile>\n"
                            "     -savePoints <AttributeFile>\n";
  const std::vector<std::vector<std::string>> commandLines = {
    { Exe },
    { Exe, "mesh.vtk", "out.txt" },
    { Exe, "missing.vtk", "out.txt", "--help" },
    { Exe, "missing.vtk", "out.txt", "-meanVertex", "a.txt", "-usage" },
  };
  for (const auto & commandLine : commandLines)
  {
    const auto run = RunProgram(commandLine);
    // The argument count is streamed so a failure shows which command line it came from.
    EXPECT_EQ(run.status, 0) << commandLine.size();
    EXPECT_EQ(run.out, usage);
    EXPECT_EQ(run.err, "");
  }
}

TEST(DotwellProgram, MeanVertexPicksTheVertexNearestToEachLabelsMean)
{
  const std::string mesh = WriteVtkMesh(Directory() + "/five.vtk", FiveVertices);
  const std::string labels = WriteLabels(Directory() + "/five_labels.txt", FiveLabels);
  const std::string output = Directory() + "/five_particles.txt";
  const auto        run = RunProgram({ Exe, mesh, output, "-meanVertex", labels });
  ASSERT_EQ(run.status, 0) << run.err;
  // The four progress lines come in this order, each on standard output.
  EXPECT_EQ(run.out, "Reading mesh...\nReading attribute file...\nComputing particles...\nWriting attribute file...\n");
  EXPECT_EQ(run.err, "");
  // Label 7 goes to vertex 2, the first of the two equally near vertices.
  EXPECT_EQ(ReadFile(output), "NUMBER_OF_POINTS=5\nDIMENSION=1\nTYPE=Scalar\n0\n0\n7\n0\n3\n");

  // With both options only the particle vertices are written.
  const std::string both = Directory() + "/both.txt";
  // -savePoints comes first here, yet the output still equals the -meanVertex run's file.
  const auto        bothRun = RunProgram({ Exe, mesh, both, "-savePoints", labels, "-meanVertex", labels });
  ASSERT_EQ(bothRun.status, 0) << bothRun.err;
  EXPECT_EQ(ReadFile(both), ReadFile(output));

  // No option: the mesh is read and nothing is written.
  const std::string none = Directory() + "/none.txt";
  // Unlike the two-argument command line in the usage test, an unknown third argument makes
  // Dotwell read the mesh and exit 0 without writing anything.
  const auto        noneRun = RunProgram({ Exe, mesh, none, "extra" });
  EXPECT_EQ(noneRun.status, 0) << noneRun.err;
  EXPECT_EQ(noneRun.out, "Reading mesh...\n");
  EXPECT_FALSE(FileExists(none));
}

// A label written with a '+' is that integer: "+3" is label 3, as "3" is.
TEST(DotwellProgram, ALabelWrittenWithAPlusSignIsThatInteger)
{
  const std::string mesh = WriteVtkMesh(Directory() + "/plus.vtk", FiveVertices);
  // These values equal FiveLabels once the signs are dropped, so the expected output is the first
  // test's.
  const std::string labels =
    WriteFile(Directory() + "/plus_labels.txt", "NUMBER_OF_POINTS=5\nDIMENSION=1\nTYPE=Scalar\n0\n+0\n+7\n7\n+3\n");
  const std::string output = Directory() + "/plus_particles.txt";
  const auto        run = RunProgram({ Exe, mesh, output, "-meanVertex", labels });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(output), "NUMBER_OF_POINTS=5\nDIMENSION=1\nTYPE=Scalar\n0\n0\n7\n0\n3\n");
}

TEST(DotwellProgram, LabelFarFromItsMeanStillGetsItsNearestVertex)
{
  // Label 5's two vertices lie 5000 from their mean; label 2's vertex 1000
  // from nowhere but itself. Each label's nearest vertex carries it.
  const std::string mesh =
    WriteVtkMesh(Directory() + "/far.vtk", { { -5000, 0, 0 }, { 0, 0, 0 }, { 5000, 0, 0 }, { 0, 3000, 0 } });
  // Label 5's mean is (0, 0, 0), exactly vertex 1, but vertex 1 has label 0. The expected 5 on
  // vertex 0 shows that only vertices carrying the label are candidates, and the tie with vertex 2
  // goes to the lower index.
  const std::string labels = WriteLabels(Directory() + "/far_labels.txt", { 5, 0, 5, 2 });
  const std::string output = Directory() + "/far_particles.txt";
  const auto        run = RunProgram({ Exe, mesh, output, "-meanVertex", labels });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(output), "NUMBER_OF_POINTS=4\nDIMENSION=1\nTYPE=Scalar\n5\n0\n0\n2\n");
}

TEST(DotwellProgram, CoordinatesNearTheRangeOfDoubleStillGiveTheNearestVertex)
{
  // Label 1's mean lies at x = 1.4e308, beyond double as a sum; label 2's
  // vertices lie 2e308 apart. Vertex 1 and vertex 4 are the nearest.
  const std::string mesh = WriteFile(Directory() + "/huge.vtk",
                                     "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\nPOINTS 6 "
                                     "double\n1e308 0 0\n1.5e308 0 0\n1.7e308 1e308 0\n-1e308 -1e308 0\n0 0 0\n"
                                     "1e308 1e308 0\nPOLYGONS 1 4\n3 0 1 2\n\n");
  // The mesh is written by hand with double points, because WriteVtkMesh declares float, which
  // cannot hold 1e308. Label 1's mean is about (1.4e308, 3.3e307, 0). Vertex 1 is 0.1e308 off in
  // x, against 0.4e308 for vertex 0 and 0.3e308 plus a larger y offset for vertex 2. Label 2's
  // mean is the origin, which is vertex 4.
  const std::string labels = WriteLabels(Directory() + "/huge_labels.txt", { 1, 1, 1, 2, 2, 2 });
  const std::string output = Directory() + "/huge_particles.txt";
  const auto        run = RunProgram({ Exe, mesh, output, "-meanVertex", labels });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(output), "NUMBER_OF_POINTS=6\nDIMENSION=1\nTYPE=Scalar\n0\n1\n0\n0\n2\n0\n");
}

TEST(DotwellProgram, SavePointsWritesEachLabelledVertexOnceInLabelOrder)
{
  // The expected text writes 1e-7 as "1e-07".
  const std::vector<Vertex> vertices = { { 0, 0, 0 }, { 1.5, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9.25 }, { 0.1, 1e-7, -2 } };
  const std::string         mesh = WriteVtkMesh(Directory() + "/points.vtk", vertices);
  const struct
  {
    std::vector<int> labels;
    // Labels run in ascending order, and within a label vertices appear in index order. In the
    // third case this is -10 (vertex 3), -3 (vertex 0), 1 (vertex 4), then 2 (vertex 1), with
    // label 0 on vertex 2 left out.
    std::string      points;
  } cases[] = {
    { { 0, 2, 0, 1, 0 }, "7 8 9.25\n1.5 2 3\n" },
    // A label on three vertices writes each of them once, in vertex order.
    { { 0, 2, 2, 1, 2 }, "7 8 9.25\n1.5 2 3\n4 5 6\n0.1 1e-07 -2\n" },
    // Negative labels are labels too, below the positive ones.
    { { -3, 2, 0, -10, 1 }, "7 8 9.25\n0 0 0\n0.1 1e-07 -2\n1.5 2 3\n" },
    { { 0, 0, 0, 0, 0 }, "" },
  };
  for (const auto & c : cases)
  {
    // Every case reuses the same label and output file names, each overwriting the last case's
    // files.
    const std::string labels = WriteLabels(Directory() + "/point_labels.txt", c.labels);
    const std::string output = Directory() + "/points.txt";
    const auto        run = RunProgram({ Exe, mesh, output, "-savePoints", labels });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Reading mesh...\nReading attribute file...\nWriting points file...\n");
    EXPECT_EQ(ReadFile(output), c.points);
  }
}

TEST(DotwellProgram, ParticleVerticesBecomeOnePointPerLabel)
{
  const std::string mesh = WriteVtkMesh(Directory() + "/chain.vtk", FiveVertices);
  const std::string labels = WriteLabels(Directory() + "/chain_labels.txt", FiveLabels);
  const std::string particles = Directory() + "/chain_particles.txt";
  const std::string points = Directory() + "/chain_points.txt";
  ASSERT_EQ(RunProgram({ Exe, mesh, particles, "-meanVertex", labels }).status, 0);
  // The particle file {0, 0, 7, 0, 3} is read back as labels, so label 3's vertex (5, 5, 5) is
  // written before label 7's vertex (1, 1, 0).
  const auto run = RunProgram({ Exe, mesh, points, "-savePoints", particles });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(points), "5 5 5\n1 1 0\n");
}

TEST(DotwellProgram, InconsistentOrMissingInputEndsWithAMessageAndAStatus)
{
  const std::string mesh = WriteVtkMesh(Directory() + "/bad.vtk", FiveVertices);
  const std::string labels = WriteLabels(Directory() + "/bad_labels.txt", FiveLabels);
  const std::string fourLabels = WriteLabels(Directory() + "/four_labels.txt", { 1, 2, 3, 4 });
  const std::string sixLabels = WriteLabels(Directory() + "/six_labels.txt", { 1, 2, 3, 4, 5, 6 });
  const std::string fraction =
    WriteFile(Directory() + "/fraction.txt", "NUMBER_OF_POINTS=5\nDIMENSION=1\nTYPE=Scalar\n0\n0\n-27.5\n7\n3\n");
  const std::string vectors = WriteFile(
    Directory() + "/vectors.txt", "NUMBER_OF_POINTS=5\nDIMENSION=3\nTYPE=Vector\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n");
  const std::string output = Directory() + "/bad_out.txt";
  // Vertex-count mismatches and a missing option value give status 255, while file errors give 1.
  // "--savePoints" is still taken as an option that needs a value. The ".stl" case expects the
  // extension message even though that file does not exist. In the fraction file, "-27.5" is the
  // third value, reported as value 2 (tuple 2).
  const struct
  {
    std::vector<std::string> arguments;
    int                      status;
    std::string              message;
  } cases[] = {
    { { mesh, output, "-meanVertex", fourLabels },
      255,
      "Error! Attribute file doesn't correspond to input mesh: different number of vertices!\n" },
    { { mesh, output, "-savePoints", fourLabels },
      255,
      "Error! Attribute file doesn't correspond to input mesh: different number of vertices!\n" },
    { { mesh, output, "-meanVertex", sixLabels },
      255,
      "Error! Attribute file doesn't correspond to input mesh: different number of vertices!\n" },
    { { mesh, output, "-savePoints", sixLabels },
      255,
      "Error! Attribute file doesn't correspond to input mesh: different number of vertices!\n" },
    { { mesh, output, "-meanVertex" },
      255,
      "Error: ipGetArgument: argument value of option \"-meanVertex\" is missing!\n" },
    { { mesh, output, "-meanVertex", labels, "--savePoints" },
      255,
      "Error: ipGetArgument: argument value of option \"--savePoints\" is missing!\n" },
    { { Directory() + "/missing.vtk", output, "-meanVertex", labels }, 1, "cannot read mesh file" },
    { { Directory() + "/five.stl", output, "-meanVertex", labels }, 1, "\".meta\" or \".vtk\"" },
    { { mesh, output, "-meanVertex", Directory() + "/missing.txt" }, 1, "cannot read attribute file" },
    { { mesh, output, "-meanVertex", vectors }, 1, "one integer label per vertex" },
    { { mesh, output, "-savePoints", fraction },
      1,
      "Error: cannot read attribute file \"" + fraction + "\": value 2 (tuple 2) \"-27.5\" is not an integer" },
    { { mesh, Directory() + "/no/such/folder/out.txt", "-meanVertex", labels }, 1, "cannot write attribute file" },
    { { mesh, Directory() + "/no/such/folder/out.txt", "-savePoints", labels }, 1, "cannot write points file" },
  };
  for (const auto & c : cases)
  {
    std::vector<std::string> commandLine = { Exe };
    commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
    // Removing the output first means the check at 246 shows that this run wrote nothing, not some
    // earlier case.
    std::remove(output.c_str());
    const auto run = RunProgram(commandLine);
    EXPECT_EQ(run.status, c.status) << c.message;
    // Only a substring is matched, so the messages may carry paths or other text around them.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(output)) << c.message;
  }
}
