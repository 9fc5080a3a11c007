// Reading meshes and attribute files by file extension: the extension table,
// what stays across reads, empty results for missing and damaged files, the
// MetaIO mesh conversion with ITK's own writer, and ownership.
#include "FreeSurferFiles.h"
#include "MeshIO.h"
#include "MeshText.h"
#include "PolyDataPolygons.h"
#include "RunProgram.h"
#include "itkMeshTovtkPolyData.h"

#include "itkLineCell.h"
#include "itkMeshSpatialObject.h"
#include "itkMetaMeshConverter.h"
#include "itkPolygonCell.h"
#include "itkQuadrilateralCell.h"
#include "itkTetrahedronCell.h"
#include "itkTriangleCell.h"
#include "itkVertexCell.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using MeshType = itkMeshTovtkPolyData::TriangleMeshType;

// Passes the fixed first argument IOCommonMeshIO with every file name, so all files of this suite
// share it; names such as damaged.meta and whole51.vtk are written again by later steps, so each
// use must finish with a file before the next write replaces it.
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("IOCommonMeshIO", name);
}

const std::vector<MeshTextVertex<double>> &
TetrahedronVertices()
{
  // Built once, on the first call, as a function-local static and returned by reference. The
  // coordinates 1.5, -2.25 and 3 differ on each axis and are exact in both float and double, so
  // the exact EXPECT_EQ comparisons below can hold after a float round trip, and a swapped axis or
  // a lost sign still shows.
  static const std::vector<MeshTextVertex<double>> vertices = []
  {
    const double                        xyz[4][3] = { { 0, 0, 0 }, { 1.5, 0, 0 }, { 0, -2.25, 0 }, { 0, 0, 3 } };
    std::vector<MeshTextVertex<double>> v(4);
    for (int i = 0; i < 4; ++i)
    {
      for (int a = 0; a < 3; ++a)
      {
        v[i][a] = xyz[i][a];
      }
    }
    return v;
  }();
  return vertices;
}

const std::vector<MeshTextTriangle> &
TetrahedronTriangles()
{
  // Four faces over vertex indices 0 to 3, each vertex in three faces; the same list is handed to
  // the FreeSurfer writer in the first test, so every mesh kind is compared against one polygon
  // list.
  static const std::vector<MeshTextTriangle> triangles = []
  {
    const int                     faces[4][3] = { { 0, 1, 2 }, { 0, 3, 1 }, { 1, 3, 2 }, { 2, 3, 0 } };
    std::vector<MeshTextTriangle> t(4);
    for (int j = 0; j < 4; ++j)
    {
      for (int c = 0; c < 3; ++c)
      {
        t[j][c] = faces[j][c];
      }
    }
    return t;
  }();
  return triangles;
}

// Rebuilt on each call rather than cached. It turns each triangle into a vector of vtkIdType, the
// shape the tests compare PolygonsOf results against.
std::vector<std::vector<vtkIdType>>
TetrahedronPolygons()
{
  std::vector<std::vector<vtkIdType>> polygons;
  for (const MeshTextTriangle & t : TetrahedronTriangles())
  {
    polygons.push_back({ t[0], t[1], t[2] });
  }
  return polygons;
}

// The tetrahedron written by VTK's own legacy writer.
std::string
WriteWithVTK(const std::string & name, bool binary, int version)
{
  // Points are inserted in vertex order, so point id i is vertex i and the triangle indices stay
  // valid.
  vtkNew<vtkPoints> points;
  for (const MeshTextVertex<double> & v : TetrahedronVertices())
  {
    points->InsertNextPoint(v[0], v[1], v[2]);
  }
  vtkNew<vtkCellArray> polygons;
  for (const MeshTextTriangle & t : TetrahedronTriangles())
  {
    const vtkIdType ids[3] = { t[0], t[1], t[2] };
    // One three-point polygon per face, in the order of TetrahedronTriangles.
    polygons->InsertNextCell(3, ids);
  }
  vtkNew<vtkPolyData> mesh;
  mesh->SetPoints(points);
  mesh->SetPolys(polygons);
  vtkNew<vtkPolyDataWriter> writer;
  const std::string         path = TemporaryPath(name);
  writer->SetFileName(path.c_str());
  writer->SetInputData(mesh);
  // The version picks the legacy layout (4.2 or 5.1); without SetFileTypeToBinary the writer stays
  // with its default ASCII output.
  writer->SetFileVersion(version);
  if (binary)
  {
    writer->SetFileTypeToBinary();
  }
  // Write returns 1 on success. EXPECT rather than ASSERT, because gtest's ASSERT macros can only
  // be used in functions that return void, and this one returns the path.
  EXPECT_EQ(writer->Write(), 1);
  return path;
}

std::string
AttributeText(int values)
{
  // The header states the count; each value follows on its own line with a trailing space. For
  // values = 3 the text is NUMBER_OF_POINTS=3, DIMENSION=1, TYPE=Scalar, then 0, 1 and 2. This
  // matches the layout WriteAttributes produces in the last test.
  std::string text = "NUMBER_OF_POINTS=" + std::to_string(values) + "\nDIMENSION=1\nTYPE=Scalar\n";
  for (int i = 0; i < values; ++i)
  {
    text += std::to_string(i) + " \n";
  }
  return text;
}

} // namespace

// Every name with a known extension reads; a readable file under an unknown or differently cased
// extension is refused. A fresh MeshIO per case keeps earlier reads from leaking into later
// checks.
TEST(MeshIO, ChoosesTheReaderByTheExactExtension)
{
  // Four vertices and the tetrahedron's faces, so the FreeSurfer cases meet the same polygon
  // comparison as the text files.
  const std::string triangleBytes = fixtures::FSTriangleSurfaceBytes(
    { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, { { 0, 1, 2 }, { 0, 3, 1 }, { 1, 3, 2 }, { 2, 3, 0 } });
  // Five values, so an attribute count can never be mistaken for the mesh's four points.
  const std::string scalarBytes = fixtures::FSNewScalarBytes({ 1, 2, 3, 4, 5 });
  WriteMeshTextFile(TemporaryPath("brain.vtk"), TetrahedronVertices(), TetrahedronTriangles());
  WriteMeshTextFile(TemporaryPath("brain.meta"), TetrahedronVertices(), TetrahedronTriangles());
  // A byte copy of a readable file. Its refusal can only come from the uppercase extension: the
  // match is case-sensitive.
  fixtures::WriteFile(TemporaryPath("brain.VTK"), fixtures::ReadFile(TemporaryPath("brain.vtk")));
  // The directory name gives the path a dot before its last slash while the file name has none.
  // The result of mkdir is not checked; a directory left by an earlier run serves just as well.
  mkdir(TemporaryPath("run.1").c_str(), 0700);
  fixtures::WriteFile(TemporaryPath("run.1/mesh"), fixtures::ReadFile(TemporaryPath("brain.vtk")));
  for (const char * name : { "lh.white", "lh.inflated", "lh.orig", "lh.pial", "lh.nofix", "lh.pial.white" })
  {
    fixtures::WriteFile(TemporaryPath(name), triangleBytes);
  }
  for (const char * name : { "lh.sulc", "lh.curv", "lh.area", "lh.thickness" })
  {
    fixtures::WriteFile(TemporaryPath(name), scalarBytes);
  }
  fixtures::WriteFile(TemporaryPath("values.txt"), AttributeText(3));
  // With two dots in the name, only the part after the last one decides, so this reads as two
  // attribute values, not as a mesh.
  fixtures::WriteFile(TemporaryPath("a.vtk.txt"), AttributeText(2));

  // Refused means Read returns false. Mesh and Attributes say which of the two results the file
  // should fill.
  enum Kind
  {
    Refused,
    Mesh,
    Attributes
  };
  const struct
  {
    std::string name;
    Kind        kind;
    vtkIdType   count; // points of a mesh, values of attributes
  } cases[] = {
    { TemporaryPath("brain.vtk"), Mesh, 4 },
    { TemporaryPath("brain.meta"), Mesh, 4 },
    { TemporaryPath("lh.white"), Mesh, 4 },
    { TemporaryPath("lh.inflated"), Mesh, 4 },
    { TemporaryPath("lh.orig"), Mesh, 4 },
    { TemporaryPath("lh.pial"), Mesh, 4 },
    { TemporaryPath("lh.nofix"), Mesh, 4 },
    { TemporaryPath("lh.pial.white"), Mesh, 4 },
    { TemporaryPath("lh.sulc"), Attributes, 5 },
    { TemporaryPath("lh.curv"), Attributes, 5 },
    { TemporaryPath("lh.area"), Attributes, 5 },
    { TemporaryPath("lh.thickness"), Attributes, 5 },
    { TemporaryPath("values.txt"), Attributes, 3 },
    { TemporaryPath("a.vtk.txt"), Attributes, 2 },
    { TemporaryPath("brain.VTK"), Refused, 0 },
    { TemporaryPath("run.1/mesh"), Refused, 0 },
    { ".vtk", Refused, 0 },
    { "brain", Refused, 0 },
    { "", Refused, 0 },
  };
  // The case table relies on count being a point count for Mesh, a tuple count for Attributes and
  // unused for Refused.
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    MeshIO io;
    EXPECT_EQ(io.Read(c.name), c.kind != Refused);
    // Even after a refused name or an attribute file, GetMesh gives an object, with zero points.
    ASSERT_NE(io.GetMesh(), nullptr);
    EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), c.kind == Mesh ? c.count : 0);
    if (c.kind == Attributes)
    {
      ASSERT_NE(io.GetAttributes(), nullptr);
      EXPECT_EQ(io.GetAttributes()->GetNumberOfTuples(), c.count);
    }
    else
    {
      // The attribute array stays null until an attribute file has been read.
      EXPECT_EQ(io.GetAttributes(), nullptr);
    }
    if (c.kind == Mesh)
    {
      EXPECT_EQ(PolygonsOf(io.GetMesh()), TetrahedronPolygons());
    }
  }
}

// Checks every coordinate exactly, not only the counts, for both extensions the suite's text
// writer is given.
TEST(MeshIO, ReadsTheMeshTextFilesTheSuiteWritesExactly)
{
  for (const char * name : { "suite.vtk", "suite.meta" })
  {
    SCOPED_TRACE(name);
    const std::string path = TemporaryPath(name);
    ASSERT_TRUE(WriteMeshTextFile(path, TetrahedronVertices(), TetrahedronTriangles()));
    MeshIO io;
    ASSERT_TRUE(io.Read(path));
    vtkPolyData * mesh = io.GetMesh();
    ASSERT_EQ(mesh->GetNumberOfPoints(), 4);
    for (vtkIdType i = 0; i < 4; ++i)
    {
      double p[3];
      mesh->GetPoint(i, p);
      for (int a = 0; a < 3; ++a)
      {
        // i is a signed vtkIdType; the cast makes it an unsigned vector index.
        EXPECT_EQ(p[a], TetrahedronVertices()[static_cast<std::size_t>(i)][a]);
      }
    }
    EXPECT_EQ(PolygonsOf(mesh), TetrahedronPolygons());
  }
}

// Four combinations, text or binary by 4.2 or 5.1, all written by VTK itself rather than by the
// suite's writer.
TEST(MeshIO, ReadsWhatVTKsLegacyWriterWritesInEveryLayout)
{
  for (const bool binary : { false, true })
  {
    for (const int version :
         { vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2, vtkDataWriter::VTK_LEGACY_READER_VERSION_5_1 })
    {
      SCOPED_TRACE(std::string(binary ? "binary " : "text ") + std::to_string(version));
      MeshIO io;
      ASSERT_TRUE(io.Read(WriteWithVTK("written.vtk", binary, version)));
      ASSERT_EQ(io.GetMesh()->GetNumberOfPoints(), 4);
      // Vertex 2's y, -2.25, is the one negative fractional coordinate, so sign and fraction are
      // checked in each layout.
      EXPECT_EQ(io.GetMesh()->GetPoint(2)[1], -2.25);
      EXPECT_EQ(PolygonsOf(io.GetMesh()), TetrahedronPolygons());
    }
  }
}

// Each kind of read replaces only its own result: a mesh read leaves the array alone, an attribute
// read leaves the mesh alone, and a refused name changes neither.
TEST(MeshIO, KeepsTheLastMeshAcrossAttributeReadsAndTheLastArrayAcrossMeshReads)
{
  const std::string mesh = TemporaryPath("kept.vtk");
  const std::string values = fixtures::WriteFile(TemporaryPath("kept.txt"), AttributeText(4));
  WriteMeshTextFile(mesh, TetrahedronVertices(), TetrahedronTriangles());

  MeshIO io;
  ASSERT_TRUE(io.Read(mesh));
  vtkPolyData * first = io.GetMesh();
  ASSERT_TRUE(io.Read(values));
  // Pointer equality: the very object from the mesh read, not a new one with the same contents.
  EXPECT_EQ(io.GetMesh(), first);
  EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 4);
  vtkFloatArray * array = io.GetAttributes();
  ASSERT_TRUE(io.Read(mesh));
  EXPECT_EQ(io.GetAttributes(), array);
  // Four tuples, from AttributeText(4).
  EXPECT_EQ(io.GetAttributes()->GetNumberOfTuples(), 4);
  // An unknown extension returns false and leaves the earlier array in place.
  EXPECT_FALSE(io.Read("unknown.stl"));
  EXPECT_EQ(io.GetAttributes(), array);

  // Attributes read before any mesh: the mesh is an empty polydata.
  MeshIO attributesFirst;
  ASSERT_TRUE(attributesFirst.Read(values));
  ASSERT_NE(attributesFirst.GetMesh(), nullptr);
  EXPECT_EQ(attributesFirst.GetMesh()->GetNumberOfPoints(), 0);
}

// Assigning to a vtkSmartPointer takes a reference, so the mesh and the array outlive the MeshIO
// that is destroyed at the closing brace.
TEST(MeshIO, WhatACallerKeepsOutlivesTheReader)
{
  vtkSmartPointer<vtkPolyData>   mesh;
  vtkSmartPointer<vtkFloatArray> values;
  {
    MeshIO io;
    ASSERT_TRUE(io.Read(fixtures::WriteFile(TemporaryPath("kept.white"),
                                            fixtures::FSTriangleSurfaceBytes({ { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } },
                                                                             { { 0, 1, 2 } }))));
    mesh = io.GetMesh();
    // One value in the old scalar layout; the check after the block expects it back as 0.5f.
    ASSERT_TRUE(io.Read(fixtures::WriteFile(TemporaryPath("kept.curv"), fixtures::FSOldScalarBytes({ 50 }))));
    values = io.GetAttributes();
    // A second read of the same kind replaces what the MeshIO holds, not what
    // the caller holds.
    testing::internal::CaptureStderr();
    // A missing file of a known kind still returns true.
    EXPECT_TRUE(io.Read(TemporaryPath("missing.white")));
    EXPECT_TRUE(io.Read(TemporaryPath("missing.curv")));
    testing::internal::GetCapturedStderr();
  }
  // Still the three points of the first surface, although the MeshIO read a missing surface after
  // it; point 0 is (1, 2, 3), so its z is 3.
  ASSERT_EQ(mesh->GetNumberOfPoints(), 3);
  EXPECT_EQ(mesh->GetPoint(0)[2], 3.0);
  ASSERT_EQ(values->GetNumberOfValues(), 1);
  EXPECT_EQ(values->GetValue(0), 0.5f);
}

TEST(MeshIO, MissingAndDamagedFilesOfKnownKindsGiveEmptyResults)
{
  // Three points, but the one polygon names point 5.
  const std::string damagedVTK = fixtures::WriteFile(TemporaryPath("bad-index.vtk"),
                                                     "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET "
                                                     "POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\nPOLYGONS 1 4\n3 0 "
                                                     "1 5\n");
  const std::string vtkHeader = "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\n";
  // Declares two billion points but holds data for three.
  const std::string hugePoints =
    fixtures::WriteFile(TemporaryPath("huge-points.vtk"), vtkHeader + "POINTS 2000000000 float\n0 0 0 1 0 0 0 1 0\n");
  // A valid points block followed by a polygon header declaring a billion cells, with one polygon
  // of data.
  const std::string hugePolygons =
    fixtures::WriteFile(TemporaryPath("huge-polygons.vtk"),
                        vtkHeader + "POINTS 3 float\n0 0 0 1 0 0 0 1 0\nPOLYGONS 1000000000 4000000000\n3 0 1 2\n");
  // VTK 9.1's reader crashes on a classic cell block that ends early.
  WriteMeshTextFile(TemporaryPath("whole.vtk"), TetrahedronVertices(), TetrahedronTriangles());
  const std::string suiteText = fixtures::ReadFile(TemporaryPath("whole.vtk"));
  // The whole text file minus its last 6 bytes, so the cell block ends early.
  const std::string cutText =
    fixtures::WriteFile(TemporaryPath("cut-text.vtk"), suiteText.substr(0, suiteText.size() - 6));
  // A word where a connectivity id should be.
  const std::string wordInCells = fixtures::WriteFile(
    TemporaryPath("word-in-cells.vtk"), vtkHeader + "POINTS 3 float\n0 0 0 1 0 0 0 1 0\nPOLYGONS 1 4\n3 0 1 two\n");
  const std::string binary = WriteWithVTK("binary.vtk", true, vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  const std::string binaryBytes = fixtures::ReadFile(binary);
  // The binary file minus its last 6 bytes.
  const std::string cutBinary =
    fixtures::WriteFile(TemporaryPath("cut-binary.vtk"), binaryBytes.substr(0, binaryBytes.size() - 6));
  // It takes short OFFSETS and CONNECTIVITY blocks of its own 5.1 layout for
  // whole ones.
  std::string cut51[2];
  // The bool indexes the array: cut51[0] is the text file, cut51[1] the binary one. Both are
  // written from the same temporary name before being cut.
  for (const bool isBinary : { false, true })
  {
    const std::string bytes =
      fixtures::ReadFile(WriteWithVTK("whole51.vtk", isBinary, vtkDataWriter::VTK_LEGACY_READER_VERSION_5_1));
    cut51[isBinary] = fixtures::WriteFile(TemporaryPath(isBinary ? "cut51-binary.vtk" : "cut51-text.vtk"),
                                          bytes.substr(0, bytes.size() - 6));
  }
  // VTK's reader takes a short POINTS block for a whole one.
  const std::string cutPointsText =
    fixtures::WriteFile(TemporaryPath("cut-points-text.vtk"), suiteText.substr(0, suiteText.find("POLYGONS") - 3));
  // Keeps 30 bytes from the start of the POINTS keyword. The line POINTS 4 float takes 15 of them,
  // so the file ends inside the binary coordinates.
  const std::string cutPointsBinary =
    fixtures::WriteFile(TemporaryPath("cut-points-binary.vtk"), binaryBytes.substr(0, binaryBytes.find("POINTS") + 30));
  // ITK's MetaIO reader makes the cells an NCells line states, one by one,
  // whatever the file holds (gigabytes for this one).
  const std::string hugeCells = fixtures::WriteFile(
    TemporaryPath("huge-cells.meta"),
    "ObjectType = Mesh\nNDims = 3\nBinaryData = False\nPointType = MET_FLOAT\nPointDataType = "
    "MET_FLOAT\nCellDataType = MET_FLOAT\nNCellTypes = 1\nPointDim = ID x y ...\nNPoints = 3\nPoints = \n0 0 0 "
    "0\n1 1 0 0\n2 0 1 0\n\nCellType = TRI\nNCells = 1000000000\nCells = \n0 0 1 2\n");
  // A word among the point values crashes VTK's reader too.
  const std::string wordInPoints =
    fixtures::WriteFile(TemporaryPath("word-in-points.vtk"), vtkHeader + "POINTS 2 float\n0 0 0\nfield 1 0\n");
  // So does a cell section that metadata without their closing blank line
  // would hide from the check.
  const std::string metadataRunIn =
    fixtures::WriteFile(TemporaryPath("metadata-run-in.vtk"),
                        vtkHeader + "POINTS 1 float\n0 0 0\nMETADATA\nINFORMATION 0\nPOLYGONS 8 1\n3\n");
  // And 5.x cell sections under a version VTK reads in the 4.x layout.
  const std::string version5 = fixtures::WriteFile(
    TemporaryPath("version5.vtk"),
    "# vtk DataFile Version 5\nvtk output\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\nPOLYGONS 2 "
    "3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n");
  // One vertex, but the face names vertices 0, 0 and 1, so vertex 1 lies outside the range 0 to 0.
  const std::string damagedWhite = fixtures::WriteFile(
    TemporaryPath("bad-index.white"), fixtures::FSTriangleSurfaceBytes({ { 0, 0, 0 } }, { { 0, 0, 1 } }));
  // errorText only has to appear somewhere in standard error; outputText must equal standard
  // output exactly.
  struct Case
  {
    std::string name;
    std::string errorText;  // on standard error
    std::string outputText; // on standard output
  };
  std::vector<Case> cases = {
    { TemporaryPath("missing.vtk"), "\": cannot open the file\n", "" },
    { TemporaryPath("missing.white"), "Could not open file ", "" },
    { TemporaryPath("missing.meta"), "\": cannot open the file\n", "" },
    { damagedWhite, "Face 0 names vertex 1, outside 0 to 0", "" },
    { hugeCells, "\": the file ends after 1 of its 1000000000 TRI cells\n", "" },
  };
  // Legacy VTK files that VTK's reader would crash on, take minutes and
  // gigabytes for, or read with zeros for missing values: the structure
  // check's own tests say which reason each gets.
  for (const std::string & name : { damagedVTK,
                                    hugePoints,
                                    hugePolygons,
                                    cutText,
                                    wordInCells,
                                    cutBinary,
                                    cutPointsText,
                                    cutPointsBinary,
                                    cut51[0],
                                    cut51[1],
                                    wordInPoints,
                                    metadataRunIn,
                                    version5 })
  {
    // Each legacy VTK case is matched only on the common prefix of the message, up to the colon
    // after the file name.
    cases.push_back({ name, "Error: cannot read mesh file \"" + name + "\": ", "" });
  }
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    MeshIO io;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Read's result says whether the name was recognised, not whether the file read well: every
    // case here returns true.
    const bool        known = io.Read(c.name);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(known);
    // Every failure leaves an empty mesh, with no points and no cells.
    EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 0);
    EXPECT_EQ(io.GetMesh()->GetNumberOfCells(), 0);
    EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
    EXPECT_EQ(out, c.outputText);
  }

  // A missing attribute file of a known kind gives a non-null array with zero values, unlike the
  // null array of a MeshIO that has read no attributes.
  for (const char * name : { "missing.txt", "missing.thickness" })
  {
    MeshIO io;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(io.Read(TemporaryPath(name)));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(io.GetAttributes(), nullptr);
    EXPECT_EQ(io.GetAttributes()->GetNumberOfValues(), 0);
  }
}

namespace
{

// Writes a MetaIO mesh through ITK's own writer: points with the given
// identifiers, then the cells made by addCells.
template<typename TAddCells>
std::string
WriteMetaIO(const std::string & name, const std::vector<MeshType::PointIdentifier> & ids, TAddCells addCells)
{
  // Point k gets x = k, y = its identifier and z = -1, so reading y back shows which identifier
  // landed at each index.
  auto mesh = MeshType::New();
  for (std::size_t k = 0; k < ids.size(); ++k)
  {
    MeshType::PointType p;
    p[0] = static_cast<double>(k);
    p[1] = static_cast<double>(ids[k]);
    p[2] = -1.0;
    mesh->SetPoint(ids[k], p);
  }
  // The cells are added after all points exist, through the caller's lambda.
  addCells(*mesh);
  using ConverterType = itk::MetaMeshConverter<3, double, itkMeshTovtkPolyData::TriangleMeshTraits>;
  auto meshObject = itk::MeshSpatialObject<MeshType>::New();
  meshObject->SetMesh(mesh);
  const std::string path = TemporaryPath(name);
  // WriteMeta reports success as a bool. EXPECT is used because the helper returns the path.
  EXPECT_TRUE(ConverterType::New()->WriteMeta(meshObject, path.c_str()));
  return path;
}

// The new cell passes to the auto pointer and then, through SetCell, to the mesh under the given
// identifier.
template<typename TCell>
void
AddCell(MeshType & mesh, MeshType::CellIdentifier id, std::initializer_list<MeshType::PointIdentifier> points)
{
  MeshType::CellAutoPointer cell;
  cell.TakeOwnership(new TCell);
  // A polygon takes any number of points, so it gets the whole range. The other cell types copy
  // exactly as many ids as they have, starting from begin, so the list must hold at least that
  // many.
  if constexpr (std::is_same<TCell, itk::PolygonCell<MeshType::CellType>>::value)
  {
    cell->SetPointIds(points.begin(), points.end());
  }
  else
  {
    cell->SetPointIds(points.begin());
  }
  mesh.SetCell(id, cell);
}

using Triangle = itk::TriangleCell<MeshType::CellType>;
using Quadrilateral = itk::QuadrilateralCell<MeshType::CellType>;

} // namespace

// The identifiers {2, 0, 3, 1} are given to points k = 0 to 3, so identifier 0 belongs to k = 1
// and is written as 0 1 0 -1. After reading, point index n must have y = n, whatever order the
// file used.
TEST(MeshIO, PlacesMetaIOPointsByTheirIdentifiersAndReadsQuadrilateralsAsPolygons)
{
  // ITK's writer writes the points in identifier order: the file lists them
  // in that order, and the cells by their own identifiers.
  const std::string path = WriteMetaIO("ids.meta",
                                       { 2, 0, 3, 1 },
                                       [](MeshType & mesh)
                                       {
                                         AddCell<Triangle>(mesh, 0, { 2, 0, 3 });
                                         AddCell<Quadrilateral>(mesh, 1, { 0, 1, 2, 3 });
                                         AddCell<Triangle>(mesh, 2, { 1, 3, 2 });
                                       });
  std::string text = fixtures::ReadFile(path);
  // The same points listed in reverse identifier order read the same.
  const std::string reversed = "3 2 3 -1 \n2 0 2 -1 \n1 3 1 -1 \n0 1 0 -1 \n";
  const auto        points = text.find("0 1 0 -1 \n1 3 1 -1 \n2 0 2 -1 \n3 2 3 -1 \n");
  ASSERT_NE(points, std::string::npos) << text;
  const std::string reversedPath =
    fixtures::WriteFile(TemporaryPath("reversed-ids.meta"), text.replace(points, reversed.size(), reversed));
  for (const std::string & file : { path, reversedPath })
  {
    SCOPED_TRACE(file);
    MeshIO io;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(io.Read(file));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    vtkPolyData * mesh = io.GetMesh();
    ASSERT_EQ(mesh->GetNumberOfPoints(), 4);
    for (vtkIdType id = 0; id < 4; ++id)
    {
      // y equals the index, so each point sits at the index of its identifier.
      EXPECT_EQ(mesh->GetPoint(id)[1], static_cast<double>(id));
    }
    // The quadrilateral comes back as a four-point polygon, between the two triangles, in cell
    // identifier order.
    EXPECT_EQ(PolygonsOf(mesh), (std::vector<std::vector<vtkIdType>>{ { 2, 0, 3 }, { 0, 1, 2, 3 }, { 1, 3, 2 } }));
  }
}

// The points have identifiers 0 to 2, but cell 1 names point 3. The file is still recognised, so
// Read returns true, with an exact message and an empty mesh.
TEST(MeshIO, RefusesAMetaIOCellThatNamesAnAbsentPoint)
{
  const std::string path = WriteMetaIO("absent.meta",
                                       { 0, 1, 2 },
                                       [](MeshType & mesh)
                                       {
                                         AddCell<Triangle>(mesh, 0, { 0, 1, 2 });
                                         AddCell<Triangle>(mesh, 1, { 0, 2, 3 });
                                       });
  MeshIO            io;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(io.Read(path));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cannot read mesh file \"" + path + "\": cell 1 names point 3, which the mesh does not have\n");
  EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 0);
  EXPECT_EQ(io.GetMesh()->GetNumberOfCells(), 0);
}

// MetaIO mesh files that ITK's reader would loop forever on, allocate
// gigabytes for or read short without a word: each is refused with its
// reason and an empty mesh. (A hang fails through the test's time limit.)
TEST(MeshIO, RefusesDamagedMetaIOMeshesWithTheirReason)
{
  const std::string header = "ObjectType = Mesh\nNDims = 3\nBinaryData = False\nPointType = MET_FLOAT\n"
                             "PointDataType = MET_FLOAT\nCellDataType = MET_FLOAT\nNCellTypes = 1\n"
                             "PointDim = ID x y ...\n";
  const std::string points = "NPoints = 3\nPoints = \n0 0 0 0\n1 1 0 0\n2 0 1 0\n";
  const std::string cells = "\nCellType = TRI\nNCells = 1\nCells = \n0 0 1 2\n";
  const std::string whole = header + points + cells;
  // Returns whole with the first occurrence of from replaced by to.
  const auto        with = [&whole](const std::string & from, const std::string & to)
  {
    std::string text = whole;
    const auto  at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // what names the case for SCOPED_TRACE; text is the whole file to be read.
  const struct
  {
    const char * what;
    std::string  text;
    std::string  reason; // on standard error, after the file's name
  } cases[] = {
    { "short point list", with("2 0 1 0\n", ""), "point 2 of 3: \"\" is not \"id x y z\"" },
    { "point count larger than the file", with("NPoints = 3", "NPoints = 2000000000"), "is not \"id x y z\"" },
    { "cell count larger than the file",
      with("NCells = 1", "NCells = 1000000000"),
      "the file ends after 1 of its 1000000000 TRI cells" },
    { "short cell line", with("0 0 1 2\n", "0 0 1\n"), "TRI cell 0: \"0 0 1\" is not 4 ids from 0" },
    { "negative point id in a cell", with("0 0 1 2\n", "0 0 1 -2\n"), "TRI cell 0: \"0 0 1 -2\" is not 4 ids" },
    { "word among the points", with("1 1 0 0", "1 one 0 0"), "point 1 of 3: \"1 one 0 0\" is not" },
    { "coordinate beyond float",
      with("1 1 0 0", "1 1e39 0 0"),
      "point 1 of 3: the coordinate \"1e39\" is not a finite number as float" },
    { "coordinate not a number", with("1 1 0 0", "1 1 nan 0"), "point 1 of 3: the coordinate \"nan\" is not" },
    { "coordinate beyond float times the spacing",
      with("CellDataType = MET_FLOAT\n", "CellDataType = MET_FLOAT\nElementSpacing = 1e39 1 1\n"),
      "point 1 of 3: the coordinate \"1\" is not a finite number as float (also times the ElementSpacing)" },
    { "long header value",
      with("ID x y ...", std::string(300, 'x')),
      "the header line \"PointDim = ...\" holds more than 200 characters" },
    { "unknown cell type", with("TRI", "TRX"), "the cell type \"TRX\" is not one of" },
    { "no point type", with("PointType = MET_FLOAT\n", ""), "the header has no PointType line" },
    { "binary data", with("BinaryData = False", "BinaryData = True"), "binary MetaIO mesh data is not read" },
    { "more cell types than blocks", with("NCellTypes = 1", "NCellTypes = 2"), "\"CellType\" must follow" },
    { "text after the last block", whole + "\n0 0 1 2\n", "the file goes on after its last block" },
    // ITK's reader drops the two characters after a block's last value: here
    // the line end and the C of CellType.
    { "a block run into the next",
      with("2 0 1 0\n\nCellType", "2 0 1 0\nCellType"),
      "the points are followed by \"CellType = TRI\" without an empty line" },
    { "no data types", with("PointDataType = MET_FLOAT\n", ""), "the header has no PointDataType line" },
    { "point identifiers from 1",
      with("0 0 0 0\n1 1 0 0\n2 0 1 0\n", "1 0 0 0\n2 1 0 0\n3 0 1 0\n"),
      "point 2 of 3 has the identifier 3; point identifiers must be 0 to 2, each once, in any order" },
    { "a point identifier twice",
      with("2 0 1 0\n", "0 0 1 0\n"),
      "point 2 of 3 has the identifier 0, as point 0 has; point identifiers must be 0 to 2" },
    { "a cell identifier twice",
      with("NCellTypes = 1", "NCellTypes = 2") + "\nCellType = QAD\nNCells = 1\nCells = \n0 0 1 2 0\n",
      "QAD cell 0 has the identifier 0, as TRI cell 0 has; cell identifiers must differ" },
  };
  // Every case is written to the same damaged.meta, overwriting the case before it.
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = fixtures::WriteFile(TemporaryPath("damaged.meta"), c.text);
    MeshIO            io;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(io.Read(path));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 0);
    EXPECT_EQ(io.GetMesh()->GetNumberOfCells(), 0);
    // rfind with position 0 tests whether standard error starts with this prefix.
    EXPECT_EQ(err.rfind("Error: cannot read mesh file \"" + path + "\": ", 0), 0u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
  // The undamaged file reads whole; a triangle naming an absent point is
  // refused by the conversion, after the reader.
  const std::string path = fixtures::WriteFile(TemporaryPath("whole.meta"), whole);
  MeshIO            io;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(io.Read(path));
  // Whatever the undamaged read prints to standard output is captured and dropped, not checked.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 3);
  EXPECT_EQ(io.GetMesh()->GetNumberOfCells(), 1);
  // So does one with point data of another type than the mesh's values,
  // which ITK's converter would read through the wrong type.
  std::string byteData = "NPointData = 3\nPointDataSize = 15\nPointData = \n";
  for (const char id : { 0, 1, 2 })
    byteData += std::string{ id, 0, 0, 0, 7 };
  // The data type changes to MET_UCHAR, and the byte records follow the cell block, after a blank
  // line.
  fixtures::WriteFile(path, with("PointDataType = MET_FLOAT", "PointDataType = MET_UCHAR") + byteData + "\n");
  std::string withData = fixtures::ReadFile(path);
  // Adds a space before the line end of the cell line, turning its 8 characters into 9.
  withData.replace(withData.find("0 0 1 2\n"), 8, "0 0 1 2 \n");
  fixtures::WriteFile(path, withData);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(io.Read(path));
  testing::internal::GetCapturedStdout();
  // Nothing on standard error: this file reads whole, with 3 points and 1 cell.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 3);
  EXPECT_EQ(io.GetMesh()->GetNumberOfCells(), 1);
  // A cell naming point 7, read into the same MeshIO, so the refusal must also empty the mesh from
  // the read before.
  fixtures::WriteFile(path, with("0 0 1 2\n", "0 0 1 7\n"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(io.Read(path));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cannot read mesh file \"" + path + "\": cell 0 names point 7, which the mesh does not have\n");
  EXPECT_EQ(io.GetMesh()->GetNumberOfPoints(), 0);
}

TEST(ITKMeshToVTKPolyData, KeepsEverySurfaceCellAndRefusesVolumeCellsSilently)
{
  // PointType(i) fills every coordinate with i, so point i is (i, i, i).
  auto mesh = MeshType::New();
  for (MeshType::PointIdentifier i = 0; i < 5; ++i)
  {
    mesh->SetPoint(i, MeshType::PointType(static_cast<double>(i)));
  }
  AddCell<itk::VertexCell<MeshType::CellType>>(*mesh, 0, { 4 });
  AddCell<itk::LineCell<MeshType::CellType>>(*mesh, 1, { 0, 4 });
  AddCell<Triangle>(*mesh, 2, { 2, 1, 0 });
  AddCell<itk::PolygonCell<MeshType::CellType>>(*mesh, 3, { 0, 1, 2, 3, 4 });
  AddCell<Quadrilateral>(*mesh, 4, { 4, 3, 2, 1 });
  AddCell<Triangle>(*mesh, 5, { 1, 3, 4 });

  // One converter serves all three inputs; each SetInput replaces the output and the error text of
  // the one before.
  itkMeshTovtkPolyData converter;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  converter.SetInput(mesh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(converter.GetErrorText(), "");
  vtkPolyData * output = converter.GetOutput();
  EXPECT_EQ(output->GetNumberOfPoints(), 5);
  EXPECT_EQ(output->GetPoints()->GetDataType(), VTK_FLOAT);
  // Triangles, the polygon and the quadrilateral come back as polygons, in cell identifier order.
  EXPECT_EQ(PolygonsOf(output),
            (std::vector<std::vector<vtkIdType>>{ { 2, 1, 0 }, { 0, 1, 2, 3, 4 }, { 4, 3, 2, 1 }, { 1, 3, 4 } }));
  // The vertex cell and the line cell go to the verts and the lines, not the polygons.
  EXPECT_EQ(output->GetNumberOfVerts(), 1);
  EXPECT_EQ(output->GetNumberOfLines(), 1);

  // A volume cell: no surface, no output and no line printed.
  AddCell<itk::TetrahedronCell<MeshType::CellType>>(*mesh, 6, { 0, 1, 2, 3 });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The tetrahedron refuses the whole mesh: the error text names it, the output is empty and
  // nothing is printed.
  converter.SetInput(mesh);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(converter.GetErrorText(), "cell 6 is a TET cell; only surface cells are read (VRT, LNE, TRI, QAD and PLY)");
  EXPECT_EQ(converter.GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(converter.GetOutput()->GetNumberOfCells(), 0);

  // A mesh without points.
  testing::internal::CaptureStdout();
  converter.SetInput(MeshType::New());
  // A mesh with no points prints this line to standard output and leaves an empty output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Aborting: No Points in GRID\n");
  EXPECT_EQ(converter.GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(converter.GetOutput()->GetNumberOfCells(), 0);
}

TEST(MeshIO, WritesAttributesOnlyToTextFiles)
{
  vtkNew<vtkFloatArray> values;
  values->InsertNextValue(1.5f);
  values->InsertNextValue(-2);
  MeshIO            io;
  const std::string text = TemporaryPath("written.txt");
  // A .txt name gets the text layout: a header with the count, then one value per line with a
  // trailing space.
  io.WriteAttributes(values, text);
  EXPECT_EQ(fixtures::ReadFile(text), "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n1.5 \n-2 \n");
  const std::string curv = TemporaryPath("written.curv");
  // A .curv name writes nothing; no file is created.
  io.WriteAttributes(values, curv);
  EXPECT_FALSE(fixtures::FileExists(curv));
}
