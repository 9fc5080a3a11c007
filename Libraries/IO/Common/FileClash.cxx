#include "FileClash.h"

#include "FileIdentity.h"
#include "OutputFile.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace suite
{
namespace
{
// The files a name stands for: itself, and the data files a header of a
// two-file format is written with.
std::vector<FileIdentity>
GetIdentities(const std::string & name)
{
  std::vector<FileIdentity> identities{ GetFileIdentity(name) };
  for (const std::string & dataFile : GetDataFileNames(name))
  {
    identities.push_back(GetFileIdentity(dataFile));
  }
  return identities;
}

std::string
Describe(const RunFile & file)
{
  return "the " + file.kind + " \"" + file.name + "\"" + file.context;
}
} // namespace

int
RunFiles::AddInput(const std::string & name, const std::string & kind, const std::string & context)
{
  if (name.empty())
  {
    return -1;
  }
  m_Files.push_back(RunFile{ name, kind, context, false, -1 });
  return static_cast<int>(m_Files.size()) - 1;
}

void
RunFiles::AddOutput(const std::string & name, const std::string & kind, int replaces, const std::string & context)
{
  if (!name.empty())
  {
    m_Files.push_back(RunFile{ name, kind, context, true, replaces });
  }
}

std::optional<FileClash>
RunFiles::FindClash() const
{
  // Every file once, with the run's files that lead to it in the order they
  // were added: each name is looked up once, not once per pair of names.
  std::map<FileIdentity, std::vector<std::size_t>> owners;
  for (std::size_t i = 0; i < m_Files.size(); ++i)
  {
    const RunFile &                 file = m_Files[i];
    const std::vector<FileIdentity> identities = GetIdentities(file.name);
    if (file.isOutput)
    {
      for (const FileIdentity & identity : identities)
      {
        const auto found = owners.find(identity);
        if (found == owners.end())
        {
          continue;
        }
        // The main input's file may be replaced, under whichever of the
        // run's input names it is read.
        const std::vector<std::size_t> & others = found->second;
        const bool                       mainInput =
          file.replaces >= 0 &&
          std::find(others.begin(), others.end(), static_cast<std::size_t>(file.replaces)) != others.end();
        for (std::size_t other : others)
        {
          if (m_Files[other].isOutput || !mainInput)
          {
            return FileClash{ file, m_Files[other] };
          }
        }
      }
    }
    for (const FileIdentity & identity : identities)
    {
      std::vector<std::size_t> & list = owners[identity];
      if (list.empty() || list.back() != i)
      {
        list.push_back(i);
      }
    }
  }
  return std::nullopt;
}

bool
RunFiles::CheckNoClash() const
{
  const std::optional<FileClash> clash = FindClash();
  if (clash)
  {
    std::cerr << DescribeClash(*clash) << std::endl;
  }
  return !clash;
}

std::string
DescribeClash(const FileClash & clash)
{
  return "Error: " + Describe(clash.output) + " and " + Describe(clash.other) + " are one file; nothing is written.";
}
} // namespace suite
