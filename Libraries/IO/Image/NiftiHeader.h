// The NIfTI-1 / Analyze 7.5 header read field by field: what the suite needs
// to take an image's voxel values and place as the format defines them, and
// to give an output's header the placement fields of the input it was
// computed from.
//
// The image library's NIfTI layer applies a scaling of slope 0 (which the
// format defines as no scaling), turns every voxel of a floating-point file
// that is not a finite number into 0, reads a 2-D file without its third
// axis and writes only its own qform, twice; the suite reads and patches
// these fields itself. No image library here, so that the code can be fuzzed.
#ifndef NiftiHeader_h
#define NiftiHeader_h

#include <array>
#include <cstddef>
#include <cstdint>

namespace suite
{
struct NiftiHeader
{
  bool                                swapped = false; // stored in the other byte order than this machine's
  bool                                nifti = false;   // NIfTI-1 ("n+1" or "ni1"); otherwise Analyze 7.5
  bool                                singleFile = false; // "n+1": the voxel data follow the header in its file
  int                                 dimensions = 0;  // dim[0]
  std::array<int, 8>                  dim{};
  int                                 datatype = 0;
  std::array<float, 8>                pixdim{};
  float                               voxOffset = 0.0f;
  float                               sclSlope = 0.0f;
  float                               sclInter = 0.0f;
  int                                 xyztUnits = 0;
  int                                 qformCode = 0;
  int                                 sformCode = 0;
  std::array<float, 3>                quatern{}; // b, c, d
  std::array<float, 3>                qoffset{};
  std::array<std::array<float, 4>, 3> srow{};
};

// False when `bytes` does not start with a 348-byte header in either byte
// order.
bool
ReadNiftiHeader(const unsigned char * bytes, std::size_t length, NiftiHeader & header);

// The values a voxel stands for: stored * slope + inter when the slope is a
// finite number other than 0 (and the pair is not 1 and 0), as the format
// defines it for NIfTI-1; Analyze 7.5 has no scaling. An intercept that is
// not a finite number counts as 0.
struct NiftiScaling
{
  bool   scaled = false;
  double slope = 1.0;
  double inter = 0.0;
};
NiftiScaling
GetNiftiScaling(const NiftiHeader & header);

// A voxel-to-world map of the header in its own (RAS) space: row r is
// (m[r][0], m[r][1], m[r][2], m[r][3]), the last column the offset.
using NiftiAffine = std::array<std::array<double, 4>, 3>;
// The qform's map, as the format defines it (quaternion, qfac from pixdim[0],
// voxel sizes of 0 or below taken as 1), and the sform's rows.
NiftiAffine
GetQformAffine(const NiftiHeader & header);
NiftiAffine
GetSformAffine(const NiftiHeader & header);

// The fields that place an image in the world beyond its voxel grid: the
// qform and the sform with their codes, with the voxel sizes, qfac and the
// spatial unit they are read with.
struct NiftiPlacement
{
  float                               qfac = 0.0f;
  std::array<float, 3>                voxelSize{};
  int                                 spatialUnits = 0;
  int                                 qformCode = 0;
  int                                 sformCode = 0;
  std::array<float, 3>                quatern{};
  std::array<float, 3>                qoffset{};
  std::array<std::array<float, 4>, 3> srow{};
};
NiftiPlacement
GetNiftiPlacement(const NiftiHeader & header);

// Puts a placement into the 348-byte header at `bytes`, in that header's own
// byte order; false (nothing changed) when `bytes` holds no such header.
bool
PutNiftiPlacement(const NiftiPlacement & placement, unsigned char * bytes, std::size_t length);

bool
operator==(const NiftiPlacement & a, const NiftiPlacement & b);
} // namespace suite

#endif
