// A MetaIO mesh file (".meta") read safely (MetaIOMeshRead.h) and converted
// to an ITK mesh by ITK's MetaMeshConverter.
#ifndef MetaIOMeshInput_h
#define MetaIOMeshInput_h

#include "MeshSurfaceRules.h"
#include "MetaIOMeshRead.h"

#include "itkMeshSpatialObject.h"
#include "itkMetaMeshConverter.h"

#include <string>

/** Drops the data records of `list` whose value type is not `TValue`: ITK's
 * converter reads every record as one of the mesh's own type, and through the
 * wrong type another one would be (a byte read as a double). */
template<typename TValue>
void
DropMetaIOMeshDataOfOtherTypes(MetaMesh::PointDataListType & list)
{
  const MET_ValueEnumType type = MET_GetPixelType(typeid(TValue));
  for (auto it = list.begin(); it != list.end();)
  {
    if ((*it)->GetMetaType() == type)
    {
      ++it;
      continue;
    }
    delete *it;
    it = list.erase(it);
  }
}

/** The file read by ReadMetaIOMeshFile above, converted to an ITK mesh by
 * ITK's MetaMeshConverter (without the data records of other value types than
 * the mesh's); null with the reason otherwise. Every program reads a mesh
 * file as a surface: a mesh without points, or with points but no cells, is
 * refused (MissingSurfaceReason), as the suite's own mesh reader refuses it. */
template<typename TMesh>
typename TMesh::Pointer
ReadMetaIOMeshFile(const std::string & fileName, std::string & reason, MetaIOMeshCounts * counts = nullptr)
{
  using ConverterType =
    itk::MetaMeshConverter<TMesh::PointDimension, typename TMesh::PixelType, typename TMesh::MeshTraits>;
  using MeshObjectType = itk::MeshSpatialObject<TMesh>;
  MetaMesh         metaMesh;
  MetaIOMeshCounts found;
  if (!ReadMetaIOMeshFile(fileName, metaMesh, reason, &found))
  {
    return nullptr;
  }
  std::int64_t cells = 0;
  for (const std::int64_t typeCells : found.cells)
  {
    cells += typeCells;
  }
  reason = MissingSurfaceReason(found.points, cells);
  if (!reason.empty())
  {
    return nullptr;
  }
  if (counts)
  {
    *counts = found;
  }
  DropMetaIOMeshDataOfOtherTypes<typename TMesh::PixelType>(metaMesh.GetPointData());
  DropMetaIOMeshDataOfOtherTypes<typename TMesh::CellPixelType>(metaMesh.GetCellData());
  try
  {
    const auto object = ConverterType::New()->MetaObjectToSpatialObject(&metaMesh);
    auto *     meshObject = dynamic_cast<MeshObjectType *>(object.GetPointer());
    if (meshObject && meshObject->GetMesh())
    {
      return meshObject->GetMesh();
    }
  }
  catch (const std::exception & e)
  {
    reason = e.what();
    return nullptr;
  }
  reason = "the MetaIO reader made no mesh of it";
  return nullptr;
}

#endif
