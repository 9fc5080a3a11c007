// The library baseline for Rindavo's benchmark: the ITK and VTK filters that
// Rindavo -m chains, with nothing of its own. Reads the thickness map; marks
// the voxels at or below zero (binary threshold); dilates 100 x the map with
// a radius-1 ball (grey-scale dilation); smooths the dilation with the same
// Gaussian (variance 0.3 x the largest spacing, kernel width 1); adds the
// marked part of the smoothed map, divided by 100, to the map; reads the mesh
// with VTK's legacy reader; interpolates the map linearly at every vertex
// (0 outside it) and writes one value a line.
//
//   RindavoBaseline <mesh.vtk> <thickness image> <output.txt>
#include "itkAddImageFilter.h"
#include "itkBinaryBallStructuringElement.h"
#include "itkBinaryThresholdImageFilter.h"
#include "itkDiscreteGaussianImageFilter.h"
#include "itkGrayscaleDilateImageFilter.h"
#include "itkImageFileReader.h"
#include "itkLinearInterpolateImageFunction.h"
#include "itkMultiplyImageFilter.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>

int
main(int argc, char * argv[])
{
  if (argc != 4)
  {
    std::cerr << "Usage: RindavoBaseline <mesh.vtk> <thickness image> <output.txt>\n";
    return 1;
  }
  using ImageType = itk::Image<float, 3>;
  try
  {
    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetFileName(argv[2]);
    reader->Update();
    ImageType::Pointer thickness = reader->GetOutput();

    auto outside = itk::BinaryThresholdImageFilter<ImageType, ImageType>::New();
    outside->SetInput(thickness);
    outside->SetLowerThreshold(std::numeric_limits<float>::lowest());
    outside->SetUpperThreshold(0.0f);
    outside->SetInsideValue(1.0f);
    outside->SetOutsideValue(0.0f);

    auto scale = itk::MultiplyImageFilter<ImageType, ImageType, ImageType>::New();
    scale->SetInput(thickness);
    scale->SetConstant(100.0f);

    using BallType = itk::BinaryBallStructuringElement<float, 3>;
    BallType ball;
    ball.SetRadius(1);
    ball.CreateStructuringElement();
    auto dilate = itk::GrayscaleDilateImageFilter<ImageType, ImageType, BallType>::New();
    dilate->SetInput(scale->GetOutput());
    dilate->SetKernel(ball);

    const auto spacing = thickness->GetSpacing();
    auto       gaussian = itk::DiscreteGaussianImageFilter<ImageType, ImageType>::New();
    gaussian->SetInput(dilate->GetOutput());
    gaussian->SetVariance(0.3 * std::max({ spacing[0], spacing[1], spacing[2] }));
    gaussian->SetMaximumKernelWidth(1);

    auto masked = itk::MultiplyImageFilter<ImageType, ImageType, ImageType>::New();
    masked->SetInput1(outside->GetOutput());
    masked->SetInput2(gaussian->GetOutput());
    auto unscale = itk::MultiplyImageFilter<ImageType, ImageType, ImageType>::New();
    unscale->SetInput(masked->GetOutput());
    unscale->SetConstant(0.01f);
    auto add = itk::AddImageFilter<ImageType, ImageType, ImageType>::New();
    add->SetInput1(thickness);
    add->SetInput2(unscale->GetOutput());
    itk::Object::GlobalWarningDisplayOff();
    add->Update();
    ImageType::Pointer extended = add->GetOutput();

    vtkNew<vtkPolyDataReader> meshReader;
    meshReader->SetFileName(argv[1]);
    meshReader->Update();
    vtkPolyData * mesh = meshReader->GetOutput();

    auto interpolator = itk::LinearInterpolateImageFunction<ImageType, float>::New();
    interpolator->SetInputImage(extended);
    std::ofstream out(argv[3]);
    for (vtkIdType p = 0; p < mesh->GetNumberOfPoints(); ++p)
    {
      double                         position[3];
      itk::Point<float, 3>           point;
      itk::ContinuousIndex<float, 3> index;
      mesh->GetPoint(p, position);
      for (unsigned axis = 0; axis < 3; ++axis)
        point[axis] = static_cast<float>(position[axis]);
      extended->TransformPhysicalPointToContinuousIndex(point, index);
      out << (interpolator->IsInsideBuffer(index) ? static_cast<float>(interpolator->EvaluateAtContinuousIndex(index))
                                                  : 0.0f)
          << '\n';
    }
    if (!out)
    {
      std::cerr << "RindavoBaseline: cannot write " << argv[3] << "\n";
      return 1;
    }
  }
  catch (const itk::ExceptionObject & e)
  {
    std::cerr << e << "\n";
    return 1;
  }
  return 0;
}
