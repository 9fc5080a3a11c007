// The input files of Zelvan: the result list, which names every subject's
// particle file, mesh and output meshes, and the particle files (one point of
// three numbers per line, as Dotwell writes them).
#ifndef ZelvanFiles_h
#define ZelvanFiles_h

#include "FileClash.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkPoints;

/** Reads the result list file.
 *
 * Lines beginning with '#' are comments. The count n follows the first '='
 * (blanks skipped) of the first line that is no comment and contains
 * "NUMBER_OF_SHAPES". The records start after the first line that is no
 * comment: n records of white-space-separated words, three per record
 * (particle file, subject mesh, output mesh) and with saveTPSFiles four (and
 * the spline-only mesh). Lines may have any length.
 *
 * Prints "nShapes: <n>" and then one line per record on standard output.
 * Returns n, the four lists holding n entries each (tpsOutputNames empty
 * names without saveTPSFiles). Returns -1 after a message on standard error
 * when the file cannot be opened, holds no count line or no integer count, a
 * count below 1, or ends before its n records. */
int
parseParameterFile(const std::string &        fileName,
                   bool                       saveTPSFiles,
                   std::vector<std::string> & particleFileNames,
                   std::vector<std::string> & meshFileNames,
                   std::vector<std::string> & meshOutputNames,
                   std::vector<std::string> & tpsOutputNames);

/** The distance log left beside an output mesh: its name + ".distlog". */
std::string
GetDistanceLogName(const std::string & outputMeshName);

/** The files of a run as the result list names them, for the check before
 * any work (RunFiles::Check): an output that would replace one of the run's
 * inputs or another of its outputs is refused with a message naming both
 * records (counted from 0), an output that cannot be created with the
 * message its write would give.
 *
 * Inputs: the result list file, and per record its particle file and its
 * subject surface (the template mesh for record templateID). Outputs, per
 * record: the output mesh, the spline-only mesh (when its name is not empty)
 * and the distance log. Names lead to files as FileIdentity says, relative to
 * the working directory: "s1.vtk", "./s1.vtk", "sub/../s1.vtk" and a link to
 * s1.vtk are one file. Inputs may repeat. */
suite::RunFiles
GetRunFiles(const std::string &              parameterFileName,
            int                              templateID,
            const std::vector<std::string> & particleFileNames,
            const std::vector<std::string> & meshFileNames,
            const std::vector<std::string> & meshOutputNames,
            const std::vector<std::string> & tpsOutputNames);

/** Reads a particle file into single-precision points: three numbers per
 * point, separated by any white space (one point a line by convention).
 *
 * Prints "<count> particles read from <name>" on standard output. When the
 * file cannot be opened, prints "Could not open point file for input: <name>"
 * on standard output and returns null. A file that holds anything but numbers
 * in threes (a word that is no number, also after the last point; a number
 * that is no finite float, such as nan, inf or 1e39; a last point short of a
 * coordinate) gives null too, printing nothing; `damage`, when given, then
 * receives what follows the file's name in a message: "cannot be read" or
 * "cannot be used: line <n>: <reason>" (the line of the word, or of the last
 * number). It is left as it was for a file that cannot be opened. */
vtkSmartPointer<vtkPoints>
parseParticleFile(const std::string & fileName, std::string * damage = nullptr);

#endif
