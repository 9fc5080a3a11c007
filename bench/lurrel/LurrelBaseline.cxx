// The library baseline for Lurrel's benchmark: reading the image and writing
// it again, compressed, with ITK's own reader and writer; what any repair of
// the image costs at least.
//
//   LurrelBaseline <input image> <output image>
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"

#include <iostream>

int
main(int argc, char * argv[])
{
  if (argc != 3)
  {
    std::cerr << "Usage: LurrelBaseline <input image> <output image>\n";
    return 1;
  }
  using ImageType = itk::Image<unsigned short, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(argv[1]);
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(reader->GetOutput());
  writer->SetFileName(argv[2]);
  writer->UseCompressionOn();
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << exception << std::endl;
    return 1;
  }
  return 0;
}
