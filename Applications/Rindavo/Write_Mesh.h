// The settings and the steps of one Rindavo run: obtain a mesh (extracted
// from a label image by marching cubes, or read from a MetaIO or legacy VTK
// file), extend the thickness map outward, sample it by linear interpolation
// at every vertex and write the values as an attribute text file.
//
// Every step returns false after it has printed why it failed; the run then
// ends with status 1.
#ifndef Write_Mesh_h
#define Write_Mesh_h

#include "RindavoMesh.h"

#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;
namespace suite
{
class OutputFile;
}

class Write_Mesh
{
public:
  using MeshType = RindavoMeshType;

  Write_Mesh();
  ~Write_Mesh();
  Write_Mesh(const Write_Mesh &) = delete;
  Write_Mesh &
  operator=(const Write_Mesh &) = delete;

  /** The label image (-i) or the mesh file (-m); the text is not copied. */
  void
  Set_FileName(const char * name)
  {
    m_FileName = name;
  }
  const char *
  Get_FileName() const
  {
    return m_FileName;
  }
  /** The thickness image, also the base of the output names; not copied. */
  void
  Set_AttrFileName(const char * name)
  {
    m_AttrFileName = name;
  }
  const char *
  Get_AttrFileName() const
  {
    return m_AttrFileName;
  }

  /** The text's leading decimal number (0 when it has none) becomes the
   * variance of the label image's Gaussian. */
  void
  Set_VarianceI(const char * text);
  /** The label image's variance follows the spacing rule (1.5 x S). */
  void
  Bool_VarianceI()
  {
    m_VarI = false;
  }
  double
  Get_VarianceI() const
  {
    return m_VarianceI;
  }
  /** The same for the thickness Gaussian (default rule 0.3 x S). */
  void
  Set_VarianceT(const char * text);
  void
  Bool_VarianceT()
  {
    m_VarT = false;
  }
  double
  Get_VarianceT() const
  {
    return m_VarianceT;
  }
  void
  SaveSmoothOn(bool on)
  {
    m_IsSaveSmoothOn = on;
  }
  bool
  IsSaveSmoothOn() const
  {
    return m_IsSaveSmoothOn;
  }
  /** Each text's leading decimal integer (0 when it has none) becomes the
   * factor of x, y and z of the vertex coordinates before sampling. */
  void
  Set_SignVector(const char * x, const char * y, const char * z);

  /** Mesh from the label image: read as float, binarise (above 0: 255, else
   * 0), Gaussian smoothing, marching cubes at 128 in the image's physical
   * space (origin + direction x (index x spacing), the space in which the
   * thickness is sampled), surface written next to the labels (put in place
   * by writeAttr, with the attribute file). */
  bool
  generateMesh();
  /** Mesh from a MetaIO mesh file; point identifiers must be 0 to N-1. */
  bool
  readMetaFile();
  /** Polydata from a legacy VTK file (its structure checked first), then
   * convertVTKToMeta. */
  bool
  readVTKFile();
  bool
  convertVTKToMeta();
  /** Reads the thickness image, extends it (ThicknessSmoother), optionally
   * saves it (put in place by writeAttr), and samples it at every mesh
   * vertex. A map with a voxel that is
   * no finite float, or whose extension leaves the float range, is refused
   * with a message naming it. */
  bool
  generateMeshAttr();
  /** Writes the sampled values, then puts the surface and the smoothed map
   * written before under their names: a run that fails at any step leaves
   * none of its outputs, and the earlier files under their names. */
  bool
  writeAttr();

  MeshType *
  GetInputMesh()
  {
    return m_inputMesh;
  }
  const std::vector<float> &
  GetThickness() const
  {
    return thick;
  }

private:
  // The mesh is refused when it has no vertices: there is nothing to sample.
  bool
  SetInputMesh(MeshType * mesh, const std::string & source);

  const char *                 m_FileName = nullptr;
  const char *                 m_AttrFileName = nullptr;
  double                       m_VarianceI = 0.0;
  bool                         m_VarI = false;
  double                       m_VarianceT = 0.0;
  bool                         m_VarT = false;
  bool                         m_IsSaveSmoothOn = false;
  std::vector<float>           thick;
  std::array<int, 3>           m_SignVector{ { 1, 1, 1 } };
  MeshType::Pointer            m_inputMesh;
  vtkSmartPointer<vtkPolyData> m_polydata;
  // Written, not yet under their names.
  std::unique_ptr<suite::OutputFile> m_SurfaceFile;
  std::unique_ptr<suite::OutputFile> m_SmoothFile;
};

/** The leading decimal number of a text (strtod), 0 when there is none. */
double
ReadLeadingNumber(const char * text);
/** The leading decimal integer of a text, 0 when there is none; values beyond
 * the int range are clamped to it. */
int
ReadLeadingInteger(const char * text);
/** Whether ReadLeadingNumber and ReadLeadingInteger find a number at the
 * start of the text (after blanks), rather than reading none as 0. */
bool
BeginsWithNumber(const char * text);
bool
BeginsWithInteger(const char * text);

#endif
