/*
 * Starts a program with fork and execv, with standard input from /dev/null and standard output and
 * error sent through two pipes. It reads both pipes with poll until each reaches end of file, then
 * reaps the child for its status. RunOptions are applied in the child between fork and execv, and
 * the optional whileRunning callback runs on its own thread in the parent. The remaining functions
 * are small file and temporary-folder helpers for the tests.
 */
#include "RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fixtures
{
RunResult
RunProgram(const std::vector<std::string> & args)
{
  // A default RunOptions sets no file-size limit, keeps the caller's umask and starts no watcher
  // thread.
  return RunProgram(args, RunOptions());
}

std::string
Report(const RunResult & r)
{
  return "status " + std::to_string(r.status) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

bool
HasEnded(pid_t pid)
{
  siginfo_t info = {};
  // WNOWAIT leaves the child waitable, so RunProgram's own waitpid can still reap it later. With
  // WNOHANG, waitid returns 0 and leaves si_pid at 0 while the child still runs, which is why
  // si_pid is checked as well.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

RunResult
RunProgram(const std::vector<std::string> & args, const RunOptions & options)
{
  int outPipe[2], errPipe[2];
  if (args.empty() || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    throw std::runtime_error("RunProgram: cannot set up the child");
  // The pointers point into the strings of args, which outlive the execv call. execv needs the
  // array to end with a null pointer.
  std::vector<char *> argv;
  for (const auto & a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // One fork at a time: ITK's thread pool stops its threads in a fork
  // handler, and two threads forking at once abort in it.
  static std::mutex forking;
  pid_t             pid = -1;
  {
    const std::lock_guard<std::mutex> lock(forking);
    pid = fork();
  }
  if (pid < 0)
    throw std::runtime_error("RunProgram: fork failed");
  if (pid == 0)
  {
    // A program that reads its input gets end of file at once instead of waiting on the caller's
    // terminal.
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child closes the read ends it inherited, and the parent closes the write ends at 770. If
    // any write end stayed open, the parent would never see end of file and the read loop would
    // not end.
    close(outPipe[0]);
    close(errPipe[0]);
    if (options.fileSizeLimit >= 0)
    {
      // SIG_IGN makes a write past the limit fail with EFBIG instead of killing the child. SIG_DFL
      // lets SIGXFSZ end it, which then shows as status 128 plus that signal.
      signal(SIGXFSZ, options.keepFileSizeSignal ? SIG_DFL : SIG_IGN);
      const struct rlimit limit = { static_cast<rlim_t>(options.fileSizeLimit),
                                    static_cast<rlim_t>(options.fileSizeLimit) };
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.umask >= 0)
      umask(static_cast<mode_t>(options.umask));
    execv(argv[0], argv.data());
    // If execv fails, the status is 127. _exit skips the atexit handlers and stream flushes copied
    // from the parent.
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  std::thread watcher;
  // The watcher starts only after fork has given it a pid. It is joined at 804, after both pipes
  // have closed.
  if (options.whileRunning)
    watcher = std::thread(options.whileRunning, pid);

  RunResult     result;
  struct pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
  std::string * sinks[2] = { &result.out, &result.err };
  int           openPipes = 2;
  char          buffer[65536];
  // Both pipes are drained together, so a child that fills one pipe is not blocked while the
  // parent waits on the other.
  while (openPipes > 0)
  {
    if (poll(fds, 2, -1) < 0)
    {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int f = 0; f < 2; ++f)
    {
      // POLLHUP and POLLERR are handled too, so a closed pipe is still read once. A read that
      // returns 0 (end of file) or -1 then closes that pipe and lowers openPipes.
      if (fds[f].fd < 0 || !(fds[f].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      const ssize_t got = read(fds[f].fd, buffer, sizeof(buffer));
      if (got > 0)
        sinks[f]->append(buffer, size_t(got));
      else
      {
        close(fds[f].fd);
        fds[f].fd = -1;
        --openPipes;
      }
    }
  }
  if (watcher.joinable())
    watcher.join();
  int status = 0;
  // waitpid is retried when a signal interrupts it. Without reaping, the child would stay a zombie
  // and its status would be lost.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

std::string
MakeTemporaryDirectory(const std::string & prefix)
{
  const char * base = std::getenv("TMPDIR");
  // TMPDIR is used only when it is set and not empty. mkdtemp replaces the six X characters and
  // creates the folder with mode 0700.
  std::string  pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp rewrites its argument in place, so it needs a writable buffer that ends in a null
  // character.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    throw std::runtime_error("MakeTemporaryDirectory: mkdtemp failed for " + pattern);
  return name.data();
}

std::string
TemporaryPath(const std::string & prefix, const std::string & name)
{
  // One folder per prefix for the whole process. Later calls with the same prefix return paths
  // inside the folder made by the first call.
  static std::map<std::string, std::string> folders;
  auto                                     found = folders.find(prefix);
  if (found == folders.end())
    found = folders.emplace(prefix, MakeTemporaryDirectory(prefix)).first;
  return found->second + "/" + name;
}

bool
FileExists(const std::string & path)
{
  struct stat info;
  // stat also succeeds for directories, so the function answers true for a folder as well as a
  // file.
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string>
FolderEntries(const std::string & folder)
{
  std::vector<std::string> entries;
  if (DIR * directory = opendir(folder.c_str()))
  {
    while (const dirent * entry = readdir(directory))
    {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        entries.push_back(name);
    }
    closedir(directory);
  }
  // readdir returns names in no guaranteed order, so they are sorted to give stable comparisons.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string
ReadFile(const std::string & path)
{
  std::ifstream      in(path, std::ios::binary);
  std::ostringstream contents;
  // A missing or unreadable file yields an empty string here, not an exception.
  contents << in.rdbuf();
  return contents.str();
}

std::string
WriteFile(const std::string & path, const std::string & contents)
{
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}
} // namespace fixtures
