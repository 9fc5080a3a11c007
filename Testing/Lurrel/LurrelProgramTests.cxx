// The built Lurrel run as a user runs it: command lines, console text, exit
// status and the images it writes, read back by ITK's own reader.
#include "LurrelTestSupport.h"

#include "gtest/gtest.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace lurreltest;
using fixtures::FileExists;
using fixtures::RunResult;

class LurrelProgram : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    m_Directory = fixtures::MakeTemporaryDirectory("Lurrel");
  }

  std::string
  Path(const std::string & name) const
  {
    return m_Directory + "/" + name;
  }

  // A 24^3 image (identity geometry) holding the box [5, 18]^3 of ones, with
  // the given voxels set to 0.
  LabelImage::Pointer
  BoxWithHoles(const std::vector<Index3> & holes, const fixtures::Geometry & geometry = fixtures::Geometry()) const
  {
    auto image = fixtures::MakeImage({ { 24, 24, 24 } }, geometry);
    for (long z = 5; z <= 18; ++z)
      for (long y = 5; y <= 18; ++y)
        for (long x = 5; x <= 18; ++x)
          image->SetPixel(ToIndex({ x, y, z }), 1);
    for (const Index3 & hole : holes)
      image->SetPixel(ToIndex(hole), 0);
    return image;
  }

  // in.nrrd, mesh.vtk and bad.txt.
  void
  WriteInputs(const LabelImage * image, const std::vector<Point3> & vertices, const std::vector<int> & bad) const
  {
    fixtures::WriteLabelImage(image, Path("in.nrrd"));
    WriteVertices(Path("mesh.vtk"), vertices);
    WriteBadVertexList(Path("bad.txt"), bad);
  }

  std::vector<std::string>
  Arguments(const std::vector<std::string> & options = {}) const
  {
    std::vector<std::string> arguments{ Path("in.nrrd"), Path("mesh.vtk"), Path("bad.txt"), Path("out.nrrd") };
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
  }

  std::string m_Directory;
};

// ---------------------------------------------------------------------------
// Command line

TEST_F(LurrelProgram, UsageTextEndsTheRunWithStatusOne)
{
  const std::vector<std::vector<std::string>> commandLines = {
    {},
    { "in.nrrd", "mesh.vtk", "bad.txt" },
    { "in.nrrd", "mesh.vtk", "bad.txt", "out.nrrd", "--help" },
    { "--help", "in.nrrd", "mesh.vtk", "bad.txt", "out.nrrd" },
    { "case--help.nrrd", "mesh.vtk", "bad.txt", "out.nrrd" },
  };
  for (const auto & arguments : commandLines)
  {
    SCOPED_TRACE(arguments.empty() ? std::string("no arguments") : arguments[0]);
    const RunResult r = RunLurrel(arguments);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::string("usage: ") + LURREL_EXE + UsageText, r.err);
  }
}

// ---------------------------------------------------------------------------
// Marking and voting

TEST_F(LurrelProgram, MarksTheVoxelsUnderTheVerticesAndFillsAHole)
{
  // Vertex 0 maps to (10.2, 20.7, 30.0), rounded: voxel (10, 21, 30) of a
  // 40^3 image; vertex 1 maps x to -0.4, in the half of voxel 0 below its
  // centre: voxel (0, 5, 5); vertex 2 lies outside. Voxel (10, 21, 30) is a
  // hole in a solid box, filled by the first pass; the second changes nothing.
  auto image = fixtures::MakeImage({ { 40, 40, 40 } });
  for (long z = 5; z <= 34; ++z)
    for (long y = 5; y <= 34; ++y)
      for (long x = 5; x <= 34; ++x)
        image->SetPixel(ToIndex({ x, y, z }), 1);
  auto expected = fixtures::MakeImage({ { 40, 40, 40 } });
  std::copy_n(image->GetBufferPointer(), 40 * 40 * 40, expected->GetBufferPointer());
  image->SetPixel(ToIndex({ 10, 21, 30 }), 0);
  WriteInputs(image, { { -10.2, -20.7, 30.0 }, { 0.4, -5.0, 5.0 }, { -100.0, 0.0, 0.0 } }, { 0, 1, 2, 0 });

  const RunResult r = RunLurrel(Arguments({ "--saveCorrIm", Path("corr.nrrd") }));
  ASSERT_EQ(0, r.status) << Report(r);
  EXPECT_EQ(ComputationLines(2) + "Writing " + Path("corr.nrrd") + " ...\nWriting " + Path("out.nrrd") + " ...\n",
            r.out);
  EXPECT_EQ("Warning: 1 of the 4 listed vertices lie outside the image; they were skipped.\n", r.err);

  const auto marked = NonZeroVoxels(fixtures::ReadLabelImage(Path("corr.nrrd")));
  EXPECT_EQ((std::vector<Index3>{ { 0, 5, 5 }, { 10, 21, 30 } }), marked);
  EXPECT_EQ(Voxels(expected), Voxels(fixtures::ReadLabelImage(Path("out.nrrd"))));
}

TEST_F(LurrelProgram, AVertexMarksTheVoxelThatHoldsItAndOneBeyondEitherEdgeIsSkipped)
{
  // Continuous indices along one axis of a 24^3 image whose voxels span -0.5
  // to 23.5, the other two axes at the centre; spacings and origin are
  // binary fractions, so that the faces at -0.5 and 23.5 are met exactly. The
  // image is all ones, so the run always writes (the outer shell is cleared)
  // and the correction image shows what was marked.
  const fixtures::Geometry geometry{ { { 0.5, 2.0, 1.25 } },
                                     { { -3.0, 7.0, 2.5 } },
                                     { { 1, 0, 0, 0, 1, 0, 0, 0, 1 } } };
  auto                     image = fixtures::MakeImage({ { 24, 24, 24 } }, geometry);
  image->FillBuffer(1);
  const struct
  {
    double index;
    long   voxel; // -1: outside the image
  } cases[] = {
    { -1.2, -1 }, { -0.7, -1 }, { -0.5, 0 },  { -0.4, 0 },  { 0.49, 0 },
    { 22.5, 23 }, { 23.4, 23 }, { 23.5, -1 }, { 23.6, -1 },
  };
  for (int axis = 0; axis < 3; ++axis)
  {
    for (const auto & c : cases)
    {
      SCOPED_TRACE("axis " + std::to_string(axis) + ", index " + std::to_string(c.index));
      Point3 continuous{ { 12.0, 12.0, 12.0 } };
      continuous[static_cast<std::size_t>(axis)] = c.index;
      WriteInputs(image, { VertexAt(image, continuous) }, { 0 });

      const RunResult r = RunLurrel(Arguments({ "--saveCorrIm", Path("corr.nrrd") }));
      ASSERT_EQ(0, r.status) << Report(r);
      std::vector<Index3> marked;
      if (c.voxel >= 0)
      {
        Index3 voxel{ { 12, 12, 12 } };
        voxel[static_cast<std::size_t>(axis)] = c.voxel;
        marked.push_back(voxel);
      }
      EXPECT_EQ(marked, NonZeroVoxels(fixtures::ReadLabelImage(Path("corr.nrrd"))));
      EXPECT_EQ(c.voxel >= 0 ? "" : "Warning: 1 of the 1 listed vertices lie outside the image; they were skipped.\n",
                r.err);
    }
  }
}

TEST_F(LurrelProgram, AnIndexWrittenWithAPlusSignNamesThatVertex)
{
  // Vertex v lies over voxel (5 + v, 9, 9) of the box; the list names vertex
  // 12 as "+12", over the hole at (17, 9, 9): that voxel alone is marked, and
  // filled.
  std::vector<Point3> vertices;
  for (int v = 0; v <= 12; ++v)
    vertices.push_back({ -5.0 - v, -9.0, 9.0 });
  WriteInputs(BoxWithHoles({ { 17, 9, 9 } }), vertices, {});
  fixtures::WriteFile(Path("bad.txt"), "NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE=Scalar\n+12\n");

  const RunResult r = RunLurrel(Arguments({ "--saveCorrIm", Path("corr.nrrd") }));
  ASSERT_EQ(0, r.status) << Report(r);
  EXPECT_EQ((std::vector<Index3>{ { 17, 9, 9 } }), NonZeroVoxels(fixtures::ReadLabelImage(Path("corr.nrrd"))));
  EXPECT_EQ(Voxels(BoxWithHoles({})), Voxels(fixtures::ReadLabelImage(Path("out.nrrd"))));
}

TEST_F(LurrelProgram, TheFirstPassDecidesEveryMarkedVoxelFromTheInput)
{
  // Two marked voxels side by side, A = (2, 2, 2) holding 0 and B = (3, 2, 2)
  // holding 1, A first in region order. Of their neighbours, nine ones lie
  // next to both, four next to A alone (plane x = 1) and three next to B
  // alone (plane x = 4). From the input, A sees B and 13 more ones (14: it
  // becomes 1) and B sees 12 ones (it becomes 0); the second pass then finds
  // 13 around each and changes nothing. A first pass that read its own
  // writes would show B the new A (13: B stays 1) and settle there.
  const std::vector<Index3> nextToBoth = { { 2, 1, 1 }, { 3, 1, 1 }, { 2, 2, 1 }, { 3, 2, 1 }, { 2, 3, 1 },
                                           { 3, 3, 1 }, { 2, 1, 2 }, { 3, 1, 2 }, { 2, 3, 2 } };
  const std::vector<Index3> nextToA = { { 1, 1, 1 }, { 1, 2, 1 }, { 1, 3, 1 }, { 1, 1, 2 } };
  const std::vector<Index3> nextToB = { { 4, 1, 1 }, { 4, 2, 1 }, { 4, 3, 1 } };
  std::vector<Index3>       ones = nextToBoth;
  ones.insert(ones.end(), nextToA.begin(), nextToA.end());
  ones.insert(ones.end(), nextToB.begin(), nextToB.end());
  auto image = fixtures::MakeImage({ { 6, 5, 5 } });
  for (const Index3 & voxel : ones)
    image->SetPixel(ToIndex(voxel), 1);
  image->SetPixel(ToIndex({ 3, 2, 2 }), 1);
  WriteInputs(image, { { -2.0, -2.0, 2.0 }, { -3.0, -2.0, 2.0 } }, { 0, 1 });

  const RunResult r = RunLurrel(Arguments({ "--noConnEnforcement" }));
  ASSERT_EQ(0, r.status) << Report(r);
  auto expected = fixtures::MakeImage({ { 6, 5, 5 } });
  for (const Index3 & voxel : ones)
    expected->SetPixel(ToIndex(voxel), 1);
  expected->SetPixel(ToIndex({ 2, 2, 2 }), 1);
  ASSERT_TRUE(FileExists(Path("out.nrrd"))) << Report(r);
  EXPECT_EQ(NonZeroVoxels(expected), NonZeroVoxels(fixtures::ReadLabelImage(Path("out.nrrd"))));
}

TEST_F(LurrelProgram, ABridgeAloneIsAModificationAndIsWritten)
{
  // Ones at (2, 2, 2) and (3, 3, 2) touch along an edge; connectivity
  // enforcement bridges them at (3, 2, 2). No voxel is voted: the list is
  // empty, or marks a background voxel that stays 0.
  auto image = fixtures::MakeImage({ { 6, 6, 6 } });
  image->SetPixel(ToIndex({ 2, 2, 2 }), 1);
  image->SetPixel(ToIndex({ 3, 3, 2 }), 1);
  auto expected = fixtures::MakeImage({ { 6, 6, 6 } });
  for (const Index3 & voxel : { Index3{ 2, 2, 2 }, Index3{ 3, 3, 2 }, Index3{ 3, 2, 2 } })
    expected->SetPixel(ToIndex(voxel), 1);
  const std::vector<int> lists[] = { {}, { 0 } };
  for (const std::vector<int> & list : lists)
  {
    SCOPED_TRACE(list.empty() ? "empty list" : "a background voxel marked");
    std::remove(Path("out.nrrd").c_str());
    WriteInputs(image, { { -4.0, -4.0, 4.0 } }, list);
    const RunResult r = RunLurrel(Arguments());
    ASSERT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(std::string::npos, r.out.find("No modification")) << Report(r);
    ASSERT_TRUE(FileExists(Path("out.nrrd"))) << Report(r);
    EXPECT_EQ(NonZeroVoxels(expected), NonZeroVoxels(fixtures::ReadLabelImage(Path("out.nrrd"))));
  }
}

TEST_F(LurrelProgram, WritesOnlyAChangedImage)
{
  // An empty list votes nothing; connectivity enforcement alone decides.
  struct Case
  {
    const char *             name;
    bool                     touchesBorder;
    std::vector<std::string> options;
    bool                     written;
  };
  const Case cases[] = {
    { "inner box", false, {}, false },
    { "inner box, correction image asked for", false, { "--saveCorrIm", "corr.nrrd" }, false },
    { "box on the border", true, {}, true },
    { "box on the border, no enforcement", true, { "--noConnEnforcement" }, false },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    auto image = BoxWithHoles({});
    if (c.touchesBorder)
      image->SetPixel(ToIndex({ 0, 10, 10 }), 1);
    WriteInputs(image, { { 0, 0, 0 } }, {});
    std::vector<std::string> options = c.options;
    for (std::string & option : options)
      if (option == "corr.nrrd")
        option = Path(option);
    const RunResult r = RunLurrel(Arguments(options));
    ASSERT_EQ(0, r.status) << Report(r);
    const bool enforcement = c.options.empty() || c.options[0] != "--noConnEnforcement";
    EXPECT_EQ(ComputationLines(1, false, enforcement) +
                (c.written ? "Writing " + Path("out.nrrd") + " ...\n" : std::string("No modification ...\n")),
              r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.written, FileExists(Path("out.nrrd")));
    EXPECT_FALSE(FileExists(Path("corr.nrrd")));
    std::remove(Path("out.nrrd").c_str());
  }
}

TEST_F(LurrelProgram, AVoxelVotedAwayAndBridgedBackIsNoModification)
{
  // (3, 2, 3) joins (2, 2, 3) and (3, 3, 3) by faces; voted away, it leaves
  // them touching along an edge, and connectivity enforcement bridges them
  // through it again, from (2, 2, 3), visited first: the input comes back.
  auto image = fixtures::MakeImage({ { 7, 7, 7 } });
  for (const Index3 & voxel : { Index3{ 2, 2, 3 }, Index3{ 3, 2, 3 }, Index3{ 3, 3, 3 } })
    image->SetPixel(ToIndex(voxel), 1);
  WriteInputs(image, { { -3.0, -2.0, 3.0 } }, { 0 });
  for (const bool enforcement : { true, false })
  {
    SCOPED_TRACE(enforcement ? "with enforcement" : "--noConnEnforcement");
    const RunResult r = RunLurrel(
      Arguments(enforcement ? std::vector<std::string>{} : std::vector<std::string>{ "--noConnEnforcement" }));
    ASSERT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(ComputationLines(2, false, enforcement) +
                (enforcement ? std::string("No modification ...\n") : "Writing " + Path("out.nrrd") + " ...\n"),
              r.out);
    EXPECT_EQ(!enforcement, FileExists(Path("out.nrrd")));
  }
  auto expected = fixtures::MakeImage({ { 7, 7, 7 } });
  for (const Index3 & voxel : { Index3{ 2, 2, 3 }, Index3{ 3, 3, 3 } })
    expected->SetPixel(ToIndex(voxel), 1);
  EXPECT_EQ(Voxels(expected), Voxels(fixtures::ReadLabelImage(Path("out.nrrd"))));
}

TEST_F(LurrelProgram, MissingCorrectionImageNameCountsOnlyWhenTheOutputChanged)
{
  for (const bool changed : { true, false })
  {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    WriteInputs(changed ? BoxWithHoles({ { 9, 9, 9 } }) : BoxWithHoles({}), { { -9.0, -9.0, 9.0 } }, { 0 });
    const RunResult r = RunLurrel(Arguments({ "--saveCorrImage" }));
    if (changed)
    {
      EXPECT_EQ(255, r.status) << Report(r);
      EXPECT_EQ(ComputationLines(2), r.out);
      EXPECT_EQ("Error: ipGetArgument: argument value of option \"--saveCorrImage\" is missing!\n", r.err);
    }
    else
    {
      EXPECT_EQ(0, r.status) << Report(r);
      EXPECT_EQ(ComputationLines(1) + "No modification ...\n", r.out);
      EXPECT_EQ("", r.err);
    }
    EXPECT_FALSE(FileExists(Path("out.nrrd")));
  }
}

TEST_F(LurrelProgram, ObliqueInputKeepsItsGeometryAndMapsVerticesThroughIt)
{
  // The vertex sits 0.3 voxel off the centre of voxel (12, 7, 9) along each
  // grid axis; read through the direction it marks that voxel and no other.
  const fixtures::Geometry oblique = fixtures::ObliqueGeometry();
  for (const char * extension : { ".nii.gz", ".nrrd" })
  {
    SCOPED_TRACE(extension);
    const std::string in = Path(std::string("oblique_in") + extension);
    const std::string out = Path(std::string("oblique_out") + extension);
    const std::string corr = Path(std::string("oblique_corr") + extension);
    auto              image = BoxWithHoles({ { 12, 7, 9 } }, oblique);
    fixtures::WriteLabelImage(image, in);
    WriteVertices(Path("mesh.vtk"), { VertexAt(image, { 12.3, 6.7, 9.3 }) });
    WriteBadVertexList(Path("bad.txt"), { 0 });

    const RunResult r =
      RunLurrel({ in, Path("mesh.vtk"), Path("bad.txt"), out, "--noConnEnforcement", "--saveCorrIm", corr });
    ASSERT_EQ(0, r.status) << Report(r);
    auto input = fixtures::ReadLabelImage(in);
    for (const std::string & written : { out, corr })
    {
      SCOPED_TRACE(written);
      auto output = fixtures::ReadLabelImage(written);
      EXPECT_EQ(input->GetLargestPossibleRegion(), output->GetLargestPossibleRegion());
      for (unsigned a = 0; a < 3; ++a)
      {
        EXPECT_NEAR(input->GetSpacing()[a], output->GetSpacing()[a], 1e-9);
        EXPECT_NEAR(input->GetOrigin()[a], output->GetOrigin()[a], 1e-9);
        for (unsigned b = 0; b < 3; ++b)
          EXPECT_NEAR(input->GetDirection()[a][b], output->GetDirection()[a][b], 1e-9);
      }
    }
    EXPECT_EQ((std::vector<Index3>{ { 12, 7, 9 } }), NonZeroVoxels(fixtures::ReadLabelImage(corr)));
    EXPECT_EQ(Voxels(BoxWithHoles({})), Voxels(fixtures::ReadLabelImage(out)));
  }
}

TEST_F(LurrelProgram, VotingThatCyclesStopsAtThePassLimit)
{
  // Voxels of 65534 and 65535 make the neighbour sums wrap around, so that
  // the two marked corner voxels (0, 0, 0) and (0, 2, 2) switch each other on
  // and off for ever. Two marked voxels allow 39 * 2 + 2 = 80 passes; the
  // cycle takes two, so the 80th pass leaves the input as it was.
  const unsigned short values[27] = { 0, 0,     1,     0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 65534,
                                      1, 65535, 65534, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1 };
  auto                 image = fixtures::MakeImage({ { 3, 3, 3 } });
  std::copy_n(values, 27, image->GetBufferPointer());
  WriteInputs(image, { { -0.0, -0.0, 0.0 }, { -0.0, -2.0, 2.0 } }, { 0, 1 });

  const RunResult r = RunLurrel(Arguments({ "--noConnEnforcement" }));
  ASSERT_EQ(0, r.status) << Report(r);
  EXPECT_EQ(ComputationLines(80, false, false) + "No modification ...\n", r.out);
  EXPECT_EQ("Warning: the voting still changed voxels after 80 passes and was stopped there; the image of the last "
            "pass is kept.\n",
            r.err);
}

// ---------------------------------------------------------------------------
// Inputs that cannot serve

TEST_F(LurrelProgram, DamagedInputsEndTheRunBeforeAnythingIsWritten)
{
  const std::string vertices = "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\n"
                               "POINTS 3 float\n1 1 1 2 2 2 3 3 3\nPOLYGONS 1 4\n3 0 1 2\n";
  const std::string header = "NUMBER_OF_POINTS=";
  struct Case
  {
    const char * name;
    const char * mesh;     // file name within the test's folder
    std::string  meshText; // written unless empty
    std::string  listText; // written unless empty
    int          status;
    const char * lastLine; // the last progress line
    const char * message;  // found in standard error
  };
  const Case cases[] = {
    { "unknown mesh extension",
      "mesh.stl",
      vertices,
      header + "1\nDIMENSION=1\nTYPE=Scalar\n0\n",
      255,
      "Reading mesh...",
      "does not end in" },
    { "missing mesh",
      "none.vtk",
      "",
      header + "1\nDIMENSION=1\nTYPE=Scalar\n0\n",
      255,
      "Reading mesh...",
      "cannot read mesh file" },
    { "truncated mesh",
      "mesh.vtk",
      "# vtk DataFile Version 3.0\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n1 1 1 2 2",
      header + "1\nDIMENSION=1\nTYPE=Scalar\n0\n",
      255,
      "Reading mesh...",
      "cannot read mesh file" },
    { "mesh count the file cannot hold",
      "mesh.vtk",
      "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\nPOINTS 2000000000 float\n1 1 1\n",
      header + "1\nDIMENSION=1\nTYPE=Scalar\n0\n",
      255,
      "Reading mesh...",
      "the file ends inside the points" },
    { "missing list", "mesh.vtk", vertices, "", 255, "Reading text file...", "cannot read bad-vertex list file" },
    { "truncated list",
      "mesh.vtk",
      vertices,
      header + "3\nDIMENSION=1\nTYPE=Scalar\n0\n1\n",
      255,
      "Reading text file...",
      "cannot read bad-vertex list file" },
    { "list count the file cannot hold",
      "mesh.vtk",
      vertices,
      header + "2000000000\nDIMENSION=1\nTYPE=Scalar\n0\n",
      255,
      "Reading text file...",
      "cannot read bad-vertex list file" },
    { "index that is not an integer",
      "mesh.vtk",
      vertices,
      header + "1\nDIMENSION=1\nTYPE=Scalar\n1.5\n",
      255,
      "Reading text file...",
      "\"1.5\" is not an integer" },
    { "index past the last vertex",
      "mesh.vtk",
      vertices,
      header + "2\nDIMENSION=1\nTYPE=Scalar\n0\n3\n",
      255,
      "Reading text file...",
      "names vertex 3 (entry 1), but the mesh has 3 vertices" },
    { "negative index",
      "mesh.vtk",
      vertices,
      header + "1\nDIMENSION=1\nTYPE=Scalar\n-1\n",
      255,
      "Reading text file...",
      "names vertex -1 (entry 0)" },
  };
  fixtures::WriteLabelImage(BoxWithHoles({ { 9, 9, 9 } }), Path("in.nrrd"));
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    std::remove(Path(c.mesh).c_str());
    std::remove(Path("bad.txt").c_str());
    if (!c.meshText.empty())
      fixtures::WriteFile(Path(c.mesh), c.meshText);
    if (!c.listText.empty())
      fixtures::WriteFile(Path("bad.txt"), c.listText);
    const RunResult r = RunLurrel(
      { Path("in.nrrd"), Path(c.mesh), Path("bad.txt"), Path("out.nrrd"), "--saveCorrIm", Path("corr.nrrd") });
    EXPECT_EQ(c.status, r.status) << Report(r);
    EXPECT_EQ(c.lastLine, r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1, std::string(c.lastLine).size()))
      << Report(r);
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << Report(r);
    EXPECT_FALSE(FileExists(Path("out.nrrd")));
    EXPECT_FALSE(FileExists(Path("corr.nrrd")));
  }
}

TEST_F(LurrelProgram, ImageFilesThatFailEndWithStatusOne)
{
  WriteInputs(BoxWithHoles({ { 9, 9, 9 } }), { { -9.0, -9.0, 9.0 } }, { 0 });
  // The same vertex over a box without the hole changes nothing.
  fixtures::WriteLabelImage(BoxWithHoles({}), Path("whole.nrrd"));
  fixtures::WriteFile(Path("garbage.nrrd"), "this is not an image\n");
  struct Case
  {
    const char *             name;
    std::string              input;
    std::string              output;
    std::string              out;
    std::vector<std::string> options = {};
  };
  const Case cases[] = {
    { "missing input", Path("missing.nrrd"), Path("out.nrrd"), "Reading image...\n" },
    { "damaged input", Path("garbage.nrrd"), Path("out.nrrd"), "Reading image...\n" },
    // Refused before the work, with the message of a failed write.
    { "output in a missing folder (NIfTI)", Path("in.nrrd"), Path("no/such/out.nii"), "" },
    { "output in a missing folder (NRRD)", Path("in.nrrd"), Path("no/such/out.nrrd"), "" },
    { "correction image in a missing folder",
      Path("in.nrrd"),
      Path("out.nrrd"),
      "",
      { "--saveCorrIm", Path("no/such/corr.nrrd") } },
    // Also when the run would end with "No modification ..." and write nothing.
    { "correction image in a missing folder, nothing to modify",
      Path("whole.nrrd"),
      Path("out.nrrd"),
      "",
      { "--saveCorrIm", Path("no/such/corr.nii") } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{ c.input, Path("mesh.vtk"), Path("bad.txt"), c.output };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult r = RunLurrel(arguments);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(0u, r.err.rfind("Exception object caught!\n", 0)) << Report(r);
    EXPECT_FALSE(FileExists(c.output));
  }
}

TEST_F(LurrelProgram, CorrectionImageThatCannotBeWrittenEndsWithStatusOneAndNoOutput)
{
  // The output changes (the hole is filled), so both images are due.
  WriteInputs(BoxWithHoles({ { 9, 9, 9 } }), { { -9.0, -9.0, 9.0 } }, { 0 });
  fixtures::WriteFile(Path("file"), "a file, not a folder\n");
  for (const std::string & correction :
       { Path("no/such/corr.nii"), Path("no/such/corr.nrrd"), Path("file/corr.nii.gz") })
  {
    SCOPED_TRACE(correction);
    std::remove(Path("out.nrrd").c_str());
    const RunResult r = RunLurrel(Arguments({ "--saveCorrIm", correction }));
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ(0u, r.err.rfind("Exception object caught!\n", 0)) << Report(r);
    EXPECT_FALSE(FileExists(Path("out.nrrd"))) << Report(r);
    EXPECT_FALSE(FileExists(correction));
  }
}

// Both images or neither: a write of either that fails part-way (a file-size
// limit as "ulimit -f" sets it: the uncompressed image is larger than the
// limit, the compressed one much smaller) leaves both names as they were.
TEST_F(LurrelProgram, TheOutputAndTheCorrectionImageAreWrittenBothOrNeither)
{
  WriteInputs(BoxWithHoles({ { 9, 9, 9 } }), { { -9.0, -9.0, 9.0 } }, { 0 });
  const struct
  {
    const char * name;
    std::string  output;
    std::string  correction;
  } cases[] = {
    { "the output's write fails", Path("out.nii"), Path("corr.nii.gz") },
    { "the correction image's write fails", Path("out.nii.gz"), Path("corr.nii") },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    fixtures::WriteFile(c.output, "the earlier output\n");
    fixtures::WriteFile(c.correction, "the earlier correction image\n");
    const std::vector<std::string> arguments{ Path("in.nrrd"), Path("mesh.vtk"), Path("bad.txt"),
                                              c.output,        "--saveCorrIm",   c.correction };
    fixtures::RunOptions           limited;
    limited.fileSizeLimit = 8000;
    limited.keepFileSizeSignal = true;
    RunResult r = RunLurrel(arguments, limited);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_NE(std::string::npos, r.err.find("Exception object caught!\n")) << Report(r);
    EXPECT_EQ(fixtures::ReadFile(c.output), "the earlier output\n");
    EXPECT_EQ(fixtures::ReadFile(c.correction), "the earlier correction image\n");
    for (const std::string & name : fixtures::FolderEntries(m_Directory))
      EXPECT_NE(name[0], '.') << name;

    // Without the limit both are written.
    r = RunLurrel(arguments);
    EXPECT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(1u, NonZeroVoxels(fixtures::ReadLabelImage(c.correction)).size());
    EXPECT_EQ(1, fixtures::ReadLabelImage(c.output)->GetPixel(ToIndex({ 9, 9, 9 })));
  }
}
} // namespace
