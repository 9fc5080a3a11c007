#include "ImageFileInput.h"

#include "ImageDataCompleteness.h"

#include "itkImageIOFactory.h"
#include "itkMacro.h"

#include <sstream>

namespace suite
{
namespace
{
[[noreturn]] void
Refuse(const std::string & fileName, const std::string & reason, const std::string & detail)
{
  std::ostringstream description;
  description << fileName << ": " << reason << " (" << detail << ")";
  throw itk::ExceptionObject(__FILE__, __LINE__, description.str(), "suite::ReadImageFile");
}

std::string
SizeText(const itk::ImageIOBase & io)
{
  std::ostringstream text;
  for (unsigned int axis = 0; axis < io.GetNumberOfDimensions(); ++axis)
  {
    text << (axis ? " x " : "") << io.GetDimensions(axis);
  }
  return text.str();
}
} // namespace

itk::ImageIOBase::Pointer
OpenImageFile(const std::string & fileName, unsigned int dimension)
{
  const CompletenessReport completeness = CheckImageDataCompleteness(fileName);
  if (completeness.state == DataCompleteness::Truncated)
  {
    Refuse(fileName, "image data is truncated", completeness.detail);
  }
  if (completeness.state == DataCompleteness::Unreadable)
  {
    Refuse(fileName, "image data cannot be read", completeness.detail);
  }

  itk::ImageIOBase::Pointer io =
    itk::ImageIOFactory::CreateImageIO(fileName.c_str(), itk::ImageIOFactory::FileModeEnum::ReadMode);
  if (!io)
  {
    return nullptr;
  }
  io->SetFileName(fileName);
  io->ReadImageInformation();
  for (unsigned int axis = dimension; axis < io->GetNumberOfDimensions(); ++axis)
  {
    if (io->GetDimensions(axis) > 1)
    {
      Refuse(fileName,
             "a " + std::to_string(dimension) + "-D image is required",
             "the file holds a " + std::to_string(io->GetNumberOfDimensions()) + "-D image of " + SizeText(*io) +
               " voxels");
    }
  }
  return io;
}

void
CheckImageFile(const std::string & fileName)
{
  OpenImageFile(fileName, 3);
}
} // namespace suite
