// A file's bytes, mapped into memory for reading, without a copy: the
// structure check of a legacy VTK file works on the whole text, and a mesh of
// 300k vertices is tens of megabytes.
#ifndef MappedFile_h
#define MappedFile_h

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

/** A regular file's bytes, mapped for reading while the object lives; not
 * open for anything else (a folder, a pipe, a missing file). */
class MappedFile
{
public:
  explicit MappedFile(const std::string & fileName)
  {
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
      return;
    }
    struct stat status;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
    {
      m_Size = static_cast<std::size_t>(status.st_size);
      m_Open = true;
      if (m_Size > 0)
      {
        void * bytes = ::mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        m_Open = bytes != MAP_FAILED;
        m_Bytes = m_Open ? static_cast<const char *>(bytes) : nullptr;
      }
    }
    ::close(descriptor);
  }
  ~MappedFile()
  {
    if (m_Bytes)
    {
      ::munmap(const_cast<char *>(m_Bytes), m_Size);
    }
  }
  MappedFile(const MappedFile &) = delete;
  MappedFile &
  operator=(const MappedFile &) = delete;

  bool
  IsOpen() const
  {
    return m_Open;
  }
  std::string_view
  Text() const
  {
    return m_Bytes ? std::string_view(m_Bytes, m_Size) : std::string_view();
  }

private:
  const char * m_Bytes = nullptr;
  std::size_t  m_Size = 0;
  bool         m_Open = false;
};

#endif
