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
// against its header, the gzip stream of a compressed file counted). The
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
    writer->SetInput(image);
    writer->SetUseCompression(useCompression);
    writer->Update();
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
