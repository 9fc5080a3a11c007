// Whether an image file holds all the voxel data its header describes,
// decided from the file's own sizes (header, data offset, voxel count, the
// decompressed length of a gzip stream, MetaImage's CompressedDataSize).
//
// The image library's NIfTI and MetaImage readers fill missing voxel data
// with zeros and report success, so a file cut short by a failed copy would
// be read as a smaller object. This code reads the headers by hand and has no
// dependency on the image library (zlib only), so that it can be fuzzed.
#ifndef ImageDataCompleteness_h
#define ImageDataCompleteness_h

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace suite
{
enum class DataCompleteness
{
  Complete,
  Truncated,
  Unreadable, // complete or not, the image library cannot read these data
  Unchecked   // a format or a header variant this code does not check
};

struct CompletenessReport
{
  DataCompleteness state = DataCompleteness::Unchecked;
  std::string      detail; // for Truncated and Unreadable: why
};

// Where a header puts the voxel data and how long it is.
struct NiftiDataLayout
{
  bool          singleFile = false; // "n+1": the data follows the header in the same file
  std::uint64_t dataOffset = 0;     // bytes before the first voxel in the data file
  std::uint64_t dataBytes = 0;      // voxel count times bytes per voxel
  bool          tooLarge = false;   // the size overflows 64 bits: no file can hold it
};

enum class HeaderParse
{
  Parsed,
  Short, // fewer bytes than a header needs
  NotThisFormat,
  Unsupported // this format, but a variant whose data size is not known here
};

// Up to `count` bytes from the start of a file, decompressed when it is gzip
// (zlib reads a plain file as it stands). Nothing when it cannot be opened.
std::optional<std::string>
ReadLeadingBytes(const std::string & path, std::size_t count);

// The 348-byte NIfTI-1 / Analyze 7.5 header, in either byte order.
constexpr std::size_t NiftiHeaderBytes = 348;

// Bytes per voxel of a NIfTI datatype code; 0 for codes not handled here
// (DT_BINARY among them, whose voxels are bits).
std::uint64_t
NiftiBytesPerVoxel(int datatype);
HeaderParse
ParseNiftiHeader(const unsigned char * bytes, std::size_t length, NiftiDataLayout & layout);

struct MetaImageDataLayout
{
  std::uint64_t              headerBytes = 0; // up to and including the ElementDataFile line
  std::uint64_t              dataBytes = 0;   // voxel count times channels times bytes per element
  bool                       tooLarge = false;
  bool                       compressed = false;
  bool                       hasCompressedDataSize = false;
  std::uint64_t              compressedDataSize = 0;
  bool                       hasHeaderSize = false;
  std::int64_t               headerSize = 0;   // -1: the data are the last bytes of the data file
  std::string                dataFile;         // "LOCAL" or a file name as written
  std::uint64_t              elementBytes = 0; // bytes per voxel, channels included
  std::vector<std::uint64_t> sizes;            // DimSize, NDims values
};

// The text header of a MetaImage file; `text` may run on past the header
// (into LOCAL data). Short: no ElementDataFile line within `text`.
HeaderParse
ParseMetaImageHeader(const std::string & text, MetaImageDataLayout & layout);

// Where a NRRD header puts the voxel data and how long they are.
struct NrrdDataLayout
{
  std::uint64_t headerBytes = 0; // through the blank line that ends an attached header
  std::uint64_t dataBytes = 0;   // value count times bytes per value
  bool          tooLarge = false;
  std::string   encoding; // "raw" or "gzip" when Parsed
  std::string   dataFile; // the one data file a detached header names; empty for attached data
};

// A NRRD header of raw or gzip data, in the file or in one data file;
// Unsupported for every other encoding, a list or pattern of data files, and
// skipped lines or bytes. Short: the text ends inside the header.
HeaderParse
ParseNrrdHeader(const std::string & text, NrrdDataLayout & layout);

// Checks a file by its name: .nii, .nii.gz, the Analyze/NIfTI pairs (.hdr,
// .img, .hdr.gz, .img.gz; the pair as FindNiftiPair finds it), .mha and .mhd.
// Compressed MetaImage data are inflated: each stream must give its share of
// the voxels, since the library's reader leaves the rest of its buffer as it
// was. Every other name is Unchecked, as is a file that cannot be opened (the
// reader reports that itself).
CompletenessReport
CheckImageDataCompleteness(const std::string & fileName);

// Checks a file that the image library has just written, more strictly than
// an input: each of its files (the header, and the data files it names or
// the pair's partner) must exist and hold bytes, a header must run to its
// end, and a NRRD file (by its first bytes, whatever its name) must hold its
// raw or gzip data. A write that failed for want of room (a full disk, a
// file-size limit) leaves such files, and the writers do not all say so.
CompletenessReport
CheckWrittenImageData(const std::string & fileName);

// The two files of an Analyze / NIfTI pair named by either of them ("x.hdr",
// "x.img", "x.hdr.gz", "x.img.gz", in any case). The partner has the named
// file's stem, and is looked for first with the named extension's own
// spelling, letter for letter ("x.Hdr" goes with "x.Img"), then in its case
// (lower case unless it is all upper case) with its compression ("x.hdr"
// goes with "x.img", "x.hdr.gz" with "x.img.gz"), else with the other
// compression when only that exists. The image library's own search
// takes the uncompressed partner first whatever is named; the suite reads
// the pair found here.
struct NiftiPair
{
  std::string header;
  std::string data;
  bool        headerNamed = false; // the name given is the header's
  bool        partnerExists = false;
};
bool
IsNiftiPairName(const std::string & fileName);
// The NIfTI or Analyze extension a name ends with, in lower case (".nii",
// ".nii.gz", ".hdr", ".img", ".hdr.gz", ".img.gz"); empty for any other name.
std::string
GetNiftiExtension(const std::string & fileName);
NiftiPair
FindNiftiPair(const std::string & fileName);

// The files an input image of this name is read from, as the suite reads
// it: the header, and the data files a header of a two-file format names
// (MetaImage's ElementDataFile, NRRD's "data file", the partner of an
// Analyze / NIfTI pair), relative to the named file's folder as the readers
// take them. A header that cannot be read counts alone.
struct ImageInputFiles
{
  std::string              header;
  std::vector<std::string> data;
  std::string              missing; // a data file the header needs that does not exist; empty when none
};
ImageInputFiles
GetImageInputFiles(const std::string & fileName);
} // namespace suite

#endif
