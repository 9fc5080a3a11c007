// The library baseline for Bolvane's benchmark (run by bench/bolvane.sh):
// reads a legacy VTK surface and runs vtkSmoothPolyDataFilter on it for a
// given number of iterations, with a convergence of 0 so that every iteration
// runs. Run twice with different counts, the difference of the two times is
// the cost of the extra iterations, without the reading and the filter's
// set-up (cell links, point locator).
//
//   BolvaneBaseline <surface.vtk> <iterations>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmoothPolyDataFilter.h>

#include <cstdlib>
#include <iostream>

int
main(int argc, char * argv[])
{
  const int iterations = argc == 3 ? std::atoi(argv[2]) : 0;
  if (argc != 3 || iterations < 1)
  {
    std::cerr << "Usage: BolvaneBaseline <surface.vtk> <iterations >= 1>\n";
    return 1;
  }
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(argv[1]);
  reader->Update();
  vtkPolyData * surface = reader->GetOutput();
  if (surface == nullptr || surface->GetNumberOfPoints() == 0)
  {
    std::cerr << "BolvaneBaseline: cannot read a surface from " << argv[1] << "\n";
    return 1;
  }

  vtkNew<vtkSmoothPolyDataFilter> smoother;
  smoother->SetInputData(surface);
  smoother->SetNumberOfIterations(iterations);
  smoother->SetConvergence(0.0);
  smoother->Update();
  std::cout << "points: " << smoother->GetOutput()->GetNumberOfPoints() << "  iterations: " << iterations << std::endl;
  return 0;
}
