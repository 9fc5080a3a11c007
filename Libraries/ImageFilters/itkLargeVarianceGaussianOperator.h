#ifndef itkLargeVarianceGaussianOperator_h
#define itkLargeVarianceGaussianOperator_h

#include "itkGaussianOperator.h"

namespace itk
{
/** \class LargeVarianceGaussianOperator
 * \brief The library's Gaussian operator, finite at every variance.
 *
 * GaussianOperator weighs tap n by e^{-v} I_n(v), the modified Bessel function
 * of order n at the variance v (in pixels) scaled by e^{-v}; it forms e^{v} on
 * the way, which overflows above v = ln(DBL_MAX), about 709.78, and every
 * coefficient then becomes NaN. This operator gives the library's kernel, bit
 * for bit, wherever e^{v} is finite, and above that the same kernel from the
 * same approximations of e^{-v} I_n(v) evaluated without e^{v}: the kernel
 * goes on continuously from the library's. A variance above 1e200 (an infinite
 * one included) gives the kernel of 1e200, within about 1e-199 of the centre
 * tap of its limit. The maximum error and the maximum kernel width keep their
 * meaning: wide variances give a kernel truncated to the maximum width.
 *
 * The kernel is the library's, inaccuracies included: above a variance of a
 * few hundred its Bessel functions of order 2 and more drift (their downward
 * recurrence starts too low), so a wide kernel is ragged there; as the
 * variance grows its odd taps beyond the first tend to 0 and the others to
 * equal weights. Taps 0 to 2, all a maximum width of 1 keeps, tend to equal
 * weights.
 *
 * \sa GaussianOperator, LargeVarianceDiscreteGaussianImageFilter
 */
template<typename TPixel, unsigned int VDimension = 2, typename TAllocator = NeighborhoodAllocator<TPixel>>
class ITK_TEMPLATE_EXPORT LargeVarianceGaussianOperator : public GaussianOperator<TPixel, VDimension, TAllocator>
{
public:
  using Self = LargeVarianceGaussianOperator;
  using Superclass = GaussianOperator<TPixel, VDimension, TAllocator>;

  itkTypeMacro(LargeVarianceGaussianOperator, GaussianOperator);

  /** Whether the library's own arithmetic gives a finite kernel at a variance
   * (in pixels): true up to ln(DBL_MAX), and for any variance that is not a
   * number or is negative, which the library's kernel is then used for. */
  static bool
  IsDirectVariance(double variance);

  /** e^{-x} I_0(x), e^{-x} I_1(x) and e^{-x} I_n(x) (n of at least 2) for x
   * of at least 0, with the library's approximations of I_n and without
   * forming e^{x}: finite for every finite x. */
  double
  ScaledModifiedBesselI0(double x);
  double
  ScaledModifiedBesselI1(double x);
  double
  ScaledModifiedBesselI(int n, double x);

protected:
  using CoefficientVector = typename Superclass::CoefficientVector;

  CoefficientVector
  GenerateCoefficients() override;

private:
  /** I_n(x) / I_0(x), n of at least 2, x above 0, by the library's downward
   * recurrence: the ratio needs no scale, so it is finite for every x. */
  static double
  ModifiedBesselRatio(int n, double x);
};
} // end namespace itk

#ifndef ITK_MANUAL_INSTANTIATION
#include "itkLargeVarianceGaussianOperator.hxx"
#endif

#endif
