// One mesh or attribute file, one reading in every program that reads it. Each
// row of a table is run through every program that reads that kind of file:
// a file the programs read must give each program the outputs it gives for
// the same mesh written plainly (points in identifier order, triangles, or the
// same polygons in a legacy VTK file for the programs that keep polygons); a
// file they refuse must be refused by every one of them, naming the file, with
// the program's failure status and no output.
//
// MetaIO meshes reach Bolvane, Lurrel and Dotwell through the suite's own
// mesh text reader and Rindavo, Quoddin and Zelvan through ITK's MetaIO reader;
// FreeSurfer surfaces reach Quoddin and Zelvan; attribute files reach Quoddin
// (real values, text or FreeSurfer scalars), Dotwell and Lurrel (integers).
#include "FreeSurferFiles.h"
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "itkFreeSurferBinaryMeshIO.h"
#include "itkImageRegionConstIteratorWithIndex.h"
#include "itkImageRegionIteratorWithIndex.h"
#include "itkMesh.h"
#include "itkMeshFileWriter.h"
#include "itkTriangleCell.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using fixtures::Report;
using fixtures::RunResult;

bool
Contains(const std::string & text, const std::string & part)
{
  return text.find(part) != std::string::npos;
}

// The shape every table reads: a prism on a convex pentagon, ten vertices,
// its two caps pentagons and its five sides quadrilaterals, all turned
// outward. Vertex k of the bottom (z = -6) lies under vertex k + 5 of the top.
const std::array<std::array<int, 3>, 10> PrismPoints = { { { 8, 0, -6 },
                                                           { 2, 8, -6 },
                                                           { -7, 5, -6 },
                                                           { -7, -5, -6 },
                                                           { 2, -8, -6 },
                                                           { 8, 0, 6 },
                                                           { 2, 8, 6 },
                                                           { -7, 5, 6 },
                                                           { -7, -5, 6 },
                                                           { 2, -8, 6 } } };
using Polygon = std::vector<int>;
const Polygon              BottomCap = { 0, 4, 3, 2, 1 };
const Polygon              TopCap = { 5, 6, 7, 8, 9 };
const std::vector<Polygon> Sides = { { 0, 1, 6, 5 }, { 1, 2, 7, 6 }, { 2, 3, 8, 7 }, { 3, 4, 9, 8 }, { 4, 0, 5, 9 } };

// A polygon as the fan of triangles around its first corner.
std::vector<Polygon>
Fan(const Polygon & polygon)
{
  std::vector<Polygon> triangles;
  for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
  {
    triangles.push_back({ polygon[0], polygon[k], polygon[k + 1] });
  }
  return triangles;
}

std::vector<Polygon>
Fans(const std::vector<Polygon> & polygons)
{
  std::vector<Polygon> triangles;
  for (const Polygon & polygon : polygons)
  {
    for (const Polygon & triangle : Fan(polygon))
    {
      triangles.push_back(triangle);
    }
  }
  return triangles;
}

// The caps' triangles, then the sides' triangles: the prism as triangles.
std::vector<Polygon>
PrismTriangles()
{
  std::vector<Polygon> triangles = Fans({ BottomCap, TopCap });
  for (const Polygon & triangle : Fans(Sides))
  {
    triangles.push_back(triangle);
  }
  return triangles;
}

std::string
Coordinate(int value, int divisor)
{
  std::ostringstream text;
  text << static_cast<double>(value) / divisor;
  return text.str();
}

// A point record of a MetaIO file: its identifier and its coordinates.
struct PointRecord
{
  std::string id;
  std::string x, y, z;
};

// The prism's points, each under its own identifier, coordinates divided by
// `divisor`, in file order `order` (identifiers).
std::vector<PointRecord>
PrismRecords(const std::vector<int> & order, int divisor = 1)
{
  std::vector<PointRecord> records;
  for (const int id : order)
  {
    const auto & p = PrismPoints[static_cast<std::size_t>(id)];
    records.push_back(
      { std::to_string(id), Coordinate(p[0], divisor), Coordinate(p[1], divisor), Coordinate(p[2], divisor) });
  }
  return records;
}

std::vector<int>
InOrder()
{
  return { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
}

struct CellBlock
{
  std::string          type;
  int                  firstId;
  std::vector<Polygon> cells;
};

// A MetaIO mesh file as the suite's and ITK's writers lay it out.
std::string
MetaIOText(const std::vector<PointRecord> & points,
           const std::vector<CellBlock> &   blocks,
           const std::string &              spacing = "1 1 1")
{
  std::ostringstream text;
  text << "ObjectType = Mesh\nNDims = 3\nID = 0\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
          "CenterOfRotation = 0 0 0\nElementSpacing = "
       << spacing
       << "\nPointType = MET_FLOAT\nPointDataType = MET_FLOAT\nCellDataType = MET_FLOAT\nNCellTypes = " << blocks.size()
       << "\nPointDim = ID x y ...\nNPoints = " << points.size() << "\nPoints = \n";
  for (const PointRecord & p : points)
  {
    text << p.id << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  for (const CellBlock & block : blocks)
  {
    text << "\nCellType = " << block.type << "\nNCells = " << block.cells.size() << "\nCells = \n";
    for (std::size_t j = 0; j < block.cells.size(); ++j)
    {
      text << block.firstId + static_cast<int>(j);
      for (const int corner : block.cells[j])
      {
        text << ' ' << corner;
      }
      text << '\n';
    }
  }
  return text.str();
}

// Every line feed of a text preceded by a carriage return.
std::string
WithWindowsLineEnds(const std::string & text)
{
  std::string windows;
  for (const char c : text)
  {
    windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return windows;
}

// The prism as triangles, points in identifier order: what every program
// reads the same way.
std::string
PlainPrism()
{
  return MetaIOText(PrismRecords(InOrder()), { { "TRI", 0, PrismTriangles() } });
}

// The same polygons in a legacy VTK file, read through VTK's reader.
std::string
LegacyVTKText(const std::vector<Polygon> & polygons)
{
  std::ostringstream text;
  text << "# vtk DataFile Version 4.2\nprism\nASCII\nDATASET POLYDATA\nPOINTS 10 float\n";
  for (const auto & p : PrismPoints)
  {
    text << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  }
  std::size_t size = 0;
  for (const Polygon & polygon : polygons)
  {
    size += polygon.size() + 1;
  }
  text << "POLYGONS " << polygons.size() << ' ' << size << '\n';
  for (const Polygon & polygon : polygons)
  {
    text << polygon.size();
    for (const int corner : polygon)
    {
      text << ' ' << corner;
    }
    text << '\n';
  }
  return text.str();
}

std::string
Lines(const std::vector<std::string> & values)
{
  std::string text;
  for (const std::string & value : values)
  {
    text += value + "\n";
  }
  return text;
}

std::string
AttributeText(const std::string & count, const std::vector<std::string> & values)
{
  return "NUMBER_OF_POINTS=" + count + "\nDIMENSION=1\nTYPE=Scalar\n" + Lines(values);
}

// 0 to 9, one value per vertex of the prism: an attribute, a label and a
// vertex index alike.
std::vector<std::string>
VertexValues()
{
  std::vector<std::string> values;
  for (int v = 0; v < 10; ++v)
  {
    values.push_back(std::to_string(v));
  }
  return values;
}

// The files of a folder with their contents, inputs left out: what a run
// wrote, the folder's own name replaced (Quoddin's parameter file names it).
std::string
Outputs(const std::string & folder, const std::vector<std::string> & inputs)
{
  std::string written;
  for (const fs::directory_entry & entry : fs::recursive_directory_iterator(folder))
  {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_regular_file() && std::find(inputs.begin(), inputs.end(), name) == inputs.end())
    {
      std::string contents = fixtures::ReadFile(entry.path().string());
      for (std::size_t at = contents.find(folder); at != std::string::npos; at = contents.find(folder, at))
      {
        contents.replace(at, folder.size(), "<folder>");
      }
      written += "--- " + name + "\n" + contents + "\n";
    }
  }
  return written;
}

// The voxels of an image that hold 0, as index triples: the holes Lurrel's
// repaired image has left.
std::string
ZeroVoxels(const std::string & fileName)
{
  const fixtures::LabelImage::Pointer image = fixtures::ReadLabelImage(fileName);
  std::string                         zeros;
  for (itk::ImageRegionConstIteratorWithIndex<fixtures::LabelImage> it(image, image->GetBufferedRegion());
       !it.IsAtEnd();
       ++it)
  {
    if (it.Get() == 0)
    {
      const auto & index = it.GetIndex();
      zeros += std::to_string(index[0]) + "," + std::to_string(index[1]) + "," + std::to_string(index[2]) + " ";
    }
  }
  return zeros;
}

// The inputs the programs take besides the file under test, written once.
const std::string &
CommonInputs()
{
  static const std::string folder = []
  {
    const std::string inputs = fixtures::MakeTemporaryDirectory("MeshReadingInputs");
    // Lurrel's image: 1 everywhere but a hole of one voxel under every
    // vertex (x and y negated), so that the holes it fills name the vertices
    // of the bad-vertex list as it read them.
    fixtures::Geometry geometry;
    geometry.origin = { { -10, -10, -10 } };
    fixtures::LabelImage::Pointer image = fixtures::MakeImage({ { 21, 21, 21 } }, geometry);
    image->FillBuffer(1);
    for (const auto & p : PrismPoints)
    {
      image->SetPixel({ { -p[0] + 10, -p[1] + 10, p[2] + 10 } }, 0);
    }
    fixtures::WriteLabelImage(image, inputs + "/holes.nii.gz");
    // Rindavo's thickness: positive and different at every voxel.
    auto thickness = fixtures::ThicknessImage::New();
    thickness->SetRegions(image->GetLargestPossibleRegion());
    fixtures::SetGeometry(thickness, geometry);
    thickness->Allocate();
    for (itk::ImageRegionIteratorWithIndex<fixtures::ThicknessImage> it(thickness, thickness->GetBufferedRegion());
         !it.IsAtEnd();
         ++it)
    {
      const auto & index = it.GetIndex();
      it.Set(1.0f + 0.01f * static_cast<float>(index[0] + 21 * index[1] + 441 * index[2]));
    }
    fixtures::WriteThicknessImage(thickness, inputs + "/thick.nrrd");
    // Zelvan's particles: five points, not in a plane; the template is its
    // only subject, warped onto itself.
    fixtures::WriteFile(inputs + "/particles.lpts", "8 0 -6\n-7 5 -6\n2 -8 6\n-7 -5 6\n2 8 0\n");
    fixtures::WriteFile(inputs + "/mesh.meta", PlainPrism());
    return inputs;
  }();
  return folder;
}

std::string
Input(const std::string & name)
{
  return CommonInputs() + "/" + name;
}

// A program as the tables run it on the file under test.
struct Program
{
  const char * name;
  int          failureStatus;
  // Whether the program keeps the polygons of a mesh as they are (the others
  // split them into triangles or read only the points).
  bool keepsPolygons;
  // Runs the program in `folder` on the file `name` of the folder, with its
  // other inputs; adds every input it writes into the folder to `inputs`.
  std::function<RunResult(const std::string & folder, const std::string & name, std::vector<std::string> & inputs)> run;
};

// Every program that reads a mesh, run on the mesh: Bolvane, Lurrel, Dotwell
// and Rindavo only for MetaIO.
std::vector<Program>
MeshPrograms(bool metaIO)
{
  const Program bolvane{ "Bolvane",
                         1,
                         false,
                         [](const std::string & folder, const std::string & mesh, std::vector<std::string> &)
                         {
                           return fixtures::RunProgram({ BOLVANE_EXE,
                                                         "--maxIteration",
                                                         "2",
                                                         "--curvature",
                                                         folder + "/curvature.txt",
                                                         folder + "/" + mesh,
                                                         folder + "/out.meta" });
                         } };
  const Program lurrel{ "Lurrel",
                        255,
                        false,
                        [](const std::string & folder, const std::string & mesh, std::vector<std::string> & inputs)
                        {
                          fixtures::WriteFile(folder + "/bad.txt", AttributeText("2", { "0", "7" }));
                          inputs.push_back("bad.txt");
                          return fixtures::RunProgram({ LURREL_EXE,
                                                        Input("holes.nii.gz"),
                                                        folder + "/" + mesh,
                                                        folder + "/bad.txt",
                                                        folder + "/repaired.nii.gz",
                                                        "--noConnEnforcement" });
                        } };
  const Program dotwell{
    "Dotwell",
    1,
    false,
    [](const std::string & folder, const std::string & mesh, std::vector<std::string> & inputs)
    {
      fixtures::WriteFile(folder + "/labels.txt",
                          AttributeText("10", { "1", "0", "0", "0", "0", "0", "0", "2", "0", "0" }));
      inputs.push_back("labels.txt");
      return fixtures::RunProgram(
        { DOTWELL_EXE, folder + "/" + mesh, folder + "/points.txt", "-savePoints", folder + "/labels.txt" });
    }
  };
  const Program rindavo{
    "Rindavo",
    1,
    false,
    [](const std::string & folder, const std::string & mesh, std::vector<std::string> & inputs)
    {
      // The values are written beside the thickness image.
      fs::copy_file(Input("thick.nrrd"), folder + "/thick.nrrd");
      inputs.push_back("thick.nrrd");
      return fixtures::RunProgram({ RINDAVO_EXE, "-m", folder + "/" + mesh, folder + "/thick.nrrd" });
    }
  };
  std::vector<Program> programs;
  if (metaIO)
  {
    programs = { bolvane, lurrel, dotwell, rindavo };
  }
  programs.push_back({ "Quoddin",
                       1,
                       true,
                       [](const std::string & folder, const std::string & mesh, std::vector<std::string> & inputs)
                       {
                         fixtures::WriteFile(folder + "/values.txt", AttributeText("10", VertexValues()));
                         fixtures::WriteFile(folder + "/study.txt",
                                             "NUMBER_OF_SHAPES = 1\nNUMBER_OF_ATTRIBUTES = 1\nTEMPLATE_INDEX = "
                                             "0\nWEIGHTS = 1\n" +
                                               folder + "/" + mesh + " " + folder + "/values.txt\n");
                         inputs.insert(inputs.end(), { "values.txt", "study.txt" });
                         fs::create_directory(folder + "/out");
                         return fixtures::RunProgram({ QUODDIN_EXE,
                                                       "--parameterFileName",
                                                       folder + "/study.txt",
                                                       "--outputDirectory",
                                                       folder + "/out",
                                                       "--skipDistMap",
                                                       "--outputBinaryBool" });
                       } });
  programs.push_back(
    { "Zelvan",
      1,
      true,
      [](const std::string & folder, const std::string & mesh, std::vector<std::string> & inputs)
      {
        fs::copy_file(Input("particles.lpts"), folder + "/particles.lpts");
        fixtures::WriteFile(folder + "/results.txt", "NUMBER_OF_SHAPES = 1\nparticles.lpts " + mesh + " out.vtk\n");
        inputs.insert(inputs.end(), { "particles.lpts", "results.txt" });
        return fixtures::RunProgram({ ZELVAN_EXE, "--parameterFileName", "results.txt", "--workingDirectory", folder });
      } });
  return programs;
}

// Runs the program on a file `name` holding `bytes`, in a folder of its own;
// returns what it wrote (Lurrel's repaired image as the holes it left), empty
// when it wrote nothing.
std::string
RunOutputs(const Program & program, const std::string & name, const std::string & bytes, RunResult & run)
{
  const std::string        folder = fixtures::MakeTemporaryDirectory(std::string("MeshReading") + program.name);
  std::vector<std::string> inputs{ name };
  fixtures::WriteFile(folder + "/" + name, bytes);
  run = program.run(folder, name, inputs);
  const std::string repaired = folder + "/repaired.nii.gz";
  if (!fixtures::FileExists(repaired))
  {
    return Outputs(folder, inputs);
  }
  const std::string holes = ZeroVoxels(repaired);
  fs::remove(repaired);
  return "--- holes left\n" + holes + "\n" + Outputs(folder, inputs);
}

// A file and how every program that reads its kind must take it.
struct Row
{
  const char * name;
  std::string  bytes;
  // For a mesh every program reads, the polygons it holds, which the
  // programs that keep polygons keep; empty for a file they refuse.
  std::vector<Polygon> polygons;
  // For a refused file, what every program's message says after the file's
  // name: the shared reader's own reason.
  std::string reason;
};

// Runs every row through every program and checks that they agree. A mesh
// they read gives each program the outputs of the plain prism (MetaIO,
// triangles in identifier order), or, for the programs that keep polygons,
// those of the row's polygons in a legacy VTK file. A file they refuse gives
// the reader's reason after the file's name, the program's failure status
// and no output. No program prints a stray library line.
void
CheckMeshRows(const std::vector<Row> & rows, const std::vector<Program> & programs, const std::string & meshName)
{
  for (const Program & program : programs)
  {
    RunResult         plainRun;
    const std::string plain = RunOutputs(program, "mesh.meta", PlainPrism(), plainRun);
    ASSERT_EQ(plainRun.status, 0) << program.name << " on the plain prism\n" << Report(plainRun);
    ASSERT_NE(plain, "") << program.name;
    for (const Row & row : rows)
    {
      SCOPED_TRACE(std::string(program.name) + ", " + row.name);
      RunResult         run;
      const std::string outputs = RunOutputs(program, meshName, row.bytes, run);
      EXPECT_FALSE(Contains(run.out + run.err, "something")) << Report(run);
      if (!row.polygons.empty())
      {
        EXPECT_EQ(run.status, 0) << Report(run);
        if (program.keepsPolygons)
        {
          RunResult         vtkRun;
          const std::string expected = RunOutputs(program, "mesh.vtk", LegacyVTKText(row.polygons), vtkRun);
          ASSERT_EQ(vtkRun.status, 0) << Report(vtkRun);
          EXPECT_EQ(outputs, expected);
        }
        else
        {
          EXPECT_EQ(outputs, plain);
        }
      }
      else
      {
        EXPECT_EQ(run.status, program.failureStatus) << Report(run);
        // Rindavo names the file without quotes.
        EXPECT_TRUE(Contains(run.err, meshName + "\": " + row.reason) ||
                    Contains(run.err, meshName + ": " + row.reason))
          << "expected after the file's name: " << row.reason << "\n"
          << Report(run);
        EXPECT_EQ(outputs, "");
      }
    }
  }
}

std::string
NonFinite(int point, const std::string & token)
{
  return "point " + std::to_string(point) + " of 10: the coordinate \"" + token +
         "\" is not a finite number as float (also times the ElementSpacing)";
}

// The prism with one coordinate replaced.
std::string
PrismWithCoordinate(int point, const std::string & z)
{
  std::vector<PointRecord> records = PrismRecords(InOrder());
  records[static_cast<std::size_t>(point)].z = z;
  return MetaIOText(records, { { "TRI", 0, PrismTriangles() } });
}

} // namespace

// Bolvane, Lurrel and Dotwell read MetaIO meshes by hand, Rindavo, Quoddin
// and Zelvan through ITK's reader: one rule on identifiers, cell types and
// coordinates, so one reading.
TEST(MeshReadingProgram, EveryProgramReadsAMetaIOMeshAlikeOrRefusesIt)
{
  std::vector<PointRecord> fromOne = PrismRecords(InOrder());
  for (int k = 0; k < 10; ++k)
  {
    fromOne[static_cast<std::size_t>(k)].id = std::to_string(k + 1);
  }
  std::vector<PointRecord> twice = PrismRecords(InOrder());
  twice[9].id = "0";
  std::vector<Polygon> capsAndSides = Fans({ BottomCap, TopCap });
  capsAndSides.insert(capsAndSides.end(), Sides.begin(), Sides.end());
  std::vector<Polygon> pentagonsAndSides = { BottomCap, TopCap };
  pentagonsAndSides.insert(pentagonsAndSides.end(), Sides.begin(), Sides.end());
  const std::string rule = "; point identifiers must be 0 to 9, each once, in any order";

  const std::vector<Row> rows = {
    { "points in identifier order", PlainPrism(), PrismTriangles(), "" },
    { "points in reverse identifier order",
      MetaIOText(PrismRecords({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }), { { "TRI", 0, PrismTriangles() } }),
      PrismTriangles(),
      "" },
    { "points in another order",
      MetaIOText(PrismRecords({ 3, 7, 0, 9, 1, 5, 8, 2, 6, 4 }), { { "TRI", 0, PrismTriangles() } }),
      PrismTriangles(),
      "" },
    { "quadrilaterals (QAD) after triangles",
      MetaIOText(PrismRecords(InOrder()), { { "TRI", 0, Fans({ BottomCap, TopCap }) }, { "QAD", 6, Sides } }),
      capsAndSides,
      "" },
    { "pentagons (PLY) and quadrilaterals",
      MetaIOText(PrismRecords(InOrder()), { { "PLY", 0, { BottomCap, TopCap } }, { "QAD", 2, Sides } }),
      pentagonsAndSides,
      "" },
    { "Windows (CRLF) line ends", WithWindowsLineEnds(PlainPrism()), PrismTriangles(), "" },
    { "ElementSpacing 2 2 2 on half the coordinates",
      MetaIOText(PrismRecords(InOrder(), 2), { { "TRI", 0, PrismTriangles() } }, "2 2 2"),
      PrismTriangles(),
      "" },
    { "point identifiers 1 to N",
      MetaIOText(fromOne, { { "TRI", 0, PrismTriangles() } }),
      {},
      "point 9 of 10 has the identifier 10" + rule },
    { "a point identifier twice",
      MetaIOText(twice, { { "TRI", 0, PrismTriangles() } }),
      {},
      "point 9 of 10 has the identifier 0, as point 0 has" + rule },
    { "a coordinate nan", PrismWithCoordinate(6, "nan"), {}, NonFinite(6, "nan") },
    { "a coordinate -inf", PrismWithCoordinate(2, "-inf"), {}, NonFinite(2, "-inf") },
    { "a coordinate beyond float", PrismWithCoordinate(4, "1e39"), {}, NonFinite(4, "1e39") },
    { "a coordinate beyond double", PrismWithCoordinate(9, "-1e400"), {}, NonFinite(9, "-1e400") },
    { "vertex cells (VRT) beside the triangles",
      MetaIOText(PrismRecords(InOrder()), { { "TRI", 0, PrismTriangles() }, { "VRT", 100, { { 0 }, { 1 } } } }),
      {},
      "only surface polygons are supported: triangles, quadrilaterals and pentagons (CellType TRI, QAD or PLY; "
      "this file has CellType = VRT)" },
    { "tetrahedra (TET) beside the triangles",
      MetaIOText(PrismRecords(InOrder()), { { "TRI", 0, PrismTriangles() }, { "TET", 100, { { 0, 1, 2, 5 } } } }),
      {},
      "only surface polygons are supported: triangles, quadrilaterals and pentagons (CellType TRI, QAD or PLY; "
      "this file has CellType = TET)" },
    // A cloud of points is no surface, for the programs that use only the
    // points too.
    { "points without cells", MetaIOText(PrismRecords(InOrder()), { { "TRI", 0, {} } }), {}, "the mesh has no triangles" },
  };
  CheckMeshRows(rows, MeshPrograms(true), "mesh.meta");
}

namespace
{
// The prism as a FreeSurfer triangle surface written by ITK's own FreeSurfer
// mesh writer, one coordinate replaced by `z` when given.
std::string
ITKFreeSurferPrism(float z = 0, int point = -1)
{
  using MeshType = itk::Mesh<float, 3>;
  auto mesh = MeshType::New();
  for (std::size_t k = 0; k < PrismPoints.size(); ++k)
  {
    MeshType::PointType p;
    for (unsigned int a = 0; a < 3; ++a)
    {
      p[a] = static_cast<float>(PrismPoints[k][a]);
    }
    if (static_cast<int>(k) == point)
    {
      p[2] = z;
    }
    mesh->SetPoint(k, p);
  }
  const std::vector<Polygon> triangles = PrismTriangles();
  for (std::size_t j = 0; j < triangles.size(); ++j)
  {
    MeshType::CellAutoPointer cell;
    cell.TakeOwnership(new itk::TriangleCell<MeshType::CellType>);
    for (unsigned int c = 0; c < 3; ++c)
    {
      cell->SetPointId(c, static_cast<MeshType::PointIdentifier>(triangles[j][c]));
    }
    mesh->SetCell(j, cell);
  }
  const std::string path = fixtures::TemporaryPath("MeshReadingFreeSurfer", "itk.white");
  auto              writer = itk::MeshFileWriter<MeshType>::New();
  writer->SetMeshIO(itk::FreeSurferBinaryMeshIO::New());
  writer->SetFileName(path);
  writer->SetInput(mesh);
  writer->Update();
  return fixtures::ReadFile(path);
}
} // namespace

// Quoddin and Zelvan read FreeSurfer surfaces: a surface ITK writes reads as
// the same prism in legacy VTK does; a coordinate that is not a finite number
// is refused by both, naming the file.
TEST(MeshReadingProgram, EveryProgramReadsAFreeSurferSurfaceAlikeOrRefusesIt)
{
  std::vector<fixtures::FSVertex> vertices;
  for (const auto & p : PrismPoints)
  {
    vertices.push_back({ static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]) });
  }
  const std::vector<fixtures::FSVertex> finite = vertices;
  vertices[3][0] = std::numeric_limits<float>::infinity();
  std::vector<fixtures::FSTriangle> faces;
  for (const Polygon & t : PrismTriangles())
  {
    faces.push_back({ t[0], t[1], t[2] });
  }
  const std::string      nanReason = "Vertex 6 has the coordinate nan, which is not a finite number, when loading ";
  const std::vector<Row> rows = {
    { "written by ITK", ITKFreeSurferPrism(), PrismTriangles(), "" },
    { "written by ITK with a coordinate nan",
      ITKFreeSurferPrism(std::numeric_limits<float>::quiet_NaN(), 6),
      {},
      nanReason },
    { "a coordinate inf",
      fixtures::FSTriangleSurfaceBytes(vertices, faces),
      {},
      "Vertex 3 has the coordinate inf, which is not a finite number, when loading " },
    { "points without faces", fixtures::FSTriangleSurfaceBytes(finite, {}), {}, "the mesh has no triangles" },
  };
  CheckMeshRows(rows, MeshPrograms(false), "lh.white");
}

namespace
{
// A program that reads an attribute file of the prism's ten vertices: its
// failure status and whether it reads real values (otherwise integers).
struct AttributeReader
{
  const char * name;
  int          failureStatus;
  bool         realValues;
  std::function<RunResult(const std::string & folder, const std::string & name, std::vector<std::string> & inputs)> run;
};

std::vector<AttributeReader>
AttributeReaders()
{
  return {
    { "Quoddin",
      1,
      true,
      [](const std::string & folder, const std::string & values, std::vector<std::string> & inputs)
      {
        fixtures::WriteFile(folder + "/study.txt",
                            "NUMBER_OF_SHAPES = 1\nNUMBER_OF_ATTRIBUTES = 1\nTEMPLATE_INDEX = 0\nWEIGHTS = 1\n" +
                              Input("mesh.meta") + " " + folder + "/" + values + "\n");
        inputs.push_back("study.txt");
        fs::create_directory(folder + "/out");
        return fixtures::RunProgram({ QUODDIN_EXE,
                                      "--parameterFileName",
                                      folder + "/study.txt",
                                      "--outputDirectory",
                                      folder + "/out",
                                      "--outputBinaryBool" });
      } },
    { "Dotwell",
      1,
      false,
      [](const std::string & folder, const std::string & labels, std::vector<std::string> &)
      {
        return fixtures::RunProgram(
          { DOTWELL_EXE, Input("mesh.meta"), folder + "/particles.txt", "-meanVertex", folder + "/" + labels });
      } },
    { "Lurrel",
      255,
      false,
      [](const std::string & folder, const std::string & list, std::vector<std::string> &)
      {
        return fixtures::RunProgram({ LURREL_EXE,
                                      Input("holes.nii.gz"),
                                      Input("mesh.meta"),
                                      folder + "/" + list,
                                      folder + "/repaired.nii.gz",
                                      "--noConnEnforcement" });
      } },
  };
}

std::string
RunAttributeReader(const AttributeReader & reader, const std::string & name, const std::string & bytes, RunResult & run)
{
  return RunOutputs({ reader.name, reader.failureStatus, false, reader.run }, name, bytes, run);
}

// The ten values 0 to 9 with the value of vertex 3 replaced.
std::string
ValuesWith(const std::string & value)
{
  std::vector<std::string> values = VertexValues();
  values[3] = value;
  return AttributeText("10", values);
}
} // namespace

// Quoddin reads real attribute values (text or FreeSurfer scalars), Dotwell
// labels and Lurrel bad-vertex lists as integers, all through one attribute
// text reader: a damaged file, a negative count and a value that is not a
// finite number are refused by each with the reader's own reason after the
// file's name, before any output is written.
TEST(MeshReadingProgram, EveryProgramRefusesADamagedAttributeFileWithTheReadersReason)
{
  const std::string integer = "is not an integer from -2147483648 to 2147483647";
  const std::string single = "is not a finite number in single precision";
  const struct
  {
    const char * name;
    std::string  bytes;
    std::string  realReason;    // Quoddin's
    std::string  integerReason; // Dotwell's and Lurrel's
  } rows[] = {
    { "nan", ValuesWith("nan"), "value 3 (tuple 3) \"nan\" " + single, "value 3 (tuple 3) \"nan\" " + integer },
    { "inf", ValuesWith("inf"), "value 3 (tuple 3) \"inf\" " + single, "value 3 (tuple 3) \"inf\" " + integer },
    { "beyond double",
      ValuesWith("1e400"),
      "value 3 (tuple 3) \"1e400\" " + single,
      "value 3 (tuple 3) \"1e400\" " + integer },
    { "beyond float", ValuesWith("-1e39"), "value 3 (tuple 3) \"-1e39\" " + single, "" },
    { "negative count",
      AttributeText("-3", { "0", "1", "2" }),
      "NUMBER_OF_POINTS -3 is negative",
      "NUMBER_OF_POINTS -3 is negative" },
    { "a word for a value",
      ValuesWith("three"),
      "value 3 (tuple 3) \"three\" is not a number",
      "value 3 (tuple 3) \"three\" " + integer },
    { "too few values",
      AttributeText("10", { "0", "1", "2" }),
      "the file is too short to hold 10 tuples of 1 values",
      "the file is too short to hold 10 tuples of 1 values" },
    { "no TYPE line", "NUMBER_OF_POINTS=10\nDIMENSION=1\n" + Lines(VertexValues()), "no TYPE line", "no TYPE line" },
    { "an empty file", "", "no NUMBER_OF_POINTS line", "no NUMBER_OF_POINTS line" },
  };
  for (const AttributeReader & reader : AttributeReaders())
  {
    RunResult plainRun;
    EXPECT_NE(RunAttributeReader(reader, "values.txt", AttributeText("10", VertexValues()), plainRun), "");
    ASSERT_EQ(plainRun.status, 0) << reader.name << "\n" << Report(plainRun);
    for (const auto & row : rows)
    {
      const std::string & reason = reader.realValues ? row.realReason : row.integerReason;
      if (reason.empty())
      {
        continue;
      }
      SCOPED_TRACE(std::string(reader.name) + ", " + row.name);
      RunResult run;
      EXPECT_EQ(RunAttributeReader(reader, "values.txt", row.bytes, run), "");
      EXPECT_EQ(run.status, reader.failureStatus) << Report(run);
      EXPECT_TRUE(Contains(run.err, "values.txt\": " + reason)) << "expected: " << reason << "\n" << Report(run);
    }
  }
}

// Quoddin's FreeSurfer scalar files: a value that is not a finite number is
// refused like one in a text file, naming the file and the value.
TEST(MeshReadingProgram, QuoddinRefusesAFreeSurferScalarFileWithAValueThatIsNotFinite)
{
  const AttributeReader quoddin = AttributeReaders()[0];
  std::vector<float>    values(10, 1.5f);
  RunResult             plainRun;
  EXPECT_NE(RunAttributeReader(quoddin, "lh.curv", fixtures::FSNewScalarBytes(values), plainRun), "");
  ASSERT_EQ(plainRun.status, 0) << Report(plainRun);
  const struct
  {
    float        value;
    const char * shown;
  } rows[] = { { std::numeric_limits<float>::quiet_NaN(), "nan" },
               { -std::numeric_limits<float>::infinity(), "-inf" } };
  for (const auto & row : rows)
  {
    SCOPED_TRACE(row.shown);
    values[7] = row.value;
    RunResult run;
    EXPECT_EQ(RunAttributeReader(quoddin, "lh.curv", fixtures::FSNewScalarBytes(values), run), "");
    EXPECT_EQ(run.status, 1) << Report(run);
    EXPECT_TRUE(
      Contains(run.err, "Cannot read the attribute file \"") &&
      Contains(run.err, "lh.curv\": Value 7 is " + std::string(row.shown) + ", which is not a finite number."))
      << Report(run);
  }
}

namespace
{
// The prism in a legacy VTK file of `type` coordinates ("float" or
// "double"), each multiplied by `scale` and then shifted by `shift` along x.
std::string
ScaledPrism(const std::string & type, long double scale, long double shift = 0)
{
  std::ostringstream text;
  text.precision(17);
  text << "# vtk DataFile Version 4.2\nprism\nASCII\nDATASET POLYDATA\nPOINTS 10 " << type << "\n";
  for (const auto & p : PrismPoints)
  {
    text << static_cast<double>(p[0] * scale + shift) << ' ' << static_cast<double>(p[1] * scale) << ' '
         << static_cast<double>(p[2] * scale) << '\n';
  }
  const std::vector<Polygon> triangles = PrismTriangles();
  text << "POLYGONS " << triangles.size() << ' ' << 4 * triangles.size() << '\n';
  for (const Polygon & t : triangles)
  {
    text << "3 " << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
  }
  return text.str();
}
} // namespace

// Coordinates that every reader holds but that a computation would carry
// beyond the range of numbers: the run refuses them with a message instead
// of writing infinities or NaN with status 0.
TEST(MeshReadingProgram, HugeButFiniteCoordinatesAreRefusedRatherThanCarriedToInfinity)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("MeshReadingHuge");
  // Zelvan: a template near the range of float, warped onto itself (done)
  // and onto particles twice as far apart (beyond float: skipped).
  fixtures::WriteFile(folder + "/template.vtk", ScaledPrism("float", 4e37L));
  fixtures::WriteFile(folder + "/template.lpts", "8 0 -6\n-7 5 -6\n2 -8 6\n-7 -5 6\n2 8 0\n");
  fixtures::WriteFile(folder + "/subject.lpts", "16 0 -12\n-14 10 -12\n4 -16 12\n-14 -10 12\n4 16 0\n");
  fixtures::WriteFile(folder + "/results.txt",
                      "NUMBER_OF_SHAPES = 2\ntemplate.lpts template.vtk template_out.vtk\n"
                      "subject.lpts template.vtk subject_out.vtk\n");
  RunResult run =
    fixtures::RunProgram({ ZELVAN_EXE, "--parameterFileName", "results.txt", "--workingDirectory", folder });
  EXPECT_EQ(run.status, 1) << Report(run);
  EXPECT_TRUE(Contains(run.err,
                       "Error: the spline carries vertex 0 of the template mesh beyond the range of its coordinates; "
                       "\"subject_out.vtk\" is not written.\n"))
    << Report(run);
  EXPECT_TRUE(fixtures::FileExists(folder + "/template_out.vtk"));
  EXPECT_FALSE(fixtures::FileExists(folder + "/subject_out.vtk"));
  EXPECT_FALSE(Contains(fixtures::ReadFile(folder + "/template_out.vtk"), "inf"));

  // Zelvan: a float template projected onto a surface near 1e300.
  fixtures::WriteFile(folder + "/small.vtk", ScaledPrism("float", 1));
  fixtures::WriteFile(folder + "/far.vtk", ScaledPrism("double", 1e299L));
  fixtures::WriteFile(folder + "/projection.txt",
                      "NUMBER_OF_SHAPES = 2\ntemplate.lpts small.vtk small_out.vtk\n"
                      "template.lpts far.vtk far_out.vtk\n");
  run = fixtures::RunProgram(
    { ZELVAN_EXE, "--parameterFileName", "projection.txt", "--workingDirectory", folder, "--projectToSurface" });
  EXPECT_EQ(run.status, 1) << Report(run);
  EXPECT_TRUE(Contains(run.err, "Error: the projection onto \"far.vtk\" carries vertex "));
  EXPECT_TRUE(fixtures::FileExists(folder + "/small_out.vtk"));
  EXPECT_FALSE(fixtures::FileExists(folder + "/far_out.vtk"));

  // Quoddin: a mesh from -1.4e308 to 1.6e308 spans more than a double
  // holds; two meshes far apart do together.
  fixtures::WriteFile(folder + "/wide.vtk", ScaledPrism("double", 2e307L));
  fixtures::WriteFile(folder + "/left.vtk", ScaledPrism("double", 1, -1.5e308L));
  fixtures::WriteFile(folder + "/right.vtk", ScaledPrism("double", 1, 1.5e308L));
  const struct
  {
    std::string meshes;
    std::string message;
  } studies[] = {
    { "NUMBER_OF_SHAPES = 1\n", "The mesh \"" + folder + "/wide.vtk\" spans more than a double holds along axis 0.\n" },
    { "NUMBER_OF_SHAPES = 2\n",
      "The grid is too large: the study's meshes span more than a double holds along axis 0.\n" },
  };
  for (const auto & study : studies)
  {
    const bool one = Contains(study.meshes, "= 1");
    fixtures::WriteFile(folder + "/study.txt",
                        study.meshes + "NUMBER_OF_ATTRIBUTES = 0\nTEMPLATE_INDEX = 0\nWEIGHTS =\n" +
                          (one ? folder + "/wide.vtk\n" : folder + "/left.vtk\n" + folder + "/right.vtk\n"));
    fs::create_directory(folder + "/volumes");
    run = fixtures::RunProgram(
      { QUODDIN_EXE, "--parameterFileName", folder + "/study.txt", "--outputDirectory", folder + "/volumes" });
    EXPECT_EQ(run.status, 1) << Report(run);
    EXPECT_EQ(run.err, study.message);
    EXPECT_EQ(fixtures::FolderEntries(folder + "/volumes"), std::vector<std::string>{});
  }
}
