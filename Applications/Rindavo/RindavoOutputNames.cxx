/*
 * Derives output names by replacing the extension in the file part of a path.
 */
#include "RindavoOutputNames.h"

#include <algorithm>

std::string
ReplaceExtension(const std::string & name, const std::string & replacement)
{
  const std::size_t slash = name.rfind('/');
  const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // A dot in a directory, as in "run.1/thick", does not count, so the replacement is appended.
  if (dot == std::string::npos || dot < fileStart)
  {
    return name + replacement;
  }
  // At most the dot and four characters are cut: "labels.mha" has its dot at 6 and rest = min(10,
  // 11) = 10, so nothing is kept after the replacement.
  const std::size_t rest = std::min(name.size(), dot + 5);
  return name.substr(0, dot) + replacement + name.substr(rest);
}

std::string
GetSurfaceFileName(const std::string & labelImageName)
{
  return ReplaceExtension(labelImageName, ".vtk");
}

std::string
GetSmoothFileName(const std::string & thicknessImageName)
{
  return ReplaceExtension(thicknessImageName, "_smooth.nrrd");
}

std::string
GetAttributeFileName(const std::string & thicknessImageName)
{
  return ReplaceExtension(thicknessImageName, "_attr.txt");
}
