// The files of one run: one list, asked once before the work starts, that
// refuses an output that would replace a file the user has and an output
// that cannot be written.
//
// An output may not be the same file as another output of the run, nor as an
// input of the run, except that a program's main output may replace the
// input it is computed from (Vandry in.nii.gz in.nii.gz), under whichever of
// the run's input names that file is read, when it writes every one of that
// input's files: the inputs are read whole before the output is put in
// place. An output that would replace some of them but not all (a renamed
// header's data file, the header of an uncompressed image written
// compressed) is refused like any other. Files are compared as FileIdentity
// compares them ("a.nii.gz", "./a.nii.gz", "sub/../a.nii.gz" and a link to it
// are one file). An image in a format whose header names a separate data file
// counts with its data files: an input with the ones its header names
// (MetaImage's ElementDataFile, NRRD's data file, the partner of an
// Analyze / NIfTI pair), an output with the ones its write creates ("x.zraw"
// for a compressed "x.mhd").
#ifndef FileClash_h
#define FileClash_h

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace suite
{
/** Whether an output can be written, asked before the work; when it cannot,
 * prints the message its write would end with and returns false. */
using OutputCheck = std::function<bool(const std::string & fileName)>;

/** The check of an output of one file: whether CanWriteOutputFile says it
 * can be written; when not, `report` prints the message the program's write
 * would end with, and the answer is false. */
OutputCheck
CheckedWith(std::function<void(const std::string & fileName)> report);

/** The same for a report that also says why the output cannot be written
 * (CanWriteOutputFile's reason, "<name>: File name too long" for instance). */
OutputCheck
CheckedWith(std::function<void(const std::string & fileName, const std::string & reason)> report);

/** One file a run reads or writes, as a message names it: the <kind>
 * "<name>"<context> (the output mesh "s1.vtk" of record 0). */
struct RunFile
{
  std::string              name;
  std::string              kind;
  std::string              context;
  bool                     isOutput = false;
  int                      replaces = -1; // an output: the input it may replace, -1 for none
  std::vector<std::string> files;         // the files it stands for: itself, or an image's header and data files
  OutputCheck              check;         // an output: whether it can be written
};

/** An output and the file it would replace. */
struct FileClash
{
  RunFile     output;
  RunFile     other;
  std::string sharedFile; // the data file the two share, as the output's write names it; empty when they are one file
  std::string keptFile;   // a main input replaced in part: its file the output would not write; empty otherwise
};

/** The files of one run, inputs first, then outputs in the order the run
 * writes them. */
class RunFiles
{
public:
  /** Adds an input; returns its number, by which the main output names the
   * input it may replace. An empty name (an option not given) is left out,
   * and -1 returned. */
  int
  AddInput(const std::string & name, const std::string & kind, const std::string & context = std::string());

  /** Adds an input image: the file named and the data files its header names. */
  int
  AddInputImage(const std::string & name, const std::string & kind, const std::string & context = std::string());

  /** Adds an output, checked by `check`; `replaces` is the number of the
   * input it may replace (its main input), -1 for none. An empty name is
   * left out. */
  void
  AddOutput(const std::string & name,
            const std::string & kind,
            OutputCheck         check,
            int                 replaces = -1,
            const std::string & context = std::string());

  /** Adds an output image, written compressed or not: the files its write
   * creates. */
  void
  AddOutputImage(const std::string & name,
                 const std::string & kind,
                 bool                compressed,
                 OutputCheck         check,
                 int                 replaces = -1,
                 const std::string & context = std::string());

  /** The first output, in the order added, that shares a file with another
   * output or with an input other than the one it may replace. */
  std::optional<FileClash>
  FindClash() const;

  /** True when no output clashes and every output can be written. A clash is
   * reported by `reportClash` (by default DescribeClash on standard error),
   * an output that cannot be written by its own check; the first problem
   * ends the check. */
  bool
  Check(const std::function<void(const FileClash &)> & reportClash = nullptr) const;

private:
  int
  Add(RunFile file);

  std::vector<RunFile> m_Files;
};

/** "Error: the <kind> "<name>"<context> and the <kind> "<name>"<context> are
 * one file; nothing is written.", or for two images that share a data file
 * "... share the data file "<file>"; nothing is written.", and for a main
 * input replaced in part "..., and the output would not replace its file
 * "<file>"; nothing is written." */
std::string
DescribeClash(const FileClash & clash);
} // namespace suite

#endif
