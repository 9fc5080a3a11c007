#include "ImageFileOutput.h"

#include <sys/stat.h>

namespace suite
{
void
CheckImageFormatCanWrite(const std::string & fileName, const itk::ImageIOBase * imageIO)
{
  if (!imageIO && !itk::ImageIOFactory::CreateImageIO(fileName.c_str(), itk::ImageIOFactory::FileModeEnum::WriteMode))
  {
    itkGenericExceptionMacro(<< "Could not create IO object for writing file " << fileName
                             << ": no image format of the image library writes such a name.");
  }
}

void
CheckImageFileCanBeWritten(const std::string & fileName, const itk::ImageIOBase * imageIO)
{
  CheckImageFormatCanWrite(fileName, imageIO);
  std::string problem;
  if (!CanWriteOutputFile(fileName, &problem, OutputForm::Image))
  {
    itkGenericExceptionMacro(<< "Cannot open " << fileName << " for writing: " << problem);
  }
}

void
CheckWrittenImageFile(const std::string & writingName, const std::string & fileName)
{
  struct stat info = {};
  if (::stat(writingName.c_str(), &info) != 0)
  {
    itkGenericExceptionMacro(<< "The image writer did not create " << fileName << ".");
  }
  const CompletenessReport report = CheckWrittenImageData(writingName);
  if (report.state == DataCompleteness::Truncated || report.state == DataCompleteness::Unreadable)
  {
    itkGenericExceptionMacro(<< "Cannot write " << fileName << ": the file written is incomplete ("
                             << ReplaceAll(report.detail, writingName, fileName) << ").");
  }
}

} // namespace suite
