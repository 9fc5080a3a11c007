// Turns a vtkPolyData surface into the image library's triangle mesh: every
// point under its own identifier, coordinates rounded to float; every
// triangle strip of k points into k - 2 triangles (p0 p1 p2, p1 p2 p3, ...,
// the order within a window not alternated), then every polygon of exactly
// three points into one triangle; other polygons, vertices, lines and all
// point and cell data are dropped. Cell identifiers run from 0, strips first.
#ifndef vtkPolyDataToitkMesh_h
#define vtkPolyDataToitkMesh_h

#include "RindavoMesh.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

class vtkPolyDataToitkMesh
{
public:
  using MeshType = RindavoMeshType;

  vtkPolyDataToitkMesh();
  virtual ~vtkPolyDataToitkMesh();
  vtkPolyDataToitkMesh(const vtkPolyDataToitkMesh &) = delete;
  vtkPolyDataToitkMesh &
  operator=(const vtkPolyDataToitkMesh &) = delete;

  /** Takes a reference to the polydata and converts it at once into the
   * converter's mesh, which is emptied first. */
  void
  SetInput(vtkPolyData * polyData);

  /** The mesh; the converter keeps its own reference. */
  MeshType *
  GetOutput();

  void
  ConvertvtkToitk();

private:
  MeshType::Pointer            m_itkMesh;
  vtkSmartPointer<vtkPolyData> m_PolyData;
};

#endif
