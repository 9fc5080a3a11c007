// Reads a surface mesh or a per-vertex attribute file chosen by the file
// name's extension (compared with case):
//
//   ".vtk"                                   legacy VTK polydata (ReadLegacySurfaceFile)
//   ".meta"                                  MetaIO mesh (ITK's MetaMeshConverter, itkMeshTovtkPolyData)
//   ".white" ".inflated" ".orig" ".pial" ".nofix"   FreeSurfer surface (vtkFSSurfaceReader)
//   ".txt"                                   attribute text file (PellaroAttributeIO)
//   ".sulc" ".curv" ".area" ".thickness"     FreeSurfer scalars (vtkFSSurfaceScalarReader)
//
// Create a MeshIO, call Read with the file name, test the result (false: the
// extension is unknown), then take GetMesh or GetAttributes.
//
// Ownership: MeshIO holds a reference to the mesh and the array it read last;
// they stay valid until the next read of the same kind (mesh or attributes) or
// the MeshIO's destruction. A caller that keeps one takes a reference of its
// own (vtkSmartPointer) or copies it (DeepCopy); it never Deletes what MeshIO
// hands out.
#ifndef MeshIO_h
#define MeshIO_h

#include <vtkSmartPointer.h>

#include <string>

class vtkFloatArray;
class vtkPolyData;

class MeshIO
{
public:
  MeshIO();
  ~MeshIO();
  MeshIO(const MeshIO &) = delete;
  MeshIO &
  operator=(const MeshIO &) = delete;

  /** ProcessFileName, then ReadMesh; when the extension is not a mesh
   * extension, ReadAttributes. True when either knew the extension, whether
   * or not the file could be read: a file that is missing or damaged leaves
   * an empty mesh (or array) and the reader in charge reports it. */
  bool
  Read(const std::string & fileName);

  /** Reads the current file as a mesh; false, with nothing read, when its
   * extension is not a mesh extension. A file that cannot be read is
   * reported in one line on standard error, "Error: cannot read mesh file
   * "<name>": <reason>", and read as empty: a legacy VTK file that fails its
   * structure check (LegacyPolyDataCheck.h) or that VTK's reader reports on,
   * a MetaIO file that fails its check (MetaIOMeshCheck.h: damaged, point
   * identifiers other than 0 to N-1) or holds volume cells or cells that
   * name points it does not have (itkMeshTovtkPolyData.h), a FreeSurfer
   * surface its reader refuses (a coordinate that is not a finite number
   * included). */
  bool
  ReadMesh();

  /** Reads the current file as attributes (ReadAttributeArray); false when
   * its extension is not an attribute extension. A file that cannot be read
   * is reported in one line on standard error, "Error: cannot read attribute
   * file "<name>": <reason>", and read as an empty array. */
  bool
  ReadAttributes();

  /** ProcessFileName; when the extension is ".txt", writes the array as an
   * attribute text file. Any other extension writes nothing. */
  void
  WriteAttributes(vtkFloatArray * attributes, const std::string & fileName);

  /** Stores the name and its extension: the text from the name's last '.' to
   * its end, empty when the name has no '.' or only one at its start. The
   * whole name counts, so "run.1/mesh" has the extension ".1/mesh". */
  void
  ProcessFileName(const std::string & fileName);

  /** The mesh read last; an empty polydata before any mesh read, never null. */
  vtkPolyData *
  GetMesh();

  /** The attribute array read last; null before any attribute read. */
  vtkFloatArray *
  GetAttributes();

private:
  std::string                    m_fileExtension;
  std::string                    m_fileName;
  vtkSmartPointer<vtkFloatArray> m_attributes;
  vtkSmartPointer<vtkPolyData>   m_mesh;
};

/** One value per vertex from an attribute text file, or from a FreeSurfer
 * scalar file when freeSurferScalars is set, in a new array. Null, with the
 * reader's reason, when the file cannot be read: damaged, or holding a value
 * that is not a finite number (nan, inf, or beyond float's range such as
 * 1e39). Prints nothing. */
vtkSmartPointer<vtkFloatArray>
ReadAttributeArray(const std::string & fileName, bool freeSurferScalars, std::string & reason);

#endif
