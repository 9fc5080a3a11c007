#include "LegacyPolyDataCheck.h"

#include "TextScanner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace
{
bool
IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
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

// An optional sign and decimal digits, within 64 bits.
bool
ParseInteger(std::string_view token, std::int64_t & value)
{
  std::size_t at = 0;
  bool        negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-'))
  {
    negative = token[at] == '-';
    ++at;
  }
  if (at == token.size())
  {
    return false;
  }
  std::uint64_t magnitude = 0;
  for (; at < token.size(); ++at)
  {
    if (token[at] < '0' || token[at] > '9')
    {
      return false;
    }
    const unsigned digit = static_cast<unsigned>(token[at] - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
    {
      return false;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
  {
    return false;
  }
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// Bytes per value of a data type in binary files; 0 for a type that binary
// files cannot hold value by value (bit) and -1 for an unknown type.
int
BinaryValueSize(const std::string & type)
{
  static const std::pair<const char *, int> sizes[] = { { "bit", 0 },
                                                        { "unsigned_char", 1 },
                                                        { "char", 1 },
                                                        { "signed_char", 1 },
                                                        { "unsigned_short", 2 },
                                                        { "short", 2 },
                                                        { "unsigned_int", 4 },
                                                        { "int", 4 },
                                                        { "unsigned_long", 8 },
                                                        { "long", 8 },
                                                        { "vtktypeint64", 8 },
                                                        { "vtktypeuint64", 8 },
                                                        { "vtktypeint32", 4 },
                                                        { "vtktypeuint32", 4 },
                                                        { "vtkidtype", 8 },
                                                        { "float", 4 },
                                                        { "double", 8 } };
  for (const auto & entry : sizes)
  {
    if (type == entry.first)
    {
      return entry.second;
    }
  }
  return -1;
}

// Walks the text of a legacy file: whole lines for the header, blank-separated
// tokens for the sections, raw bytes for binary data.
class TextCursor
{
public:
  explicit TextCursor(std::string_view text)
    : m_Text(text)
  {
  }

  // The rest of the current line without its line end and trailing blanks;
  // moves past the line end.
  std::string_view
  ReadLine()
  {
    const std::size_t end = std::min(m_Text.find('\n', m_At), m_Text.size());
    std::string_view  line = m_Text.substr(m_At, end - m_At);
    m_At = end < m_Text.size() ? end + 1 : end;
    while (!line.empty() && IsSpace(line.back()))
    {
      line.remove_suffix(1);
    }
    return line;
  }

  // The next blank-separated token; empty at the end of the text.
  std::string_view
  NextToken()
  {
    while (m_At < m_Text.size() && IsSpace(m_Text[m_At]))
    {
      ++m_At;
    }
    const std::size_t start = m_At;
    while (m_At < m_Text.size() && !IsSpace(m_Text[m_At]))
    {
      ++m_At;
    }
    return m_Text.substr(start, m_At - start);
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

private:
  std::string_view m_Text;
  std::size_t      m_At = 0;
};

class StructureCheck
{
public:
  StructureCheck(std::string_view text, std::string & reason)
    : m_Cursor(text)
    , m_Reason(reason)
  {
  }

  bool
  Run()
  {
    const std::string first = Lower(m_Cursor.ReadLine());
    const std::string prefix = "# vtk datafile version";
    if (first.compare(0, prefix.size(), prefix) != 0)
    {
      return Fail("not a legacy VTK file: the first line is not \"# vtk DataFile Version x.x\"");
    }
    std::size_t at = prefix.size();
    while (at < first.size() && first[at] == ' ')
    {
      ++at;
    }
    // VTK's reader takes the 5.x layout only from a version of two numbers,
    // 5.1 or later ("5" or "5.0" are read in the 4.x layout).
    int  major = 0;
    int  minor = 0;
    auto readNumber = [&first, &at](int & number)
    {
      const std::size_t begin = at;
      for (; at < first.size() && first[at] >= '0' && first[at] <= '9' && number < 1000; ++at)
      {
        number = 10 * number + (first[at] - '0');
      }
      return at > begin;
    };
    const bool twoNumbers = readNumber(major) && at < first.size() && first[at] == '.' && (++at, readNumber(minor));
    m_OffsetLayout = twoNumbers && (major > 5 || (major == 5 && minor >= 1));

    m_Cursor.ReadLine(); // the title
    const std::string format = Lower(m_Cursor.ReadLine());
    if (format != "ascii" && format != "binary")
    {
      return Fail("the third line must be ASCII or BINARY");
    }
    m_Binary = format == "binary";
    if (Lower(m_Cursor.NextToken()) != "dataset" || Lower(m_Cursor.NextToken()) != "polydata")
    {
      return Fail("the data set is not DATASET POLYDATA");
    }

    for (;;)
    {
      const std::string keyword = Lower(m_Cursor.NextToken());
      if (keyword.empty() || keyword == "point_data" || keyword == "cell_data")
      {
        return true;
      }
      bool good = false;
      if (keyword == "field")
      {
        good = CheckField();
      }
      else if (keyword == "points")
      {
        good = CheckPoints();
      }
      else if (keyword == "metadata")
      {
        good = SkipMetadata();
      }
      else if (keyword == "vertices" || keyword == "lines" || keyword == "polygons" || keyword == "triangle_strips")
      {
        good = CheckCells(keyword);
      }
      else
      {
        good = Fail("unknown section \"" + keyword + "\"");
      }
      if (!good)
      {
        return false;
      }
    }
  }

private:
  bool
  Fail(const std::string & why)
  {
    m_Reason = why;
    return false;
  }

  bool
  ReadCount(const std::string & what, std::int64_t & count)
  {
    if (!ParseInteger(m_Cursor.NextToken(), count) || count < 0)
    {
      return Fail("the " + what + " is not a non-negative integer");
    }
    return true;
  }

  // Passes `count` values of `type`; in ASCII any token stands for a value
  // (the reader itself refuses what is not a number).
  bool
  SkipValues(std::int64_t count, const std::string & type, const std::string & what)
  {
    const int size = BinaryValueSize(type);
    if (size < 0 || (m_Binary && size == 0))
    {
      return Fail("the " + what + " have the unsupported type \"" + type + "\"");
    }
    if (m_Binary)
    {
      m_Cursor.ReadLine();
      if (static_cast<std::uint64_t>(count) > std::numeric_limits<std::uint64_t>::max() / 8 ||
          !m_Cursor.Take(static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(size)))
      {
        return Fail("the file ends inside the " + what);
      }
      return true;
    }
    // VTK's reader crashes on a value it cannot read as a number, as it does
    // on a section that ends early.
    for (std::int64_t i = 0; i < count; ++i)
    {
      const std::string_view token = m_Cursor.NextToken();
      double                 number = 0;
      if (token.empty())
      {
        return Fail("the file ends inside the " + what);
      }
      if (!textscan::ParseReal(token, number))
      {
        return Fail("the " + what + " hold \"" + std::string(token.substr(0, 40)) + "\", not a number");
      }
    }
    return true;
  }

  // One integer of a cell section: a decimal token, or `size` big-endian
  // bytes in a binary file.
  bool
  NextInteger(int size, std::int64_t & value)
  {
    if (!m_Binary)
    {
      return ParseInteger(m_Cursor.NextToken(), value);
    }
    const unsigned char * bytes = m_Cursor.Take(static_cast<std::uint64_t>(size));
    if (!bytes)
    {
      return false;
    }
    std::uint64_t bits = 0;
    for (int b = 0; b < size; ++b)
    {
      bits = (bits << 8) | bytes[b];
    }
    value = size == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)))
                      : static_cast<std::int64_t>(bits);
    return true;
  }

  bool
  CheckPoints()
  {
    std::int64_t count = 0;
    if (!ReadCount("number of points", count))
    {
      return false;
    }
    const std::string type = Lower(m_Cursor.NextToken());
    if (count > std::numeric_limits<std::int64_t>::max() / 3 || !SkipValues(3 * count, type, "points"))
    {
      return m_Reason.empty() ? Fail("the number of points is too large") : false;
    }
    m_NumberOfPoints = count;
    return true;
  }

  bool
  CheckField()
  {
    m_Cursor.NextToken(); // the field's name
    std::int64_t arrays = 0;
    if (!ReadCount("number of field arrays", arrays))
    {
      return false;
    }
    for (std::int64_t a = 0; a < arrays; ++a)
    {
      const std::string name = Lower(m_Cursor.NextToken());
      if (name == "null_array")
      {
        continue;
      }
      std::int64_t components = 0;
      std::int64_t tuples = 0;
      if (!ReadCount("number of components of a field array", components) ||
          !ReadCount("number of tuples of a field array", tuples))
      {
        return false;
      }
      if (components > 0 && tuples > std::numeric_limits<std::int64_t>::max() / components)
      {
        return Fail("a field array is too large");
      }
      if (!SkipValues(components * tuples, Lower(m_Cursor.NextToken()), "field array values"))
      {
        return false;
      }
    }
    return true;
  }

  // An array's information: lines up to the next empty line.
  bool
  SkipMetadata()
  {
    m_Cursor.ReadLine();
    for (;;)
    {
      const std::string_view line = m_Cursor.ReadLine();
      if (line.empty())
      {
        return true;
      }
      // VTK's reader does not take a section into the metadata the way this
      // skip would: a section that the blank line does not close off first
      // would go unchecked.
      std::string first(line.substr(0, line.find_first_of(" \t\r")));
      first = Lower(first);
      if (first == "points" || first == "vertices" || first == "lines" || first == "polygons" ||
          first == "triangle_strips" || first == "field" || first == "point_data" || first == "cell_data")
      {
        return Fail("the metadata run into a " + first + " section without the blank line that ends them");
      }
    }
  }

  bool
  CheckId(std::int64_t id, const std::string & section)
  {
    if (id < 0 || id >= m_NumberOfPoints)
    {
      return Fail("a cell of " + section + " names point " + std::to_string(id) + " of " +
                  std::to_string(m_NumberOfPoints));
    }
    return true;
  }

  bool
  CheckCells(const std::string & section)
  {
    if (m_NumberOfPoints < 0)
    {
      return Fail("the " + section + " come before the points");
    }
    std::int64_t first = 0;
    std::int64_t second = 0;
    if (!ReadCount("first count of " + section, first) || !ReadCount("second count of " + section, second))
    {
      return false;
    }
    return m_OffsetLayout ? CheckOffsetCells(section, first, second) : CheckCountedCells(section, first, second);
  }

  // 4.x: `cells` cells in `size` integers, each cell its point count and ids.
  bool
  CheckCountedCells(const std::string & section, std::int64_t cells, std::int64_t size)
  {
    if (m_Binary)
    {
      m_Cursor.ReadLine();
    }
    const std::string damaged = "the " + section + " section does not hold " + std::to_string(cells) + " cells in " +
                                std::to_string(size) + " integers";
    std::int64_t used = 0;
    for (std::int64_t c = 0; c < cells; ++c)
    {
      std::int64_t points = 0;
      if (used >= size || !NextInteger(4, points) || points < 0 || points > size - used - 1)
      {
        return Fail(damaged);
      }
      used += points + 1;
      for (std::int64_t p = 0; p < points; ++p)
      {
        std::int64_t id = 0;
        if (!NextInteger(4, id))
        {
          return Fail(damaged);
        }
        if (!CheckId(id, section))
        {
          return false;
        }
      }
    }
    return used == size ? true : Fail(damaged);
  }

  int
  ReadArrayHeader(const std::string & section, const std::string & name)
  {
    if (Lower(m_Cursor.NextToken()) != name)
    {
      Fail("the " + section + " section has no " + name + " array");
      return 0;
    }
    const std::string type = Lower(m_Cursor.NextToken());
    if (type != "vtktypeint64" && type != "vtktypeint32")
    {
      Fail("the " + section + " " + name + " have the unsupported type \"" + type + "\"");
      return 0;
    }
    if (m_Binary)
    {
      m_Cursor.ReadLine();
    }
    return type == "vtktypeint64" ? 8 : 4;
  }

  // 5.x: `offsets` offsets from 0 to `size`, never decreasing, then `size` ids.
  bool
  CheckOffsetCells(const std::string & section, std::int64_t offsets, std::int64_t size)
  {
    const std::string damaged = "the " + section + " offsets do not run from 0 to " + std::to_string(size);
    const int         offsetSize = ReadArrayHeader(section, "offsets");
    if (offsetSize == 0)
    {
      return false;
    }
    std::int64_t previous = 0;
    for (std::int64_t o = 0; o < offsets; ++o)
    {
      std::int64_t offset = 0;
      if (!NextInteger(offsetSize, offset) || (o == 0 && offset != 0) || offset < previous || offset > size)
      {
        return Fail(damaged);
      }
      previous = offset;
    }
    if (previous != size)
    {
      return Fail(damaged);
    }
    const int idSize = ReadArrayHeader(section, "connectivity");
    if (idSize == 0)
    {
      return false;
    }
    for (std::int64_t i = 0; i < size; ++i)
    {
      std::int64_t id = 0;
      if (!NextInteger(idSize, id))
      {
        return Fail("the file ends inside the " + section + " connectivity");
      }
      if (!CheckId(id, section))
      {
        return false;
      }
    }
    return true;
  }

  TextCursor    m_Cursor;
  std::string & m_Reason;
  bool          m_Binary = false;
  bool          m_OffsetLayout = false;
  std::int64_t  m_NumberOfPoints = -1;
};
} // namespace

bool
CheckLegacyPolyDataText(std::string_view text, std::string & reason)
{
  reason.clear();
  return StructureCheck(text, reason).Run();
}
