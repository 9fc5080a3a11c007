// A small writer of FreeSurfer's big-endian binary surface and scalar files,
// for the tests and the benchmarks: whole files from vertex, face and value
// lists, and the field writer to build damaged ones byte by byte.
#ifndef FreeSurferFiles_h
#define FreeSurferFiles_h

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures
{

/** Fields appended in big-endian order. */
class BigEndianBytes
{
public:
  BigEndianBytes &
  Int3(int value)
  {
    return Unsigned(static_cast<std::uint32_t>(value), 3);
  }
  BigEndianBytes &
  Int2(int value)
  {
    return Unsigned(static_cast<std::uint32_t>(value), 2);
  }
  BigEndianBytes &
  Int32(std::int32_t value)
  {
    return Unsigned(static_cast<std::uint32_t>(value), 4);
  }
  BigEndianBytes &
  Float(float value)
  {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return Unsigned(word, 4);
  }
  BigEndianBytes &
  Text(const std::string & text)
  {
    m_Bytes += text;
    return *this;
  }
  const std::string &
  Bytes() const
  {
    return m_Bytes;
  }

private:
  BigEndianBytes &
  Unsigned(std::uint32_t value, int size)
  {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
    {
      m_Bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return *this;
  }

  std::string m_Bytes;
};

using FSVertex = std::array<float, 3>;
using FSTriangle = std::array<int, 3>;
using FSQuad = std::array<int, 4>;

/** A triangle file: magic FFFFFE, the creator line and an empty line (as
 * FreeSurfer writes them), the counts, the vertices, the faces. */
inline std::string
FSTriangleSurfaceBytes(const std::vector<FSVertex> &   vertices,
                       const std::vector<FSTriangle> & faces,
                       const std::string &             creator = "created by the tests")
{
  BigEndianBytes b;
  b.Int3(16777214).Text(creator + "\n\n");
  b.Int32(static_cast<std::int32_t>(vertices.size())).Int32(static_cast<std::int32_t>(faces.size()));
  for (const FSVertex & v : vertices)
  {
    b.Float(v[0]).Float(v[1]).Float(v[2]);
  }
  for (const FSTriangle & f : faces)
  {
    b.Int32(f[0]).Int32(f[1]).Int32(f[2]);
  }
  return b.Bytes();
}

/** A quad file: magic FFFFFF (old: coordinates as int2 hundredths, rounded)
 * or FFFFFD (new: float coordinates), int3 counts and int3 indices. */
inline std::string
FSQuadSurfaceBytes(bool newFormat, const std::vector<FSVertex> & vertices, const std::vector<FSQuad> & quads)
{
  BigEndianBytes b;
  b.Int3(newFormat ? 16777213 : 16777215);
  b.Int3(static_cast<int>(vertices.size())).Int3(static_cast<int>(quads.size()));
  for (const FSVertex & v : vertices)
  {
    for (const float x : v)
    {
      if (newFormat)
      {
        b.Float(x);
      }
      else
      {
        b.Int2(static_cast<int>(std::lround(x * 100.0f)));
      }
    }
  }
  for (const FSQuad & q : quads)
  {
    b.Int3(q[0]).Int3(q[1]).Int3(q[2]).Int3(q[3]);
  }
  return b.Bytes();
}

/** A new-format scalar file: FFFFFF, vertex count, face count, 1 value per
 * vertex (int32 each), one float per vertex. */
inline std::string
FSNewScalarBytes(const std::vector<float> & values, int faces = 0)
{
  BigEndianBytes b;
  b.Int3(16777215).Int32(static_cast<std::int32_t>(values.size())).Int32(faces).Int32(1);
  for (const float v : values)
  {
    b.Float(v);
  }
  return b.Bytes();
}

/** An old-format scalar file: int3 vertex count, int3 face count, one int2
 * (hundredths) per vertex. */
inline std::string
FSOldScalarBytes(const std::vector<int> & hundredths, int faces = 0)
{
  BigEndianBytes b;
  b.Int3(static_cast<int>(hundredths.size())).Int3(faces);
  for (const int v : hundredths)
  {
    b.Int2(v);
  }
  return b.Bytes();
}

} // namespace fixtures

#endif
