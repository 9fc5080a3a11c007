// What keeps a list of triangles from being a closed surface: triangles
// listed more than once, and edges not shared by exactly two triangles.
// Edges and triangles are grouped by their lowest corner and each short group
// sorted on its own, so the work grows with the mesh's size, not faster.
#ifndef TriangleSurfaceDefects_h
#define TriangleSurfaceDefects_h

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MeshTopology
{
/** The vertex indices of a triangle's three corners, each from 0 to the
 * mesh's vertex count less one (the callers' readers check them). */
using Triangle = std::array<std::int64_t, 3>;

/** A triangle whose three corners, in any order, are those of an earlier
 * triangle. */
struct RepeatedTriangle
{
  std::size_t triangle;
  std::size_t first; // the earliest triangle with those corners
};

/** Every triangle that repeats an earlier one, by ascending index. */
std::vector<RepeatedTriangle>
FindRepeatedTriangles(const std::vector<Triangle> & triangles, std::size_t vertexCount);

struct SurfaceDefects
{
  std::vector<RepeatedTriangle> repeated;
  std::size_t                   edgesInOneTriangle = 0;
  std::size_t                   edgesInMoreThanTwoTriangles = 0;

  bool
  IsClosedSurface() const
  {
    return repeated.empty() && edgesInOneTriangle == 0 && edgesInMoreThanTwoTriangles == 0;
  }
};

/** The repeated triangles, and the edges (two corners of one triangle,
 * either way round) that belong to one triangle only or to more than two.
 * Edges are counted over the triangles as first listed: a repeat is a defect
 * of its own, not counted again. A triangle with a corner twice spans no
 * area and is passed over in the count. */
SurfaceDefects
FindSurfaceDefects(const std::vector<Triangle> & triangles, std::size_t vertexCount);
} // namespace MeshTopology

#endif
