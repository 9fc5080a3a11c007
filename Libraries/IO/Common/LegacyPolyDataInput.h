// Reading a legacy VTK polydata file (".vtk") through the visualisation
// library's reader, safely. VTK 9.1's vtkPolyDataReader crashes on a cell
// section shorter than its header says and writes past its arrays when a
// cell's point count exceeds the section, and it reads short point data as
// success after a mere warning. So the file's structure is checked first, up
// to the point and cell attribute data, and any error or warning the reader
// reports while it reads makes the read fail.
#ifndef LegacyPolyDataInput_h
#define LegacyPolyDataInput_h

#include "LegacyPolyDataCheck.h"

#include <vtkSmartPointer.h>

#include <string>

class vtkPolyData;

/** Reads `fileName` after CheckLegacyPolyDataText. The reader's messages go to
 * standard error as the library prints them. Returns null, with the reason
 * in *reason when given, when the file cannot be opened, fails the check, or
 * the reader reports an error or a warning. Prints nothing else. */
vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataFile(const std::string & fileName, std::string * reason = nullptr);

#endif
