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
// Chooses how Clash registers a name: OneFile goes through AddInput or AddOutput, and the image
// forms go through AddInputImage or AddOutputImage. CompressedImage passes true as the compression
// flag.
enum Form
{
  OneFile,
  Image,          // an input image, or an output image written uncompressed
  CompressedImage // an output image written compressed
};

struct Named
{
  std::string name;
  int         replaces = -1; // outputs: the input (by its place among the inputs) it may replace
  Form        form = OneFile;
};

// "" when no output clashes, otherwise "<output> | <other>", and " sharing
// <file>" when they share a data file only.
std::string
Clash(const std::vector<Named> & inputs, const std::vector<Named> & outputs)
{
  suite::RunFiles  files;
  std::vector<int> numbers;
  // numbers keeps what RunFiles returns for each input, in input order, so an output's replaces
  // position maps to that value; at() throws on a position past the inputs.
  for (const Named & input : inputs)
    numbers.push_back(input.form == OneFile ? files.AddInput(input.name, "input")
                                            : files.AddInputImage(input.name, "input"));
  for (const Named & output : outputs)
  {
    const int replaces = output.replaces < 0 ? -1 : numbers.at(output.replaces);
    if (output.form == OneFile)
      files.AddOutput(output.name, "output", nullptr, replaces);
    else
      files.AddOutputImage(output.name, "output", output.form == CompressedImage, nullptr, replaces);
  }
  const std::optional<suite::FileClash> clash = files.FindClash();
  if (!clash)
    return std::string();
  return clash->output.name + " | " + clash->other.name +
         (clash->sharedFile.empty() ? std::string() : " sharing " + clash->sharedFile) +
         (clash->keptFile.empty() ? std::string() : " keeping " + clash->keptFile);
}

TEST(FileClash, AnOutputMayReplaceOnlyItsMainInput)
{
  namespace fs = std::filesystem;
  const std::string folder = fs::canonical(fixtures::MakeTemporaryDirectory("FileClash")).string();
  const std::string in = fixtures::WriteFile(folder + "/in.nii.gz", "in");
  const std::string mask = fixtures::WriteFile(folder + "/mask.nii.gz", "mask");
  fixtures::WriteFile(folder + "/labels.hdr", "header");
  fs::create_directory(folder + "/sub");
  // link.nii.gz is a symbolic link to in and hard.nii.gz a hard link to mask, so each pair names
  // one file by two names.
  fs::create_symlink(in, folder + "/link.nii.gz");
  fs::create_hard_link(mask, folder + "/hard.nii.gz");
  const std::string out = folder + "/out.nii.gz"; // not there yet
  // Headers whose data files are not named after them.
  fixtures::WriteFile(folder + "/mask_v1.mhd", "NDims = 3\nElementDataFile = mask.zraw\n");
  fixtures::WriteFile(folder + "/mask.zraw", "voxels");
  fixtures::WriteFile(folder + "/w.mhd", "NDims = 3\nElementDataFile = w.img\n");
  fixtures::WriteFile(folder + "/d.nhdr", "NRRD0004\ntype: short\ndata file: d.raw\n\n");
  // Renamed headers that name another header's data file, and images whose
  // files an output of their name writes only in part.
  fixtures::WriteFile(folder + "/m.mhd", "NDims = 3\nElementDataFile = r.zraw\n");
  // m.mhd names r.zraw and m.nhdr names r.raw.gz, so a compressed main output r.mhd or r.nhdr
  // would write over that data file and keep the input header. u.mhd written compressed over
  // itself would keep u.raw.
  fixtures::WriteFile(folder + "/r.zraw", "voxels");
  fixtures::WriteFile(folder + "/m.nhdr", "NRRD0004\ntype: short\ndata file: r.raw.gz\n\n");
  fixtures::WriteFile(folder + "/r.raw.gz", "voxels");
  fixtures::WriteFile(folder + "/u.mhd", "NDims = 3\nElementDataFile = u.raw\n");
  fixtures::WriteFile(folder + "/u.raw", "voxels");
  fixtures::WriteFile(folder + "/p.hdr", "header");
  fixtures::WriteFile(folder + "/p.img", "voxels");

  // The cases walk the rule. Only the output with replaces 0 may land on input 0, by any spelling
  // or link. Any other output landing on an input clashes, as do two outputs on one file, and
  // image outputs also clash through their data files.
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
      { { folder + "/labels.hdr", -1, Image } },
      { { out }, { folder + "/labels.img", -1, Image } },
      folder + "/labels.img | " + folder + "/labels.hdr" },
    { "... between two outputs",
      { { in } },
      { { folder + "/x.mhd", -1, Image }, { folder + "/x.raw" } },
      folder + "/x.raw | " + folder + "/x.mhd sharing " + folder + "/x.raw" },
    { "a renamed header's data file",
      { { folder + "/mask_v1.mhd", -1, Image } },
      { { folder + "/mask.mhd", -1, CompressedImage } },
      folder + "/mask.mhd | " + folder + "/mask_v1.mhd sharing " + folder + "/mask.zraw" },
    { "a header naming another format's data file",
      { { folder + "/w.mhd", -1, Image } },
      { { folder + "/w.hdr", -1, Image } },
      folder + "/w.hdr | " + folder + "/w.mhd sharing " + folder + "/w.img" },
    { "... a NRRD header's",
      { { folder + "/d.nhdr", -1, Image } },
      { { folder + "/d.mhd", -1, Image } },
      folder + "/d.mhd | " + folder + "/d.nhdr sharing " + folder + "/d.raw" },
    { "two headers writing different data files",
      { { in } },
      { { folder + "/q.mhd", -1, CompressedImage }, { folder + "/q.nhdr", -1, CompressedImage } },
      "" },
    { "... and the same one",
      { { in } },
      { { folder + "/q.mhd", -1, Image }, { folder + "/q.nhdr", -1, Image } },
      folder + "/q.nhdr | " + folder + "/q.mhd sharing " + folder + "/q.raw" },
    { "an output over the data file an input's header names",
      { { folder + "/w.mhd", -1, Image } },
      { { out }, { folder + "/w.img" } },
      folder + "/w.img | " + folder + "/w.mhd sharing " + folder + "/w.img" },
    { "options not given", { { in }, { "" } }, { { out, 0 }, { "" }, { "" } }, "" },
    { "main output writing its main input's header and data file",
      { { folder + "/p.hdr", -1, Image } },
      { { folder + "/p.img", 0, CompressedImage } },
      "" },
    { "main output over the data file of its renamed header",
      { { folder + "/m.mhd", -1, Image } },
      { { folder + "/r.mhd", 0, CompressedImage } },
      folder + "/r.mhd | " + folder + "/m.mhd sharing " + folder + "/r.zraw keeping " + folder + "/m.mhd" },
    { "... a NRRD header's",
      { { folder + "/m.nhdr", -1, Image } },
      { { folder + "/r.nhdr", 0, CompressedImage } },
      folder + "/r.nhdr | " + folder + "/m.nhdr sharing " + folder + "/r.raw.gz keeping " + folder + "/m.nhdr" },
    { "main output over its header only, written with another data file",
      { { folder + "/u.mhd", -1, Image } },
      { { folder + "/u.mhd", 0, CompressedImage } },
      folder + "/u.mhd | " + folder + "/u.mhd keeping " + folder + "/u.raw" },
  };
  // In "a missing folder in the way", folder/none/../out.nii.gz matches out although none does not
  // exist. In "two headers writing different data files" the compressed .mhd and .nhdr do not
  // clash, while written uncompressed both produce q.raw.
  for (const auto & c : cases)
    EXPECT_EQ(Clash(c.inputs, c.outputs), c.clash) << c.name;
}

// The message names the output first, then the other file, each with its kind and its name quoted
// as given. Each name is followed by the text passed last to AddInput or AddOutput, such as " of
// record 1".
TEST(FileClash, TheMessageNamesBothFiles)
{
  suite::RunFiles files;
  files.AddInput("list.txt", "result list file");
  files.AddInput("s1.vtk", "template mesh", " of record 0");
  files.AddOutput("./s1.vtk", "output mesh", nullptr, -1, " of record 1");
  const std::optional<suite::FileClash> clash = files.FindClash();
  ASSERT_TRUE(clash);
  EXPECT_EQ(suite::DescribeClash(*clash),
            "Error: the output mesh \"./s1.vtk\" of record 1 and the template mesh \"s1.vtk\" of record 0 are one "
            "file; nothing is written.");
  // A FileClash built by hand shows the shared-data form, and setting keptFile adds the clause on
  // the file the output would not replace.
  suite::FileClash shared;
  shared.output.name = "m.mhd";
  shared.output.kind = "mask";
  shared.other.name = "v1.mhd";
  shared.other.kind = "map";
  shared.sharedFile = "m.zraw";
  EXPECT_EQ(suite::DescribeClash(shared),
            "Error: the mask \"m.mhd\" and the map \"v1.mhd\" share the data file \"m.zraw\"; nothing is written.");
  shared.keptFile = "v1.mhd";
  EXPECT_EQ(suite::DescribeClash(shared),
            "Error: the mask \"m.mhd\" and the map \"v1.mhd\" share the data file \"m.zraw\", and the output would not "
            "replace its file \"v1.mhd\"; nothing is written.");
}

// One list serves both checks before the work: a clash is reported first and
// ends the check; otherwise every output's own check runs, in order, until
// one fails.
TEST(FileClash, TheListChecksClashesThenEveryOutput)
{
  // check(answer) makes an output check that records the name it is asked about and returns
  // answer, so asked shows which checks ran and in what order.
  std::vector<std::string> asked;
  const auto               check = [&asked](bool answer)
  {
    return [&asked, answer](const std::string & name)
    {
      asked.push_back(name);
      return answer;
    };
  };
  suite::RunFiles files;
  files.AddInput("in.txt", "input");
  files.AddOutput("a.txt", "output", check(true));
  files.AddOutput("b.txt", "output", check(false));
  files.AddOutput("c.txt", "output", check(true));
  // b.txt answers false, so Check stops there and c.txt is never asked.
  EXPECT_FALSE(files.Check());
  EXPECT_EQ(asked, (std::vector<std::string>{ "a.txt", "b.txt" }));

  asked.clear();
  // "./a.txt" is the same file as "a.txt", so the next Check finds the clash, hands it to the
  // callback and runs no output check at all.
  files.AddOutput("./a.txt", "output", check(true));
  std::string reported;
  EXPECT_FALSE(files.Check([&reported](const suite::FileClash & clash) { reported = clash.output.name; }));
  EXPECT_EQ(reported, "./a.txt");
  EXPECT_TRUE(asked.empty());
}
} // namespace
