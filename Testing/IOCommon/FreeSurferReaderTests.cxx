// The FreeSurfer surface and scalar readers: files of every kind written by
// the tests' own big-endian writer and by ITK's FreeSurfer mesh writer read
// back exactly, and damaged files refused with an empty result and a message.
#include "FreeSurferFiles.h"
#include "PolyDataPolygons.h"
#include "RunProgram.h"
#include "VtkConsole.h"
#include "vtkFSIO.h"
#include "vtkFSSurfaceReader.h"
#include "vtkFSSurfaceScalarReader.h"

#include "itkFreeSurferBinaryMeshIO.h"
#include "itkMesh.h"
#include "itkMeshFileWriter.h"
#include "itkTriangleCell.h"

#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkErrorCode.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <thread>

namespace
{

using fixtures::BigEndianBytes;
using fixtures::FSQuad;
using fixtures::FSTriangle;
using fixtures::FSVertex;

// All files go to one folder, so a reused name such as "good.white" or "damaged.white" replaces
// the earlier file.
std::string
WriteBytes(const std::string & name, const std::string & bytes)
{
  return fixtures::WriteFile(fixtures::TemporaryPath("IOCommonFreeSurfer", name), bytes);
}


// The mesh is held by a smart pointer, so it stays alive after the reader that made it is
// destroyed, as in the one-argument ReadSurface.
struct SurfaceRead
{
  vtkSmartPointer<vtkPolyData> mesh;
  std::string                  errors;
  unsigned long                errorCode = 0;
};

SurfaceRead
ReadSurface(vtkFSSurfaceReader * reader, const std::string & path)
{
  // A fresh collector is attached for this read only and removed afterwards, so a reader used for
  // several reads reports each read's messages apart.
  vtkNew<vtkErrorCollector> catcher;
  const unsigned long  tag = reader->AddObserver(vtkCommand::ErrorEvent, catcher);
  reader->SetFileName(path.c_str());
  reader->Update();
  reader->RemoveObserver(tag);
  return { reader->GetOutput(), catcher->Messages, reader->GetErrorCode() };
}

SurfaceRead
ReadSurface(const std::string & path)
{
  vtkNew<vtkFSSurfaceReader> reader;
  return ReadSurface(reader, path);
}

// Points are converted back to float. The stored points are float, as checked below, so the exact
// comparison with the written vertices loses nothing.
std::vector<FSVertex>
PointsOf(vtkPolyData * mesh)
{
  std::vector<FSVertex> points;
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    points.push_back({ static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]) });
  }
  return points;
}

// Widens the int indices of each face to vtkIdType so the result compares directly with
// PolygonsOf.
template<std::size_t N>
std::vector<std::vector<vtkIdType>>
AsPolygons(const std::vector<std::array<int, N>> & faces)
{
  std::vector<std::vector<vtkIdType>> polygons;
  for (const auto & f : faces)
  {
    polygons.emplace_back(f.begin(), f.end());
  }
  return polygons;
}

// The coordinates are chosen to expose any conversion: -0.0, a value near the float maximum, a
// denormal, and values with no short decimal form. All of them are compared exactly.
const std::vector<FSVertex>   TetrahedronVertices = { { 1.25f, 0.0f, -0.0f },
                                                      { -123456.789f, 1e-7f, 3.4e38f },
                                                      { 1e-42f /* denormal */, -2.0f, 0.333f },
                                                      { 0.1f, 0.2f, -0.3f } };
const std::vector<FSTriangle> TetrahedronFaces = { { 0, 1, 2 }, { 0, 3, 1 }, { 1, 3, 2 }, { 2, 3, 0 } };

} // namespace

// The creator line, whether empty, short or 5000 characters long, must not change what is read
// after it.
TEST(FSSurfaceReader, ReadsTriangleFilesExactlyWhateverTheCreatorLine)
{
  const std::string creators[] = { "", "created by someone on a day", std::string(5000, 'c') };
  for (const std::string & creator : creators)
  {
    SCOPED_TRACE("creator line of " + std::to_string(creator.size()) + " characters");
    const SurfaceRead read = ReadSurface(WriteBytes(
      "tetrahedron.white", fixtures::FSTriangleSurfaceBytes(TetrahedronVertices, TetrahedronFaces, creator)));
    EXPECT_EQ(read.errors, "");
    EXPECT_EQ(read.errorCode, vtkErrorCode::NoError);
    ASSERT_EQ(read.mesh->GetNumberOfPoints(), 4) << read.errors;
    EXPECT_EQ(PointsOf(read.mesh), TetrahedronVertices);
    EXPECT_EQ(PolygonsOf(read.mesh), AsPolygons(TetrahedronFaces));
    EXPECT_EQ(read.mesh->GetPoints()->GetDataType(), VTK_FLOAT);
  }

  // Any run of white space between the creator line and the counts.
  BigEndianBytes spaced;
  // Int3(16777214) starts every triangle file built here, as in triangleHeader below. The creator
  // text ends in blanks, tabs, a carriage return, a vertical tab and a form feed, then come one
  // vertex and no faces.
  spaced.Int3(16777214).Text("creator\n \t\r\n\v\f\n").Int32(1).Int32(0).Float(1).Float(2).Float(3);
  const SurfaceRead read = ReadSurface(WriteBytes("spaced.white", spaced.Bytes()));
  EXPECT_EQ(read.errors, "");
  EXPECT_EQ(PointsOf(read.mesh), (std::vector<FSVertex>{ { 1, 2, 3 } }));
}

TEST(FSSurfaceReader, ReadsOldAndNewQuadFilesAsQuads)
{
  const std::vector<FSVertex> vertices = { { -1.5f, 0.25f, 327.67f }, { 1, 0, -327.68f }, { 1, 1, 0 }, { 0, 1, 0 } };
  const std::vector<FSQuad>   quads = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 } };

  // The old quad format keeps each coordinate as an int2 number of hundredths, so 327.67 and
  // -327.68 sit at the two ends of that range, 32767 and -32768.
  const SurfaceRead oldQuads =
    ReadSurface(WriteBytes("old.orig", fixtures::FSQuadSurfaceBytes(false, vertices, quads)));
  EXPECT_EQ(oldQuads.errors, "");
  // int2 hundredths divided by 100 in single precision.
  std::vector<FSVertex> expected;
  for (const FSVertex & v : vertices)
  {
    // The expected value is computed the way the reader must compute it. For -1.5, lround(-150.0f)
    // is -150, and -150.0f / 100.0f is exactly -1.5, which is checked on its own below.
    expected.push_back({ static_cast<float>(std::lround(v[0] * 100.0f)) / 100.0f,
                         static_cast<float>(std::lround(v[1] * 100.0f)) / 100.0f,
                         static_cast<float>(std::lround(v[2] * 100.0f)) / 100.0f });
  }
  const std::vector<FSVertex> oldPoints = PointsOf(oldQuads.mesh);
  ASSERT_EQ(oldPoints.size(), vertices.size()) << oldQuads.errors;
  EXPECT_EQ(oldPoints, expected);
  EXPECT_EQ(oldPoints[0][0], -1.5f);
  EXPECT_EQ(PolygonsOf(oldQuads.mesh), AsPolygons(quads));

  // The new quad format keeps float coordinates, so its points equal the written vertices exactly.
  const SurfaceRead newQuads = ReadSurface(WriteBytes("new.orig", fixtures::FSQuadSurfaceBytes(true, vertices, quads)));
  EXPECT_EQ(newQuads.errors, "");
  EXPECT_EQ(PointsOf(newQuads.mesh), vertices);
  EXPECT_EQ(PolygonsOf(newQuads.mesh), AsPolygons(quads));
}

TEST(FSSurfaceReader, ReadsLargeSurfacesAcrossItsReadingSteps)
{
  // More vertices and faces than the reader reads between two progress
  // reports, on a strip of triangles.
  const int             n = 140000;
  // With n = 140000 the strip has 140000 vertices and 139998 faces, each face joining three
  // consecutive vertices.
  std::vector<FSVertex> vertices;
  for (int i = 0; i < n; ++i)
  {
    vertices.push_back({ static_cast<float>(i), static_cast<float>(i % 2), static_cast<float>(-i) * 0.5f });
  }
  std::vector<FSTriangle> faces;
  for (int i = 0; i + 2 < n; ++i)
  {
    faces.push_back({ i, i + 1, i + 2 });
  }
  const SurfaceRead read = ReadSurface(WriteBytes("strip.pial", fixtures::FSTriangleSurfaceBytes(vertices, faces)));
  EXPECT_EQ(read.errors, "");
  EXPECT_EQ(PointsOf(read.mesh), vertices);
  EXPECT_EQ(PolygonsOf(read.mesh), AsPolygons(faces));
}

TEST(FSSurfaceReader, ReadsTheTriangleFilesThatITKWrites)
{
  using MeshType = itk::Mesh<float, 3>;
  // The same tetrahedron is built as an ITK mesh, so ITK's FreeSurfer binary writer produces the
  // file the reader is checked on.
  auto mesh = MeshType::New();
  for (unsigned int i = 0; i < TetrahedronVertices.size(); ++i)
  {
    MeshType::PointType p;
    for (unsigned int a = 0; a < 3; ++a)
    {
      p[a] = TetrahedronVertices[i][a];
    }
    mesh->SetPoint(i, p);
  }
  using TriangleType = itk::TriangleCell<MeshType::CellType>;
  for (unsigned int j = 0; j < TetrahedronFaces.size(); ++j)
  {
    MeshType::CellAutoPointer cell;
    // TakeOwnership hands the new cell to the auto pointer, and SetCell passes it on to the mesh.
    cell.TakeOwnership(new TriangleType);
    for (unsigned int c = 0; c < 3; ++c)
    {
      cell->SetPointId(c, TetrahedronFaces[j][c]);
    }
    mesh->SetCell(j, cell);
  }
  const std::string path = fixtures::TemporaryPath("IOCommonFreeSurfer", "itk.fsb");
  auto              writer = itk::MeshFileWriter<MeshType>::New();
  writer->SetMeshIO(itk::FreeSurferBinaryMeshIO::New());
  writer->SetFileName(path);
  writer->SetInput(mesh);
  // ITK reports a failed write by throwing, so ASSERT_NO_THROW stops the test before it reads a
  // file that was never written.
  ASSERT_NO_THROW(writer->Update());

  const SurfaceRead read = ReadSurface(path);
  EXPECT_EQ(read.errors, "");
  EXPECT_EQ(PointsOf(read.mesh), TetrahedronVertices);
  EXPECT_EQ(PolygonsOf(read.mesh), AsPolygons(TetrahedronFaces));
}

TEST(FSSurfaceReader, RefusesDamagedFilesWithAnEmptySurfaceAndAMessage)
{
  // good is the tetrahedron file. After its header it holds 4 vertices of 12 bytes and 4 faces of
  // three int32 indices, 96 bytes in all, the figure the truncation messages below quote.
  const std::string good = fixtures::FSTriangleSurfaceBytes(TetrahedronVertices, TetrahedronFaces);
  // triangleHeader builds the triangle magic number, a creator line and the two counts, so a case
  // adds only the bytes that follow the header.
  auto              triangleHeader = [](std::int32_t vertices, std::int32_t faces)
  { return BigEndianBytes().Int3(16777214).Text("creator\n\n").Int32(vertices).Int32(faces); };
  // Worked sizes: INT32_MAX vertices of 12 bytes need 2147483647 × 12 = 25769803764 bytes, beyond
  // 32 bits. Cutting 4 × 12 + 2 = 50 bytes from good leaves 96 - 50 = 46, and cutting 1 leaves 95.
  // The one-vertex, one-face quad file needs 12 + 12 = 24 bytes, and its 20-byte prefix holds 11
  // after the 9-byte header.
  const struct
  {
    const char *  name;
    std::string   bytes;
    const char *  message; // the part of the message after "vtkFSSurfaceReader Execute: "
    unsigned long code;
  } cases[] = {
    { "empty", "", "Unexpected EOF in the magic number when loading", vtkErrorCode::PrematureEndOfFileError },
    { "two bytes", "\xff\xff", "Unexpected EOF in the magic number", vtkErrorCode::PrematureEndOfFileError },
    { "magic number 1",
      std::string("\0\0\1", 3) + good.substr(3),
      "Wrong file type when loading ",
      vtkErrorCode::UnrecognizedFileTypeError },
    { "creator line without its end",
      BigEndianBytes().Int3(16777214).Text("created by").Bytes(),
      "Unexpected EOF in the creator line",
      vtkErrorCode::FileFormatError },
    { "counts cut short",
      BigEndianBytes().Int3(16777214).Text("creator\n").Int32(4).Bytes(),
      "Unexpected EOF in the vertex and face counts",
      vtkErrorCode::FileFormatError },
    { "negative vertex count",
      triangleHeader(-4, 0).Bytes(),
      "Number of vertices -4 is negative",
      vtkErrorCode::FileFormatError },
    { "negative face count",
      triangleHeader(0, -1).Bytes(),
      "Number of faces -1 is negative",
      vtkErrorCode::FileFormatError },
    { "huge vertex count",
      triangleHeader(std::numeric_limits<std::int32_t>::max(), 0).Float(1).Bytes(),
      "Unexpected EOF: 2147483647 vertices and 0 faces need 25769803764 bytes after the header, the file holds 4",
      vtkErrorCode::FileFormatError },
    { "huge face count",
      triangleHeader(3, std::numeric_limits<std::int32_t>::max()).Bytes(),
      "Unexpected EOF: 3 vertices and 2147483647 faces need",
      vtkErrorCode::FileFormatError },
    { "last vertex cut",
      good.substr(0, good.size() - 4 * 12 - 2),
      "Unexpected EOF: 4 vertices and 4 faces need 96 bytes after the header, the file holds 46",
      vtkErrorCode::FileFormatError },
    { "last face cut",
      good.substr(0, good.size() - 1),
      "Unexpected EOF: 4 vertices and 4 faces need 96 bytes after the header, the file holds 95",
      vtkErrorCode::FileFormatError },
    { "index equal to the vertex count",
      triangleHeader(3, 1)
        .Float(0)
        .Float(0)
        .Float(0)
        .Float(1)
        .Float(0)
        .Float(0)
        .Float(0)
        .Float(1)
        .Float(0)
        .Int32(0)
        .Int32(3)
        .Int32(1)
        .Bytes(),
      "Face 0 names vertex 3, outside 0 to 2 when loading",
      vtkErrorCode::FileFormatError },
    { "negative index",
      triangleHeader(3, 1)
        .Float(0)
        .Float(0)
        .Float(0)
        .Float(1)
        .Float(0)
        .Float(0)
        .Float(0)
        .Float(1)
        .Float(0)
        .Int32(0)
        .Int32(1)
        .Int32(-1)
        .Bytes(),
      "Face 0 names vertex -1, outside 0 to 2",
      vtkErrorCode::FileFormatError },
    { "face without vertices",
      triangleHeader(0, 1).Int32(0).Int32(0).Int32(0).Bytes(),
      "Face 0 names vertex 0, outside 0 to -1",
      vtkErrorCode::FileFormatError },
    { "quad index out of range",
      BigEndianBytes()
        .Int3(16777215)
        .Int3(1)
        .Int3(1)
        .Int2(0)
        .Int2(0)
        .Int2(0)
        .Int3(0)
        .Int3(0)
        .Int3(0)
        .Int3(16777215)
        .Bytes(),
      "Face 0 names vertex 16777215, outside 0 to 0",
      vtkErrorCode::FileFormatError },
    { "quad file cut",
      fixtures::FSQuadSurfaceBytes(true, { { 0, 0, 0 } }, { { 0, 0, 0, 0 } }).substr(0, 20),
      "Unexpected EOF: 1 vertices and 1 faces need 24 bytes after the header, the file holds 11",
      vtkErrorCode::FileFormatError },
  };
  // Index cases: with 3 vertices the valid range is 0 to 2, so 3 and -1 are refused. With 0
  // vertices the range reads 0 to -1 and every index is refused. The quad case's last index,
  // 16777215, is the largest int3 value, checked against one vertex.
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    // The same reader read a good file first: nothing of it may stay.
    vtkNew<vtkFSSurfaceReader> reader;
    // ASSERT, so the damaged read is only checked against a reader whose output held four points.
    ASSERT_EQ(ReadSurface(reader, WriteBytes("good.white", good)).mesh->GetNumberOfPoints(), 4);
    const SurfaceRead read = ReadSurface(reader, WriteBytes("damaged.white", c.bytes));
    // Both counts must drop to zero, which shows the failed read clears the points and faces of
    // the good read.
    EXPECT_EQ(read.mesh->GetNumberOfPoints(), 0);
    EXPECT_EQ(read.mesh->GetNumberOfCells(), 0);
    EXPECT_NE(read.errors.find(std::string("vtkFSSurfaceReader Execute: ") + c.message), std::string::npos)
      << read.errors;
    EXPECT_EQ(read.errorCode, c.code);
  }
}

// An unknown magic number is reported together with the numbers the reader supports, and a missing
// file gives CannotOpenFileError.
TEST(FSSurfaceReader, NamesTheMagicNumbersItKnows)
{
  const std::string path = WriteBytes("wrong.white", std::string("\0\0\1rest of the file", 20));
  EXPECT_NE(ReadSurface(path).errors.find("vtkFSSurfaceReader Execute: Wrong file type when loading " + path +
                                          "\n magic number = 1. Supported ar 16777215, 16777213, and 16777214"),
            std::string::npos);
  const SurfaceRead missing = ReadSurface(fixtures::TemporaryPath("IOCommonFreeSurfer", "missing.white"));
  EXPECT_NE(missing.errors.find("Could not open file "), std::string::npos);
  EXPECT_EQ(missing.errorCode, vtkErrorCode::CannotOpenFileError);
}

// A FIFO has no size the reader could check against, so the counts must be held against the bytes
// that actually arrive.
TEST(FSSurfaceReader, ReadsFromAPipeWithoutTrustingItsCounts)
{
  const std::string fifo = fixtures::TemporaryPath("IOCommonFreeSurfer", "surface.pial");
  std::remove(fifo.c_str());
  // The old FIFO is removed first so a leftover file cannot make mkfifo fail; mkfifo returns 0 on
  // success.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct
  {
    std::string  bytes;
    int          points;
    const char * message;
  } cases[] = {
    { fixtures::FSTriangleSurfaceBytes(TetrahedronVertices, TetrahedronFaces), 4, "" },
    { BigEndianBytes().Int3(16777214).Text("c\n").Int32(100000000).Int32(0).Float(1).Bytes(),
      0,
      "vtkFSSurfaceReader Execute: Unexpected EOF: 100000000 vertices and 0 faces need 1200000000 bytes after the "
      "header, the file holds 4 when loading " },
  };
  for (const auto & c : cases)
  {
    // Opening a FIFO blocks until both ends are open, so the writer runs on its own thread while
    // the reader opens the other end. The thread is joined once the read ends.
    std::thread       writer([&fifo, &c]() { fixtures::WriteFile(fifo, c.bytes); });
    const SurfaceRead read = ReadSurface(fifo);
    writer.join();
    EXPECT_EQ(read.mesh->GetNumberOfPoints(), c.points);
    EXPECT_NE(read.errors.find(c.message), std::string::npos) << read.errors;
  }
  std::remove(fifo.c_str());
}

namespace
{

// values copies the array's contents, so they can be checked after the array and the reader are
// gone.
struct ScalarRead
{
  std::vector<float> values;
  int                components = 0;
  std::string        errors;
  unsigned long      errorCode = 0;
};

// Reads into an array that holds 7 and 8 beforehand.
ScalarRead
ReadScalars(const char * path)
{
  vtkNew<vtkFloatArray> array;
  array->InsertNextValue(7);
  array->InsertNextValue(8);
  vtkNew<vtkErrorCollector> catcher;
  {
    vtkNew<vtkFSSurfaceScalarReader> reader;
    reader->AddObserver(vtkCommand::ErrorEvent, catcher);
    reader->SetFileName(path);
    // SetOutput makes the reader fill the caller's array, and the check that GetOutput returns
    // that array shows the reader did not swap in one of its own.
    reader->SetOutput(array);
    reader->ReadFSScalars();
    EXPECT_EQ(reader->GetOutput(), array.Get());
    ScalarRead read;
    read.errorCode = reader->GetErrorCode();
    read.errors = catcher->Messages;
    // The whole array is copied. A failed read that left the array alone shows up as {7, 8}, and a
    // good read shows that the 7 and 8 were replaced, not appended to.
    read.values.assign(array->GetPointer(0), array->GetPointer(0) + array->GetNumberOfValues());
    read.components = array->GetNumberOfComponents();
    return read;
  }
}

ScalarRead
ReadScalars(const std::string & name, const std::string & bytes)
{
  return ReadScalars(WriteBytes(name, bytes).c_str());
}

} // namespace

TEST(FSScalarReader, ReadsBothFormats)
{
  // Old-format values of 100, -25, 0, 32767 and -32768 hundredths give 1, -0.25, 0, 327.67 and
  // -327.68; the last two span the int2 range.
  const ScalarRead old = ReadScalars("old.curv", fixtures::FSOldScalarBytes({ 100, -25, 0, 32767, -32768 }));
  EXPECT_EQ(old.errors, "");
  // int2 hundredths divided by 100 in double precision, stored as float.
  EXPECT_EQ(old.values,
            (std::vector<float>{ 1.0f, -0.25f, 0.0f, static_cast<float>(327.67), static_cast<float>(-327.68) }));
  EXPECT_EQ(old.components, 1);

  std::vector<float> values;
  // 150001 values: the mantissas i % 977 - 488.5 run from -488.5 to 487.5 and the exponents i % 40
  // - 20 from -20 to 19. The exact comparison shows every float is read unchanged.
  for (int i = 0; i < 150001; ++i)
  {
    values.push_back(std::ldexp(static_cast<float>(i % 977) - 488.5f, i % 40 - 20));
  }
  const ScalarRead current = ReadScalars("new.thickness", fixtures::FSNewScalarBytes(values, 300000));
  EXPECT_EQ(current.errors, "");
  EXPECT_EQ(current.errorCode, vtkErrorCode::NoError);
  EXPECT_EQ(current.values, values);

  // A file that holds more than its values (FreeSurfer appends tags).
  const ScalarRead tagged = ReadScalars("tagged.sulc", fixtures::FSNewScalarBytes({ 0.5f }) + "tag data");
  // The bytes after the one promised value are left unread and do not cause a refusal.
  EXPECT_EQ(tagged.values, std::vector<float>{ 0.5f });

  // A vertex count of 0: an empty array, no message.
  for (const std::string & empty : { fixtures::FSNewScalarBytes({}), fixtures::FSOldScalarBytes({}) })
  {
    // Both formats give an empty array for zero values, which also replaces the 7 and 8 held
    // before.
    const ScalarRead none = ReadScalars("empty.area", empty);
    EXPECT_EQ(none.errors, "");
    EXPECT_TRUE(none.values.empty());
  }
}

TEST(FSScalarReader, RefusesDamagedFilesAndLeavesTheArrayAsItWas)
{
  const std::string prefix = "vtkFSSurfaceScalarReader Execute: ";
  // Worked lengths: the new-format header is 15 bytes, a 3-byte magic number and three int32
  // fields, so 15 + 3 × 4 + 2 bytes hold three whole values. After a 6-byte old header, 5 bytes
  // hold two int2 values and one stray byte. The huge count is refused only after the one value
  // that is present.
  const struct
  {
    const char *  name;
    std::string   bytes;
    std::string   message;
    unsigned long code;
  } cases[] = {
    { "three values per vertex",
      BigEndianBytes()
        .Int3(16777215)
        .Int32(2)
        .Int32(0)
        .Int32(3)
        .Float(1)
        .Float(2)
        .Float(3)
        .Float(4)
        .Float(5)
        .Float(6)
        .Bytes(),
      "Number of values per point is not 1, can't process file.",
      vtkErrorCode::FileFormatError },
    { "five values promised, three held",
      fixtures::FSNewScalarBytes({ 1, 2, 3, 4, 5 }).substr(0, 15 + 3 * 4 + 2),
      "Unexpected EOF after 3 values read.",
      vtkErrorCode::PrematureEndOfFileError },
    { "old format cut",
      fixtures::FSOldScalarBytes({ 1, 2, 3 }).substr(0, 6 + 5),
      "Unexpected EOF after 2 values read.",
      vtkErrorCode::PrematureEndOfFileError },
    { "huge count",
      BigEndianBytes()
        .Int3(16777215)
        .Int32(std::numeric_limits<std::int32_t>::max())
        .Int32(0)
        .Int32(1)
        .Float(1)
        .Bytes(),
      "Unexpected EOF after 1 values read.",
      vtkErrorCode::PrematureEndOfFileError },
    { "negative count",
      BigEndianBytes().Int3(16777215).Int32(-1).Int32(0).Int32(1).Bytes(),
      "Number of vertices is 0 or negative, can't process file.",
      vtkErrorCode::FileFormatError },
    { "empty file", "", "Unexpected EOF in the file header.", vtkErrorCode::FileFormatError },
    { "new header cut",
      BigEndianBytes().Int3(16777215).Int32(2).Bytes(),
      "Unexpected EOF in the file header.",
      vtkErrorCode::FileFormatError },
    { "old header cut",
      BigEndianBytes().Int3(2).Int2(0).Bytes(),
      "Unexpected EOF in the file header.",
      vtkErrorCode::FileFormatError },
  };
  // Each damaged read must leave the array's 7 and 8 in place and set the error code the case
  // names.
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    const ScalarRead read = ReadScalars("damaged.curv", c.bytes);
    EXPECT_EQ(read.values, (std::vector<float>{ 7, 8 }));
    EXPECT_NE(read.errors.find(prefix + c.message), std::string::npos) << read.errors;
    EXPECT_EQ(read.errorCode, c.code);
  }

  const ScalarRead missing = ReadScalars(fixtures::TemporaryPath("IOCommonFreeSurfer", "missing.curv").c_str());
  EXPECT_NE(missing.errors.find("Could not open file "), std::string::npos);
  EXPECT_EQ(missing.values, (std::vector<float>{ 7, 8 }));
  // A null file name gets its own message and also leaves the array as it was.
  const ScalarRead unnamed = ReadScalars(static_cast<const char *>(nullptr));
  EXPECT_NE(unnamed.errors.find(prefix + "FileName not specified."), std::string::npos);
}

// With no output array set, the reader's complaint appears on standard error, which the test
// captures and compares in full.
TEST(FSScalarReader, WithoutAnOutputArraySaysSoOnStandardError)
{
  vtkNew<vtkFSSurfaceScalarReader> reader;
  reader->SetFileName(WriteBytes("values.curv", fixtures::FSOldScalarBytes({ 1 })).c_str());
  testing::internal::CaptureStderr();
  reader->ReadFSScalars();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR vtkFSSurfaceScalarReader ReadFSScalars() : output is null\n");
}

TEST(FSIO, ReadsBigEndianFieldsAndZeroAtTheEnd)
{
  // The fields are, in order, an int3, an int2 of -150, an int32 of -2, a float of -0.375 and an
  // int2 of 7, all big-endian, then one stray byte 0x01.
  const std::string path =
    WriteBytes("fields", BigEndianBytes().Int3(16777214).Int2(-150).Int32(-2).Float(-0.375f).Int2(7).Bytes() + "\x01");
  std::FILE * file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  int   i = 1;
  float f = 1;
  // Each read returns 1 when it gets all its bytes; the int2 read shows that the 16-bit value is
  // sign-extended to -150.
  EXPECT_EQ(vtkFSIO::ReadInt3(file, i), 1);
  EXPECT_EQ(i, 16777214);
  EXPECT_EQ(vtkFSIO::ReadInt2(file, i), 1);
  EXPECT_EQ(i, -150);
  EXPECT_EQ(vtkFSIO::ReadInt(file, i), 1);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(vtkFSIO::ReadFloat(file, f), 1);
  EXPECT_EQ(f, -0.375f);
  EXPECT_EQ(vtkFSIO::ReadInt2(file, i), 1);
  EXPECT_EQ(i, 7);
  // One byte left: a short read gives 0.
  EXPECT_EQ(vtkFSIO::ReadInt3(file, i), 0);
  // After a short read the value is set to 0 rather than left at its previous 7.
  EXPECT_EQ(i, 0);
  EXPECT_EQ(vtkFSIO::ReadFloat(file, f), 0);
  // The float read at the end of the file also returns 0 and sets the value to 0.
  EXPECT_EQ(f, 0.0f);
  std::fclose(file);
}
