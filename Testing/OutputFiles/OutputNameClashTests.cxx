// No program writes an output over a file the user has: an output that is the
// same file as an input of the run or as another output is refused before the
// work, naming both, with status 1 and every file left byte for byte; only the
// main output may replace the input it is computed from.
#include "AttributeTextFile.h"
#include "LegacyPolyDataOutput.h"
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include <vtkNew.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using fixtures::RunResult;

using fixtures::Report;

// Every file of a folder with its contents.
std::map<std::string, std::string>
Snapshot(const std::string & folder)
{
  // The map is keyed by entry name, so two snapshots compare equal exactly when the folder holds
  // the same names with the same bytes, whatever order FolderEntries lists them in.
  std::map<std::string, std::string> files;
  for (const std::string & name : fixtures::FolderEntries(folder))
    files[name] = fixtures::ReadFile(folder + "/" + name);
  return files;
}

// One folder holding an input of every kind the programs read.
class OutputNameClashTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // Each test gets its own temporary folder, so one test's snapshots never see another test's
    // files.
    m_Folder = fixtures::MakeTemporaryDirectory("OutputNameClash");
    // The label map and its three masks are all made at size 24. They are handed to Tiskel
    // together, through TiskelMasks.
    fixtures::WriteLabelImage(fixtures::Ball(20), Path("wm.nii.gz"));
    fixtures::WriteLabelImage(fixtures::TissueLabelMap(24), Path("seg.nii.gz"));
    fixtures::WriteLabelImage(fixtures::TissueAbsoluteWMMask(24), Path("absWM.nii.gz"));
    fixtures::WriteLabelImage(fixtures::TissueRemoveGMMask(24), Path("removeGM.nii.gz"));
    fixtures::WriteLabelImage(fixtures::TissueExclusionMask(24), Path("exclusion.nii.gz"));
    fixtures::WriteThicknessImage(fixtures::CorticalThickness(24), Path("thick.nrrd"));

    // A sphere whose vertices, x and y negated as Lurrel maps them, lie in
    // the middle of wm.nii.gz.
    vtkNew<vtkSphereSource> sphere;
    // Negating x and y maps the centre (-10, -10, 10) to (10, 10, 10). With radius 5, every vertex
    // then lies between 5 and 15 on each axis.
    sphere->SetCenter(-10, -10, 10);
    sphere->SetRadius(5);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(sphere->GetOutputPort());
    triangles->Update();
    ASSERT_TRUE(WriteLegacyPolyDataFile(triangles->GetOutput(), Path("sphere.vtk")));
    // One label per vertex, all 1, so labels.txt has exactly as many values as sphere.vtk has
    // points.
    const std::vector<int> labels(static_cast<std::size_t>(triangles->GetOutput()->GetNumberOfPoints()), 1);
    ASSERT_TRUE(WriteAttributeTextFile<int>(
      Path("labels.txt"), labels.data(), labels.size(), 1, AttributeValueSeparator::BlankBetweenComponents));
    // Two single-component entries, 0 and 5. The expected messages call this file the bad-vertex
    // list.
    const int bad[] = { 0, 5 };
    ASSERT_TRUE(
      WriteAttributeTextFile<int>(Path("bad.txt"), bad, 2, 1, AttributeValueSeparator::BlankBetweenComponents));
    // Four points, one per line. results.txt names this file by its bare name, relative to
    // Zelvan's working directory.
    fixtures::WriteFile(Path("particles.txt"), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
  }

  std::string
  Path(const std::string & name) const
  {
    // The parts are joined with "/" and nothing is normalised, so the expected messages must use
    // the exact strings passed as arguments.
    return m_Folder + "/" + name;
  }

  std::vector<std::string>
  TiskelMasks() const
  {
    // Flag and value pairs in the order Tiskel takes them. Join appends them before or after the
    // positional arguments.
    return { "--AbsoluteWMMaskImage", Path("absWM.nii.gz"),   "--RemoveGMMaskImage",
             Path("removeGM.nii.gz"), "--ExclusionMaskImage", Path("exclusion.nii.gz") };
  }

  std::string m_Folder;
};

std::vector<std::string>
Join(std::vector<std::string> a, const std::vector<std::string> & b)
{
  // `a` is taken by value, so the caller's vector is left as it was. Nested calls build prefix,
  // then masks, then trailing arguments.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// All cases share one folder and one `before` snapshot. A file written or changed by any case
// therefore also fails the check of every later case.
TEST_F(OutputNameClashTest, AnOutputOverAnInputOrAnotherOutputIsRefusedBeforeTheWork)
{
  // A shape list named as Quoddin's parameter file, in the folder its output
  // goes to (the first mesh's), and a result list whose output mesh is its
  // template mesh.
  fixtures::WriteFile(Path("particle.params"),
                      "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=1\nTEMPLATE_INDEX=0\nWEIGHTS=1\n" + Path("sphere.vtk") +
                        " " + Path("labels.txt") + "\n");
  // The output mesh "./sphere.vtk" is spelt differently from the template mesh "sphere.vtk", so
  // the clash must be found despite the text differing. The message quotes both names as given.
  fixtures::WriteFile(Path("results.txt"), "NUMBER_OF_SHAPES = 1\nparticles.txt sphere.vtk ./sphere.vtk\n");
  // A shape list whose second attribute file has the name of a volume the
  // run writes into the first mesh's folder.
  fixtures::WriteFile(Path("subject_000_DistanceMap.mha"), "an attribute file of the user's");
  fixtures::WriteFile(Path("study.txt"),
                      "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=2\nTEMPLATE_INDEX=0\nWEIGHTS=1 1\n" +
                        Path("sphere.vtk") + " " + Path("labels.txt") + " " + Path("subject_000_DistanceMap.mha") +
                        "\n");
  // The Dotwell case names the link as its output and the target as its input. The clash therefore
  // has to be found by file identity, not by comparing argument strings.
  std::filesystem::create_symlink(Path("labels.txt"), Path("labels-link.txt"));
  // The folder reached through "sub/..", so the Ombrel surface path differs as text from the
  // volume path. The message quotes each path as given.
  const std::string sub = Path("sub/..");
  // One begins with the closing quote of the second name. Cases whose second name is followed by a
  // flag or record text spell out the tail themselves.
  const std::string One = "\" are one file; nothing is written.\n";

  const struct
  {
    const char *             name;
    std::vector<std::string> arguments;
    std::string              message;
  } cases[] = {
    { "Ombrel surface over the input",
      { OMBREL_EXE, "--computeSurface", Path("wm.nii.gz"), Path("g.nii.gz"), Path("wm.nii.gz") },
      "the surface file \"" + Path("wm.nii.gz") + "\" and the input volume \"" + Path("wm.nii.gz") + One },
    { "Ombrel surface over the volume",
      { OMBREL_EXE, "--computeSurface", Path("wm.nii.gz"), Path("same.nii.gz"), sub + "/same.nii.gz" },
      "the surface file \"" + sub + "/same.nii.gz\" and the output volume \"" + Path("same.nii.gz") + One },
    { "Tiskel white matter over the label map",
      Join(Join({ TISKEL_EXE, "--outputWM", Path("seg.nii.gz") }, TiskelMasks()),
           { Path("seg.nii.gz"), Path("out.nii.gz") }),
      "the white-matter map \"" + Path("seg.nii.gz") + "\" (--outputWM) and the input label map \"" +
        Path("seg.nii.gz") + One },
    { "Tiskel label map over a mask",
      Join({ TISKEL_EXE, Path("seg.nii.gz"), Path("absWM.nii.gz") }, TiskelMasks()),
      "the output label map \"" + Path("absWM.nii.gz") + "\" and the mask \"" + Path("absWM.nii.gz") +
        "\" (--AbsoluteWMMaskImage) are one file; nothing is written.\n" },
    { "Tiskel grey-matter map over the second mask",
      Join(Join({ TISKEL_EXE, "--outputGM", Path("removeGM.nii.gz") }, TiskelMasks()),
           { Path("seg.nii.gz"), Path("out.nii.gz") }),
      "the grey-matter map \"" + Path("removeGM.nii.gz") + "\" (--outputGM) and the mask \"" + Path("removeGM.nii.gz") +
        "\" (--RemoveGMMaskImage) are one file; nothing is written.\n" },
    { "Tiskel CSF map over the third mask",
      Join(Join({ TISKEL_EXE, "--outputCSF", Path("exclusion.nii.gz") }, TiskelMasks()),
           { Path("seg.nii.gz"), Path("out.nii.gz") }),
      "the CSF map \"" + Path("exclusion.nii.gz") + "\" (--outputCSF) and the mask \"" + Path("exclusion.nii.gz") +
        "\" (--ExclusionMaskImage) are one file; nothing is written.\n" },
    { "Bolvane curvature over the input mesh",
      { BOLVANE_EXE, "--curvature", Path("sphere.vtk"), Path("sphere.vtk"), Path("o.vtk") },
      "the curvature file \"" + Path("sphere.vtk") + "\" and the input mesh \"" + Path("sphere.vtk") + One },
    { "Bolvane curvature over the output mesh",
      { BOLVANE_EXE, "--curvature", Path("o.vtk"), Path("sphere.vtk"), Path("o.vtk") },
      "the curvature file \"" + Path("o.vtk") + "\" and the output mesh \"" + Path("o.vtk") + One },
    { "Lurrel correction image over the input",
      { LURREL_EXE,
        Path("wm.nii.gz"),
        Path("sphere.vtk"),
        Path("bad.txt"),
        Path("out.nii.gz"),
        "--saveCorrIm",
        Path("wm.nii.gz") },
      "the correction image \"" + Path("wm.nii.gz") + "\" (--saveCorrIm) and the input image \"" + Path("wm.nii.gz") +
        One },
    { "Lurrel output image over the mesh",
      { LURREL_EXE, Path("wm.nii.gz"), Path("sphere.vtk"), Path("bad.txt"), Path("sphere.vtk") },
      "the output image \"" + Path("sphere.vtk") + "\" and the input mesh \"" + Path("sphere.vtk") + One },
    { "Lurrel correction image over the bad-vertex list",
      { LURREL_EXE,
        Path("wm.nii.gz"),
        Path("sphere.vtk"),
        Path("bad.txt"),
        Path("out.nii.gz"),
        "--saveCorrIm",
        Path("bad.txt") },
      "the correction image \"" + Path("bad.txt") + "\" (--saveCorrIm) and the bad-vertex list \"" + Path("bad.txt") +
        One },
    { "Dotwell output over its mesh",
      { DOTWELL_EXE, Path("sphere.vtk"), Path("sphere.vtk"), "-savePoints", Path("labels.txt") },
      "the output file \"" + Path("sphere.vtk") + "\" and the input mesh \"" + Path("sphere.vtk") + One },
    { "Dotwell output over its attribute file, through a link",
      { DOTWELL_EXE, Path("sphere.vtk"), Path("labels-link.txt"), "-meanVertex", Path("labels.txt") },
      "the output file \"" + Path("labels-link.txt") + "\" and the attribute file \"" + Path("labels.txt") + One },
    { "Rindavo surface over the thickness map",
      { RINDAVO_EXE, "-i", Path("thick.nrrd"), Path("thick.vtk") },
      "Error: the output file " + Path("thick.vtk") + " would overwrite the input file " + Path("thick.vtk") + "\n" },
    { "Quoddin parameter file over the shape list",
      { QUODDIN_EXE, "--parameterFileName", Path("particle.params") },
      "the particle parameter file \"" + Path("particle.params") + "\" and the shape list file \"" +
        Path("particle.params") + One },
    { "Quoddin distance map over an attribute file",
      { QUODDIN_EXE, "--parameterFileName", Path("study.txt") },
      "the distance map \"" + Path("subject_000_DistanceMap.mha") + "\" and the attribute file \"" +
        Path("subject_000_DistanceMap.mha") + "\" of shape 0 are one file; nothing is written.\n" },
    { "Zelvan output mesh over the template mesh",
      { ZELVAN_EXE, "--parameterFileName", "results.txt", "--workingDirectory", m_Folder },
      "the output mesh \"./sphere.vtk\" of record 0 and the template mesh \"sphere.vtk\" of record 0 are one file; "
      "nothing is written.\n" },
  };
  // Written after the cases are built but before the snapshot, so thick.vtk belongs to `before`.
  // The Rindavo case must leave it byte for byte.
  fixtures::WriteFile(Path("thick.vtk"), "a thickness map in a VTK file");
  const auto before = Snapshot(m_Folder);
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each run must fail with status 1 before doing any work. Its stderr must hold the whole
    // expected message as a substring.
    const RunResult run = fixtures::RunProgram(c.arguments);
    EXPECT_EQ(run.status, 1) << Report(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Report(run);
    // Any byte written, any file created or any file removed makes this comparison fail.
    EXPECT_TRUE(Snapshot(m_Folder) == before);
  }
}

// An image whose header names a separate data file counts with the data
// file its header names (an input) or its write creates (an output): a
// renamed header's data file is refused as an output's, two headers that
// write different data files are not.
TEST_F(OutputNameClashTest, HeadersCountWithTheDataFilesTheyName)
{
  // mask_v1.mhd is the exclusion mask saved as mask.mhd and renamed: its
  // header names mask.zraw.
  const RunResult saved = fixtures::RunProgram({ VANDRY_EXE,
                                                 "--noLC",
                                                 "--noSmoothing",
                                                 "--noConnEnforcement",
                                                 "--noInsideFilling",
                                                 Path("exclusion.nii.gz"),
                                                 Path("mask.mhd") });
  // Vandry saves the exclusion mask as a MetaImage header, mask.mhd, plus its data file. The
  // refusal message below names that data file as mask.zraw.
  ASSERT_EQ(saved.status, 0) << Report(saved);
  // Only the header is renamed. mask.zraw stays, and mask_v1.mhd still names it.
  ASSERT_EQ(0, std::rename(Path("mask.mhd").c_str(), Path("mask_v1.mhd").c_str()));
  const std::vector<std::string> masks = { "--AbsoluteWMMaskImage", Path("absWM.nii.gz"),   "--RemoveGMMaskImage",
                                           Path("removeGM.nii.gz"), "--ExclusionMaskImage", Path("mask_v1.mhd") };
  const auto                     before = Snapshot(m_Folder);
  // The --outputWM header mask.mhd would write mask.zraw. That is the data file of the input mask
  // mask_v1.mhd, even though the two header names differ.
  const RunResult                refused = fixtures::RunProgram(
    Join(Join({ TISKEL_EXE, "--outputWM", Path("mask.mhd") }, masks), { Path("seg.nii.gz"), Path("out.nii.gz") }));
  EXPECT_EQ(refused.status, 1) << Report(refused);
  EXPECT_NE(refused.err.find("the white-matter map \"" + Path("mask.mhd") + "\" (--outputWM) and the mask \"" +
                             Path("mask_v1.mhd") + "\" (--ExclusionMaskImage) share the data file \"" +
                             Path("mask.zraw") + "\"; nothing is written."),
            std::string::npos)
    << Report(refused);
  // The refused run left every file as the snapshot just before it recorded it, mask.zraw
  // included.
  EXPECT_TRUE(Snapshot(m_Folder) == before);

  // The renamed header as the main input and the name of its data file's
  // header as the main output: the output would replace the data file under
  // the input's header, not the header. The same with a NRRD header.
  const RunResult savedNrrd = fixtures::RunProgram({ VANDRY_EXE, Path("exclusion.nii.gz"), Path("nmask.nhdr") });
  // The NRRD counterpart: the test expects nmask.nhdr's data file to be nmask.raw.gz.
  ASSERT_EQ(savedNrrd.status, 0) << Report(savedNrrd);
  ASSERT_EQ(0, std::rename(Path("nmask.nhdr").c_str(), Path("nmask_v1.nhdr").c_str()));
  // Taken after both renames, so this snapshot is the loop's baseline. `before` does not include
  // the nmask files.
  const auto renamed = Snapshot(m_Folder);
  for (const auto & [input, output, data] : { std::tuple{ "mask_v1.mhd", "mask.mhd", "mask.zraw" },
                                              std::tuple{ "nmask_v1.nhdr", "nmask.nhdr", "nmask.raw.gz" } })
  {
    SCOPED_TRACE(output);
    // The main output may replace its own main input, but here it would replace only the data file
    // shared with the input's header and not the header itself. That run is refused as well.
    const RunResult partial = fixtures::RunProgram({ VANDRY_EXE, Path(input), Path(output) });
    EXPECT_EQ(partial.status, 1) << Report(partial);
    EXPECT_NE(partial.err.find("Error: the output image \"" + Path(output) + "\" and the input image \"" + Path(input) +
                               "\" share the data file \"" + Path(data) +
                               "\", and the output would not replace its file \"" + Path(input) +
                               "\"; nothing is written."),
              std::string::npos)
      << Report(partial);
    // After each refusal, neither header and neither data file has changed.
    EXPECT_TRUE(Snapshot(m_Folder) == renamed);
  }

  // q.mhd and q.nhdr share the stem q but write different data files, q.zraw and q.raw.gz. Tiskel
  // must accept them.
  const RunResult written = fixtures::RunProgram(
    Join(Join({ TISKEL_EXE, "--outputWM", Path("q.mhd"), "--outputGM", Path("q.nhdr") }, TiskelMasks()),
         { Path("seg.nii.gz"), Path("out.nii.gz") }));
  EXPECT_EQ(written.status, 0) << Report(written);
  // Both data files exist, so each header's write really created its own data file.
  EXPECT_TRUE(fixtures::FileExists(Path("q.zraw")));
  EXPECT_TRUE(fixtures::FileExists(Path("q.raw.gz")));
}

TEST_F(OutputNameClashTest, TheMainOutputMayReplaceItsMainInput)
{
  // Each case names its main input as its main output. Vandry spells it "./wm.nii.gz", so
  // replacement must be allowed even when the text differs.
  const struct
  {
    const char *             name;
    std::vector<std::string> arguments;
  } cases[] = {
    { "Vandry", { VANDRY_EXE, Path("wm.nii.gz"), Path("./wm.nii.gz") } },
    { "Ombrel", { OMBREL_EXE, "--connectivity", "6", Path("wm.nii.gz"), Path("wm.nii.gz"), Path("unused.vtk") } },
    { "Tiskel", Join({ TISKEL_EXE, Path("seg.nii.gz"), Path("seg.nii.gz") }, TiskelMasks()) },
    { "Bolvane", { BOLVANE_EXE, "--maxIteration", "2", Path("sphere.vtk"), Path("sphere.vtk") } },
    { "Lurrel", { LURREL_EXE, Path("wm.nii.gz"), Path("sphere.vtk"), Path("bad.txt"), Path("wm.nii.gz") } },
  };
  // Cases run in order on one folder. Lurrel therefore reads the wm.nii.gz that Vandry and Ombrel
  // have already rewritten, and only its status and stderr are checked.
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    const RunResult run = fixtures::RunProgram(c.arguments);
    EXPECT_EQ(run.status, 0) << Report(run);
    // No clash message at all may appear on stderr, not even alongside a successful run.
    EXPECT_EQ(run.err.find("one file"), std::string::npos) << Report(run);
  }
}
} // namespace
