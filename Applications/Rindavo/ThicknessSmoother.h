// Extends a cortical thickness map outward, so that a surface vertex just
// outside the cortical ribbon still samples a thickness: every voxel at or
// below zero receives the Gaussian-smoothed grey-scale dilation (19-voxel
// ball) of the thickness around it; voxels with positive thickness keep their
// value. The map given to SetInput is changed in place.
//
// The Gaussian sums in double precision and the sum with the voxel's own value
// is rounded to float once, so that a finite map comes out finite wherever its
// extended values fit in a float (a voxel of -3e38 that gains -3e38 does not),
// a thickness near the float limit (1e38) included.
#ifndef ThicknessSmoother_h
#define ThicknessSmoother_h

#include "itkImage.h"

class ThicknessSmoother
{
public:
  using ImageType = itk::Image<float, 3>;
  using RealImageType = itk::Image<double, 3>;

  ThicknessSmoother();
  virtual ~ThicknessSmoother();
  ThicknessSmoother(const ThicknessSmoother &) = delete;
  ThicknessSmoother &
  operator=(const ThicknessSmoother &) = delete;

  /** The thickness map; it is not copied, ThickSmoother changes it. */
  void
  SetInput(ImageType * image);
  /** Kept for callers that pair the smoother with a distance map; unused. */
  void
  SetInput_dan(ImageType * image);

  /** The Gaussian's variance (physical units squared) in every direction. */
  void
  SetVarianceT(double variance);
  /** Variance 0.3 x S, S from the input's spacing (ComputeSpacingRule). */
  void
  BoolVarianceT();

  /** Runs the extension. Exceptions of the library filters pass to the caller. */
  void
  ThickSmoother();

  /** The input map, extended. */
  ImageType *
  GetOutput();
  /** The smoothed dilation of the input. */
  RealImageType *
  GetSmoothImage();
  /** What was added to every voxel. */
  ImageType *
  GetMaskImage();

  /** 1 where the input is not positive (zero, negative, not a number), else 0. */
  void
  Threshhold_Image();

  /** A new image with the geometry of OriginalImage (its requested region as
   * every region, origin, spacing, direction), allocated, values undefined. */
  static ImageType::Pointer
  CreateNewImageLike(const ImageType * OriginalImage);

  /** The variance of the default rule: 0.3 x S. */
  double
  GetEffectiveVarianceT() const;

private:
  ImageType::Pointer     ThreshholdImage;
  ImageType::Pointer     InputImage;
  ImageType::Pointer     DanImage;
  RealImageType::Pointer SmoothImage;
  ImageType::Pointer     MaskImage;
  ImageType::Pointer     DilateImage;
  double                 VarianceT = 0.0;
  bool                   VarT = false;
};

/** The spacing Rindavo scales its default variances by: with spacing
 * (s0, s1, s2), s2 when s1 < s2, otherwise the larger of s0 and s1. It is the
 * largest spacing except when s0 > s2 > s1 (spacing 3, 1, 2 gives 2). */
double
ComputeSpacingRule(const itk::Image<float, 3>::SpacingType & spacing);

#endif
