#include "MeshIO.h"

#include "LegacyPolyDataInput.h"
#include "MetaIOMeshInput.h"
#include "PellaroAttributeIO.h"
#include "itkMeshTovtkPolyData.h"
#include "vtkFSSurfaceReader.h"
#include "vtkFSSurfaceScalarReader.h"

#include <vtkFloatArray.h>
#include <vtkPolyData.h>

#include <iostream>

namespace
{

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

// The mesh of a MetaIO mesh file, or an empty polydata after a message when
// it cannot be read.
vtkSmartPointer<vtkPolyData>
ReadMetaIOMesh(const std::string & fileName)
{
  using MeshType = itkMeshTovtkPolyData::TriangleMeshType;
  std::string             reason;
  const MeshType::Pointer mesh = ReadMetaIOMeshFile<MeshType>(fileName, reason);
  if (!mesh)
  {
    std::cerr << "Error: cannot read mesh file \"" << fileName << "\": " << reason << std::endl;
    return vtkSmartPointer<vtkPolyData>::New();
  }
  itkMeshTovtkPolyData converter;
  converter.SetInput(mesh);
  return converter.GetOutput();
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
  m_fileExtension = dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
}

bool
MeshIO::Read(const std::string & fileName)
{
  this->ProcessFileName(fileName);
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
    m_mesh = ReadLegacySurfaceFile(m_fileName, &reason);
    if (!m_mesh)
    {
      std::cerr << "Error: cannot read mesh file \"" << m_fileName << "\": " << reason << std::endl;
      m_mesh = vtkSmartPointer<vtkPolyData>::New();
    }
    return true;
  }
  if (IsFreeSurferSurfaceExtension(m_fileExtension))
  {
    m_vtkFSSurfaceReader = vtkSmartPointer<vtkFSSurfaceReader>::New();
    m_vtkFSSurfaceReader->SetFileName(m_fileName.c_str());
    m_vtkFSSurfaceReader->Update();
    m_mesh = m_vtkFSSurfaceReader->GetOutput();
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
  if (m_fileExtension == ".txt")
  {
    PellaroAttributeIO reader;
    reader.SetFileName(m_fileName);
    reader.ReadAttributes();
    // The reader made the array and hands its reference over.
    m_attributes.TakeReference(reader.GetAttributes());
    return true;
  }
  if (IsFreeSurferScalarExtension(m_fileExtension))
  {
    auto attributes = vtkSmartPointer<vtkFloatArray>::New();
    auto reader = vtkSmartPointer<vtkFSSurfaceScalarReader>::New();
    reader->SetFileName(m_fileName.c_str());
    reader->SetOutput(attributes);
    reader->ReadFSScalars();
    m_attributes = attributes;
    return true;
  }
  return false;
}

void
MeshIO::WriteAttributes(vtkFloatArray * attributes, const std::string & fileName)
{
  this->ProcessFileName(fileName);
  if (m_fileExtension != ".txt")
  {
    return;
  }
  PellaroAttributeIO writer;
  writer.SetFileName(m_fileName);
  writer.SetAttributes(attributes);
  writer.WriteAttributes();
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
