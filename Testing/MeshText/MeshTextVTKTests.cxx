// Legacy VTK files exchanged with VTK's own reader and writer.
#include "MeshText.h"

#include <vtkCellArray.h>
#include <vtkDataWriter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkTriangleFilter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "RunProgram.h"

namespace
{

// Each test passes its own file name, so the tests here never overwrite each other's files.
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("MeshTextVTKTests", name);
}

// An octahedron with points of awkward values, seven points per row of
// coordinates so the writer's line wrapping differs from ours.
vtkSmartPointer<vtkPolyData>
MakeOctahedron()
{
  // Some values test the text round trip: 1e-7 needs exponent notation, and 123456.789 has more
  // digits than the writer keeps, so it comes back as 123457.
  const double coordinates[6][3] = { { 1.25, 0, 0 },   { -1.5, 1e-7, 0 }, { 0, 123456.789, 0 },
                                     { 0, -2, 0.333 }, { 0, 0, 3 },       { -0.001, 0, -3 } };
  // Eight triangles given as indices into the six points: the first four share point 4 and the
  // last four share point 5. The first test expects these indices back in this order and winding.
  const vtkIdType faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 },
                                  { 2, 0, 5 }, { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } };
  vtkNew<vtkPoints> points;
  for (const auto & p : coordinates)
  {
    points->InsertNextPoint(p);
  }
  vtkNew<vtkCellArray> polys;
  for (const auto & f : faces)
  {
    // The row of three ids is passed as a pointer, so each face becomes one cell in the polygon
    // array.
    polys->InsertNextCell(3, f);
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// Returns true only when VTK's Write reports 1. With legacy42 false, VTK's default file version is
// used. With binary false, the file is ASCII.
bool
WriteWithVTK(vtkPolyData * mesh, const std::string & path, bool legacy42, bool binary = false)
{
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(path.c_str());
  if (legacy42)
  {
    // Selects the older 4.2 layout and leaves out the array metadata block, so the reader sees
    // only the plain point and polygon sections.
    writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
    writer->WriteArrayMetaDataOff();
  }
  if (binary)
  {
    writer->SetFileTypeToBinary();
  }
  return writer->Write() == 1;
}

} // namespace

TEST(MeshTextVTK, ReadsWhatVTKWritesInTheLegacyLayout)
{
  vtkSmartPointer<vtkPolyData> mesh = MakeOctahedron();
  const std::string            path = TemporaryPath("octahedron.vtk");
  // The third argument true picks the 4.2 layout for this test.
  ASSERT_TRUE(WriteWithVTK(mesh, path, true));

  // The vertices are read as long double so they can be compared exactly with strtold of the same
  // decimal text.
  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  std::string                              reason;
  ASSERT_TRUE(ReadMeshTextFile(path, vertices, triangles, &reason)) << reason;
  ASSERT_EQ(vertices.size(), 6u);
  ASSERT_EQ(triangles.size(), 8u);
  for (vtkIdType i = 0; i < 6; ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    for (unsigned int a = 0; a < 3; ++a)
    {
      // VTK writes its float points with six significant digits.
      char rounded[64];
      // The expected value is rebuilt the way the writer produced it: narrow to float, print with
      // %g, then parse the text. For example, 123456.789 prints as "123457", so the reader must
      // return exactly 123457.
      std::snprintf(rounded, sizeof(rounded), "%g", static_cast<float>(p[a]));
      EXPECT_EQ(vertices[i][a], std::strtold(rounded, nullptr)) << i << " " << a;
    }
  }
  vtkNew<vtkIdList> ids;
  for (vtkIdType j = 0; j < 8; ++j)
  {
    // Every cell of this mesh is a polygon taken from faces, so cell j must match triangles[j]
    // index by index, winding included.
    mesh->GetCellPoints(j, ids);
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(triangles[j][c], ids->GetId(c)) << j;
    }
  }

  std::vector<MeshTextVertex<double>> onlyVertices;
  // The vertex-only reader must accept the same file and also fills double rather than long
  // double.
  ASSERT_TRUE(ReadMeshTextVertices(path, onlyVertices));
  EXPECT_EQ(onlyVertices.size(), 6u);
}

// The octahedron's faces in VTK's default layout (5.1), half of them as
// polygons and half as triangle strips of every length, turning both ways,
// with a degenerate triangle: read as the triangles VTK's triangle filter
// makes of the same file, in its cell order (polygons, then strips).
TEST(MeshTextVTK, ReadsStripsAndBothLayoutsAsVTKTriangulatesThem)
{
  vtkSmartPointer<vtkPolyData> mesh = MakeOctahedron();
  vtkNew<vtkCellArray>         polys;
  vtkNew<vtkCellArray>         strips;
  const vtkIdType              a[3] = { 0, 2, 4 }, b[3] = { 2, 1, 4 };
  // The four-point strip turns one way and the five-point strip the other. The degenerate strip
  // repeats point 2.
  const vtkIdType              four[4] = { 1, 3, 4, 0 }, five[5] = { 2, 0, 5, 3, 1 }, degenerate[4] = { 1, 2, 2, 5 };
  polys->InsertNextCell(3, a);
  polys->InsertNextCell(3, b);
  strips->InsertNextCell(4, four);
  strips->InsertNextCell(5, five);
  strips->InsertNextCell(4, degenerate);
  mesh->SetPolys(polys);
  mesh->SetStrips(strips);
  // Runs once with VTK's default layout and once with the 4.2 layout, each in its own file.
  for (const bool legacy42 : { false, true })
  {
    const std::string path = TemporaryPath(legacy42 ? "strips42.vtk" : "strips51.vtk");
    ASSERT_TRUE(WriteWithVTK(mesh, path, legacy42));
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(path.c_str());
    vtkNew<vtkTriangleFilter> triangulate;
    // The reference is VTK's own reader and triangle filter on the same file. So the order and
    // winding of the strip triangles are whatever VTK produces, and ours must match them exactly.
    triangulate->SetInputConnection(reader->GetOutputPort());
    triangulate->Update();
    vtkPolyData * expected = triangulate->GetOutput();
    // Each polygon gives one triangle, and a strip of n points gives n - 2. The degenerate strip
    // still counts two, so the total is 2 + 2 + 3 + 2 = 9.
    ASSERT_EQ(expected->GetNumberOfCells(), 2 + 2 + 3 + 2);

    std::vector<MeshTextVertex<double>> vertices;
    std::vector<MeshTextTriangle>       triangles;
    std::string                         reason;
    ASSERT_TRUE(ReadMeshTextFile(path, vertices, triangles, &reason)) << path << ": " << reason;
    ASSERT_EQ(vertices.size(), 6u);
    // The sizes must agree before the loop, so triangles[j] stays in range for every cell of
    // expected.
    ASSERT_EQ(triangles.size(), static_cast<std::size_t>(expected->GetNumberOfCells())) << path;
    vtkNew<vtkIdList> ids;
    for (vtkIdType j = 0; j < expected->GetNumberOfCells(); ++j)
    {
      expected->GetCellPoints(j, ids);
      // The filter's output must contain only triangles for the three-index comparison to cover
      // each cell.
      ASSERT_EQ(ids->GetNumberOfIds(), 3);
      for (unsigned int c = 0; c < 3; ++c)
      {
        EXPECT_EQ(triangles[j][c], ids->GetId(c)) << path << " triangle " << j;
      }
    }
  }
}

TEST(MeshTextVTK, ReadsVTKsDefaultLayoutAndRefusesBinary)
{
  vtkSmartPointer<vtkPolyData> mesh = MakeOctahedron();
  const std::string            modern = TemporaryPath("modern.vtk");
  const std::string            legacy = TemporaryPath("legacy.vtk");
  ASSERT_TRUE(WriteWithVTK(mesh, modern, false));
  ASSERT_TRUE(WriteWithVTK(mesh, legacy, true));
  std::vector<MeshTextVertex<long double>> vertices, legacyVertices;
  std::vector<MeshTextTriangle>            triangles, legacyTriangles;
  std::string                              reason;
  // Confirms the default file really uses the newer layout with its OFFSETS section. Without this
  // check, the comparison below could end up reading the old layout twice.
  ASSERT_NE(fixtures::ReadFile(modern).find("OFFSETS vtktypeint64"), std::string::npos);
  EXPECT_TRUE(ReadMeshTextFile(modern, vertices, triangles, &reason)) << reason;
  ASSERT_TRUE(ReadMeshTextFile(legacy, legacyVertices, legacyTriangles, &reason)) << reason;
  // Both layouts must give identical vertices and triangles.
  EXPECT_EQ(vertices, legacyVertices);
  EXPECT_EQ(triangles, legacyTriangles);

  const std::string binary = TemporaryPath("binary.vtk");
  // An ASCII reader cannot use a binary file, so reading must fail and the reason must say why.
  ASSERT_TRUE(WriteWithVTK(mesh, binary, true, true));
  EXPECT_FALSE(ReadMeshTextFile(binary, vertices, triangles, &reason));
  EXPECT_NE(reason.find("binary VTK data"), std::string::npos) << reason;
}

TEST(MeshTextVTK, VTKReadsWhatWeWrite)
{
  std::vector<MeshTextVertex<long double>> vertices;
  std::vector<MeshTextTriangle>            triangles;
  const int                                n = 7;
  // The seven points lie on a line with mixed magnitudes, up to z = 6e6 for k = 6.
  for (int k = 0; k < n; ++k)
  {
    MeshTextVertex<long double> v;
    v[0] = k * 1.5L;
    v[1] = -k * 0.001L;
    v[2] = k * 1e6L;
    vertices.push_back(v);
  }
  // Builds the triangles (k, k+2, k+1) for k = 0..4. That gives n - 2 = 5 triangles, and the
  // condition keeps k+2 at most 6.
  for (int k = 0; k + 2 < n; ++k)
  {
    MeshTextTriangle t;
    t[0] = k;
    t[1] = k + 2;
    t[2] = k + 1;
    triangles.push_back(t);
  }
  const std::string path = TemporaryPath("ours.vtk");
  ASSERT_TRUE(WriteMeshTextFile(path, vertices, triangles));

  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  vtkPolyData * mesh = reader->GetOutput();
  // VTK must find all seven points and five polygons in our file.
  ASSERT_EQ(mesh->GetNumberOfPoints(), n);
  ASSERT_EQ(mesh->GetNumberOfPolys(), n - 2);
  for (vtkIdType i = 0; i < n; ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    for (unsigned int a = 0; a < 3; ++a)
    {
      // VTK keeps the points as float, so both sides are narrowed to float and compared within a
      // few float units.
      EXPECT_FLOAT_EQ(static_cast<float>(p[a]), static_cast<float>(vertices[i][a])) << i;
    }
  }
  vtkNew<vtkIdList> ids;
  for (vtkIdType j = 0; j < n - 2; ++j)
  {
    mesh->GetCellPoints(j, ids);
    ASSERT_EQ(ids->GetNumberOfIds(), 3);
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Our winding must survive the round trip, for example (0, 2, 1) for the first triangle.
      EXPECT_EQ(ids->GetId(c), triangles[j][c]);
    }
  }
}
