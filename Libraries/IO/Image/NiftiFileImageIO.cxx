/*
 * Reads NIfTI-1 and Analyze files by letting the image library's reader parse the header and
 * geometry first, then, for one number per voxel, reading the voxel bytes itself.
 * ReadImageInformation records the header, data file, layout and scaling, sets the component type
 * the scaled values need and sets m_ReadsVoxels; Read relies on all of these, so it must follow
 * ReadImageInformation. For images of fewer than three dimensions, AddMissingAxes rebuilds a 3-D
 * grid from the header's qform or sform. Read checks the data byte count against the voxel count,
 * reads through zlib, swaps bytes when the header records the other byte order and applies slope
 * and intercept.
 */
#include "NiftiFileImageIO.h"

#include "itkMacro.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace suite
{
namespace
{
using ComponentType = itk::IOComponentEnum;
using Vector3 = std::array<double, 3>;

// The component type of a datatype of one number per voxel; unknown for the
// others (colours, complex numbers, bits, long double).
ComponentType
StoredComponentType(int datatype)
{
  // Each code maps to an integer or floating type of fixed width; Read sizes the stored data with
  // NiftiBytesPerVoxel, which must match these widths.
  switch (datatype)
  {
    case 2:
      return ComponentType::UCHAR;
    case 256:
      return ComponentType::CHAR;
    case 4:
      return ComponentType::SHORT;
    case 512:
      return ComponentType::USHORT;
    case 8:
      return ComponentType::INT;
    case 768:
      return ComponentType::UINT;
    case 1024:
      return ComponentType::LONGLONG;
    case 1280:
      return ComponentType::ULONGLONG;
    case 16:
      return ComponentType::FLOAT;
    case 64:
      return ComponentType::DOUBLE;
    default:
      return ComponentType::UNKNOWNCOMPONENTTYPE;
  }
}

// Reads `size` bytes from `offset` on of a file, decompressed when it is
// gzip. False when the file holds fewer.
bool
ReadBytes(const std::string & path, std::uint64_t offset, char * buffer, std::uint64_t size)
{
  // gzopen also reads files that are not gzip, passing their bytes through, so one path serves
  // plain and compressed files.
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file)
  {
    return false;
  }
  gzbuffer(file, 1 << 17);
  // On a compressed file the seek decompresses up to the offset; it must land exactly there.
  bool whole = gzseek(file, static_cast<z_off_t>(offset), SEEK_SET) == static_cast<z_off_t>(offset);
  while (whole && size > 0)
  {
    // gzread takes an unsigned count and returns an int, so data goes in chunks of at most 2^30
    // bytes: 3 GiB takes three reads, and any short read ends the loop with false.
    const unsigned chunk = static_cast<unsigned>(std::min<std::uint64_t>(size, 1u << 30));
    const int      got = gzread(file, buffer, chunk);
    whole = got == static_cast<int>(chunk);
    buffer += chunk;
    size -= chunk;
  }
  gzclose(file);
  return whole;
}

// Reverses the bytes of each of `count` values of `size` bytes.
void
SwapBytes(std::size_t size, void * values, std::size_t count)
{
  auto * bytes = static_cast<unsigned char *>(values);
  // Values of one byte have no order to reverse, so the loop does nothing for them.
  for (std::size_t i = 0; size > 1 && i < count; ++i)
  {
    std::reverse(bytes + i * size, bytes + (i + 1) * size);
  }
}

template<typename TStored, typename TValue>
void
Scale(const void * stored, void * values, std::size_t count, const NiftiScaling & scaling)
{
  const auto * from = static_cast<const TStored *>(stored);
  auto *       to = static_cast<TValue *>(values);
  for (std::size_t i = 0; i < count; ++i)
  {
    // Each value goes through double: a stored 100 with slope 0.5 and intercept -10 gives 40; a
    // stored NaN stays NaN.
    to[i] = static_cast<TValue>(static_cast<double>(from[i]) * scaling.slope + scaling.inter);
  }
}

template<typename TValue>
void
Scale(ComponentType stored, const void * from, void * to, std::size_t count, const NiftiScaling & scaling)
{
  switch (stored)
  {
    case ComponentType::UCHAR:
      return Scale<std::uint8_t, TValue>(from, to, count, scaling);
    case ComponentType::CHAR:
      return Scale<std::int8_t, TValue>(from, to, count, scaling);
    case ComponentType::SHORT:
      return Scale<std::int16_t, TValue>(from, to, count, scaling);
    case ComponentType::USHORT:
      return Scale<std::uint16_t, TValue>(from, to, count, scaling);
    case ComponentType::INT:
      return Scale<std::int32_t, TValue>(from, to, count, scaling);
    case ComponentType::UINT:
      return Scale<std::uint32_t, TValue>(from, to, count, scaling);
    case ComponentType::LONGLONG:
      return Scale<std::int64_t, TValue>(from, to, count, scaling);
    case ComponentType::ULONGLONG:
      return Scale<std::uint64_t, TValue>(from, to, count, scaling);
    case ComponentType::FLOAT:
      return Scale<float, TValue>(from, to, count, scaling);
    case ComponentType::DOUBLE:
      return Scale<double, TValue>(from, to, count, scaling);
    // Types without a case are never scaled: ReadImageInformation leaves m_ReadsVoxels false for
    // them.
    default:
      return;
  }
}

double
Norm(const Vector3 & v)
{
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vector3
Cross(const Vector3 & a, const Vector3 & b)
{
  return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}

// A voxel grid in the image library's (LPS) space.
struct Placement
{
  Vector3                origin{};
  std::array<double, 3>  spacing{ { 1.0, 1.0, 1.0 } };
  std::array<Vector3, 3> direction{}; // one unit vector per axis
};

// The grid a header's map gives, voxel sizes taken from pixdim where the
// library's reader takes them.
Placement
PlacementOf(const NiftiAffine & m, const NiftiHeader & header)
{
  Placement placement;
  for (std::size_t row = 0; row < 3; ++row)
  {
    // The header's map is in RAS while the library works in LPS, so the first two rows are
    // negated.
    placement.origin[row] = (row < 2 ? -1.0 : 1.0) * m[row][3];
  }
  for (std::size_t axis = 0; axis < 3; ++axis)
  {
    Vector3 column;
    for (std::size_t row = 0; row < 3; ++row)
    {
      column[row] = (row < 2 ? -1.0 : 1.0) * m[row][axis];
    }
    const double length = Norm(column);
    const double size = header.pixdim[axis + 1];
    // Spacing is pixdim when positive, else the column's length, else 1: a column (-2,0,0) with
    // pixdim 0 gives spacing 2 and direction (1,0,0).
    placement.spacing[axis] = size > 0.0 ? size : length > 0.0 ? length : 1.0;
    if (length > 0.0)
    {
      for (std::size_t row = 0; row < 3; ++row)
      {
        placement.direction[axis][row] = column[row] / length;
      }
    }
  }
  // An axis the map leaves without a direction (a slice's sform of zeros
  // there) is square to the others.
  if (Norm(placement.direction[2]) == 0.0)
  {
    placement.direction[2] = Cross(placement.direction[0], placement.direction[1]);
  }
  return placement;
}

bool
Near(double a, double b)
{
  // The bound is relative, with an absolute floor of 1e-5 near 0.
  return std::abs(a - b) <= 1e-5 * std::max({ 1.0, std::abs(a), std::abs(b) });
}
} // namespace

void
NiftiFileImageIO::ReadImageInformation()
{
  // Reset first so a reader used for several files does not keep an earlier file's flag.
  m_ReadsVoxels = false;
  const bool        pair = IsNiftiPairName(m_FileName);
  const NiftiPair   files = pair ? FindNiftiPair(m_FileName) : NiftiPair();
  const std::string headerFile = pair ? files.header : m_FileName;
  m_DataFile = pair ? files.data : m_FileName;
  // An unreadable header gives an empty string, and ReadNiftiHeader is given its true size, 0.
  const std::string bytes = ReadLeadingBytes(headerFile, NiftiHeaderBytes).value_or(std::string());
  const auto *      data = reinterpret_cast<const unsigned char *>(bytes.data());
  const bool        known = ReadNiftiHeader(data, bytes.size(), m_Header);
  try
  {
    // The library's reader sets dimensions, pixel type and geometry, which this reader then
    // adjusts.
    Superclass::ReadImageInformation();
  }
  catch (const itk::ExceptionObject & exception)
  {
    // The library's reader takes an sform only when it is a rotation times
    // the voxel sizes; its refusal names neither the file nor the field.
    if (known && m_Header.nifti && m_Header.qformCode <= 0 && m_Header.sformCode > 0)
    {
      std::string       words = exception.GetDescription();
      const std::string mark = "ITK ERROR: ";
      // The library's prefix is stripped so it is not repeated inside the new message.
      if (words.compare(0, mark.size(), mark) == 0)
      {
        words.erase(0, mark.size());
      }
      throw itk::ExceptionObject(__FILE__,
                                 __LINE__,
                                 m_FileName +
                                   ": its orientation cannot be read (its header's only transform is an "
                                   "sform of code " +
                                   std::to_string(m_Header.sformCode) +
                                   " that is not a rotation times the voxel sizes, which the image library cannot "
                                   "take: " +
                                   words + ")",
                                 ITK_LOCATION);
    }
    throw;
  }
  // Headers that do not parse and voxels of several components are left to the library, with
  // m_ReadsVoxels false.
  if (!known || ParseNiftiHeader(data, bytes.size(), m_Layout) != HeaderParse::Parsed ||
      this->GetPixelType() != itk::IOPixelEnum::SCALAR || this->GetNumberOfComponents() != 1)
  {
    return;
  }
  const ComponentType stored = StoredComponentType(m_Header.datatype);
  if (stored == ComponentType::UNKNOWNCOMPONENTTYPE)
  {
    return;
  }
  m_Scaling = GetNiftiScaling(m_Header);
  // Unscaled data keeps its stored type; scaled data becomes double if stored as double, float
  // otherwise: int16 with a slope of 2 reads as float.
  this->SetComponentType(!m_Scaling.scaled                 ? stored
                         : stored == ComponentType::DOUBLE ? ComponentType::DOUBLE
                                                           : ComponentType::FLOAT);
  m_ReadsVoxels = true;
  if (this->GetNumberOfDimensions() < 3)
  {
    this->AddMissingAxes();
  }
}

void
NiftiFileImageIO::AddMissingAxes()
{
  const unsigned int known = this->GetNumberOfDimensions();
  // The library's reader placed the known axes with the qform or the sform;
  // the missing ones are placed with the same map.
  std::vector<Placement> candidates;
  // Candidates are tried in order (an sform of code 1, then the qform, then any sform) and the
  // first agreeing with what the library set is used.
  if (m_Header.nifti && m_Header.sformCode == 1)
  {
    candidates.push_back(PlacementOf(GetSformAffine(m_Header), m_Header));
  }
  if (m_Header.nifti && m_Header.qformCode > 0)
  {
    candidates.push_back(PlacementOf(GetQformAffine(m_Header), m_Header));
  }
  if (m_Header.nifti && m_Header.sformCode > 0)
  {
    candidates.push_back(PlacementOf(GetSformAffine(m_Header), m_Header));
  }
  // Only the known axes are checked, each direction cut to the known rows and made unit length
  // again: for a 2-D file, (0.6, 0, 0.8) becomes (1, 0).
  const auto agrees = [this, known](const Placement & candidate)
  {
    for (unsigned int axis = 0; axis < known; ++axis)
    {
      if (!Near(candidate.origin[axis], this->GetOrigin(axis)))
      {
        return false;
      }
      // The library keeps the known rows of each direction, made of unit
      // length again.
      const std::vector<double> direction = this->GetDirection(axis);
      double                    length = 0.0;
      for (unsigned int row = 0; row < known; ++row)
      {
        length += candidate.direction[axis][row] * candidate.direction[axis][row];
      }
      length = std::sqrt(length);
      // A direction with no length in the known rows is not checked.
      for (unsigned int row = 0; row < known && length > 0.0; ++row)
      {
        if (!Near(candidate.direction[axis][row] / length, direction[row]))
        {
          return false;
        }
      }
    }
    return true;
  };
  const auto found = std::find_if(candidates.begin(), candidates.end(), agrees);
  Placement  placement;
  // Maps present but none agreeing with the library's placement is an error rather than a guess.
  if (found != candidates.end())
  {
    placement = *found;
  }
  else if (candidates.empty())
  {
    // No map: the known axes as the library placed them, the others at 0,
    // square to them.
    for (unsigned int axis = 0; axis < known; ++axis)
    {
      placement.origin[axis] = this->GetOrigin(axis);
      const std::vector<double> direction = this->GetDirection(axis);
      std::copy(direction.begin(), direction.end(), placement.direction[axis].begin());
    }
    for (unsigned int axis = known; axis < 3; ++axis)
    {
      // A missing axis is square to the other two; for a 1-D file along (1,0,0), axis 1 finds a
      // zero cross product and takes (0,1,0), then axis 2 becomes (0,0,1).
      placement.direction[axis] = Cross(placement.direction[(axis + 1) % 3], placement.direction[(axis + 2) % 3]);
      if (Norm(placement.direction[axis]) == 0.0)
      {
        placement.direction[axis][axis] = 1.0;
      }
    }
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      const double size = m_Header.pixdim[axis + 1];
      // Known axes keep the library's spacing; added ones take pixdim when positive, else 1.
      placement.spacing[axis] = axis < known ? this->GetSpacing(axis) : size > 0.0 ? size : 1.0;
    }
  }
  else
  {
    throw itk::ExceptionObject(__FILE__,
                               __LINE__,
                               m_FileName + ": a 3-D image is required (the file holds a " + std::to_string(known) +
                                 "-D image, and its header's qform and sform do not place its other axes)",
                               ITK_LOCATION);
  }

  // Known sizes are copied out before the dimension count changes, then set again with 1 for each
  // added axis.
  std::vector<itk::SizeValueType> sizes;
  for (unsigned int axis = 0; axis < known; ++axis)
  {
    sizes.push_back(this->GetDimensions(axis));
  }
  this->SetNumberOfDimensions(3);
  for (unsigned int axis = 0; axis < 3; ++axis)
  {
    this->SetDimensions(axis, axis < known ? sizes[axis] : 1);
    this->SetOrigin(axis, placement.origin[axis]);
    this->SetSpacing(axis, placement.spacing[axis]);
    this->SetDirection(axis, std::vector<double>(placement.direction[axis].begin(), placement.direction[axis].end()));
  }
  // Strides are recomputed for the three dimensions now set.
  this->ComputeStrides();
}

void
NiftiFileImageIO::Read(void * buffer)
{
  if (!m_ReadsVoxels)
  {
    Superclass::Read(buffer);
    return;
  }
  const ComponentType stored = StoredComponentType(m_Header.datatype);
  const std::size_t   storedSize = NiftiBytesPerVoxel(m_Header.datatype);
  const std::size_t   count = static_cast<std::size_t>(this->GetImageSizeInComponents());
  // The header's data bytes must equal voxels times stored bytes (64×64×10 int16 is 81920), and
  // the requested region must be the whole image, as all voxels are read at once.
  if (m_Layout.dataBytes != static_cast<std::uint64_t>(count) * storedSize ||
      this->GetIORegion().GetNumberOfPixels() != count)
  {
    throw itk::ExceptionObject(__FILE__,
                               __LINE__,
                               m_FileName + ": image data cannot be read (the header's " +
                                 std::to_string(m_Layout.dataBytes) + " bytes of voxel data are not " +
                                 std::to_string(count) + " voxels)",
                               ITK_LOCATION);
  }
  std::vector<char> storedValues(m_Scaling.scaled ? count * storedSize : 0);
  // Scaled data is read into a buffer of the stored type and converted into the caller's; unscaled
  // data goes straight into the caller's buffer, whose component type is the stored one.
  char *            target = m_Scaling.scaled ? storedValues.data() : static_cast<char *>(buffer);
  if (!ReadBytes(m_DataFile, m_Layout.dataOffset, target, m_Layout.dataBytes))
  {
    throw itk::ExceptionObject(__FILE__,
                               __LINE__,
                               m_FileName + ": image data is truncated (the file " + m_DataFile +
                                 " holds fewer than the " + std::to_string(m_Layout.dataBytes) +
                                 " bytes of voxel data from byte " + std::to_string(m_Layout.dataOffset) +
                                 " its header describes)",
                               ITK_LOCATION);
  }
  // The stored order is the system's or its reverse.
  if (m_Header.swapped)
  {
    // Bytes are swapped before scaling so the values are read in the system's order.
    SwapBytes(storedSize, target, count);
  }
  if (m_Scaling.scaled)
  {
    // The component type chosen in ReadImageInformation decides whether values become double or
    // float.
    if (this->GetComponentType() == ComponentType::DOUBLE)
    {
      Scale<double>(stored, target, buffer, count, m_Scaling);
    }
    else
    {
      Scale<float>(stored, target, buffer, count, m_Scaling);
    }
  }
}

void
NiftiFileImageIO::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  // The reader's own state is printed after the library's.
  os << indent << "ReadsVoxels: " << m_ReadsVoxels << std::endl;
  os << indent << "DataFile: " << m_DataFile << std::endl;
  os << indent << "Scaled: " << m_Scaling.scaled << " (slope " << m_Scaling.slope << ", intercept " << m_Scaling.inter
     << ")" << std::endl;
}
} // namespace suite
