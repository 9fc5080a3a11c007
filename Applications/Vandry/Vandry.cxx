// Vandry: cleans a white-matter binary map. Keeps the largest face-connected
// component, smooths it by one voting pass, enforces face connectivity and
// fills its inside, then writes it compressed; each step can be switched off.
#include "Computation.h"
#include "FileClash.h"
#include "MaskOperations.h"
#include "ModuleCommandLine.h"

#include <iostream>
#include <new>

namespace
{
int
Run(const ModuleCommandLine & commandLine)
{
  Computation     computation(commandLine.GetString("InputImage"), commandLine.GetString("OutputImage"));
  suite::RunFiles files;
  const int       input = files.AddInputImage(commandLine.GetString("InputImage"), "input image");
  files.AddOutputImage(
    commandLine.GetString("OutputImage"), "output image", true, MaskOperations::CanWriteOutputImage, input);
  if (!files.Check())
    return 1;
  if (!computation.ReadImage() || !computation.CheckOutputFormat())
    return 1;
  if (!commandLine.GetBoolean("NoLC") && !computation.LargestComponent())
    return 1;
  if (!commandLine.GetBoolean("NoSmoothing") && !computation.Smoothing())
    return 1;
  if (!commandLine.GetBoolean("NoConnEnforcement") && !computation.ConnectivityEnforcement())
    return 1;
  if (!commandLine.GetBoolean("NoInsideFilling") && !computation.InsideFilling())
    return 1;
  if (!computation.WriteImage())
    return 1;
  return 0;
}
} // namespace

int
main(int argc, char * argv[])
{
  ModuleCommandLine commandLine(GetXMLModuleDescription());
  const int         status = commandLine.Parse(argc, argv);
  if (status != ModuleCommandLine::Continue)
    return status;

  // The library filters let std::bad_alloc through on a large image; end
  // with a message and a status rather than an abort.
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
