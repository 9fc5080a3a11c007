// itk::LabelExtracterImageFilter maps the labels of its change map and zeroes
// every other label.
#include "itkLabelExtracterImageFilter.h"

#include "itkImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using ImageType = itk::Image<unsigned short, 3>;
using FilterType = itk::LabelExtracterImageFilter<ImageType, ImageType>;

// Labels 0..4 spread over a grid large enough for several threads.
ImageType::Pointer
MakeLabels()
{
  auto                  image = ImageType::New();
  // 24 by 20 by 16 = 7680 voxels. The label (i + 2j + 3k) mod 5 puts each of 0..4 in every row:
  // (1,0,0) is 1 and (2,0,0) is 2, which the last test relies on.
  ImageType::RegionType region({ { 0, 0, 0 } }, { { 24, 20, 16 } });
  image->SetRegions(region);
  image->Allocate();
  for (unsigned int k = 0; k < 16; ++k)
    for (unsigned int j = 0; j < 20; ++j)
      for (unsigned int i = 0; i < 24; ++i)
      {
        image->SetPixel({ { i, j, k } }, static_cast<unsigned short>((i + 2 * j + 3 * k) % 5));
      }
  return image;
}

// One parameter: the map handed to the filter and, for each input label, the value the output must
// hold.
struct ExtractionCase
{
  const char *                                  name;
  FilterType::ChangeMap                         changeMap;
  std::function<unsigned short(unsigned short)> expected;
};

// Lets gtest print a case by its name instead of its raw bytes.
void
PrintTo(const ExtractionCase & c, std::ostream * os)
{
  *os << c.name;
}

class OmbrelLabelExtracter : public testing::TestWithParam<ExtractionCase>
{
};

TEST_P(OmbrelLabelExtracter, MapsListedLabelsAndZeroesTheRest)
{
  const auto input = MakeLabels();
  auto       filter = FilterType::New();
  filter->SetChangeMap(GetParam().changeMap);
  filter->SetInput(input);
  filter->Update();
  const ImageType * output = filter->GetOutput();
  // The output must cover exactly the input's buffered region, so the flat indices compared below
  // refer to the same voxels.
  ASSERT_EQ(output->GetBufferedRegion(), input->GetBufferedRegion());
  const auto pixels = input->GetBufferedRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < pixels; ++i)
  {
    // Each output voxel must equal the case's expected function of the input voxel at the same
    // flat index.
    ASSERT_EQ(output->GetBufferPointer()[i], GetParam().expected(input->GetBufferPointer()[i])) << "voxel " << i;
  }
}

// In OneLabelToOne the lambda returns the bool l == 3, which converts to 1 or 0. In the last case,
// label 2 mapped to 0 and the unlisted labels 0, 1 and 3 must all give 0, while 4 gives 700.
INSTANTIATE_TEST_SUITE_P(
  Maps,
  OmbrelLabelExtracter,
  testing::Values(
    ExtractionCase{ "EmptyMap", {}, [](unsigned short) -> unsigned short { return 0; } },
    ExtractionCase{ "OneLabelToOne", { { 3, 1 } }, [](unsigned short l) -> unsigned short { return l == 3; } },
    ExtractionCase{ "AbsentKeyHasNoEffect",
                    { { 3, 1 }, { 9, 5 } },
                    [](unsigned short l) -> unsigned short { return l == 3; } },
    ExtractionCase{ "LabelMappedToZeroAndUnlistedLabelBothZero",
                    { { 2, 0 }, { 4, 700 } },
                    [](unsigned short l) -> unsigned short { return l == 4 ? 700 : 0; } }),
  [](const testing::TestParamInfo<ExtractionCase> & info) { return std::string(info.param.name); });

TEST(OmbrelLabelExtracterFilter, ANewChangeMapTakesEffectOnTheNextUpdate)
{
  const auto input = MakeLabels();
  auto       filter = FilterType::New();
  filter->SetChangeMap({ { 1, 1 } });
  filter->SetInput(input);
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetPixel({ { 1, 0, 0 } }), 1);

  // The replaced map must be used by the next Update. Voxel (1,0,0) holds label 1, which is now
  // unlisted, so it drops to 0, and (2,0,0) with label 2 becomes 9.
  filter->SetChangeMap({ { 2, 9 } });
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetPixel({ { 1, 0, 0 } }), 0);
  EXPECT_EQ(filter->GetOutput()->GetPixel({ { 2, 0, 0 } }), 9);
  EXPECT_STREQ(filter->GetNameOfClass(), "LabelExtracterImageFilter");
}
} // namespace
