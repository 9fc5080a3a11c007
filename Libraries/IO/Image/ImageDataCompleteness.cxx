/*
 * Decides whether the files of a NIfTI-1 or Analyze image, a MetaImage or a NRRD hold all the
 * voxel data their header describes. The public checks pick the format by file name, or by leading
 * magic for written NRRD files, and route to one checker. The checker parses the header into a
 * layout of data offset and byte count, then compares it with the data file's size or, for gzip or
 * zlib data, with the length found by inflating it. It answers Complete, Truncated or Unreadable
 * with a message, or a default report that leaves the decision to the reader. All sizes are
 * 64-bit, and each header product is overflow-checked, an overflow marking the layout tooLarge.
 */
#include "ImageDataCompleteness.h"

#include "NiftiHeader.h"

#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace suite
{
namespace
{
// --- Numbers -------------------------------------------------------------------

// a * b, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t>
Multiply(std::uint64_t a, std::uint64_t b)
{
  std::uint64_t product = 0;
  // The GCC/Clang builtin reports whether the true product exceeds 64 bits: 2^32 times 2^32
  // overflows and gives nothing.
  if (__builtin_mul_overflow(a, b, &product))
  {
    return std::nullopt;
  }
  return product;
}

// Used where a header's data offset or skipped bytes are added to a data size, so a sum past 64
// bits is seen instead of wrapping.
std::optional<std::uint64_t>
Add(std::uint64_t a, std::uint64_t b)
{
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
  {
    return std::nullopt;
  }
  return sum;
}

// Message text: Bytes(1) gives "1 byte", Bytes(348) gives "348 bytes".
std::string
Bytes(std::uint64_t count)
{
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// --- Files ---------------------------------------------------------------------

std::optional<std::uint64_t>
RegularFileSize(const std::string & path)
{
  struct stat status;
  // Directories, devices and paths that stat cannot see give nothing. Most checkers then return a
  // default report; CheckNrrdFile reports the data file as missing instead.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
  {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

// The unique_ptr deleter closes each opened file on every return.
struct FileCloser
{
  void
  operator()(std::FILE * file) const
  {
    std::fclose(file);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File
OpenFile(const std::string & path)
{
  return File(std::fopen(path.c_str(), "rb"));
}

bool
StartsWithGzipMagic(const std::string & path)
{
  File          file = OpenFile(path);
  unsigned char magic[2] = { 0, 0 };
  // 0x1f 0x8b are the two bytes a gzip member starts with; a file that cannot be opened or is
  // shorter than two bytes counts as not gzip.
  return file && std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

// Both fields are read together: ended false with some bytes means the data broke off after
// producing that many.
struct InflatedLength
{
  bool          ended = false; // every stream ran to its proper end (trailer included)
  std::uint64_t bytes = 0;     // decompressed bytes produced
};

// Decompresses the file from `offset` to its end, or through its next `limit`
// bytes, and counts the bytes, without keeping them. windowBits selects zlib
// or gzip framing as for inflateInit2. Concatenated gzip members are counted
// as one stream, as gzip readers do; bytes after the last member that start
// no new member are ignored.
InflatedLength
MeasureInflatedLength(const std::string & path, std::uint64_t offset, int windowBits, std::uint64_t limit = UINT64_MAX)
{
  // A file that cannot be opened or sought, or a zlib that will not start, gives ended false and 0
  // bytes, which callers report as cut data.
  InflatedLength result;
  File           file = OpenFile(path);
  if (!file || std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
  {
    return result;
  }
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (inflateInit2(&stream, windowBits) != Z_OK)
  {
    return result;
  }
  // Buffers left uninitialised: zlib writes before it reads.
  constexpr std::size_t            chunk = 1 << 16;
  std::unique_ptr<unsigned char[]> in(new unsigned char[chunk]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[chunk]);
  bool                             atEnd = false;
  for (;;)
  {
    if (stream.avail_in == 0)
    {
      // The limit caps how much is read: with a limit of 100 only 100 bytes are fed, though the
      // chunk holds 65536; the limit counts down as bytes are read.
      const std::size_t n = std::fread(in.get(), 1, std::min<std::uint64_t>(chunk, limit), file.get());
      limit -= n;
      // The input ran out, or the limit was reached, before the stream's end, so ended stays
      // false.
      if (n == 0)
      {
        break; // the input ended inside a stream
      }
      stream.next_in = in.get();
      stream.avail_in = static_cast<uInt>(n);
    }
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(chunk);
    const int status = inflate(&stream, Z_NO_FLUSH);
    // The bytes produced by this call are the chunk less the output space inflate left unused.
    result.bytes += chunk - stream.avail_out;
    if (status == Z_STREAM_END)
    {
      // Another gzip member may follow.
      if (stream.avail_in == 0)
      {
        const std::size_t n = std::fread(in.get(), 1, std::min<std::uint64_t>(chunk, limit), file.get());
        limit -= n;
        stream.next_in = in.get();
        stream.avail_in = static_cast<uInt>(n);
      }
      // Only gzip framing (windowBits 15+16 or the 15+32 automatic mode) can have further members;
      // plain zlib data (15) ends at its first stream end.
      const bool anotherMember =
        windowBits > 15 && stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b;
      if (!anotherMember)
      {
        atEnd = true;
        break;
      }
      // inflateReset keeps the framing and starts the next member; bytes keeps counting across
      // members.
      inflateReset(&stream);
    }
    else if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_in == 0))
    {
      break; // damaged data
    }
  }
  // Frees zlib's state on each path that got past inflateInit2.
  inflateEnd(&stream);
  result.ended = atEnd;
  return result;
}

// The data of `path` (decompressed when it is gzip) must hold `needed` bytes.
CompletenessReport
CheckHoldsBytes(const std::string & path, std::uint64_t needed, const std::string & what)
{
  const auto fileSize = RegularFileSize(path);
  if (!fileSize)
  {
    // Not a regular file: the reader decides.
    return {};
  }
  if (!StartsWithGzipMagic(path))
  {
    // Plain data: the file's size must reach the data's end. A NIfTI needing 352 + 1000 = 1352
    // bytes in a file of 1300 is Truncated.
    if (*fileSize >= needed)
    {
      return { DataCompleteness::Complete, "" };
    }
    return { DataCompleteness::Truncated,
             what + " needs " + Bytes(needed) + ", the file " + path + " holds " + Bytes(*fileSize) };
  }
  // A complete gzip stream ends with the length of its decompressed data
  // (modulo 2^32). When it matches, the stream is taken as complete without
  // decompressing it: a stream cut short ends in compressed data instead,
  // which matches by chance once in 2^32. Otherwise the stream is measured.
  if (*fileSize >= 18)
  {
    File          file = OpenFile(path);
    unsigned char tail[4];
    if (file && std::fseek(file.get(), -4, SEEK_END) == 0 && std::fread(tail, 1, 4, file.get()) == 4)
    {
      // The trailer's last four bytes hold the length little-endian, so bytes 16, 0, 0, 0 give 16;
      // needed is compared in its low 32 bits.
      const std::uint32_t recorded = std::uint32_t(tail[0]) | std::uint32_t(tail[1]) << 8 |
                                     std::uint32_t(tail[2]) << 16 | std::uint32_t(tail[3]) << 24;
      if (recorded == static_cast<std::uint32_t>(needed))
      {
        return { DataCompleteness::Complete, "" };
      }
    }
  }
  // 15 + 16 asks zlib for gzip framing only, as the file starts with the gzip magic.
  const InflatedLength length = MeasureInflatedLength(path, 0, 15 + 16);
  if (!length.ended)
  {
    return { DataCompleteness::Truncated,
             "the gzip stream of " + path + " is cut or damaged after " + Bytes(length.bytes) + "; " + what +
               " needs " + Bytes(needed) };
  }
  // The stream ended properly but gave less than the header needs.
  if (length.bytes < needed)
  {
    return { DataCompleteness::Truncated,
             what + " needs " + Bytes(needed) + ", the file " + path + " decompresses to " + Bytes(length.bytes) };
  }
  return { DataCompleteness::Complete, "" };
}

// --- Names ---------------------------------------------------------------------

std::string
Lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool
EndsWith(const std::string & text, const std::string & suffix)
{
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string
Directory(const std::string & path)
{
  // The folder keeps its slash: "a/b/x.mhd" gives "a/b/", a name without a slash gives "" so it
  // stays relative to the current folder.
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool
IsUpperCase(const std::string & text)
{
  // True only with at least one capital and no small letter: "HDR.GZ" is upper case, "Hdr" and "1"
  // are not.
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); }) &&
         std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::islower(c); });
}

std::string
Upper(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool
Exists(const std::string & path)
{
  struct stat status;
  // True for any kind of file system entry that stat finds, not only regular files.
  return stat(path.c_str(), &status) == 0;
}

// --- NIfTI-1 and Analyze 7.5 ------------------------------------------------------

CompletenessReport
CheckNiftiFile(const std::string & fileName, bool singleFileName)
{
  // A single file is both header and data.
  std::string headerFile = fileName;
  std::string dataFile = fileName;
  if (!singleFileName)
  {
    const NiftiPair pair = FindNiftiPair(fileName);
    // A pair needs the named file as a regular file and its partner present; otherwise the reader
    // decides.
    if (!pair.partnerExists || !RegularFileSize(fileName))
    {
      return {};
    }
    headerFile = pair.header;
    dataFile = pair.data;
  }

  // ReadLeadingBytes inflates through gzopen, so a gzipped header is parsed just like a plain one.
  const auto header = ReadLeadingBytes(headerFile, NiftiHeaderBytes);
  if (!header)
  {
    return {};
  }
  NiftiDataLayout   layout;
  const HeaderParse parse =
    ParseNiftiHeader(reinterpret_cast<const unsigned char *>(header->data()), header->size(), layout);
  if (parse == HeaderParse::Short)
  {
    return { DataCompleteness::Truncated,
             "the file " + headerFile + " ends inside its " + std::to_string(NiftiHeaderBytes) +
               "-byte header, after " + Bytes(header->size()) };
  }
  // The header's own single-file flag must agree with the name: a .nii whose header describes a
  // pair is left to the reader.
  if (parse != HeaderParse::Parsed || layout.singleFile != singleFileName)
  {
    return {};
  }
  // A 64 by 64 by 30 short image at offset 352 needs 352 + 245760 = 246112 bytes.
  const auto needed = Add(layout.dataOffset, layout.dataBytes);
  if (layout.tooLarge || !needed)
  {
    return { DataCompleteness::Truncated,
             "the header of " + headerFile + " describes more voxel data than a file can hold" };
  }
  return CheckHoldsBytes(dataFile,
                         *needed,
                         "the header's voxel data (" + Bytes(layout.dataBytes) + " from byte " +
                           std::to_string(layout.dataOffset) + ")");
}

// --- MetaImage ---------------------------------------------------------------------

std::string
Trim(const std::string & text)
{
  // Carriage returns are trimmed as blanks, so headers with Windows line ends parse the same.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
  {
    return std::string();
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t>
ParseUnsigned(const std::string & text)
{
  // At most 19 digits always fits in 64 bits, so stoull cannot throw; signs, blanks and empty text
  // give nothing.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
  {
    return std::nullopt;
  }
  return std::stoull(text);
}

std::optional<std::int64_t>
ParseSigned(const std::string & text)
{
  // "-5" gives -5; "+5" and "- 5" give nothing.
  if (!text.empty() && text[0] == '-')
  {
    const auto magnitude = ParseUnsigned(text.substr(1));
    return magnitude ? std::optional<std::int64_t>(-static_cast<std::int64_t>(*magnitude)) : std::nullopt;
  }
  const auto value = ParseUnsigned(text);
  return value ? std::optional<std::int64_t>(static_cast<std::int64_t>(*value)) : std::nullopt;
}

std::optional<bool>
ParseBoolean(const std::string & text)
{
  // Case does not count: "True", "T" and "1" are all true.
  const std::string value = Lower(text);
  if (value == "true" || value == "t" || value == "1")
  {
    return true;
  }
  if (value == "false" || value == "f" || value == "0")
  {
    return false;
  }
  return std::nullopt;
}

// Bytes per element of a MetaImage element type; 0 for types not handled here
// (MET_LONG and MET_ULONG, whose width varies, arrays, strings).
std::uint64_t
MetaBytesPerElement(const std::string & type)
{
  static const struct
  {
    const char *  name;
    std::uint64_t bytes;
  } types[] = { { "MET_CHAR", 1 },  { "MET_UCHAR", 1 }, { "MET_SHORT", 2 },     { "MET_USHORT", 2 },
                { "MET_INT", 4 },   { "MET_UINT", 4 },  { "MET_LONG_LONG", 8 }, { "MET_ULONG_LONG", 8 },
                { "MET_FLOAT", 4 }, { "MET_DOUBLE", 8 } };
  for (const auto & entry : types)
  {
    // Names match exactly, case included.
    if (type == entry.name)
    {
      return entry.bytes;
    }
  }
  return 0;
}

// Bytes per value of a NRRD type name; 0 for names not handled here ("block").
std::uint64_t
NrrdBytesPerValue(const std::string & type)
{
  static const struct
  {
    std::uint64_t bytes;
    const char *  names;
  } types[] = {
    // clang-format off
    { 1, "|signed char|int8|int8_t|uchar|unsigned char|uint8|uint8_t|" },
    { 2, "|short|short int|signed short|signed short int|int16|int16_t|ushort|unsigned short|unsigned short int"
         "|uint16|uint16_t|" },
    { 4, "|int|signed int|int32|int32_t|uint|unsigned int|uint32|uint32_t|float|" },
    { 8, "|longlong|long long|long long int|signed long long|signed long long int|int64|int64_t|ulonglong"
         "|unsigned long long|unsigned long long int|uint64|uint64_t|double|" },
    // clang-format on
  };
  for (const auto & entry : types)
  {
    // The search is for "|type|", so "int" does not match inside "short int", and a type holding
    // '|' cannot span two names; "unsigned short" gives 2.
    if (type.find('|') == std::string::npos && std::strstr(entry.names, ("|" + type + "|").c_str()))
    {
      return entry.bytes;
    }
  }
  return 0;
}

std::vector<std::string>
SplitWords(const std::string & text)
{
  std::vector<std::string> words;
  std::size_t              position = 0;
  // Runs of blanks and tabs separate words, so " a  b\t" gives "a" and "b"; line ends are not
  // separators.
  while ((position = text.find_first_not_of(" \t", position)) != std::string::npos)
  {
    const auto end = text.find_first_of(" \t", position);
    words.push_back(text.substr(position, end == std::string::npos ? std::string::npos : end - position));
    position = end;
  }
  return words;
}

// Declared ahead because CheckCompressedMetaImageData uses it before its definition further down.
std::vector<std::string>
ExpandDataFileEntry(const std::string & entry, const std::string & rest, const std::string & headerFile);

// The share of a compressed MetaImage's voxel data that each of its files
// holds: the whole image in one file, or for a LIST or a file-name pattern
// the product of the first sizes of the file's own dimension ("LIST 2D", a
// pattern's fifth word; one less than NDims by default).
std::uint64_t
BytesPerDataFile(const MetaImageDataLayout & layout, std::size_t fileCount)
{
  // dataFile is never empty here, as ParseMetaImageHeader rejects an empty one, so words[0]
  // exists.
  const auto words = SplitWords(layout.dataFile);
  if (fileCount == 1 && Lower(words[0]) != "list")
  {
    return layout.dataBytes;
  }
  std::size_t       fileDimensions = layout.sizes.size() - 1;
  const std::string given =
    Lower(words[0]) == "list" ? (words.size() > 1 ? words[1] : "") : (words.size() > 4 ? words[4] : "");
  if (!given.empty())
  {
    const auto number = ParseUnsigned(given.back() == 'd' ? given.substr(0, given.size() - 1) : given);
    // A given count that does not parse or lies outside 1 to NDims keeps the default.
    fileDimensions = number && *number >= 1 && *number <= layout.sizes.size() ? *number : fileDimensions;
  }
  std::optional<std::uint64_t> bytes = layout.elementBytes;
  // Sizes 256 256 100 of 2-byte elements with two file dimensions give 2 × 256 × 256 = 131072
  // bytes per file; an overflow gives 0, which the caller takes as unjudgeable.
  for (std::size_t axis = 0; axis < fileDimensions && bytes; ++axis)
  {
    bytes = Multiply(*bytes, layout.sizes[axis]);
  }
  return bytes.value_or(0);
}

// Compressed MetaImage voxel data. The library's reader inflates them into a
// buffer of the image's size and leaves whatever the streams do not fill as
// the buffer held it, without a word: every stream is inflated here and must
// give its share, through to its proper end. The layouts the reader cannot
// inflate at all are Unreadable.
CompletenessReport
CheckCompressedMetaImageData(const std::string & fileName, const std::string & text, const MetaImageDataLayout & layout)
{
  const bool         local = Lower(layout.dataFile) == "local";
  const std::int64_t skip = layout.hasHeaderSize ? layout.headerSize : 0;
  // A nonzero HeaderSize with compressed data is accepted only for separate data files that give a
  // CompressedDataSize.
  if (skip != 0 && (skip < 0 || local || !layout.hasCompressedDataSize))
  {
    // Measured: the reader then inflates the wrong bytes, prints "Uncompress
    // failed" and returns the image as read.
    return { DataCompleteness::Unreadable,
             "compressed voxel data " + std::string(local ? "in the header's own file" : "in a data file") +
               " after HeaderSize = " + std::to_string(skip) +
               (local || skip < 0 ? std::string() : " without CompressedDataSize") };
  }
  if (local && !layout.hasCompressedDataSize)
  {
    // The same.
    return { DataCompleteness::Unreadable,
             "compressed voxel data in the header's own file without CompressedDataSize" };
  }
  std::vector<std::string> files{ fileName };
  if (!local)
  {
    // The text after the ElementDataFile line holds the names of a LIST.
    files = ExpandDataFileEntry(layout.dataFile, text.substr(layout.headerBytes), fileName);
  }
  if (files.empty())
  {
    return {};
  }
  const std::uint64_t share = BytesPerDataFile(layout, files.size());
  if (share == 0)
  {
    return {};
  }
  // Rounded up: 13107200 bytes in shares of 131072 need 100 files, and 300 bytes in shares of 128
  // need 3.
  const std::uint64_t neededFiles = layout.dataBytes / share + (layout.dataBytes % share ? 1 : 0);
  if (files.size() < neededFiles)
  {
    return { DataCompleteness::Truncated,
             "the header describes " + Bytes(layout.dataBytes) + " of voxel data in files of " + Bytes(share) +
               " each and names " + std::to_string(files.size()) + " files" };
  }
  // A single stream is read through CompressedDataSize bytes, those of a list whole.
  const bool sized = files.size() == 1 && layout.hasCompressedDataSize;
  for (std::size_t k = 0; k < neededFiles; ++k)
  {
    const std::string & dataFile = files[k];
    // LOCAL data start right after the header text; a data file starts after its HeaderSize bytes,
    // or at 0 when none is given.
    const std::uint64_t start = local ? layout.headerBytes : static_cast<std::uint64_t>(skip);
    const auto          fileSize = RegularFileSize(dataFile);
    if (!fileSize)
    {
      return {};
    }
    const std::uint64_t available = *fileSize > start ? *fileSize - start : 0;
    const std::string   where = start > 0 ? " after its " + Bytes(start) + " of header" : std::string();
    // The compressed size is checked against the file before inflating, so a short file is
    // reported in the header's own terms.
    if (sized && available < layout.compressedDataSize)
    {
      return { DataCompleteness::Truncated,
               "the header gives " + Bytes(layout.compressedDataSize) + " of compressed voxel data, the file " +
                 dataFile + " holds " + Bytes(available) + where };
    }
    // The last file may hold a partial share: 300 bytes in shares of 128 need 128, 128 and then
    // 44.
    const std::uint64_t  needed = std::min(share, layout.dataBytes - k * share);
    // 15 + 32 lets zlib detect zlib or gzip framing; a sized stream is read only through its
    // CompressedDataSize bytes.
    const InflatedLength length =
      MeasureInflatedLength(dataFile, start, 15 + 32, sized ? layout.compressedDataSize : UINT64_MAX);
    if (!length.ended || length.bytes < needed)
    {
      return { DataCompleteness::Truncated,
               "the header describes " + Bytes(needed) + " of voxel data" +
                 (files.size() > 1 ? " in this file" : std::string()) + ", the compressed data of " + dataFile + where +
                 (length.ended ? " decompress to " : " are cut or damaged after ") + Bytes(length.bytes) };
    }
  }
  return { DataCompleteness::Complete, "" };
}

// The number of axes a text header gives (NDims, NRRD's dimension): 1 to 16;
// `usable` turns false on any other value.
std::optional<std::uint64_t>
ParseAxisCount(const std::string & value, bool & usable)
{
  const auto count = ParseUnsigned(value);
  // usable only ever turns false, so one bad field spoils the whole header; the count is returned
  // even when out of range.
  usable = usable && count && *count >= 1 && *count <= 16;
  return count;
}

// The axes' sizes a text header gives (DimSize, NRRD's sizes), separated by
// blanks; `usable` turns false on a word that is not a size.
std::vector<std::uint64_t>
ParseSizes(const std::string & value, bool & usable)
{
  std::vector<std::uint64_t> sizes;
  for (const std::string & word : SplitWords(value))
  {
    const auto size = ParseUnsigned(word);
    usable = usable && size;
    // A word that is not a size still takes its place as 0, keeping later sizes on their axes.
    sizes.push_back(size.value_or(0));
  }
  return sizes;
}

CompletenessReport
CheckMetaImageFile(const std::string & fileName, bool written)
{
  // The header is text at the start of the file; ElementDataFile is its last line.
  constexpr std::size_t maximumHeader = 1 << 20;
  const auto            fileSize = RegularFileSize(fileName);
  // A whole file in gzip is not judged here.
  if (!fileSize || StartsWithGzipMagic(fileName))
  {
    return {};
  }
  // At most 1 MiB is read: a header longer than that ends as Short.
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(*fileSize, maximumHeader)), '\0');
  {
    File file = OpenFile(fileName);
    if (!file)
    {
      return {};
    }
    // The text shrinks to what fread delivered.
    text.resize(std::fread(&text[0], 1, text.size(), file.get()));
  }
  MetaImageDataLayout layout;
  const HeaderParse   parse = ParseMetaImageHeader(text, layout);
  // A header cut before ElementDataFile is called Truncated only for a written file; for input the
  // reader judges.
  if (parse == HeaderParse::Short && written)
  {
    return { DataCompleteness::Truncated,
             "the file " + fileName + " ends after " + Bytes(text.size()) + ", before its ElementDataFile line" };
  }
  if (parse != HeaderParse::Parsed)
  {
    return {}; // the reader decides about a header it cannot use
  }
  if (layout.tooLarge)
  {
    return { DataCompleteness::Truncated,
             "the header of " + fileName + " describes more voxel data than a file can hold" };
  }
  if (layout.compressed)
  {
    return CheckCompressedMetaImageData(fileName, text, layout);
  }

  std::string   dataFile;
  std::uint64_t dataStart = 0;
  if (Lower(layout.dataFile) == "local")
  {
    // LOCAL data with a HeaderSize are not judged here.
    if (layout.hasHeaderSize)
    {
      return {};
    }
    dataFile = fileName;
    dataStart = layout.headerBytes;
  }
  else
  {
    // LIST, a file-name pattern with its numbers, or several files: not checked.
    const auto words = SplitWords(layout.dataFile);
    if (words.size() != 1 || Lower(words[0]).compare(0, 4, "list") == 0 ||
        layout.dataFile.find('%') != std::string::npos)
    {
      return {};
    }
    // A relative data file name is taken from the header's folder.
    dataFile = layout.dataFile[0] == '/' ? layout.dataFile : Directory(fileName) + layout.dataFile;
  }
  const auto dataFileSize = RegularFileSize(dataFile);
  if (!dataFileSize)
  {
    return {};
  }
  const std::uint64_t available = *dataFileSize > dataStart ? *dataFileSize - dataStart : 0;
  const std::string   where = dataStart > 0 ? " after its " + Bytes(dataStart) + " of header" : std::string();

  std::uint64_t needed = layout.dataBytes;
  // A positive HeaderSize is skipped in the data file first; 0 or -1 adds nothing. Data of 1000
  // bytes with HeaderSize 24 need 1024, so a file of 1010 is Truncated.
  if (layout.hasHeaderSize && layout.headerSize > 0)
  {
    const auto sum = Add(layout.dataBytes, static_cast<std::uint64_t>(layout.headerSize));
    if (!sum)
    {
      return {};
    }
    needed = *sum;
  }
  if (available >= needed)
  {
    return { DataCompleteness::Complete, "" };
  }
  return { DataCompleteness::Truncated,
           "the header describes " + Bytes(layout.dataBytes) + " of voxel data" +
             (needed > layout.dataBytes ? " after " + Bytes(needed - layout.dataBytes) + " skipped" : std::string()) +
             ", the file " + dataFile + " holds " + Bytes(available) + where };
}
} // namespace

std::optional<std::string>
ReadLeadingBytes(const std::string & path, std::size_t count)
{
  // gzopen reads gzip and plain files alike; nothing is returned only when the file cannot be
  // opened.
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file)
  {
    return std::nullopt;
  }
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // gzread may deliver fewer bytes than asked, so reading repeats until count bytes are in or the
  // data end.
  while (got < count)
  {
    const int n = gzread(file, &bytes[got], static_cast<unsigned>(count - got));
    if (n <= 0)
    {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  gzclose(file);
  // The result may be shorter than count, which ParseNiftiHeader then reports as Short.
  bytes.resize(got);
  return bytes;
}

std::uint64_t
NiftiBytesPerVoxel(int datatype)
{
  switch (datatype)
  {
    case 2:   // unsigned char
    case 256: // signed char
      return 1;
    case 4:   // signed short
    case 512: // unsigned short
      return 2;
    case 128: // RGB
      return 3;
    case 8:    // signed int
    case 16:   // float
    case 768:  // unsigned int
    case 2304: // RGBA
      return 4;
    case 32:   // complex of two floats
    case 64:   // double
    case 1024: // long long
    case 1280: // unsigned long long
      return 8;
    case 1536: // long double
    case 1792: // complex of two doubles
      return 16;
    case 2048: // complex of two long doubles
      return 32;
    default:
      return 0;
  }
}

HeaderParse
ParseNiftiHeader(const unsigned char * bytes, std::size_t length, NiftiDataLayout & layout)
{
  // The layout starts fresh on each call, so no field survives from an earlier parse.
  layout = NiftiDataLayout();
  if (length < NiftiHeaderBytes)
  {
    return HeaderParse::Short;
  }
  NiftiHeader header;
  // Bytes that ReadNiftiHeader rejects are some other format.
  if (!ReadNiftiHeader(bytes, length, header))
  {
    return HeaderParse::NotThisFormat;
  }
  const std::uint64_t bytesPerVoxel = NiftiBytesPerVoxel(header.datatype);
  // Rank outside 1 to 7, a data type of unknown width, or an offset that is not a finite number
  // from 0 to 1e15 is left to the reader.
  if (header.dimensions < 1 || header.dimensions > 7 || bytesPerVoxel == 0 || !std::isfinite(header.voxOffset) ||
      header.voxOffset < 0.0f || header.voxOffset > 1e15f)
  {
    return HeaderParse::Unsupported;
  }
  layout.singleFile = header.singleFile;
  layout.dataOffset = static_cast<std::uint64_t>(header.voxOffset);
  if (layout.singleFile)
  {
    // In a single file the data cannot start inside the header, so a smaller offset is raised to
    // its end.
    layout.dataOffset = std::max<std::uint64_t>(layout.dataOffset, NiftiHeaderBytes);
  }

  // Sizes of 0 or below count as 1, as readers of the format take them.
  std::optional<std::uint64_t> total = bytesPerVoxel;
  for (int axis = 1; axis <= header.dimensions && total; ++axis)
  {
    // A 3-axis header with sizes 64, 64 and 0 counts as 64 × 64 × 1 voxels.
    total = Multiply(*total, static_cast<std::uint64_t>(std::max(header.dim[axis], 1)));
  }
  layout.tooLarge = !total;
  layout.dataBytes = total.value_or(0);
  return HeaderParse::Parsed;
}

HeaderParse
ParseMetaImageHeader(const std::string & text, MetaImageDataLayout & layout)
{
  layout = MetaImageDataLayout();
  std::optional<std::uint64_t> dimensions;
  std::vector<std::uint64_t>   sizes;
  std::uint64_t                bytesPerElement = 0;
  std::uint64_t                channels = 1;
  bool                         binary = true;
  bool                         usable = true;

  std::size_t position = 0;
  for (;;)
  {
    const auto end = text.find('\n', position);
    if (end == std::string::npos)
    {
      // No line end before ElementDataFile means a cut or overlong header.
      return HeaderParse::Short;
    }
    const std::string line = text.substr(position, end - position);
    position = end + 1;
    const auto equals = line.find('=');
    if (equals == std::string::npos)
    {
      // Lines without '=' are skipped; keys match exactly, case included.
      continue;
    }
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (key == "NDims")
    {
      dimensions = ParseAxisCount(value, usable);
    }
    else if (key == "DimSize")
    {
      sizes = ParseSizes(value, usable);
    }
    else if (key == "ElementType")
    {
      bytesPerElement = MetaBytesPerElement(value);
    }
    else if (key == "ElementNumberOfChannels")
    {
      const auto count = ParseUnsigned(value);
      usable = usable && count && *count >= 1;
      channels = count.value_or(1);
    }
    else if (key == "BinaryData")
    {
      const auto flag = ParseBoolean(value);
      usable = usable && flag;
      binary = flag.value_or(false);
    }
    else if (key == "CompressedData")
    {
      const auto flag = ParseBoolean(value);
      usable = usable && flag;
      layout.compressed = flag.value_or(false);
    }
    else if (key == "CompressedDataSize")
    {
      const auto size = ParseUnsigned(value);
      usable = usable && size;
      layout.hasCompressedDataSize = true;
      layout.compressedDataSize = size.value_or(0);
    }
    else if (key == "HeaderSize")
    {
      const auto size = ParseSigned(value);
      usable = usable && size && *size >= -1;
      layout.hasHeaderSize = true;
      layout.headerSize = size.value_or(0);
    }
    else if (key == "ElementDataFile")
    {
      layout.dataFile = value;
      // headerBytes is the offset just past the ElementDataFile line, where LOCAL data start and
      // the names of a LIST begin.
      layout.headerBytes = position;
      break;
    }
  }

  // DimSize may give more sizes than NDims; only the first NDims are used.
  if (!usable || !binary || !dimensions || sizes.size() < *dimensions || bytesPerElement == 0 ||
      layout.dataFile.empty())
  {
    return HeaderParse::Unsupported;
  }
  // MET_SHORT, one channel, sizes 256 256 100: 2 × 1 × 256 × 256 × 100 = 13107200 bytes.
  std::optional<std::uint64_t> total = Multiply(bytesPerElement, channels);
  for (std::uint64_t axis = 0; axis < *dimensions && total; ++axis)
  {
    total = Multiply(*total, sizes[axis]);
  }
  layout.tooLarge = !total;
  layout.dataBytes = total.value_or(0);
  layout.elementBytes = bytesPerElement * channels;
  layout.sizes.assign(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(*dimensions));
  return HeaderParse::Parsed;
}

HeaderParse
ParseNrrdHeader(const std::string & text, NrrdDataLayout & layout)
{
  layout = NrrdDataLayout();
  if (text.compare(0, 7, "NRRD000") != 0)
  {
    // Text that is a shorter start of the magic, such as "NRR", counts as cut rather than foreign.
    return text.size() < 7 && std::string("NRRD000").compare(0, text.size(), text) == 0 ? HeaderParse::Short
                                                                                        : HeaderParse::NotThisFormat;
  }
  std::optional<std::uint64_t> dimensions;
  std::vector<std::uint64_t>   sizes;
  std::uint64_t                bytesPerValue = 0;
  bool                         usable = true;
  bool                         ended = false;
  // Fields start on the line after the magic line.
  std::size_t                  position = text.find('\n');
  while (position != std::string::npos && position < text.size())
  {
    ++position;
    const auto end = text.find('\n', position);
    if (end == std::string::npos)
    {
      break; // the end of the text, or a last line without its line end: cut
    }
    const std::string line = Trim(text.substr(position, end - position));
    position = end;
    // The first blank line ends the header; attached data start just after it.
    if (line.empty())
    {
      ended = true;
      layout.headerBytes = end + 1;
      break;
    }
    const auto colon = line.find(':');
    // Comments, lines without a colon and key/value pairs (":=") are skipped.
    if (line[0] == '#' || colon == std::string::npos || line.compare(colon, 2, ":=") == 0)
    {
      continue;
    }
    const std::string key = line.substr(0, colon);
    const std::string value = Trim(line.substr(colon + 1));
    if (key == "dimension")
    {
      dimensions = ParseAxisCount(value, usable);
    }
    else if (key == "sizes")
    {
      sizes = ParseSizes(value, usable);
    }
    else if (key == "type")
    {
      bytesPerValue = NrrdBytesPerValue(value);
    }
    else if (key == "encoding")
    {
      // "gz" is the short name of gzip encoding.
      layout.encoding = value == "gz" ? "gzip" : value;
    }
    else if (key == "data file" || key == "datafile")
    {
      layout.dataFile = value;
      // Only a single named data file is judged here: a LIST or a pattern is left to the reader.
      usable = usable && SplitWords(value).size() == 1 && Lower(value) != "list";
    }
    else if (key == "line skip" || key == "lineskip" || key == "byte skip" || key == "byteskip")
    {
      // Skipped lines or bytes are judged only when zero.
      usable = usable && value == "0";
    }
  }
  // A detached header may end without a blank line once it names its data file; otherwise the text
  // was cut.
  if (!ended && layout.dataFile.empty())
  {
    return HeaderParse::Short;
  }
  // The sizes must match the dimension exactly, and only raw and gzip encodings are judged.
  if (!usable || !dimensions || sizes.size() != *dimensions || bytesPerValue == 0 ||
      (layout.encoding != "raw" && layout.encoding != "gzip"))
  {
    return HeaderParse::Unsupported;
  }
  std::optional<std::uint64_t> total = bytesPerValue;
  for (const std::uint64_t size : sizes)
  {
    // Once a product overflows, total stays empty to the end.
    total = total ? Multiply(*total, size) : total;
  }
  layout.tooLarge = !total;
  layout.dataBytes = total.value_or(0);
  return HeaderParse::Parsed;
}

std::string
GetNiftiExtension(const std::string & fileName)
{
  const std::string name = Lower(fileName);
  for (const char * extension : { ".nii.gz", ".hdr.gz", ".img.gz", ".nii", ".hdr", ".img" })
  {
    if (EndsWith(name, extension))
    {
      // The extension comes back in lower case whatever the file name's spelling.
      return extension;
    }
  }
  return std::string();
}

bool
IsNiftiPairName(const std::string & fileName)
{
  const std::string extension = GetNiftiExtension(fileName);
  // Only .hdr and .img names, with or without .gz, belong to a pair.
  return !extension.empty() && extension.compare(0, 4, ".nii") != 0;
}

NiftiPair
FindNiftiPair(const std::string & fileName)
{
  NiftiPair pair;
  if (!IsNiftiPairName(fileName))
  {
    return pair;
  }
  const bool        compressed = EndsWith(Lower(fileName), ".gz");
  // ".hdr.gz" and ".img.gz" take seven characters, the plain ones four.
  const std::size_t extensionLength = compressed ? 7 : 4;
  const std::string stem = fileName.substr(0, fileName.size() - extensionLength);
  const std::string extension = fileName.substr(fileName.size() - extensionLength);
  pair.headerNamed = Lower(extension).compare(0, 4, ".hdr") == 0;
  std::string partner = pair.headerNamed ? ".img" : ".hdr";
  // partner keeps the named file's compression, other flips it: "x.img.gz" looks for "x.hdr.gz",
  // then "x.hdr".
  std::string other = partner + (compressed ? "" : ".gz");
  partner += compressed ? ".gz" : "";
  // An all-capital extension looks for all-capital partners: "X.HDR" looks for "X.IMG", then
  // "X.IMG.GZ".
  if (IsUpperCase(extension.substr(1)))
  {
    partner = Upper(partner);
    other = Upper(other);
  }
  // First the named file's own spelling, letter for letter ("x.Hdr" goes
  // with "x.Img", "x.hDR.Gz" with "x.iMG.Gz"); then the partners above.
  std::string spelt = partner;
  for (std::size_t i = 0; i < spelt.size(); ++i)
  {
    // The partner has the same length as the extension, so each letter takes the case of the one
    // at its position.
    spelt[i] =
      std::isupper(static_cast<unsigned char>(extension[i])) ? static_cast<char>(std::toupper(spelt[i])) : spelt[i];
  }
  std::string found;
  for (const std::string & candidate : { spelt, partner, other })
  {
    if (Exists(stem + candidate))
    {
      found = stem + candidate;
      pair.partnerExists = true;
      break;
    }
  }
  // With no partner found the pair still names the first candidate, and partnerExists stays false.
  if (found.empty())
  {
    found = stem + partner;
  }
  pair.header = pair.headerNamed ? fileName : found;
  pair.data = pair.headerNamed ? found : fileName;
  return pair;
}

namespace
{
// A numbered file name from a pattern holding one "%d" conversion, with an
// optional '0' flag and width ("x%03d.raw"), and "%%" for a '%'. The pattern
// comes from a file: it is never handed to printf. Nothing for any other
// pattern.
std::optional<std::string>
FormatNumberedName(const std::string & pattern, std::int64_t number)
{
  std::string name;
  bool        converted = false;
  for (std::size_t i = 0; i < pattern.size(); ++i)
  {
    if (pattern[i] != '%')
    {
      name += pattern[i];
      continue;
    }
    // "%%" gives one '%'.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%')
    {
      name += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool  zeros = j < pattern.size() && pattern[j] == '0';
    std::size_t width = 0;
    // The width reads at most a few digits past 100, which keeps the padding bounded.
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) && width < 100)
    {
      width = width * 10 + static_cast<std::size_t>(pattern[j] - '0');
      ++j;
    }
    // A second conversion, or anything other than 'd' after the width, gives nothing.
    if (converted || j >= pattern.size() || pattern[j] != 'd')
    {
      return std::nullopt;
    }
    // "x%03d.raw" gives "x007.raw" for 7 and "x-07.raw" for -7; "x%3d.raw" gives "x  7.raw".
    std::string       digits = std::to_string(number < 0 ? -number : number);
    const std::string sign = number < 0 ? "-" : "";
    if (sign.size() + digits.size() < width)
    {
      const std::size_t pad = width - sign.size() - digits.size();
      name += zeros ? sign + std::string(pad, '0') + digits : std::string(pad, ' ') + sign + digits;
    }
    else
    {
      name += sign + digits;
    }
    converted = true;
    i = j;
  }
  if (!converted)
  {
    return std::nullopt;
  }
  return name;
}

// The files a header's data-file entry names, relative to the header's
// folder: one file, a LIST of the names that follow the entry (`rest`), or a
// printf pattern with its first, last and step numbers (MetaImage
// "x%03d.raw 1 20 1", NRRD the same with an optional sub-dimension).
std::vector<std::string>
ExpandDataFileEntry(const std::string & entry, const std::string & rest, const std::string & headerFile)
{
  const auto               words = SplitWords(entry);
  std::vector<std::string> names;
  if (words.empty())
  {
    return names;
  }
  if (Lower(words[0]) == "list")
  {
    std::string text = rest;
    // Line ends become blanks so that each listed name is one word.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    names = SplitWords(text);
  }
  else if (words.size() >= 4 && words[0].find('%') != std::string::npos)
  {
    const auto first = ParseSigned(words[1]);
    const auto last = ParseSigned(words[2]);
    const auto step = ParseSigned(words[3]);
    // A pattern that names more files than a header sensibly lists is left
    // to the reader, which refuses it.
    constexpr std::int64_t most = 100000;
    std::int64_t           span = 0;
    // The division is non-negative only when the step runs toward last: "1 20 1" and "20 1 -1"
    // give 20 files, "5 1 1" none.
    if (first && last && step && *step != 0 && !__builtin_sub_overflow(*last, *first, &span) && span / *step >= 0 &&
        span / *step < most)
    {
      for (std::int64_t k = 0; k <= span / *step; ++k)
      {
        const auto name = FormatNumberedName(words[0], *first + k * *step);
        if (!name)
        {
          // One name that cannot be formatted makes the whole list empty.
          return {};
        }
        names.push_back(*name);
      }
    }
  }
  else
  {
    // Any other entry is one file name as written.
    names.push_back(entry);
  }
  for (std::string & name : names)
  {
    if (!name.empty() && name[0] != '/')
    {
      // Absolute names stay as they are; others are taken from the header's folder.
      name = Directory(headerFile) + name;
    }
  }
  return names;
}

// The text of a header file: at most `limit` bytes from its start.
std::string
ReadHeaderText(const std::string & fileName, std::size_t limit)
{
  const auto size = RegularFileSize(fileName);
  // A gzipped or missing header gives no text, which no parser here accepts.
  if (!size || StartsWithGzipMagic(fileName))
  {
    return std::string();
  }
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(*size, limit)), '\0');
  File        file = OpenFile(fileName);
  if (!file)
  {
    return std::string();
  }
  text.resize(std::fread(&text[0], 1, text.size(), file.get()));
  return text;
}

// MetaImage: the ElementDataFile entry, the last line of the header.
std::vector<std::string>
MetaImageDataFiles(const std::string & fileName)
{
  const std::string   text = ReadHeaderText(fileName, 1 << 20);
  MetaImageDataLayout layout;
  // A cut header or LOCAL data name no separate data files.
  if (text.empty() || ParseMetaImageHeader(text, layout) == HeaderParse::Short || Lower(layout.dataFile) == "local")
  {
    return {};
  }
  return ExpandDataFileEntry(layout.dataFile, text.substr(layout.headerBytes), fileName);
}

// NRRD: the "data file" (or "datafile") field of a detached header, among
// the field lines that end at the first empty line.
std::vector<std::string>
NrrdDataFiles(const std::string & fileName)
{
  const std::string text = ReadHeaderText(fileName, 1 << 20);
  if (text.compare(0, 4, "NRRD") != 0)
  {
    return {};
  }
  std::size_t position = 0;
  while (position < text.size())
  {
    std::size_t end = text.find('\n', position);
    if (end == std::string::npos)
    {
      end = text.size();
    }
    const std::string line = Trim(text.substr(position, end - position));
    position = end + 1;
    // The first blank line ends the fields, so a "data file" in attached data is never seen.
    if (line.empty())
    {
      break;
    }
    for (const char * field : { "data file:", "datafile:" })
    {
      if (line.compare(0, std::strlen(field), field) == 0)
      {
        // The lines after the field are passed on for a LIST.
        const std::string rest = position < text.size() ? text.substr(position) : std::string();
        return ExpandDataFileEntry(Trim(line.substr(std::strlen(field))), rest, fileName);
      }
    }
  }
  return {};
}

// A NRRD file the image library has written: raw or gzip data, in the file
// after its header or in the one data file the header names.
CompletenessReport
CheckNrrdFile(const std::string & fileName)
{
  NrrdDataLayout    layout;
  const std::string text = ReadHeaderText(fileName, 1 << 20);
  const HeaderParse parse = ParseNrrdHeader(text, layout);
  if (parse == HeaderParse::Short)
  {
    // Reached only for written files, so a header cut short is Truncated.
    return { DataCompleteness::Truncated, "the file " + fileName + " ends inside its header" };
  }
  if (parse != HeaderParse::Parsed)
  {
    return {};
  }
  if (layout.tooLarge)
  {
    return { DataCompleteness::Truncated,
             "the header of " + fileName + " describes more voxel data than a file can hold" };
  }
  // Without a data file the data are attached after the header; a named one starts at 0 and is
  // taken from the header's folder if relative.
  const std::string   dataFile = layout.dataFile.empty()     ? fileName
                                 : layout.dataFile[0] == '/' ? layout.dataFile
                                                             : Directory(fileName) + layout.dataFile;
  const std::uint64_t start = layout.dataFile.empty() ? layout.headerBytes : 0;
  const auto          fileSize = RegularFileSize(dataFile);
  if (!fileSize)
  {
    // A written NRRD whose data file is absent is Truncated.
    return { DataCompleteness::Truncated, "no file " + dataFile };
  }
  const std::string where = start > 0 ? " after its " + Bytes(start) + " of header" : std::string();
  if (layout.encoding == "raw")
  {
    const std::uint64_t available = *fileSize > start ? *fileSize - start : 0;
    if (available >= layout.dataBytes)
    {
      return { DataCompleteness::Complete, "" };
    }
    return { DataCompleteness::Truncated,
             "the header describes " + Bytes(layout.dataBytes) + " of voxel data, the file " + dataFile + " holds " +
               Bytes(available) + where };
  }
  // 15 + 32 lets zlib detect gzip or zlib framing.
  const InflatedLength length = MeasureInflatedLength(dataFile, start, 15 + 32);
  if (!length.ended || length.bytes < layout.dataBytes)
  {
    return { DataCompleteness::Truncated,
             "the header describes " + Bytes(layout.dataBytes) + " of voxel data, the compressed data of " + dataFile +
               where + (length.ended ? " decompress to " : " are cut or damaged after ") + Bytes(length.bytes) };
  }
  return { DataCompleteness::Complete, "" };
}

CompletenessReport
CheckImageData(const std::string & fileName, bool written)
{
  const std::string name = Lower(fileName);
  if (EndsWith(name, ".nii") || EndsWith(name, ".nii.gz"))
  {
    return CheckNiftiFile(fileName, true);
  }
  if (EndsWith(name, ".hdr") || EndsWith(name, ".img") || EndsWith(name, ".hdr.gz") || EndsWith(name, ".img.gz"))
  {
    return CheckNiftiFile(fileName, false);
  }
  if (EndsWith(name, ".mha") || EndsWith(name, ".mhd"))
  {
    return CheckMetaImageFile(fileName, written);
  }
  // NRRD files are read as the library reads them, which refuses short data
  // in every encoding; a written one is checked, whatever its name.
  if (written && ReadHeaderText(fileName, 7) == "NRRD000")
  {
    return CheckNrrdFile(fileName);
  }
  return {};
}
} // namespace

ImageInputFiles
GetImageInputFiles(const std::string & fileName)
{
  ImageInputFiles files;
  files.header = fileName;
  const std::string name = Lower(fileName);
  // For a pair the named file may be the data, so the header is taken from the pair.
  if (IsNiftiPairName(fileName))
  {
    const NiftiPair pair = FindNiftiPair(fileName);
    files.header = pair.header;
    files.data.push_back(pair.data);
  }
  else if (EndsWith(name, ".mha") || EndsWith(name, ".mhd"))
  {
    files.data = MetaImageDataFiles(fileName);
  }
  else if (EndsWith(name, ".nrrd") || EndsWith(name, ".nhdr"))
  {
    files.data = NrrdDataFiles(fileName);
  }
  // The first missing data file is reported before the header.
  for (const std::string & file : files.data)
  {
    if (!Exists(file))
    {
      files.missing = file;
      break;
    }
  }
  if (files.missing.empty() && !Exists(files.header))
  {
    files.missing = files.header;
  }
  return files;
}

CompletenessReport
CheckImageDataCompleteness(const std::string & fileName)
{
  // written false: a MetaImage header cut short is left to the reader, and NRRD is not checked.
  return CheckImageData(fileName, false);
}

CompletenessReport
CheckWrittenImageData(const std::string & fileName)
{
  const ImageInputFiles files = GetImageInputFiles(fileName);
  if (!files.missing.empty())
  {
    return { DataCompleteness::Truncated, "no file " + files.missing };
  }
  std::vector<std::string> all{ files.header };
  all.insert(all.end(), files.data.begin(), files.data.end());
  // An empty header or data file is Truncated before any header is parsed.
  for (const std::string & file : all)
  {
    const auto size = RegularFileSize(file);
    if (size && *size == 0)
    {
      return { DataCompleteness::Truncated, "the file " + file + " is empty" };
    }
  }
  return CheckImageData(fileName, true);
}
} // namespace suite
