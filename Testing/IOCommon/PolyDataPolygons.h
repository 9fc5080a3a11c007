// The polygons of a polydata as lists of point ids, in cell order, for tests
// that compare a read mesh with the faces written.
#ifndef PolyDataPolygons_h
#define PolyDataPolygons_h

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <vector>

inline std::vector<std::vector<vtkIdType>>
PolygonsOf(vtkPolyData * mesh)
{
  std::vector<std::vector<vtkIdType>> polygons;
  vtkCellArray *                      cells = mesh->GetPolys();
  cells->InitTraversal();
  vtkIdType         n = 0;
  const vtkIdType * ids = nullptr;
  while (cells->GetNextCell(n, ids))
  {
    polygons.emplace_back(ids, ids + n);
  }
  return polygons;
}

#endif
