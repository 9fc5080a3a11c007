/*
 * Reads a study parameter file into a ShapeList and builds the particle parameter file that lists
 * the study's per-subject volume paths. parseParameterFile loads every line, takes four keyword
 * values, then reads the body after the fourth non-comment line as whitespace-separated words:
 * each shape's subject name followed by its attribute names. The file-name helpers build
 * zero-padded paths, and ParticleParameterText quotes them into parenthesized lists.
 * CanWriteParticleParameterFile checks a directory ahead of time, while MakeParticleParameterFile
 * writes the text through a suite::OutputFile. Each failure returns false and, when the reason
 * pointer is non-null, stores a message.
 */
#include "QuoddinStudyFiles.h"

#include "OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

namespace
{
bool
IsComment(const std::string & line)
{
  return !line.empty() && line[0] == '#';
}

bool
IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void
SetReason(std::string * reason, const std::string & text)
{
  if (reason)
  {
    *reason = text;
  }
}

// The text after the first '=' of the first line not beginning with '#' that
// contains the keyword.
bool
FindKeywordValue(const std::vector<std::string> & lines,
                 const std::string &              keyword,
                 std::string &                    value,
                 std::string *                    reason)
{
  for (const std::string & line : lines)
  {
    // The keyword may appear anywhere in the line, so the first non-comment line containing it as
    // a substring wins.
    if (IsComment(line) || line.find(keyword) == std::string::npos)
    {
      continue;
    }
    // The '=' is searched from the start of the line, not from the keyword, so the value is
    // everything after the line's first '='.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
    {
      SetReason(reason, "the " + keyword + " line has no '='");
      return false;
    }
    value = line.substr(equals + 1);
    return true;
  }
  SetReason(reason, "no " + keyword + " line");
  return false;
}

// One integer, blanks around it allowed, text after it only when a blank
// separates it.
bool
ReadInteger(const std::string & text, const std::string & keyword, int & value, std::string * reason)
{
  const char * begin = text.c_str();
  char *       end = nullptr;
  // Clearing errno makes an ERANGE seen below come from this strtol call alone.
  errno = 0;
  const long number = std::strtol(begin, &end, 10);
  // strtol skips leading blanks, so " 12 extra" gives 12, while "12x" and an empty value are
  // rejected.
  if (end == begin || (*end != '\0' && !IsBlank(*end)))
  {
    SetReason(reason, "the " + keyword + " value \"" + text + "\" is not an integer");
    return false;
  }
  // long can be wider than int, so a value that fits in long is still checked against int's
  // bounds.
  if (errno == ERANGE || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
  {
    SetReason(reason, "the " + keyword + " value \"" + text + "\" is out of range");
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

// Up to weights.size() numbers, one after another; reading stops at the first
// text that is not a number.
void
ReadWeights(const std::string & text, std::vector<double> & weights)
{
  const char * position = text.c_str();
  for (double & weight : weights)
  {
    char *      end = nullptr;
    const float number = std::strtof(position, &end);
    // Slots left unread keep their earlier value; for example "0.5 2 x" with four attributes gives
    // 0.5, 2, 0, 0.
    if (end == position)
    {
      return;
    }
    weight = number;
    position = end;
  }
}

std::string
ZeroPadded(int number, int digits)
{
  std::string text = std::to_string(number);
  // Only short numbers are padded: ZeroPadded(7, 3) is "007", and 1234 stays "1234".
  if (static_cast<int>(text.size()) < digits)
  {
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  }
  return text;
}
} // namespace

bool
parseParameterFile(const std::string & fileName, ShapeList & shapes, std::string * reason)
{
  std::ifstream file(fileName);
  if (!file)
  {
    SetReason(reason, "cannot open the file");
    return false;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
  {
    lines.push_back(line);
  }
  // getline ends on end of file or a read error, and only bad() separates a real read failure from
  // the normal end.
  if (file.bad())
  {
    SetReason(reason, "cannot read the file");
    return false;
  }

  ShapeList   study;
  std::string value;
  if (!FindKeywordValue(lines, "NUMBER_OF_SHAPES", value, reason) ||
      !ReadInteger(value, "NUMBER_OF_SHAPES", study.numberOfShapes, reason) ||
      !FindKeywordValue(lines, "NUMBER_OF_ATTRIBUTES", value, reason) ||
      !ReadInteger(value, "NUMBER_OF_ATTRIBUTES", study.numberOfAttributes, reason) ||
      !FindKeywordValue(lines, "TEMPLATE_INDEX", value, reason) ||
      !ReadInteger(value, "TEMPLATE_INDEX", study.templateIndex, reason) ||
      !FindKeywordValue(lines, "WEIGHTS", value, reason))
  {
    return false;
  }
  // Both counts are cast to size_t below, so they are rejected here while still signed.
  if (study.numberOfShapes < 0 || study.numberOfAttributes < 0)
  {
    SetReason(reason,
              "negative counts (NUMBER_OF_SHAPES " + std::to_string(study.numberOfShapes) + ", NUMBER_OF_ATTRIBUTES " +
                std::to_string(study.numberOfAttributes) + ")");
    return false;
  }
  study.weights.assign(static_cast<std::size_t>(study.numberOfAttributes), 0.0);
  ReadWeights(value, study.weights);

  // The body follows the fourth line that is not a comment.
  std::size_t bodyLine = 0;
  // Blank lines are not comments, so they count toward the four header lines just like the keyword
  // lines.
  for (int headerLines = 0; bodyLine < lines.size() && headerLines < 4; ++bodyLine)
  {
    if (!IsComment(lines[bodyLine]))
    {
      ++headerLines;
    }
  }
  const auto               n = static_cast<std::size_t>(study.numberOfShapes);
  const auto               m = static_cast<std::size_t>(study.numberOfAttributes);
  // Each shape needs one subject name plus m attribute names; for example 3 shapes with 2
  // attributes need 9 words.
  const std::size_t        needed = n * (m + 1);
  std::vector<std::string> words;
  // Words may span any number of lines, and reading stops once enough are collected, so extra
  // words are ignored.
  for (; bodyLine < lines.size() && words.size() < needed; ++bodyLine)
  {
    std::istringstream stream(lines[bodyLine]);
    for (std::string word; words.size() < needed && stream >> word;)
    {
      words.push_back(word);
    }
  }
  if (words.size() < needed)
  {
    SetReason(reason,
              "the file names " + std::to_string(words.size()) + " mesh and attribute files; " +
                std::to_string(study.numberOfShapes) + " shapes with " + std::to_string(study.numberOfAttributes) +
                " attributes each need " + std::to_string(needed));
    return false;
  }

  study.subjectNames.resize(n);
  study.attributeNames.resize(n);
  auto word = words.begin();
  // Words are consumed in order: for shape i, one subject name and then the next m attribute
  // names.
  for (std::size_t i = 0; i < n; ++i)
  {
    study.subjectNames[i] = *word++;
    study.attributeNames[i].assign(word, word + static_cast<std::ptrdiff_t>(m));
    word += static_cast<std::ptrdiff_t>(m);
  }
  // The caller's list changes only here, so every earlier failure leaves shapes as it was.
  shapes = std::move(study);
  return true;
}

std::string
DistanceMapFileName(const std::string & directory, int shape)
{
  // For example, directory "out" and shape 7 give "out/subject_007_DistanceMap.mha".
  return directory + "/subject_" + ZeroPadded(shape, 3) + "_DistanceMap.mha";
}

std::string
AttributeVolumeFileName(const std::string & directory, int shape, int attribute)
{
  // For example, shape 7 and attribute 2 give "out/subject_007_Attribute_02.mha".
  return directory + "/subject_" + ZeroPadded(shape, 3) + "_Attribute_" + ZeroPadded(attribute, 2) + ".mha";
}

std::string
BinaryVolumeFileName(const std::string & directory, int shape)
{
  return directory + "/subject_" + ZeroPadded(shape, 3) + "_Binary.mha";
}

std::string
ParticleParameterText(const std::string & directory, int numberOfShapes, int numberOfAttributes)
{
  std::string text = "(inputs ";
  for (int i = 0; i < numberOfShapes; ++i)
  {
    // Each path is quoted with no escaping and followed by a space, which is why a directory
    // holding '"' is refused.
    text += "\"" + DistanceMapFileName(directory, i) + "\" ";
  }
  text += ")\n";
  text += "(outputs \"/dev/null\")\n";
  text += "(attributes_per_domain " + std::to_string(numberOfAttributes) + ")\n";
  // With no attributes both attribute lists are omitted. Otherwise the files run shape-major:
  // every attribute of shape 0, then every attribute of shape 1, and so on.
  if (numberOfAttributes != 0)
  {
    text += "(attribute_files ";
    for (int i = 0; i < numberOfShapes; ++i)
    {
      for (int j = 0; j < numberOfAttributes; ++j)
      {
        text += "\"" + AttributeVolumeFileName(directory, i, j) + "\" ";
      }
    }
    text += ")\n";
    text += "(attribute_scales ";
    for (int j = 0; j < numberOfAttributes; ++j)
    {
      text += "1 ";
    }
    text += ")\n";
  }
  text += "(antialias_iterations 40)\n";
  text += "(blur_sigma 1.7)\n";
  text += "(fastmarching_isovalue 0.0)\n";
  return text;
}

std::string
ParticleParameterFileName(const std::string & directory)
{
  return directory + "/particle.params";
}

namespace
{
bool
CanQuoteDirectory(const std::string & directory, std::string * reason)
{
  if (directory.find('"') == std::string::npos)
  {
    return true;
  }
  SetReason(reason,
            "the output directory \"" + directory + "\" holds a double quote, which the file's quoting cannot carry");
  return false;
}
} // namespace

bool
CanWriteParticleParameterFile(const std::string & directory, std::string * reason)
{
  if (!CanQuoteDirectory(directory, reason))
  {
    return false;
  }
  // The check covers only the fixed name particle.params inside the directory.
  if (!suite::CanWriteOutputFile(ParticleParameterFileName(directory)))
  {
    SetReason(reason, "cannot create " + ParticleParameterFileName(directory));
    return false;
  }
  return true;
}

bool
MakeParticleParameterFile(const std::string & directory,
                          int                 numberOfShapes,
                          int                 numberOfAttributes,
                          suite::OutputFile & output,
                          std::string *       reason)
{
  // Error messages name the OutputFile's own file, which can differ from
  // ParticleParameterFileName(directory).
  const std::string & fileName = output.GetFileName();
  if (!CanQuoteDirectory(directory, reason))
  {
    return false;
  }
  const std::string text = ParticleParameterText(directory, numberOfShapes, numberOfAttributes);
  if (!output.IsWritable())
  {
    SetReason(reason, "cannot create " + fileName);
    return false;
  }
  // The lambda only streams the prepared text, so a false result here means the write itself
  // failed.
  if (!suite::WriteOutputStream(output, [&text](std::ostream & file) { file << text; }))
  {
    SetReason(reason, "cannot write " + fileName);
    return false;
  }
  std::cout << "Particle parameter file generated. " << std::endl;
  return true;
}
