/*
 * Reads a FreeSurfer surface file as a pipeline source. RequestData resets the output and the
 * error code, opens the file and hands it to ReadSurface, which decodes through
 * FreeSurferBinary.h's BigEndianFile. ReadSurface checks the magic number and the header, sizes
 * the coordinate, offset and connectivity arrays in full and fills them in chunks, reporting
 * progress and rejecting non-finite coordinates. It attaches them to the output as points and
 * polygons only at its end. Any failure sets the error code and returns a reason, which
 * RequestData reports after emptying the output.
 */
#include "vtkFSSurfaceReader.h"

#include "FreeSurferBinary.h"

#include <vtkCellArray.h>
#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

vtkStandardNewMacro(vtkFSSurfaceReader);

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

// Records read between two progress reports.
constexpr std::size_t RecordsPerProgressStep = 65536;

} // namespace

vtkFSSurfaceReader::vtkFSSurfaceReader()
{
  // With no input ports the pipeline runs RequestData with the output alone.
  this->SetNumberOfInputPorts(0);
}

vtkFSSurfaceReader::~vtkFSSurfaceReader()
{
  this->SetFileName(nullptr);
}

void
vtkFSSurfaceReader::PrintSelf(ostream & os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << (this->FileName ? this->FileName : "(none)") << "\n";
}

int
vtkFSSurfaceReader::RequestData(vtkInformation *, vtkInformationVector **, vtkInformationVector * outputVector)
{
  vtkPolyData * output = vtkPolyData::GetData(outputVector, 0);
  if (!output)
  {
    // Every path returns 1, so the pipeline request itself succeeds; failures show in the error
    // code and an empty output.
    return 1;
  }
  // A reader used again keeps nothing of an earlier file.
  output->Initialize();
  this->SetErrorCode(vtkErrorCode::NoError);
  vtkDebugMacro(<< "RequestData: Reading vtk polygonal data...");

  if (!this->FileName || !*this->FileName)
  {
    vtkErrorMacro(<< "vtkFSSurfaceReader Execute: FileName not specified.");
    this->SetErrorCode(vtkErrorCode::NoFileNameError);
    return 1;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(this->FileName, "rb"));
  if (!file)
  {
    vtkErrorMacro(<< "Could not open file " << this->FileName);
    this->SetErrorCode(vtkErrorCode::CannotOpenFileError);
    return 1;
  }
  std::string reason;
  if (!this->ReadSurface(file.get(), output, reason))
  {
    // Keeps the output of a failed read empty.
    output->Initialize();
    vtkErrorMacro(<< "vtkFSSurfaceReader Execute: " << reason);
  }
  // Progress goes back to 0 after each read, whether it succeeded or not, so the next read starts
  // its reports afresh.
  this->SetProgressText("");
  this->UpdateProgress(0.0);
  return 1;
}

bool
vtkFSSurfaceReader::ReadSurface(std::FILE * stream, vtkPolyData * output, std::string & reason)
{
  using namespace freesurfer;
  // ReadSurfaceFaces writes long long ids straight into the connectivity buffer, which holds
  // vtkIdType values.
  static_assert(sizeof(vtkIdType) == sizeof(long long), "vtkIdType is expected to be 64 bits wide");
  // Appended to each failure reason so that the message names the file.
  const std::string loading = std::string(" when loading ") + this->FileName;

  BigEndianFile file(stream);
  int           magic = 0;
  SurfaceKind   kind;
  if (!file.ReadInt3(magic))
  {
    reason = "Unexpected EOF in the magic number" + loading;
    this->SetErrorCode(vtkErrorCode::PrematureEndOfFileError);
    return false;
  }
  // GetSurfaceKind maps the magic number to one of the three surface kinds; any other value stops
  // the read.
  if (!GetSurfaceKind(magic, kind))
  {
    std::ostringstream text;
    text << "Wrong file type" << loading << "\n magic number = " << magic << ". Supported ar " << QuadSurfaceMagic
         << ", " << NewQuadSurfaceMagic << ", and " << TriangleSurfaceMagic;
    reason = text.str();
    this->SetErrorCode(vtkErrorCode::UnrecognizedFileTypeError);
    return false;
  }
  SurfaceHeader header;
  if (!ReadSurfaceHeader(file, kind, header, reason))
  {
    reason += loading;
    this->SetErrorCode(vtkErrorCode::FileFormatError);
    return false;
  }

  // The header has made sure that the file holds every vertex and face, so
  // these sizes are backed by the file's own bytes.
  const auto   numberOfVertices = static_cast<std::size_t>(header.numberOfVertices);
  const auto   numberOfFaces = static_cast<std::size_t>(header.numberOfFaces);
  const auto   perFace = static_cast<std::size_t>(header.verticesPerFace);
  // One step per vertex and one per face corner: 100 vertices and 50 triangles give 250 steps, so
  // the vertices finish at 0.4.
  const double totalSteps = static_cast<double>(numberOfVertices + perFace * numberOfFaces);
  vtkDebugMacro(<< "Got total steps = " << totalSteps);

  vtkNew<vtkFloatArray> coordinates;
  coordinates->SetNumberOfComponents(3);
  coordinates->SetNumberOfTuples(static_cast<vtkIdType>(numberOfVertices));
  vtkNew<vtkIdTypeArray> offsets;
  offsets->SetNumberOfValues(static_cast<vtkIdType>(numberOfFaces + 1));
  vtkNew<vtkIdTypeArray> connectivity;
  connectivity->SetNumberOfValues(static_cast<vtkIdType>(perFace * numberOfFaces));
  // Each array is compared with the size it was asked to take before any of its buffers is
  // written.
  if (coordinates->GetNumberOfTuples() != static_cast<vtkIdType>(numberOfVertices) ||
      offsets->GetNumberOfValues() != static_cast<vtkIdType>(numberOfFaces + 1) ||
      connectivity->GetNumberOfValues() != static_cast<vtkIdType>(perFace * numberOfFaces))
  {
    reason = "Not enough memory for " + std::to_string(numberOfVertices) + " vertices and " +
             std::to_string(numberOfFaces) + " faces" + loading;
    this->SetErrorCode(vtkErrorCode::UnknownError);
    return false;
  }

  float * xyz = coordinates->GetPointer(0);
  // At most 65536 vertices are read per pass, with progress reported between passes: 200000
  // vertices go as 65536, 65536, 65536 and 3392.
  for (std::size_t done = 0; done < numberOfVertices;)
  {
    const std::size_t n = std::min(numberOfVertices - done, RecordsPerProgressStep);
    if (!ReadSurfaceVertices(file, kind, n, xyz + 3 * done))
    {
      reason = "Unexpected EOF in the vertices after vertex " + std::to_string(done) + loading;
      this->SetErrorCode(vtkErrorCode::PrematureEndOfFileError);
      return false;
    }
    // No program can place or warp a vertex at NaN or an infinity.
    const std::size_t bad = FindNonFiniteValue(xyz + 3 * done, 3 * n);
    // bad indexes the chunk's floats, three per vertex: bad 7 with done 65536 names vertex 65538.
    if (bad < 3 * n)
    {
      reason = "Vertex " + std::to_string(done + bad / 3) + " has the coordinate " + ShowValue(xyz[3 * done + bad]) +
               ", which is not a finite number," + loading;
      this->SetErrorCode(vtkErrorCode::FileFormatError);
      return false;
    }
    done += n;
    this->UpdateProgress(static_cast<double>(done) / totalSteps);
  }

  long long * ids = connectivity->GetPointer(0);
  for (std::size_t done = 0; done < numberOfFaces;)
  {
    const std::size_t n = std::min(numberOfFaces - done, RecordsPerProgressStep);
    // The reader gets the index of the chunk's first face and writes its own reason on failure.
    if (!ReadSurfaceFaces(file, header, done, n, ids + perFace * done, reason))
    {
      reason += loading;
      this->SetErrorCode(vtkErrorCode::FileFormatError);
      return false;
    }
    done += n;
    this->UpdateProgress(static_cast<double>(numberOfVertices + perFace * done) / totalSteps);
  }
  vtkIdType * offset = offsets->GetPointer(0);
  // Each face has perFace corners, so triangle offsets run 0, 3, 6 and so on; the last entry,
  // perFace times the face count, closes the final face.
  for (std::size_t f = 0; f <= numberOfFaces; ++f)
  {
    offset[f] = static_cast<vtkIdType>(perFace * f);
  }

  vtkNew<vtkPoints> points;
  points->SetData(coordinates);
  vtkNew<vtkCellArray> polygons;
  // Offsets and connectivity become the polygon cells as they are, so quads keep their four
  // corners.
  polygons->SetData(offsets, connectivity);
  output->SetPoints(points);
  output->SetPolys(polygons);
  return true;
}
