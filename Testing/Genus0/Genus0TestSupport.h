// Helpers shared by the genus-zero core's tests: volumes, a context with a
// live allocation tracker for calling the core's steps directly, and surface
// extraction into owned arrays.
#ifndef Genus0TestSupport_h
#define Genus0TestSupport_h

#include "Genus0TopologyCheck.h"
#include "genus0_context.h"

#include <array>
#include <random>
#include <vector>

namespace genus0test
{
// A context whose tracker list exists, as after the start of set-up; every
// block still tracked is released with it.
class TrackedContext
{
public:
  TrackedContext();
  ~TrackedContext();
  TrackedContext(const TrackedContext &) = delete;
  TrackedContext &
  operator=(const TrackedContext &) = delete;

  genus0core::Genus0Context g;
};

struct Surface
{
  int                status = -1; // GetSurf's return value
  std::vector<float> vertices;
  std::vector<int>   triangles;
  int                vertCount = 0;
  int                triCount = 0;

  PlanarMesh
  Mesh() const;
};

// GetSurf on the volume (inside = 1) with the given connectivity.
Surface
ExtractSurface(const BinaryVolume & volume, int connectivity, bool largestOnly = false);

BinaryVolume
EmptyVolume(int nx, int ny, int nz);
void
SetVoxel(BinaryVolume & volume, int x, int y, int z, uint8_t value = 1);

// Random voxels with the given density; the outermost layer stays empty when
// `clearBorder`.
BinaryVolume
RandomVolume(std::mt19937 & random, const std::array<int, 3> & dims, double density, bool clearBorder);
} // namespace genus0test

#endif
