// Line and token scanning over a whole text file held in memory, shared by the
// hand-written readers of the suite's text formats (mesh text files, attribute
// text file). Numbers are parsed without the stream's locale and without any
// limit on line length; every parse says whether the whole token was a number.
#ifndef TextScanner_h
#define TextScanner_h

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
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
  // The size of a regular file is only a hint (it may change while it is
  // read): the text grows without copies when it is right.
  std::error_code ec;
  if (std::filesystem::is_regular_file(fileName, ec))
  {
    const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
    if (!ec && size < text.max_size())
    {
      text.reserve(static_cast<std::size_t>(size));
    }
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
template<typename TInt>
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
template<typename TReal>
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

/** The token as a whole is a decimal real in the form a C++ stream reads
 * whole (an optional minus, digits with an optional point, an optional
 * exponent; no "inf", "nan", hexadecimal or leading '+') and finite as a
 * float (single) or a double, as the stream converts it (strtof, strtod;
 * underflow gives zero or a denormal). The libraries' text readers (VTK's
 * legacy reader, ITK's MetaIO reader) fail, loop or lose their place on
 * anything else. */
inline bool
ParseStreamReal(std::string_view token, bool single, double & value)
{
  std::size_t i = 0;
  const auto  digitsFrom = [&token, &i]
  {
    const std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9')
    {
      ++i;
    }
    return i - start;
  };
  if (i < token.size() && token[i] == '-')
  {
    ++i;
  }
  std::size_t mantissa = digitsFrom();
  if (i < token.size() && token[i] == '.')
  {
    ++i;
    mantissa += digitsFrom();
  }
  if (mantissa == 0)
  {
    return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E'))
  {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
    {
      ++i;
    }
    if (digitsFrom() == 0)
    {
      return false;
    }
  }
  if (i != token.size())
  {
    return false;
  }
  // Both conversions round to nearest, as the stream's does; the library's
  // one, which tells an overflow from an underflow, only where the quick one
  // finds the value out of range.
  const char * end = token.data() + token.size();
  if (single)
  {
    float      quick = 0;
    const auto result = std::from_chars(token.data(), end, quick, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == end)
    {
      value = quick;
      return std::isfinite(value);
    }
  }
  else
  {
    const auto result = std::from_chars(token.data(), end, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == end)
    {
      return std::isfinite(value);
    }
  }
  const std::string terminated(token);
  value =
    single ? static_cast<double>(std::strtof(terminated.c_str(), nullptr)) : std::strtod(terminated.c_str(), nullptr);
  return std::isfinite(value);
}

/** A cursor over a text: whole lines (without their line feed; a carriage
 * return stays part of the line) and white-space-separated tokens, mixed
 * freely, as a stream's getline and formatted extraction would mix them.
 *
 * The text is either held whole by the caller, or read from a stream as the
 * scan goes, a chunk at a time: a reader that stops early then reads no
 * further, and no copy of the whole text is ever made. A line or a token
 * from a stream stays valid until the next call that reads. */
class TextScanner
{
public:
  explicit TextScanner(std::string_view text)
    : m_Text(text)
  {
  }

  /** Scans the stream source, which holds size more bytes (CanHold relies
   * on it), reading chunkSize bytes at a time. */
  TextScanner(std::istream & source, std::uintmax_t size, std::size_t chunkSize = std::size_t(1) << 16)
    : m_Source(&source)
    , m_Unread(size)
    , m_ChunkSize(chunkSize > 0 ? chunkSize : 1)
  {
  }

  /** The rest of the current line, then the cursor moves past its line
   * feed. False at the end of the text. */
  bool
  ReadLine(std::string_view & line)
  {
    std::size_t end = m_Text.find('\n', m_Position);
    while (end == std::string_view::npos)
    {
      const std::size_t searched = m_Text.size();
      std::size_t       shift = 0;
      if (!Refill(shift))
      {
        break;
      }
      end = m_Text.find('\n', searched - shift);
    }
    if (m_Position >= m_Text.size())
    {
      return false;
    }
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
    for (;;)
    {
      while (m_Position < m_Text.size() && IsBlank(m_Text[m_Position]))
      {
        ++m_Position;
      }
      std::size_t shift = 0;
      if (m_Position < m_Text.size())
      {
        break;
      }
      if (!Refill(shift))
      {
        return false;
      }
    }
    std::size_t end = m_Position;
    for (;;)
    {
      while (end < m_Text.size() && !IsBlank(m_Text[end]))
      {
        ++end;
      }
      if (end < m_Text.size())
      {
        break;
      }
      // The buffer moves also when the stream turns out to have ended.
      std::size_t shift = 0;
      const bool  more = Refill(shift);
      end -= shift;
      if (!more)
      {
        break;
      }
    }
    token = m_Text.substr(m_Position, end - m_Position);
    m_Position = end;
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
    const std::uintmax_t remaining = (m_Text.size() - m_Position) + m_Unread;
    const std::uintmax_t maxTokens = remaining / 2 + remaining % 2;
    return count <= maxTokens / tokensPerRecord;
  }

  /** The rest of the text, from the cursor on: a view of a text held whole,
   * or the rest of a stream read into `held`. The cursor moves to the end. */
  void
  ReadRest(std::string & held, std::string_view & rest)
  {
    if (!m_Source)
    {
      rest = m_Text.substr(m_Position);
      m_Position = m_Text.size();
      return;
    }
    std::size_t shift = 0;
    while (Refill(shift))
    {
    }
    held.assign(m_Text.substr(m_Position));
    m_Position = m_Text.size();
    rest = held;
  }

  /** Back to the start of a text held whole (a stream is not rewound). */
  void
  Rewind()
  {
    if (!m_Source)
    {
      m_Position = 0;
    }
  }

  /** Whether reading the stream failed (not merely ended). */
  bool
  ReadFailed() const
  {
    return m_ReadFailed;
  }

private:
  // Drops the text before the cursor and appends the next chunk of the
  // stream; shift receives the number of characters dropped. False when
  // nothing more can be read.
  bool
  Refill(std::size_t & shift)
  {
    if (!m_Source || m_SourceEnded)
    {
      return false;
    }
    shift = m_Position;
    m_Buffer.erase(0, m_Position);
    m_Position = 0;
    const std::size_t kept = m_Buffer.size();
    m_Buffer.resize(kept + m_ChunkSize);
    m_Source->read(&m_Buffer[kept], static_cast<std::streamsize>(m_ChunkSize));
    const auto got = static_cast<std::size_t>(m_Source->gcount());
    m_Buffer.resize(kept + got);
    m_Text = m_Buffer;
    m_Unread = m_Unread > got ? m_Unread - got : 0;
    if (got < m_ChunkSize)
    {
      m_SourceEnded = true;
      m_ReadFailed = m_Source->bad();
    }
    return got > 0;
  }

  std::string_view m_Text;
  std::size_t      m_Position = 0;
  std::istream *   m_Source = nullptr;
  std::string      m_Buffer;
  std::uintmax_t   m_Unread = 0;
  std::size_t      m_ChunkSize = 0;
  bool             m_SourceEnded = false;
  bool             m_ReadFailed = false;
};

// Up to 40 characters of a file's text for a message, quoted, with bytes
// outside printable ASCII shown as \xNN.
inline std::string
Shown(std::string_view text)
{
  constexpr std::size_t shown = 40;
  std::string           result;
  for (char c : text.substr(0, shown))
  {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f)
    {
      const char digits[] = "0123456789abcdef";
      result += "\\x";
      result += digits[byte >> 4];
      result += digits[byte & 15];
    }
    else
    {
      result += c;
    }
  }
  if (text.size() > shown)
  {
    result += "...";
  }
  return "\"" + result + "\"";
}

} // namespace textscan

#endif
