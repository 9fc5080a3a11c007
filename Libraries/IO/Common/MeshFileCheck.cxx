#include "MeshFileCheck.h"

#include "FreeSurferBinary.h"
#include "TextScanner.h"

#include <cstdint>
#include <vector>

namespace
{

// VTK's reader lowers a keyword's case and compares only its beginning
// ("POLYGONSX" is a polygons line to it); so does this check.
bool
IsKeyword(std::string_view word, std::string_view lowerKeyword)
{
  if (word.size() < lowerKeyword.size())
  {
    return false;
  }
  for (std::size_t k = 0; k < lowerKeyword.size(); ++k)
  {
    const char c = word[k] >= 'A' && word[k] <= 'Z' ? static_cast<char>(word[k] - 'A' + 'a') : word[k];
    if (c != lowerKeyword[k])
    {
      return false;
    }
  }
  return true;
}

bool
IsCellKeyword(std::string_view word)
{
  return IsKeyword(word, "vertices") || IsKeyword(word, "lines") || IsKeyword(word, "polygons") ||
         IsKeyword(word, "triangle_strips");
}

// Whether the first line states version 5.1 or later, as VTK's reader reads
// it: the version's two numbers, whatever follows them. The cell blocks are
// then OFFSETS and CONNECTIVITY blocks, otherwise classic ones.
bool
HasLayout51(std::string_view line)
{
  const std::string_view prefix = "# vtk DataFile Version";
  if (!textscan::StartsWith(line, prefix))
  {
    return false;
  }
  std::size_t k = prefix.size();
  while (k < line.size() && textscan::IsBlank(line[k]))
  {
    ++k;
  }
  auto readNumber = [&line, &k](int & number)
  {
    const std::size_t begin = k;
    number = 0;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9' && k - begin < 9)
    {
      number = 10 * number + (line[k++] - '0');
    }
    return k > begin;
  };
  int major = 0;
  int minor = 0;
  if (!readNumber(major) || k >= line.size() || line[k++] != '.' || !readNumber(minor))
  {
    return false;
  }
  return major > 5 || (major == 5 && minor >= 1);
}

// The bytes of one binary value of a type name: the POINTS types float and
// double, the 5.1 layout's vtktypeint32 and vtktypeint64; 0 for another type,
// whose block is then only checked to hold a byte a value.
std::size_t
GetBinaryValueSize(std::string_view type)
{
  if (type == "float" || type == "vtktypeint32")
  {
    return 4;
  }
  if (type == "double" || type == "vtktypeint64")
  {
    return 8;
  }
  return 0;
}

// A cursor over the file: lines, tokens and raw bytes.
class Cursor
{
public:
  explicit Cursor(std::string_view text)
    : m_Text(text)
  {
  }

  bool
  ReadLine(std::string_view & line)
  {
    if (m_Position >= m_Text.size())
    {
      return false;
    }
    std::size_t end = m_Text.find('\n', m_Position);
    if (end == std::string_view::npos)
    {
      end = m_Text.size();
    }
    line = m_Text.substr(m_Position, end - m_Position);
    m_Position = end < m_Text.size() ? end + 1 : end;
    return true;
  }

  bool
  ReadToken(std::string_view & token)
  {
    while (m_Position < m_Text.size() && textscan::IsBlank(m_Text[m_Position]))
    {
      ++m_Position;
    }
    const std::size_t begin = m_Position;
    while (m_Position < m_Text.size() && !textscan::IsBlank(m_Text[m_Position]))
    {
      ++m_Position;
    }
    token = m_Text.substr(begin, m_Position - begin);
    return !token.empty();
  }

  /** The first word of the next line, the cursor staying where it is. */
  std::string_view
  PeekWord() const
  {
    Cursor           copy(*this);
    std::string_view line;
    return copy.ReadLine(line) ? textscan::FirstWord(line) : std::string_view();
  }

  std::size_t
  Remaining() const
  {
    return m_Text.size() - m_Position;
  }

  const char *
  Here() const
  {
    return m_Text.data() + m_Position;
  }

  void
  Skip(std::size_t bytes)
  {
    m_Position += bytes < Remaining() ? bytes : Remaining();
  }

private:
  std::string_view m_Text;
  std::size_t      m_Position = 0;
};

// Whether the block of values that starts at the cursor is all there: in a
// binary file values of valueSize bytes, which the cursor passes over (and
// decodes into integers, when given, for sizes 4 and 8); in a text file
// numbers, integers when integers is given, which it reads.
bool
ReadBlock(Cursor &                 cursor,
          bool                     binary,
          std::size_t              valueSize,
          unsigned long long       values,
          const std::string &      block,
          std::vector<long long> * integers,
          std::string &            reason)
{
  if (integers)
  {
    integers->clear();
    integers->reserve(static_cast<std::size_t>(values));
  }
  if (binary)
  {
    const std::size_t bytes = valueSize > 0 ? valueSize : 1;
    if (cursor.Remaining() / bytes < values)
    {
      reason = "the file ends inside its " + block + " block";
      return false;
    }
    const auto * data = reinterpret_cast<const unsigned char *>(cursor.Here());
    for (unsigned long long k = 0; integers && k < values; ++k)
    {
      const unsigned char * field = data + k * valueSize;
      integers->push_back(
        valueSize == 8 ? static_cast<long long>((static_cast<std::uint64_t>(freesurfer::DecodeUInt32(field)) << 32) |
                                                freesurfer::DecodeUInt32(field + 4))
                       : freesurfer::DecodeInt32(field));
    }
    cursor.Skip(static_cast<std::size_t>(values) * valueSize);
    return true;
  }
  for (unsigned long long k = 0; k < values; ++k)
  {
    std::string_view token;
    long long        integer = 0;
    double           real = 0;
    if (!cursor.ReadToken(token))
    {
      reason = "the file ends inside its " + block + " block";
      return false;
    }
    if (integers ? !textscan::ParseInteger(token, integer) : !textscan::ParseReal(token, real))
    {
      reason = "its " + block + " block holds \"" + std::string(token.substr(0, 40)) + "\", not " +
               (integers ? "an integer" : "a number");
      return false;
    }
    if (integers)
    {
      integers->push_back(integer);
    }
  }
  return true;
}

// The 5.1 layout's "OFFSETS <type>" or "CONNECTIVITY <type>" line and the
// integers under it.
bool
ReadTypedBlock(Cursor &                 cursor,
               bool                     binary,
               std::string_view         name,
               unsigned long long       values,
               const std::string &      block,
               std::vector<long long> & integers,
               std::string &            reason)
{
  // The line feeds that end the block before are passed over.
  std::string_view line;
  bool             found = cursor.ReadLine(line);
  while (found && textscan::Trim(line).empty())
  {
    found = cursor.ReadLine(line);
  }
  std::string lowerName(name);
  for (char & c : lowerName)
  {
    c = static_cast<char>(c - 'A' + 'a');
  }
  if (!found || !IsKeyword(textscan::FirstWord(line), lowerName))
  {
    reason = "its " + block + " block has no " + std::string(name) + " line";
    return false;
  }
  textscan::TextScanner words(line);
  std::string_view      word;
  std::string_view      type;
  words.ReadToken(word);
  words.ReadToken(type);
  const std::size_t valueSize = GetBinaryValueSize(type);
  if (binary && valueSize != 4 && valueSize != 8)
  {
    reason = "its " + block + " " + std::string(name) + " type \"" + std::string(type) + "\" is not an integer type";
    return false;
  }
  return ReadBlock(cursor, binary, valueSize, values, block + " " + std::string(name), &integers, reason);
}

// Classic layout: each of the cells is its point count and that many point
// ids, and together they fill the block exactly.
bool
CheckClassicCells(const std::vector<long long> & values,
                  unsigned long long             cells,
                  const std::string &            block,
                  std::string &                  reason)
{
  std::size_t k = 0;
  for (unsigned long long c = 0; c < cells; ++c)
  {
    if (k >= values.size() || values[k] < 0 || static_cast<unsigned long long>(values[k]) > values.size() - k - 1)
    {
      reason = "cell " + std::to_string(c) + " of its " + block + " block does not fit in the block";
      return false;
    }
    k += 1 + static_cast<std::size_t>(values[k]);
  }
  if (k != values.size())
  {
    reason =
      "its " + block + " block holds " + std::to_string(values.size()) + " values, its cells " + std::to_string(k);
    return false;
  }
  return true;
}

// 5.1 layout: offsets from 0, never decreasing, up to the connectivity size.
bool
CheckOffsets(const std::vector<long long> & offsets,
             unsigned long long             connectivity,
             const std::string &            block,
             std::string &                  reason)
{
  for (std::size_t k = 0; k < offsets.size(); ++k)
  {
    const long long previous = k == 0 ? 0 : offsets[k - 1];
    if (offsets[k] < previous || (k == 0 && offsets[k] != 0) ||
        (k + 1 == offsets.size() && static_cast<unsigned long long>(offsets[k]) != connectivity))
    {
      reason = "its " + block + " OFFSETS block does not run from 0 to " + std::to_string(connectivity);
      return false;
    }
  }
  return true;
}

} // namespace

bool
CheckLegacyVTKText(std::string_view text, std::string & reason)
{
  Cursor           cursor(text);
  std::string_view line;
  bool             binary = false;
  bool             layout51 = false;
  for (int k = 0; k < 3 && cursor.ReadLine(line); ++k)
  {
    if (k == 0)
    {
      layout51 = HasLayout51(line);
    }
    binary = k == 2 && IsKeyword(textscan::FirstWord(line), "binary");
  }
  const unsigned long long size = text.size();
  std::vector<long long>   integers;
  while (cursor.ReadLine(line))
  {
    // "POINTS <n> <type>", "POLYGONS <cells> <values>", "POINT_DATA <n>" and
    // "CELL_DATA <n>": VTK reads the numbers whatever follows them, so they
    // must be whole numbers here.
    textscan::TextScanner words(line);
    std::string_view      keyword;
    std::string_view      first;
    std::string_view      second;
    words.ReadToken(keyword);
    const bool points = IsKeyword(keyword, "points");
    const bool cells = IsCellKeyword(keyword);
    const bool data = IsKeyword(keyword, "point_data") || IsKeyword(keyword, "cell_data");
    if (!points && !cells && !data)
    {
      continue;
    }
    unsigned long long count = 0;
    unsigned long long values = 0;
    words.ReadToken(first);
    words.ReadToken(second);
    if (!textscan::ParseInteger(first, count) || (cells && !textscan::ParseInteger(second, values)))
    {
      reason = "the line \"" + std::string(textscan::Trim(line).substr(0, 80)) + "\" does not state its counts";
      return false;
    }
    if (points)
    {
      values = count > size ? count : 3 * count;
    }
    else if (data)
    {
      values = count;
    }
    if (count > size || values > size)
    {
      reason = "the line \"" + std::string(textscan::Trim(line)) + "\" states more values than the file's " +
               std::to_string(size) + " bytes hold";
      return false;
    }

    const std::string block(keyword);
    bool              whole = true;
    if (points)
    {
      whole = ReadBlock(cursor, binary, GetBinaryValueSize(second), values, block, nullptr, reason);
    }
    else if (cells && layout51)
    {
      // 5.1 layout: <count> offsets, then <values> connectivity entries.
      whole = ReadTypedBlock(cursor, binary, "OFFSETS", count, block, integers, reason) &&
              CheckOffsets(integers, values, block, reason) &&
              ReadTypedBlock(cursor, binary, "CONNECTIVITY", values, block, integers, reason);
    }
    else if (cells)
    {
      whole = ReadBlock(cursor, binary, 4, values, block, &integers, reason) &&
              CheckClassicCells(integers, count, block, reason);
    }
    if (!whole)
    {
      return false;
    }
  }
  return true;
}

bool
CheckMetaIOMeshText(std::string_view text, std::string & reason)
{
  Cursor           cursor(text);
  std::string_view line;
  while (cursor.ReadLine(line))
  {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
    {
      continue;
    }
    const std::string_view key = textscan::Trim(line.substr(0, equals));
    unsigned long long     count = 0;
    if ((key == "NPoints" || key == "NCells" || key == "NCellLinks" || key == "NPointData" || key == "NCellData") &&
        textscan::ParseInteger(textscan::FirstWord(line.substr(equals + 1)), count) && count > text.size())
    {
      reason = "the line \"" + std::string(textscan::Trim(line)) + "\" states more records than the file's " +
               std::to_string(text.size()) + " bytes hold";
      return false;
    }
  }
  return true;
}
