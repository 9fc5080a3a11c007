// Copies the points and the triangles of an ITK triangle mesh (double
// coordinates, dynamic mesh traits: what the MetaIO mesh reader gives) into a
// vtkPolyData.
//
// Points become float points numbered by their rank in ascending point
// identifier order; triangle corners name the same points through that
// numbering (identical to the identifiers when they run from 0 to n-1, as in
// the files the suite writes). Vertex, line and polygon cells are passed over;
// any other kind of cell prints "something " on standard output and is passed
// over. A mesh without points prints "Aborting: No Points in GRID" on standard
// output; a triangle that names a point the mesh does not have is reported on
// standard error. Both leave the output empty.
#ifndef itkMeshTovtkPolyData_h
#define itkMeshTovtkPolyData_h

#include "itkDefaultDynamicMeshTraits.h"
#include "itkMesh.h"

#include <vtkSmartPointer.h>

class vtkCellArray;
class vtkPoints;
class vtkPolyData;

class itkMeshTovtkPolyData
{
public:
  using TriangleMeshTraits = itk::DefaultDynamicMeshTraits<double, 3, 3, double, double>;
  using TriangleMeshType = itk::Mesh<double, 3, TriangleMeshTraits>;

  itkMeshTovtkPolyData();
  virtual ~itkMeshTovtkPolyData();
  itkMeshTovtkPolyData(const itkMeshTovtkPolyData &) = delete;
  itkMeshTovtkPolyData &
  operator=(const itkMeshTovtkPolyData &) = delete;

  /** Holds the mesh (in place of the one held before) and converts it at
   * once. */
  void
  SetInput(TriangleMeshType::Pointer mesh);

  /** The converted mesh; it lives as long as this object unless the caller
   * takes a reference to it. */
  vtkPolyData *
  GetOutput();

  /** Fills the output from the held mesh. */
  void
  ConvertitkTovtk();

private:
  TriangleMeshType::Pointer     m_itkTriangleMesh;
  vtkSmartPointer<vtkPoints>    m_Points;
  vtkSmartPointer<vtkPolyData>  m_PolyData;
  vtkSmartPointer<vtkCellArray> m_Polys;
};

#endif
