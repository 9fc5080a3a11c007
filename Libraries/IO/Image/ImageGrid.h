// Whether two images lie on one voxel grid, for every program that pairs
// the voxels of two images or keeps an input's place in an output.
//
// Image files keep an image's place to different precision: NIfTI stores
// spacing, origin and orientation in single precision (an origin of 120.7 mm
// comes back 3e-6 mm away), MetaImage and NRRD in decimal text. Two grids
// are one grid when their sizes and start indices are equal and their origin
// and voxel axes (each axis' direction times its spacing) agree to within
// GridTolerance of their size (of the voxel size, for an origin near 0):
// some sixteen times what single precision loses (2^-24 of a number), far
// below any distance that moves a voxel.
#ifndef ImageGrid_h
#define ImageGrid_h

#include "itkImageBase.h"

#include <string>
#include <vector>

namespace suite
{
constexpr double GridTolerance = 1e-6;

using GridImage = itk::ImageBase<3>;

// One part of a grid that differs: "size", "start index", "origin",
// "spacing" or "direction", with both values printed with enough digits to
// show the difference.
struct GridDifference
{
  std::string part;
  std::string value;     // the image's
  std::string reference; // the reference's
};

// The parts in which `image`'s grid differs from `reference`'s; empty when
// they are one grid.
std::vector<GridDifference>
CompareGrids(const GridImage & image, const GridImage & reference);

// Whether a direction matrix is a rotation, mirrored or not (columns of unit
// length, square to each other), to the grid tolerance: what a NIfTI header
// can hold.
bool
IsRotation(const GridImage::DirectionType & direction);

// The grid's voxel axes as unit directions and lengths: each direction column
// normalised, its length moved into the spacing (a MetaImage matrix may
// carry the voxel size in its columns). False, with spacing and direction
// left as they are, when every column is of unit length already.
bool
GetUnitAxes(const GridImage & grid, GridImage::SpacingType & spacing, GridImage::DirectionType & direction);

// A direction matrix on one line, row by row: [[a, b, c], [d, e, f], [g, h, i]].
std::string
DirectionText(const GridImage::DirectionType & direction, int precision = 6);
} // namespace suite

#endif
