// Zelvan: warps a template mesh onto every subject of a study by the
// thin-plate spline through their corresponding particles, optionally
// projects it onto each subject's surface, and writes one mesh per subject.
#include "MeshIO.h"
#include "ModuleCommandLine.h"
#include "VtkConsole.h"
#include "ZelvanFiles.h"
#include "ZelvanWarp.h"

#include "itksys/SystemTools.hxx"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct ResultList
{
  std::vector<std::string> particleFileNames;
  std::vector<std::string> meshFileNames;
  std::vector<std::string> meshOutputNames;
  std::vector<std::string> tpsOutputNames;
};

// Relative names in the result list, and the list itself, are taken from the
// working directory.
bool
ChangeToWorkingDirectory(const std::string & workingDirectory)
{
  if (workingDirectory.empty())
    return true;
  errno = 0;
  if (itksys::SystemTools::ChangeDirectory(workingDirectory) != 0)
  {
    std::cerr << "Error: cannot change to the working directory \"" << workingDirectory
              << "\": " << std::strerror(errno) << std::endl;
    return false;
  }
  return true;
}

// The template mesh, deep-copied out of the reader; null after a message when
// it cannot be read or holds no points.
vtkSmartPointer<vtkPolyData>
ReadTemplateMesh(const std::string & fileName)
{
  MeshIO meshIO;
  if (!meshIO.Read(fileName) || !meshIO.GetMesh())
  {
    std::cout << "Can't read template mesh: " << fileName << std::endl;
    return nullptr;
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->DeepCopy(meshIO.GetMesh());
  std::cout << mesh->GetNumberOfPoints() << std::endl;
  if (mesh->GetNumberOfPoints() == 0)
  {
    std::cerr << "Error: the template mesh \"" << fileName << "\" holds no points." << std::endl;
    return nullptr;
  }
  return mesh;
}

// Why particles that do not span three dimensions cannot serve: "<n> particles
// in ... lie on one plane ...".
std::string
FlatParticlesReason(vtkPoints * particles, const std::string & fileName)
{
  const vtkIdType    n = particles->GetNumberOfPoints();
  std::ostringstream reason;
  reason << n << (n == 1 ? " particle" : " particles") << " in \"" << fileName << (n == 1 ? "\" lies" : "\" lie")
         << " on one plane (within " << ParticlesFlatness
         << " of their spread): a spline through them cannot place the mesh off that plane";
  return reason.str();
}

// The subject's particles, or null after a message when they cannot be used
// with the template's.
vtkSmartPointer<vtkPoints>
ReadSubjectParticles(int subject, const std::string & fileName, vtkIdType templateCount)
{
  std::string                damage;
  vtkSmartPointer<vtkPoints> particles = parseParticleFile(fileName, &damage);
  if (!particles)
  {
    std::cerr << "Error: subject " << subject << " skipped: its particle file \"" << fileName << "\" "
              << (damage.empty() ? "cannot be opened" : damage) << "." << std::endl;
    return nullptr;
  }
  if (particles->GetNumberOfPoints() != templateCount)
  {
    std::cerr << "Error: subject " << subject << " skipped: " << particles->GetNumberOfPoints() << " particles in \""
              << fileName << "\", the template has " << templateCount << "." << std::endl;
    return nullptr;
  }
  if (!ParticlesSpanThreeDimensions(particles))
  {
    std::cerr << "Error: subject " << subject << " skipped: the " << FlatParticlesReason(particles, fileName) << "."
              << std::endl;
    return nullptr;
  }
  return particles;
}

// The template's particles, or null after a message when there are none to
// warp with.
vtkSmartPointer<vtkPoints>
ReadTemplateParticles(const std::string & fileName)
{
  std::string                damage;
  vtkSmartPointer<vtkPoints> particles = parseParticleFile(fileName, &damage);
  if (!damage.empty())
  {
    std::cerr << "Error: the template's particle file \"" << fileName << "\" " << damage
              << "; no subject can be warped." << std::endl;
    return nullptr;
  }
  if (!particles || particles->GetNumberOfPoints() == 0)
  {
    std::cerr << "Error: the template's particle file \"" << fileName
              << "\" holds no particles; no subject can be warped." << std::endl;
    return nullptr;
  }
  if (!ParticlesSpanThreeDimensions(particles))
  {
    std::cerr << "Error: the template's " << FlatParticlesReason(particles, fileName) << "; no subject can be warped."
              << std::endl;
    return nullptr;
  }
  return particles;
}

int
Run(const ModuleCommandLine & commandLine)
{
  const std::string parameterFileName = commandLine.GetString("parameterFileName");
  const int         templateID = commandLine.GetInteger("templateID");
  const bool        projectToSurface = commandLine.GetBoolean("projectToSurface");
  const bool        saveTPSFiles = commandLine.GetBoolean("saveTPSFiles");
  // Accepted for the host application; no output name uses it.
  std::string outputDirectory = commandLine.GetString("outputDirectory");
  if (!outputDirectory.empty() && outputDirectory.back() != '/')
    outputDirectory += '/';

  if (!ChangeToWorkingDirectory(commandLine.GetString("workingDirectory")))
    return 1;
  std::cout << parameterFileName << std::endl;
  std::cout << templateID << std::endl;

  ResultList list;
  const int  n = parseParameterFile(parameterFileName,
                                   saveTPSFiles,
                                   list.particleFileNames,
                                   list.meshFileNames,
                                   list.meshOutputNames,
                                   list.tpsOutputNames);
  if (n < 1)
    return 1;
  if (templateID < 0 || templateID >= n)
  {
    std::cerr << "Error: --templateID " << templateID << " names none of the " << n << " shapes (0 to " << n - 1 << ")."
              << std::endl;
    return 1;
  }
  const auto t = static_cast<std::size_t>(templateID);
  if (!GetRunFiles(parameterFileName,
                   templateID,
                   list.particleFileNames,
                   list.meshFileNames,
                   list.meshOutputNames,
                   list.tpsOutputNames)
         .Check())
    return 1;

  const vtkSmartPointer<vtkPolyData> templateMesh = ReadTemplateMesh(list.meshFileNames[t]);
  if (!templateMesh)
    return 1;
  const vtkSmartPointer<vtkPoints> templateParticles = ReadTemplateParticles(list.particleFileNames[t]);
  if (!templateParticles)
    return 1;

  bool allDone = true;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
  {
    const vtkSmartPointer<vtkPoints> subjectParticles =
      ReadSubjectParticles(static_cast<int>(i), list.particleFileNames[i], templateParticles->GetNumberOfPoints());
    if (!subjectParticles)
    {
      allDone = false;
      continue;
    }
    allDone = ComputeMeshFromParticles(subjectParticles,
                                       templateParticles,
                                       templateMesh,
                                       list.meshFileNames[i],
                                       list.meshOutputNames[i],
                                       list.tpsOutputNames[i],
                                       projectToSurface,
                                       saveTPSFiles) &&
              allDone;
  }
  return allDone ? 0 : 1;
}
} // namespace

int
main(int argc, char * argv[])
{
  ModuleCommandLine commandLine(GetXMLModuleDescription());
  const int         status = commandLine.Parse(argc, argv);
  if (status != ModuleCommandLine::Continue)
    return status;
  UseClassicVtkErrors();

  // A large particle count or mesh can exhaust memory inside the library
  // filters; end with a message and a status rather than an abort.
  try
  {
    return Run(commandLine);
  }
  catch (const std::bad_alloc & exception)
  {
    std::cerr << "Out of memory: " << exception.what() << std::endl;
    return 1;
  }
}
