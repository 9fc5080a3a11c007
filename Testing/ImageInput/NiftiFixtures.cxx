/*
 * Builds NIfTI-1 and Analyze 7.5 headers byte by byte at fixed offsets of a 348-byte header, in
 * either byte order, and reads them back the same way. WriteNiftiFile turns the fields into header
 * bytes through Put. It then writes either a ".hdr" and ".img" pair, or one file with four zero
 * bytes between header and voxels, gzip-compressed for ".gz" names. ReadNiftiFile decompresses
 * gzip input, works out the byte order from the header's first field and reads each field back
 * through Get. It takes the voxels from the partner file or from the vox_offset position.
 */
#include "NiftiFixtures.h"

#include "ImageFileFixtures.h"
#include "RunProgram.h"

#include <stdexcept>

namespace fixtures
{
namespace
{
// Written at offset 0. On reading, this value also decides the byte order.
constexpr std::size_t HeaderSize = 348;

bool
EndsWith(const std::string & text, const std::string & end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

template<typename T>
void
Put(std::string & header, std::size_t at, T value, bool bigEndian)
{
  const std::string bytes = StoredBytes(std::vector<T>{ value }, bigEndian);
  header.replace(at, bytes.size(), bytes);
}

template<typename T>
T
Get(const std::string & header, std::size_t at, bool bigEndian)
{
  char bytes[sizeof(T)];
  for (std::size_t b = 0; b < sizeof(T); ++b)
  {
    // Reverses the byte order when bigEndian is set, undoing the reversal StoredBytes applies in
    // Put.
    bytes[b] = header[at + (bigEndian ? sizeof(T) - 1 - b : b)];
  }
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

std::string
HeaderBytes(const NiftiFields & f)
{
  std::string h(HeaderSize, '\0');
  const bool  be = f.bigEndian;
  Put<std::int32_t>(h, 0, static_cast<std::int32_t>(HeaderSize), be);
  // Byte 38 is set to 'r'.
  h[38] = 'r'; // regular, as Analyze 7.5 asks
  Put<std::int16_t>(h, 40, static_cast<std::int16_t>(f.sizes.size()), be);
  for (std::size_t axis = 0; axis < 7; ++axis)
  {
    // Axes past the given sizes are stored as 1. For example, sizes {4, 5, 6} give dims 1 to 3 as
    // 4, 5, 6 and dims 4 to 7 as 1.
    Put<std::int16_t>(h, 42 + 2 * axis, static_cast<std::int16_t>(axis < f.sizes.size() ? f.sizes[axis] : 1), be);
  }
  Put<std::int16_t>(h, 70, static_cast<std::int16_t>(f.datatype), be);
  Put<std::int16_t>(h, 72, static_cast<std::int16_t>(f.bitpix), be);
  for (std::size_t i = 0; i < 8; ++i)
  {
    Put<float>(h, 76 + 4 * i, f.pixdim[i], be);
  }
  Put<float>(h, 108, f.voxOffset, be);
  Put<float>(h, 112, f.sclSlope, be);
  Put<float>(h, 116, f.sclInter, be);
  h[123] = static_cast<char>(f.xyztUnits);
  Put<std::int16_t>(h, 252, static_cast<std::int16_t>(f.qformCode), be);
  Put<std::int16_t>(h, 254, static_cast<std::int16_t>(f.sformCode), be);
  for (std::size_t i = 0; i < 3; ++i)
  {
    Put<float>(h, 256 + 4 * i, f.quatern[i], be);
    Put<float>(h, 268 + 4 * i, f.qoffset[i], be);
    for (std::size_t column = 0; column < 4; ++column)
    {
      Put<float>(h, 280 + 16 * i + 4 * column, f.srow[i][column], be);
    }
  }
  h.replace(344, f.magic.size(), f.magic);
  return h;
}

std::string
PairPartner(const std::string & header)
{
  // Replaces the last four characters, so "a.hdr" becomes "a.img".
  return header.substr(0, header.size() - 4) + ".img";
}

std::string
Contents(const std::string & path)
{
  const std::string bytes = ReadFile(path);
  // Only input whose first two bytes are the gzip signature 0x1f 0x8b is decompressed; anything
  // else is returned as read.
  return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b' ? GzipDecompress(bytes) : bytes;
}
} // namespace

void
WriteNiftiFile(const std::string & path, const NiftiFields & fields, const std::string & voxels)
{
  const std::string header = HeaderBytes(fields);
  if (EndsWith(path, ".hdr"))
  {
    WriteFile(path, header);
    WriteFile(PairPartner(path), voxels);
    return;
  }
  // The four bytes after the header: no extension.
  const std::string file = header + std::string(4, '\0') + voxels;
  WriteFile(path, EndsWith(path, ".gz") ? GzipCompress(file) : file);
}

NiftiFile
ReadNiftiFile(const std::string & path)
{
  const std::string bytes = Contents(path);
  if (bytes.size() < HeaderSize)
  {
    throw std::runtime_error(path + " holds no NIfTI header");
  }
  NiftiFile     file;
  NiftiFields & f = file.fields;
  // Any value other than 348, read little-endian, is taken to mean a big-endian file.
  f.bigEndian = Get<std::int32_t>(bytes, 0, false) != static_cast<std::int32_t>(HeaderSize);
  const bool be = f.bigEndian;
  // dim[0] sets the count. The loop fills at most seven entries, so any extra entries stay 0.
  f.sizes.assign(static_cast<std::size_t>(Get<std::int16_t>(bytes, 40, be)), 0);
  for (std::size_t axis = 0; axis < f.sizes.size() && axis < 7; ++axis)
  {
    f.sizes[axis] = Get<std::int16_t>(bytes, 42 + 2 * axis, be);
  }
  f.datatype = Get<std::int16_t>(bytes, 70, be);
  f.bitpix = Get<std::int16_t>(bytes, 72, be);
  for (std::size_t i = 0; i < 8; ++i)
  {
    f.pixdim[i] = Get<float>(bytes, 76 + 4 * i, be);
  }
  f.voxOffset = Get<float>(bytes, 108, be);
  f.sclSlope = Get<float>(bytes, 112, be);
  f.sclInter = Get<float>(bytes, 116, be);
  f.xyztUnits = static_cast<unsigned char>(bytes[123]);
  f.qformCode = Get<std::int16_t>(bytes, 252, be);
  f.sformCode = Get<std::int16_t>(bytes, 254, be);
  for (std::size_t i = 0; i < 3; ++i)
  {
    f.quatern[i] = Get<float>(bytes, 256 + 4 * i, be);
    f.qoffset[i] = Get<float>(bytes, 268 + 4 * i, be);
    for (std::size_t column = 0; column < 4; ++column)
    {
      f.srow[i][column] = Get<float>(bytes, 280 + 16 * i + 4 * column, be);
    }
  }
  // Reads up to the first NUL byte, so an Analyze header with empty magic yields "".
  f.magic = std::string(bytes.c_str() + 344);
  if (EndsWith(path, ".hdr"))
  {
    file.voxels = Contents(PairPartner(path));
  }
  else if (EndsWith(path, ".hdr.gz"))
  {
    // Strips the seven characters of ".hdr.gz" so the name ends in ".img.gz".
    file.voxels = Contents(path.substr(0, path.size() - 7) + ".img.gz");
  }
  else
  {
    // In a single file the voxels start at vox_offset. With the default of 352, that is the 348
    // header bytes plus 4 extension bytes.
    file.voxels = bytes.substr(static_cast<std::size_t>(f.voxOffset));
  }
  return file;
}
} // namespace fixtures
