#include "MetaIOMeshCheck.h"

#include "TextScanner.h"

bool
CheckMetaIOMeshText(std::string_view text, std::string & reason)
{
  textscan::TextScanner scanner(text);
  std::string_view      line;
  while (scanner.ReadLine(line))
  {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
    {
      continue;
    }
    const std::string_view key = textscan::Trim(line.substr(0, equals));
    unsigned long long     count = 0;
    if ((key == "NPoints" || key == "NCells" || key == "NCellLinks" || key == "NPointData" || key == "NCellData") &&
        textscan::ParseInteger(textscan::FirstWord(line.substr(equals + 1)), count) && count > text.size())
    {
      reason = "the line \"" + std::string(textscan::Trim(line)) + "\" states more records than the file's " +
               std::to_string(text.size()) + " bytes hold";
      return false;
    }
  }
  return true;
}
