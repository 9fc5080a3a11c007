#include "OutputFile.h"

#include <algorithm>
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
// pointer is the text of a std::string that its owner keeps unchanged while
// it is listed. A file renamed aside for an image written in place stands
// beside its name in g_Aside: the handler puts it back instead of removing
// the name. A lock file held while an image is written in place is marked in
// g_Lock: the handler removes it last, once every file of the image is back.

constexpr int             PendingSlots = 64;
std::atomic<bool>         g_Taken[PendingSlots];
std::atomic<const char *> g_Pending[PendingSlots];
std::atomic<const char *> g_Aside[PendingSlots];
std::atomic<bool>         g_Lock[PendingSlots];
constexpr int             WatchedSignals[] = { SIGINT, SIGTERM, SIGHUP };
static_assert(std::atomic<const char *>::is_always_lock_free, "the signal handler needs lock-free slots");

// While outputs are put in place, a signal waits until they are: stopped in
// the middle, a header would stand beside the earlier data file.
std::atomic<int> g_Committing{ 0 };
std::atomic<int> g_Deferred{ 0 };

extern "C" void
RemovePendingOutputs(int signalNumber)
{
  // Only the main thread, which writes the outputs, puts files back: on a
  // thread of the image library's pool the handler would run while the
  // writer goes on, and the writer could open a file just put back.
  if (::gettid() != ::getpid())
  {
    ::tgkill(::getpid(), ::getpid(), signalNumber);
    return;
  }
  if (g_Committing.load() > 0)
  {
    g_Deferred.store(signalNumber);
    return;
  }
  const int savedErrno = errno;
  for (int slot = 0; slot < PendingSlots; ++slot)
  {
    const char * aside = g_Aside[slot].load();
    const char * name = g_Pending[slot].load();
    if (g_Lock[slot].load())
    {
      continue;
    }
    if (name && aside)
    {
      // The rename replaces a partial new file; where it finds the aside
      // name a second link of the file itself (the moment between the two
      // steps of a move aside), it leaves both, and the extra name goes.
      ::rename(aside, name);
      ::unlink(aside);
    }
    else if (name)
    {
      ::unlink(name);
    }
  }
  // Folders (a private folder of links to the inputs) once their files are
  // gone, and the locks of images written in place once their files are back.
  for (int slot = 0; slot < PendingSlots; ++slot)
  {
    const char * name = g_Pending[slot].load();
    if (name && g_Lock[slot].load())
    {
      ::unlink(name);
    }
    else if (name)
    {
      ::rmdir(name);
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

// Lists `name`, with the name its earlier file waits under when it has one;
// returns the slot, -1 when the table is full (the file is then not looked
// after).
int
ListPending(const char * name, const char * aside = nullptr, bool lock = false)
{
  InstallSignalHandlers();
  for (int slot = 0; slot < PendingSlots; ++slot)
  {
    bool free = false;
    if (g_Taken[slot].compare_exchange_strong(free, true))
    {
      // The aside name first: the handler must never see the name of a file
      // renamed aside without it, and remove the name.
      g_Aside[slot].store(aside);
      g_Lock[slot].store(lock);
      g_Pending[slot].store(name);
      return slot;
    }
  }
  return -1;
}

// Runs `step` with SIGINT, SIGTERM and SIGHUP held back; one that arrives
// meanwhile takes effect once it is done.
template<typename TStep>
void
RunUninterrupted(const TStep & step)
{
  ++g_Committing;
  step();
  if (--g_Committing == 0)
  {
    if (const int signalNumber = g_Deferred.exchange(0))
    {
      RemovePendingOutputs(signalNumber);
    }
  }
}

void
Unlist(int slot)
{
  g_Pending[slot].store(nullptr);
  g_Aside[slot].store(nullptr);
  g_Lock[slot].store(false);
  g_Taken[slot].store(false);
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

// The files an image write creates beside "<stem><header>": the formats
// whose header names a separate data file, and their data files uncompressed
// and compressed.
std::vector<std::string>
ImageFilesOf(const std::string & fileName, bool compressed)
{
  static const struct
  {
    const char * named;
    const char * header;
    const char * data;
    const char * compressedData;
  } formats[] = {
    // clang-format off
    { ".mhd", ".mhd", ".raw", ".zraw" },
    { ".nhdr", ".nhdr", ".raw", ".raw.gz" },
    { ".hdr.gz", ".hdr.gz", ".img.gz", ".img.gz" },
    { ".img.gz", ".hdr.gz", ".img.gz", ".img.gz" },
    { ".hdr", ".hdr", ".img", ".img" },
    { ".img", ".hdr", ".img", ".img" },
    // clang-format on
  };
  const std::string lower = Lower(fileName);
  for (const auto & format : formats)
  {
    if (!EndsWith(lower, format.named))
    {
      continue;
    }
    const std::string stem = fileName.substr(0, fileName.size() - std::strlen(format.named));
    const bool        upper = fileName.back() != lower.back();
    const auto        spelt = [upper](std::string extension)
    {
      if (upper)
      {
        for (char & c : extension)
        {
          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
      }
      return extension;
    };
    return { stem + spelt(format.header), stem + spelt(compressed ? format.compressedData : format.data) };
  }
  return { fileName };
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
  bool                     removable = false; // in place: the files a write creates, which a failed one removes
  std::vector<std::string> files;             // those files, the target's header first
  bool                     exists = false;
  bool                     isRegular = false;
  std::string              problem;
};

OutputPlan
PlanOutput(const std::string & fileName, OutputForm form)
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
  plan.target = ResolveOutputTarget(fileName);
  struct stat info = {};
  plan.exists = ::stat(plan.target.c_str(), &info) == 0;
  // The temporary file's name is cut to the system's limit, the output's is
  // not: a name too long to create is refused here, not by the last rename.
  if (!plan.exists && errno == ENAMETOOLONG)
  {
    plan.problem = fileName + ": " + ErrorText(ENAMETOOLONG);
    return plan;
  }
  struct stat link = {};
  if (!plan.exists && ::lstat(plan.target.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
  {
    plan.problem = fileName + ": " + ErrorText(ELOOP); // a chain of links that never ends
    return plan;
  }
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
  if (form != OutputForm::OneFile)
  {
    plan.files = ImageFilesOf(plan.target, form == OutputForm::CompressedImage);
    for (const std::string & file : plan.files)
    {
      struct stat data = {};
      if (::lstat(file.c_str(), &data) != 0 && errno == ENAMETOOLONG)
      {
        plan.problem = file + ": " + ErrorText(ENAMETOOLONG);
        return plan;
      }
    }
    if (plan.files.size() > 1)
    {
      plan.inPlace = true;
      plan.removable = true;
    }
  }
  return plan;
}

// A hidden name in the folder of `name` for a file the program keeps there
// for a while: ".<name>.<pid><kind>" and `extension`, attempt `attempt`
// (".<name>.<pid>-<attempt><kind>..."), within the system's limit on the
// length of a name.
std::string
HiddenName(const std::string & name, const char * kind, std::string extension, int attempt)
{
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string       base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string       tag = "." + std::to_string(::getpid());
  if (attempt > 0)
  {
    tag += "-" + std::to_string(attempt);
  }
  tag += kind;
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

// Where the file `name` held before an image was written in place over it
// waits: ".<name>.<pid>.old".
std::string
AsideName(const std::string & name, int attempt)
{
  return HiddenName(name, ".old", std::string(), attempt);
}

// Renames `from` to `to` unless `to` exists; on a file system that cannot
// say so atomically, by a second link and the removal of the first. errno
// tells why it failed.
bool
RenameWithoutReplacing(const std::string & from, const std::string & to)
{
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
  {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS)
  {
    return false;
  }
  if (::link(from.c_str(), to.c_str()) != 0)
  {
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

// The temporary file's name for `target`, attempt `attempt`: hidden, in the
// same folder, with the same extension, and within the system's limit on the
// length of a name.
std::string
TemporaryName(const std::string & target, int attempt)
{
  const std::size_t slash = target.rfind('/');
  return HiddenName(
    target, ".tmp", OutputExtension(slash == std::string::npos ? target : target.substr(slash + 1)), attempt);
}

// Opens `name` for writing as a plain write would, without creating it. When
// it is not there, whether its folder takes a new file is tried on a hidden
// name of this run, removed again: another run may be writing `name` itself
// this very moment.
bool
CanOpenInPlace(const std::string & name, std::string & problem, const std::string & fileName)
{
  int  fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  bool trying = fd < 0 && errno == ENOENT;
  for (int attempt = 0; trying && attempt < 1000; ++attempt)
  {
    const std::string trial = HiddenName(name, ".tmp", std::string(), attempt);
    fd = ::open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
    {
      ::close(fd);
      ::unlink(trial.c_str());
      return true;
    }
    trying = errno == EEXIST;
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

// The lock file of `name` for an image written in place: ".<name>.lock"
// beside it, within the system's limit on the length of a name.
std::string
LockFileName(const std::string & name)
{
  const std::size_t     slash = name.rfind('/');
  const std::string     folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string           base = slash == std::string::npos ? name : name.substr(slash + 1);
  constexpr std::size_t longest = NAME_MAX;
  if (base.size() + 6 > longest)
  {
    base.resize(longest - 6);
  }
  return folder + "." + base + ".lock";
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
GetImageOutputFiles(const std::string & fileName, bool compressed)
{
  return ImageFilesOf(fileName, compressed);
}

std::string
ResolveOutputTarget(const std::string & name)
{
  struct stat info = {};
  if (::stat(name.c_str(), &info) == 0)
  {
    // There already: a link's target by its real name, unless it has none
    // (a pipe reached through /proc/self/fd), which is then written as named.
    struct stat link = {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    {
      if (char * resolved = ::realpath(name.c_str(), nullptr))
      {
        const std::string path = resolved;
        std::free(resolved);
        return path;
      }
    }
    return name;
  }
  // Not there yet: a link to a new file leads to it.
  std::string path = name;
  for (int hop = 0; hop < 40; ++hop)
  {
    struct stat link = {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
    {
      break;
    }
    std::string   text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), &text[0], text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size())
    {
      break;
    }
    text.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = text[0] == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
  }
  if (path == name)
  {
    return name;
  }
  if (char * resolved = ::realpath(path.c_str(), nullptr))
  {
    path = resolved;
    std::free(resolved);
    return path;
  }
  // A target not there yet: its folder's real name and its own.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (char * resolved = ::realpath(folder.c_str(), nullptr))
  {
    const std::string real = resolved;
    std::free(resolved);
    return (real == "/" ? real : real + "/") + path.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  return path;
}

RemovedOnSignal::RemovedOnSignal(std::string name)
  : m_Name(std::move(name))
{
  m_Slot = ListPending(m_Name.c_str());
}

RemovedOnSignal::~RemovedOnSignal()
{
  if (m_Slot >= 0)
  {
    Unlist(m_Slot);
  }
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

OutputFile::OutputFile(const std::string & fileName, OutputForm form)
  : m_FileName(fileName)
{
  InstallSignalHandlers();
  // The coarse clock is the one file times are taken from: a data file
  // written after this moment never carries an earlier time.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &m_Started);
  OutputPlan plan = PlanOutput(fileName, form);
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
      if (!LockFiles(plan.files) || !CanOpenInPlace(m_Target, m_Problem, m_FileName))
      {
        Unlock();
        m_State = State::Discarded;
        return;
      }
      MoveAside(plan.files);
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
    m_Files.assign(1, InPlaceFile{ m_WritingName, std::string() });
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
    m_Files.clear();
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

bool
OutputFile::LockFiles(const std::vector<std::string> & names)
{
  // In one order whatever the spelling of the folder: by the names' last part.
  std::vector<std::string> sorted = names;
  const auto               base = [](const std::string & name) { return name.substr(name.rfind('/') + 1); };
  std::sort(
    sorted.begin(), sorted.end(), [&base](const std::string & a, const std::string & b) { return base(a) < base(b); });
  // The signal handler holds pointers into these strings: no reallocation.
  m_Locks.reserve(sorted.size());
  for (const std::string & name : sorted)
  {
    const std::string path = LockFileName(name);
    for (;;)
    {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0)
      {
        break; // a folder that takes no new file: written unlocked, as before
      }
      struct flock request = {};
      request.l_type = F_WRLCK;
      request.l_whence = SEEK_SET;
      int status = 0;
      while ((status = ::fcntl(fd, F_SETLKW, &request)) != 0 && errno == EINTR)
      {
      }
      if (status != 0)
      {
        const int error = errno;
        ::close(fd);
        if (error == EDEADLK)
        {
          m_Problem =
            "cannot write " + m_FileName + ": another run writes one of its files and waits for a file this run writes";
          return false;
        }
        break; // a file system without locks: written unlocked, as before
      }
      // The run that held the lock removes the file before it lets go: a
      // lock on a file no longer under the name locks nothing.
      struct stat held = {};
      struct stat named = {};
      if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino)
      {
        m_Locks.push_back(Lock{ path, fd, -1 });
        m_Locks.back().slot = ListPending(m_Locks.back().path.c_str(), nullptr, true);
        break;
      }
      ::close(fd);
    }
  }
  return true;
}

void
OutputFile::Unlock()
{
  for (const Lock & lock : m_Locks)
  {
    // Unlisted first: once the file is gone, the name may be another run's lock.
    if (lock.slot >= 0)
    {
      Unlist(lock.slot);
    }
    ::unlink(lock.path.c_str());
    ::close(lock.fd);
  }
  m_Locks.clear();
}

void
OutputFile::MoveAside(const std::vector<std::string> & names)
{
  // The signal handler holds pointers into these strings: no reallocation
  // once the first is listed.
  m_Files.reserve(names.size());
  for (const std::string & name : names)
  {
    struct stat info = {};
    if (::lstat(name.c_str(), &info) != 0)
    {
      // A file the write creates: a failed write or a signal removes it.
      m_Files.push_back(InPlaceFile{ name, std::string() });
      m_Slots.push_back(ListPending(m_Files.back().name.c_str()));
      continue;
    }
    if (!S_ISREG(info.st_mode))
    {
      continue; // written through as it is (a link to elsewhere), never removed
    }
    m_Files.push_back(InPlaceFile{ name, std::string() });
    InPlaceFile & file = m_Files.back();
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
      file.aside = AsideName(name, attempt);
      const int slot = ListPending(file.name.c_str(), file.aside.c_str());
      if (RenameWithoutReplacing(name, file.aside))
      {
        m_Slots.push_back(slot);
        break;
      }
      const int error = errno;
      if (slot >= 0)
      {
        Unlist(slot);
      }
      file.aside.clear();
      if (error != EEXIST)
      {
        // Cannot be moved (a folder that takes no new name): written over in
        // place, and a failed write removes what it changed, as before.
        m_Slots.push_back(ListPending(file.name.c_str()));
        break;
      }
    }
  }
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
  // The new files are whole: a signal from here on leaves them.
  RunUninterrupted(
    [this]
    {
      StopWatching();
      for (const InPlaceFile & file : m_Files)
      {
        if (file.aside.empty())
        {
          continue;
        }
        struct stat info = {};
        if (::lstat(file.name.c_str(), &info) == 0)
        {
          ::unlink(file.aside.c_str());
        }
        else
        {
          ::rename(file.aside.c_str(), file.name.c_str()); // a file this write did not make
        }
      }
      Unlock();
      m_State = State::Committed;
    });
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
    // The earlier files back under their names; of the others only what this
    // write changed: an output in place that the writer never reached keeps
    // its contents.
    for (const InPlaceFile & file : m_Files)
    {
      if (!file.aside.empty())
      {
        ::rename(file.aside.c_str(), file.name.c_str());
      }
      else if (ChangedSince(file.name, m_Started))
      {
        ::unlink(file.name.c_str());
      }
    }
  }
  StopWatching();
  Unlock();
  m_State = State::Discarded;
}

void
OutputFile::WatchForSignals()
{
  StopWatching();
  for (const InPlaceFile & file : m_Files)
  {
    m_Slots.push_back(ListPending(file.name.c_str(), file.aside.empty() ? nullptr : file.aside.c_str()));
  }
}

void
OutputFile::StopWatching()
{
  for (int slot : m_Slots)
  {
    if (slot >= 0)
    {
      Unlist(slot);
    }
  }
  m_Slots.clear();
}

bool
CanWriteOutputFile(const std::string & fileName, std::string * reason, OutputForm form)
{
  const OutputPlan plan = PlanOutput(fileName, form);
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
    const OutputFile trial(fileName, form);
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
