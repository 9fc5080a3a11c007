// Writing an output image through the image library's writers, with the
// checks those writers leave out: the NIfTI writer reports a file it cannot
// create only on the console and returns normally.
#ifndef ImageFileOutput_h
#define ImageFileOutput_h

#include "OutputFileProbe.h"

#include "itkImageFileWriter.h"
#include "itkMacro.h"
#include "itksys/SystemTools.hxx"

#include <string>

namespace suite
{
// Writes image to fileName in the format the name selects (or, when imageIO
// is given, in that one whatever the name), compressed where the format allows
// when useCompression is set. Throws itk::ExceptionObject when the file cannot
// be opened for writing (checked before the writer runs), when the writer
// fails, or when no file stands there afterwards.
template<typename TImage>
void
WriteImageFile(const TImage *      image,
               const std::string & fileName,
               bool                useCompression,
               itk::ImageIOBase *  imageIO = nullptr)
{
  if (!CanOpenForWriting(fileName))
  {
    itkGenericExceptionMacro(<< "Cannot open " << fileName << " for writing.");
  }
  auto writer = itk::ImageFileWriter<TImage>::New();
  if (imageIO)
  {
    writer->SetImageIO(imageIO);
  }
  writer->SetFileName(fileName);
  writer->SetInput(image);
  writer->SetUseCompression(useCompression);
  writer->Update();
  if (!itksys::SystemTools::FileExists(fileName, true))
  {
    itkGenericExceptionMacro(<< "The image writer did not create " << fileName << ".");
  }
}
} // namespace suite

#endif
