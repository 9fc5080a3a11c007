// Reading an input image: every program of the suite that takes an image reads
// it through ReadImageFile, so that a damaged file is refused the same way
// everywhere instead of being read as zeros.
#ifndef ImageFileInput_h
#define ImageFileInput_h

#include "itkImageFileReader.h"

#include <string>

namespace suite
{
// Throws itk::ExceptionObject when the file cannot be the complete 3-D image
// its header describes (voxel data shorter than the header says, or more than
// three dimensions of which an extra one is larger than 1). A format whose
// completeness cannot be checked passes unchecked.
void
CheckImageFile(const std::string & fileName);

// Reads fileName as TImage through the image library's readers, after
// CheckImageFile. Throws itk::ExceptionObject on every failure.
template <typename TImage>
typename TImage::Pointer
ReadImageFile(const std::string & fileName)
{
  CheckImageFile(fileName);
  auto reader = itk::ImageFileReader<TImage>::New();
  reader->SetFileName(fileName);
  reader->Update();
  typename TImage::Pointer image = reader->GetOutput();
  image->DisconnectPipeline();
  return image;
}
} // namespace suite

#endif
