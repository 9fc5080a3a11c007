#include "MetaIOMeshCheck.h"

#include "MetaIOMeshRules.h"
#include "TextScanner.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using Words = std::vector<std::string_view>;

// Data types of point and cell data blocks with their sizes in bytes (the
// types whose size the reader and ITK's writer agree on).
struct DataType
{
  const char * name;
  unsigned     size;
};
const DataType DataTypes[] = { { "MET_CHAR", 1 }, { "MET_UCHAR", 1 }, { "MET_SHORT", 2 }, { "MET_USHORT", 2 },
                               { "MET_INT", 4 },  { "MET_UINT", 4 },  { "MET_FLOAT", 4 }, { "MET_DOUBLE", 8 } };
// Element types a header may name.
const char * const ElementTypes[] = { "MET_CHAR",      "MET_UCHAR",      "MET_SHORT", "MET_USHORT",
                                      "MET_INT",       "MET_UINT",       "MET_LONG",  "MET_ULONG",
                                      "MET_LONG_LONG", "MET_ULONG_LONG", "MET_FLOAT", "MET_DOUBLE" };

using textscan::Shown;

// A non-negative decimal integer up to the reader's int.
bool
ParseId(std::string_view token, std::int64_t & value)
{
  if (token.empty() || token.size() > 10)
  {
    return false;
  }
  value = 0;
  for (char c : token)
  {
    if (c < '0' || c > '9')
    {
      return false;
    }
    value = 10 * value + (c - '0');
  }
  return value <= INT_MAX;
}

// Words separated by single blanks, trailing blanks allowed (ITK's writer
// ends its records with one).
bool
SplitRecord(std::string_view line, Words & words)
{
  words.clear();
  while (!line.empty() && line.back() == ' ')
  {
    line.remove_suffix(1);
  }
  std::size_t start = 0;
  while (start <= line.size() && !line.empty())
  {
    const std::size_t blank = line.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    if (end == start)
    {
      return false;
    }
    words.push_back(line.substr(start, end - start));
    if (blank == std::string_view::npos)
    {
      break;
    }
    start = blank + 1;
  }
  return true;
}

// What the check of one file keeps while it walks the file, line by line.
struct MetaWalk
{
  MetaWalk(std::string_view checked, std::string & failure)
    : text(checked)
    , reason(failure)
  {
  }

  bool
  Fail(const std::string & why)
  {
    reason = why;
    return false;
  }

  bool
  ReadLine(std::string_view & line)
  {
    if (at >= text.size())
    {
      return false;
    }
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    line = text.substr(at, stop - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    return true;
  }

  std::string_view text;
  std::size_t      at = 0;
  std::string &    reason;
  std::int64_t     cellTypes = 0;
  bool             hasCellType[MetaIOMeshCellTypes] = {};
  std::string      pointDataType;
  std::string      cellDataType;
  double           spacing[3] = { 1, 1, 1 };
  MetaIOMeshCounts counts;
  // Every cell's identifier, in file order, until all blocks are read.
  std::vector<MetaIOCellRecord> cellRecords;
};

// ---------------------------------------------------------------------------
// Header lines

// "Key = Value" as the writers write it; the value without trailing blanks.
bool
ReadKeyLine(MetaWalk & walk, std::string_view & key, std::string_view & value, const std::string & expected)
{
  std::string_view line;
  if (!walk.ReadLine(line))
  {
    return walk.Fail("the file ends where " + expected + " must follow");
  }
  const std::size_t equals = line.find(" = ");
  const std::size_t bareEquals =
    line.size() >= 2 && line.substr(line.size() - 2) == " =" ? line.size() - 2 : std::string_view::npos;
  const std::size_t at = equals != std::string_view::npos ? equals : bareEquals;
  if (at == std::string_view::npos || at == 0)
  {
    return walk.Fail("the line " + Shown(line) + " is not \"Key = Value\" where " + expected + " must follow");
  }
  key = line.substr(0, at);
  for (char c : key)
  {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
    {
      return walk.Fail("the line " + Shown(line) + " is not \"Key = Value\" where " + expected + " must follow");
    }
  }
  value = at + 3 <= line.size() ? line.substr(at + 3) : std::string_view();
  while (!value.empty() && value.back() == ' ')
  {
    value.remove_suffix(1);
  }
  // The reader copies a value into a buffer of 255 characters unchecked.
  if (value.size() > 200)
  {
    return walk.Fail("the header line \"" + std::string(key.substr(0, 40)) + " = ...\" holds more than 200 characters");
  }
  for (char c : value)
  {
    if (c < ' ' || c >= 0x7f)
    {
      return walk.Fail("the header line " + Shown(line) + " holds a character that is not printable");
    }
  }
  return true;
}

bool
Expect(MetaWalk & walk, std::string_view wanted, std::string & reasonKey)
{
  std::string_view key;
  std::string_view value;
  if (!ReadKeyLine(walk, key, value, "\"" + std::string(wanted) + "\""))
  {
    return false;
  }
  if (key != wanted)
  {
    return walk.Fail("the line \"" + std::string(key) + " = ...\" stands where \"" + std::string(wanted) +
                     " = ...\" must");
  }
  reasonKey = std::string(value);
  return true;
}

bool
Count(MetaWalk & walk, const std::string & key, const std::string & value, std::int64_t & count)
{
  if (!ParseId(value, count))
  {
    return walk.Fail("the " + key + " count " + Shown(value) + " is not an integer from 0 to " +
                     std::to_string(INT_MAX));
  }
  return true;
}

bool
Reals(MetaWalk & walk, std::string_view key, std::string_view value, std::size_t count, double * values = nullptr)
{
  Words  words;
  double real = 0;
  if (!SplitRecord(value, words) || words.size() != count)
  {
    return walk.Fail(std::string(key) + " does not hold " + std::to_string(count) + " numbers");
  }
  for (std::size_t w = 0; w < words.size(); ++w)
  {
    if (!textscan::ParseStreamReal(words[w], false, real))
    {
      return walk.Fail(std::string(key) + " holds " + Shown(words[w]) + ", not a finite number");
    }
    if (values)
    {
      values[w] = real;
    }
  }
  return true;
}

bool
IsElementType(std::string_view value)
{
  for (const char * type : ElementTypes)
  {
    if (value == type)
    {
      return true;
    }
  }
  return false;
}

// The value of a header line other than ObjectType, NDims and NPoints, as the
// reader can take it; the element types and the spacing are kept.
bool
CheckHeaderValue(MetaWalk & walk, std::string_view key, std::string_view value)
{
  std::int64_t number = 0;
  if (key == "ID" || key == "ParentID")
  {
    const bool negative = !value.empty() && value[0] == '-';
    return ParseId(negative ? value.substr(1) : value, number)
             ? true
             : walk.Fail(std::string(key) + " " + Shown(value) + " is not an integer");
  }
  if (key == "Name" || key == "Comment")
  {
    return value.size() <= 100 ? true : walk.Fail(std::string(key) + " is longer than 100 characters");
  }
  if (key == "BinaryData" || key == "CompressedData")
  {
    if (value == "True" || value == "true" || value == "1")
    {
      return walk.Fail(std::string(key == "BinaryData" ? "binary" : "compressed") + " MetaIO mesh data is not read (" +
                       std::string(key) + " = " + std::string(value) + ")");
    }
    return value == "False" || value == "false" || value == "0" ? true
                                                                : walk.Fail(std::string(key) + " is not True or False");
  }
  if (key == "BinaryDataByteOrderMSB")
  {
    return value == "True" || value == "False" ? true : walk.Fail("BinaryDataByteOrderMSB is not True or False");
  }
  if (key == "TransformMatrix")
  {
    return Reals(walk, key, value, 9);
  }
  if (key == "Offset" || key == "CenterOfRotation" || key == "ElementSpacing")
  {
    return Reals(walk, key, value, 3, key == "ElementSpacing" ? walk.spacing : nullptr);
  }
  if (key == "Color")
  {
    return Reals(walk, key, value, 4);
  }
  if (key == "AnatomicalOrientation")
  {
    const bool letters = value.size() == 3 && value.find_first_not_of("RLAPSI?") == std::string_view::npos;
    return letters ? true : walk.Fail("AnatomicalOrientation " + Shown(value) + " is not three of R, L, A, P, S, I");
  }
  if (key == "PointType" || key == "PointDataType" || key == "CellDataType")
  {
    if (!IsElementType(value))
    {
      return walk.Fail(std::string(key) + " " + Shown(value) + " is not a MetaIO element type");
    }
    (key == "PointDataType" ? walk.pointDataType : walk.cellDataType) = std::string(value);
    return true;
  }
  if (key == "NCellTypes")
  {
    if (!ParseId(value, walk.cellTypes) || walk.cellTypes > MetaIOMeshCellTypes)
    {
      return walk.Fail("NCellTypes " + Shown(value) + " is not an integer from 0 to 9");
    }
    return true;
  }
  return true; // PointDim: a description only
}

// ObjectType = Mesh, NDims = 3, then the other header lines once each in any
// order, up to NPoints, whose count is kept.
bool
CheckHeader(MetaWalk & walk)
{
  std::string value;
  if (!Expect(walk, "ObjectType", value))
  {
    return false;
  }
  if (value != "Mesh")
  {
    return walk.Fail("the object type is " + Shown(value) + ", not Mesh");
  }
  if (!Expect(walk, "NDims", value))
  {
    return false;
  }
  if (value != "3")
  {
    return walk.Fail("only 3-D meshes are read (NDims = " + value.substr(0, 20) + ")");
  }

  static const char * const keys[] = { "ID",
                                       "ParentID",
                                       "Name",
                                       "Comment",
                                       "BinaryData",
                                       "BinaryDataByteOrderMSB",
                                       "CompressedData",
                                       "TransformMatrix",
                                       "Offset",
                                       "CenterOfRotation",
                                       "ElementSpacing",
                                       "AnatomicalOrientation",
                                       "Color",
                                       "PointType",
                                       "PointDataType",
                                       "CellDataType",
                                       "NCellTypes",
                                       "PointDim" };
  bool                      seen[sizeof(keys) / sizeof(keys[0])] = {};
  for (;;)
  {
    std::string_view key;
    std::string_view text;
    if (!ReadKeyLine(walk, key, text, "a header line or \"NPoints\""))
    {
      return false;
    }
    if (key == "NPoints")
    {
      // The reader needs the three types; the writers write all five.
      for (const std::size_t required : { 13, 14, 15, 16, 17 })
      {
        if (!seen[required])
        {
          return walk.Fail(std::string("the header has no ") + keys[required] + " line");
        }
      }
      return Count(walk, "NPoints", std::string(text), walk.counts.points);
    }
    std::size_t k = 0;
    while (k < sizeof(keys) / sizeof(keys[0]) && key != keys[k])
    {
      ++k;
    }
    if (k == sizeof(keys) / sizeof(keys[0]))
    {
      return walk.Fail("the header line \"" + std::string(key.substr(0, 40)) + " = ...\" is not one of a MetaIO mesh");
    }
    if (seen[k])
    {
      return walk.Fail("the header has two " + std::string(key) + " lines");
    }
    seen[k] = true;
    if (!CheckHeaderValue(walk, key, text))
    {
      return false;
    }
  }
}

// ---------------------------------------------------------------------------
// Points and cells

// ITK's MetaIO reader drops the two characters after a point, cell or cell
// link block's last value (after the "Points = " or "Cells = " line of an
// empty block). ITK's writer ends every record with a blank, the suite's
// writer leaves an empty line before the next block; anything else would
// lose the reader the first letter of the next key.
bool
EndRecordBlock(MetaWalk & walk, std::string_view lastLine, std::int64_t records, const std::string & what)
{
  const bool endsWithBlank = records > 0 && !lastLine.empty() && lastLine.back() == ' ';
  if (endsWithBlank || walk.at >= walk.text.size())
  {
    return true;
  }
  if (walk.text[walk.at] != '\n')
  {
    return walk.Fail("the " + what + " are followed by " +
                     Shown(walk.text.substr(walk.at, walk.text.find('\n', walk.at) - walk.at)) +
                     " without an empty line or a blank at the end of the last one");
  }
  ++walk.at;
  return true;
}

// "Points =", then one "id x y z" line per point.
bool
CheckPoints(MetaWalk & walk)
{
  std::string value;
  if (!Expect(walk, "Points", value))
  {
    return false;
  }
  if (!value.empty())
  {
    return walk.Fail("the Points line holds " + Shown(value) + "; the points must follow on lines of their own");
  }
  Words                     words;
  std::string_view          line;
  std::vector<std::int64_t> ids;
  for (std::int64_t p = 0; p < walk.counts.points; ++p)
  {
    if (!walk.ReadLine(line))
    {
      return walk.Fail("the file ends after " + std::to_string(p) + " of its " + std::to_string(walk.counts.points) +
                       " points");
    }
    std::int64_t id = 0;
    bool         good = SplitRecord(line, words) && words.size() == 4 && ParseId(words[0], id);
    for (int a = 0; good && a < 3; ++a)
    {
      // The reader reads a float; the mesh gets it times the spacing.
      double coordinate = 0;
      good = textscan::ParseStreamReal(words[1 + a], true, coordinate) &&
             IsFiniteMetaIOCoordinate(static_cast<float>(coordinate), walk.spacing[a]);
      double number = 0;
      if (!good && textscan::ParseReal(words[1 + a], number))
      {
        const std::string token(words[1 + a]);
        if (!IsFiniteMetaIOCoordinate(std::strtof(token.c_str(), nullptr), walk.spacing[a]))
        {
          return walk.Fail(NonFiniteMetaIOCoordinate(
            static_cast<std::size_t>(p), static_cast<std::size_t>(walk.counts.points), words[1 + a]));
        }
      }
    }
    if (!good)
    {
      return walk.Fail("point " + std::to_string(p) + " of " + std::to_string(walk.counts.points) + ": " + Shown(line) +
                       " is not \"id x y z\" (an id from 0, coordinates finite as float, also times the spacing)");
    }
    ids.push_back(id);
  }
  return CheckMetaIOPointIds(ids, walk.reason) && EndRecordBlock(walk, line, walk.counts.points, "points");
}

// Cell records of `ids` non-negative integers each, one a line: the cell's
// identifier, kept for the rule on identifiers, and its point ids.
bool
CheckRecords(MetaWalk & walk, std::int64_t count, std::size_t ids, const char * type)
{
  const std::string what = std::string(type) + " cell";
  Words             words;
  std::string_view  line;
  for (std::int64_t r = 0; r < count; ++r)
  {
    if (!walk.ReadLine(line))
    {
      return walk.Fail("the file ends after " + std::to_string(r) + " of its " + std::to_string(count) + " " + what +
                       "s");
    }
    std::int64_t id = 0;
    bool         good = SplitRecord(line, words) && words.size() == ids;
    for (std::size_t w = 0; good && w < words.size(); ++w)
    {
      good = ParseId(words[w], id);
    }
    if (!good)
    {
      return walk.Fail(what + " " + std::to_string(r) + ": " + Shown(line) + " is not " + std::to_string(ids) +
                       " ids from 0");
    }
    std::int64_t cellId = 0;
    ParseId(words[0], cellId);
    walk.cellRecords.push_back({ cellId, type, r });
  }
  return EndRecordBlock(walk, line, count, what + "s");
}

// "CellType = <type>", "NCells = m", "Cells =", then the m records.
bool
CheckCellBlock(MetaWalk & walk)
{
  std::string value;
  if (walk.at < walk.text.size() && walk.text[walk.at] == '\n')
  {
    ++walk.at; // the suite's writer leaves an empty line before a block
  }
  if (!Expect(walk, "CellType", value))
  {
    return false;
  }
  int type = 0;
  while (type < MetaIOMeshCellTypes && value != MetaIOMeshCellTypeNames[type])
  {
    ++type;
  }
  if (type == MetaIOMeshCellTypes)
  {
    return walk.Fail("the cell type " + Shown(value) + " is not one of VRT, LNE, TRI, QAD, PLY, TET, HEX, QED, QTR");
  }
  if (walk.hasCellType[type])
  {
    return walk.Fail("the file has two blocks of " + value + " cells");
  }
  walk.hasCellType[type] = true;
  // Every program reads a surface: the programs that read MetaIO by hand
  // refuse any other cells, so this check does.
  if (!IsMetaIOSurfaceCellType(value))
  {
    return walk.Fail(NonSurfaceMetaIOCellType(value));
  }
  std::int64_t & cells = walk.counts.cells[type];
  if (!Expect(walk, "NCells", value) || !Count(walk, "NCells", value, cells) || !Expect(walk, "Cells", value))
  {
    return false;
  }
  if (!value.empty())
  {
    return walk.Fail("the Cells line holds " + Shown(value) + "; the cells must follow on lines of their own");
  }
  return CheckRecords(
    walk, cells, 1 + static_cast<std::size_t>(MetaIOMeshCellSizes[type]), MetaIOMeshCellTypeNames[type]);
}

// ---------------------------------------------------------------------------
// Cell links, point data and cell data

// Whether the next line starts with `key` (it is left unread).
bool
NextLineIs(MetaWalk & walk, std::string_view key)
{
  return walk.text.substr(walk.at, key.size() + 1) == std::string(key) + " ";
}

// "NCellLinks = n", "CellLinks =", then n lines "id count ids...", when the
// block is there.
bool
CheckCellLinks(MetaWalk & walk)
{
  if (!NextLineIs(walk, "NCellLinks"))
  {
    return true;
  }
  std::string value;
  if (!Expect(walk, "NCellLinks", value) || !Count(walk, "NCellLinks", value, walk.counts.cellLinks) ||
      !Expect(walk, "CellLinks", value))
  {
    return false;
  }
  Words            words;
  std::string_view line;
  for (std::int64_t r = 0; r < walk.counts.cellLinks; ++r)
  {
    std::int64_t id = 0;
    std::int64_t links = -1;
    bool         good = walk.ReadLine(line) && SplitRecord(line, words) && words.size() >= 2 && ParseId(words[0], id) &&
                ParseId(words[1], links) && words.size() == 2 + static_cast<std::size_t>(links);
    for (std::size_t w = 2; good && w < words.size(); ++w)
    {
      good = ParseId(words[w], id);
    }
    if (!good)
    {
      return walk.Fail("cell link " + std::to_string(r) + " is not \"id count\" and its count of cell ids");
    }
  }
  // The reader drops nothing after an empty list of links.
  return walk.counts.cellLinks == 0 || EndRecordBlock(walk, line, walk.counts.cellLinks, "cell links");
}

// N<Kind>Data = n, <Kind>DataSize = s, <Kind>Data =, then s bytes: n
// records of a 4-byte id and a value of the declared type.
bool
CheckDataBlock(MetaWalk & walk, const std::string & kind, std::int64_t & records, const std::string & typeName)
{
  if (!NextLineIs(walk, "N" + kind + "Data"))
  {
    return true;
  }
  std::string  value;
  std::int64_t size = 0;
  if (!Expect(walk, "N" + kind + "Data", value) || !Count(walk, "N" + kind + "Data", value, records) ||
      !Expect(walk, kind + "DataSize", value) || !Count(walk, kind + "DataSize", value, size) ||
      !Expect(walk, kind + "Data", value))
  {
    return false;
  }
  const DataType * type = nullptr;
  for (const DataType & candidate : DataTypes)
  {
    type = typeName == candidate.name ? &candidate : type;
  }
  if (!type)
  {
    return walk.Fail(kind + " data of the type " + Shown(typeName) + " is not read");
  }
  if (size != records * (4 + static_cast<std::int64_t>(type->size)))
  {
    return walk.Fail(kind + "DataSize " + std::to_string(size) + " is not " + std::to_string(records) + " records of " +
                     std::to_string(4 + type->size) + " bytes");
  }
  if (static_cast<std::uint64_t>(size) > walk.text.size() - walk.at)
  {
    return walk.Fail("the file ends inside the " + kind + "Data");
  }
  walk.at += static_cast<std::size_t>(size);
  if (walk.at < walk.text.size() && walk.text[walk.at] != '\n')
  {
    return walk.Fail("the " + kind + "Data does not end with a line end where its size says");
  }
  walk.at += walk.at < walk.text.size() ? 1 : 0;
  return true;
}

// Nothing after the last block but empty lines.
bool
CheckEnd(MetaWalk & walk)
{
  std::string_view line;
  while (walk.ReadLine(line))
  {
    if (!line.empty())
    {
      return walk.Fail("the file goes on after its last block with " + Shown(line));
    }
  }
  return true;
}

} // namespace

bool
CheckMetaIOMeshText(std::string_view text, std::string & reason, MetaIOMeshCounts * counts)
{
  reason.clear();
  // ITK's reader reads a file of Windows line ends (CRLF) as the same file
  // with Unix ones, and so do the suite's own readers: the check takes the
  // line feeds alone.
  std::string unixText;
  if (text.find("\r\n") != std::string_view::npos)
  {
    unixText.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      {
        unixText += text[i];
      }
    }
    text = unixText;
  }
  MetaWalk walk(text, reason);
  if (!CheckHeader(walk) || !CheckPoints(walk))
  {
    return false;
  }
  for (std::int64_t block = 0; block < walk.cellTypes; ++block)
  {
    if (!CheckCellBlock(walk))
    {
      return false;
    }
  }
  if (!CheckMetaIOCellIds(walk.cellRecords, walk.reason))
  {
    return false;
  }
  walk.cellRecords = {};
  if (!CheckCellLinks(walk) || !CheckDataBlock(walk, "Point", walk.counts.pointData, walk.pointDataType) ||
      !CheckDataBlock(walk, "Cell", walk.counts.cellData, walk.cellDataType) || !CheckEnd(walk))
  {
    return false;
  }
  if (counts)
  {
    *counts = walk.counts;
  }
  return true;
}
