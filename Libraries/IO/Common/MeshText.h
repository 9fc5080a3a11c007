// Reader and writer of the triangle-mesh text files shared by Bolvane, Lurrel
// and Dotwell: an ASCII MetaIO mesh (".meta") or an ASCII legacy VTK polydata
// file (".vtk"). Neither the image nor the visualisation library is used to
// read or write them; only ITK's small vector types hold the data. The parsing
// itself is MeshTextParser's, which knows nothing of ITK.
#ifndef MeshText_h
#define MeshText_h

#include "MeshTextParser.h"

#include "itkCovariantVector.h"
#include "itkVector.h"

#include <string>
#include <vector>

namespace suite
{
class OutputFile;
}

/** The extension is the text from the name's last '.' to its end; it is
 * compared byte for byte, with case, with ".meta" and then ".vtk". A name
 * without '.' or with any other extension (".VTK" included) is Unknown. */
MeshTextLayout
GetMeshTextLayout(const std::string & fileName);

/** The three 0-based vertex indices of a triangle, in file order (the order
 * fixes the orientation). */
using MeshTextTriangle = itk::Vector<int, 3>;

/** Vertex positions x, y, z in the precision the caller works in: long double
 * for Bolvane, double for Lurrel and Dotwell. */
template <typename TCoordinate>
using MeshTextVertex = itk::CovariantVector<TCoordinate, 3>;

/** Reads the vertices and the triangles of a ".meta" or ".vtk" mesh text file.
 *
 * A ".vtk" file's triangles are those of its POLYGONS block, then those its
 * TRIANGLE_STRIPS block describes (triangle i of a strip p0 p1 p2 ... is
 * (p_i, p_i+1, p_i+2) for even i, (p_i+1, p_i, p_i+2) for odd i, as VTK
 * triangulates a strip), each block in the classic layout or in the 5.1
 * OFFSETS/CONNECTIVITY one.
 *
 * A ".vtk" file is taken or refused as the check before VTK's reader takes
 * or refuses it (LegacyPolyDataCheck.h), so that every program reads it
 * alike; the coordinates are kept at the precision of TCoordinate.
 *
 * On success the vertices hold exactly the file's count of entries (at least
 * one), there is at least one triangle, and every triangle index lies in
 * 0 .. vertices.size()-1.
 *
 * On failure (an unknown extension, a file that cannot be opened, a missing
 * count line, a count that is not a non-negative int or that the file is too
 * short to hold, a number that cannot be read, an index out of range, a
 * polygon that is not a triangle, a strip of fewer than 3 points, a cell type
 * other than triangles, a VERTICES or LINES block that holds cells, a file that
 * is not legacy VTK polydata (another DATASET, XML VTK content), binary data,
 * anything else the structure check refuses, a mesh without vertices or
 * without triangles: MissingSurfaceReason) both vectors are emptied, one
 * line "Error: cannot read mesh file "<name>": <reason>" is written to
 * standard error, the reason alone is stored in *reason when given, and the
 * result is false. The caller decides how the program ends.
 *
 * Prints nothing else ("Reading Mesh..." and the like are the caller's). */
template <typename TCoordinate>
bool
ReadMeshTextFile(const std::string &                           fileName,
                 std::vector<MeshTextVertex<TCoordinate>> &   vertices,
                 std::vector<MeshTextTriangle> &               triangles,
                 std::string *                                 reason = nullptr);

/** Reads the vertices of a mesh text file. The triangles are read and checked
 * as ReadMeshTextFile does, then dropped, so that every program refuses the
 * same files. Failures as ReadMeshTextFile. */
template <typename TCoordinate>
bool
ReadMeshTextVertices(const std::string &                         fileName,
                     std::vector<MeshTextVertex<TCoordinate>> & vertices,
                     std::string *                               reason = nullptr);

/** Writes the mesh in the layout chosen by the name's extension.
 *
 * The file is written whole or not at all (OutputFile.h); a name with an
 * Unknown layout leaves an empty file. Coordinates are
 * written in the default stream form of TCoordinate (six significant digits).
 * Prints nothing. Returns true when a layout was chosen and every byte reached
 * the file; callers that follow the "writers report nothing" rule may ignore
 * the result. */
template <typename TCoordinate>
bool
WriteMeshTextFile(const std::string &                               fileName,
                  const std::vector<MeshTextVertex<TCoordinate>> & vertices,
                  const std::vector<MeshTextTriangle> &             triangles);

/** The same into `output`, which the caller puts in place (OutputFile.h);
 * the layout is chosen by the output's name, and a name with an Unknown
 * layout writes nothing. True when every byte reached the temporary file;
 * otherwise the written file is discarded. */
template <typename TCoordinate>
bool
WriteMeshTextFile(suite::OutputFile &                              output,
                  const std::vector<MeshTextVertex<TCoordinate>> & vertices,
                  const std::vector<MeshTextTriangle> &            triangles);

extern template bool
ReadMeshTextFile<long double>(const std::string &,
                              std::vector<MeshTextVertex<long double>> &,
                              std::vector<MeshTextTriangle> &,
                              std::string *);
extern template bool
ReadMeshTextFile<double>(const std::string &,
                         std::vector<MeshTextVertex<double>> &,
                         std::vector<MeshTextTriangle> &,
                         std::string *);
extern template bool
ReadMeshTextVertices<long double>(const std::string &, std::vector<MeshTextVertex<long double>> &, std::string *);
extern template bool
ReadMeshTextVertices<double>(const std::string &, std::vector<MeshTextVertex<double>> &, std::string *);
extern template bool
WriteMeshTextFile<long double>(const std::string &,
                               const std::vector<MeshTextVertex<long double>> &,
                               const std::vector<MeshTextTriangle> &);
extern template bool
WriteMeshTextFile<double>(const std::string &,
                          const std::vector<MeshTextVertex<double>> &,
                          const std::vector<MeshTextTriangle> &);

extern template bool
WriteMeshTextFile<long double>(suite::OutputFile &,
                               const std::vector<MeshTextVertex<long double>> &,
                               const std::vector<MeshTextTriangle> &);

#endif
