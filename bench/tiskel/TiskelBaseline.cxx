// The library baseline for Tiskel's benchmark: the same label map computed
// by one pipeline of ITK's own filters, the ones Tiskel chains (binary
// threshold, binary dilation by a ball, subtraction, [0,1] threshold,
// connected components with relabelling, masking, multiplication) with
// ITK's generic per-voxel filters where Tiskel has a loop of its own
// (combination, inversion). Reads the label map and the three masks, writes
// the final label map compressed.
//
//   TiskelBaseline <label map> <absolute WM mask> <remove GM mask> <exclusion mask> <output>
#include "itkBinaryBallStructuringElement.h"
#include "itkBinaryDilateImageFilter.h"
#include "itkBinaryGeneratorImageFilter.h"
#include "itkBinaryThresholdImageFilter.h"
#include "itkConnectedComponentImageFilter.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"
#include "itkMaskImageFilter.h"
#include "itkMultiplyImageFilter.h"
#include "itkRelabelComponentImageFilter.h"
#include "itkSubtractImageFilter.h"
#include "itkThresholdImageFilter.h"
#include "itkUnaryGeneratorImageFilter.h"

#include <cstdint>
#include <iostream>

namespace
{
using PixelType = unsigned short;
using ImageType = itk::Image<PixelType, 3>;
using ComponentImageType = itk::Image<std::uint32_t, 3>;
using ImagePointer = ImageType::Pointer;

// Update runs the reader at once, so a read failure throws here and reaches the catch in main.
ImagePointer
Read(const char * fileName)
{
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(fileName);
  reader->Update();
  return reader->GetOutput();
}

// Gives 1 where the voxel equals label exactly (lower and upper bounds are both label) and 0
// elsewhere.
ImagePointer
Label(ImageType * image, PixelType label)
{
  auto filter = itk::BinaryThresholdImageFilter<ImageType, ImageType>::New();
  filter->SetInput(image);
  filter->SetLowerThreshold(label);
  filter->SetUpperThreshold(label);
  filter->SetInsideValue(1);
  filter->SetOutsideValue(0);
  filter->Update();
  return filter->GetOutput();
}

ImagePointer
Combine(ImageType * first, ImageType * second)
{
  auto filter = itk::BinaryGeneratorImageFilter<ImageType, ImageType, ImageType>::New();
  filter->SetInput1(first);
  filter->SetInput2(second);
  // The first image wins wherever it is nonzero, else the second shows through: (2, 1) gives 2 and
  // (0, 3) gives 3.
  filter->SetFunctor([](PixelType a, PixelType b) { return a != 0 ? a : b; });
  filter->Update();
  return filter->GetOutput();
}

// On unsigned short pixels, 0 minus 1 wraps to 65535, which is why results here are passed through
// ZeroOne.
ImagePointer
Subtract(ImageType * first, ImageType * second)
{
  auto filter = itk::SubtractImageFilter<ImageType, ImageType, ImageType>::New();
  filter->SetInput1(first);
  filter->SetInput2(second);
  filter->Update();
  return filter->GetOutput();
}

// Keeps 0 and 1 and sets every other value to 0, so a wrapped 65535 or a 2 becomes 0.
ImagePointer
ZeroOne(ImageType * image)
{
  auto filter = itk::ThresholdImageFilter<ImageType>::New();
  filter->SetInput(image);
  filter->SetOutsideValue(0);
  filter->ThresholdOutside(0, 1);
  filter->Update();
  return filter->GetOutput();
}

// Turns a 0/1 mask into a label value, e.g. 1 times 2 gives 2.
ImagePointer
Multiply(ImageType * image, PixelType factor)
{
  auto filter = itk::MultiplyImageFilter<ImageType, ImageType, ImageType>::New();
  filter->SetInput(image);
  filter->SetConstant(factor);
  filter->Update();
  return filter->GetOutput();
}

// Background regions other than the largest become 1.
ImagePointer
Fill(ImageType * image)
{
  auto invert = itk::UnaryGeneratorImageFilter<ImageType, ImageType>::New();
  invert->SetInput(image);
  // Swaps 0 and 1 so background becomes foreground; this assumes a 0/1 input.
  invert->SetFunctor([](PixelType v) { return static_cast<PixelType>(1 - v); });
  auto components = itk::ConnectedComponentImageFilter<ImageType, ComponentImageType>::New();
  components->SetInput(invert->GetOutput());
  // Relabelling orders components by size, so label 1 is the largest background region.
  auto relabel = itk::RelabelComponentImageFilter<ComponentImageType, ComponentImageType>::New();
  relabel->SetInput(components->GetOutput());
  auto largest = itk::BinaryThresholdImageFilter<ComponentImageType, ImageType>::New();
  largest->SetInput(relabel->GetOutput());
  largest->SetLowerThreshold(1);
  largest->SetUpperThreshold(1);
  largest->SetInsideValue(1);
  largest->SetOutsideValue(0);
  auto holes = itk::SubtractImageFilter<ImageType, ImageType, ImageType>::New();
  holes->SetInput1(invert->GetOutput());
  holes->SetInput2(largest->GetOutput());
  // Only this Update is needed: it pulls the inversion, components, relabel and threshold filters
  // upstream of it.
  holes->Update();
  // The holes are 0 wherever the image is nonzero, so this overlay adds the holes to the image.
  return Combine(image, holes->GetOutput());
}
} // namespace

int
main(int argc, char * argv[])
{
  // The program name plus five paths.
  if (argc != 6)
  {
    std::cerr << "Usage: TiskelBaseline <label map> <absolute WM mask> <remove GM mask> <exclusion mask> <output>\n";
    return 1;
  }
  try
  {
    const ImagePointer labels = Read(argv[1]);
    ImagePointer       absoluteWM = Read(argv[2]);
    const ImagePointer removeGM = Read(argv[3]);
    const ImagePointer exclusion = Read(argv[4]);

    ImagePointer wm = Label(labels, 1);
    ImagePointer gm = Label(labels, 2);
    ImagePointer csf = Label(labels, 3);

    using Ball = itk::BinaryBallStructuringElement<PixelType, 3>;
    // The kernel must be built after the radius is set; radius 1 gives a 3x3x3 ball.
    Ball ball;
    ball.SetRadius(1);
    ball.CreateStructuringElement();
    auto dilate = itk::BinaryDilateImageFilter<ImageType, ImageType, Ball>::New();
    dilate->SetInput(absoluteWM);
    // Only voxels equal to 1 grow.
    dilate->SetForegroundValue(1);
    dilate->SetKernel(ball);
    dilate->Update();
    absoluteWM = dilate->GetOutput();

    // The WM label is joined with the dilated mask, then the remove-GM and exclusion masks are
    // subtracted in turn, each clamped to [0,1], then holes are filled; a voxel in both wm and
    // removeGM gives 1 - 1 = 0.
    wm = Fill(ZeroOne(Subtract(ZeroOne(Subtract(Combine(wm, absoluteWM), removeGM)), exclusion)));
    gm = ZeroOne(Subtract(Combine(gm, removeGM), exclusion));

    const ImagePointer tissue = Combine(wm, gm);
    auto               enclosedCSF = itk::MaskImageFilter<ImageType, ImageType, ImageType>::New();
    // The filled tissue minus the tissue leaves only cavities enclosed by tissue.
    const ImagePointer enclosed = Subtract(Fill(tissue), tissue);
    enclosedCSF->SetInput(enclosed);
    enclosedCSF->SetMaskImage(csf);
    // Masking keeps the enclosed voxels that are CSF, so newGM is the enclosed voxels that are not
    // CSF.
    enclosedCSF->Update();
    const ImagePointer newGM = Subtract(enclosed, enclosedCSF->GetOutput());

    // Order sets priority: WM (1) over GM (2) over new GM (2) over CSF outside the exclusion (3);
    // a voxel in both wm and gm ends as 1.
    const ImagePointer final = Combine(Combine(Combine(wm, Multiply(gm, 2)), Multiply(newGM, 2)),
                                       Multiply(ZeroOne(Subtract(csf, exclusion)), 3));

    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(final);
    writer->SetFileName(argv[5]);
    writer->UseCompressionOn();
    writer->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    // Any ITK failure in the pipeline ends up here with exit code 1.
    std::cerr << exception << std::endl;
    return 1;
  }
  return 0;
}
