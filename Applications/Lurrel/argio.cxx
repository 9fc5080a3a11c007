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
  charp             copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

} // namespace

int
ipExistsArgument(const char * const * argv, const char * keystr)
{
  for (int i = 1; argv[i] != nullptr; ++i)
  {
    if (std::strstr(argv[i], keystr) != nullptr)
    {
      return 1;
    }
  }
  return 0;
}

charp
ipTryGetStringArgument(const char * const * argv, const char * keystr, const char * defval, bool * missing)
{
  *missing = false;
  charp defaultCopy = CopyOf(defval);
  for (int i = 1; argv[i] != nullptr; ++i)
  {
    if (std::strstr(argv[i], keystr) != nullptr)
    {
      delete[] defaultCopy;
      if (argv[i + 1] == nullptr)
      {
        // The user's text is an argument of the format, never the format.
        std::fprintf(stderr, "Error: ipGetArgument: argument value of option \"%s\" is missing!\n", argv[i]);
        *missing = true;
        return nullptr;
      }
      return CopyOf(argv[i + 1]);
    }
  }
  return defaultCopy;
}

charp
ipGetStringArgument(const char * const * argv, const char * keystr, const char * defval)
{
  bool  missing = false;
  charp value = ipTryGetStringArgument(argv, keystr, defval, &missing);
  if (missing)
  {
    std::exit(-1);
  }
  return value;
}
