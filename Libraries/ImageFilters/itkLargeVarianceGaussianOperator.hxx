#ifndef itkLargeVarianceGaussianOperator_hxx
#define itkLargeVarianceGaussianOperator_hxx

#include "itkLargeVarianceGaussianOperator.h"
#include "itkNumericTraits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace itk
{
namespace LargeVarianceGaussianOperatorDetail
{
// Polynomials in t = 3.75 / x of sqrt(x) e^{-x} I_0(x) and sqrt(x) e^{-x} I_1(x)
// for x of at least 3.75 (Abramowitz and Stegun 9.8.2 and 9.8.4, the
// approximations the library's I_0 and I_1 use there), lowest power first.
constexpr double LargeArgumentI0[] = { 0.39894228,  0.01328592, 0.00225319,  -0.00157565, 0.00916281,
                                       -0.02057706, 0.02635537, -0.01647633, 0.00392377 };
constexpr double LargeArgumentI1[] = { 0.39894228, -0.03988024, -0.00362018, 0.00163801, -0.01031555,
                                       0.02282967, -0.02895312, 0.01787654,  -0.00420059 };
constexpr double SmallestLargeArgument = 3.75;

// The variance (in pixels) a larger one is taken as. Beyond it the odd taps
// past the first, there about 1e-199 of the centre tap and falling as 1 / v,
// would underflow to 0 and the library's guard against a tap of 0 would cut the kernel short.
// An infinite variance, which a huge one over a fine spacing becomes, gets a
// kernel too.
constexpr double LargestDistinctVariance = 1e200;

template<std::size_t VTerms>
double
EvaluatePolynomial(const double (&coefficients)[VTerms], double t)
{
  double value = coefficients[VTerms - 1];
  for (std::size_t power = VTerms - 1; power > 0; --power)
  {
    value = coefficients[power - 1] + t * value;
  }
  return value;
}
} // namespace LargeVarianceGaussianOperatorDetail

template<typename TPixel, unsigned int VDimension, typename TAllocator>
bool
LargeVarianceGaussianOperator<TPixel, VDimension, TAllocator>::IsDirectVariance(double variance)
{
  return !(variance > 0.0) || std::exp(variance) <= NumericTraits<double>::max();
}

template<typename TPixel, unsigned int VDimension, typename TAllocator>
double
LargeVarianceGaussianOperator<TPixel, VDimension, TAllocator>::ScaledModifiedBesselI0(double x)
{
  using namespace LargeVarianceGaussianOperatorDetail;
  if (x < SmallestLargeArgument)
  {
    return std::exp(-x) * this->ModifiedBesselI0(x);
  }
  return EvaluatePolynomial(LargeArgumentI0, SmallestLargeArgument / x) / std::sqrt(x);
}

template<typename TPixel, unsigned int VDimension, typename TAllocator>
double
LargeVarianceGaussianOperator<TPixel, VDimension, TAllocator>::ScaledModifiedBesselI1(double x)
{
  using namespace LargeVarianceGaussianOperatorDetail;
  if (x < SmallestLargeArgument)
  {
    return std::exp(-x) * this->ModifiedBesselI1(x);
  }
  return EvaluatePolynomial(LargeArgumentI1, SmallestLargeArgument / x) / std::sqrt(x);
}

template<typename TPixel, unsigned int VDimension, typename TAllocator>
double
LargeVarianceGaussianOperator<TPixel, VDimension, TAllocator>::ScaledModifiedBesselI(int n, double x)
{
  if (x == 0.0)
  {
    return 0.0;
  }
  return ModifiedBesselRatio(n, x) * ScaledModifiedBesselI0(x);
}

template<typename TPixel, unsigned int VDimension, typename TAllocator>
double
LargeVarianceGaussianOperator<TPixel, VDimension, TAllocator>::ModifiedBesselRatio(int n, double x)
{
  // Miller's algorithm: I_{k-1} = I_{k+1} + (2k / x) I_k run downwards from
  // an arbitrary start, the start index the library's I_n takes, so that the
  // ratio is the one its kernel holds. Values are kept below 1e10 on the way.
  const double twoOverX = 2.0 / x;
  const int    start = 2 * (n + static_cast<int>(std::sqrt(40.0 * n)));
  double       above = 0.0;
  double       current = 1.0;
  double       atOrder = 0.0;
  for (int k = start; k > 0; --k)
  {
    const double below = above + k * twoOverX * current;
    above = current;
    current = below;
    if (std::fabs(current) > 1.0e10)
    {
      current *= 1.0e-10;
      above *= 1.0e-10;
      atOrder *= 1.0e-10;
    }
    if (k == n)
    {
      atOrder = above;
    }
  }
  return atOrder / current;
}

template<typename TPixel, unsigned int VDimension, typename TAllocator>
auto
LargeVarianceGaussianOperator<TPixel, VDimension, TAllocator>::GenerateCoefficients() -> CoefficientVector
{
  const double requested = this->GetVariance();
  if (IsDirectVariance(requested))
  {
    return Superclass::GenerateCoefficients();
  }
  const double variance = std::min(requested, LargeVarianceGaussianOperatorDetail::LargestDistinctVariance);
  const double enough = 1.0 - this->GetMaximumError();
  const auto   width = static_cast<std::size_t>(this->GetMaximumKernelWidth());

  // Taps 0, 1, 2, ... of one side, each with the factor e^{-v}, which the
  // normalisation takes out; every tap but the centre counts twice.
  CoefficientVector side{ ScaledModifiedBesselI0(variance), ScaledModifiedBesselI1(variance) };
  double            total = side[0] + 2.0 * side[1];
  while (total < enough)
  {
    const double tap = ScaledModifiedBesselI(static_cast<int>(side.size()), variance);
    side.push_back(tap);
    total += 2.0 * tap;
    if (tap <= 0.0)
    {
      break;
    }
    if (side.size() > width)
    {
      itkWarningMacro("The kernel of variance " << variance << " needs more than the maximum width of " << width
                                                << " taps a side; it is cut to " << side.size()
                                                << ". SetMaximumKernelWidth sets the maximum.");
      break;
    }
  }

  const std::size_t centre = side.size() - 1;
  CoefficientVector coefficients(2 * centre + 1);
  for (std::size_t n = 0; n <= centre; ++n)
  {
    coefficients[centre - n] = side[n] / total;
    coefficients[centre + n] = side[n] / total;
  }
  return coefficients;
}
} // end namespace itk

#endif
