// Legacy VTK polydata files read through VTK's reader after a structure check:
// every layout VTK writes reads as VTK reads it; damaged files, among them
// those that crash VTK's own reader, are refused with a reason.
#include "LegacyPolyDataInput.h"

#include "RunProgram.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataWriter.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Every file this suite writes goes through here into the fixture group "IOCommonLegacyPolyData";
// names repeat across cases (form.vtk, damaged.vtk, layout.vtk), so each case's write replaces the
// file of the case before it.
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("IOCommonLegacyPolyData", name);
}

// Points, and cells of every kind: vertices, lines, a triangle and a
// quadrilateral, a strip; field data and normals. The cell arrays keep 32-bit
// offsets and ids when asked (VTK's writer then names them "int").
vtkSmartPointer<vtkPolyData>
MakeEveryKindOfCell(bool storage32 = false)
{
  auto              polyData = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  // Seven points with distinct coordinates; point 2, for example, is (0.5·2, −1.25·2+3, 0.001·4) =
  // (1, 0.5, 0.004), so a reader that mixed up axes or points would fail the exact comparison in
  // ExpectReadAs.
  for (int p = 0; p < 7; ++p)
    points->InsertNextPoint(0.5 * p, -1.25 * p + 3, 1e-3 * p * p);
  polyData->SetPoints(points);
  // Builds one cell array from lists of point ids; 32-bit storage is switched on while the array
  // is still empty, before any cell is inserted.
  const auto cells = [storage32](std::vector<std::vector<vtkIdType>> list)
  {
    vtkNew<vtkCellArray> array;
    if (storage32)
      array->Use32BitStorage();
    for (const auto & cell : list)
      array->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
    return vtkSmartPointer<vtkCellArray>(array);
  };
  // Two vertex cells (one of a single point, one of two), one three-point line, a triangle and a
  // quadrilateral, and one six-point strip: six cells in all, which is why the cell data below
  // holds six tuples.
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
  // The name holds a blank, so the writer's METADATA block has to carry a component name with a
  // blank in it.
  normals->SetComponentName(0, "n x");
  // Asking for component −1 computes the range of the tuples' L2 norms, which VTK keeps in the
  // array's information (the L2_NORM_RANGE entry the layout test also spells out).
  normals->GetRange(-1); // written as array information
  polyData->GetPointData()->SetNormals(normals);
  vtkNew<vtkDoubleArray> thickness;
  thickness->SetName("cortical thickness");
  for (int p = 0; p < 7; ++p)
    thickness->InsertNextValue(0.25 * p);
  polyData->GetPointData()->SetScalars(thickness);
  vtkNew<vtkFloatArray> coordinates;
  coordinates->SetName("uv");
  coordinates->SetNumberOfComponents(2);
  for (int p = 0; p < 7; ++p)
    coordinates->InsertNextTuple2(p, 1);
  polyData->GetPointData()->SetTCoords(coordinates);
  // The point data ends up with four arrays (normals, thickness, texture coordinates, global ids);
  // ExpectReadAs compares that count with the reference rather than fixing it.
  vtkNew<vtkIdTypeArray> ids;
  ids->SetName("ids");
  for (int p = 0; p < 7; ++p)
    ids->InsertNextValue(p);
  polyData->GetPointData()->SetGlobalIds(ids);
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("colours");
  colours->SetNumberOfComponents(3);
  vtkNew<vtkFloatArray> tensors;
  tensors->SetName("tensors");
  tensors->SetNumberOfComponents(9);
  // One colour and one tensor per cell: 2 vertices + 1 line + 2 polygons + 1 strip = 6.
  for (int c = 0; c < 6; ++c)
  {
    colours->InsertNextTuple3(c, 2 * c, 255);
    // Only the last tensor component varies with the cell, so each cell's tuple differs.
    const double t[9] = { 1, 2, 3, 4, 5, 6, 7, 8, double(c) };
    tensors->InsertNextTuple(t);
  }
  polyData->GetCellData()->SetScalars(colours);
  polyData->GetCellData()->SetTensors(tensors);
  return polyData;
}

// Compares two cell arrays cell by cell and id by id in order, so a reader that reordered cells or
// a cell's points would fail; an ASSERT here ends only this helper, not the calling test.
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

// A 4.2 ASCII header, and a triangle's three points after it, are the stems of most damaged and
// layout cases below.
const std::string Header = "# vtk DataFile Version 4.2\nmesh\nASCII\nDATASET POLYDATA\n";
const std::string Triangle = Header + "POINTS 3 float\n0 0 0 1 0 0 0 1 0\n";

// A 5.1 file with the same three points, since only that version's cell sections carry OFFSETS and
// CONNECTIVITY lines; the caller supplies the cell sections.
std::string
Offsets(const std::string & cells)
{
  return "# vtk DataFile Version 5.1\nmesh\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n" + cells;
}

// Base64 decoding: each character adds six bits, and a byte is taken as soon as eight are pending;
// the first character outside the alphabet, such as the '=' padding, ends the decoding. For
// "QQ==", 'Q' is 16 (6 bits pending), the second 'Q' gives bits 1040 and 12 pending, so the byte
// (1040 >> 4) & 0xff = 65, "A", is taken and '=' stops. Bits above those pending fall off the
// unsigned value without harm, since at most 13 are ever needed.
std::string
Decode64(const std::string & text)
{
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string       bytes;
  unsigned          bits = 0;
  int               count = 0;
  for (char c : text)
  {
    const auto value = alphabet.find(c);
    if (value == std::string::npos)
      break;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8)
    {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return bytes;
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

// Every line feed of a text preceded by a carriage return.
std::string
WithWindowsLineEnds(const std::string & text)
{
  // Every line feed gets a carriage return before it, so "a\nb\n" becomes "a\r\nb\r\n"; the
  // checker refuses a binary header in this form but must read text files so.
  std::string converted;
  for (const char c : text)
  {
    if (c == '\n')
      converted += '\r';
    converted += c;
  }
  return converted;
}

// A text with each of its lines (without the line feed) changed by `change`,
// which is told whether the line is the first.
std::string
WithEachLine(const std::string & text, const std::function<void(std::string & line, bool first)> & change)
{
  // Splits at each line feed; the last piece gets its line feed back only if it had one, and a
  // final line feed adds no empty line, so "a\n\nb" comes back as "a\n\nb" with the middle empty
  // line passed to `change` as "".
  std::string converted;
  std::size_t start = 0;
  while (start < text.size())
  {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string       line = text.substr(start, end - start);
    change(line, start == 0);
    converted += line + (end < text.size() ? "\n" : "");
    start = end + 1;
  }
  return converted;
}

// The blanks between the values of a text file's lines of numbers as tabs
// (the blank after a line's last value stays).
std::string
WithTabsBetweenValues(const std::string & text)
{
  // Only lines that start with a digit or a minus sign count as lines of values, and a blank at a
  // line's very end is left alone; "0 0.5 1 " becomes "0\t0.5\t1 ".
  return WithEachLine(text,
                      [](std::string & line, bool)
                      {
                        if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-'))
                          std::replace(line.begin(), line.end() - (line.back() == ' ' ? 1 : 0), ' ', '\t');
                      });
}

// Two blanks after the last word of every line but the empty ones (which end
// METADATA blocks), as an editor may leave them.
std::string
WithBlanksAtLineEnds(const std::string & text)
{
  // A line feed directly after another line feed (an empty line) gets no blanks; the damaged-file
  // test refuses a METADATA block that holds a line of two blanks.
  std::string converted;
  for (std::size_t at = 0; at < text.size(); ++at)
  {
    if (text[at] == '\n' && at > 0 && text[at - 1] != '\n')
      converted += "  ";
    converted += text[at];
  }
  return converted;
}

// The blanks between the words of keyword lines (lines that begin with a
// capital, but the entries of METADATA blocks, which VTK's reader takes as
// written) as tabs, and the version after a tab.
std::string
WithTabsBetweenWords(const std::string & text)
{
  // The first line begins with "#", not a capital, so only its last blank becomes a tab: "…
  // Version 4.2" becomes "… Version\t4.2".
  return WithEachLine(text,
                      [](std::string & line, bool first)
                      {
                        if (!line.empty() && std::isupper(static_cast<unsigned char>(line[0])) &&
                            line.rfind("NAME ", 0) != 0)
                          std::replace(line.begin(), line.end(), ' ', '\t');
                        if (first)
                          line.replace(line.rfind(' '), 1, "\t");
                      });
}

// The offset type "int" renamed "vtktypeint32", as newer writers name it.
std::string
WithInt32TypeName(std::string text)
{
  // Looks for each name only as a whole line, between line feeds, and goes on searching after the
  // text it has just put in, so each replaced line is not looked at again.
  for (const std::string name : { "OFFSETS", "CONNECTIVITY" })
  {
    const std::string from = "\n" + name + " int\n";
    const std::string to = "\n" + name + " vtktypeint32\n";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// `text` read through the check gives what VTK's reader made of `expected`.
void
ExpectReadAs(const std::string & text, vtkPolyData * expected)
{
  // Reads the text through the check and compares it with the reference mesh; points are compared
  // for exact equality, with no tolerance, and the fixed counts (7 points, 2 polygons, 2 cell
  // arrays, 1 field array) fit only the mesh from MakeEveryKindOfCell.
  const std::string                  path = fixtures::WriteFile(TemporaryPath("form.vtk"), text);
  std::string                        reason;
  const vtkSmartPointer<vtkPolyData> read = ReadLegacyPolyDataFile(path, &reason);
  ASSERT_NE(read, nullptr) << reason;
  ASSERT_EQ(read->GetNumberOfPoints(), 7);
  for (vtkIdType p = 0; p < 7; ++p)
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(read->GetPoint(p)[a], expected->GetPoint(p)[a]);
  ExpectSameCells(read->GetVerts(), expected->GetVerts());
  ExpectSameCells(read->GetLines(), expected->GetLines());
  ExpectSameCells(read->GetPolys(), expected->GetPolys());
  ExpectSameCells(read->GetStrips(), expected->GetStrips());
  EXPECT_EQ(read->GetPolys()->GetNumberOfCells(), 2);
  EXPECT_NE(read->GetPointData()->GetNormals(), nullptr);
  EXPECT_EQ(read->GetPointData()->GetNumberOfArrays(), expected->GetPointData()->GetNumberOfArrays());
  EXPECT_EQ(read->GetCellData()->GetNumberOfArrays(), 2);
  EXPECT_EQ(read->GetFieldData()->GetNumberOfArrays(), 1);
}

// Each file VTK writes is read as VTK reads it; so is the same file with
// Windows line ends, tabs between its values, tabs between the words of its
// keyword lines or blanks at the end of its lines (text files), and with the
// 32-bit offsets named "vtktypeint32" (5.1 files).
TEST(LegacyPolyDataInput, ReadsEveryLayoutVTKWritesAsVTKReadsIt)
{
  // 2 × 2 × 2 × 2 = 16 written files; the 8 text files add four altered forms each and the 4 files
  // with 32-bit storage in the newer layout add one more, so 52 forms are read.
  for (const bool storage32 : { false, true })
    for (const bool legacy42 : { true, false })
      for (const bool binary : { false, true })
        for (const bool metadata : { true, false })
        {
          const vtkSmartPointer<vtkPolyData> original = MakeEveryKindOfCell(storage32);
          const std::string path = TemporaryPath(std::string(legacy42 ? "v42" : "v51") + (binary ? "bin" : "asc") +
                                                 (metadata ? "meta" : "") + (storage32 ? "32" : "") + ".vtk");
          vtkNew<vtkPolyDataWriter> writer;
          writer->SetInputData(original);
          // Without this call the writer uses its default version, which the OFFSETS check below
          // shows is the layout with offsets.
          if (legacy42)
            writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
          if (binary)
            writer->SetFileTypeToBinary();
          // With metadata off the file has no METADATA blocks, so readers are tried both with and
          // without them.
          writer->SetWriteArrayMetaData(metadata);
          writer->SetFileName(path.c_str());
          ASSERT_EQ(writer->Write(), 1);
          const std::string written = fixtures::ReadFile(path);
          // The writer must name the offsets "int" exactly for 32-bit storage outside 4.2; if it
          // did not, WithInt32TypeName would change nothing and that form would test nothing new.
          ASSERT_EQ(written.find("\nOFFSETS int\n") != std::string::npos, storage32 && !legacy42) << path;
          // The expected mesh is what VTK's own reader makes of the written file, so the test
          // checks agreement with VTK rather than a round trip to `original`.
          vtkNew<vtkPolyDataReader> reference;
          reference->SetFileName(path.c_str());
          reference->Update();

          std::vector<std::pair<std::string, std::string>> forms = { { "as written", written } };
          if (!binary)
          {
            forms.push_back({ "with Windows line ends", WithWindowsLineEnds(written) });
            forms.push_back({ "with tabs between values", WithTabsBetweenValues(written) });
            forms.push_back({ "with tabs between words", WithTabsBetweenWords(written) });
            forms.push_back({ "with blanks at line ends", WithBlanksAtLineEnds(written) });
          }
          if (!legacy42 && storage32)
            forms.push_back({ "with the offset type vtktypeint32", WithInt32TypeName(written) });
          for (const auto & form : forms)
          {
            SCOPED_TRACE(path + " " + form.first);
            // Only the first form may equal the written text; each altered form must really
            // differ, or a transformation that changed nothing would pass unnoticed.
            ASSERT_EQ(form.second == written, &form == &forms.front());
            ExpectReadAs(form.second, reference->GetOutput());
          }
        }
}

TEST(LegacyPolyDataInput, RefusesDamagedFilesWithAReason)
{
  struct Case
  {
    std::string text;
    std::string reason;
  };
  // Binary points are written here as "int" so that Int32s can give their bytes; the line feed
  // after them ends the binary values as the checker requires.
  const std::string binaryHeader = "# vtk DataFile Version 4.2\nmesh\nBINARY\nDATASET POLYDATA\n";
  const std::string binaryPoints = binaryHeader + "POINTS 3 int\n" + Int32s({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }) + "\n";
  // What VTK's reader crashed on, looped or allocated gigabytes for, or read
  // otherwise than its writer wrote it, each found by fuzzing the reader.
  const std::string fuzzedCrash = Decode64(
    "IyB2dGsgRGF0YUZpbGUgVmVyc2lvbgoKQklOQVJZCkRBVEFTRVQgUE9MWURBVEEKUE9JTlRTIDUgZmxvYXQKAAB0YWRhdCMgdgoyCgokDf8Gv21ldGFk"
    "YXRhDQoyCgAKZmllbGS6AwAAMgoAAApmaWVsZLr/CiQN/wa/bWV0YWRhdGEKAApmaWVsZLo=");
  const std::string longName(256, 'a');
  // The bits of a float NaN, big-endian, placed as the third coordinate of a binary point.
  const std::string nan = Int32s({ 0x7fc00000 });
  // Each reason is matched as a substring of the one the checker gives, so a case lists only its
  // telling part.
  for (const Case & test : std::vector<Case>{
         { "", "not a legacy VTK file" },
         { "solid x\nfacet\n", "not a legacy VTK file" },
         { fuzzedCrash, "not a legacy VTK file" },
         { "# vtk DataFile Version 4.2\r\nmesh\r\nBINARY\r\nDATASET POLYDATA\r\n", "Windows (CRLF) line ends" },
         { "# vtk DataFile Version 5.0\nmesh\nASCII\nDATASET POLYDATA\n", "the file version \"5.0\" is not one" },
         { "# vtk DataFile Version 4.2\nmesh\nTEXT\nDATASET POLYDATA\n", "must be ASCII or BINARY, not \"TEXT\"" },
         { "# vtk DataFile Version 4.2\nmesh\nASCII\nDATASET UNSTRUCTURED_GRID\n",
           "the file is not legacy VTK polydata (DATASET UNSTRUCTURED_GRID)" },
         { "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"0.1\">\n",
           "the file is not legacy VTK polydata (XML VTK content)" },
         { Header, "the file has no POINTS section" },
         { Header + "points 3 float\n0 0 0 1 0 0 0 1 0\n", "unknown section \"points\"" },
         { Header + "POINTS 3 float\n0 0 0 1 0 0\n", "the file ends inside the points" },
         { Header + "POINTS -3 float\n", "the number of points \"-3\" is not a non-negative integer" },
         { Header + "POINTS 3 float3\n0 0 0 1 0 0 0 1 0\n", "the points have the type \"float3\"" },
         { Header + "POINTS 99999999999999999999 float\n", "is not a non-negative integer" },
         { Header + "POINTS 4611686018427387904 float\n", "the number of points is too large" },
         { Header + "POINTS 1 float\n0 nan 0\n", "the points hold \"nan\", not a float value" },
         { Header + "POINTS 1 float\n0 1e39 0\n", "the points hold \"1e39\", not a float value" },
         { Header + "POINTS 1 float\n0 0x10 0\n", "the points hold \"0x10\"" },
         { Header + "POINTS 1 float\n0 0 0 POLYGONS 0 0\n", "a line holds more values than its section announces" },
         { Triangle + "POINTS 1 float\n0 0 0\n", "the file has two POINTS sections" },
         { Header + "POLYGONS 1 4\n3 0 1 2\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n", "come before the points" },
         // The cell sections that VTK 9.1's reader crashes on or overruns.
         { Triangle + "POLYGONS 2 8\n3 0 1 2\n", "does not hold 2 cells in 8 integers" },
         { Triangle + "LINES 2 6\n2 0 1\n", "does not hold 2 cells in 6 integers" },
         { Triangle + "VERTICES 2 4\n1 0\n", "does not hold 2 cells in 4 integers" },
         { Triangle + "TRIANGLE_STRIPS 1 6\n5 0 1 2\n", "does not hold 1 cells in 6 integers" },
         { Triangle + "TRIANGLE_STRIPS 2 7\n3 0 1 2\n2 0 1\n", "triangle strip 1 of 2 has 2 points; a strip needs at least 3" },
         { Offsets("TRIANGLE_STRIPS 3 5\nOFFSETS vtktypeint64\n0 3 5\nCONNECTIVITY vtktypeint64\n0 1 2 0 1\n"),
           "triangle strip 1 of 2 has 2 points" },
         { Triangle + "POLYGONS 1 4\n9999999 0 1 2\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 4\n-5 0 1 2\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 4\n3 0 1 x\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 4\n3 0 1 2.0\n", "does not hold 1 cells in 4 integers" },
         { Triangle + "POLYGONS 1 5\n3 0 1 2 7\n", "does not hold 1 cells in 5 integers" },
         { Triangle + "POLYGONS 1 4\n3 0 1 7\n", "a cell of polygons names point 7 of 3" },
         { Triangle + "POLYGONS 1 4\n3 0 -1 2\n", "a cell of polygons names point -1 of 3" },
         { Triangle + "POLYGONS 1 4\n3 0 1 2\nPOLYGONS 1 4\n3 0 1 2\n", "the file has two POLYGONS sections" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n1 3\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "offsets do not run from 0 to 3" },
         { Offsets("POLYGONS 3 3\nOFFSETS vtktypeint64\n0 3 2\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "offsets do not run from 0 to 3" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 2\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "offsets do not run from 0 to 3" },
         { Offsets("POLYGONS 0 0\nOFFSETS vtktypeint64\nCONNECTIVITY vtktypeint64\n"), "has no offsets" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\n"), "no \"CONNECTIVITY vtktypeint64\" line" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1\n"),
           "the file ends inside the polygons connectivity" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 3\n"),
           "names point 3 of 3" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint16\n0 3\nCONNECTIVITY vtktypeint16\n0 1 2\n"),
           "no \"OFFSETS <type>\" line where VTK writes it, of the type vtktypeint64, int or vtktypeint32" },
         { Offsets("POLYGONS 2 3\nOFFSETS vtktypeint32\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n"),
           "no \"CONNECTIVITY int\" line (the type of its offsets)" },
         { Offsets("POLYGONS 2 3\nOFFSETS int\n0 3\nCONNECTIVITY int\n0 1 2147483648\n"),
           "the file ends inside the polygons connectivity" },
         { binaryHeader + "POINTS 3 float\n" + std::string(20, '\0'), "the file ends inside the points" },
         { binaryHeader + "POINTS 1 float\n" + Int32s({ 0, 0 }) + nan + "\n", "not a finite number" },
         { binaryHeader + "POINTS 1 float\n" + Int32s({ 0, 0, 0 }) + "METADATA\n\n",
           "binary values do not end with a line end" },
         { binaryPoints + "POLYGONS 1 4\n" + Int32s({ 3, 0, 1 }), "does not hold 1 cells in 4 integers" },
         { binaryPoints + "POLYGONS 1 4\n" + Int32s({ 3, 0, 1, 3 }), "names point 3 of 3" },
         { Triangle + "POLYGONS 1 4\n3 0 1 2\nCELLS 1 4\n", "unknown section \"CELLS\"" },
         // Field data: VTK's reader crashes on a type it does not know and on
         // a name longer than its buffer.
         { Header + "FIELD f 1\nx 2 2 double\n0 0\n", "the file ends inside the field array values" },
         { Header + "FIELD f 1\nx 1 1 vtktypeint32\n0\n", "the type \"vtktypeint32\"" },
         { Header + "FIELD f 1\nx 1 1 string\nword\n", "the type \"string\"" },
         { Header + "FIELD f 1\n" + longName + " 1 1 int\n0\n", "is not in the layout VTK writes" },
         { Header + "FIELD f 1\nx 1 1 unsigned_char\n300\n", "the field array values hold \"300\"" },
         { Header + "FIELD f 1\nx%zz 1 1 int\n0\n", "the array name \"x%zz\" is not a name" },
         // Metadata blocks that VTK's reader reads on into the next section.
         { Triangle + "METADATA\nINFORMATION 0\nPOLYGONS 1 4\n3 0 1 2\n", "where an empty line must end it" },
         { Triangle + "METADATA\nCOMPONENT_NAMES\nx\n\nPOLYGONS 1 4\n3 0 1 2\n",
           "the component name \"POLYGONS 1 4\" is not a name" },
         { Triangle + "METADATA\nINFORMATION 1\nNAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA 1000000000 0 1\n\n",
           "is not \"DATA 2 <minimum> <maximum>\"" },
         { Triangle + "METADATA\nINFORMATION 1\nNAME UNITS LOCATION vtkDataArray\nDATA mm\n\n",
           "is not one this reader takes" },
         { Triangle + "  METADATA\nINFORMATION 0\n\n", "unknown section \"METADATA\"" },
         { Triangle + "METADATA  \nINFORMATION 0\n  \nPOLYGONS 1 4\n3 0 1 2\n", "a METADATA block holds \"  \"" },
         { Header + "POINTS 3 float\n0 0 0 1 0 0 0 1 0\t\nMETADATA\nINFORMATION 0\n\n", "hides the METADATA block" },
         { Triangle + "\n\t\nMETADATA\nINFORMATION 0\n\n", "hides the METADATA block" },
         // Point and cell data.
         { Triangle + "POINT_DATA 5\nSCALARS s float\nLOOKUP_TABLE default\n1 2 3 4 5\n",
           "POINT_DATA announces 5 points where the file has 3" },
         { Triangle + "POINT_DATA 3\nSCALARS s float 1000000000\nLOOKUP_TABLE default\n1 2 3\n",
           "is not an integer from 1 to 65536" },
         { Triangle + "POINT_DATA 3\nSCALARS s float 2\nLOOKUP_TABLE default\n1 2 3\n",
           "the file ends inside the point scalars" },
         { Triangle + "POINT_DATA 3\nSCALARS s float\n1 2 3\n", "LOOKUP_TABLE" },
         { Triangle + "POINT_DATA 3\nNORMALS n float\n1 2\n", "the file ends inside the point normals" },
         { Triangle + "POINT_DATA 3\nTEXTURE_COORDINATES t 4 float\n1 2 3 4 5 6 7 8 9 10 11 12\n",
           "dimension \"4\", not 1, 2 or 3" },
         { Triangle + "POINT_DATA 3\nCOLOR_SCALARS c 1\n0 0.5 2\n", "not a number from 0 to 1" },
         { Triangle + "POINT_DATA 3\nFIELD f 1\nx 1 2 int\n1 2\n", "has 2 tuples, not 3" },
         { Triangle + "POINT_DATA 3\nSCALARS s float\nLOOKUP_TABLE default\n1 2 3\nPOLYGONS 1 4\n3 0 1 2\n",
           "unknown point data section \"POLYGONS\"" },
         { Triangle + "CELL_DATA 0\nEDGE_FLAGS e int\n", "unknown cell data section \"EDGE_FLAGS\"" },
       })
  {
    // Every case writes the same file, replacing the case before it.
    const std::string path = fixtures::WriteFile(TemporaryPath("damaged.vtk"), test.text);
    std::string       reason;
    // Whatever is printed to standard error while a file is refused is captured and thrown away,
    // so the run's output stays readable.
    testing::internal::CaptureStderr();
    const vtkSmartPointer<vtkPolyData> read = ReadLegacyPolyDataFile(path, &reason);
    testing::internal::GetCapturedStderr();
    // A refused file must give no mesh at all, not a partial one.
    EXPECT_EQ(read, nullptr) << test.text;
    EXPECT_NE(reason.find(test.reason), std::string::npos) << test.text << "\nreason: " << reason;
  }
}

TEST(LegacyPolyDataInput, ReadsTheSuitesTextAndTheWritersEmptyLinesAndEmptyMeshes)
{
  // The suite's own mesh text writer's layout, an empty line after full lines
  // of values and before METADATA, empty lines and lines of blanks and tabs
  // between sections and before METADATA (as VTK's reader passes over them),
  // a mesh without points, a last line without its line end.
  for (const std::string & text : {
         // The first text ends its values with a blank and an empty line; the last has no line end
         // at all, and the "POINTS 0" mesh has no cells.
         Triangle + "POLYGONS 1 4\n3 2 1 0 \n\n",
         Triangle + "\n \t\n\t\nPOLYGONS 1 4\n3 2 1 0\n \n",
         Triangle + "\n  \n\nMETADATA\nINFORMATION 0\n\nPOLYGONS 1 4\n3 2 1 0\n",
         Triangle + "\nMETADATA\nINFORMATION 1\nNAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA 2 0 1 \n\n"
                    "POLYGONS 1 4\n3 2 1 0\nPOINT_DATA 3\nSCALARS s float\nLOOKUP_TABLE default\n1 2 3\n\n"
                    "METADATA\nCOMPONENT_NAMES\ns%20x\n\n",
         Header + "POINTS 0 float\n",
         Triangle + "POLYGONS 1 4\n3 2 1 0",
       })
  {
    // The text is checked both directly and through the file, and both paths must accept it.
    const std::string path = fixtures::WriteFile(TemporaryPath("layout.vtk"), text);
    std::string       reason;
    EXPECT_TRUE(CheckLegacyPolyDataText(text, reason)) << text << "\n" << reason;
    const vtkSmartPointer<vtkPolyData> read = ReadLegacyPolyDataFile(path, &reason);
    ASSERT_NE(read, nullptr) << text << "\n" << reason;
    // Every text here but the empty mesh holds exactly one polygon.
    EXPECT_EQ(read->GetNumberOfPolys(), read->GetNumberOfPoints() == 0 ? 0 : 1) << text;
  }

  // No case writes "absent.vtk", and a file that cannot be opened must give exactly this reason,
  // not just contain it.
  std::string reason;
  EXPECT_EQ(ReadLegacyPolyDataFile(TemporaryPath("absent.vtk"), &reason), nullptr);
  EXPECT_EQ(reason, "cannot open the file");
}
