// Times, in one process, one large write made straight by the libraries'
// writers (as the programs wrote before) and the same write through the
// suite's output routine (temporary name, check, rename), taking turns and
// keeping the best of `runs` runs of each: a 256^3 image as compressed NIfTI,
// and a surface as legacy VTK polydata.
//
//   OutputWriteCost <image file> <surface .vtk> <scratch folder> [runs]
#include "ImageFileInput.h"
#include "ImageFileOutput.h"
#include "LegacyPolyDataInput.h"
#include "LegacyPolyDataOutput.h"
#include "Seconds.h"

#include "itkImage.h"
#include "itkImageFileWriter.h"

#include <vtkDataWriter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

namespace
{
using ImageType = itk::Image<unsigned short, 3>;


void
WriteImageStraight(const ImageType * image, const std::string & fileName)
{
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetFileName(fileName);
  writer->SetInput(image);
  writer->SetUseCompression(true);
  writer->Update();
}

void
WriteSurfaceStraight(vtkPolyData * surface, const std::string & fileName)
{
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(surface);
  writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->WriteArrayMetaDataOff();
  writer->SetFileName(fileName.c_str());
  if (!writer->Write())
  {
    std::exit(1);
  }
}
} // namespace

int
main(int argc, char * argv[])
{
  if (argc < 4)
  {
    std::cerr << "usage: OutputWriteCost <image file> <surface .vtk> <scratch folder> [runs]" << std::endl;
    return 1;
  }
  const std::string folder = argv[3];
  const int         runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  const auto        image = suite::ReadImageFile<ImageType>(argv[1]);
  std::string       reason;
  const auto        surface = ReadLegacyPolyDataFile(argv[2], &reason);
  if (!surface)
  {
    std::cerr << reason << std::endl;
    return 1;
  }
  double imageStraight = std::numeric_limits<double>::max();
  double imageSuite = imageStraight;
  double surfaceStraight = imageStraight;
  double surfaceSuite = imageStraight;
  // Every write makes a new file: the earlier one is removed first, outside
  // the time taken.
  const auto fresh = [&folder](const char * name) {
    const std::string fileName = folder + "/" + name;
    std::remove(fileName.c_str());
    return fileName;
  };
  const auto writeImageStraight = [&] {
    const std::string name = fresh("straight.nii.gz");
    imageStraight = std::min(imageStraight, Seconds([&] { WriteImageStraight(image, name); }));
  };
  const auto writeImageSuite = [&] {
    const std::string name = fresh("suite.nii.gz");
    imageSuite = std::min(imageSuite, Seconds([&] { suite::WriteImageFile(image.GetPointer(), name, true); }));
  };
  const auto writeSurfaceStraight = [&] {
    const std::string name = fresh("straight.vtk");
    surfaceStraight = std::min(surfaceStraight, Seconds([&] { WriteSurfaceStraight(surface, name); }));
  };
  const auto writeSurfaceSuite = [&] {
    const std::string name = fresh("suite.vtk");
    surfaceSuite = std::min(surfaceSuite, Seconds([&] {
                              if (!WriteLegacyPolyDataFile(surface, name))
                                std::exit(1);
                            }));
  };
  // The two ways take turns at going first, so that neither always writes
  // while the other's file is still being flushed to the disk.
  for (int run = 0; run < runs; ++run)
  {
    if (run % 2 == 0)
    {
      writeImageStraight();
      writeImageSuite();
      writeSurfaceStraight();
      writeSurfaceSuite();
    }
    else
    {
      writeImageSuite();
      writeImageStraight();
      writeSurfaceSuite();
      writeSurfaceStraight();
    }
  }
  std::cout << imageStraight << " " << imageSuite << " " << surfaceStraight << " " << surfaceSuite << std::endl;
  return 0;
}
