// vtkImageGenus0MarchingCubes: settings, the core's parameters, the corrected
// label map and the failures that leave the outputs empty.
#include "vtkImageGenus0MarchingCubes.h"

#include <vtkDataArray.h>
#include <vtkErrorCode.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// A ball of value 0.001 on a background of -5 and 0, with an origin and
// spacing the corrected image must not copy and keep.
vtkSmartPointer<vtkImageData>
MakeFloatBall(int n)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetExtent(0, n - 1, 0, n - 1, 0, n - 1);
  image->SetSpacing(1.5, 1.0, 0.5);
  image->SetOrigin(5.0, 6.0, 7.0);
  image->AllocateScalars(VTK_FLOAT, 1);
  float *      voxels = static_cast<float *>(image->GetScalarPointer());
  // The centre c is (n - 1) / 2 and the ball's radius is n / 3; for n = 15 that gives centre index
  // 7 and radius 5, so the ball spans about indices 2 to 12 on each axis.
  const double c = (n - 1) / 2.0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        const double r = std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c));
        // Index i + n * (j + n * k) runs x fastest, which is VTK's point order. Inside the ball
        // the value is 0.001; outside it, odd i gets -5 and even i gets 0, so no background voxel
        // is above zero.
        voxels[i + n * (j + n * k)] = r <= n / 3.0 ? 0.001f : (i % 2 ? -5.0f : 0.0f);
      }
  return image;
}

// Holds the standard output and standard error text of a single Update call.
struct Captured
{
  std::string out;
  std::string err;
};

Captured
UpdateCapturing(vtkImageGenus0MarchingCubes * filter)
{
  // Both streams are captured before Update, so the filter's printed parameters and its error
  // messages end up in the returned strings instead of on the console.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  filter->Update();
  Captured run;
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

bool
Contains(const std::string & text, const std::string & part)
{
  return text.find(part) != std::string::npos;
}

TEST(OmbrelSurfaceFilter, SettingsMarkModifiedOnlyOnChange)
{
  vtkNew<vtkImageGenus0MarchingCubes> filter;
  EXPECT_EQ(filter->GetBiggestComponent(), 1);
  EXPECT_EQ(filter->GetConnectedComponent(), 0);
  EXPECT_EQ(filter->GetCutLoops(), 0);
  EXPECT_EQ(filter->GetComputeSurface(), 0);
  EXPECT_EQ(filter->GetVerbose(), 0);

  // The four calls that follow leave the modification time unchanged, which this expectation
  // requires; only CutLoopsOn afterwards must raise it.
  const vtkMTimeType before = filter->GetMTime();
  filter->BiggestComponentOn();
  filter->SetCutLoops(0);
  filter->Use6Connectivity();
  filter->Use18Connectivity();
  EXPECT_EQ(filter->GetMTime(), before);
  filter->CutLoopsOn();
  EXPECT_GT(filter->GetMTime(), before);
  EXPECT_EQ(filter->GetCutLoops(), 1);
}

TEST(OmbrelSurfaceFilter, WithoutInputReportsAndLeavesOutputsAlone)
{
  vtkNew<vtkImageGenus0MarchingCubes> filter;
  // With no input set, Update must print the error, leave the corrected image null and report zero
  // components.
  const Captured                      run = UpdateCapturing(filter);
  EXPECT_TRUE(Contains(run.err, "Error: Input data not set.\n")) << run.err;
  EXPECT_EQ(filter->GetCorrectedImageData(), nullptr);
  EXPECT_EQ(filter->GetNumberOfConnectedComponents(), 0);
  EXPECT_NE(filter->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::NoError));
}

TEST(OmbrelSurfaceFilter, BinarisesAboveZeroAndKeepsExtentAndSpacingNotOrigin)
{
  // With n = 15 the ball is centred at index 7 with radius 5, well inside the 0 to 14 extent, so
  // the surface can close without touching the border.
  const int                           n = 15;
  const auto                          input = MakeFloatBall(n);
  vtkNew<vtkImageGenus0MarchingCubes> filter;
  filter->SetInputData(input);
  filter->Use6Connectivity();
  const Captured run = UpdateCapturing(filter);

  // With 6-connectivity and no loop cutting, the printed core parameters are all 1 except
  // cut_loops, so the core works on the object itself.
  EXPECT_TRUE(Contains(run.out,
                       "Dimensions = 15 15 15\nSpacing = 1.5 1 0.5\nOrigin = 5 6 7\n"
                       "Using verbose mode:\n\nBiggestComponent = 1\nConnectedComponent = 0\nCutLoops = 0\n"
                       "ComputeSurface = 0\niConnectivity = 6\n"
                       "g0->cut_loops = 0\ng0->value = 1\ng0->alt_value = 1\ng0->contour_value = 1\n"
                       "g0->alt_contour_value = 1\n"))
    << run.out;
  EXPECT_EQ(filter->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::NoError)) << run.err;

  vtkImageData * corrected = filter->GetCorrectedImageData();
  ASSERT_NE(corrected, nullptr);
  int extent[6];
  corrected->GetExtent(extent);
  EXPECT_EQ(extent[1], n - 1);
  EXPECT_EQ(extent[5], n - 1);
  EXPECT_DOUBLE_EQ(corrected->GetSpacing()[0], 1.5);
  EXPECT_DOUBLE_EQ(corrected->GetSpacing()[2], 0.5);
  // The corrected image keeps the input's extent and spacing but has origin 0 instead of 5, 6, 7.
  EXPECT_DOUBLE_EQ(corrected->GetOrigin()[0], 0.0);
  EXPECT_DOUBLE_EQ(corrected->GetOrigin()[2], 0.0);
  ASSERT_EQ(corrected->GetScalarType(), VTK_DOUBLE);

  // A ball needs no correction: the corrected map is the binarised input.
  const float *  in = static_cast<const float *>(input->GetScalarPointer());
  const double * out = static_cast<const double *>(corrected->GetScalarPointer());
  for (int i = 0; i < n * n * n; ++i)
  {
    // For example, 0.001 maps to 1.0, while both -5 and 0 map to 0.0, so the whole background is
    // treated as empty.
    ASSERT_EQ(out[i], in[i] > 0 ? 1.0 : 0.0) << "voxel " << i;
  }
  EXPECT_EQ(filter->GetNumberOfConnectedComponents(), 1);

  // The surface lies on the voxel grid scaled by the spacing, without origin.
  vtkPolyData * surface = filter->GetOutput();
  ASSERT_GT(surface->GetNumberOfPoints(), 0);
  ASSERT_GT(surface->GetNumberOfPolys(), 0);
  double bounds[6];
  surface->GetBounds(bounds);
  // The ball covers x indices of about 2 to 12, which is 3 to 18 after the 1.5 spacing, and z
  // indices that scale to 1 to 6; both stay inside 0 and the spacing-scaled upper index. They
  // would not if the origin of 5, 6, 7 were added.
  EXPECT_GT(bounds[0], 0.0);
  EXPECT_LT(bounds[1], 1.5 * (n - 1));
  EXPECT_LT(bounds[5], 0.5 * (n - 1));
}

// coreLines is a substring that the captured standard output of one Update must contain.
struct ModeCase
{
  int          cutLoops;
  int          connectivity;
  int          computeSurface;
  const char * coreLines;
};

// Googletest uses this to print a failing case's parameters instead of raw bytes.
void
PrintTo(const ModeCase & c, std::ostream * os)
{
  *os << "cutLoops " << c.cutLoops << ", connectivity " << c.connectivity << ", computeSurface " << c.computeSurface;
}

class OmbrelSurfaceFilterModes : public testing::TestWithParam<ModeCase>
{
};

// Cutting loops with 6-connectivity in the label map itself hands the core
// the background (value 0) to fill; every other mode hands it the object.
TEST_P(OmbrelSurfaceFilterModes, HandsTheCoreItsValues)
{
  vtkNew<vtkImageGenus0MarchingCubes> filter;
  filter->SetInputData(MakeFloatBall(12));
  filter->SetCutLoops(GetParam().cutLoops);
  filter->SetComputeSurface(GetParam().computeSurface);
  if (GetParam().connectivity == 6)
    filter->Use6Connectivity();
  else
    filter->Use18Connectivity();
  const Captured run = UpdateCapturing(filter);
  EXPECT_TRUE(Contains(run.out, GetParam().coreLines)) << run.out;
}

// Of the four cases, only cut loops with 6-connectivity and no surface expects value 0; the other
// three expect value 1.
INSTANTIATE_TEST_SUITE_P(
  Modes,
  OmbrelSurfaceFilterModes,
  testing::Values(ModeCase{ 1,
                            6,
                            0,
                            "g0->cut_loops = 0\ng0->value = 0\ng0->alt_value = 0\ng0->contour_value = 0\n"
                            "g0->alt_contour_value = 0\n" },
                  ModeCase{ 1,
                            6,
                            1,
                            "g0->cut_loops = 1\ng0->value = 1\ng0->alt_value = 1\ng0->contour_value = 1\n"
                            "g0->alt_contour_value = 1\n" },
                  ModeCase{ 1, 18, 1, "g0->cut_loops = 1\ng0->value = 1\n" },
                  ModeCase{ 0, 18, 1, "g0->cut_loops = 0\ng0->value = 1\n" }),
  [](const testing::TestParamInfo<ModeCase> & info)
  {
    // Builds names such as CutLoops1Connectivity6Surface0. These are alphanumeric as Googletest
    // requires, and they are distinct for the four cases.
    return "CutLoops" + std::to_string(info.param.cutLoops) + "Connectivity" + std::to_string(info.param.connectivity) +
           "Surface" + std::to_string(info.param.computeSurface);
  });

TEST(OmbrelSurfaceFilter, CoreFailureLeavesTheOutputsEmpty)
{
  // An all-zero image has no voxel above zero, so the core is given an empty object.
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetExtent(0, 9, 0, 9, 0, 9);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  image->GetPointData()->GetScalars()->Fill(0);

  vtkNew<vtkImageGenus0MarchingCubes> filter;
  filter->SetInputData(image);
  const Captured run = UpdateCapturing(filter);
  EXPECT_TRUE(Contains(run.err, "Error when executing genus0.\n")) << run.err;
  EXPECT_NE(filter->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::NoError));
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfCells(), 0);
  // The corrected image object still exists after the failure, but it carries no scalars.
  ASSERT_NE(filter->GetCorrectedImageData(), nullptr);
  EXPECT_EQ(filter->GetCorrectedImageData()->GetPointData()->GetScalars(), nullptr);
  EXPECT_EQ(filter->GetNumberOfConnectedComponents(), 0);
}

// The core indexes its padded grid with 32-bit integers; a larger volume is
// refused before any voxel is read.
TEST(OmbrelSurfaceFilter, RefusesAVolumeTooLargeForTheCore)
{
  // No scalars are allocated, so only the extent is set. 1300 voxels per axis gives 2,197,000,000
  // points, which is already above 2,147,483,647 before any padding. The refusal must therefore
  // come from the extent alone.
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetExtent(0, 1299, 0, 1299, 0, 1299);

  vtkNew<vtkImageGenus0MarchingCubes> filter;
  filter->SetInputData(image);
  const Captured run = UpdateCapturing(filter);
  EXPECT_TRUE(Contains(run.err, "too large")) << run.err;
  EXPECT_NE(filter->GetErrorCode(), static_cast<unsigned long>(vtkErrorCode::NoError));
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
}
} // namespace
