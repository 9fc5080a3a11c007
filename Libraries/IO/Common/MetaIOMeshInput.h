// Reading a MetaIO mesh file (".meta") through ITK's MetaIO reader, safely.
// ITK 5.2's MetaMesh reader loops forever on a short point or cell list,
// makes whatever number of cells a count states and reads a short cell line
// on into the next one, so the whole file is checked first
// (MetaIOMeshCheck.h), and the read fails unless the reader finds exactly
// the points, cells, cell links and data records the check counted. Every
// program that reads a MetaIO mesh reads it here.
#ifndef MetaIOMeshInput_h
#define MetaIOMeshInput_h

#include "MetaIOMeshCheck.h"

#include "itkMeshSpatialObject.h"
#include "itkMetaMeshConverter.h"
#include "metaMesh.h"

#include <string>

/** Reads `fileName` into `mesh` after CheckMetaIOMeshText. False, with the
 * reason in `reason`, when the file cannot be opened, fails the check, or the
 * reader fails or reads other counts than the check found. On success,
 * *counts (when given) receives the file's record counts. Prints nothing. */
bool
ReadMetaIOMeshFile(const std::string & fileName,
                   MetaMesh &          mesh,
                   std::string &       reason,
                   MetaIOMeshCounts *  counts = nullptr);

/** The same, converted to an ITK mesh by ITK's MetaMeshConverter; null with
 * the reason otherwise. */
template<typename TMesh>
typename TMesh::Pointer
ReadMetaIOMeshFile(const std::string & fileName, std::string & reason, MetaIOMeshCounts * counts = nullptr)
{
  using ConverterType =
    itk::MetaMeshConverter<TMesh::PointDimension, typename TMesh::PixelType, typename TMesh::MeshTraits>;
  using MeshObjectType = itk::MeshSpatialObject<TMesh>;
  MetaMesh metaMesh;
  if (!ReadMetaIOMeshFile(fileName, metaMesh, reason, counts))
  {
    return nullptr;
  }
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
