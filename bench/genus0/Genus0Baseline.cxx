// Times the genus-zero core against the libraries on one label volume, in one
// run, and prints the times and the ratios (run by bench/genus0.sh).
//
//   Genus0Baseline <label volume> [repeats]
//
// 1. The core's exact squared distance transform (dist_squared) on the whole
//    volume against ITK's signed Maurer distance map, single-threaded, on the
//    same binary object. The core's result is checked against ITK's outside
//    the object, where both measure the distance to the nearest object voxel.
// 2. One whole genus0 run (set-up with its distance map, growth, surface) in
//    each of the four modes against vtkMarchingCubes at 0.5 plus the
//    single-threaded Maurer map on the same volume, timed together. The
//    marching cubes compute neither normals nor scalars: the core returns
//    points and triangles only. The modes run with the core's defaults (only
//    the largest piece and surface component) and with Ombrel's (all of them).
//
// Every time is the best of `repeats` runs (default 3). The object is every
// voxel above zero.
#include "genus0.h"
#include "genus0_context.h"

#include "itkImage.h"
#include "itkImageFileReader.h"
#include "itkMultiThreaderBase.h"
#include "itkSignedMaurerDistanceMapImageFilter.h"

#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedShortArray.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
using LabelImageType = itk::Image<unsigned short, 3>;
using MaskImageType = itk::Image<unsigned char, 3>;
using DistanceImageType = itk::Image<float, 3>;

double
BestSeconds(int repeats, const std::function<void()> & work)
{
  double best = 1e300;
  for (int r = 0; r < repeats; ++r)
  {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

MaskImageType::Pointer
Binarise(const LabelImageType * labels)
{
  auto mask = MaskImageType::New();
  mask->CopyInformation(labels);
  mask->SetRegions(labels->GetBufferedRegion());
  mask->Allocate();
  const std::size_t      n = labels->GetBufferedRegion().GetNumberOfPixels();
  const unsigned short * in = labels->GetBufferPointer();
  unsigned char *        out = mask->GetBufferPointer();
  for (std::size_t i = 0; i < n; ++i)
  {
    out[i] = in[i] > 0 ? 1 : 0;
  }
  return mask;
}

// The squared distance map by ITK, one thread.
DistanceImageType::Pointer
MaurerSquared(const MaskImageType * mask)
{
  auto maurer = itk::SignedMaurerDistanceMapImageFilter<MaskImageType, DistanceImageType>::New();
  maurer->SetInput(mask);
  maurer->SetBackgroundValue(0);
  maurer->SetUseImageSpacing(true);
  maurer->SetSquaredDistance(true);
  maurer->SetInsideIsPositive(false);
  maurer->SetNumberOfWorkUnits(1);
  maurer->Update();
  return maurer->GetOutput();
}

// The core's distance transform on a context of its own: only the allocation
// tracker has to exist for it.
bool
CoreSquared(const MaskImageType * mask, std::vector<float> & out)
{
  genus0core::Genus0Context g;
  g.calloc_list = static_cast<void **>(genus0core::basic_calloc(g.max_calloced, sizeof(void *)));
  g.persist = static_cast<int *>(genus0core::basic_calloc(g.max_calloced, sizeof(int)));
  if (!g.calloc_list || !g.persist)
  {
    return false;
  }
  const auto        size = mask->GetBufferedRegion().GetSize();
  const std::size_t dims[3] = { size[0], size[1], size[2] };
  const auto        spacing = mask->GetSpacing();
  const float       voxelsize[3] = { float(spacing[0]), float(spacing[1]), float(spacing[2]) };
  const int         failed = genus0core::dist_squared(g, 3, dims, voxelsize, mask->GetBufferPointer(), 1, out.data());
  genus0core::Gfree_all(g, 0);
  return failed == 0;
}

struct CoreRun
{
  int  vertices = 0;
  int  triangles = 0;
  bool ok = false;
};

void
SetUpRecord(genus0parameters &            g0,
            std::vector<unsigned short> & object,
            const int                     dims[3],
            int                           connectivity,
            int                           cutLoops,
            int                           largestPiece)
{
  genus0init(&g0);
  g0.input = object.data();
  g0.dims[0] = dims[0];
  g0.dims[1] = dims[1];
  g0.dims[2] = dims[2];
  g0.value = 1;
  g0.alt_value = 1;
  g0.contour_value = 1;
  g0.alt_contour_value = 1;
  g0.connectivity = connectivity;
  g0.cut_loops = cutLoops;
  g0.connected_component = largestPiece;
  g0.biggest_component = largestPiece;
}

CoreRun
RunCore(std::vector<unsigned short> & object, const int dims[3], int connectivity, int cutLoops, int largestPiece)
{
  genus0parameters g0;
  SetUpRecord(g0, object, dims, connectivity, cutLoops, largestPiece);
  CoreRun run;
  run.ok = genus0(&g0) == 0;
  run.vertices = g0.vert_count;
  run.triangles = g0.tri_count;
  genus0destruct(&g0);
  return run;
}

// The grid the growth scans and its number of distance levels: the growth
// visits the grid once per level.
struct GrowthSize
{
  std::size_t voxels = 0;
  int         levels = 0;
};

// Set-up alone (crop, largest piece, tables, distance map), then released.
bool
RunSetUp(std::vector<unsigned short> & object,
         const int                     dims[3],
         int                           connectivity,
         int                           cutLoops,
         int                           largestPiece,
         GrowthSize &                  size)
{
  genus0parameters g0;
  SetUpRecord(g0, object, dims, connectivity, cutLoops, largestPiece);
  genus0core::Genus0Context & g = genus0core::genus0_module_context();
  g.comp_count = 10;
  const bool ok = genus0core::set_up(g, &g0) == 0;
  size.voxels = g.num_voxels;
  size.levels = g.maxlevels;
  genus0core::Gfree_all(g, 0);
  return ok;
}
} // namespace

int
main(int argc, char * argv[])
{
  if (argc < 2 || argc > 3 || (argc == 3 && std::atoi(argv[2]) < 1))
  {
    std::cerr << "usage: Genus0Baseline <label volume> [repeats >= 1]" << std::endl;
    return 1;
  }
  const int repeats = argc == 3 ? std::atoi(argv[2]) : 3;
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);

  LabelImageType::Pointer labels;
  try
  {
    auto reader = itk::ImageFileReader<LabelImageType>::New();
    reader->SetFileName(argv[1]);
    reader->Update();
    labels = reader->GetOutput();
  }
  catch (const itk::ExceptionObject & e)
  {
    std::cerr << "cannot read " << argv[1] << ": " << e.GetDescription() << std::endl;
    return 1;
  }
  const auto             size = labels->GetBufferedRegion().GetSize();
  const int              dims[3] = { int(size[0]), int(size[1]), int(size[2]) };
  const std::size_t      voxels = labels->GetBufferedRegion().GetNumberOfPixels();
  MaskImageType::Pointer mask = Binarise(labels);
  std::size_t            inside = 0;
  for (std::size_t i = 0; i < voxels; ++i)
  {
    inside += mask->GetBufferPointer()[i];
  }
  std::printf("volume: %d x %d x %d, %zu object voxels; best of %d runs\n", dims[0], dims[1], dims[2], inside, repeats);

  // --- 1. distance transform ---
  std::vector<float>         core(voxels);
  bool                       coreOk = true;
  DistanceImageType::Pointer itkMap;
  const double               tCore = BestSeconds(repeats, [&] { coreOk = CoreSquared(mask, core) && coreOk; });
  const double               tMaurer = BestSeconds(repeats, [&] { itkMap = MaurerSquared(mask); });
  if (!coreOk)
  {
    std::cerr << "the core's distance transform failed" << std::endl;
    return 1;
  }
  double worst = 0;
  for (std::size_t i = 0; i < voxels; ++i)
  {
    if (!mask->GetBufferPointer()[i])
    {
      worst = std::max(worst, double(std::fabs(std::sqrt(core[i]) - std::sqrt(itkMap->GetBufferPointer()[i]))));
    }
  }
  std::printf("\ndistance transform (whole volume, squared distances)\n");
  std::printf("  core dist_squared:                 %8.3f s\n", tCore);
  std::printf("  ITK SignedMaurer, 1 thread:        %8.3f s\n", tMaurer);
  std::printf("  largest difference outside:        %8.2g voxels\n", worst);
  std::printf("  ratio (core / ITK):                %8.2f   (target: at most 3)\n", tCore / tMaurer);
  core = std::vector<float>();
  itkMap = nullptr;

  // --- 2. whole core against marching cubes plus distance map ---
  std::vector<unsigned short> object(voxels);
  for (std::size_t i = 0; i < voxels; ++i)
  {
    object[i] = mask->GetBufferPointer()[i];
  }
  vtkNew<vtkImageData> image;
  image->SetDimensions(dims[0], dims[1], dims[2]);
  vtkNew<vtkUnsignedShortArray> scalars;
  scalars->SetArray(object.data(), vtkIdType(voxels), 1);
  image->GetPointData()->SetScalars(scalars);
  vtkIdType    mcTriangles = 0;
  const double tMc = BestSeconds(repeats,
                                 [&]
                                 {
                                   vtkNew<vtkMarchingCubes> mc;
                                   mc->SetInputData(image);
                                   mc->SetValue(0, 0.5);
                                   mc->ComputeNormalsOff();
                                   mc->ComputeGradientsOff();
                                   mc->ComputeScalarsOff();
                                   mc->Update();
                                   mcTriangles = mc->GetOutput()->GetNumberOfPolys();
                                 });
  const double tBaseline = tMc + tMaurer;
  std::printf("\nwhole core (one genus0 run) against the libraries\n");
  std::printf(
    "  vtkMarchingCubes at 0.5:           %8.3f s  (%lld triangles)\n", tMc, static_cast<long long>(mcTriangles));
  std::printf("  + ITK SignedMaurer, 1 thread:      %8.3f s\n", tBaseline);
  int status = 0;
  // With the largest piece kept (the core's defaults), then with every piece
  // and every surface component (Ombrel's defaults): the noise outside the
  // object then stays in the grown volume.
  for (const int largestPiece : { 1, 0 })
  {
    std::printf("  connected_component = biggest_component = %d\n", largestPiece);
    std::printf("  %-12s %-8s %9s %7s %9s %9s %9s %9s %9s\n",
                "connectivity",
                "cutloops",
                "grid Mvox",
                "levels",
                "set-up",
                "rest",
                "genus0",
                "triangles",
                "ratio");
    for (const int connectivity : { 6, 18 })
    {
      for (const int cutLoops : { 0, 1 })
      {
        CoreRun      run;
        GrowthSize   size;
        bool         setUpOk = true;
        const double tSetUp = BestSeconds(
          repeats, [&] { setUpOk = RunSetUp(object, dims, connectivity, cutLoops, largestPiece, size) && setUpOk; });
        const double tRun =
          BestSeconds(repeats, [&] { run = RunCore(object, dims, connectivity, cutLoops, largestPiece); });
        if (!run.ok || !setUpOk)
        {
          std::printf("  %-12d %-8d  genus0 failed\n", connectivity, cutLoops);
          status = 1;
          continue;
        }
        std::printf("  %-12d %-8d %9.2f %7d %8.3fs %8.3fs %8.3fs %9d %9.2f\n",
                    connectivity,
                    cutLoops,
                    size.voxels / 1e6,
                    size.levels,
                    tSetUp,
                    std::max(0.0, tRun - tSetUp),
                    tRun,
                    run.triangles,
                    tRun / tBaseline);
      }
    }
  }
  std::printf("  ratio: genus0 / (marching cubes + Maurer)   (target: at most 5)\n");
  std::printf("  grid: the padded box of the growth, in levels of distance; set-up: crop, largest piece,\n"
              "  tables and distance map; rest: growth and surface\n");
  return status;
}
