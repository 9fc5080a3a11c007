// The mesh type Rindavo samples: the image library's dynamic triangle mesh of
// float coordinates, points held in a map keyed by point identifier. The
// polydata converter and the MetaIO mesh reader both produce it.
#ifndef RindavoMesh_h
#define RindavoMesh_h

#include "itkDefaultDynamicMeshTraits.h"
#include "itkMesh.h"

using RindavoMeshTraits = itk::DefaultDynamicMeshTraits<float, 3, 3, float, float, float>;
using RindavoMeshType = itk::Mesh<float, 3, RindavoMeshTraits>;

#endif
