// Hands a float image of the image library to the visualisation library
// without copying its voxels: the vtkImageData reads the image's buffer, so
// the image must outlive it. Extent from the buffered region, origin, spacing
// and direction are handed over, so the visualisation library's positions are
// the image library's physical points: origin + direction x (index x spacing).
#ifndef ImageToVTKImage_h
#define ImageToVTKImage_h

#include "itkImage.h"

#include <vtkSmartPointer.h>

class vtkImageData;

vtkSmartPointer<vtkImageData>
ImageToVTKImage(itk::Image<float, 3> * image);

#endif
