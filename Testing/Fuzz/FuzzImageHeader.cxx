// libFuzzer target: the image-input completeness check on any bytes, as a
// NIfTI-1 header, as a MetaImage header, as a NRRD header, and as the files
// .nii.gz, .hdr and .mha (gzip streams, pairs and detached data files
// included), also as files just written (.nrrd among them); and the NIfTI
// header's fields (scaling, transforms, placement written back). A crash, a
// sanitizer report or a broken result contract ends the run.
#include "ImageDataCompleteness.h"
#include "NiftiHeader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Every input is written as files: on a memory file system where there is one.
char               folder[] = "/dev/shm/FuzzImageHeader-XXXXXX";
char               fallback[] = "/tmp/FuzzImageHeader-XXXXXX";
const char * const files[] = { "/image.nii.gz", "/image.hdr", "/image.img", "/image.mha", "/image.raw", "/image.nrrd" };

void
RemoveFiles()
{
  for (const char * file : files)
  {
    std::remove((std::string(folder) + file).c_str());
  }
}

void
RemoveFolder()
{
  RemoveFiles();
  rmdir(folder);
}

// A folder of this process's own, removed at exit.
std::string
Folder()
{
  static const bool made = []
  {
    if (!mkdtemp(folder))
    {
      if (!mkdtemp(fallback))
      {
        std::abort();
      }
      std::memcpy(folder, fallback, sizeof(fallback));
    }
    std::atexit(RemoveFolder);
    return true;
  }();
  (void)made;
  return folder;
}

void
WriteBytes(const std::string & path, const std::uint8_t * data, std::size_t size)
{
  std::FILE * file = std::fopen(path.c_str(), "wb");
  if (!file)
  {
    std::abort();
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

void
CheckReport(const suite::CompletenessReport & report)
{
  if ((report.state == suite::DataCompleteness::Truncated || report.state == suite::DataCompleteness::Unreadable) &&
      report.detail.empty())
  {
    std::abort();
  }
}
} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  suite::NiftiDataLayout nifti;
  if (suite::ParseNiftiHeader(data, size, nifti) == suite::HeaderParse::Parsed &&
      (size < suite::NiftiHeaderBytes || (nifti.singleFile && nifti.dataOffset < suite::NiftiHeaderBytes)))
  {
    std::abort();
  }

  // The header's fields: a placement written back reads as it was, and the
  // scaling is one the format defines.
  suite::NiftiHeader header;
  if (suite::ReadNiftiHeader(data, size, header))
  {
    const suite::NiftiScaling scaling = suite::GetNiftiScaling(header);
    if (scaling.scaled && (!std::isfinite(scaling.slope) || scaling.slope == 0.0 || !std::isfinite(scaling.inter)))
    {
      std::abort();
    }
    suite::GetQformAffine(header);
    suite::GetSformAffine(header);
    std::vector<unsigned char>  copy(data, data + suite::NiftiHeaderBytes);
    const suite::NiftiPlacement placement = suite::GetNiftiPlacement(header);
    suite::NiftiHeader          again;
    if (!suite::PutNiftiPlacement(placement, copy.data(), copy.size()) ||
        !suite::ReadNiftiHeader(copy.data(), copy.size(), again) || !(suite::GetNiftiPlacement(again) == placement))
    {
      std::abort();
    }
  }

  const std::string          text(reinterpret_cast<const char *>(data), size);
  suite::MetaImageDataLayout meta;
  if (suite::ParseMetaImageHeader(text, meta) == suite::HeaderParse::Parsed &&
      (meta.headerBytes > size || meta.headerBytes == 0 || meta.dataFile.empty()))
  {
    std::abort();
  }

  suite::NrrdDataLayout nrrd;
  if (suite::ParseNrrdHeader(text, nrrd) == suite::HeaderParse::Parsed &&
      (nrrd.headerBytes > size || (nrrd.headerBytes == 0 && nrrd.dataFile.empty())))
  {
    std::abort();
  }

  // Nothing of the previous input stays behind (a header names the pair's
  // or a detached data file), so that an input gives the same result alone.
  Folder();
  RemoveFiles();
  for (const char * name : { "/image.nii.gz", "/image.hdr", "/image.mha" })
  {
    const std::string path = Folder() + name;
    WriteBytes(path, data, size);
    CheckReport(suite::CheckImageDataCompleteness(path));
  }
  // The pair's data file and a MetaImage's detached data file.
  WriteBytes(Folder() + "/image.img", data, size / 2);
  CheckReport(suite::CheckImageDataCompleteness(Folder() + "/image.hdr"));
  WriteBytes(Folder() + "/image.raw", data, size / 2);
  CheckReport(suite::CheckImageDataCompleteness(Folder() + "/image.mha"));
  WriteBytes(Folder() + "/image.nrrd", data, size);
  for (const char * name : { "/image.hdr", "/image.mha", "/image.nrrd" })
  {
    CheckReport(suite::CheckWrittenImageData(Folder() + name));
  }
  return 0;
}
