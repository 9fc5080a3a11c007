/*
 * Checks output image files before and after writing and puts an input's NIfTI qform and sform
 * back into a written NIfTI header. WriteInputFilePlacement runs after the library has written: it
 * reads the output's header, and when its placement differs from the one kept with the input, it
 * rewrites the header in place in a plain file or writes a gzip file again with the header
 * changed. The check functions refuse a name that no library format writes, a path that cannot be
 * written, or a sheared direction for NIfTI before writing, and a missing or incomplete file
 * afterwards.
 */
#include "ImageFileOutput.h"

#include "NiftiHeader.h"

#include "itkNiftiImageIO.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace suite
{
bool
WritesNiftiFile(const std::string & fileName, const itk::ImageIOBase * imageIO)
{
  // A given IO decides by its type; otherwise the factory's writer for the name decides.
  if (imageIO)
  {
    return dynamic_cast<const itk::NiftiImageIO *>(imageIO) != nullptr;
  }
  const itk::ImageIOBase::Pointer io =
    itk::ImageIOFactory::CreateImageIO(fileName.c_str(), itk::ImageIOFactory::FileModeEnum::WriteMode);
  return dynamic_cast<const itk::NiftiImageIO *>(io.GetPointer()) != nullptr;
}

namespace
{

[[noreturn]] void
FailRewrite(const std::string & headerFile, const std::string & why)
{
  itkGenericExceptionMacro(<< "Cannot write " << headerFile
                           << ": its header could not be given the input's qform and sform (" << why << ").");
}

// The whole contents of a file, decompressed when it is gzip; `expected`
// bytes are made room for at once.
std::string
ReadWhole(const std::string & path, std::uint64_t expected)
{
  // gzopen also reads a file that is not gzip, passing its bytes through unchanged.
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file)
  {
    FailRewrite(path, std::strerror(errno));
  }
  gzbuffer(file, 1 << 17);
  // Sized to `expected` and grown by 64 KiB whenever full: with 352 expected and a 400-byte file,
  // a second read finds the buffer full, grows it to 65888 and reads the rest. Each gzread is
  // capped at 1 GiB because it takes unsigned and returns int; the loop ends on 0 (end) or a
  // negative count (error).
  std::string contents(static_cast<std::size_t>(expected), '\0');
  std::size_t total = 0;
  int         got = 1;
  while (got > 0)
  {
    if (total == contents.size())
    {
      contents.resize(contents.size() + (1 << 16));
    }
    const auto room = static_cast<unsigned>(std::min<std::size_t>(contents.size() - total, 1u << 30));
    got = gzread(file, &contents[total], room);
    total += got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  contents.resize(total);
  int         error = Z_OK;
  // gzerror is read before gzclose, which frees the stream and its message.
  std::string why = got < 0 ? gzerror(file, &error) : "";
  gzclose(file);
  if (got < 0)
  {
    FailRewrite(path, why);
  }
  return contents;
}

// Whether the file starts as a gzip stream does.
bool
IsGzipFile(const std::string & path)
{
  // Zeroed so that a file shorter than two bytes reads as not gzip.
  unsigned char magic[2] = { 0, 0 };
  const int     fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::read(fd, magic, 2) < 0)
  {
    const std::string why = std::strerror(errno);
    if (fd >= 0)
      ::close(fd);
    FailRewrite(path, why);
  }
  ::close(fd);
  return magic[0] == 0x1f && magic[1] == 0x8b;
}

// Puts the header `bytes` (already given the placement) at the start of the
// plain file `path`.
void
RewritePlainHeader(const std::string & path, const std::string & bytes)
{
  const int  fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  // pwrite at offset 0 replaces exactly the header bytes and leaves the rest of the file; a short
  // write counts as failure.
  const bool whole =
    fd >= 0 && ::pwrite(fd, bytes.data(), NiftiHeaderBytes, 0) == static_cast<ssize_t>(NiftiHeaderBytes);
  // errno is taken before close can change it, and a close failure is reported only after a whole
  // write, so the first error wins.
  const std::string why = whole ? std::string() : std::strerror(errno);
  if (fd >= 0 && ::close(fd) != 0 && whole)
  {
    FailRewrite(path, std::strerror(errno));
  }
  if (!whole)
  {
    FailRewrite(path, why);
  }
}

// Writes the gzip file `path` again with its header given the placement; the
// rest of its contents stay byte for byte, compressed as the image library's
// writer compresses them (zlib's default level).
void
RewriteGzipFile(const std::string & path, const NiftiPlacement & placement, std::uint64_t expected)
{
  // The whole file is decompressed into memory, the header patched there, and everything written
  // again in chunks of at most 1 GiB, since gzwrite takes unsigned and returns int.
  std::string contents = ReadWhole(path, expected);
  if (!PutNiftiPlacement(placement, reinterpret_cast<unsigned char *>(&contents[0]), contents.size()))
  {
    FailRewrite(path, "no NIfTI header");
  }
  gzFile file = gzopen(path.c_str(), "wb");
  if (!file)
  {
    FailRewrite(path, std::strerror(errno));
  }
  std::size_t written = 0;
  bool        whole = true;
  while (whole && written < contents.size())
  {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(contents.size() - written, 1u << 30));
    whole = gzwrite(file, contents.data() + written, chunk) == static_cast<int>(chunk);
    written += chunk;
  }
  int         error = Z_OK;
  std::string why = whole ? "" : gzerror(file, &error);
  // gzclose flushes the stream, so its failure also means an incomplete file; it is reported only
  // if the writes themselves succeeded.
  if (gzclose(file) != Z_OK && whole)
  {
    whole = false;
    why = std::strerror(errno);
  }
  if (!whole)
  {
    FailRewrite(path, why);
  }
}

// Gives the NIfTI header of `path` (a gzip file or not) the placement; the
// rest of the file stays byte for byte.
void
RewriteNiftiPlacement(const std::string & path, const NiftiPlacement & placement)
{
  // A failed read becomes an empty string and goes through the same header check.
  std::string header = ReadLeadingBytes(path, NiftiHeaderBytes).value_or(std::string());
  auto *      bytes = reinterpret_cast<unsigned char *>(&header[0]);
  NiftiHeader written;
  if (!ReadNiftiHeader(bytes, header.size(), written))
  {
    FailRewrite(path, "no NIfTI header");
  }
  // Most often the writer has written the same fields already.
  if (GetNiftiPlacement(written) == placement)
  {
    return;
  }
  // A plain file only has its leading header bytes overwritten.
  if (!IsGzipFile(path))
  {
    PutNiftiPlacement(placement, bytes, header.size());
    RewritePlainHeader(path, header);
    return;
  }
  NiftiDataLayout layout;
  // The expected size is the header's data offset plus data bytes: 352 + 64*64*30*2 = 246112 bytes
  // for 16-bit voxels. Otherwise only the header size is reserved, and ReadWhole grows as needed.
  const bool      known = ParseNiftiHeader(bytes, header.size(), layout) == HeaderParse::Parsed && !layout.tooLarge;
  RewriteGzipFile(path, placement, known ? layout.dataOffset + layout.dataBytes : NiftiHeaderBytes);
}
} // namespace

namespace
{
bool
HoldsInNifti(const GridImage & grid)
{
  GridImage::SpacingType   spacing;
  GridImage::DirectionType direction;
  // The direction is taken with each axis at unit length, and only a rotation passes, so a sheared
  // direction fails.
  GetUnitAxes(grid, spacing, direction);
  return IsRotation(direction);
}
} // namespace

void
CheckImageFormatKeepsGrid(const std::string & fileName, const GridImage & grid, const itk::ImageIOBase * imageIO)
{
  if (WritesNiftiFile(fileName, imageIO) && !HoldsInNifti(grid))
  {
    itkGenericExceptionMacro(<< "Cannot write " << fileName
                             << ": a NIfTI file holds voxel axes square to each other, and the image's direction "
                                "matrix "
                             << DirectionText(grid.GetDirection())
                             << " shears them; the NIfTI writer would put a rotation in its place. A MetaImage "
                                "(.mha, .mhd) or NRRD (.nrrd, .nhdr) file keeps it.");
  }
}

void
WriteInputFilePlacement(const GridImage &        image,
                        const std::string &      writingName,
                        bool                     useCompression,
                        const itk::ImageIOBase * imageIO)
{
  const InputFilePlacement * placement = GetInputFilePlacement(image.GetMetaDataDictionary());
  // The rewrite happens only when a placement with its grid exists, the writer is NIfTI, and
  // CompareGrids finds no difference between the output and the input's grid.
  if (!placement || !placement->grid || !WritesNiftiFile(writingName, imageIO) ||
      !CompareGrids(image, *placement->grid).empty())
  {
    return;
  }
  // The first output file of the name is the one holding the header.
  const std::string header = GetImageOutputFiles(writingName, useCompression).front();
  struct stat       info = {};
  if (::stat(header.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
  {
    return; // the check of the written file says what is missing
  }
  RewriteNiftiPlacement(header, placement->nifti);
}
void
CheckImageFormatCanWrite(const std::string & fileName, const itk::ImageIOBase * imageIO)
{
  // A given IO skips the factory lookup.
  if (!imageIO && !itk::ImageIOFactory::CreateImageIO(fileName.c_str(), itk::ImageIOFactory::FileModeEnum::WriteMode))
  {
    itkGenericExceptionMacro(<< "Could not create IO object for writing file " << fileName
                             << ": no image format of the image library writes such a name.");
  }
}

void
CheckImageFileCanBeWritten(const std::string & fileName, const itk::ImageIOBase * imageIO)
{
  CheckImageFormatCanWrite(fileName, imageIO);
  std::string problem;
  // CanWriteOutputFile fills in `problem`, which becomes the reason in the message.
  if (!CanWriteOutputFile(fileName, &problem, OutputForm::Image))
  {
    itkGenericExceptionMacro(<< "Cannot open " << fileName << " for writing: " << problem);
  }
}

void
CheckWrittenImageFile(const std::string & writingName, const std::string & fileName)
{
  struct stat info = {};
  // The file checked is the writing name, but every message names fileName, and the completeness
  // detail is reworded from one to the other.
  if (::stat(writingName.c_str(), &info) != 0)
  {
    itkGenericExceptionMacro(<< "The image writer did not create " << fileName << ".");
  }
  const CompletenessReport report = CheckWrittenImageData(writingName);
  if (report.state == DataCompleteness::Truncated || report.state == DataCompleteness::Unreadable)
  {
    itkGenericExceptionMacro(<< "Cannot write " << fileName << ": the file written is incomplete ("
                             << ReplaceAll(report.detail, writingName, fileName) << ").");
  }
}

} // namespace suite
