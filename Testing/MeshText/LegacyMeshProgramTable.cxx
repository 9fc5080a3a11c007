// One table of legacy VTK mesh files, each run through every program that
// reads a ".vtk" mesh: Bolvane, Lurrel and Dotwell (the suite's own reader),
// Rindavo -m, Quoddin and Zelvan, the template mesh and a subject surface
// (VTK's reader after the structure check). For each file the programs agree:
// every one reads it, or every one refuses it with a message, a status other
// than 0 and no output.
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{
using fixtures::FileExists;
using fixtures::ReadFile;
using fixtures::Report;
using fixtures::RunResult;
using fixtures::WriteFile;

// An octahedron of radius 5 about (-10, -10, 10), faces turned outward; as
// Lurrel maps vertices (x and y negated) its vertices fall inside wm.nii.gz.
const char * const Points = "-5 -10 10\n-15 -10 10\n-10 -5 10\n-10 -15 10\n-10 -10 15\n-10 -10 5\n";
const std::array<std::array<int, 3>, 8> Faces = { { { 0, 2, 4 },
                                                    { 2, 1, 4 },
                                                    { 1, 3, 4 },
                                                    { 3, 0, 4 },
                                                    { 2, 0, 5 },
                                                    { 1, 2, 5 },
                                                    { 3, 1, 5 },
                                                    { 0, 3, 5 } } };

std::string
Header(const char * version = "4.2", const char * dataset = "POLYDATA", const std::string & points = Points)
{
  return std::string("# vtk DataFile Version ") + version + "\noctahedron\nASCII\nDATASET " + dataset +
         "\nPOINTS 6 float\n" + points;
}

// The faces as classic records "3 a b c", from `first` to before `last`.
std::string
Records(std::size_t first, std::size_t last)
{
  std::string text;
  for (std::size_t f = first; f < last; ++f)
    text += "3 " + std::to_string(Faces[f][0]) + " " + std::to_string(Faces[f][1]) + " " +
            std::to_string(Faces[f][2]) + "\n";
  return text;
}

std::string
Polygons()
{
  return "POLYGONS 8 32\n" + Records(0, 8);
}

// The 5.1 layout, offsets and ids named `type`.
std::string
OffsetLayout(const std::string & type)
{
  std::string text = Header("5.1") + "POLYGONS 9 24\nOFFSETS " + type + "\n0 3 6 9 12 15 18 21 24\nCONNECTIVITY " +
                     type + "\n";
  for (const auto & face : Faces)
    text += std::to_string(face[0]) + " " + std::to_string(face[1]) + " " + std::to_string(face[2]) + " ";
  return text + "\n";
}

std::string
Replace(std::string text, const std::string & from, const std::string & to)
{
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The faces of a polydata's triangles, each written from its smallest
// vertex, so that a face reads the same whatever corner it starts at but
// not when it is turned over.
std::set<std::array<vtkIdType, 3>>
FacesOf(vtkPolyData * mesh)
{
  std::set<std::array<vtkIdType, 3>> faces;
  vtkNew<vtkIdList>                  ids;
  for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
  {
    mesh->GetCellPoints(c, ids);
    if (ids->GetNumberOfIds() != 3)
      return {};
    std::array<vtkIdType, 3> face = { ids->GetId(0), ids->GetId(1), ids->GetId(2) };
    std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
    faces.insert(face);
  }
  return faces;
}

vtkSmartPointer<vtkPolyData>
ReadWithVTK(const std::string & path)
{
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  return reader->GetOutput();
}

struct Row
{
  const char * name;
  std::string  text;
  bool         refused;
  // Text every refusal holds; empty: the program's own words.
  std::string reason;
};

// gtest names a row by its name alone.
void
PrintTo(const Row & row, std::ostream * out)
{
  *out << row.name;
}

// One program run on a mesh, in a folder of its own, with the other inputs
// from the folder `in`; `output` is what it writes when it reads the mesh.
struct Program
{
  const char * name;
  int          refusalStatus;
  std::function<std::vector<std::string>(const std::string & mesh, const std::string & folder)> arguments;
  std::string output;
};

std::vector<Program>
Programs(const std::string & in)
{
  return {
    { "Bolvane",
      1,
      [](const std::string & mesh, const std::string & folder) {
        return std::vector<std::string>{ BOLVANE_EXE, "--maxIteration", "2", mesh, folder + "/out.vtk" };
      },
      "out.vtk" },
    { "Lurrel",
      255,
      [in](const std::string & mesh, const std::string & folder) {
        return std::vector<std::string>{ LURREL_EXE, in + "/wm.nii.gz", mesh, in + "/bad.txt", folder + "/out.nii.gz" };
      },
      "" },
    { "Dotwell",
      1,
      [in](const std::string & mesh, const std::string & folder) {
        return std::vector<std::string>{ DOTWELL_EXE, mesh, folder + "/points.txt", "-savePoints", in + "/labels.txt" };
      },
      "points.txt" },
    { "Rindavo -m",
      1,
      [in](const std::string & mesh, const std::string & folder) {
        std::filesystem::copy_file(in + "/thick.nrrd", folder + "/thick.nrrd");
        return std::vector<std::string>{ RINDAVO_EXE, "-m", mesh, folder + "/thick.nrrd" };
      },
      "thick_attr.txt" },
    { "Quoddin",
      1,
      [in](const std::string & mesh, const std::string & folder) {
        WriteFile(folder + "/study.txt",
                  "NUMBER_OF_SHAPES = 1\nNUMBER_OF_ATTRIBUTES = 1\nTEMPLATE_INDEX = 0\nWEIGHTS = 1\n" + mesh + " " + in +
                    "/values.txt\n");
        return std::vector<std::string>{ QUODDIN_EXE,  "--parameterFileName", folder + "/study.txt", "--outputDirectory",
                                         folder,       "--skipDistMap" };
      },
      "particle.params" },
    { "Zelvan, template mesh",
      1,
      [in](const std::string & mesh, const std::string & folder) {
        WriteFile(folder + "/results.txt", "NUMBER_OF_SHAPES = 1\n" + in + "/octahedron.lpts " + mesh + " out.vtk\n");
        return std::vector<std::string>{
          ZELVAN_EXE, "--parameterFileName", "results.txt", "--workingDirectory", folder
        };
      },
      "out.vtk" },
    { "Zelvan, subject surface",
      1,
      [in](const std::string & mesh, const std::string & folder) {
        WriteFile(folder + "/results.txt",
                  "NUMBER_OF_SHAPES = 2\n" + in + "/octahedron.lpts " + in + "/control.vtk template.vtk\n" + in +
                    "/octahedron.lpts " + mesh + " subject.vtk\n");
        return std::vector<std::string>{ ZELVAN_EXE,          "--parameterFileName", "results.txt",
                                         "--workingDirectory", folder,                "--projectToSurface" };
      },
      "subject.vtk" },
  };
}

std::vector<Row>
Rows()
{
  return {
    { "ClassicLayout", Header() + Polygons(), false, "" },
    { "PolygonsAndStrips", Header() + "POLYGONS 4 16\n" + Records(0, 4) + "TRIANGLE_STRIPS 4 16\n" + Records(4, 8),
      false, "" },
    { "StripsOnlyIn51Layout",
      Header("5.1") + "TRIANGLE_STRIPS 4 14\nOFFSETS vtktypeint64\n0 8 11 14\nCONNECTIVITY vtktypeint64\n"
                      "4 0 2 5 1 3 4 0 2 1 4 0 3 5\n",
      false, "" },
    { "StripsOnly", Header() + "TRIANGLE_STRIPS 3 17\n8 4 0 2 5 1 3 4 0\n3 2 1 4\n3 0 3 5\n", false, "" },
    { "TabsBetweenCoordinates", Header("4.2", "POLYDATA", Replace(Points, " ", "\t")) + Polygons(), false, "" },
    { "Layout51With64BitOffsets", OffsetLayout("vtktypeint64"), false, "" },
    { "Layout51With32BitOffsets", OffsetLayout("vtktypeint32"), false, "" },
    { "Layout51WithIntOffsets", OffsetLayout("int"), false, "" },
    { "WindowsLineEnds", Replace(Header() + Polygons(), "\n", "\r\n"), false, "" },
    // White space as VTK's reader takes it: tabs between the words of keyword
    // lines, blanks at the end of every line, lines of blanks and tabs
    // between sections.
    { "TabsBetweenKeywordWords",
      Replace(Replace(Header() + Polygons(), "POINTS 6 float", "POINTS\t6\tfloat"), "Version 4.2", "Version\t4.2"),
      false, "" },
    { "BlanksAtLineEnds", Replace(Header() + Polygons(), "\n", "  \n"), false, "" },
    { "BlankLinesBetweenSections", Header() + "\n \t\n\t\n" + Polygons(), false, "" },
    // A value beyond its declared type, which VTK's reader reads scrambled.
    { "CoordinateBeyondFloat", Header("4.2", "POLYDATA", Replace(Points, "-15 -10 10", "-15 1e39 10")) + Polygons(),
      true, "the points hold \"1e39\", not a float value" },
    // What VTK's reader does not read as written.
    { "KeywordInSmallLetters", Header() + Replace(Polygons(), "POLYGONS", "polygons"), true,
      "unknown section \"polygons\"" },
    { "WordAfterTheCounts", Header() + Replace(Polygons(), "POLYGONS 8 32", "POLYGONS 8 32 triangles"), true,
      "is not \"POLYGONS <count> <size>\"" },
    { "OffsetsInA42File", Replace(OffsetLayout("vtktypeint64"), "Version 5.1", "Version 4.2"), true,
      "the polygons section does not hold 9 cells in 24 integers" },
    { "NoHeader", "POINTS 6 float\n" + std::string(Points) + Polygons(), true, "not a legacy VTK file" },
    // A cloud of points is no surface.
    { "PointsWithoutCells", Header(), true, "the mesh has no triangles" },
    { "PointsAndAnEmptyPolygonsBlock", Header() + "POLYGONS 0 0\n", true, "the mesh has no triangles" },
    { "VerticesBlock", Header() + "VERTICES 1 2\n1 0\n" + Polygons(), true,
      "the file holds a VERTICES block, which is not read" },
    { "LinesBlock", Header() + Polygons() + "LINES 1 3\n2 0 1\n", true, "the file holds a LINES block" },
    { "UnstructuredGrid",
      Header("4.2", "UNSTRUCTURED_GRID") + "CELLS 8 32\n" + Records(0, 8) + "CELL_TYPES 8\n5\n5\n5\n5\n5\n5\n5\n5\n",
      true, "the file is not legacy VTK polydata (DATASET UNSTRUCTURED_GRID)" },
    { "XmlContent",
      "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
      "<PolyData>\n<Piece NumberOfPoints=\"6\" NumberOfPolys=\"8\">\n<Points>\n"
      "<DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"ascii\">\n" +
        std::string(Points) + "</DataArray>\n</Points>\n</Piece>\n</PolyData>\n</VTKFile>\n",
      true, "the file is not legacy VTK polydata (XML VTK content)" },
    { "StripOfTwoPoints", Header() + Polygons() + "TRIANGLE_STRIPS 1 3\n2 0 1\n", true, "a strip needs at least 3" },
    { "EmptyMesh", "# vtk DataFile Version 4.2\nempty\nASCII\nDATASET POLYDATA\nPOINTS 0 float\nPOLYGONS 0 0\n",
      true, "" },
  };
}

class LegacyMeshProgramTable : public ::testing::TestWithParam<Row>
{
protected:
  static void
  SetUpTestSuite()
  {
    s_Inputs = fixtures::MakeTemporaryDirectory("LegacyMeshInputs");
    fixtures::WriteLabelImage(fixtures::Ball(20), s_Inputs + "/wm.nii.gz");
    fixtures::WriteThicknessImage(fixtures::CorticalThickness(24), s_Inputs + "/thick.nrrd");
    WriteFile(s_Inputs + "/bad.txt", "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n0\n4\n");
    WriteFile(s_Inputs + "/labels.txt", "NUMBER_OF_POINTS=6\nDIMENSION=1\nTYPE=Scalar\n1\n2\n3\n4\n5\n6\n");
    WriteFile(s_Inputs + "/values.txt", "NUMBER_OF_POINTS=6\nDIMENSION=1\nTYPE=Scalar\n1\n2\n3\n4\n5\n6\n");
    WriteFile(s_Inputs + "/octahedron.lpts", Points);
    WriteFile(s_Inputs + "/control.vtk", Header() + Polygons());
  }

  static std::string s_Inputs;
};
std::string LegacyMeshProgramTable::s_Inputs;

TEST_P(LegacyMeshProgramTable, EveryProgramReadsOrRefusesTheFileAlike)
{
  const Row &       row = GetParam();
  const std::string mesh = WriteFile(fixtures::MakeTemporaryDirectory("LegacyMeshRow") + "/mesh.vtk", row.text);
  for (const Program & program : Programs(s_Inputs))
  {
    SCOPED_TRACE(program.name);
    const std::string folder = fixtures::MakeTemporaryDirectory("LegacyMeshRun");
    const RunResult   run = fixtures::RunProgram(program.arguments(mesh, folder));
    const std::string output = folder + "/" + program.output;
    if (!row.refused)
    {
      EXPECT_EQ(run.status, 0) << Report(run);
      if (!program.output.empty())
      {
        EXPECT_TRUE(FileExists(output)) << Report(run);
      }
      continue;
    }
    EXPECT_EQ(run.status, program.refusalStatus) << Report(run);
    EXPECT_NE(run.err.find(row.reason), std::string::npos) << Report(run);
    EXPECT_FALSE(run.err.empty()) << Report(run);
    if (!program.output.empty())
    {
      EXPECT_FALSE(FileExists(output)) << Report(run);
    }
    // The other subject of Zelvan's run is done and written.
    if (std::string(program.name) != "Zelvan, subject surface")
    {
      const std::vector<std::string> inputsOnly = { "study.txt", "results.txt", "thick.nrrd" };
      for (const std::string & name : fixtures::FolderEntries(folder))
      {
        EXPECT_NE(std::find(inputsOnly.begin(), inputsOnly.end(), name), inputsOnly.end())
          << name << " written\n"
          << Report(run);
      }
    }
  }

  // Bolvane inflates the whole octahedron, each face turned as the control
  // file, read by VTK's reader, turns it.
  if (!row.refused)
  {
    const std::string folder = fixtures::MakeTemporaryDirectory("LegacyMeshBolvane");
    const RunResult   run = fixtures::RunProgram(Programs(s_Inputs)[0].arguments(mesh, folder));
    ASSERT_EQ(run.status, 0) << Report(run);
    const vtkSmartPointer<vtkPolyData> inflated = ReadWithVTK(folder + "/out.vtk");
    EXPECT_EQ(inflated->GetNumberOfPoints(), 6);
    EXPECT_EQ(FacesOf(inflated).size(), 8u);
    EXPECT_EQ(FacesOf(inflated), FacesOf(ReadWithVTK(s_Inputs + "/control.vtk")));
  }
}

INSTANTIATE_TEST_SUITE_P(Files,
                         LegacyMeshProgramTable,
                         ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row> & info) { return std::string(info.param.name); });
} // namespace

namespace
{
// Points without a triangle are no surface to inflate: Bolvane refuses them
// as it refuses a mesh without points, writing nothing.
TEST(LegacyMeshBolvane, RefusesAMeshWithoutTriangles)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("LegacyMeshNoTriangles");
  const std::string mesh = WriteFile(folder + "/points.vtk", Header() + "POLYGONS 0 0\n");
  const RunResult   run = fixtures::RunProgram({ BOLVANE_EXE, mesh, folder + "/out.vtk" });
  EXPECT_EQ(run.status, 1) << Report(run);
  EXPECT_EQ(run.err, "Error: cannot read mesh file \"" + mesh + "\": the mesh has no triangles\n") << Report(run);
  EXPECT_EQ(fixtures::FolderEntries(folder), std::vector<std::string>{ "points.vtk" });
}
} // namespace
