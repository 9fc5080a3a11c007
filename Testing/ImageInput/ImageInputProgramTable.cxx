// One row of the damaged-image table, run against a built program:
//
//   ImageInputProgramTable <failure text> <program> <argument>...
//
// The arguments are a template; in each of them
//   @INPUT@    becomes the image under test,
//   @OUTPUT@   a fresh, empty folder for the program's outputs,
//   @GOOD@     a complete image on the same grid (for a program's other images),
//   @MESH@     a small closed triangle mesh (legacy VTK text) inside that grid,
//   @VERTICES@ a bad-vertex list naming vertex 0 of that mesh,
//   @INPUT_IN_OUTPUT@ a copy of the image under test (with the files it
//              names, such as detached data) inside @OUTPUT@, for programs
//              that write their outputs next to their inputs.
// The program must succeed on the complete image and write something into
// @OUTPUT@ (so that the row itself is known to be right), and on every damaged
// image end with status 1, print the failure text and the refusal on standard
// error, and leave @OUTPUT@ as the table made it.
#include "AttributeTextFile.h"
#include "ImageFileFixtures.h"
#include "MeshText.h"
#include "RunProgram.h"

#include "gtest/gtest.h"

#include <dirent.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Row
{
  std::string              failureText;
  std::vector<std::string> argv; // program, then the argument template
};
Row row;

struct Companions
{
  std::string good;
  std::string mesh;
  std::string vertices;
};

// Files every row may name besides the image under test.
Companions
MakeCompanions(const std::string & folder)
{
  Companions companions;
  companions.good = folder + "/good.nii.gz";
  fixtures::WriteLabelImage(fixtures::ImageInputSample(), companions.good);

  // An octahedron around the sample's ball, in the RAS coordinates of mesh
  // files (the image's physical x and y negated), as Ombrel writes surfaces.
  const auto            sample = fixtures::ImageInputSample();
  itk::Index<3>         centre = { { 6, 5, 5 } };
  itk::Point<double, 3> middle;
  sample->TransformIndexToPhysicalPoint(centre, middle);
  std::vector<MeshTextVertex<double>> vertices;
  for (int axis = 0; axis < 3; ++axis)
  {
    for (double sign : { 1.0, -1.0 })
    {
      MeshTextVertex<double> vertex;
      for (int c = 0; c < 3; ++c)
      {
        vertex[c] = (c < 2 ? -1.0 : 1.0) * (middle[c] + (c == axis ? 2.0 * sign : 0.0));
      }
      vertices.push_back(vertex);
    }
  }
  const int                     faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 },
                                                { 2, 0, 5 }, { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } };
  std::vector<MeshTextTriangle> triangles;
  for (const auto & face : faces)
  {
    MeshTextTriangle triangle;
    for (int c = 0; c < 3; ++c)
    {
      triangle[c] = face[c];
    }
    triangles.push_back(triangle);
  }
  companions.mesh = folder + "/mesh.vtk";
  WriteMeshTextFile(companions.mesh, vertices, triangles);

  companions.vertices = folder + "/badVertices.txt";
  const int bad[1] = { 0 };
  WriteAttributeTextFile(companions.vertices, bad, 1, 1, AttributeValueSeparator::BlankBetweenComponents);
  return companions;
}

void
ReplaceAll(std::string & text, const std::string & placeholder, const std::string & value)
{
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
  {
    text.replace(at, placeholder.size(), value);
  }
}

std::string
BaseName(const std::string & path)
{
  return path.substr(path.find_last_of('/') + 1);
}

// Copies `input` into `output` when the row asks for it, with every file
// beside it whose name starts as the image's does (the data file of a
// header); returns the copy's path.
std::string
CopyInputIntoOutput(const std::string & input, const std::string & output)
{
  const std::string name = BaseName(input);
  const std::string stem = name.substr(0, name.find('.') + 1);
  const std::string folder = input.substr(0, input.size() - name.size());
  if (DIR * directory = opendir(folder.empty() ? "." : folder.c_str()))
  {
    while (const dirent * entry = readdir(directory))
    {
      const std::string file = entry->d_name;
      if (file.compare(0, stem.size(), stem) == 0)
      {
        fixtures::WriteFile(output + "/" + file, fixtures::ReadFile(folder + file));
      }
    }
    closedir(directory);
  }
  return output + "/" + name;
}

bool
RowCopiesItsInput()
{
  for (const std::string & argument : row.argv)
  {
    if (argument.find("@INPUT_IN_OUTPUT@") != std::string::npos)
    {
      return true;
    }
  }
  return false;
}

std::vector<std::string>
Arguments(const std::string & input, const std::string & output, const Companions & companions)
{
  std::vector<std::string> argv = row.argv;
  const std::string        copy = RowCopiesItsInput() ? CopyInputIntoOutput(input, output) : std::string();
  for (std::size_t i = 1; i < argv.size(); ++i)
  {
    ReplaceAll(argv[i], "@INPUT_IN_OUTPUT@", copy);
    ReplaceAll(argv[i], "@INPUT@", input);
    ReplaceAll(argv[i], "@OUTPUT@", output);
    ReplaceAll(argv[i], "@GOOD@", companions.good);
    ReplaceAll(argv[i], "@MESH@", companions.mesh);
    ReplaceAll(argv[i], "@VERTICES@", companions.vertices);
  }
  return argv;
}

std::string
Report(const std::vector<std::string> & argv, const fixtures::RunResult & run)
{
  std::string command;
  for (const std::string & argument : argv)
  {
    command += argument + " ";
  }
  return command + "\nstatus " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

class ImageInputProgramTable : public testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    folder = fixtures::MakeTemporaryDirectory("ImageInputTable");
    companions = MakeCompanions(folder);
  }

  std::string
  FreshOutputFolder(const std::string & name)
  {
    return fixtures::MakeTemporaryDirectory("ImageInputTable-" + name);
  }

  static std::string folder;
  static Companions  companions;
};
std::string ImageInputProgramTable::folder;
Companions  ImageInputProgramTable::companions;

TEST_F(ImageInputProgramTable, RowSucceedsOnTheCompleteImage)
{
  const std::string output = FreshOutputFolder("complete");
  const auto        argv = Arguments(companions.good, output, companions);
  const auto        before = fixtures::FolderEntries(output).size();
  const auto        run = fixtures::RunProgram(argv);
  EXPECT_EQ(run.status, 0) << Report(argv, run);
  EXPECT_GT(fixtures::FolderEntries(output).size(), before) << "nothing written\n" << Report(argv, run);
}

// The named file is read, whatever lies beside it: "labels.nii" beside
// "labels.nii.gz" (an older copy, or what "gunzip -k" leaves), holding
// another image or cut short, changes nothing the program writes.
TEST_F(ImageInputProgramTable, RowReadsTheNamedFileWhateverLiesBesideIt)
{
  const std::string inputs = FreshOutputFolder("siblings");
  const std::string named = fixtures::WriteFile(inputs + "/labels.nii.gz", fixtures::ReadFile(companions.good));
  const std::string sibling = inputs + "/labels.nii";
  const auto        outputsOf = [&](const std::string & name)
  {
    const std::string                  output = FreshOutputFolder(name);
    const auto                         argv = Arguments(named, output, companions);
    const auto                         run = fixtures::RunProgram(argv);
    std::map<std::string, std::string> files;
    EXPECT_EQ(run.status, 0) << name << "\n" << Report(argv, run);
    for (const std::string & file : fixtures::FolderEntries(output))
    {
      if (file != "labels.nii")
      {
        files[file] = fixtures::ReadFile(output + "/" + file);
      }
    }
    return files;
  };
  const auto alone = outputsOf("alone");
  ASSERT_FALSE(alone.empty());

  fixtures::LabelImage::Pointer other = fixtures::ImageInputSample();
  for (auto * voxel = other->GetBufferPointer();
       voxel != other->GetBufferPointer() + other->GetPixelContainer()->Size();
       ++voxel)
  {
    *voxel = *voxel ? 0 : 1;
  }
  fixtures::WriteLabelImage(other, sibling);
  EXPECT_TRUE(outputsOf("another-beside") == alone);

  const std::string whole = fixtures::GzipDecompress(fixtures::ReadFile(named));
  fixtures::WriteFile(sibling, whole.substr(0, whole.size() / 2));
  EXPECT_TRUE(outputsOf("cut-beside") == alone);
}

TEST_F(ImageInputProgramTable, DamagedImagesEndWithStatusOneAndWriteNothing)
{
  const auto cases = fixtures::MakeDamagedImageFiles(folder);
  for (const fixtures::ImageFileCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string output = FreshOutputFolder(c.name);
    const auto        argv = Arguments(c.path, output, companions);
    const auto        before = fixtures::FolderEntries(output);
    const auto        run = fixtures::RunProgram(argv);
    EXPECT_EQ(run.status, 1) << Report(argv, run);
    EXPECT_NE(run.err.find(row.failureText), std::string::npos) << Report(argv, run);
    if (!c.reason.empty())
    {
      const std::string given = RowCopiesItsInput() ? output + "/" + BaseName(c.path) : c.path;
      EXPECT_NE(run.err.find(given + ": " + c.reason), std::string::npos) << Report(argv, run);
    }
    EXPECT_EQ(fixtures::FolderEntries(output), before) << Report(argv, run);
  }
}
} // namespace

int
main(int argc, char * argv[])
{
  testing::InitGoogleTest(&argc, argv);
  if (argc < 3)
  {
    std::cerr << "usage: " << argv[0] << " <failure text> <program> <argument template>..." << std::endl;
    return 2;
  }
  row.failureText = argv[1];
  row.argv.assign(argv + 2, argv + argc);
  return RUN_ALL_TESTS();
}
