// Rewriting of flag aliases and deprecated flags before parsing.
//
// Internal to the ModuleCommandLine library; the tests use it too.
#ifndef ModuleFlagAliases_h
#define ModuleFlagAliases_h

#include <map>
#include <ostream>
#include <string>
#include <vector>

// Keys and values are flags without their dashes: one character for the
// short flags, the option name for the long ones.
struct ModuleFlagAliases
{
  std::map<std::string, std::string> flagAliasMap;
  std::map<std::string, std::string> deprecatedFlagAliasMap;
  std::map<std::string, std::string> longFlagAliasMap;
  std::map<std::string, std::string> deprecatedLongFlagAliasMap;
};

// Returns argv[0..argc) with every alias replaced by its true flag; the use
// of a deprecated flag is reported on `out`. With empty maps the arguments
// come back unchanged and nothing is printed.
std::vector<std::string>
RewriteFlagAliases(int argc, const char * const argv[], const ModuleFlagAliases & aliases, std::ostream & out);

#endif
