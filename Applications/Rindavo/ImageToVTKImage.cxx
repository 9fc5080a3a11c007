/*
 * Builds a vtkImageData that shares the float image's voxel buffer. It sets the extent from the
 * buffered region, then origin, spacing and direction, and then attaches a float array wrapped
 * around the buffer.
 */
#include "ImageToVTKImage.h"

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>

vtkSmartPointer<vtkImageData>
ImageToVTKImage(itk::Image<float, 3> * image)
{
  const auto region = image->GetBufferedRegion();
  int        extent[6];
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    extent[2 * axis] = static_cast<int>(region.GetIndex(axis));
    // VTK extents are inclusive: a start of 0 with size 10 gives 0 to 9.
    extent[2 * axis + 1] =
      static_cast<int>(region.GetIndex(axis) + static_cast<itk::IndexValueType>(region.GetSize(axis))) - 1;
  }
  auto output = vtkSmartPointer<vtkImageData>::New();
  output->SetExtent(extent);
  output->SetSpacing(image->GetSpacing().GetDataPointer());
  output->SetOrigin(image->GetOrigin().GetDataPointer());
  double direction[9];
  for (unsigned int row = 0; row < 3; ++row)
  {
    for (unsigned int column = 0; column < 3; ++column)
    {
      // The 3×3 direction matrix is copied row by row into VTK's nine-element array.
      direction[3 * row + column] = image->GetDirection()(row, column);
    }
  }
  output->SetDirectionMatrix(direction);

  vtkNew<vtkFloatArray> voxels;
  // 1: the array never frees the image's buffer.
  voxels->SetArray(image->GetBufferPointer(), static_cast<vtkIdType>(region.GetNumberOfPixels()), 1);
  output->GetPointData()->SetScalars(voxels);
  return output;
}
