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

/** The reason a line from the head of a file shows that the file is not
 * legacy VTK polydata: a DATASET line of another kind, or XML VTK content.
 * Empty for any other line. Shared with the hand-written mesh text reader, so
 * that every program refuses such a file in the same words. */
inline std::string
NonPolyDataReason(std::string_view line)
{
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
  {
    line.remove_suffix(1);
  }
  const std::string_view byteOrderMark = "\xef\xbb\xbf";
  if (line.substr(0, byteOrderMark.size()) == byteOrderMark)
  {
    line.remove_prefix(byteOrderMark.size());
  }
  const std::string_view::size_type start = line.find_first_not_of(" \t");
  line.remove_prefix(start == std::string_view::npos ? line.size() : start);
  const std::string_view dataset = "DATASET ";
  if (line.substr(0, dataset.size()) == dataset && line != "DATASET POLYDATA")
  {
    std::string shown(line.substr(0, 60));
    for (char & c : shown)
    {
      c = c < ' ' || c >= 0x7f ? '?' : c;
    }
    return "the file is not legacy VTK polydata (" + shown + ")";
  }
  if (line.substr(0, 5) == "<?xml" || line.substr(0, 8) == "<VTKFile")
  {
    return "the file is not legacy VTK polydata (XML VTK content)";
  }
  return std::string();
}

/** The reason a surface file with a VERTICES or LINES block is refused: a
 * surface is read from its POLYGONS and TRIANGLE_STRIPS, and passing over
 * other cells would read part of the file. */
inline std::string
UnreadCellBlockReason(std::string_view keyword)
{
  return "the file holds a " + std::string(keyword) +
         " block, which is not read (a surface is read from POLYGONS and TRIANGLE_STRIPS only)";
}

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
 *   OFFSETS and CONNECTIVITY arrays of 5.1 files as "vtktypeint64", "int"
 *   or "vtktypeint32", the same for both;
 * - keywords in capitals, one blank between the words of a keyword line,
 *   nothing after its last word; values separated by blanks, tabs and line
 *   ends; Unix line ends, or Windows ones (a carriage return before each
 *   line feed, which VTK's reader reads alike) in an ASCII file;
 * - every array holds the values its header announces, as numbers that
 *   VTK's reader reads (finite, within the type's range; point coordinates
 *   finite in binary files too); cells name points that exist; attribute
 *   data has one tuple per point or cell.
 * Returns false with the reason in `reason` otherwise. On success, *counts
 * (when given) receives the number of points and of cells of each kind. */
bool
CheckLegacyPolyDataText(std::string_view text, std::string & reason, LegacyPolyDataCounts * counts = nullptr);

#endif
