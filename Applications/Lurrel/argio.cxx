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
ipGetStringArgument(const char * const * argv, const char * keystr, const char * defval)
{
  charp defaultCopy = CopyOf(defval);
  for (int i = 1; argv[i] != nullptr; ++i)
  {
    if (std::strstr(argv[i], keystr) != nullptr)
    {
      if (argv[i + 1] == nullptr)
      {
        // The user's text is an argument of the format, never the format.
        std::fprintf(stderr, "Error: ipGetArgument: argument value of option \"%s\" is missing!\n", argv[i]);
        std::exit(-1);
      }
      delete[] defaultCopy;
      return CopyOf(argv[i + 1]);
    }
  }
  return defaultCopy;
}
