/*
 * Reads and writes triangle meshes as text in two layouts, chosen by file extension: MetaIO for
 * ".meta" and legacy VTK for ".vtk". A read loads the whole file into a TextScanner, looks for the
 * vertex count line, reads the vertex records and, if the caller asks, goes on to the triangle
 * count line and the triangle records. Each problem found calls Refuse, which throws
 * MeshTextError; ReadMeshText catches it, empties the outputs, prints the reason to standard error
 * and returns false. While the reader searches for a keyword, each header line it passes over goes
 * to an inspect callback, which can refuse binary data, meshes that are not 3-D or cells that are
 * not triangles. The writers emit a fixed header followed by one record per line, and the public
 * templates are instantiated here for double and long double.
 */
#include "MeshText.h"

#include "TextScanner.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

using textscan::FirstWord;
using textscan::ParseInteger;
using textscan::ParseReal;
using textscan::StartsWith;
using textscan::TextScanner;
using textscan::Trim;

MeshTextLayout
GetMeshTextLayout(const std::string & fileName)
{
  // The extension starts at the last dot of the whole name, so "mesh.tar.vtk" gives ".vtk" and
  // "dir.d/mesh" gives ".d/mesh", which is Unknown.
  const std::string::size_type dot = fileName.rfind('.');
  if (dot == std::string::npos)
  {
    return MeshTextLayout::Unknown;
  }
  // The comparison is exact and case-sensitive, so ".VTK" and ".Meta" are Unknown.
  const std::string extension = fileName.substr(dot);
  if (extension == ".meta")
  {
    return MeshTextLayout::MetaIO;
  }
  if (extension == ".vtk")
  {
    return MeshTextLayout::VTK;
  }
  return MeshTextLayout::Unknown;
}

namespace
{

// Thrown inside the reader only; turned into the reader's false result.
struct MeshTextError
{
  // The message that ReadMeshText prints and copies to its caller's reason.
  std::string reason;
};

// Never returns, so the code after each call site can assume the check passed, and FindKeywordLine
// can end without a return statement.
[[noreturn]] void
Refuse(const std::string & reason)
{
  throw MeshTextError{ reason };
}

std::string
Quoted(std::string_view text)
{
  // Only the first 40 characters are shown: a 41-character token prints as its first 40 characters
  // followed by "...", inside quotes.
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
int
ParseCount(std::string_view line, std::string_view afterKeyword, const char * what)
{
  // For "NPoints = 12", afterKeyword is " 12" and the count word is "12".
  const std::string_view word = FirstWord(afterKeyword);
  long long              count = 0;
  if (word.empty())
  {
    Refuse(std::string("the ") + what + " line " + Quoted(Trim(line)) + " holds no count");
  }
  // The range check makes the cast below exact; "-1", "1e3" or 3000000000 (above INT_MAX on 32-bit
  // int) is refused.
  if (!ParseInteger(word, count) || count < 0 || count > INT_MAX)
  {
    Refuse(std::string("the ") + what + " count " + Quoted(word) + " is not an integer from 0 to " +
           std::to_string(INT_MAX));
  }
  return static_cast<int>(count);
}

std::string_view
AfterEquals(std::string_view line)
{
  const std::string_view::size_type equals = line.find('=');
  // Returns an empty view when the line has no '='. A count line without '=' then holds no count
  // word, and a header line without it is checked against an empty value.
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

// Reads lines until one begins with one of the keywords. The line an earlier
// step read last (a count line or the "Points = " line) can never match the
// next keyword, so the search starts with the next line read: after the
// vertices that is the rest of the last vertex line. Lines passed over are
// handed to inspect, which may refuse the file.
template <typename TInspect>
std::string_view
FindKeywordLine(TextScanner &                           scanner,
                std::initializer_list<std::string_view> keywords,
                TInspect                                inspect)
{
  std::string_view line;
  // Only the two spellings given match, so "NPoints  = 5", with two blanks, is passed over as a
  // header line. The matching line itself is never handed to inspect.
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
  // When the text ends, the message names only the first keyword of the list.
  Refuse("no line beginning with \"" + std::string(*keywords.begin()) + "\"");
}

void
IgnoreLine(std::string_view)
{}

std::string
Ordinal(const char * what, std::size_t index, std::size_t count)
{
  return std::string(what) + " " + std::to_string(index) + " of " + std::to_string(count);
}

std::string_view
NextToken(TextScanner & scanner, const char * what, std::size_t index, std::size_t count)
{
  std::string_view token;
  if (!scanner.ReadToken(token))
  {
    // Indexes are zero-based, so running out during the third of five vertices reports "vertex 2
    // of 5".
    Refuse("the file ends within " + Ordinal(what, index, count));
  }
  return token;
}

long long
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
  // The finiteness check refuses tokens such as "inf" or "nan", even when ParseReal accepts them.
  if (!ParseReal(token, value) || !std::isfinite(value))
  {
    Refuse(Ordinal("vertex", index, count) + ": " + Quoted(token) + " is not a finite number");
  }
  return value;
}

int
ReadVertexIndex(TextScanner & scanner, std::size_t triangle, std::size_t triangleCount, std::size_t vertexCount)
{
  const long long index = ReadInteger(scanner, "triangle", triangle, triangleCount);
  // A negative index is refused before the unsigned cast, so -1 cannot wrap to a huge value. With
  // 10 vertices the message reads "outside 0 to 9"; with none, every index is refused.
  if (index < 0 || static_cast<unsigned long long>(index) >= vertexCount)
  {
    Refuse(Ordinal("triangle", triangle, triangleCount) + ": vertex index " + std::to_string(index) +
           " is outside 0 to " + std::to_string(static_cast<long long>(vertexCount) - 1));
  }
  return static_cast<int>(index);
}

void
RequireRoom(const TextScanner & scanner, int count, std::size_t tokensPerRecord, const char * what)
{
  // The callers run this before reserve, so a count that the rest of the text cannot hold is
  // refused before memory is sized from it.
  if (!scanner.CanHold(static_cast<std::size_t>(count), tokensPerRecord))
  {
    Refuse("the file is too short to hold its " + std::to_string(count) + " " + what);
  }
}

template <typename TCoordinate>
void
ReadVertexRecords(TextScanner &                              scanner,
                  int                                        count,
                  bool                                       numbered,
                  std::vector<MeshTextVertex<TCoordinate>> & vertices)
{
  // MetaIO records start with an ID, which makes four tokens per record; VTK records have three.
  RequireRoom(scanner, count, numbered ? 4 : 3, "vertices");
  const auto n = static_cast<std::size_t>(count);
  vertices.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
  {
    if (numbered)
    {
      // The ID only has to be an integer; it is neither compared with i nor kept.
      ReadInteger(scanner, "vertex", i, n);
    }
    MeshTextVertex<TCoordinate> vertex;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      vertex[axis] = ReadCoordinate<TCoordinate>(scanner, i, n);
    }
    vertices.push_back(vertex);
  }
}

// MetaIO header lines that say the mesh is not what this reader can take.
// The cell types matter only when the triangles are read.
void
InspectMetaHeaderLine(std::string_view line, bool readingTriangles)
{
  // BinaryData is refused only for the four spellings of true listed here. The checks see only the
  // lines before the NPoints line.
  const std::string_view value = Trim(AfterEquals(line));
  if (StartsWith(line, "BinaryData") && (value == "True" || value == "true" || value == "TRUE" || value == "1"))
  {
    Refuse("binary MetaIO data is not supported (BinaryData = " + std::string(value) + ")");
  }
  if (StartsWith(line, "NDims") && value != "3")
  {
    Refuse("only 3-D meshes are supported (NDims = " + std::string(value) + ")");
  }
  // NCellTypes is checked only when triangles are wanted; "0" and "1" both pass.
  if (readingTriangles && StartsWith(line, "NCellTypes") && value != "0" && value != "1")
  {
    Refuse("only meshes of one cell type, triangles, are supported (NCellTypes = " + std::string(value) + ")");
  }
}

void
InspectMetaCellLine(std::string_view line)
{
  // Only CellType lines between the vertices and the NCells line are checked, and the value must
  // be exactly "TRI".
  if (StartsWith(line, "CellType"))
  {
    const std::string_view value = Trim(AfterEquals(line));
    if (value != "TRI")
    {
      Refuse("only triangle cells are supported (CellType = " + std::string(value) + ")");
    }
  }
}

void
InspectVTKHeaderLine(std::string_view line)
{
  // Only a line that trims to exactly "BINARY" is refused.
  if (Trim(line) == "BINARY")
  {
    Refuse("binary VTK data is not supported");
  }
}

template <typename TCoordinate>
void
ReadMetaIO(TextScanner &                              scanner,
           std::vector<MeshTextVertex<TCoordinate>> & vertices,
           std::vector<MeshTextTriangle> *            triangles)
{
  const bool             readingTriangles = triangles != nullptr;
  const std::string_view pointsLine =
    FindKeywordLine(scanner, { "NPoints =", "NPoints=" }, [readingTriangles](std::string_view line) {
      InspectMetaHeaderLine(line, readingTriangles);
    });
  const int              nbVertices = ParseCount(pointsLine, AfterEquals(pointsLine), "NPoints");
  std::string_view       dropped;
  // The line after the count, which WriteMetaIO writes as "Points = ", is skipped whatever it
  // holds.
  scanner.ReadLine(dropped);
  ReadVertexRecords<TCoordinate>(scanner, nbVertices, true, vertices);
  // With no triangle output the reader stops here, so nothing after the vertices is read or
  // checked.
  if (!triangles)
  {
    return;
  }

  const std::string_view cellsLine = FindKeywordLine(scanner, { "NCells =", "NCells=" }, InspectMetaCellLine);
  const int              nbTriangles = ParseCount(cellsLine, AfterEquals(cellsLine), "NCells");
  // The "Cells = " line is skipped the same way.
  scanner.ReadLine(dropped);
  RequireRoom(scanner, nbTriangles, 4, "triangles");
  const auto t = static_cast<std::size_t>(nbTriangles);
  triangles->reserve(t);
  for (std::size_t j = 0; j < t; ++j)
  {
    // The leading cell ID is read as an integer and discarded.
    ReadInteger(scanner, "triangle", j, t);
    MeshTextTriangle triangle;
    for (unsigned int corner = 0; corner < 3; ++corner)
    {
      triangle[corner] = ReadVertexIndex(scanner, j, t, vertices.size());
    }
    triangles->push_back(triangle);
  }
}

template <typename TCoordinate>
void
ReadVTK(TextScanner &                              scanner,
        std::vector<MeshTextVertex<TCoordinate>> & vertices,
        std::vector<MeshTextTriangle> *            triangles)
{
  const std::string_view pointsLine = FindKeywordLine(scanner, { "POINTS" }, InspectVTKHeaderLine);
  // The count is the first word after "POINTS": "POINTS 8 float" gives 8.
  const int nbVertices = ParseCount(pointsLine, pointsLine.substr(std::string_view("POINTS").size()), "POINTS");
  ReadVertexRecords<TCoordinate>(scanner, nbVertices, false, vertices);
  if (!triangles)
  {
    return;
  }

  // The lines between the points and POLYGONS are not inspected.
  const std::string_view polygonsLine = FindKeywordLine(scanner, { "POLYGONS" }, IgnoreLine);
  const int              nbTriangles =
    ParseCount(polygonsLine, polygonsLine.substr(std::string_view("POLYGONS").size()), "POLYGONS");
  // Four tokens per polygon match the "3 a b c" records that WriteVTK writes.
  RequireRoom(scanner, nbTriangles, 4, "triangles");
  const auto t = static_cast<std::size_t>(nbTriangles);
  triangles->reserve(t);
  for (std::size_t j = 0; j < t; ++j)
  {
    const std::string_view size = NextToken(scanner, "triangle", j, t);
    // In the newer layout, the first token after the POLYGONS line is the OFFSETS keyword rather
    // than a corner count.
    if (size == "OFFSETS")
    {
      Refuse("the VTK 5.1 OFFSETS/CONNECTIVITY layout is not supported (write legacy version 4.2 or older)");
    }
    long long corners = 0;
    if (!ParseInteger(size, corners))
    {
      Refuse(Ordinal("triangle", j, t) + ": " + Quoted(size) + " is not an integer");
    }
    // Any other corner count, for example 4 for a quad, refuses the whole file.
    if (corners != 3)
    {
      Refuse(Ordinal("polygon", j, t) + " has " + std::to_string(corners) +
             " vertices; only triangles are supported");
    }
    MeshTextTriangle triangle;
    for (unsigned int corner = 0; corner < 3; ++corner)
    {
      triangle[corner] = ReadVertexIndex(scanner, j, t, vertices.size());
    }
    triangles->push_back(triangle);
  }
}

template <typename TCoordinate>
bool
ReadMeshText(const std::string &                        fileName,
             std::vector<MeshTextVertex<TCoordinate>> & vertices,
             std::vector<MeshTextTriangle> *            triangles,
             std::string *                              reason)
{
  // The outputs are cleared first, so vertices left over from an earlier call never mix with the
  // new ones.
  vertices.clear();
  if (triangles)
  {
    triangles->clear();
  }
  try
  {
    const MeshTextLayout layout = GetMeshTextLayout(fileName);
    if (layout == MeshTextLayout::Unknown)
    {
      Refuse("the name does not end in \".meta\" or \".vtk\"");
    }
    std::string text;
    // The scanner and every line or token it hands out are views into text. All of them are used
    // inside this block, before text is destroyed.
    if (!textscan::ReadWholeFile(fileName, text))
    {
      Refuse("the file cannot be opened or read");
    }
    TextScanner scanner(text);
    if (layout == MeshTextLayout::MetaIO)
    {
      ReadMetaIO<TCoordinate>(scanner, vertices, triangles);
    }
    else
    {
      ReadVTK<TCoordinate>(scanner, vertices, triangles);
    }
  }
  catch (const MeshTextError & error)
  {
    // Clearing and releasing the outputs means that a failed read never leaves partial data.
    vertices.clear();
    vertices.shrink_to_fit();
    if (triangles)
    {
      triangles->clear();
      triangles->shrink_to_fit();
    }
    // The reason goes to standard error on every failure, and also to *reason when the caller
    // passes one.
    std::cerr << "Error: cannot read mesh file \"" << fileName << "\": " << error.reason << std::endl;
    if (reason)
    {
      *reason = error.reason;
    }
    return false;
  }
  return true;
}

template <typename TCoordinate>
void
WriteMetaIO(std::ostream &                                   out,
            const std::vector<MeshTextVertex<TCoordinate>> & vertices,
            const std::vector<MeshTextTriangle> &            triangles)
{
  // The fixed header line "NDims = 3" satisfies InspectMetaHeaderLine. The header lies before
  // NPoints, so it is checked when the file is read back.
  out << "ObjectType = Mesh\n"
         "NDims = 3\n"
         "ID = 0\n"
         "TransformMatrix = 1 0 0 0 1 0 0 0 1\n"
         "Offset = 0 0 0\n"
         "CenterOfRotation = 0 0 0\n"
         "ElementSpacing = 1 1 1\n"
         "PointType = MET_FLOAT\n"
         "PointDataType = MET_FLOAT\n"
         "CellDataType = MET_FLOAT\n"
         "NCellTypes = 1\n"
         "PointDim = ID x y ...\n";
  out << "NPoints = " << vertices.size() << '\n';
  out << "Points = \n";
  for (std::size_t i = 0; i < vertices.size(); ++i)
  {
    const MeshTextVertex<TCoordinate> & v = vertices[i];
    // Values use the stream's default formatting, which for this freshly opened stream is six
    // significant digits: 1.23456789 is written as 1.23457.
    out << i << ' ' << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  }
  // CellType is written between the vertices and NCells, which is the span that
  // InspectMetaCellLine checks on reading.
  out << "\nCellType = TRI\n";
  out << "NCells = " << triangles.size() << '\n';
  out << "Cells = \n";
  for (std::size_t j = 0; j < triangles.size(); ++j)
  {
    const MeshTextTriangle & t = triangles[j];
    // The cell ID j is written only to fill the leading field that the reader discards.
    out << j << ' ' << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
  }
}

template <typename TCoordinate>
void
WriteVTK(std::ostream &                                   out,
         const std::vector<MeshTextVertex<TCoordinate>> & vertices,
         const std::vector<MeshTextTriangle> &            triangles)
{
  out << "# vtk DataFile Version 3.0\n"
         "vtk output\n"
         "ASCII\n"
         "DATASET POLYDATA\n";
  out << "POINTS " << vertices.size() << " float\n";
  // Three vertices to a line; the last line holds the one or two left over.
  for (std::size_t i = 0; i < vertices.size(); ++i)
  {
    const MeshTextVertex<TCoordinate> & v = vertices[i];
    out << v[0] << ' ' << v[1] << ' ' << v[2] << ' ';
    if (i % 3 == 2 || i + 1 == vertices.size())
    {
      out << '\n';
    }
  }
  // The size field counts the corner number and three indices per triangle, so 2 triangles give
  // "POLYGONS 2 8".
  out << "POLYGONS " << triangles.size() << ' ' << 4 * static_cast<unsigned long long>(triangles.size()) << '\n';
  for (const MeshTextTriangle & t : triangles)
  {
    // The leading "3" is the corner count that ReadVTK requires.
    out << "3 " << t[0] << ' ' << t[1] << ' ' << t[2] << " \n";
  }
  out << '\n';
}

} // namespace

template <typename TCoordinate>
bool
ReadMeshTextFile(const std::string &                        fileName,
                 std::vector<MeshTextVertex<TCoordinate>> & vertices,
                 std::vector<MeshTextTriangle> &            triangles,
                 std::string *                              reason)
{
  // Passing the address of triangles makes the reader go on past the vertices to the cells.
  return ReadMeshText<TCoordinate>(fileName, vertices, &triangles, reason);
}

template <typename TCoordinate>
bool
ReadMeshTextVertices(const std::string &                        fileName,
                     std::vector<MeshTextVertex<TCoordinate>> & vertices,
                     std::string *                              reason)
{
  // A null triangle pointer stops the read after the vertices, so later sections may be missing or
  // malformed.
  return ReadMeshText<TCoordinate>(fileName, vertices, nullptr, reason);
}

template <typename TCoordinate>
bool
WriteMeshTextFile(const std::string &                              fileName,
                  const std::vector<MeshTextVertex<TCoordinate>> & vertices,
                  const std::vector<MeshTextTriangle> &            triangles)
{
  // The file is created before the extension is looked at: another extension
  // leaves an empty file, as callers naming their outputs expect.
  std::ofstream out(fileName, std::ios::out | std::ios::trunc);
  if (!out)
  {
    return false;
  }
  const MeshTextLayout layout = GetMeshTextLayout(fileName);
  if (layout == MeshTextLayout::MetaIO)
  {
    WriteMetaIO(out, vertices, triangles);
  }
  else if (layout == MeshTextLayout::VTK)
  {
    WriteVTK(out, vertices, triangles);
  }
  out.close();
  // Returns false for an unknown extension, even though an empty file was created. It also returns
  // false when any write or the close failed, since the stream's fail state stays set once it is
  // reached.
  return layout != MeshTextLayout::Unknown && !out.fail();
}

// Only double and long double coordinates are instantiated in this file.
template bool
ReadMeshTextFile<long double>(const std::string &,
                              std::vector<MeshTextVertex<long double>> &,
                              std::vector<MeshTextTriangle> &,
                              std::string *);
template bool
ReadMeshTextFile<double>(const std::string &,
                         std::vector<MeshTextVertex<double>> &,
                         std::vector<MeshTextTriangle> &,
                         std::string *);
template bool
ReadMeshTextVertices<long double>(const std::string &, std::vector<MeshTextVertex<long double>> &, std::string *);
template bool
ReadMeshTextVertices<double>(const std::string &, std::vector<MeshTextVertex<double>> &, std::string *);
template bool
WriteMeshTextFile<long double>(const std::string &,
                               const std::vector<MeshTextVertex<long double>> &,
                               const std::vector<MeshTextTriangle> &);
template bool
WriteMeshTextFile<double>(const std::string &,
                          const std::vector<MeshTextVertex<double>> &,
                          const std::vector<MeshTextTriangle> &);
