// Tiskel: post-processes a tissue segmentation label map into a label map
// with white matter 1, grey matter 2 and CSF 3, steered by three mask images
// on its grid (absolute white matter, grey matter taken from the white
// matter, exclusion); optionally writes each tissue as a binary map.
#include "Computation.h"
#include "FileClash.h"
#include "MaskOperations.h"
#include "ModuleCommandLine.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <new>

namespace
{
// The label map is read as unsigned 16-bit voxels: a label beyond that range
// would be compared by its low 16 bits (65537 as 1, -1 as 65535), so it is
// refused before any image is read.
bool
CheckLabelsFitTheLabelMap(const ModuleCommandLine & commandLine)
{
  const struct
  {
    const char * parameter;
    const char * option;
  } labels[] = { { "WMLabel", "--WMLabel" }, { "GMLabel", "--GMLabel" }, { "CSFLabel", "--CSFLabel" } };
  for (const auto & label : labels)
  {
    const int value = commandLine.GetInteger(label.parameter);
    if (value < 0 || value > std::numeric_limits<Computation::ImagePixelType>::max())
    {
      std::cerr << "Error: " << label.option << " must be a label the 16-bit label map can hold, 0 to "
                << std::numeric_limits<Computation::ImagePixelType>::max() << ", not " << value
                << "; nothing is written." << std::endl;
      return false;
    }
  }
  return true;
}

int
Run(const ModuleCommandLine & commandLine)
{
  if (!CheckLabelsFitTheLabelMap(commandLine))
    return 1;
  Computation computation;
  computation.SetInputLabel(commandLine.GetString("InputLabel"));
  computation.SetOutputLabel(commandLine.GetString("OutputLabel"));
  computation.SetAbsoluteWMMaskImage(commandLine.GetString("AbsoluteWMMaskImage"));
  computation.SetRemoveGMMaskImage(commandLine.GetString("RemoveGMMaskImage"));
  computation.SetExclusionMaskImage(commandLine.GetString("ExclusionMaskImage"));
  computation.SetWMLabel(static_cast<std::uint32_t>(commandLine.GetInteger("WMLabel")));
  computation.SetGMLabel(static_cast<std::uint32_t>(commandLine.GetInteger("GMLabel")));
  computation.SetCSFLabel(static_cast<std::uint32_t>(commandLine.GetInteger("CSFLabel")));
  computation.SetOutputWM(commandLine.GetString("OutputWM"));
  computation.SetOutputGM(commandLine.GetString("OutputGM"));
  computation.SetOutputCSF(commandLine.GetString("OutputCSF"));
  computation.SetDilationOn(!commandLine.GetBoolean("NoDilation"));
  computation.SetDebugOn(commandLine.GetBoolean("Debug"));

  // Every image is written compressed.
  const auto      canWrite = MaskOperations::CanWriteOutputImage;
  suite::RunFiles files;
  const int       input = files.AddInputImage(commandLine.GetString("InputLabel"), "input label map");
  files.AddInputImage(commandLine.GetString("AbsoluteWMMaskImage"), "mask", " (--AbsoluteWMMaskImage)");
  files.AddInputImage(commandLine.GetString("RemoveGMMaskImage"), "mask", " (--RemoveGMMaskImage)");
  files.AddInputImage(commandLine.GetString("ExclusionMaskImage"), "mask", " (--ExclusionMaskImage)");
  files.AddOutputImage(commandLine.GetString("OutputLabel"), "output label map", true, canWrite, input);
  files.AddOutputImage(commandLine.GetString("OutputWM"), "white-matter map", true, canWrite, -1, " (--outputWM)");
  files.AddOutputImage(commandLine.GetString("OutputGM"), "grey-matter map", true, canWrite, -1, " (--outputGM)");
  files.AddOutputImage(commandLine.GetString("OutputCSF"), "CSF map", true, canWrite, -1, " (--outputCSF)");
  if (!files.Check())
    return 1;
  if (!computation.ReadInputImages())
    return 1;
  if (!computation.Compute())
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
