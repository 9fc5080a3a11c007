/*
 * Converts an ITK mesh into vtkPolyData as soon as SetInput is called, copying the points in the
 * container's order and sending each surface cell to VTK's polygons, vertices or lines. Point
 * identifiers are mapped to their ranks, so a mesh with gaps in its identifiers converts too. A
 * volume or quadratic cell, or a cell that names a missing point, makes Refuse empty the output
 * and record a reason for GetErrorText; each conversion first clears that text.
 */
#include "itkMeshTovtkPolyData.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{
// The MetaIO name of a cell type that is not a surface cell.
const char *
GetVolumeCellName(itk::CellGeometryEnum type)
{
  // Reached only for cells the conversion refuses; any type not named here is reported as
  // "volume".
  switch (type)
  {
    case itk::CellGeometryEnum::TETRAHEDRON_CELL:
      return "TET";
    case itk::CellGeometryEnum::HEXAHEDRON_CELL:
      return "HEX";
    case itk::CellGeometryEnum::QUADRATIC_EDGE_CELL:
      return "QED";
    case itk::CellGeometryEnum::QUADRATIC_TRIANGLE_CELL:
      return "QTR";
    default:
      return "volume";
  }
}
} // namespace

itkMeshTovtkPolyData::itkMeshTovtkPolyData()
  : m_itkTriangleMesh(TriangleMeshType::New())
  , m_Points(vtkSmartPointer<vtkPoints>::New())
  , m_PolyData(vtkSmartPointer<vtkPolyData>::New())
  , m_Polys(vtkSmartPointer<vtkCellArray>::New())
{
}

itkMeshTovtkPolyData::~itkMeshTovtkPolyData() = default;

void
itkMeshTovtkPolyData::SetInput(TriangleMeshType::Pointer mesh)
{
  m_itkTriangleMesh = mesh;
  // Converting here means GetOutput and GetErrorText describe the mesh as it was when set; the
  // points are copied, so later changes to the mesh are not seen.
  this->ConvertitkTovtk();
}

vtkPolyData *
itkMeshTovtkPolyData::GetOutput()
{
  return m_PolyData;
}

void
itkMeshTovtkPolyData::ConvertitkTovtk()
{
  using PointIdentifier = TriangleMeshType::PointIdentifier;
  m_PolyData->Initialize();
  m_ErrorText.clear();
  // New arrays on each run leave the previous output's arrays as they were.
  m_Points = vtkSmartPointer<vtkPoints>::New();
  m_Polys = vtkSmartPointer<vtkCellArray>::New();

  const TriangleMeshType::PointsContainer * meshPoints = m_itkTriangleMesh ? m_itkTriangleMesh->GetPoints() : nullptr;
  const vtkIdType numberOfPoints = meshPoints ? static_cast<vtkIdType>(meshPoints->Size()) : 0;
  // A null mesh, or one without points, prints a message and leaves an empty output with no error
  // text.
  if (numberOfPoints == 0)
  {
    std::cout << "Aborting: No Points in GRID" << std::endl;
    return;
  }

  // The container walks its identifiers in ascending order; identifiers[k]
  // is the identifier of point k.
  std::vector<PointIdentifier> identifiers;
  identifiers.reserve(static_cast<std::size_t>(numberOfPoints));
  m_Points->SetNumberOfPoints(numberOfPoints);
  // The rank is the VTK point id of the point being copied.
  vtkIdType rank = 0;
  for (auto it = meshPoints->Begin(); it != meshPoints->End(); ++it, ++rank)
  {
    const auto & p = it.Value();
    m_Points->SetPoint(rank, p[0], p[1], p[2]);
    identifiers.push_back(it.Index());
  }
  auto rankOf = [&identifiers](PointIdentifier id, vtkIdType & pointRank)
  {
    // When the identifiers are dense, id sits at index id and is its own rank, e.g. ids 0..9 map
    // straight through. Otherwise a binary search runs: with ids {2,5,9}, id 5 gives rank 1, and
    // id 1 fails both the quick check and the search.
    if (id < identifiers.size() && identifiers[id] == id)
    {
      pointRank = static_cast<vtkIdType>(id);
      return true;
    }
    const auto found = std::lower_bound(identifiers.begin(), identifiers.end(), id);
    if (found == identifiers.end() || *found != id)
    {
      return false;
    }
    pointRank = static_cast<vtkIdType>(found - identifiers.begin());
    return true;
  };

  // Surface cells become what they are in VTK: triangles, quadrilaterals and
  // polygons its polygons, vertices and lines its vertices and lines, as
  // VTK's reader makes them of a legacy file. Volume and quadratic cells have
  // no place in a surface: the mesh is refused, not read in part.
  auto                                     verts = vtkSmartPointer<vtkCellArray>::New();
  auto                                     lines = vtkSmartPointer<vtkCellArray>::New();
  // The mesh is not null here, because a null mesh has no points and already returned.
  const TriangleMeshType::CellsContainer * cells = m_itkTriangleMesh->GetCells();
  if (cells)
  {
    std::vector<vtkIdType> corners;
    for (auto it = cells->Begin(); it != cells->End(); ++it)
    {
      const TriangleMeshType::CellType * cell = it.Value();
      vtkCellArray *                     target = nullptr;
      switch (cell->GetType())
      {
        case itk::CellGeometryEnum::TRIANGLE_CELL:
        case itk::CellGeometryEnum::QUADRILATERAL_CELL:
        case itk::CellGeometryEnum::POLYGON_CELL:
          target = m_Polys;
          break;
        case itk::CellGeometryEnum::VERTEX_CELL:
          target = verts;
          break;
        case itk::CellGeometryEnum::LINE_CELL:
          target = lines;
          break;
        default:
          // Refuse returns void, so returning its call ends the conversion right after the output
          // is emptied.
          return this->Refuse("cell " + std::to_string(it.Index()) + " is a " + GetVolumeCellName(cell->GetType()) +
                              " cell; only surface cells are read (VRT, LNE, TRI, QAD and PLY)");
      }
      corners.clear();
      for (auto id = cell->PointIdsBegin(); id != cell->PointIdsEnd(); ++id)
      {
        vtkIdType pointRank = 0;
        if (!rankOf(*id, pointRank))
        {
          return this->Refuse("cell " + std::to_string(it.Index()) + " names point " + std::to_string(*id) +
                              ", which the mesh does not have");
        }
        corners.push_back(pointRank);
      }
      // Each cell carries its own corner count, so triangles, quadrilaterals and larger polygons
      // share one polygon array.
      target->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
    }
  }
  m_PolyData->SetPoints(m_Points);
  // The vertex and line arrays are set only when they hold cells; the polygon array is always set,
  // even when it is empty.
  if (verts->GetNumberOfCells() > 0)
  {
    m_PolyData->SetVerts(verts);
  }
  if (lines->GetNumberOfCells() > 0)
  {
    m_PolyData->SetLines(lines);
  }
  m_PolyData->SetPolys(m_Polys);
}

// Cells already gathered are dropped with the old arrays; the new ones are not attached, so the
// output has neither points nor cells.
void
itkMeshTovtkPolyData::Refuse(const std::string & reason)
{
  m_ErrorText = reason;
  m_Points = vtkSmartPointer<vtkPoints>::New();
  m_Polys = vtkSmartPointer<vtkCellArray>::New();
  m_PolyData->Initialize();
}

const std::string &
itkMeshTovtkPolyData::GetErrorText() const
{
  // Empty after a successful conversion, and also after a mesh with no points.
  return m_ErrorText;
}
