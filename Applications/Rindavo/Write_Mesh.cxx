#include "Write_Mesh.h"

#include "AttributeTextFile.h"
#include "ImageFileInput.h"
#include "ImageFileOutput.h"
#include "ImageToVTKImage.h"
#include "LegacyPolyDataInput.h"
#include "LegacyPolyDataOutput.h"
#include "MetaIOMeshInput.h"
#include "RindavoOutputNames.h"
#include "ThicknessSmoother.h"
#include "vtkPolyDataToitkMesh.h"

#include "itkImageScanlineIterator.h"
#include "itkLargeVarianceDiscreteGaussianImageFilter.h"
#include "itkLinearInterpolateImageFunction.h"
#include "itkMeshSpatialObject.h"
#include "itkNrrdImageIO.h"

#include <vtkCellArray.h>
#include <vtkImageData.h>
#include <vtkImageMarchingCubes.h>
#include <vtkMatrix3x3.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
using ImageType = itk::Image<float, 3>;
using MeshType = Write_Mesh::MeshType;
using MeshSpatialObjectType = itk::MeshSpatialObject<MeshType>;

void
BinariseLabels(ImageType * image)
{
  itk::ImageScanlineIterator<ImageType> it(image, image->GetRequestedRegion());
  while (!it.IsAtEnd())
  {
    while (!it.IsAtEndOfLine())
    {
      it.Set(it.Value() > 0.0f ? 255.0f : 0.0f);
      ++it;
    }
    it.NextLine();
  }
}

bool
WriteSmoothedMap(ImageType * image, const std::string & fileName)
{
  try
  {
    // NRRD whatever the name's extension ("thick.image" gives
    // "thick_smooth.nrrde").
    suite::WriteImageFile(image, fileName, true, itk::NrrdImageIO::New());
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Error: cannot write smoothed thickness map " << fileName << std::endl;
    std::cerr << exception << std::endl;
    return false;
  }
  return true;
}
} // namespace

double
ReadLeadingNumber(const char * text)
{
  return std::strtod(text, nullptr);
}

int
ReadLeadingInteger(const char * text)
{
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX)
  {
    return INT_MAX;
  }
  if (value < INT_MIN)
  {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

Write_Mesh::Write_Mesh() = default;

Write_Mesh::~Write_Mesh() = default;

void
Write_Mesh::Set_VarianceI(const char * text)
{
  m_VarianceI = ReadLeadingNumber(text);
  m_VarI = true;
}

void
Write_Mesh::Set_VarianceT(const char * text)
{
  m_VarianceT = ReadLeadingNumber(text);
  m_VarT = true;
}

void
Write_Mesh::Set_SignVector(const char * x, const char * y, const char * z)
{
  m_SignVector = { { ReadLeadingInteger(x), ReadLeadingInteger(y), ReadLeadingInteger(z) } };
}

bool
Write_Mesh::SetInputMesh(MeshType * mesh, const std::string & source)
{
  if (!mesh || mesh->GetNumberOfPoints() == 0)
  {
    std::cerr << "Error: " << source << " has no points: there is nothing to sample" << std::endl;
    return false;
  }
  m_inputMesh = mesh;
  return true;
}

bool
Write_Mesh::generateMesh()
{
  ImageType::Pointer image;
  try
  {
    image = suite::ReadImageFile<ImageType>(m_FileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Exception caught !" << std::endl;
    std::cerr << exception << std::endl;
    return false;
  }
  BinariseLabels(image);

  using GaussianFilterType = itk::LargeVarianceDiscreteGaussianImageFilter<ImageType, ImageType>;
  auto gaussian = GaussianFilterType::New();
  gaussian->SetInput(image);
  gaussian->SetVariance(m_VarI ? m_VarianceI : 1.5 * ComputeSpacingRule(image->GetSpacing()));
  gaussian->Update();
  ImageType::Pointer smoothed = gaussian->GetOutput();
  image = nullptr;

  vtkSmartPointer<vtkImageData> volume = ImageToVTKImage(smoothed);
  std::cout << " Marching cube " << std::endl;
  vtkNew<vtkImageMarchingCubes> marchingCubes;
  marchingCubes->SetInputData(volume);
  marchingCubes->SetValue(0, 128.0);
  marchingCubes->ComputeScalarsOff();
  marchingCubes->ComputeGradientsOff();
  marchingCubes->Update();
  m_polydata = marchingCubes->GetOutput();
  // A direction that mirrors the axes would turn the triangles inside out:
  // their corners are put back in the order they have on an unmirrored grid.
  if (volume->GetDirectionMatrix()->Determinant() < 0.0)
  {
    vtkCellArray * triangles = m_polydata->GetPolys();
    for (vtkIdType cell = 0; cell < triangles->GetNumberOfCells(); ++cell)
    {
      triangles->ReverseCellAtId(cell);
    }
  }

  const std::string surfaceName = GetSurfaceFileName(m_FileName);
  if (m_polydata->GetNumberOfPoints() == 0)
  {
    std::cerr << "Error: the surface of " << m_FileName << " has no points: there is nothing to sample" << std::endl;
    return false;
  }
  if (!WriteLegacyPolyDataFile(m_polydata, surfaceName))
  {
    std::cerr << "Error: cannot write surface file " << surfaceName << std::endl;
    return false;
  }
  return convertVTKToMeta();
}

bool
Write_Mesh::readMetaFile()
{
  // The shared MetaIO mesh input checks the whole file before ITK's reader,
  // which loops forever on a short point or cell list, gets it; it also
  // refuses point identifiers other than 0 to N-1, so that the values,
  // written in identifier order, are one per vertex in vertex order.
  std::string             reason;
  const MeshType::Pointer mesh = ReadMetaIOMeshFile<MeshType>(m_FileName, reason);
  if (!mesh)
  {
    std::cerr << "Error: cannot read input mesh file " << m_FileName << ": " << reason << std::endl;
    return false;
  }
  return SetInputMesh(mesh, std::string("the mesh ") + m_FileName);
}

bool
Write_Mesh::readVTKFile()
{
  std::string reason;
  m_polydata = ReadLegacyPolyDataFile(m_FileName, &reason);
  if (!m_polydata)
  {
    std::cerr << "Error: cannot read input mesh file " << m_FileName << ": " << reason << std::endl;
    return false;
  }
  return convertVTKToMeta();
}

bool
Write_Mesh::convertVTKToMeta()
{
  vtkPolyDataToitkMesh converter;
  converter.SetInput(m_polydata);
  auto meshObject = MeshSpatialObjectType::New();
  meshObject->SetMesh(converter.GetOutput());
  return SetInputMesh(meshObject->GetMesh(), std::string("the mesh ") + m_FileName);
}

bool
Write_Mesh::generateMeshAttr()
{
  ImageType::Pointer image;
  try
  {
    image = suite::ReadImageFile<ImageType>(m_AttrFileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Exception caughinterpolatort !" << std::endl;
    std::cerr << exception << std::endl;
    return false;
  }

  {
    ThicknessSmoother smoother;
    smoother.SetInput(image);
    if (m_VarT)
    {
      smoother.SetVarianceT(m_VarianceT);
    }
    else
    {
      smoother.BoolVarianceT();
    }
    smoother.ThickSmoother();
    image = smoother.GetOutput();
  }

  if (m_IsSaveSmoothOn && !WriteSmoothedMap(image, GetSmoothFileName(m_AttrFileName)))
  {
    return false;
  }

  using InterpolatorType = itk::LinearInterpolateImageFunction<ImageType, float>;
  auto interpolator = InterpolatorType::New();
  interpolator->SetInputImage(image);

  const float factor[3] = { static_cast<float>(m_SignVector[0]),
                            static_cast<float>(m_SignVector[1]),
                            static_cast<float>(m_SignVector[2]) };
  float       minimum = 99999.0f;
  float       maximum = -99999.0f;
  std::size_t outside = 0;
  thick.clear();
  thick.reserve(m_inputMesh->GetNumberOfPoints());
  // The identifiers are 0 to N-1, so the map's order is identifier order.
  const MeshType::PointsContainer * points = m_inputMesh->GetPoints();
  for (auto it = points->Begin(); it != points->End(); ++it)
  {
    const MeshType::PointType & vertex = it.Value();
    InterpolatorType::PointType position;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      position[axis] = factor[axis] * vertex[axis];
    }
    InterpolatorType::ContinuousIndexType index;
    image->TransformPhysicalPointToContinuousIndex(position, index);
    float value = 0.0f;
    if (interpolator->IsInsideBuffer(index))
    {
      value = static_cast<float>(interpolator->EvaluateAtContinuousIndex(index));
    }
    else
    {
      ++outside;
    }
    thick.push_back(value);
    maximum = value > maximum ? value : maximum;
    minimum = value < minimum ? value : minimum;
  }
  std::cout << "Minimum attribute=" << minimum << "  Maximum attribute=" << maximum << std::endl;
  if (outside > 0)
  {
    std::cerr << "Warning: " << outside << " of " << thick.size()
              << " vertices lie outside the thickness image; their thickness is written as 0" << std::endl;
  }
  return true;
}

bool
Write_Mesh::writeAttr()
{
  const std::string fileName = GetAttributeFileName(m_AttrFileName);
  if (!WriteAttributeTextFile<float>(
        fileName, thick.data(), thick.size(), 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    std::cerr << "Error: cannot write attribute file " << fileName << std::endl;
    return false;
  }
  return true;
}
