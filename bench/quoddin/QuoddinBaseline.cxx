// The library baseline for Quoddin's benchmark (run by bench/quoddin.sh).
//
//   QuoddinBaseline surface <n> <seed> <shift> <mesh.vtk> <values.txt>
//     writes the marching-cubes surface of the gyrified n^3 label map, moved
//     by <shift> on every axis, as binary legacy VTK, and a linear per-vertex
//     attribute for it; prints the number of vertices.
//   QuoddinBaseline scan <mesh.vtk> <runs>
//     times, on the mesh and on Quoddin's grid at voxel size 1, the scan of
//     vtkAttributedPolyDataToImage against vtkPolyDataToImageStencil, and
//     each scan followed by its binary volume (vtkImageStencil for the
//     library); the two take turns and the best of <runs> counts.
//   QuoddinBaseline study <output directory> <mesh.vtk> <values.txt> ...
//     the library filters a Quoddin run chains, on the same files and grid:
//     mesh read, vtkPolyDataToImageStencil and vtkImageStencil into a binary
//     volume, the attribute read, ITK's Danielsson map (Voronoi output) on a
//     volume of that size, the signed Danielsson map, and the same three
//     uncompressed MetaImage files per shape.
#include "PellaroAttributeIO.h"
#include "SyntheticLabelMaps.h"
#include "vtkAttributedPolyDataToImage.h"

#include "itkDanielssonDistanceMapImageFilter.h"
#include "itkImage.h"
#include "itkImageFileWriter.h"
#include "itkSignedDanielssonDistanceMapImageFilter.h"

#include <vtkDataWriter.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageStencil.h>
#include <vtkImageStencilData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataToImageStencil.h>
#include <vtkPolyDataWriter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using BinaryImage = itk::Image<int, 3>;
using DoubleImage = itk::Image<double, 3>;

// A benchmark tool with three modes chosen by the first argument. In surface mode it builds a test
// mesh: a synthetic label map goes through marching cubes, the result is shifted, and it is
// written as binary legacy VTK along with a per-vertex attribute file. Scan and study both read
// meshes back and place them on a shared voxel grid of spacing 1 that StudyGrid derives from their
// bounds, and SetGrid gives that grid to whichever filter does the scan. Scan times both scans and
// then checks that they mark the same voxels. Study repeats the library side of a full run and
// writes three MetaImage files per shape.
double
Seconds(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Grid
{
  // Physical position of voxel (0,0,0); the spacing is always 1.
  std::array<double, 3> origin;
  // Voxel count along each axis.
  std::array<int, 3>    size;
};

// Quoddin's grid at voxel size 1 for one or more meshes.
Grid
StudyGrid(const std::vector<vtkSmartPointer<vtkPolyData>> & meshes)
{
  // These sentinels are replaced by the first mesh's bounds, so they only cover coordinates
  // between -999999 and 999999.
  double low[3] = { 999999, 999999, 999999 };
  double high[3] = { -999999, -999999, -999999 };
  for (const auto & mesh : meshes)
  {
    double b[6];
    mesh->GetBounds(b);
    for (int axis = 0; axis < 3; ++axis)
    {
      low[axis] = std::min(low[axis], b[2 * axis]);
      high[axis] = std::max(high[axis], b[2 * axis + 1]);
    }
  }
  Grid grid;
  for (int axis = 0; axis < 3; ++axis)
  {
    // The origin is one voxel below the lowest bound. For example, low 2.3 and high 10.7 give
    // origin 1 and size ceil(10.7 - 1) + 1 = 11, so the last voxel sits at 11, which is
    // ceil(high).
    grid.origin[axis] = std::floor(low[axis]) - 1;
    grid.size[axis] = static_cast<int>(std::ceil(std::ceil(high[axis]) - grid.origin[axis]) + 1);
  }
  return grid;
}

vtkSmartPointer<vtkPolyData>
ReadMesh(const std::string & fileName)
{
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(fileName.c_str());
  reader->Update();
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  // The reader is destroyed on return, so the mesh is deep-copied out of its output so that it
  // stays valid for the caller.
  mesh->DeepCopy(reader->GetOutput());
  return mesh;
}

// Works for any source that has these three setters. Here that means both
// vtkPolyDataToImageStencil and vtkAttributedPolyDataToImage, so both scans see exactly the same
// grid.
template<typename TStencilSource>
void
SetGrid(TStencilSource * source, const Grid & grid)
{
  source->SetOutputOrigin(grid.origin[0], grid.origin[1], grid.origin[2]);
  source->SetOutputSpacing(1, 1, 1);
  // Whole extent runs from 0 to size-1 on each axis, which gives grid.size voxels.
  source->SetOutputWholeExtent(0, grid.size[0] - 1, 0, grid.size[1] - 1, 0, grid.size[2] - 1);
}

// The library's scan and, when wanted, its binary volume (128 inside).
vtkSmartPointer<vtkImageData>
LibraryScan(vtkPolyData * mesh, const Grid & grid, bool binary)
{
  vtkNew<vtkPolyDataToImageStencil> stencil;
  stencil->SetInputData(mesh);
  SetGrid(stencil.Get(), grid);
  stencil->Update();
  if (!binary)
  {
    // When no volume is wanted, only the stencil is computed, so the timing covers just the scan.
    return nullptr;
  }
  vtkNew<vtkImageData> blank;
  blank->SetOrigin(grid.origin.data());
  blank->SetDimensions(grid.size.data());
  blank->AllocateScalars(VTK_INT, 1);
  // Every voxel starts at 0, and only stencil voxels are then overwritten.
  std::fill_n(static_cast<int *>(blank->GetScalarPointer()), blank->GetNumberOfPoints(), 0);
  vtkNew<vtkImageStencil> toImage;
  toImage->SetInputData(blank);
  toImage->SetStencilData(stencil->GetOutput());
  // Reversing the stencil makes the background value fall on the voxels inside the mesh. Inside
  // becomes 128 and outside keeps the 0 from the blank.
  toImage->ReverseStencilOn();
  toImage->SetBackgroundValue(128);
  toImage->Update();
  auto volume = vtkSmartPointer<vtkImageData>::New();
  // The shallow copy keeps the output alive after toImage is destroyed at return.
  volume->ShallowCopy(toImage->GetOutput());
  return volume;
}

void
OwnScan(vtkPolyData * mesh, const Grid & grid, bool binary)
{
  vtkNew<vtkAttributedPolyDataToImage> scan;
  scan->SetInputData(mesh);
  SetGrid(scan.Get(), grid);
  scan->Update();
  if (binary)
  {
    // The volume is built only so that its cost falls in the timing; the result is discarded.
    scan->GetBinaryVolume();
  }
}

int
Surface(unsigned n, unsigned seed, double shift, const std::string & meshName, const std::string & valuesName)
{
  const auto           labels = fixtures::Gyrified(n, seed);
  const auto           size = labels->GetLargestPossibleRegion().GetSize();
  vtkNew<vtkImageData> image;
  image->SetDimensions(int(size[0]), int(size[1]), int(size[2]));
  image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  // The ITK buffer and the VTK scalars both store x fastest, so a flat copy keeps every voxel in
  // place.
  std::copy_n(
    labels->GetBufferPointer(), image->GetNumberOfPoints(), static_cast<unsigned short *>(image->GetScalarPointer()));
  vtkNew<vtkMarchingCubes> marchingCubes;
  marchingCubes->SetInputData(image);
  // The image has origin 0 and spacing 1. The surface therefore lies in voxel coordinates until
  // the translation moves it by shift on every axis.
  marchingCubes->SetValue(0, 0.5);
  marchingCubes->ComputeNormalsOff();
  marchingCubes->ComputeGradientsOff();
  marchingCubes->ComputeScalarsOff();
  vtkNew<vtkTransform> transform;
  transform->Translate(shift, shift, shift);
  vtkNew<vtkTransformPolyDataFilter> move;
  move->SetInputConnection(marchingCubes->GetOutputPort());
  move->SetTransform(transform);
  move->Update();
  vtkPolyData * mesh = move->GetOutput();

  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(meshName.c_str());
  writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->WriteArrayMetaDataOff();
  writer->SetFileTypeToBinary();
  writer->Write();

  vtkNew<vtkFloatArray> values;
  values->SetNumberOfValues(mesh->GetNumberOfPoints());
  for (vtkIdType id = 0; id < mesh->GetNumberOfPoints(); ++id)
  {
    const double * p = mesh->GetPoint(id);
    // The attribute is a linear function of position. For example, the point (1,2,3) gets 0.5 + 6
    // - 6 + 100 = 100.5.
    values->SetValue(id, static_cast<float>(0.5 * p[0] + 3 * p[1] - 2 * p[2] + 100));
  }
  PellaroAttributeIO attributeWriter;
  attributeWriter.SetFileName(valuesName);
  attributeWriter.SetAttributes(values);
  attributeWriter.WriteAttributes();
  // The vertex count is printed for the calling script.
  std::cout << mesh->GetNumberOfPoints() << std::endl;
  return 0;
}

int
Scan(const std::string & meshName, int runs)
{
  const auto mesh = ReadMesh(meshName);
  const Grid grid = StudyGrid({ mesh });
  // Slot 0 holds our scan, 1 the library scan, 2 our scan with its volume, and 3 the library scan
  // with its volume. Each slot keeps the smallest time seen.
  double     best[4] = { 1e300, 1e300, 1e300, 1e300 };
  for (int run = 0; run < runs; ++run)
  {
    for (int binary = 0; binary < 2; ++binary)
    {
      auto start = Clock::now();
      // The loop index 0 or 1 converts to the bool that selects whether the binary volume is
      // built.
      OwnScan(mesh, grid, binary);
      best[2 * binary] = std::min(best[2 * binary], Seconds(start));
      start = Clock::now();
      LibraryScan(mesh, grid, binary);
      best[2 * binary + 1] = std::min(best[2 * binary + 1], Seconds(start));
    }
  }
  // Both scans must mark the same voxels.
  vtkNew<vtkAttributedPolyDataToImage> own;
  own->SetInputData(mesh);
  SetGrid(own.Get(), grid);
  own->Update();
  const int *   ownVoxels = static_cast<const int *>(own->GetBinaryVolume()->GetScalarPointer());
  const auto    library = LibraryScan(mesh, grid, true);
  const int *   libraryVoxels = static_cast<const int *>(library->GetScalarPointer());
  vtkIdType     differences = 0;
  vtkIdType     inside = 0;
  for (vtkIdType v = 0; v < library->GetNumberOfPoints(); ++v)
  {
    // Both volumes are compared as int arrays of the library volume's point count; inside counts
    // our voxels marked 128.
    differences += ownVoxels[v] != libraryVoxels[v];
    inside += ownVoxels[v] == 128;
  }
  std::cout << "inside " << inside << " differences " << differences << "\n";
  std::cout << "vertices " << mesh->GetNumberOfPoints() << " grid " << grid.size[0] << " " << grid.size[1] << " "
            << grid.size[2] << "\n";
  std::cout << "scan " << best[0] << " " << best[1] << "\n";
  std::cout << "binary " << best[2] << " " << best[3] << "\n";
  return 0;
}

template<typename TImage>
void
Write(const TImage * image, const std::string & fileName)
{
  auto writer = itk::ImageFileWriter<TImage>::New();
  writer->SetInput(image);
  writer->SetFileName(fileName);
  // The three MetaImage files are written uncompressed.
  writer->SetUseCompression(false);
  writer->Write();
}

template<typename TImage>
typename TImage::Pointer
ToItk(vtkImageData * volume, const Grid & grid)
{
  // The image gets the grid's origin and size and ITK's default spacing. Each int scalar is
  // converted to the pixel type as it is copied, so DoubleImage receives the same 0 or 128 values
  // as doubles.
  auto                        image = TImage::New();
  typename TImage::RegionType region;
  region.SetSize(
    { { itk::SizeValueType(grid.size[0]), itk::SizeValueType(grid.size[1]), itk::SizeValueType(grid.size[2]) } });
  image->SetRegions(region);
  image->SetOrigin(grid.origin.data());
  image->Allocate();
  const int * in = static_cast<const int *>(volume->GetScalarPointer());
  std::copy_n(in, region.GetNumberOfPixels(), image->GetBufferPointer());
  return image;
}

int
Study(const std::string & directory, const std::vector<std::string> & files)
{
  std::vector<vtkSmartPointer<vtkPolyData>> meshes;
  // Arguments alternate between mesh and values, so meshes sit at even indices and shape k's
  // values at index 2k+1.
  for (std::size_t i = 0; i < files.size(); i += 2)
  {
    meshes.push_back(ReadMesh(files[i]));
  }
  // One grid covers all meshes, so every shape's volumes share the same size and origin.
  const Grid grid = StudyGrid(meshes);
  for (std::size_t shape = 0; shape < meshes.size(); ++shape)
  {
    const std::string prefix = directory + "/baseline_" + std::to_string(shape);
    const auto        volume = LibraryScan(meshes[shape], grid, true);
    const auto        binary = ToItk<BinaryImage>(volume, grid);

    PellaroAttributeIO attributeReader;
    attributeReader.SetFileName(files[2 * shape + 1]);
    attributeReader.ReadAttributes();
    // The attributes are read only so that the read is timed like a real run; the array is then
    // released.
    attributeReader.GetAttributes()->Delete();

    using VoronoiFilter = itk::DanielssonDistanceMapImageFilter<DoubleImage, DoubleImage, DoubleImage>;
    auto voronoi = VoronoiFilter::New();
    voronoi->SetInput(ToItk<DoubleImage>(volume, grid));
    // Distances are measured in voxel units.
    voronoi->SetUseImageSpacing(false);
    voronoi->Update();
    // The Voronoi map of the binary volume is written under the attribute file's name.
    Write(voronoi->GetVoronoiMap(), prefix + "_Attribute_00.mha");
    Write(binary.GetPointer(), prefix + "_Binary.mha");

    using DistanceFilter = itk::SignedDanielssonDistanceMapImageFilter<BinaryImage, DoubleImage>;
    auto distance = DistanceFilter::New();
    distance->SetInput(binary);
    distance->SetUseImageSpacing(false);
    distance->Update();
    Write(distance->GetOutput(), prefix + "_DistanceMap.mha");
  }
  return 0;
}
} // namespace

int
main(int argc, char * argv[])
{
  // With no arguments the mode is empty, and execution falls through to the usage message.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "surface" && argc == 7)
  {
    return Surface(unsigned(std::atoi(argv[2])), unsigned(std::atoi(argv[3])), std::atof(argv[4]), argv[5], argv[6]);
  }
  if (mode == "scan" && argc == 4)
  {
    return Scan(argv[2], std::atoi(argv[3]));
  }
  // An odd argc of at least 5 means at least one mesh and values pair and no unpaired file. For
  // example, argc 5 is the program name, the mode, the directory and one pair.
  if (mode == "study" && argc >= 5 && argc % 2 == 1)
  {
    return Study(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  std::cerr << "Usage: QuoddinBaseline surface <n> <seed> <shift> <mesh.vtk> <values.txt>\n"
               "       QuoddinBaseline scan <mesh.vtk> <runs>\n"
               "       QuoddinBaseline study <output directory> <mesh.vtk> <values.txt> ...\n";
  return 1;
}
