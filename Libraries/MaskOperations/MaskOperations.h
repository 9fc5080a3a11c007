// Binary-mask operations shared by the segmentation post-processing tools
// (Vandry, Tiskel, Lurrel).
//
// A mask holds 0 (background) and 1 (object) in unsigned 16-bit voxels; the
// operations accept any value and treat every non-zero voxel as object unless
// said otherwise. Every image the tools hold starts at index (0, 0, 0) and is
// fully buffered.
//
// The operations print nothing on success: each tool prints its own progress
// lines. A library exception from one of the filters is reported on standard
// error ("ExceptionObject caught!" and the exception's printout) and the
// operation returns false; the caller then ends with status 1.
#ifndef MaskOperations_h
#define MaskOperations_h

#include "itkImage.h"

#include <cstddef>
#include <string>
#include <vector>

namespace MaskOperations
{
// The segmentation tools' report of a library exception on standard error:
// a fixed first line ("Exception object caught!" after a reader or writer,
// "ExceptionObject caught!" after a filter), then the exception's printout.
void
ReportFileException(const itk::ExceptionObject & exception);
void
ReportFilterException(const itk::ExceptionObject & exception);

// Whether an output image can be written, asked before a tool's work starts
// (the check of its entry in the run's files, suite::RunFiles); when it
// cannot, it is reported as its write would report it (ReportFileException)
// and the result is false.
[[nodiscard]] bool
CanWriteOutputImage(const std::string & fileName);

using ImagePixelType = unsigned short;
using ImageType = itk::Image<ImagePixelType, 3>;
using ImagePointer = ImageType::Pointer;

// Whether the format of an output image holds the place of the input image
// it is computed on (suite::CheckImageFormatKeepsGrid), asked once the input
// is read, before the work; when it does not, it is reported as its write
// would report it (ReportFileException) and the result is false. An empty
// name (an output not asked for) passes.
[[nodiscard]] bool
OutputImageKeepsGrid(const std::string & fileName, const ImageType * input);

// outputImage becomes a new image on inputImage's grid: 1 on the largest
// face-connected component of the non-zero voxels of inputImage, 0 elsewhere.
// Of components of equal size, the one met first in region order wins.
// An image without object gives zeros.
[[nodiscard]] bool
ComputeLargestComponent(ImagePointer inputImage, ImagePointer & outputImage);

// outputImage receives inputImage with every background region filled with 1,
// except the largest face-connected one (chosen by size alone, not by touching
// the border). outputImage must be allocated over inputImage's region; it may
// be inputImage itself, which is then filled in place.
//
// Background here is every voxel v with (1 - v) mod 2^16 non-zero, so a voxel
// of a value other than 0 and 1 joins the background regions without ever
// being written; only voxels of value 0 are filled.
[[nodiscard]] bool
InsideFilling(ImagePointer inputImage, ImagePointer & outputImage);

// Clears the outer one-voxel shell, then bridges every edge-only contact
// between non-zero voxels (NoDiagConnect), in place on the voxel buffer.
// When bridged is given, the buffer offset of every voxel that a bridge filled
// is appended to it, each once.
void
ConnectivityEnforcement(ImageType * image, std::vector<std::size_t> * bridged = nullptr);

// Writes clear_label (as an unsigned 16-bit value) into every voxel with x, y
// or z on the first or last plane of its axis. dims: x, y and z size.
void
clear_edge(ImagePixelType * image, const int dims[3], int clear_label);

// Bridges edge-only contacts between non-zero voxels until a sweep over the
// inner voxels changes nothing. A bridge fills a face neighbour of the voxel
// being visited with that voxel's value; sweeps visit x outermost and z
// innermost. Voxels touching only at a corner stay apart. Returns 1.
int
NoDiagConnect(ImagePixelType * image, const int dim[3]);

// The 26-neighbour voting rule: a 0 voxel whose neighbours sum to at least 14
// becomes 1, a 1 voxel whose neighbours sum to at most 12 becomes 0, any other
// voxel keeps its value. sum is taken modulo 2^16.
constexpr ImagePixelType VotingBirthThreshold = 14;
constexpr ImagePixelType VotingSurvivalThreshold = 12;

inline ImagePixelType
Vote(ImagePixelType centre, ImagePixelType sum)
{
  if (centre == 0 && sum >= VotingBirthThreshold)
    return 1;
  if (centre == 1 && sum <= VotingSurvivalThreshold)
    return 0;
  return centre;
}

// One pass of the voting rule over every voxel of source in region order
// (only where mask, when given, is exactly 1), writing destination.
// Neighbours outside the image take the value of the voxel at the clamped
// index (zero-flux Neumann condition).
//
// destination may be source itself: then the pass is in place and later
// voxels see the values written earlier in it. A masked pass into another
// image writes only where it decides, so destination must hold a copy of
// source; an unmasked one writes every voxel. All images must have the same
// buffered size. Returns whether a voxel changed.
bool
VotingPass(const ImageType * source, ImageType * destination, const ImageType * mask = nullptr);

// The buffer offsets (x + nx * (y + ny * z)) of the voxels equal to value, in
// region order.
std::vector<std::size_t>
ListVoxelsEqualTo(const ImageType * image, ImagePixelType value);

// One pass of the voting rule over the listed voxels only, in the order of
// the list (buffer offsets; region order is ascending order). With the list of
// a mask's voxels equal to 1 it gives exactly VotingPass with that mask, in
// place or not, at a cost that follows the list, not the image. Writes only
// where a value changes, so a separate destination must hold a copy of source.
// Returns whether a voxel changed.
bool
VotingPassAt(const ImageType * source, ImageType * destination, const std::vector<std::size_t> & voxels);

// The voting rule's outcome at each listed voxel (buffer offsets), all read
// from the image as it is; nothing is written. Element k belongs to voxels[k].
// Applying them gives the pass that reads a separate, unchanged copy.
std::vector<ImagePixelType>
VotesAt(const ImageType * image, const std::vector<std::size_t> & voxels);
} // namespace MaskOperations

#endif
