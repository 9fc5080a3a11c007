#include "LegacyPolyDataInput.h"

#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace
{
// Passes the library's messages on to standard error and remembers whether
// any of them was an error or a warning.
class ReportRecorder : public vtkOutputWindow
{
public:
  static ReportRecorder *
  New();
  vtkTypeMacro(ReportRecorder, vtkOutputWindow);

  void
  DisplayText(const char * text) override
  {
    if (text)
    {
      std::cerr << text;
    }
  }
  void
  DisplayErrorText(const char * text) override
  {
    m_HasReport = true;
    DisplayText(text);
  }
  void
  DisplayWarningText(const char * text) override
  {
    m_HasReport = true;
    DisplayText(text);
  }
  void
  DisplayGenericWarningText(const char * text) override
  {
    m_HasReport = true;
    DisplayText(text);
  }

  bool
  HasReport() const
  {
    return m_HasReport;
  }

protected:
  ReportRecorder() = default;

private:
  bool m_HasReport = false;
};
vtkStandardNewMacro(ReportRecorder);

// A file's bytes, mapped into memory for reading and unmapped when the
// object goes.
class MappedFile
{
public:
  explicit MappedFile(const std::string & fileName)
  {
    const int descriptor = open(fileName.c_str(), O_RDONLY);
    if (descriptor < 0)
    {
      return;
    }
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
    {
      m_Size = static_cast<std::size_t>(status.st_size);
      m_Open = true;
      if (m_Size > 0)
      {
        void * bytes = mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        m_Open = bytes != MAP_FAILED;
        m_Bytes = m_Open ? static_cast<const char *>(bytes) : nullptr;
      }
    }
    close(descriptor);
  }
  ~MappedFile()
  {
    if (m_Bytes)
    {
      munmap(const_cast<char *>(m_Bytes), m_Size);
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

// The recorder stands in for the library's output window while it lives.
class ScopedOutputWindow
{
public:
  explicit ScopedOutputWindow(vtkOutputWindow * window)
    : m_Previous(vtkOutputWindow::GetInstance())
  {
    vtkOutputWindow::SetInstance(window);
  }
  ~ScopedOutputWindow() { vtkOutputWindow::SetInstance(m_Previous); }
  ScopedOutputWindow(const ScopedOutputWindow &) = delete;
  ScopedOutputWindow &
  operator=(const ScopedOutputWindow &) = delete;

private:
  vtkSmartPointer<vtkOutputWindow> m_Previous;
};
} // namespace

vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataFile(const std::string & fileName, std::string * reason)
{
  const auto fail = [reason](const std::string & text)
  {
    if (reason)
    {
      *reason = text;
    }
    return vtkSmartPointer<vtkPolyData>();
  };

  {
    MappedFile  file(fileName);
    std::string why;
    if (!file.IsOpen())
    {
      return fail("cannot open the file");
    }
    if (!CheckLegacyPolyDataText(file.Text(), why))
    {
      return fail(why);
    }
  }

  vtkNew<ReportRecorder>    recorder;
  vtkNew<vtkPolyDataReader> reader;
  {
    ScopedOutputWindow scoped(recorder);
    reader->SetFileName(fileName.c_str());
    reader->Update();
  }
  if (recorder->HasReport() || reader->GetErrorCode() != 0)
  {
    return fail("the reader reported an error");
  }
  vtkSmartPointer<vtkPolyData> polyData = reader->GetOutput();
  return polyData;
}
