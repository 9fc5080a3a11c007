// The library baseline for Ombrel's benchmark (run by bench/ombrel.sh): reads
// the label volume with ITK, extracts the surface of the voxels above zero
// with vtkMarchingCubes at 0.5 (points and triangles, no normals, like
// Ombrel's surface), writes the volume compressed and, when a surface file is
// named, the surface as legacy VTK 4.2 text like Ombrel.
//
//   OmbrelBaseline <input volume> <output volume> [surface.vtk]
#include "itkImage.h"
#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"

#include <vtkDataWriter.h>
#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkUnsignedShortArray.h>

#include <iostream>

int
main(int argc, char * argv[])
{
  if (argc != 3 && argc != 4)
  {
    std::cerr << "Usage: OmbrelBaseline <input volume> <output volume> [surface.vtk]\n";
    return 1;
  }
  using ImageType = itk::Image<unsigned short, 3>;
  try
  {
    auto reader = itk::ImageFileReader<ImageType>::New();
    reader->SetFileName(argv[1]);
    reader->Update();
    ImageType::Pointer volume = reader->GetOutput();

    // The voxels are lent to VTK, not copied.
    const auto           size = volume->GetBufferedRegion().GetSize();
    vtkNew<vtkImageData> image;
    image->SetDimensions(int(size[0]), int(size[1]), int(size[2]));
    image->SetSpacing(volume->GetSpacing()[0], volume->GetSpacing()[1], volume->GetSpacing()[2]);
    image->SetOrigin(volume->GetOrigin()[0], volume->GetOrigin()[1], volume->GetOrigin()[2]);
    vtkNew<vtkUnsignedShortArray> scalars;
    scalars->SetArray(volume->GetBufferPointer(), vtkIdType(volume->GetBufferedRegion().GetNumberOfPixels()), 1);
    image->GetPointData()->SetScalars(scalars);

    vtkNew<vtkMarchingCubes> marchingCubes;
    marchingCubes->SetInputData(image);
    marchingCubes->SetValue(0, 0.5);
    marchingCubes->ComputeNormalsOff();
    marchingCubes->ComputeGradientsOff();
    marchingCubes->ComputeScalarsOff();
    marchingCubes->Update();
    std::cout << "triangles: " << marchingCubes->GetOutput()->GetNumberOfPolys() << std::endl;

    if (argc == 4)
    {
      vtkNew<vtkPolyDataWriter> surfaceWriter;
      surfaceWriter->SetInputConnection(marchingCubes->GetOutputPort());
      surfaceWriter->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
      surfaceWriter->WriteArrayMetaDataOff();
      surfaceWriter->SetFileName(argv[3]);
      if (surfaceWriter->Write() == 0)
      {
        std::cerr << "cannot write " << argv[3] << std::endl;
        return 1;
      }
    }

    auto writer = itk::ImageFileWriter<ImageType>::New();
    writer->SetInput(volume);
    writer->SetFileName(argv[2]);
    writer->UseCompressionOn();
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    std::cerr << "OmbrelBaseline: " << e.GetDescription() << std::endl;
    return 1;
  }
  return 0;
}
