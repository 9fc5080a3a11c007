// libFuzzer target: a MetaIO mesh file read as the suite reads it
// (ReadMetaIOMeshFile: the structure check, then ITK's MetaIO reader), on any
// bytes. A crash, a hang, an allocation beyond the limit or a sanitizer report
// ends the run, and so does a broken contract: a refusal without a reason, an
// acceptance with one, or a file the check accepts but ITK's reader does not
// read as the check counted it (the two disagree on the layout).
#include "FuzzFileFromBytes.h"
#include "MetaIOMeshRead.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::string            reason = "left over";
  const bool             accepted = CheckMetaIOMeshText(text, reason);
  if (accepted != reason.empty())
  {
    std::abort();
  }
  if (!accepted)
  {
    return 0;
  }
  const FuzzFileFromBytes file(data, size, FuzzFileFromBytes::RegularFile);
  std::string             why;
  MetaMesh                mesh;
  if (!ReadMetaIOMeshFile(file.Path(), mesh, why))
  {
    std::fprintf(stderr, "the check accepted a file that ITK's reader does not read as counted: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
