// Legacy VTK polydata files read through VTK's reader after a structure check:
// every layout VTK writes reads as VTK reads it; damaged files, among them
// those that crash VTK's own reader, are refused with a reason.
#include "LegacyPolyDataInput.h"

#include "RunProgram.h"

#include <vtkCellArray.h>
#include <vtkDataWriter.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("IOCommonLegacyPolyData", name);
}

// Points, and cells of every kind: vertices, lines, a triangle and a
// quadrilateral, a strip; field data and normals.
vtkSmartPointer<vtkPolyData>
MakeEveryKindOfCell()
{
  auto              polyData = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  for (int p = 0; p < 7; ++p)
    points->InsertNextPoint(0.5 * p, -1.25 * p + 3, 1e-3 * p * p);
  polyData->SetPoints(points);
  const auto cells = [](std::vector<std::vector<vtkIdType>> list)
  {
    vtkNew<vtkCellArray> array;
    for (const auto & cell : list)
      array->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
    return vtkSmartPointer<vtkCellArray>(array);
  };
  polyData->SetVerts(cells({ { 6 }, { 5, 4 } }));
  polyData->SetLines(cells({ { 0, 1, 2 } }));
  polyData->SetPolys(cells({ { 0, 1, 2 }, { 2, 3, 4, 5 } }));
  polyData->SetStrips(cells({ { 1, 2, 3, 4, 5, 6 } }));
  vtkNew<vtkIntArray> field;
  field->SetName("study");
  field->InsertNextValue(42);
  polyData->GetFieldData()->AddArray(field);
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int p = 0; p < 7; ++p)
    normals->InsertNextTuple3(0, 0, 1);
  polyData->GetPointData()->SetNormals(normals);
  return polyData;
}

void
ExpectSameCells(vtkCellArray * a, vtkCellArray * b)
{
  ASSERT_EQ(a->GetNumberOfCells(), b->GetNumberOfCells());
  vtkNew<vtkIdList> idsA, idsB;
  for (vtkIdType c = 0; c < a->GetNumberOfCells(); ++c)
  {
    a->GetCellAtId(c, idsA);
    b->GetCellAtId(c, idsB);
    ASSERT_EQ(idsA->GetNumberOfIds(), idsB->GetNumberOfIds());
    for (vtkIdType i = 0; i < idsA->GetNumberOfIds(); ++i)
      EXPECT_EQ(idsA->GetId(i), idsB->GetId(i));
  }
}

const std::string Header = "# vtk DataFile Version 4.2\nmesh\nASCII\nDATASET POLYDATA\n";
const std::string Triangle = Header + "POINTS 3 float\n0 0 0 1 0 0 0 1 0\n";

std::string
Offsets(const std::string & cells)
{
  return "# vtk DataFile Version 5.1\nmesh\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n" + cells;
}

// Big-endian 32-bit integers, as legacy binary files hold them.
std::string
Int32s(const std::vector<int> & values)
{
  std::string bytes;
  for (int v : values)
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes += static_cast<char>((static_cast<unsigned>(v) >> shift) & 0xff);
  return bytes;
}
} // namespace

TEST(LegacyPolyDataInput, ReadsEveryLayoutVTKWritesAsVTKReadsIt)
{
  const vtkSmartPointer<vtkPolyData> original = MakeEveryKindOfCell();
  for (const bool legacy42 : { true, false })
    for (const bool binary : { false, true })
    {
      const std::string path = TemporaryPath(std::string(legacy42 ? "v42" : "v51") + (binary ? "bin" : "asc") + ".vtk");
      vtkNew<vtkPolyDataWriter> writer;
      writer->SetInputData(original);
      if (legacy42)
        writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
      if (binary)
        writer->SetFileTypeToBinary();
      writer->SetFileName(path.c_str());
      ASSERT_EQ(writer->Write(), 1);

      std::string                        reason;
      const vtkSmartPointer<vtkPolyData> read = ReadLegacyPolyDataFile(path, &reason);
      ASSERT_NE(read, nullptr) << path << ": " << reason;
      vtkNew<vtkPolyDataReader> reference;
      reference->SetFileName(path.c_str());
      reference->Update();
      vtkPolyData * expected = reference->GetOutput();
      ASSERT_EQ(read->GetNumberOfPoints(), 7) << path;
      for (vtkIdType p = 0; p < 7; ++p)
        for (int a = 0; a < 3; ++a)
          EXPECT_EQ(read->GetPoint(p)[a], expected->GetPoint(p)[a]) << path;
      ExpectSameCells(read->GetVerts(), expected->GetVerts());
      ExpectSameCells(read->GetLines(), expected->GetLines());
      ExpectSameCells(read->GetPolys(), expected->GetPolys());
      ExpectSameCells(read->GetStrips(), expected->GetStrips());
      EXPECT_EQ(read->GetPolys()->GetNumberOfCells(), 2) << path;
      EXPECT_NE(read->GetPointData()->GetNormals(), nullptr) << path;
    }
}

TEST(LegacyPolyDataInput, RefusesDamagedFilesWithAReason)
{
  struct Case
  {
    std::string text;
    std::string reason;
  };
  const std::string binaryHeader = "# vtk DataFile Version 4.2\nmesh\nBINARY\nDATASET POLYDATA\n";
  const std::string binaryPoints = binaryHeader + "POINTS 3 int\n" + Int32s({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }) + "\n";
  for (const Case & test : std::vector<Case>{
         { "", "not a legacy VTK file" },
         { "solid x\nfacet\n", "not a legacy VTK file" },
         { "# vtk DataFile Version 4.2\nmesh\nTEXT\nDATASET POLYDATA\n", "the third line must be ASCII or BINARY" },
         { "# vtk DataFile Version 4.2\nmesh\nASCII\nDATASET UNSTRUCTURED_GRID\n", "not DATASET POLYDATA" },
         { Header + "POINTS 3 float\n0 0 0 1 0 0\n", "the file ends inside the points" },
         { Header + "POINTS -3 float\n", "the number of points is not a non-negative integer" },
         { Header + "POINTS 3 float3\n0 0 0 1 0 0 0 1 0\n", "unsupported type \"float3\"" },
         { Header + "POINTS 99999999999999999999 float\n", "the number of points is not a non-negative integer" },
         { Header + "POINTS 4611686018427387904 float\n", "the number of points is too large" },
         { Header + "POLYGONS 1 4\n3 0 1 2\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n", "come before the points" },
         // The cell sections that VTK 9.1's reader crashes on or overruns.
         { Triangle + "POLYGONS 2 8\n3 0 1 2\n", "does not hold 2 cells in 8 integers" },
         { Triangle + "LINES 2 6\n2 0 1\n", "does not hold 2 cells in 6 integers" },
         { Triangle + "VERTICES 2 4\n1 0\n", "does not hold 2 cells in 4 integers" },
         { Triangle + "TRIANGLE_STRIPS 1 6\n5 0 1 2\n", "does not hold 1 cells in 6 integers" },
         { Triangle + "POLYGONS 1 4\n9999999 0 1 2\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 4\n-5 0 1 2\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 4\n3 0 1 x\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 4\n3 0 1 2.0\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 5\n3 0 1 2 7\n", "does not hold 1 cells in 5 integers" },
         { Triangle + "POLYGONS 1 4\n3 0 1 7\n", "a cell of polygons names point 7 of 3" },
         { Triangle + "POLYGONS 1 4\n3 0 -1 2\n", "a cell of polygons names point -1 of 3" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n1 3\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "offsets do not run from 0 to 3" },
         { Offsets("POLYGONS 3 3\nOFFSETS vtktypeint64\n0 3 2\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "offsets do not run from 0 to 3" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 2\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "offsets do not run from 0 to 3" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\n"), "the polygons section has no connectivity array" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1\n"),
           "the file ends inside the polygons connectivity" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 3\n"),
           "names point 3 of 3" },
         { Offsets("POLYGONS 2 3\nOFFSETS float\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "unsupported type \"float\"" },
         { binaryHeader + "POINTS 3 float\n" + std::string(20, '\0'), "the file ends inside the points" },
         { binaryPoints + "POLYGONS 1 4\n" + Int32s({ 3, 0, 1 }), "does not hold 1 cells in 4 integers" },
         { binaryPoints + "POLYGONS 1 4\n" + Int32s({ 3, 0, 1, 3 }), "names point 3 of 3" },
         { Triangle + "POLYGONS 1 4\n3 0 1 2\nCELLS 1 4\n", "unknown section \"cells\"" },
         { Header + "FIELD f 1\nx 2 2 double\n0 0\n", "the file ends inside the field array values" },
         // Beyond the structure: the reader's own warning refuses short point data.
         { Triangle + "POLYGONS 1 4\n3 0 1 2\nPOINT_DATA 3\nNORMALS n float\n1 2\n", "the reader reported an error" },
       })
  {
    const std::string path = fixtures::WriteFile(TemporaryPath("damaged.vtk"), test.text);
    std::string       reason;
    testing::internal::CaptureStderr();
    const vtkSmartPointer<vtkPolyData> read = ReadLegacyPolyDataFile(path, &reason);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, nullptr) << test.text;
    EXPECT_NE(reason.find(test.reason), std::string::npos) << test.text << "\nreason: " << reason;
  }
}

TEST(LegacyPolyDataInput, AcceptsWhatTheCheckNeedsNotUnderstandInAnyCase)
{
  // Keywords in any case, a metadata block, blank lines, CRLF line ends, no
  // cells at all, and whatever follows the point data left to the reader.
  const std::string text = "# vtk DataFile Version 3.0\r\nmesh\r\nascii\r\ndataset polydata\r\n"
                           "points 3 double\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\nMETADATA\r\nINFORMATION 0\r\n\r\n"
                           "polygons 1 4\r\n3 2 1 0\r\n\r\nPOINT_DATA 3\r\nSCALARS s float 1\r\n"
                           "LOOKUP_TABLE default\r\n1 2 3\r\n";
  const std::string path = fixtures::WriteFile(TemporaryPath("cases.vtk"), text);
  std::string       reason;
  EXPECT_TRUE(CheckLegacyPolyDataText(text, reason)) << reason;
  const vtkSmartPointer<vtkPolyData> read = ReadLegacyPolyDataFile(path, &reason);
  ASSERT_NE(read, nullptr) << reason;
  EXPECT_EQ(read->GetNumberOfPoints(), 3);
  EXPECT_EQ(read->GetNumberOfPolys(), 1);

  EXPECT_TRUE(CheckLegacyPolyDataText(Triangle, reason)) << reason;
  EXPECT_EQ(ReadLegacyPolyDataFile(TemporaryPath("absent.vtk"), &reason), nullptr);
  EXPECT_EQ(reason, "cannot open the file");
}
