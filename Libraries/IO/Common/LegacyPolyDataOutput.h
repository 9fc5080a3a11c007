// Writing a legacy VTK polydata file (".vtk") through the visualisation
// library's writer, whole or not at all (OutputFile.h).
#ifndef LegacyPolyDataOutput_h
#define LegacyPolyDataOutput_h

#include <string>

class vtkPolyData;

namespace suite
{
class OutputFile;
}

/** Writes mesh to fileName as ASCII legacy VTK polydata in the version 4.2
 * layout (POLYGONS with "3 a b c" records, no METADATA block), which the
 * suite's own mesh readers and older tools read; VTK 9 writes 5.1 by default.
 * The file is written under a temporary name, its size checked against the
 * bytes the writer wrote, and renamed onto fileName. A message of the
 * writer's goes to standard error naming fileName. Returns false, with the
 * reason in *reason when given, when the file cannot be written; fileName
 * then stays as it was. */
bool
WriteLegacyPolyDataFile(vtkPolyData * mesh, const std::string & fileName, std::string * reason = nullptr);

/** The same into an output the caller commits (OutputFile::Commit), for a
 * program that puts several outputs in place only once all are written.
 * False, with the reason, when the file cannot be written; it is then
 * discarded. */
bool
WriteLegacyPolyData(vtkPolyData * mesh, suite::OutputFile & output, std::string * reason = nullptr);

#endif
