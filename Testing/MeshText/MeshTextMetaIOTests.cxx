// ".meta" mesh files exchanged with ITK's own MetaIO mesh reader and writer.
#include "MeshText.h"

#include "itkDefaultDynamicMeshTraits.h"
#include "itkMesh.h"
#include "itkMeshSpatialObject.h"
#include "itkMetaMeshConverter.h"
#include "itkTriangleCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "RunProgram.h"

namespace
{

using MeshType = itk::Mesh<float, 3, itk::DefaultDynamicMeshTraits<float, 3, 3>>;
using ConverterType = itk::MetaMeshConverter<3, float, MeshType::MeshTraits>;
using MeshObjectType = itk::MeshSpatialObject<MeshType>;

// Puts these files under their own "MeshTextMetaIOTests" group of temporary paths.
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("MeshTextMetaIOTests", name);
}

// Six points whose coordinates include values that lose digits at six significant figures. For
// example, 123456.789f is written as 123457.
const float Coordinates[6][3] = { { 1.25f, 0, 0 },    { -1.5f, 1e-7f, 0 }, { 0, 123456.789f, 0 },
                                  { 0, -2, 0.333f }, { 0, 0, 3 },         { -0.001f, 0, -3 } };
// Eight triangles join point 4, then point 5, to each edge of the cycle 0, 2, 1, 3.
const int   Faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 },
                            { 2, 0, 5 }, { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } };

// The coordinate as a file with six significant digits carries it.
long double
Rounded(long double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.6Lg", value);
  // For example, 123456.789 prints as "123457", and that parses back as 123457.
  return std::strtold(text, nullptr);
}

} // namespace

TEST(MeshTextMetaIO, ReadsWhatITKWrites)
{
  auto mesh = MeshType::New();
  for (unsigned int i = 0; i < 6; ++i)
  {
    MeshType::PointType p;
    for (unsigned int a = 0; a < 3; ++a)
    {
      p[a] = Coordinates[i][a];
    }
    mesh->SetPoint(i, p);
  }
  using TriangleType = itk::TriangleCell<MeshType::CellType>;
  for (unsigned int j = 0; j < 8; ++j)
  {
    MeshType::CellAutoPointer cell;
    // The auto pointer takes ownership of the new cell, and SetCell then hands the cell on to the
    // mesh.
    cell.TakeOwnership(new TriangleType);
    for (unsigned int c = 0; c < 3; ++c)
    {
      cell->SetPointId(c, Faces[j][c]);
    }
    mesh->SetCell(j, cell);
  }
  auto meshObject = MeshObjectType::New();
  meshObject->SetMesh(mesh);
  const std::string path = TemporaryPath("itk.meta");
  auto              converter = ConverterType::New();
  // ITK's converter writes the mesh as a MetaIO file for our reader to read.
  ASSERT_TRUE(converter->WriteMeta(meshObject, path.c_str()));

  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  std::string                              reason;
  ASSERT_TRUE(ReadMeshTextFile(path, vertices, triangles, &reason)) << reason;
  ASSERT_EQ(vertices.size(), 6u);
  ASSERT_EQ(triangles.size(), 8u);
  for (unsigned int i = 0; i < 6; ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      // The tolerance grows with the value: about 1e-5 near zero and about 1.23 for 123456.789.
      EXPECT_NEAR(vertices[i][a], Coordinates[i][a], 1e-5L * (1 + std::abs(Coordinates[i][a]))) << i << " " << a;
    }
  }
  for (unsigned int j = 0; j < 8; ++j)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(triangles[j][c], Faces[j][c]) << j;
    }
  }

  std::vector<MeshTextVertex<double>> onlyVertices;
  // The vertices-only read must accept the same file.
  ASSERT_TRUE(ReadMeshTextVertices(path, onlyVertices, &reason)) << reason;
  EXPECT_EQ(onlyVertices.size(), 6u);
}

TEST(MeshTextMetaIO, ITKReadsWhatWeWrite)
{
  std::vector<MeshTextVertex<long double>> vertices(6);
  for (unsigned int i = 0; i < 6; ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      vertices[i][a] = Coordinates[i][a];
    }
  }
  std::vector<MeshTextTriangle> triangles(8);
  for (unsigned int j = 0; j < 8; ++j)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      triangles[j][c] = Faces[j][c];
    }
  }
  const std::string path = TemporaryPath("ours.meta");
  ASSERT_TRUE(WriteMeshTextFile(path, vertices, triangles));

  auto       converter = ConverterType::New();
  const auto object = converter->ReadMeta(path.c_str());
  // ReadMeta returns a general object. The cast gives null unless ITK read a mesh object.
  const auto meshObject = dynamic_cast<MeshObjectType *>(object.GetPointer());
  ASSERT_NE(meshObject, nullptr);
  const MeshType * mesh = meshObject->GetMesh();
  ASSERT_EQ(mesh->GetNumberOfPoints(), 6u);
  ASSERT_EQ(mesh->GetNumberOfCells(), 8u);
  for (unsigned int i = 0; i < 6; ++i)
  {
    const MeshType::PointType p = mesh->GetPoint(i);
    for (unsigned int a = 0; a < 3; ++a)
    {
      // Our writer keeps six significant digits, so ITK must read each coordinate as the rounded
      // value, taken to float.
      EXPECT_FLOAT_EQ(p[a], static_cast<float>(Rounded(vertices[i][a]))) << i << " " << a;
    }
  }
  for (unsigned int j = 0; j < 8; ++j)
  {
    MeshType::CellAutoPointer cell;
    ASSERT_TRUE(mesh->GetCell(j, cell));
    ASSERT_EQ(cell->GetNumberOfPoints(), 3u);
    // The corner identifiers are compared in order, so the corner order must survive the trip
    // through the file.
    const MeshType::PointIdentifier * ids = cell->GetPointIds();
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(ids[c], static_cast<MeshType::PointIdentifier>(Faces[j][c])) << j;
    }
  }
}

namespace
{
// A MetaIO header as the writers write it, then the given records.
std::string
MetaIOMesh(const std::string & spacing, const std::string & cellTypes, const std::string & records)
{
  // The spacing and the cell-type count are spliced into the ElementSpacing and NCellTypes lines.
  // Every other header line is fixed.
  return "ObjectType = Mesh\nNDims = 3\nID = 0\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
         "CenterOfRotation = 0 0 0\nElementSpacing = " +
         spacing + "\nPointType = MET_FLOAT\nPointDataType = MET_FLOAT\nCellDataType = MET_FLOAT\nNCellTypes = " +
         cellTypes + "\nPointDim = ID x y ...\n" + records;
}

// The identifiers come in the order 2, 0, 3, 1, and each point's x equals its identifier. Placing
// points by identifier therefore puts vertex i at x = i, with z = 1.
const std::string FourPoints = "NPoints = 4\nPoints = \n2 2 0 1\n0 0 0 1\n3 3 0 1\n1 1 0 1\n";
} // namespace

// As ITK's reader reads the file: each point under its identifier, times the
// spacing; cells in identifier order, quadrilaterals and pentagons as fans of
// triangles around their first corner.
TEST(MeshTextMetaIO, PlacesPointsByIdentifierAndReadsCellsInIdentifierOrder)
{
  // With spacing "1 1 2", every z of 1 reads as 2. The cells carry identifiers 5 and 1 (TRI), 3
  // (QAD) and 0 (PLY), so they come out in the order 0, 1, 3, 5.
  const std::string path = fixtures::WriteFile(
    TemporaryPath("ids.meta"),
    MetaIOMesh("1 1 2",
               "3",
               FourPoints + "\nCellType = TRI\nNCells = 2\nCells = \n5 0 1 2\n1 3 2 1\n\nCellType = QAD\nNCells = "
                            "1\nCells = \n3 0 1 2 3\n\nCellType = PLY\nNCells = 1\nCells = \n0 3 2 1 0 2\n"));
  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  std::string                              reason;
  ASSERT_TRUE(ReadMeshTextFile(path, vertices, triangles, &reason)) << reason;
  ASSERT_EQ(vertices.size(), 4u);
  for (unsigned int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(vertices[i][0], static_cast<long double>(i));
    EXPECT_EQ(vertices[i][2], 2.0L);
  }
  // The PLY cell's corners are 3 2 1 0 2, fanned around 3 into (3,2,1), (3,1,0) and (3,0,2). The
  // QAD corners 0 1 2 3 fan into (0,1,2) and (0,2,3).
  const std::vector<std::array<int, 3>> expected = { { 3, 2, 1 }, { 3, 1, 0 }, { 3, 0, 2 }, // PLY 0
                                                     { 3, 2, 1 },                           // TRI 1
                                                     { 0, 1, 2 }, { 0, 2, 3 },              // QAD 3
                                                     { 0, 1, 2 } };                         // TRI 5
  ASSERT_EQ(triangles.size(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(triangles[j][c], expected[j][c]) << j;
    }
  }

  std::vector<MeshTextVertex<double>> onlyVertices;
  // The vertices-only read also places the points by identifier and applies the spacing: vertex 3
  // gets x = 3 and z = 2.
  ASSERT_TRUE(ReadMeshTextVertices(path, onlyVertices, &reason)) << reason;
  ASSERT_EQ(onlyVertices.size(), 4u);
  EXPECT_EQ(onlyVertices[3][0], 3.0);
  EXPECT_EQ(onlyVertices[3][2], 2.0);
}

// What ITK's reader would read otherwise (a point or cell under a repeated
// identifier replaces the earlier one, a float coordinate beyond its range
// is infinite) or what is not a surface is refused, with the reason the
// programs on ITK's reader give too; also when only the vertices are used.
TEST(MeshTextMetaIO, RefusesOtherIdentifiersCoordinatesBeyondFloatAndOtherCells)
{
  // One TRI block whose single cell has identifier 0. Cases append it to their points.
  const std::string triangle = "\nCellType = TRI\nNCells = 1\nCells = \n0 0 1 2\n";
  // In the spacing case, 1e9 × 1e30 = 1e39 exceeds the float range, although 1e9 alone fits.
  const struct
  {
    const char * name;
    std::string  text;
    const char * reason;
  } cases[] = {
    { "identifiers from 1",
      MetaIOMesh("1 1 1", "1", "NPoints = 3\nPoints = \n1 0 0 0\n2 1 0 0\n3 0 1 0\n" + triangle),
      "point 2 of 3 has the identifier 3; point identifiers must be 0 to 2, each once, in any order" },
    { "an identifier twice",
      MetaIOMesh("1 1 1", "1", "NPoints = 3\nPoints = \n0 0 0 0\n1 1 0 0\n1 0 1 0\n" + triangle),
      "point 2 of 3 has the identifier 1, as point 1 has" },
    { "a coordinate beyond float",
      MetaIOMesh("1 1 1", "1", "NPoints = 3\nPoints = \n0 0 0 0\n1 1e39 0 0\n2 0 1 0\n" + triangle),
      "point 1 of 3: the coordinate \"1e39\" is not a finite number as float (also times the ElementSpacing)" },
    { "a coordinate beyond float times the spacing",
      MetaIOMesh("1 1e30 1", "1", "NPoints = 3\nPoints = \n0 0 0 0\n1 1 1e9 0\n2 0 1 0\n" + triangle),
      "point 1 of 3: the coordinate \"1e9\" is not a finite number as float (also times the ElementSpacing)" },
    { "a spacing of two numbers", MetaIOMesh("1 1", "1", FourPoints), "ElementSpacing \"1 1\" is not three" },
    { "a cell identifier twice",
      MetaIOMesh("1 1 1", "2", FourPoints + triangle + "\nCellType = QAD\nNCells = 1\nCells = \n0 0 1 2 3\n"),
      "QAD cell 0 has the identifier 0, as TRI cell 0 has; cell identifiers must differ" },
    { "two blocks of triangles",
      MetaIOMesh("1 1 1", "2", FourPoints + triangle + "\nCellType = TRI\nNCells = 1\nCells = \n1 0 1 3\n"),
      "the file has two blocks of TRI cells" },
    { "vertex cells",
      MetaIOMesh("1 1 1", "1", FourPoints + "\nCellType = VRT\nNCells = 1\nCells = \n0 3\n"),
      "(CellType TRI, QAD or PLY; this file has CellType = VRT)" },
    { "tetrahedra",
      MetaIOMesh("1 1 1", "2", FourPoints + triangle + "\nCellType = TET\nNCells = 1\nCells = \n1 0 1 2 3\n"),
      "this file has CellType = TET" },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string                        path = fixtures::WriteFile(TemporaryPath("refused.meta"), c.text);
    std::vector<MeshTextVertex<long double>> vertices;
    std::vector<MeshTextTriangle>            triangles;
    std::string                              reason;
    // The reader's error lines are captured and discarded; only the returned reason is checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadMeshTextFile(path, vertices, triangles, &reason));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(triangles.empty());
    std::vector<MeshTextVertex<double>> onlyVertices;
    testing::internal::CaptureStderr();
    // The vertices-only read must refuse every case too. Its reason is not checked here.
    EXPECT_FALSE(ReadMeshTextVertices(path, onlyVertices, &reason));
    testing::internal::GetCapturedStderr();
  }
}
