// Line and token scanning over a whole text file held in memory, shared by the
// hand-written readers of the suite's text formats (mesh text files, attribute
// text file). Numbers are parsed without the stream's locale and without any
// limit on line length; every parse says whether the whole token was a number.
#ifndef TextScanner_h
#define TextScanner_h

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace textscan
{

/** Reads the whole file into text. False when it cannot be opened or read
 * (a directory, a read error). The memory taken is the file's own size. */
inline bool
ReadWholeFile(const std::string & fileName, std::string & text)
{
  text.clear();
  std::ifstream in(fileName, std::ios::in | std::ios::binary);
  if (!in)
  {
    return false;
  }
  char buffer[1 << 16];
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
  {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof())
    {
      break;
    }
  }
  return !in.bad() && in.eof();
}

inline bool
IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool
StartsWith(std::string_view text, std::string_view prefix)
{
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

/** The text without its leading and trailing white space. */
inline std::string_view
Trim(std::string_view text)
{
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin]))
  {
    ++begin;
  }
  std::size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1]))
  {
    --end;
  }
  return text.substr(begin, end - begin);
}

/** The first white-space-separated word of text (empty when there is none). */
inline std::string_view
FirstWord(std::string_view text)
{
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin]))
  {
    ++begin;
  }
  std::size_t end = begin;
  while (end < text.size() && !IsBlank(text[end]))
  {
    ++end;
  }
  return text.substr(begin, end - begin);
}

/** The token as a whole is a decimal integer (optional sign) that fits TInt. */
template <typename TInt>
bool
ParseInteger(std::string_view token, TInt & value)
{
  static_assert(std::is_integral<TInt>::value, "integer type expected");
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+')
  {
    token.remove_prefix(1);
  }
  const char * end = token.data() + token.size();
  TInt         parsed{};
  const auto   result = std::from_chars(token.data(), end, parsed);
  if (token.empty() || result.ec != std::errc() || result.ptr != end)
  {
    return false;
  }
  value = parsed;
  return true;
}

/** The token as a whole is a decimal floating-point number, "inf" or "nan"
 * (any case, optional sign), the forms the default stream output writes.
 * A magnitude beyond TReal's range gives infinity, one below it zero or a
 * denormal, as the C library's conversion does. */
template <typename TReal>
bool
ParseReal(std::string_view token, TReal & value)
{
  static_assert(std::is_floating_point<TReal>::value, "floating-point type expected");
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+')
  {
    token.remove_prefix(1);
  }
  // Debian 12's libstdc++ reads a long double on past the end of the range it
  // is given, up to the next NUL byte (over the whole rest of the text for
  // "nan" and "inf"); a terminated copy of the token keeps it inside.
  std::string terminated;
  if constexpr (std::is_same<TReal, long double>::value)
  {
    terminated.assign(token.data(), token.size());
    token = terminated;
  }
  const char * end = token.data() + token.size();
  TReal        parsed{};
  const auto   result = std::from_chars(token.data(), end, parsed, std::chars_format::general);
  if (token.empty() || result.ptr != end)
  {
    return false;
  }
  if (result.ec == std::errc::result_out_of_range)
  {
    const std::string copy(token);
    value = static_cast<TReal>(std::strtold(copy.c_str(), nullptr));
    return true;
  }
  if (result.ec != std::errc())
  {
    return false;
  }
  value = parsed;
  return true;
}

/** A cursor over a text: whole lines (without their line feed; a carriage
 * return stays part of the line) and white-space-separated tokens, mixed
 * freely, as a stream's getline and formatted extraction would mix them. */
class TextScanner
{
public:
  explicit TextScanner(std::string_view text)
    : m_Text(text)
  {}

  /** The rest of the current line, then the cursor moves past its line
   * feed. False at the end of the text. */
  bool
  ReadLine(std::string_view & line)
  {
    if (m_Position >= m_Text.size())
    {
      return false;
    }
    std::size_t end = m_Text.find('\n', m_Position);
    if (end == std::string_view::npos)
    {
      end = m_Text.size();
    }
    line = m_Text.substr(m_Position, end - m_Position);
    m_Position = end < m_Text.size() ? end + 1 : end;
    return true;
  }

  /** The next white-space-separated token. False at the end of the text. */
  bool
  ReadToken(std::string_view & token)
  {
    while (m_Position < m_Text.size() && IsBlank(m_Text[m_Position]))
    {
      ++m_Position;
    }
    if (m_Position >= m_Text.size())
    {
      return false;
    }
    const std::size_t begin = m_Position;
    while (m_Position < m_Text.size() && !IsBlank(m_Text[m_Position]))
    {
      ++m_Position;
    }
    token = m_Text.substr(begin, m_Position - begin);
    return true;
  }

  /** Whether the rest of the text can hold count records of tokensPerRecord
   * tokens: every token takes at least one character and all but the last at
   * least one separator. Guards every allocation sized by a count that the
   * file states. */
  bool
  CanHold(std::size_t count, std::size_t tokensPerRecord) const
  {
    if (count == 0 || tokensPerRecord == 0)
    {
      return true;
    }
    const std::size_t remaining = m_Text.size() - m_Position;
    const std::size_t maxTokens = remaining / 2 + remaining % 2;
    return count <= maxTokens / tokensPerRecord;
  }

  void
  Rewind()
  {
    m_Position = 0;
  }

private:
  std::string_view m_Text;
  std::size_t      m_Position = 0;
};

} // namespace textscan

#endif
