// Every program of the suite reads a mesh file as a surface: Bolvane inflates
// it, Quoddin scan-converts it, and Lurrel, Dotwell, Rindavo and Zelvan, which
// use its points, read the same files, so that a file is taken or refused by
// all of them alike, whatever its format and whichever reader reads it.
// Header-only and free of ITK and VTK.
#ifndef MeshSurfaceRules_h
#define MeshSurfaceRules_h

#include <cstdint>
#include <string>

/** Why a mesh of `points` points and `surfaceCells` surface cells (polygons
 * and triangle strips) is no surface: it has no points, or points alone (a
 * cloud of points is no surface, and a reader that took it would hand the
 * programs that need a surface nothing to work on). Empty for a surface. */
inline std::string
MissingSurfaceReason(std::int64_t points, std::int64_t surfaceCells)
{
  if (points == 0)
  {
    return "the mesh has no vertices";
  }
  if (surfaceCells == 0)
  {
    return "the mesh has no triangles";
  }
  return std::string();
}

#endif
