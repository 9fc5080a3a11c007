/*
 * Reads and writes triangle meshes in two text layouts chosen by extension, MetaIO (".meta") and
 * legacy VTK (".vtk"). A read goes GetMeshTextLayout, then ParseMeshTextFile, which feeds the
 * parser a mapped whole text, a chunked scanner or a text read whole, then MissingSurfaceReason;
 * any failure empties both vectors, prints one error line and sets reason when one is given.
 * Writes pick the layout the same way and emit a fixed header, then the points and triangles,
 * through suite::OutputFile, whose Commit is called only after the write reports success. The
 * templates are instantiated for double and long double.
 */
#include "MeshText.h"

#include "MappedFile.h"
#include "MeshSurfaceRules.h"
#include "MeshTextParser.hxx"
#include "OutputFile.h"
#include "TextScanner.h"

#include <filesystem>
#include <fstream>
#include <iostream>

// Case-sensitive, from the last '.': "a.meta" gives MetaIO, "a.META" Unknown, and "d.vtk/f" has
// the extension ".vtk/f" and gives Unknown; unlike MeshIO::ProcessFileName, a dot at index 0
// counts, so ".vtk" gives VTK.
MeshTextLayout
GetMeshTextLayout(const std::string & fileName)
{
  const std::string::size_type dot = fileName.rfind('.');
  if (dot == std::string::npos)
  {
    return MeshTextLayout::Unknown;
  }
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

// A MetaIO file that is a regular file is parsed as it is read, a chunk at a
// time, without a copy of the whole text; a legacy VTK file's structure is
// decided on its whole text, which a regular file gives mapped into memory.
// Anything else (a pipe) is read whole first, since the allocation guards
// need to know how much text there is.
template <typename TCoordinate>
bool
ParseMeshTextFile(const std::string &                        fileName,
                  MeshTextLayout                             layout,
                  std::vector<MeshTextVertex<TCoordinate>> & vertices,
                  std::vector<MeshTextTriangle> *            triangles,
                  std::string &                              why)
{
  std::error_code ec;
  // The error_code overload does not throw; a failed status test returns false and falls to the
  // whole-read path below.
  if (std::filesystem::is_regular_file(fileName, ec))
  {
    if (layout == MeshTextLayout::VTK)
    {
      const MappedFile file(fileName);
      if (!file.IsOpen())
      {
        why = "the file cannot be opened or read";
        return false;
      }
      return ParseMeshText(file.Text(), layout, vertices, triangles, why);
    }
    // The size goes to the scanner for the allocation guards; a failed size query sets ec and is
    // refused with the open failure.
    const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
    std::ifstream        in(fileName, std::ios::in | std::ios::binary);
    if (ec || !in)
    {
      why = "the file cannot be opened or read";
      return false;
    }
    textscan::TextScanner scanner(in, size);
    if (ParseMeshTextFrom(scanner, layout, vertices, triangles, why))
    {
      return true;
    }
    // A read error replaces the parser's reason, so an I/O failure is not reported as damaged
    // content.
    if (scanner.ReadFailed())
    {
      why = "the file cannot be opened or read";
    }
    return false;
  }
  // Reached for anything not a regular file, such as a pipe, whose size is known only after
  // reading it all.
  std::string text;
  if (!textscan::ReadWholeFile(fileName, text))
  {
    why = "the file cannot be opened or read";
    return false;
  }
  return ParseMeshText(text, layout, vertices, triangles, why);
}

template <typename TCoordinate>
bool
ReadMeshText(const std::string &                        fileName,
             std::vector<MeshTextVertex<TCoordinate>> & vertices,
             std::vector<MeshTextTriangle> &            triangles,
             std::string *                              reason)
{
  // Cleared first, so every failure path below hands back empty vectors whatever the caller passed
  // in.
  vertices.clear();
  triangles.clear();
  std::string          why;
  const MeshTextLayout layout = GetMeshTextLayout(fileName);
  if (layout == MeshTextLayout::Unknown)
  {
    why = "the name does not end in \".meta\" or \".vtk\"";
  }
  else if (ParseMeshTextFile(fileName, layout, vertices, &triangles, why))
  {
    // Every program reads a surface, also those that use only the points.
    why = MissingSurfaceReason(static_cast<std::int64_t>(vertices.size()), static_cast<std::int64_t>(triangles.size()));
    // Parsing succeeded, but a mesh with no vertices or no triangles is still refused.
    if (why.empty())
    {
      return true;
    }
  }
  vertices.clear();
  // Frees what a partly parsed large file reserved, not only its elements.
  vertices.shrink_to_fit();
  triangles.clear();
  triangles.shrink_to_fit();
  std::cerr << "Error: cannot read mesh file \"" << fileName << "\": " << why << std::endl;
  if (reason)
  {
    *reason = why;
  }
  return false;
}

template <typename TCoordinate>
void
WriteMetaIO(std::ostream &                                   out,
            const std::vector<MeshTextVertex<TCoordinate>> & vertices,
            const std::vector<MeshTextTriangle> &            triangles)
{
  // Identity transform, zero offset and one cell type, the triangle named below.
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
    // Points are numbered 0 to N-1 in order, and triangles refer to them by that position.
    out << i << ' ' << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  }
  out << "\nCellType = TRI\n";
  out << "NCells = " << triangles.size() << '\n';
  out << "Cells = \n";
  for (std::size_t j = 0; j < triangles.size(); ++j)
  {
    const MeshTextTriangle & t = triangles[j];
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
    // With four vertices, lines break after i = 2 and after i = 3 (the last), so two lines; every
    // line ends in a space.
    if (i % 3 == 2 || i + 1 == vertices.size())
    {
      out << '\n';
    }
  }
  // Four values a triangle, its count 3 and three indices: two triangles give "POLYGONS 2 8"; the
  // cast keeps 4 times the count from wrapping where size_t is narrow.
  out << "POLYGONS " << triangles.size() << ' ' << 4 * static_cast<unsigned long long>(triangles.size()) << '\n';
  for (const MeshTextTriangle & t : triangles)
  {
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
  return ReadMeshText<TCoordinate>(fileName, vertices, triangles, reason);
}

template <typename TCoordinate>
bool
ReadMeshTextVertices(const std::string &                        fileName,
                     std::vector<MeshTextVertex<TCoordinate>> & vertices,
                     std::string *                              reason)
{
  // The triangles are read and checked too, then dropped: a program that
  // needs only the vertices refuses the files the others refuse.
  std::vector<MeshTextTriangle> triangles;
  return ReadMeshText<TCoordinate>(fileName, vertices, triangles, reason);
}

template <typename TCoordinate>
bool
WriteMeshTextFile(suite::OutputFile &                              output,
                  const std::vector<MeshTextVertex<TCoordinate>> & vertices,
                  const std::vector<MeshTextTriangle> &            triangles)
{
  const MeshTextLayout layout = GetMeshTextLayout(output.GetFileName());
  if (layout == MeshTextLayout::Unknown)
  {
    // An unknown extension discards the output before anything is written and reports failure.
    output.Discard();
    return false;
  }
  // The lambda writes to the output's stream; the success WriteOutputStream returns is what the
  // caller commits on.
  return suite::WriteOutputStream(output, [&](std::ostream & out) {
    if (layout == MeshTextLayout::MetaIO)
    {
      WriteMetaIO(out, vertices, triangles);
    }
    else
    {
      WriteVTK(out, vertices, triangles);
    }
  });
}

template <typename TCoordinate>
bool
WriteMeshTextFile(const std::string &                              fileName,
                  const std::vector<MeshTextVertex<TCoordinate>> & vertices,
                  const std::vector<MeshTextTriangle> &            triangles)
{
  // The file is created whatever the extension: another extension leaves an
  // empty file, as callers naming their outputs expect.
  suite::OutputFile output(fileName);
  // An unknown extension still commits an empty file when the empty write succeeds, and reports
  // false in either case.
  if (GetMeshTextLayout(fileName) == MeshTextLayout::Unknown)
  {
    if (suite::WriteOutputStream(output, [](std::ostream &) {}))
    {
      output.Commit();
    }
    return false;
  }
  // Commit runs only when the write succeeded; its own result is returned too.
  return WriteMeshTextFile(output, vertices, triangles) && output.Commit();
}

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
// The OutputFile overload is instantiated for long double alone.
template bool
WriteMeshTextFile<long double>(suite::OutputFile &,
                               const std::vector<MeshTextVertex<long double>> &,
                               const std::vector<MeshTextTriangle> &);
