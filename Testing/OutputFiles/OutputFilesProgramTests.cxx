// The programs' outputs are whole or absent: an interrupted run, a write that
// fails part-way and two runs writing one output never leave a partial or
// spliced file under an output's name, nor a temporary file beside it.
#include "ImageDataCompleteness.h"
#include "LegacyPolyDataOutput.h"
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "AttributeTextFile.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
using fixtures::FileExists;
using fixtures::ReadFile;
using fixtures::RunOptions;
using fixtures::RunResult;
using fixtures::WriteFile;

using fixtures::Report;

// The hidden files in a folder; with `written`, only those holding data.
std::vector<std::string>
HiddenFiles(const std::string & folder, bool written = false)
{
  std::vector<std::string> names;
  for (const std::string & name : fixtures::FolderEntries(folder))
  {
    struct stat info = {};
    if (name[0] == '.' && (!written || (stat((folder + "/" + name).c_str(), &info) == 0 && info.st_size > 0)))
      names.push_back(name);
  }
  return names;
}

// A closed triangle surface of 2,522 vertices, as legacy VTK 4.2.
constexpr std::size_t SphereVertices = 2522;
void
WriteSphere(const std::string & fileName)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetThetaResolution(70);
  sphere->SetPhiResolution(38);
  sphere->SetRadius(20);
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(sphere->GetOutputPort());
  triangles->Update();
  ASSERT_EQ(SphereVertices, static_cast<std::size_t>(triangles->GetOutput()->GetNumberOfPoints()));
  EXPECT_TRUE(WriteLegacyPolyDataFile(triangles->GetOutput(), fileName));
}

std::string
WriteLabels(const std::string & fileName, std::size_t count)
{
  const std::vector<int> labels(count, 1);
  EXPECT_TRUE(
    WriteAttributeTextFile<int>(fileName, labels.data(), count, 1, AttributeValueSeparator::BlankBetweenComponents));
  return fileName;
}

class OutputFilesTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    m_Folder = fixtures::MakeTemporaryDirectory("OutputFiles");
  }
  std::string
  Path(const std::string & name) const
  {
    return m_Folder + "/" + name;
  }
  std::string m_Folder;
};

// Waits until the run has written into a hidden temporary file in `folder`,
// then sends `signalNumber`; gives up when the run ends first.
std::function<void(pid_t)>
SignalWhileWriting(const std::string & folder, int signalNumber)
{
  return [folder, signalNumber](pid_t pid)
  {
    while (!fixtures::HasEnded(pid))
    {
      if (!HiddenFiles(folder, true).empty())
      {
        kill(pid, signalNumber);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
}

TEST_F(OutputFilesTest, ASignalWhileWritingLeavesNoPartialOutputAndNoTemporaryFile)
{
  // A volume that takes a while to compress, and a surface written before a
  // volume: the run is stopped while its first output is being written.
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(160, 7), Path("noisy.nii"));
  fixtures::WriteLabelImage(fixtures::Gyrified(96), Path("gyrified.nii"));
  const struct
  {
    const char *             name;
    int                      signalNumber;
    std::vector<std::string> arguments;
    std::vector<std::string> outputs;
  } cases[] = {
    { "Vandry SIGINT",
      SIGINT,
      { VANDRY_EXE,
        "--noLC",
        "--noSmoothing",
        "--noConnEnforcement",
        "--noInsideFilling",
        Path("noisy.nii"),
        Path("out/clean.nii.gz") },
      { "clean.nii.gz" } },
    { "Vandry SIGTERM",
      SIGTERM,
      { VANDRY_EXE,
        "--noLC",
        "--noSmoothing",
        "--noConnEnforcement",
        "--noInsideFilling",
        Path("noisy.nii"),
        Path("out/clean.mha") },
      { "clean.mha" } },
    { "Ombrel SIGHUP",
      SIGHUP,
      { OMBREL_EXE, "--computeSurface", Path("gyrified.nii"), Path("out/genus0.nii.gz"), Path("out/surface.vtk") },
      { "genus0.nii.gz", "surface.vtk" } },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string out = Path("out");
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    RunOptions options;
    options.whileRunning = SignalWhileWriting(out, c.signalNumber);
    const RunResult r = fixtures::RunProgram(c.arguments, options);
    // Ended by the signal, unless the run was quicker than the watch.
    EXPECT_TRUE(r.status == 128 + c.signalNumber || r.status == 0) << Report(r);
    EXPECT_TRUE(HiddenFiles(out).empty());
    for (const std::string & output : c.outputs)
    {
      if (r.status != 0)
      {
        EXPECT_FALSE(FileExists(out + "/" + output)) << output;
      }
      else if (output.find(".vtk") == std::string::npos)
      {
        EXPECT_EQ(suite::DataCompleteness::Complete, suite::CheckImageDataCompleteness(out + "/" + output).state);
      }
    }
    ASSERT_EQ(0, std::system(("rm -rf '" + out + "'").c_str()));
  }
}

// A write that fails part-way or writes nothing at all (a file-size limit,
// SIGXFSZ ignored: the write itself fails, as on a full disk) ends with the
// program's write-failure message and status, the earlier file byte for byte
// and no temporary file; no message claims that the output was deleted.
// Without the check the NIfTI, MetaImage and NRRD writers reported success.
TEST_F(OutputFilesTest, AWriteThatFailsPartWayKeepsTheEarlierFile)
{
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(64, 3), Path("noisy.nrrd"));
  fixtures::WriteLabelImage(fixtures::Ball(40), Path("ball.nrrd"));
  WriteSphere(Path("sphere.vtk"));
  WriteLabels(Path("labels.txt"), SphereVertices);
  const std::vector<std::string> vandry = { VANDRY_EXE,          "--noLC",
                                            "--noSmoothing",     "--noConnEnforcement",
                                            "--noInsideFilling", Path("noisy.nrrd") };
  const auto                     vandryTo = [&vandry](const std::string & output)
  {
    auto arguments = vandry;
    arguments.push_back(output);
    return arguments;
  };
  const std::string out = Path("out");
  ASSERT_EQ(0, mkdir(out.c_str(), 0755));
  const struct
  {
    std::string              output;
    std::vector<std::string> arguments;
    std::string              message;
    int                      status;
  } cases[] = {
    { "clean.nii", vandryTo(out + "/clean.nii"), "Exception object caught!", 1 },
    { "clean.nii.gz", vandryTo(out + "/clean.nii.gz"), "Exception object caught!", 1 },
    { "clean.mha", vandryTo(out + "/clean.mha"), "Exception object caught!", 1 },
    { "clean.nrrd", vandryTo(out + "/clean.nrrd"), "Exception object caught!", 1 },
    { "surface.vtk",
      { OMBREL_EXE, "--computeSurface", Path("ball.nrrd"), Path("genus0.nrrd"), out + "/surface.vtk" },
      "ERROR: cannot write surface file " + out + "/surface.vtk",
      1 },
    { "inflated.vtk",
      { BOLVANE_EXE, "--maxIteration", "1", Path("sphere.vtk"), out + "/inflated.vtk" },
      "Error: cannot write mesh file \"" + out + "/inflated.vtk\".",
      1 },
    { "points.txt",
      { DOTWELL_EXE, Path("sphere.vtk"), out + "/points.txt", "-savePoints", Path("labels.txt") },
      "Error: cannot write points file \"" + out + "/points.txt\".",
      1 },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.output);
    const std::string output = out + "/" + c.output;
    for (const auto & [earlier, limit] : { std::pair{ true, 8000 }, { false, 8000 }, { true, 0 }, { false, 0 } })
    {
      SCOPED_TRACE("limit " + std::to_string(limit));
      std::remove(output.c_str());
      if (earlier)
        WriteFile(output, "the earlier file\n");
      RunOptions options;
      options.fileSizeLimit = limit;
      const RunResult r = fixtures::RunProgram(c.arguments, options);
      EXPECT_EQ(c.status, r.status) << Report(r);
      EXPECT_NE(std::string::npos, r.err.find(c.message)) << Report(r);
      // Nothing the user has was deleted, and no message says so.
      EXPECT_EQ(std::string::npos, r.err.find("delet")) << Report(r);
      EXPECT_EQ(earlier, FileExists(output));
      if (earlier)
      {
        EXPECT_TRUE(ReadFile(output) == "the earlier file\n") << ReadFile(output).size() << " bytes";
      }
      EXPECT_TRUE(HiddenFiles(out).empty());
    }
    // Without the limit the same run writes the output.
    const RunResult r = fixtures::RunProgram(c.arguments);
    EXPECT_EQ(0, r.status) << Report(r);
    EXPECT_GT(ReadFile(output).size(), 8000u);
  }
}

// Under a file-size limit as "ulimit -f" sets it (SIGXFSZ at its default
// action, which would kill the program), a write past the limit fails as on a
// full disk: the write-failure message and status, no temporary file, the
// earlier file byte for byte; an output written in place (a header naming its
// data file) leaves neither file.
TEST_F(OutputFilesTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram)
{
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(64, 3), Path("noisy.nrrd"));
  const std::string out = Path("out");
  ASSERT_EQ(0, mkdir(out.c_str(), 0755));
  const struct
  {
    std::string              output;
    std::vector<std::string> leftOut; // written in place: neither the header nor its data file stays
  } cases[] = {
    { "clean.nii.gz", {} },
    { "clean.mhd", { "clean.mhd", "clean.zraw", "clean.raw" } },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.output);
    const std::string output = out + "/" + c.output;
    if (c.leftOut.empty())
      WriteFile(output, "the earlier file\n");
    RunOptions options;
    options.fileSizeLimit = 8000;
    options.keepFileSizeSignal = true;
    const RunResult r = fixtures::RunProgram(
      { VANDRY_EXE, "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling", Path("noisy.nrrd"), output },
      options);
    EXPECT_EQ(1, r.status) << Report(r);
    EXPECT_NE(std::string::npos, r.err.find("Exception object caught!")) << Report(r);
    if (c.leftOut.empty())
    {
      EXPECT_TRUE(ReadFile(output) == "the earlier file\n") << ReadFile(output).size() << " bytes";
    }
    for (const std::string & name : c.leftOut)
      EXPECT_FALSE(FileExists(out + "/" + name)) << name;
    EXPECT_TRUE(HiddenFiles(out).empty());
  }
}

// An image written in place (a header naming its data file) over files the
// user has: a write that fails part-way or writes nothing at all (a
// file-size limit, with SIGXFSZ ignored or at its default action as "ulimit
// -f" leaves it; "ulimit -f 0" fails every write as a full disk does) or
// SIGINT during the write leaves every one of them byte for byte, whether the
// image was the run's input or an earlier output; a write that succeeds
// leaves the new image and no hidden file.
TEST_F(OutputFilesTest, AFailedWriteInPlaceKeepsEveryEarlierFile)
{
  const std::string out = Path("out");
  ASSERT_EQ(0, mkdir(out.c_str(), 0755));
  const auto in = [&out](const std::string & name) { return out + "/" + name; };
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(64, 3), Path("noisy.nrrd"));
  fixtures::WriteLabelImage(fixtures::Ball(24), Path("ball.nrrd"));
  const std::vector<std::string> quick = { "--noLC", "--noSmoothing", "--noConnEnforcement", "--noInsideFilling" };
  const auto                     vandry = [&quick](const std::string & input, const std::string & output)
  {
    std::vector<std::string> arguments{ VANDRY_EXE };
    arguments.insert(arguments.end(), quick.begin(), quick.end());
    arguments.insert(arguments.end(), { input, output });
    return arguments;
  };
  const struct
  {
    const char *             name;
    std::function<void()>    makeEarlier; // the files the run would replace
    std::vector<std::string> arguments;
    std::vector<std::string> earlier;
    bool                     small = false; // within the 8000-byte limit: only a write of nothing fails
  } cases[] = {
    { "Vandry in place, Analyze pair",
      [&] { fixtures::WriteLabelImage(fixtures::NoisyBlobs(64, 4), in("w.hdr")); },
      vandry(in("w.hdr"), in("w.hdr")),
      { "w.hdr", "w.img" } },
    { "Vandry in place, MetaImage with compressed data",
      [&] { fixtures::WriteLabelImage(fixtures::NoisyBlobs(64, 5), in("w.mhd")); },
      vandry(in("w.mhd"), in("./w.mhd")),
      { "w.mhd", "w.zraw" } },
    { "Vandry over an earlier output",
      [&] { fixtures::WriteLabelImage(fixtures::Ball(30), in("o.hdr")); },
      vandry(Path("noisy.nrrd"), in("o.hdr")),
      { "o.hdr", "o.img" } },
    { "Vandry over an earlier MetaImage",
      [&] { fixtures::WriteLabelImage(fixtures::Ball(30), in("o.mhd")); },
      vandry(Path("noisy.nrrd"), in("o.mhd")),
      { "o.mhd", "o.zraw" } },
    // Small images: the NRRD writer reports a write that fails before its
    // buffers are flushed, not one that fails on closing the file.
    { "Vandry over an earlier NRRD file",
      [&] { fixtures::WriteLabelImage(fixtures::Ball(30), in("o.nrrd")); },
      vandry(Path("ball.nrrd"), in("o.nrrd")),
      { "o.nrrd" },
      true },
    { "Vandry in place, NRRD header with its data file",
      [&] { fixtures::WriteLabelImage(fixtures::Ball(30), in("w.nhdr")); },
      vandry(in("w.nhdr"), in("w.nhdr")),
      { "w.nhdr", "w.raw.gz" },
      true },
    { "Lurrel's two MetaImages over earlier ones",
      [&]
      {
        fixtures::WriteLabelImage(fixtures::Ball(30), in("l.mhd"));
        fixtures::WriteLabelImage(fixtures::Ball(20), in("c.mhd"));
      },
      { LURREL_EXE, Path("noisy.nrrd"), Path("inside.vtk"), Path("bad.txt"), in("l.mhd"), "--saveCorrIm", in("c.mhd") },
      { "l.mhd", "l.zraw", "c.mhd", "c.zraw" } },
    { "Tiskel in place",
      [&] { fixtures::WriteLabelImage(fixtures::TissueLabelMap(40), in("t.hdr")); },
      { TISKEL_EXE,
        "--AbsoluteWMMaskImage",
        Path("absWM40.nii.gz"),
        "--RemoveGMMaskImage",
        Path("removeGM40.nii.gz"),
        "--ExclusionMaskImage",
        Path("exclusion40.nii.gz"),
        in("t.hdr"),
        in("t.hdr") },
      { "t.hdr", "t.img" } },
  };
  // A mesh inside noisy.nrrd, x and y negated as Lurrel maps vertices, and two of its vertices.
  vtkNew<vtkSphereSource> sphere;
  sphere->SetCenter(-32, -32, 32);
  sphere->SetRadius(5);
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(sphere->GetOutputPort());
  triangles->Update();
  ASSERT_TRUE(WriteLegacyPolyDataFile(triangles->GetOutput(), Path("inside.vtk")));
  const int bad[] = { 0, 5 };
  ASSERT_TRUE(WriteAttributeTextFile<int>(Path("bad.txt"), bad, 2, 1, AttributeValueSeparator::BlankBetweenComponents));
  fixtures::WriteLabelImage(fixtures::TissueAbsoluteWMMask(40), Path("absWM40.nii.gz"));
  fixtures::WriteLabelImage(fixtures::TissueRemoveGMMask(40), Path("removeGM40.nii.gz"));
  fixtures::WriteLabelImage(fixtures::TissueExclusionMask(40), Path("exclusion40.nii.gz"));
  const auto contents = [&](const std::vector<std::string> & names)
  {
    std::vector<std::string> files;
    for (const std::string & name : names)
      files.push_back(FileExists(in(name)) ? ReadFile(in(name)) : "(missing)");
    return files;
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    const struct
    {
      const char * how;
      RunOptions   options;
    } failures[] = {
      { "file-size limit",
        []
        {
          RunOptions options;
          options.fileSizeLimit = 8000;
          return options;
        }() },
      { "ulimit -f",
        []
        {
          RunOptions options;
          options.fileSizeLimit = 8000;
          options.keepFileSizeSignal = true;
          return options;
        }() },
      { "ulimit -f 0: nothing written, as on a full disk",
        []
        {
          RunOptions options;
          options.fileSizeLimit = 0;
          options.keepFileSizeSignal = true;
          return options;
        }() },
    };
    for (const auto & failure : failures)
    {
      SCOPED_TRACE(failure.how);
      if (c.small && failure.options.fileSizeLimit > 0)
        continue;
      c.makeEarlier();
      const auto      before = contents(c.earlier);
      const RunResult r = fixtures::RunProgram(c.arguments, failure.options);
      EXPECT_EQ(1, r.status) << Report(r);
      EXPECT_TRUE(contents(c.earlier) == before);
      EXPECT_TRUE(HiddenFiles(out).empty());
    }

    c.makeEarlier();
    const auto      before = contents(c.earlier);
    const RunResult r = fixtures::RunProgram(c.arguments);
    EXPECT_EQ(0, r.status) << Report(r);
    EXPECT_EQ(suite::DataCompleteness::Complete, suite::CheckWrittenImageData(in(c.earlier[0])).state);
    EXPECT_TRUE(HiddenFiles(out).empty());
    const auto after = contents(c.earlier);

    // Stopped while writing: the earlier files; stopped once the new image
    // was whole (a watch slower than the run), the new one.
    c.makeEarlier();
    RunOptions interrupted;
    interrupted.whileRunning = SignalWhileWriting(out, SIGINT);
    const RunResult stopped = fixtures::RunProgram(c.arguments, interrupted);
    EXPECT_TRUE(stopped.status == 128 + SIGINT || stopped.status == 0) << Report(stopped);
    const auto left = contents(c.earlier);
    EXPECT_TRUE(left == before || left == after);
    EXPECT_TRUE(stopped.status == 128 + SIGINT || left == after);
    EXPECT_TRUE(HiddenFiles(out).empty());
    ASSERT_EQ(0, std::system(("rm -rf '" + out + "'/*").c_str()));
  }
}

// Two runs writing one output at once (a script started twice) both succeed
// and leave one whole output, every file of it from one of the runs: one file
// put in place by a rename, or a header and its data file written in place
// (the run that comes second waits for the first to put its pair in place).
TEST_F(OutputFilesTest, TwoRunsWritingOneOutputLeaveOneWholeFile)
{
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(128, 1), Path("a.nii"));
  fixtures::WriteLabelImage(fixtures::NoisyBlobs(128, 2), Path("b.nii"));
  const auto arguments = [this](const std::string & input, const std::string & output)
  {
    return std::vector<std::string>{ VANDRY_EXE,          "--noLC",    "--noSmoothing", "--noConnEnforcement",
                                     "--noInsideFilling", Path(input), Path(output) };
  };
  const struct
  {
    std::vector<std::string> files; // the output first
    int                      rounds;
  } cases[] = {
    { { "both.nii.gz" }, 3 },
    { { "race.mhd", "race.zraw" }, 12 },
    { { "race.hdr", "race.img" }, 12 },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.files[0]);
    const auto contents = [&]
    {
      std::vector<std::string> files;
      for (const std::string & name : c.files)
        files.push_back(FileExists(Path(name)) ? ReadFile(Path(name)) : "(missing)");
      return files;
    };
    ASSERT_EQ(0, fixtures::RunProgram(arguments("a.nii", c.files[0])).status);
    const auto a = contents();
    ASSERT_EQ(0, fixtures::RunProgram(arguments("b.nii", c.files[0])).status);
    const auto b = contents();
    ASSERT_NE(a, b);
    for (int round = 0; round < c.rounds; ++round)
    {
      RunResult       second;
      std::thread     other([&] { second = fixtures::RunProgram(arguments("b.nii", c.files[0])); });
      const RunResult first = fixtures::RunProgram(arguments("a.nii", c.files[0]));
      other.join();
      EXPECT_EQ(0, first.status) << "round " << round << "\n" << Report(first);
      EXPECT_EQ(0, second.status) << "round " << round << "\n" << Report(second);
      const auto both = contents();
      EXPECT_TRUE(both == a || both == b) << "round " << round << ": neither run's whole output";
      EXPECT_TRUE(HiddenFiles(m_Folder).empty());
    }
  }
}

// The outputs have the permissions a plain creation gives: 0666 less the
// umask.
TEST_F(OutputFilesTest, OutputsFollowTheUmask)
{
  fixtures::WriteLabelImage(fixtures::Ball(20), Path("ball.nrrd"));
  WriteSphere(Path("sphere.vtk"));
  WriteLabels(Path("labels.txt"), SphereVertices);
  for (const int mask : { 027, 002 })
  {
    SCOPED_TRACE(mask);
    RunOptions options;
    options.umask = mask;
    const std::string image = Path("clean" + std::to_string(mask) + ".nii.gz");
    const std::string points = Path("points" + std::to_string(mask) + ".txt");
    ASSERT_EQ(0, fixtures::RunProgram({ VANDRY_EXE, Path("ball.nrrd"), image }, options).status);
    ASSERT_EQ(
      0,
      fixtures::RunProgram({ DOTWELL_EXE, Path("sphere.vtk"), points, "-savePoints", Path("labels.txt") }, options)
        .status);
    for (const std::string & output : { image, points })
    {
      struct stat info = {};
      ASSERT_EQ(0, stat(output.c_str(), &info));
      EXPECT_EQ(0666u & ~static_cast<unsigned>(mask), info.st_mode & 07777u) << output;
    }
  }
}
} // namespace
