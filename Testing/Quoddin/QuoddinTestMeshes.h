// Surfaces for the Quoddin tests: marching-cubes surfaces of synthetic label
// maps, whose vertices lie on the grid lines of the map, and small helpers.
#ifndef QuoddinTestMeshes_h
#define QuoddinTestMeshes_h

#include "SyntheticLabelMaps.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <string>

namespace quoddintest
{
// The label map as unsigned char voxels (1 for label > 0) in its voxel index
// space, with one more voxel of background on every side so that objects
// touching the map's border get closed surfaces.
inline vtkSmartPointer<vtkImageData>
ToVtkImage(const fixtures::LabelImage * labels)
{
  const auto size = labels->GetLargestPossibleRegion().GetSize();
  auto       image = vtkSmartPointer<vtkImageData>::New();
  image->SetExtent(-1, static_cast<int>(size[0]), -1, static_cast<int>(size[1]), -1, static_cast<int>(size[2]));
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  auto * out = static_cast<unsigned char *>(image->GetScalarPointer());
  std::fill(out, out + image->GetNumberOfPoints(), 0);
  for (unsigned k = 0; k < size[2]; ++k)
    for (unsigned j = 0; j < size[1]; ++j)
      for (unsigned i = 0; i < size[0]; ++i)
      {
        *static_cast<unsigned char *>(image->GetScalarPointer(int(i), int(j), int(k))) =
          labels->GetPixel({ { i, j, k } }) > 0 ? 1 : 0;
      }
  return image;
}

// The surface between the object (label > 0) and the background, in voxel
// index coordinates: every vertex halfway between two voxel centres.
inline vtkSmartPointer<vtkPolyData>
MarchingCubesSurface(const fixtures::LabelImage * labels)
{
  vtkNew<vtkMarchingCubes> marchingCubes;
  marchingCubes->SetInputData(ToVtkImage(labels));
  marchingCubes->SetValue(0, 0.5);
  marchingCubes->ComputeNormalsOff();
  marchingCubes->ComputeGradientsOff();
  marchingCubes->ComputeScalarsOff();
  marchingCubes->Update();
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->DeepCopy(marchingCubes->GetOutput());
  return surface;
}

// The same surface with every polygon's point order reversed.
inline vtkSmartPointer<vtkPolyData>
Reversed(vtkPolyData * surface)
{
  auto                 reversed = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkCellArray> polys;
  vtkNew<vtkIdList>    ids;
  surface->GetPolys()->InitTraversal();
  while (surface->GetPolys()->GetNextCell(ids))
  {
    vtkNew<vtkIdList> flipped;
    for (vtkIdType c = ids->GetNumberOfIds() - 1; c >= 0; --c)
    {
      flipped->InsertNextId(ids->GetId(c));
    }
    polys->InsertNextCell(flipped);
  }
  reversed->SetPoints(surface->GetPoints());
  reversed->SetPolys(polys);
  return reversed;
}

inline vtkSmartPointer<vtkPolyData>
Translated(vtkPolyData * surface, double dx, double dy, double dz)
{
  vtkNew<vtkTransform> transform;
  transform->Translate(dx, dy, dz);
  vtkNew<vtkTransformPolyDataFilter> filter;
  filter->SetInputData(surface);
  filter->SetTransform(transform);
  filter->Update();
  auto moved = vtkSmartPointer<vtkPolyData>::New();
  moved->DeepCopy(filter->GetOutput());
  return moved;
}

// Legacy VTK 4.2 polydata, the layout every reader of the suite knows.
inline void
WriteSurface(vtkPolyData * surface, const std::string & fileName)
{
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(surface);
  writer->SetFileName(fileName.c_str());
  writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->WriteArrayMetaDataOff();
  writer->Write();
}
} // namespace quoddintest

#endif
