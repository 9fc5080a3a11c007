#include "LegacyPolyDataInput.h"

#include "MappedFile.h"

#include <vtkCharArray.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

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

// The recorder stands in for the library's output window while it lives,
// with the reader's errors and warnings on (they are how a failed read shows).
class ScopedOutputWindow
{
public:
  explicit ScopedOutputWindow(vtkOutputWindow * window)
    : m_Previous(vtkOutputWindow::GetInstance())
    , m_WarningsShown(vtkObject::GetGlobalWarningDisplay() != 0)
  {
    vtkOutputWindow::SetInstance(window);
    vtkObject::GlobalWarningDisplayOn();
  }
  ~ScopedOutputWindow()
  {
    vtkObject::SetGlobalWarningDisplay(m_WarningsShown);
    vtkOutputWindow::SetInstance(m_Previous);
  }
  ScopedOutputWindow(const ScopedOutputWindow &) = delete;
  ScopedOutputWindow &
  operator=(const ScopedOutputWindow &) = delete;

private:
  vtkSmartPointer<vtkOutputWindow> m_Previous;
  bool                             m_WarningsShown;
};
} // namespace

namespace
{
vtkSmartPointer<vtkPolyData>
Failure(std::string * reason, const std::string & text)
{
  if (reason)
  {
    *reason = text;
  }
  return nullptr;
}
} // namespace

vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataText(std::string_view text, std::string * reason)
{
  std::string          why;
  LegacyPolyDataCounts counts;
  if (!CheckLegacyPolyDataText(text, why, &counts))
  {
    return Failure(reason, why);
  }

  // The reader reads the checked bytes where they lie, without a copy, but
  // for a file whose offsets are named "vtktypeint32": it reads a copy that
  // names them "int", the same values under the name it knows.
  std::string renamed;
  if (!counts.int32TypeWords.empty())
  {
    std::size_t from = 0;
    for (const std::size_t word : counts.int32TypeWords)
    {
      renamed.append(text.substr(from, word - from));
      renamed.append("int");
      from = word + std::string_view("vtktypeint32").size();
    }
    renamed.append(text.substr(from));
    text = renamed;
  }
  vtkNew<vtkCharArray> bytes;
  bytes->SetArray(const_cast<char *>(text.data()), static_cast<vtkIdType>(text.size()), 1);
  vtkNew<ReportRecorder>    recorder;
  vtkNew<vtkPolyDataReader> reader;
  {
    ScopedOutputWindow scoped(recorder);
    reader->ReadFromInputStringOn();
    reader->SetInputArray(bytes);
    reader->Update();
  }
  if (recorder->HasReport() || reader->GetErrorCode() != 0)
  {
    return Failure(reason, "the reader reported an error");
  }
  vtkSmartPointer<vtkPolyData> polyData = reader->GetOutput();
  if (polyData->GetNumberOfPoints() != counts.points || polyData->GetNumberOfVerts() != counts.vertices ||
      polyData->GetNumberOfLines() != counts.lines || polyData->GetNumberOfPolys() != counts.polygons ||
      polyData->GetNumberOfStrips() != counts.strips)
  {
    return Failure(reason, "the reader read other numbers of points and cells than the file holds");
  }
  // Nothing of the caller's memory stays behind in the output.
  reader->SetInputArray(nullptr);
  return polyData;
}

vtkSmartPointer<vtkPolyData>
ReadLegacyPolyDataFile(const std::string & fileName, std::string * reason)
{
  MappedFile file(fileName);
  if (!file.IsOpen())
  {
    return Failure(reason, "cannot open the file");
  }
  return ReadLegacyPolyDataText(file.Text(), reason);
}

vtkSmartPointer<vtkPolyData>
ReadLegacySurfaceFile(const std::string & fileName, std::string * reason)
{
  vtkSmartPointer<vtkPolyData> surface = ReadLegacyPolyDataFile(fileName, reason);
  if (!surface)
  {
    return nullptr;
  }
  // What the reader read is what the check counted.
  LegacyPolyDataCounts counts;
  counts.points = surface->GetNumberOfPoints();
  counts.vertices = surface->GetNumberOfVerts();
  counts.lines = surface->GetNumberOfLines();
  counts.polygons = surface->GetNumberOfPolys();
  counts.strips = surface->GetNumberOfStrips();
  const std::string noSurface = LegacySurfaceReason(counts);
  return noSurface.empty() ? surface : Failure(reason, noSurface);
}
