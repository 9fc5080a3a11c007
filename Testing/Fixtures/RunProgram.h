// Runs a built program as a user would and captures what it prints.
#ifndef RunProgram_h
#define RunProgram_h

#include <string>
#include <vector>

namespace fixtures
{
struct RunResult
{
  int         status = -1; // exit status; 128 + signal number when killed by a signal
  std::string out;         // standard output
  std::string err;         // standard error
};

// argv[0] is the program's path. Standard input is /dev/null. No shell is
// involved, so arguments pass unchanged.
RunResult
RunProgram(const std::vector<std::string> & argv);

// A fresh, empty directory under the test's temporary area; removed by the
// caller if wanted (tests usually leave it for inspection).
std::string
MakeTemporaryDirectory(const std::string & prefix);

// `name` inside a temporary directory made once per process for `prefix`.
std::string
TemporaryPath(const std::string & prefix, const std::string & name);

bool
FileExists(const std::string & path);
std::string
ReadFile(const std::string & path);
// Writes `contents` byte for byte; returns the path.
std::string
WriteFile(const std::string & path, const std::string & contents);
} // namespace fixtures

#endif
