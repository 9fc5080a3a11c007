// Bolvane: inflates a cortical surface mesh into a partially flattened cortex.
#include "ComputeInflation.h"
#include "MeshText.h"
#include "ModuleCommandLine.h"

#include <iostream>
#include <string>

namespace
{
// Another extension would read nothing and write an empty file: refused
// before any work.
bool
CheckMeshName(const std::string & role, const std::string & name)
{
  if (GetMeshTextLayout(name) == MeshTextLayout::Unknown)
  {
    std::cerr << "Error: the " << role << " mesh \"" << name << "\" must end in \".meta\" or \".vtk\"." << std::endl;
    return false;
  }
  return true;
}

// A limit below 1 is never reached: the loop could run forever.
bool
CheckIterationLimit(int maxIterations)
{
  if (maxIterations < 1)
  {
    std::cerr << "Error: --maxIteration must be at least 1, not " << maxIterations << "." << std::endl;
    return false;
  }
  return true;
}
} // namespace

int
main(int argc, char * argv[])
{
  ModuleCommandLine commandLine(GetXMLModuleDescription());
  const int         status = commandLine.Parse(argc, argv);
  // Any status other than Continue ends the run, with that status as the exit code.
  if (status != ModuleCommandLine::Continue)
  {
    return status;
  }
  const std::string inputMesh = commandLine.GetString("InputMesh");
  const std::string outputMesh = commandLine.GetString("OutputMesh");
  const std::string curvatureFile = commandLine.GetString("CurvatureFile");
  const int         maxIterations = commandLine.GetInteger("MaxIterations");

  // The checks short-circuit, so only the first failing one reports, and all of them run before
  // any file is read or written.
  if (!CheckMeshName("input", inputMesh) || !CheckMeshName("output", outputMesh) || !CheckIterationLimit(maxIterations))
  {
    return 1;
  }

  // The constructor only stores the settings; the mesh is read later by ReadMesh.
  ComputeInflation inflation(inputMesh,
                             outputMesh,
                             commandLine.GetFloat("Smooth"),
                             commandLine.GetFloat("MeanCurvature"),
                             maxIterations,
                             commandLine.GetInteger("MaxIterationsBeforeFixing"),
                             commandLine.GetFloat("MaxCurvature"),
                             commandLine.GetBoolean("IsIntermediateMesh"),
                             commandLine.GetInteger("IntermediateMeshIteration"));
  // Each step reports its own error, and the order matters: the outputs are checked before the
  // mesh is read, and the mesh must be read before it is inflated and written.
  if (!inflation.CheckOutputFiles(curvatureFile) || !inflation.ReadMesh() || !inflation.InflateMesh() ||
      !inflation.WriteMesh(outputMesh))
  {
    return 1;
  }
  // An empty name means no curvature file is written.
  if (!curvatureFile.empty() && !inflation.WriteCurvatureAttributeFile(curvatureFile))
  {
    return 1;
  }
  // Files written so far sit under temporary names. Only here, after every write has succeeded,
  // are they moved to their own names, so a failed run leaves none of them.
  if (!inflation.PutOutputsInPlace())
  {
    return 1;
  }
  return 0;
}
