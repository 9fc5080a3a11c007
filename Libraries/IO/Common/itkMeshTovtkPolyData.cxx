#include "itkMeshTovtkPolyData.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <iostream>
#include <vector>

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
  m_Points = vtkSmartPointer<vtkPoints>::New();
  m_Polys = vtkSmartPointer<vtkCellArray>::New();

  const TriangleMeshType::PointsContainer * meshPoints = m_itkTriangleMesh ? m_itkTriangleMesh->GetPoints() : nullptr;
  const vtkIdType numberOfPoints = meshPoints ? static_cast<vtkIdType>(meshPoints->Size()) : 0;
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
  vtkIdType rank = 0;
  for (auto it = meshPoints->Begin(); it != meshPoints->End(); ++it, ++rank)
  {
    const auto & p = it.Value();
    m_Points->SetPoint(rank, p[0], p[1], p[2]);
    identifiers.push_back(it.Index());
  }
  auto rankOf = [&identifiers](PointIdentifier id, vtkIdType & pointRank)
  {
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

  const TriangleMeshType::CellsContainer * cells = m_itkTriangleMesh->GetCells();
  if (cells)
  {
    for (auto it = cells->Begin(); it != cells->End(); ++it)
    {
      const TriangleMeshType::CellType * cell = it.Value();
      switch (cell->GetType())
      {
        case itk::CellGeometryEnum::TRIANGLE_CELL:
        {
          vtkIdType               corners[3];
          const PointIdentifier * ids = cell->GetPointIds();
          for (int c = 0; c < 3; ++c)
          {
            if (!rankOf(ids[c], corners[c]))
            {
              std::cerr << "Aborting: triangle " << it.Index() << " names point " << ids[c]
                        << ", which the mesh does not have" << std::endl;
              m_Points = vtkSmartPointer<vtkPoints>::New();
              m_Polys = vtkSmartPointer<vtkCellArray>::New();
              return;
            }
          }
          m_Polys->InsertNextCell(3, corners);
          break;
        }
        case itk::CellGeometryEnum::VERTEX_CELL:
        case itk::CellGeometryEnum::LINE_CELL:
        case itk::CellGeometryEnum::POLYGON_CELL:
          break;
        default:
          std::cout << "something ";
          break;
      }
    }
  }
  m_PolyData->SetPoints(m_Points);
  m_PolyData->SetPolys(m_Polys);
}
