/*
 * Builds image files of a fixed sample in several formats in a caller's directory, damages copies
 * of them, and returns each as a case of name, path and expected refusal text. Every case gets its
 * own folder from Folder and is written through the image library's writer with Write. It is then
 * edited with byte-level helpers, each of which reads the whole file, changes it in memory and
 * writes it back. DataPath and DataStart locate the voxel bytes that a cut must fall inside. The
 * zlib helpers inflate streams and build them again, so a damaged stream can still end properly.
 * All three public generators take names, file names and compression from the Formats table
 * through Named or by iterating it.
 */
#include "ImageFileFixtures.h"

#include "RunProgram.h"

#include "itkImageFileWriter.h"
#include "itkVector.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fixtures
{
namespace
{
using VolumeSeries = itk::Image<unsigned short, 4>;
using ThreeChannelImage = itk::Image<itk::Vector<unsigned short, 3>, 3>;

// The image library picks the format from the file name's extension; Update performs the write and
// throws on failure.
template<typename TImage>
void
Write(const TImage * image, const std::string & path, bool compress)
{
  auto writer = itk::ImageFileWriter<TImage>::New();
  writer->SetFileName(path);
  writer->SetInput(image);
  writer->SetUseCompression(compress);
  writer->Update();
}

// The sample repeated over `volumes` volumes along a fourth axis; the first
// three axes keep the sample's geometry.
VolumeSeries::Pointer
MakeSeries(unsigned volumes)
{
  const LabelImage::Pointer sample = ImageInputSample();
  const auto                size3 = sample->GetLargestPossibleRegion().GetSize();
  auto                      series = VolumeSeries::New();
  // The first three axes keep the sample's size and the fourth has `volumes` entries, e.g. 12 by
  // 11 by 10 by 2 for MakeSeries(2).
  VolumeSeries::SizeType    size = { { size3[0], size3[1], size3[2], volumes } };
  series->SetRegions(size);
  VolumeSeries::SpacingType   spacing;
  VolumeSeries::PointType     origin;
  VolumeSeries::DirectionType direction;
  // Identity first, so the fourth row and column stay those of an identity matrix while the loop
  // overwrites only the 3 by 3 block.
  direction.SetIdentity();
  for (unsigned row = 0; row < 3; ++row)
  {
    spacing[row] = sample->GetSpacing()[row];
    origin[row] = sample->GetOrigin()[row];
    for (unsigned column = 0; column < 3; ++column)
    {
      direction(row, column) = sample->GetDirection()(row, column);
    }
  }
  // The fourth axis gets a fixed spacing and a zero origin; the input tests compare only the first
  // three axes.
  spacing[3] = 2.5;
  origin[3] = 0.0;
  series->SetSpacing(spacing);
  series->SetOrigin(origin);
  series->SetDirection(direction);
  series->Allocate();
  // Voxels of one volume. The fourth index varies slowest in the buffer, so volume v occupies
  // voxels v*count up to (v+1)*count - 1, and each volume gets a verbatim copy of the sample.
  const std::size_t count = sample->GetBufferedRegion().GetNumberOfPixels();
  for (unsigned volume = 0; volume < volumes; ++volume)
  {
    std::memcpy(
      series->GetBufferPointer() + volume * count, sample->GetBufferPointer(), count * sizeof(unsigned short));
  }
  return series;
}

// The sample with three channels per voxel (the voxel's value times 1, 2
// and 3), on the sample's grid.
ThreeChannelImage::Pointer
MakeThreeChannels()
{
  const LabelImage::Pointer sample = ImageInputSample();
  auto                      image = ThreeChannelImage::New();
  // The region is set first, then CopyInformation takes spacing, origin and direction, so the
  // vector image lies on the sample's grid before Allocate.
  image->SetRegions(sample->GetLargestPossibleRegion());
  image->CopyInformation(sample);
  image->Allocate();
  const std::size_t count = sample->GetBufferedRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < count; ++i)
  {
    for (unsigned channel = 0; channel < 3; ++channel)
    {
      // Channel c holds the value times c + 1, cast back to unsigned short, so a label of 2
      // becomes 2, 4 and 6.
      image->GetBufferPointer()[i][channel] =
        static_cast<unsigned short>(sample->GetBufferPointer()[i] * (channel + 1));
    }
  }
  return image;
}

std::string
Folder(const std::string & directory, const std::string & name)
{
  // The result of mkdir is ignored, so calling this twice with one name returns the same existing
  // folder.
  const std::string folder = directory + "/" + name;
  mkdir(folder.c_str(), 0755);
  return folder;
}

void
Truncate(const std::string & path, std::size_t length)
{
  // Only shortens: a length at or past the file's size throws, so a cut that would leave the file
  // whole is reported instead of producing an undamaged case.
  const std::string bytes = ReadFile(path);
  if (length >= bytes.size())
  {
    throw std::runtime_error("cannot cut " + path + " to " + std::to_string(length) + " bytes");
  }
  WriteFile(path, bytes.substr(0, length));
}

std::size_t
FileSize(const std::string & path)
{
  // Measured by reading the whole file.
  return ReadFile(path).size();
}

// Offset of `key` in the file, plus `plus`: a cut point inside a text header.
std::size_t
InsideKey(const std::string & path, const std::string & key, std::size_t plus)
{
  const auto at = ReadFile(path).find(key);
  if (at == std::string::npos)
  {
    throw std::runtime_error(key + " not found in " + path);
  }
  // Only the first occurrence of `key` counts; a key that is absent throws instead of returning a
  // position.
  return at + plus;
}

// Where the voxels start in a file that holds a header too (a compressed
// file is cut in its middle).
std::size_t
DataStart(const std::string & path)
{
  const std::string bytes = ReadFile(path);
  // Single-file NIfTI-1 voxels begin at byte 352: the 348 header bytes plus the 4-byte extension
  // flag.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".nii") == 0)
  {
    return 352;
  }
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".mha") == 0)
  {
    // "ElementDataFile = LOCAL" is 23 characters, so 24 also skips its newline and lands on the
    // first voxel byte.
    return InsideKey(path, "ElementDataFile = LOCAL", 24);
  }
  if (path.size() > 5 && path.compare(path.size() - 5, 5, ".nrrd") == 0)
  {
    // An NRRD header with attached data ends at its first blank line, and the data begin two bytes
    // after the "\n\n".
    return bytes.find("\n\n") + 2;
  }
  // Any other name (a detached .raw, .zraw or .img, or a gzip file such as .nii.gz) counts as
  // voxels from byte 0. A cut at half its size therefore falls mid-stream.
  return 0;
}

// The sample written in one format into its own folder.
struct Format
{
  // Case name, also used by WriteFormat as the folder name.
  const char * name;
  const char * file;     // the name given to the reader
  const char * dataFile; // the file that holds the voxels ("" = `file`)
  // Passed to SetUseCompression; halfStream treats the compressed MetaImage data as zlib streams
  // and the others as gzip.
  bool         compress;
};

// Named returns the first match, so names must stay unique. "nifti-pair-gz" hands the reader its
// data file, so `file` and `dataFile` coincide there. The two NRRD rows differ only in
// compression.
const Format Formats[] = {
  { "nii", "image.nii", "", false },
  { "nii.gz", "image.nii.gz", "", true },
  { "nifti-pair", "image.hdr", "image.img", false },
  { "nifti-pair-gz", "image.img.gz", "image.img.gz", true },
  { "mha", "image.mha", "", false },
  { "mha-compressed", "image.mha", "", true },
  { "mhd-raw", "image.mhd", "image.raw", false },
  { "mhd-zraw", "image.mhd", "image.zraw", true },
  { "nrrd", "image.nrrd", "", true },
  { "nrrd-raw", "image.nrrd", "", false },
  { "nhdr-raw", "image.nhdr", "image.raw", false },
};

const Format &
Named(const std::string & name)
{
  // Linear search by case name; an unknown name throws rather than yielding a default.
  for (const Format & format : Formats)
  {
    if (name == format.name)
    {
      return format;
    }
  }
  throw std::runtime_error("no format " + name);
}

std::string
WriteFormat(const std::string & directory, const std::string & caseName, const Format & format)
{
  // The folder takes the case's name rather than the format's, so several cases can share one
  // Format without overwriting each other's files.
  const std::string path = Folder(directory, caseName) + "/" + format.file;
  Write(ImageInputSample().GetPointer(), path, format.compress);
  return path;
}

std::string
DataPath(const std::string & path, const Format & format)
{
  // With no data file the voxels lie in `path` itself. Otherwise the data file's name replaces the
  // last path component, e.g. "d/mhd-zraw/image.mhd" becomes "d/mhd-zraw/image.zraw"; a path
  // without a slash yields just the data file's name.
  return std::strlen(format.dataFile) == 0 ? path : path.substr(0, path.find_last_of('/') + 1) + format.dataFile;
}

// Clears the NIfTI magic of a pair's header: the image library then reads it
// as an Analyze 7.5 header.
void
MakeAnalyze(const std::string & header)
{
  std::string bytes = ReadFile(header);
  // The four bytes at offset 344 are the NIfTI-1 magic field; every other header field stays as
  // written.
  std::memset(&bytes[344], 0, 4);
  WriteFile(header, bytes);
}

void
RemoveLine(const std::string & path, const std::string & key)
{
  std::string bytes = ReadFile(path);
  const auto  at = bytes.find(key);
  if (at == std::string::npos)
  {
    throw std::runtime_error(key + " not found in " + path);
  }
  // Erases from the key through the end of its line, newline included, for the first line holding
  // the key only.
  bytes.erase(at, bytes.find('\n', at) + 1 - at);
  WriteFile(path, bytes);
}

// Replaces the first `from` in the file by `to`.
void
ReplaceText(const std::string & path, const std::string & from, const std::string & to)
{
  std::string bytes = ReadFile(path);
  const auto  at = bytes.find(from);
  if (at == std::string::npos)
  {
    throw std::runtime_error(from + " not found in " + path);
  }
  // Replaces the first occurrence only. A `to` that starts with `from`, as in the HeaderSize
  // insertions, puts new text before the key without finding it again.
  bytes.replace(at, from.size(), to);
  WriteFile(path, bytes);
}

// A complete zlib stream of `bytes`, as MetaImage writers compress.
std::string
ZlibCompress(const std::string & bytes)
{
  // compressBound is the worst-case output size, so one compress call fits; the string shrinks to
  // the real length afterwards.
  uLongf      length = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(length, '\0');
  if (compress(reinterpret_cast<Bytef *>(&out[0]),
               &length,
               reinterpret_cast<const Bytef *>(bytes.data()),
               static_cast<uLong>(bytes.size())) != Z_OK)
  {
    throw std::runtime_error("zlib compression failed");
  }
  out.resize(length);
  return out;
}

// Sets the header's CompressedDataSize to `size`.
void
SetCompressedDataSize(const std::string & header, std::size_t size)
{
  std::string bytes = ReadFile(header);
  const auto  at = bytes.find("CompressedDataSize = ");
  if (at == std::string::npos)
  {
    throw std::runtime_error("no CompressedDataSize in " + header);
  }
  const auto end = bytes.find('\n', at);
  // Replaces up to, but not including, the newline, so only the number changes and the line ending
  // stays.
  bytes.replace(at, end - at, "CompressedDataSize = " + std::to_string(size));
  WriteFile(header, bytes);
}

// The sample as a compressed MetaImage whose data are a list of slice files,
// each its own zlib stream; `lastSlice` replaces the data of the last one.
std::string
WriteSliceList(const std::string & folder, const std::string * lastSlice)
{
  const std::string header = folder + "/image.mhd";
  // The library writes image.mhd plus one zlib data file, image.zraw, which is inflated back to
  // raw voxels so it can be split per slice.
  Write(ImageInputSample().GetPointer(), header, true);
  const std::string data = GzipDecompress(ReadFile(folder + "/image.zraw"));
  std::remove((folder + "/image.zraw").c_str());
  const auto        size = ImageInputSample()->GetLargestPossibleRegion().GetSize();
  // Bytes of one slice at two per voxel: 12 by 11 voxels give 264 bytes for the sample, so slice k
  // is data bytes 264k to 264k + 263.
  const std::size_t slice = size[0] * size[1] * sizeof(unsigned short);
  std::string       list = "ElementDataFile = LIST 2D\n";
  for (std::size_t k = 0; k < size[2]; ++k)
  {
    const std::string name = "image.slice" + std::to_string(k) + ".zraw"; // copied with the header by its stem
    const bool        last = k + 1 == size[2];
    // Every slice file is its own complete zlib stream. With `lastSlice`, the last file holds that
    // stream instead, e.g. ten zero bytes in the short-slice case, far less than one slice.
    WriteFile(folder + "/" + name, ZlibCompress(last && lastSlice ? *lastSlice : data.substr(k * slice, slice)));
    list += name + "\n";
  }
  // One CompressedDataSize cannot describe several streams, so the line goes before the data line
  // is swapped for the list.
  RemoveLine(header, "CompressedDataSize");
  std::string bytes = ReadFile(header);
  // The single data-file line becomes "ElementDataFile = LIST 2D" followed by one slice file name
  // per line.
  bytes.replace(bytes.find("ElementDataFile = image.zraw\n"), std::strlen("ElementDataFile = image.zraw\n"), list);
  WriteFile(header, bytes);
  return header;
}

// Text expected right after "<path>: " in a refusal's description.
const std::string Truncated = "image data is truncated";
const std::string NotThreeD = "a 3-D image is required";
} // namespace

LabelImage::Pointer
ImageInputSample()
{
  // A 12 by 11 by 10 grid with a ball of radius 3.6 painted around a point near its centre; each
  // call builds a new image.
  LabelImage::Pointer image = MakeImage({ { 12, 11, 10 } }, ObliqueGeometry());
  PaintBall(image, { { 5.5, 5.0, 4.5 } }, 3.6);
  return image;
}

std::string
GzipCompress(const std::string & bytes)
{
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  // Window bits of 15 + 16 ask zlib for a gzip wrapper rather than a zlib one.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound covers the deflate output, and the 64 extra bytes leave room for the gzip header
  // and trailer, so one Z_FINISH call should reach Z_STREAM_END.
  std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
  {
    throw std::runtime_error("gzip compression failed");
  }
  // total_out is the length of the finished gzip member, header and trailer included.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string
GzipDecompress(const std::string & bytes)
{
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  // Window bits of 15 + 32 detect either a gzip or a zlib header, so this also inflates MetaImage
  // zlib data.
  inflateInit2(&stream, 15 + 32);
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char        buffer[1 << 14];
  int         status = Z_OK;
  // Loops while inflate keeps returning Z_OK. It stops at the end of the first stream, so bytes or
  // members after it are ignored. Input that runs out first ends with another status and throws
  // below.
  while (status == Z_OK)
  {
    stream.next_out = reinterpret_cast<Bytef *>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    // Appends what this pass produced: the buffer's size minus the room left in it.
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END)
  {
    throw std::runtime_error("gzip decompression failed");
  }
  return out;
}

std::vector<ImageFileCase>
MakeCompleteImageFiles(const std::string & directory)
{
  std::vector<ImageFileCase> cases;
  // One case per row of Formats, each with an empty reason, since none may be refused.
  for (const Format & format : Formats)
  {
    cases.push_back({ format.name, WriteFormat(directory, format.name, format), "" });
  }

  // A NIfTI pair whose magic is cleared, so it is read as Analyze 7.5.
  const std::string analyze = WriteFormat(directory, "analyze-pair", Named("nifti-pair"));
  MakeAnalyze(analyze);
  cases.push_back({ "analyze-pair", analyze, "" });

  // The gzip variants whose recorded length does not match the header's.
  const std::string content = GzipDecompress(ReadFile(WriteFormat(directory, "gz-members", Named("nii.gz"))));
  const std::string members = directory + "/gz-members/image.nii.gz";
  // Rewritten in place in the gz-members folder as two members split at byte 500. The split falls
  // after the 352-byte header, inside the voxels.
  WriteFile(members, GzipCompress(content.substr(0, 500)) + GzipCompress(content.substr(500)));
  cases.push_back({ "nii.gz-two-members", members, "" });
  const std::string longer = Folder(directory, "gz-longer") + "/image.nii.gz";
  // Sixteen zero bytes inside one stream after the image, so the inflated size exceeds what the
  // header needs; the file must still read.
  WriteFile(longer, GzipCompress(content + std::string(16, '\0')));
  cases.push_back({ "nii.gz-bytes-after-the-image", longer, "" });

  const std::string unsized = WriteFormat(directory, "mhd-zraw-unsized", Named("mhd-zraw"));
  // Without CompressedDataSize, the data's size can only be learned by inflating the stream.
  RemoveLine(unsized, "CompressedDataSize");
  cases.push_back({ "mhd-zraw-without-CompressedDataSize", unsized, "" });

  for (const char * spelling : { "Local", "local" })
  {
    const std::string name = std::string("mha-") + spelling;
    const std::string path = WriteFormat(directory, name, Named("mha"));
    // Only the data line's spelling changes; the voxels stay where LOCAL put them.
    ReplaceText(path, "ElementDataFile = LOCAL", std::string("ElementDataFile = ") + spelling);
    cases.push_back({ name, path, "" });
  }

  // Compressed data the check inflates in other layouts: a list of slice
  // files, and a data file whose stream follows bytes the header skips.
  cases.push_back({ "mhd-zraw-slice-list", WriteSliceList(Folder(directory, "mhd-zraw-slice-list"), nullptr), "" });
  {
    const std::string path = WriteFormat(directory, "mhd-zraw-after-HeaderSize", Named("mhd-zraw"));
    const std::string data = DataPath(path, Named("mhd-zraw"));
    // The eight bytes "skipped!" go in front of the zlib stream, and HeaderSize = 8 tells a reader
    // to skip exactly them.
    WriteFile(data, "skipped!" + ReadFile(data));
    // The replacement keeps "ElementDataFile" after the new line, so the data line stays last in
    // the header.
    ReplaceText(path, "ElementDataFile", "HeaderSize = 8\nElementDataFile");
    cases.push_back({ "mhd-zraw-after-HeaderSize", path, "" });
  }
  return cases;
}

std::vector<ImageFileCase>
MakeDamagedImageFiles(const std::string & directory)
{
  std::vector<ImageFileCase> cases;
  // Cuts of the file that holds the voxels: inside the data and one byte short.
  for (const Format & format : Formats)
  {
    // NRRD and NHDR cases get an empty reason: any refusal passes, with whatever message the
    // library gives.
    const bool checked =
      std::string(format.name).compare(0, 4, "nhdr") != 0 && std::string(format.name).compare(0, 4, "nrrd") != 0;
    const std::string reason = checked ? Truncated : "";
    {
      const std::string name = std::string(format.name) + "-cut-inside-the-data";
      const std::string path = WriteFormat(directory, name, format);
      const std::string data = DataPath(path, format);
      const std::size_t start = DataStart(data);
      // Cut halfway through the voxel bytes. A .nii keeps its 352 header bytes plus half of the
      // rest; a gzip or detached data file has DataStart 0 and keeps half of itself.
      Truncate(data, start + (FileSize(data) - start) / 2);
      cases.push_back({ name, path, reason });
    }
    // A gzip NRRD without the last byte of its gzip trailer still holds every
    // voxel, and the library reads it whole.
    if (std::string(format.name) != "nrrd")
    {
      const std::string name = std::string(format.name) + "-one-byte-short";
      const std::string path = WriteFormat(directory, name, format);
      const std::string data = DataPath(path, format);
      // The data file loses its last byte: the last voxel byte, or the end of a compressed
      // stream's trailer.
      Truncate(data, FileSize(data) - 1);
      cases.push_back({ name, path, reason });
    }
  }

  // Cuts inside the header. The library refuses a text header cut before its
  // data-file line itself; its message is its own.
  {
    const std::string path = WriteFormat(directory, "nii-cut-inside-the-header", Named("nii"));
    // 200 bytes lie inside the 348-byte NIfTI-1 header.
    Truncate(path, 200);
    cases.push_back({ "nii-cut-inside-the-header", path, Truncated });
  }
  {
    const std::string path = WriteFormat(directory, "nii.gz-cut-inside-the-header", Named("nii.gz"));
    // Twelve bytes keep little more than the gzip header, so not even the NIfTI header can be
    // inflated.
    Truncate(path, 12);
    cases.push_back({ "nii.gz-cut-inside-the-header", path, Truncated });
  }
  {
    const std::string path = WriteFormat(directory, "nifti-pair-cut-inside-the-header", Named("nifti-pair"));
    // `path` is the pair's .hdr, so the header is cut and the .img stays whole.
    Truncate(path, 200);
    cases.push_back({ "nifti-pair-cut-inside-the-header", path, Truncated });
  }
  for (const Format * format : { &Named("mha"), &Named("mha-compressed"), &Named("mhd-raw") })
  {
    const std::string name = std::string(format->name) + "-cut-inside-the-header";
    const std::string path = WriteFormat(directory, name, *format);
    // Cut 12 characters past the start of "DimSize", e.g. "DimSize = 12", losing the rest of that
    // line and the data-file line.
    Truncate(path, InsideKey(path, "DimSize", 12));
    cases.push_back({ name, path, "" });
  }
  for (const Format * format : { &Named("nrrd"), &Named("nhdr-raw") })
  {
    const std::string name = std::string(format->name) + "-cut-inside-the-header";
    const std::string path = WriteFormat(directory, name, *format);
    // Nine characters past the start of "sizes:" keep only "sizes: 12", the first size.
    Truncate(path, InsideKey(path, "sizes:", 9));
    cases.push_back({ name, path, "" });
  }

  // Complete gzip streams of a short file: only the decompressed length tells.
  {
    const std::string path = WriteFormat(directory, "nii.gz-header-only-recompressed", Named("nii.gz"));
    // A complete, well-formed gzip stream of the first 200 bytes only. The gzip layer sees no
    // error, and only the inflated length shows the loss.
    WriteFile(path, GzipCompress(GzipDecompress(ReadFile(path)).substr(0, 200)));
    cases.push_back({ "nii.gz-header-only-recompressed", path, Truncated });
  }
  {
    const std::string path = WriteFormat(directory, "nii.gz-one-byte-short-recompressed", Named("nii.gz"));
    const std::string content = GzipDecompress(ReadFile(path));
    // Likewise complete, holding the whole uncompressed file but its last byte.
    WriteFile(path, GzipCompress(content.substr(0, content.size() - 1)));
    cases.push_back({ "nii.gz-one-byte-short-recompressed", path, Truncated });
  }
  {
    const std::string path = WriteFormat(directory, "analyze-pair-one-byte-short", Named("nifti-pair"));
    // The .hdr becomes Analyze before its .img loses its last byte.
    MakeAnalyze(path);
    const std::string data = DataPath(path, Named("nifti-pair"));
    Truncate(data, FileSize(data) - 1);
    cases.push_back({ "analyze-pair-one-byte-short", path, Truncated });
  }
  for (const char * cut : { "cut-inside-the-data", "one-byte-short" })
  {
    const std::string name = std::string("mhd-zraw-without-CompressedDataSize-") + cut;
    const std::string path = WriteFormat(directory, name, Named("mhd-zraw"));
    RemoveLine(path, "CompressedDataSize");
    const std::string data = DataPath(path, Named("mhd-zraw"));
    const std::size_t size = FileSize(data);
    // The data file is cut to its size minus one, or to half its size.
    Truncate(data, std::string(cut) == "one-byte-short" ? size - 1 : size / 2);
    cases.push_back({ name, path, Truncated });
  }
  {
    // The library decompresses the wrong bytes of this complete file.
    const std::string path =
      WriteFormat(directory, "mha-compressed-without-CompressedDataSize", Named("mha-compressed"));
    // The stream stays whole; only its size line goes.
    RemoveLine(path, "CompressedDataSize");
    cases.push_back({ "mha-compressed-without-CompressedDataSize", path, "image data cannot be read" });
  }
  {
    // Three channels per voxel: the data hold three values a voxel, so a
    // file cut to half its data still holds more than one value a voxel.
    const std::string path = Folder(directory, "mha-three-channels-cut-inside-the-data") + "/image.mha";
    // Written uncompressed, so a cut at half of the data is a plain byte count.
    Write(MakeThreeChannels().GetPointer(), path, false);
    const std::size_t start = DataStart(path);
    Truncate(path, start + (FileSize(path) - start) / 2);
    cases.push_back({ "mha-three-channels-cut-inside-the-data", path, Truncated });
  }
  // Other spellings of LOCAL, which the library's reader takes as LOCAL.
  for (const char * spelling : { "Local", "local" })
  {
    const std::string name = std::string("mha-") + spelling + "-one-byte-short";
    const std::string path = WriteFormat(directory, name, Named("mha"));
    ReplaceText(path, "ElementDataFile = LOCAL", std::string("ElementDataFile = ") + spelling);
    // One byte off the end of the single file removes the last voxel byte.
    Truncate(path, FileSize(path) - 1);
    cases.push_back({ name, path, Truncated });
  }

  // Compressed streams that end properly, or are cut where the header's
  // CompressedDataSize says they end, holding half the voxels: the library
  // reads MetaImage ones with status 0 and the rest of the image from memory
  // it never wrote, NRRD ones it refuses itself.
  const auto halfStream = [&](const char * name, const Format & format, bool cut)
  {
    const std::string path = WriteFormat(directory, name, format);
    const std::string data = DataPath(path, format);
    const std::string bytes = ReadFile(data);
    const std::size_t start = DataStart(data);
    const std::string stream = bytes.substr(start);
    // MetaImage formats, whose names start with "mh", hold zlib streams; the others hold gzip
    // streams.
    const bool        zlib = std::string(format.name).compare(0, 2, "mh") == 0;
    // Inflates everything after DataStart, which for gzip NIfTI includes the header, since
    // DataStart is 0 there.
    const std::string whole = GzipDecompress(stream);
    // A cut keeps the first half of the compressed bytes. Otherwise half the inflated bytes are
    // compressed again into a stream that ends properly, in the format's own wrapper.
    const std::string damaged = cut    ? stream.substr(0, stream.size() / 2)
                                : zlib ? ZlibCompress(whole.substr(0, whole.size() / 2))
                                       : GzipCompress(whole.substr(0, whole.size() / 2));
    WriteFile(data, bytes.substr(0, start) + damaged);
    if (zlib)
    {
      // CompressedDataSize is set to the damaged stream's length, so the size line agrees with the
      // data and cannot reveal the loss.
      SetCompressedDataSize(path, damaged.size());
    }
    // NRRD cases accept any refusal; the rest must name the truncation.
    cases.push_back({ name, path, std::string(format.name).compare(0, 4, "nrrd") == 0 ? "" : Truncated });
  };
  halfStream("mhd-zraw-stream-of-half-the-voxels", Named("mhd-zraw"), false);
  // The cut variants are MetaImage only, as only MetaImage headers carry CompressedDataSize.
  halfStream("mhd-zraw-cut-to-its-CompressedDataSize", Named("mhd-zraw"), true);
  halfStream("mha-compressed-stream-of-half-the-voxels", Named("mha-compressed"), false);
  halfStream("mha-compressed-cut-to-its-CompressedDataSize", Named("mha-compressed"), true);
  halfStream("nii.gz-stream-of-half-the-voxels", Named("nii.gz"), false);
  halfStream("nifti-pair-gz-stream-of-half-the-voxels", Named("nifti-pair-gz"), false);
  halfStream("nrrd-stream-of-half-the-voxels", Named("nrrd"), false);
  {
    // Ten zero bytes as the last slice, far fewer than the 264 bytes of a full slice.
    const std::string lastSlice(10, '\0');
    cases.push_back({ "mhd-zraw-slice-list-with-a-short-slice",
                      WriteSliceList(Folder(directory, "mhd-zraw-slice-list-with-a-short-slice"), &lastSlice),
                      Truncated });
  }
  {
    // The library inflates the wrong bytes of these whole files.
    const std::string path = WriteFormat(directory, "mhd-zraw-at-the-end-of-its-file", Named("mhd-zraw"));
    // Inserted before the data line, as in the HeaderSize = 8 case, but with -1.
    ReplaceText(path, "ElementDataFile", "HeaderSize = -1\nElementDataFile");
    cases.push_back({ "mhd-zraw-at-the-end-of-its-file", path, "image data cannot be read" });
  }

  // Two volumes along a fourth axis.
  const VolumeSeries::Pointer series = MakeSeries(2);
  for (const Format * format : { &Named("nii"), &Named("nii.gz"), &Named("mha"), &Named("nrrd") })
  {
    const std::string name = std::string(format->name) + "-two-volumes";
    const std::string path = Folder(directory, name) + "/" + format->file;
    Write(series.GetPointer(), path, format->compress);
    cases.push_back({ name, path, NotThreeD });
  }
  return cases;
}

std::vector<ImageFileCase>
MakeOneVolumeImageFiles(const std::string & directory)
{
  std::vector<ImageFileCase>  cases;
  // One volume only, so the fourth axis can be dropped; these cases expect no refusal.
  const VolumeSeries::Pointer series = MakeSeries(1);
  for (const Format * format : { &Named("nii"), &Named("nii.gz"), &Named("nifti-pair"), &Named("mha"), &Named("nrrd") })
  {
    const std::string name = std::string(format->name) + "-one-volume";
    const std::string path = Folder(directory, name) + "/" + format->file;
    Write(series.GetPointer(), path, format->compress);
    cases.push_back({ name, path, "" });
  }
  return cases;
}
} // namespace fixtures
