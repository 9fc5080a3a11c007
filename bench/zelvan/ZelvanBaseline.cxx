// Times the landmark solve of Zelvan's thin-plate spline (dense LU) against
// vtkThinPlateSplineTransform's own solve on the same landmarks, in one run,
// alternating and keeping the best of several runs of each, and prints the
// ratio. Then warps the same mesh with both and prints the largest distance
// between corresponding warped vertices, as a fraction of the mesh size.
//
//   ZelvanBaseline [particles] [base runs] [dense runs]
//
// The particles lie on a bumpy sphere of radius about 50; the subject's are
// the template's bent by a smooth non-affine map. The mesh is a sphere of
// about 40k vertices around them.
#include "vtkFastThinPlateSplineTransform.h"

#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkThinPlateSplineTransform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>

namespace
{
void
MakeLandmarks(int n, vtkPoints * source, vtkPoints * target)
{
  std::mt19937                     generator(42);
  std::normal_distribution<double> normal(0.0, 1.0);
  source->SetDataTypeToFloat();
  target->SetDataTypeToFloat();
  for (int i = 0; i < n; ++i)
  {
    double       p[3] = { normal(generator), normal(generator), normal(generator) };
    const double length = std::sqrt(vtkMath::Dot(p, p));
    const double radius = 50.0 + 4.0 * std::sin(3.0 * p[0] / length) * std::cos(2.0 * p[1] / length);
    for (double & c : p)
    {
      c *= radius / length;
    }
    source->InsertNextPoint(p);
    target->InsertNextPoint(1.1 * p[0] + 3.0 * std::sin(p[1] / 20.0) + 2.0,
                            p[1] + 2.0 * std::cos(p[0] / 15.0),
                            0.9 * p[2] + 0.1 * p[0] + 0.002 * p[1] * p[1]);
  }
}

// Seconds taken by the solve of a new transform of the given class.
template<typename TTransform>
double
TimeSolve(vtkPoints * source, vtkPoints * target, vtkSmartPointer<TTransform> & kept)
{
  auto spline = vtkSmartPointer<TTransform>::New();
  spline->SetSourceLandmarks(source);
  spline->SetTargetLandmarks(target);
  spline->SetBasisToR();
  const auto start = std::chrono::steady_clock::now();
  spline->Update();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kept = spline;
  return seconds;
}
} // namespace

int
main(int argc, char * argv[])
{
  const int particles = argc > 1 ? std::atoi(argv[1]) : 1024;
  const int baseRuns = argc > 2 ? std::atoi(argv[2]) : 2;
  const int denseRuns = argc > 3 ? std::atoi(argv[3]) : 5;
  if (particles < 5 || baseRuns < 1 || denseRuns < 1)
  {
    std::cerr << "usage: ZelvanBaseline [particles >= 5] [base runs >= 1] [dense runs >= 1]" << std::endl;
    return 1;
  }

  vtkNew<vtkPoints> source, target;
  MakeLandmarks(particles, source, target);

  vtkSmartPointer<vtkThinPlateSplineTransform>     base;
  vtkSmartPointer<vtkFastThinPlateSplineTransform> dense;
  double                                           bestBase = std::numeric_limits<double>::infinity();
  double                                           bestDense = std::numeric_limits<double>::infinity();
  for (int run = 0; run < std::max(baseRuns, denseRuns); ++run)
  {
    if (run < denseRuns)
      bestDense = std::min(bestDense, TimeSolve(source.Get(), target.Get(), dense));
    if (run < baseRuns)
      bestBase = std::min(bestBase, TimeSolve(source.Get(), target.Get(), base));
  }
  if (!dense->GetDenseSolveUsed())
  {
    std::cerr << "the dense solve fell back to the base class on these landmarks" << std::endl;
    return 1;
  }

  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(55.0);
  sphere->SetThetaResolution(200);
  sphere->SetPhiResolution(200);
  sphere->Update();
  vtkPoints * vertices = sphere->GetOutput()->GetPoints();
  double      bounds[6];
  sphere->GetOutput()->GetBounds(bounds);
  const double size =
    std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) + (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
              (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  double deviation = 0.0;
  for (vtkIdType i = 0; i < vertices->GetNumberOfPoints(); ++i)
  {
    double p[3], a[3], b[3];
    vertices->GetPoint(i, p);
    base->TransformPoint(p, a);
    dense->TransformPoint(p, b);
    deviation = std::max(deviation, std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
  }

  std::printf("particles: %d, mesh vertices: %lld\n", particles, static_cast<long long>(vertices->GetNumberOfPoints()));
  std::printf("spline solve, vtkThinPlateSplineTransform (best of %d):     %9.3f s\n", baseRuns, bestBase);
  std::printf("spline solve, vtkFastThinPlateSplineTransform (best of %d): %9.3f s\n", denseRuns, bestDense);
  std::printf("ratio (base / dense): %.0f\n", bestBase / bestDense);
  std::printf("largest warped-vertex deviation: %.3g of the mesh size (target: below 1e-6)\n", deviation / size);
  return 0;
}
