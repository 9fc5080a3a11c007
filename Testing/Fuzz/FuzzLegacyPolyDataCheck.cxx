// libFuzzer target: the structure check that runs before VTK's legacy
// polydata reader, on any bytes. A crash, a hang, a sanitizer report or a
// broken result contract (a refusal without a reason, an acceptance with one)
// ends the run.
#include "LegacyPolyDataCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::string            reason = "left over";
  const bool             accepted = CheckLegacyPolyDataText(text, reason);
  if (accepted != reason.empty())
  {
    std::abort();
  }
  return 0;
}
