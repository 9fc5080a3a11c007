// Reading a legacy VTK polydata file (".vtk") through the visualisation
// library's reader, safely. VTK 9.1's vtkPolyDataReader crashes on a cell
// section shorter than its header says and writes past its arrays when a
// cell's point count exceeds the section, and it reads short point data as
// success after a mere warning. So the file's structure is checked first, up
// to the point and cell attribute data, and any error or warning the reader
// reports while it reads makes the read fail.
#ifndef LegacyPolyDataInput_h
#define LegacyPolyDataInput_h

#include <vtkSmartPointer.h>

#include <string>
#include <string_view>

class vtkPolyData;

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

/** Reads `fileName` after CheckLegacyPolyDataText. The reader's messages go to
 * standard error as the library prints them. Returns null, with the reason
 * in *reason when given, when the file cannot be opened, fails the check, or
 * the reader reports an error or a warning. Prints nothing else. */
vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataFile(const std::string & fileName, std::string * reason = nullptr);

#endif
