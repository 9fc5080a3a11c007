// Synthetic label maps for tests, the demo and the benchmarks.
//
// Every shape is painted with value 1 on a background of 0, on a grid of the
// given size; the geometry (spacing, origin, direction) is carried by the
// image and does not change which voxels are painted.
#ifndef SyntheticLabelMaps_h
#define SyntheticLabelMaps_h

#include "itkImage.h"

#include <array>
#include <cstdint>
#include <string>

namespace fixtures
{
using LabelImage = itk::Image<unsigned short, 3>;

struct Geometry
{
  std::array<double, 3> spacing{ { 1.0, 1.0, 1.0 } };
  std::array<double, 3> origin{ { 0.0, 0.0, 0.0 } };
  // Row-major 3x3 direction matrix.
  std::array<double, 9> direction{ { 1, 0, 0, 0, 1, 0, 0, 0, 1 } };
};

// An oblique, flipped direction with anisotropic spacing and a non-zero
// origin: the geometry round-trip tests use it.
Geometry
ObliqueGeometry();

// Gives an image of any pixel type the spacing, origin and direction.
void
SetGeometry(itk::ImageBase<3> * image, const Geometry & geometry);

// An all-zero image of n[0] x n[1] x n[2] voxels.
LabelImage::Pointer
MakeImage(const std::array<unsigned, 3> & size, const Geometry & geometry = Geometry());

// Painting in voxel index coordinates (centres may be fractional).
void
PaintBall(LabelImage * image, const std::array<double, 3> & centre, double radius, unsigned short value = 1);
void
PaintTorus(LabelImage * image,
           const std::array<double, 3> & centre,
           double                        majorRadius,
           double                        minorRadius,
           unsigned short                value = 1);

// Shapes on an n^3 grid, centred, with a margin of background around them.
LabelImage::Pointer
Ball(unsigned n, const Geometry & geometry = Geometry());
LabelImage::Pointer
SolidTorus(unsigned n, const Geometry & geometry = Geometry());
// A ball with a closed spherical cavity inside.
LabelImage::Pointer
HollowBall(unsigned n, const Geometry & geometry = Geometry());
// Two disjoint balls; the first (lower x) is larger.
LabelImage::Pointer
TwoBalls(unsigned n, const Geometry & geometry = Geometry());
// Random blobs with salt-and-pepper noise; the same seed gives the same map.
LabelImage::Pointer
NoisyBlobs(unsigned n, std::uint32_t seed, const Geometry & geometry = Geometry());
// A brain-like white-matter map: a folded ball with handles (tunnels),
// a small cavity, loose islands and single-voxel noise.
LabelImage::Pointer
Gyrified(unsigned n, std::uint32_t seed = 1, const Geometry & geometry = Geometry());

// A synthetic cortical thickness map around a white-matter map (its voxels
// above 0), on its grid: every voxel outside the white matter and within
// three voxels of it (the cortical ribbon) holds 1.5 + 2 k / (nz - 1), k being
// its index along the third axis (1.5 mm at the first slice to 3.5 at the
// last); every other voxel holds 0.
using ThicknessImage = itk::Image<float, 3>;
ThicknessImage::Pointer
CorticalThickness(const LabelImage * whiteMatter);
// The same around the gyrified white matter of n, seed and geometry.
ThicknessImage::Pointer
CorticalThickness(unsigned n, std::uint32_t seed = 1, const Geometry & geometry = Geometry());

// A tissue label map around the gyrified white matter (TissueWM, with its
// handles, cavity, island and noise): a folded grey-matter shell (TissueGM)
// and a CSF shell (TissueCSF) around it, with enclosed islands: CSF and grey
// matter inside the white matter, and on its surface a background pocket and
// a CSF pocket that white and grey matter enclose together.
constexpr unsigned short TissueWM = 1;
constexpr unsigned short TissueGM = 2;
constexpr unsigned short TissueCSF = 3;
LabelImage::Pointer
TissueLabelMap(unsigned n, std::uint32_t seed = 1, const Geometry & geometry = Geometry());
// The three masks of the tissue label map, 0/1 on its grid:
// deep nuclei, one inside the white matter and one across its surface;
LabelImage::Pointer
TissueAbsoluteWMMask(unsigned n, const Geometry & geometry = Geometry());
// a region open to the grey matter and one deep inside the white matter;
LabelImage::Pointer
TissueRemoveGMMask(unsigned n, const Geometry & geometry = Geometry());
// a column from inside the white matter down to the bottom of the image.
LabelImage::Pointer
TissueExclusionMask(unsigned n, const Geometry & geometry = Geometry());

// Makes a shape by name: ball, torus, hollow, twoballs, noisy, gyrified,
// tissue, tissue-absolutewm, tissue-removegm, tissue-exclusion.
// Returns null for an unknown name.
LabelImage::Pointer
MakeShape(const std::string & name, unsigned n, std::uint32_t seed, const Geometry & geometry);

// Writes with compression on; the format follows the file name (.nrrd, .mha,
// .mhd, .nii, .nii.gz). Throws itk::ExceptionObject on failure.
void
WriteLabelImage(const LabelImage * image, const std::string & fileName);

LabelImage::Pointer
ReadLabelImage(const std::string & fileName);

// Writes a thickness map with compression on, as WriteLabelImage.
void
WriteThicknessImage(const ThicknessImage * image, const std::string & fileName);
} // namespace fixtures

#endif
