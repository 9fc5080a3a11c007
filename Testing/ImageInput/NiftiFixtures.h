// NIfTI-1 and Analyze 7.5 files made byte by byte, field by field, the way
// other neuroimaging software writes them (qform and sform with codes of
// their own, scaling, one slice, the other byte order), and their header
// fields read back the same way: independent of the image library and of the
// suite's own reading of headers.
#ifndef NiftiFixtures_h
#define NiftiFixtures_h

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures
{
struct NiftiFields
{
  std::vector<int>                    sizes;          // dim[1..]; dim[0] is their count
  int                                 datatype = 512; // unsigned short
  int                                 bitpix = 16;
  std::array<float, 8>                pixdim{ { 1, 1, 1, 1, 1, 1, 1, 1 } }; // pixdim[0] is qfac
  float                               voxOffset = 352;                      // 0 for a pair
  float                               sclSlope = 0;
  float                               sclInter = 0;
  int                                 xyztUnits = 2; // millimetres
  int                                 qformCode = 0;
  int                                 sformCode = 0;
  std::array<float, 3>                quatern{};
  std::array<float, 3>                qoffset{};
  std::array<std::array<float, 4>, 3> srow{};
  std::string                         magic = "n+1"; // "ni1" for a pair, "" for Analyze 7.5
  bool                                bigEndian = false;
};

struct NiftiFile
{
  NiftiFields fields;
  std::string voxels; // the data bytes as stored
};

// Writes a single file (".nii", or gzip-compressed ".nii.gz") or, for a name
// ending in ".hdr", the header and its ".img". The voxels are stored as given.
void
WriteNiftiFile(const std::string & path, const NiftiFields & fields, const std::string & voxels);

// Reads a file written by anyone, gzip-compressed or not; a ".hdr" with its
// ".img".
NiftiFile
ReadNiftiFile(const std::string & path);

// The bytes of values as stored in a file of that byte order.
template<typename T>
std::string
StoredBytes(const std::vector<T> & values, bool bigEndian = false)
{
  std::string bytes(values.size() * sizeof(T), '\0');
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    char value[sizeof(T)];
    std::memcpy(value, &values[i], sizeof(T));
    for (std::size_t b = 0; b < sizeof(T); ++b)
    {
      bytes[i * sizeof(T) + b] = value[bigEndian ? sizeof(T) - 1 - b : b];
    }
  }
  return bytes;
}
} // namespace fixtures

#endif
