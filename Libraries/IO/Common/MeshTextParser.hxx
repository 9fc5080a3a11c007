// Template implementation of MeshTextParser.h; include it where ParseMeshText
// is instantiated (MeshText.cxx and the fuzzing targets), nowhere else.
#ifndef MeshTextParser_hxx
#define MeshTextParser_hxx

#include "MeshTextParser.h"

#include "TextScanner.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace MeshTextParserDetail
{

using textscan::FirstWord;
using textscan::ParseInteger;
using textscan::ParseReal;
using textscan::StartsWith;
using textscan::TextScanner;
using textscan::Trim;

// Thrown inside the parser only; turned into its false result.
struct MeshTextError
{
  std::string reason;
};

[[noreturn]] inline void
Refuse(const std::string & reason)
{
  throw MeshTextError{ reason };
}

inline std::string
Quoted(std::string_view text)
{
  constexpr std::size_t shown = 40;
  std::string           quoted = "\"";
  quoted.append(text.substr(0, shown));
  if (text.size() > shown)
  {
    quoted += "...";
  }
  quoted += "\"";
  return quoted;
}

// A count is the first word after the keyword line's '=' (MetaIO) or after the
// keyword itself (VTK); what follows that word is not looked at, so a trailing
// blank or the VTK type word changes nothing.
inline int
ParseCount(std::string_view line, std::string_view afterKeyword, const char * what)
{
  const std::string_view word = FirstWord(afterKeyword);
  long long              count = 0;
  if (word.empty())
  {
    Refuse(std::string("the ") + what + " line " + Quoted(Trim(line)) + " holds no count");
  }
  if (!ParseInteger(word, count) || count < 0 || count > INT_MAX)
  {
    Refuse(std::string("the ") + what + " count " + Quoted(word) + " is not an integer from 0 to " +
           std::to_string(INT_MAX));
  }
  return static_cast<int>(count);
}

inline std::string_view
AfterEquals(std::string_view line)
{
  const std::string_view::size_type equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

// Reads lines until one begins with one of the keywords. The line an earlier
// step read last (a count line or the "Points = " line) can never match the
// next keyword, so the search starts with the next line read: after the
// vertices that is the rest of the last vertex line. Lines passed over are
// handed to inspect, which may refuse the file.
template <typename TInspect>
std::string_view
FindKeywordLine(TextScanner & scanner, std::initializer_list<std::string_view> keywords, TInspect inspect)
{
  std::string_view line;
  while (scanner.ReadLine(line))
  {
    for (const std::string_view keyword : keywords)
    {
      if (StartsWith(line, keyword))
      {
        return line;
      }
    }
    inspect(line);
  }
  Refuse("no line beginning with \"" + std::string(*keywords.begin()) + "\"");
}

inline void
IgnoreLine(std::string_view)
{}

inline std::string
Ordinal(const char * what, std::size_t index, std::size_t count)
{
  return std::string(what) + " " + std::to_string(index) + " of " + std::to_string(count);
}

inline std::string_view
NextToken(TextScanner & scanner, const char * what, std::size_t index, std::size_t count)
{
  std::string_view token;
  if (!scanner.ReadToken(token))
  {
    Refuse("the file ends within " + Ordinal(what, index, count));
  }
  return token;
}

inline long long
ReadInteger(TextScanner & scanner, const char * what, std::size_t index, std::size_t count)
{
  const std::string_view token = NextToken(scanner, what, index, count);
  long long              value = 0;
  if (!ParseInteger(token, value))
  {
    Refuse(Ordinal(what, index, count) + ": " + Quoted(token) + " is not an integer");
  }
  return value;
}

template <typename TCoordinate>
TCoordinate
ReadCoordinate(TextScanner & scanner, std::size_t index, std::size_t count)
{
  const std::string_view token = NextToken(scanner, "vertex", index, count);
  TCoordinate            value = 0;
  if (!ParseReal(token, value) || !std::isfinite(value))
  {
    Refuse(Ordinal("vertex", index, count) + ": " + Quoted(token) + " is not a finite number");
  }
  return value;
}

inline int
ReadVertexIndex(TextScanner & scanner, std::size_t triangle, std::size_t triangleCount, std::size_t vertexCount)
{
  const long long index = ReadInteger(scanner, "triangle", triangle, triangleCount);
  if (index < 0 || static_cast<unsigned long long>(index) >= vertexCount)
  {
    Refuse(Ordinal("triangle", triangle, triangleCount) + ": vertex index " + std::to_string(index) +
           " is outside 0 to " + std::to_string(static_cast<long long>(vertexCount) - 1));
  }
  return static_cast<int>(index);
}

inline void
RequireRoom(const TextScanner & scanner, int count, std::size_t tokensPerRecord, const char * what)
{
  if (!scanner.CanHold(static_cast<std::size_t>(count), tokensPerRecord))
  {
    Refuse("the file is too short to hold its " + std::to_string(count) + " " + what);
  }
}

template <typename TVertex>
void
ReadVertexRecords(TextScanner & scanner, int count, bool numbered, std::vector<TVertex> & vertices)
{
  using CoordinateType = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<TVertex &>()[0])>>;
  static_assert(std::is_floating_point<CoordinateType>::value, "vertex coordinates must be floating point");

  RequireRoom(scanner, count, numbered ? 4 : 3, "vertices");
  const auto n = static_cast<std::size_t>(count);
  vertices.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
  {
    if (numbered)
    {
      ReadInteger(scanner, "vertex", i, n);
    }
    TVertex vertex;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      vertex[axis] = ReadCoordinate<CoordinateType>(scanner, i, n);
    }
    vertices.push_back(vertex);
  }
}

// MetaIO header lines that say the mesh is not what this reader can take.
// The cell types matter only when the triangles are read.
inline void
InspectMetaHeaderLine(std::string_view line, bool readingTriangles)
{
  const std::string_view value = Trim(AfterEquals(line));
  if (StartsWith(line, "BinaryData") && (value == "True" || value == "true" || value == "TRUE" || value == "1"))
  {
    Refuse("binary MetaIO data is not supported (BinaryData = " + std::string(value) + ")");
  }
  if (StartsWith(line, "NDims") && value != "3")
  {
    Refuse("only 3-D meshes are supported (NDims = " + std::string(value) + ")");
  }
  if (readingTriangles && StartsWith(line, "NCellTypes") && value != "0" && value != "1")
  {
    Refuse("only meshes of one cell type, triangles, are supported (NCellTypes = " + std::string(value) + ")");
  }
}

inline void
InspectMetaCellLine(std::string_view line)
{
  if (StartsWith(line, "CellType"))
  {
    const std::string_view value = Trim(AfterEquals(line));
    if (value != "TRI")
    {
      Refuse("only triangle cells are supported (CellType = " + std::string(value) + ")");
    }
  }
}

inline void
InspectVTKHeaderLine(std::string_view line)
{
  if (Trim(line) == "BINARY")
  {
    Refuse("binary VTK data is not supported");
  }
}

template <typename TVertex, typename TTriangle>
void
ReadMetaIO(TextScanner & scanner, std::vector<TVertex> & vertices, std::vector<TTriangle> * triangles)
{
  const bool             readingTriangles = triangles != nullptr;
  const std::string_view pointsLine =
    FindKeywordLine(scanner, { "NPoints =", "NPoints=" }, [readingTriangles](std::string_view line) {
      InspectMetaHeaderLine(line, readingTriangles);
    });
  const int        nbVertices = ParseCount(pointsLine, AfterEquals(pointsLine), "NPoints");
  std::string_view dropped;
  scanner.ReadLine(dropped);
  ReadVertexRecords(scanner, nbVertices, true, vertices);
  if (!triangles)
  {
    return;
  }

  const std::string_view cellsLine = FindKeywordLine(scanner, { "NCells =", "NCells=" }, InspectMetaCellLine);
  const int              nbTriangles = ParseCount(cellsLine, AfterEquals(cellsLine), "NCells");
  scanner.ReadLine(dropped);
  RequireRoom(scanner, nbTriangles, 4, "triangles");
  const auto t = static_cast<std::size_t>(nbTriangles);
  triangles->reserve(t);
  for (std::size_t j = 0; j < t; ++j)
  {
    ReadInteger(scanner, "triangle", j, t);
    TTriangle triangle;
    for (unsigned int corner = 0; corner < 3; ++corner)
    {
      triangle[corner] = ReadVertexIndex(scanner, j, t, vertices.size());
    }
    triangles->push_back(triangle);
  }
}

template <typename TVertex, typename TTriangle>
void
ReadVTK(TextScanner & scanner, std::vector<TVertex> & vertices, std::vector<TTriangle> * triangles)
{
  const std::string_view pointsLine = FindKeywordLine(scanner, { "POINTS" }, InspectVTKHeaderLine);
  const int nbVertices = ParseCount(pointsLine, pointsLine.substr(std::string_view("POINTS").size()), "POINTS");
  ReadVertexRecords(scanner, nbVertices, false, vertices);
  if (!triangles)
  {
    return;
  }

  const std::string_view polygonsLine = FindKeywordLine(scanner, { "POLYGONS" }, IgnoreLine);
  const int              nbTriangles =
    ParseCount(polygonsLine, polygonsLine.substr(std::string_view("POLYGONS").size()), "POLYGONS");
  RequireRoom(scanner, nbTriangles, 4, "triangles");
  const auto t = static_cast<std::size_t>(nbTriangles);
  triangles->reserve(t);
  for (std::size_t j = 0; j < t; ++j)
  {
    const std::string_view size = NextToken(scanner, "triangle", j, t);
    if (size == "OFFSETS")
    {
      Refuse("the VTK 5.1 OFFSETS/CONNECTIVITY layout is not supported (write legacy version 4.2 or older)");
    }
    long long corners = 0;
    if (!ParseInteger(size, corners))
    {
      Refuse(Ordinal("triangle", j, t) + ": " + Quoted(size) + " is not an integer");
    }
    if (corners != 3)
    {
      Refuse(Ordinal("polygon", j, t) + " has " + std::to_string(corners) + " vertices; only triangles are supported");
    }
    TTriangle triangle;
    for (unsigned int corner = 0; corner < 3; ++corner)
    {
      triangle[corner] = ReadVertexIndex(scanner, j, t, vertices.size());
    }
    triangles->push_back(triangle);
  }
}

} // namespace MeshTextParserDetail

/** ParseMeshText on the text that scanner gives (a text held whole or a file
 * read as the parse goes); the same result contract. */
template <typename TVertex, typename TTriangle>
bool
ParseMeshTextFrom(textscan::TextScanner &  scanner,
                  MeshTextLayout           layout,
                  std::vector<TVertex> &   vertices,
                  std::vector<TTriangle> * triangles,
                  std::string &            reason)
{
  using namespace MeshTextParserDetail;
  vertices.clear();
  if (triangles)
  {
    triangles->clear();
  }
  try
  {
    if (layout == MeshTextLayout::MetaIO)
    {
      ReadMetaIO(scanner, vertices, triangles);
    }
    else if (layout == MeshTextLayout::VTK)
    {
      ReadVTK(scanner, vertices, triangles);
    }
    else
    {
      Refuse("the name does not end in \".meta\" or \".vtk\"");
    }
  }
  catch (const MeshTextError & error)
  {
    vertices.clear();
    vertices.shrink_to_fit();
    if (triangles)
    {
      triangles->clear();
      triangles->shrink_to_fit();
    }
    reason = error.reason;
    return false;
  }
  return true;
}

template <typename TVertex, typename TTriangle>
bool
ParseMeshText(std::string_view         text,
              MeshTextLayout           layout,
              std::vector<TVertex> &   vertices,
              std::vector<TTriangle> * triangles,
              std::string &            reason)
{
  textscan::TextScanner scanner(text);
  return ParseMeshTextFrom(scanner, layout, vertices, triangles, reason);
}

#endif
