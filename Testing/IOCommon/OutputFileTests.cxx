// Output files are written under a hidden temporary name and renamed: the
// output's name holds the earlier file or the whole new one, never a part.
#include "OutputFile.h"

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using fixtures::FileExists;
using fixtures::FolderEntries;
using fixtures::ReadFile;
using fixtures::WriteFile;

unsigned
ModeOf(const std::string & path)
{
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

bool
EndsWith(const std::string & text, const std::string & suffix)
{
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(OutputFile, WritesUnderAHiddenNameWithTheOutputsExtensionThenRenames)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileRename");
  const struct
  {
    const char * name;
    const char * extension;
  } cases[] = { { "map.nii.gz", ".nii.gz" }, { "surface.vtk", ".vtk" }, { "list", ".tmp" }, { "a.b.mha", ".mha" } };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string   output = folder + "/" + c.name;
    suite::OutputFile   file(output);
    const std::string & writing = file.GetWritingName();
    ASSERT_TRUE(file.IsWritable());
    EXPECT_FALSE(file.IsWrittenInPlace());
    EXPECT_EQ(0u, writing.rfind(folder + "/." + c.name + ".", 0)) << writing;
    EXPECT_TRUE(EndsWith(writing, c.extension)) << writing;
    EXPECT_TRUE(FileExists(writing));
    WriteFile(writing, "whole contents\n");
    EXPECT_FALSE(FileExists(output));
    EXPECT_TRUE(file.HoldsBytes(15));
    EXPECT_FALSE(file.HoldsBytes(16));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ("whole contents\n", ReadFile(output));
    EXPECT_FALSE(FileExists(writing));
  }
  EXPECT_EQ(4u, FolderEntries(folder).size());
}

TEST(OutputFile, DiscardedOrAbandonedLeavesTheNameAsItWas)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileDiscard");
  const std::string earlier = WriteFile(folder + "/out.txt", "earlier\n");
  {
    suite::OutputFile file(earlier);
    WriteFile(file.GetWritingName(), "half a fi");
    file.Discard();
    EXPECT_FALSE(file.Commit());
  }
  {
    suite::OutputFile file(folder + "/fresh.txt");
    WriteFile(file.GetWritingName(), "half a fi");
  } // an exception or an early return on the way
  EXPECT_EQ(std::vector<std::string>{ "out.txt" }, FolderEntries(folder));
  EXPECT_EQ("earlier\n", ReadFile(earlier));
}

// A write that fails part-way (here under a file-size limit, as on a full
// disk) leaves the output's name untouched and no temporary file.
TEST(OutputFile, AFailedWriteKeepsTheEarlierFileByteForByte)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileFailure");
  const std::string earlier = WriteFile(folder + "/kept.txt", "the earlier file\n");
  const std::string big(100000, 'x');
  const auto        writeBig = [&big](std::ostream & out) { out << big; };

  struct rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto    savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 10000;
  setrlimit(RLIMIT_FSIZE, &limited);
  std::string keptReason;
  std::string freshReason;
  const bool  keptWritten = suite::WriteOutputFile(earlier, writeBig, &keptReason);
  const bool  freshWritten = suite::WriteOutputFile(folder + "/fresh.txt", writeBig, &freshReason);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);

  EXPECT_FALSE(keptWritten);
  EXPECT_FALSE(freshWritten);
  EXPECT_NE(std::string::npos, keptReason.find(earlier)) << keptReason;
  EXPECT_EQ("the earlier file\n", ReadFile(earlier));
  EXPECT_EQ(std::vector<std::string>{ "kept.txt" }, FolderEntries(folder));

  ASSERT_TRUE(suite::WriteOutputFile(earlier, writeBig));
  EXPECT_EQ(big, ReadFile(earlier));
}

// The output gets the permissions of a plain creation, not those of a
// private temporary file.
TEST(OutputFile, ModeFollowsTheUmask)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileMode");
  const mode_t      saved = umask(0);
  for (const unsigned mask : { 0u, 022u, 027u, 077u })
  {
    SCOPED_TRACE(mask);
    umask(mask);
    const std::string output = folder + "/out" + std::to_string(mask) + ".txt";
    ASSERT_TRUE(suite::WriteOutputFile(output, [](std::ostream & out) { out << "x"; }));
    EXPECT_EQ(0666u & ~mask, ModeOf(output));
  }
  umask(saved);
}

TEST(OutputFile, CheckBeforeTheWorkLeavesNothingBehind)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileCheck");
  const std::string existing = WriteFile(folder + "/existing.nii", "kept contents\n");
  const struct
  {
    std::string name;
    bool        writable;
  } cases[] = {
    { folder + "/fresh.nrrd", true },
    { existing, true },
    { folder + "/pair.mhd", true },
    { "/dev/null", true },
    { folder + "/no-such-folder/out.nrrd", false },
    { folder + "/no-such-folder/pair.hdr", false },
    { folder, false },
    { "", false },
    // A name as long as a file name can be, and one longer: its temporary
    // file's name, cut to the limit, could be created, the output could not.
    { folder + "/" + std::string(251, 'n') + ".txt", true },
    { folder + "/" + std::string(252, 'n') + ".txt", false },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_EQ(c.writable, suite::CanWriteOutputFile(c.name, &reason));
    EXPECT_EQ(c.writable, reason.empty()) << reason;
  }
  std::string       reason;
  const std::string tooLong = folder + "/" + std::string(252, 'n') + ".txt";
  EXPECT_FALSE(suite::CanWriteOutputFile(tooLong, &reason));
  EXPECT_EQ(reason, tooLong + ": File name too long");
  EXPECT_EQ(std::vector<std::string>{ "existing.nii" }, FolderEntries(folder));
  EXPECT_EQ("kept contents\n", ReadFile(existing));

  // Permissions do not hold back root, who runs the CI.
  if (geteuid() != 0)
  {
    chmod(existing.c_str(), 0444);
    EXPECT_FALSE(suite::CanWriteOutputFile(existing));
    chmod(folder.c_str(), 0555);
    EXPECT_FALSE(suite::CanWriteOutputFile(folder + "/fresh.txt"));
    chmod(folder.c_str(), 0755);
  }
}

// A header naming a separate data file cannot be renamed with its data: it
// is written in place, and a failed write removes what it wrote, nothing else.
TEST(OutputFile, HeaderAndDataPairsAreWrittenInPlace)
{
  const std::string     folder = fixtures::MakeTemporaryDirectory("OutputFileInPlace");
  const std::string     header = folder + "/pair.hdr";
  const std::string     older = WriteFile(folder + "/pair.img.gz", "an older data file\n");
  const struct timespec past[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
  utimensat(AT_FDCWD, older.c_str(), past, 0);
  {
    suite::OutputFile file(header, suite::OutputForm::Image);
    EXPECT_TRUE(file.IsWrittenInPlace());
    EXPECT_EQ(header, file.GetWritingName());
    WriteFile(header, "header");
    WriteFile(folder + "/pair.img", "data");
    file.Discard();
  }
  EXPECT_EQ(std::vector<std::string>{ "pair.img.gz" }, FolderEntries(folder));

  suite::OutputFile file(folder + "/volume.mhd", suite::OutputForm::Image);
  EXPECT_TRUE(file.IsWrittenInPlace());
  WriteFile(file.GetWritingName(), "header");
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ("header", ReadFile(folder + "/volume.mhd"));
}

// Before an image is written in place, the files its write makes that exist
// are renamed aside under hidden names: a failed write puts them back, one
// that succeeds removes them. A file of the name that the write does not
// make (the uncompressed data beside a compressed MetaImage) is left alone.
TEST(OutputFile, AnImageWrittenInPlaceKeepsTheEarlierFilesUntilTheNewOnesAreWhole)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileAside");
  const auto        path = [&folder](const std::string & name) { return folder + "/" + name; };
  const auto        hidden = [&folder]
  {
    std::vector<std::string> names;
    for (const std::string & name : FolderEntries(folder))
      if (name[0] == '.')
        names.push_back(name);
    return names;
  };
  WriteFile(path("v.mhd"), "old header");
  WriteFile(path("v.zraw"), "old data");
  WriteFile(path("v.raw"), "another image's data");
  for (const bool commit : { false, true })
  {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    suite::OutputFile file(path("v.mhd"), suite::OutputForm::CompressedImage);
    EXPECT_TRUE(file.IsWrittenInPlace());
    EXPECT_FALSE(FileExists(path("v.mhd")));
    EXPECT_FALSE(FileExists(path("v.zraw")));
    // The earlier files aside, and the locks held while the pair is written.
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(
      hidden(),
      (std::vector<std::string>{ ".v.mhd." + pid + ".old", ".v.mhd.lock", ".v.zraw." + pid + ".old", ".v.zraw.lock" }));
    WriteFile(path("v.mhd"), "new header");
    WriteFile(path("v.zraw"), "new da");
    if (commit)
    {
      EXPECT_TRUE(file.Commit());
      EXPECT_EQ("new header", ReadFile(path("v.mhd")));
      EXPECT_EQ("new da", ReadFile(path("v.zraw")));
    }
    else
    {
      file.Discard();
      EXPECT_EQ("old header", ReadFile(path("v.mhd")));
      EXPECT_EQ("old data", ReadFile(path("v.zraw")));
    }
    EXPECT_EQ("another image's data", ReadFile(path("v.raw")));
    EXPECT_TRUE(hidden().empty());
  }
}

// A device or a pipe (/dev/null, /dev/stdout of a program in a pipeline) is
// written as it is: never replaced, never removed.
TEST(OutputFile, DevicesAndPipesAreWrittenAsTheyAre)
{
  suite::OutputFile device("/dev/null");
  EXPECT_TRUE(device.IsWrittenInPlace());
  device.Discard();
  EXPECT_TRUE(FileExists("/dev/null"));
  EXPECT_TRUE(suite::WriteOutputFile("/dev/null", [](std::ostream & out) { out << "gone\n"; }));

  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  std::string reason;
  EXPECT_TRUE(suite::WriteOutputFile(
    "/proc/self/fd/" + std::to_string(ends[1]), [](std::ostream & out) { out << "through the pipe\n"; }, &reason))
    << reason;
  close(ends[1]);
  char          buffer[64] = {};
  const ssize_t got = read(ends[0], buffer, sizeof(buffer) - 1);
  close(ends[0]);
  EXPECT_EQ("through the pipe\n", std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0));
}

// Writing through a symbolic link writes its target, as a plain write does.
TEST(OutputFile, ASymbolicLinkIsWrittenThrough)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileLink");
  const std::string target = WriteFile(folder + "/target.txt", "old\n");
  ASSERT_EQ(0, mkdir((folder + "/links").c_str(), 0755));
  const std::string link = folder + "/links/out.txt";
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  ASSERT_TRUE(suite::WriteOutputFile(link, [](std::ostream & out) { out << "new\n"; }));
  struct stat info = {};
  ASSERT_EQ(0, lstat(link.c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ("new\n", ReadFile(target));
  EXPECT_EQ((std::vector<std::string>{ "links", "target.txt" }), FolderEntries(folder));

  // A link to a file not there yet makes it, as the shell's redirection
  // does; an image's data file is named after the target.
  ASSERT_EQ(0, symlink("../new.txt", (folder + "/links/new.txt").c_str()));
  ASSERT_TRUE(suite::WriteOutputFile(folder + "/links/new.txt", [](std::ostream & out) { out << "made\n"; }));
  ASSERT_EQ(0, symlink("image.mhd", (folder + "/links/link.mhd").c_str()));
  suite::OutputFile image(folder + "/links/link.mhd", suite::OutputForm::CompressedImage);
  EXPECT_EQ(folder + "/links/image.mhd", image.GetWritingName());
  WriteFile(image.GetWritingName(), "header");
  WriteFile(folder + "/links/image.zraw", "data");
  EXPECT_TRUE(image.Commit());
  EXPECT_EQ("made\n", ReadFile(folder + "/new.txt"));
  EXPECT_EQ((std::vector<std::string>{ "image.mhd", "image.zraw", "link.mhd", "new.txt", "out.txt" }),
            FolderEntries(folder + "/links"));
  EXPECT_EQ(0, lstat((folder + "/links/new.txt").c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// SIGINT, SIGTERM and SIGHUP during a write remove the temporary files being
// written, then end the program by the signal as usual; a signal the program
// was started to ignore (nohup) stays ignored.
TEST(OutputFile, ASignalDuringTheWriteRemovesTheTemporaryFiles)
{
  for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
  {
    for (const bool ignored : { false, true })
    {
      SCOPED_TRACE(std::to_string(signalNumber) + (ignored ? " ignored" : ""));
      const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileSignal");
      const pid_t       child = fork();
      ASSERT_GE(child, 0);
      if (child == 0)
      {
        if (ignored)
          std::signal(signalNumber, SIG_IGN);
        suite::OutputFile surface(folder + "/surface.vtk");
        suite::OutputFile volume(folder + "/volume.nii.gz");
        WriteFile(surface.GetWritingName(), "a whole surface");
        WriteFile(volume.GetWritingName(), "half a vol");
        raise(signalNumber);
        const bool committed = surface.Commit() && volume.Commit();
        _exit(committed ? 0 : 3);
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      if (ignored)
      {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ((std::vector<std::string>{ "surface.vtk", "volume.nii.gz" }), FolderEntries(folder));
      }
      else
      {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(std::vector<std::string>{}, FolderEntries(folder));
      }
    }
  }
}
} // namespace
