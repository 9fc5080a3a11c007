// Which file a name leads to, so that a tool can refuse an output that would
// replace one of its inputs or another of its outputs.
#ifndef FileIdentity_h
#define FileIdentity_h

#include <string>

/** The file a name leads to, relative to the working directory. A file that
 * exists is known by its device and inode, so that links, "." and "..", and
 * hard links are seen through; one that does not exist yet by its absolute
 * path, the links of its existing folders resolved and "." and ".." taken
 * out. */
struct FileIdentity
{
  bool               exists = false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  std::string        path;

  bool
  operator==(const FileIdentity & other) const;
  bool
  operator!=(const FileIdentity & other) const
  {
    return !(*this == other);
  }
  bool
  operator<(const FileIdentity & other) const;
};

FileIdentity
GetFileIdentity(const std::string & name);

/** Whether two names lead to one file (see FileIdentity). */
bool
IsSameFile(const std::string & a, const std::string & b);

#endif
