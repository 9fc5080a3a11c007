// Polydata into the image library's triangle mesh, and a float image handed to
// the visualisation library.
#include "ImageToVTKImage.h"
#include "SyntheticLabelMaps.h"
#include "vtkPolyDataToitkMesh.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using MeshType = vtkPolyDataToitkMesh::MeshType;

// Builds polydata with numberOfPoints double-precision points at (p, 2p, -0.5p) and no cells; the
// tests add cells or points afterwards.
vtkSmartPointer<vtkPolyData>
MakePolyData(int numberOfPoints)
{
  auto              polyData = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  for (int p = 0; p < numberOfPoints; ++p)
    points->InsertNextPoint(p, 2.0 * p, -0.5 * p);
  polyData->SetPoints(points);
  return polyData;
}

void
AddCells(vtkCellArray * cells, const std::vector<std::vector<vtkIdType>> & list)
{
  for (const auto & cell : list)
    cells->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
}

// Walks the mesh's cell container in order, checks that the identifiers run 0, 1, 2, ... and that
// every cell is a triangle, and returns each triangle's three point identifiers.
std::vector<std::array<MeshType::PointIdentifier, 3>>
Triangles(MeshType * mesh)
{
  std::vector<std::array<MeshType::PointIdentifier, 3>> triangles;
  MeshType::CellIdentifier                              expectedId = 0;
  for (auto it = mesh->GetCells()->Begin(); it != mesh->GetCells()->End(); ++it, ++expectedId)
  {
    EXPECT_EQ(it.Index(), expectedId) << "cell identifiers run from 0";
    const MeshType::CellType * cell = it.Value();
    EXPECT_EQ(cell->GetType(), itk::CellGeometryEnum::TRIANGLE_CELL);
    const auto * ids = cell->GetPointIds();
    triangles.push_back({ { ids[0], ids[1], ids[2] } });
  }
  return triangles;
}
} // namespace

TEST(RindavoPolyDataToMesh, PointsKeepTheirIdentifiersRoundedToFloat)
{
  vtkSmartPointer<vtkPolyData> polyData = MakePolyData(0);
  // The values make float rounding visible: 1/3 and 123456.789 lose digits, while -1e-9 and 2e30
  // lie far from 1 but still inside the float range.
  const double                 coordinates[2][3] = { { 0.1, -1e-9, 123456.789 }, { 1.0 / 3.0, 2e30, -7.25 } };
  for (const auto & c : coordinates)
    polyData->GetPoints()->InsertNextPoint(c);
  vtkPolyDataToitkMesh converter;
  converter.SetInput(polyData);
  MeshType * mesh = converter.GetOutput();
  ASSERT_EQ(mesh->GetNumberOfPoints(), 2u);
  EXPECT_EQ(mesh->GetNumberOfCells(), 0u) << "points without cells give no cells";
  // Each coordinate must equal the double cast to float, so the converter rounds once and keeps
  // point p under identifier p.
  for (MeshType::PointIdentifier id = 0; id < 2; ++id)
    for (unsigned axis = 0; axis < 3; ++axis)
      EXPECT_EQ(mesh->GetPoint(id)[axis], static_cast<float>(coordinates[id][axis]));
}

TEST(RindavoPolyDataToMesh, StripsThenTrianglePolygonsOtherCellsDropped)
{
  vtkSmartPointer<vtkPolyData> polyData = MakePolyData(8);
  vtkNew<vtkCellArray>         strips, polys, lines, verts;
  // Strips are converted first. 0-1-2-3-4 gives (0,1,2), (1,2,3) and (2,3,4) in the order shown,
  // without flipping every second triangle. The two-point strip gives nothing, and 7-6-5 gives one
  // triangle.
  AddCells(strips, { { 0, 1, 2, 3, 4 }, { 5, 6 }, { 7, 6, 5 } });
  // Only polygons with exactly three points come through: the quad and the two-point polygon
  // vanish, and so do the line and the vertex.
  AddCells(polys, { { 0, 1, 2, 3 }, { 4, 5, 6 }, { 1, 2 }, { 7, 0, 3 } });
  AddCells(lines, { { 0, 1 } });
  AddCells(verts, { { 2 } });
  polyData->SetStrips(strips);
  polyData->SetPolys(polys);
  polyData->SetLines(lines);
  polyData->SetVerts(verts);

  vtkPolyDataToitkMesh converter;
  converter.SetInput(polyData);
  using T = std::array<MeshType::PointIdentifier, 3>;
  EXPECT_EQ(Triangles(converter.GetOutput()),
            (std::vector<T>{ { 0, 1, 2 }, { 1, 2, 3 }, { 2, 3, 4 }, { 7, 6, 5 }, { 4, 5, 6 }, { 7, 0, 3 } }));
}

// The converter holds a reference of its own: neither side frees what the
// other still uses, whichever goes first.
TEST(RindavoPolyDataToMesh, ConverterAndCallerShareThePolyDataAndTheMesh)
{
  vtkSmartPointer<vtkPolyData> polyData = MakePolyData(3);
  MeshType::Pointer            mesh;
  {
    vtkPolyDataToitkMesh converter;
    converter.SetInput(polyData);
    // SetInput adds one reference, so the count is 2 while the converter lives and 1 again once it
    // leaves scope; the mesh, held by the smart pointer, outlives the converter.
    EXPECT_EQ(polyData->GetReferenceCount(), 2);
    mesh = converter.GetOutput();
  }
  EXPECT_EQ(polyData->GetReferenceCount(), 1);
  EXPECT_EQ(polyData->GetNumberOfPoints(), 3);
  EXPECT_EQ(mesh->GetNumberOfPoints(), 3u);

  auto converter = std::make_unique<vtkPolyDataToitkMesh>();
  {
    vtkSmartPointer<vtkPolyData> shortLived = MakePolyData(4);
    // The caller's smart pointer dies at the closing brace, and the converter's own reference
    // keeps the four points alive for GetOutput.
    converter->SetInput(shortLived);
  }
  EXPECT_EQ(converter->GetOutput()->GetNumberOfPoints(), 4u);
  // Destroying the converter drops that last reference.
  converter.reset();
}

// Origin, spacing and direction travel: positions in the visualisation
// library are the image library's physical points. The voxels are shared.
TEST(RindavoImageToVTKImage, SharesTheVoxelsWithOriginSpacingAndDirection)
{
  using ImageType = itk::Image<float, 3>;
  auto                  image = ImageType::New();
  ImageType::RegionType region;
  region.SetSize({ { 4, 3, 2 } });
  image->SetRegions(region);
  image->Allocate();
  // Voxel (i, j, k) holds its buffer offset i + 4 (j + 3 k), so (3, 1, 1) holds 3 + 4 × 4 = 19.
  for (unsigned i = 0; i < 24; ++i)
    image->GetBufferPointer()[i] = float(i);
  // Spacing (0.9, 1.25, 2), origin (-31.5, 12.25, 101) and an oblique direction.
  fixtures::SetGeometry(image, fixtures::ObliqueGeometry());

  vtkSmartPointer<vtkImageData> volume = ImageToVTKImage(image);
  int                           dimensions[3];
  volume->GetDimensions(dimensions);
  EXPECT_EQ(dimensions[0], 4);
  EXPECT_EQ(dimensions[1], 3);
  EXPECT_EQ(dimensions[2], 2);
  // The scalar array points at the image library's own buffer, so no voxel was copied.
  EXPECT_EQ(volume->GetPointData()->GetScalars()->GetVoidPointer(0), image->GetBufferPointer());
  double position[3];
  // The visualisation library's position of point (3, 1, 1) must equal the image library's
  // physical point to within 1e-12, which needs origin, spacing and direction all carried over.
  volume->GetPoint(volume->ComputePointId(std::array<int, 3>{ { 3, 1, 1 } }.data()), position);
  ImageType::PointType physical;
  image->TransformIndexToPhysicalPoint({ { 3, 1, 1 } }, physical);
  for (unsigned a = 0; a < 3; ++a)
    EXPECT_NEAR(position[a], physical[a], 1e-12) << a;
  EXPECT_EQ(volume->GetScalarComponentAsFloat(3, 1, 1, 0), float(3 + 4 * (1 + 3 * 1)));
}
