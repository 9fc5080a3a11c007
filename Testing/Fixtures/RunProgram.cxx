#include "RunProgram.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures
{
RunResult
RunProgram(const std::vector<std::string> & args)
{
  int outPipe[2], errPipe[2];
  if (args.empty() || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    throw std::runtime_error("RunProgram: cannot set up the child");
  std::vector<char *> argv;
  for (const auto & a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("RunProgram: fork failed");
  if (pid == 0)
  {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);

  RunResult     result;
  struct pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
  std::string * sinks[2] = { &result.out, &result.err };
  int           openPipes = 2;
  char          buffer[65536];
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
  int status = 0;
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
  std::string  pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    throw std::runtime_error("MakeTemporaryDirectory: mkdtemp failed for " + pattern);
  return name.data();
}

std::string
TemporaryPath(const std::string & prefix, const std::string & name)
{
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
  return stat(path.c_str(), &info) == 0;
}

std::string
ReadFile(const std::string & path)
{
  std::ifstream      in(path, std::ios::binary);
  std::ostringstream contents;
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
