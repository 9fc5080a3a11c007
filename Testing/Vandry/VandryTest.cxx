// Runs the built Vandry as a user would and checks its files, output and
// status with ITK's own reader.
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "itkConnectedComponentImageFilter.h"
#include "itkImageFileWriter.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using fixtures::LabelImage;
using fixtures::RunProgram;
using fixtures::RunResult;

const std::string Vandry = VANDRY_EXE;

const char * const AllSteps = "Reading image...\n"
                              "Computing largest component...\n"
                              "Smoothing...\n"
                              "Connectivity enforcement...\n"
                              "InsideFilling...\n"
                              "Writing image...\n";

RunResult
RunVandry(const std::vector<std::string> & arguments)
{
  std::vector<std::string> argv{ Vandry };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

using fixtures::Report;

LabelImage::IndexType
Index(long x, long y, long z)
{
  LabelImage::IndexType index;
  index[0] = x;
  index[1] = y;
  index[2] = z;
  return index;
}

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
  auto selected = LabelImage::New();
  selected->SetRegions(image->GetBufferedRegion());
  selected->Allocate();
  const auto voxels = Voxels(image);
  for (size_t i = 0; i < voxels.size(); ++i)
    selected->GetBufferPointer()[i] = voxels[i] == value ? 1 : 0;
  auto components = itk::ConnectedComponentImageFilter<LabelImage, itk::Image<std::uint32_t, 3>>::New();
  components->SetInput(selected);
  components->Update();
  return components->GetObjectCount();
}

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

  std::string m_Directory;
};

// ---------------------------------------------------------------------------
// Command line

TEST_F(VandryTest, XmlPrintsTheDescriptionByteForByte)
{
  const std::string description = fixtures::ReadFile(VANDRY_XML);
  ASSERT_FALSE(description.empty());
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
  const RunResult r =
    RunVandry({ "--noSmoothing", "--echo", Path("in.nrrd"), Path("out.nrrd"), "--xml", "--noInsideFilling" });
  EXPECT_EQ(0, r.status) << Report(r);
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
  const RunResult r = RunVandry({ Path("in.nrrd") });
  EXPECT_EQ(1, r.status) << Report(r);
  EXPECT_NE(std::string::npos, r.err.find("PARSE ERROR")) << Report(r);
  EXPECT_EQ(std::string::npos, r.out.find("Reading image...")) << Report(r);
}

// ---------------------------------------------------------------------------
// Runs

TEST_F(VandryTest, SwitchedOffStepsAreSkipped)
{
  struct Case
  {
    std::vector<std::string> switches;
    std::string              out;
  };
  const Case cases[] = {
    { {}, AllSteps },
    { { "--noLC" },
      "Reading image...\nSmoothing...\nConnectivity enforcement...\nInsideFilling...\nWriting image...\n" },
    { { "--noSmoothing", "--noInsideFilling" },
      "Reading image...\nComputing largest component...\nConnectivity enforcement...\nWriting image...\n" },
    { { "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling" },
      "Reading image...\nWriting image...\n" },
  };
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(20, 5), Path("in.nrrd"));
  int run = 0;
  for (const Case & c : cases)
  {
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

  const RunResult r = RunVandry(
    { "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling", Path("in.mha"), Path("out.nrrd") });
  ASSERT_EQ(0, r.status) << Report(r);

  const std::string header = fixtures::ReadFile(Path("out.nrrd"));
  EXPECT_NE(std::string::npos, header.find("type: unsigned short"));
  EXPECT_NE(std::string::npos, header.find("encoding: gzip"));
  auto output = fixtures::ReadLabelImage(Path("out.nrrd"));
  auto expected = fixtures::MakeImage({ { 6, 6, 6 } });
  expected->SetPixel(Index(1, 2, 3), 1);
  expected->SetPixel(Index(0, 0, 0), 7);
  expected->SetPixel(Index(5, 5, 5), 2);
  EXPECT_EQ(Voxels(expected), Voxels(output));
}

TEST_F(VandryTest, DefaultRunLeavesOneBackgroundRegionAndAnEmptyShell)
{
  auto input = fixtures::Gyrified(48, 3);
  ASSERT_GT(CountRegions(input, 0), 1u) << "the fixture should hold a cavity";
  ASSERT_GT(CountRegions(input, 1), 1u) << "the fixture should hold islands";
  fixtures::WriteLabelImage(input, Path("in.nii.gz"));

  const RunResult r = RunVandry({ Path("in.nii.gz"), Path("out.nii.gz") });
  ASSERT_EQ(0, r.status) << Report(r);
  EXPECT_EQ(AllSteps, r.out);
  auto output = fixtures::ReadLabelImage(Path("out.nii.gz"));

  EXPECT_EQ(1u, CountRegions(output, 0));
  unsigned long objectVoxels = 0;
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
  EXPECT_GT(objectVoxels, 5000u);
}

TEST_F(VandryTest, CavityIsFilledUnlessSwitchedOff)
{
  fixtures::WriteLabelImage(fixtures::HollowBall(24), Path("in.nrrd"));
  const auto centre = Index(12, 12, 12);
  ASSERT_EQ(0, fixtures::ReadLabelImage(Path("in.nrrd"))->GetPixel(centre));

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
          first->SetPixel(Index(x, y, z), inFirst);
          second->SetPixel(Index(x, y, z), inSecond);
          input->SetPixel(Index(x, y, z), inFirst || inSecond);
        }
    fixtures::WriteLabelImage(input, Path("in.nrrd"));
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
        EXPECT_NEAR(oblique.direction[3 * a + b], output->GetDirection()[a][b], 1e-5);
        EXPECT_NEAR(input->GetDirection()[a][b], output->GetDirection()[a][b], 1e-9);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(VandryTest, UnreadableInputReportsAndWritesNothing)
{
  {
    std::ofstream garbage(Path("garbage.nrrd"));
    garbage << "this is not an image\n";
  }
  for (const std::string & input : { Path("missing.nrrd"), Path("garbage.nrrd") })
  {
    SCOPED_TRACE(input);
    const std::string output = Path("never.nrrd");
    const RunResult   r = RunVandry({ input, output });
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("Reading image...\n", r.out);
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
    const RunResult r = RunVandry({ Path("in.nrrd"), *name ? Path(name) : m_Directory });
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.rfind("Exception object caught!\n", 0)) << Report(r);
    EXPECT_FALSE(*name && fixtures::FileExists(Path(name)));
  }
}
} // namespace
