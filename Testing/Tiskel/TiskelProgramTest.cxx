// Runs the built Tiskel as a user would and checks its label maps voxel for
// voxel against an independent computation of what the tool promises:
//
//   white matter W = X plus enclosed(X), X = (W0 or A) without R and E
//   grey matter  G = (G0 or R) without E
//   new grey     N = enclosed(W or G) without C0
//   final label: 1 on W; else 2 on G or N; else 3 on C0 without E; else 0
//
// where A is the absolute white-matter mask (grown by the 19-voxel ball
// unless --noDilation), R the remove-grey-matter mask, E the exclusion mask,
// and enclosed(X) the background voxels of X outside its largest
// face-connected background region.
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace
{
using fixtures::LabelImage;
using fixtures::RunProgram;
using fixtures::RunResult;

// TISKEL_EXE names the built program and is set when the tests are built.
const std::string Tiskel = TISKEL_EXE;

RunResult
RunTiskel(const std::vector<std::string> & arguments)
{
  // The program path becomes argv[0], ahead of the test's arguments.
  std::vector<std::string> argv{ Tiskel };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

using fixtures::Report;

// Each line followed by a line end.
std::string
Lines(const std::vector<std::string> & lines)
{
  std::string text;
  for (const std::string & line : lines)
    text += line + "\n";
  return text;
}

using Index3 = std::array<long, 3>;

LabelImage::IndexType
ToIndex(const Index3 & i)
{
  LabelImage::IndexType index;
  index[0] = i[0];
  index[1] = i[1];
  index[2] = i[2];
  return index;
}

// Paints the box [lo, hi] (inclusive) with value.
void
PaintBox(LabelImage * image, const Index3 & lo, const Index3 & hi, unsigned short value)
{
  // The box is inclusive on both ends. A later box overwrites an earlier one, so painting from the
  // outside inwards builds nested shells.
  for (long z = lo[2]; z <= hi[2]; ++z)
    for (long y = lo[1]; y <= hi[1]; ++y)
      for (long x = lo[0]; x <= hi[0]; ++x)
        image->SetPixel(ToIndex({ x, y, z }), value);
}

std::vector<unsigned short>
Voxels(const LabelImage * image)
{
  const unsigned short * begin = image->GetBufferPointer();
  return std::vector<unsigned short>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

// Spacing, origin and direction, up to what a round trip through a file
// changes.
void
ExpectSameGeometry(const LabelImage * expected, const LabelImage * actual)
{
  // Checks all 3 spacings, all 3 origin coordinates and all 9 direction entries, each to within
  // 1e-6.
  for (unsigned a = 0; a < 3; ++a)
  {
    EXPECT_NEAR(expected->GetSpacing()[a], actual->GetSpacing()[a], 1e-6);
    EXPECT_NEAR(expected->GetOrigin()[a], actual->GetOrigin()[a], 1e-6);
    for (unsigned b = 0; b < 3; ++b)
      EXPECT_NEAR(expected->GetDirection()[a][b], actual->GetDirection()[a][b], 1e-6);
  }
}

// ---------------------------------------------------------------------------
// The independent computation, on voxel sets in x-fastest order.

using VoxelSet = std::vector<bool>;

struct Grid
{
  // Voxel (x, y, z) sits at x + nx * (y + ny * z) in every voxel set.
  long nx, ny, nz;
  long
  Count() const
  {
    return nx * ny * nz;
  }
};

Grid
GridOf(const LabelImage * image)
{
  const auto size = image->GetBufferedRegion().GetSize();
  return { long(size[0]), long(size[1]), long(size[2]) };
}

VoxelSet
Equal(const std::vector<unsigned short> & voxels, unsigned short value)
{
  // The result is true exactly where the voxel equals value, so a mask voxel of 255 is false when
  // value is 1.
  VoxelSet set(voxels.size());
  for (size_t i = 0; i < voxels.size(); ++i)
    set[i] = voxels[i] == value;
  return set;
}

// The background voxels of x outside its largest face-connected background
// region; of regions of equal size the one reached first in voxel order
// counts as the largest.
VoxelSet
Enclosed(const VoxelSet & x, const Grid & g)
{
  // Region ids are handed out in the order each region's first voxel is reached; -1 marks a
  // foreground or unvisited voxel.
  std::vector<long> region(x.size(), -1);
  std::vector<long> sizes;
  for (long start = 0; start < g.Count(); ++start)
  {
    // Foreground voxels and voxels already in a region are skipped, so each background voxel
    // starts at most one flood.
    if (x[start] || region[start] >= 0)
      continue;
    const long       id = long(sizes.size());
    long             size = 0;
    std::deque<long> queue{ start };
    // A voxel is labelled when it is queued rather than when it is taken out, so no voxel is
    // queued twice.
    region[start] = id;
    while (!queue.empty())
    {
      const long v = queue.front();
      queue.pop_front();
      ++size;
      // Turns the flat index back into x, y and z.
      const long vx = v % g.nx, vy = (v / g.nx) % g.ny, vz = v / (g.nx * g.ny);
      const long neighbours[6][3] = { { vx - 1, vy, vz }, { vx + 1, vy, vz }, { vx, vy - 1, vz },
                                      { vx, vy + 1, vz }, { vx, vy, vz - 1 }, { vx, vy, vz + 1 } };
      for (const auto & n : neighbours)
      {
        // The border is not special. The outer background counts only by size, so an inner cavity
        // larger than the outside would be kept as background.
        if (n[0] < 0 || n[1] < 0 || n[2] < 0 || n[0] >= g.nx || n[1] >= g.ny || n[2] >= g.nz)
          continue;
        const long w = n[0] + g.nx * (n[1] + g.ny * n[2]);
        if (!x[w] && region[w] < 0)
        {
          region[w] = id;
          queue.push_back(w);
        }
      }
    }
    sizes.push_back(size);
  }
  long largest = -1;
  for (long id = 0; id < long(sizes.size()); ++id)
    if (largest < 0 || sizes[id] > sizes[largest])
      largest = id;
  VoxelSet enclosed(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    enclosed[i] = !x[i] && region[i] != largest;
  return enclosed;
}

// Every voxel within one step along at most two axes of a voxel of a.
VoxelSet
DilatedByBall(const VoxelSet & a, const Grid & g)
{
  VoxelSet out(a.size());
  for (long z = 0; z < g.nz; ++z)
    for (long y = 0; y < g.ny; ++y)
      for (long x = 0; x < g.nx; ++x)
      {
        // Only set voxels spread. Each one marks itself and its 18 in-image neighbours, skipping
        // the corners where all three offsets are nonzero.
        if (!a[x + g.nx * (y + g.ny * z)])
          continue;
        for (long dz = -1; dz <= 1; ++dz)
          for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx)
            {
              const long X = x + dx, Y = y + dy, Z = z + dz;
              if (std::abs(dx) + std::abs(dy) + std::abs(dz) > 2 || X < 0 || Y < 0 || Z < 0 || X >= g.nx || Y >= g.ny ||
                  Z >= g.nz)
                continue;
              out[X + g.nx * (Y + g.ny * Z)] = true;
            }
      }
  return out;
}

struct Inputs
{
  LabelImage::Pointer labels, absoluteWM, removeGM, exclusion;
  // These codes match the tool's default labels 1, 2 and 3, as shown by --help.
  unsigned short      wm = 1, gm = 2, csf = 3;
};

std::vector<unsigned short>
ExpectedLabels(const Inputs & in, bool dilation)
{
  const Grid g = GridOf(in.labels);
  const auto labels = Voxels(in.labels);
  const auto w0 = Equal(labels, in.wm), g0 = Equal(labels, in.gm), c0 = Equal(labels, in.csf);
  // Only mask voxels equal to exactly 1 count, for all three masks.
  VoxelSet   a = Equal(Voxels(in.absoluteWM), 1);
  const auto r = Equal(Voxels(in.removeGM), 1), e = Equal(Voxels(in.exclusion), 1);
  if (dilation)
    a = DilatedByBall(a, g);

  VoxelSet x(w0.size()), grey(w0.size()), tissue(w0.size());
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = (w0[i] || a[i]) && !r[i] && !e[i];
  const VoxelSet enclosedWhite = Enclosed(x, g);
  VoxelSet       white(x.size());
  for (size_t i = 0; i < x.size(); ++i)
  {
    // White matter is X plus the holes X encloses. So a removed region that X surrounds is filled
    // back.
    white[i] = x[i] || enclosedWhite[i];
    // Grey matter may overlap white matter here. The final priority below lets white matter win.
    grey[i] = (g0[i] || r[i]) && !e[i];
    tissue[i] = white[i] || grey[i];
  }
  const VoxelSet enclosedTissue = Enclosed(tissue, g);

  std::vector<unsigned short> expected(x.size());
  for (size_t i = 0; i < x.size(); ++i)
  {
    // Enclosed CSF stays CSF rather than becoming new grey matter.
    const bool newGrey = enclosedTissue[i] && !c0[i];
    // The checks run in order: white, then grey or new grey, then CSF not under the exclusion
    // mask, then 0. The output always uses 1, 2 and 3 whatever the input codes were.
    expected[i] = white[i] ? 1 : (grey[i] || newGrey) ? 2 : (c0[i] && !e[i]) ? 3 : 0;
  }
  return expected;
}

// The first voxels where two label maps differ, as "(x, y, z): a, not e".
std::string
Differences(const std::vector<unsigned short> & expected, const std::vector<unsigned short> & actual, const Grid & g)
{
  // At most 10 differing voxels are listed, with coordinates decoded x fastest and the program's
  // value first.
  std::string text;
  int         listed = 0;
  for (long i = 0; i < g.Count() && i < long(expected.size()) && i < long(actual.size()) && listed < 10; ++i)
  {
    if (expected[i] == actual[i])
      continue;
    text += "(" + std::to_string(i % g.nx) + ", " + std::to_string((i / g.nx) % g.ny) + ", " +
            std::to_string(i / (g.nx * g.ny)) + "): " + std::to_string(actual[i]) + ", not " +
            std::to_string(expected[i]) + "\n";
    ++listed;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Fixtures

// A 20^3 label map: a white-matter box in a grey-matter shell in a CSF
// shell, with a CSF cavity inside the white matter, and on the white
// matter's face a background pocket and a CSF pocket that white and grey
// matter enclose together. The masks add white matter in the grey matter,
// take white matter at the surface (open) and deep inside (enclosed), and
// exclude a column from the bottom into the white matter, a block of grey
// matter that white and grey matter enclose, and half of the enclosed CSF
// pocket.
Inputs
BoxesInShells()
{
  // The boxes are painted from the outside in: CSF on 1..18, grey matter on 3..16, white matter on
  // 5..14, and a CSF cavity on 8..9.
  Inputs in;
  in.labels = fixtures::MakeImage({ { 20, 20, 20 } });
  PaintBox(in.labels, { 1, 1, 1 }, { 18, 18, 18 }, 3);
  PaintBox(in.labels, { 3, 3, 3 }, { 16, 16, 16 }, 2);
  PaintBox(in.labels, { 5, 5, 5 }, { 14, 14, 14 }, 1);
  PaintBox(in.labels, { 8, 8, 8 }, { 9, 9, 9 }, 3);
  // The pocket spans x = 14, on the white matter's face, and x = 15, in the grey shell.
  PaintBox(in.labels, { 14, 9, 9 }, { 15, 10, 10 }, 0);
  PaintBox(in.labels, { 14, 13, 9 }, { 15, 13, 10 }, 3);

  in.absoluteWM = fixtures::MakeImage({ { 20, 20, 20 } });
  // (4,12,12) lies in the grey shell. Grown by the ball, it reaches (3,11,12) but not the corner
  // (3,11,11).
  in.absoluteWM->SetPixel(ToIndex({ 4, 12, 12 }), 1);
  in.removeGM = fixtures::MakeImage({ { 20, 20, 20 } });
  // This box covers the white matter's bottom layers z = 5..6, where grey matter lies just below.
  // It stays open and turns grey.
  PaintBox(in.removeGM, { 8, 8, 5 }, { 11, 11, 6 }, 1);
  // This box lies inside the white matter on every side, so the enclosed-hole rule fills it back
  // as white.
  PaintBox(in.removeGM, { 11, 6, 11 }, { 12, 7, 12 }, 1);
  in.exclusion = fixtures::MakeImage({ { 20, 20, 20 } });
  // The column runs from the image's bottom border at z = 0 up through CSF and grey matter into
  // white matter at z = 5..7.
  PaintBox(in.exclusion, { 12, 12, 0 }, { 13, 13, 7 }, 1);
  // This block of grey shell at x = 15 is excluded, but white and grey matter still enclose it, so
  // it comes back as new grey matter.
  PaintBox(in.exclusion, { 15, 5, 12 }, { 15, 6, 13 }, 1);
  PaintBox(in.exclusion, { 15, 13, 9 }, { 15, 13, 10 }, 1);
  return in;
}

// White matter everywhere but at the voxels with three odd coordinates:
// 48^3 background regions of one voxel each, more than a 16-bit label holds.
Inputs
PerforatedWhiteMatter()
{
  // Odd coordinates 1..95 give 48 per axis, so 110592 single-voxel regions. On the tie, the first
  // reached is (1,1,1), which stays background while all others are filled.
  Inputs in;
  in.labels = fixtures::MakeImage({ { 96, 96, 96 } });
  PaintBox(in.labels, { 0, 0, 0 }, { 95, 95, 95 }, 1);
  for (long z = 1; z < 96; z += 2)
    for (long y = 1; y < 96; y += 2)
      for (long x = 1; x < 96; x += 2)
        in.labels->SetPixel(ToIndex({ x, y, z }), 0);
  in.absoluteWM = fixtures::MakeImage({ { 96, 96, 96 } });
  in.removeGM = fixtures::MakeImage({ { 96, 96, 96 } });
  in.exclusion = fixtures::MakeImage({ { 96, 96, 96 } });
  return in;
}

// The same map with its labels 1, 2 and 3 coded wm, gm and csf, the
// background kept 0 (10/20/30 by default).
Inputs
Recoded(Inputs in, unsigned short wm = 10, unsigned short gm = 20, unsigned short csf = 30)
{
  // The copy is always 20^3, so this suits only 20^3 label maps such as BoxesInShells.
  auto copy = fixtures::MakeImage({ { 20, 20, 20 } });
  auto voxels = Voxels(in.labels);
  for (auto & v : voxels)
    v = v == 1 ? wm : v == 2 ? gm : v == 3 ? csf : v;
  std::copy(voxels.begin(), voxels.end(), copy->GetBufferPointer());
  in.labels = copy;
  in.wm = wm;
  in.gm = gm;
  in.csf = csf;
  return in;
}

Inputs
TissueFixture(unsigned n, const fixtures::Geometry & geometry)
{
  Inputs in;
  // The label map, the three masks and the geometry all come from the shared fixtures.
  in.labels = fixtures::TissueLabelMap(n, 4, geometry);
  in.absoluteWM = fixtures::TissueAbsoluteWMMask(n, geometry);
  in.removeGM = fixtures::TissueRemoveGMMask(n, geometry);
  in.exclusion = fixtures::TissueExclusionMask(n, geometry);
  return in;
}

class TiskelTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // Each test gets its own temporary directory, so output checks see only that test's files.
    m_Directory = fixtures::MakeTemporaryDirectory("Tiskel");
  }

  std::string
  Path(const std::string & name) const
  {
    return m_Directory + "/" + name;
  }

  // Writes the four inputs as <stem>_*.nrrd and returns the arguments that
  // name them, output label map last.
  std::vector<std::string>
  WriteInputs(const Inputs & in, const std::string & stem = "in")
  {
    // The three mask options and their paths come first, then the label map path. The caller
    // appends the output path, and the two positional arguments must come in that order.
    fixtures::WriteLabelImage(in.labels, Path(stem + "_labels.nrrd"));
    fixtures::WriteLabelImage(in.absoluteWM, Path(stem + "_absoluteWM.nrrd"));
    fixtures::WriteLabelImage(in.removeGM, Path(stem + "_removeGM.nrrd"));
    fixtures::WriteLabelImage(in.exclusion, Path(stem + "_exclusion.nrrd"));
    return { "--AbsoluteWMMaskImage",       Path(stem + "_absoluteWM.nrrd"), "--RemoveGMMaskImage",
             Path(stem + "_removeGM.nrrd"), "--ExclusionMaskImage",          Path(stem + "_exclusion.nrrd"),
             Path(stem + "_labels.nrrd") };
  }

  std::string m_Directory;
};

// ---------------------------------------------------------------------------
// Command line

TEST_F(TiskelTest, XmlPrintsTheDescriptionByteForByte)
{
  const std::string description = fixtures::ReadFile(TISKEL_XML);
  // This guards against comparing with the wrong file.
  ASSERT_NE(std::string::npos, description.find("combines additionnal images (AbsoluteWMmaskImage"));
  // Extra arguments after --xml, even an unknown option, change neither the output nor the status.
  for (const auto & arguments : std::vector<std::vector<std::string>>{ { "--xml" }, { "--xml", "a", "--bogus" } })
  {
    const RunResult r = RunTiskel(arguments);
    EXPECT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(description, r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST_F(TiskelTest, EchoListsEveryParameterBeforeTheRun)
{
  auto arguments = WriteInputs(BoxesInShells());
  arguments.insert(arguments.begin(),
                   { "--echo", "--WMLabel", "300", "--outputCSF", Path("csf.nrrd"), "--noDilation" });
  arguments.push_back(Path("out.nrrd"));
  const RunResult r = RunTiskel(arguments);
  EXPECT_EQ(0, r.status) << Report(r);
  // The parameters are listed in a fixed order with unset outputs empty, followed by the normal
  // progress lines. Without --debug there is no writing line.
  EXPECT_EQ(Lines({ "Command Line Arguments",
                    "    InputLabel: " + Path("in_labels.nrrd"),
                    "    OutputLabel: " + Path("out.nrrd"),
                    "    AbsoluteWMMaskImage: " + Path("in_absoluteWM.nrrd"),
                    "    RemoveGMMaskImage: " + Path("in_removeGM.nrrd"),
                    "    ExclusionMaskImage: " + Path("in_exclusion.nrrd"),
                    "    WMLabel: 300",
                    "    GMLabel: 2",
                    "    CSFLabel: 3",
                    "    OutputWM: ",
                    "    OutputGM: ",
                    "    OutputCSF: " + Path("csf.nrrd"),
                    "    NoDilation: 1",
                    "    Debug: 0",
                    "    echoSwitch: 1",
                    "    xmlSwitch: 0",
                    "    processInformationAddressString: 0",
                    "Reading input images...",
                    "Computation..." }),
            r.out);
}

TEST_F(TiskelTest, HelpShowsTheDescribedTexts)
{
  const RunResult r = RunTiskel({ "--help" });
  EXPECT_EQ(0, r.status) << Report(r);
  // Checks label defaults, option syntax and the credit line against the help text.
  for (const char * text : { "White matter label (default: 1)",
                             "Gray matter label (default: 2)",
                             "CSF matter label (default: 3)",
                             "Dilation of the absoluteWMMask image (default: 0)",
                             "Debug mode (default: 0)",
                             "--AbsoluteWMMaskImage <std::string>",
                             "--WMLabel <int>",
                             "Author(s): Claire Marchetti" })
  {
    EXPECT_NE(std::string::npos, r.out.find(text)) << text << "\n" << r.out;
  }
}

TEST_F(TiskelTest, LowerCaseMaskOptionsAreParseErrors)
{
  auto arguments = WriteInputs(BoxesInShells());
  arguments.push_back(Path("out.nrrd"));
  for (const char * option : { "--absoluteWMMaskImage", "--removeGMMaskImage", "--exclusionMaskImage" })
  {
    // Each lower-case variant of a mask option is an unknown option. It fails in parsing, with
    // nothing on standard output and no output file.
    SCOPED_TRACE(option);
    auto withLowerCase = arguments;
    withLowerCase.insert(withLowerCase.begin(), { option, Path("in_absoluteWM.nrrd") });
    const RunResult r = RunTiskel(withLowerCase);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_NE(std::string::npos, r.err.find("PARSE ERROR")) << Report(r);
    EXPECT_EQ("", r.out);
    EXPECT_FALSE(fixtures::FileExists(Path("out.nrrd")));
  }
}

// The label map holds 16-bit labels: a label it cannot hold is refused by its
// option before any image is read (65537 once acted as 1, -1 as 65535).
TEST_F(TiskelTest, LabelsTheLabelMapCannotHoldAreRefusedBeforeAnyImageIsRead)
{
  auto arguments = WriteInputs(BoxesInShells());
  arguments.push_back(Path("out.nrrd"));
  struct Case
  {
    std::vector<std::string> options;
    std::string              err; // the start of standard error
  };
  const auto refused = [](const std::string & option, const std::string & value)
  {
    // The message names the option and echoes the rejected text exactly as given.
    return "Error: " + option + " must be a label the 16-bit label map can hold, 0 to 65535, not " + value +
           "; nothing is written.\n";
  };
  // In the two-label case the GMLabel message is expected, although --CSFLabel comes first on the
  // command line and is also out of range.
  const Case cases[] = {
    { { "--WMLabel", "65536" }, refused("--WMLabel", "65536") },
    { { "--WMLabel", "65537" }, refused("--WMLabel", "65537") },
    { { "--GMLabel", "-1" }, refused("--GMLabel", "-1") },
    { { "--CSFLabel", "70000" }, refused("--CSFLabel", "70000") },
    { { "--CSFLabel", "-65535", "--GMLabel", "2147483647" }, refused("--GMLabel", "2147483647") },
    // Beyond the range of int the command line itself is refused.
    { { "--WMLabel", "4294967297" }, "PARSE ERROR: Argument: (--WMLabel)" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    auto withLabels = arguments;
    withLabels.insert(withLabels.begin(), c.options.begin(), c.options.end());
    const RunResult r = RunTiskel(withLabels);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("", r.out);
    // Position 0 means standard error starts with the expected text.
    EXPECT_EQ(0u, r.err.find(c.err)) << Report(r);
    EXPECT_FALSE(fixtures::FileExists(Path("out.nrrd")));
  }
}

// ---------------------------------------------------------------------------
// Inputs that cannot be used

TEST_F(TiskelTest, MissingMasksEndInTheReaderBeforeAnythingIsWritten)
{
  auto arguments = WriteInputs(BoxesInShells());
  struct Case
  {
    const char *             name;
    std::vector<std::string> arguments;
    std::string              out;
  };
  // Without --debug only the first progress line appears. With --debug each read is traced up to
  // the one that fails.
  const Case cases[] = {
    { "no mask options", { Path("in_labels.nrrd"), Path("out.nrrd") }, "Reading input images...\n" },
    { "a missing exclusion mask",
      { "--AbsoluteWMMaskImage",
        Path("in_absoluteWM.nrrd"),
        "--RemoveGMMaskImage",
        Path("in_removeGM.nrrd"),
        "--ExclusionMaskImage",
        Path("missing.nrrd"),
        "--debug",
        Path("in_labels.nrrd"),
        Path("out.nrrd") },
      Lines({ "Reading input images...",
              "\tReading image " + Path("in_labels.nrrd") + " ...",
              "\tReading image " + Path("in_absoluteWM.nrrd") + " ...",
              "\tReading image " + Path("in_removeGM.nrrd") + " ...",
              "\tReading image " + Path("missing.nrrd") + " ..." }) },
    { "a missing label map",
      { "--AbsoluteWMMaskImage", Path("in_absoluteWM.nrrd"), Path("x.nrrd"), Path("out.nrrd") },
      "Reading input images...\n" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    const RunResult r = RunTiskel(c.arguments);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(0u, r.err.find("Exception object caught!\n")) << Report(r);
    EXPECT_FALSE(fixtures::FileExists(Path("out.nrrd")));
  }
}

TEST_F(TiskelTest, MissingMaskOptionsAreNamedAfterTheLabelMapIsRead)
{
  // Only the files are needed here; each case builds its own arguments.
  WriteInputs(BoxesInShells());
  const std::vector<std::string> absolute = { "--AbsoluteWMMaskImage", Path("in_absoluteWM.nrrd") };
  const std::vector<std::string> remove = { "--RemoveGMMaskImage", Path("in_removeGM.nrrd") };
  const std::vector<std::string> exclusion = { "--ExclusionMaskImage", Path("in_exclusion.nrrd") };
  struct Case
  {
    const char *                          name;
    std::vector<std::vector<std::string>> masks;
    std::string                           labels;
    std::string                           message; // found in standard error
  };
  // The last case expects the missing label-map path itself as the message, so the missing mask is
  // never reported.
  const Case cases[] = {
    { "no absolute white-matter mask",
      { remove, exclusion },
      Path("in_labels.nrrd"),
      "Description: --AbsoluteWMMaskImage is required: " },
    { "no remove-grey-matter mask",
      { absolute, exclusion },
      Path("in_labels.nrrd"),
      "Description: --RemoveGMMaskImage is required: " },
    { "no exclusion mask",
      { absolute, remove },
      Path("in_labels.nrrd"),
      "Description: --ExclusionMaskImage is required: " },
    { "no mask",
      {},
      Path("in_labels.nrrd"),
      "Description: --AbsoluteWMMaskImage, --RemoveGMMaskImage and --ExclusionMaskImage are required: " },
    // The label map is read first: its failure is the one reported.
    { "no exclusion mask and no label map", { absolute, remove }, Path("missing.nrrd"), Path("missing.nrrd") },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments;
    for (const auto & mask : c.masks)
      arguments.insert(arguments.end(), mask.begin(), mask.end());
    arguments.push_back(c.labels);
    arguments.push_back(Path("out.nrrd"));
    const RunResult r = RunTiskel(arguments);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("Reading input images...\n", r.out);
    EXPECT_EQ(0u, r.err.find("Exception object caught!\n")) << Report(r);
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << Report(r);
    // The word "required" appears in standard error exactly when the expected message contains it.
    EXPECT_EQ(c.message.find("required") == std::string::npos, r.err.find("required") == std::string::npos)
      << Report(r);
    EXPECT_FALSE(fixtures::FileExists(Path("out.nrrd")));
  }
}

TEST_F(TiskelTest, MaskOffTheLabelMapsGridIsRefusedByName)
{
  const Inputs good = BoxesInShells();
  fixtures::WriteLabelImage(good.labels, Path("labels.nrrd"));
  fixtures::WriteLabelImage(good.absoluteWM, Path("mask.nrrd"));

  // Each geometry changes one property and leaves the rest at the fixture defaults.
  fixtures::Geometry moved, stretched, turned, nearlyMoved;
  moved.origin = { { 0.0, 0.0, 0.5 } };
  stretched.spacing = { { 1.0, 1.0, 1.1 } };
  turned.direction = { { 0, 1, 0, 1, 0, 0, 0, 0, 1 } };
  nearlyMoved.origin = { { 0.0, 0.0, 1e-9 } };
  struct Bad
  {
    const char *        name;
    LabelImage::Pointer image;
    const char *        difference;
  };
  // Each image differs from the label map in exactly one of size, origin, spacing or direction.
  const Bad bads[] = {
    { "smaller", fixtures::MakeImage({ { 20, 20, 19 } }), "size" },
    { "larger", fixtures::MakeImage({ { 21, 20, 20 } }), "size" },
    { "moved", fixtures::MakeImage({ { 20, 20, 20 } }, moved), "origin" },
    { "stretched", fixtures::MakeImage({ { 20, 20, 20 } }, stretched), "spacing" },
    { "turned", fixtures::MakeImage({ { 20, 20, 20 } }, turned), "direction" },
  };
  // Each difference once, each mask slot in turn.
  const char * const options[] = { "--AbsoluteWMMaskImage", "--RemoveGMMaskImage", "--ExclusionMaskImage" };
  // The slot cycles 0, 1, 2, 0, 1 over the five bad images, so every mask option is tested.
  int                slot = 0;
  for (const Bad & bad : bads)
  {
    const std::string badName = Path(std::string(bad.name) + ".nrrd");
    fixtures::WriteLabelImage(bad.image, badName);
    SCOPED_TRACE(std::string(bad.name) + " " + options[slot]);
    std::vector<std::string> arguments;
    for (int m = 0; m < 3; ++m)
    {
      arguments.push_back(options[m]);
      arguments.push_back(m == slot ? badName : Path("mask.nrrd"));
    }
    arguments.push_back(Path("labels.nrrd"));
    arguments.push_back(Path("out.nrrd"));
    const RunResult r = RunTiskel(arguments);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("Reading input images...\n", r.out);
    EXPECT_NE(std::string::npos, r.err.find(options[slot])) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(badName)) << r.err;
    // Standard error has a line that starts with two spaces and the name of the property that
    // differs.
    EXPECT_NE(std::string::npos, r.err.find(std::string("\n  ") + bad.difference + ": ")) << r.err;
    EXPECT_FALSE(fixtures::FileExists(Path("out.nrrd")));
    slot = (slot + 1) % 3;
  }

  // Within the library's tolerance the grids are one.
  fixtures::WriteLabelImage(fixtures::MakeImage({ { 20, 20, 20 } }, nearlyMoved), Path("nearly.nrrd"));
  // An origin 1e-9 away is accepted.
  const RunResult r = RunTiskel({ "--AbsoluteWMMaskImage",
                                  Path("nearly.nrrd"),
                                  "--RemoveGMMaskImage",
                                  Path("mask.nrrd"),
                                  "--ExclusionMaskImage",
                                  Path("mask.nrrd"),
                                  Path("labels.nrrd"),
                                  Path("out.nrrd") });
  EXPECT_EQ(0, r.status) << Report(r);

  // NIfTI keeps a grid in single precision (these origins come back some
  // 3e-6 mm away): a label map written as NIfTI and masks written as NRRD on
  // one oblique grid lie on one grid. A mask 3e-4 mm away lies on another,
  // and the numbers printed show the difference.
  fixtures::Geometry oblique = fixtures::ObliqueGeometry();
  oblique.origin = { { -100.3, 120.7, 30.1 } };
  fixtures::Geometry shifted = oblique;
  shifted.origin[0] -= 3e-4;
  Inputs obliqueInputs = BoxesInShells();
  for (LabelImage * image :
       { obliqueInputs.labels.GetPointer(), obliqueInputs.removeGM.GetPointer(), obliqueInputs.exclusion.GetPointer() })
    fixtures::SetGeometry(image, oblique);
  // The shifted mask is written first. The on-grid geometry is then restored, so WriteInputs
  // writes a matching mask.
  fixtures::SetGeometry(obliqueInputs.absoluteWM, shifted);
  fixtures::WriteLabelImage(obliqueInputs.absoluteWM, Path("shifted.nrrd"));
  fixtures::SetGeometry(obliqueInputs.absoluteWM, oblique);
  auto arguments = WriteInputs(obliqueInputs, "oblique");
  fixtures::WriteLabelImage(obliqueInputs.labels, Path("oblique_labels.nii.gz"));
  // The last element of WriteInputs' arguments is the label map path, so the label map is now read
  // from NIfTI.
  arguments.back() = Path("oblique_labels.nii.gz");
  arguments.push_back(Path("oblique_out.nii.gz"));
  const RunResult mixed = RunTiskel(arguments);
  EXPECT_EQ(0, mixed.status) << Report(mixed);
  // The geometry comparison runs only if the output was written; its absence already fails the
  // status check.
  if (fixtures::FileExists(Path("oblique_out.nii.gz")))
    ExpectSameGeometry(fixtures::ReadLabelImage(Path("oblique_labels.nii.gz")),
                       fixtures::ReadLabelImage(Path("oblique_out.nii.gz")));

  // Element 1 is the path after --AbsoluteWMMaskImage.
  arguments[1] = Path("shifted.nrrd");
  const RunResult apart = RunTiskel(arguments);
  EXPECT_EQ(1, apart.status) << Report(apart);
  const auto line = apart.err.find("\n  origin: [");
  ASSERT_NE(std::string::npos, line) << apart.err;
  // The printed origin line is taken from its bracket to the end of the line.
  const std::string text = apart.err.substr(line + 11, apart.err.find('\n', line + 1) - line - 11);
  const auto        middle = text.find("], the label map's: [");
  ASSERT_NE(std::string::npos, middle) << text;
  EXPECT_NE(text.substr(0, middle), text.substr(middle + 21, text.size() - middle - 22)) << text;
  // -100.3 less 3e-4 is -100.3003, so the printed digits must show the shift.
  EXPECT_EQ(0u, text.find("[-100.3003, ")) << text;
}

// Any output that cannot be created, the optional maps included, is refused
// before the images are read, with the message of a failed write.
TEST_F(TiskelTest, OutputThatCannotBeCreatedIsRefusedBeforeTheWork)
{
  auto              arguments = WriteInputs(BoxesInShells());
  const std::string missing = Path("no-such-folder");
  struct Case
  {
    std::string              name;
    std::vector<std::string> options;
    std::string              output;
  };
  const Case cases[] = {
    { "NIfTI", {}, missing + "/out.nii.gz" },
    { "NRRD", {}, missing + "/out.nrrd" },
    { "optional WM map", { "--outputWM", missing + "/wm.nii" }, Path("out.nrrd") },
    { "optional CSF map", { "--outputCSF", missing + "/csf.nii.gz" }, Path("out.nrrd") },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    // Any output from an earlier case is removed, so FileExists reflects only this run.
    std::remove(Path("out.nrrd").c_str());
    auto withOutputs = arguments;
    withOutputs.insert(withOutputs.begin(), c.options.begin(), c.options.end());
    withOutputs.push_back(c.output);
    const RunResult r = RunTiskel(withOutputs);
    EXPECT_EQ(1, r.status) << Report(r);
    // Standard output stays empty, so the refusal comes before "Reading input images...".
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find("Exception object caught!\n")) << Report(r);
    EXPECT_FALSE(fixtures::FileExists(Path("out.nrrd")));
  }
}

// ---------------------------------------------------------------------------
// Results

TEST_F(TiskelTest, LabelMapsMatchTheIndependentComputation)
{
  auto twoEqualLabels = BoxesInShells();
  // Giving grey matter the white matter's code makes every labelled-1 voxel both; white matter
  // wins.
  twoEqualLabels.gm = 1;
  auto grey255 = BoxesInShells();
  // A mask voxel of another value than 1 adds nothing.
  grey255.absoluteWM->SetPixel(ToIndex({ 15, 15, 15 }), 255);

  struct Case
  {
    std::string              name;
    Inputs                   inputs;
    std::vector<std::string> options;
    bool                     dilation;
  };
  const Case cases[] = {
    { "boxes", BoxesInShells(), {}, true },
    { "boxes --noDilation", BoxesInShells(), { "--noDilation" }, false },
    { "boxes coded 10/20/30",
      Recoded(BoxesInShells()),
      { "--WMLabel", "10", "--GMLabel", "20", "--CSFLabel", "30" },
      true },
    { "boxes coded 65535/0/65534, the ends of the label range",
      Recoded(BoxesInShells(), 65535, 0, 65534),
      { "--WMLabel", "65535", "--GMLabel", "0", "--CSFLabel", "65534" },
      true },
    { "equal WM and GM labels", twoEqualLabels, { "--GMLabel", "1" }, true },
    { "mask value 255", grey255, {}, true },
    { "tissue fixture, oblique", TissueFixture(40, fixtures::ObliqueGeometry()), {}, true },
    { "more enclosed regions than 16 bits number", PerforatedWhiteMatter(), {}, true },
  };
  int run = 0;
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    // A distinct stem per case keeps the inputs and outputs of the cases apart.
    const std::string stem = "case" + std::to_string(run++);
    auto              arguments = WriteInputs(c.inputs, stem);
    arguments.insert(arguments.begin(), c.options.begin(), c.options.end());
    arguments.insert(arguments.begin(),
                     { "--outputWM",
                       Path(stem + "_wm.nrrd"),
                       "--outputGM",
                       Path(stem + "_gm.nrrd"),
                       "--outputCSF",
                       Path(stem + "_csf.nrrd") });
    arguments.push_back(Path(stem + "_out.nii.gz"));
    const RunResult r = RunTiskel(arguments);
    ASSERT_EQ(0, r.status) << Report(r);
    // Without --debug, a successful run prints exactly these two progress lines.
    EXPECT_EQ("Reading input images...\nComputation...\n", r.out);
    EXPECT_EQ("", r.err);

    const auto expected = ExpectedLabels(c.inputs, c.dilation);
    const auto input = fixtures::ReadLabelImage(Path(stem + "_labels.nrrd"));
    const auto output = fixtures::ReadLabelImage(Path(stem + "_out.nii.gz"));
    // On a mismatch the first differing voxels are listed.
    ASSERT_EQ(expected, Voxels(output)) << Differences(expected, Voxels(output), GridOf(output));
    ExpectSameGeometry(input, output);

    const char * const maps[] = { "_wm.nrrd", "_gm.nrrd", "_csf.nrrd" };
    // Each optional map is 1 where the final label equals 1, 2 or 3 respectively, and 0 elsewhere.
    for (unsigned short label = 1; label <= 3; ++label)
    {
      SCOPED_TRACE(maps[label - 1]);
      const auto                  map = fixtures::ReadLabelImage(Path(stem + maps[label - 1]));
      std::vector<unsigned short> expectedMap(expected.size());
      for (size_t i = 0; i < expected.size(); ++i)
        expectedMap[i] = expected[i] == label ? 1 : 0;
      EXPECT_EQ(expectedMap, Voxels(map));
      ExpectSameGeometry(input, map);
    }
  }
}

// Spot checks of the rules the boxes exercise, so that the reference itself
// is held to what the tool promises.
TEST_F(TiskelTest, EveryRuleActsOnTheBoxes)
{
  const Inputs in = BoxesInShells();
  const auto   expected = ExpectedLabels(in, true);
  // The same x-fastest indexing on the 20^3 grid.
  auto         at = [&expected](long x, long y, long z) { return expected[x + 20 * (y + 20 * z)]; };
  EXPECT_EQ(1, at(8, 8, 8)) << "CSF enclosed by white matter alone becomes white matter";
  EXPECT_EQ(2, at(15, 9, 9)) << "a background pocket enclosed by white and grey matter becomes grey matter";
  EXPECT_EQ(2, at(14, 10, 10)) << "... on the white matter's side too";
  EXPECT_EQ(3, at(14, 13, 9)) << "a CSF pocket so enclosed stays CSF";
  EXPECT_EQ(0, at(15, 13, 10)) << "... but under the exclusion mask it is neither CSF nor grey matter";
  EXPECT_EQ(1, at(4, 12, 12)) << "the absolute white-matter mask adds white matter";
  // (3,11,12) differs from the mask voxel on two axes, so the ball reaches it.
  EXPECT_EQ(1, at(3, 11, 12)) << "... grown by the ball";
  // (3,11,11) differs on all three axes, a corner, so it keeps the grey shell's label.
  EXPECT_EQ(2, at(3, 11, 11)) << "... but not to the corners";
  EXPECT_EQ(2, at(9, 9, 5)) << "white matter under the open remove mask turns grey";
  EXPECT_EQ(1, at(11, 6, 11)) << "white matter under the enclosed remove mask is filled back";
  EXPECT_EQ(0, at(12, 12, 6)) << "the exclusion column clears white matter";
  EXPECT_EQ(0, at(12, 12, 1)) << "... and CSF";
  EXPECT_EQ(2, at(15, 5, 12)) << "excluded grey matter that white and grey matter enclose becomes new grey matter";
}

TEST_F(TiskelTest, DebugTraceFollowsTheSteps)
{
  auto arguments = WriteInputs(BoxesInShells());
  for (const bool dilation : { true, false })
  {
    SCOPED_TRACE(dilation ? "default" : "--noDilation");
    auto withOptions = arguments;
    withOptions.insert(withOptions.begin(),
                       { "--debug",
                         "--WMLabel",
                         "65535",
                         "--outputWM",
                         Path("wm.nrrd"),
                         "--outputGM",
                         Path("gm.nrrd"),
                         "--outputCSF",
                         Path("csf.nrrd") });
    if (!dilation)
      withOptions.insert(withOptions.begin(), "--noDilation");
    withOptions.push_back(Path("out.nrrd"));
    const RunResult r = RunTiskel(withOptions);
    ASSERT_EQ(0, r.status) << Report(r);
    // The first extraction uses the given --WMLabel 65535. The GM and CSF optional maps each
    // extract their label again before they are written.
    std::vector<std::string> trace{ "Reading input images...",
                                    "\tReading image " + Path("in_labels.nrrd") + " ...",
                                    "\tReading image " + Path("in_absoluteWM.nrrd") + " ...",
                                    "\tReading image " + Path("in_removeGM.nrrd") + " ...",
                                    "\tReading image " + Path("in_exclusion.nrrd") + " ...",
                                    "Computation...",
                                    "Extracting tissue labels...",
                                    "\tExtracting label 65535 ...",
                                    "\tExtracting label 2 ...",
                                    "\tExtracting label 3 ...",
                                    "Creating WMMap...",
                                    "\tDilation...",
                                    "\tCombining images...",
                                    "\tSubtracting images...",
                                    "\tThreshMasking images...",
                                    "\tSubtracting images...",
                                    "\tThreshMasking images...",
                                    "\tInside Filling...",
                                    "Creating GMMap...",
                                    "\tCombining images...",
                                    "\tSubtracting images...",
                                    "\tThreshMasking images...",
                                    "Computing new additionnal GM...",
                                    "\tCombining images...",
                                    "\tInside Filling...",
                                    "\tSubtracting images...",
                                    "\tMasking...",
                                    "\tSubtracting images...",
                                    "Creating final label map...",
                                    "\tMultiplying image...",
                                    "\tMultiplying image...",
                                    "\tCombining images...",
                                    "\tCombining images...",
                                    "\tSubtracting images...",
                                    "\tThreshMasking images...",
                                    "\tMultiplying image...",
                                    "\tCombining images...",
                                    "Writing image " + Path("out.nrrd") + " ...",
                                    "Writing image " + Path("wm.nrrd") + " ...",
                                    "\tExtracting label 2 ...",
                                    "Writing image " + Path("gm.nrrd") + " ...",
                                    "\tExtracting label 3 ...",
                                    "Writing image " + Path("csf.nrrd") + " ..." };
    if (!dilation)
      trace.erase(std::find(trace.begin(), trace.end(), "\tDilation..."));
    EXPECT_EQ(Lines(trace), r.out);
    EXPECT_EQ("", r.err);
  }
}
} // namespace
