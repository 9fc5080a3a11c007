/*
 * Implements the large-variance Gaussian filter as a chain of one-axis convolutions. MakeOperator
 * turns each axis's variance into pixels and builds a LargeVarianceGaussianOperator; both region
 * padding and convolution build their operators through it. GenerateInputRequestedRegion pads by
 * those operators' radii. GenerateData builds one operator per filtered axis, last axis first, and
 * wires one NeighborhoodOperatorImageFilter per axis: input type to real type, real to real, then
 * real to output type. The last stage writes straight into this filter's already allocated output.
 */
#ifndef itkLargeVarianceDiscreteGaussianImageFilter_hxx
#define itkLargeVarianceDiscreteGaussianImageFilter_hxx

#include "itkLargeVarianceDiscreteGaussianImageFilter.h"

#include "itkImageAlgorithm.h"
#include "itkNeighborhoodOperatorImageFilter.h"
#include "itkProgressAccumulator.h"

#include <algorithm>
#include <vector>

namespace itk
{
template<typename TInputImage, typename TOutputImage>
auto
LargeVarianceDiscreteGaussianImageFilter<TInputImage, TOutputImage>::MakeOperator(unsigned int axis,
                                                                                  double spacing) const -> OperatorType
{
  double variance = this->GetVariance()[axis];
  if (this->GetUseImageSpacing())
  {
    // Example: a variance of 4 with a spacing of 0.5 becomes 16 pixels. A spacing of 0 would
    // divide by zero, so it throws instead.
    if (spacing == 0.0)
    {
      itkExceptionMacro(<< "The spacing along axis " << axis << " is 0: the variance cannot be taken to pixels");
    }
    variance = variance / (spacing * spacing);
  }
  OperatorType oper;
  oper.SetDirection(axis);
  oper.SetVariance(variance);
  oper.SetMaximumError(this->GetMaximumError()[axis]);
  oper.SetMaximumKernelWidth(static_cast<unsigned int>(this->GetMaximumKernelWidth()));
  // Builds the coefficients here, so each call computes the whole kernel.
  oper.CreateDirectional();
  return oper;
}

template<typename TInputImage, typename TOutputImage>
void
LargeVarianceDiscreteGaussianImageFilter<TInputImage, TOutputImage>::GenerateInputRequestedRegion()
{
  // The library's filter would size the padding with its own operator, whose
  // radius is wrong where its kernel is NaN: only the base's copy of the
  // output's region is kept.
  Superclass::Superclass::GenerateInputRequestedRegion();
  // The input's requested region is set from here, which needs a non-const pointer.
  auto * input = const_cast<InputImageType *>(this->GetInput());
  if (!input)
  {
    return;
  }

  typename InputImageType::SizeType radius;
  for (unsigned int axis = 0; axis < ImageDimension; ++axis)
  {
    // Each axis's radius comes from the same operator the convolution uses, so the padding matches
    // the kernel actually applied, including a wide kernel cut to the maximum width.
    radius[axis] = MakeOperator(axis, input->GetSpacing()[axis]).GetRadius(axis);
  }
  typename InputImageType::RegionType region = input->GetRequestedRegion();
  region.PadByRadius(radius);
  // The cropped region is stored on the input before the check below throws.
  const bool inside = region.Crop(input->GetLargestPossibleRegion());
  input->SetRequestedRegion(region);
  if (!inside)
  {
    InvalidRequestedRegionError error(__FILE__, __LINE__);
    error.SetLocation(ITK_LOCATION);
    error.SetDescription("The requested region lies outside the input's largest possible region.");
    error.SetDataObject(input);
    throw error;
  }
}

template<typename TInputImage, typename TOutputImage>
void
LargeVarianceDiscreteGaussianImageFilter<TInputImage, TOutputImage>::GenerateData()
{
  OutputImageType * output = this->GetOutput();
  // The output is buffered only over its requested region.
  output->SetBufferedRegion(output->GetRequestedRegion());
  output->Allocate();

  // The stages run on a graft of the input, so that they leave the input's
  // regions as they are.
  auto input = InputImageType::New();
  input->Graft(this->GetInput());

  // Axes past the image's dimension are not filtered. With 0 axes, the input is copied over the
  // requested region unchanged.
  const unsigned int axes = std::min(this->GetFilterDimensionality(), ImageDimension);
  if (axes == 0)
  {
    ImageAlgorithm::Copy(input.GetPointer(), output, output->GetRequestedRegion(), output->GetRequestedRegion());
    return;
  }

  // Stage s convolves along axis axes - 1 - s.
  std::vector<OperatorType> operators;
  for (unsigned int stage = 0; stage < axes; ++stage)
  {
    // Example: with 3 axes, the operators are built for axes 2, 1 and 0, in that order.
    const unsigned int axis = axes - 1 - stage;
    operators.push_back(MakeOperator(axis, input->GetSpacing()[axis]));
  }

  auto progress = ProgressAccumulator::New();
  progress->SetMiniPipelineFilter(this);
  // Each stage accounts for an equal share of the progress, for example 1/3 each with 3 axes.
  const float share = 1.0f / static_cast<float>(axes);

  // A single stage goes straight from the input type to the output type, with no real-valued image
  // in between.
  if (axes == 1)
  {
    using SingleFilterType = NeighborhoodOperatorImageFilter<InputImageType, OutputImageType, RealOutputPixelValueType>;
    auto single = SingleFilterType::New();
    single->SetOperator(operators.front());
    single->SetInput(input);
    single->OverrideBoundaryCondition(this->GetInputBoundaryCondition());
    progress->RegisterInternalFilter(single, share);
    // Grafting lets the stage fill the buffer allocated above; the graft back then passes the
    // stage's output regions and metadata to this filter's output.
    single->GraftOutput(output);
    single->Update();
    this->GraftOutput(single->GetOutput());
    return;
  }

  using FirstFilterType =
    NeighborhoodOperatorImageFilter<InputImageType, RealOutputImageType, RealOutputPixelValueType>;
  using MiddleFilterType =
    NeighborhoodOperatorImageFilter<RealOutputImageType, RealOutputImageType, RealOutputPixelValueType>;
  using LastFilterType =
    NeighborhoodOperatorImageFilter<RealOutputImageType, OutputImageType, RealOutputPixelValueType>;

  auto first = FirstFilterType::New();
  first->SetOperator(operators.front());
  first->SetInput(input);
  // Only the first stage reads the input, so it uses the input boundary condition; later stages
  // read real-valued images and use the real boundary condition.
  first->OverrideBoundaryCondition(this->GetInputBoundaryCondition());
  // Frees this stage's intermediate image once the next stage has read it.
  first->ReleaseDataFlagOn();
  progress->RegisterInternalFilter(first, share);

  // A data object does not keep its source alive: the middle stages are held here.
  std::vector<typename MiddleFilterType::Pointer> middle;
  RealOutputImageType *                           previous = first->GetOutput();
  // Middle stages are stages 1 through axes - 2. With 2 axes there are none; with 3 axes there is
  // one, using operators[1] (axis 1).
  for (unsigned int stage = 1; stage + 1 < axes; ++stage)
  {
    auto filter = MiddleFilterType::New();
    filter->SetOperator(operators[stage]);
    filter->SetInput(previous);
    filter->OverrideBoundaryCondition(this->GetRealBoundaryCondition());
    filter->ReleaseDataFlagOn();
    progress->RegisterInternalFilter(filter, share);
    previous = filter->GetOutput();
    middle.push_back(filter);
  }

  auto last = LastFilterType::New();
  // operators.back() is the operator for axis 0, the axis convolved last.
  last->SetOperator(operators.back());
  last->SetInput(previous);
  last->OverrideBoundaryCondition(this->GetRealBoundaryCondition());
  progress->RegisterInternalFilter(last, share);
  last->GraftOutput(output);
  last->Update();
  this->GraftOutput(last->GetOutput());
}
} // end namespace itk

#endif
