// Output files that are whole or absent.
//
// Every program of the suite writes each output under a hidden temporary name
// in the output's own folder, with the output's extension so that a library
// choosing the format by the name chooses the same one
// (".out.nii.gz.4242.tmp.nii.gz" for "out.nii.gz"), checks the closed file and
// renames it onto the output's name. Tools that run after ours (scripts,
// viewers, Make-style pipelines that take an existing file for a finished
// step) so never see a partial file under an output's name: a write that
// fails leaves the name as it was, two runs writing one name leave the whole
// file of the run that renamed last, and SIGINT, SIGTERM or SIGHUP during a
// write remove the temporary file before the program ends by the signal as it
// would have without it. After SIGKILL at most the hidden temporary file is
// left. SIGXFSZ is ignored from the first output on, so that a write past a
// file-size limit fails like one on a full disk.
//
// Written in place instead, and checked all the same: images in formats whose
// header names a separate data file (.mhd, .hdr/.img, .nhdr), which a rename
// cannot move as one; an existing output that is not a regular file
// (/dev/null); and an existing, writable output in a folder that takes no new
// file. Before an image is written in place, the files of its name that the
// write would replace are renamed aside under hidden names
// (".w.hdr.4242.old"); a failed write or a signal puts them back, a write
// whose files check out removes them. After SIGKILL they are left under those
// names. From before the move aside until the files are in place or back,
// the run holds a lock on each file of the image (a POSIX record lock on an
// empty hidden file beside it, ".w.hdr.lock", removed by the run that holds
// it), so that another run of the suite writing the same image waits instead
// of writing between this run's header and data file. The system lets go of
// the lock of a run that ends, SIGKILL included, whose lock file is then
// left behind, empty, and taken by the next run.
//
// No image or visualisation library here: the image writer
// (ImageFileOutput.h), the polydata writer (LegacyPolyDataOutput.h) and the
// text writers put their checks on top.
#ifndef OutputFile_h
#define OutputFile_h

#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace suite
{
/** What an output holds: one file, or an image whose format may write a
 * header and a data file (compressed or not: ".zraw" or ".raw" beside a
 * ".mhd"). */
enum class OutputForm
{
  OneFile,
  Image,
  CompressedImage
};

class OutputFile
{
public:
  /** Prepares the writing of fileName: creates the temporary file, empty, as
   * a plain creation would (mode 0666 less the umask), or chooses to write in
   * place. Nothing under fileName changes before Commit but, in place, the
   * files the write would replace, which are renamed aside until Commit or
   * Discard. */
  explicit OutputFile(const std::string & fileName, OutputForm form = OutputForm::OneFile);
  /** Discards the written file unless it was committed. */
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &
  operator=(const OutputFile &) = delete;

  const std::string &
  GetFileName() const
  {
    return m_FileName;
  }

  /** The name the writer writes to: the temporary file, or the output itself
   * when it is written in place. */
  const std::string &
  GetWritingName() const
  {
    return m_WritingName;
  }

  bool
  IsWrittenInPlace() const
  {
    return m_InPlace;
  }

  /** False, with the reason, when the output cannot be written at all: its
   * folder takes no new file, or the existing output may not be written. */
  bool
  IsWritable(std::string * reason = nullptr) const;

  /** True when the written file holds exactly `bytes` bytes; otherwise false,
   * with the reason. */
  bool
  HoldsBytes(std::uint64_t bytes, std::string * reason = nullptr) const;

  /** Puts the written file under the output's name (a rename; in place, the
   * files renamed aside are removed). False, with the reason, when that
   * fails; the written file is then discarded. */
  bool
  Commit(std::string * reason = nullptr);

  /** Removes what was written: the temporary file, or in place the output
   * and the data files written with it, and puts back the files renamed
   * aside. The output's name stays as it was. */
  void
  Discard();

private:
  struct InPlaceFile
  {
    std::string name;
    std::string aside; // where the earlier file waits; empty when there was none, or it could not be moved
  };

  void
  ChooseTemporaryFile();
  bool
  LockFiles(const std::vector<std::string> & names);
  void
  Unlock();
  void
  MoveAside(const std::vector<std::string> & names);
  void
  WatchForSignals();
  void
  StopWatching();

  std::string m_FileName;    // as given, for messages
  std::string m_Target;      // the file finally written (a symbolic link's target)
  std::string m_WritingName; // temporary file or m_Target
  std::string m_Problem;     // why the output cannot be written; empty when it can
  bool        m_InPlace = false;
  enum class State
  {
    Writing,
    Committed,
    Discarded
  };
  State                    m_State = State::Writing;
  std::timespec            m_Started{}; // in place: files changed since then are this write's
  std::vector<InPlaceFile> m_Files;     // what a signal removes (or puts back) while the write runs
  std::vector<int>         m_Slots;     // their places in the signal handler's list
  struct Lock
  {
    std::string path; // the lock file
    int         fd = -1;
    int         slot = -1; // its place in the signal handler's list
  };
  std::vector<Lock> m_Locks; // in place: held from before the files are moved aside until they are in place or back
};

/** Whether fileName can be written as an output, decided as OutputFile
 * decides it: a file can be created in its folder (tried, and removed again),
 * and an existing output may be written. Leaves nothing behind. False, with
 * the reason, otherwise. Programs ask this for every output they can name
 * before their work starts (RunFiles.h). */
bool
CanWriteOutputFile(const std::string & fileName, std::string * reason = nullptr, OutputForm form = OutputForm::OneFile);

/** Writes into `output`: `write` puts the contents on the stream. True when
 * the stream reports no error and the file holds every byte written; the
 * caller then commits it, possibly once other outputs are written too.
 * False, with the reason, otherwise; the written file is then discarded. */
bool
WriteOutputStream(OutputFile &                                output,
                  const std::function<void(std::ostream &)> & write,
                  std::string *                               reason = nullptr);

/** Writes fileName through OutputFile: WriteOutputStream, then the file is
 * renamed onto fileName. False, with the reason, otherwise; fileName then
 * stays as it was. */
bool
WriteOutputFile(const std::string &                         fileName,
                const std::function<void(std::ostream &)> & write,
                std::string *                               reason = nullptr);

/** The files that writing an image under fileName creates, the one under
 * the header's name first: fileName alone, or for a format whose header names
 * a separate data file the header and that data file, named as the image
 * library's writers name them ("x.hdr" and "x.img" for "x.hdr" or "x.img",
 * "x.hdr.gz" and "x.img.gz" for "x.hdr.gz", "x.mhd" and "x.zraw" for a
 * compressed "x.mhd", "x.raw" uncompressed, "x.nhdr" and "x.raw.gz" or
 * "x.raw" for "x.nhdr"). */
std::vector<std::string>
GetImageOutputFiles(const std::string & fileName, bool compressed);

/** The file that a write of `name` finally writes: the end of its chain of
 * symbolic links, also one that does not exist yet (as the shell's
 * redirection writes through a link to a new file); `name` itself when it is
 * no link. */
std::string
ResolveOutputTarget(const std::string & name);

/** Lists `name` (a file, or an empty folder) for removal when the program
 * ends by SIGINT, SIGTERM or SIGHUP, as long as the object lives. */
class RemovedOnSignal
{
public:
  explicit RemovedOnSignal(std::string name);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal &) = delete;
  RemovedOnSignal &
  operator=(const RemovedOnSignal &) = delete;

private:
  std::string m_Name;
  int         m_Slot = -1;
};

/** text with every occurrence of `from` replaced by `to`: the libraries'
 * messages name the temporary file, the user knows the output's name. */
std::string
ReplaceAll(std::string text, const std::string & from, const std::string & to);
} // namespace suite

#endif
