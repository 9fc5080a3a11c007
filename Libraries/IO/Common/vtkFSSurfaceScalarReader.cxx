/*
 * Reads a FreeSurfer scalar file into the array given to SetOutput. ReadFSScalars checks the
 * output, the file name and the opened file, then parses the header through FreeSurferBinary.h and
 * confirms that the file holds every value. Only then does it read into a malloc buffer in chunks,
 * rejecting non-finite values. The buffer replaces the array's contents only once all values are
 * in. Each earlier return leaves the array untouched and sets the error code, except a null
 * output, which is only printed to standard error.
 */
#include "vtkFSSurfaceScalarReader.h"

#include "FreeSurferBinary.h"

#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkObjectFactory.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

vtkStandardNewMacro(vtkFSSurfaceScalarReader);

namespace
{

struct FileCloser
{
  void
  operator()(std::FILE * file) const
  {
    std::fclose(file);
  }
};

// The buffer comes from malloc because the array frees it with free once it takes it over.
struct MemoryReleaser
{
  void
  operator()(float * values) const
  {
    std::free(values);
  }
};

// Values read between two progress reports.
constexpr std::size_t ValuesPerProgressStep = 65536;

} // namespace

vtkFSSurfaceScalarReader::vtkFSSurfaceScalarReader() = default;

vtkFSSurfaceScalarReader::~vtkFSSurfaceScalarReader() = default;

void
vtkFSSurfaceScalarReader::PrintSelf(ostream & os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}

void
vtkFSSurfaceScalarReader::SetOutput(vtkFloatArray * output)
{
  // The reader is marked Modified only on a real change, so setting the same array again changes
  // nothing.
  if (this->scalars != output)
  {
    this->scalars = output;
    this->Modified();
  }
}

vtkFloatArray *
vtkFSSurfaceScalarReader::GetOutput()
{
  return this->scalars;
}

void
vtkFSSurfaceScalarReader::ReadFSScalars()
{
  using namespace freesurfer;
  if (!this->scalars)
  {
    std::cerr << "ERROR vtkFSSurfaceScalarReader ReadFSScalars() : output is null" << std::endl;
    return;
  }
  this->SetErrorCode(vtkErrorCode::NoError);
  vtkDebugMacro(<< "vtkFSSurfaceScalarReader Execute() ");

  const char * fileName = this->GetFileName();
  if (!fileName || !*fileName)
  {
    vtkErrorMacro(<< "vtkFSSurfaceScalarReader Execute: FileName not specified.");
    this->SetErrorCode(vtkErrorCode::NoFileNameError);
    return;
  }
  vtkDebugMacro(<< "Reading surface scalar data...");
  std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(fileName, "rb"));
  if (!stream)
  {
    vtkErrorMacro(<< "Could not open file " << fileName);
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    return;
  }

  BigEndianFile file(stream.get());
  ScalarHeader  header;
  std::string   reason;
  if (!ReadScalarHeader(file, header, reason))
  {
    vtkErrorMacro(<< "vtkFSSurfaceScalarReader Execute: " << reason);
    this->SetErrorCode(vtkErrorCode::FileFormatError);
    return;
  }

  // Nothing is allocated for values the file does not hold: a short file is
  // reported with the number of values it holds in full.
  const auto        count = static_cast<std::size_t>(header.numberOfValues);
  // CountRecordsHeld gives how many whole values of the header's width the file still holds: with
  // a header of 1000 values and 999 held, the read stops before anything is allocated.
  const std::size_t held = file.CountRecordsHeld(count, GetScalarValueSize(header));
  if (held < count)
  {
    this->ReportUnexpectedEnd(held);
    return;
  }
  std::unique_ptr<float, MemoryReleaser> values;
  // With no values nothing is allocated, and the loop below does not run.
  if (count > 0)
  {
    values.reset(static_cast<float *>(std::malloc(count * sizeof(float))));
    if (!values)
    {
      vtkErrorMacro(<< "vtkFSSurfaceScalarReader Execute: Not enough memory for " << count << " values.");
      this->SetErrorCode(vtkErrorCode::UnknownError);
      return;
    }
  }
  for (std::size_t read = 0; read < count;)
  {
    const std::size_t n = std::min(count - read, ValuesPerProgressStep);
    const std::size_t got = ReadScalarValues(file, header, n, values.get() + read);
    // The check comes before read advances, so read + bad is the value's index in the whole file.
    const std::size_t bad = FindNonFiniteValue(values.get() + read, got);
    if (bad < got)
    {
      vtkErrorMacro(<< "vtkFSSurfaceScalarReader Execute: Value " << read + bad << " is "
                    << ShowValue(values.get()[read + bad]) << ", which is not a finite number.");
      this->SetErrorCode(vtkErrorCode::FileFormatError);
      return;
    }
    read += got;
    // A got below n means the file ended early; read already counts the values that arrived.
    if (got < n)
    {
      this->ReportUnexpectedEnd(read);
      return;
    }
    this->UpdateProgress(static_cast<double>(read - 1) / static_cast<double>(count));
  }
  this->SetProgressText("");
  this->UpdateProgress(0.0);

  // An empty file empties the array rather than keeping its old values.
  if (count == 0)
  {
    this->scalars->Initialize();
  }
  else
  {
    // The array takes the buffer over and frees it with free().
    this->scalars->SetArray(values.release(), static_cast<vtkIdType>(count), 0, vtkFloatArray::VTK_DATA_ARRAY_FREE);
  }
  this->scalars->Modified();
}

void
vtkFSSurfaceScalarReader::ReportUnexpectedEnd(std::size_t valuesRead)
{
  vtkErrorMacro(<< "vtkFSSurfaceScalarReader Execute: Unexpected EOF after " << valuesRead << " values read.");
  this->SetErrorCode(vtkErrorCode::PrematureEndOfFileError);
}
