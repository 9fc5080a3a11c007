/*
 * Carries out the steps of a Rindavo run. Every way of getting a mesh ends in SetInputMesh, which
 * keeps the mesh only when it has points: generateMesh builds it from the label image by
 * binarising, Gaussian smoothing and marching cubes, while readMetaFile and readVTKFile read it
 * from a file. generateMeshAttr then checks the thickness map, extends it and samples it into
 * thick. writeAttr writes thick and only then commits the surface and smoothed-map files that
 * earlier steps left pending in m_SurfaceFile and m_SmoothFile. The free functions read the
 * leading number of a command-line text.
 */
#include "Write_Mesh.h"

#include "AttributeTextFile.h"
#include "ImageFileInput.h"
#include "ImageFileOutput.h"
#include "ImageToVTKImage.h"
#include "LegacyPolyDataInput.h"
#include "LegacyPolyDataOutput.h"
#include "MetaIOMeshInput.h"
#include "OutputFile.h"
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

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

namespace
{
using ImageType = itk::Image<float, 3>;
using MeshType = Write_Mesh::MeshType;
using MeshSpatialObjectType = itk::MeshSpatialObject<MeshType>;

// Any voxel above 0 becomes 255 and every other voxel becomes 0, a NaN included because the
// comparison fails. Whatever the label numbers were, the later iso-value 128 then lies halfway
// between outside and inside.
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

// The first voxel, in buffer order, that is not a finite number.
std::optional<ImageType::IndexType>
FindNonFiniteVoxel(const ImageType * image)
{
  // The search runs over the whole buffer in memory order, and ComputeIndex turns the found offset
  // back into an index. For example, with a buffer starting at index 0 and 10 voxels along x and
  // y, offset 123 gives (3, 2, 1).
  const float *     voxels = image->GetBufferPointer();
  const std::size_t count = image->GetBufferedRegion().GetNumberOfPixels();
  const float *     found = std::find_if(voxels, voxels + count, [](float v) { return !std::isfinite(v); });
  if (found == voxels + count)
  {
    return std::nullopt;
  }
  return image->ComputeIndex(static_cast<ImageType::OffsetValueType>(found - voxels));
}

std::string
DescribeVoxel(const ImageType::IndexType & index)
{
  std::ostringstream text;
  text << "voxel (" << index[0] << ", " << index[1] << ", " << index[2] << ")";
  return text.str();
}

// A thickness that is not a number, or beyond what a float holds, has no
// meaningful extension or sample: such a map is refused before the work.
bool
CheckFiniteThickness(const ImageType * image, const char * fileName)
{
  const std::optional<ImageType::IndexType> index = FindNonFiniteVoxel(image);
  if (!index)
  {
    return true;
  }
  // The value is read again only to say which kind of non-finite number it is; NaN is tested
  // first, so only infinities reach the sign test.
  const float value = image->GetPixel(*index);
  std::cerr << "Error: cannot use thickness image " << fileName << ": " << DescribeVoxel(*index)
            << " is not a finite single-precision number ("
            << (std::isnan(value) ? "nan"
                : value < 0       ? "-inf"
                                  : "inf")
            << ")" << std::endl;
  return false;
}

// A finite map extends finitely except where a voxel far below zero gains as
// much again (-3e38 beside -3e38): the sum is no float.
bool
CheckFiniteExtension(const ImageType * image, const char * fileName)
{
  const std::optional<ImageType::IndexType> index = FindNonFiniteVoxel(image);
  if (!index)
  {
    return true;
  }
  std::cerr << "Error: cannot use thickness image " << fileName << ": extended outward, " << DescribeVoxel(*index)
            << " would lie beyond the single-precision range" << std::endl;
  return false;
}

// Returns false after printing the library's exception. The file is only written here; writeAttr
// puts it under its name.
bool
WriteSmoothedMap(ImageType * image, suite::OutputFile & output)
{
  try
  {
    // NRRD whatever the name's extension ("thick.image" gives
    // "thick_smooth.nrrde").
    suite::WriteImage(image, output, true, itk::NrrdImageIO::New());
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Error: cannot write smoothed thickness map " << output.GetFileName() << std::endl;
    std::cerr << exception << std::endl;
    return false;
  }
  return true;
}
} // namespace

double
ReadLeadingNumber(const char * text)
{
  // Without an end pointer a text with no number reads as 0; leading blanks are skipped, so "
  // 2.5mm" gives 2.5.
  return std::strtod(text, nullptr);
}

bool
BeginsWithNumber(const char * text)
{
  char * end = nullptr;
  // Only the end position matters: it moves past the start only when strtod parsed a number, so
  // "abc" gives false and " 2x" gives true.
  std::strtod(text, &end);
  return end != text;
}

bool
BeginsWithInteger(const char * text)
{
  char * end = nullptr;
  // strtol stops at the decimal point, so "1.5" still counts as beginning with an integer.
  std::strtol(text, &end, 10);
  return end != text;
}

int
ReadLeadingInteger(const char * text)
{
  const long value = std::strtol(text, nullptr, 10);
  // strtol itself saturates at the long range. Where long is wider than int, these clamps keep
  // "3000000000" at INT_MAX instead of casting an out-of-range value.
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
  // The flag makes generateMesh use this number instead of the spacing rule.
  m_VarianceI = ReadLeadingNumber(text);
  m_VarI = true;
}

void
Write_Mesh::Set_VarianceT(const char * text)
{
  // generateMeshAttr passes this to ThicknessSmoother::SetVarianceT only while the flag is set.
  m_VarianceT = ReadLeadingNumber(text);
  m_VarT = true;
}

void
Write_Mesh::Set_SignVector(const char * x, const char * y, const char * z)
{
  // Each factor goes through ReadLeadingInteger: "-1" gives -1, and a text with no number gives
  // factor 0.
  m_SignVector = { { ReadLeadingInteger(x), ReadLeadingInteger(y), ReadLeadingInteger(z) } };
}

bool
Write_Mesh::SetInputMesh(MeshType * mesh, const std::string & source)
{
  // A null mesh and a mesh with no points are both refused, with the source named in the message;
  // m_inputMesh then keeps its earlier value.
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
  // The image just read is changed in place before it is smoothed.
  BinariseLabels(image);

  using GaussianFilterType = itk::LargeVarianceDiscreteGaussianImageFilter<ImageType, ImageType>;
  auto gaussian = GaussianFilterType::New();
  gaussian->SetInput(image);
  // Without an explicit variance the default is 1.5 times the spacing rule: spacing (1, 1, 2)
  // gives S = 2 and variance 3.
  gaussian->SetVariance(m_VarI ? m_VarianceI : 1.5 * ComputeSpacingRule(image->GetSpacing()));
  gaussian->Update();
  ImageType::Pointer smoothed = gaussian->GetOutput();
  image = nullptr;

  vtkSmartPointer<vtkImageData> volume = ImageToVTKImage(smoothed);
  std::cout << " Marching cube " << std::endl;
  vtkNew<vtkImageMarchingCubes> marchingCubes;
  marchingCubes->SetInputData(volume);
  // 128 is halfway between the 0 and 255 of the binarised labels, so the surface follows the
  // smoothed boundary of the labelled region.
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
  // This is checked before the output file is created, so an empty surface leaves no surface file
  // behind.
  if (m_polydata->GetNumberOfPoints() == 0)
  {
    std::cerr << "Error: the surface of " << m_FileName << " has no points: there is nothing to sample" << std::endl;
    return false;
  }
  // The surface is written now but kept pending; writeAttr puts it under its name only after the
  // attribute file is written.
  m_SurfaceFile = std::make_unique<suite::OutputFile>(surfaceName);
  if (!WriteLegacyPolyData(m_polydata, *m_SurfaceFile))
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
  // The file name goes into the message in case the mesh is empty.
  return SetInputMesh(mesh, std::string("the mesh ") + m_FileName);
}

bool
Write_Mesh::readVTKFile()
{
  std::string reason;
  // On failure the reader fills reason, which is printed together with the file name.
  m_polydata = ReadLegacySurfaceFile(m_FileName, &reason);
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
  // The converter turns the polydata into a mesh as soon as it receives it. The spatial object
  // hands that mesh on to SetInputMesh, whose smart pointer keeps it alive after both locals are
  // gone.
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
  // Checking before the smoother means a non-finite input is reported as such, not as an extension
  // out of range.
  if (!CheckFiniteThickness(image, m_AttrFileName))
  {
    return false;
  }

  {
    // The smoother lives only in this block. GetOutput hands back the input map itself, changed in
    // place, and the smart pointer keeps it alive past the smoother's end.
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
  // A second check is needed because the extension can push a finite map beyond the float range.
  if (!CheckFiniteExtension(image, m_AttrFileName))
  {
    return false;
  }

  if (m_IsSaveSmoothOn)
  {
    // The file is created only when saving is on; otherwise m_SmoothFile stays null and writeAttr
    // skips it.
    m_SmoothFile =
      std::make_unique<suite::OutputFile>(GetSmoothFileName(m_AttrFileName), suite::OutputForm::CompressedImage);
    if (!WriteSmoothedMap(image, *m_SmoothFile))
    {
      return false;
    }
  }

  using InterpolatorType = itk::LinearInterpolateImageFunction<ImageType, float>;
  auto interpolator = InterpolatorType::New();
  interpolator->SetInputImage(image);

  // The sign vector scales each coordinate before sampling: with (-1, -1, 1), a vertex at (10, 20,
  // 5) is sampled at (-10, -20, 5).
  const float factor[3] = { static_cast<float>(m_SignVector[0]),
                            static_cast<float>(m_SignVector[1]),
                            static_cast<float>(m_SignVector[2]) };
  // The mesh has at least one point, and every value is finite: the range
  // starts at the first value, so that thicknesses beyond 99999 show.
  float       minimum = std::numeric_limits<float>::infinity();
  float       maximum = -std::numeric_limits<float>::infinity();
  std::size_t outside = 0;
  // thick is emptied so that a repeated call holds one value per vertex of the current mesh only.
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
    // The physical point is mapped into the map's continuous index space using its origin, spacing
    // and direction. IsInsideBuffer then decides whether linear interpolation has neighbours to
    // use.
    image->TransformPhysicalPointToContinuousIndex(position, index);
    float value = 0.0f;
    if (interpolator->IsInsideBuffer(index))
    {
      value = static_cast<float>(interpolator->EvaluateAtContinuousIndex(index));
    }
    else
    {
      // A vertex outside the map gets 0 and is counted for the warning; it does not fail the run.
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
  // One component per vertex value, in the order in which thick was filled.
  if (!WriteAttributeTextFile<float>(
        fileName, thick.data(), thick.size(), 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    std::cerr << "Error: cannot write attribute file " << fileName << std::endl;
    return false;
  }
  // The surface is committed before the smoothed map. Either one is skipped when its step did not
  // run, for a mesh read from a file or with saving off. A failed commit stops the later one.
  for (const auto & [file, what] : { std::make_pair(m_SurfaceFile.get(), "surface file"),
                                     std::make_pair(m_SmoothFile.get(), "smoothed thickness map") })
  {
    std::string problem;
    if (file && !file->Commit(&problem))
    {
      std::cerr << "Error: cannot write " << what << " " << file->GetFileName() << ": " << problem << std::endl;
      return false;
    }
  }
  return true;
}
