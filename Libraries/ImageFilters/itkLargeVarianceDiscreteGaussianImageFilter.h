#ifndef itkLargeVarianceDiscreteGaussianImageFilter_h
#define itkLargeVarianceDiscreteGaussianImageFilter_h

#include "itkDiscreteGaussianImageFilter.h"
#include "itkLargeVarianceGaussianOperator.h"

namespace itk
{
/** \class LargeVarianceDiscreteGaussianImageFilter
 * \brief DiscreteGaussianImageFilter whose kernel is finite at every variance.
 *
 * The settings, defaults and output are those of DiscreteGaussianImageFilter,
 * bit for bit, as long as every axis's variance in pixels (the variance over
 * the squared spacing with UseImageSpacing, the default) is at most about
 * 709.78. Beyond that the library's kernel is NaN; this filter convolves with
 * the LargeVarianceGaussianOperator, which goes on continuously from it and
 * tends to a flat kernel of the maximum width where that width is 1.
 *
 * \sa LargeVarianceGaussianOperator
 */
template<typename TInputImage, typename TOutputImage = TInputImage>
class ITK_TEMPLATE_EXPORT LargeVarianceDiscreteGaussianImageFilter
  : public DiscreteGaussianImageFilter<TInputImage, TOutputImage>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(LargeVarianceDiscreteGaussianImageFilter);

  using Self = LargeVarianceDiscreteGaussianImageFilter;
  using Superclass = DiscreteGaussianImageFilter<TInputImage, TOutputImage>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  itkNewMacro(Self);
  itkTypeMacro(LargeVarianceDiscreteGaussianImageFilter, DiscreteGaussianImageFilter);

  using InputImageType = typename Superclass::InputImageType;
  using OutputImageType = typename Superclass::OutputImageType;
  using RealOutputImageType = typename Superclass::RealOutputImageType;
  using RealOutputPixelValueType = typename Superclass::RealOutputPixelValueType;
  static constexpr unsigned int ImageDimension = Superclass::ImageDimension;

  using OperatorType = LargeVarianceGaussianOperator<RealOutputPixelValueType, ImageDimension>;

  /** Pads the output's requested region by the kernel's radius on each axis. */
  void
  GenerateInputRequestedRegion() override;

protected:
  LargeVarianceDiscreteGaussianImageFilter() = default;
  ~LargeVarianceDiscreteGaussianImageFilter() override = default;

  /** Convolves along the filtered axes in turn, the last one first, as the
   * library's filter does, so that the roundings are the same. */
  void
  GenerateData() override;

  /** The operator along `axis` of an input of that spacing. */
  OperatorType
  MakeOperator(unsigned int axis, double spacing) const;
};
} // end namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkLargeVarianceDiscreteGaussianImageFilter.hxx"
#endif

#endif
