// Runs a built program as a user would and captures what it prints.
#ifndef RunProgram_h
#define RunProgram_h

#include <functional>
#include <string>
#include <sys/types.h>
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

// How RunProgram sets up the child, beyond the defaults.
struct RunOptions
{
  // A file-size limit (RLIMIT_FSIZE, bytes) with SIGXFSZ ignored, so that a
  // write past it fails as on a full disk instead of killing the program.
  long long fileSizeLimit = -1;
  // Leaves SIGXFSZ at its default action under the limit, as a shell's
  // "ulimit -f" or a batch scheduler does.
  bool keepFileSizeSignal = false;
  // The child's umask; -1 keeps the caller's.
  int umask = -1;
  // Called on a thread of its own while the child runs, with its process id
  // (to watch its files or send it a signal); RunProgram returns after both
  // the child and this have ended.
  std::function<void(pid_t)> whileRunning;
};

RunResult
RunProgram(const std::vector<std::string> & argv, const RunOptions & options);

// A run's status, standard output and standard error, for a failed
// assertion's message.
std::string
Report(const RunResult & r);

// Whether the child `pid` has ended, without reaping it.
bool
HasEnded(pid_t pid);

// A fresh, empty directory under the test's temporary area; removed by the
// caller if wanted (tests usually leave it for inspection).
std::string
MakeTemporaryDirectory(const std::string & prefix);

// `name` inside a temporary directory made once per process for `prefix`.
std::string
TemporaryPath(const std::string & prefix, const std::string & name);

bool
FileExists(const std::string & path);
// The names in a folder, hidden ones included ("." and ".." left out), sorted.
std::vector<std::string>
FolderEntries(const std::string & folder);
std::string
ReadFile(const std::string & path);
// Writes `contents` byte for byte; returns the path.
std::string
WriteFile(const std::string & path, const std::string & contents);
} // namespace fixtures

#endif
