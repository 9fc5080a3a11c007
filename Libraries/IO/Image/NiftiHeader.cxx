/*
 * Parses a 348-byte NIfTI-1 or Analyze 7.5 header from raw bytes in either byte order, derives the
 * voxel scaling and the qform and sform voxel-to-world maps from it, and copies the placement
 * fields from one header into another. FindByteOrder is the gate for both reading and writing: it
 * checks the first int against 348 and picks the byte order in which that holds. Fields reads
 * through that order, and Store writes through it. GetNiftiPlacement collects the fields that
 * PutNiftiPlacement later patches into another header's bytes. Placements compare equal only when
 * their floats match bit for bit.
 */
#include "NiftiHeader.h"

#include <cmath>
#include <cstring>

namespace suite
{
namespace
{
// The shortest buffer accepted, and also the value the first int must hold; that check is how the
// byte order is found.
constexpr std::size_t HeaderBytes = 348;

// Field offsets of the 348-byte header.
constexpr std::size_t DimAt = 40;
constexpr std::size_t DatatypeAt = 70;
constexpr std::size_t PixdimAt = 76;
constexpr std::size_t VoxOffsetAt = 108;
constexpr std::size_t SclSlopeAt = 112;
constexpr std::size_t SclInterAt = 116;
constexpr std::size_t XyztUnitsAt = 123;
constexpr std::size_t QformCodeAt = 252;
constexpr std::size_t SformCodeAt = 254;
constexpr std::size_t QuaternAt = 256;
constexpr std::size_t QoffsetAt = 268;
constexpr std::size_t SrowAt = 280;
constexpr std::size_t MagicAt = 344;

// Reads and writes in the header's byte order.
class Fields
{
public:
  // Holds only the pointer, so the bytes must outlive it and cover every offset read.
  Fields(const unsigned char * bytes, bool swapped)
    : m_Bytes(bytes)
    , m_Swapped(swapped)
  {
  }

  std::int16_t
  Short(std::size_t at) const
  {
    std::uint16_t bits = 0;
    Load(at, &bits, sizeof(bits));
    return static_cast<std::int16_t>(bits);
  }

  std::int32_t
  Int(std::size_t at) const
  {
    std::uint32_t bits = 0;
    Load(at, &bits, sizeof(bits));
    return static_cast<std::int32_t>(bits);
  }

  float
  Float(std::size_t at) const
  {
    float value = 0.0f;
    Load(at, &value, sizeof(value));
    return value;
  }

private:
  void
  Load(std::size_t at, void * value, std::size_t size) const
  {
    // The buffer holds at most 4 bytes; every caller passes 2 or 4.
    unsigned char ordered[4];
    for (std::size_t i = 0; i < size; ++i)
    {
      // When swapped, the field's bytes are taken from the far end. A 2-byte field at 40 gives
      // ordered[0] = bytes[41] and ordered[1] = bytes[40].
      ordered[i] = m_Bytes[at + (m_Swapped ? size - 1 - i : i)];
    }
    std::memcpy(value, ordered, size);
  }

  const unsigned char * m_Bytes;
  bool                  m_Swapped;
};

void
Store(unsigned char * bytes, std::size_t at, const void * value, std::size_t size, bool swapped)
{
  unsigned char ordered[4];
  std::memcpy(ordered, value, size);
  for (std::size_t i = 0; i < size; ++i)
  {
    // This is the mirror of Fields::Load, so a value stored with the same swapped flag reads back
    // unchanged.
    bytes[at + (swapped ? size - 1 - i : i)] = ordered[i];
  }
}

void
StoreShort(unsigned char * bytes, std::size_t at, int value, bool swapped)
{
  // Only 16 bits go into the field, so an int outside the int16 range does not survive.
  const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  Store(bytes, at, &bits, sizeof(bits), swapped);
}

void
StoreFloat(unsigned char * bytes, std::size_t at, float value, bool swapped)
{
  Store(bytes, at, &value, sizeof(value), swapped);
}

// Whether the header at `bytes` is stored in the other byte order; false
// for both when it is no header.
bool
FindByteOrder(const unsigned char * bytes, std::size_t length, bool & swapped)
{
  if (length < HeaderBytes)
  {
    return false;
  }
  // The native order is tried first. 348 read in the other order is a different number, so at most
  // one candidate matches.
  for (const bool candidate : { false, true })
  {
    if (Fields(bytes, candidate).Int(0) == static_cast<std::int32_t>(HeaderBytes))
    {
      swapped = candidate;
      return true;
    }
  }
  return false;
}

bool
SameBits(float a, float b)
{
  // Compares representations, so a NaN equals a NaN with the same bits, and 0.0 differs from -0.0.
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

template<std::size_t N>
bool
SameBits(const std::array<float, N> & a, const std::array<float, N> & b)
{
  for (std::size_t i = 0; i < N; ++i)
  {
    if (!SameBits(a[i], b[i]))
    {
      return false;
    }
  }
  return true;
}
} // namespace

bool
ReadNiftiHeader(const unsigned char * bytes, std::size_t length, NiftiHeader & header)
{
  // Reset first, so the caller sees an all-default header when false is returned.
  header = NiftiHeader();
  bool swapped = false;
  if (!FindByteOrder(bytes, length, swapped))
  {
    return false;
  }
  const Fields fields(bytes, swapped);
  header.swapped = swapped;
  // The comparison covers 4 bytes, including the literal's terminating '\0', so the magic must be
  // exactly "n+1" followed by a zero byte.
  header.singleFile = std::memcmp(bytes + MagicAt, "n+1", 4) == 0;
  // Any other magic leaves nifti false, and the header counts as Analyze 7.5.
  header.nifti = header.singleFile || std::memcmp(bytes + MagicAt, "ni1", 4) == 0;
  header.dimensions = fields.Short(DimAt);
  // Eight 2-byte dims from offset 40 and eight 4-byte pixdims from offset 76 are read.
  for (std::size_t i = 0; i < header.dim.size(); ++i)
  {
    header.dim[i] = fields.Short(DimAt + 2 * i);
    header.pixdim[i] = fields.Float(PixdimAt + 4 * i);
  }
  header.datatype = fields.Short(DatatypeAt);
  header.voxOffset = fields.Float(VoxOffsetAt);
  header.sclSlope = fields.Float(SclSlopeAt);
  header.sclInter = fields.Float(SclInterAt);
  // A single byte, so byte order does not apply.
  header.xyztUnits = bytes[XyztUnitsAt];
  header.qformCode = fields.Short(QformCodeAt);
  header.sformCode = fields.Short(SformCodeAt);
  for (std::size_t i = 0; i < 3; ++i)
  {
    header.quatern[i] = fields.Float(QuaternAt + 4 * i);
    header.qoffset[i] = fields.Float(QoffsetAt + 4 * i);
    for (std::size_t column = 0; column < 4; ++column)
    {
      // Rows are 16 bytes apart: row i, column j sits at 280 + 16i + 4j, so row 1, column 3 is at
      // 308.
      header.srow[i][column] = fields.Float(SrowAt + 16 * i + 4 * column);
    }
  }
  return true;
}

NiftiScaling
GetNiftiScaling(const NiftiHeader & header)
{
  NiftiScaling scaling;
  // Analyze headers, a NaN or infinite slope, and a slope of 0 all get the default of slope 1,
  // intercept 0, unscaled.
  if (!header.nifti || !std::isfinite(header.sclSlope) || header.sclSlope == 0.0f)
  {
    return scaling;
  }
  scaling.slope = header.sclSlope;
  scaling.inter = std::isfinite(header.sclInter) ? header.sclInter : 0.0;
  // Slope 1 with intercept 0 gives unscaled. Slope 1 with a NaN intercept becomes 1 and 0, also
  // unscaled. Slope 2 gives scaled.
  scaling.scaled = scaling.slope != 1.0 || scaling.inter != 0.0;
  return scaling;
}

NiftiAffine
GetQformAffine(const NiftiHeader & header)
{
  double b = header.quatern[0];
  double c = header.quatern[1];
  double d = header.quatern[2];
  // The quaternion is taken as a unit quaternion, so a is recovered from b, c and d.
  double a = 1.0 - (b * b + c * c + d * d);
  // The threshold also catches a sum of squares slightly above 1 from rounding, which would
  // otherwise take the sqrt of a negative number.
  if (a < 1e-7)
  {
    // A rotation by 180 degrees, its axis stored with rounding.
    const double norm = std::sqrt(b * b + c * c + d * d);
    if (norm > 0.0)
    {
      b /= norm;
      c /= norm;
      d /= norm;
    }
    a = 0.0;
  }
  else
  {
    a = std::sqrt(a);
  }
  const auto size = [&header](std::size_t axis)
  {
    const double value = header.pixdim[axis];
    // A NaN fails the comparison too, so it becomes 1.
    return value > 0.0 ? value : 1.0;
  };
  const double x = size(1);
  const double y = size(2);
  // qfac: only a negative pixdim[0] flips the third column; 0 and positive values act as 1.
  const double z = header.pixdim[0] < 0.0f ? -size(3) : size(3);
  NiftiAffine  m{};
  // With b = c = d = 0, a is 1 and the 3x3 part is diag(x, y, z), with qoffset in the last column.
  m[0] = {
    (a * a + b * b - c * c - d * d) * x, 2.0 * (b * c - a * d) * y, 2.0 * (b * d + a * c) * z, header.qoffset[0]
  };
  m[1] = {
    2.0 * (b * c + a * d) * x, (a * a + c * c - b * b - d * d) * y, 2.0 * (c * d - a * b) * z, header.qoffset[1]
  };
  m[2] = {
    2.0 * (b * d - a * c) * x, 2.0 * (c * d + a * b) * y, (a * a + d * d - c * c - b * b) * z, header.qoffset[2]
  };
  return m;
}

NiftiAffine
GetSformAffine(const NiftiHeader & header)
{
  NiftiAffine m{};
  for (std::size_t row = 0; row < 3; ++row)
  {
    for (std::size_t column = 0; column < 4; ++column)
    {
      m[row][column] = header.srow[row][column];
    }
  }
  return m;
}

NiftiPlacement
GetNiftiPlacement(const NiftiHeader & header)
{
  NiftiPlacement placement;
  placement.qfac = header.pixdim[0];
  placement.voxelSize = { header.pixdim[1], header.pixdim[2], header.pixdim[3] };
  // The low three bits of xyzt_units hold the spatial unit; the higher bits are not taken.
  placement.spatialUnits = header.xyztUnits & 0x07;
  placement.qformCode = header.qformCode;
  placement.sformCode = header.sformCode;
  placement.quatern = header.quatern;
  placement.qoffset = header.qoffset;
  placement.srow = header.srow;
  return placement;
}

bool
PutNiftiPlacement(const NiftiPlacement & placement, unsigned char * bytes, std::size_t length)
{
  bool swapped = false;
  // The byte order comes from the target bytes, not from the placement, so a placement read from a
  // header of either order can be written into a header of either order.
  if (!FindByteOrder(bytes, length, swapped))
  {
    return false;
  }
  // Only pixdim[0..3], the spatial bits of xyzt_units, both codes, quatern, qoffset and srow are
  // written; dim, datatype and scaling stay as they were.
  StoreFloat(bytes, PixdimAt, placement.qfac, swapped);
  for (std::size_t axis = 0; axis < 3; ++axis)
  {
    StoreFloat(bytes, PixdimAt + 4 * (axis + 1), placement.voxelSize[axis], swapped);
  }
  // The bits above the low three, such as the time unit, keep their existing values.
  bytes[XyztUnitsAt] = static_cast<unsigned char>((bytes[XyztUnitsAt] & ~0x07) | (placement.spatialUnits & 0x07));
  StoreShort(bytes, QformCodeAt, placement.qformCode, swapped);
  StoreShort(bytes, SformCodeAt, placement.sformCode, swapped);
  for (std::size_t i = 0; i < 3; ++i)
  {
    StoreFloat(bytes, QuaternAt + 4 * i, placement.quatern[i], swapped);
    StoreFloat(bytes, QoffsetAt + 4 * i, placement.qoffset[i], swapped);
    for (std::size_t column = 0; column < 4; ++column)
    {
      StoreFloat(bytes, SrowAt + 16 * i + 4 * column, placement.srow[i][column], swapped);
    }
  }
  return true;
}

bool
operator==(const NiftiPlacement & a, const NiftiPlacement & b)
{
  // Every float field is compared bitwise through SameBits.
  if (!SameBits(a.qfac, b.qfac) || !SameBits(a.voxelSize, b.voxelSize) || a.spatialUnits != b.spatialUnits ||
      a.qformCode != b.qformCode || a.sformCode != b.sformCode || !SameBits(a.quatern, b.quatern) ||
      !SameBits(a.qoffset, b.qoffset))
  {
    return false;
  }
  for (std::size_t row = 0; row < 3; ++row)
  {
    if (!SameBits(a.srow[row], b.srow[row]))
    {
      return false;
    }
  }
  return true;
}
} // namespace suite
