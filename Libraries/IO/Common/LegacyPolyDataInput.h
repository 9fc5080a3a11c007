// Reading a legacy VTK polydata file (".vtk") through the visualisation
// library's reader, safely. VTK 9.1's vtkPolyDataReader crashes on a cell
// section shorter than its header says, on a word it cannot read as a number,
// on a name longer than 255 characters or an array type it does not know,
// writes past its arrays when a cell's point count exceeds the section,
// allocates whatever a count says, and reads short data, or data it has lost
// its place in, as success after a mere warning or none. So the whole file is
// checked first (LegacyPolyDataCheck.h), the reader reads the very bytes that
// were checked (not the file again), any error or warning it reports makes
// the read fail, and so does a result whose points and cells differ from what
// the check counted.
#ifndef LegacyPolyDataInput_h
#define LegacyPolyDataInput_h

#include "LegacyPolyDataCheck.h"

#include <vtkSmartPointer.h>

#include <string>
#include <string_view>

class vtkPolyData;

/** Reads `fileName` after CheckLegacyPolyDataText. The reader's messages go to
 * standard error as the library prints them. Returns null, with the reason
 * in *reason when given, when the file cannot be opened, fails the check, or
 * the reader reports an error or a warning or reads other counts than the
 * check found. Prints nothing else. */
vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataFile(const std::string & fileName, std::string * reason = nullptr);

/** The same on the file's bytes in memory. */
vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataText(std::string_view text, std::string * reason = nullptr);

/** ReadLegacyPolyDataFile for the programs that read a surface: a file with
 * VERTICES or LINES cells, without points, or with points but no polygons or
 * strips is refused too (LegacySurfaceReason), as the suite's own mesh reader
 * refuses it. */
vtkSmartPointer<vtkPolyData>
ReadLegacySurfaceFile(const std::string & fileName, std::string * reason = nullptr);

#endif
