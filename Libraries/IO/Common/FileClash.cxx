#include "FileClash.h"

#include "FileIdentity.h"
#include "ImageDataCompleteness.h"
#include "OutputFile.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace suite
{
namespace
{
std::string
Describe(const RunFile & file)
{
  return "the " + file.kind + " \"" + file.name + "\"" + file.context;
}
} // namespace

OutputCheck
CheckedWith(std::function<void(const std::string & fileName)> report)
{
  return [report = std::move(report)](const std::string & fileName)
  {
    if (CanWriteOutputFile(fileName))
    {
      return true;
    }
    report(fileName);
    return false;
  };
}

OutputCheck
CheckedWith(std::function<void(const std::string & fileName, const std::string & reason)> report)
{
  return [report = std::move(report)](const std::string & fileName)
  {
    std::string reason;
    if (CanWriteOutputFile(fileName, &reason))
    {
      return true;
    }
    report(fileName, reason);
    return false;
  };
}

int
RunFiles::Add(RunFile file)
{
  if (file.name.empty())
  {
    return -1;
  }
  if (file.files.empty())
  {
    file.files.push_back(file.name);
  }
  m_Files.push_back(std::move(file));
  return static_cast<int>(m_Files.size()) - 1;
}

int
RunFiles::AddInput(const std::string & name, const std::string & kind, const std::string & context)
{
  return Add(RunFile{ name, kind, context, false, -1, {}, nullptr });
}

int
RunFiles::AddInputImage(const std::string & name, const std::string & kind, const std::string & context)
{
  const ImageInputFiles    image = GetImageInputFiles(name);
  std::vector<std::string> files{ image.header };
  files.insert(files.end(), image.data.begin(), image.data.end());
  return Add(RunFile{ name, kind, context, false, -1, files, nullptr });
}

void
RunFiles::AddOutput(const std::string & name,
                    const std::string & kind,
                    OutputCheck         check,
                    int                 replaces,
                    const std::string & context)
{
  Add(RunFile{ name, kind, context, true, replaces, {}, std::move(check) });
}

void
RunFiles::AddOutputImage(const std::string & name,
                         const std::string & kind,
                         bool                compressed,
                         OutputCheck         check,
                         int                 replaces,
                         const std::string & context)
{
  if (name.empty())
  {
    return;
  }
  // A link is written through: the data files are named after its target.
  Add(RunFile{ name,
               kind,
               context,
               true,
               replaces,
               GetImageOutputFiles(ResolveOutputTarget(name), compressed),
               std::move(check) });
}

std::optional<FileClash>
RunFiles::FindClash() const
{
  std::vector<std::vector<FileIdentity>> identities(m_Files.size());
  for (std::size_t i = 0; i < m_Files.size(); ++i)
  {
    for (const std::string & name : m_Files[i].files)
    {
      identities[i].push_back(GetFileIdentity(name));
    }
  }
  // The first file of `file` that `writer` does not write; -1 when it writes them all.
  const auto firstNotWritten = [&identities](std::size_t file, std::size_t writer)
  {
    const std::vector<FileIdentity> & written = identities[writer];
    for (std::size_t k = 0; k < identities[file].size(); ++k)
    {
      if (std::find(written.begin(), written.end(), identities[file][k]) == written.end())
      {
        return static_cast<int>(k);
      }
    }
    return -1;
  };

  // Every file once, with the run's files that lead to it in the order they
  // were added: each name is looked up once, not once per pair of names.
  struct Owner
  {
    std::size_t file;
    bool        first; // the run file's own name (an image's header), not a data file
  };
  std::map<FileIdentity, std::vector<Owner>> owners;
  for (std::size_t i = 0; i < m_Files.size(); ++i)
  {
    const RunFile & file = m_Files[i];
    if (file.isOutput)
    {
      for (std::size_t k = 0; k < identities[i].size(); ++k)
      {
        const auto found = owners.find(identities[i][k]);
        if (found == owners.end())
        {
          continue;
        }
        for (const Owner & other : found->second)
        {
          const bool oneFile = k == 0 && other.first;
          FileClash  clash{ file, m_Files[other.file], oneFile ? std::string() : file.files[k], std::string() };
          if (m_Files[other.file].isOutput || file.replaces < 0)
          {
            return clash;
          }
          // The main input may be replaced, under whichever of the run's
          // input names it is read, by an output that writes every one of
          // its files: replaced in part, a header would be left naming a
          // data file of another image, or the other way round.
          const auto main = static_cast<std::size_t>(file.replaces);
          const int  notOfMain = firstNotWritten(other.file, main);
          const int  notWritten = firstNotWritten(main, i);
          if (notOfMain >= 0)
          {
            return clash;
          }
          if (notWritten >= 0)
          {
            clash.keptFile = m_Files[main].files[static_cast<std::size_t>(notWritten)];
            return clash;
          }
        }
      }
    }
    for (std::size_t k = 0; k < identities[i].size(); ++k)
    {
      std::vector<Owner> & list = owners[identities[i][k]];
      if (list.empty() || list.back().file != i)
      {
        list.push_back(Owner{ i, k == 0 });
      }
    }
  }
  return std::nullopt;
}

bool
RunFiles::Check(const std::function<void(const FileClash &)> & reportClash) const
{
  const std::optional<FileClash> clash = FindClash();
  if (clash)
  {
    if (reportClash)
    {
      reportClash(*clash);
    }
    else
    {
      std::cerr << DescribeClash(*clash) << std::endl;
    }
    return false;
  }
  for (const RunFile & file : m_Files)
  {
    if (file.isOutput && file.check && !file.check(file.name))
    {
      return false;
    }
  }
  return true;
}

std::string
DescribeClash(const FileClash & clash)
{
  const std::string what =
    clash.sharedFile.empty() ? " are one file" : " share the data file \"" + clash.sharedFile + "\"";
  const std::string kept =
    clash.keptFile.empty() ? std::string() : ", and the output would not replace its file \"" + clash.keptFile + "\"";
  return "Error: " + Describe(clash.output) + " and " + Describe(clash.other) + what + kept + "; nothing is written.";
}
} // namespace suite
