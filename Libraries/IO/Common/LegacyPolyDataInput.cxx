#include "LegacyPolyDataInput.h"

#include <vtkCharArray.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <fstream>
#include <iostream>
#include <iterator>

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
  std::string why;
  const auto  fail = [&](const std::string & text)
  {
    if (reason)
    {
      *reason = text;
    }
    return vtkSmartPointer<vtkPolyData>();
  };

  std::ifstream file(fileName, std::ios::binary);
  if (!file)
  {
    return fail("cannot open the file");
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
  {
    return fail("cannot read the file");
  }
  if (!CheckLegacyPolyDataText(text, why))
  {
    return fail(why);
  }

  // The reader reads the very text that was checked.
  vtkNew<ReportRecorder>    recorder;
  vtkNew<vtkPolyDataReader> reader;
  {
    ScopedOutputWindow   scoped(recorder);
    vtkNew<vtkCharArray> characters;
    // 1: the array reads the text in place and never frees it.
    characters->SetArray(const_cast<char *>(text.data()), static_cast<vtkIdType>(text.size()), 1);
    reader->ReadFromInputStringOn();
    reader->SetInputArray(characters);
    reader->Update();
  }
  if (recorder->HasReport() || reader->GetErrorCode() != 0)
  {
    return fail("the reader reported an error");
  }
  vtkSmartPointer<vtkPolyData> polyData = reader->GetOutput();
  return polyData;
}
