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

std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("MeshTextMetaIOTests", name);
}

const float Coordinates[6][3] = { { 1.25f, 0, 0 },    { -1.5f, 1e-7f, 0 }, { 0, 123456.789f, 0 },
                                  { 0, -2, 0.333f }, { 0, 0, 3 },         { -0.001f, 0, -3 } };
const int   Faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 },
                            { 2, 0, 5 }, { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } };

// The coordinate as a file with six significant digits carries it.
long double
Rounded(long double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.6Lg", value);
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
      EXPECT_FLOAT_EQ(p[a], static_cast<float>(Rounded(vertices[i][a]))) << i << " " << a;
    }
  }
  for (unsigned int j = 0; j < 8; ++j)
  {
    MeshType::CellAutoPointer cell;
    ASSERT_TRUE(mesh->GetCell(j, cell));
    ASSERT_EQ(cell->GetNumberOfPoints(), 3u);
    const MeshType::PointIdentifier * ids = cell->GetPointIds();
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(ids[c], static_cast<MeshType::PointIdentifier>(Faces[j][c])) << j;
    }
  }
}
