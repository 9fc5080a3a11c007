// Reading an input image: every program of the suite that takes an image reads
// it through ReadImageFile, so that a damaged file is refused the same way
// everywhere instead of being read as zeros, and so that the file read is the
// file named.
#ifndef ImageFileInput_h
#define ImageFileInput_h

#include "ImageGrid.h"
#include "NiftiHeader.h"

#include "itkImageFileReader.h"
#include "itkImageIOBase.h"
#include "itkMetaDataDictionary.h"
#include "itkOutputWindow.h"

#include "vnl/algo/vnl_determinant.h"

#include <memory>
#include <string>
#include <vector>

namespace suite
{
// The file the image library reads for an input image. For a NIfTI or
// Analyze name the library looks for files by itself: the uncompressed
// "a.nii" before the "a.nii.gz" it is given, "x.img" beside "x.hdr.gz", a
// sibling of another extension when the named file is missing. So such a
// file is opened here, and the library is given a private folder that holds
// only links to the open files, under the names it expects (the named file,
// and the pair's partner as FindNiftiPair finds it). Other formats read what
// their headers name and are read as named. A missing file, a folder, and a
// pair without its partner are refused here. The folder goes with the object
// (and with the program on SIGINT, SIGTERM or SIGHUP).
class ImageInputSource
{
public:
  explicit ImageInputSource(const std::string & fileName);
  ~ImageInputSource();
  ImageInputSource(const ImageInputSource &) = delete;
  ImageInputSource &
  operator=(const ImageInputSource &) = delete;

  // The name to give the library.
  const std::string &
  GetReadingName() const
  {
    return m_ReadingName;
  }

  // A library message about the reading name, told of the user's names.
  std::string
  InUserNames(const std::string & text) const;
  itk::ExceptionObject
  InUserNames(const itk::ExceptionObject & exception) const;

private:
  struct Folder;
  struct Link;
  std::string m_FileName;
  std::string m_ReadingName;
  // Declared before the links, so that a refusal half-way through the
  // constructor, too, removes the links first and then the folder.
  std::unique_ptr<Folder>            m_Folder;
  std::vector<std::unique_ptr<Link>> m_Links;
  itk::OutputWindow::Pointer         m_PreviousWindow;
};

// Throws itk::ExceptionObject when the file cannot be the complete 3-D image
// its header describes: its voxel data are shorter than the header says
// ("image data is truncated"; NIfTI-1 and Analyze, gzip-compressed or not,
// and MetaImage with its data in the file or beside it), or it has more than
// three dimensions of which an extra one is larger than 1 ("a 3-D image is
// required"); also when it is missing, a folder, or a header without the data
// file it needs. A format or header variant whose completeness cannot be
// checked passes that check unchecked.
void
CheckImageFile(const std::string & fileName);

// The checks of CheckImageFile for an image of `dimension` dimensions, on the
// file `source` reads. Returns the image library's reader for the file, its
// information read; null when no reader of the library takes the file
// (reading then reports it as usual).
itk::ImageIOBase::Pointer
OpenImageFile(const ImageInputSource & source, const std::string & fileName, unsigned int dimension);

// An exception of the image library about `from`, told of `to`.
itk::ExceptionObject
RenameInException(const itk::ExceptionObject & exception, const std::string & from, const std::string & to);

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

// What an input image's file says of its place that its spacing, origin and
// direction do not: a NIfTI header's qform and sform, codes included, which
// may differ (a reader that follows the sform places the image by it). Read
// with the image and kept in its metadata dictionary, with the grid the
// image was read on; an output written with it (WriteImage) keeps the same
// fields when it is a NIfTI file on that grid.
struct InputFilePlacement
{
  NiftiPlacement     nifti;
  GridImage::Pointer grid;
};

// The placement kept in a dictionary; null when there is none.
const InputFilePlacement *
GetInputFilePlacement(const itk::MetaDataDictionary & dictionary);

// Copies the placement kept in `from` (the dictionary of an image read by
// ReadImageFile) into `to` (an output image's), or removes it from `to` when
// `from` has none. The rest of `to` stays as it is.
void
KeepInputFilePlacement(const itk::MetaDataDictionary & from, itk::MetaDataDictionary & to);

// Keeps the placement of the file `io` read in the dictionary of `image`,
// the image read from it.
void
RecordInputFilePlacement(const itk::ImageIOBase & io, GridImage & image);

// An exception from reading fileName whose text does not name the file,
// told of it: "<file>: the image cannot be read (<the library's words>)".
itk::ExceptionObject
NamingImageFile(const itk::ExceptionObject & exception, const std::string & fileName);

// Reads fileName as TImage through the image library's readers, after the
// checks of CheckImageFile, from the file named and no other. Throws
// itk::ExceptionObject on every failure; its text names fileName.
template<typename TImage>
typename TImage::Pointer
ReadImageFile(const std::string & fileName)
{
  const ImageInputSource    source(fileName);
  itk::ImageIOBase::Pointer io = OpenImageFile(source, fileName, TImage::ImageDimension);
  auto                      reader = itk::ImageFileReader<TImage>::New();
  reader->SetFileName(source.GetReadingName());
  if (io)
  {
    reader->SetImageIO(io);
  }
  try
  {
    reader->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    throw NamingImageFile(source.InUserNames(exception), fileName);
  }
  typename TImage::Pointer image = reader->GetOutput();
  image->DisconnectPipeline();
  if (io)
  {
    KeepFileDirection(image.GetPointer(), *io);
    if constexpr (TImage::ImageDimension == 3)
    {
      RecordInputFilePlacement(*io, *image);
    }
  }
  return image;
}
} // namespace suite

#endif
