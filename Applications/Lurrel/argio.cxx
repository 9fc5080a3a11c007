/*
 * Finds options by substring over the whole argument list: each lookup rescans from the first
 * argument after the program name through FindArgument, so only the first match of a key ever
 * counts. The getters return new[] copies of the following argument, and ipGetStringArgument adds
 * to ipTryGetStringArgument only the exit on a missing value.
 */
#include "argio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

charp
CopyOf(const char * text)
{
  if (!text)
  {
    return nullptr;
  }
  const std::size_t length = std::strlen(text);
  // One extra byte so the copy keeps the terminating null; the caller frees it with delete[].
  charp             copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

} // namespace

namespace
{
// The index of the first argument after the program name that contains
// keystr, or 0.
int
FindArgument(const char * const * argv, const char * keystr)
{
  for (int i = 1; argv[i] != nullptr; ++i)
  {
    if (std::strstr(argv[i], keystr) != nullptr)
    {
      return i;
    }
  }
  return 0;
}
} // namespace

const char *
ipFindStringArgument(const char * const * argv, const char * keystr)
{
  const int i = FindArgument(argv, keystr);
  // argv[i + 1] exists even for the last argument, since argv ends with a null entry; that entry
  // is returned.
  return i > 0 ? argv[i + 1] : nullptr;
}

charp
ipTryGetStringArgument(const char * const * argv, const char * keystr, const char * defval, bool * missing)
{
  *missing = false;
  const int i = FindArgument(argv, keystr);
  if (i == 0)
  {
    return CopyOf(defval);
  }
  if (argv[i + 1] == nullptr)
  {
    // The user's text is an argument of the format, never the format.
    std::fprintf(stderr, "Error: ipGetArgument: argument value of option \"%s\" is missing!\n", argv[i]);
    *missing = true;
    return nullptr;
  }
  return CopyOf(argv[i + 1]);
}

int
ipExistsArgument(const char * const * argv, const char * keystr)
{
  return FindArgument(argv, keystr) > 0 ? 1 : 0;
}

charp
ipGetStringArgument(const char * const * argv, const char * keystr, const char * defval)
{
  bool  missing = false;
  charp value = ipTryGetStringArgument(argv, keystr, defval, &missing);
  if (missing)
  {
    // exit(-1) reaches the shell as status 255.
    std::exit(-1);
  }
  return value;
}
