/*
 * MeshIO chooses a reader from the file name's extension: Read stores the name and extension with
 * ProcessFileName, tries ReadMesh, and only when ReadMesh does not know the extension tries
 * ReadAttributes. Each mesh reader (legacy VTK, FreeSurfer surface, MetaIO) either gives a
 * polydata or prints one error line and leaves an empty one, so m_mesh is never null after a read.
 * Attribute reads go through the free function ReadAttributeArray and leave an empty float array
 * on failure. ProcessFileName must run before ReadMesh or ReadAttributes, since both work only
 * from the stored name and extension.
 */
#include "MeshIO.h"

#include "LegacyPolyDataInput.h"
#include "MeshSurfaceRules.h"
#include "MetaIOMeshInput.h"
#include "PellaroAttributeIO.h"
#include "VtkConsole.h"
#include "itkMeshTovtkPolyData.h"
#include "vtkFSSurfaceReader.h"
#include "vtkFSSurfaceScalarReader.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <iostream>

namespace
{

// Exact, case-sensitive comparison, so ".VTK" matches nothing; an empty list gives false.
bool
IsOneOf(const std::string & extension, std::initializer_list<const char *> extensions)
{
  for (const char * e : extensions)
  {
    if (extension == e)
    {
      return true;
    }
  }
  return false;
}

bool
IsFreeSurferSurfaceExtension(const std::string & extension)
{
  return IsOneOf(extension, { ".white", ".inflated", ".orig", ".pial", ".nofix" });
}

bool
IsFreeSurferScalarExtension(const std::string & extension)
{
  return IsOneOf(extension, { ".sulc", ".curv", ".area", ".thickness" });
}

// The one line every mesh reader's failure prints, whatever the format.
void
ReportMeshNotRead(const std::string & fileName, const std::string & reason)
{
  std::cerr << "Error: cannot read mesh file \"" << fileName << "\": " << reason << std::endl;
}

// The mesh of a MetaIO mesh file, or an empty polydata after a message when
// it cannot be read.
vtkSmartPointer<vtkPolyData>
ReadMetaIOMesh(const std::string & fileName)
{
  using MeshType = itkMeshTovtkPolyData::TriangleMeshType;
  std::string             reason;
  // A null mesh means the MetaIO read or its check failed, and reason then holds why.
  const MeshType::Pointer mesh = ReadMetaIOMeshFile<MeshType>(fileName, reason);
  if (!mesh)
  {
    ReportMeshNotRead(fileName, reason);
    return vtkSmartPointer<vtkPolyData>::New();
  }
  itkMeshTovtkPolyData converter;
  converter.SetInput(mesh);
  // A non-empty error text (volume cells, cells naming absent points) is printed, and the
  // converter's output is still returned after it.
  if (!converter.GetErrorText().empty())
  {
    ReportMeshNotRead(fileName, converter.GetErrorText());
  }
  return converter.GetOutput();
}

// The surface of a FreeSurfer surface file, or an empty polydata after a
// message when it cannot be read or holds no surface (MissingSurfaceReason,
// as for every format); the reader's own reason is shown in the line every
// format's failure gives.
vtkSmartPointer<vtkPolyData>
ReadFreeSurferSurface(const std::string & fileName)
{
  auto                      reader = vtkSmartPointer<vtkFSSurfaceReader>::New();
  // The observer gathers the errors the reader raises during Update; any message at all counts as
  // failure.
  vtkNew<vtkErrorCollector> errors;
  reader->AddObserver(vtkCommand::ErrorEvent, errors);
  reader->SetFileName(fileName.c_str());
  reader->Update();
  if (!errors->Messages.empty())
  {
    ReportMeshNotRead(fileName, GetVtkErrorText(errors->Messages));
    return vtkSmartPointer<vtkPolyData>::New();
  }
  vtkPolyData *     surface = reader->GetOutput();
  // Zero points gives "no vertices"; points with zero polygons gives "no triangles"; only
  // GetNumberOfPolys is counted here.
  const std::string noSurface = MissingSurfaceReason(surface->GetNumberOfPoints(), surface->GetNumberOfPolys());
  if (!noSurface.empty())
  {
    ReportMeshNotRead(fileName, noSurface);
    return vtkSmartPointer<vtkPolyData>::New();
  }
  // The returned smart pointer takes its own reference, so the surface outlives the reader
  // released on return.
  return surface;
}

} // namespace

MeshIO::MeshIO()
  : m_mesh(vtkSmartPointer<vtkPolyData>::New())
{
}

MeshIO::~MeshIO() = default;

void
MeshIO::ProcessFileName(const std::string & fileName)
{
  m_fileName = fileName;
  const std::string::size_type dot = fileName.rfind('.');
  // "a.b.vtk" gives ".vtk"; "mesh" and ".vtk" (dot at index 0) both give an empty extension.
  m_fileExtension = dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
}

bool
MeshIO::Read(const std::string & fileName)
{
  this->ProcessFileName(fileName);
  // Short-circuit: ReadAttributes runs only when ReadMesh returned false for an unknown extension.
  return this->ReadMesh() || this->ReadAttributes();
}

bool
MeshIO::ReadMesh()
{
  if (m_fileExtension == ".vtk")
  {
    // VTK's legacy reader, after the structure check it does not survive
    // without.
    std::string reason;
    // A null result means the structure check or VTK's reader refused the file, with reason
    // filled.
    m_mesh = ReadLegacySurfaceFile(m_fileName, &reason);
    if (!m_mesh)
    {
      ReportMeshNotRead(m_fileName, reason);
      m_mesh = vtkSmartPointer<vtkPolyData>::New();
    }
    // True even after a failure, because the extension was known; the empty polydata marks the
    // failure.
    return true;
  }
  if (IsFreeSurferSurfaceExtension(m_fileExtension))
  {
    m_mesh = ReadFreeSurferSurface(m_fileName);
    return true;
  }
  if (m_fileExtension == ".meta")
  {
    m_mesh = ReadMetaIOMesh(m_fileName);
    return true;
  }
  return false;
}

bool
MeshIO::ReadAttributes()
{
  // ".txt" selects the text reader; a FreeSurfer scalar extension selects the binary scalar reader
  // through !text.
  const bool text = m_fileExtension == ".txt";
  if (!text && !IsFreeSurferScalarExtension(m_fileExtension))
  {
    return false;
  }
  std::string reason;
  m_attributes = ReadAttributeArray(m_fileName, !text, reason);
  if (!m_attributes)
  {
    std::cerr << "Error: cannot read attribute file \"" << m_fileName << "\": " << reason << std::endl;
    m_attributes = vtkSmartPointer<vtkFloatArray>::New();
  }
  return true;
}

void
MeshIO::WriteAttributes(vtkFloatArray * attributes, const std::string & fileName)
{
  this->ProcessFileName(fileName);
  // The stored name and extension are replaced even when nothing is written, so a later ReadMesh
  // uses this name.
  if (m_fileExtension != ".txt")
  {
    return;
  }
  PellaroAttributeIO writer;
  writer.SetFileName(m_fileName);
  writer.SetAttributes(attributes);
  writer.WriteAttributes();
}

vtkSmartPointer<vtkFloatArray>
ReadAttributeArray(const std::string & fileName, bool freeSurferScalars, std::string & reason)
{
  if (!freeSurferScalars)
  {
    PellaroAttributeIO reader;
    reader.SetFileName(fileName);
    const bool read = reader.ReadAttributes(reason);
    // The reader made the array and hands its reference over.
    auto attributes = vtk::TakeSmartPointer(reader.GetAttributes());
    // On failure the adopted array is released when attributes leaves scope, and null is returned
    // instead.
    return read ? attributes : nullptr;
  }
  auto                      attributes = vtkSmartPointer<vtkFloatArray>::New();
  auto                      reader = vtkSmartPointer<vtkFSSurfaceScalarReader>::New();
  vtkNew<vtkErrorCollector> errors;
  reader->AddObserver(vtkCommand::ErrorEvent, errors);
  reader->SetFileName(fileName.c_str());
  // The reader fills this array rather than one of its own, so the caller gets the array made
  // above.
  reader->SetOutput(attributes);
  reader->ReadFSScalars();
  if (!errors->Messages.empty())
  {
    reason = GetVtkErrorText(errors->Messages);
    return nullptr;
  }
  return attributes;
}

vtkPolyData *
MeshIO::GetMesh()
{
  return m_mesh;
}

vtkFloatArray *
MeshIO::GetAttributes()
{
  return m_attributes;
}
