#ifndef itkLabelExtracterImageFilter_h
#define itkLabelExtracterImageFilter_h

#include "itkNumericTraits.h"
#include "itkUnaryFunctorImageFilter.h"

#include <map>

namespace itk
{
namespace Functor
{
// Maps a label to the value the change map holds for it, and every label
// the map does not hold to 0.
template<typename TInput, typename TOutput>
class LabelExtracter
{
public:
  using ChangeMapType = std::map<TInput, TOutput>;

  LabelExtracter() = default;

  void
  SetChangeMap(const ChangeMapType & changeMap)
  {
    m_ChangeMap = changeMap;
  }

  bool
  operator==(const LabelExtracter & other) const
  {
    return m_ChangeMap == other.m_ChangeMap;
  }

  bool
  operator!=(const LabelExtracter & other) const
  {
    return !(*this == other);
  }

  inline TOutput
  operator()(const TInput & label) const
  {
    const auto found = m_ChangeMap.find(label);
    return found != m_ChangeMap.end() ? found->second : NumericTraits<TOutput>::ZeroValue();
  }

  ChangeMapType m_ChangeMap;
};
} // namespace Functor

/** \class LabelExtracterImageFilter
 * \brief Maps selected labels to new values and every other label to 0.
 *
 * Each output pixel is the value the change map holds for the input label,
 * or 0 when the label is not a key of the map: mapping one label to 1 gives
 * the binary image of that label. The map is empty by default, which turns
 * every pixel into 0.
 */
template<typename TInputImage, typename TOutputImage>
class LabelExtracterImageFilter
  : public UnaryFunctorImageFilter<
      TInputImage,
      TOutputImage,
      Functor::LabelExtracter<typename TInputImage::PixelType, typename TOutputImage::PixelType>>
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(LabelExtracterImageFilter);

  using Self = LabelExtracterImageFilter;
  using Superclass =
    UnaryFunctorImageFilter<TInputImage,
                            TOutputImage,
                            Functor::LabelExtracter<typename TInputImage::PixelType, typename TOutputImage::PixelType>>;
  using Pointer = SmartPointer<Self>;
  using ConstPointer = SmartPointer<const Self>;

  using InputPixelType = typename TInputImage::PixelType;
  using OutputPixelType = typename TOutputImage::PixelType;
  using ChangeMap = std::map<InputPixelType, OutputPixelType>;

  itkNewMacro(Self);
  itkTypeMacro(LabelExtracterImageFilter, UnaryFunctorImageFilter);

  void
  SetChangeMap(const ChangeMap & changeMap)
  {
    this->GetFunctor().SetChangeMap(changeMap);
    this->Modified();
  }

protected:
  LabelExtracterImageFilter() = default;
  ~LabelExtracterImageFilter() override = default;

  void
  PrintSelf(std::ostream & os, Indent indent) const override
  {
    Superclass::PrintSelf(os, indent);
  }
};
} // namespace itk

#endif
