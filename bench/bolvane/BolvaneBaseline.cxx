// Times one inflation pass of Bolvane (weights, mixed areas, curvatures,
// average vertices, mesh measure and update) against one iteration of
// vtkSmoothPolyDataFilter on the same mesh, in one run, and prints the ratio.
//
//   BolvaneBaseline [vertices-around] [vertices-across] [repeats]
//
// The mesh is a rippled torus (about 300k vertices by default), closed and
// regular like a cortical surface mesh, in file order row by row.
#include "ComputeInflation.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmoothPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

// Drives single passes of the inflation object.
class ComputeInflationProbe
{
public:
  static void
  SetMesh(ComputeInflation &                                     c,
          const std::vector<ComputeInflation::CovariantVectorType> & vertices,
          const std::vector<ComputeInflation::TriangleType> &        triangles)
  {
    c.m_vVertices = vertices;
    c.m_vTriangles = triangles;
    c.m_NbVertices = static_cast<int>(vertices.size());
    c.m_NbTriangles = static_cast<int>(triangles.size());
  }
  static void
  BuildNeighborhood(ComputeInflation & c)
  {
    c.ComputeNeighborhood();
  }
  static long double
  Pass(ComputeInflation & c)
  {
    c.ComputeMeshInfo();
    c.ComputeCurrentMeanCurvature();
    const long double largest = c.ComputeCurrentMaxCurvature();
    c.UpdateMesh();
    return c.m_CurrentMeanCurvature + largest;
  }
};

namespace
{
double
Seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int
main(int argc, char * argv[])
{
  const int nu = argc > 1 ? std::atoi(argv[1]) : 600;
  const int nv = argc > 2 ? std::atoi(argv[2]) : 500;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  if (nu < 3 || nv < 3 || repeats < 1)
  {
    std::cerr << "usage: BolvaneBaseline [vertices-around >= 3] [vertices-across >= 3] [repeats >= 1]" << std::endl;
    return 1;
  }

  const long double pi = 3.14159265358979323846264338327950288L;
  std::vector<ComputeInflation::CovariantVectorType> vertices;
  std::vector<ComputeInflation::TriangleType>        triangles;
  vtkNew<vtkPoints>                                  points;
  vtkNew<vtkCellArray>                               polys;
  for (int i = 0; i < nu; ++i)
  {
    for (int j = 0; j < nv; ++j)
    {
      const long double u = 2 * pi * i / nu;
      const long double v = 2 * pi * j / nv;
      const long double r = 20 + 2 * std::sin(17 * u) * std::sin(13 * v);
      ComputeInflation::CovariantVectorType p;
      p[0] = (60 + r * std::cos(v)) * std::cos(u);
      p[1] = (60 + r * std::cos(v)) * std::sin(u);
      p[2] = r * std::sin(v);
      vertices.push_back(p);
      points->InsertNextPoint(static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]));
    }
  }
  auto index = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
  for (int i = 0; i < nu; ++i)
  {
    for (int j = 0; j < nv; ++j)
    {
      const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      for (const auto & t : { std::array<int, 3>{ a, b, c }, std::array<int, 3>{ a, c, d } })
      {
        ComputeInflation::TriangleType triangle;
        triangle[0] = t[0];
        triangle[1] = t[1];
        triangle[2] = t[2];
        triangles.push_back(triangle);
        const vtkIdType ids[3] = { t[0], t[1], t[2] };
        polys->InsertNextCell(3, ids);
      }
    }
  }
  vtkNew<vtkPolyData> mesh;
  mesh->SetPoints(points);
  mesh->SetPolys(polys);

  ComputeInflation inflation("bench.vtk", "bench_out.vtk", 0.8f, 2.5f, 1000, 200, 5.0f, false, 2);
  ComputeInflationProbe::SetMesh(inflation, vertices, triangles);
  auto start = std::chrono::steady_clock::now();
  ComputeInflationProbe::BuildNeighborhood(inflation);
  const double neighborhood = Seconds(start);

  double      bestPass = 1e300;
  double      bestVtk = 1e300;
  long double sink = 0;
  for (int r = 0; r < repeats; ++r)
  {
    start = std::chrono::steady_clock::now();
    sink += ComputeInflationProbe::Pass(inflation);
    bestPass = std::min(bestPass, Seconds(start));

    vtkNew<vtkSmoothPolyDataFilter> smoother;
    smoother->SetInputData(mesh);
    smoother->SetNumberOfIterations(1);
    start = std::chrono::steady_clock::now();
    smoother->Update();
    bestVtk = std::min(bestVtk, Seconds(start));
    sink += smoother->GetOutput()->GetNumberOfPoints();
  }

  std::printf("vertices: %d  triangles: %zu  (checksum %.6Lg)\n", nu * nv, triangles.size(), sink);
  std::printf("Bolvane neighbourhoods (once per run): %.4f s\n", neighborhood);
  std::printf("Bolvane one pass:                      %.4f s\n", bestPass);
  std::printf("vtkSmoothPolyDataFilter one iteration: %.4f s\n", bestVtk);
  std::printf("ratio (Bolvane pass / VTK iteration):  %.2f\n", bestPass / bestVtk);
  return 0;
}
