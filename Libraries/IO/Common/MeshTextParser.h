// The parsing half of the mesh text files reader: it works on the file's text
// in memory and on any vertex and triangle types whose three entries are
// reached with [], and includes nothing of the image library. MeshText.cxx
// reads the file and parses it here with ITK's vector types; the fuzzing build
// (clang, which Debian's ITK headers refuse) parses with std::array.
#ifndef MeshTextParser_h
#define MeshTextParser_h

#include <string>
#include <string_view>
#include <vector>

/** Layout of a mesh text file, chosen by the file name's extension. */
enum class MeshTextLayout
{
  MetaIO,
  VTK,
  Unknown
};

/** Parses the text of a mesh text file of the given layout into vertices and,
 * when triangles is not null, triangles; with a null triangles the parse of a
 * MetaIO file stops after the vertices, that of a legacy VTK file checks the
 * whole file all the same (its structure is decided by the check that VTK's
 * reader reads after, LegacyPolyDataCheck.h). TVertex holds three coordinates
 * (its [] gives the coordinate type), TTriangle three int vertex indices.
 *
 * On success the vertices hold exactly the text's count of entries, the
 * triangles those its cells describe (MeshText.h), and every triangle index
 * lies in 0 .. vertices.size()-1. On failure both vectors are
 * emptied, the reason is stored in reason and the result is false. Prints
 * nothing; an Unknown layout is a failure. */
template <typename TVertex, typename TTriangle>
bool
ParseMeshText(std::string_view         text,
              MeshTextLayout           layout,
              std::vector<TVertex> &   vertices,
              std::vector<TTriangle> * triangles,
              std::string &            reason);

#endif
