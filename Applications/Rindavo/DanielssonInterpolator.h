// A second way to give a thickness to points outside the cortical ribbon:
// where the thickness map holds no positive value at a point's voxel, follow
// the vector distance map of the cortex from that voxel to the closest cortex
// voxel and take its thickness. The vector map is computed from an object
// image (CalculVectorImage) or read from a file (SetInput_VectorMap).
#ifndef DanielssonInterpolator_h
#define DanielssonInterpolator_h

#include "itkImage.h"
#include "itkOffset.h"
#include "itkPoint.h"

class DanielssonInterpolator
{
public:
  using ImageType = itk::Image<float, 3>;
  using VectorImageType = itk::Image<itk::Offset<3>, 3>;
  using PointType = itk::Point<float, 3>;

  DanielssonInterpolator();
  virtual ~DanielssonInterpolator();
  DanielssonInterpolator(const DanielssonInterpolator &) = delete;
  DanielssonInterpolator &
  operator=(const DanielssonInterpolator &) = delete;

  /** The thickness map that Evaluate samples. */
  void
  SetInput(ImageType * image);
  /** The object image whose distance maps CalculVectorImage computes. */
  void
  SetInput_Dan(ImageType * image);

  /** Signed Danielsson distance map of the object image (spacing taken into
   * account) and its vector map; with `write`, the vector map is saved to
   * FileName and the distance map to DanFileName. A failed write prints
   * "Exception caughinterpolatort !" and the library's report on standard
   * error and is not passed on. */
  void
  CalculVectorImage(const char * FileName, const char * DanFileName, bool write);

  /** Runs DilateThickness, then reads the vector map from FileName; a failed
   * read is reported as in CalculVectorImage and keeps the previous map. */
  void
  SetInput_VectorMap(const char * FileName);

  /** ThickerImage := grey-scale dilation of the thickness map (19-voxel ball). */
  void
  DilateThickness();

  /** The thickness at a point. Its voxel is the point's coordinates divided
   * by the map's spacing, truncated toward zero (origin and direction are not
   * used). A positive value there is returned; otherwise the value at the
   * voxel that the vector map's offset for that voxel leads to. A voxel
   * outside the images, or a missing image, gives 0 and reads nothing. */
  float
  Evaluate(const PointType & point) const;

  static ImageType::Pointer
  CreateNewImageLike(const ImageType * OriginalImage);

  ImageType *
  GetDanielssonImage();
  VectorImageType *
  GetVectorImage();
  ImageType *
  GetThickerImage();

private:
  ImageType::Pointer       InputImage;
  ImageType::Pointer       DanielssonImage;
  ImageType::Pointer       ImageForDan;
  ImageType::Pointer       ThickerImage;
  VectorImageType::Pointer VectorImage;
};

#endif
