#include "LegacyPolyDataOutput.h"

#include "OutputFile.h"
#include "VtkConsole.h"

#include <vtkErrorCode.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>

#include <fstream>
#include <iostream>

namespace
{
// What the writer's file stream took, known once the writer has deleted it.
struct StreamOutcome
{
  std::streamoff bytes = -1;   // bytes written; -1 when a pipe or a device has no position
  bool           good = false; // written and closed without an error
};

// The writer closes its file by deleting the stream, which reports nothing:
// this stream records its size and whether it closed cleanly as it goes.
class CountedFileStream : public std::ofstream
{
public:
  CountedFileStream(const char * fileName, StreamOutcome & outcome)
    : std::ofstream(fileName, std::ios::out | std::ios::trunc | std::ios::binary)
    , m_Outcome(outcome)
  {
  }

  ~CountedFileStream() override
  {
    flush();
    const bool written = good();
    m_Outcome.bytes = written ? static_cast<std::streamoff>(tellp()) : -1;
    close();
    m_Outcome.good = written && !fail();
  }

private:
  StreamOutcome & m_Outcome;
};

// vtkPolyDataWriter writing through a CountedFileStream.
class vtkCountedPolyDataWriter : public vtkPolyDataWriter
{
public:
  static vtkCountedPolyDataWriter *
  New();
  vtkTypeMacro(vtkCountedPolyDataWriter, vtkPolyDataWriter);

  const StreamOutcome &
  GetOutcome() const
  {
    return this->Outcome;
  }

protected:
  vtkCountedPolyDataWriter() = default;
  ~vtkCountedPolyDataWriter() override = default;

  ostream *
  OpenVTKFile() override
  {
    this->Outcome = StreamOutcome();
    if (this->WriteToOutputString || !this->FileName)
    {
      return this->Superclass::OpenVTKFile();
    }
    auto * stream = new CountedFileStream(this->FileName, this->Outcome);
    if (stream->fail())
    {
      vtkErrorMacro(<< "Unable to open file: " << this->FileName);
      this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
      delete stream;
      return nullptr;
    }
    return stream;
  }

private:
  vtkCountedPolyDataWriter(const vtkCountedPolyDataWriter &) = delete;
  void
  operator=(const vtkCountedPolyDataWriter &) = delete;

  StreamOutcome Outcome;
};

vtkStandardNewMacro(vtkCountedPolyDataWriter);

} // namespace

bool
WriteLegacyPolyData(vtkPolyData * mesh, suite::OutputFile & output, std::string * reason)
{
  if (!output.IsWritable(reason))
  {
    return false;
  }
  vtkNew<vtkCountedPolyDataWriter> writer;
  vtkNew<vtkErrorCollector>        errors;
  writer->AddObserver(vtkCommand::ErrorEvent, errors);
  writer->SetInputData(mesh);
  writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
  writer->WriteArrayMetaDataOff();
  writer->SetFileName(output.GetWritingName().c_str());
  const bool written = writer->Write() != 0 && writer->GetOutcome().good;
  if (!errors->Messages.empty())
  {
    std::string messages = errors->Messages;
    if (!output.IsWrittenInPlace())
    {
      // The writer deletes the file it could not finish: the temporary one.
      // The output's name keeps what it held.
      messages = suite::ReplaceAll(messages,
                                   "Ran out of disk space; deleting file: " + output.GetWritingName(),
                                   "Ran out of disk space writing " + output.GetFileName());
    }
    std::cerr << suite::ReplaceAll(messages, output.GetWritingName(), output.GetFileName()) << std::endl;
  }
  if (!written)
  {
    if (reason)
    {
      *reason = "cannot write " + output.GetFileName() + ": " +
                vtkErrorCode::GetStringFromErrorCode(static_cast<unsigned long>(writer->GetErrorCode()));
    }
    output.Discard();
    return false;
  }
  const std::streamoff bytes = writer->GetOutcome().bytes;
  if (bytes >= 0 && !output.HoldsBytes(static_cast<std::uint64_t>(bytes), reason))
  {
    output.Discard();
    return false;
  }
  return true;
}

bool
WriteLegacyPolyDataFile(vtkPolyData * mesh, const std::string & fileName, std::string * reason)
{
  suite::OutputFile output(fileName);
  return WriteLegacyPolyData(mesh, output, reason) && output.Commit(reason);
}
