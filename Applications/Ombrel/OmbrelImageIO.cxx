/*
 * Reads a volume into vtkImageData by handing the image library's voxel buffer to a VTK array, and
 * keeps its world placement as one RAS-to-IJK matrix built by ComputeRasToIjk. Writing runs the
 * other way: ImportLabelImage copies the VTK voxels into a label image, RecoverGeometry restores
 * spacing, direction and origin from the matrix, and the file is written. Every write and every
 * check made ahead of the work goes through AsVolumeWriteFailure, so all of them fail with the
 * same wording.
 */
#include "OmbrelImageIO.h"

#include "ImageFileInput.h"
#include "ImageFileOutput.h"

#include "itkImageIOBase.h"
#include "itkImageIOFactory.h"
#include "itkMacro.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ombrel
{
namespace
{
// LPS to RAS: the first two axes change sign.
constexpr double F[3] = { -1.0, -1.0, 1.0 };

// A failure to write the output volume, in Ombrel's words first and the
// image library's after them.
template<typename TStep>
void
AsVolumeWriteFailure(const std::string & fileName, TStep && step)
{
  // Only the image library's exceptions are reworded; any other exception leaves unchanged.
  try
  {
    step();
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::string       why = exception.GetDescription();
    const std::string mark = "ITK ERROR: ";
    // A description that starts with the marker loses it, so the library's own words follow the
    // file name directly.
    if (why.compare(0, mark.size(), mark) == 0)
    {
      why.erase(0, mark.size());
    }
    itkGenericExceptionMacro(<< "cannot write output volume file " << fileName << ": " << why);
  }
}
} // namespace

void
CheckLabelVolumeCanBeWritten(const std::string & fileName)
{
  // Failing here gives word for word the message WriteLabelVolume would end with.
  AsVolumeWriteFailure(fileName, [&fileName] { suite::CheckImageFileCanBeWritten(fileName); });
}

void
CheckLabelVolumeKeepsGeometry(const std::string & fileName, vtkMatrix4x4 * rasToIjk)
{
  // The grid carries the same recovered geometry WriteLabelVolume will set, so the check tests
  // exactly the grid the write will carry.
  const ImageGeometry geometry = RecoverGeometry(rasToIjk);
  auto                grid = suite::GridImage::New();
  grid->SetSpacing(geometry.spacing);
  grid->SetOrigin(geometry.origin);
  grid->SetDirection(geometry.direction);
  AsVolumeWriteFailure(fileName, [&] { suite::CheckImageFormatKeepsGrid(fileName, *grid); });
}

void
ComputeRasToIjk(const ImageGeometry & geometry, vtkMatrix4x4 * rasToIjk)
{
  vtkNew<vtkMatrix4x4> ijkToRas;
  for (int row = 0; row < 3; ++row)
  {
    for (int column = 0; column < 3; ++column)
    {
      // Column j of IJK-to-RAS is direction column j scaled by spacing j, with its first two rows
      // negated. Example: identity direction, spacing 2 and LPS origin (10,20,30) give
      // diag(-2,-2,2) with translation (-10,-20,30).
      ijkToRas->SetElement(row, column, F[row] * geometry.direction(row, column) * geometry.spacing[column]);
    }
    ijkToRas->SetElement(row, 3, F[row] * geometry.origin[row]);
  }
  vtkMatrix4x4::Invert(ijkToRas, rasToIjk);
}

ImageGeometry
RecoverGeometry(vtkMatrix4x4 * rasToIjk)
{
  vtkNew<vtkMatrix4x4> ijkToRas;
  vtkMatrix4x4::Invert(rasToIjk, ijkToRas);
  ImageGeometry geometry;
  for (int column = 0; column < 3; ++column)
  {
    double squares = 0.0;
    for (int row = 0; row < 3; ++row)
    {
      // Direction columns are unit length and F only flips signs, so the column norm is the
      // spacing: column (-2,0,0) gives spacing 2.
      squares += ijkToRas->GetElement(row, column) * ijkToRas->GetElement(row, column);
    }
    geometry.spacing[column] = std::sqrt(squares);
    for (int row = 0; row < 3; ++row)
    {
      // Dividing by the spacing and applying F again undoes the scaling and the flip: (-2,0,0)
      // becomes direction (1,0,0).
      geometry.direction(row, column) = F[row] * ijkToRas->GetElement(row, column) / geometry.spacing[column];
    }
  }
  for (int row = 0; row < 3; ++row)
  {
    // F is its own inverse, so the translation column goes back to LPS the same way it came.
    geometry.origin[row] = F[row] * ijkToRas->GetElement(row, 3);
  }
  return geometry;
}

vtkSmartPointer<vtkImageData>
ReadScalarVolume(const std::string & fileName, vtkMatrix4x4 * rasToIjk, itk::MetaDataDictionary * header)
{
  using VolumeType = itk::Image<double, 3>;
  // Whatever voxel type the file holds, the voxels arrive as double.
  VolumeType::Pointer volume = suite::ReadImageFile<VolumeType>(fileName);
  if (header)
  {
    *header = volume->GetMetaDataDictionary();
  }

  ImageGeometry geometry;
  geometry.spacing = volume->GetSpacing();
  geometry.origin = volume->GetOrigin();
  geometry.direction = volume->GetDirection();
  ComputeRasToIjk(geometry, rasToIjk);

  const auto size = volume->GetBufferedRegion().GetSize();
  auto       image = vtkSmartPointer<vtkImageData>::New();
  // Extents are inclusive: an axis of 256 voxels spans 0 to 255.
  image->SetExtent(
    0, static_cast<int>(size[0]) - 1, 0, static_cast<int>(size[1]) - 1, 0, static_cast<int>(size[2]) - 1);
  // The direction is not set on the image; it lives only in rasToIjk.
  image->SetSpacing(geometry.spacing[0], geometry.spacing[1], geometry.spacing[2]);
  image->SetOrigin(geometry.origin[0], geometry.origin[1], geometry.origin[2]);
  // The voxels change hands instead of being copied: the image library
  // allocated them with new[], which the array's delete method matches.
  const vtkIdType voxelCount = static_cast<vtkIdType>(volume->GetBufferedRegion().GetNumberOfPixels());
  // This must come before the array takes the buffer; otherwise both the image library and the
  // array would free it.
  volume->GetPixelContainer()->SetContainerManageMemory(false);
  vtkNew<vtkDoubleArray> voxels;
  // A save flag of 0 makes the array free the buffer with delete[] when the array itself is
  // destroyed.
  voxels->SetArray(volume->GetBufferPointer(), voxelCount, 0, vtkDoubleArray::VTK_DATA_ARRAY_DELETE);
  image->GetPointData()->SetScalars(voxels);
  return image;
}

void
WriteLabelVolume(vtkImageData *                  image,
                 vtkMatrix4x4 *                  rasToIjk,
                 const std::string &             fileName,
                 bool                            useCompression,
                 const itk::MetaDataDictionary * header)
{
  LabelImageType::Pointer volume = ImportLabelImage(image);
  const ImageGeometry     geometry = RecoverGeometry(rasToIjk);
  volume->SetSpacing(geometry.spacing);
  volume->SetOrigin(geometry.origin);
  volume->SetDirection(geometry.direction);
  // The file starts at voxel 0 whatever the extent said.
  LabelImageType::RegionType region = volume->GetLargestPossibleRegion();
  region.SetIndex({ { 0, 0, 0 } });
  volume->SetRegions(region);
  if (header)
  {
    suite::KeepInputFilePlacement(*header, volume->GetMetaDataDictionary());
  }

  // Written under a temporary name, checked and renamed: a failed or cut
  // write leaves no partial volume under the output's name.
  AsVolumeWriteFailure(fileName, [&] { suite::WriteImageFile(volume.GetPointer(), fileName, useCompression); });
}

LabelImageType::Pointer
ImportLabelImage(vtkImageData * image)
{
  // A null image has no scalars and ends in the same exception.
  vtkDataArray * scalars = image ? image->GetPointData()->GetScalars() : nullptr;
  // The tuple count must equal the point count so that the copy below reads no more than the array
  // holds.
  if (!scalars || scalars->GetDataType() != VTK_UNSIGNED_SHORT || scalars->GetNumberOfComponents() != 1 ||
      scalars->GetNumberOfTuples() != image->GetNumberOfPoints())
  {
    itkGenericExceptionMacro(<< "expected an image of one unsigned 16-bit component per voxel");
  }
  int extent[6];
  image->GetExtent(extent);
  LabelImageType::RegionType region;
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // Example: extent 2 to 9 on an axis gives index 2 and size 8.
    region.SetIndex(axis, extent[2 * axis]);
    region.SetSize(axis, static_cast<itk::SizeValueType>(extent[2 * axis + 1] - extent[2 * axis] + 1));
  }
  auto volume = LabelImageType::New();
  volume->SetRegions(region);
  volume->SetSpacing(image->GetSpacing());
  volume->SetOrigin(image->GetOrigin());
  volume->Allocate();
  // Both libraries store voxels with x varying fastest, so one flat copy keeps every voxel in
  // place.
  std::memcpy(
    volume->GetBufferPointer(), scalars->GetVoidPointer(0), region.GetNumberOfPixels() * sizeof(unsigned short));
  return volume;
}

vtkSmartPointer<vtkImageData>
ExportLabelImage(const LabelImageType * volume)
{
  const LabelImageType::RegionType region = volume->GetBufferedRegion();
  int                              extent[6];
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    // The inverse of the import: index 2 and size 8 give extent 2 to 9.
    extent[2 * axis] = static_cast<int>(region.GetIndex(axis));
    extent[2 * axis + 1] = static_cast<int>(region.GetIndex(axis) + region.GetSize(axis)) - 1;
  }
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetExtent(extent);
  image->SetSpacing(volume->GetSpacing().GetDataPointer());
  image->SetOrigin(volume->GetOrigin().GetDataPointer());
  // The scalars must exist before the copy writes into them.
  image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  std::memcpy(
    image->GetScalarPointer(), volume->GetBufferPointer(), region.GetNumberOfPixels() * sizeof(unsigned short));
  return image;
}
} // namespace ombrel
