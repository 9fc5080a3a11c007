#include "ZelvanWarp.h"

#include "FileClash.h"
#include "LegacyPolyDataInput.h"
#include "LegacyPolyDataOutput.h"
#include "OutputFile.h"
#include "OutputSet.h"
#include "ZelvanFiles.h"
#include "ZelvanMeshProjection.h"
#include "vtkFastThinPlateSplineTransform.h"

#include <vtkGeneralTransform.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransformPolyDataFilter.h>

#include "itk_eigen.h"
#include ITK_EIGEN(Eigenvalues)

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
// The subject's surface, or null after a message when the file cannot be
// read as legacy VTK polydata or holds no surface to project onto. The shared
// reader checks the whole file first: VTK's reader alone crashes or reads
// garbage on a damaged one.
vtkSmartPointer<vtkPolyData>
ReadSubjectSurface(const std::string & fileName)
{
  std::string                  reason;
  vtkSmartPointer<vtkPolyData> surface = ReadLegacySurfaceFile(fileName, &reason);
  if (!surface)
  {
    std::cerr << "Error: cannot read the subject surface \"" << fileName << "\" as legacy VTK polydata: " << reason
              << std::endl;
  }
  return surface;
}

// What a write that fails reports, also when the check before the work finds
// that it would fail or the written file cannot be put in place (then with
// the reason).
std::string
Because(const std::string & reason)
{
  return reason.empty() ? std::string() : " (" + reason + ")";
}

void
ReportMeshNotWritten(const std::string & fileName, const std::string & reason)
{
  std::cerr << "Error: cannot write mesh file \"" << fileName << "\"" << Because(reason) << "." << std::endl;
}

void
ReportDistanceLogNotWritten(const std::string & fileName, const std::string & reason)
{
  std::cerr << "Error: cannot create the distance log file \"" << fileName << "\"" << Because(reason) << "."
            << std::endl;
}

// True when every coordinate of the mesh is a finite number; otherwise false
// after a message saying that `how` carried a vertex beyond the range of the
// mesh's numbers, so that the output is not written.
bool
CheckFinitePoints(vtkPolyData * mesh, const std::string & how, const std::string & outputMeshName)
{
  for (vtkIdType id = 0; id < mesh->GetNumberOfPoints(); ++id)
  {
    double p[3];
    mesh->GetPoint(id, p);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    {
      std::cerr << "Error: " << how << " carries vertex " << id
                << " of the template mesh beyond the range of its coordinates; \"" << outputMeshName
                << "\" is not written." << std::endl;
      return false;
    }
  }
  return true;
}

// The mesh written under its temporary name, to be put in place with the
// subject's other files.
bool
WriteMeshFile(vtkPolyData * mesh, const std::string & fileName, suite::OutputSet & files)
{
  std::string reason;
  if (!WriteLegacyPolyData(mesh, files.Add(fileName, ReportMeshNotWritten), &reason))
  {
    ReportMeshNotWritten(fileName, "");
    return false;
  }
  return true;
}
} // namespace

bool
ParticlesSpanThreeDimensions(vtkPoints * particles)
{
  const vtkIdType n = particles->GetNumberOfPoints();
  if (n < 4)
  {
    return false;
  }
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();
  for (vtkIdType i = 0; i < n; ++i)
  {
    centre += Eigen::Vector3d(particles->GetPoint(i));
  }
  centre /= static_cast<double>(n);
  Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
  double          spread = 0.0;
  for (vtkIdType i = 0; i < n; ++i)
  {
    const Eigen::Vector3d offset = Eigen::Vector3d(particles->GetPoint(i)) - centre;
    scatter += offset * offset.transpose();
    spread = std::max(spread, offset.norm());
  }
  // The plane through the centre across the direction of least scatter; its
  // eigenvalues come in increasing order.
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(scatter);
  const Eigen::Vector3d                                normal = eigen.eigenvectors().col(0);
  double                                               thickness = 0.0;
  for (vtkIdType i = 0; i < n; ++i)
  {
    thickness = std::max(thickness, std::abs(normal.dot(Eigen::Vector3d(particles->GetPoint(i)) - centre)));
  }
  return thickness > ParticlesFlatness * spread;
}

bool
CanWriteMeshFile(const std::string & fileName)
{
  return suite::CheckedWith(ReportMeshNotWritten)(fileName);
}

bool
CanWriteDistanceLog(const std::string & fileName)
{
  return suite::CheckedWith(ReportDistanceLogNotWritten)(fileName);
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
  // The spline sums each vertex's distances to the particles: coordinates
  // near the range of the mesh's numbers (a float template near 3e38, a
  // double one near 1e300) overflow to infinity or NaN.
  if (!CheckFinitePoints(warped, "the spline", outputMeshName))
  {
    return false;
  }

  // The subject's files are put in place together once all are written: a
  // subject that fails leaves none of them.
  suite::OutputSet files;
  if (saveTPSFiles && !WriteMeshFile(warped, tpsOutputName, files))
  {
    return false;
  }

  // Created empty, before the projection, as the log of a run that has not
  // projected yet.
  const std::string distanceLogName = GetDistanceLogName(outputMeshName);
  std::cout << "Distance log file: " << distanceLogName << std::endl;
  if (!suite::WriteOutputStream(files.Add(distanceLogName, ReportDistanceLogNotWritten), [](std::ostream &) {}))
  {
    ReportDistanceLogNotWritten(distanceLogName, "");
    return false;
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
    // A surface point beyond the range of the template's numbers (a double
    // near 1e300 for a float template) is infinite once it is a vertex.
    if (!CheckFinitePoints(warped, "the projection onto \"" + subjectMeshFileName + "\"", outputMeshName))
    {
      return false;
    }
  }

  if (!WriteMeshFile(warped, outputMeshName, files) || !files.PutInPlace())
  {
    return false;
  }
  CheckMeshQuality(warped);
  return true;
}
