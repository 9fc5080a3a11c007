#include "FileIdentity.h"

#include "OutputFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <tuple>

namespace
{
bool
ReadIdentity(const std::string & name, FileIdentity & identity)
{
  struct stat status;
  if (::stat(name.c_str(), &status) != 0)
  {
    return false;
  }
  identity.exists = true;
  identity.device = static_cast<unsigned long long>(status.st_dev);
  identity.inode = static_cast<unsigned long long>(status.st_ino);
  identity.path.clear();
  return true;
}
} // namespace

bool
FileIdentity::operator==(const FileIdentity & other) const
{
  return exists == other.exists && device == other.device && inode == other.inode && path == other.path;
}

bool
FileIdentity::operator<(const FileIdentity & other) const
{
  return std::tie(exists, device, inode, path) < std::tie(other.exists, other.device, other.inode, other.path);
}

FileIdentity
GetFileIdentity(const std::string & name)
{
  namespace fs = std::filesystem;
  FileIdentity identity;
  if (ReadIdentity(name, identity))
  {
    return identity;
  }
  // A link to a file not there yet leads where a write through it goes.
  // Absolute first: the weak canonical form of a relative name whose first
  // part does not exist stays relative.
  std::error_code error;
  fs::path        path = fs::absolute(suite::ResolveOutputTarget(name), error);
  if (!error)
  {
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (!error)
    {
      path = resolved;
    }
  }
  path = path.lexically_normal();
  // "sub/../x.vtk" where no folder "sub" exists cannot be opened as it is
  // spelt, yet names x.vtk.
  if (!ReadIdentity(path.string(), identity))
  {
    identity.path = path.string();
  }
  return identity;
}

bool
IsSameFile(const std::string & a, const std::string & b)
{
  return GetFileIdentity(a) == GetFileIdentity(b);
}
