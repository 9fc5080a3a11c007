// Quoddin: prepares a study of surface meshes for a particle optimiser. It
// reads the shape list file, writes the optimiser's parameter file, finds one
// grid that holds every mesh, scan-converts each mesh on it into a binary
// volume, turns each per-vertex attribute into an attribute volume filled
// outward from the surface, and writes the binary volumes (on request) and
// the signed distance maps (optionally smoothed) as uncompressed MetaImage.
#include "FileClash.h"
#include "ImageFileOutput.h"
#include "MeshIO.h"
#include "ModuleCommandLine.h"
#include "OutputFile.h"
#include "QuoddinStudyFiles.h"
#include "TriangleSurfaceDefects.h"
#include "VtkConsole.h"
#include "vtkAttributedPolyDataToImage.h"

#include "itkDanielssonDistanceMapImageFilter.h"
#include "itkImage.h"
#include "itkLargeVarianceDiscreteGaussianImageFilter.h"
#include "itkSignedDanielssonDistanceMapImageFilter.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using BinaryImage = itk::Image<int, 3>;
using DoubleImage = itk::Image<double, 3>;

struct Settings
{
  std::string parameterFileName;
  bool        outputBinary;
  bool        centerBoundingBoxes;
  bool        skipDistMap;
  double      voxelSize;
  double      smoothing;
  std::string outputDirectory;
};

Settings
GetSettings(const ModuleCommandLine & commandLine)
{
  Settings settings;
  settings.parameterFileName = commandLine.GetString("parameterFileName");
  settings.outputBinary = commandLine.GetBoolean("outputBinary");
  settings.centerBoundingBoxes = commandLine.GetBoolean("CenterBoundingBoxes");
  settings.skipDistMap = commandLine.GetBoolean("skipDistMap");
  settings.voxelSize = commandLine.GetDouble("scale");
  settings.smoothing = commandLine.GetDouble("smoothing");
  settings.outputDirectory = commandLine.GetString("outputDirectory");
  return settings;
}

// The common grid of a study: every volume of every shape lies on it.
struct Grid
{
  std::array<double, 3> origin;
  std::array<int, 3>    size;
  double                spacing;
};

bool
CanOpenForReading(const std::string & fileName)
{
  std::FILE * file = std::fopen(fileName.c_str(), "rb");
  if (!file)
  {
    return false;
  }
  std::fclose(file);
  return true;
}

// The extension of a file name as the mesh and attribute readers see it: from
// the last '.' on, none when that '.' is the name's first character.
std::string
FileExtension(const std::string & fileName)
{
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0)
  {
    return std::string();
  }
  return fileName.substr(dot);
}

// The --outputDirectory value, or the directory of the first mesh ("." when
// its name has no '/' or only a leading one).
std::string
ChooseOutputDirectory(const Settings & settings, const ShapeList & study)
{
  if (!settings.outputDirectory.empty())
  {
    return settings.outputDirectory;
  }
  const std::string & first = study.subjectNames[0];
  const std::size_t   slash = first.rfind('/');
  if (slash == std::string::npos || slash == 0)
  {
    return ".";
  }
  return first.substr(0, slash);
}

// Each point as the scan sees it, by its position: the lowest-numbered point
// at that position. A surface that keeps a copy of a vertex for each of its
// triangles (as some writers store one) is as closed as its geometry.
std::vector<vtkIdType>
PointsByPosition(vtkPoints * points)
{
  // Sorted by position, then number: the first of each run of equal
  // positions is the lowest-numbered point there.
  const auto count = static_cast<std::size_t>(points->GetNumberOfPoints());
  std::vector<std::pair<std::array<double, 3>, vtkIdType>> sorted(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    points->GetPoint(static_cast<vtkIdType>(i), sorted[i].first.data());
    sorted[i].second = static_cast<vtkIdType>(i);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<vtkIdType> first(count);
  for (std::size_t i = 0, run = 0; i < count; ++i)
  {
    if (sorted[i].first != sorted[run].first)
    {
      run = i;
    }
    first[static_cast<std::size_t>(sorted[i].second)] = sorted[run].second;
  }
  return first;
}

// The triangles the scan sees, their corners numbered by position: each
// polygon as a fan around its first corner, each strip as its triangles.
std::vector<MeshTopology::Triangle>
SurfaceTriangles(vtkPolyData * mesh)
{
  const std::vector<vtkIdType>        point = PointsByPosition(mesh->GetPoints());
  const auto                          corner = [&point](vtkIdType id) { return point[static_cast<std::size_t>(id)]; };
  std::vector<MeshTopology::Triangle> triangles;
  triangles.reserve(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
  vtkIdType         count = 0;
  const vtkIdType * ids = nullptr;
  auto              polys = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
  for (polys->GoToFirstCell(); !polys->IsDoneWithTraversal(); polys->GoToNextCell())
  {
    polys->GetCurrentCell(count, ids);
    for (vtkIdType k = 2; k < count; ++k)
    {
      triangles.push_back({ corner(ids[0]), corner(ids[k - 1]), corner(ids[k]) });
    }
  }
  auto strips = vtk::TakeSmartPointer(mesh->GetStrips()->NewIterator());
  for (strips->GoToFirstCell(); !strips->IsDoneWithTraversal(); strips->GoToNextCell())
  {
    strips->GetCurrentCell(count, ids);
    for (vtkIdType k = 2; k < count; ++k)
    {
      triangles.push_back({ corner(ids[k - 2]), corner(ids[k - 1]), corner(ids[k]) });
    }
  }
  return triangles;
}

std::string
CountOf(std::size_t n, const char * one, const char * many)
{
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The scan fills between the crossings of each ray: a surface that is not
// closed, or a triangle counted twice, makes it fill outside. True for a
// closed surface; otherwise false after a message saying what was found.
bool
CheckClosedSurface(vtkPolyData * mesh, const std::string & fileName)
{
  const MeshTopology::SurfaceDefects defects =
    MeshTopology::FindSurfaceDefects(SurfaceTriangles(mesh), static_cast<std::size_t>(mesh->GetNumberOfPoints()));
  if (defects.IsClosedSurface())
  {
    return true;
  }
  std::vector<std::string> found;
  if (!defects.repeated.empty())
  {
    found.push_back(CountOf(defects.repeated.size(), "triangle repeats", "triangles repeat") +
                    " an earlier triangle (the same three corners)");
  }
  if (defects.edgesInOneTriangle > 0)
  {
    found.push_back(CountOf(defects.edgesInOneTriangle, "edge belongs", "edges belong") +
                    " to one triangle only: the surface is not closed");
  }
  if (defects.edgesInMoreThanTwoTriangles > 0)
  {
    found.push_back(CountOf(defects.edgesInMoreThanTwoTriangles, "edge belongs", "edges belong") +
                    " to more than two triangles");
  }
  std::cerr << "Cannot scan-convert the mesh \"" << fileName << "\": ";
  for (std::size_t i = 0; i < found.size(); ++i)
  {
    std::cerr << (i > 0 ? "; " : "") << found[i];
  }
  std::cerr << "." << std::endl;
  return false;
}

// Reads one study mesh into a polydata of its own, or says why it cannot.
vtkSmartPointer<vtkPolyData>
ReadStudyMesh(const std::string & fileName)
{
  if (!CanOpenForReading(fileName))
  {
    std::cerr << "Cannot open the mesh file \"" << fileName << "\"." << std::endl;
    return nullptr;
  }
  // An attribute file named as a mesh is refused here rather than read as one.
  MeshIO reader;
  reader.ProcessFileName(fileName);
  if (!reader.ReadMesh())
  {
    std::cerr << "\"" << fileName
              << "\" is not a mesh file (a mesh file name ends in .vtk, .meta, .white, .inflated, .orig, .pial or "
                 ".nofix)."
              << std::endl;
    return nullptr;
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->DeepCopy(reader.GetMesh());
  if (mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfPolys() + mesh->GetNumberOfStrips() == 0)
  {
    std::cerr << "The mesh file \"" << fileName << "\" holds no surface (no points or no polygons)." << std::endl;
    return nullptr;
  }
  if (!CheckClosedSurface(mesh, fileName))
  {
    return nullptr;
  }
  return mesh;
}

// One per-vertex value per mesh point: an attribute text file when the name
// ends in ".txt", a FreeSurfer scalar file otherwise. Null, with a message,
// when the file cannot be opened or read (the reader's reason: a damaged
// file, a value that is not a finite number) or holds more than one value
// per vertex.
vtkSmartPointer<vtkFloatArray>
ReadScalars(const std::string & fileName)
{
  if (!CanOpenForReading(fileName))
  {
    std::cerr << "Cannot open the attribute file \"" << fileName << "\"." << std::endl;
    return nullptr;
  }
  std::string                    reason;
  vtkSmartPointer<vtkFloatArray> scalars = ReadAttributeArray(fileName, FileExtension(fileName) != ".txt", reason);
  if (!scalars)
  {
    std::cerr << "Cannot read the attribute file \"" << fileName << "\": " << reason << std::endl;
    return nullptr;
  }
  if (scalars->GetNumberOfComponents() != 1)
  {
    std::cerr << "The attribute file \"" << fileName << "\" holds " << scalars->GetNumberOfComponents()
              << " values per vertex; one is needed." << std::endl;
    return nullptr;
  }
  return scalars;
}

// Every attribute file of the study, read before any volume is written, so
// that a file that cannot serve stops the run before the work. False after
// the reader's message.
bool
ReadStudyAttributes(const ShapeList & study, std::vector<std::vector<vtkSmartPointer<vtkFloatArray>>> & attributes)
{
  attributes.clear();
  for (const std::vector<std::string> & names : study.attributeNames)
  {
    attributes.emplace_back();
    for (const std::string & name : names)
    {
      vtkSmartPointer<vtkFloatArray> scalars = ReadScalars(name);
      if (!scalars)
      {
        return false;
      }
      attributes.back().push_back(scalars);
    }
  }
  return true;
}

template<typename TImage>
typename TImage::Pointer
NewImage(const Grid & grid)
{
  typename TImage::RegionType region;
  region.SetIndex({ { 0, 0, 0 } });
  region.SetSize({ { static_cast<itk::SizeValueType>(grid.size[0]),
                     static_cast<itk::SizeValueType>(grid.size[1]),
                     static_cast<itk::SizeValueType>(grid.size[2]) } });
  auto image = TImage::New();
  image->SetRegions(region);
  image->SetOrigin(grid.origin.data());
  image->SetSpacing(grid.spacing);
  image->Allocate();
  return image;
}

// The binary volume on the grid: 128 where the scan gave 128, 0 elsewhere.
BinaryImage::Pointer
VTK2BinaryITK(vtkImageData * volume, const Grid & grid)
{
  BinaryImage::Pointer image = NewImage<BinaryImage>(grid);
  const int *          in = static_cast<const int *>(volume->GetScalarPointer());
  int *                out = image->GetBufferPointer();
  const std::size_t    voxels = image->GetBufferedRegion().GetNumberOfPixels();
  for (std::size_t v = 0; v < voxels; ++v)
  {
    out[v] = in[v] == 128 ? 128 : 0;
  }
  return image;
}

// The attribute volume on the grid, its values rounded to single precision as
// the tool's attribute volumes always have been.
DoubleImage::Pointer
VTK2DoubleITK(vtkImageData * volume, const Grid & grid)
{
  DoubleImage::Pointer image = NewImage<DoubleImage>(grid);
  const double *       in = static_cast<const double *>(volume->GetScalarPointer());
  double *             out = image->GetBufferPointer();
  const std::size_t    voxels = image->GetBufferedRegion().GetNumberOfPixels();
  for (std::size_t v = 0; v < voxels; ++v)
  {
    out[v] = static_cast<float>(in[v]);
  }
  return image;
}

template<typename TImage>
void
WriteITKImage(const TImage * image, const std::string & fileName)
{
  suite::WriteImageFile(image, fileName, false);
  std::cout << "Image written: " << fileName << std::endl;
}

// No file the run writes is one of the study's files or another of its
// outputs, and every one can be created; asked before anything is written. A
// volume that cannot be written throws the image library's exception that its
// write would end with.
bool
CheckRunFiles(const Settings & settings, const ShapeList & study, const std::string & outputDirectory)
{
  const auto volume = [](const std::string & name)
  {
    suite::CheckImageFileCanBeWritten(name);
    return true;
  };
  suite::RunFiles files;
  files.AddInput(settings.parameterFileName, "shape list file");
  for (int j = 0; j < study.numberOfShapes; ++j)
  {
    const std::string shape = " of shape " + std::to_string(j);
    files.AddInput(study.subjectNames[static_cast<std::size_t>(j)], "mesh", shape);
    for (const std::string & attributeName : study.attributeNames[static_cast<std::size_t>(j)])
    {
      files.AddInput(attributeName, "attribute file", shape);
    }
  }
  files.AddOutput(ParticleParameterFileName(outputDirectory),
                  "particle parameter file",
                  [&outputDirectory](const std::string &)
                  {
                    std::string reason;
                    if (CanWriteParticleParameterFile(outputDirectory, &reason))
                    {
                      return true;
                    }
                    std::cerr << "Cannot write the particle parameter file: " << reason << "." << std::endl;
                    return false;
                  });
  for (int j = 0; j < study.numberOfShapes; ++j)
  {
    for (int k = 0; k < study.numberOfAttributes; ++k)
    {
      files.AddOutputImage(AttributeVolumeFileName(outputDirectory, j, k), "attribute volume", false, volume);
    }
    if (settings.outputBinary)
    {
      files.AddOutputImage(BinaryVolumeFileName(outputDirectory, j), "binary volume", false, volume);
    }
    if (!settings.skipDistMap)
    {
      files.AddOutputImage(DistanceMapFileName(outputDirectory, j), "distance map", false, volume);
    }
  }
  return files.Check();
}

void
PrintBounds(const char * label, const double bounds[6])
{
  std::cout << label << bounds[0] << " " << bounds[1] << " " << bounds[2] << " " << bounds[3] << " " << bounds[4] << " "
            << bounds[5] << std::endl;
}

// Reads every mesh of the study and finds the box that holds them all (each
// centred on the origin with centring). Returns false with a message when a
// mesh cannot be used.
bool
ReadMeshes(const ShapeList &                           study,
           bool                                        centre,
           std::vector<vtkSmartPointer<vtkPolyData>> & meshes,
           double                                      low[3],
           double                                      high[3])
{
  for (int axis = 0; axis < 3; ++axis)
  {
    low[axis] = 999999;
    high[axis] = -999999;
  }
  for (const std::string & fileName : study.subjectNames)
  {
    vtkSmartPointer<vtkPolyData> mesh = ReadStudyMesh(fileName);
    if (!mesh)
    {
      return false;
    }
    std::cout << "ReadMesh completed for " << fileName << std::endl;
    double bounds[6];
    mesh->GetBounds(bounds);
    PrintBounds("BB: ", bounds);
    for (double bound : bounds)
    {
      if (!std::isfinite(bound))
      {
        std::cerr << "The mesh \"" << fileName << "\" has points whose coordinates are not finite numbers."
                  << std::endl;
        return false;
      }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
      // A mesh from near -1e308 to near 1e308 spans more than a double holds.
      if (!std::isfinite(bounds[2 * axis + 1] - bounds[2 * axis]))
      {
        std::cerr << "The mesh \"" << fileName << "\" spans more than a double holds along axis " << axis << "."
                  << std::endl;
        return false;
      }
    }
    if (centre)
    {
      double shift[3];
      for (int axis = 0; axis < 3; ++axis)
      {
        const double extent = bounds[2 * axis + 1] - bounds[2 * axis];
        shift[axis] = extent * -0.5 - bounds[2 * axis];
        bounds[2 * axis] = extent * -0.5;
        bounds[2 * axis + 1] = extent * 0.5;
      }
      std::cout << "Offsetting by " << shift[0] << " " << shift[1] << " " << shift[2] << std::endl;
    }
    PrintBounds("BBNEW: ", bounds);
    for (int axis = 0; axis < 3; ++axis)
    {
      low[axis] = std::min(low[axis], bounds[2 * axis]);
      high[axis] = std::max(high[axis], bounds[2 * axis + 1]);
    }
    meshes.push_back(mesh);
  }
  std::cout << "Largest boundaries: " << low[0] << " " << high[0] << " " << low[1] << " " << high[1] << " " << low[2]
            << " " << high[2] << std::endl;
  return true;
}

// The grid from one voxel below the lowest point to past the highest one.
// False, with a message, when it is too large for this machine.
bool
MakeGrid(const double low[3], const double high[3], double voxelSize, Grid & grid)
{
  grid.spacing = voxelSize;
  double voxels = 1;
  for (int axis = 0; axis < 3; ++axis)
  {
    grid.origin[axis] = std::floor(low[axis]) - 1;
    const double size = std::ceil((std::ceil(high[axis]) - grid.origin[axis]) / voxelSize) + 1;
    if (!std::isfinite(size))
    {
      std::cerr << "The grid is too large: the study's meshes span more than a double holds along axis " << axis << "."
                << std::endl;
      return false;
    }
    if (!(size <= (1 << 30)))
    {
      std::cerr << "The grid is too large: " << size << " voxels along axis " << axis << "." << std::endl;
      return false;
    }
    grid.size[axis] = static_cast<int>(size);
    voxels *= size;
  }
  std::cout << "Origin: " << grid.origin[0] << " " << grid.origin[1] << " " << grid.origin[2] << std::endl;
  std::cout << "Size: " << grid.size[0] << " " << grid.size[1] << " " << grid.size[2] << std::endl;

  // A double volume of the grid must fit in memory; each run holds several.
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (memory > 0 && voxels * sizeof(double) > memory)
  {
    std::cerr << "The grid of " << grid.size[0] << " x " << grid.size[1] << " x " << grid.size[2]
              << " voxels is too large: one volume of it needs more memory than this machine has." << std::endl;
    return false;
  }
  return true;
}

// The attribute volume of one attribute file, filled outward from the
// surface crossings and written. Returns the exit status of a failure, or -1.
int
WriteAttributeVolume(vtkAttributedPolyDataToImage * filter,
                     vtkPolyData *                  mesh,
                     vtkFloatArray *                scalars,
                     const Grid &                   grid,
                     const std::string &            fileName)
{
  if (mesh->GetNumberOfPoints() != scalars->GetNumberOfTuples())
  {
    std::cout << "Different number of vertices between mesh and attribute files" << std::endl;
    std::cout << "Mesh has: " << mesh->GetNumberOfPoints() << " vertices" << std::endl;
    std::cout << "Attribute file has " << scalars->GetNumberOfTuples() << " vertices" << std::endl;
    return 1;
  }
  filter->SetAttributes(scalars);
  vtkImageData * volume = filter->GetAttributeVolume();
  if (!volume)
  {
    return 1;
  }
  // Every voxel takes the value of the nearest voxel that a crossing wrote.
  using VoronoiFilter = itk::DanielssonDistanceMapImageFilter<DoubleImage, DoubleImage, DoubleImage>;
  auto voronoi = VoronoiFilter::New();
  voronoi->SetInput(VTK2DoubleITK(volume, grid));
  voronoi->SetUseImageSpacing(false);
  voronoi->Update();
  WriteITKImage(voronoi->GetVoronoiMap(), fileName);
  return -1;
}

// Scan-converts every mesh of the study on the common grid: the binary
// volumes come back in binaryVolumes, the attribute volumes are written.
// Returns 0, or 1 after a message.
int
ScanConvert(const ShapeList &                   study,
            double                              voxelSize,
            const std::string &                 outputDirectory,
            bool                                centre,
            std::vector<BinaryImage::Pointer> & binaryVolumes)
{
  std::vector<vtkSmartPointer<vtkPolyData>>                meshes;
  double                                                   low[3];
  double                                                   high[3];
  std::vector<std::vector<vtkSmartPointer<vtkFloatArray>>> attributes;
  if (!ReadMeshes(study, centre, meshes, low, high) || !ReadStudyAttributes(study, attributes))
  {
    return 1;
  }
  if (meshes.empty())
  {
    return 0;
  }
  Grid grid;
  if (!MakeGrid(low, high, voxelSize, grid))
  {
    return 1;
  }

  binaryVolumes.assign(meshes.size(), nullptr);
  for (std::size_t j = 0; j < meshes.size(); ++j)
  {
    vtkPolyData * mesh = meshes[j];
    double        origin[3] = { grid.origin[0], grid.origin[1], grid.origin[2] };
    if (centre)
    {
      // The mesh's own box centre lands on the centre of the common box.
      double bounds[6];
      mesh->GetBounds(bounds);
      for (int axis = 0; axis < 3; ++axis)
      {
        origin[axis] += (bounds[2 * axis] + bounds[2 * axis + 1]) / 2;
      }
    }
    auto filter = vtkSmartPointer<vtkAttributedPolyDataToImage>::New();
    filter->SetInputData(mesh);
    filter->SetOutputOrigin(origin);
    filter->SetOutputSpacing(voxelSize, voxelSize, voxelSize);
    filter->SetOutputWholeExtent(0, grid.size[0] - 1, 0, grid.size[1] - 1, 0, grid.size[2] - 1);
    filter->Update();
    vtkImageData * binary = filter->GetBinaryVolume();
    if (!binary)
    {
      std::cerr << "Cannot scan-convert the mesh \"" << study.subjectNames[j] << "\"." << std::endl;
      return 1;
    }
    binaryVolumes[j] = VTK2BinaryITK(binary, grid);

    for (int k = 0; k < study.numberOfAttributes; ++k)
    {
      const int status = WriteAttributeVolume(filter,
                                              mesh,
                                              attributes[j][static_cast<std::size_t>(k)],
                                              grid,
                                              AttributeVolumeFileName(outputDirectory, static_cast<int>(j), k));
      if (status >= 0)
      {
        return status;
      }
    }
  }
  return 0;
}

// The signed distance of every voxel to the surface of binary volume j (in
// voxels, negative inside), optionally smoothed, written.
void
WriteDistanceMap(const BinaryImage * binary, double smoothing, const std::string & fileName)
{
  using DistanceFilter = itk::SignedDanielssonDistanceMapImageFilter<BinaryImage, DoubleImage>;
  auto distance = DistanceFilter::New();
  distance->SetInput(binary);
  distance->SetUseImageSpacing(false);
  distance->Update();
  std::cout << "Distance map update completed. " << std::endl;
  if (smoothing > 0)
  {
    auto gaussian = itk::LargeVarianceDiscreteGaussianImageFilter<DoubleImage, DoubleImage>::New();
    gaussian->SetInput(distance->GetOutput());
    gaussian->SetVariance(smoothing);
    gaussian->Update();
    WriteITKImage(gaussian->GetOutput(), fileName);
  }
  else
  {
    WriteITKImage(distance->GetOutput(), fileName);
  }
}

int
Run(const Settings & settings)
{
  if (!(settings.voxelSize > 0) || !std::isfinite(settings.voxelSize))
  {
    std::cerr << "The voxel size must be a number above 0 (--voxelSize " << settings.voxelSize << ")." << std::endl;
    return 1;
  }
  ShapeList   study;
  std::string reason;
  if (!parseParameterFile(settings.parameterFileName, study, &reason))
  {
    std::cerr << "Cannot read the shape list file \"" << settings.parameterFileName << "\": " << reason << "."
              << std::endl;
    return 1;
  }
  std::cout << study.numberOfShapes << " " << study.numberOfAttributes << " " << study.templateIndex << std::endl;
  if (study.numberOfShapes == 0 && settings.outputDirectory.empty())
  {
    std::cerr << "The study has no shapes, so --outputDirectory must name the output directory." << std::endl;
    return 1;
  }
  const std::string outputDirectory = ChooseOutputDirectory(settings, study);
  std::cout << "Output Directory: " << outputDirectory << std::endl;
  if (!CheckRunFiles(settings, study, outputDirectory))
  {
    return 1;
  }
  // Put in place only when the whole run succeeds: a failed run leaves no
  // parameter file naming volumes it never wrote.
  suite::OutputFile parameterFile(ParticleParameterFileName(outputDirectory));
  if (!MakeParticleParameterFile(
        outputDirectory, study.numberOfShapes, study.numberOfAttributes, parameterFile, &reason))
  {
    std::cerr << "Cannot write the particle parameter file: " << reason << "." << std::endl;
    return 1;
  }

  std::vector<BinaryImage::Pointer> binaryVolumes;
  const int                         status =
    ScanConvert(study, settings.voxelSize, outputDirectory, settings.centerBoundingBoxes, binaryVolumes);
  if (status != 0)
  {
    return status;
  }
  if (settings.outputBinary)
  {
    for (std::size_t j = 0; j < binaryVolumes.size(); ++j)
    {
      WriteITKImage(binaryVolumes[j].GetPointer(), BinaryVolumeFileName(outputDirectory, static_cast<int>(j)));
    }
  }
  if (!settings.skipDistMap)
  {
    for (std::size_t j = 0; j < binaryVolumes.size(); ++j)
    {
      WriteDistanceMap(binaryVolumes[j], settings.smoothing, DistanceMapFileName(outputDirectory, static_cast<int>(j)));
      binaryVolumes[j] = nullptr;
    }
  }
  if (!parameterFile.Commit(&reason))
  {
    std::cerr << "Cannot write the particle parameter file: " << reason << "." << std::endl;
    return 1;
  }
  return 0;
}
} // namespace

int
main(int argc, char * argv[])
{
  ModuleCommandLine commandLine(GetXMLModuleDescription());
  const int         status = commandLine.Parse(argc, argv);
  if (status != ModuleCommandLine::Continue)
  {
    return status;
  }
  UseClassicVtkErrors();
  try
  {
    return Run(GetSettings(commandLine));
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Exception object caught!" << std::endl << exception << std::endl;
  }
  catch (const std::bad_alloc & exception)
  {
    std::cerr << "Out of memory: " << exception.what() << std::endl;
  }
  return 1;
}
