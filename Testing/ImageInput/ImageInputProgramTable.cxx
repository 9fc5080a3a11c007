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
#include "NiftiFixtures.h"
#include "RunProgram.h"

#include "itkImageFileWriter.h"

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

bool
EndsWith(const std::string & text, const std::string & end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool
IsNiftiName(const std::string & name)
{
  return EndsWith(name, ".nii") || EndsWith(name, ".nii.gz") || EndsWith(name, ".hdr") || EndsWith(name, ".img");
}

// The NIfTI images the row names in @OUTPUT@.
std::vector<std::string>
NiftiOutputs(const std::string & output)
{
  std::vector<std::string> names;
  for (std::size_t i = 1; i < row.argv.size(); ++i)
  {
    if (row.argv[i].rfind("@OUTPUT@/", 0) == 0 && IsNiftiName(row.argv[i]))
    {
      names.push_back(output + row.argv[i].substr(8));
    }
  }
  return names;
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

// A NIfTI input whose qform and sform differ (written by software that puts
// a standard space in the sform) gives NIfTI outputs with the same qform and
// sform, codes included: a reader that follows either finds the output where
// it finds the input. Every image of the run is that file.
TEST_F(ImageInputProgramTable, RowKeepsTheQformAndSformOfANiftiInput)
{
  const fixtures::NiftiFile written = fixtures::ReadNiftiFile(companions.good);
  ASSERT_EQ(written.fields.qformCode, 1);
  struct Case
  {
    const char * name;
    int          sformCode;
    float        shear; // of the sform's second axis along the first
    float        moveX; // of the sform, in mm
  };
  const Case cases[] = { { "standard-space-sform", 4, 0.0f, 29.0f }, { "sheared-scanner-sform", 1, 0.4f, 0.0f } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    fixtures::NiftiFields fields = written.fields;
    fields.sformCode = c.sformCode;
    for (auto & srow : fields.srow)
    {
      srow[1] += c.shear * srow[0];
    }
    fields.srow[0][3] += c.moveX;
    const std::string input = FreshOutputFolder(std::string("placement-input-") + c.name) + "/labels.nii.gz";
    fixtures::WriteNiftiFile(input, fields, written.voxels);

    const std::string output = FreshOutputFolder(std::string("placement-") + c.name);
    Companions        same = companions;
    same.good = input;
    const auto argv = Arguments(input, output, same);
    const auto run = fixtures::RunProgram(argv);
    ASSERT_EQ(run.status, 0) << Report(argv, run);
    for (const std::string & name : NiftiOutputs(output))
    {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fixtures::FileExists(name)) << Report(argv, run);
      const fixtures::NiftiFields kept = fixtures::ReadNiftiFile(name).fields;
      EXPECT_EQ(kept.qformCode, fields.qformCode);
      EXPECT_EQ(kept.sformCode, fields.sformCode);
      EXPECT_EQ(kept.quatern, fields.quatern);
      EXPECT_EQ(kept.qoffset, fields.qoffset);
      EXPECT_EQ(kept.pixdim[0], fields.pixdim[0]);
      EXPECT_EQ(kept.srow, fields.srow);
    }
  }
}

// A grid whose voxel axes are sheared (a MetaImage matrix that is no
// rotation) cannot be held by a NIfTI file, whose writer would put a
// rotation in its place: such an output is refused, naming it, and nothing
// is written. Every image of the run is that file.
TEST_F(ImageInputProgramTable, RowRefusesANiftiOutputOfAShearedGrid)
{
  const std::string output = FreshOutputFolder("sheared");
  const auto        outputs = NiftiOutputs(output);
  if (outputs.empty())
  {
    GTEST_SKIP() << "the row writes no NIfTI image";
  }
  fixtures::LabelImage::Pointer       image = fixtures::ImageInputSample();
  fixtures::LabelImage::DirectionType shear;
  shear.SetIdentity();
  shear(0, 1) = 0.5;
  image->SetDirection(image->GetDirection() * shear);
  const std::string input = FreshOutputFolder("sheared-input") + "/labels.mha";
  auto              writer = itk::ImageFileWriter<fixtures::LabelImage>::New();
  writer->SetInput(image);
  writer->SetFileName(input);
  writer->Update();

  Companions same = companions;
  same.good = input;
  const auto argv = Arguments(input, output, same);
  const auto before = fixtures::FolderEntries(output);
  const auto run = fixtures::RunProgram(argv);
  EXPECT_EQ(run.status, 1) << Report(argv, run);
  EXPECT_NE(run.err.find("Cannot write " + outputs.front() + ": a NIfTI file holds voxel axes square to each other"),
            std::string::npos)
    << Report(argv, run);
  EXPECT_EQ(fixtures::FolderEntries(output), before) << Report(argv, run);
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
