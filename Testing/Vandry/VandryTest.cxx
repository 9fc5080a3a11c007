// Runs the built Vandry as a user would and checks its files, output and
// status with ITK's own reader.
#include "NiftiFixtures.h"
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "itkConnectedComponentImageFilter.h"
#include "itkImageFileWriter.h"

#include "gtest/gtest.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using fixtures::LabelImage;
using fixtures::RunProgram;
using fixtures::RunResult;

// VANDRY_EXE is a preprocessor macro that holds the path of the built program; every run passes
// this string as argv[0].
const std::string Vandry = VANDRY_EXE;

// This is the exact standard output of a run with every step on, one line per step in the order
// the program runs them. Other expectations leave out the lines of the steps they switch off.
const char * const AllSteps = "Reading image...\n"
                              "Computing largest component...\n"
                              "Smoothing...\n"
                              "Connectivity enforcement...\n"
                              "InsideFilling...\n"
                              "Writing image...\n";

// Prepends the program path, so callers pass only the program's own arguments. The result holds
// the exit status, standard output and standard error that later checks read.
RunResult
RunVandry(const std::vector<std::string> & arguments)
{
  std::vector<std::string> argv{ Vandry };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

using fixtures::Report;

// Builds a 3-D index from x, y and z. The first component is the axis that varies fastest in the
// buffer.
LabelImage::IndexType
Index(long x, long y, long z)
{
  LabelImage::IndexType index;
  index[0] = x;
  index[1] = y;
  index[2] = z;
  return index;
}

// Copies the whole buffered region into a flat vector in buffer order, so one equality check
// compares two images voxel for voxel. Spacing, origin and direction are not part of this
// comparison.
std::vector<unsigned short>
Voxels(const LabelImage * image)
{
  const unsigned short * begin = image->GetBufferPointer();
  return std::vector<unsigned short>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

// Face-connected regions of the voxels equal to value.
unsigned long
CountRegions(const LabelImage * image, unsigned short value)
{
  // The filter treats every nonzero voxel as object, so the label is first turned into a 1/0 mask.
  // For value 0 the background voxels become the objects; without the mask, all labels other than
  // 0 would merge into one.
  auto selected = LabelImage::New();
  selected->SetRegions(image->GetBufferedRegion());
  selected->Allocate();
  const auto voxels = Voxels(image);
  for (size_t i = 0; i < voxels.size(); ++i)
    selected->GetBufferPointer()[i] = voxels[i] == value ? 1 : 0;
  // The component labels are 32-bit, so a large number of regions can be counted. GetObjectCount
  // is read only after Update. For example, a hollow ball's background gives 2: the outside and
  // the cavity.
  auto components = itk::ConnectedComponentImageFilter<LabelImage, itk::Image<std::uint32_t, 3>>::New();
  components->SetInput(selected);
  components->Update();
  return components->GetObjectCount();
}

// SetUp gives each test a fresh temporary directory, and Path joins names onto it. Inputs and
// outputs of one test therefore never meet leftovers from another.
class VandryTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    m_Directory = fixtures::MakeTemporaryDirectory("Vandry");
  }

  std::string
  Path(const std::string & name) const
  {
    return m_Directory + "/" + name;
  }

  // This is the current test's directory. The last test also passes it unchanged as an output
  // name, to get an output that cannot be created.
  std::string m_Directory;
};

// ---------------------------------------------------------------------------
// Command line

TEST_F(VandryTest, XmlPrintsTheDescriptionByteForByte)
{
  // The output is compared against the full contents of the description file named by VANDRY_XML.
  const std::string description = fixtures::ReadFile(VANDRY_XML);
  // If the file were empty, an empty program output would pass the equality check below.
  ASSERT_FALSE(description.empty());
  // The second argument list shows that --xml still prints the description and exits 0, even with
  // a stray positional argument and an unknown flag.
  for (const auto & arguments : std::vector<std::vector<std::string>>{ { "--xml" }, { "--xml", "a", "--bogus" } })
  {
    const RunResult r = RunVandry(arguments);
    EXPECT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(description, r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST_F(VandryTest, EchoListsEveryParameterBeforeTheSteps)
{
  fixtures::WriteLabelImage(fixtures::Ball(12), Path("in.nrrd"));
  // The flags are mixed before and after the positional names, so the parser must accept flags
  // anywhere on the line. Here --xml is only echoed: no description is printed, and the steps
  // still run.
  const RunResult r =
    RunVandry({ "--noSmoothing", "--echo", Path("in.nrrd"), Path("out.nrrd"), "--xml", "--noInsideFilling" });
  EXPECT_EQ(0, r.status) << Report(r);
  // The parameters are echoed in a fixed order that does not follow the command line, with
  // switches shown as 0 or 1. The smoothing and inside-filling step lines are absent because their
  // switches are set.
  EXPECT_EQ("Command Line Arguments\n"
            "    InputImage: " +
              Path("in.nrrd") +
              "\n"
              "    OutputImage: " +
              Path("out.nrrd") +
              "\n"
              "    NoLC: 0\n"
              "    NoInsideFilling: 1\n"
              "    NoSmoothing: 1\n"
              "    NoConnEnforcement: 0\n"
              "    echoSwitch: 1\n"
              "    xmlSwitch: 1\n"
              "    processInformationAddressString: 0\n"
              "Reading image...\n"
              "Computing largest component...\n"
              "Connectivity enforcement...\n"
              "Writing image...\n",
            r.out);
}

TEST_F(VandryTest, MissingOutputNameIsAParseError)
{
  fixtures::WriteLabelImage(fixtures::Ball(12), Path("in.nrrd"));
  // Only one positional name is given. The parser must exit with status 1 and write PARSE ERROR,
  // before any step prints "Reading image...".
  const RunResult r = RunVandry({ Path("in.nrrd") });
  EXPECT_EQ(1, r.status) << Report(r);
  EXPECT_NE(std::string::npos, r.err.find("PARSE ERROR")) << Report(r);
  EXPECT_EQ(std::string::npos, r.out.find("Reading image...")) << Report(r);
}

// ---------------------------------------------------------------------------
// Runs

TEST_F(VandryTest, SwitchedOffStepsAreSkipped)
{
  // Each case pairs a set of switches with the exact step lines that should remain.
  struct Case
  {
    std::vector<std::string> switches;
    std::string              out;
  };
  // Each switch removes only its own step line. The last case shows that reading and writing run
  // even with every step off.
  const Case cases[] = {
    { {}, AllSteps },
    { { "--noLC" },
      "Reading image...\nSmoothing...\nConnectivity enforcement...\nInsideFilling...\nWriting image...\n" },
    { { "--noSmoothing", "--noInsideFilling" },
      "Reading image...\nComputing largest component...\nConnectivity enforcement...\nWriting image...\n" },
    { { "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling" },
      "Reading image...\nWriting image...\n" },
  };
  // One input with several noisy blobs serves all cases, so each step has something to change.
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(20, 5), Path("in.nrrd"));
  int run = 0;
  for (const Case & c : cases)
  {
    // Each case writes its own numbered file, so FileExists confirms that this run wrote output
    // and not an earlier one.
    const std::string output = Path("out" + std::to_string(run++) + ".nrrd");
    auto              arguments = c.switches;
    arguments.push_back(Path("in.nrrd"));
    arguments.push_back(output);
    const RunResult r = RunVandry(arguments);
    EXPECT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(c.out, r.out);
    EXPECT_TRUE(fixtures::FileExists(output));
  }
}

TEST_F(VandryTest, AllStepsOffConvertsToSixteenBitsAndCompresses)
{
  using FloatImage = itk::Image<float, 3>;
  // A 6x6x6 float image of zeros with three nonzero voxels is stored as MetaImage, so the program
  // has to convert the pixel type on the way through.
  auto                 image = FloatImage::New();
  FloatImage::SizeType size;
  size.Fill(6);
  image->SetRegions(size);
  image->Allocate(true);
  image->SetPixel(Index(1, 2, 3), 1.0f);
  image->SetPixel(Index(0, 0, 0), 7.0f);
  image->SetPixel(Index(5, 5, 5), 2.0f);
  auto writer = itk::ImageFileWriter<FloatImage>::New();
  writer->SetInput(image);
  writer->SetFileName(Path("in.mha"));
  writer->Update();

  // With every step off, the output should equal the input converted to unsigned short.
  const RunResult r = RunVandry(
    { "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling", Path("in.mha"), Path("out.nrrd") });
  ASSERT_EQ(0, r.status) << Report(r);

  // The NRRD header is plain text at the start of the file, so a text search finds the type and
  // encoding lines even though gzip data follows them.
  const std::string header = fixtures::ReadFile(Path("out.nrrd"));
  EXPECT_NE(std::string::npos, header.find("type: unsigned short"));
  EXPECT_NE(std::string::npos, header.find("encoding: gzip"));
  auto output = fixtures::ReadLabelImage(Path("out.nrrd"));
  // The values 1.0, 7.0 and 2.0 should come back as 1, 7 and 2, so labels above 1 survive when no
  // step runs.
  auto expected = fixtures::MakeImage({ { 6, 6, 6 } });
  expected->SetPixel(Index(1, 2, 3), 1);
  expected->SetPixel(Index(0, 0, 0), 7);
  expected->SetPixel(Index(5, 5, 5), 2);
  EXPECT_EQ(Voxels(expected), Voxels(output));
}

TEST_F(VandryTest, DefaultRunLeavesOneBackgroundRegionAndAnEmptyShell)
{
  auto input = fixtures::Gyrified(48, 3);
  // These preconditions make sure the fixture really has several background regions and several
  // object regions. Otherwise the checks below would pass without the program doing any work.
  ASSERT_GT(CountRegions(input, 0), 1u) << "the fixture should hold a cavity";
  ASSERT_GT(CountRegions(input, 1), 1u) << "the fixture should hold islands";
  fixtures::WriteLabelImage(input, Path("in.nii.gz"));

  const RunResult r = RunVandry({ Path("in.nii.gz"), Path("out.nii.gz") });
  ASSERT_EQ(0, r.status) << Report(r);
  EXPECT_EQ(AllSteps, r.out);
  auto output = fixtures::ReadLabelImage(Path("out.nii.gz"));

  // After the default run, the background should be a single region: cavities filled and nothing
  // enclosed.
  EXPECT_EQ(1u, CountRegions(output, 0));
  unsigned long objectVoxels = 0;
  // Every voxel must be 0 or 1, and every voxel on the six faces of the 48-cube must be 0. ASSERT
  // leaves the test at the first failing voxel rather than reporting thousands.
  for (long z = 0; z < 48; ++z)
    for (long y = 0; y < 48; ++y)
      for (long x = 0; x < 48; ++x)
      {
        const unsigned short v = output->GetPixel(Index(x, y, z));
        ASSERT_LE(v, 1);
        objectVoxels += v;
        if (x == 0 || y == 0 || z == 0 || x == 47 || y == 47 || z == 47)
        {
          ASSERT_EQ(0, v) << x << "," << y << "," << z;
        }
      }
  // The lower bound catches a run that empties the image, which would also pass every check above.
  EXPECT_GT(objectVoxels, 5000u);
}

TEST_F(VandryTest, CavityIsFilledUnlessSwitchedOff)
{
  fixtures::WriteLabelImage(fixtures::HollowBall(24), Path("in.nrrd"));
  const auto centre = Index(12, 12, 12);
  // The centre is read back from the written file, which confirms it is background before any run.
  ASSERT_EQ(0, fixtures::ReadLabelImage(Path("in.nrrd"))->GetPixel(centre));

  // By default the cavity is filled: the centre becomes 1 and the background is one region. With
  // --noInsideFilling the centre stays 0 and the background splits into outside and cavity, 2
  // regions.
  for (const bool fill : { true, false })
  {
    SCOPED_TRACE(fill ? "default" : "--noInsideFilling");
    std::vector<std::string> arguments{ Path("in.nrrd"), Path("out.nrrd") };
    if (!fill)
      arguments.insert(arguments.begin(), "--noInsideFilling");
    const RunResult r = RunVandry(arguments);
    ASSERT_EQ(0, r.status) << Report(r);
    auto output = fixtures::ReadLabelImage(Path("out.nrrd"));
    EXPECT_EQ(fill ? 1 : 0, output->GetPixel(centre));
    EXPECT_EQ(fill ? 1u : 2u, CountRegions(output, 0));
  }
}

TEST_F(VandryTest, LargestComponentKeepsTheBiggerOrTheFirstOfEqualCubes)
{
  // Region order runs z slowest: the cube at low z is met first although it
  // lies at high x.
  struct Case
  {
    const char * name;
    long         secondSide;
    bool         firstKept;
  };
  for (const Case & c : { Case{ "bigger second", 4, false }, Case{ "equal", 3, true } })
  {
    SCOPED_TRACE(c.name);
    // The first cube is 3x3x3 at x 9..11 and z 2..4; the second has side secondSide at x 2.. and z
    // 8... With side 4 the second has 64 voxels against 27 and is kept. With side 3 both have 27,
    // and the first one met, at lower z, is kept.
    auto first = fixtures::MakeImage({ { 14, 14, 14 } });
    auto second = fixtures::MakeImage({ { 14, 14, 14 } });
    auto input = fixtures::MakeImage({ { 14, 14, 14 } });
    for (long z = 0; z < 14; ++z)
      for (long y = 0; y < 14; ++y)
        for (long x = 0; x < 14; ++x)
        {
          const bool inFirst = x >= 9 && x < 12 && y >= 2 && y < 5 && z >= 2 && z < 5;
          const bool inSecond =
            x >= 2 && x < 2 + c.secondSide && y >= 2 && y < 2 + c.secondSide && z >= 8 && z < 8 + c.secondSide;
          // The bool values are stored as the labels 1 and 0, so each image is a plain binary
          // mask.
          first->SetPixel(Index(x, y, z), inFirst);
          second->SetPixel(Index(x, y, z), inSecond);
          input->SetPixel(Index(x, y, z), inFirst || inSecond);
        }
    fixtures::WriteLabelImage(input, Path("in.nrrd"));
    // Only the largest-component step runs, so the output must equal exactly one of the two masks.
    const RunResult r =
      RunVandry({ "--noSmoothing", "--noConnEnforcement", "--noInsideFilling", Path("in.nrrd"), Path("out.nrrd") });
    ASSERT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(Voxels(c.firstKept ? first : second), Voxels(fixtures::ReadLabelImage(Path("out.nrrd"))));
  }
}

TEST_F(VandryTest, GeometryIsKeptWithAnObliqueDirection)
{
  struct Case
  {
    const char *             extension;
    std::vector<std::string> switches;
  };
  // The cases cover gzip NIfTI, plain NIfTI with smoothing off, and NRRD. Each writes its input
  // and output in the same format.
  const Case cases[] = { { ".nii.gz", {} }, { ".nii", { "--noSmoothing" } }, { ".nrrd", {} } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(std::string(c.extension) + (c.switches.empty() ? "" : " " + c.switches[0]));
    const std::string in = Path(std::string("oblique_in") + c.extension);
    const std::string out = Path(std::string("oblique_out") + c.extension);
    fixtures::WriteLabelImage(fixtures::HollowBall(20, fixtures::ObliqueGeometry()), in);
    auto arguments = c.switches;
    arguments.push_back(in);
    arguments.push_back(out);
    const RunResult r = RunVandry(arguments);
    ASSERT_EQ(0, r.status) << Report(r);

    auto input = fixtures::ReadLabelImage(in);
    auto output = fixtures::ReadLabelImage(out);
    // Each value is checked twice. Against the fixture geometry, the looser tolerances allow for
    // rounding in the format. Against the re-read input, 1e-9 requires the program to change
    // nothing beyond what storing the input already did.
    EXPECT_EQ(input->GetLargestPossibleRegion(), output->GetLargestPossibleRegion());
    const auto oblique = fixtures::ObliqueGeometry();
    for (unsigned a = 0; a < 3; ++a)
    {
      EXPECT_NEAR(oblique.spacing[a], output->GetSpacing()[a], 1e-5);
      EXPECT_NEAR(oblique.origin[a], output->GetOrigin()[a], 1e-4);
      EXPECT_NEAR(input->GetSpacing()[a], output->GetSpacing()[a], 1e-9);
      EXPECT_NEAR(input->GetOrigin()[a], output->GetOrigin()[a], 1e-9);
      for (unsigned b = 0; b < 3; ++b)
      {
        // oblique.direction is stored row by row, so element 3a+b is row a, column b.
        EXPECT_NEAR(oblique.direction[3 * a + b], output->GetDirection()[a][b], 1e-5);
        EXPECT_NEAR(input->GetDirection()[a][b], output->GetDirection()[a][b], 1e-9);
      }
    }
  }
}

// A grid whose direction matrix is no rotation (a MetaImage of sheared or
// scaled axes) keeps its voxels' places in every output format that can hold
// them; a NIfTI file holds no sheared axes, and such an output is refused
// before the work.
TEST_F(VandryTest, AMatrixThatIsNoRotationIsKeptWhereTheFormatHoldsIt)
{
  const auto                geometry = fixtures::ObliqueGeometry();
  LabelImage::Pointer       sheared = fixtures::HollowBall(20, geometry);
  LabelImage::Pointer       scaled = fixtures::HollowBall(20, geometry);
  // Right-multiplying by shear adds half of the first column to the second, so the voxel axes are
  // no longer square to each other. Stretch doubles the length of the second column, so the axes
  // stay square but are no longer unit length.
  LabelImage::DirectionType shear, stretch;
  shear.SetIdentity();
  shear(0, 1) = 0.5;
  stretch.SetIdentity();
  stretch(1, 1) = 2.0;
  sheared->SetDirection(sheared->GetDirection() * shear);
  scaled->SetDirection(scaled->GetDirection() * stretch);
  fixtures::WriteLabelImage(sheared, Path("sheared.mha"));
  fixtures::WriteLabelImage(scaled, Path("scaled.mha"));
  struct Case
  {
    const char *        input;
    LabelImage::Pointer image;
    const char *        output;
    bool                kept;
  };
  // Sheared axes are kept only in MetaImage and NRRD, and refused for both NIfTI outputs. Scaled
  // axes stay square to each other, so they are kept in NIfTI as well.
  const Case cases[] = {
    { "sheared.mha", sheared, "sheared_out.mha", true },     { "sheared.mha", sheared, "sheared_out.nrrd", true },
    { "sheared.mha", sheared, "sheared_out.nii.gz", false }, { "sheared.mha", sheared, "sheared_out.hdr", false },
    { "scaled.mha", scaled, "scaled_out.nii.gz", true },     { "scaled.mha", scaled, "scaled_out.mhd", true },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.output);
    const RunResult r = RunVandry(
      { "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling", Path(c.input), Path(c.output) });
    if (!c.kept)
    {
      // A refusal must exit 1 after printing only the read step, name the output in its message,
      // and leave no file behind.
      EXPECT_EQ(1, r.status) << Report(r);
      EXPECT_EQ("Reading image...\n", r.out);
      EXPECT_NE(r.err.find("Cannot write " + Path(c.output) + ": a NIfTI file holds voxel axes square to each other"),
                std::string::npos)
        << Report(r);
      EXPECT_FALSE(fixtures::FileExists(Path(c.output)));
      continue;
    }
    ASSERT_EQ(0, r.status) << Report(r);
    const auto output = fixtures::ReadLabelImage(Path(c.output));
    EXPECT_EQ(Voxels(output), Voxels(c.image));
    // Physical points are compared at three voxels, including corner voxels. This catches a
    // direction or spacing stored differently even when the voxel values match.
    for (const auto & index : { Index(4, 3, 2), Index(19, 0, 19), Index(0, 19, 7) })
    {
      LabelImage::PointType expected, actual;
      c.image->TransformIndexToPhysicalPoint(index, expected);
      output->TransformIndexToPhysicalPoint(index, actual);
      EXPECT_LT(expected.EuclideanDistanceTo(actual), 1e-4) << index << ": " << expected << " " << actual;
    }
  }
}

// NIfTI files as other software writes them, read as their headers say: a
// slice lies where its qform puts it, third axis included, and a scaling
// slope of 0 means no scaling. The output is what the image library reads
// from the same image stored without those traits.
TEST_F(VandryTest, NiftiInputsAreReadAsTheirHeadersSay)
{
  // The buffer is 8x6x4 with x fastest: i%8 is x and (i/8)%6 is y. A voxel is 1 where x is 2..5
  // and y is 1..4, in every slice; for example, i=10 gives x=2, y=1 and the value 1.
  std::vector<std::uint8_t> ball(8 * 6 * 4, 0);
  for (std::size_t i = 0; i < ball.size(); ++i)
    ball[i] = (i % 8 > 1 && i % 8 < 6 && (i / 8) % 6 > 0 && (i / 8) % 6 < 5) ? 1 : 0;
  fixtures::NiftiFields common;
  common.datatype = 2; // unsigned char
  common.bitpix = 8;
  // pixdim[0] is the NIfTI qfac, and the next three entries are the spacings 0.75, 1.25 and 3.
  common.pixdim = { 1, 0.75f, 1.25f, 3, 1, 1, 1, 1 };
  common.qformCode = 1;
  // Only the quaternion's b component is set, to sin(0.25), which is a rotation of 0.5 rad about
  // the first axis.
  common.quatern = { static_cast<float>(std::sin(0.25)), 0, 0 };
  common.qoffset = { 10, -20, 7 };
  struct Case
  {
    const char *          name;
    fixtures::NiftiFields input;
    fixtures::NiftiFields plain; // the same image without the trait
    std::size_t           voxels;
  };
  // The 2-D slice is paired with the same slice declared with a third size of 1. The slope-0
  // volume is paired with the same volume at slope 1, so the intercept of 5 must not appear in the
  // voxels.
  fixtures::NiftiFields slice = common, sliceIn3D = common, scaled = common, unscaled = common;
  slice.sizes = { 8, 6 };
  sliceIn3D.sizes = { 8, 6, 1 };
  scaled.sizes = unscaled.sizes = { 8, 6, 4 };
  scaled.sclSlope = 0;
  scaled.sclInter = 5;
  unscaled.sclSlope = 1;
  // The counts are 48 voxels for the slice and 192 for the volume. The slice takes the first 48
  // bytes, which is the z=0 plane.
  const Case cases[] = { { "slice", slice, sliceIn3D, 8 * 6 }, { "slope0", scaled, unscaled, 8 * 6 * 4 } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string voxels = fixtures::StoredBytes(std::vector<std::uint8_t>(ball.begin(), ball.begin() + c.voxels));
    const std::string input = Path(std::string(c.name) + ".nii.gz");
    const std::string plain = Path(std::string(c.name) + "_plain.nii");
    // NRRD: the image's place as read, not the header's fields kept.
    const std::string output = Path(std::string(c.name) + "_out.nrrd");
    // Both files are written from the same bytes. The expectation is whatever the image library
    // reads from the plain file.
    fixtures::WriteNiftiFile(input, c.input, voxels);
    fixtures::WriteNiftiFile(plain, c.plain, voxels);
    const RunResult r =
      RunVandry({ "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling", input, output });
    ASSERT_EQ(0, r.status) << Report(r);
    const auto expected = fixtures::ReadLabelImage(plain);
    const auto actual = fixtures::ReadLabelImage(output);
    EXPECT_EQ(Voxels(actual), Voxels(expected));
    // The region, spacing, origin and direction must all agree within 1e-6, so the trait is
    // honoured in geometry as well as voxels.
    EXPECT_EQ(actual->GetLargestPossibleRegion(), expected->GetLargestPossibleRegion());
    for (unsigned a = 0; a < 3; ++a)
    {
      EXPECT_NEAR(actual->GetSpacing()[a], expected->GetSpacing()[a], 1e-6);
      EXPECT_NEAR(actual->GetOrigin()[a], expected->GetOrigin()[a], 1e-6);
      for (unsigned b = 0; b < 3; ++b)
        EXPECT_NEAR(actual->GetDirection()[a][b], expected->GetDirection()[a][b], 1e-6);
    }
  }
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(VandryTest, UnreadableInputReportsAndWritesNothing)
{
  {
    // The inner scope closes the stream, so the text is on disk before the program reads it.
    std::ofstream garbage(Path("garbage.nrrd"));
    garbage << "this is not an image\n";
  }
  // A missing file and a file that is not an image should both fail at the reading step.
  for (const std::string & input : { Path("missing.nrrd"), Path("garbage.nrrd") })
  {
    SCOPED_TRACE(input);
    const std::string output = Path("never.nrrd");
    const RunResult   r = RunVandry({ input, output });
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("Reading image...\n", r.out);
    // rfind with position 0 returns 0 only when standard error begins with this text, so this is a
    // prefix check.
    EXPECT_EQ(0u, r.err.rfind("Exception object caught!\n", 0)) << Report(r);
    EXPECT_FALSE(fixtures::FileExists(output));
  }
}

// An output that cannot be created is refused before the work, with the
// message of a failed write. (The NIfTI writer itself does not throw when it
// cannot create its file.)
TEST_F(VandryTest, OutputThatCannotBeCreatedIsRefusedBeforeTheWork)
{
  fixtures::WriteLabelImage(fixtures::Ball(12), Path("in.nrrd"));
  for (const char * name :
       { "no/such/folder/out.nii.gz", "no/such/folder/out.nii", "no/such/folder/out.nrrd", "out.unknown", "" })
  {
    SCOPED_TRACE(name);
    // An empty name passes the test directory itself as the output, a path that exists but cannot
    // be written as a file.
    const RunResult r = RunVandry({ Path("in.nrrd"), *name ? Path(name) : m_Directory });
    EXPECT_EQ(1, r.status) << Report(r);
    // Nothing is printed, not even "Reading image...", because the output is checked before the
    // input is read.
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.rfind("Exception object caught!\n", 0)) << Report(r);
    // For the empty name the && skips FileExists, since the directory itself does exist.
    EXPECT_FALSE(*name && fixtures::FileExists(Path(name)));
  }
}
} // namespace
