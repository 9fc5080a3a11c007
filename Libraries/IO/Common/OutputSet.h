// Outputs put in place together. A program (or a subject of a study) whose
// outputs are written one after the other writes each under its temporary
// name (OutputFile.h) and puts them all under their names once every one is
// written: a run that fails before its end, or is stopped by a signal,
// leaves none of them, and the files that held those names stay as they were.
#ifndef OutputSet_h
#define OutputSet_h

#include "OutputFile.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace suite
{
class OutputSet
{
public:
  /** How an output that cannot be put in place is reported: its name and the
   * reason. */
  using Report = std::function<void(const std::string & fileName, const std::string & reason)>;

  /** A new output of the set, to be written by the caller; `report` tells
   * PutInPlace how to report it. */
  OutputFile &
  Add(const std::string & fileName, Report report, OutputForm form = OutputForm::OneFile);

  /** Puts every output in place, in the order added. False after the report
   * of the first that cannot be; that one and those after it are discarded. */
  bool
  PutInPlace();

private:
  std::vector<std::pair<std::unique_ptr<OutputFile>, Report>> m_Outputs;
};
} // namespace suite

#endif
