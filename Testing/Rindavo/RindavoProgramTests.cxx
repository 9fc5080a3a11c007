// Rindavo run as a user runs it: command line, files, what it prints, status.
#include "MeshText.h"
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "itkDiscreteGaussianImageFilter.h"
#include "itkImage.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkLinearInterpolateImageFunction.h"

#include <vtkCellArray.h>
#include <vtkDataWriter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using ImageType = itk::Image<float, 3>;
using Vertex = std::array<double, 3>;
using Triangle = std::array<int, 3>;

// The whole usage text expected after the version line, compared byte for byte, trailing spaces
// and blank lines included.
const char * const UsageAfterVersion = "                 ------------------------------- \n"
                                       "usage: Rindavo -i <ImageToMeshFileName> <ThicknessFileName> \n"
                                       "or \n"
                                       "       Rindavo -m <MeshFileName> <ThicknessFileName> \n"
                                       "\n"
                                       "Input:\n"
                                       "-i <ImageToMeshFileName> <ThicknessFileName>\n"
                                       "-m <MeshFileName> <ThicknessFileName>\n"
                                       "\n"
                                       "Options:\n"
                                       "-varI <value> : set the variance of the gaussian filter applied on the Input "
                                       "image\n"
                                       "default value of varI : 1.5 x max_InputImageSpacing\n"
                                       "-varT <value> : set the variance of the gaussian filter applied on the "
                                       "Thickness image\n"
                                       "default value of varT : 0.3 x max_ThicknessImageSpacing\n"
                                       "-signVector <X> <Y> <Z> : X,Y,Z sign coordinates of the input mesh (e.g for "
                                       "negative coordinates)\n"
                                       "default value of signVector : 1 1 1\n"
                                       "-saveSmooth : save smoothed cortical thickness map\n"
                                       "\n"
                                       "Rindavo -version : Version \n"
                                       "\n";

// The version line: version 1.1, then a compile date as a three-letter month, a day of one or two
// digits and a four-digit year, then a time as hh:mm:ss.
const std::regex VersionLine(" Rindavo 1\\.1 - Compiled on: [A-Z][a-z]{2} [1-9][0-9]? [0-9]{4} - "
                             "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n");

fixtures::RunResult
RunRindavo(std::vector<std::string> arguments)
{
  // The executable path given by RINDAVO_EXE becomes argv[0].
  arguments.insert(arguments.begin(), RINDAVO_EXE);
  return fixtures::RunProgram(arguments);
}

bool
IsUsage(const std::string & out)
{
  // The first line, newline included, must match the version pattern, and everything after it must
  // be exactly the usage text; output without any newline is never usage.
  const std::size_t firstLineEnd = out.find('\n');
  return firstLineEnd != std::string::npos && std::regex_match(out.substr(0, firstLineEnd + 1), VersionLine) &&
         out.substr(firstLineEnd + 1) == UsageAfterVersion;
}

// A float image of n^3 voxels on `geometry`, each voxel value(i, j, k).
void
WriteThickness(const std::string &                                  path,
               unsigned                                             n,
               const fixtures::Geometry &                           geometry,
               const std::function<float(double, double, double)> & value)
{
  // Geometry's direction is stored row by row: element 3a + b is row a, column b of the direction
  // matrix.
  auto                  image = ImageType::New();
  ImageType::RegionType region;
  region.SetSize({ { n, n, n } });
  image->SetRegions(region);
  ImageType::SpacingType   spacing;
  ImageType::PointType     origin;
  ImageType::DirectionType direction;
  for (unsigned a = 0; a < 3; ++a)
  {
    spacing[a] = geometry.spacing[a];
    origin[a] = geometry.origin[a];
    for (unsigned b = 0; b < 3; ++b)
      direction(a, b) = geometry.direction[3 * a + b];
  }
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->SetDirection(direction);
  image->Allocate();
  // The value function receives each voxel's integer index as doubles, so maps are written as
  // formulas in index space.
  for (unsigned k = 0; k < n; ++k)
    for (unsigned j = 0; j < n; ++j)
      for (unsigned i = 0; i < n; ++i)
        image->SetPixel({ { i, j, k } }, value(i, j, k));
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(image);
  writer->SetFileName(path);
  writer->Update();
}

ImageType::Pointer
ReadImage(const std::string & path)
{
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(path);
  reader->Update();
  return reader->GetOutput();
}

// Physical position of a continuous index of `image`.
Vertex
PhysicalPoint(const ImageType * image, const std::array<double, 3> & index)
{
  itk::ContinuousIndex<double, 3> continuous;
  for (unsigned a = 0; a < 3; ++a)
    continuous[a] = index[a];
  ImageType::PointType point;
  image->TransformContinuousIndexToPhysicalPoint(continuous, point);
  return { { point[0], point[1], point[2] } };
}

std::array<double, 3>
ContinuousIndex(const ImageType * image, const Vertex & vertex)
{
  // The inverse of PhysicalPoint: a physical position back to a fractional voxel index, used to
  // predict what a map gives at a vertex.
  ImageType::PointType point;
  for (unsigned a = 0; a < 3; ++a)
    point[a] = vertex[a];
  itk::ContinuousIndex<double, 3> index;
  image->TransformPhysicalPointToContinuousIndex(point, index);
  return { { index[0], index[1], index[2] } };
}

// A fan of triangles over the vertices, so that the mesh has cells (over
// fewer than three vertices one triangle that names a vertex twice: every
// program reads a mesh as a surface).
std::vector<Triangle>
Fan(std::size_t vertices)
{
  // For 5 vertices the fan is (0,1,2), (0,2,3) and (0,3,4).
  std::vector<Triangle> triangles;
  for (std::size_t v = 1; v + 1 < vertices; ++v)
    triangles.push_back({ { 0, int(v), int(v + 1) } });
  // For 2 vertices it is the single triangle (0,1,1), for 1 vertex (0,0,0), and for none there are
  // no triangles.
  if (vertices > 0 && vertices < 3)
    triangles.push_back({ { 0, int(vertices - 1), int(vertices - 1) } });
  return triangles;
}

void
WriteVTKMesh(const std::string & path, const std::vector<Vertex> & vertices, bool binary = false)
{
  vtkNew<vtkPolyData> polyData;
  vtkNew<vtkPoints>   points;
  // vtkPoints stores floats by default, so the written coordinates are the doubles rounded to
  // float.
  for (const Vertex & v : vertices)
    points->InsertNextPoint(v.data());
  polyData->SetPoints(points);
  vtkNew<vtkCellArray> polys;
  for (const Triangle & t : Fan(vertices.size()))
  {
    const vtkIdType ids[3] = { t[0], t[1], t[2] };
    polys->InsertNextCell(3, ids);
  }
  polyData->SetPolys(polys);
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(polyData);
  writer->SetFileName(path.c_str());
  // Binary files exercise the program's reading of the non-text legacy format.
  if (binary)
    writer->SetFileTypeToBinary();
  // ASSERT_EQ in a void helper ends only this helper on failure; Write returns 1 on success.
  ASSERT_EQ(writer->Write(), 1);
}

// A MetaIO mesh; ids[v] is the identifier written for vertex v.
void
WriteMetaMesh(const std::string & path, const std::vector<Vertex> & vertices, const std::vector<int> & ids)
{
  std::ostringstream text;
  // Nine significant digits carry every float value exactly, and the header declares the points as
  // floats.
  text.precision(9);
  text << "ObjectType = Mesh\nNDims = 3\nID = 0\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = 0 0 0\n"
          "CenterOfRotation = 0 0 0\nElementSpacing = 1 1 1\nPointType = MET_FLOAT\nPointDataType = MET_FLOAT\n"
          "CellDataType = MET_FLOAT\nNCellTypes = 1\nPointDim = ID x y ...\nNPoints = "
       << vertices.size() << "\nPoints = \n";
  // ids[v] is written before the coordinates as point v's identifier, so ids needs at least as
  // many entries as there are vertices.
  for (std::size_t v = 0; v < vertices.size(); ++v)
    text << ids[v] << " " << vertices[v][0] << " " << vertices[v][1] << " " << vertices[v][2] << "\n";
  const std::vector<Triangle> triangles = Fan(vertices.size());
  // Cells are numbered from 0 and use the fan's vertex numbers.
  text << "\nCellType = TRI\nNCells = " << triangles.size() << "\nCells = \n";
  for (std::size_t t = 0; t < triangles.size(); ++t)
    text << t << " " << triangles[t][0] << " " << triangles[t][1] << " " << triangles[t][2] << "\n";
  fixtures::WriteFile(path, text.str());
}

// The vertices as an independent reader (VTK's) reads them back.
std::vector<Vertex>
ReadVTKVertices(const std::string & path)
{
  // Reading back through VTK gives the coordinates as stored, after the writer's float rounding,
  // which is what the program sees.
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  std::vector<Vertex> vertices;
  for (vtkIdType p = 0; p < reader->GetOutput()->GetNumberOfPoints(); ++p)
  {
    Vertex v;
    reader->GetOutput()->GetPoint(p, v.data());
    vertices.push_back(v);
  }
  return vertices;
}

// header holds the first three lines, lines holds the text of each later line, and values holds
// the same lines as floats.
struct Attributes
{
  std::vector<std::string> header;
  std::vector<std::string> lines;
  std::vector<float>       values;
};

Attributes
ReadAttributes(const std::string & path)
{
  Attributes         attributes;
  std::istringstream text(fixtures::ReadFile(path));
  std::string        line;
  while (std::getline(text, line))
  {
    // The first three lines form the header; every later line is one vertex's value, and std::stof
    // throws on a line with no number, which fails the test.
    if (attributes.header.size() < 3)
      attributes.header.push_back(line);
    else
    {
      attributes.lines.push_back(line);
      attributes.values.push_back(std::stof(line));
    }
  }
  return attributes;
}

// n vertices at random continuous indices within [low, high] of every axis.
std::vector<std::array<double, 3>>
RandomIndices(std::size_t n, double low, double high, unsigned seed)
{
  // A fixed seed gives the same indices on every run.
  std::mt19937                       random(seed);
  std::uniform_real_distribution<>   coordinate(low, high);
  std::vector<std::array<double, 3>> indices(n);
  for (auto & index : indices)
    for (double & c : index)
      c = coordinate(random);
  return indices;
}

fixtures::Geometry
IdentityGeometry()
{
  fixtures::Geometry g;
  // Unequal spacing and an origin away from zero, with the direction left at Geometry's default,
  // which these tests use as the identity.
  g.spacing = { { 1.5, 0.75, 2.0 } };
  g.origin = { { -12.0, 3.5, 40.0 } };
  return g;
}

struct Folder
{
  // Each Folder gets a fresh temporary folder named from "Rindavo" and the given name; operator/
  // joins a file name to it with a slash.
  explicit Folder(const std::string & name)
    : path(fixtures::MakeTemporaryDirectory("Rindavo" + name))
  {
  }
  std::string
  operator/(const std::string & file) const
  {
    return path + "/" + file;
  }
  std::string path;
};
} // namespace

namespace
{
// One refused or usage-only command line: its arguments and the exit status expected.
struct CommandLineCase
{
  std::vector<std::string> arguments;
  int                      status;
  std::string              err; // the start of standard error
};

// Every case prints the usage text on standard output and writes nothing.
void
ExpectUsage(const std::vector<CommandLineCase> & cases, const std::string & attributeFile)
{
  for (const CommandLineCase & test : cases)
  {
    std::string line;
    // The arguments joined with spaces, to name the case in failure messages.
    for (const std::string & argument : test.arguments)
      line += " " + argument;
    const auto run = RunRindavo(test.arguments);
    EXPECT_EQ(run.status, test.status) << line << "\n" << run.err;
    EXPECT_TRUE(IsUsage(run.out)) << line << "\n" << run.out;
    // Only the start of standard error is compared, except that a case expecting nothing requires
    // it to be empty.
    EXPECT_EQ(run.err.substr(0, test.err.size()), test.err) << line;
    if (test.err.empty())
    {
      EXPECT_EQ(run.err, "") << line;
    }
    // A refused or usage-only run must leave no attribute file.
    EXPECT_FALSE(fixtures::FileExists(attributeFile)) << line;
  }
}
} // namespace

TEST(RindavoProgram, UsageAndVersion)
{
  const Folder folder("Usage");
  // No arguments and -h alone print the usage with status 0. -h beside -i with absent files still
  // does, so no file is read. -version followed by another argument is not taken as an option.
  ExpectUsage({ { {}, 0, "" },
                { { "-h" }, 0, "" },
                { { "-h", "-i", folder / "absent.nrrd", folder / "absent2.nrrd" }, 0, "" },
                { { "-version", "x" }, 255, "Unrecognized command line option '-version'\n" } },
              folder / "absent2_attr.txt");

  // -version alone prints the version line and nothing after it.
  const auto version = RunRindavo({ "-version" });
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, VersionLine)) << version.out;
  EXPECT_EQ(version.err, "");
}

TEST(RindavoProgram, ARefusedCommandLineEndsWithTheUsageAndStatus255)
{
  const Folder      folder("CommandLine");
  const std::string thick = folder / "t.nrrd";
  WriteThickness(thick, 4, fixtures::Geometry(), [](double, double, double) { return 1.0f; });
  const std::string mesh = folder / "m.vtk";
  WriteVTKMesh(mesh, { { { 1, 1, 1 } }, { { 2, 1, 1 } }, { { 1, 2, 1 } } });
  // The same message covers a negative value, NaN, and a value that overflows to infinity.
  const std::string badVariance = "Error: -varT must be a finite variance of at least 0\n";
  // The parser refuses a leftover argument, a wrong-case option and too few parameters. After
  // parsing come a run without -i or -m, a variance that is negative or not finite, and a value
  // that is no number. Each prints one message and the usage, with status 255; with both variances
  // wrong, -varI's message comes first.
  ExpectUsage(
    {
      { { "-m", mesh, thick, "stray" }, 255, "Unrecognized command line option 'stray'\n" },
      { { "-m", mesh, thick, "-VARI", "2" }, 255, "Unrecognized command line option '-VARI'\n" },
      { { "-i", "a" }, 255, "Too few parameters to command line option '-i'\n" },
      { { "-m", mesh, thick, "-signVector", "1", "1" },
        255,
        "Too few parameters to command line option '-signVector'\n" },
      { { "-saveSmooth" }, 255, "Error: give a label image with -i or a mesh file with -m" },
      { { "-varT", "1" }, 255, "Error: give a label image with -i or a mesh file with -m" },
      { { "-m", mesh, thick, "-varT", "-1" }, 255, badVariance },
      { { "-m", mesh, thick, "-varT", "nan" }, 255, badVariance },
      { { "-m", mesh, thick, "-varI", "inf" }, 255, "Error: -varI must be a finite variance of at least 0\n" },
      { { "-varI", "-0.5", "-m", mesh, thick, "-varT", "1e999" }, 255, "Error: -varI must be a finite variance" },
      // A value that holds no number would read as 0.
      { { "-m", mesh, thick, "-signVector", "a", "b", "c" }, 255, "Error: -signVector takes integers, not \"a\"\n" },
      { { "-m", mesh, thick, "-signVector", "-1", "-1", "z" }, 255, "Error: -signVector takes integers, not \"z\"\n" },
      { { "-m", mesh, thick, "-signVector", "1", ".5", "1" }, 255, "Error: -signVector takes integers, not \".5\"\n" },
      { { "-m", mesh, thick, "-varT", "abc" }, 255, "Error: -varT takes a number, not \"abc\"\n" },
      { { "-varI", "", "-m", mesh, thick }, 255, "Error: -varI takes a number, not \"\"\n" },
      { { "-i", thick, thick, "-varI", "x1" }, 255, "Error: -varI takes a number, not \"x1\"\n" },
    },
    folder / "t_attr.txt");
}

TEST(RindavoProgram, AMeshOfAnotherExtensionIsRefused)
{
  const Folder      folder("Extension");
  const std::string thick = folder / "t.nrrd";
  WriteThickness(thick, 4, fixtures::Geometry(), [](double, double, double) { return 1.0f; });
  const std::string vtkMesh = folder / "m.vtk";
  WriteVTKMesh(vtkMesh, { { { 1, 1, 1 } }, { { 2, 1, 1 } }, { { 1, 2, 1 } } });
  // The mesh extension must be exactly ".vtk" or ".meta". Upper case, a compressed name, no
  // extension and another format are all refused, though each file holds a valid VTK mesh.
  for (const std::string name : { "m.VTK", "m.Meta", "m.vtk.gz", "m", "m.stl" })
  {
    std::filesystem::copy_file(vtkMesh, folder / name, std::filesystem::copy_options::overwrite_existing);
    const auto run = RunRindavo({ "-m", folder / name, thick });
    // Status 1, not 255: the command line is accepted and the file is refused, with nothing on
    // standard output.
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, "Error: cannot read input mesh file (should be .meta or .vtk)\n") << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_FALSE(fixtures::FileExists(folder / "t_attr.txt")) << name;
  }
}

// A constant map gives exactly the constant at every vertex inside it, up to
// half a voxel beyond the last voxel centre; vertices outside get 0 and one
// warning counts them.
TEST(RindavoProgram, AConstantMapGivesItsValueInsideAndZeroOutside)
{
  const Folder             folder("Constant");
  const unsigned           n = 12;
  const fixtures::Geometry geometry = fixtures::ObliqueGeometry();
  const std::string        thick = folder / "thick.nii.gz";
  WriteThickness(thick, n, geometry, [](double, double, double) { return 2.75f; });
  const ImageType::Pointer image = ReadImage(thick);

  // 40 vertices at random fractional indices between the voxel centres 0 and n - 1.
  std::vector<std::array<double, 3>> indices = RandomIndices(40, 0.0, n - 1.0, 5);
  // The map reaches half a voxel beyond its outer centres, from -0.5 to n - 0.5 = 11.5, so n - 0.6
  // = 11.4 and -0.4 both lie inside.
  indices.push_back({ { n - 0.6, n - 0.6, n - 0.6 } }); // within half a voxel of the last centre
  indices.push_back({ { -0.4, 0.0, 0.0 } });
  // The vertices added from here on lie outside: an index of n + 2 = 14 or -1 on one axis, or n -
  // 0.4 = 11.6, just past 11.5.
  const std::size_t inside = indices.size();
  indices.push_back({ { n + 2.0, 3.0, 3.0 } });
  indices.push_back({ { 3.0, -1.0, 3.0 } });
  indices.push_back({ { 3.0, 3.0, n - 0.4 } });
  std::vector<Vertex> vertices;
  for (const auto & index : indices)
    vertices.push_back(PhysicalPoint(image, index));
  const std::string mesh = folder / "surface.vtk";
  // Written in binary form.
  WriteVTKMesh(mesh, vertices, true);

  const auto run = RunRindavo({ "-m", mesh, thick });
  ASSERT_EQ(run.status, 0) << run.err;
  // Outside vertices get 0, so 0 is printed as the minimum.
  EXPECT_EQ(run.out, "Minimum attribute=0  Maximum attribute=2.75\n");
  // 3 of the 45 vertices lie outside, and a single warning line counts them.
  EXPECT_EQ(run.err,
            "Warning: 3 of " + std::to_string(indices.size()) +
              " vertices lie outside the thickness image; their thickness is written as 0\n");
  // "thick.nii.gz" loses only ".gz", so the attribute file is "thick.nii_attr.txt".
  const Attributes attributes = ReadAttributes(folder / "thick.nii_attr.txt");
  EXPECT_EQ(
    attributes.header,
    (std::vector<std::string>{ "NUMBER_OF_POINTS=" + std::to_string(indices.size()), "DIMENSION=1", "TYPE=Scalar" }));
  ASSERT_EQ(attributes.lines.size(), indices.size());
  // A constant map gives exactly "2.75" inside, even away from voxel centres, and "0" outside.
  for (std::size_t v = 0; v < indices.size(); ++v)
    EXPECT_EQ(attributes.lines[v], v < inside ? "2.75" : "0") << v;
}

// Trilinear interpolation reproduces a linear map; the sign vector maps the
// vertex coordinates (-x -y z, RAS to the image library's LPS) or scales them,
// each of its three factors on its own axis.
TEST(RindavoProgram, ALinearMapIsReproducedAtEveryVertex)
{
  const Folder             folder("Linear");
  const unsigned           n = 14;
  const fixtures::Geometry geometry = fixtures::ObliqueGeometry();
  // The map is linear in the voxel index, so trilinear interpolation at any inside point
  // reproduces it up to float rounding.
  const auto               linear = [](double i, double j, double k) { return 1.0 + 0.1 * i + 0.2 * j + 0.05 * k; };
  const std::string        thick = folder / "thick.nrrd";
  WriteThickness(thick, n, geometry, [&](double i, double j, double k) { return float(linear(i, j, k)); });
  const ImageType::Pointer image = ReadImage(thick);
  std::vector<Vertex>      lps;
  for (const auto & index : RandomIndices(60, 0.0, n - 1.0, 9))
    lps.push_back(PhysicalPoint(image, index));

  struct Case
  {
    std::string              mesh;
    std::vector<std::string> signs;
    std::array<double, 3>    factor; // written vertex = factor x LPS position
  };
  // The program multiplies each coordinate by its sign-vector entry before sampling: with
  // -signVector 1 -2 -1, a vertex written as (x, -0.5y, -z) becomes (x, y, z). The values -1.9,
  // -1x and 1e5 are read as -1, -1 and 1.
  for (const Case & test : { Case{ "lps.vtk", {}, { { 1, 1, 1 } } },
                             Case{ "ras.vtk", { "-signVector", "-1", "-1", "1" }, { { -1, -1, 1 } } },
                             Case{ "half.vtk", { "-signVector", "2", "1", "1" }, { { 0.5, 1, 1 } } },
                             Case{ "turned.vtk", { "-signVector", "1", "-2", "-1" }, { { 1, -0.5, -1 } } },
                             // A value that begins with a number is read as far as it is an integer.
                             Case{ "leading.vtk", { "-signVector", "-1.9", "-1x", "1e5" }, { { -1, -1, 1 } } },
                             Case{ "lps.meta", {}, { { 1, 1, 1 } } } })
  {
    std::vector<Vertex> written;
    for (const Vertex & p : lps)
      written.push_back({ { test.factor[0] * p[0], test.factor[1] * p[1], test.factor[2] * p[2] } });
    const std::string   mesh = folder / test.mesh;
    std::vector<Vertex> read;
    // MetaIO coordinates go through text, so the written values are kept here, while VTK ones are
    // read back as stored.
    if (test.mesh.find(".meta") != std::string::npos)
    {
      std::vector<int> ids(written.size());
      for (std::size_t v = 0; v < ids.size(); ++v)
        ids[v] = int(v);
      WriteMetaMesh(mesh, written, ids);
      // The float conversion further down turns these doubles into the floats read from the
      // nine-digit text.
      read = written;
    }
    else
    {
      WriteVTKMesh(mesh, written);
      read = ReadVTKVertices(mesh);
    }

    std::vector<std::string> arguments{ "-m", mesh, thick };
    arguments.insert(arguments.end(), test.signs.begin(), test.signs.end());
    const auto run = RunRindavo(arguments);
    ASSERT_EQ(run.status, 0) << test.mesh << "\n" << run.err;
    EXPECT_EQ(run.err, "") << test.mesh;
    const Attributes attributes = ReadAttributes(folder / "thick_attr.txt");
    ASSERT_EQ(attributes.values.size(), lps.size()) << test.mesh;
    float low = 1e9f, high = -1e9f;
    for (std::size_t v = 0; v < lps.size(); ++v)
    {
      Vertex position;
      for (unsigned a = 0; a < 3; ++a)
        position[a] = float(read[v][a]) / test.factor[a];
      const auto   index = ContinuousIndex(image, position);
      const double expected = linear(index[0], index[1], index[2]);
      // A relative tolerance of 2e-5 covers float rounding of the coordinates and of the voxel
      // values.
      EXPECT_NEAR(attributes.values[v], expected, 2e-5 * expected) << test.mesh << " vertex " << v;
      low = std::min(low, attributes.values[v]);
      high = std::max(high, attributes.values[v]);
    }
    std::ostringstream range;
    // The expected line uses the stream's default six-significant-digit form of the smallest and
    // largest values.
    range << "Minimum attribute=" << low << "  Maximum attribute=" << high << "\n";
    EXPECT_EQ(run.out, range.str()) << test.mesh;
  }
}

// With -varT 0 the saved map holds, at every voxel at or below zero, its value
// plus the largest value of its 19-voxel ball; positive voxels keep theirs.
// It is NRRD, compressed, on the thickness map's grid.
TEST(RindavoProgram, SaveSmoothWritesTheExtendedMapOnTheInputGrid)
{
  const Folder             folder("SaveSmooth");
  const unsigned           n = 8;
  const fixtures::Geometry geometry = fixtures::ObliqueGeometry();
  const auto               value = [](double i, double j, double k)
  {
    // Voxels fall into nine classes by (7i + 3j + 5k) mod 9: class 0 holds 1.5 + i, class 1 holds
    // -2, and the rest hold 0, so positive, negative and zero voxels sit side by side.
    const int cell = (int(i) * 7 + int(j) * 3 + int(k) * 5) % 9;
    return cell == 0 ? 1.5f + float(i) : cell == 1 ? -2.0f : 0.0f;
  };
  const std::string thick = folder / "t.nii.gz";
  WriteThickness(thick, n, geometry, value);
  const ImageType::Pointer input = ReadImage(thick);
  const std::string        mesh = folder / "m.vtk";
  WriteVTKMesh(mesh, { PhysicalPoint(input, { { 1, 1, 1 } }), PhysicalPoint(input, { { 2, 1, 1 } }) });

  // -varT 0 leaves the map unsmoothed, so only the extension changes it.
  const auto run = RunRindavo({ "-m", mesh, thick, "-saveSmooth", "-varT", "0" });
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string smoothed = folder / "t.nii_smooth.nrrd";
  ASSERT_TRUE(fixtures::FileExists(smoothed));
  // The NRRD header names gzip encoding when the data are compressed.
  EXPECT_NE(fixtures::ReadFile(smoothed).find("encoding: gzip"), std::string::npos);
  const ImageType::Pointer output = ReadImage(smoothed);
  // The saved map must have the input's region, spacing, origin and direction.
  EXPECT_EQ(output->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
  for (unsigned a = 0; a < 3; ++a)
  {
    EXPECT_NEAR(output->GetSpacing()[a], input->GetSpacing()[a], 1e-9);
    EXPECT_NEAR(output->GetOrigin()[a], input->GetOrigin()[a], 1e-9);
    for (unsigned b = 0; b < 3; ++b)
      EXPECT_NEAR(output->GetDirection()(a, b), input->GetDirection()(a, b), 1e-9);
  }
  for (int k = 0; k < int(n); ++k)
    for (int j = 0; j < int(n); ++j)
      for (int i = 0; i < int(n); ++i)
      {
        const float old = value(i, j, k);
        float       expected = old;
        // A voxel at or below zero gains the largest value in its 3×3×3 block minus the eight
        // corners (|di| + |dj| + |dk| < 3), itself included, clipped at the border. A -2 beside a
        // 1.5 becomes -0.5; a 0 with no positive neighbour stays 0.
        if (!(old > 0.0f))
        {
          float largest = -1e30f;
          for (int dk = -1; dk <= 1; ++dk)
            for (int dj = -1; dj <= 1; ++dj)
              for (int di = -1; di <= 1; ++di)
                if (std::abs(di) + std::abs(dj) + std::abs(dk) < 3 && i + di >= 0 && j + dj >= 0 && k + dk >= 0 &&
                    i + di < int(n) && j + dj < int(n) && k + dk < int(n))
                  largest = std::max(largest, 100.0f * value(i + di, j + dj, k + dk));
          // The ×100 and ÷100 follow the extension's work on 100 × the map, so rounding agrees
          // within EXPECT_FLOAT_EQ's few units.
          expected = old + largest / 100.0f;
        }
        EXPECT_FLOAT_EQ(output->GetPixel({ { i, j, k } }), expected) << i << " " << j << " " << k;
      }
}

// Above about 709.78 voxels squared the library's Gaussian kernel is NaN; a
// -varT far above that still extends the map, with thicknesses that go on
// from those just below it, whatever the spacing.
TEST(RindavoProgram, AVarianceFarAboveTheKernelsLimitGivesFiniteThicknesses)
{
  struct Case
  {
    double      spacing;
    std::string variance;  // far above or just above the limit in voxels
    std::string reference; // just below it
    double      tolerance; // relative
  };
  const Folder folder("LargeVariance");
  // -varT is in physical units, so in voxels squared it is the variance divided by the spacing
  // squared: at spacing 0.5, 250 is 1000 and 174.75 is 699, the same sides of the limit as the
  // spacing-1 rows.
  for (const Case & test : { Case{ 1.0, "1000", "699", 1e-3 },
                             Case{ 1.0, "1e6", "699", 1e-3 },
                             Case{ 1.0, "711", "709", 1e-5 },
                             Case{ 0.5, "250", "174.75", 1e-3 } })
  {
    std::ostringstream row;
    row << "spacing " << test.spacing << ", -varT " << test.variance << " against " << test.reference;
    const unsigned     n = 12;
    fixtures::Geometry geometry;
    geometry.spacing = { { test.spacing, test.spacing, test.spacing } };
    // A ribbon of thickness in the lower half along x, nothing beyond it.
    const std::string thick = folder / "thick.nrrd";
    WriteThickness(
      thick, n, geometry, [](double i, double j, double k) { return i < 6 ? float(2 + 0.1 * j + 0.05 * k) : 0.0f; });
    const ImageType::Pointer image = ReadImage(thick);
    std::vector<Vertex>      vertices;
    for (auto index : RandomIndices(30, 1.0, n - 2.0, 11))
    {
      // The fractional x index 6.2 + [1, 10] / 4 runs from 6.45 to 8.7, past the ribbon's last
      // voxel at 5, where only the extension gives a thickness.
      index[0] = 6.2 + index[0] / 4; // outside the ribbon, within reach of the extension
      vertices.push_back(PhysicalPoint(image, index));
    }
    const std::string mesh = folder / "surface.vtk";
    WriteVTKMesh(mesh, vertices);

    std::vector<std::vector<float>> values;
    // The reference run comes first, so values[0] holds the below-limit result and values[1] the
    // large variance's.
    for (const std::string & variance : { test.reference, test.variance })
    {
      const auto run = RunRindavo({ "-m", mesh, thick, "-varT", variance });
      ASSERT_EQ(run.status, 0) << row.str() << "\n" << run.err;
      EXPECT_EQ(run.err, "") << row.str();
      const Attributes attributes = ReadAttributes(folder / "thick_attr.txt");
      ASSERT_EQ(attributes.values.size(), vertices.size()) << row.str();
      float low = 1e9f, high = -1e9f;
      for (std::size_t v = 0; v < vertices.size(); ++v)
      {
        // Every vertex needs a finite, positive thickness: NaN fails isfinite, and 0 means the
        // extension did not reach the vertex.
        ASSERT_TRUE(std::isfinite(attributes.values[v]) && attributes.values[v] > 0.0f)
          << row.str() << ", run with -varT " << variance << ", vertex " << v << ": " << attributes.lines[v];
        low = std::min(low, attributes.values[v]);
        high = std::max(high, attributes.values[v]);
      }
      std::ostringstream range;
      range << "Minimum attribute=" << low << "  Maximum attribute=" << high << "\n";
      EXPECT_EQ(run.out, range.str()) << row.str();
      values.push_back(attributes.values);
    }
    // Each vertex's value at the large variance must stay within the case's relative tolerance of
    // the reference value.
    for (std::size_t v = 0; v < vertices.size(); ++v)
      EXPECT_NEAR(values[1][v], values[0][v], test.tolerance * values[0][v]) << row.str() << ", vertex " << v;
  }
}

// A thickness near the float limit (1e38) gives finite thicknesses: the
// extension works on 100 x the map, beyond float, in double precision.
// Voxels that are not finite numbers as floats (NaN, inf, or a double beyond
// the float range) have no meaningful thickness and are refused, as is a map
// whose extension itself leaves the float range (-3.3e38 beside -3.3e38); the
// message names the file and nothing is written.
TEST(RindavoProgram, HugeThicknessesStayFiniteAndNonFiniteMapsAreRefused)
{
  const Folder   folder("Huge");
  const unsigned n = 12;
  const float    nan = std::numeric_limits<float>::quiet_NaN();
  const float    inf = std::numeric_limits<float>::infinity();
  // A ribbon of thickness 2 in the lower half along x; `special` at voxels
  // (3, 3, 3) and (4, 8, 8) inside it, `beyond` everywhere past x = 6.
  const auto map = [](float special, float beyond)
  {
    // Each map is a function of the voxel index: `special` at the two voxels, 2 below x = 6, 0 on
    // the column x = 6, and `beyond` past it.
    return [=](double i, double j, double k)
    {
      if ((i == 3 && j == 3 && k == 3) || (i == 4 && j == 8 && k == 8))
        return special;
      return i < 6 ? 2.0f : i > 6 ? beyond : 0.0f;
    };
  };
  const std::string mesh = folder / "m.vtk";
  // Vertices at whole coordinates, which here fall on voxel centres: (3, 3, 3) is a special voxel,
  // (6, 3, 3) lies on the zero column beside the ribbon, and (10, 10, 2) lies beyond it.
  WriteVTKMesh(mesh, { { { 1, 1, 1 } }, { { 3, 3, 3 } }, { { 2, 3, 3 } }, { { 6, 3, 3 } }, { { 10, 10, 2 } } });

  const std::string huge = folder / "huge.nrrd";
  // 1e38 at the two special voxels and 0 beyond x = 6.
  WriteThickness(huge, n, fixtures::Geometry(), map(1e38f, 0.0f));
  const auto run = RunRindavo({ "-m", mesh, huge, "-saveSmooth" });
  ASSERT_EQ(run.status, 0) << fixtures::Report(run);
  // The largest value is printed in the stream's default form, "1e+38".
  EXPECT_EQ(run.out, "Minimum attribute=0  Maximum attribute=1e+38\n");
  EXPECT_EQ(run.err, "");
  const Attributes attributes = ReadAttributes(folder / "huge_attr.txt");
  ASSERT_EQ(attributes.lines.size(), 5u);
  EXPECT_EQ(attributes.lines[0], "2");
  EXPECT_EQ(attributes.lines[1], "1e+38");
  EXPECT_EQ(attributes.lines[2], "2");
  // Smoothing spreads the 1e38, so the extended value at (6, 3, 3) is huge, yet it must stay
  // finite.
  EXPECT_TRUE(std::isfinite(attributes.values[3]) && attributes.values[3] > 1e30f) << attributes.lines[3];
  EXPECT_EQ(attributes.lines[4], "0");
  const ImageType::Pointer smoothed = ReadImage(folder / "huge_smooth.nrrd");
  const float *            voxel = smoothed->GetBufferPointer();
  // Every voxel of the saved smoothed map must be finite too.
  EXPECT_TRUE(std::all_of(voxel, voxel + n * n * n, [](float v) { return std::isfinite(v); }));

  // The printed range is the values' own, also beyond 99999.
  const std::string thick = folder / "thick.nrrd";
  WriteThickness(thick, n, fixtures::Geometry(), [](double, double, double) { return 2e5f; });
  const auto wide = RunRindavo({ "-m", mesh, thick });
  ASSERT_EQ(wide.status, 0) << fixtures::Report(wide);
  // A constant 2e5 is printed in full as 200000.
  EXPECT_EQ(wide.out, "Minimum attribute=200000  Maximum attribute=200000\n");

  // Each refusal names the first bad voxel in x-fastest order: (3, 3, 3) comes before (4, 8, 8),
  // and (7, 0, 0) is the first voxel past x = 6. -3.3e38 extended by its -3.3e38 neighbour would
  // be about -6.6e38, past the float range.
  const struct
  {
    const char * name;
    float        special;
    float        beyond;
    std::string  reason;
  } refused[] = {
    { "nan", nan, 0.0f, ": voxel (3, 3, 3) is not a finite single-precision number (nan)\n" },
    { "inf", inf, 0.0f, ": voxel (3, 3, 3) is not a finite single-precision number (inf)\n" },
    { "minusinf", 2.0f, -inf, ": voxel (7, 0, 0) is not a finite single-precision number (-inf)\n" },
    { "lowest", 2.0f, -3.3e38f, ": extended outward, voxel (7, 0, 0) would lie beyond the single-precision range\n" },
  };
  // The same in every format: NIfTI as NIfTI software writes it, its voxels
  // as they are.
  for (const auto & test : refused)
  {
    for (const std::string format : { "nrrd", "nii.gz" })
    {
      // NRRD maps keep the stem and NIfTI ones add "_nifti", so every file has its own attribute
      // and smoothed names.
      const std::string stem = test.name + std::string(format == "nrrd" ? "" : "_nifti");
      const std::string thick = folder / (stem + "." + format);
      WriteThickness(thick, n, fixtures::Geometry(), map(test.special, test.beyond));
      const auto failed = RunRindavo({ "-m", mesh, thick, "-saveSmooth" });
      EXPECT_EQ(failed.status, 1) << thick << "\n" << fixtures::Report(failed);
      EXPECT_EQ(failed.out, "") << thick;
      EXPECT_EQ(failed.err, "Error: cannot use thickness image " + thick + test.reason) << thick;
      // Neither output exists after a refusal, even with -saveSmooth.
      EXPECT_FALSE(fixtures::FileExists(folder / (stem + "_attr.txt"))) << thick;
      EXPECT_FALSE(fixtures::FileExists(folder / (stem + "_smooth.nrrd"))) << thick;
    }
  }

  // A double beyond the float range reads as inf.
  using DoubleImageType = itk::Image<double, 3>;
  auto                        beyondFloat = DoubleImageType::New();
  DoubleImageType::RegionType region;
  region.SetSize({ { n, n, n } });
  beyondFloat->SetRegions(region);
  beyondFloat->Allocate();
  beyondFloat->FillBuffer(2.0);
  // 1e39 lies beyond the float range, so as a float it is inf and gets the same message as an inf
  // voxel.
  beyondFloat->SetPixel({ { 3, 3, 3 } }, 1e39);
  const std::string doubles = folder / "double.nrrd";
  auto              writer = itk::ImageFileWriter<DoubleImageType>::New();
  writer->SetInput(beyondFloat);
  writer->SetFileName(doubles);
  writer->Update();
  const auto failed = RunRindavo({ "-m", mesh, doubles });
  EXPECT_EQ(failed.status, 1) << fixtures::Report(failed);
  EXPECT_EQ(failed.err,
            "Error: cannot use thickness image " + doubles +
              ": voxel (3, 3, 3) is not a finite single-precision number (inf)\n");
  EXPECT_FALSE(fixtures::FileExists(folder / "double_attr.txt"));
}

namespace
{
// The surface a -i run writes, as the suite's own text reader reads it.
struct Surface
{
  std::vector<MeshTextVertex<double>> vertices;
  std::vector<MeshTextTriangle>       triangles;
};

Surface
ReadSurface(const std::string & path)
{
  Surface     surface;
  std::string reason;
  // EXPECT rather than ASSERT, so a failed read reports its reason and returns what was read,
  // which the callers' size checks then catch.
  EXPECT_TRUE(ReadMeshTextFile(path, surface.vertices, surface.triangles, &reason)) << path << ": " << reason;
  return surface;
}

// The volume a closed surface encloses, positive when its triangles turn
// counter-clockwise seen from outside.
double
SignedVolume(const Surface & surface)
{
  // Sums, for each triangle, the signed volume det(a, b, c) / 6 of the tetrahedron it forms with
  // the origin; on a closed surface the choice of origin cancels out. The triangle (1,0,0),
  // (0,1,0), (0,0,1) adds 1/6.
  double volume = 0.0;
  for (const MeshTextTriangle & t : surface.triangles)
  {
    const auto & a = surface.vertices[t[0]];
    const auto & b = surface.vertices[t[1]];
    const auto & c = surface.vertices[t[2]];
    volume +=
      (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) /
      6.0;
  }
  return volume;
}

// A rotation of 40 degrees about the axis (1, 2, 2)/3: no mirror, and its
// matrix differs from its transpose.
fixtures::Geometry
RotatedGeometry()
{
  fixtures::Geometry g;
  g.spacing = { { 0.8, 1.1, 1.4 } };
  g.origin = { { 7.5, -20.0, 33.0 } };
  // 40 degrees in radians, acos(-1) being pi.
  const double                angle = 40.0 * std::acos(-1.0) / 180.0;
  const double                c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  // u = (1, 2, 2)/3 has length 1, since 1/9 + 4/9 + 4/9 = 1.
  const std::array<double, 3> u{ { 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0 } };
  // The axis-angle rotation matrix, row by row: (1 - cos) u uᵀ plus cos on the diagonal, and sin
  // terms of opposite sign above and below it, which makes it differ from its transpose.
  g.direction = { { t * u[0] * u[0] + c,
                    t * u[0] * u[1] - s * u[2],
                    t * u[0] * u[2] + s * u[1],
                    t * u[0] * u[1] + s * u[2],
                    t * u[1] * u[1] + c,
                    t * u[1] * u[2] - s * u[0],
                    t * u[0] * u[2] - s * u[1],
                    t * u[1] * u[2] + s * u[0],
                    t * u[2] * u[2] + c } };
  return g;
}
} // namespace

// -i: the smoothed label image's surface, closed and of genus zero on a ball,
// written next to the labels in legacy 4.2 form in the image library's
// physical space (origin + direction x (index x spacing)), the space in which
// the thickness is sampled: a constant map on the labels' grid gives its value
// at every vertex whatever the direction. The surface is the direction's image
// of the one the same voxels give with an identity direction, every one of its
// triangles turned outward even when the direction mirrors.
TEST(RindavoProgram, LabelsGiveAClosedSurfaceInTheirPhysicalSpace)
{
  const Folder folder("Labels");
  // An ordinary NIfTI file: affine diag(1, 1, 1) and origin (-20, -20, -20) in
  // RAS, which the image library reads as direction diag(-1, -1, 1).
  fixtures::Geometry nifti;
  // Index 0 of that file lands at (20, 20, -20) in the image library's coordinates.
  nifti.origin = { { 20.0, 20.0, -20.0 } };
  nifti.direction = { { -1, 0, 0, 0, -1, 0, 0, 0, 1 } };
  // Four geometries: the identity, the NIfTI direction diag(-1, -1, 1), fixtures::ObliqueGeometry
  // under the name mirrored, and the pure rotation. The NIfTI names lose only ".gz" in the surface
  // name.
  const struct
  {
    const char *       name;
    const char *       surfaceName;
    unsigned           n;
    fixtures::Geometry geometry;
  } cases[] = {
    { "labels.nrrd", "labels.vtk", 20, IdentityGeometry() },
    { "lab.nii.gz", "lab.nii.vtk", 40, nifti },
    { "mirrored.nrrd", "mirrored.vtk", 20, fixtures::ObliqueGeometry() },
    { "rotated.nii.gz", "rotated.nii.vtk", 20, RotatedGeometry() },
  };
  for (const auto & test : cases)
  {
    const std::string labels = folder / test.name;
    fixtures::WriteLabelImage(fixtures::Ball(test.n, test.geometry), labels);
    const std::string thick = folder / "th.nrrd";
    WriteThickness(thick, test.n, test.geometry, [](double, double, double) { return 2.5f; });
    const ImageType::Pointer labelImage = ReadImage(labels);
    // The label file must carry the direction through writing and reading, or the comparisons
    // below would test a different geometry.
    for (unsigned a = 0; a < 3; ++a)
      for (unsigned b = 0; b < 3; ++b)
        ASSERT_NEAR(labelImage->GetDirection()(a, b), test.geometry.direction[3 * a + b], 1e-6) << test.name;

    const auto run = RunRindavo({ "-i", labels, thick });
    ASSERT_EQ(run.status, 0) << test.name << "\n" << run.err;
    // An -i run prints " Marching cube " before the range line, and a constant map gives 2.5 as
    // both minimum and maximum.
    EXPECT_EQ(run.out, " Marching cube \nMinimum attribute=2.5  Maximum attribute=2.5\n") << test.name;
    EXPECT_EQ(run.err, "") << test.name;
    const std::string surfaceName = folder / test.surfaceName;
    ASSERT_TRUE(fixtures::FileExists(surfaceName)) << test.name;
    // rfind at position 0 checks that the file starts with the 4.2 legacy header.
    EXPECT_EQ(fixtures::ReadFile(surfaceName).rfind("# vtk DataFile Version 4.2\n", 0), 0u);

    const Surface surface = ReadSurface(surfaceName);
    ASSERT_GT(surface.vertices.size(), 100u);
    // Each undirected edge is keyed by its smaller vertex first and must be used by exactly two
    // triangles: a closed surface with no non-manifold edge.
    std::map<std::pair<int, int>, int> edgeUses;
    for (const MeshTextTriangle & t : surface.triangles)
      for (unsigned c = 0; c < 3; ++c)
        ++edgeUses[{ std::min(t[c], t[(c + 1) % 3]), std::max(t[c], t[(c + 1) % 3]) }];
    for (const auto & use : edgeUses)
      EXPECT_EQ(use.second, 2) << test.name << ": open or non-manifold edge";
    // Euler's formula: vertices - edges + triangles = 2 for a closed, connected surface of genus
    // zero.
    EXPECT_EQ(long(surface.vertices.size()) - long(edgeUses.size()) + long(surface.triangles.size()), 2);
    EXPECT_GT(SignedVolume(surface), 0.0) << test.name << ": triangles turned inward";
    // The volume adds the triangles up, so one turned inward among thousands
    // passes it. Every edge run once each way, by the triangles on its two
    // sides, turns each triangle as its neighbours: with the positive volume,
    // all of them outward.
    std::map<std::pair<int, int>, int> directedUses;
    // Directed edges as the triangles run them: with a consistent orientation each is run once,
    // and the neighbouring triangle runs it back.
    for (const MeshTextTriangle & t : surface.triangles)
      for (unsigned c = 0; c < 3; ++c)
        ++directedUses[{ t[c], t[(c + 1) % 3] }];
    // Counts directed edges used more than once, which happens where two adjacent triangles turn
    // the same way.
    std::size_t turnedAlike = 0;
    for (const auto & use : directedUses)
      turnedAlike += use.second != 1;
    EXPECT_EQ(turnedAlike, 0u) << test.name << ": edges run the same way by the triangles on both sides";

    // The ball's centre, index (n-1)/2, at its physical point.
    std::array<double, 3> centre{ { 0, 0, 0 } };
    // The mean of the vertices, which on the ball's symmetric surface lies at the ball's centre.
    for (const auto & v : surface.vertices)
      for (unsigned a = 0; a < 3; ++a)
        centre[a] += v[a] / double(surface.vertices.size());
    // The centre index (n - 1)/2: 9.5 for n = 20 and 19.5 for n = 40.
    const double middle = 0.5 * (test.n - 1);
    const Vertex expected = PhysicalPoint(labelImage, { { middle, middle, middle } });
    for (unsigned a = 0; a < 3; ++a)
      EXPECT_NEAR(centre[a], expected[a], 0.05) << test.name << " axis " << a;

    const Attributes attributes = ReadAttributes(folder / "th_attr.txt");
    // One value per surface vertex, each exactly 2.5.
    EXPECT_EQ(attributes.header[0], "NUMBER_OF_POINTS=" + std::to_string(surface.vertices.size()));
    EXPECT_EQ(attributes.lines, std::vector<std::string>(surface.vertices.size(), "2.5")) << test.name;

    // The same voxels with the identity direction: vertex v of the surface
    // above is origin + direction x (vertex v of this one - origin).
    fixtures::Geometry unturned = test.geometry;
    // Same spacing and origin, with the direction replaced by the identity.
    unturned.direction = IdentityGeometry().direction;
    const std::string plainLabels = folder / "plain.nrrd";
    fixtures::WriteLabelImage(fixtures::Ball(test.n, unturned), plainLabels);
    // Reuses th.nrrd; only the plain surface is compared afterwards.
    const auto plainRun = RunRindavo({ "-i", plainLabels, thick });
    ASSERT_EQ(plainRun.status, 0) << test.name << "\n" << plainRun.err;
    const Surface plain = ReadSurface(folder / "plain.vtk");
    // Same voxels, so the same numbers of vertices and triangles, in the same order.
    ASSERT_EQ(plain.vertices.size(), surface.vertices.size()) << test.name;
    ASSERT_EQ(plain.triangles.size(), surface.triangles.size()) << test.name;
    double largest = 0.0;
    for (std::size_t v = 0; v < plain.vertices.size(); ++v)
      for (unsigned a = 0; a < 3; ++a)
      {
        // origin + direction × (plain vertex - origin), one axis at a time.
        double turned = test.geometry.origin[a];
        for (unsigned b = 0; b < 3; ++b)
          turned += test.geometry.direction[3 * a + b] * (plain.vertices[v][b] - test.geometry.origin[b]);
        largest = std::max(largest, std::abs(surface.vertices[v][a] - turned));
      }
    // Every coordinate must be within 3e-4 of that image.
    EXPECT_LT(largest, 3e-4) << test.name;
  }
}

// -i: every vertex lies on the level 128 of the label map binarised to 0/255
// and smoothed by the library's discrete Gaussian of variance -varI (default
// 1.5 x S), computed here apart from the program and interpolated linearly at
// the vertex: within 0.1, so that neither the level 127.5 nor a variance
// taken for a standard deviation passes. On a spacing-1 map -varI 1.5 is the
// default run, byte for byte.
TEST(RindavoProgram, LabelSurfaceLiesOnLevel128OfTheMapSmoothedWithTheVariance)
{
  const Folder       folder("Level");
  const unsigned     n = 24;
  fixtures::Geometry oblique = fixtures::ObliqueGeometry();
  const struct
  {
    const char *             name;
    fixtures::Geometry       geometry;
    std::vector<std::string> options;
    double                   variance;
  } cases[] = {
    { "default", fixtures::Geometry(), {}, 1.5 },
    { "four", fixtures::Geometry(), { "-varI", "4" }, 4.0 },
    { "oblique", oblique, { "-varI", "2.5" }, 2.5 },
  };
  for (const auto & test : cases)
  {
    const std::string labels = folder / (test.name + std::string(".nrrd"));
    // The label map from fixtures::Gyrified on each case's geometry, with a constant thickness map
    // on the same grid.
    fixtures::WriteLabelImage(fixtures::Gyrified(n, 3, test.geometry), labels);
    const std::string thick = folder / (test.name + std::string("_th.nrrd"));
    WriteThickness(thick, n, test.geometry, [](double, double, double) { return 1.0f; });
    std::vector<std::string> arguments{ "-i", labels, thick };
    arguments.insert(arguments.end(), test.options.begin(), test.options.end());
    const auto run = RunRindavo(arguments);
    ASSERT_EQ(run.status, 0) << test.name << "\n" << run.err;
    const Surface surface = ReadSurface(folder / (test.name + std::string(".vtk")));
    ASSERT_GT(surface.vertices.size(), 100u) << test.name;

    ImageType::Pointer binary = ReadImage(labels);
    // Binarised apart from the program: every positive label becomes 255 and everything else 0.
    for (float * voxel = binary->GetBufferPointer();
         voxel != binary->GetBufferPointer() + binary->GetBufferedRegion().GetNumberOfPixels();
         ++voxel)
      *voxel = *voxel > 0.0f ? 255.0f : 0.0f;
    auto gaussian = itk::DiscreteGaussianImageFilter<ImageType, ImageType>::New();
    gaussian->SetInput(binary);
    // The variance given to the program, 1.5 for the default case.
    gaussian->SetVariance(test.variance);
    gaussian->Update();
    auto level = itk::LinearInterpolateImageFunction<ImageType, double>::New();
    level->SetInputImage(gaussian->GetOutput());
    double largest = 0.0;
    for (const auto & v : surface.vertices)
    {
      // The vertex converted back to a fractional index of the smoothed image, where linear
      // interpolation gives the smoothed value.
      const auto                      index = ContinuousIndex(gaussian->GetOutput(), { { v[0], v[1], v[2] } });
      itk::ContinuousIndex<double, 3> at;
      for (unsigned a = 0; a < 3; ++a)
        at[a] = index[a];
      // Every vertex must lie within the buffer, or the interpolator would have nothing to read.
      ASSERT_TRUE(level->IsInsideBuffer(at)) << test.name;
      largest = std::max(largest, std::abs(level->EvaluateAtContinuousIndex(at) - 128.0));
    }
    // The largest departure from 128 must stay below 0.1, a fifth of the 0.5 that separates 128
    // from the level 127.5.
    EXPECT_LT(largest, 0.1) << test.name;
  }

  const std::string defaultSurface = fixtures::ReadFile(folder / "default.vtk");
  const std::string defaultValues = fixtures::ReadFile(folder / "default_th_attr.txt");
  // An explicit -varI 1.5 on the spacing-1 default map must rewrite both files byte for byte.
  const auto        run = RunRindavo({ "-i", folder / "default.nrrd", folder / "default_th.nrrd", "-varI", "1.5" });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fixtures::ReadFile(folder / "default.vtk") == defaultSurface);
  EXPECT_TRUE(fixtures::ReadFile(folder / "default_th_attr.txt") == defaultValues);
}

TEST(RindavoProgram, MetaIOPointIdentifiersMustBeZeroToNMinusOne)
{
  const Folder      folder("MetaIds");
  const std::string thick = folder / "t.nrrd";
  // Thickness 1 + i, so vertices at x = 1 to 4 read 2 to 5 on this map.
  WriteThickness(thick, 6, fixtures::Geometry(), [](double i, double, double) { return float(1 + i); });
  const std::vector<Vertex> vertices{ { { 1, 1, 1 } }, { { 2, 1, 1 } }, { { 3, 1, 1 } }, { { 4, 1, 1 } } };

  // Any order in the file: the values follow the identifiers.
  WriteMetaMesh(folder / "permuted.meta", vertices, { 2, 0, 3, 1 });
  // Identifier 0 is the second point written, at x = 2, giving 3; identifier 1 is the fourth,
  // giving 5; identifier 2 the first, giving 2; identifier 3 the third, giving 4.
  const auto permuted = RunRindavo({ "-m", folder / "permuted.meta", thick });
  ASSERT_EQ(permuted.status, 0) << permuted.err;
  EXPECT_EQ(ReadAttributes(folder / "t_attr.txt").lines, (std::vector<std::string>{ "3", "5", "2", "4" }));
  // Removed so that the refused runs below can show that they write none.
  std::filesystem::remove(folder / "t_attr.txt");

  const struct
  {
    std::vector<int> ids;
    std::string      reason;
  } refused[] = {
    { { 0, 1, 2, 7 }, "point 3 of 4 has the identifier 7" },
    { { 0, 1, 1, 2 }, "point 2 of 4 has the identifier 1, as point 1 has" },
  };
  // 7 lies outside the range 0 to 3, and the duplicate 1 is reported at the second point that
  // carries it.
  for (const auto & c : refused)
  {
    WriteMetaMesh(folder / "bad.meta", vertices, c.ids);
    const auto run = RunRindavo({ "-m", folder / "bad.meta", thick });
    EXPECT_EQ(run.status, 1);
    // The message names the file, the first bad point and the rule.
    EXPECT_EQ(run.err,
              "Error: cannot read input mesh file " + folder / "bad.meta" + ": " + c.reason +
                "; point identifiers must be 0 to 3, each once, in any order\n");
    EXPECT_FALSE(fixtures::FileExists(folder / "t_attr.txt"));
  }
}

// Inputs that cannot be read, outputs that cannot be written and outputs that
// would replace an input end the run with status 1 and no attribute file.
TEST(RindavoProgram, FailuresEndWithStatusOneAndNoAttributeFile)
{
  const Folder      folder("Failures");
  const std::string thick = folder / "t.nrrd";
  WriteThickness(thick, 6, fixtures::Geometry(), [](double, double, double) { return 1.0f; });
  const std::string mesh = folder / "m.vtk";
  WriteVTKMesh(mesh, { { { 1, 1, 1 } }, { { 2, 1, 1 } }, { { 1, 2, 1 } } });
  // The image library reads no .vtk images here: the name alone matters.
  fixtures::WriteFile(folder / "x.vtk", "labels");
  // A valid label map named as t.nrrd's smoothed output, so -saveSmooth would overwrite its own
  // input.
  fixtures::WriteLabelImage(fixtures::Ball(12), folder / "t_smooth.nrrd");
  // Kept to show at the end that the input was not touched.
  const std::string labelsAsVtk = fixtures::ReadFile(folder / "x.vtk");
  // Announces two polygons in 8 values but holds only one.
  fixtures::WriteFile(folder / "damaged.vtk",
                      "# vtk DataFile Version 4.2\nx\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n"
                      "POLYGONS 2 8\n3 0 1 2\n");
  // Declares no points at all.
  fixtures::WriteFile(folder / "empty.vtk", "# vtk DataFile Version 4.2\nx\nASCII\nDATASET POLYDATA\nPOINTS 0 float\n");
  // Announces three points but lists two before the cell section.
  fixtures::WriteFile(folder / "short.meta",
                      "ObjectType = Mesh\nNDims = 3\nPointDim = ID x y ...\nNPoints = 3\nPoints = \n0 1 2 3\n1 4 5 6\n"
                      "\nCellType = TRI\nNCells = 0\nCells = \n");
  // A count the file does not hold: ITK's reader would make a billion cells.
  fixtures::WriteFile(folder / "huge.meta",
                      "ObjectType = Mesh\nNDims = 3\nPointType = MET_FLOAT\nPointDataType = MET_FLOAT\n"
                      "CellDataType = MET_FLOAT\nNCellTypes = 1\nPointDim = ID x y ...\nNPoints = 3\nPoints = \n"
                      "0 1 2 3\n1 4 5 6\n2 7 8 9\n\nCellType = TRI\nNCells = 1000000000\nCells = \n0 0 1 2\n");
  // A NRRD header with no sizes and no data.
  fixtures::WriteFile(folder / "junk.nrrd", "NRRD0004\ntype: float\n");

  struct Case
  {
    std::vector<std::string> arguments;
    std::string              err; // the start of standard error
  };
  // Label map failures print "Exception caught !", thickness map failures print the interpolator's
  // message, and mesh or overwrite failures print an error naming the file.
  for (const Case & test : std::vector<Case>{
         { { "-i", folder / "absent.nrrd", thick }, "Exception caught !\n" },
         { { "-i", folder / "junk.nrrd", thick }, "Exception caught !\n" },
         { { "-m", mesh, folder / "absent.nrrd" }, "Exception caughinterpolatort !\n" },
         { { "-m", mesh, folder / "junk.nrrd" }, "Exception caughinterpolatort !\n" },
         { { "-m", folder / "absent.vtk", thick }, "Error: cannot read input mesh file " + folder / "absent.vtk" },
         { { "-m", folder / "damaged.vtk", thick }, "Error: cannot read input mesh file " + folder / "damaged.vtk" },
         { { "-m", folder / "empty.vtk", thick },
           "Error: cannot read input mesh file " + folder / "empty.vtk" + ": the mesh has no vertices\n" },
         { { "-m", folder / "absent.meta", thick }, "Error: cannot read input mesh file " + folder / "absent.meta" },
         { { "-m", folder / "short.meta", thick }, "Error: cannot read input mesh file " + folder / "short.meta" },
         { { "-m", folder / "huge.meta", thick },
           "Error: cannot read input mesh file " + folder / "huge.meta" +
             ": the file ends after 1 of its 1000000000 TRI cells\n" },
         // The surface of x.vtk would be x.vtk itself.
         { { "-i", folder / "x.vtk", thick },
           "Error: the output file " + folder / "x.vtk" + " would overwrite the input file " + folder / "x.vtk" },
         { { "-i", folder / "t_smooth.nrrd", thick, "-saveSmooth" },
           "Error: the output file " + folder / "t_smooth.nrrd" + " would overwrite the input file " +
             folder / "t_smooth.nrrd" },
       })
  {
    std::string line;
    for (const std::string & argument : test.arguments)
      line += " " + argument;
    const auto run = RunRindavo(test.arguments);
    EXPECT_EQ(run.status, 1) << line << "\n" << run.err;
    // Only the start of standard error is compared, since some messages go on with a reason.
    EXPECT_EQ(run.err.substr(0, test.err.size()), test.err) << line << "\n" << run.err;
    // None of the possible attribute files may exist after any failed run.
    EXPECT_FALSE(fixtures::FileExists(folder / "t_attr.txt")) << line;
    EXPECT_FALSE(fixtures::FileExists(folder / "junk_attr.txt")) << line;
    EXPECT_FALSE(fixtures::FileExists(folder / "absent_attr.txt")) << line;
  }
  // The overwrite is refused before anything is written, so x.vtk keeps its content.
  EXPECT_EQ(fixtures::ReadFile(folder / "x.vtk"), labelsAsVtk) << "the input is untouched";
}

TEST(RindavoProgram, AnOutputThatCannotBeWrittenEndsWithStatusOne)
{
  const Folder      folder("Unwritable");
  const std::string thick = folder / "t.nrrd";
  WriteThickness(thick, 6, fixtures::Geometry(), [](double, double, double) { return 1.0f; });
  const std::string mesh = folder / "m.vtk";
  WriteVTKMesh(mesh, { { { 1, 1, 1 } }, { { 2, 1, 1 } }, { { 1, 2, 1 } } });

  // A folder where the file would go: never removed.
  std::filesystem::create_directory(folder / "t_attr.txt");
  // A folder at the attribute path makes the write fail, and the folder is left as it was.
  auto run = RunRindavo({ "-m", mesh, thick });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: cannot write attribute file " + folder / "t_attr.txt" + "\n");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "t_attr.txt"));
  std::filesystem::remove(folder / "t_attr.txt");

  // A device that takes no data: the write itself fails, and the surface
  // and the smoothed map written before it are not put in place.
  std::filesystem::create_symlink("/dev/full", folder / "t_attr.txt");
  // /dev/full accepts the open and then fails the write itself, with the same message as the
  // folder.
  run = RunRindavo({ "-m", mesh, thick });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: cannot write attribute file " + folder / "t_attr.txt" + "\n");
  fixtures::WriteLabelImage(fixtures::Ball(12), folder / "ball.nrrd");
  fixtures::WriteFile(folder / "ball.vtk", "an earlier surface");
  // With the attribute write failing, ball.vtk keeps its earlier text and no smoothed map appears.
  run = RunRindavo({ "-i", folder / "ball.nrrd", thick, "-saveSmooth" });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(fixtures::ReadFile(folder / "ball.vtk") == "an earlier surface");
  EXPECT_FALSE(fixtures::FileExists(folder / "t_smooth.nrrd"));
  std::filesystem::remove(folder / "t_attr.txt");

  // A thickness map refused after the surface is made leaves no surface.
  fixtures::WriteFile(folder / "junk.nrrd", "NRRD0004\ntype: float\n");
  // The junk thickness map is refused after the surface is made, and ball.vtk still holds its
  // earlier text.
  run = RunRindavo({ "-i", folder / "ball.nrrd", folder / "junk.nrrd" });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(fixtures::ReadFile(folder / "ball.vtk") == "an earlier surface");

  // A folder at the smoothed map's path makes that write fail, and no attribute file is left.
  std::filesystem::create_directory(folder / "t_smooth.nrrd");
  run = RunRindavo({ "-m", mesh, thick, "-saveSmooth" });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: cannot write smoothed thickness map " + folder / "t_smooth.nrrd" + "\n");
  EXPECT_FALSE(fixtures::FileExists(folder / "t_attr.txt"));
}
