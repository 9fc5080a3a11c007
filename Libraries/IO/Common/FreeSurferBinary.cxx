/*
 * Decodes FreeSurfer's binary surface and per-vertex scalar files through BigEndianFile, which
 * wraps a caller's stdio stream in one of two ways. A regular file is read straight through its
 * stream, and the bytes left are counted from its size. Any other stream is copied into m_Buffer
 * only as far as reads ask. The header readers check the stated counts against CountRecordsHeld,
 * so a caller can size its arrays before the vertex, face and value readers decode the records in
 * stack slices of SliceBytes. A surface is read header, then vertices, then faces; a scalar file
 * is read header, then values, then checked with FindNonFiniteValue.
 */
#include "FreeSurferBinary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace freesurfer
{

namespace
{

// The six bytes isspace accepts in the C locale; taking an int lets GetByte's EOF (-1) through as
// not white space.
bool
IsWhiteSpaceByte(int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Records are decoded from a buffer of this many bytes at a time (a multiple
// of every record size: 6 and 12).
constexpr std::size_t SliceBytes = 12 * 8192;

// count * size, or the largest value when that overflows.
std::uint64_t
SaturatedProduct(std::uint64_t count, std::uint64_t size)
{
  // Comparing count with max / size finds the overflow without computing it, and the size check
  // keeps the division away from zero: with size 12, any count above max / 12 gives max.
  if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size)
  {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return count * size;
}

} // namespace

BigEndianFile::BigEndianFile(std::FILE * stream)
  : m_Stream(stream)
{
  struct stat status;
  // A null stream never reaches fileno; it is left not regular, and Buffer then finds nothing to
  // read.
  const int   descriptor = stream ? fileno(stream) : -1;
  // Only a regular file has a size worth trusting, so pipes and other streams take the buffered
  // path.
  if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
  {
    // ftello gives -1 on a stream it cannot place; such a stream also stays on the buffered path.
    const off_t position = ftello(stream);
    if (position >= 0)
    {
      m_Regular = true;
      // The bytes from the current position to the end: a 1000-byte file opened at byte 3 leaves
      // 997, and a position past the end leaves 0.
      m_BytesLeft = status.st_size > position ? static_cast<std::uint64_t>(status.st_size - position) : 0;
    }
  }
}

std::size_t
BigEndianFile::Buffer(std::size_t size)
{
  std::size_t available = m_Buffer.size() - m_Position;
  // A null m_Stream means the stream has already ended, so only what is buffered can be returned.
  if (available >= size || !m_Stream)
  {
    return available;
  }
  // A stream is read into m_Buffer a chunk at a time, so the buffer grows
  // with the data that arrives, not with the size asked for.
  char chunk[1 << 16];
  while (available < size)
  {
    const std::size_t got = std::fread(chunk, 1, sizeof(chunk), m_Stream);
    m_Buffer.append(chunk, got);
    available += got;
    // A short fread means the end or an error. Clearing m_Stream keeps later calls from reading
    // again. Bytes already consumed stay in m_Buffer and m_Position moves past them.
    if (got < sizeof(chunk))
    {
      m_Stream = nullptr; // the stream has ended (or failed): nothing more comes
      break;
    }
  }
  return available;
}

std::size_t
BigEndianFile::Read(void * bytes, std::size_t size)
{
  if (size == 0)
  {
    return 0;
  }
  if (m_Regular)
  {
    // Clamped at zero, so a file that grew after the constructor measured it cannot make
    // m_BytesLeft wrap.
    const std::size_t got = std::fread(bytes, 1, size, m_Stream);
    m_BytesLeft -= std::min<std::uint64_t>(m_BytesLeft, got);
    return got;
  }
  // Buffer may hold more than was asked for, so the copy is cut to size.
  const std::size_t got = std::min(size, Buffer(size));
  if (got > 0)
  {
    std::memcpy(bytes, m_Buffer.data() + m_Position, got);
    m_Position += got;
  }
  return got;
}

bool
BigEndianFile::ReadBytes(void * bytes, std::size_t size)
{
  return Read(bytes, size) == size;
}

bool
BigEndianFile::ReadInt3(int & value)
{
  unsigned char bytes[3];
  if (!ReadBytes(bytes, sizeof(bytes)))
  {
    return false;
  }
  value = DecodeInt3(bytes);
  return true;
}

bool
BigEndianFile::ReadInt2(int & value)
{
  unsigned char bytes[2];
  if (!ReadBytes(bytes, sizeof(bytes)))
  {
    return false;
  }
  value = DecodeInt2(bytes);
  return true;
}

bool
BigEndianFile::ReadInt32(std::int32_t & value)
{
  unsigned char bytes[4];
  if (!ReadBytes(bytes, sizeof(bytes)))
  {
    return false;
  }
  value = DecodeInt32(bytes);
  return true;
}

bool
BigEndianFile::ReadFloat(float & value)
{
  unsigned char bytes[4];
  if (!ReadBytes(bytes, sizeof(bytes)))
  {
    return false;
  }
  value = DecodeFloat(bytes);
  return true;
}

int
BigEndianFile::GetByte()
{
  if (m_Regular)
  {
    const int c = std::getc(m_Stream);
    if (c != EOF && m_BytesLeft > 0)
    {
      --m_BytesLeft;
    }
    return c;
  }
  // Buffer(1) returns 0 only when the stream has ended and every buffered byte is used.
  if (Buffer(1) < 1)
  {
    return EOF;
  }
  return static_cast<unsigned char>(m_Buffer[m_Position++]);
}

bool
BigEndianFile::SkipLine()
{
  for (int c = GetByte(); c != EOF; c = GetByte())
  {
    if (c == '\n')
    {
      return true;
    }
  }
  return false;
}

void
BigEndianFile::SkipWhiteSpace()
{
  int c = GetByte();
  while (IsWhiteSpaceByte(c))
  {
    c = GetByte();
  }
  if (c == EOF)
  {
    return;
  }
  // Puts back the first byte that is not white space. A regular file uses ungetc (one byte is
  // always allowed) and counts the byte as left again; the buffered path steps back, because the
  // byte is still in m_Buffer.
  if (m_Regular)
  {
    std::ungetc(c, m_Stream);
    ++m_BytesLeft;
  }
  else
  {
    --m_Position;
  }
}

std::uint64_t
BigEndianFile::CountRecordsHeld(std::uint64_t count, std::uint64_t recordSize)
{
  // A zero record size counts every record as held, so the division below never divides by zero.
  if (recordSize == 0)
  {
    return count;
  }
  std::uint64_t available;
  if (m_Regular)
  {
    available = m_BytesLeft;
  }
  else
  {
    // A stream is asked for only the bytes the records need, saturated and clamped to size_t, so a
    // huge stated count reads only what arrives. Example: 10 records of 12 bytes with 50 bytes in
    // the stream give 50 / 12 = 4.
    const std::uint64_t wanted = SaturatedProduct(count, recordSize);
    available =
      Buffer(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, std::numeric_limits<std::size_t>::max())));
  }
  return std::min(count, available / recordSize);
}

bool
GetSurfaceKind(int magic, SurfaceKind & kind)
{
  switch (magic)
  {
    case TriangleSurfaceMagic:
      kind = SurfaceKind::Triangle;
      return true;
    case QuadSurfaceMagic:
      kind = SurfaceKind::Quad;
      return true;
    case NewQuadSurfaceMagic:
      kind = SurfaceKind::NewQuad;
      return true;
    default:
      return false;
  }
}

std::size_t
GetSurfaceVertexSize(SurfaceKind kind)
{
  // Quad vertices are three int2 (6 bytes); the other kinds use three float32 (12 bytes).
  return kind == SurfaceKind::Quad ? 3 * 2 : 3 * 4;
}

std::size_t
GetSurfaceFaceSize(SurfaceKind kind)
{
  // Triangle faces are three int32; both quad kinds are four int3. Every face is therefore 12
  // bytes.
  return kind == SurfaceKind::Triangle ? 3 * 4 : 4 * 3;
}

bool
ReadSurfaceHeader(BigEndianFile & file, SurfaceKind kind, SurfaceHeader & header, std::string & reason)
{
  header = SurfaceHeader();
  header.kind = kind;
  header.verticesPerFace = kind == SurfaceKind::Triangle ? 3 : 4;
  if (kind == SurfaceKind::Triangle)
  {
    std::int32_t vertices = 0;
    std::int32_t faces = 0;
    if (!file.SkipLine())
    {
      reason = "Unexpected EOF in the creator line";
      return false;
    }
    file.SkipWhiteSpace();
    if (!file.ReadInt32(vertices) || !file.ReadInt32(faces))
    {
      reason = "Unexpected EOF in the vertex and face counts";
      return false;
    }
    header.numberOfVertices = vertices;
    header.numberOfFaces = faces;
  }
  else
  {
    int vertices = 0;
    int faces = 0;
    if (!file.ReadInt3(vertices) || !file.ReadInt3(faces))
    {
      reason = "Unexpected EOF in the vertex and face counts";
      return false;
    }
    header.numberOfVertices = vertices;
    header.numberOfFaces = faces;
  }
  if (header.numberOfVertices < 0)
  {
    reason = "Number of vertices " + std::to_string(header.numberOfVertices) + " is negative";
    return false;
  }
  if (header.numberOfFaces < 0)
  {
    reason = "Number of faces " + std::to_string(header.numberOfFaces) + " is negative";
    return false;
  }
  // Both counts are below 2^31 and the records at most 12 bytes: no overflow.
  const std::uint64_t needed = static_cast<std::uint64_t>(header.numberOfVertices) * GetSurfaceVertexSize(kind) +
                               static_cast<std::uint64_t>(header.numberOfFaces) * GetSurfaceFaceSize(kind);
  // A record size of 1 gives the bytes held, capped at needed. Example: a quad file with 100
  // vertices and 50 faces needs 600 + 600 = 1200 bytes.
  const std::uint64_t held = file.CountRecordsHeld(needed, 1);
  if (held < needed)
  {
    reason = "Unexpected EOF: " + std::to_string(header.numberOfVertices) + " vertices and " +
             std::to_string(header.numberOfFaces) + " faces need " + std::to_string(needed) +
             " bytes after the header, the file holds " + std::to_string(held);
    return false;
  }
  return true;
}

bool
ReadSurfaceVertices(BigEndianFile & file, SurfaceKind kind, std::size_t count, float * xyz)
{
  const std::size_t values = 3 * count;
  if (kind != SurfaceKind::Quad)
  {
    // Read in place, then swap each word where it lies.
    if (!file.ReadBytes(xyz, values * 4))
    {
      return false;
    }
    // Each word is decoded where it lies: DecodeFloat reads the four bytes of word k before the
    // float is stored over them.
    auto * bytes = reinterpret_cast<unsigned char *>(xyz);
    for (std::size_t k = 0; k < values; ++k)
    {
      xyz[k] = DecodeFloat(bytes + 4 * k);
    }
    return true;
  }
  unsigned char slice[SliceBytes];
  for (std::size_t done = 0; done < values;)
  {
    // Each pass decodes up to SliceBytes / 2 coordinates of 2 bytes each.
    const std::size_t n = std::min(values - done, sizeof(slice) / 2);
    if (!file.ReadBytes(slice, 2 * n))
    {
      return false;
    }
    for (std::size_t k = 0; k < n; ++k)
    {
      // Example: bytes 0x01 0x2C decode to 300, stored as 3.00.
      xyz[done + k] = static_cast<float>(DecodeInt2(slice + 2 * k)) / 100.0f;
    }
    done += n;
  }
  return true;
}

template<typename TIndex>
bool
ReadSurfaceFaces(BigEndianFile &       file,
                 const SurfaceHeader & header,
                 std::size_t           firstFace,
                 std::size_t           count,
                 TIndex *              indices,
                 std::string &         reason)
{
  const std::size_t   perFace = static_cast<std::size_t>(header.verticesPerFace);
  const std::size_t   faceSize = GetSurfaceFaceSize(header.kind);
  // 12 / 3 = 4 for a triangle file's int32 fields, and 12 / 4 = 3 for a quad file's int3 fields.
  const std::size_t   fieldSize = faceSize / perFace;
  const std::uint64_t vertices = static_cast<std::uint64_t>(header.numberOfVertices);
  unsigned char       slice[SliceBytes];
  for (std::size_t done = 0; done < count;)
  {
    // With 12-byte faces a slice holds 98304 / 12 = 8192 faces.
    const std::size_t n = std::min(count - done, sizeof(slice) / faceSize);
    if (!file.ReadBytes(slice, n * faceSize))
    {
      reason = "Unexpected EOF in the faces after face " + std::to_string(firstFace + done);
      return false;
    }
    TIndex * out = indices + done * perFace;
    for (std::size_t k = 0; k < n * perFace; ++k)
    {
      const unsigned char * field = slice + k * fieldSize;
      const std::int64_t    index = fieldSize == 4 ? DecodeInt32(field) : DecodeInt3(field);
      // A negative index wraps to a value above every vertex count.
      if (static_cast<std::uint64_t>(index) >= vertices)
      {
        // The face number counts from firstFace: with firstFace 100, done 8192 and k 7 of a
        // triangle file, the message names face 100 + 8192 + 2.
        reason = "Face " + std::to_string(firstFace + done + k / perFace) + " names vertex " + std::to_string(index) +
                 ", outside 0 to " + std::to_string(header.numberOfVertices - 1);
        return false;
      }
      out[k] = static_cast<TIndex>(index);
    }
    done += n;
  }
  return true;
}

// Explicit instantiations that match the header's extern declarations, so callers do not compile
// the template again.
template bool
ReadSurfaceFaces<int>(BigEndianFile &, const SurfaceHeader &, std::size_t, std::size_t, int *, std::string &);
template bool
ReadSurfaceFaces<long long>(BigEndianFile &,
                            const SurfaceHeader &,
                            std::size_t,
                            std::size_t,
                            long long *,
                            std::string &);

bool
ReadScalarHeader(BigEndianFile & file, ScalarHeader & header, std::string & reason)
{
  header = ScalarHeader();
  int first = 0;
  if (!file.ReadInt3(first))
  {
    reason = "Unexpected EOF in the file header.";
    return false;
  }
  // Any other first int3 is an old-format file's vertex count.
  if (first == NewScalarMagic)
  {
    std::int32_t vertices = 0;
    std::int32_t faces = 0;
    std::int32_t valuesPerVertex = 0;
    if (!file.ReadInt32(vertices) || !file.ReadInt32(faces) || !file.ReadInt32(valuesPerVertex))
    {
      reason = "Unexpected EOF in the file header.";
      return false;
    }
    if (valuesPerVertex != 1)
    {
      reason = "Number of values per point is not 1, can't process file.";
      return false;
    }
    header.newFormat = true;
    // The face count is read to move past it and is not kept.
    header.numberOfValues = vertices;
  }
  else
  {
    int faces = 0;
    if (!file.ReadInt3(faces))
    {
      reason = "Unexpected EOF in the file header.";
      return false;
    }
    header.numberOfValues = first;
  }
  // Only the new format's int32 count can be negative; an int3 is always 0 or more.
  if (header.numberOfValues < 0)
  {
    reason = "Number of vertices is 0 or negative, can't process file.";
    return false;
  }
  return true;
}

std::size_t
GetScalarValueSize(const ScalarHeader & header)
{
  return header.newFormat ? 4 : 2;
}

std::size_t
ReadScalarValues(BigEndianFile & file, const ScalarHeader & header, std::size_t count, float * values)
{
  const std::size_t valueSize = GetScalarValueSize(header);
  unsigned char     slice[SliceBytes];
  std::size_t       done = 0;
  while (done < count)
  {
    const std::size_t n = std::min(count - done, sizeof(slice) / valueSize);
    // A short read drops a trailing partial value: 38 bytes of 4-byte values give 9.
    const std::size_t got = file.Read(slice, n * valueSize) / valueSize;
    for (std::size_t k = 0; k < got; ++k)
    {
      values[done + k] =
        header.newFormat ? DecodeFloat(slice + 4 * k) : static_cast<float>(DecodeInt2(slice + 2 * k) / 100.0);
    }
    done += got;
    // A short read ends the loop, and the caller sees a result below count.
    if (got < n)
    {
      break;
    }
  }
  return done;
}

std::size_t
FindNonFiniteValue(const float * values, std::size_t count)
{
  std::size_t k = 0;
  // The loop stops at the first NaN or infinity; when every value is finite, k reaches count.
  while (k < count && std::isfinite(values[k]))
  {
    ++k;
  }
  return k;
}

std::string
ShowValue(float value)
{
  std::ostringstream text;
  // The stream's default six significant digits, so 3.14159274 shows as 3.14159.
  text << value;
  return text.str();
}

} // namespace freesurfer
