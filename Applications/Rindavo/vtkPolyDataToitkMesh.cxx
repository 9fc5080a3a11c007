/*
 * Fills the converter's mesh from the polydata it holds. SetInput stores a reference and calls
 * ConvertvtkToitk at once, which rebuilds the point and cell containers from scratch, so GetOutput
 * returns the mesh of the latest input.
 */
#include "vtkPolyDataToitkMesh.h"

#include "itkTriangleCell.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace
{
using MeshType = vtkPolyDataToitkMesh::MeshType;
using TriangleType = itk::TriangleCell<MeshType::CellType>;
} // namespace

// Both members start as empty objects, so GetOutput before any SetInput returns an empty mesh.
vtkPolyDataToitkMesh::vtkPolyDataToitkMesh()
  : m_itkMesh(MeshType::New())
  , m_PolyData(vtkSmartPointer<vtkPolyData>::New())
{
}

vtkPolyDataToitkMesh::~vtkPolyDataToitkMesh() = default;

void
vtkPolyDataToitkMesh::SetInput(vtkPolyData * polyData)
{
  m_PolyData = polyData;
  ConvertvtkToitk();
}

vtkPolyDataToitkMesh::MeshType *
vtkPolyDataToitkMesh::GetOutput()
{
  return m_itkMesh;
}

void
vtkPolyDataToitkMesh::ConvertvtkToitk()
{
  // Fresh containers replace any from an earlier conversion, so converting twice does not
  // accumulate points or cells.
  m_itkMesh->Initialize();
  auto points = MeshType::PointsContainer::New();
  auto cells = MeshType::CellsContainer::New();
  m_itkMesh->SetPoints(points);
  m_itkMesh->SetCells(cells);
  // A null polydata leaves the mesh empty instead of failing.
  if (!m_PolyData)
  {
    return;
  }

  // Identifiers are added in increasing order, each at the end of the map.
  auto &          pointMap = points->CastToSTLContainer();
  const vtkIdType numberOfPoints = m_PolyData->GetNumberOfPoints();
  for (vtkIdType id = 0; id < numberOfPoints; ++id)
  {
    double              position[3];
    MeshType::PointType point;
    m_PolyData->GetPoint(id, position);
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      // Coordinates are narrowed from double to float, the mesh's point type.
      point[axis] = static_cast<float>(position[axis]);
    }
    pointMap.emplace_hint(pointMap.end(), static_cast<MeshType::PointIdentifier>(id), point);
  }

  auto &                   cellMap = cells->CastToSTLContainer();
  MeshType::CellIdentifier cellId = 0;
  auto                     addTriangle = [&cellMap, &cellId](vtkIdType a, vtkIdType b, vtkIdType c)
  {
    MeshType::CellAutoPointer cell;
    // The cell is built under an auto pointer and then released into the container, which holds
    // the raw pointer from then on.
    cell.TakeOwnership(new TriangleType);
    cell->SetPointId(0, static_cast<MeshType::PointIdentifier>(a));
    cell->SetPointId(1, static_cast<MeshType::PointIdentifier>(b));
    cell->SetPointId(2, static_cast<MeshType::PointIdentifier>(c));
    // The mesh deletes its cells one by one when it goes.
    cellMap.emplace_hint(cellMap.end(), cellId++, cell.ReleaseOwnership());
  };

  vtkIdType         size = 0;
  const vtkIdType * ids = nullptr;
  if (vtkCellArray * strips = m_PolyData->GetStrips())
  {
    auto strip = vtk::TakeSmartPointer(strips->NewIterator());
    for (strip->GoToFirstCell(); !strip->IsDoneWithTraversal(); strip->GoToNextCell())
    {
      strip->GetCurrentCell(size, ids);
      // A strip of 5 points gives (0,1,2), (1,2,3) and (2,3,4); a strip of fewer than 3 points
      // gives none.
      for (vtkIdType t = 0; t + 2 < size; ++t)
      {
        addTriangle(ids[t], ids[t + 1], ids[t + 2]);
      }
    }
  }
  if (vtkCellArray * polys = m_PolyData->GetPolys())
  {
    auto polygon = vtk::TakeSmartPointer(polys->NewIterator());
    for (polygon->GoToFirstCell(); !polygon->IsDoneWithTraversal(); polygon->GoToNextCell())
    {
      polygon->GetCurrentCell(size, ids);
      // Only triangles pass; a quad or any larger polygon is skipped, not split.
      if (size == 3)
      {
        addTriangle(ids[0], ids[1], ids[2]);
      }
    }
  }
}
