// libFuzzer target: VTK's own legacy polydata reader on whatever the
// structure check (LegacyPolyDataCheck) lets through, on any bytes; it must
// read without crashing, and no more points than the file has bytes for. The
// MetaIO mesh count check runs on the same bytes. A crash, a sanitizer report
// or a broken contract ends the run.
#include "FuzzFileFromBytes.h"
#include "LegacyPolyDataCheck.h"
#include "MetaIOMeshCheck.h"

#include <vtkObject.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>

#include <string>
#include <string_view>

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  static const bool quiet = (vtkObject::GlobalWarningDisplayOff(), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::string            reason;
  const bool             safe = CheckLegacyPolyDataText(text, reason);
  std::string            metaReason;
  CheckMetaIOMeshText(text, metaReason);
  if (safe != reason.empty())
  {
    std::abort();
  }
  if (!safe)
  {
    return 0;
  }
  const FuzzFileFromBytes file(data, size, FuzzFileFromBytes::RegularFile);
  auto                    reader = vtkSmartPointer<vtkPolyDataReader>::New();
  reader->SetFileName(file.Path());
  reader->Update();
  if (static_cast<std::size_t>(reader->GetOutput()->GetNumberOfPoints()) > size)
  {
    std::abort();
  }
  return 0;
}
