#include "ModuleCommandLine.h"

void
splitString(const std::string & text, const std::string & separators, std::vector<std::string> & words)
{
  const std::string::size_type n = text.length();
  std::string::size_type       start = text.find_first_not_of(separators);
  while (start < n)
  {
    std::string::size_type stop = text.find_first_of(separators, start);
    if (stop == std::string::npos || stop > n)
    {
      stop = n;
    }
    words.push_back(text.substr(start, stop - start));
    // From past the end this gives npos, which ends the loop when the last
    // word has no separator after it.
    start = text.find_first_not_of(separators, stop + 1);
  }
}

void
splitFilenames(const std::string & text, std::vector<std::string> & words)
{
  const char                   separator = ',';
  const char                   quote = '"';
  const std::string::size_type n = text.length();

  auto nextSeparator = [&](std::string::size_type from) {
    const std::string::size_type found = text.find(separator, from);
    return found == std::string::npos ? n : found;
  };

  std::string::size_type start = text.find_first_not_of(separator);
  while (start < n)
  {
    const std::string::size_type q1 = text.find(quote, start);
    const std::string::size_type q2 = q1 == std::string::npos ? std::string::npos : text.find(quote, q1 + 1);
    std::string::size_type       stop = nextSeparator(start);

    // A comma between a pair of quotes belongs to the name.
    bool quoted = false;
    if (q1 != std::string::npos && q2 != std::string::npos)
    {
      while (q1 < stop && stop < q2 && stop != n)
      {
        stop = nextSeparator(stop + 1);
        quoted = true;
      }
    }
    if (quoted)
    {
      // stop lies past q2 here, so the entry holds at least both quotes.
      words.push_back(text.substr(start + 1, stop - start - 2));
    }
    else
    {
      words.push_back(text.substr(start, stop - start));
    }
    start = text.find_first_not_of(separator, stop + 1);
  }
}
