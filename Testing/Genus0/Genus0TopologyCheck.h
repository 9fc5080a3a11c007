// Independent checks of a triangle surface and of a binary voxel object,
// used to prove the genus-zero correction and its surface extraction.
#ifndef Genus0TopologyCheck_h
#define Genus0TopologyCheck_h

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace genus0test
{
// A triangle mesh in the core's planar layout: all x, then all y, then all z;
// first corners of every triangle, then second corners, then third corners.
struct PlanarMesh
{
  int           vertCount = 0;
  const float * vertices = nullptr;
  int           triCount = 0;
  const int *   triangles = nullptr;
};

struct SurfaceTopology
{
  std::string         problem; // empty when the surface is a set of closed, oriented 2-manifolds
  int                 components = 0;
  std::vector<long>   euler;    // V - E + F of every component
  std::vector<double> volume;   // signed enclosed volume of every component
  std::vector<int>    vertices; // vertices of every component
};

// Every triangle has three distinct corners; every vertex is used and sits at
// its own position; every directed edge occurs once and its reverse once (so
// every edge lies in exactly two triangles, consistently oriented); the
// triangles around every vertex form a single fan. Components are found by
// shared vertices.
SurfaceTopology
AnalyseSurface(const PlanarMesh & mesh);

// A binary voxel volume, x fastest; voxels outside the grid are background.
struct BinaryVolume
{
  std::array<int, 3>   dims{ { 0, 0, 0 } };
  std::vector<uint8_t> inside;

  uint8_t
  At(int x, int y, int z) const;
};

struct VolumeTopology
{
  int  components = 0; // object pieces under the object's connectivity
  int  cavities = 0;   // background pieces (dual connectivity) not reaching the outside
  long euler = 0;      // Euler characteristic of the object
  long tunnels = 0;    // components + cavities - euler
};

// Object connectivity 6 (background 18) or 18 (background 6).
VolumeTopology
AnalyseVolume(const BinaryVolume & volume, int connectivity);
} // namespace genus0test

#endif
