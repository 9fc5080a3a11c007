// The surface that VTK's marching cubes makes at 0.5 on a binary volume: the
// reference for the genus-zero core's own extraction.
#ifndef Genus0SurfaceReference_h
#define Genus0SurfaceReference_h

#include "Genus0TopologyCheck.h"

#include <array>
#include <set>
#include <vector>

namespace genus0test
{
// A surface as comparable sets: vertex positions and triangles given by the
// positions of their corners, each triangle rotated to start at its smallest
// corner (orientation kept).
using Position = std::array<float, 3>;
using Triangle = std::array<Position, 3>;

struct SurfaceSets
{
  int                vertCount = 0;
  int                triCount = 0;
  std::set<Position> vertices;
  std::set<Triangle> triangles;
};

// The mesh as sets; with reverseOrientation every triangle is turned over.
SurfaceSets
ToSets(const PlanarMesh & mesh, bool reverseOrientation = false);

// vtkMarchingCubes at 0.5 on the volume surrounded by one layer of zero voxels
// (inverted first when `invert`), in the volume's voxel index coordinates.
SurfaceSets
MarchingCubesReference(const BinaryVolume & volume, bool invert);
} // namespace genus0test

#endif
