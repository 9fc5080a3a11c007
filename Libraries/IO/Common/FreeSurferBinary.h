// The big-endian fields and the record layout of FreeSurfer's binary surface
// and per-vertex scalar files, without the visualisation library. The field
// readers of vtkFSIO, the surface and scalar readers (vtkFSSurfaceReader,
// vtkFSSurfaceScalarReader) and their fuzzing targets all decode through here.
//
// Every count a file states is checked against the bytes the file still holds
// before anything is allocated for it, every read is checked, and every face
// index is checked against the vertex count, so a damaged file gives a reason,
// never a huge allocation, a silent zero or an index that names no vertex. A
// coordinate or a value that is not a finite number is refused too.
#ifndef FreeSurferBinary_h
#define FreeSurferBinary_h

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace freesurfer
{

/** Magic numbers (the first three bytes) of the surface files. */
constexpr int TriangleSurfaceMagic = 16777214; // FFFFFE
constexpr int QuadSurfaceMagic = 16777215;     // FFFFFF
constexpr int NewQuadSurfaceMagic = 16777213;  // FFFFFD
/** The first three bytes of a scalar file in the new format; any other value
 * is the vertex count of an old-format file. */
constexpr int NewScalarMagic = 16777215;

/** Field decoders: big-endian bytes to the host's value. */
inline int
DecodeInt3(const unsigned char * bytes)
{
  return (static_cast<int>(bytes[0]) << 16) | (static_cast<int>(bytes[1]) << 8) | static_cast<int>(bytes[2]);
}

inline int
DecodeInt2(const unsigned char * bytes)
{
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]));
}

inline std::uint32_t
DecodeUInt32(const unsigned char * bytes)
{
  return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

inline std::int32_t
DecodeInt32(const unsigned char * bytes)
{
  return static_cast<std::int32_t>(DecodeUInt32(bytes));
}

inline float
DecodeFloat(const unsigned char * bytes)
{
  const std::uint32_t word = DecodeUInt32(bytes);
  float               value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

/** A big-endian binary file open for reading that knows how many bytes it
 * still holds. A regular file is read through its stream and measured once;
 * any other stream (a pipe, a memory stream) is read into memory only as far
 * as a read asks for, so that a stated count never allocates more than the
 * bytes that actually arrive. */
class BigEndianFile
{
public:
  /** Reads from the stream's current position; the stream stays the
   * caller's. */
  explicit BigEndianFile(std::FILE * stream);

  BigEndianFile(const BigEndianFile &) = delete;
  BigEndianFile &
  operator=(const BigEndianFile &) = delete;

  /** Up to size bytes; returns how many were read (fewer when the file ends
   * or cannot be read). */
  std::size_t
  Read(void * bytes, std::size_t size);

  /** Exactly size bytes, or false (the file ended or could not be read). */
  bool
  ReadBytes(void * bytes, std::size_t size);

  bool
  ReadInt3(int & value);
  bool
  ReadInt2(int & value);
  bool
  ReadInt32(std::int32_t & value);
  bool
  ReadFloat(float & value);

  /** Passes over the bytes up to and including the next line feed, however
   * many. False when the file ends first. */
  bool
  SkipLine();

  /** Passes over white-space bytes (blank, tab, line feed, vertical tab, form
   * feed, carriage return). */
  void
  SkipWhiteSpace();

  /** The number of records of recordSize bytes that the rest of the file holds
   * in full, up to at most count. */
  std::uint64_t
  CountRecordsHeld(std::uint64_t count, std::uint64_t recordSize);

private:
  // Makes at least size bytes available after m_Position in m_Buffer, as far
  // as the stream holds them.
  std::size_t
  Buffer(std::size_t size);

  int
  GetByte();

  std::FILE *   m_Stream = nullptr;
  bool          m_Regular = false;
  std::uint64_t m_BytesLeft = 0; // regular files only
  std::string   m_Buffer;        // what was read of another stream
  std::size_t   m_Position = 0;  // in m_Buffer
};

/** The three kinds of surface file. */
enum class SurfaceKind
{
  Triangle,
  Quad,
  NewQuad
};

/** The kind that a magic number selects; false for any other number. */
bool
GetSurfaceKind(int magic, SurfaceKind & kind);

struct SurfaceHeader
{
  SurfaceKind  kind = SurfaceKind::Triangle;
  std::int64_t numberOfVertices = 0;
  std::int64_t numberOfFaces = 0;
  /** 3 for triangle files, 4 for both quad kinds. */
  int verticesPerFace = 3;
};

/** Bytes of one vertex and of one face of a kind in the file. */
std::size_t
GetSurfaceVertexSize(SurfaceKind kind);
std::size_t
GetSurfaceFaceSize(SurfaceKind kind);

/** Reads what follows the magic number: for a triangle file the creator line
 * (any length, up to its line feed), the white space after it and the vertex
 * and face counts (int32); for the quad kinds the two counts (int3). Checks
 * that neither count is negative and that the rest of the file holds all the
 * vertices and faces they state. False with the reason otherwise. */
bool
ReadSurfaceHeader(BigEndianFile & file, SurfaceKind kind, SurfaceHeader & header, std::string & reason);

/** Reads the next count vertices into xyz (3 * count floats: x, y, z of each
 * vertex). Quad-file coordinates are int2 hundredths, divided by 100 in single
 * precision. False when the file ends first. */
bool
ReadSurfaceVertices(BigEndianFile & file, SurfaceKind kind, std::size_t count, float * xyz);

/** Reads the next count faces, the first of them face number firstFace, into
 * indices (header.verticesPerFace indices a face, in file order). False with
 * the reason when the file ends first or an index names no vertex (outside 0
 * to numberOfVertices - 1). TIndex is int or long long (vtkIdType). */
template<typename TIndex>
bool
ReadSurfaceFaces(BigEndianFile &       file,
                 const SurfaceHeader & header,
                 std::size_t           firstFace,
                 std::size_t           count,
                 TIndex *              indices,
                 std::string &         reason);

extern template bool
ReadSurfaceFaces<int>(BigEndianFile &, const SurfaceHeader &, std::size_t, std::size_t, int *, std::string &);
extern template bool
ReadSurfaceFaces<long long>(BigEndianFile &,
                            const SurfaceHeader &,
                            std::size_t,
                            std::size_t,
                            long long *,
                            std::string &);

struct ScalarHeader
{
  bool         newFormat = false;
  std::int64_t numberOfValues = 0;
};

/** Reads the header of a scalar file from its first byte. New format (first
 * int3 16777215): vertex count, face count (not used) and values per vertex,
 * int32 each; values per vertex must be 1 and the count not negative. Old
 * format: the first int3 is the vertex count, an int3 face count (not used)
 * follows. False with the reason, worded as the scalar reader reports it,
 * otherwise. */
bool
ReadScalarHeader(BigEndianFile & file, ScalarHeader & header, std::string & reason);

/** The bytes of one value: 4 (float32) in the new format, 2 (int2) in the
 * old one. */
std::size_t
GetScalarValueSize(const ScalarHeader & header);

/** Reads the next count values into values. Old-format values are int2
 * hundredths, divided by 100 in double precision and stored as float. Returns
 * the number of values read in full: count, or fewer when the file ends. */
std::size_t
ReadScalarValues(BigEndianFile & file, const ScalarHeader & header, std::size_t count, float * values);

/** The index of the first of count values that is not a finite number (NaN or
 * an infinity, which a float32 field can hold), or count when all are. */
std::size_t
FindNonFiniteValue(const float * values, std::size_t count);

/** A value as a message shows it. */
std::string
ShowValue(float value);

} // namespace freesurfer

#endif
