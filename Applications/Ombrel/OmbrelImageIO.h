// Volume input and output for Ombrel, and the copies between the image
// library's images and vtkImageData.
//
// Ombrel works on voxel-index coordinates and carries the world geometry of
// its input as one RAS-to-IJK matrix: the inverse of
//   [ F*D*S  F*o ]
//   [   0     1  ]   with F = diag(-1, -1, 1),
// D the direction, S = diag(spacing) and o the origin of the image as the
// image library reads it (LPS). Writing recovers spacing, direction and origin
// from that matrix, so a volume written with the matrix of the volume it was
// computed from lies exactly where that volume lay.
#ifndef OmbrelImageIO_h
#define OmbrelImageIO_h

#include "itkImage.h"
#include "itkMatrix.h"
#include "itkMetaDataDictionary.h"
#include "itkPoint.h"
#include "itkVector.h"

#include <vtkSmartPointer.h>

#include <string>

class vtkImageData;
class vtkMatrix4x4;

namespace ombrel
{
using LabelImageType = itk::Image<unsigned short, 3>;

struct ImageGeometry
{
  itk::Vector<double, 3>    spacing;
  itk::Point<double, 3>     origin;
  itk::Matrix<double, 3, 3> direction;
};

// rasToIjk := the RAS-to-IJK matrix of an image of the given geometry.
void
ComputeRasToIjk(const ImageGeometry & geometry, vtkMatrix4x4 * rasToIjk);

// The geometry a RAS-to-IJK matrix describes: spacing from the column norms of
// the IJK-to-RAS matrix, direction and origin back through F.
ImageGeometry
RecoverGeometry(vtkMatrix4x4 * rasToIjk);

// Reads a single-file scalar volume in any format the image library reads,
// its voxels converted to double and kept in the file's own voxel order (no
// reorientation). The image's extent starts at 0; its spacing and origin are
// those of the file. rasToIjk receives the image's RAS-to-IJK matrix, and
// header, when given, the image's metadata (what its file says of its place:
// suite::InputFilePlacement). Throws itk::ExceptionObject when the file
// cannot be read, is damaged or is not 3-D (suite::ReadImageFile).
vtkSmartPointer<vtkImageData>
ReadScalarVolume(const std::string & fileName, vtkMatrix4x4 * rasToIjk, itk::MetaDataDictionary * header = nullptr);

// Writes a one-component unsigned 16-bit image with the geometry of rasToIjk,
// in the format the file name selects, compressed where the format allows when
// useCompression is set; a NIfTI file keeps the qform and sform of the input
// whose header is given. Throws itk::ExceptionObject on failure, also where
// the library's NIfTI writer only prints its failure.
void
WriteLabelVolume(vtkImageData *                  image,
                 vtkMatrix4x4 *                  rasToIjk,
                 const std::string &             fileName,
                 bool                            useCompression,
                 const itk::MetaDataDictionary * header = nullptr);

// Throws the exception WriteLabelVolume would end with when the format of
// fileName cannot hold the geometry of rasToIjk (a NIfTI file holds no
// sheared voxel axes); asked once the input is read, before the work.
void
CheckLabelVolumeKeepsGeometry(const std::string & fileName, vtkMatrix4x4 * rasToIjk);

// Throws the exception WriteLabelVolume would end with when fileName cannot
// be written (no format writes such a name, its folder takes no new file, an
// existing file may not be written); leaves nothing behind.
void
CheckLabelVolumeCanBeWritten(const std::string & fileName);

// Copies of unsigned 16-bit voxels, extent and spacing and origin; the
// direction stays the identity (Ombrel's images are in voxel coordinates).
// ImportLabelImage throws itk::ExceptionObject for an image without one
// component of unsigned 16-bit scalars.
LabelImageType::Pointer
ImportLabelImage(vtkImageData * image);
vtkSmartPointer<vtkImageData>
ExportLabelImage(const LabelImageType * image);
} // namespace ombrel

#endif
