// Hands a float image of the image library to the visualisation library
// without copying its voxels: the vtkImageData reads the image's buffer, so
// the image must outlive it. Extent from the buffered region, origin and
// spacing are handed over; the direction is not (the vtkImageData keeps the
// identity), so the visualisation library's positions are origin + index x
// spacing along the image's own axes.
#ifndef ImageToVTKImage_h
#define ImageToVTKImage_h

#include "itkImage.h"

#include <vtkSmartPointer.h>

class vtkImageData;

vtkSmartPointer<vtkImageData>
ImageToVTKImage(itk::Image<float, 3> * image);

#endif
