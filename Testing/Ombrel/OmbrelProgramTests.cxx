// Ombrel run as a user runs it: command line, files, printed report, status.
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <gtest/gtest.h>

#include "itkImageFileWriter.h"
#include "vnl/algo/vnl_determinant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Grid edge length for the shapes here: N³ = 13824 voxels, the total that the printed histograms
// must sum to.
constexpr unsigned N = 24;

fixtures::RunResult
RunOmbrel(std::vector<std::string> arguments)
{
  // The executable's path goes first, as argv[0]. The arguments are taken by value, so the
  // caller's list stays unchanged.
  arguments.insert(arguments.begin(), OMBREL_EXE);
  return fixtures::RunProgram(arguments);
}

bool
Contains(const std::string & text, const std::string & part)
{
  return text.find(part) != std::string::npos;
}

// The number printed after `label` on its own line, or -999 when absent.
int
PrintedNumber(const std::string & out, const std::string & label)
{
  // The leading newline makes the label match only at the start of a line, so a label on the
  // output's very first line is not found.
  const auto at = out.find("\n" + label);
  if (at == std::string::npos)
  {
    return -999;
  }
  // stoi reads the integer that follows the label and stops at the first non-digit, so "\nnumber
  // of points = 1234\n" gives 1234. It throws if no number follows.
  return std::stoi(out.substr(at + 1 + label.size()));
}

struct SurfaceTopology
{
  vtkIdType vertices = 0;
  vtkIdType edges = 0;
  vtkIdType triangles = 0;
  vtkIdType openEdges = 0; // edges of one triangle, or of more than two
  vtkIdType
  EulerCharacteristic() const
  {
    // V − E + F; a closed surface made of one sphere gives 2.
    return vertices - edges + triangles;
  }
};

SurfaceTopology
MeasureSurface(vtkPolyData * surface)
{
  SurfaceTopology                                topology;
  std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUses;
  vtkNew<vtkIdList>                              corners;
  vtkCellArray *                                 polys = surface->GetPolys();
  polys->InitTraversal();
  // Each cell counts as a triangle. Its edges are keyed by sorted endpoint ids, so the two
  // orientations of a shared edge meet in one entry.
  while (polys->GetNextCell(corners))
  {
    ++topology.triangles;
    for (vtkIdType c = 0; c < corners->GetNumberOfIds(); ++c)
    {
      const vtkIdType a = corners->GetId(c);
      const vtkIdType b = corners->GetId((c + 1) % corners->GetNumberOfIds());
      ++edgeUses[{ std::min(a, b), std::max(a, b) }];
    }
  }
  // Vertices are all points of the polydata, whether or not a triangle uses them.
  topology.vertices = surface->GetNumberOfPoints();
  topology.edges = static_cast<vtkIdType>(edgeUses.size());
  for (const auto & use : edgeUses)
  {
    // In a closed manifold surface every edge borders exactly two triangles, so any other count
    // marks an open edge.
    topology.openEdges += use.second != 2;
  }
  return topology;
}

// The RAS position of the centre of the object's voxels.
std::array<double, 3>
ObjectCentreRas(const fixtures::LabelImage * image)
{
  itk::ContinuousIndex<double, 3> sum;
  sum.Fill(0.0);
  // The sum is divided by this count, so the image needs at least one voxel above 0.
  double     count = 0;
  const auto size = image->GetLargestPossibleRegion().GetSize();
  for (unsigned k = 0; k < size[2]; ++k)
    for (unsigned j = 0; j < size[1]; ++j)
      for (unsigned i = 0; i < size[0]; ++i)
        if (image->GetPixel({ { i, j, k } }) > 0)
        {
          sum[0] += i;
          sum[1] += j;
          sum[2] += k;
          ++count;
        }
  for (unsigned axis = 0; axis < 3; ++axis)
    sum[axis] /= count;
  fixtures::LabelImage::PointType lps;
  // The mean index is mapped through the image's geometry to LPS. Negating x and y then gives RAS,
  // the frame the surface is compared in.
  image->TransformContinuousIndexToPhysicalPoint(sum, lps);
  return { { -lps[0], -lps[1], lps[2] } };
}

// The volume a closed triangle surface encloses, by the divergence theorem:
// positive when its triangles face outward (corners counter-clockwise seen
// from outside), negative when the surface is inside out.
double
SignedVolume(vtkPolyData * surface)
{
  double            volume = 0.0;
  vtkNew<vtkIdList> corners;
  vtkCellArray *    polys = surface->GetPolys();
  polys->InitTraversal();
  while (polys->GetNextCell(corners))
  {
    double p[3][3];
    for (int c = 0; c < 3; ++c)
      surface->GetPoint(corners->GetId(c), p[c]);
    // det(p0, p1, p2) / 6 is the signed volume of the tetrahedron from the world origin to the
    // triangle. Over a closed surface the parts outside the object cancel, so where the origin
    // lies does not matter. Only the first three corners of each cell are read.
    volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
              6.0;
  }
  return volume;
}

// The volume of the object's voxels in millimetres cubed.
double
ObjectVolume(const fixtures::LabelImage * image)
{
  const auto   voxels = image->GetLargestPossibleRegion().GetNumberOfPixels();
  // |det| of the direction matrix is 1 for a rotation with or without mirroring, so a mirrored
  // grid still gives a positive voxel volume. For example, spacing 1, 1, 1 and 100 object voxels
  // give 100.
  const double voxel = std::abs(vnl_determinant(image->GetDirection().GetVnlMatrix().as_ref())) *
                       image->GetSpacing()[0] * image->GetSpacing()[1] * image->GetSpacing()[2];
  return voxel * static_cast<double>(std::count_if(image->GetBufferPointer(),
                                                   image->GetBufferPointer() + voxels,
                                                   [](unsigned short v) { return v > 0; }));
}

void
ExpectSameGeometry(const fixtures::LabelImage * a, const fixtures::LabelImage * b)
{
  // An ASSERT inside this void helper ends only the helper, not the calling test, when the sizes
  // differ.
  ASSERT_EQ(a->GetLargestPossibleRegion().GetSize(), b->GetLargestPossibleRegion().GetSize());
  for (unsigned axis = 0; axis < 3; ++axis)
  {
    EXPECT_NEAR(a->GetSpacing()[axis], b->GetSpacing()[axis], 1e-5);
    EXPECT_NEAR(a->GetOrigin()[axis], b->GetOrigin()[axis], 1e-4);
    for (unsigned column = 0; column < 3; ++column)
      EXPECT_NEAR(a->GetDirection()(axis, column), b->GetDirection()(axis, column), 1e-5);
  }
}

TEST(OmbrelProgram, XmlPrintsTheDescriptionByteForByte)
{
  // The description must be non-empty, or an empty output would also pass the comparison below.
  const std::string description = fixtures::ReadFile(OMBREL_XML);
  ASSERT_FALSE(description.empty());
  // --xml is also tried with --echo and extra arguments after it. The output must still be the
  // description alone, with status 0 and nothing on stderr.
  for (const std::vector<std::string> & arguments :
       { std::vector<std::string>{ "--xml" }, std::vector<std::string>{ "--xml", "--echo", "a", "b" } })
  {
    const auto run = RunOmbrel(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, description);
    EXPECT_EQ(run.err, "");
  }
}

TEST(OmbrelProgram, EchoListsEveryParameterThenStopsOnAMissingInput)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelEcho");
  const std::string input = folder + "/absent.nrrd";
  // The input does not exist, so the echo is followed by the read error and status 1. --stl comes
  // after the positional arguments.
  const auto        run = RunOmbrel({ "--echo",
                                      "--connectivity",
                                      "6",
                                      "--cutLoops",
                                      input,
                                      folder + "/out.nrrd",
                                      folder + "/surface.vtk",
                                      "--stl",
                                      folder + "/s.stl" });
  EXPECT_EQ(run.status, 1);
  // Parameters print in one fixed order, not in command-line order, and flags show as 0 or 1.
  EXPECT_EQ(run.out,
            "Command Line Arguments\n"
            "    cutLoops: 1\n"
            "    biggestComponent: 0\n"
            "    extractFinalConnectedComponent: 0\n"
            "    connectedComponent: 0\n"
            "    computeSurface: 0\n"
            "    connectivityModel: 6\n"
            "    inputVolume: " +
              input +
              "\n"
              "    outputVolume: " +
              folder +
              "/out.nrrd\n"
              "    vtkOutput: " +
              folder +
              "/surface.vtk\n"
              "    stlOutput: " +
              folder +
              "/s.stl\n"
              "    echoSwitch: 1\n"
              "    xmlSwitch: 0\n"
              "    processInformationAddressString: 0\n");
  EXPECT_EQ(run.err, "ERROR: cannot open input volume file " + input + "\n");
}

// Inputs shared by the failure cases.
class OmbrelProgramFailures : public testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    // SetUpTestSuite runs once before the suite's first test, so every failure case reads its
    // input from this one shared folder.
    folder = fixtures::MakeTemporaryDirectory("OmbrelFailures");
    fixtures::WriteLabelImage(fixtures::Ball(16), folder + "/ball.nrrd");
    // A single slice of 16 by 12 voxels with a z extent of 0..0, which the SingleSlice case
    // expects to be refused as not 3D.
    auto slice = fixtures::MakeImage({ { 16, 12, 1 } });
    fixtures::PaintBall(slice, { { 8, 6, 0 } }, 4);
    fixtures::WriteLabelImage(slice, folder + "/slice.nrrd");
    fixtures::WriteLabelImage(fixtures::MakeImage({ { 10, 10, 10 } }), folder + "/zero.nrrd");
    // The file begins like a NRRD header but holds no valid one, giving an input that exists and
    // still fails to read.
    fixtures::WriteFile(folder + "/garbage.nrrd", "NRRD0004\nnot really\n");
  }

  static std::string folder;
};
// The static member needs this definition outside the class.
std::string OmbrelProgramFailures::folder;

struct FailureCase
{
  const char *             name;
  std::vector<std::string> options;
  const char *             input;      // in the shared folder
  const char *             volumeName; // in a fresh output folder
  const char *             surfaceName;
  std::string              expectedError; // "@" stands for the input's path
  const char *             detail = nullptr; // a further text of the error, when given
};

TEST_F(OmbrelProgramFailures, EndWithStatusOneAndWriteNothing)
{
  // With no --connectivity the run uses 18, as the first case's error text shows, and that model
  // is refused unless --computeSurface is given. A 26 is outside the accepted list and fails in
  // the parser.
  const std::vector<FailureCase> cases = {
    { "Connectivity18WithoutSurface",
      {},
      "ball.nrrd",
      "out.nrrd",
      "s.vtk",
      "Mode:  connectivityModel =  18; computeSurface = 0  not supported in current implementation. ABORT.\n" },
    { "ConnectivityOutsideList", { "--connectivity", "26" }, "ball.nrrd", "out.nrrd", "s.vtk", "PARSE ERROR" },
    { "MissingPositional", { "--connectivity", "6" }, "ball.nrrd", "out.nrrd", nullptr, "PARSE ERROR" },
    { "SingleSlice",
      { "--connectivity", "6" },
      "slice.nrrd",
      "out.nrrd",
      "s.vtk",
      "The volume is not 3D.\n\tImage data extents: 0 15 0 11 0 0\n" },
    { "MissingInput",
      { "--connectivity", "6" },
      "absent.nrrd",
      "out.nrrd",
      "s.vtk",
      "ERROR: cannot open input volume file @\n" },
    { "UnreadableInput", { "--connectivity", "6" }, "garbage.nrrd", "out.nrrd", "s.vtk", "Exception object caught!" },
    { "AllZeroInput",
      { "--connectivity", "6", "--computeSurface" },
      "zero.nrrd",
      "out.nrrd",
      "s.vtk",
      "Error when executing genus0.\n" },
    { "UnwritableNiftiVolume",
      { "--connectivity", "6" },
      "ball.nrrd",
      "missing/out.nii",
      "s.vtk",
      "Exception object caught!",
      "cannot write output volume file " },
    { "UnwritableNrrdVolume",
      { "--connectivity", "6" },
      "ball.nrrd",
      "missing/out.nrrd",
      "s.vtk",
      "Exception object caught!",
      "cannot write output volume file " },
    { "UnwritableVolumeAfterTheSurface",
      { "--computeSurface" },
      "ball.nrrd",
      "missing/out.nrrd",
      "s.vtk",
      "Exception object caught!",
      "cannot write output volume file " },
    { "UnwritableSurface",
      { "--computeSurface" },
      "ball.nrrd",
      "out.nrrd",
      "missing/s.vtk",
      "ERROR: cannot write surface file" },
  };
  for (const FailureCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh output folder, so a file left by one case cannot hide or fake another
    // case's result.
    const std::string        output = fixtures::MakeTemporaryDirectory(std::string("OmbrelFailure") + c.name);
    const std::string        input = folder + "/" + c.input;
    std::vector<std::string> arguments = c.options;
    arguments.push_back(input);
    arguments.push_back(output + "/" + c.volumeName);
    // Without the surface path only two positional arguments remain, which MissingPositional
    // expects the parser to reject.
    if (c.surfaceName)
      arguments.push_back(output + "/" + c.surfaceName);
    const auto run = RunOmbrel(arguments);

    std::string expected = c.expectedError;
    // Only the first '@' is replaced, so "cannot open input volume file @\n" becomes that text
    // with the full input path.
    const auto  at = expected.find('@');
    if (at != std::string::npos)
      expected.replace(at, 1, input);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, expected)) << run.err;
    if (c.detail)
    {
      // The detail text is completed with the volume's full path, so the message must name the
      // very file that failed.
      EXPECT_TRUE(Contains(run.err, c.detail + output + "/" + c.volumeName)) << run.err;
    }
    // No case may leave the volume behind, nor the surface when one is named, even when the
    // failure comes after the surface was computed.
    EXPECT_FALSE(fixtures::FileExists(output + "/" + c.volumeName));
    if (c.surfaceName)
    {
      EXPECT_FALSE(fixtures::FileExists(output + "/" + c.surfaceName));
    }
  }
}

// A volume write that fails part-way (a file-size limit that the surface fits
// under and the volume does not) ends with the volume's write-failure message
// and status 1, and leaves the earlier files under both names byte for byte:
// the surface is put in place only once the volume is written.
TEST_F(OmbrelProgramFailures, AVolumeWriteThatFailsLeavesTheEarlierSurfaceByteForByte)
{
  const std::string output = fixtures::MakeTemporaryDirectory("OmbrelFailureVolumeWrite");
  // 40 by 40 by 40 is 64000 voxels, so the uncompressed volume takes at least as many bytes as the
  // limit, while the small ball's surface stays under it.
  auto              smallBall = fixtures::MakeImage({ { 40, 40, 40 } });
  fixtures::PaintBall(smallBall, { { 20, 20, 20 } }, 4);
  fixtures::WriteLabelImage(smallBall, output + "/small.nrrd");
  const std::string              volume = output + "/out.nii"; // never compressed
  const std::string              surface = output + "/s.vtk";
  const std::vector<std::string> arguments = {
    OMBREL_EXE, "--computeSurface", output + "/small.nrrd", volume, surface
  };
  constexpr long long limit = 64000;

  // Earlier files under both output names must survive the failed run unchanged.
  fixtures::WriteFile(surface, "the earlier surface\n");
  fixtures::WriteFile(volume, "the earlier volume\n");
  fixtures::RunOptions options;
  options.fileSizeLimit = limit;
  const auto run = fixtures::RunProgram(arguments, options);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "cannot write output volume file " + volume)) << run.err;
  EXPECT_TRUE(fixtures::ReadFile(surface) == "the earlier surface\n") << fixtures::ReadFile(surface).size() << " bytes";
  EXPECT_TRUE(fixtures::ReadFile(volume) == "the earlier volume\n") << fixtures::ReadFile(volume).size() << " bytes";
  // The folder must hold exactly these three names, so the failed run leaves no temporary file
  // beside them.
  EXPECT_EQ(fixtures::FolderEntries(output), (std::vector<std::string>{ "out.nii", "s.vtk", "small.nrrd" }));

  // Without the limit the same run writes both.
  const auto whole = fixtures::RunProgram(arguments);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_LT(fixtures::ReadFile(surface).size(), std::size_t(limit));
  EXPECT_GT(fixtures::ReadFile(volume).size(), std::size_t(limit));
}

enum class Change
{
  Grows,  // every object voxel stays, voxels may be added
  Shrinks // no voxel is added, object voxels may be removed
};

struct ShapeCase
{
  const char *             name;
  const char *             shape;
  std::vector<std::string> options;
  const char *             volumeExtension;
  // The Euler characteristic that the report must print and the surface must have.
  int                      eulerCharacteristic;
  // Whether stderr must carry the warning that the object deviates from a sphere.
  bool                     deviates;
  Change                   change;
  // When true, at least one voxel must differ between input and output.
  bool                     mustChange;
  // Mirrored, as many standard-space templates are, unless said otherwise.
  fixtures::Geometry geometry = fixtures::ObliqueGeometry();
};

// ObliqueGeometry turned without mirroring.
fixtures::Geometry
RightHandedGeometry()
{
  // Negates entries 1, 4 and 7 of the 3 by 3 direction, one whole line of it. This flips the sign
  // of its determinant and so undoes the mirroring.
  fixtures::Geometry geometry = fixtures::ObliqueGeometry();
  for (unsigned row = 0; row < 3; ++row)
    geometry.direction[3 * row + 1] = -geometry.direction[3 * row + 1];
  return geometry;
}

void
PrintTo(const ShapeCase & c, std::ostream * os)
{
  *os << c.name;
}

class OmbrelProgramShapes : public testing::TestWithParam<ShapeCase>
{
};

TEST_P(OmbrelProgramShapes, CorrectsReportsAndWritesInTheInputGeometry)
{
  const ShapeCase & c = GetParam();
  const std::string folder = fixtures::MakeTemporaryDirectory(std::string("OmbrelShape") + c.name);
  // ASSERT_TRUE stops the case if no image came back for the shape name.
  const auto        input = fixtures::MakeShape(c.shape, N, 1, c.geometry);
  ASSERT_TRUE(input);
  const std::string inputName = folder + "/input.nrrd";
  const std::string volumeName = folder + "/corrected" + c.volumeExtension;
  const std::string surfaceName = folder + "/surface.vtk";
  fixtures::WriteLabelImage(input, inputName);

  // Options come first, then --stl with a path, then the three positional arguments: input,
  // corrected volume and surface.
  std::vector<std::string> arguments = c.options;
  for (const std::string & argument :
       { std::string("--stl"), folder + "/surface.stl", inputName, volumeName, surfaceName })
    arguments.push_back(argument);
  const auto run = RunOmbrel(arguments);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // Whether the case asks for a surface decides both the printed flag and whether the surface file
  // must exist.
  const bool computeSurface = std::find(c.options.begin(), c.options.end(), "--computeSurface") != c.options.end();
  EXPECT_TRUE(Contains(run.out, "Done reading the file " + inputName + "\n"));
  // The report must print these dimensions, unit spacing and zero origin in every case, the
  // oblique and right-handed ones included.
  EXPECT_TRUE(Contains(run.out, "Dimensions = 24 24 24\nSpacing = 1 1 1\nOrigin = 0 0 0\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, std::string("computeSurface = ") + (computeSurface ? "1" : "0") + "\n"));
  const int points = PrintedNumber(run.out, "number of points = ");
  const int triangles = PrintedNumber(run.out, "number of triangles = ");
  const int edges = PrintedNumber(run.out, "number of edges = ");
  EXPECT_EQ(PrintedNumber(run.out, "number of connected components = "), 1) << run.out;
  EXPECT_EQ(PrintedNumber(run.out, "Euler characteristic (sphere==2) = "), c.eulerCharacteristic) << run.out;
  // All three counts must be printed in every case, with or without --computeSurface. If all were
  // missing, −999 + (−999) − (−999) = −999 could never equal the expected 2 or 4.
  EXPECT_EQ(points + triangles - edges, c.eulerCharacteristic);
  EXPECT_EQ(Contains(run.err, "Object deviates topologically from a sphere. Results may not be the desired one ...\n"),
            c.deviates)
    << run.err;
  // The --stl path is given, yet no file may appear there.
  EXPECT_FALSE(fixtures::FileExists(folder + "/surface.stl"));

  // The surface: legacy 4.2 text, closed, in the input's world position.
  EXPECT_EQ(fixtures::FileExists(surfaceName), computeSurface);
  if (computeSurface)
  {
    // rfind at position 0 checks that the file starts with the legacy text header line.
    EXPECT_EQ(fixtures::ReadFile(surfaceName).rfind("# vtk DataFile Version 4.2\n", 0), 0u);
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(surfaceName.c_str());
    reader->Update();
    vtkPolyData * surface = reader->GetOutput();
    const auto    topology = MeasureSurface(surface);
    // The counts read from the file must equal the printed ones, and no edge may be open.
    EXPECT_EQ(topology.vertices, points);
    EXPECT_EQ(topology.triangles, triangles);
    EXPECT_EQ(topology.openEdges, 0);
    EXPECT_EQ(topology.EulerCharacteristic(), c.eulerCharacteristic);
    // Facing outward whether or not the grid mirrors.
    EXPECT_GT(SignedVolume(surface), 0.5 * ObjectVolume(input)) << "inside out";
    if (std::string(c.shape) == "ball")
    {
      // For the ball only, the mean of all vertex positions must lie within 0.6 of the mean object
      // voxel centre in RAS on each axis.
      double centroid[3] = { 0, 0, 0 };
      for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
        for (int axis = 0; axis < 3; ++axis)
          centroid[axis] += surface->GetPoint(i)[axis] / surface->GetNumberOfPoints();
      const auto centre = ObjectCentreRas(input);
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(centroid[axis], centre[axis], 0.6) << "axis " << axis;
    }
  }

  // The corrected volume lies where the input lay.
  const auto output = fixtures::ReadLabelImage(volumeName);
  // Size, spacing, origin and direction of the written volume must match the input's.
  ExpectSameGeometry(output, input);
  const auto voxels = input->GetLargestPossibleRegion().GetNumberOfPixels();
  bool       changed = false;
  for (std::size_t i = 0; i < voxels; ++i)
  {
    const unsigned short before = input->GetBufferPointer()[i];
    const unsigned short after = output->GetBufferPointer()[i];
    // Every output voxel must be 0 or 1, whatever the input held.
    ASSERT_LE(after, 1u);
    // Grows means no voxel falls below its input value; Shrinks means none rises above it.
    if (c.change == Change::Grows)
    {
      ASSERT_GE(after, before) << "voxel " << i;
    }
    else
    {
      ASSERT_LE(after, before) << "voxel " << i;
    }
    changed = changed || after != before;
  }
  // Only the torus cases set mustChange; the others pass even when no voxel changes.
  if (c.mustChange)
  {
    EXPECT_TRUE(changed);
  }
}

const std::vector<std::string> Patch6 = { "--connectivity", "6" };
const std::vector<std::string> Patch6Surface = { "--connectivity", "6", "--computeSurface" };
// No --connectivity here, so the run uses the default of 18.
const std::vector<std::string> Patch18Surface = { "--computeSurface" };
// Loops cut in the label map itself: the surface is that of the background,
// whose largest piece is the box around the whole volume.
const std::vector<std::string> Cut6Biggest = { "--connectivity", "6", "--cutLoops", "--biggestComponent" };

// The extensions vary across cases, so .nrrd, .mha, .nii and .nii.gz outputs are each read back at
// least once.
INSTANTIATE_TEST_SUITE_P(
  Modes,
  OmbrelProgramShapes,
  testing::Values(ShapeCase{ "BallPatch6", "ball", Patch6, ".nrrd", 2, false, Change::Grows, false },
                  ShapeCase{ "BallPatch6Surface", "ball", Patch6Surface, ".mha", 2, false, Change::Grows, false },
                  ShapeCase{ "BallPatch6SurfaceRightHanded",
                             "ball",
                             Patch6Surface,
                             ".nii.gz",
                             2,
                             false,
                             Change::Grows,
                             false,
                             RightHandedGeometry() },
                  ShapeCase{ "BallPatch18SurfaceRightHanded",
                             "ball",
                             Patch18Surface,
                             ".nrrd",
                             2,
                             false,
                             Change::Grows,
                             false,
                             RightHandedGeometry() },
                  ShapeCase{ "BallPatch18Surface", "ball", Patch18Surface, ".nii.gz", 2, false, Change::Grows, false },
                  ShapeCase{ "BallCut6", "ball", Cut6Biggest, ".nrrd", 2, false, Change::Shrinks, false },
                  ShapeCase{ "TorusPatch6", "torus", Patch6, ".nii", 2, false, Change::Grows, true },
                  ShapeCase{ "TorusPatch6Surface", "torus", Patch6Surface, ".nrrd", 2, false, Change::Grows, true },
                  ShapeCase{ "TorusPatch18Surface", "torus", Patch18Surface, ".nrrd", 2, false, Change::Grows, true },
                  ShapeCase{ "TorusCut6", "torus", Cut6Biggest, ".nrrd", 2, false, Change::Shrinks, true },
                  // Without --biggestComponent the cavity keeps its own surface: two
                  // spheres in one object, which the report flags.
                  ShapeCase{ "HollowPatch6", "hollow", Patch6, ".nrrd", 4, true, Change::Grows, false },
                  ShapeCase{ "HollowPatch18Surface", "hollow", Patch18Surface, ".nrrd", 4, true, Change::Grows, false },
                  ShapeCase{ "HollowPatch6SurfaceBiggest",
                             "hollow",
                             { "--connectivity", "6", "--computeSurface", "--biggestComponent" },
                             ".nrrd",
                             2,
                             false,
                             Change::Grows,
                             false },
                  ShapeCase{ "HollowCut6", "hollow", Cut6Biggest, ".nrrd", 2, false, Change::Shrinks, false }),
  [](const testing::TestParamInfo<ShapeCase> & info) { return std::string(info.param.name); });

struct Histogram
{
  // Component label mapped to voxel count, as printed one per line.
  std::map<int, int> counts;
  // The label from the "Extracting component" line, or −999 when that line does not appear.
  int                extracted = -999;
};

Histogram
PrintedHistogram(const std::string & out)
{
  Histogram          histogram;
  // Parsing starts at the histogram header, which must be present: without it find returns npos
  // and substr throws.
  std::istringstream lines(out.substr(out.find("Connected components found = \n")));
  std::string        line;
  // Skips the header line itself.
  std::getline(lines, line);
  while (std::getline(lines, line))
  {
    if (line.rfind("Extracting component ", 0) == 0)
    {
      // 21 is the length of "Extracting component ", so the number after it is read; "Extracting
      // component -1" gives −1.
      histogram.extracted = std::stoi(line.substr(21));
      break;
    }
    const auto arrow = line.find(" -> ");
    // A line such as "2 -> 345" stores 345 for label 2.
    histogram.counts[std::stoi(line.substr(0, arrow))] = std::stoi(line.substr(arrow + 4));
  }
  return histogram;
}

TEST(OmbrelProgram, ExtractsTheLargestFinalComponentWithFaceConnectivity)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelExtract");
  // The check at the end expects the larger of the two balls to lie at x below N / 2.
  const auto        input = fixtures::TwoBalls(N, fixtures::ObliqueGeometry());
  fixtures::WriteLabelImage(input, folder + "/twoballs.nrrd");

  for (const bool with18 : { false, true })
  {
    SCOPED_TRACE(with18 ? "18" : "6");
    const std::string        volumeName = folder + (with18 ? "/largest18.nrrd" : "/largest6.nrrd");
    std::vector<std::string> arguments = { "--extractFinalConnectedComponent" };
    // The 18 run asks for a surface under the default model and must warn that extraction falls
    // back to 6. The 6 run must not warn.
    if (with18)
      arguments.push_back("--computeSurface");
    else
      arguments.insert(arguments.end(), { "--connectivity", "6" });
    arguments.insert(arguments.end(), { folder + "/twoballs.nrrd", volumeName, folder + "/surface.vtk" });
    const auto run = RunOmbrel(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contains(run.err,
                       "WARNING: Only 6 connectivity is supported for the extraction of the largest connected "
                       "component of the result. DEFAULTING to 6 connectivity.\n"),
              with18);
    EXPECT_TRUE(Contains(run.out,
                         "Extracting the largest connected component of the resulting image volume.\n"
                         "Connected components found = \n"))
      << run.out;

    // Background (label 1, as it holds voxel (0,0,0)) and two balls; the
    // choice is the larger ball.
    const Histogram histogram = PrintedHistogram(run.out);
    ASSERT_EQ(histogram.counts.size(), 3u) << run.out;
    int total = 0, best = -1, bestCount = 0;
    for (const auto & entry : histogram.counts)
    {
      total += entry.second;
      // Only labels above 1 are considered. The map is iterated in ascending label order, and the
      // strict > keeps the first of equal counts, which is the smaller label.
      if (entry.first > 1 && entry.second > bestCount)
      {
        best = entry.first;
        bestCount = entry.second;
      }
    }
    // Every voxel belongs to some component, so the counts sum to N³ = 13824.
    EXPECT_EQ(total, static_cast<int>(N * N * N));
    EXPECT_EQ(histogram.extracted, best);

    // Only the larger ball (lower x) remains, as a binary image.
    const auto output = fixtures::ReadLabelImage(volumeName);
    ExpectSameGeometry(output, input);
    for (unsigned k = 0; k < N; ++k)
      for (unsigned j = 0; j < N; ++j)
        for (unsigned i = 0; i < N; ++i)
        {
          // The expected value is 1 for input object voxels with i < 12, the larger ball's side of
          // the grid, and 0 everywhere else.
          const unsigned short expected = (input->GetPixel({ { i, j, k } }) > 0 && i < N / 2) ? 1 : 0;
          ASSERT_EQ(output->GetPixel({ { i, j, k } }), expected) << i << " " << j << " " << k;
        }
  }
}
} // namespace

namespace
{
// Equal largest counts keep the smaller label, which the raster scan gives to
// the ball at lower x. A corrected volume without object voxels (loops cut in
// an empty map) leaves nothing to extract.
TEST(OmbrelProgram, ExtractionKeepsTheSmallerLabelOnATieAndNothingWithoutACandidate)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelExtractTie");
  auto              twins = fixtures::MakeImage({ { N, N, N } }, fixtures::ObliqueGeometry());
  // c = 11.5 is the grid's middle. Centres at x = 6 and x = 17 mirror each other across it, so
  // both balls hold the same voxel count.
  const double      c = (N - 1) / 2.0;
  fixtures::PaintBall(twins, { { 6.0, c, c } }, 4.0);
  fixtures::PaintBall(twins, { { N - 1 - 6.0, c, c } }, 4.0);
  fixtures::WriteLabelImage(twins, folder + "/twins.nrrd");
  fixtures::WriteLabelImage(fixtures::MakeImage({ { 8, 8, 8 } }), folder + "/zero.nrrd");

  const auto tie = RunOmbrel({ "--connectivity",
                               "6",
                               "--extractFinalConnectedComponent",
                               folder + "/twins.nrrd",
                               folder + "/tie.nrrd",
                               folder + "/s.vtk" });
  ASSERT_EQ(tie.status, 0) << tie.err;
  const Histogram histogram = PrintedHistogram(tie.out);
  ASSERT_EQ(histogram.counts.size(), 3u) << tie.out;
  // Label 1 is the background around both balls, so the balls are 2 and 3, and their counts must
  // tie.
  EXPECT_EQ(histogram.counts.at(2), histogram.counts.at(3)) << tie.out;
  EXPECT_EQ(histogram.extracted, 2);
  const auto tied = fixtures::ReadLabelImage(folder + "/tie.nrrd");
  for (unsigned k = 0; k < N; ++k)
    for (unsigned j = 0; j < N; ++j)
      for (unsigned i = 0; i < N; ++i)
      {
        const unsigned short expected = (twins->GetPixel({ { i, j, k } }) > 0 && i < N / 2) ? 1 : 0;
        ASSERT_EQ(tied->GetPixel({ { i, j, k } }), expected) << i << " " << j << " " << k;
      }

  // An 8³ map with no object: all 512 voxels form the single component 1, and with no label above
  // 1 the extracted component is −1.
  const auto none = RunOmbrel({ "--connectivity",
                                "6",
                                "--cutLoops",
                                "--extractFinalConnectedComponent",
                                folder + "/zero.nrrd",
                                folder + "/none.nrrd",
                                folder + "/s.vtk" });
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(Contains(none.out, "Connected components found = \n1 -> 512\nExtracting component -1\n")) << none.out;
  const auto empty = fixtures::ReadLabelImage(folder + "/none.nrrd");
  // With nothing extracted, every one of the 512 output voxels must be 0.
  for (std::size_t i = 0; i < 512; ++i)
  {
    ASSERT_EQ(empty->GetBufferPointer()[i], 0) << "voxel " << i;
  }
}

// The labelling numbers background regions too, and label 1 is whichever
// region holds voxel (0,0,0). The extracted component must be the object's
// whether the object touches that voxel, a cavity outnumbers it or it fills
// the whole volume.
TEST(OmbrelProgram, ExtractionChoosesTheObjectNeverTheBackground)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelExtractObject");
  const double      c = (N - 1) / 2.0;
  auto              corner = fixtures::MakeImage({ { N, N, N } }, fixtures::ObliqueGeometry());
  // Centred on voxel (2, 2, 2), so the object contains voxel (0, 0, 0) and takes label 1.
  fixtures::PaintBall(corner, { { 2.0, 2.0, 2.0 } }, 7.0);
  auto shell = fixtures::MakeImage({ { N, N, N } }, fixtures::ObliqueGeometry());
  fixtures::PaintBall(shell, { { c, c, c } }, 10.0);
  // Painting 0 inside the larger ball leaves a shell around a cavity.
  fixtures::PaintBall(shell, { { c, c, c } }, 8.0, 0);
  auto full = fixtures::MakeImage({ { 8, 8, 8 } });
  // Every voxel is object, so there is no background region at all.
  full->FillBuffer(1);

  const std::vector<std::pair<const char *, fixtures::LabelImage::Pointer>> cases = { { "corner", corner },
                                                                                      { "shell", shell },
                                                                                      { "full", full } };
  for (const auto & entry : cases)
  {
    SCOPED_TRACE(entry.first);
    const fixtures::LabelImage * input = entry.second;
    const std::string            inputName = folder + "/" + entry.first + ".nrrd";
    const std::string            volumeName = folder + "/" + entry.first + "-largest.nrrd";
    fixtures::WriteLabelImage(input, inputName);
    const auto run = RunOmbrel(
      { "--connectivity", "6", "--extractFinalConnectedComponent", inputName, volumeName, folder + "/s.vtk" });
    ASSERT_EQ(run.status, 0) << run.err;
    const Histogram histogram = PrintedHistogram(run.out);
    // The extracted label must be one whose count was printed, so −1 or an unprinted label fails
    // here.
    ASSERT_EQ(histogram.counts.count(histogram.extracted), 1u) << run.out;

    // Patching only adds voxels, and the object is one component: all of it
    // is kept, and the written component is the one whose count was printed.
    const auto output = fixtures::ReadLabelImage(volumeName);
    ExpectSameGeometry(output, input);
    const auto voxels = input->GetLargestPossibleRegion().GetNumberOfPixels();
    int        kept = 0;
    for (std::size_t i = 0; i < voxels; ++i)
    {
      if (input->GetBufferPointer()[i] > 0)
      {
        // Every input object voxel must still be 1 in the output.
        ASSERT_EQ(output->GetBufferPointer()[i], 1) << "voxel " << i;
      }
      kept += output->GetBufferPointer()[i];
    }
    // The output holds only 0 or 1, so this sum counts kept voxels, and it must equal the printed
    // count of the extracted label.
    EXPECT_EQ(kept, histogram.counts.at(histogram.extracted));
  }
}

// Patching writes the very object whose surface it extracts: every vertex of
// the written surface, taken from RAS back into the written volume's voxel
// grid, is the midpoint of an edge between an object and a background voxel.
// This holds only when the reader's matrix, the surface transform and the
// volume writer agree.
TEST(OmbrelProgram, PatchedSurfaceVerticesLieOnObjectEdgesOfTheWrittenVolume)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelSurfaceOnVolume");
  // A solid torus on the oblique grid, so the check runs through a rotated world transform.
  const auto        input = fixtures::SolidTorus(N, fixtures::ObliqueGeometry());
  const std::string inputName = folder + "/torus.nrrd";
  fixtures::WriteLabelImage(input, inputName);

  for (const std::vector<std::string> & options : { Patch6Surface, Patch18Surface })
  {
    // Patch6Surface has three entries and Patch18Surface one, so the size tells the models apart
    // and names the files corrected3 and corrected1.
    SCOPED_TRACE(options.size() == 3 ? "6" : "18");
    const std::string        volumeName = folder + "/corrected" + std::to_string(options.size()) + ".mha";
    const std::string        surfaceName = folder + "/surface" + std::to_string(options.size()) + ".vtk";
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), { inputName, volumeName, surfaceName });
    const auto run = RunOmbrel(arguments);
    ASSERT_EQ(run.status, 0) << run.err;

    const auto output = fixtures::ReadLabelImage(volumeName);
    const auto size = output->GetLargestPossibleRegion().GetSize();
    auto       objectAt = [&](itk::IndexValueType i, itk::IndexValueType j, itk::IndexValueType k)
    {
      // Indices outside the grid count as background, so vertices on the grid's outer faces are
      // compared against background.
      if (i < 0 || j < 0 || k < 0 || i >= itk::IndexValueType(size[0]) || j >= itk::IndexValueType(size[1]) ||
          k >= itk::IndexValueType(size[2]))
        return false;
      return output->GetPixel({ { i, j, k } }) > 0;
    };

    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(surfaceName.c_str());
    reader->Update();
    vtkPoints * points = reader->GetOutput()->GetPoints();
    ASSERT_NE(points, nullptr);
    ASSERT_GT(points->GetNumberOfPoints(), 0);
    for (vtkIdType v = 0; v < points->GetNumberOfPoints(); ++v)
    {
      const double *                  ras = points->GetPoint(v);
      fixtures::LabelImage::PointType lps;
      // RAS back to LPS by negating x and y, the frame ITK's geometry maps from.
      lps[0] = -ras[0];
      lps[1] = -ras[1];
      lps[2] = ras[2];
      itk::ContinuousIndex<double, 3> index;
      output->TransformPhysicalPointToContinuousIndex(lps, index);
      int                 halfAxis = -1;
      itk::IndexValueType low[3];
      for (int axis = 0; axis < 3; ++axis)
      {
        // Each axis must be near an integer or near .5, and exactly one axis near .5, so the
        // vertex sits midway along a grid edge between two voxel centres.
        const double fraction = index[axis] - std::floor(index[axis]);
        // The 0.01 nudge makes an index just below an integer, such as 6.998, floor to 7 rather
        // than 6. For 4.5 the result is still 4.
        low[axis] = static_cast<itk::IndexValueType>(std::floor(index[axis] + 0.01));
        if (std::abs(fraction - 0.5) < 0.01)
        {
          ASSERT_EQ(halfAxis, -1) << "vertex " << v << " is not on a grid edge";
          halfAxis = axis;
        }
        else
        {
          ASSERT_TRUE(fraction < 0.01 || fraction > 0.99) << "vertex " << v << " axis " << axis << ": " << index[axis];
        }
      }
      ASSERT_NE(halfAxis, -1) << "vertex " << v << " lies on a voxel centre";
      itk::IndexValueType high[3] = { low[0], low[1], low[2] };
      // For example, index (3.0, 4.5, 7.0) gives low (3, 4, 7) and high (3, 5, 7), and exactly one
      // of the two must be object.
      ++high[halfAxis];
      EXPECT_NE(objectAt(low[0], low[1], low[2]), objectAt(high[0], high[1], high[2])) << "vertex " << v;
    }
  }
}
} // namespace

namespace
{
// Every format that can hold compressed voxels gets them: the header says so
// (NRRD, MetaImage) or the file is a gzip stream (NIfTI), and the voxels
// read back the same in every format.
// Every voxel above 0 is object, also an infinity; a NaN is not. The file's
// own values count in every format: a cube of +inf beside a NaN and a -inf,
// stored as NIfTI or as NRRD, is corrected as the same cube of 1.
TEST(OmbrelProgram, NonFiniteVoxelsCountAlikeInEveryFormat)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ombrel-nonfinite");
  using FloatImage = itk::Image<float, 3>;
  // Writes a 16³ float image of zeros with a 4 by 8 by 6 block of 192 voxels set to inside, voxel
  // (2, 2, 2) set to nan and voxel (13, 2, 2) set to minusInf. The writer chooses the format from
  // the name's extension.
  const auto write = [&folder](float inside, float nan, float minusInf, const std::string & name)
  {
    auto                 image = FloatImage::New();
    FloatImage::SizeType size = { { 16, 16, 16 } };
    image->SetRegions(size);
    image->Allocate();
    image->FillBuffer(0.0f);
    for (long z = 5; z < 11; ++z)
      for (long y = 4; y < 12; ++y)
        for (long x = 6; x < 10; ++x)
          image->SetPixel({ { x, y, z } }, inside);
    image->SetPixel({ { 2, 2, 2 } }, nan);
    image->SetPixel({ { 13, 2, 2 } }, minusInf);
    auto writer = itk::ImageFileWriter<FloatImage>::New();
    writer->SetInput(image);
    writer->SetFileName(folder + "/" + name);
    writer->Update();
    return folder + "/" + name;
  };
  const float       inf = std::numeric_limits<float>::infinity();
  // The reference run: the same block as 1 and both single voxels 0.
  const std::string plain = write(1.0f, 0.0f, 0.0f, "cube.nrrd");
  const auto        run =
    RunOmbrel({ "--connectivity", "6", "--computeSurface", plain, folder + "/cube_out.nrrd", folder + "/cube.vtk" });
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto expected = fixtures::ReadLabelImage(folder + "/cube_out.nrrd");
  for (const std::string format : { "nii.gz", "nrrd" })
  {
    SCOPED_TRACE(format);
    // +inf must count as object like 1, and NaN and −inf as background, so this corrected volume
    // must equal the reference voxel for voxel.
    const std::string input = write(inf, std::numeric_limits<float>::quiet_NaN(), -inf, "infinite." + format);
    // format.substr(0, 3) gives "nii" or "nrr", keeping the two outputs apart.
    const std::string output = folder + "/infinite_out_" + format.substr(0, 3) + ".nrrd";
    const auto        infinite =
      RunOmbrel({ "--connectivity", "6", "--computeSurface", input, output, folder + "/infinite.vtk" });
    ASSERT_EQ(infinite.status, 0) << infinite.out << infinite.err;
    // The printed point count must also match the reference run's.
    EXPECT_EQ(PrintedNumber(infinite.out, "number of points = "), PrintedNumber(run.out, "number of points = "));
    const auto corrected = fixtures::ReadLabelImage(output);
    const auto count = corrected->GetBufferedRegion().GetNumberOfPixels();
    EXPECT_TRUE(
      std::equal(corrected->GetBufferPointer(), corrected->GetBufferPointer() + count, expected->GetBufferPointer()));
  }
}

TEST(OmbrelProgram, WritesTheCorrectedVolumeCompressed)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ombrel-compression");
  fixtures::WriteLabelImage(fixtures::SolidTorus(N), folder + "/torus.nrrd");
  struct Format
  {
    std::string extension;
    std::string mark; // text the header holds, or empty for a gzip stream
  };
  const std::vector<Format>   formats{ { ".nrrd", "encoding: gzip" },
                                     { ".mha", "CompressedData = True" },
                                     { ".nii.gz", "" } };
  std::vector<unsigned short> first;
  for (const Format & format : formats)
  {
    const std::string output = folder + "/corrected" + format.extension;
    // No --computeSurface, so only the corrected volume is checked.
    const auto run = RunOmbrel({ "--connectivity", "6", folder + "/torus.nrrd", output, folder + "/unused.vtk" });
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = fixtures::ReadFile(output);
    if (format.mark.empty())
    {
      ASSERT_GE(bytes.size(), 2u);
      // A gzip stream starts with the two bytes 0x1f, 0x8b.
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f) << format.extension;
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b) << format.extension;
    }
    else
    {
      EXPECT_TRUE(Contains(bytes, format.mark)) << format.extension;
    }
    const auto                  image = fixtures::ReadLabelImage(output);
    const unsigned short *      voxels = image->GetBufferPointer();
    std::vector<unsigned short> read(voxels, voxels + image->GetBufferedRegion().GetNumberOfPixels());
    // Raw, the torus's voxels would take N^3 * 2 bytes; compressed, a small part of that.
    EXPECT_LT(bytes.size(), read.size() * sizeof(unsigned short) / 4) << format.extension;
    // The first format's voxels become the reference that each later format must equal.
    if (first.empty())
      first = read;
    EXPECT_EQ(read, first) << format.extension;
  }
}
} // namespace
