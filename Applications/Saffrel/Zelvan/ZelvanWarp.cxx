#include "ZelvanWarp.h"

#include "LegacyPolyDataInput.h"
#include "ZelvanFiles.h"
#include "ZelvanMeshProjection.h"
#include "vtkFastThinPlateSplineTransform.h"

#include <vtkDataWriter.h>
#include <vtkGeneralTransform.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkTransformPolyDataFilter.h>

#include <fstream>
#include <iostream>

namespace
{
// The subject's surface, or null after a message when the file cannot be
// read as legacy VTK polydata. The shared reader checks the whole file first:
// VTK's reader alone crashes or reads garbage on a damaged one.
vtkSmartPointer<vtkPolyData>
ReadSubjectSurface(const std::string & fileName)
{
  std::string                        reason;
  const vtkSmartPointer<vtkPolyData> surface = ReadLegacyPolyDataFile(fileName, &reason);
  if (!surface)
  {
    std::cerr << "Error: cannot read the subject surface \"" << fileName << "\" as legacy VTK polydata: " << reason
              << std::endl;
  }
  return surface;
}
} // namespace

bool
WriteLegacyPolyData(vtkPolyData * mesh, const std::string & fileName)
{
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(mesh);
  // Legacy 4.2 layout: the suite's own mesh readers and older tools read it.
  writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->WriteArrayMetaDataOff();
  writer->SetFileName(fileName.c_str());
  if (writer->Write() == 0)
  {
    std::cerr << "Error: cannot write mesh file \"" << fileName << "\"." << std::endl;
    return false;
  }
  return true;
}

bool
ComputeMeshFromParticles(vtkPoints *         subjectParticles,
                         vtkPoints *         templateParticles,
                         vtkPolyData *       templateMesh,
                         const std::string & subjectMeshFileName,
                         const std::string & outputMeshName,
                         const std::string & tpsOutputName,
                         bool                projectToSurface,
                         bool                saveTPSFiles)
{
  vtkNew<vtkFastThinPlateSplineTransform> spline;
  spline->SetSourceLandmarks(templateParticles);
  spline->SetTargetLandmarks(subjectParticles);
  spline->SetBasisToR();
  vtkNew<vtkGeneralTransform> transform;
  transform->SetInput(spline);
  vtkNew<vtkTransformPolyDataFilter> warp;
  warp->SetInputData(templateMesh);
  warp->SetTransform(transform);
  warp->Update();
  vtkPolyData * warped = warp->GetOutput();
  std::cout << "TPS computation finished. " << std::endl;

  bool written = true;
  if (saveTPSFiles)
  {
    written = WriteLegacyPolyData(warped, tpsOutputName) && written;
  }

  const std::string distanceLogName = GetDistanceLogName(outputMeshName);
  std::cout << "Distance log file: " << distanceLogName << std::endl;
  std::ofstream distanceLog(distanceLogName.c_str(), std::ios::out | std::ios::trunc);
  if (!distanceLog)
  {
    std::cerr << "Error: cannot create the distance log file \"" << distanceLogName << "\"." << std::endl;
    written = false;
  }

  if (projectToSurface)
  {
    std::cout << "Starting projection. " << std::endl;
    const vtkSmartPointer<vtkPolyData> surface = ReadSubjectSurface(subjectMeshFileName);
    if (!surface)
    {
      // The spline result alone is not what was asked for: nothing is
      // written under the output name.
      return false;
    }
    ProjectMeshWithLocator(warped, surface);
  }
  distanceLog.close();

  written = WriteLegacyPolyData(warped, outputMeshName) && written;
  CheckMeshQuality(warped);
  return written;
}
