// The structure check of a legacy VTK polydata file, free of the
// visualisation library so that it can be fuzzed on its own;
// LegacyPolyDataInput reads the file through VTK after it.
#ifndef LegacyPolyDataCheck_h
#define LegacyPolyDataCheck_h

#include <string>
#include <string_view>

/** Checks the text of a legacy VTK polydata file up to its POINT_DATA or
 * CELL_DATA section: the three header lines, "DATASET POLYDATA", then
 * FIELD, POINTS, METADATA, VERTICES, LINES, POLYGONS and TRIANGLE_STRIPS
 * sections (keywords in any case), ASCII or BINARY, in the 4.x cell layout
 * (size, then per cell its point count and ids) or the 5.x one (OFFSETS and
 * CONNECTIVITY arrays) as the header's version says. Every section must hold
 * the values its header announces, cell sections exactly; cells must follow
 * the points, and every point id must be below the number of points.
 * What follows POINT_DATA or CELL_DATA is left to the reader.
 * Returns false with the reason in `reason` otherwise. */
bool
CheckLegacyPolyDataText(std::string_view text, std::string & reason);

#endif
