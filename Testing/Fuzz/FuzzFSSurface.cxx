// libFuzzer target: the FreeSurfer surface reader on any bytes, from a
// regular file and from a pipe. Both must give the same result; a failed read
// must leave an empty surface with an error code, a successful one polygons of
// 3 or 4 points (by the file's kind) that all name existing points. A crash, a
// sanitizer report or a broken contract ends the run.
#include "FuzzFileFromBytes.h"
#include "vtkFSSurfaceReader.h"

#include <vtkCellArray.h>
#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstring>
#include <vector>

namespace
{

struct Result
{
  unsigned long          errorCode = 0;
  std::vector<float>     points;
  std::vector<vtkIdType> offsets;
  std::vector<vtkIdType> connectivity;

  bool
  operator==(const Result & other) const
  {
    // Coordinates bit for bit: NaN bytes read from the file compare equal.
    return errorCode == other.errorCode && points.size() == other.points.size() &&
           (points.empty() || std::memcmp(points.data(), other.points.data(), points.size() * sizeof(float)) == 0) &&
           offsets == other.offsets && connectivity == other.connectivity;
  }
};

Result
ReadAndCheck(const char * path, const std::uint8_t * data, std::size_t size)
{
  vtkNew<vtkFSSurfaceReader> reader;
  reader->SetFileName(path);
  reader->Update();
  vtkPolyData * mesh = reader->GetOutput();
  Result        result;
  result.errorCode = reader->GetErrorCode();
  const vtkIdType numberOfPoints = mesh->GetNumberOfPoints();
  if (result.errorCode != vtkErrorCode::NoError)
  {
    if (numberOfPoints != 0 || mesh->GetNumberOfCells() != 0)
    {
      std::abort();
    }
    return result;
  }
  if (size < 3 || data[0] != 0xFF || data[1] != 0xFF)
  {
    std::abort(); // read without a magic number it knows
  }
  const vtkIdType perFace = data[2] == 0xFE ? 3 : 4;
  if (mesh->GetNumberOfVerts() + mesh->GetNumberOfLines() + mesh->GetNumberOfStrips() != 0 ||
      static_cast<std::size_t>(numberOfPoints) * 6 > size)
  {
    std::abort();
  }
  auto * coordinates = vtkFloatArray::SafeDownCast(mesh->GetPoints() ? mesh->GetPoints()->GetData() : nullptr);
  if (numberOfPoints > 0 && !coordinates)
  {
    std::abort();
  }
  if (coordinates)
  {
    result.points.assign(coordinates->GetPointer(0), coordinates->GetPointer(0) + 3 * numberOfPoints);
  }
  vtkCellArray * polygons = mesh->GetPolys();
  for (vtkIdType c = 0; c < polygons->GetNumberOfCells(); ++c)
  {
    if (polygons->GetCellSize(c) != perFace)
    {
      std::abort();
    }
  }
  for (vtkIdType k = 0; k < polygons->GetNumberOfConnectivityIds(); ++k)
  {
    const auto id = static_cast<vtkIdType>(polygons->GetConnectivityArray()->GetTuple1(k));
    if (id < 0 || id >= numberOfPoints)
    {
      std::abort();
    }
    result.connectivity.push_back(id);
  }
  for (vtkIdType k = 0; k < polygons->GetOffsetsArray()->GetNumberOfValues(); ++k)
  {
    result.offsets.push_back(static_cast<vtkIdType>(polygons->GetOffsetsArray()->GetTuple1(k)));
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
  const Result            fromFile = ReadAndCheck(regular.Path(), data, size);
  const FuzzFileFromBytes piped(data, size, FuzzFileFromBytes::Pipe);
  if (piped.Valid() && !(ReadAndCheck(piped.Path(), data, size) == fromFile))
  {
    std::abort();
  }
  return 0;
}
