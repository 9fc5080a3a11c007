// Template implementation of MeshTextParser.h; include it where ParseMeshText
// is instantiated (MeshText.cxx and the fuzzing targets), nowhere else.
#ifndef MeshTextParser_hxx
#define MeshTextParser_hxx

#include "MeshTextParser.h"

#include "LegacyPolyDataCheck.h"
#include "MetaIOMeshRules.h"
#include "TextScanner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

inline int
ReadVertexIndex(TextScanner & scanner,
                const char *  what,
                std::size_t   cell,
                std::size_t   cellCount,
                std::size_t   vertexCount)
{
  const long long index = ReadInteger(scanner, what, cell, cellCount);
  if (index < 0 || static_cast<unsigned long long>(index) >= vertexCount)
  {
    Refuse(Ordinal(what, cell, cellCount) + ": vertex index " + std::to_string(index) + " is outside 0 to " +
           std::to_string(static_cast<long long>(vertexCount) - 1));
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

// What the MetaIO header says about the records that follow.
struct MetaHeader
{
  double spacing[3] = { 1, 1, 1 };
  // Cell blocks to read: a file without the line, or with 0, has one (a
  // mesh of points alone is no surface to read).
  int cellTypes = 1;
};

// MetaIO header lines that say the mesh is not what this reader can take, or
// how to read its records. The cell types matter only when the cells are
// read.
inline void
InspectMetaHeaderLine(std::string_view line, bool readingTriangles, MetaHeader & header)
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
  if (StartsWith(line, "ElementSpacing"))
  {
    // ITK's reader multiplies every coordinate by the spacing; so does this
    // one, that the two read one mesh alike.
    TextScanner      words(value);
    std::string_view word;
    int              axis = 0;
    while (words.ReadToken(word))
    {
      double spacing = 0;
      if (axis == 3 || !ParseReal(word, spacing) || !std::isfinite(spacing))
      {
        axis = 4;
        break;
      }
      header.spacing[axis++] = spacing;
    }
    if (axis != 3)
    {
      Refuse("ElementSpacing " + Quoted(value) + " is not three finite numbers");
    }
  }
  if (readingTriangles && StartsWith(line, "NCellTypes"))
  {
    long long types = 0;
    if (!ParseInteger(value, types) || types < 0 || types > 9)
    {
      Refuse("NCellTypes " + Quoted(value) + " is not an integer from 0 to 9");
    }
    header.cellTypes = std::max(1, static_cast<int>(types));
  }
}

// A MetaIO cell type this reader reads: a polygon of `corners` corners, read
// as a fan of corners - 2 triangles around its first corner.
struct MetaCellType
{
  const char * name;
  int          corners;
};

inline MetaCellType
ParseMetaCellType(std::string_view line)
{
  const std::string_view value = Trim(AfterEquals(line));
  for (const MetaCellType type : { MetaCellType{ "TRI", 3 }, MetaCellType{ "QAD", 4 }, MetaCellType{ "PLY", 5 } })
  {
    if (value == type.name)
    {
      return type;
    }
  }
  Refuse(NonSurfaceMetaIOCellType(value));
}

// A MetaIO coordinate: a finite number as float, as ITK's reader stores it,
// also once multiplied by the spacing (MetaIOMeshRules.h); the value kept is
// the number read, times the spacing.
template <typename TCoordinate>
TCoordinate
ReadMetaCoordinate(TextScanner & scanner, double spacing, std::size_t index, std::size_t count)
{
  const std::string_view token = NextToken(scanner, "vertex", index, count);
  TCoordinate            value = 0;
  if (!ParseReal(token, value))
  {
    Refuse(Ordinal("vertex", index, count) + ": " + Quoted(token) + " is not a finite number");
  }
  const std::string copy(token);
  if (!std::isfinite(value) || !IsFiniteMetaIOCoordinate(std::strtof(copy.c_str(), nullptr), spacing))
  {
    Refuse(NonFiniteMetaIOCoordinate(index, count, token));
  }
  return value * static_cast<TCoordinate>(spacing);
}

// The points, each placed by its identifier (MetaIOMeshRules.h).
template <typename TVertex>
void
ReadMetaPoints(TextScanner & scanner, int count, const MetaHeader & header, std::vector<TVertex> & vertices)
{
  using CoordinateType = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<TVertex &>()[0])>>;
  static_assert(std::is_floating_point<CoordinateType>::value, "vertex coordinates must be floating point");

  RequireRoom(scanner, count, 4, "vertices");
  const auto                n = static_cast<std::size_t>(count);
  std::vector<std::int64_t> ids;
  ids.reserve(n);
  vertices.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
  {
    ids.push_back(ReadInteger(scanner, "vertex", i, n));
    TVertex vertex;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      vertex[axis] = ReadMetaCoordinate<CoordinateType>(scanner, header.spacing[axis], i, n);
    }
    vertices.push_back(vertex);
  }
  std::string reason;
  if (!CheckMetaIOPointIds(ids, reason))
  {
    Refuse(reason);
  }
  // Each record is moved to its identifier's place, following the cycle;
  // swap is found for the vertex type where the parse is instantiated.
  using std::swap;
  for (std::size_t i = 0; i < n; ++i)
  {
    while (static_cast<std::size_t>(ids[i]) != i)
    {
      const auto target = static_cast<std::size_t>(ids[i]);
      swap(vertices[i], vertices[target]);
      swap(ids[i], ids[target]);
    }
  }
}

// The cells of every block, as triangles ordered by the cells' identifiers,
// as ITK's reader orders them.
template <typename TTriangle>
void
ReadMetaCells(TextScanner &            scanner,
              const MetaHeader &       header,
              std::size_t              vertexCount,
              std::vector<TTriangle> & triangles)
{
  struct Cell
  {
    std::int64_t id;
    std::size_t  firstTriangle;
    int          triangles;
  };
  std::vector<MetaIOCellRecord> records;
  std::vector<Cell>             cells;
  std::vector<TTriangle>        read;
  bool                          seen[3] = {};
  for (int block = 0; block < header.cellTypes; ++block)
  {
    MetaCellType           type{ "TRI", 3 };
    const std::string_view cellsLine = FindKeywordLine(scanner,
                                                       { "NCells =", "NCells=" },
                                                       [&type](std::string_view line)
                                                       {
                                                         if (StartsWith(line, "CellType"))
                                                         {
                                                           type = ParseMetaCellType(line);
                                                         }
                                                       });
    bool &                 typeSeen = seen[type.corners - 3];
    if (typeSeen)
    {
      Refuse(std::string("the file has two blocks of ") + type.name + " cells");
    }
    typeSeen = true;
    const int        count = ParseCount(cellsLine, AfterEquals(cellsLine), "NCells");
    std::string_view dropped;
    scanner.ReadLine(dropped);
    const bool        triangle = type.corners == 3;
    const std::string what = triangle ? std::string("triangle") : std::string(type.name) + " cell";
    RequireRoom(scanner, count, 1 + static_cast<std::size_t>(type.corners), triangle ? "triangles" : "cells");
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t j = 0; j < n; ++j)
    {
      const std::int64_t id = ReadInteger(scanner, what.c_str(), j, n);
      records.push_back({ id, type.name, static_cast<std::int64_t>(j) });
      cells.push_back({ id, read.size(), type.corners - 2 });
      int corners[5];
      for (int c = 0; c < type.corners; ++c)
      {
        corners[c] = ReadVertexIndex(scanner, what.c_str(), j, n, vertexCount);
      }
      for (int k = 1; k + 1 < type.corners; ++k)
      {
        TTriangle fan;
        fan[0] = corners[0];
        fan[1] = corners[k];
        fan[2] = corners[k + 1];
        read.push_back(fan);
      }
    }
  }
  std::string reason;
  if (!CheckMetaIOCellIds(records, reason))
  {
    Refuse(reason);
  }
  std::stable_sort(cells.begin(), cells.end(), [](const Cell & a, const Cell & b) { return a.id < b.id; });
  triangles.reserve(read.size());
  for (const Cell & cell : cells)
  {
    triangles.insert(triangles.end(),
                     read.begin() + static_cast<std::ptrdiff_t>(cell.firstTriangle),
                     read.begin() + static_cast<std::ptrdiff_t>(cell.firstTriangle + cell.triangles));
  }
}

// Triangle i of a strip p0 p1 p2 ... is (p_i, p_i+1, p_i+2) for even i and
// (p_i+1, p_i, p_i+2) for odd i: every triangle turns the way the first does,
// as VTK's own triangulation of a strip makes them.
template <typename TTriangle>
void
AppendStripTriangles(const std::vector<std::int64_t> & strip, std::vector<TTriangle> & triangles)
{
  for (std::size_t i = 0; i + 2 < strip.size(); ++i)
  {
    TTriangle triangle;
    triangle[0] = static_cast<int>(strip[i % 2 == 0 ? i : i + 1]);
    triangle[1] = static_cast<int>(strip[i % 2 == 0 ? i + 1 : i]);
    triangle[2] = static_cast<int>(strip[i + 2]);
    triangles.push_back(triangle);
  }
}

// The mesh of a legacy VTK file, built from what the shared structure check
// (LegacyPolyDataCheck.h) accepts as it goes, so that this reader and VTK's
// reader, which reads after the same check, take the same files: the points
// at the precision of TVertex, the triangles of the POLYGONS block and those
// of the TRIANGLE_STRIPS block after them (VTK orders a polydata's cells so
// whatever the order of the blocks). This reader refuses what the suite's
// programs that use it cannot take: binary data, and polygons that are not
// triangles.
template <typename TVertex, typename TTriangle>
class LegacyMeshBuilder final : public LegacyPolyDataReceiver
{
public:
  using CoordinateType = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<TVertex &>()[0])>>;
  static_assert(std::is_floating_point<CoordinateType>::value, "vertex coordinates must be floating point");

  LegacyMeshBuilder(std::vector<TVertex> & vertices, std::vector<TTriangle> * triangles)
    : m_Vertices(vertices)
    , m_Triangles(triangles)
  {
  }

  std::string
  Header(bool binary) override
  {
    return binary ? "binary VTK data is not supported" : std::string();
  }

  std::string
  Points(std::int64_t count) override
  {
    // Triangles name their vertices by int.
    if (count > INT_MAX)
    {
      return "the POINTS count " + std::to_string(count) + " is not an integer from 0 to " + std::to_string(INT_MAX);
    }
    m_Count = static_cast<std::size_t>(count);
    m_Vertices.reserve(m_Count);
    return std::string();
  }

  // The check has read the text as a number of the declared type; it is kept
  // at the precision the program works in.
  std::string
  Coordinate(std::string_view text, double) override
  {
    CoordinateType value = 0;
    if (!ParseReal(text, value) || !std::isfinite(value))
    {
      return Ordinal("vertex", m_Vertices.size(), m_Count) + ": " + Quoted(text) + " is not a finite number";
    }
    m_Vertex[m_Axis++] = value;
    if (m_Axis == 3)
    {
      m_Vertices.push_back(m_Vertex);
      m_Axis = 0;
    }
    return std::string();
  }

  std::string
  Cell(LegacyCellKind kind, std::int64_t index, std::int64_t cells, const std::vector<std::int64_t> & ids) override
  {
    if (kind == LegacyCellKind::Polygons && ids.size() != 3)
    {
      return Ordinal("polygon", static_cast<std::size_t>(index), static_cast<std::size_t>(cells)) + " has " +
             std::to_string(ids.size()) + " vertices; only triangles are supported";
    }
    if (!m_Triangles)
    {
      return std::string();
    }
    if (kind == LegacyCellKind::Polygons)
    {
      TTriangle triangle;
      for (unsigned int corner = 0; corner < 3; ++corner)
      {
        triangle[corner] = static_cast<int>(ids[corner]);
      }
      m_Triangles->push_back(triangle);
    }
    else if (kind == LegacyCellKind::Strips)
    {
      AppendStripTriangles(ids, m_Strips);
    }
    return std::string();
  }

  // The strips' triangles after the polygons'.
  void
  Finish()
  {
    if (m_Triangles)
    {
      m_Triangles->insert(m_Triangles->end(), m_Strips.begin(), m_Strips.end());
    }
  }

private:
  std::vector<TVertex> &   m_Vertices;
  std::vector<TTriangle> * m_Triangles;
  std::vector<TTriangle>   m_Strips;
  std::size_t              m_Count = 0;
  TVertex                  m_Vertex;
  unsigned int             m_Axis = 0;
};

template <typename TVertex, typename TTriangle>
void
ReadMetaIO(TextScanner & scanner, std::vector<TVertex> & vertices, std::vector<TTriangle> * triangles)
{
  const bool             readingTriangles = triangles != nullptr;
  MetaHeader             header;
  const std::string_view pointsLine = FindKeywordLine(scanner,
                                                      { "NPoints =", "NPoints=" },
                                                      [readingTriangles, &header](std::string_view line)
                                                      { InspectMetaHeaderLine(line, readingTriangles, header); });
  const int              nbVertices = ParseCount(pointsLine, AfterEquals(pointsLine), "NPoints");
  std::string_view       dropped;
  scanner.ReadLine(dropped);
  ReadMetaPoints(scanner, nbVertices, header, vertices);
  if (triangles)
  {
    ReadMetaCells(scanner, header, vertices.size(), *triangles);
  }
}

// A legacy VTK file, whole: its structure is decided by the shared check, its
// VERTICES and LINES cells refused as every program refuses them.
template <typename TVertex, typename TTriangle>
void
ReadVTK(std::string_view text, std::vector<TVertex> & vertices, std::vector<TTriangle> * triangles)
{
  LegacyMeshBuilder<TVertex, TTriangle> builder(vertices, triangles);
  LegacyPolyDataCounts                  counts;
  std::string                           reason;
  if (!CheckLegacyPolyDataText(text, reason, &counts, &builder))
  {
    Refuse(reason);
  }
  for (const auto & [cells, keyword] :
       { std::make_pair(counts.vertices, "VERTICES"), std::make_pair(counts.lines, "LINES") })
  {
    if (cells > 0)
    {
      Refuse(UnreadCellBlockReason(keyword));
    }
  }
  builder.Finish();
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
      // The structure of a legacy file is decided on its whole text.
      std::string      held;
      std::string_view text;
      scanner.ReadRest(held, text);
      ReadVTK(text, vertices, triangles);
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
