/*
 * Writes and reads attribute text files. Writing formats the header and tuples into an OutputFile
 * through WriteOutputStream; the overload taking a file name commits that file only after the
 * write succeeded. Reading loads the whole file, and ParseAttributeText resets the outputs before
 * ParseAttributeValues runs. That function finds each header keyword by searching again from the
 * top, then skips three non-comment lines and parses N*D tokens into a local vector, which is
 * swapped in only when all of them were read. The explicit instantiations at the end are the only
 * types the header's extern declarations can link to.
 */
#include "AttributeTextFile.h"

#include "AttributeTextParser.h"
#include "OutputFile.h"
#include "TextScanner.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <type_traits>

using textscan::FirstWord;
using textscan::ParseInteger;
using textscan::ParseReal;
using textscan::TextScanner;

// Only 1, 3 and 9 have names, so a tuple of 2 or 10 components is written as "Unknown". The reader
// requires a TYPE line but never checks its value.
const char *
GetAttributeTypeName(int numberOfComponents)
{
  switch (numberOfComponents)
  {
    case 1:
      return "Scalar";
    case 3:
      return "Vector";
    case 9:
      return "Tensor";
    default:
      return "Unknown";
  }
}

namespace
{
// The file's text: the three header lines, then one tuple a line.
template <typename TValue>
void
WriteAttributeText(std::ostream &          out,
                   const TValue *          values,
                   std::size_t             numberOfTuples,
                   int                     numberOfComponents,
                   AttributeValueSeparator separator)
{
  out << "NUMBER_OF_POINTS=" << numberOfTuples << '\n';
  out << "DIMENSION=" << numberOfComponents << '\n';
  out << "TYPE=" << GetAttributeTypeName(numberOfComponents) << '\n';
  // The caller has already refused counts below 1, so this cast keeps the value.
  const auto components = static_cast<std::size_t>(numberOfComponents);
  for (std::size_t i = 0; i < numberOfTuples; ++i)
  {
    // Tuples are stored tuple-major: with 3 components, tuple 2 starts at values + 6.
    const TValue * tuple = values + i * components;
    for (std::size_t c = 0; c < components; ++c)
    {
      // The tuple 1 2 3 is written as "1 2 3 " followed by a newline here, and as "1 2 3" followed
      // by a newline in the other mode.
      if (separator == AttributeValueSeparator::BlankAfterEachComponent)
      {
        out << tuple[c] << ' ';
      }
      else
      {
        if (c > 0)
        {
          out << ' ';
        }
        out << tuple[c];
      }
    }
    out << '\n';
  }
}
} // namespace

template <typename TValue>
bool
WriteAttributeTextFile(suite::OutputFile &     output,
                       const TValue *          values,
                       std::size_t             numberOfTuples,
                       int                     numberOfComponents,
                       AttributeValueSeparator separator)
{
  // Zero tuples with a null pointer is allowed and writes only the three header lines, with
  // NUMBER_OF_POINTS=0. A bad count is refused before anything is written.
  if (numberOfComponents < 1 || (numberOfTuples > 0 && !values))
  {
    output.Discard();
    return false;
  }
  return suite::WriteOutputStream(output, [&](std::ostream & out) {
    WriteAttributeText(out, values, numberOfTuples, numberOfComponents, separator);
  });
}

template <typename TValue>
bool
WriteAttributeTextFile(const std::string &     fileName,
                       const TValue *          values,
                       std::size_t             numberOfTuples,
                       int                     numberOfComponents,
                       AttributeValueSeparator separator)
{
  suite::OutputFile output(fileName);
  // Because of the short-circuit, Commit, which puts the file at fileName, runs only when every
  // byte was written.
  return WriteAttributeTextFile(output, values, numberOfTuples, numberOfComponents, separator) && output.Commit();
}

namespace
{

// Always returns false, so callers can write return Fail(...). A null reason means the text is
// dropped.
bool
Fail(std::string * reason, const std::string & text)
{
  if (reason)
  {
    *reason = text;
  }
  return false;
}

// The first line that is not a comment and holds the keyword anywhere; the
// search runs from the start of the file for every keyword, so the header
// lines may come in any order.
bool
FindHeaderValue(TextScanner & scanner, const char * keyword, std::string_view & value, std::string * reason)
{
  // Rewinding lets each keyword be found regardless of where the previous search stopped.
  scanner.Rewind();
  std::string_view line;
  while (scanner.ReadLine(line))
  {
    // An empty line counts as non-comment but holds no keyword, so it is passed over.
    if ((line.empty() || line[0] != '#') && line.find(keyword) != std::string_view::npos)
    {
      const std::string_view::size_type equals = line.find('=');
      if (equals == std::string_view::npos)
      {
        return Fail(reason, std::string("the ") + keyword + " line has no '='");
      }
      // Everything after the first '=' is taken: "DIMENSION= 3 " yields " 3 ", and
      // ParseHeaderInteger later takes "3".
      value = line.substr(equals + 1);
      return true;
    }
  }
  return Fail(reason, std::string("no ") + keyword + " line");
}

bool
ParseHeaderInteger(std::string_view value, const char * keyword, long long & number, std::string * reason)
{
  // Only the first word is parsed, so "DIMENSION=3 extra" gives 3.
  const std::string_view word = FirstWord(value);
  if (!ParseInteger(word, number))
  {
    return Fail(reason, std::string("the ") + keyword + " value \"" + std::string(word) + "\" is not an integer");
  }
  return true;
}

// A real value must be finite as the reader stores it: "nan", "inf" and
// numbers beyond the type's range (1e400, or 1e39 for float) are refused, as
// no program can compute with them.
template <typename TValue>
bool
ParseValue(std::string_view token, TValue & value)
{
  if constexpr (std::is_integral<TValue>::value)
  {
    return ParseInteger(token, value);
  }
  else
  {
    return ParseReal(token, value) && std::isfinite(value);
  }
}

// What a value that cannot be read is not: a reader of integers says so,
// since a number such as 2.5 is a number all the same, and a reader of reals
// says when the token is a number but not a finite one in its precision.
template <typename TValue>
std::string
NotAValue(std::string_view token)
{
  if constexpr (std::is_integral<TValue>::value)
  {
    return "is not an integer from " + std::to_string(std::numeric_limits<TValue>::min()) + " to " +
           std::to_string(std::numeric_limits<TValue>::max());
  }
  else
  {
    // The token is parsed again only to pick the wording: "abc" gives "is not a number", while
    // "1e39" read as float gives the single-precision message.
    TValue value{};
    if (!ParseReal(token, value))
    {
      return "is not a number";
    }
    return std::is_same<TValue, float>::value ? "is not a finite number in single precision"
                                              : "is not a finite number in double precision";
  }
}

template <typename TValue>
bool
ParseAttributeValues(std::string_view      text,
                     std::vector<TValue> & values,
                     int &                 numberOfComponents,
                     std::string *         reason)
{
  TextScanner      scanner(text);
  std::string_view value;
  long long        nbTuples = 0;
  long long        dimension = 0;
  // The checks short-circuit, so *reason holds the first failure in this order. TYPE only has to
  // be present.
  if (!FindHeaderValue(scanner, "NUMBER_OF_POINTS", value, reason) ||
      !ParseHeaderInteger(value, "NUMBER_OF_POINTS", nbTuples, reason) ||
      !FindHeaderValue(scanner, "DIMENSION", value, reason) ||
      !ParseHeaderInteger(value, "DIMENSION", dimension, reason) || !FindHeaderValue(scanner, "TYPE", value, reason))
  {
    return false;
  }
  // The range is checked before any cast, so components below is between 1 and 10.
  if (dimension < 1 || dimension > AttributeTextMaximumComponents)
  {
    return Fail(reason,
                "DIMENSION " + std::to_string(dimension) + " is outside 1 to " +
                  std::to_string(AttributeTextMaximumComponents));
  }
  if (nbTuples < 0)
  {
    return Fail(reason, "NUMBER_OF_POINTS " + std::to_string(nbTuples) + " is negative");
  }

  // The values begin after the third line that is not a comment, whatever
  // those three lines hold.
  scanner.Rewind();
  std::string_view line;
  // Comment lines before or between the header lines are skipped. The loop also stops if the text
  // ends before three such lines are found.
  for (int headerLines = 0; headerLines < 3 && scanner.ReadLine(line);)
  {
    if (line.empty() || line[0] != '#')
    {
      ++headerLines;
    }
  }

  const auto tuples = static_cast<unsigned long long>(nbTuples);
  const auto components = static_cast<std::size_t>(dimension);
  // A NUMBER_OF_POINTS larger than the rest of the text could hold is refused here, before reserve
  // allocates count values.
  if (!scanner.CanHold(tuples, components))
  {
    return Fail(reason,
                "the file is too short to hold " + std::to_string(nbTuples) + " tuples of " +
                  std::to_string(dimension) + " values");
  }
  const std::size_t   count = tuples * components;
  std::vector<TValue> read;
  read.reserve(count);
  std::string_view token;
  for (std::size_t k = 0; k < count; ++k)
  {
    if (!scanner.ReadToken(token))
    {
      // For N=2 and D=3 with only five tokens, the message reads "ends after 5 of 6 values".
      return Fail(reason, "the file ends after " + std::to_string(k) + " of " + std::to_string(count) + " values");
    }
    TValue number{};
    if (!ParseValue(token, number))
    {
      // For k=7 and D=3, the tuple is 7/3 = 2. The quoted token is cut to 40 characters so that a
      // long token does not swamp the message.
      return Fail(reason,
                  "value " + std::to_string(k) + " (tuple " + std::to_string(k / components) + ") \"" +
                    std::string(token.substr(0, 40)) + "\" " + NotAValue<TValue>(token));
    }
    // Tokens past count are never read, so trailing text after the last tuple is ignored.
    read.push_back(number);
  }
  // The caller's vector receives data only after every value was read.
  values.swap(read);
  numberOfComponents = static_cast<int>(dimension);
  return true;
}

} // namespace

template <typename TValue>
bool
ParseAttributeText(std::string_view text, std::vector<TValue> & values, int & numberOfComponents, std::string * reason)
{
  // The outputs are reset first, so any contents the caller passed in never survive, whatever the
  // outcome.
  values.clear();
  numberOfComponents = 1;
  if (!ParseAttributeValues(text, values, numberOfComponents, reason))
  {
    // The failure state is set here again, so the contract holds whatever state the parse left
    // behind.
    values.clear();
    numberOfComponents = 1;
    return false;
  }
  return true;
}

template <typename TValue>
bool
ReadAttributeTextFile(const std::string &   fileName,
                      std::vector<TValue> & values,
                      int &                 numberOfComponents,
                      std::string *         reason)
{
  // The reset comes before the read, so an unreadable file also leaves values empty and the
  // component count at 1.
  values.clear();
  numberOfComponents = 1;
  std::string text;
  if (!textscan::ReadWholeFile(fileName, text))
  {
    return Fail(reason, "the file cannot be opened or read");
  }
  return ParseAttributeText(text, values, numberOfComponents, reason);
}

// These match the extern declarations in the header. The file-name overloads for float and double
// instantiate the OutputFile overload implicitly, inside this file only.
template bool
WriteAttributeTextFile<float>(const std::string &, const float *, std::size_t, int, AttributeValueSeparator);
template bool
WriteAttributeTextFile<double>(const std::string &, const double *, std::size_t, int, AttributeValueSeparator);
template bool
WriteAttributeTextFile<long double>(const std::string &,
                                    const long double *,
                                    std::size_t,
                                    int,
                                    AttributeValueSeparator);
template bool
WriteAttributeTextFile<int>(const std::string &, const int *, std::size_t, int, AttributeValueSeparator);
template bool
WriteAttributeTextFile<long double>(suite::OutputFile &,
                                    const long double *,
                                    std::size_t,
                                    int,
                                    AttributeValueSeparator);
template bool
WriteAttributeTextFile<int>(suite::OutputFile &, const int *, std::size_t, int, AttributeValueSeparator);

// Reading is instantiated for float, double and int only.
template bool
ReadAttributeTextFile<float>(const std::string &, std::vector<float> &, int &, std::string *);
template bool
ReadAttributeTextFile<double>(const std::string &, std::vector<double> &, int &, std::string *);
template bool
ReadAttributeTextFile<int>(const std::string &, std::vector<int> &, int &, std::string *);

template bool
ParseAttributeText<float>(std::string_view, std::vector<float> &, int &, std::string *);
template bool
ParseAttributeText<double>(std::string_view, std::vector<double> &, int &, std::string *);
template bool
ParseAttributeText<int>(std::string_view, std::vector<int> &, int &, std::string *);
