// The structure of a legacy VTK polydata file, decided once for every program:
// Rindavo, Quoddin and Zelvan check a file with it before VTK's reader reads
// it (LegacyPolyDataInput), Bolvane, Lurrel and Dotwell read their meshes
// through it (MeshTextParser), so that one file reads as one mesh, or is
// refused for one reason, everywhere. Free of the visualisation library, so
// that it can be fuzzed on its own.
//
// VTK 9.1's reader trusts every count, reads lines into 256-character
// buffers, skips what it does not understand and crashes or reads on silently
// where it loses its place. So the check takes the layout that VTK's own
// writer (and the suite's mesh text writer) writes, with white space as loose
// as the reader takes it where it reads words, and refuses anything else with
// a reason, rather than guessing how the reader would take it.
#ifndef LegacyPolyDataCheck_h
#define LegacyPolyDataCheck_h

#include "MeshSurfaceRules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/** What a file that passed the check holds, to compare with what VTK's reader
 * made of it. */
struct LegacyPolyDataCounts
{
  std::int64_t points = 0;
  std::int64_t vertices = 0;
  std::int64_t lines = 0;
  std::int64_t polygons = 0;
  std::int64_t strips = 0;
  /** Where the type words of OFFSETS and CONNECTIVITY lines that say
   * "vtktypeint32" begin: VTK 9.1's reader does not know that name, and
   * reads the same values, text or binary, under the name "int". */
  std::vector<std::size_t> int32TypeWords;
};

/** The four kinds of cells a polydata file holds, in the order VTK keeps them
 * whatever the order of their blocks. */
enum class LegacyCellKind
{
  Vertices,
  Lines,
  Polygons,
  Strips
};

/** What the check hands on, in file order, to a reader that builds the mesh
 * from the values the check has just accepted. Each call may refuse the file
 * by returning a reason; the check then stops with that reason. */
class LegacyPolyDataReceiver
{
public:
  virtual ~LegacyPolyDataReceiver() = default;

  /** After the header: whether the data are binary. */
  virtual std::string
  Header(bool /*binary*/)
  {
    return std::string();
  }

  /** The POINTS line's count, once the text is known to be long enough for
   * that many points. */
  virtual std::string
  Points(std::int64_t /*count*/)
  {
    return std::string();
  }

  /** One coordinate of the points, x, y, z of each point in turn: its text
   * as written (empty in a binary file) and its value as the declared type
   * holds it. */
  virtual std::string
  Coordinate(std::string_view /*text*/, double /*value*/)
  {
    return std::string();
  }

  /** Cell `index` of the `cells` of its block: its point ids, each already
   * known to name a point of the file. */
  virtual std::string
  Cell(LegacyCellKind /*kind*/,
       std::int64_t /*index*/,
       std::int64_t /*cells*/,
       const std::vector<std::int64_t> & /*ids*/)
  {
    return std::string();
  }
};

/** The reason a surface file with a VERTICES or LINES block is refused: a
 * surface is read from its POLYGONS and TRIANGLE_STRIPS, and passing over
 * other cells would read part of the file. */
inline std::string
UnreadCellBlockReason(std::string_view keyword)
{
  return "the file holds a " + std::string(keyword) +
         " block, which is not read (a surface is read from POLYGONS and TRIANGLE_STRIPS only)";
}

/** Why a file that passed the check is no surface to read: it holds VERTICES
 * or LINES cells, no points, or no polygons or strips. Empty for a surface.
 * The suite's own reader and the programs that read through VTK's reader
 * refuse the same files with it. */
inline std::string
LegacySurfaceReason(const LegacyPolyDataCounts & counts)
{
  if (counts.vertices > 0)
  {
    return UnreadCellBlockReason("VERTICES");
  }
  if (counts.lines > 0)
  {
    return UnreadCellBlockReason("LINES");
  }
  return MissingSurfaceReason(counts.points, counts.polygons + counts.strips);
}

/** Checks the whole text of a legacy VTK polydata file:
 * - the header: "# vtk DataFile Version <v>" (1.0 to 4.9 for the classic
 *   cell layout, 5.1 for the OFFSETS/CONNECTIVITY one), a title without
 *   control characters, "ASCII" or "BINARY", "DATASET POLYDATA";
 * - then a POINTS section and at most one each of FIELD, VERTICES, LINES, POLYGONS,
 *   TRIANGLE_STRIPS (cells after the points), then POINT_DATA and CELL_DATA
 *   with SCALARS, COLOR_SCALARS, LOOKUP_TABLE, VECTORS, NORMALS,
 *   TEXTURE_COORDINATES, TENSORS, TENSORS6, GLOBAL_IDS, PEDIGREE_IDS,
 *   EDGE_FLAGS and FIELD arrays of numeric types, each followed where VTK's
 *   writer puts it by a METADATA block (component names, value ranges);
 *   OFFSETS and CONNECTIVITY arrays of 5.1 files as "vtktypeint64", "int"
 *   or "vtktypeint32", the same for both;
 * - keywords in capitals, each keyword line holding its words and nothing
 *   more, separated by blanks or tabs, with blanks and tabs before and after
 *   them and lines of blanks and tabs between keyword lines (VTK's reader
 *   reads these words one by one); values separated by blanks, tabs and line
 *   ends; Unix line ends, or Windows ones (a carriage return before each
 *   line feed, which VTK's reader reads alike) in an ASCII file; a METADATA
 *   block where the reader finds it (at the start of a line after the values'
 *   line and lines of blanks, no tab on the way) and ended by an empty line;
 * - every array holds the values its header announces, as numbers that
 *   VTK's reader reads (finite, within the type's range: a coordinate of
 *   1e39 is no float; point coordinates finite in binary files too); cells
 *   name points that exist; attribute data has one tuple per point or cell.
 * Returns false with the reason in `reason` otherwise. On success, *counts
 * (when given) receives the number of points and of cells of each kind.
 * `receiver`, when given, is handed the points and cells as they are checked
 * and may refuse the file. */
bool
CheckLegacyPolyDataText(std::string_view         text,
                        std::string &            reason,
                        LegacyPolyDataCounts *   counts = nullptr,
                        LegacyPolyDataReceiver * receiver = nullptr);

#endif
