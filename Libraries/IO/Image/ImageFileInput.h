// Reading an input image: every program of the suite that takes an image reads
// it through ReadImageFile, so that a damaged file is refused the same way
// everywhere instead of being read as zeros.
#ifndef ImageFileInput_h
#define ImageFileInput_h

#include "itkImageFileReader.h"
#include "itkImageIOBase.h"

#include "vnl/algo/vnl_determinant.h"

#include <string>
#include <vector>

namespace suite
{
// Throws itk::ExceptionObject when the file cannot be the complete 3-D image
// its header describes: its voxel data are shorter than the header says
// ("image data is truncated"; NIfTI-1 and Analyze, gzip-compressed or not,
// and MetaImage with its data in the file or beside it), or it has more than
// three dimensions of which an extra one is larger than 1 ("a 3-D image is
// required"). A format or header variant whose completeness cannot be checked
// passes that check unchecked.
void
CheckImageFile(const std::string & fileName);

// The checks of CheckImageFile for an image of `dimension` dimensions. Returns
// the image library's reader for the file, its information read; null when no
// reader of the library takes the file (reading then reports it as usual).
itk::ImageIOBase::Pointer
OpenImageFile(const std::string & fileName, unsigned int dimension);

// A file with more dimensions than the image, the extra ones of size 1 (a 4-D
// file of one volume), is read by the library with an identity direction; the
// image takes the file's own direction of its first axes instead.
template<typename TImage>
void
KeepFileDirection(TImage * image, const itk::ImageIOBase & io)
{
  constexpr unsigned int dimension = TImage::ImageDimension;
  if (io.GetNumberOfDimensions() <= dimension)
  {
    return;
  }
  typename TImage::DirectionType direction;
  for (unsigned int column = 0; column < dimension; ++column)
  {
    const std::vector<double> axis = io.GetDirection(column);
    for (unsigned int row = 0; row < dimension; ++row)
    {
      direction(row, column) = axis[row];
    }
  }
  if (vnl_determinant(direction.GetVnlMatrix()) != 0.0)
  {
    image->SetDirection(direction);
  }
}

// Reads fileName as TImage through the image library's readers, after the
// checks of CheckImageFile. Throws itk::ExceptionObject on every failure.
template<typename TImage>
typename TImage::Pointer
ReadImageFile(const std::string & fileName)
{
  itk::ImageIOBase::Pointer io = OpenImageFile(fileName, TImage::ImageDimension);
  auto                      reader = itk::ImageFileReader<TImage>::New();
  reader->SetFileName(fileName);
  if (io)
  {
    reader->SetImageIO(io);
  }
  reader->Update();
  typename TImage::Pointer image = reader->GetOutput();
  image->DisconnectPipeline();
  if (io)
  {
    KeepFileDirection(image.GetPointer(), *io);
  }
  return image;
}
} // namespace suite

#endif
