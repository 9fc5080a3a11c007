// libFuzzer target: the attribute text file reader on any bytes, with every
// value type it is built for. A crash, a sanitizer report or a broken result
// contract ends the run.
#include "AttributeTextParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

template <typename TValue>
void
ParseAndCheck(std::string_view text)
{
  std::vector<TValue> values{ TValue(7) };
  int                 components = 0;
  std::string         reason;
  if (ParseAttributeText(text, values, components, &reason))
  {
    if (components < 1 || components > 10 || values.size() % static_cast<std::size_t>(components) != 0 ||
        values.size() > text.size())
    {
      std::abort();
    }
  }
  else if (!values.empty() || components != 1 || reason.empty())
  {
    std::abort();
  }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  ParseAndCheck<float>(text);
  ParseAndCheck<double>(text);
  ParseAndCheck<int>(text);
  return 0;
}
