// Outputs that would replace a file the user has: one rule for every program
// of the suite, asked before the work starts.
//
// An output may not be the same file as another output of the run, nor as an
// input of the run, except that a program's main output may replace the
// input it is computed from (Vandry in.nii.gz in.nii.gz), under whichever of
// the run's input names that file is read: the inputs are read whole before
// the output is put in place. Files are compared as FileIdentity
// compares them ("a.nii.gz", "./a.nii.gz", "sub/../a.nii.gz" and a link to it
// are one file), and a format whose header names a separate data file counts
// with its data files ("x.hdr" and "x.img" are one image).
#ifndef FileClash_h
#define FileClash_h

#include <optional>
#include <string>
#include <vector>

namespace suite
{
/** One file a run reads or writes, as a message names it: the <kind>
 * "<name>"<context> (the output mesh "s1.vtk" of record 0). */
struct RunFile
{
  std::string name;
  std::string kind;
  std::string context;
  bool        isOutput = false;
  int         replaces = -1; // an output: the input it may replace, -1 for none
};

/** An output and the file it would replace. */
struct FileClash
{
  RunFile output;
  RunFile other;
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

  /** Adds an output; `replaces` is the number of the input it may replace
   * (its main input), -1 for none. An empty name is left out. */
  void
  AddOutput(const std::string & name,
            const std::string & kind,
            int                 replaces = -1,
            const std::string & context = std::string());

  /** The first output, in the order added, that is one file with another
   * output or with an input other than the one it may replace. */
  std::optional<FileClash>
  FindClash() const;

  /** True when no output clashes; otherwise prints DescribeClash on standard
   * error and returns false. */
  bool
  CheckNoClash() const;

private:
  std::vector<RunFile> m_Files;
};

/** "Error: the <kind> "<name>"<context> and the <kind> "<name>"<context> are
 * one file; nothing is written." */
std::string
DescribeClash(const FileClash & clash);
} // namespace suite

#endif
