/*
 * Keeps each added output with its report and commits them in the order added, stopping at the
 * first commit that fails.
 */
#include "OutputSet.h"

namespace suite
{
OutputFile &
OutputSet::Add(const std::string & fileName, Report report, OutputForm form)
{
  m_Outputs.emplace_back(std::make_unique<OutputFile>(fileName, form), std::move(report));
  // The reference stays valid through later Adds, since growing the vector moves only the owning
  // pointers.
  return *m_Outputs.back().first;
}

bool
OutputSet::PutInPlace()
{
  for (auto & [output, report] : m_Outputs)
  {
    std::string reason;
    if (!output->Commit(&reason))
    {
      report(output->GetFileName(), reason);
      m_Outputs.clear();
      return false;
    }
  }
  m_Outputs.clear();
  return true;
}
} // namespace suite
