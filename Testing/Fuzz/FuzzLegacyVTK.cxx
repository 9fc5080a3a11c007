// libFuzzer target: a legacy VTK polydata file read as the suite reads it
// (ReadLegacyPolyDataText: the structure check, then VTK's own reader on the
// checked bytes), on any bytes. A crash, a hang, an allocation beyond the
// limit or a sanitizer report ends the run, and so does a broken contract:
// a refusal without a reason, an acceptance with one, or a file the check
// accepts but VTK's reader does not read as the check counted it (the two
// disagree on the layout).
#include "LegacyPolyDataCheck.h"
#include "LegacyPolyDataInput.h"
#include "VtkConsole.h"

#include <vtkPolyData.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  static const bool classic = (UseClassicVtkErrors(), true);
  (void)classic;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::string            reason = "left over";
  const bool             accepted = CheckLegacyPolyDataText(text, reason);
  if (accepted != reason.empty())
  {
    std::abort();
  }
  if (!accepted)
  {
    return 0;
  }
  std::string why;
  if (!ReadLegacyPolyDataText(text, &why))
  {
    std::fprintf(stderr, "the check accepted a file that VTK's reader does not read as counted: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
