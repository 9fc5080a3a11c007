// Copies the points and the surface cells of an ITK mesh (double
// coordinates, dynamic mesh traits: what the MetaIO mesh reader gives) into a
// vtkPolyData.
//
// Points become float points numbered by their rank in ascending point
// identifier order; cell corners name the same points through that numbering
// (identical to the identifiers when they run from 0 to n-1, as the suite's
// MetaIO reading requires). Triangles, quadrilaterals and polygons become
// polygons with all their corners, vertex and line cells vertices and lines,
// each in ascending cell identifier order. A mesh without points prints
// "Aborting: No Points in GRID" on standard output and leaves the output
// empty. A volume or quadratic cell, or a cell that names a point the mesh
// does not have, leaves the output empty with the reason in GetErrorText;
// nothing is printed then.
#ifndef itkMeshTovtkPolyData_h
#define itkMeshTovtkPolyData_h

#include "itkDefaultDynamicMeshTraits.h"
#include "itkMesh.h"

#include <vtkSmartPointer.h>

#include <string>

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

  /** Why the last conversion left the output empty; empty when it did not,
   * or when the mesh had no points. */
  const std::string &
  GetErrorText() const;

private:
  void
  Refuse(const std::string & reason);

  TriangleMeshType::Pointer     m_itkTriangleMesh;
  vtkSmartPointer<vtkPoints>    m_Points;
  vtkSmartPointer<vtkPolyData>  m_PolyData;
  vtkSmartPointer<vtkCellArray> m_Polys;
  std::string                   m_ErrorText;
};

#endif
