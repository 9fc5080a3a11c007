/*
 * Reads a run's result list and its particle files, and gathers the files a run reads and writes
 * so they can be checked before any work. parseParameterFile finds the shape count first, then
 * rewinds the file and reads the records as whitespace-separated words into four parallel lists.
 * GetRunFiles takes those lists, which share one index per record, and registers each name as an
 * input or an output of the record. parseParticleFile reports failures through an optional string
 * instead of printing them.
 */
#include "ZelvanFiles.h"

#include "FileClash.h"
#include "TextScanner.h"
#include "ZelvanWarp.h"

#include <vtkPoints.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

namespace
{
// Only a '#' in the first column marks a comment; an indented '#' or an empty line does not.
bool
IsComment(const std::string & line)
{
  return !line.empty() && line[0] == '#';
}

// The integer that follows the line's first '=', leading blanks skipped and
// anything after its digits ignored; false when there is none or it does not
// fit an int.
bool
ReadCount(const std::string & line, int & count)
{
  // For "NUMBER_OF_SHAPES = 12 shapes" this yields 12, and for "= 99999999999" it yields false.
  const std::string::size_type equal = line.find('=');
  if (equal == std::string::npos)
  {
    return false;
  }
  const char * begin = line.c_str() + equal + 1;
  while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\v' || *begin == '\f')
  {
    ++begin;
  }
  // strtol alone would turn a missing number into 0, so a digit is required here, with at most one
  // sign before it; "= x" then fails instead of reading as zero.
  if (!(std::isdigit(static_cast<unsigned char>(*begin)) ||
        ((*begin == '-' || *begin == '+') && std::isdigit(static_cast<unsigned char>(begin[1])))))
  {
    return false;
  }
  errno = 0;
  char *     end = nullptr;
  const long value = std::strtol(begin, &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
  {
    return false;
  }
  count = static_cast<int>(value);
  return true;
}

// A null target leaves the failure unreported but does not change the return value.
void
SetDamage(std::string * damage, const std::string & text)
{
  if (damage)
  {
    *damage = text;
  }
}

std::string
Unusable(std::size_t lineNumber, const std::string & reason)
{
  return "cannot be used: line " + std::to_string(lineNumber) + ": " + reason;
}
} // namespace

int
parseParameterFile(const std::string &        fileName,
                   bool                       saveTPSFiles,
                   std::vector<std::string> & particleFileNames,
                   std::vector<std::string> & meshFileNames,
                   std::vector<std::string> & meshOutputNames,
                   std::vector<std::string> & tpsOutputNames)
{
  std::ifstream file(fileName.c_str());
  if (!file)
  {
    std::cerr << "Error: cannot open the result list file \"" << fileName << "\"." << std::endl;
    return -1;
  }

  std::string line;
  bool        found = false;
  while (std::getline(file, line))
  {
    if (!IsComment(line) && line.find("NUMBER_OF_SHAPES") != std::string::npos)
    {
      found = true;
      break;
    }
  }
  // The count line is read through ReadCount only after the search, so a line that holds
  // NUMBER_OF_SHAPES but no integer fails here rather than letting a later line be tried.
  int n = 0;
  if (!found || !ReadCount(line, n))
  {
    std::cerr << "Error: the result list file \"" << fileName
              << "\" has no line \"NUMBER_OF_SHAPES = <count>\" before its records." << std::endl;
    return -1;
  }
  std::cout << "nShapes: " << n << std::endl;
  if (n < 1)
  {
    std::cerr << "Error: the result list file \"" << fileName << "\" names " << n << " shapes; at least one is needed."
              << std::endl;
    return -1;
  }

  // The search above stopped after the count line, but records begin after the first non-comment
  // line, so the file is rewound; clear() drops any stream flags before the seek.
  file.clear();
  file.seekg(0);
  // The last getline of this loop consumes the first non-comment line as the header, whatever it
  // holds.
  while (std::getline(file, line) && IsComment(line))
  {
  }

  // Cleared so each list ends with exactly n entries; on a -1 return they keep the records read so
  // far.
  particleFileNames.clear();
  meshFileNames.clear();
  meshOutputNames.clear();
  tpsOutputNames.clear();
  for (int i = 0; i < n; ++i)
  {
    std::string particles, mesh, output, tps;
    // Words are read across line ends, so a record may span lines or share one with another
    // record.
    if (!(file >> particles >> mesh >> output) || (saveTPSFiles && !(file >> tps)))
    {
      std::cerr << "Error: the result list file \"" << fileName << "\" ends after " << i << " of its " << n
                << " records" << (saveTPSFiles ? " (four names each with --saveTPSFiles)." : ".") << std::endl;
      return -1;
    }
    std::cout << particles << " : " << mesh << " >> " << output;
    if (saveTPSFiles)
    {
      std::cout << " & " << tps;
    }
    std::cout << std::endl;
    particleFileNames.push_back(particles);
    meshFileNames.push_back(mesh);
    meshOutputNames.push_back(output);
    // An empty name is pushed without saveTPSFiles so that all four lists keep the same length and
    // index.
    tpsOutputNames.push_back(tps);
  }
  return n;
}

std::string
GetDistanceLogName(const std::string & outputMeshName)
{
  return outputMeshName + ".distlog";
}

suite::RunFiles
GetRunFiles(const std::string &              parameterFileName,
            int                              templateID,
            const std::vector<std::string> & particleFileNames,
            const std::vector<std::string> & meshFileNames,
            const std::vector<std::string> & meshOutputNames,
            const std::vector<std::string> & tpsOutputNames)
{
  suite::RunFiles files;
  files.AddInput(parameterFileName, "result list file");
  for (std::size_t i = 0; i < particleFileNames.size(); ++i)
  {
    // Records are counted from 0, matching templateID, so with templateID 2 the third mesh is
    // labelled the template.
    const std::string record = " of record " + std::to_string(i);
    files.AddInput(particleFileNames[i], "particle file", record);
    // The mesh list may be shorter than the particle list; missing entries are not registered.
    if (i < meshFileNames.size())
    {
      files.AddInput(meshFileNames[i], static_cast<int>(i) == templateID ? "template mesh" : "subject surface", record);
    }
  }
  for (std::size_t i = 0; i < meshOutputNames.size(); ++i)
  {
    const std::string record = " of record " + std::to_string(i);
    files.AddOutput(meshOutputNames[i], "output mesh", CanWriteMeshFile, -1, record);
    if (i < tpsOutputNames.size())
    {
      files.AddOutput(tpsOutputNames[i], "spline-only mesh", CanWriteMeshFile, -1, record);
    }
    files.AddOutput(GetDistanceLogName(meshOutputNames[i]), "distance log", CanWriteDistanceLog, -1, record);
  }
  return files;
}

vtkSmartPointer<vtkPoints>
parseParticleFile(const std::string & fileName, std::string * damage)
{
  std::ifstream file(fileName.c_str());
  if (!file)
  {
    std::cout << "Could not open point file for input: " << fileName << std::endl;
    return nullptr;
  }
  // Anything but numbers in threes is refused: a reader that stopped at the
  // first word that is no number would warp with the points before it.
  auto points = vtkSmartPointer<vtkPoints>::New();
  // Single precision, which is why values beyond float range are refused below.
  points->SetDataTypeToFloat();
  // The buffer carries over between lines, so a point's three numbers may be split across lines.
  float       point[3];
  int         coordinates = 0;
  std::size_t lineNumber = 0;
  std::size_t lastNumberLine = 0;
  std::string line;
  while (std::getline(file, line))
  {
    ++lineNumber;
    std::string_view rest(line);
    for (std::string_view word = textscan::FirstWord(rest); !word.empty(); word = textscan::FirstWord(rest))
    {
      // The word is a view into rest, so rest is advanced to the word's end: with rest "  1.5 2",
      // the word "1.5" starts at offset 2, and removing 5 characters leaves " 2".
      rest.remove_prefix(static_cast<std::size_t>(word.data() + word.size() - rest.data()));
      float value = 0.0f;
      if (!textscan::ParseReal(word, value))
      {
        SetDamage(damage, Unusable(lineNumber, textscan::Shown(word) + " is not a number"));
        return nullptr;
      }
      if (!std::isfinite(value))
      {
        SetDamage(damage, Unusable(lineNumber, textscan::Shown(word) + " is not a finite single-precision number"));
        return nullptr;
      }
      // Kept for the error report of a file that ends inside a point.
      lastNumberLine = lineNumber;
      point[coordinates++] = value;
      if (coordinates == 3)
      {
        points->InsertNextPoint(point);
        coordinates = 0;
      }
    }
  }
  // bad() separates a read failure from the normal end of file that ends the loop.
  if (file.bad())
  {
    SetDamage(damage, "cannot be read");
    return nullptr;
  }
  if (coordinates != 0)
  {
    // For example, 7 numbers give 2 points with 1 coordinate left over, so 3*2+1 = 7 is reported.
    const vtkIdType numbers = 3 * points->GetNumberOfPoints() + coordinates;
    SetDamage(damage,
              Unusable(lastNumberLine,
                       "the file ends inside a point (" + std::to_string(numbers) + " numbers, not a multiple of 3)"));
    return nullptr;
  }
  std::cout << points->GetNumberOfPoints() << " particles read from " << fileName << std::endl;
  return points;
}
