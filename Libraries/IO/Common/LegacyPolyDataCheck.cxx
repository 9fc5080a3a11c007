#include "LegacyPolyDataCheck.h"

#include "TextScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using textscan::Shown;

// VTK's reader reads a word into a 256-character buffer and loses its place
// (or crashes) on a longer one.
constexpr std::size_t MaximumWordLength = 255;
// Components of one array: far more than any file holds, and few enough that
// tuples times components cannot overflow.
constexpr std::int64_t MaximumComponents = 1 << 16;

// ---------------------------------------------------------------------------
// Value types

enum class ValueKind
{
  SignedInteger,
  UnsignedInteger,
  Real
};

// A data type as VTK's legacy writer names it, with its size in binary files
// and the values its text form may hold.
struct ValueType
{
  const char *  name;
  unsigned      binarySize;
  ValueKind     kind;
  std::int64_t  minimum; // integers
  std::uint64_t maximum; // integers
  bool          single;  // reals read as float
};

constexpr std::int64_t  Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t  Int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t UInt64Max = std::numeric_limits<std::uint64_t>::max();

const ValueType ValueTypes[] = {
  { "unsigned_char", 1, ValueKind::UnsignedInteger, 0, 255, false },
  { "char", 1, ValueKind::SignedInteger, -128, 127, false },
  { "signed_char", 1, ValueKind::SignedInteger, -128, 127, false },
  { "unsigned_short", 2, ValueKind::UnsignedInteger, 0, 65535, false },
  { "short", 2, ValueKind::SignedInteger, -32768, 32767, false },
  { "unsigned_int", 4, ValueKind::UnsignedInteger, 0, 4294967295u, false },
  { "int", 4, ValueKind::SignedInteger, -2147483648LL, 2147483647u, false },
  { "unsigned_long", 8, ValueKind::UnsignedInteger, 0, UInt64Max, false },
  { "long", 8, ValueKind::SignedInteger, Int64Min, static_cast<std::uint64_t>(Int64Max), false },
  { "vtktypeint64", 8, ValueKind::SignedInteger, Int64Min, static_cast<std::uint64_t>(Int64Max), false },
  { "vtktypeuint64", 8, ValueKind::UnsignedInteger, 0, UInt64Max, false },
  // Ids are written and read as 32-bit integers in binary files.
  { "vtkidtype", 4, ValueKind::SignedInteger, -2147483648LL, 2147483647u, false },
  { "float", 4, ValueKind::Real, 0, 0, true },
  { "double", 8, ValueKind::Real, 0, 0, false },
};
// Integers of the classic cell layout; counts of the 5.1 one.
const ValueType & CellIntegerType = ValueTypes[6];
const ValueType & CountType = ValueTypes[9];
// Offsets and ids of the 5.1 layout, by the type word of their header
// lines: VTK's writer writes "vtktypeint64", or "int" for 32-bit cell
// arrays; newer writers write "vtktypeint32" for the same values.
const struct
{
  const char *      name;
  const ValueType & type;
} OffsetTypes[] = { { "vtktypeint64", ValueTypes[9] }, { "int", ValueTypes[6] }, { "vtktypeint32", ValueTypes[6] } };
// Colours and lookup tables: unsigned bytes in binary files, reals from 0 to
// 1 in text.
const ValueType & ColourByteType = ValueTypes[0];
const ValueType & ColourRealType = ValueTypes[12];

bool
IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool
IsHexDigit(char c)
{
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool
IsBlankOrTab(char c)
{
  return c == ' ' || c == '\t';
}

std::string_view
TrimEnd(std::string_view text)
{
  while (!text.empty() && IsBlankOrTab(text.back()))
  {
    text.remove_suffix(1);
  }
  return text;
}

std::string
Lower(std::string_view text)
{
  std::string lower(text);
  for (char & c : lower)
  {
    if (c >= 'A' && c <= 'Z')
    {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

// A decimal integer as the stream reads it: an optional minus (none for
// unsigned types), then digits only.
bool
ParseInteger(std::string_view token, const ValueType & type, std::int64_t & value)
{
  if (token.empty() || token[0] == '+')
  {
    return false;
  }
  const char * end = token.data() + token.size();
  if (type.kind == ValueKind::UnsignedInteger)
  {
    std::uint64_t parsed = 0;
    const auto    result = std::from_chars(token.data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end || parsed > type.maximum)
    {
      return false;
    }
    value = parsed > static_cast<std::uint64_t>(Int64Max) ? Int64Max : static_cast<std::int64_t>(parsed);
    return true;
  }
  std::int64_t parsed = 0;
  const auto   result = std::from_chars(token.data(), end, parsed);
  if (result.ec != std::errc() || result.ptr != end || parsed < type.minimum ||
      (parsed > 0 && static_cast<std::uint64_t>(parsed) > type.maximum))
  {
    return false;
  }
  value = parsed;
  return true;
}

// A big-endian binary integer of `type`; unsigned values beyond the signed
// range are clamped to it.
std::int64_t
BinaryInteger(const unsigned char * bytes, const ValueType & type)
{
  std::uint64_t bits = 0;
  for (unsigned b = 0; b < type.binarySize; ++b)
  {
    bits = (bits << 8) | bytes[b];
  }
  if (type.kind == ValueKind::UnsignedInteger)
  {
    return bits > static_cast<std::uint64_t>(Int64Max) ? Int64Max : static_cast<std::int64_t>(bits);
  }
  const unsigned unused = 64 - 8 * type.binarySize;
  return static_cast<std::int64_t>(bits << unused) >> unused;
}

// A big-endian binary value of `type`, as a double.
double
BinaryValue(const unsigned char * bytes, const ValueType & type)
{
  if (type.kind != ValueKind::Real)
  {
    return static_cast<double>(BinaryInteger(bytes, type));
  }
  std::uint64_t bits = 0;
  for (unsigned b = 0; b < type.binarySize; ++b)
  {
    bits = (bits << 8) | bytes[b];
  }
  if (type.binarySize == 4)
  {
    const auto narrow = static_cast<std::uint32_t>(bits);
    float      value = 0;
    std::memcpy(&value, &narrow, sizeof(value));
    return value;
  }
  double value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// An array or component name as the writer writes it: printable characters
// without blanks, every '%' starting a two-digit hexadecimal escape.
bool
IsEncodedName(std::string_view name)
{
  if (name.size() > MaximumWordLength)
  {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i)
  {
    const char c = name[i];
    if (c <= ' ' || c >= 0x7f)
    {
      return false;
    }
    if (c == '%' && (i + 2 >= name.size() || !IsHexDigit(name[i + 1]) || !IsHexDigit(name[i + 2])))
    {
      return false;
    }
  }
  return true;
}

// The reason the first line of a file shows that the file is not legacy VTK
// polydata: a DATASET line of another kind, or XML VTK content. Empty for any
// other line.
std::string
NonPolyDataReason(std::string_view line)
{
  line = TrimEnd(line);
  const std::string_view byteOrderMark = "\xef\xbb\xbf";
  if (line.substr(0, byteOrderMark.size()) == byteOrderMark)
  {
    line.remove_prefix(byteOrderMark.size());
  }
  const std::string_view::size_type start = line.find_first_not_of(" \t");
  line.remove_prefix(start == std::string_view::npos ? line.size() : start);
  const std::string_view dataset = "DATASET ";
  if (line.substr(0, dataset.size()) == dataset && line != "DATASET POLYDATA")
  {
    std::string shown(line.substr(0, 60));
    for (char & c : shown)
    {
      c = c < ' ' || c >= 0x7f ? '?' : c;
    }
    return "the file is not legacy VTK polydata (" + shown + ")";
  }
  if (line.substr(0, 5) == "<?xml" || line.substr(0, 8) == "<VTKFile")
  {
    return "the file is not legacy VTK polydata (XML VTK content)";
  }
  return std::string();
}

// ---------------------------------------------------------------------------
// Walking the text

// Whole lines for keyword lines, blank-separated tokens for text values, raw
// bytes for binary ones.
class Cursor
{
public:
  explicit Cursor(std::string_view text)
    : m_Text(text)
  {
  }

  // Whether a carriage return before a line feed and tabs between values are
  // taken as VTK's reader takes them: in text, yes; around binary values, no.
  void
  SetTextLineEnds(bool text)
  {
    m_TextLineEnds = text;
  }

  bool
  AtEnd() const
  {
    return m_At >= m_Text.size();
  }
  std::size_t
  Position() const
  {
    return m_At;
  }
  void
  SetPosition(std::size_t at)
  {
    m_At = at;
  }
  // Where a part of a line or token that the cursor gave lies in the text.
  std::size_t
  OffsetOf(std::string_view part) const
  {
    return static_cast<std::size_t>(part.data() - m_Text.data());
  }

  // The line at the cursor without its line feed; false at the end.
  bool
  ReadLine(std::string_view & line)
  {
    if (AtEnd())
    {
      return false;
    }
    const std::size_t end = m_Text.find('\n', m_At);
    if (end == std::string_view::npos)
    {
      line = m_Text.substr(m_At);
      m_At = m_Text.size();
    }
    else
    {
      line = m_Text.substr(m_At, end - m_At);
      m_At = end + 1;
      if (m_TextLineEnds && !line.empty() && line.back() == '\r')
      {
        line.remove_suffix(1);
      }
    }
    return true;
  }

  // The next token separated by blanks, tabs and line ends (white space to
  // the stream VTK's reader reads values with); false at the end.
  bool
  NextToken(std::string_view & token)
  {
    while (!AtEnd() && IsSeparator(m_Text[m_At]))
    {
      ++m_At;
    }
    if (AtEnd())
    {
      return false;
    }
    const std::size_t start = m_At;
    while (!AtEnd() && !IsSeparator(m_Text[m_At]))
    {
      ++m_At;
    }
    token = m_Text.substr(start, m_At - start);
    return true;
  }

  // Blanks, then the line end (taken) or the end of the text. `tabbed`
  // tells whether a tab stood among the blanks.
  bool
  EndLine(bool * tabbed = nullptr)
  {
    while (!AtEnd() && (m_Text[m_At] == ' ' || (m_TextLineEnds && m_Text[m_At] == '\t')))
    {
      if (tabbed && m_Text[m_At] == '\t')
      {
        *tabbed = true;
      }
      ++m_At;
    }
    if (AtEnd())
    {
      return true;
    }
    if (m_TextLineEnds && m_Text.substr(m_At, 2) == "\r\n")
    {
      ++m_At;
    }
    if (m_Text[m_At] != '\n')
    {
      return false;
    }
    ++m_At;
    return true;
  }

  // n raw bytes, or null when fewer remain.
  const unsigned char *
  Take(std::uint64_t n)
  {
    if (n > m_Text.size() - m_At)
    {
      return nullptr;
    }
    const auto * bytes = reinterpret_cast<const unsigned char *>(m_Text.data() + m_At);
    m_At += static_cast<std::size_t>(n);
    return bytes;
  }

  std::size_t
  Remaining() const
  {
    return m_Text.size() - m_At;
  }

private:
  static bool
  IsSeparator(char c)
  {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
  }

  std::string_view m_Text;
  std::size_t      m_At = 0;
  bool             m_TextLineEnds = true;
};

using Words = std::vector<std::string_view>;

enum class Data
{
  None,
  Points,
  Cells
};

enum class Limit
{
  None,
  FiniteCoordinates,
  UnitInterval
};

// What the check of one file keeps while it walks the file.
struct Walk
{
  Walk(std::string_view text, std::string & failure, LegacyPolyDataReceiver * handedTo)
    : cursor(text)
    , reason(failure)
    , receiver(handedTo)
  {
  }

  bool
  Fail(const std::string & why)
  {
    reason = why;
    return false;
  }

  // A receiver's answer: true when it takes what it was handed.
  bool
  Takes(const std::string & refusal)
  {
    return refusal.empty() || Fail(refusal);
  }

  Cursor                   cursor;
  std::string &            reason;
  LegacyPolyDataReceiver * receiver;
  bool                     binary = false;
  bool                     offsetLayout = false;
  bool                     hasField = false;
  bool                     hasPoints = false;
  bool                     hasCells[4] = { false, false, false, false };
  bool                     hasPointData = false;
  bool                     hasCellData = false;
  Data                     attributes = Data::None;
  std::int64_t             attributeTuples = 0;
  LegacyPolyDataCounts     counts;
  // Of the cell block being read: the offsets of the 5.1 layout, the point
  // ids of one cell.
  std::vector<std::int64_t> offsets;
  std::vector<std::int64_t> ids;
};

// ---------------------------------------------------------------------------
// Keyword lines

// The words of a keyword line: printable characters, separated by blanks or
// tabs, with blanks or tabs before and after them, none too long.
bool
SplitWords(Walk & walk, std::string_view line, Words & words)
{
  words.clear();
  for (const char c : line)
  {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < ' ' && c != '\t') || byte >= 0x7f)
    {
      return walk.Fail("the line " + Shown(line) + " holds a character that is not printable");
    }
  }
  std::size_t at = 0;
  for (;;)
  {
    while (at < line.size() && IsBlankOrTab(line[at]))
    {
      ++at;
    }
    if (at == line.size())
    {
      return true;
    }
    const std::size_t start = at;
    while (at < line.size() && !IsBlankOrTab(line[at]))
    {
      ++at;
    }
    if (at - start > MaximumWordLength)
    {
      return walk.Fail("the line " + Shown(line) +
                       " is not in the layout VTK writes (words of at most 255 characters)");
    }
    words.push_back(line.substr(start, at - start));
  }
}

// The next line that holds words, lines of blanks and tabs passed over; false
// at the end of the text, or with the reason when a line cannot be split.
bool
NextKeywordLine(Walk & walk, std::string_view & line, Words & words)
{
  while (walk.cursor.ReadLine(line))
  {
    if (!SplitWords(walk, line, words))
    {
      return false;
    }
    if (!words.empty())
    {
      return true;
    }
  }
  return false;
}

std::string
Join(const Words & words)
{
  std::string joined;
  for (const std::string_view word : words)
  {
    joined += (joined.empty() ? "" : " ") + std::string(word.substr(0, 40));
  }
  return joined;
}

bool
Expect(Walk & walk, const Words & words, std::size_t count, const std::string & layout)
{
  if (words.size() != count)
  {
    return walk.Fail("the line \"" + Join(words) + "\" is not \"" + layout + "\"");
  }
  return true;
}

bool
Count(Walk & walk, std::string_view word, const std::string & what, std::int64_t & count)
{
  if (!ParseInteger(word, CountType, count) || count < 0)
  {
    return walk.Fail("the " + what + " " + Shown(word) + " is not a non-negative integer");
  }
  return true;
}

bool
Components(Walk & walk, std::string_view word, const std::string & what, std::int64_t & components)
{
  if (!ParseInteger(word, CountType, components) || components < 1 || components > MaximumComponents)
  {
    return walk.Fail("the " + what + " " + Shown(word) + " is not an integer from 1 to " +
                     std::to_string(MaximumComponents));
  }
  return true;
}

bool
Name(Walk & walk, std::string_view word, const std::string & what)
{
  if (!IsEncodedName(word))
  {
    return walk.Fail("the " + what + " " + Shown(word) + " is not a name as VTK writes it");
  }
  return true;
}

bool
Type(Walk & walk, std::string_view word, const std::string & what, const ValueType *& type)
{
  const std::string lower = Lower(word);
  for (const ValueType & candidate : ValueTypes)
  {
    if (lower == candidate.name)
    {
      type = &candidate;
      return true;
    }
  }
  return walk.Fail("the " + what + " have the type " + Shown(word) + ", which this reader does not take");
}

bool
Once(Walk & walk, bool & seen, const char * keyword)
{
  if (seen)
  {
    return walk.Fail(std::string("the file has two ") + keyword + " sections");
  }
  seen = true;
  return true;
}

// ---------------------------------------------------------------------------
// Values

// Whether the rest of the text can hold `count` values of `type`: in text
// each takes a character and a separator. Checked before a count is handed
// on, so that no reader reserves room for values that are not there.
bool
HasRoomFor(const Walk & walk, std::int64_t count, const ValueType & type)
{
  const std::uint64_t remaining = walk.cursor.Remaining();
  return walk.binary ? static_cast<std::uint64_t>(count) <= remaining / type.binarySize
                     : static_cast<std::uint64_t>(count) <= remaining / 2 + 1;
}

// `count` values of `type`, text tokens or big-endian binary values; each one
// of the points is handed to `each` (text, value), which may refuse it.
template <typename TEach>
bool
CheckValues(Walk & walk, std::int64_t count, const ValueType & type, const std::string & what, Limit limit, TEach each)
{
  if (walk.binary)
  {
    if (static_cast<std::uint64_t>(count) > walk.cursor.Remaining() / type.binarySize)
    {
      return walk.Fail("the file ends inside the " + what);
    }
    const unsigned char * bytes = walk.cursor.Take(static_cast<std::uint64_t>(count) * type.binarySize);
    if (limit == Limit::FiniteCoordinates)
    {
      for (std::int64_t i = 0; i < count; ++i, bytes += type.binarySize)
      {
        const double value = BinaryValue(bytes, type);
        if (!std::isfinite(value))
        {
          return walk.Fail("the " + what + " hold a value that is not a finite number");
        }
        if (!each(std::string_view(), value))
        {
          return false;
        }
      }
    }
    return true;
  }
  for (std::int64_t i = 0; i < count; ++i)
  {
    std::string_view token;
    if (!walk.cursor.NextToken(token))
    {
      return walk.Fail("the file ends inside the " + what);
    }
    bool         good = false;
    std::int64_t integer = 0;
    double       real = 0;
    if (type.kind == ValueKind::Real)
    {
      good = textscan::ParseStreamReal(token, type.single, real) &&
             (limit != Limit::UnitInterval || (real >= 0 && real <= 1));
    }
    else
    {
      good = ParseInteger(token, type, integer);
      real = static_cast<double>(integer);
    }
    if (!good)
    {
      return walk.Fail("the " + what + " hold " + Shown(token) + ", not " +
                       (limit == Limit::UnitInterval ? std::string("a number from 0 to 1")
                                                     : "a " + std::string(type.name) + " value VTK's reader reads"));
    }
    if (limit == Limit::FiniteCoordinates && !each(token, real))
    {
      return false;
    }
  }
  return true;
}

bool
CheckValues(Walk & walk, std::int64_t count, const ValueType & type, const std::string & what, Limit limit)
{
  return CheckValues(walk, count, type, what, limit, [](std::string_view, double) { return true; });
}

// One integer of a cell section, text or binary.
bool
NextInteger(Walk & walk, const ValueType & type, std::int64_t & value)
{
  if (!walk.binary)
  {
    std::string_view token;
    return walk.cursor.NextToken(token) && ParseInteger(token, type, value);
  }
  const unsigned char * bytes = walk.cursor.Take(type.binarySize);
  if (!bytes)
  {
    return false;
  }
  value = BinaryInteger(bytes, type);
  return true;
}

// ---------------------------------------------------------------------------
// The end of an array and its METADATA block

// The lines of a METADATA block: COMPONENT_NAMES and one name a line per
// component, INFORMATION and its entries, then an empty line. Blanks and tabs
// may follow the words of every line but the empty one, which VTK's reader
// must find empty (it reads on into the next section otherwise).
bool
CheckMetadata(Walk & walk, std::int64_t components)
{
  std::string_view line;
  Words            words;
  const auto       next = [&walk, &line]
  {
    if (!walk.cursor.ReadLine(line))
    {
      return walk.Fail("the file ends inside a METADATA block");
    }
    return true;
  };
  if (!next() || !SplitWords(walk, line, words))
  {
    return false;
  }
  if (words.size() == 1 && words[0] == "COMPONENT_NAMES")
  {
    for (std::int64_t c = 0; c < components; ++c)
    {
      if (!next())
      {
        return false;
      }
      const std::string_view name = TrimEnd(line);
      if (!name.empty() && !IsEncodedName(name))
      {
        return walk.Fail("the component name " + Shown(line) + " is not a name as VTK writes it");
      }
    }
    if (!next() || !SplitWords(walk, line, words))
    {
      return false;
    }
  }
  if (!words.empty() && words[0] == "INFORMATION")
  {
    std::int64_t entries = 0;
    if (!Expect(walk, words, 2, "INFORMATION <entries>") ||
        !Count(walk, words[1], "number of information entries", entries))
    {
      return false;
    }
    for (std::int64_t e = 0; e < entries; ++e)
    {
      if (!next())
      {
        return false;
      }
      // The reader takes the entry's name line as it is written.
      const std::string_view entry = TrimEnd(line);
      if (entry != "NAME L2_NORM_RANGE LOCATION vtkDataArray" &&
          entry != "NAME L2_NORM_FINITE_RANGE LOCATION vtkDataArray")
      {
        return walk.Fail("the array information " + Shown(line) + " is not one this reader takes (value ranges)");
      }
      if (!next() || !SplitWords(walk, line, words))
      {
        return false;
      }
      double range = 0;
      if (words.size() != 4 || words[0] != "DATA" || words[1] != "2" ||
          !textscan::ParseStreamReal(words[2], false, range) || !textscan::ParseStreamReal(words[3], false, range))
      {
        return walk.Fail("the value range " + Shown(line) + " is not \"DATA 2 <minimum> <maximum>\"");
      }
    }
    if (!next())
    {
      return false;
    }
  }
  if (!line.empty())
  {
    return walk.Fail("a METADATA block holds " + Shown(line) + " where an empty line must end it");
  }
  return true;
}

// Whether a line is the first line of a METADATA block as VTK's reader finds
// it: the word at the very start of the line, blanks or tabs after it.
bool
IsMetadataLine(std::string_view line)
{
  return line.substr(0, 8) == "METADATA" && TrimEnd(line.substr(8)).empty();
}

// The end of an array's values. VTK's reader then reads the rest of the
// line and looks at the lines that follow for a METADATA block (where
// `metadataFollows`), so the values must end their line. The reader passes
// over lines of blanks on its way to the block, and misses the block after a
// tab.
bool
CheckArrayEnd(Walk & walk, std::int64_t count, std::int64_t components, bool metadataFollows)
{
  bool tabbed = false;
  if ((walk.binary || count > 0) && !walk.cursor.EndLine(&tabbed))
  {
    return walk.Fail(walk.binary ? "binary values do not end with a line end where their header says"
                                 : "a line holds more values than its section announces");
  }
  if (!metadataFollows)
  {
    return true;
  }
  const std::size_t mark = walk.cursor.Position();
  std::string_view  line;
  bool              found = false;
  while (walk.cursor.ReadLine(line))
  {
    if (IsMetadataLine(line))
    {
      found = true;
      break;
    }
    if (!TrimEnd(line).empty())
    {
      break;
    }
    tabbed = tabbed || line.find('\t') != std::string_view::npos;
  }
  if (!found)
  {
    walk.cursor.SetPosition(mark);
    return true;
  }
  if (tabbed)
  {
    return walk.Fail("a tab after an array's last value hides the METADATA block that follows from VTK's reader");
  }
  return CheckMetadata(walk, components);
}

// ---------------------------------------------------------------------------
// The header

// "# vtk DataFile Version <v>" with blanks or tabs before the version and
// after it: 1.0 to 4.9 name the classic cell layout, 5.1 the OFFSETS one.
bool
CheckVersionLine(Walk & walk, std::string_view line)
{
  const std::string_view            prefix = "# vtk DataFile Version";
  const std::string_view            rest = line.substr(std::min(prefix.size(), line.size()));
  const std::string_view::size_type start = rest.find_first_not_of(" \t");
  if (line.substr(0, prefix.size()) != prefix || start == 0 || start == std::string_view::npos)
  {
    const std::string notPolyData = NonPolyDataReason(line);
    return walk.Fail(!notPolyData.empty()
                       ? notPolyData
                       : "not a legacy VTK file: the first line is not \"# vtk DataFile Version x.x\"");
  }
  const std::string_view version = TrimEnd(rest.substr(start));
  const bool             classic =
    version.size() == 3 && version[0] >= '1' && version[0] <= '4' && version[1] == '.' && IsDigit(version[2]);
  walk.offsetLayout = version == "5.1";
  if (!classic && !walk.offsetLayout)
  {
    return walk.Fail("the file version " + Shown(version) +
                     " is not one VTK 9.1's reader reads as its writer wrote it (1.0 to 4.9, or 5.1)");
  }
  return true;
}

// The version line, a title of any text without control characters, ASCII or
// BINARY, DATASET POLYDATA.
bool
CheckHeader(Walk & walk)
{
  std::string_view line;
  walk.cursor.ReadLine(line);
  // The line without the carriage return that ended it.
  const bool windowsLineEnds = walk.cursor.Position() > line.size() + 1;
  if (!CheckVersionLine(walk, line))
  {
    return false;
  }

  if (!walk.cursor.ReadLine(line) || walk.cursor.AtEnd())
  {
    return walk.Fail("the file ends inside its header");
  }
  for (char c : line)
  {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
    {
      return walk.Fail("the title line holds a control character");
    }
  }

  Words words;
  if (!NextKeywordLine(walk, line, words))
  {
    return walk.reason.empty() ? walk.Fail("the file ends inside its header") : false;
  }
  if (words.size() != 1 || (words[0] != "ASCII" && words[0] != "BINARY"))
  {
    return walk.Fail("the line after the title must be ASCII or BINARY, not " + Shown(line));
  }
  walk.binary = words[0] == "BINARY";
  if (walk.binary && windowsLineEnds)
  {
    return walk.Fail("Windows (CRLF) line ends are not supported in a binary VTK file");
  }
  walk.cursor.SetTextLineEnds(!walk.binary);

  if (!NextKeywordLine(walk, line, words))
  {
    return walk.reason.empty() ? walk.Fail("the data set is not DATASET POLYDATA") : false;
  }
  if (words.size() != 2 || words[0] != "DATASET" || words[1] != "POLYDATA")
  {
    const bool otherDataSet = words.size() == 2 && words[0] == "DATASET";
    return walk.Fail(otherDataSet ? "the file is not legacy VTK polydata (" + Join(words) + ")"
                                  : "the data set is not DATASET POLYDATA");
  }
  return !walk.receiver || walk.Takes(walk.receiver->Header(walk.binary));
}

// ---------------------------------------------------------------------------
// Points

bool
CheckPoints(Walk & walk, const Words & words)
{
  const ValueType * type = nullptr;
  std::int64_t      count = 0;
  if (!Expect(walk, words, 3, "POINTS <count> <type>") || !Count(walk, words[1], "number of points", count) ||
      !Type(walk, words[2], "points", type))
  {
    return false;
  }
  if (count > Int64Max / 3)
  {
    return walk.Fail("the number of points is too large");
  }
  if (!HasRoomFor(walk, 3 * count, *type))
  {
    return walk.Fail("the file ends inside the points");
  }
  walk.counts.points = count;
  if (walk.receiver && !walk.Takes(walk.receiver->Points(count)))
  {
    return false;
  }
  const auto handOn = [&walk](std::string_view text, double value)
  { return !walk.receiver || walk.Takes(walk.receiver->Coordinate(text, value)); };
  return CheckValues(walk, 3 * count, *type, "points", Limit::FiniteCoordinates, handOn) &&
         CheckArrayEnd(walk, 3 * count, 3, true);
}

// ---------------------------------------------------------------------------
// Cell blocks

const char *
SectionName(LegacyCellKind kind)
{
  static const char * const names[] = { "vertices", "lines", "polygons", "triangle_strips" };
  return names[static_cast<int>(kind)];
}

bool
CheckId(Walk & walk, std::int64_t id, LegacyCellKind kind)
{
  if (id < 0 || id >= walk.counts.points)
  {
    return walk.Fail("a cell of " + std::string(SectionName(kind)) + " names point " + std::to_string(id) + " of " +
                     std::to_string(walk.counts.points));
  }
  return true;
}

// A strip describes its triangles from its third point on; a shorter one
// describes none, and no program takes it.
bool
CheckStripSize(Walk & walk, LegacyCellKind kind, std::int64_t strip, std::int64_t strips, std::int64_t points)
{
  if (kind == LegacyCellKind::Strips && points < 3)
  {
    return walk.Fail("triangle strip " + std::to_string(strip) + " of " + std::to_string(strips) + " has " +
                     std::to_string(points) + " points; a strip needs at least 3");
  }
  return true;
}

// The point ids of cell `index` of `cells`, `points` of them, each naming a
// point of the file, handed on to the receiver.
bool
CheckCellIds(Walk &              walk,
             LegacyCellKind      kind,
             const ValueType &   type,
             std::int64_t        index,
             std::int64_t        cells,
             std::int64_t        points,
             const std::string & damaged)
{
  walk.ids.clear();
  for (std::int64_t p = 0; p < points; ++p)
  {
    std::int64_t id = 0;
    if (!NextInteger(walk, type, id))
    {
      return walk.Fail(damaged);
    }
    if (!CheckId(walk, id, kind))
    {
      return false;
    }
    walk.ids.push_back(id);
  }
  return !walk.receiver || walk.Takes(walk.receiver->Cell(kind, index, cells, walk.ids));
}

// Classic layout: `cells` cells in `size` integers, each its point count
// and its point ids. VTK's reader looks for no METADATA after them.
bool
CheckCountedCells(Walk & walk, LegacyCellKind kind, std::int64_t cells, std::int64_t size)
{
  const std::string damaged = "the " + std::string(SectionName(kind)) + " section does not hold " +
                              std::to_string(cells) + " cells in " + std::to_string(size) + " integers";
  std::int64_t used = 0;
  for (std::int64_t c = 0; c < cells; ++c)
  {
    std::int64_t points = 0;
    if (used >= size || !NextInteger(walk, CellIntegerType, points) || points < 0 || points > size - used - 1)
    {
      return walk.Fail(damaged);
    }
    if (!CheckStripSize(walk, kind, c, cells, points))
    {
      return false;
    }
    used += points + 1;
    if (!CheckCellIds(walk, kind, CellIntegerType, c, cells, points, damaged))
    {
      return false;
    }
  }
  if (used != size)
  {
    return walk.Fail(damaged);
  }
  return CheckArrayEnd(walk, size, 1, false);
}

std::string
TypeName(const ValueType & type)
{
  return &type == &ValueTypes[9] ? "vtktypeint64" : "int";
}

// The header line of an OFFSETS or CONNECTIVITY array. `type` receives the
// offset type the line names; a CONNECTIVITY line must name that of its
// OFFSETS line (`required`).
bool
CheckArrayHeader(Walk &             walk,
                 LegacyCellKind     kind,
                 const char *       name,
                 const ValueType *  required,
                 const ValueType *& type)
{
  const std::string section = SectionName(kind);
  std::string_view  line;
  Words             words;
  if (!NextKeywordLine(walk, line, words) && !walk.reason.empty())
  {
    return false;
  }
  for (const auto & offsetType : OffsetTypes)
  {
    if (words.size() == 2 && words[0] == name && words[1] == offsetType.name &&
        (!required || &offsetType.type == required))
    {
      type = &offsetType.type;
      if (std::string_view(offsetType.name) == "vtktypeint32")
      {
        walk.counts.int32TypeWords.push_back(walk.cursor.OffsetOf(words[1]));
      }
      return true;
    }
  }
  if (required)
  {
    return walk.Fail("the " + section + " section has no \"" + name + " " + TypeName(*required) +
                     "\" line (the type of its offsets) where VTK writes it");
  }
  return walk.Fail("the " + section + " section has no \"" + name +
                   " <type>\" line where VTK writes it, of the type vtktypeint64, int or vtktypeint32");
}

// 5.1 layout: `count` offsets from 0 to `size`, never decreasing, then
// `size` point ids.
bool
CheckOffsetCells(Walk & walk, LegacyCellKind kind, std::int64_t count, std::int64_t size)
{
  const std::string section = SectionName(kind);
  if (count == 0)
  {
    return walk.Fail("the " + section + " section has no offsets (at least the first, 0)");
  }
  const std::string damaged = "the " + section + " offsets do not run from 0 to " + std::to_string(size);
  const ValueType * type = nullptr;
  if (!CheckArrayHeader(walk, kind, "OFFSETS", nullptr, type))
  {
    return false;
  }
  const std::int64_t cells = count - 1;
  walk.offsets.clear();
  for (std::int64_t o = 0; o < count; ++o)
  {
    std::int64_t offset = 0;
    if (!NextInteger(walk, *type, offset) || (o == 0 && offset != 0) || (o > 0 && offset < walk.offsets.back()) ||
        offset > size)
    {
      return walk.Fail(damaged);
    }
    if (o > 0 && !CheckStripSize(walk, kind, o - 1, cells, offset - walk.offsets.back()))
    {
      return false;
    }
    walk.offsets.push_back(offset);
  }
  const ValueType * connectivityType = nullptr;
  if (walk.offsets.back() != size || !CheckArrayEnd(walk, count, 1, false) ||
      !CheckArrayHeader(walk, kind, "CONNECTIVITY", type, connectivityType))
  {
    return walk.reason.empty() ? walk.Fail(damaged) : false;
  }
  const std::string cutShort = "the file ends inside the " + section + " connectivity";
  for (std::int64_t c = 0; c < cells; ++c)
  {
    const std::int64_t points =
      walk.offsets[static_cast<std::size_t>(c + 1)] - walk.offsets[static_cast<std::size_t>(c)];
    if (!CheckCellIds(walk, kind, *type, c, cells, points, cutShort))
    {
      return false;
    }
  }
  walk.offsets = {};
  return CheckArrayEnd(walk, size, 1, true);
}

// VERTICES, LINES, POLYGONS or TRIANGLE_STRIPS <count> <size>, in the layout
// the file's version names.
bool
CheckCellBlock(Walk & walk, const Words & words, LegacyCellKind kind)
{
  const std::string section = SectionName(kind);
  if (!walk.hasPoints)
  {
    return walk.Fail("the " + section + " come before the points");
  }
  std::int64_t first = 0;
  std::int64_t second = 0;
  if (!Expect(walk, words, 3, std::string(words[0]) + " <count> <size>") ||
      !Count(walk, words[1], "first count of " + section, first) ||
      !Count(walk, words[2], "second count of " + section, second))
  {
    return false;
  }
  std::int64_t * const counted[] = {
    &walk.counts.vertices, &walk.counts.lines, &walk.counts.polygons, &walk.counts.strips
  };
  if (walk.offsetLayout ? !CheckOffsetCells(walk, kind, first, second) : !CheckCountedCells(walk, kind, first, second))
  {
    return false;
  }
  *counted[static_cast<int>(kind)] = walk.offsetLayout ? first - 1 : first;
  return true;
}

// ---------------------------------------------------------------------------
// Field data, point data and cell data

// FIELD <name> <arrays>, then per array "<name> <components> <tuples>
// <type>" and its values; inside point or cell data every array has one
// tuple per point or cell (tuples >= 0).
bool
CheckField(Walk & walk, const Words & words, std::int64_t tuplesRequired, const std::string & where)
{
  std::int64_t arrays = 0;
  if (!Expect(walk, words, 3, "FIELD <name> <number of arrays>") || !Name(walk, words[1], "field name") ||
      !Count(walk, words[2], "number of field arrays", arrays))
  {
    return false;
  }
  for (std::int64_t a = 0; a < arrays; ++a)
  {
    std::string_view line;
    Words            arrayWords;
    if (!NextKeywordLine(walk, line, arrayWords))
    {
      return walk.reason.empty()
               ? walk.Fail("the file ends before array " + std::to_string(a) + " of the " + where + " data")
               : false;
    }
    const ValueType * type = nullptr;
    std::int64_t      components = 0;
    std::int64_t      tuples = 0;
    if (!Expect(walk, arrayWords, 4, "<array name> <components> <tuples> <type>") ||
        !Name(walk, arrayWords[0], "array name") ||
        !Components(walk, arrayWords[1], "number of components", components) ||
        !Count(walk, arrayWords[2], "number of tuples", tuples) ||
        !Type(walk, arrayWords[3], "field array values", type))
    {
      return false;
    }
    if (tuplesRequired >= 0 && tuples != tuplesRequired)
    {
      return walk.Fail("the " + where + " data array " + Shown(arrayWords[0]) + " has " + std::to_string(tuples) +
                       " tuples, not " + std::to_string(tuplesRequired));
    }
    if (tuples > Int64Max / components)
    {
      return walk.Fail("a field array is too large");
    }
    if (!CheckValues(walk, components * tuples, *type, "field array values", Limit::None) ||
        !CheckArrayEnd(walk, components * tuples, components, true))
    {
      return false;
    }
  }
  return true;
}

// POINT_DATA <points> or CELL_DATA <cells>: the arrays that follow have one
// tuple per point or cell.
bool
CheckAttributeSection(Walk & walk, const Words & words)
{
  const bool         points = words[0] == "POINT_DATA";
  std::int64_t       count = 0;
  const std::int64_t cells = walk.counts.vertices + walk.counts.lines + walk.counts.polygons + walk.counts.strips;
  const std::int64_t expected = points ? walk.counts.points : cells;
  const std::string  what = points ? "points" : "cells";
  if (!Once(walk, points ? walk.hasPointData : walk.hasCellData, points ? "POINT_DATA" : "CELL_DATA") ||
      !Expect(walk, words, 2, std::string(words[0]) + " <count>") ||
      !Count(walk, words[1], "number of " + what + " with data", count))
  {
    return false;
  }
  if (count != expected)
  {
    return walk.Fail(std::string(words[0]) + " announces " + std::to_string(count) + " " + what +
                     " where the file has " + std::to_string(expected));
  }
  walk.attributes = points ? Data::Points : Data::Cells;
  walk.attributeTuples = count;
  return true;
}

bool
CheckTuples(Walk & walk, const ValueType & type, std::int64_t components, const std::string & what, Limit limit)
{
  const std::int64_t count = walk.attributeTuples * components;
  return CheckValues(walk, count, type, what, limit) && CheckArrayEnd(walk, count, components, true);
}

// One array of point or cell data, from its keyword line on.
bool
CheckAttributeArray(Walk & walk, const Words & words)
{
  const std::string_view keyword = words[0];
  const std::string      where = walk.attributes == Data::Points ? "point" : "cell";
  const ValueType *      type = nullptr;
  std::int64_t           components = 1;
  const auto             array = [&](std::size_t typeWord)
  { return Name(walk, words[1], "array name") && Type(walk, words[typeWord], where + " data", type); };
  if (keyword == "FIELD")
  {
    return CheckField(walk, words, walk.attributeTuples, where);
  }
  if (keyword == "SCALARS")
  {
    if (words.size() != 3 && !Expect(walk, words, 4, "SCALARS <name> <type> [<components>]"))
    {
      return false;
    }
    if (!array(2) || (words.size() == 4 && !Components(walk, words[3], "number of scalar components", components)))
    {
      return false;
    }
    std::string_view line;
    Words            table;
    if (!NextKeywordLine(walk, line, table) || table[0] != "LOOKUP_TABLE" ||
        !Expect(walk, table, 2, "LOOKUP_TABLE <name>") || !Name(walk, table[1], "lookup table name"))
    {
      return walk.reason.empty() ? walk.Fail("the scalars have no LOOKUP_TABLE line") : false;
    }
    return CheckTuples(walk, *type, components, where + " scalars", Limit::None);
  }
  if (keyword == "COLOR_SCALARS")
  {
    if (!Expect(walk, words, 3, "COLOR_SCALARS <name> <components>") || !Name(walk, words[1], "array name") ||
        !Components(walk, words[2], "number of colour components", components))
    {
      return false;
    }
    return CheckTuples(
      walk, walk.binary ? ColourByteType : ColourRealType, components, where + " colours", Limit::UnitInterval);
  }
  if (keyword == "LOOKUP_TABLE")
  {
    std::int64_t size = 0;
    if (!Expect(walk, words, 3, "LOOKUP_TABLE <name> <size>") || !Name(walk, words[1], "lookup table name") ||
        !Count(walk, words[2], "lookup table size", size))
    {
      return false;
    }
    if (size > Int64Max / 4)
    {
      return walk.Fail("the lookup table is too large");
    }
    return CheckValues(
             walk, 4 * size, walk.binary ? ColourByteType : ColourRealType, "lookup table", Limit::UnitInterval) &&
           CheckArrayEnd(walk, 4 * size, 4, false);
  }
  if (keyword == "TEXTURE_COORDINATES")
  {
    if (!Expect(walk, words, 4, "TEXTURE_COORDINATES <name> <dimension> <type>") || !array(3))
    {
      return false;
    }
    if (words[2] != "1" && words[2] != "2" && words[2] != "3")
    {
      return walk.Fail("the texture coordinates have the dimension " + Shown(words[2]) + ", not 1, 2 or 3");
    }
    return CheckTuples(walk, *type, words[2][0] - '0', where + " texture coordinates", Limit::None);
  }
  static const struct
  {
    const char * keyword;
    int          components;
    Data         data; // None: point and cell data
  } simple[] = { { "VECTORS", 3, Data::None },     { "NORMALS", 3, Data::None },    { "TENSORS", 9, Data::None },
                 { "TENSORS6", 6, Data::None },    { "GLOBAL_IDS", 1, Data::None }, { "PEDIGREE_IDS", 1, Data::None },
                 { "EDGE_FLAGS", 1, Data::Points } };
  for (const auto & kind : simple)
  {
    if (keyword == kind.keyword && (kind.data == Data::None || kind.data == walk.attributes))
    {
      if (!Expect(walk, words, 3, std::string(kind.keyword) + " <name> <type>") || !array(2))
      {
        return false;
      }
      return CheckTuples(walk, *type, kind.components, where + " " + Lower(keyword), Limit::None);
    }
  }
  return walk.Fail("unknown " + where + " data section " + Shown(keyword));
}

// ---------------------------------------------------------------------------
// The sections after the header, each from its keyword line on.

bool
CheckSection(Walk & walk, const Words & words)
{
  const std::string_view keyword = words[0];
  if (keyword == "POINT_DATA" || keyword == "CELL_DATA")
  {
    return CheckAttributeSection(walk, words);
  }
  if (walk.attributes != Data::None)
  {
    return CheckAttributeArray(walk, words);
  }
  if (keyword == "FIELD")
  {
    return Once(walk, walk.hasField, "FIELD") && CheckField(walk, words, -1, "field");
  }
  if (keyword == "POINTS")
  {
    return Once(walk, walk.hasPoints, "POINTS") && CheckPoints(walk, words);
  }
  static const char * const cellKeywords[] = { "VERTICES", "LINES", "POLYGONS", "TRIANGLE_STRIPS" };
  for (int kind = 0; kind < 4; ++kind)
  {
    if (keyword == cellKeywords[kind])
    {
      return Once(walk, walk.hasCells[kind], cellKeywords[kind]) &&
             CheckCellBlock(walk, words, static_cast<LegacyCellKind>(kind));
    }
  }
  return walk.Fail("unknown section " + Shown(keyword));
}
} // namespace

bool
CheckLegacyPolyDataText(std::string_view         text,
                        std::string &            reason,
                        LegacyPolyDataCounts *   counts,
                        LegacyPolyDataReceiver * receiver)
{
  reason.clear();
  Walk walk(text, reason, receiver);
  if (!CheckHeader(walk))
  {
    return false;
  }
  std::string_view line;
  Words            words;
  while (NextKeywordLine(walk, line, words))
  {
    if (!CheckSection(walk, words))
    {
      return false;
    }
  }
  if (!reason.empty())
  {
    return false;
  }
  if (!walk.hasPoints)
  {
    return walk.Fail("the file has no POINTS section");
  }
  if (counts)
  {
    *counts = std::move(walk.counts);
  }
  return true;
}
