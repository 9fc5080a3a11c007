// libFuzzer target: the FreeSurfer scalar reader on any bytes, from a regular
// file and from a pipe. Both must give the same result; a failed read must
// leave the caller's array as it was, with an error code; a successful one
// exactly the values that the file's count states. A crash, a sanitizer
// report or a broken contract ends the run.
#include "FuzzFileFromBytes.h"
#include "vtkFSSurfaceScalarReader.h"

#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkObject.h>

#include <cstring>
#include <vector>

namespace
{

struct Result
{
  unsigned long      errorCode = 0;
  std::vector<float> values;

  bool
  operator==(const Result & other) const
  {
    return errorCode == other.errorCode && values.size() == other.values.size() &&
           (values.empty() || std::memcmp(values.data(), other.values.data(), values.size() * sizeof(float)) == 0);
  }
};

Result
ReadAndCheck(const char * path, std::size_t size)
{
  vtkNew<vtkFloatArray> array;
  array->InsertNextValue(7);
  vtkNew<vtkFSSurfaceScalarReader> reader;
  reader->SetFileName(path);
  reader->SetOutput(array);
  reader->ReadFSScalars();
  Result result;
  result.errorCode = reader->GetErrorCode();
  if (array->GetNumberOfComponents() != 1)
  {
    std::abort();
  }
  result.values.assign(array->GetPointer(0), array->GetPointer(0) + array->GetNumberOfValues());
  if (result.errorCode != vtkErrorCode::NoError)
  {
    if (result.values.size() != 1 || result.values[0] != 7)
    {
      std::abort();
    }
  }
  else if (result.values.size() * 2 + 6 > size)
  {
    std::abort(); // more values than the file can hold
  }
  return result;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  static const bool quiet = (vtkObject::GlobalWarningDisplayOff(), true);
  (void)quiet;
  const FuzzFileFromBytes regular(data, size, FuzzFileFromBytes::RegularFile);
  const Result            fromFile = ReadAndCheck(regular.Path(), size);
  const FuzzFileFromBytes piped(data, size, FuzzFileFromBytes::Pipe);
  if (piped.Valid() && !(ReadAndCheck(piped.Path(), size) == fromFile))
  {
    std::abort();
  }
  return 0;
}
