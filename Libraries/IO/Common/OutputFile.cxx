#include "OutputFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite
{
namespace
{
// --- Removal on SIGINT, SIGTERM and SIGHUP --------------------------------------
//
// The names of the files being written stand in a fixed table of atomic
// pointers, so that the handler reads them without locks or allocation. Each
// pointer is the text of a std::string that its OutputFile keeps unchanged
// while it is listed.

constexpr int             PendingSlots = 64;
std::atomic<const char *> g_Pending[PendingSlots];
constexpr int             WatchedSignals[] = { SIGINT, SIGTERM, SIGHUP };
static_assert(std::atomic<const char *>::is_always_lock_free, "the signal handler needs lock-free slots");

extern "C" void
RemovePendingOutputs(int signalNumber)
{
  const int savedErrno = errno;
  for (std::atomic<const char *> & slot : g_Pending)
  {
    const char * name = slot.load();
    if (name)
    {
      ::unlink(name);
    }
  }
  // Ends the program by the signal itself, as without this handler: the
  // signal stays blocked until the handler returns, then takes its default
  // action.
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signalNumber, &defaultAction, nullptr);
  ::raise(signalNumber);
  errno = savedErrno;
}

void
InstallSignalHandlers()
{
  static std::once_flag installed;
  std::call_once(installed,
                 []
                 {
                   // A write past a file-size limit (ulimit -f, as batch schedulers set)
                   // then fails as on a full disk, and takes the failed-write path, instead
                   // of killing the program by SIGXFSZ with its temporary file left behind.
                   ::signal(SIGXFSZ, SIG_IGN);
                   struct sigaction action = {};
                   action.sa_handler = RemovePendingOutputs;
                   sigemptyset(&action.sa_mask);
                   for (int signalNumber : WatchedSignals)
                   {
                     sigaddset(&action.sa_mask, signalNumber);
                   }
                   for (int signalNumber : WatchedSignals)
                   {
                     // A signal the program was started to ignore (nohup) stays ignored.
                     struct sigaction current = {};
                     if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                     {
                       ::sigaction(signalNumber, &action, nullptr);
                     }
                   }
                 });
}

int
ListPending(const char * name)
{
  InstallSignalHandlers();
  for (int slot = 0; slot < PendingSlots; ++slot)
  {
    const char * empty = nullptr;
    if (g_Pending[slot].compare_exchange_strong(empty, name))
    {
      return slot;
    }
  }
  return -1; // more files at once than the table holds: this one is not removed
}

// --- Names -----------------------------------------------------------------------

std::string
Lower(std::string text)
{
  for (char & c : text)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

bool
EndsWith(const std::string & text, const std::string & suffix)
{
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The extension a library choosing a format by the name looks at: from the
// last '.' of the file part, or from the one before it when the last is
// ".gz". A leading '.' (a hidden file) starts no extension.
std::string
OutputExtension(const std::string & base)
{
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0)
  {
    return std::string();
  }
  if (Lower(base.substr(dot)) == ".gz")
  {
    const std::size_t before = base.rfind('.', dot - 1);
    if (before != std::string::npos && before != 0)
    {
      dot = before;
    }
  }
  return base.substr(dot);
}

// Header formats that name a separate data file, and the data files their
// writers make beside "<stem><extension>".
std::vector<std::string>
DataFilesOf(const std::string & fileName, bool & hasDataFile)
{
  static const struct
  {
    const char * header;
    const char * data[4];
  } formats[] = {
    // clang-format off
    { ".mhd", { ".raw", ".zraw", nullptr, nullptr } },
    { ".nhdr", { ".raw", ".raw.gz", nullptr, nullptr } },
    { ".hdr.gz", { ".img", ".img.gz", nullptr, nullptr } },
    { ".img.gz", { ".hdr", ".hdr.gz", nullptr, nullptr } },
    { ".hdr", { ".img", ".img.gz", nullptr, nullptr } },
    { ".img", { ".hdr", ".hdr.gz", nullptr, nullptr } },
    // clang-format on
  };
  const std::string        lower = Lower(fileName);
  std::vector<std::string> dataFiles;
  hasDataFile = false;
  for (const auto & format : formats)
  {
    if (!EndsWith(lower, format.header))
    {
      continue;
    }
    hasDataFile = true;
    const std::string stem = fileName.substr(0, fileName.size() - std::strlen(format.header));
    const bool        upper = fileName.back() != lower.back();
    for (const char * data : format.data)
    {
      if (data)
      {
        std::string extension = data;
        if (upper)
        {
          for (char & c : extension)
          {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          }
        }
        dataFiles.push_back(stem + extension);
      }
    }
    break;
  }
  return dataFiles;
}

std::string
ErrorText(int error)
{
  return std::strerror(error);
}

void
SetReason(std::string * reason, const std::string & text)
{
  if (reason)
  {
    *reason = text;
  }
}

// What the writing of one output needs: which file is finally written, and
// whether it is written in place. Decided the same way for a write and for a
// check before the work.
struct OutputPlan
{
  std::string              target;
  bool                     inPlace = false;
  bool                     removable = false; // in place: a failed write removes the output and its data files
  std::vector<std::string> dataFiles;
  bool                     exists = false;
  bool                     isRegular = false;
  std::string              problem;
};

OutputPlan
PlanOutput(const std::string & fileName)
{
  OutputPlan plan;
  plan.target = fileName;
  if (fileName.empty())
  {
    plan.problem = "an output needs a file name";
    return plan;
  }
  // Writing through a symbolic link writes its target, as a plain write
  // does; a rename onto the link would replace the link.
  struct stat link = {};
  if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
  {
    if (char * resolved = ::realpath(fileName.c_str(), nullptr))
    {
      plan.target = resolved;
      std::free(resolved);
    }
  }
  struct stat info = {};
  plan.exists = ::stat(plan.target.c_str(), &info) == 0;
  plan.isRegular = plan.exists && S_ISREG(info.st_mode);
  if (plan.exists && S_ISDIR(info.st_mode))
  {
    plan.problem = fileName + " is a folder";
    return plan;
  }
  if (plan.exists && ::faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0)
  {
    plan.problem = fileName + ": " + ErrorText(errno);
    return plan;
  }
  if (plan.exists && !plan.isRegular)
  {
    // A device or a pipe (/dev/null, /dev/stdout): written as it is, never
    // replaced or removed.
    plan.inPlace = true;
    return plan;
  }
  bool hasDataFile = false;
  plan.dataFiles = DataFilesOf(plan.target, hasDataFile);
  if (hasDataFile)
  {
    plan.inPlace = true;
    plan.removable = true;
  }
  return plan;
}

// The temporary file's name for `target`, attempt `attempt`: hidden, in the
// same folder, with the same extension, and within the system's limit on the
// length of a name.
std::string
TemporaryName(const std::string & target, int attempt)
{
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string       base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string       extension = OutputExtension(base);
  std::string       tag = "." + std::to_string(::getpid());
  if (attempt > 0)
  {
    tag += "-" + std::to_string(attempt);
  }
  tag += ".tmp";
  constexpr std::size_t longest = NAME_MAX;
  if (1 + tag.size() + extension.size() > longest)
  {
    extension.clear();
  }
  if (1 + base.size() + tag.size() + extension.size() > longest)
  {
    base.resize(longest - 1 - tag.size() - extension.size());
  }
  return folder + "." + base + tag + extension;
}

// Opens `name` for writing as a plain write would, without creating it; a
// file the check creates is removed again.
bool
CanOpenInPlace(const std::string & name, std::string & problem, const std::string & fileName)
{
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT)
  {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
    {
      ::close(fd);
      ::unlink(name.c_str());
      return true;
    }
  }
  if (fd < 0)
  {
    // A pipe without a reader cannot be opened without blocking; its writer
    // will wait for one as it always did.
    if (errno == ENXIO)
    {
      return true;
    }
    problem = fileName + ": " + ErrorText(errno);
    return false;
  }
  ::close(fd);
  return true;
}

bool
ChangedSince(const std::string & name, const std::timespec & start)
{
  struct stat info = {};
  if (::stat(name.c_str(), &info) != 0)
  {
    return false;
  }
  return info.st_mtim.tv_sec > start.tv_sec ||
         (info.st_mtim.tv_sec == start.tv_sec && info.st_mtim.tv_nsec >= start.tv_nsec);
}
} // namespace

std::vector<std::string>
GetDataFileNames(const std::string & fileName)
{
  bool hasDataFile = false;
  return DataFilesOf(fileName, hasDataFile);
}

std::string
ReplaceAll(std::string text, const std::string & from, const std::string & to)
{
  if (from.empty())
  {
    return text;
  }
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
  {
    text.replace(at, from.size(), to);
  }
  return text;
}

OutputFile::OutputFile(const std::string & fileName)
  : m_FileName(fileName)
{
  InstallSignalHandlers();
  // The coarse clock is the one file times are taken from: a data file
  // written after this moment never carries an earlier time.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &m_Started);
  OutputPlan plan = PlanOutput(fileName);
  m_Target = plan.target;
  m_Problem = plan.problem;
  m_WritingName = m_Target;
  if (!m_Problem.empty())
  {
    m_State = State::Discarded;
    return;
  }
  if (plan.inPlace)
  {
    m_InPlace = true;
    if (plan.removable)
    {
      if (!CanOpenInPlace(m_Target, m_Problem, m_FileName))
      {
        m_State = State::Discarded;
        return;
      }
      m_Removable.push_back(m_Target);
      m_Removable.insert(m_Removable.end(), plan.dataFiles.begin(), plan.dataFiles.end());
      WatchForSignals();
    }
    return;
  }
  ChooseTemporaryFile();
  if (!m_Problem.empty() && plan.isRegular)
  {
    // A folder that takes no new file, around an output that may be written:
    // written in place, as before.
    std::string problem;
    if (CanOpenInPlace(m_Target, problem, m_FileName))
    {
      m_Problem.clear();
      m_InPlace = true;
      m_State = State::Writing;
      m_WritingName = m_Target;
    }
  }
}

void
OutputFile::ChooseTemporaryFile()
{
  for (int attempt = 0; attempt < 1000; ++attempt)
  {
    m_WritingName = TemporaryName(m_Target, attempt);
    // Listed before it exists, so that no moment leaves it behind.
    m_Removable.assign(1, m_WritingName);
    WatchForSignals();
    // O_EXCL and O_NOFOLLOW: never a file or a link that someone else put
    // under this name.
    const int fd = ::open(m_WritingName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int error = errno;
    if (fd >= 0)
    {
      ::close(fd);
      return;
    }
    StopWatching();
    m_Removable.clear();
    if (error == EEXIST || error == EINTR)
    {
      continue;
    }
    m_Problem = "cannot create a file in the folder of " + m_FileName + ": " + ErrorText(error);
    break;
  }
  if (m_Problem.empty())
  {
    m_Problem = "cannot create a file in the folder of " + m_FileName;
  }
  m_State = State::Discarded;
}

OutputFile::~OutputFile()
{
  if (m_State == State::Writing)
  {
    Discard();
  }
}

bool
OutputFile::IsWritable(std::string * reason) const
{
  if (m_Problem.empty())
  {
    return true;
  }
  SetReason(reason, m_Problem);
  return false;
}

bool
OutputFile::HoldsBytes(std::uint64_t bytes, std::string * reason) const
{
  struct stat info = {};
  if (::stat(m_WritingName.c_str(), &info) != 0)
  {
    SetReason(reason, "cannot write " + m_FileName + ": the written file is gone (" + ErrorText(errno) + ")");
    return false;
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) == bytes)
  {
    return true;
  }
  SetReason(reason,
            "cannot write " + m_FileName + ": only " + std::to_string(info.st_size) + " of " + std::to_string(bytes) +
              " bytes reached the file");
  return false;
}

bool
OutputFile::Commit(std::string * reason)
{
  if (m_State != State::Writing)
  {
    SetReason(reason, m_Problem.empty() ? "cannot write " + m_FileName : m_Problem);
    return m_State == State::Committed;
  }
  if (!m_InPlace && ::rename(m_WritingName.c_str(), m_Target.c_str()) != 0)
  {
    SetReason(reason, "cannot write " + m_FileName + ": " + ErrorText(errno));
    Discard();
    return false;
  }
  StopWatching();
  m_State = State::Committed;
  return true;
}

void
OutputFile::Discard()
{
  if (m_State != State::Writing)
  {
    return;
  }
  if (!m_InPlace)
  {
    ::unlink(m_WritingName.c_str());
  }
  else
  {
    // Only what this write changed: an output in place that the writer never
    // reached keeps its contents.
    for (const std::string & name : m_Removable)
    {
      if (ChangedSince(name, m_Started))
      {
        ::unlink(name.c_str());
      }
    }
  }
  StopWatching();
  m_State = State::Discarded;
}

void
OutputFile::WatchForSignals()
{
  StopWatching();
  for (const std::string & name : m_Removable)
  {
    const int slot = ListPending(name.c_str());
    if (slot >= 0)
    {
      m_Slots.push_back(slot);
    }
  }
}

void
OutputFile::StopWatching()
{
  for (int slot : m_Slots)
  {
    g_Pending[slot].store(nullptr);
  }
  m_Slots.clear();
}

bool
CanWriteOutputFile(const std::string & fileName, std::string * reason)
{
  const OutputPlan plan = PlanOutput(fileName);
  std::string      problem = plan.problem;
  if (problem.empty() && plan.inPlace)
  {
    // Devices and pipes need no check beyond their permission.
    if (plan.removable)
    {
      CanOpenInPlace(plan.target, problem, fileName);
    }
  }
  else if (problem.empty())
  {
    // Creates the temporary file as a write would; it goes with `trial`.
    const OutputFile trial(fileName);
    trial.IsWritable(&problem);
  }
  if (problem.empty())
  {
    return true;
  }
  SetReason(reason, problem);
  return false;
}

bool
WriteOutputStream(OutputFile & output, const std::function<void(std::ostream &)> & write, std::string * reason)
{
  if (!output.IsWritable(reason))
  {
    return false;
  }
  std::ofstream stream(output.GetWritingName(), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!stream)
  {
    SetReason(reason, "cannot write " + output.GetFileName() + ": " + ErrorText(errno));
    output.Discard();
    return false;
  }
  write(stream);
  stream.flush();
  // A pipe or a device written in place has no position to check.
  const std::streamoff bytes = stream ? static_cast<std::streamoff>(stream.tellp()) : -1;
  stream.close();
  if (!stream)
  {
    SetReason(reason, "cannot write " + output.GetFileName() + ": the file system refused the data");
    output.Discard();
    return false;
  }
  if (bytes >= 0 && !output.HoldsBytes(static_cast<std::uint64_t>(bytes), reason))
  {
    output.Discard();
    return false;
  }
  return true;
}

bool
WriteOutputFile(const std::string & fileName, const std::function<void(std::ostream &)> & write, std::string * reason)
{
  OutputFile output(fileName);
  return WriteOutputStream(output, write, reason) && output.Commit(reason);
}
} // namespace suite
