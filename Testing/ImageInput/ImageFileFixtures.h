// Image files in every format the suite reads, complete and damaged, made by
// the tests themselves: the unit tests of the image-input check and the
// end-to-end table of the programs share them.
#ifndef ImageFileFixtures_h
#define ImageFileFixtures_h

#include "SyntheticLabelMaps.h"

#include <string>
#include <vector>

namespace fixtures
{
// The image every file holds: a small ball on an oblique grid.
LabelImage::Pointer
ImageInputSample();

struct ImageFileCase
{
  std::string name;   // for the test's trace
  std::string path;   // the name to give the reader
  std::string reason; // the refusal expected in the message; empty: the library's own
};

// Complete files of every format (NIfTI, gzip NIfTI, NIfTI pairs plain and
// gzip, Analyze pair, MetaImage in one file or with detached data, compressed
// or not, NRRD with and without detached data) and the variants the check
// measures the hard way (a gzip file of several members, a gzip stream with
// bytes after the image, a detached compressed MetaImage without its
// CompressedDataSize, MetaImage data marked "Local" or "local"), all holding
// ImageInputSample(), written into `directory`.
std::vector<ImageFileCase>
MakeCompleteImageFiles(const std::string & directory);

// The same formats cut inside the header, inside the data and one byte short,
// gzip streams of short files, a compressed MetaImage the library cannot read,
// cut MetaImages of three channels per voxel or with their data marked "Local"
// or "local", and 4-D files of two volumes. Every one must be refused.
std::vector<ImageFileCase>
MakeDamagedImageFiles(const std::string & directory);

// 4-D files of one volume (NIfTI, MetaImage, NRRD) holding ImageInputSample():
// they must read as that 3-D image, its direction included.
std::vector<ImageFileCase>
MakeOneVolumeImageFiles(const std::string & directory);

std::string
GzipCompress(const std::string & bytes);
std::string
GzipDecompress(const std::string & bytes);
} // namespace fixtures

#endif
