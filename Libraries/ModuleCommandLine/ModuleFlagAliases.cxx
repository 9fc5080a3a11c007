/*
 * Rewrites each command-line argument before parsing. A two-character "-x" goes through the short
 * alias maps, a longer "--name" through the long ones, and a longer "-xyz" is rewritten character
 * by character as a group of short flags. For each flag the current alias map is looked up before
 * the deprecated one, and a deprecated match prints a notice on `out` but is still rewritten.
 * Arguments that do not begin with a dash, and "-" alone, pass through unchanged.
 */
#include "ModuleFlagAliases.h"

namespace
{
const std::string *
Find(const std::map<std::string, std::string> & map, const std::string & key)
{
  const auto found = map.find(key);
  // The pointer refers into the map and stays valid only while the map is alive and unchanged.
  return found == map.end() ? nullptr : &found->second;
}

std::string
RewriteShortFlag(const std::string & argument, const ModuleFlagAliases & aliases, std::ostream & out)
{
  const std::string flag = argument.substr(1);
  // When a key is in both maps, the current alias wins and no deprecation notice is printed.
  if (const std::string * mapped = Find(aliases.flagAliasMap, flag))
  {
    return "-" + *mapped;
  }
  if (const std::string * mapped = Find(aliases.deprecatedFlagAliasMap, flag))
  {
    out << "Flag \"" << argument << "\" is deprecated. Please use flag \"-" << *mapped << "\" instead. "
        << std::endl;
    return "-" + *mapped;
  }
  return argument;
}

std::string
RewriteLongFlag(const std::string & argument, const ModuleFlagAliases & aliases, std::ostream & out)
{
  const std::string flag = argument.substr(2);
  if (const std::string * mapped = Find(aliases.longFlagAliasMap, flag))
  {
    return "--" + *mapped;
  }
  if (const std::string * mapped = Find(aliases.deprecatedLongFlagAliasMap, flag))
  {
    out << "Long flag \"" << argument << "\" is deprecated. Please use long flag \"--" << *mapped
        << "\" instead. " << std::endl;
    return "--" + *mapped;
  }
  return argument;
}

std::string
RewriteShortFlagGroup(const std::string & argument, const ModuleFlagAliases & aliases, std::ostream & out)
{
  // Each character is mapped on its own, and a mapped value is appended whole. With a→"xy", "-ab"
  // becomes "-xyb".
  std::string result = "-";
  for (std::string::size_type i = 1; i < argument.size(); ++i)
  {
    const std::string flag(1, argument[i]);
    if (const std::string * mapped = Find(aliases.flagAliasMap, flag))
    {
      result += *mapped;
    }
    else if (const std::string * mapped = Find(aliases.deprecatedFlagAliasMap, flag))
    {
      out << "Flag \"-" << flag << "\" is deprecated. Please use flag \"-" << *mapped << "\" instead. "
          << std::endl;
      result += *mapped;
    }
    else
    {
      result += flag;
    }
  }
  return result;
}
} // namespace

std::vector<std::string>
RewriteFlagAliases(int argc, const char * const argv[], const ModuleFlagAliases & aliases, std::ostream & out)
{
  std::vector<std::string> rewritten;
  // A negative argc reserves nothing, and the loop below then adds nothing.
  rewritten.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i)
  {
    const std::string argument = argv[i];
    // The order of these tests matters. "--" alone has size 2, so it takes the short branch and is
    // looked up as the flag "-". A "--x…" longer than 2 is caught by the long test before the
    // group test, which would also match it.
    if (argument.size() == 2 && argument[0] == '-')
    {
      rewritten.push_back(RewriteShortFlag(argument, aliases, out));
    }
    else if (argument.size() > 2 && argument[0] == '-' && argument[1] == '-')
    {
      rewritten.push_back(RewriteLongFlag(argument, aliases, out));
    }
    else if (argument.size() > 2 && argument[0] == '-')
    {
      rewritten.push_back(RewriteShortFlagGroup(argument, aliases, out));
    }
    else
    {
      rewritten.push_back(argument);
    }
  }
  return rewritten;
}
