#include "MeshIO.h"

#include "PellaroAttributeIO.h"
#include "TextScanner.h"
#include "itkMeshTovtkPolyData.h"
#include "vtkFSSurfaceReader.h"
#include "vtkFSSurfaceScalarReader.h"

#include "itkMeshSpatialObject.h"
#include "itkMetaMeshConverter.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <iostream>
#include <string_view>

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

// Whether the counts that a legacy VTK file states fit in the file: VTK's
// reader allocates what a POINTS or a cell line states before it reads a
// value, so a damaged count costs gigabytes and minutes, and a short POINTS
// block reads as success. Every value takes at least one byte of the file, in
// text and in binary files alike.
bool
LegacyVTKCountsFit(const std::string & fileName)
{
  std::string text;
  if (!textscan::ReadWholeFile(fileName, text))
  {
    return true; // the reader reports a file it cannot open
  }
  textscan::TextScanner scanner(text);
  std::string_view      line;
  while (scanner.ReadLine(line))
  {
    textscan::TextScanner words(line);
    std::string_view      keyword;
    std::string_view      first;
    std::string_view      second;
    if (!words.ReadToken(keyword) || !words.ReadToken(first))
    {
      continue;
    }
    unsigned long long values = 0;
    unsigned long long count = 0;
    if (keyword == "POINTS" && textscan::ParseInteger(first, count))
    {
      values = count > text.size() ? count : 3 * count;
    }
    else if ((keyword == "VERTICES" || keyword == "LINES" || keyword == "POLYGONS" || keyword == "TRIANGLE_STRIPS") &&
             words.ReadToken(second) && textscan::ParseInteger(second, count))
    {
      values = count;
    }
    else if ((keyword == "POINT_DATA" || keyword == "CELL_DATA") && textscan::ParseInteger(first, count))
    {
      values = count;
    }
    if (values > text.size())
    {
      std::cerr << "Error: cannot read mesh file \"" << fileName << "\": the line \"" << textscan::Trim(line)
                << "\" states more values than the file's " << text.size() << " bytes hold" << std::endl;
      return false;
    }
  }
  return true;
}

// Whether every cell of the array names one of the mesh's points; the id of
// the first one that does not otherwise.
bool
CellsNameExistingPoints(vtkCellArray * cells, vtkIdType numberOfPoints, vtkIdType & badId)
{
  if (!cells)
  {
    return true;
  }
  vtkDataArray *  connectivity = cells->GetConnectivityArray();
  const vtkIdType count = connectivity ? connectivity->GetNumberOfValues() : 0;
  for (vtkIdType k = 0; k < count; ++k)
  {
    const auto id = static_cast<vtkIdType>(connectivity->GetTuple1(k));
    if (id < 0 || id >= numberOfPoints)
    {
      badId = id;
      return false;
    }
  }
  return true;
}

// A legacy VTK file is read as its writer states it; indices that name no
// point would crash the filters that later walk the cells.
bool
CheckCells(vtkPolyData * mesh, const std::string & fileName)
{
  const vtkIdType numberOfPoints = mesh->GetNumberOfPoints();
  vtkIdType       badId = 0;
  for (vtkCellArray * cells : { mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips() })
  {
    if (!CellsNameExistingPoints(cells, numberOfPoints, badId))
    {
      std::cerr << "Error: cannot read mesh file \"" << fileName << "\": a cell names point " << badId
                << ", outside 0 to " << numberOfPoints - 1 << std::endl;
      return false;
    }
  }
  return true;
}

// The mesh of a MetaIO mesh file, or an empty polydata when it cannot be
// read.
vtkSmartPointer<vtkPolyData>
ReadMetaIOMesh(const std::string & fileName)
{
  using MeshType = itkMeshTovtkPolyData::TriangleMeshType;
  using ConverterType = itk::MetaMeshConverter<3, double, itkMeshTovtkPolyData::TriangleMeshTraits>;
  using MeshObjectType = itk::MeshSpatialObject<MeshType>;

  MeshType::Pointer mesh;
  try
  {
    auto                                 converter = ConverterType::New();
    const itk::SpatialObject<3>::Pointer object = converter->ReadMeta(fileName.c_str());
    auto *                               meshObject = dynamic_cast<MeshObjectType *>(object.GetPointer());
    if (meshObject)
    {
      mesh = meshObject->GetMesh();
    }
  }
  catch (const std::exception & e)
  {
    std::cerr << "Error: cannot read mesh file \"" << fileName << "\": " << e.what() << std::endl;
    return vtkSmartPointer<vtkPolyData>::New();
  }
  if (!mesh)
  {
    mesh = MeshType::New();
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
    m_vtkPolyDataReader = vtkSmartPointer<vtkPolyDataReader>::New();
    if (!LegacyVTKCountsFit(m_fileName))
    {
      m_mesh = vtkSmartPointer<vtkPolyData>::New();
      return true;
    }
    m_vtkPolyDataReader->SetFileName(m_fileName.c_str());
    m_vtkPolyDataReader->Update();
    m_mesh = m_vtkPolyDataReader->GetOutput();
    if (!CheckCells(m_mesh, m_fileName))
    {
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
