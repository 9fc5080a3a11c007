// Writing an output image through the image library's writers, whole or not
// at all (OutputFile.h), with the checks those writers leave out: the NIfTI
// and MetaImage writers report a file they cannot create or cannot finish
// (a full disk) only on the console, if at all, and return normally.
#ifndef ImageFileOutput_h
#define ImageFileOutput_h

#include "ImageDataCompleteness.h"
#include "ImageFileInput.h"
#include "OutputFile.h"

#include "itkImageFileWriter.h"
#include "itkImageIOFactory.h"
#include "itkMacro.h"

#include <string>

namespace suite
{
// Throws itk::ExceptionObject when no format of the image library writes a
// file of fileName's name (unless imageIO chooses one whatever the name).
void
CheckImageFormatCanWrite(const std::string & fileName, const itk::ImageIOBase * imageIO = nullptr);

// Throws itk::ExceptionObject when fileName cannot be written as an output
// image: no format of the image library writes such a name (unless imageIO
// chooses one whatever the name), its folder takes no new file, or an
// existing file there may not be written. Leaves nothing behind. Programs ask
// it for each output image before their work starts (RunFiles in
// FileClash.h); the exception is the one the write itself would throw.
void
CheckImageFileCanBeWritten(const std::string & fileName, const itk::ImageIOBase * imageIO = nullptr);

// Whether fileName (or imageIO) writes a NIfTI file (or NIfTI pair).
bool
WritesNiftiFile(const std::string & fileName, const itk::ImageIOBase * imageIO = nullptr);

// Throws itk::ExceptionObject, naming fileName, when the format that writes
// fileName (or imageIO) cannot hold the place of an image on `grid`: a NIfTI
// file holds voxel axes square to each other (an orientation that is a
// rotation, mirrored or not, and a voxel size per axis) and no sheared
// matrix, which its writer would replace with a rotation. MetaImage and NRRD
// files hold every matrix. Programs ask it for each output image once the
// input is read, before their work.
void
CheckImageFormatKeepsGrid(const std::string &      fileName,
                          const GridImage &        grid,
                          const itk::ImageIOBase * imageIO = nullptr);

// The image as a NIfTI writer must be given it: a direction whose columns
// are not of unit length (a MetaImage matrix with a scaled axis) has their
// lengths moved into the spacing, on a graft of the same voxels; the NIfTI
// writer takes the direction for a rotation. The image itself otherwise.
template<typename TImage>
typename TImage::ConstPointer
WithUnitAxes(const TImage * image)
{
  GridImage::SpacingType   spacing;
  GridImage::DirectionType direction;
  if (!GetUnitAxes(*image, spacing, direction))
  {
    return image;
  }
  auto copy = TImage::New();
  copy->Graft(image);
  copy->SetSpacing(spacing);
  copy->SetDirection(direction);
  return copy.GetPointer();
}

// When `image` carries the placement of the input it was read from or
// computed from (InputFilePlacement), lies on that input's grid and was
// written under writingName as a NIfTI file, puts the input's qform and
// sform, codes included, into the written header. Throws
// itk::ExceptionObject when the header cannot be rewritten.
void
WriteInputFilePlacement(const GridImage &        image,
                        const std::string &      writingName,
                        bool                     useCompression,
                        const itk::ImageIOBase * imageIO = nullptr);

// The form of an output image written compressed or not.
inline OutputForm
ImageOutputForm(bool useCompression)
{
  return useCompression ? OutputForm::CompressedImage : OutputForm::Image;
}

// Throws itk::ExceptionObject when the file written under writingName does
// not hold the whole image its header describes; messages name fileName.
void
CheckWrittenImageFile(const std::string & writingName, const std::string & fileName);

// Writes image into output (made with ImageOutputForm(useCompression)) in
// the format its name selects (or, when imageIO is given, in that one
// whatever the name), compressed where the format allows when useCompression
// is set, and checks the file written (its size
// against its header, the gzip stream of a compressed file counted). A
// format that cannot hold the image's place is refused
// (CheckImageFormatKeepsGrid); a NIfTI output keeps the qform and sform of
// the input the image carries (WriteInputFilePlacement). The
// caller commits it, possibly once other outputs are written too. Throws
// itk::ExceptionObject, naming the output, when the file cannot be written,
// when the writer fails or when the file written is short; the written file
// is then discarded.
template<typename TImage>
void
WriteImage(const TImage * image, OutputFile & output, bool useCompression, itk::ImageIOBase * imageIO = nullptr)
{
  const std::string & fileName = output.GetFileName();
  try
  {
    CheckImageFormatCanWrite(fileName, imageIO);
    if constexpr (TImage::ImageDimension == 3)
    {
      CheckImageFormatKeepsGrid(fileName, *image, imageIO);
    }
    std::string problem;
    if (!output.IsWritable(&problem))
    {
      itkGenericExceptionMacro(<< "Cannot open " << fileName << " for writing: " << problem);
    }
    auto writer = itk::ImageFileWriter<TImage>::New();
    if (imageIO)
    {
      writer->SetImageIO(imageIO);
    }
    writer->SetFileName(output.GetWritingName());
    typename TImage::ConstPointer written = image;
    if constexpr (TImage::ImageDimension == 3)
    {
      if (WritesNiftiFile(fileName, imageIO))
      {
        written = WithUnitAxes(image);
      }
    }
    writer->SetInput(written);
    writer->SetUseCompression(useCompression);
    writer->Update();
    if constexpr (TImage::ImageDimension == 3)
    {
      WriteInputFilePlacement(*image, output.GetWritingName(), useCompression, imageIO);
    }
    CheckWrittenImageFile(output.GetWritingName(), fileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    output.Discard();
    throw RenameInException(exception, output.GetWritingName(), fileName);
  }
}

// Writes image to fileName as WriteImage does, then renames the file onto
// fileName. Throws itk::ExceptionObject when the file cannot be written, when
// the writer fails or when the file written is short; fileName then stays as
// it was.
template<typename TImage>
void
WriteImageFile(const TImage *      image,
               const std::string & fileName,
               bool                useCompression,
               itk::ImageIOBase *  imageIO = nullptr)
{
  OutputFile output(fileName, ImageOutputForm(useCompression));
  WriteImage(image, output, useCompression, imageIO);
  std::string problem;
  if (!output.Commit(&problem))
  {
    itkGenericExceptionMacro(<< problem);
  }
}
} // namespace suite

#endif
