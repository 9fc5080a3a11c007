// The structure check of a legacy VTK polydata file, free of the
// visualisation library so that it can be fuzzed on its own;
// LegacyPolyDataInput reads the file through VTK after it.
//
// VTK 9.1's reader trusts every count, reads lines into 256-character
// buffers, skips what it does not understand and crashes or reads on silently
// where it loses its place. So the check accepts only the layout that VTK's
// own writer (and the suite's mesh text writer) writes, byte for byte where
// the reader reads lines, and refuses anything else with a reason, rather
// than guessing how the reader would take it.
#ifndef LegacyPolyDataCheck_h
#define LegacyPolyDataCheck_h

#include <cstdint>
#include <string>
#include <string_view>

/** What a file that passed the check holds, to compare with what VTK's reader
 * made of it. */
struct LegacyPolyDataCounts
{
  std::int64_t points = 0;
  std::int64_t vertices = 0;
  std::int64_t lines = 0;
  std::int64_t polygons = 0;
  std::int64_t strips = 0;
};

/** Checks the whole text of a legacy VTK polydata file:
 * - the header lines "# vtk DataFile Version <v>" (1.0 to 4.9 for the
 *   classic cell layout, 5.1 for the OFFSETS/CONNECTIVITY one), a title
 *   without control characters, "ASCII" or "BINARY", "DATASET POLYDATA";
 * - then a POINTS section and at most one each of FIELD, VERTICES, LINES, POLYGONS,
 *   TRIANGLE_STRIPS (cells after the points), then POINT_DATA and CELL_DATA
 *   with SCALARS, COLOR_SCALARS, LOOKUP_TABLE, VECTORS, NORMALS,
 *   TEXTURE_COORDINATES, TENSORS, TENSORS6, GLOBAL_IDS, PEDIGREE_IDS,
 *   EDGE_FLAGS and FIELD arrays of numeric types, each followed where VTK's
 *   writer puts it by a METADATA block (component names, value ranges);
 * - keywords in capitals, one blank between the words of a keyword line,
 *   nothing after its last word; Unix line ends;
 * - every array holds the values its header announces, as numbers that
 *   VTK's reader reads (finite, within the type's range; point coordinates
 *   finite in binary files too); cells name points that exist; attribute
 *   data has one tuple per point or cell.
 * Returns false with the reason in `reason` otherwise. On success, *counts
 * (when given) receives the number of points and of cells of each kind. */
bool
CheckLegacyPolyDataText(std::string_view text, std::string & reason, LegacyPolyDataCounts * counts = nullptr);

#endif
