// The library baseline for Vandry's benchmark: ITK's own filters doing
// comparable work on the same map. Reads the map, keeps the largest
// face-connected component (connected components, relabelling, threshold),
// applies one binary voting pass over the 26 neighbours with birth and
// survival thresholds of 14, and writes the result compressed.
//
//   VandryBaseline <input image> <output image>
#include "itkBinaryThresholdImageFilter.h"
#include "itkConnectedComponentImageFilter.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkRelabelComponentImageFilter.h"
#include "itkVotingBinaryImageFilter.h"

#include <cstdint>
#include <iostream>

int
main(int argc, char * argv[])
{
  if (argc != 3)
  {
    std::cerr << "Usage: VandryBaseline <input image> <output image>\n";
    return 1;
  }
  using ImageType = itk::Image<unsigned short, 3>;
  using ComponentImageType = itk::Image<std::uint32_t, 3>;

  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(argv[1]);

  auto components = itk::ConnectedComponentImageFilter<ImageType, ComponentImageType>::New();
  components->SetInput(reader->GetOutput());

  auto relabel = itk::RelabelComponentImageFilter<ComponentImageType, ComponentImageType>::New();
  relabel->SetInput(components->GetOutput());

  auto largest = itk::BinaryThresholdImageFilter<ComponentImageType, ImageType>::New();
  largest->SetInput(relabel->GetOutput());
  largest->SetLowerThreshold(1);
  largest->SetUpperThreshold(1);
  largest->SetInsideValue(1);
  largest->SetOutsideValue(0);

  auto voting = itk::VotingBinaryImageFilter<ImageType, ImageType>::New();
  voting->SetInput(largest->GetOutput());
  ImageType::SizeType radius;
  radius.Fill(1);
  voting->SetRadius(radius);
  voting->SetForegroundValue(1);
  voting->SetBackgroundValue(0);
  voting->SetBirthThreshold(14);
  voting->SetSurvivalThreshold(14);

  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetInput(voting->GetOutput());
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
