// Times, in one process, the image-input check alone, the image library's read
// of the same file, and the suite's read (check and read), taking turns and
// keeping the best of `runs` runs of each.
//
//   ImageInputCost <image file> [runs]
#include "ImageFileInput.h"
#include "Seconds.h"

#include "itkImage.h"
#include "itkImageFileReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

namespace
{
using ImageType = itk::Image<unsigned short, 3>;

} // namespace

int
main(int argc, char * argv[])
{
  if (argc < 2)
  {
    std::cerr << "usage: ImageInputCost <image file> [runs]" << std::endl;
    return 1;
  }
  const std::string file = argv[1];
  const int         runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double            check = std::numeric_limits<double>::max();
  double            read = check;
  double            suiteRead = check;
  for (int run = 0; run < runs; ++run)
  {
    check = std::min(check, Seconds([&] { suite::CheckImageFile(file); }));
    read = std::min(read,
                    Seconds(
                      [&]
                      {
                        auto reader = itk::ImageFileReader<ImageType>::New();
                        reader->SetFileName(file);
                        reader->Update();
                      }));
    suiteRead = std::min(suiteRead, Seconds([&] { suite::ReadImageFile<ImageType>(file); }));
  }
  std::printf("check %.6f read %.6f suite-read %.6f\n", check, read, suiteRead);
  return 0;
}
