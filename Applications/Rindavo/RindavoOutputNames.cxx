#include "RindavoOutputNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string
ReplaceExtension(const std::string & name, const std::string & replacement)
{
  const std::size_t slash = name.rfind('/');
  const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < fileStart)
  {
    return name + replacement;
  }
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

bool
IsSameFile(const std::string & a, const std::string & b)
{
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec))
  {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec)
    {
      return same;
    }
  }
  // A file that does not exist yet: its folder's links resolved, then "."
  // and ".." taken out.
  const auto resolve = [](const std::string & name)
  {
    std::error_code resolveError;
    fs::path        path = fs::weakly_canonical(name, resolveError);
    if (resolveError)
    {
      path = fs::absolute(name, resolveError);
    }
    return path.lexically_normal();
  };
  return resolve(a) == resolve(b);
}
