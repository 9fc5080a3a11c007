// The fuzzer's input as a file name that the FreeSurfer readers can open: a
// memory file (a regular file, read through the stream and measured) or a
// pipe (read as it arrives, with nothing known of its length), so that both
// ways through the readers' byte source are fuzzed.
#ifndef FuzzFileFromBytes_h
#define FuzzFileFromBytes_h

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzFileFromBytes
{
public:
  enum Kind
  {
    RegularFile,
    Pipe
  };

  /** A pipe holds what its buffer holds: Valid() is false for a larger
   * input (above 64 KiB, or a page where the system gives no more). */
  FuzzFileFromBytes(const std::uint8_t * data, std::size_t size, Kind kind)
  {
    if (kind == RegularFile)
    {
      m_Descriptor = memfd_create("fuzz-input", 0);
      if (m_Descriptor < 0 || !WriteAll(m_Descriptor, data, size))
      {
        std::abort();
      }
    }
    else
    {
      int ends[2];
      if (size > 65536 || pipe(ends) != 0)
      {
        return;
      }
      // A user over the system's pipe allowance gets pipes of one page: the
      // write would wait for a reader for ever.
      const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
      if (capacity < 0 || size > static_cast<std::size_t>(capacity))
      {
        close(ends[0]);
        close(ends[1]);
        return;
      }
      m_Descriptor = ends[0];
      if (!WriteAll(ends[1], data, size))
      {
        std::abort();
      }
      close(ends[1]);
    }
    m_Path = "/proc/self/fd/" + std::to_string(m_Descriptor);
  }

  ~FuzzFileFromBytes()
  {
    if (m_Descriptor >= 0)
    {
      close(m_Descriptor);
    }
  }

  FuzzFileFromBytes(const FuzzFileFromBytes &) = delete;
  FuzzFileFromBytes &
  operator=(const FuzzFileFromBytes &) = delete;

  bool
  Valid() const
  {
    return !m_Path.empty();
  }
  const char *
  Path() const
  {
    return m_Path.c_str();
  }

private:
  static bool
  WriteAll(int descriptor, const std::uint8_t * data, std::size_t size)
  {
    while (size > 0)
    {
      const ssize_t written = write(descriptor, data, size);
      if (written <= 0)
      {
        return false;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  int         m_Descriptor = -1;
  std::string m_Path;
};

#endif
