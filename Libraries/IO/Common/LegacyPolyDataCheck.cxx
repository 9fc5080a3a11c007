#include "LegacyPolyDataCheck.h"

#include "TextScanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// VTK's reader reads a word into a 256-character buffer and loses its place
// (or crashes) on a longer one.
constexpr std::size_t MaximumWordLength = 255;
// Components of one array: far more than any file holds, and few enough that
// tuples times components cannot overflow.
constexpr std::int64_t MaximumComponents = 1 << 16;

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

using textscan::Shown;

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

// Walks the text: whole lines for keyword lines, blank-separated tokens for
// text values, raw bytes for binary ones.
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

class StructureCheck
{
public:
  StructureCheck(std::string_view text, std::string & reason)
    : m_Cursor(text)
    , m_Reason(reason)
  {
  }

  bool
  Run(LegacyPolyDataCounts & counts)
  {
    if (!CheckHeader())
    {
      return false;
    }
    std::string_view line;
    while (NextKeywordLine(line))
    {
      Words words;
      if (!SplitWords(line, words) || !CheckSection(words))
      {
        return false;
      }
    }
    if (!m_HasPoints)
    {
      return Fail("the file has no POINTS section");
    }
    counts = m_Counts;
    return true;
  }

private:
  enum class Data
  {
    None,
    Points,
    Cells
  };

  bool
  Fail(const std::string & why)
  {
    m_Reason = why;
    return false;
  }

  bool
  CheckHeader()
  {
    std::string_view line;
    m_Cursor.ReadLine(line);
    // The line without the carriage return that ended it.
    const bool             windowsLineEnds = m_Cursor.Position() > line.size() + 1;
    const std::string_view prefix = "# vtk DataFile Version ";
    if (line.substr(0, prefix.size()) != prefix)
    {
      const std::string notPolyData = NonPolyDataReason(line);
      return Fail(!notPolyData.empty() ? notPolyData
                                       : "not a legacy VTK file: the first line is not \"# vtk DataFile Version x.x\"");
    }
    const std::string_view version = line.substr(prefix.size());
    const bool             classic =
      version.size() == 3 && version[0] >= '1' && version[0] <= '4' && version[1] == '.' && IsDigit(version[2]);
    m_OffsetLayout = version == "5.1";
    if (!classic && !m_OffsetLayout)
    {
      return Fail("the file version " + Shown(version) +
                  " is not one VTK 9.1's reader reads as its writer wrote it (1.0 to 4.9, or 5.1)");
    }

    if (!m_Cursor.ReadLine(line) || m_Cursor.AtEnd())
    {
      return Fail("the file ends inside its header");
    }
    for (char c : line)
    {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
      {
        return Fail("the title line holds a control character");
      }
    }
    m_Cursor.ReadLine(line);
    if (line != "ASCII" && line != "BINARY")
    {
      return Fail("the third line must be ASCII or BINARY, not " + Shown(line));
    }
    m_Binary = line == "BINARY";
    if (m_Binary && windowsLineEnds)
    {
      return Fail("Windows (CRLF) line ends are not supported in a binary VTK file");
    }
    m_Cursor.SetTextLineEnds(!m_Binary);
    if (!m_Cursor.ReadLine(line) || line != "DATASET POLYDATA")
    {
      const std::string notPolyData = NonPolyDataReason(line);
      return Fail(!notPolyData.empty() ? notPolyData : "the data set is not DATASET POLYDATA");
    }
    return true;
  }

  // The next line that is not blank; false at the end of the text.
  bool
  NextKeywordLine(std::string_view & line)
  {
    while (m_Cursor.ReadLine(line))
    {
      if (line.find_first_not_of(' ') != std::string_view::npos)
      {
        return true;
      }
    }
    return false;
  }

  // Words separated by single blanks, printable, none too long.
  bool
  SplitWords(std::string_view line, Words & words)
  {
    words.clear();
    for (char c : line)
    {
      if (c < ' ' || c >= 0x7f)
      {
        return Fail("the line " + Shown(line) + " holds a character that is not printable");
      }
    }
    std::size_t start = 0;
    for (;;)
    {
      const std::size_t blank = line.find(' ', start);
      const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
      if (end == start || end - start > MaximumWordLength)
      {
        return Fail("the line " + Shown(line) +
                    " is not in the layout VTK writes (words of at most 255 characters, one blank between them, "
                    "nothing after the last)");
      }
      words.push_back(line.substr(start, end - start));
      if (blank == std::string_view::npos)
      {
        return true;
      }
      start = blank + 1;
    }
  }

  bool
  Expect(const Words & words, std::size_t count, const std::string & layout)
  {
    if (words.size() != count)
    {
      return Fail("the line \"" + Join(words) + "\" is not \"" + layout + "\"");
    }
    return true;
  }

  static std::string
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
  Count(std::string_view word, const std::string & what, std::int64_t & count)
  {
    if (!ParseInteger(word, CountType, count) || count < 0)
    {
      return Fail("the " + what + " " + Shown(word) + " is not a non-negative integer");
    }
    return true;
  }

  bool
  Components(std::string_view word, const std::string & what, std::int64_t & components)
  {
    if (!ParseInteger(word, CountType, components) || components < 1 || components > MaximumComponents)
    {
      return Fail("the " + what + " " + Shown(word) + " is not an integer from 1 to " +
                  std::to_string(MaximumComponents));
    }
    return true;
  }

  bool
  Name(std::string_view word, const std::string & what)
  {
    if (!IsEncodedName(word))
    {
      return Fail("the " + what + " " + Shown(word) + " is not a name as VTK writes it");
    }
    return true;
  }

  bool
  Type(std::string_view word, const std::string & what, const ValueType *& type)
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
    return Fail("the " + what + " have the type " + Shown(word) + ", which this reader does not take");
  }

  bool
  CheckSection(const Words & words)
  {
    const std::string_view keyword = words[0];
    if (keyword == "POINT_DATA" || keyword == "CELL_DATA")
    {
      return CheckAttributeSection(words);
    }
    if (m_InAttributes != Data::None)
    {
      return CheckAttribute(words);
    }
    if (keyword == "FIELD")
    {
      return Once(m_HasField, "FIELD") && CheckField(words, -1, "field");
    }
    if (keyword == "POINTS")
    {
      return Once(m_HasPoints, "POINTS") && CheckPoints(words);
    }
    static const char * const cellKeywords[] = { "VERTICES", "LINES", "POLYGONS", "TRIANGLE_STRIPS" };
    std::int64_t * const cellCounts[] = { &m_Counts.vertices, &m_Counts.lines, &m_Counts.polygons, &m_Counts.strips };
    for (int kind = 0; kind < 4; ++kind)
    {
      if (keyword == cellKeywords[kind])
      {
        return Once(m_HasCells[kind], cellKeywords[kind]) && CheckCells(words, Lower(keyword), *cellCounts[kind]);
      }
    }
    return Fail("unknown section " + Shown(keyword));
  }

  bool
  Once(bool & seen, const char * keyword)
  {
    if (seen)
    {
      return Fail(std::string("the file has two ") + keyword + " sections");
    }
    seen = true;
    return true;
  }

  bool
  CheckPoints(const Words & words)
  {
    const ValueType * type = nullptr;
    std::int64_t      count = 0;
    if (!Expect(words, 3, "POINTS <count> <type>") || !Count(words[1], "number of points", count) ||
        !Type(words[2], "points", type))
    {
      return false;
    }
    if (count > Int64Max / 3)
    {
      return Fail("the number of points is too large");
    }
    m_Counts.points = count;
    return CheckValues(3 * count, *type, "points", Limit::FiniteCoordinates) && CheckArrayEnd(3 * count, 3, true);
  }

  // FIELD <name> <arrays>, then per array "<name> <components> <tuples>
  // <type>" and its values; inside point or cell data every array has one
  // tuple per point or cell (tuples >= 0).
  bool
  CheckField(const Words & words, std::int64_t tuplesRequired, const std::string & where)
  {
    std::int64_t arrays = 0;
    if (!Expect(words, 3, "FIELD <name> <number of arrays>") || !Name(words[1], "field name") ||
        !Count(words[2], "number of field arrays", arrays))
    {
      return false;
    }
    for (std::int64_t a = 0; a < arrays; ++a)
    {
      std::string_view line;
      Words            arrayWords;
      if (!m_Cursor.ReadLine(line))
      {
        return Fail("the file ends before array " + std::to_string(a) + " of the " + where + " data");
      }
      const ValueType * type = nullptr;
      std::int64_t      components = 0;
      std::int64_t      tuples = 0;
      if (!SplitWords(line, arrayWords) || !Expect(arrayWords, 4, "<array name> <components> <tuples> <type>") ||
          !Name(arrayWords[0], "array name") || !Components(arrayWords[1], "number of components", components) ||
          !Count(arrayWords[2], "number of tuples", tuples) || !Type(arrayWords[3], "field array values", type))
      {
        return false;
      }
      if (tuplesRequired >= 0 && tuples != tuplesRequired)
      {
        return Fail("the " + where + " data array " + Shown(arrayWords[0]) + " has " + std::to_string(tuples) +
                    " tuples, not " + std::to_string(tuplesRequired));
      }
      if (tuples > Int64Max / components)
      {
        return Fail("a field array is too large");
      }
      if (!CheckValues(components * tuples, *type, "field array values", Limit::None) ||
          !CheckArrayEnd(components * tuples, components, true))
      {
        return false;
      }
    }
    return true;
  }

  enum class Limit
  {
    None,
    FiniteCoordinates,
    UnitInterval
  };

  // `count` values of `type`: text tokens or big-endian binary values.
  bool
  CheckValues(std::int64_t count, const ValueType & type, const std::string & what, Limit limit)
  {
    if (m_Binary)
    {
      if (static_cast<std::uint64_t>(count) > m_Cursor.Remaining() / type.binarySize)
      {
        return Fail("the file ends inside the " + what);
      }
      const unsigned char * bytes = m_Cursor.Take(static_cast<std::uint64_t>(count) * type.binarySize);
      if (limit == Limit::FiniteCoordinates && type.kind == ValueKind::Real)
      {
        for (std::int64_t i = 0; i < count; ++i, bytes += type.binarySize)
        {
          if (!std::isfinite(BinaryReal(bytes, type)))
          {
            return Fail("the " + what + " hold a value that is not a finite number");
          }
        }
      }
      return true;
    }
    for (std::int64_t i = 0; i < count; ++i)
    {
      std::string_view token;
      if (!m_Cursor.NextToken(token))
      {
        return Fail("the file ends inside the " + what);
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
      }
      if (!good)
      {
        return Fail("the " + what + " hold " + Shown(token) + ", not " +
                    (limit == Limit::UnitInterval ? std::string("a number from 0 to 1")
                                                  : "a " + std::string(type.name) + " value VTK's reader reads"));
      }
    }
    return true;
  }

  static double
  BinaryReal(const unsigned char * bytes, const ValueType & type)
  {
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

  // One integer of a cell section, text or binary.
  bool
  NextInteger(const ValueType & type, std::int64_t & value)
  {
    if (!m_Binary)
    {
      std::string_view token;
      return m_Cursor.NextToken(token) && ParseInteger(token, type, value);
    }
    const unsigned char * bytes = m_Cursor.Take(type.binarySize);
    if (!bytes)
    {
      return false;
    }
    std::uint64_t bits = 0;
    for (unsigned b = 0; b < type.binarySize; ++b)
    {
      bits = (bits << 8) | bytes[b];
    }
    value = type.binarySize == 4
              ? static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)))
              : static_cast<std::int64_t>(bits);
    return true;
  }

  // The end of an array's values. VTK's reader then reads the rest of the
  // line and looks at the next lines for a METADATA block (where
  // `metadataFollows`), so the values must end their line, and a METADATA
  // block may follow after at most one empty line, as the writer puts it.
  bool
  CheckArrayEnd(std::int64_t count, std::int64_t components, bool metadataFollows)
  {
    bool tabbed = false;
    if ((m_Binary || count > 0) && !m_Cursor.EndLine(&tabbed))
    {
      return Fail(m_Binary ? "binary values do not end with a line end where their header says"
                           : "a line holds more values than its section announces");
    }
    if (!metadataFollows)
    {
      return true;
    }
    const std::size_t mark = m_Cursor.Position();
    std::string_view  line;
    if (m_Cursor.ReadLine(line) && line.empty())
    {
      m_Cursor.ReadLine(line);
    }
    if (line != "METADATA")
    {
      m_Cursor.SetPosition(mark);
      return true;
    }
    if (tabbed)
    {
      // The reader looks past blanks only for the METADATA line.
      return Fail("a tab after an array's last value hides the METADATA block that follows from VTK's reader");
    }
    return CheckMetadata(components);
  }

  // METADATA, optionally COMPONENT_NAMES and one name a line per
  // component, optionally INFORMATION and its entries, then an empty line.
  bool
  CheckMetadata(std::int64_t components)
  {
    std::string_view line;
    const auto       next = [this, &line]
    {
      if (!m_Cursor.ReadLine(line))
      {
        return Fail("the file ends inside a METADATA block");
      }
      return true;
    };
    if (!next())
    {
      return false;
    }
    if (line == "COMPONENT_NAMES")
    {
      for (std::int64_t c = 0; c < components; ++c)
      {
        if (!next())
        {
          return false;
        }
        if (!line.empty() && !IsEncodedName(line))
        {
          return Fail("the component name " + Shown(line) + " is not a name as VTK writes it");
        }
      }
      if (!next())
      {
        return false;
      }
    }
    if (line.substr(0, 12) == "INFORMATION ")
    {
      Words        words;
      std::int64_t entries = 0;
      if (!SplitWords(line, words) || !Expect(words, 2, "INFORMATION <entries>") ||
          !Count(words[1], "number of information entries", entries))
      {
        return false;
      }
      for (std::int64_t e = 0; e < entries; ++e)
      {
        if (!next())
        {
          return false;
        }
        if (line != "NAME L2_NORM_RANGE LOCATION vtkDataArray" &&
            line != "NAME L2_NORM_FINITE_RANGE LOCATION vtkDataArray")
        {
          return Fail("the array information " + Shown(line) + " is not one this reader takes (value ranges)");
        }
        if (!next())
        {
          return false;
        }
        if (!line.empty() && line.back() == ' ')
        {
          line.remove_suffix(1);
        }
        double range = 0;
        if (!SplitWords(line, words) || words.size() != 4 || words[0] != "DATA" || words[1] != "2" ||
            !textscan::ParseStreamReal(words[2], false, range) || !textscan::ParseStreamReal(words[3], false, range))
        {
          return Fail("the value range " + Shown(line) + " is not \"DATA 2 <minimum> <maximum>\"");
        }
      }
      if (!next())
      {
        return false;
      }
    }
    if (!line.empty())
    {
      return Fail("a METADATA block holds " + Shown(line) + " where an empty line must end it");
    }
    return true;
  }

  bool
  CheckId(std::int64_t id, const std::string & section)
  {
    if (id < 0 || id >= m_Counts.points)
    {
      return Fail("a cell of " + section + " names point " + std::to_string(id) + " of " +
                  std::to_string(m_Counts.points));
    }
    return true;
  }

  // A strip describes its triangles from its third point on; a shorter one
  // describes none, and the suite's mesh reader refuses it.
  bool
  CheckStripSize(const std::string & section, std::int64_t points)
  {
    if (section == "triangle_strips" && points < 3)
    {
      return Fail("a triangle strip has " + std::to_string(points) + " points; a strip needs at least 3");
    }
    return true;
  }

  bool
  CheckCells(const Words & words, const std::string & section, std::int64_t & cells)
  {
    if (!m_HasPoints)
    {
      return Fail("the " + section + " come before the points");
    }
    std::int64_t first = 0;
    std::int64_t second = 0;
    if (!Expect(words, 3, std::string(words[0]) + " <count> <size>") ||
        !Count(words[1], "first count of " + section, first) || !Count(words[2], "second count of " + section, second))
    {
      return false;
    }
    return m_OffsetLayout ? CheckOffsetCells(section, first, second, cells)
                          : CheckCountedCells(section, first, second, cells);
  }

  // Classic layout: `cells` cells in `size` integers, each its point count
  // and its point ids. VTK's reader looks for no METADATA after them.
  bool
  CheckCountedCells(const std::string & section, std::int64_t cells, std::int64_t size, std::int64_t & counted)
  {
    const std::string damaged = "the " + section + " section does not hold " + std::to_string(cells) + " cells in " +
                                std::to_string(size) + " integers";
    std::int64_t used = 0;
    for (std::int64_t c = 0; c < cells; ++c)
    {
      std::int64_t points = 0;
      if (used >= size || !NextInteger(CellIntegerType, points) || points < 0 || points > size - used - 1)
      {
        return Fail(damaged);
      }
      if (!CheckStripSize(section, points))
      {
        return false;
      }
      used += points + 1;
      for (std::int64_t p = 0; p < points; ++p)
      {
        std::int64_t id = 0;
        if (!NextInteger(CellIntegerType, id))
        {
          return Fail(damaged);
        }
        if (!CheckId(id, section))
        {
          return false;
        }
      }
    }
    if (used != size)
    {
      return Fail(damaged);
    }
    counted = cells;
    return CheckArrayEnd(size, 1, false);
  }

  // The header line of an OFFSETS or CONNECTIVITY array, after at most one
  // empty line (the writer ends a full line of values with one). `type`
  // receives the offset type the line names; a CONNECTIVITY line must name
  // that of its OFFSETS line (`required`).
  bool
  ArrayHeader(const std::string & section, const char * name, const ValueType * required, const ValueType *& type)
  {
    std::string_view line;
    std::size_t      start = m_Cursor.Position();
    if (m_Cursor.ReadLine(line) && line.empty())
    {
      start = m_Cursor.Position();
      m_Cursor.ReadLine(line);
    }
    const std::string prefix = std::string(name) + " ";
    for (const auto & offsetType : OffsetTypes)
    {
      if (line == prefix + offsetType.name && (!required || &offsetType.type == required))
      {
        type = &offsetType.type;
        if (std::string_view(offsetType.name) == "vtktypeint32")
        {
          m_Counts.int32TypeWords.push_back(start + prefix.size());
        }
        return true;
      }
    }
    if (required)
    {
      return Fail("the " + section + " section has no \"" + name + " " + TypeName(*required) +
                  "\" line (the type of its offsets) where VTK writes it");
    }
    return Fail("the " + section + " section has no \"" + name +
                " <type>\" line where VTK writes it, of the type vtktypeint64, int or vtktypeint32");
  }

  static std::string
  TypeName(const ValueType & type)
  {
    return &type == &ValueTypes[9] ? "vtktypeint64" : "int";
  }

  // 5.1 layout: `offsets` offsets from 0 to `size`, never decreasing, then
  // `size` point ids.
  bool
  CheckOffsetCells(const std::string & section, std::int64_t offsets, std::int64_t size, std::int64_t & counted)
  {
    if (offsets == 0)
    {
      return Fail("the " + section + " section has no offsets (at least the first, 0)");
    }
    const std::string damaged = "the " + section + " offsets do not run from 0 to " + std::to_string(size);
    const ValueType * type = nullptr;
    if (!ArrayHeader(section, "OFFSETS", nullptr, type))
    {
      return false;
    }
    std::int64_t previous = 0;
    for (std::int64_t o = 0; o < offsets; ++o)
    {
      std::int64_t offset = 0;
      if (!NextInteger(*type, offset) || (o == 0 && offset != 0) || offset < previous || offset > size)
      {
        return Fail(damaged);
      }
      if (o > 0 && !CheckStripSize(section, offset - previous))
      {
        return false;
      }
      previous = offset;
    }
    const ValueType * connectivityType = nullptr;
    if (previous != size || !CheckArrayEnd(offsets, 1, false) ||
        !ArrayHeader(section, "CONNECTIVITY", type, connectivityType))
    {
      return m_Reason.empty() ? Fail(damaged) : false;
    }
    for (std::int64_t i = 0; i < size; ++i)
    {
      std::int64_t id = 0;
      if (!NextInteger(*type, id))
      {
        return Fail("the file ends inside the " + section + " connectivity");
      }
      if (!CheckId(id, section))
      {
        return false;
      }
    }
    counted = offsets - 1;
    return CheckArrayEnd(size, 1, true);
  }

  // POINT_DATA <points> or CELL_DATA <cells>: the arrays that follow have one
  // tuple per point or cell.
  bool
  CheckAttributeSection(const Words & words)
  {
    const bool        points = words[0] == "POINT_DATA";
    std::int64_t      count = 0;
    const auto        cells = m_Counts.vertices + m_Counts.lines + m_Counts.polygons + m_Counts.strips;
    const auto        expected = points ? m_Counts.points : cells;
    const std::string what = points ? "points" : "cells";
    if (!Once(points ? m_HasPointData : m_HasCellData, points ? "POINT_DATA" : "CELL_DATA") ||
        !Expect(words, 2, std::string(words[0]) + " <count>") ||
        !Count(words[1], "number of " + what + " with data", count))
    {
      return false;
    }
    if (count != expected)
    {
      return Fail(std::string(words[0]) + " announces " + std::to_string(count) + " " + what + " where the file has " +
                  std::to_string(expected));
    }
    m_InAttributes = points ? Data::Points : Data::Cells;
    m_AttributeTuples = count;
    return true;
  }

  bool
  CheckAttribute(const Words & words)
  {
    const std::string_view keyword = words[0];
    const std::string      where = m_InAttributes == Data::Points ? "point" : "cell";
    const ValueType *      type = nullptr;
    std::int64_t           components = 1;
    const auto             array = [&](std::size_t typeWord)
    { return Name(words[1], "array name") && Type(words[typeWord], where + " data", type); };
    if (keyword == "FIELD")
    {
      return CheckField(words, m_AttributeTuples, where);
    }
    if (keyword == "SCALARS")
    {
      if (words.size() != 3 && !Expect(words, 4, "SCALARS <name> <type> [<components>]"))
      {
        return false;
      }
      if (!array(2) || (words.size() == 4 && !Components(words[3], "number of scalar components", components)))
      {
        return false;
      }
      std::string_view line;
      Words            table;
      if (!m_Cursor.ReadLine(line) || !SplitWords(line, table) || !Expect(table, 2, "LOOKUP_TABLE <name>") ||
          table[0] != "LOOKUP_TABLE" || !Name(table[1], "lookup table name"))
      {
        return m_Reason.empty() ? Fail("the scalars have no LOOKUP_TABLE line") : false;
      }
      return CheckTuples(*type, components, where + " scalars", Limit::None, true);
    }
    if (keyword == "COLOR_SCALARS")
    {
      if (!Expect(words, 3, "COLOR_SCALARS <name> <components>") || !Name(words[1], "array name") ||
          !Components(words[2], "number of colour components", components))
      {
        return false;
      }
      return CheckTuples(
        m_Binary ? ColourByteType : ColourRealType, components, where + " colours", Limit::UnitInterval, true);
    }
    if (keyword == "LOOKUP_TABLE")
    {
      std::int64_t size = 0;
      if (!Expect(words, 3, "LOOKUP_TABLE <name> <size>") || !Name(words[1], "lookup table name") ||
          !Count(words[2], "lookup table size", size))
      {
        return false;
      }
      if (size > Int64Max / 4)
      {
        return Fail("the lookup table is too large");
      }
      return CheckValues(4 * size, m_Binary ? ColourByteType : ColourRealType, "lookup table", Limit::UnitInterval) &&
             CheckArrayEnd(4 * size, 4, false);
    }
    if (keyword == "TEXTURE_COORDINATES")
    {
      if (!Expect(words, 4, "TEXTURE_COORDINATES <name> <dimension> <type>") || !array(3))
      {
        return false;
      }
      if (words[2] != "1" && words[2] != "2" && words[2] != "3")
      {
        return Fail("the texture coordinates have the dimension " + Shown(words[2]) + ", not 1, 2 or 3");
      }
      return CheckTuples(*type, words[2][0] - '0', where + " texture coordinates", Limit::None, true);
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
      if (keyword == kind.keyword && (kind.data == Data::None || kind.data == m_InAttributes))
      {
        if (!Expect(words, 3, std::string(kind.keyword) + " <name> <type>") || !array(2))
        {
          return false;
        }
        return CheckTuples(*type, kind.components, where + " " + Lower(keyword), Limit::None, true);
      }
    }
    return Fail("unknown " + where + " data section " + Shown(keyword));
  }

  bool
  CheckTuples(const ValueType & type, std::int64_t components, const std::string & what, Limit limit, bool metadata)
  {
    const std::int64_t count = m_AttributeTuples * components;
    return CheckValues(count, type, what, limit) && CheckArrayEnd(count, components, metadata);
  }

  Cursor               m_Cursor;
  std::string &        m_Reason;
  bool                 m_Binary = false;
  bool                 m_OffsetLayout = false;
  bool                 m_HasField = false;
  bool                 m_HasPoints = false;
  bool                 m_HasCells[4] = { false, false, false, false };
  bool                 m_HasPointData = false;
  bool                 m_HasCellData = false;
  Data                 m_InAttributes = Data::None;
  std::int64_t         m_AttributeTuples = 0;
  LegacyPolyDataCounts m_Counts;
};
} // namespace

bool
CheckLegacyPolyDataText(std::string_view text, std::string & reason, LegacyPolyDataCounts * counts)
{
  reason.clear();
  LegacyPolyDataCounts found;
  if (!StructureCheck(text, reason).Run(found))
  {
    return false;
  }
  if (counts)
  {
    *counts = found;
  }
  return true;
}
