// The suite's one rule on outputs: none may be the same file as another output
// of the run or as an input, but the main output may replace its main input.
#include "FileClash.h"

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct Named
{
  std::string name;
  int         replaces = -1; // outputs: the input (by its place among the inputs) it may replace
};

// "" when no output clashes, otherwise "<output> | <other>".
std::string
Clash(const std::vector<Named> & inputs, const std::vector<Named> & outputs)
{
  suite::RunFiles  files;
  std::vector<int> numbers;
  for (const Named & input : inputs)
    numbers.push_back(files.AddInput(input.name, "input"));
  for (const Named & output : outputs)
    files.AddOutput(output.name, "output", output.replaces < 0 ? -1 : numbers.at(output.replaces));
  const std::optional<suite::FileClash> clash = files.FindClash();
  return clash ? clash->output.name + " | " + clash->other.name : std::string();
}

TEST(FileClash, AnOutputMayReplaceOnlyItsMainInput)
{
  namespace fs = std::filesystem;
  const std::string folder = fs::canonical(fixtures::MakeTemporaryDirectory("FileClash")).string();
  const std::string in = fixtures::WriteFile(folder + "/in.nii.gz", "in");
  const std::string mask = fixtures::WriteFile(folder + "/mask.nii.gz", "mask");
  fixtures::WriteFile(folder + "/labels.hdr", "header");
  fs::create_directory(folder + "/sub");
  fs::create_symlink(in, folder + "/link.nii.gz");
  fs::create_hard_link(mask, folder + "/hard.nii.gz");
  const std::string out = folder + "/out.nii.gz"; // not there yet

  const struct
  {
    const char *       name;
    std::vector<Named> inputs;
    std::vector<Named> outputs;
    std::string        clash;
  } cases[] = {
    { "files of their own", { { in }, { mask } }, { { out, 0 }, { folder + "/wm.nii.gz" } }, "" },
    { "main output over its main input", { { in }, { mask } }, { { in, 0 } }, "" },
    { "... by another spelling", { { in } }, { { folder + "/sub/../in.nii.gz", 0 } }, "" },
    { "... through a link", { { in } }, { { folder + "/link.nii.gz", 0 } }, "" },
    { "... read as another input too", { { in }, { folder + "/link.nii.gz" } }, { { in, 0 } }, "" },
    { "over another input", { { in }, { mask } }, { { mask, 0 } }, mask + " | " + mask },
    { "... through a hard link",
      { { in }, { mask } },
      { { folder + "/hard.nii.gz", 0 } },
      folder + "/hard.nii.gz | " + mask },
    { "a second output over the main input",
      { { in } },
      { { out, 0 }, { folder + "/./in.nii.gz" } },
      folder + "/./in.nii.gz | " + in },
    { "... through a link", { { in } }, { { out, 0 }, { folder + "/link.nii.gz" } }, folder + "/link.nii.gz | " + in },
    { "two outputs, new files",
      { { in } },
      { { out, 0 }, { folder + "/sub/../out.nii.gz" } },
      folder + "/sub/../out.nii.gz | " + out },
    { "two outputs, a missing folder in the way",
      { { in } },
      { { out }, { folder + "/none/../out.nii.gz" } },
      folder + "/none/../out.nii.gz | " + out },
    { "an image's other file",
      { { folder + "/labels.hdr" } },
      { { out }, { folder + "/labels.img" } },
      folder + "/labels.img | " + folder + "/labels.hdr" },
    { "... between two outputs",
      { { in } },
      { { folder + "/x.mhd" }, { folder + "/x.raw" } },
      folder + "/x.raw | " + folder + "/x.mhd" },
    { "options not given", { { in }, { "" } }, { { out, 0 }, { "" }, { "" } }, "" },
  };
  for (const auto & c : cases)
    EXPECT_EQ(Clash(c.inputs, c.outputs), c.clash) << c.name;
}

TEST(FileClash, TheMessageNamesBothFiles)
{
  suite::RunFiles files;
  files.AddInput("list.txt", "result list file");
  files.AddInput("s1.vtk", "template mesh", " of record 0");
  files.AddOutput("./s1.vtk", "output mesh", -1, " of record 1");
  const std::optional<suite::FileClash> clash = files.FindClash();
  ASSERT_TRUE(clash);
  EXPECT_EQ(suite::DescribeClash(*clash),
            "Error: the output mesh \"./s1.vtk\" of record 1 and the template mesh \"s1.vtk\" of record 0 are one "
            "file; nothing is written.");
}
} // namespace
