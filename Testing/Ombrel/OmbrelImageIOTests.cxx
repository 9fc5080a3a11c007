// Ombrel's volume reading and writing keep voxels and world geometry.
#include "OmbrelImageIO.h"
#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include "itkMacro.h"

#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// A volume whose every voxel differs, so a transposed or flipped read shows.
fixtures::LabelImage::Pointer
MakeNumberedVolume(const fixtures::Geometry & geometry)
{
  // The 7 by 5 by 4 grid gives 140 voxels and a different size on every axis, so swapped axes
  // change the read extent as well as the values.
  auto             image = fixtures::MakeImage({ { 7, 5, 4 } }, geometry);
  unsigned short * voxels = image->GetBufferPointer();
  // Voxel i gets 3i + 1, so every value is distinct and none is 0. The largest, at i = 139, is
  // 418, well inside unsigned short. The buffer runs with i fastest, then j, then k.
  for (unsigned short i = 0; i < 7 * 5 * 4; ++i)
  {
    voxels[i] = static_cast<unsigned short>(3 * i + 1);
  }
  return image;
}

// The same voxels as unsigned 16-bit, as Ombrel hands them to the writer.
vtkSmartPointer<vtkImageData>
ToUnsignedShort(vtkImageData * image)
{
  // Only the extent is carried over, so spacing and origin stay at vtkImageData's defaults. The
  // world geometry reaches WriteLabelVolume as the separate matrix.
  auto copy = vtkSmartPointer<vtkImageData>::New();
  copy->SetExtent(image->GetExtent());
  copy->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  // The source must hold doubles, as the test's read asserts. Each value is truncated toward zero,
  // which is exact for the whole numbers used here.
  const double *   from = static_cast<const double *>(image->GetScalarPointer());
  unsigned short * to = static_cast<unsigned short *>(copy->GetScalarPointer());
  for (vtkIdType i = 0; i < image->GetNumberOfPoints(); ++i)
  {
    to[i] = static_cast<unsigned short>(from[i]);
  }
  return copy;
}

class OmbrelImageIORoundTrip : public testing::TestWithParam<std::string>
{
};

TEST_P(OmbrelImageIORoundTrip, KeepsVoxelOrderAndGeometry)
{
  const std::string extension = GetParam();
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelImageIO");
  const auto        input = MakeNumberedVolume(fixtures::ObliqueGeometry());
  // Input and output use the same extension, so one run covers both the reader and the writer of
  // that format.
  fixtures::WriteLabelImage(input, folder + "/input" + extension);

  vtkNew<vtkMatrix4x4> rasToIjk;
  auto                 image = ombrel::ReadScalarVolume(folder + "/input" + extension, rasToIjk);
  int                  extent[6];
  // A grid of 7 by 5 by 4 voxels must read as extent 0..6, 0..4, 0..3. A transposed read would
  // reorder these bounds.
  image->GetExtent(extent);
  EXPECT_EQ(extent[0], 0);
  EXPECT_EQ(extent[1], 6);
  EXPECT_EQ(extent[2], 0);
  EXPECT_EQ(extent[3], 4);
  EXPECT_EQ(extent[4], 0);
  EXPECT_EQ(extent[5], 3);
  // ASSERT rather than EXPECT, because ToUnsignedShort later reads this buffer as doubles, so
  // another scalar type must stop the test here.
  ASSERT_EQ(image->GetScalarType(), VTK_DOUBLE);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 7; ++i)
      {
        // The VTK image at (i, j, k) must hold the ITK value at the same (i, j, k), so the read
        // keeps ITK's axis order and direction.
        ASSERT_EQ(image->GetScalarComponentAsDouble(i, j, k, 0), input->GetPixel({ { i, j, k } }));
      }

  // The matrix takes the RAS position of a voxel (LPS with x and y negated)
  // back to that voxel's index.
  for (const fixtures::LabelImage::IndexType index :
       { fixtures::LabelImage::IndexType{ { 0, 0, 0 } }, fixtures::LabelImage::IndexType{ { 6, 1, 3 } } })
  {
    // The origin voxel and (6, 1, 3) are both mapped. The second is away from the origin on every
    // axis, so a wrong rotation or scale shows even where the translation alone matches.
    fixtures::LabelImage::PointType lps;
    input->TransformIndexToPhysicalPoint(index, lps);
    const double ras[4] = { -lps[0], -lps[1], lps[2], 1.0 };
    double       ijk[4];
    // The point is homogeneous with w = 1. Only the first three outputs are compared, each within
    // 1e-4 of the voxel index.
    rasToIjk->MultiplyPoint(ras, ijk);
    for (int axis = 0; axis < 3; ++axis)
    {
      EXPECT_NEAR(ijk[axis], index[axis], 1e-4) << "axis " << axis;
    }
  }

  // The image just read is written back with the matrix that came with it, so any disagreement
  // between the reader's and the writer's geometry shows in the comparisons below.
  ombrel::WriteLabelVolume(ToUnsignedShort(image), rasToIjk, folder + "/output" + extension, true);
  const auto output = fixtures::ReadLabelImage(folder + "/output" + extension);
  // Region, spacing, origin and direction are compared within tolerances rather than exactly, so a
  // format may keep geometry at lower precision than ITK holds it.
  ASSERT_EQ(output->GetLargestPossibleRegion(), input->GetLargestPossibleRegion());
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    EXPECT_NEAR(output->GetSpacing()[axis], input->GetSpacing()[axis], 1e-5);
    EXPECT_NEAR(output->GetOrigin()[axis], input->GetOrigin()[axis], 1e-4);
    for (unsigned int column = 0; column < 3; ++column)
    {
      EXPECT_NEAR(output->GetDirection()(axis, column), input->GetDirection()(axis, column), 1e-5);
    }
  }
  // With the region already equal, equal values at every one of the 140 buffer positions mean the
  // write kept the voxel order.
  for (unsigned int i = 0; i < 7 * 5 * 4; ++i)
  {
    ASSERT_EQ(output->GetBufferPointer()[i], input->GetBufferPointer()[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         OmbrelImageIORoundTrip,
                         testing::Values(".nrrd", ".mha", ".nii", ".nii.gz"),
                         [](const testing::TestParamInfo<std::string> & info)
                         {
                           // Parameter names may hold only letters, digits and underscores, so the
                           // leading dot is dropped and inner dots become underscores: ".nii.gz"
                           // is named "nii_gz".
                           std::string name = info.param.substr(1);
                           for (char & c : name)
                             if (c == '.')
                               c = '_';
                           return name;
                         });

TEST(OmbrelImageIO, ReadingAFileThatIsNoImageThrows)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelImageIO");
  const std::string fileName = folder + "/garbage.nrrd";
  // The file has a .nrrd name but holds plain text, so the read must end in an ITK exception
  // rather than return an image.
  fixtures::WriteFile(fileName, "this is no volume\n");
  vtkNew<vtkMatrix4x4> rasToIjk;
  EXPECT_THROW(ombrel::ReadScalarVolume(fileName, rasToIjk), itk::ExceptionObject);
}

// The NIfTI writer only prints when it cannot create its file; the failure
// must still reach the caller.
TEST(OmbrelImageIO, AFailedWriteThrowsAndLeavesNoFile)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OmbrelImageIO");
  auto              image = vtkSmartPointer<vtkImageData>::New();
  // A 4 by 4 by 4 image whose voxel values are left unset; only the failure of each write matters
  // here.
  image->SetExtent(0, 3, 0, 3, 0, 3);
  image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  vtkNew<vtkMatrix4x4> rasToIjk;
  // The folder "missing" is never created, so each of the four formats fails to open its file.
  // "output.unknown" carries an extension outside the formats tested above.
  for (const char * name :
       { "missing/output.nrrd", "missing/output.mha", "missing/output.nii", "missing/output.nii.gz", "output.unknown" })
  {
    const std::string fileName = folder + "/" + name;
    EXPECT_THROW(ombrel::WriteLabelVolume(image, rasToIjk, fileName, true), itk::ExceptionObject) << name;
    // A failed write must leave nothing at the target path, not even an empty or partial file.
    EXPECT_FALSE(fixtures::FileExists(fileName)) << name;
  }
}

TEST(OmbrelImageIO, LabelCopiesKeepVoxelsExtentAndSpacing)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  // 5 by 3 by 2 voxels, 30 in all, with unequal spacing so that an axis mix-up shows in the
  // spacing check.
  image->SetExtent(0, 4, 0, 2, 0, 1);
  image->SetSpacing(0.5, 2.0, 3.0);
  image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  unsigned short * voxels = static_cast<unsigned short *>(image->GetScalarPointer());
  for (vtkIdType i = 0; i < image->GetNumberOfPoints(); ++i)
  {
    // Values run from 65535 down to 65535 − 7·29 = 65332. All are above 32767, so a signed 16-bit
    // read would change every one.
    voxels[i] = static_cast<unsigned short>(65535 - 7 * i);
  }

  const auto volume = ombrel::ImportLabelImage(image);
  // Voxel (4, 2, 1) is flat index 4 + 5·2 + 15·1 = 29, the last one, holding 65332. Voxel (1, 0,
  // 0) is index 1, holding 65528.
  EXPECT_EQ(volume->GetPixel({ { 4, 2, 1 } }), image->GetScalarComponentAsDouble(4, 2, 1, 0));
  EXPECT_EQ(volume->GetPixel({ { 1, 0, 0 } }), 65535 - 7);
  EXPECT_DOUBLE_EQ(volume->GetSpacing()[1], 2.0);

  const auto back = ombrel::ExportLabelImage(volume);
  int        extent[6];
  back->GetExtent(extent);
  // Only the upper bounds are checked. With the extent starting at 0 they give the sizes 5, 3 and
  // 2.
  EXPECT_EQ(extent[1], 4);
  EXPECT_EQ(extent[3], 2);
  EXPECT_EQ(extent[5], 1);
  for (vtkIdType i = 0; i < image->GetNumberOfPoints(); ++i)
  {
    ASSERT_EQ(static_cast<unsigned short *>(back->GetScalarPointer())[i], voxels[i]);
  }

  auto doubles = vtkSmartPointer<vtkImageData>::New();
  doubles->SetExtent(0, 1, 0, 1, 0, 1);
  doubles->AllocateScalars(VTK_DOUBLE, 1);
  // An image of doubles is refused with an ITK exception rather than converted.
  EXPECT_THROW(ombrel::ImportLabelImage(doubles), itk::ExceptionObject);
}
} // namespace
