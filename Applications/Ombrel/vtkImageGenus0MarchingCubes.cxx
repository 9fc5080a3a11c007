/*
 * Turns an image into a genus-zero surface. RequestData checks the input, binarises its scalars
 * (above zero is object), fills a genus0parameters record from the filter's settings and runs the
 * core. It then copies the core's planar vertex and triangle arrays into the polydata output and
 * its label map into the corrected image, before genus0destruct releases the core's results.
 * Binarisation and the label copy are split over threads by suite::ParallelRanges. The error code
 * and component count are reset at the start of every run.
 */
#include "vtkImageGenus0MarchingCubes.h"

#include "ParallelPieces.h"
#include "genus0.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <climits>
#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

vtkObjectFactoryNewMacro(vtkImageGenus0MarchingCubes);

namespace
{
// Voxel loops are split over at most four threads once a piece is this long.
constexpr std::size_t kMaxThreads = 4;
constexpr std::size_t kVoxelsPerThread = std::size_t(1) << 20;

template<typename T>
void
Binarise(const T * samples, std::size_t count, unsigned short * object)
{
  // Each call gets a disjoint [begin, end) range of object, so threads never write the same voxel.
  // Zero and negative samples become background: {-3, 0, 2, 7} gives {0, 0, 1, 1}.
  suite::ParallelRanges<kMaxThreads>(count,
                                     kVoxelsPerThread,
                                     [samples, object](std::size_t begin, std::size_t end)
                                     {
                                       for (std::size_t i = begin; i < end; ++i)
                                       {
                                         object[i] = samples[i] > 0 ? 1 : 0;
                                       }
                                     });
}

int
CountDistinctValues(const unsigned short * labels, std::size_t count)
{
  // One flag per unsigned short value lets a single pass count values without sorting; labels {0,
  // 0, 3, 3, 5} give 3.
  std::vector<bool> seen(65536, false);
  int               distinct = 0;
  for (std::size_t i = 0; i < count; ++i)
  {
    if (!seen[labels[i]])
    {
      seen[labels[i]] = true;
      ++distinct;
    }
  }
  return distinct;
}

// The core's surface arrays are planar (all x, then all y, then all z; all
// first corners, then all second, then all third).
void
CopySurface(const genus0parameters & g0, vtkPolyData * surface)
{
  // A null array from the core is treated as empty, so the output gets no points or cells instead
  // of reading through a null pointer.
  const vtkIdType vertexCount = g0.vertices ? g0.vert_count : 0;
  const vtkIdType triangleCount = g0.triangles ? g0.tri_count : 0;

  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(vertexCount);
  // The points were set to float, so their data array is a vtkFloatArray whose buffer is filled in
  // place. With two vertices, {x0, x1, y0, y1, z0, z1} becomes {x0, y0, z0, x1, y1, z1}.
  float * xyz = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
  for (vtkIdType i = 0; i < vertexCount; ++i)
  {
    xyz[3 * i] = g0.vertices[i];
    xyz[3 * i + 1] = g0.vertices[vertexCount + i];
    xyz[3 * i + 2] = g0.vertices[2 * vertexCount + i];
  }

  // Triangle i occupies connectivity[3i..3i+2], so offsets run 0, 3, 6, ...; the extra last entry
  // closes the final cell, and zero triangles leave offsets {0}.
  vtkNew<vtkIdTypeArray> offsets;
  offsets->SetNumberOfValues(triangleCount + 1);
  vtkNew<vtkIdTypeArray> connectivity;
  connectivity->SetNumberOfValues(3 * triangleCount);
  for (vtkIdType i = 0; i < triangleCount; ++i)
  {
    offsets->SetValue(i, 3 * i);
    connectivity->SetValue(3 * i, g0.triangles[i]);
    connectivity->SetValue(3 * i + 1, g0.triangles[triangleCount + i]);
    connectivity->SetValue(3 * i + 2, g0.triangles[2 * triangleCount + i]);
  }
  offsets->SetValue(triangleCount, 3 * triangleCount);
  vtkNew<vtkCellArray> triangles;
  triangles->SetData(offsets, connectivity);

  // Clears whatever a previous run left before the new points and cells are attached.
  surface->Initialize();
  surface->SetPoints(points);
  surface->SetPolys(triangles);
}
} // namespace

// altValue is overwritten by every RequestData; iConnectedComponents stays 0 until a run yields a
// label map.
vtkImageGenus0MarchingCubes::vtkImageGenus0MarchingCubes()
  : BiggestComponent(1)
  , ConnectedComponent(0)
  , CutLoops(0)
  , Verbose(0)
  , ComputeSurface(0)
  , altValue(1)
  , iConnectivity(18)
  , iConnectedComponents(0)
{
}

vtkImageGenus0MarchingCubes::~vtkImageGenus0MarchingCubes() = default;

void
vtkImageGenus0MarchingCubes::PrintSelf(ostream & os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

int
vtkImageGenus0MarchingCubes::FillInputPortInformation(int, vtkInformation * info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
  // A missing input is reported by RequestData itself.
  info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
  return 1;
}

int
vtkImageGenus0MarchingCubes::RequestData(vtkInformation *,
                                         vtkInformationVector ** inputVector,
                                         vtkInformationVector *  outputVector)
{
  // Reset before any early return, so a failed run never reports the previous run's error code or
  // component count.
  this->iConnectedComponents = 0;
  this->SetErrorCode(vtkErrorCode::NoError);
  vtkInformation * inInfo = inputVector[0]->GetInformationObject(0);
  vtkImageData *   input = inInfo ? vtkImageData::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT())) : nullptr;
  vtkPolyData *    output = vtkPolyData::GetData(outputVector);
  if (!input)
  {
    std::cerr << "Error: Input data not set." << std::endl;
    this->SetErrorCode(vtkErrorCode::UserError);
    return 1;
  }

  int    dims[3];
  double spacing[3];
  double origin[3];
  int    extent[6];
  input->GetDimensions(dims);
  input->GetSpacing(spacing);
  input->GetOrigin(origin);
  input->GetExtent(extent);
  std::cout << "Dimensions = " << dims[0] << " " << dims[1] << " " << dims[2] << std::endl;
  std::cout << "Spacing = " << spacing[0] << " " << spacing[1] << " " << spacing[2] << std::endl;
  std::cout << "Origin = " << origin[0] << " " << origin[1] << " " << origin[2] << std::endl;

  // A new image each run, with the input's extent and spacing but the default origin; it gets
  // scalars only when the core returns a label map.
  this->pCorrectedImageData = vtkSmartPointer<vtkImageData>::New();
  this->pCorrectedImageData->SetExtent(extent);
  this->pCorrectedImageData->SetSpacing(spacing);

  // The core indexes its padded working grid (two empty layers on each side)
  // with 32-bit integers.
  const std::int64_t paddedCount =
    (std::int64_t{ dims[0] } + 4) * (std::int64_t{ dims[1] } + 4) * (std::int64_t{ dims[2] } + 4);
  // A 1020-cube pads to 1024^3 = 1,073,741,824 and passes; a 1288-cube pads to 1292^3 =
  // 2,156,689,088, above INT_MAX, and is refused.
  if (paddedCount > INT_MAX)
  {
    std::cerr << "Error: a volume of " << dims[0] << " x " << dims[1] << " x " << dims[2]
              << " voxels is too large for the genus-zero correction." << std::endl;
    output->Initialize();
    this->SetErrorCode(vtkErrorCode::UserError);
    return 1;
  }

  // Scalars are read as stored, as many as the image has voxels.
  vtkDataArray * scalars = input->GetPointData()->GetScalars();
  // Guarantees Binarise has at least voxelCount values to read.
  if (!scalars || scalars->GetNumberOfValues() < input->GetNumberOfPoints())
  {
    std::cerr << "Error: Input data not set." << std::endl;
    output->Initialize();
    this->SetErrorCode(vtkErrorCode::UserError);
    return 1;
  }

  genus0parameters g0;
  genus0init(&g0);
  g0.dims[0] = dims[0];
  g0.dims[1] = dims[1];
  g0.dims[2] = dims[2];
  // Cannot overflow: the padded count above already bounds it by INT_MAX.
  const std::size_t           voxelCount = std::size_t(dims[0]) * std::size_t(dims[1]) * std::size_t(dims[2]);
  // Binarise writes every voxel.
  std::unique_ptr<unsigned short[]> object(new unsigned short[voxelCount]);

  switch (scalars->GetDataType())
  {
    // vtkTemplateMacro adds one case per VTK scalar type with VTK_TT bound to it, so Binarise is
    // instantiated for each; any other type reaches default.
    vtkTemplateMacro(Binarise(static_cast<const VTK_TT *>(scalars->GetVoidPointer(0)), voxelCount, object.get()));
    default:
      vtkErrorMacro(<< "Unknown output ScalarType");
      this->SetErrorCode(vtkErrorCode::UserError);
      return 1;
  }

  // A diagonal matrix scales voxel indices by the spacing with no translation. Index (10, 4, 2)
  // with spacing (0.5, 0.5, 2) maps to (5, 2, 4), and the origin is never added.
  float ijk2ras[16] = {};
  ijk2ras[0] = static_cast<float>(spacing[0]);
  ijk2ras[5] = static_cast<float>(spacing[1]);
  ijk2ras[10] = static_cast<float>(spacing[2]);
  ijk2ras[15] = 1.0f;

  std::cout << "Using verbose mode:" << std::endl << std::endl;
  std::cout << "BiggestComponent = " << this->BiggestComponent << std::endl;
  std::cout << "ConnectedComponent = " << this->ConnectedComponent << std::endl;
  std::cout << "CutLoops = " << this->CutLoops << std::endl;
  std::cout << "ComputeSurface = " << this->ComputeSurface << std::endl;
  std::cout << "iConnectivity = " << this->iConnectivity << std::endl;

  g0.input = object.get();
  g0.connectivity = this->iConnectivity;
  g0.connected_component = this->ConnectedComponent;
  g0.biggest_component = this->BiggestComponent;
  g0.verbose = this->Verbose;
  g0.any_genus = 0;
  g0.pad[0] = g0.pad[1] = g0.pad[2] = 2;
  g0.ijk2ras = ijk2ras;
  if (this->CutLoops && this->iConnectivity == 6 && !this->ComputeSurface)
  {
    // Filling the holes of the background with 6-connectivity cuts the
    // object's loops in the label map itself.
    g0.value = 0;
    this->altValue = 0;
    g0.cut_loops = 0;
  }
  else
  {
    g0.value = 1;
    this->altValue = 1;
    g0.cut_loops = this->CutLoops;
  }
  // All three alternate values follow altValue, so they are 0 in the background case and 1
  // otherwise.
  g0.alt_value = static_cast<unsigned short>(this->altValue);
  g0.contour_value = static_cast<unsigned short>(this->altValue);
  g0.alt_contour_value = static_cast<unsigned short>(this->altValue);

  std::cout << "g0->cut_loops = " << g0.cut_loops << std::endl;
  std::cout << "g0->value = " << g0.value << std::endl;
  std::cout << "g0->alt_value = " << g0.value << std::endl;
  std::cout << "g0->contour_value = " << g0.value << std::endl;
  std::cout << "g0->alt_contour_value = " << g0.value << std::endl;

  // A nonzero result is failure; genus0destruct is called on this path and on the success path, so
  // every genus0init is matched by one destruct.
  if (genus0(&g0) != 0)
  {
    // The core has released its results: nothing is left to deliver.
    std::cerr << "Error when executing genus0." << std::endl;
    genus0destruct(&g0);
    output->Initialize();
    this->SetErrorCode(vtkErrorCode::UserError);
    return 1;
  }

  // Missing surface arrays give empty polydata rather than an error.
  CopySurface(g0, output);

  if (g0.output)
  {
    // The image has the input's extent, so its point count equals voxelCount and the labels are
    // widened to double one per voxel.
    this->pCorrectedImageData->AllocateScalars(VTK_DOUBLE, 1);
    double * corrected = static_cast<double *>(this->pCorrectedImageData->GetScalarPointer());
    const unsigned short * labels = g0.output;
    suite::ParallelRanges<kMaxThreads>(voxelCount,
                                       kVoxelsPerThread,
                                       [corrected, labels](std::size_t begin, std::size_t end)
                                       {
                                         for (std::size_t i = begin; i < end; ++i)
                                         {
                                           corrected[i] = labels[i];
                                         }
                                       });
    // One value is discounted, so a map holding only 0 and 1 reports 1, and a map holding a single
    // value reports 0.
    this->iConnectedComponents = CountDistinctValues(g0.output, voxelCount) - 1;
  }

  // Must come after the copies above, since CopySurface and the label copy both read arrays owned
  // by g0.
  genus0destruct(&g0);
  return 1;
}
