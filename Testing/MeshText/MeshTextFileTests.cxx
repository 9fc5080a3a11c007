// The mesh text files: exact bytes written, round trips in both precisions,
// the count rules, and a table of files the reader must refuse.
#include "MeshText.h"
#include "MeshTextParser.hxx"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RunProgram.h"

namespace
{

// Puts every file of these tests under the "MeshTextTests" group of the fixtures' temporary paths,
// so the same name gives the same path in every test of this file.
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("MeshTextTests", name);
}

// Writes the text and passes on what fixtures::WriteFile returns, which every caller uses as the
// path to read.
std::string
WriteText(const std::string & name, const std::string & text)
{
  return fixtures::WriteFile(TemporaryPath(name), text);
}

// Builds one vertex per given point, copying its three coordinates in order. T lets a test choose
// long double or double vertices.
template <typename T>
std::vector<MeshTextVertex<T>>
Vertices(std::initializer_list<std::array<T, 3>> points)
{
  std::vector<MeshTextVertex<T>> vertices;
  for (const auto & p : points)
  {
    MeshTextVertex<T> v;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
    vertices.push_back(v);
  }
  return vertices;
}

// Builds one triangle per given triple of corner indices, keeping their order. The results serve
// both as writer input and as the expected value compared with EXPECT_EQ against what is read.
std::vector<MeshTextTriangle>
Triangles(std::initializer_list<std::array<int, 3>> corners)
{
  std::vector<MeshTextTriangle> triangles;
  for (const auto & c : corners)
  {
    MeshTextTriangle t;
    t[0] = c[0];
    t[1] = c[1];
    t[2] = c[2];
    triangles.push_back(t);
  }
  return triangles;
}

// n vertices (k, k+0.5, -k) and the triangles (k, k+1, k+2).
std::vector<MeshTextVertex<long double>>
Ladder(int n)
{
  // Vertex k is (k, k + 0.5, -k): Ladder(3) gives (0, 0.5, 0), (1, 1.5, -1) and (2, 2.5, -2).
  // Every coordinate prints exactly in a few digits, so the writer tests can spell out the whole
  // file. Ladder(0) gives no vertices.
  std::vector<MeshTextVertex<long double>> vertices;
  for (int k = 0; k < n; ++k)
  {
    MeshTextVertex<long double> v;
    v[0] = k;
    v[1] = k + 0.5L;
    v[2] = -k;
    vertices.push_back(v);
  }
  return vertices;
}

// The header the writer puts before the counts of a ".meta" file. The writer tests compare it byte
// for byte, and the reader tests use it as the prefix of their MetaIO inputs.
const char * const metaHeader = "ObjectType = Mesh\nNDims = 3\nID = 0\nTransformMatrix = 1 0 0 0 1 0 0 0 1\n"
                                "Offset = 0 0 0\nCenterOfRotation = 0 0 0\nElementSpacing = 1 1 1\n"
                                "PointType = MET_FLOAT\nPointDataType = MET_FLOAT\nCellDataType = MET_FLOAT\n"
                                "NCellTypes = 1\nPointDim = ID x y ...\n";
// The four header lines of an ASCII legacy VTK polydata file, as the writer emits them.
const char * const vtkHeader = "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\n";

} // namespace

// Two triangles give "POLYGONS 2 8" because each polygon record holds its corner count and three
// indices, so 2 × (1 + 3) = 8 integers. The points go three vertices to a line, each value
// followed by a blank. Ladder(4) therefore fills one line with vertices 0 to 2 and starts a second
// line for vertex 3.
TEST(MeshTextWriter, WritesTheVTKLayoutThreeVerticesToAPointLine)
{
  const auto triangles = Triangles({ { 0, 1, 2 }, { 2, 3, 0 } });
  const std::string path = TemporaryPath("four.vtk");
  ASSERT_TRUE(WriteMeshTextFile(path, Ladder(4), triangles));
  EXPECT_EQ(fixtures::ReadFile(path),
            std::string(vtkHeader) + "POINTS 4 float\n0 0.5 0 1 1.5 -1 2 2.5 -2 \n3 3.5 -3 \n"
                                     "POLYGONS 2 8\n3 0 1 2 \n3 2 3 0 \n\n");

  // Five vertices fill the second point line only partly (vertices 3 and 4). With no triangles the
  // polygon line still appears, as "POLYGONS 0 0".
  ASSERT_TRUE(WriteMeshTextFile(path, Ladder(5), {}));
  EXPECT_EQ(fixtures::ReadFile(path),
            std::string(vtkHeader) + "POINTS 5 float\n0 0.5 0 1 1.5 -1 2 2.5 -2 \n3 3.5 -3 4 4.5 -4 \nPOLYGONS 0 0\n\n");

  // Six vertices fill exactly two lines, and no empty third point line follows.
  ASSERT_TRUE(WriteMeshTextFile(path, Ladder(6), {}));
  EXPECT_EQ(fixtures::ReadFile(path),
            std::string(vtkHeader) +
              "POINTS 6 float\n0 0.5 0 1 1.5 -1 2 2.5 -2 \n3 3.5 -3 4 4.5 -4 5 5.5 -5 \nPOLYGONS 0 0\n\n");

  // With no vertices no point line is written at all. Both count lines and the closing blank line
  // stay.
  ASSERT_TRUE(WriteMeshTextFile(path, Ladder(0), {}));
  EXPECT_EQ(fixtures::ReadFile(path), std::string(vtkHeader) + "POINTS 0 float\nPOLYGONS 0 0\n\n");
}

TEST(MeshTextWriter, WritesTheMetaIOLayout)
{
  const std::string path = TemporaryPath("mesh.meta");
  // Each MetaIO point line is the point's index followed by its three coordinates. Each cell line
  // is the cell's index followed by its corners, in the order given, so {2, 1, 0} stays reversed.
  ASSERT_TRUE(WriteMeshTextFile(path, Ladder(3), Triangles({ { 0, 1, 2 }, { 2, 1, 0 } })));
  EXPECT_EQ(fixtures::ReadFile(path),
            std::string(metaHeader) + "NPoints = 3\nPoints = \n0 0 0.5 0\n1 1 1.5 -1\n2 2 2.5 -2\n\n"
                                      "CellType = TRI\nNCells = 2\nCells = \n0 0 1 2\n1 2 1 0\n");

  // An empty mesh still gets the full header, "Points = " with its blank line, and the whole cell
  // block with NCells = 0.
  ASSERT_TRUE(WriteMeshTextFile(path, Ladder(0), {}));
  EXPECT_EQ(fixtures::ReadFile(path), std::string(metaHeader) + "NPoints = 0\nPoints = \n\nCellType = TRI\nNCells = 0\nCells = \n");
}

TEST(MeshTextWriter, WritesSixSignificantDigits)
{
  // Written to six significant digits, 12.3456789 becomes 12.3457 and 0.00001234 becomes
  // 1.234e-05. 1234567 needs an exponent and becomes 1.23457e+06, while -100000 still fits in six
  // digits and stays plain.
  const auto vertices = Vertices<long double>(
    { { 12.3456789L, 0.00001234L, 2.0L }, { 1234567.0L, 0.0000001L, -100000.0L } });
  const std::string path = TemporaryPath("digits.vtk");
  // The degenerate triangle {0, 1, 1} is accepted by the writer.
  ASSERT_TRUE(WriteMeshTextFile(path, vertices, Triangles({ { 0, 1, 1 } })));
  EXPECT_NE(fixtures::ReadFile(path).find("\n12.3457 1.234e-05 2 1.23457e+06 1e-07 -100000 \n"), std::string::npos)
    << fixtures::ReadFile(path);

  std::vector<MeshTextVertex<long double>> back;
  std::vector<MeshTextTriangle>            triangles;
  ASSERT_TRUE(ReadMeshTextFile(path, back, triangles));
  ASSERT_EQ(back.size(), 2u);
  // Reading back gives exactly the long double that the same decimal text gives as a literal, so
  // the reader parses each coordinate to the value of its text.
  EXPECT_EQ(back[0][0], 12.3457L);
  EXPECT_EQ(back[0][1], 1.234e-05L);
}

TEST(MeshTextWriter, LeavesAnEmptyFileForAnotherExtension)
{
  // None of these names ends in lower-case ".vtk" or ".meta". Upper case and a trailing ".bak" do
  // not count either.
  for (const char * name : { "mesh.stl", "mesh.VTK", "mesh", "mesh.vtk.bak" })
  {
    const std::string path = WriteText(name, "old contents");
    EXPECT_FALSE(WriteMeshTextFile(path, Ladder(3), Triangles({ { 0, 1, 2 } }))) << name;
    EXPECT_TRUE(std::filesystem::exists(path)) << name;
    // After the refusal the file still exists, but its old contents are gone.
    EXPECT_EQ(fixtures::ReadFile(path), "") << name;
  }
  // A path in a directory that does not exist makes the write fail.
  EXPECT_FALSE(WriteMeshTextFile(TemporaryPath("no-such-dir/mesh.vtk"), Ladder(3), {}));
}

TEST(MeshTextRoundTrip, GivesTheSameMeshToSixSignificantDigitsInBothPrecisions)
{
  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  // 301 vertices mix signs and magnitudes. x comes from a sine times about 123, and y stays near
  // 1e-6. z grows to 300 × 98765.4321 ≈ 2.96e7, which needs an exponent at six digits. The corners
  // (k + 7) % n and (k × 13 + 1) % n always lie in 0 to 300.
  const int                                n = 301;
  for (int k = 0; k < n; ++k)
  {
    MeshTextVertex<long double> v;
    v[0] = std::sin(k * 0.37L) * 123.456789L;
    v[1] = std::cos(k * 0.11L) * 1e-6L;
    v[2] = k * 98765.4321L;
    vertices.push_back(v);
    MeshTextTriangle t;
    t[0] = k;
    t[1] = (k + 7) % n;
    t[2] = (k * 13 + 1) % n;
    triangles.push_back(t);
  }
  for (const char * name : { "round.vtk", "round.meta" })
  {
    const std::string path = TemporaryPath(name);
    ASSERT_TRUE(WriteMeshTextFile(path, vertices, triangles)) << name;

    std::vector<MeshTextVertex<long double>> extended;
    std::vector<MeshTextTriangle>            extendedTriangles;
    // The same file is read three ways: the whole mesh in long double, the whole mesh in double,
    // and the vertices alone in double.
    ASSERT_TRUE(ReadMeshTextFile(path, extended, extendedTriangles)) << name;
    std::vector<MeshTextVertex<double>> plain;
    std::vector<MeshTextTriangle>       plainTriangles;
    ASSERT_TRUE(ReadMeshTextFile(path, plain, plainTriangles)) << name;
    std::vector<MeshTextVertex<double>> onlyVertices;
    ASSERT_TRUE(ReadMeshTextVertices(path, onlyVertices)) << name;

    ASSERT_EQ(extended.size(), vertices.size());
    ASSERT_EQ(plain.size(), vertices.size());
    ASSERT_EQ(onlyVertices.size(), vertices.size());
    EXPECT_EQ(extendedTriangles, triangles) << name;
    EXPECT_EQ(plainTriangles, triangles) << name;
    for (int k = 0; k < n; ++k)
    {
      for (unsigned int a = 0; a < 3; ++a)
      {
        char rounded[64];
        // The expected value is the coordinate printed with "%.6Lg", the same six digits the
        // writer keeps, parsed back in each reader's own precision. So both precisions must land
        // on the nearest value to the same decimal text.
        std::snprintf(rounded, sizeof(rounded), "%.6Lg", vertices[k][a]);
        EXPECT_EQ(extended[k][a], std::strtold(rounded, nullptr)) << name << " vertex " << k;
        EXPECT_EQ(plain[k][a], std::strtod(rounded, nullptr)) << name << " vertex " << k;
        // Reading only the vertices must give exactly the values the whole-mesh read gives.
        EXPECT_EQ(onlyVertices[k][a], plain[k][a]);
      }
    }
  }
}

TEST(MeshTextReader, ReadsTheCountAsTheFirstIntegerAfterItsKeyword)
{
  // Twelve MetaIO point lines, "k k 0 1": the index, then x = k, y = 0, z = 1.
  const std::string vertices12 = [] {
    std::string text;
    for (int k = 0; k < 12; ++k)
    {
      text += std::to_string(k) + " " + std::to_string(k) + " 0 1\n";
    }
    return text;
  }();
  // Thirty-six VTK values, one to a line, which is 12 vertices of three coordinates.
  const std::string points36 = [] {
    std::string text;
    for (int k = 0; k < 36; ++k)
    {
      text += std::to_string(k) + "\n";
    }
    return text;
  }();
  // Each case spaces, ends or wraps the count lines differently. Every case must still give 12
  // vertices and the single triangle (0, 1, 2).
  const struct
  {
    const char *name;
    std::string file;
    std::string text;
  } cases[] = {
    { "blank after '='", "c1.meta", "NPoints = 12\nPoints = \n" + vertices12 + "NCells = 1\nCells = \n0 0 1 2\n" },
    { "no blank before '='", "c2.meta", "NPoints= 12\nPoints =\n" + vertices12 + "NCells= 1\nCells =\n0 0 1 2\n" },
    { "no blank at all", "c3.meta", "NPoints=12\nPoints=\n" + vertices12 + "NCells=1\nCells=\n0 0 1 2\n" },
    { "trailing blank", "c4.meta", "NPoints = 12 \nPoints = \n" + vertices12 + "NCells = 1 \nCells = \n0 0 1 2\n" },
    { "carriage returns", "c5.meta",
      "NPoints = 12\r\nPoints = \r\n" + vertices12 + "NCells = 1\r\nCells = \r\n0 0 1 2\r\n" },
    { "type word double, one value to a line", "c6.vtk",
      std::string(vtkHeader) + "POINTS 12 double\n" + points36 + "POLYGONS 1 4\n3 0 1 2\n" },
    { "blanks after the type word", "c7.vtk",
      std::string(vtkHeader) + "POINTS 12 float  \n" + points36 + "POLYGONS 1 4 \n3 0 1 2\n" },
    { "all values on one line", "c8.vtk", std::string(vtkHeader) + "POINTS 12 float\n" + [&] {
        std::string line;
        for (int k = 0; k < 36; ++k)
        {
          line += std::to_string(k) + " ";
        }
        return line;
      }() + "\nPOLYGONS 1 4\n3 0 1 2\n" },
    { "a very long title line before the count line", "c9.vtk",
      "# vtk DataFile Version 3.0\n" + std::string(100000, 'x') + "\nASCII\nDATASET POLYDATA\nPOINTS 12 float\n" +
        points36 + "POLYGONS 1 4\n3 0 1 2\n" },
    { "tabs between the words of keyword lines", "c10.vtk",
      "# vtk DataFile Version\t3.0\nvtk output\nASCII\nDATASET\tPOLYDATA\nPOINTS\t12\tfloat\n" + points36 +
        "\t\nPOLYGONS\t1 4\t\n3 0 1 2\n" },
  };
  for (const auto & c : cases)
  {
    const std::string                   path = WriteText(c.file, c.text);
    std::vector<MeshTextVertex<double>> vertices;
    std::vector<MeshTextTriangle>       triangles;
    std::string                         reason;
    ASSERT_TRUE(ReadMeshTextFile(path, vertices, triangles, &reason)) << c.name << ": " << reason;
    EXPECT_EQ(vertices.size(), 12u) << c.name;
    // Names ending in 'a' are the ".meta" cases, where vertex 11 has x = 11. In the VTK cases the
    // values run 0 to 35, so vertex 11 starts at value 11 × 3 = 33.
    EXPECT_EQ(vertices[11][0], 11.0 * (path.back() == 'a' ? 1 : 3)) << c.name;
    EXPECT_EQ(triangles, Triangles({ { 0, 1, 2 } })) << c.name;
  }
}

TEST(MeshTextReader, SkipsOtherSectionsAndKeepsTheTriangleOrder)
{
  // The METADATA block, the empty VERTICES 0 0 block and the POINT_DATA block after the polygons
  // are all passed over. The one polygon keeps its corner order (2, 0, 1).
  const std::string path = WriteText("sections.vtk",
                                     std::string(vtkHeader) +
                                       "POINTS 3 float\n0 0 0 1 0 0 0 1 0\nMETADATA\nINFORMATION 0\n\n"
                                       "VERTICES 0 0\nPOLYGONS 1 4\n3 2 0 1\nPOINT_DATA 3\nSCALARS s float\n"
                                       "LOOKUP_TABLE default\n1 2 3\n");
  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  ASSERT_TRUE(ReadMeshTextFile(path, vertices, triangles));
  EXPECT_EQ(vertices.size(), 3u);
  EXPECT_EQ(triangles, Triangles({ { 2, 0, 1 } }));

  // The title is text, whatever it says.
  const std::string titled = WriteText("titled.vtk", "# vtk DataFile Version 4.2\nDATASET UNSTRUCTURED_GRID, converted\n"
                                                     "ASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n"
                                                     "POLYGONS 1 4\n3 0 1 2\n");
  ASSERT_TRUE(ReadMeshTextFile(titled, vertices, triangles));
  EXPECT_EQ(triangles.size(), 1u);
}

TEST(MeshTextReader, RefusesMalformedFilesWithAReasonAndNoMesh)
{
  // meta3 is a valid three-vertex MetaIO mesh up to its cells, and vtk3 is the same for VTK. The
  // cell-block cases append to these.
  const std::string meta3 = std::string(metaHeader) + "NPoints = 3\nPoints = \n0 0 0 0\n1 1 0 0\n2 0 1 0\n\n";
  const std::string vtk3 = std::string(vtkHeader) + "POINTS 3 float\n0 0 0 1 0 0 0 1 0 \n";
  // A version 5.1 header makes the reader expect cells as OFFSETS and CONNECTIVITY lines. For
  // example, "POLYGONS 2 3" means two offsets and three connectivity indices, which is one
  // triangle whose offsets must run from 0 to 3. Classic records in such a file are refused, as
  // are 5.1 blocks in a 3.0 file.
  const std::string vtk51 = "# vtk DataFile Version 5.1\nvtk output\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0 \n";
  // Each case must fail, give a reason containing the listed text, and leave no mesh behind. The
  // file name's extension picks the layout.
  const struct
  {
    const char *name;
    const char *file;
    std::string text;
    // Chooses whether the case is read with ReadMeshTextVertices or with ReadMeshTextFile.
    bool        verticesOnly;
    // Only a part of the reason, matched as a substring.
    const char *reason;
  } cases[] = {
    { "another extension", "mesh.stl", vtk3, false, "does not end in" },
    { "capital extension", "mesh.VTK", vtk3, false, "does not end in" },
    { "no extension", "mesh", vtk3, true, "does not end in" },
    { "empty file", "empty.meta", "", false, "no line beginning with \"NPoints =\"" },
    { "no NPoints line", "a.meta", "ObjectType = Mesh\nNDims = 3\n", false, "no line beginning with \"NPoints =\"" },
    { "NPoints without a number", "a.meta", "NPoints = \nPoints = \n", false, "holds no count" },
    { "negative NPoints", "a.meta", "NPoints = -1\nPoints = \n", false, "not an integer from 0" },
    { "NPoints not a number", "a.meta", "NPoints = twelve\nPoints = \n", false, "not an integer from 0" },
    { "NPoints beyond int", "a.meta", "NPoints = 2147483648\nPoints = \n0 0 0 0\n", false, "not an integer from 0" },
    { "NPoints beyond 64 bits", "a.meta", "NPoints = 123456789012345678901234567890\n", false, "not an integer" },
    { "NPoints the file cannot hold", "a.meta", "NPoints = 2147483647\nPoints = \n0 0 0 0\n", true, "too short" },
    { "file ends within the vertices", "a.meta", "NPoints = 3\nPoints = \n0 0 0 0\n1 1 0 0\n2 0 1" + std::string(20, '\n'), true,
      "ends within vertex 2 of 3" },
    { "coordinate not a number", "a.meta", "NPoints = 2\nPoints = \n0 0 0 0\n1 1 zero 0\n", true,
      "vertex 1 of 2: \"zero\" is not a finite number" },
    { "coordinate glued to text", "a.meta", "NPoints = 2\nPoints = \n0 0 0 0\n1 1 0 0x\n", true, "\"0x\"" },
    { "coordinate nan", "a.vtk", std::string(vtkHeader) + "POINTS 1 float\n0 nan 0\n", true, "the points hold \"nan\"" },
    { "coordinate beyond long double", "a.vtk", std::string(vtkHeader) + "POINTS 1 float\n0 1e99999 0\n", true,
      "the points hold \"1e99999\"" },
    { "coordinate beyond float", "a.vtk", std::string(vtkHeader) + "POINTS 1 float\n0 -1e39 0\n", true,
      "the points hold \"-1e39\", not a float value" },
    { "file without a header", "a.vtk", "POINTS 3 float\n0 0 0 1 0 0 0 1 0\nPOLYGONS 1 4\n3 0 1 2\n", true,
      "not a legacy VTK file" },
    { "vertex number not an integer", "a.meta", "NPoints = 1\nPoints = \n0.5 0 0 0\n", true, "not an integer" },
    { "binary MetaIO", "a.meta", "ObjectType = Mesh\nBinaryData = True\nNPoints = 1\nPoints = \n\x01\x02", true,
      "binary MetaIO data" },
    { "two-dimensional MetaIO", "a.meta", "NDims = 2\nNPoints = 1\nPoints = \n0 1 2\n", true, "NDims = 2" },
    { "ten cell types", "a.meta", "NCellTypes = 10\n" + meta3.substr(std::string(metaHeader).size()), false,
      "NCellTypes \"10\" is not an integer from 0 to 9" },
    { "quadrilateral cells", "a.meta", meta3 + "CellType = QUAD\nNCells = 1\nCells = \n0 0 1 2 0\n", false,
      "CellType = QUAD" },
    { "no NCells line", "a.meta", meta3 + "CellType = TRI\n", false, "no line beginning with \"NCells =\"" },
    { "NCells the file cannot hold", "a.meta", meta3 + "CellType = TRI\nNCells = 1000\nCells = \n0 0 1 2\n", false,
      "too short to hold its 1000 triangles" },
    { "triangle index equal to the vertex count", "a.meta",
      meta3 + "CellType = TRI\nNCells = 1\nCells = \n0 0 1 3\n", false, "vertex index 3 is outside 0 to 2" },
    { "negative triangle index", "a.meta", meta3 + "CellType = TRI\nNCells = 1\nCells = \n0 0 -1 2\n", false,
      "vertex index -1 is outside" },
    { "triangle index beyond int", "a.meta", meta3 + "CellType = TRI\nNCells = 1\nCells = \n0 0 1 4294967296\n",
      false, "vertex index 4294967296 is outside" },
    { "file ends within the triangles", "a.meta", meta3 + "CellType = TRI\nNCells = 2\nCells = \n0 0 1 2\n1 0 1" + std::string(20, ' '),
      false, "ends within triangle 1 of 2" },
    { "no POINTS line", "a.vtk", std::string(vtkHeader) + "\n", true, "the file has no POINTS section" },
    { "negative POINTS count", "a.vtk", std::string(vtkHeader) + "POINTS -3 float\n", true,
      "the number of points \"-3\" is not a non-negative integer" },
    { "POINTS count the file cannot hold", "a.vtk", std::string(vtkHeader) + "POINTS 999999999 float\n0 0 0\n",
      true, "the file ends inside the points" },
    { "a word after the count and type", "a.vtk", std::string(vtkHeader) + "POINTS 1 float x\n0 0 0\n", true,
      "is not \"POINTS <count> <type>\"" },
    { "a keyword in small letters", "a.vtk", vtk3 + "polygons 1 4\n3 0 1 2\n", true,
      "unknown section \"polygons\"" },
    { "points without cells", "a.vtk", vtk3, true, "the mesh has no triangles" },
    { "cells after the point data", "a.vtk",
      vtk3 + "POINT_DATA 3\nSCALARS s float\nLOOKUP_TABLE default\n1 2 3\nPOLYGONS 1 4\n3 0 1 2\n", true,
      "unknown point data section \"POLYGONS\"" },
    { "binary VTK", "a.vtk", "# vtk DataFile Version 3.0\nvtk output\nBINARY\nDATASET POLYDATA\nPOINTS 1 float\n",
      true, "binary VTK data" },
    { "VERTICES block", "a.vtk", vtk3 + "VERTICES 1 2\n1 0\nPOLYGONS 1 4\n3 0 1 2\n", true,
      "the file holds a VERTICES block, which is not read" },
    { "LINES block after the polygons", "a.vtk", vtk3 + "POLYGONS 1 4\n3 0 1 2\nLINES 1 3\n2 0 1\n", false,
      "the file holds a LINES block" },
    { "unstructured grid", "a.vtk",
      "# vtk DataFile Version 4.2\ngrid\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n", true,
      "the file is not legacy VTK polydata (DATASET UNSTRUCTURED_GRID)" },
    { "another data set after a title that names one", "a.vtk",
      "# vtk DataFile Version 4.2\nDATASET POLYDATA from a DATASET STRUCTURED_GRID\nASCII\nDATASET STRUCTURED_GRID\n"
      "POINTS 3 float\n0 0 0 1 0 0 0 1 0\n", true,
      "the file is not legacy VTK polydata (DATASET STRUCTURED_GRID)" },
    { "XML VTK content", "a.vtk",
      "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\">\n<Points>\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n",
      true, "the file is not legacy VTK polydata (XML VTK content)" },
    { "strip of two points", "a.vtk", vtk3 + "TRIANGLE_STRIPS 1 3\n2 0 1\n", false,
      "triangle strip 0 of 1 has 2 points; a strip needs at least 3" },
    { "strip index out of range", "a.vtk", vtk3 + "TRIANGLE_STRIPS 1 5\n4 0 1 2 3\n", false,
      "a cell of triangle_strips names point 3 of 3" },
    { "two POLYGONS blocks", "a.vtk", vtk3 + "POLYGONS 1 4\n3 0 1 2\nPOLYGONS 1 4\n3 2 1 0\n", false,
      "the file has two POLYGONS sections" },
    { "block size other than its records", "a.vtk", vtk3 + "POLYGONS 2 7\n3 0 1 2\n3 2 1 0\n", false,
      "the polygons section does not hold 2 cells in 7 integers" },
    { "no vertices", "a.vtk", std::string(vtkHeader) + "POINTS 0 float\nPOLYGONS 0 0\n", true,
      "the mesh has no vertices" },
    { "no MetaIO vertices", "a.meta", std::string(metaHeader) + "NPoints = 0\nPoints = \n\nCellType = TRI\nNCells = 0\n", true,
      "the mesh has no vertices" },
    { "quadrilateral polygon", "a.vtk", vtk3 + "POLYGONS 2 9\n4 0 1 2 0\n3 0 1 2\n", false,
      "polygon 0 of 2 has 4 vertices" },
    { "two-corner polygon", "a.vtk", vtk3 + "POLYGONS 1 3\n2 0 1\n\n\n\n", false, "has 2 vertices" },
    { "polygon index out of range", "a.vtk", vtk3 + "POLYGONS 1 4\n3 0 1 7\n", false,
      "a cell of polygons names point 7 of 3" },
    { "polygon count the file cannot hold", "a.vtk", vtk3 + "POLYGONS 1000000 4000000\n3 0 1 2\n", false,
      "does not hold 1000000 cells" },
    { "5.1 cells in a 3.0 file", "a.vtk", vtk3 + "POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n",
      false, "the polygons section does not hold 2 cells in 3 integers" },
    { "classic cells in a 5.1 file", "a.vtk", vtk51 + "POLYGONS 1 4\n3 0 1 2\n", false,
      "the polygons section has no \"OFFSETS <type>\" line" },
    { "5.1 offsets of another type", "a.vtk", vtk51 + "POLYGONS 2 3\nOFFSETS vtktypeint16\n0 3\n", false,
      "no \"OFFSETS <type>\" line where VTK writes it, of the type vtktypeint64, int or vtktypeint32" },
    { "5.1 offsets not from 0", "a.vtk", vtk51 + "POLYGONS 2 3\nOFFSETS vtktypeint64\n1 3\n", false,
      "the polygons offsets do not run from 0 to 3" },
    { "5.1 offsets past the connectivity", "a.vtk", vtk51 + "POLYGONS 2 3\nOFFSETS int\n0 4\n", false,
      "the polygons offsets do not run from 0 to 3" },
    { "5.1 quadrilateral", "a.vtk",
      vtk51 + "POLYGONS 2 4\nOFFSETS vtktypeint64\n0 4\nCONNECTIVITY vtktypeint64\n0 1 2 0\n", false,
      "polygon 0 of 1 has 4 vertices" },
    { "5.1 connectivity of another type", "a.vtk",
      vtk51 + "POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY int\n0 1 2\n", false,
      "no \"CONNECTIVITY vtktypeint64\" line (the type of its offsets)" },
    { "5.1 connectivity index out of range", "a.vtk",
      vtk51 + "TRIANGLE_STRIPS 2 3\nOFFSETS vtktypeint32\n0 3\nCONNECTIVITY vtktypeint32\n0 1 3\n", false,
      "a cell of triangle_strips names point 3 of 3" },
    { "5.1 connectivity cut short", "a.vtk",
      vtk51 + "POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1" + std::string(8, ' '), false,
      "the file ends inside the polygons connectivity" },
  };
  for (const auto & c : cases)
  {
    const std::string                        path = WriteText(c.file, c.text);
    // Both outputs start with two elements. So the emptiness checks show that a failed read
    // empties them rather than leaving earlier contents.
    std::vector<MeshTextVertex<long double>> vertices(2);
    std::vector<MeshTextTriangle>            triangles(2);
    std::string                              reason;
    const bool read = c.verticesOnly ? ReadMeshTextVertices(path, vertices, &reason)
                                     : ReadMeshTextFile(path, vertices, triangles, &reason);
    EXPECT_FALSE(read) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    EXPECT_TRUE(vertices.empty()) << c.name;
    // A vertices-only read is not given the triangles, so they keep their two elements and are not
    // checked.
    if (!c.verticesOnly)
    {
      EXPECT_TRUE(triangles.empty()) << c.name;
    }
  }
}

// Lurrel and Dotwell read only the vertices, but refuse what Bolvane refuses.
TEST(MeshTextReader, VerticesOnlyChecksTheWholeFile)
{
  for (const char * name : { "vertices.vtk", "vertices.meta" })
  {
    std::string text;
    // The layout is chosen from the name alone. Each file is broken only in its cells: a
    // four-corner VTK polygon, or a MetaIO index 3 among three vertices.
    if (GetMeshTextLayout(name) == MeshTextLayout::VTK)
      text = std::string(vtkHeader) + "POINTS 3 float\n0 0 0 1 1 1 0 1 0\nPOLYGONS 1 5\n4 0 1 2 1\n";
    else
      text = std::string(metaHeader) + "NPoints = 3\nPoints = \n0 0 0 0\n1 1 1 1\n2 0 1 0\n\nCellType = TRI\n"
                                       "NCells = 1\nCells = \n0 0 1 3\n";
    const std::string                   path = WriteText(name, text);
    std::vector<MeshTextVertex<double>> vertices;
    std::vector<MeshTextTriangle>       triangles;
    std::string                         whole, alone;
    // The error lines the reads may print are captured and thrown away, so they do not clutter the
    // test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadMeshTextFile(path, vertices, triangles, &whole)) << name;
    EXPECT_FALSE(ReadMeshTextVertices(path, vertices, &alone)) << name;
    testing::internal::GetCapturedStderr();
    // The vertices-only read must refuse the file for the same reason, word for word.
    EXPECT_EQ(alone, whole) << name;
    EXPECT_TRUE(vertices.empty()) << name;
  }
}

TEST(MeshTextReader, WritesOneErrorLineNamingTheFileAndTheReason)
{
  // The file declares two points, but only one follows, then blank lines.
  const std::string                        path =
    WriteText("bad.vtk", std::string(vtkHeader) + "POINTS 2 float\n0 0 0\n" + std::string(20, '\n'));
  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadMeshTextFile(path, vertices, triangles));
  // Without a reason argument, the failed read prints exactly one line to stderr: the quoted path,
  // then the reason.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cannot read mesh file \"" + path + "\": the file ends inside the points\n");

  testing::internal::CaptureStderr();
  // A file that does not exist gives the reason "the file cannot be opened or read".
  EXPECT_FALSE(ReadMeshTextFile(TemporaryPath("missing.vtk"), vertices, triangles));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cannot read mesh file \"" + TemporaryPath("missing.vtk") +
              "\": the file cannot be opened or read\n");
}

// The room left after a token that ends the file's last whole chunk is what
// is left of the file, not what the moved buffer left the cursor past.
TEST(TextScanner, TheRoomAfterATokenEndingTheLastChunkIsTheRestOfTheFile)
{
  const std::string text = "123456\nOFFSET";
  // The text has 13 characters. Chunks of 1, 6 and 7 split it at, after or around the first token.
  // A chunk of 13 holds the text exactly, and 14 exceeds it.
  for (const std::size_t chunk : { 1, 6, 7, 13, 14 })
  {
    SCOPED_TRACE(chunk);
    std::istringstream    stream(text);
    textscan::TextScanner scanner(stream, text.size(), chunk);
    std::string_view      token;
    ASSERT_TRUE(scanner.ReadToken(token));
    EXPECT_EQ(token, "123456");
    ASSERT_TRUE(scanner.ReadToken(token));
    EXPECT_EQ(token, "OFFSET");
    // Once "OFFSET" has ended the file, no text is left, so CanHold must refuse a count as large
    // as 1000000. The next ReadToken must fail.
    EXPECT_FALSE(scanner.CanHold(1000000, 1));
    EXPECT_FALSE(scanner.ReadToken(token));
  }
}

// A file is parsed as it is read, a chunk at a time: lines, tokens and the
// room checks must come out as on the whole text wherever the chunks end.
TEST(MeshTextReader, ParsesAStreamInChunksAsTheWholeText)
{
  const std::string meta3 = std::string(metaHeader) + "NPoints = 3\nPoints = \n0 0 0 0\n1 1.5 0 0\n2 0 1 -2e-3\n\n";
  std::string       crlf = meta3 + "CellType = TRI\nNCells = 1\nCells = \n0 2 0 1\n";
  // Puts "\r" before each "\n". After each insert the newline has moved one place on, so the
  // search resumes two places past the insert point, beyond that same newline.
  for (std::string::size_type at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.insert(at, "\r");
  // The texts mix valid meshes with cut-off, oversized, non-numeric and empty input. The chunked
  // parse must match the refusals and reasons as well as the meshes.
  const std::string texts[] = {
    std::string(vtkHeader) + "POINTS 4 float\n0 0 0 1 0 0 0 1 0 \n0 0 1 \nPOLYGONS 2 8\n3 0 1 2 \n3 0 2 3 \n\n",
    meta3 + "CellType = TRI\nNCells = 1\nCells = \n0 2 0 1\n",
    crlf,
    std::string(300, '#') + "\n" + std::string(vtkHeader) + "POINTS 2 double\n0.25 -7 3 1e+02 2 1\nPOLYGONS 0 0",
    std::string(vtkHeader) + "POINTS 3 float\n0 0 0 1 0",
    std::string(vtkHeader) + "POINTS 999999999 float\n0 0 0\n",
    std::string(vtkHeader) + "POINTS 2 float\n0 0 0 1 x 0\n",
    meta3 + "CellType = TRI\nNCells = 2\nCells = \n0 0 1 2\n",
    "",
    "NPoints = 1\nPoints = \n0 1 2 3",
    std::string(vtkHeader) + "POINTS 4 float\n0 0 0 1 0 0 0 1 0 0 0 1\nTRIANGLE_STRIPS 1 5\n4 0 1 2 3\n"
                             "POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n",
    // Cut within a word that ends a chunk of 7 exactly.
    std::string(vtkHeader) + "POINTS 1 float\n0 0 0    \nPOLYGONS 2 3\nOFFSET",
  };
  // Every text is parsed as both layouts, whatever its content, so even a mismatched layout must
  // fail the same way in chunks.
  for (const MeshTextLayout layout : { MeshTextLayout::VTK, MeshTextLayout::MetaIO })
  {
    for (const std::string & text : texts)
    {
      for (const bool verticesOnly : { true, false })
      {
        std::vector<MeshTextVertex<double>> wholeVertices;
        std::vector<MeshTextTriangle>       wholeTriangles;
        std::string                         wholeReason;
        // The parse of the whole string is the reference. A null triangle pointer asks for the
        // vertices only.
        const bool                          whole = ParseMeshText(
          text, layout, wholeVertices, verticesOnly ? nullptr : &wholeTriangles, wholeReason);
        // 65536 is larger than every text here, so it reads each text as a single chunk. Chunks of
        // 1 to 7 cut inside tokens and line ends.
        for (const std::size_t chunk : { 1, 2, 3, 7, 64, 1 << 16 })
        {
          SCOPED_TRACE(::testing::Message() << (layout == MeshTextLayout::VTK ? "vtk" : "meta") << ", "
                                            << (verticesOnly ? "vertices only" : "whole mesh") << ", chunks of "
                                            << chunk << ", text:\n"
                                            << text.substr(0, 120));
          std::istringstream                  stream(text);
          // The scanner is given the text's full size along with the stream, and gets its room
          // checks from it.
          textscan::TextScanner               scanner(stream, text.size(), chunk);
          std::vector<MeshTextVertex<double>> vertices;
          std::vector<MeshTextTriangle>       triangles;
          std::string                         reason;
          EXPECT_EQ(whole,
                    ParseMeshTextFrom(scanner, layout, vertices, verticesOnly ? nullptr : &triangles, reason));
          EXPECT_EQ(wholeReason, reason);
          EXPECT_EQ(wholeVertices, vertices);
          EXPECT_EQ(wholeTriangles, triangles);
        }
      }
    }
  }
}
