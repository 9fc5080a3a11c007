// The attribute text file: exact layout written, header rules and failures of
// the reader, and the vtkFloatArray class on top.
#include "AttributeTextFile.h"
#include "PellaroAttributeIO.h"
#include "TextScanner.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>


#include "RunProgram.h"

namespace
{

// Passes one folder name on every call, so one name gives one path. A test can write a file
// through WriteWithPellaro and read it back through TemporaryPath with the same name. A later
// write under a reused name replaces the earlier file.
std::string
TemporaryPath(const std::string & name)
{
  return fixtures::TemporaryPath("IOCommonAttributeText", name);
}

std::string
WriteText(const std::string & name, const std::string & text)
{
  return fixtures::WriteFile(TemporaryPath(name), text);
}

// Returns the array PellaroAttributeIO holds after ReadAttributes, whether the read succeeded or
// not. The tests take the array over and release it with Delete, since the reader object ends when
// this function returns.
vtkFloatArray *
ReadWithPellaro(const std::string & path)
{
  PellaroAttributeIO io;
  io.SetFileName(path);
  io.ReadAttributes();
  return io.GetAttributes();
}

// Returns the path without reporting whether the write worked; the tests judge the write only by
// reading the file back.
std::string
WriteWithPellaro(const std::string & name, vtkFloatArray * array)
{
  const std::string  path = TemporaryPath(name);
  PellaroAttributeIO io;
  io.SetFileName(path);
  io.SetAttributes(array);
  io.WriteAttributes();
  return path;
}

} // namespace

// Checks the exact bytes of the writer: three header lines, then one line per tuple with a blank
// after each component.
TEST(AttributeTextWriter, WritesHeaderTypeAndOneBlankAfterEachComponent)
{
  vtkNew<vtkFloatArray> vectors;
  vectors->SetNumberOfComponents(3);
  const float tuples[2][3] = { { 1, 2, 3 }, { 4, 5, 6 } };
  vectors->InsertNextTuple(tuples[0]);
  vectors->InsertNextTuple(tuples[1]);
  // The two tuples of three give "1 2 3 \n" and "4 5 6 \n", so the blank after the last component
  // stays in the line.
  EXPECT_EQ(fixtures::ReadFile(WriteWithPellaro("vector.txt", vectors)),
            "NUMBER_OF_POINTS=2\nDIMENSION=3\nTYPE=Vector\n1 2 3 \n4 5 6 \n");

  // The TYPE word follows the component count alone: 1 gives Scalar, 3 Vector and 9 Tensor, and
  // the other counts tried here, 2 and 10, give Unknown.
  const struct
  {
    int         components;
    const char *type;
  } types[] = { { 1, "Scalar" }, { 2, "Unknown" }, { 3, "Vector" }, { 9, "Tensor" }, { 10, "Unknown" } };
  // An array with no tuples is written as the header alone. It reads back with its component count
  // kept and zero tuples, and every pass rewrites "empty.txt" before reading it.
  for (const auto & t : types)
  {
    vtkNew<vtkFloatArray> empty;
    empty->SetNumberOfComponents(t.components);
    const std::string expected =
      "NUMBER_OF_POINTS=0\nDIMENSION=" + std::to_string(t.components) + "\nTYPE=" + t.type + "\n";
    EXPECT_EQ(fixtures::ReadFile(WriteWithPellaro("empty.txt", empty)), expected) << t.components;

    vtkFloatArray * back = ReadWithPellaro(TemporaryPath("empty.txt"));
    EXPECT_EQ(back->GetNumberOfComponents(), t.components);
    EXPECT_EQ(back->GetNumberOfTuples(), 0);
    back->Delete();
  }
}

// Values are written with six significant digits: 12.3456789 becomes 12.3457, 1234567 becomes
// 1.23457e+06 and 0.00001234 becomes 1.234e-05, while 2.0 and -0.5 lose their trailing zeros. This
// holds for long double, int and double arrays alike.
TEST(AttributeTextWriter, WritesSixSignificantDigitsAndLineFormsOfTheToolFiles)
{
  // The curvature file: long double values, nothing after the value.
  const long double curvatures[] = { 12.3456789L, 0.00001234L, 2.0L, 1234567.0L, -0.5L };
  const std::string curvaturePath = TemporaryPath("curvature.txt");
  // BlankBetweenComponents puts a blank only between components, so a one-component line holds the
  // value alone and a pair reads "1.5 2" with no trailing blank.
  ASSERT_TRUE(WriteAttributeTextFile(
    curvaturePath, curvatures, 5, 1, AttributeValueSeparator::BlankBetweenComponents));
  EXPECT_EQ(fixtures::ReadFile(curvaturePath),
            "NUMBER_OF_POINTS=5\nDIMENSION=1\nTYPE=Scalar\n12.3457\n1.234e-05\n2\n1.23457e+06\n-0.5\n");

  // The bad-vertex list: integer indices.
  const int         indices[] = { 7, 12, 40 };
  const std::string listPath = TemporaryPath("list_badVertices.txt");
  ASSERT_TRUE(WriteAttributeTextFile(listPath, indices, 3, 1, AttributeValueSeparator::BlankBetweenComponents));
  EXPECT_EQ(fixtures::ReadFile(listPath), "NUMBER_OF_POINTS=3\nDIMENSION=1\nTYPE=Scalar\n7\n12\n40\n");

  const double      pairs[] = { 1.5, 2, 3, 4.25 };
  const std::string pairPath = TemporaryPath("pairs.txt");
  // Two components give TYPE Unknown here too, just as in the Pellaro writer.
  ASSERT_TRUE(WriteAttributeTextFile(pairPath, pairs, 2, 2, AttributeValueSeparator::BlankBetweenComponents));
  EXPECT_EQ(fixtures::ReadFile(pairPath), "NUMBER_OF_POINTS=2\nDIMENSION=2\nTYPE=Unknown\n1.5 2\n3 4.25\n");

  std::vector<int> read;
  int              components = 0;
  // Reading the written index list back into int values gives the indices unchanged and one
  // component, so the integer reader accepts the writer's integer lines.
  ASSERT_TRUE(ReadAttributeTextFile(listPath, read, components));
  EXPECT_EQ(components, 1);
  EXPECT_EQ(read, (std::vector<int>{ 7, 12, 40 }));
}

TEST(AttributeTextWriter, ReportsAFileThatCannotBeCreatedAndLeavesNoFileWithoutAnArray)
{
  const float value = 1;
  // A path inside a folder that does not exist cannot be created, and the write reports false.
  EXPECT_FALSE(WriteAttributeTextFile(
    TemporaryPath("no-such-dir/a.txt"), &value, 1, 1, AttributeValueSeparator::BlankAfterEachComponent));

  const std::string path = TemporaryPath("never-written.txt");
  // Removed first so that a file left by an earlier run cannot satisfy the check below; with no
  // array set, WriteAttributes must create nothing.
  std::filesystem::remove(path);
  PellaroAttributeIO io;
  io.SetFileName(path);
  io.WriteAttributes();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AttributeTextRoundTrip, KeepsTheFloatRangeAndRefusesWhatIsNotFinite)
{
  const float finite[] = { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), -0.0f, 0.1f };
  vtkNew<vtkFloatArray> array;
  array->SetNumberOfComponents(2);
  // Stepping by two feeds the four values as two tuples: (denorm_min, max) and (-0.0, 0.1).
  for (std::size_t i = 0; i < 4; i += 2)
  {
    array->InsertNextTuple(finite + i);
  }
  vtkFloatArray * back = ReadWithPellaro(WriteWithPellaro("extremes.txt", array));
  ASSERT_EQ(back->GetNumberOfComponents(), 2);
  ASSERT_EQ(back->GetNumberOfTuples(), 2);
  const float * values = back->GetPointer(0);
  // Six significant digits cannot keep every value exact, so each value is checked only as far as
  // the text keeps it. The smallest denormal must stay above zero and the largest float within a
  // relative 1e-5. -0.0 compares equal to 0.0 whatever its sign, and 0.1 must hold within
  // EXPECT_FLOAT_EQ's four units in the last place.
  EXPECT_GT(values[0], 0.0f);
  EXPECT_NEAR(values[1] / std::numeric_limits<float>::max(), 1.0f, 1e-5f);
  EXPECT_EQ(values[2], 0.0f);
  EXPECT_FLOAT_EQ(values[3], 0.1f);
  back->Delete();

  // The writer writes what it is given; the reader refuses it back.
  const float special[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
  // Each pass writes 2.5 then NaN or infinity. The reason quotes the token as written ("nan" or
  // "inf") and counts from 0, so the second value is value 1, in tuple 1, because each tuple holds
  // one value. After the refusal the reader still holds an array, empty, which is released here.
  for (const float value : special)
  {
    vtkNew<vtkFloatArray> one;
    one->InsertNextValue(2.5f);
    one->InsertNextValue(value);
    const std::string  path = WriteWithPellaro("special.txt", one);
    PellaroAttributeIO io;
    io.SetFileName(path);
    std::string reason;
    EXPECT_FALSE(io.ReadAttributes(reason)) << value;
    EXPECT_EQ(reason, std::string("value 1 (tuple 1) \"") + (std::isnan(value) ? "nan" : "inf") +
                        "\" is not a finite number in single precision");
    EXPECT_EQ(io.GetAttributes()->GetNumberOfTuples(), 0);
    io.GetAttributes()->Delete();
  }
}

// The reader accepts header lines in any order and skips lines starting with '#' even when they
// hold a keyword. It allows text before a keyword and blanks after '=', and takes the values as
// one run of NUMBER_OF_POINTS times DIMENSION tokens, whatever the line breaks.
TEST(AttributeTextReader, FollowsTheHeaderRules)
{
  const struct
  {
    const char *       name;
    const char *       text;
    int                components;
    std::vector<float> values;
  } cases[] = {
    { "plain", "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n1.5 \n-2 \n", 1, { 1.5f, -2 } },
    { "no trailing blank, no final line feed", "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n1.5\n-2", 1, { 1.5f, -2 } },
    { "comments before and between header lines, one holding a count",
      "# made by hand\n#NUMBER_OF_POINTS=7\nNUMBER_OF_POINTS=1\n# dim next\nDIMENSION=3\n#\nTYPE=Vector\n1 2 3\n",
      3,
      { 1, 2, 3 } },
    { "blank after '=' and text before the keyword",
      "count NUMBER_OF_POINTS= 2\nDIMENSION=  1\nTYPE= Scalar\n4\n5\n",
      1,
      { 4, 5 } },
    { "header in another order", "DIMENSION=1\nTYPE=Scalar\nNUMBER_OF_POINTS=2\n8 9\n", 1, { 8, 9 } },
    { "five values to a line for three components",
      "NUMBER_OF_POINTS=2\nDIMENSION=3\nTYPE=Vector\n1 2 3 4 5\n6\n",
      3,
      { 1, 2, 3, 4, 5, 6 } },
    { "count of zero", "NUMBER_OF_POINTS=0\nDIMENSION=2\nTYPE=Unknown\n", 2, {} },
    { "values beyond the count are not read", "NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE=Scalar\n3\n4\nrubbish\n", 1, { 3 } },
    { "carriage returns", "NUMBER_OF_POINTS=1\r\nDIMENSION=1\r\nTYPE=Scalar\r\n2.5\r\n", 1, { 2.5f } },
    { "ten components", "NUMBER_OF_POINTS=1\nDIMENSION=10\nTYPE=Unknown\n0 1 2 3 4 5 6 7 8 9\n", 10,
      { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
  };
  // Each case replaces "accepted.txt". In "five values to a line" two tuples of three need six
  // tokens, read as 5 on one line and 1 on the next. In "values beyond the count" one tuple needs
  // one token, so "4" and "rubbish" are never parsed.
  for (const auto & c : cases)
  {
    const std::string  path = WriteText("accepted.txt", c.text);
    std::vector<float> values;
    int                components = 0;
    std::string        reason;
    EXPECT_TRUE(ReadAttributeTextFile(path, values, components, &reason)) << c.name << ": " << reason;
    EXPECT_EQ(components, c.components) << c.name;
    EXPECT_EQ(values, c.values) << c.name;
  }
}

// Every refusal must clear the output. Values start as {1, 2} and components as 7; after a failure
// the values are empty and components is 1. Through PellaroAttributeIO the same file gives a
// non-null array with one component and no tuples.
TEST(AttributeTextReader, RefusesWhatItCannotReadWithTheEmptyArray)
{
  const std::string longLine(5000, 'x');
  // Worked limits: 99999999999999999999 exceeds 2^64 and is "not an integer". 2000000000 points of
  // 10 components ask for 2e10 values from a file holding one, refused as too short. -1e39 is
  // finite as a double but beyond the float range, and 1e400 is beyond the double range, so both
  // are "not a finite number".
  const struct
  {
    const char *name;
    std::string text;
    const char *reason;
  } cases[] = {
    { "no TYPE line", "NUMBER_OF_POINTS=1\nDIMENSION=1\n5\n", "no TYPE line" },
    { "TYPE line without '='", "NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE Scalar\n5\n", "TYPE line has no '='" },
    { "no count line", "DIMENSION=1\nTYPE=Scalar\n5\n", "no NUMBER_OF_POINTS line" },
    { "count only in a comment", "#NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE=Scalar\n5\n", "no NUMBER_OF_POINTS line" },
    { "dimension zero", "NUMBER_OF_POINTS=1\nDIMENSION=0\nTYPE=Scalar\n5\n", "outside 1 to 10" },
    { "dimension eleven", "NUMBER_OF_POINTS=1\nDIMENSION=11\nTYPE=Unknown\n1 2 3 4 5 6 7 8 9 10 11\n",
      "outside 1 to 10" },
    { "dimension negative", "NUMBER_OF_POINTS=1\nDIMENSION=-3\nTYPE=Scalar\n5\n", "outside 1 to 10" },
    { "dimension not a number", "NUMBER_OF_POINTS=1\nDIMENSION=three\nTYPE=Vector\n5\n", "not an integer" },
    { "count not a number", "NUMBER_OF_POINTS=x2\nDIMENSION=1\nTYPE=Scalar\n5\n", "not an integer" },
    { "count with nothing after '='", "NUMBER_OF_POINTS=\nDIMENSION=1\nTYPE=Scalar\n5\n", "not an integer" },
    { "count beyond 64 bits", "NUMBER_OF_POINTS=99999999999999999999\nDIMENSION=1\nTYPE=Scalar\n5\n",
      "not an integer" },
    { "count the file cannot hold", "NUMBER_OF_POINTS=2000000000\nDIMENSION=10\nTYPE=Unknown\n5\n", "too short" },
    { "negative count", "NUMBER_OF_POINTS=-3\nDIMENSION=1\nTYPE=Scalar\n1\n2\n3\n", "NUMBER_OF_POINTS -3 is negative" },
    { "nan", "NUMBER_OF_POINTS=3\nDIMENSION=1\nTYPE=Scalar\n1\nnan\n3\n",
      "value 1 (tuple 1) \"nan\" is not a finite number in single precision" },
    { "minus infinity", "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n1\n-inf\n", "\"-inf\" is not a finite number" },
    { "beyond double", "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n1e400\n2\n", "\"1e400\" is not a finite number" },
    { "beyond float", "NUMBER_OF_POINTS=2\nDIMENSION=1\nTYPE=Scalar\n1\n-1e39\n", "\"-1e39\" is not a finite number" },
    { "short value part", "NUMBER_OF_POINTS=3\nDIMENSION=1\nTYPE=Scalar\n1\n2\n\n\n\n", "ends after 2 of 3" },
    { "value part far too short", "NUMBER_OF_POINTS=30\nDIMENSION=1\nTYPE=Scalar\n1\n2\n", "too short" },
    { "garbled value", "NUMBER_OF_POINTS=3\nDIMENSION=1\nTYPE=Scalar\n1\n2x\n3\n", "\"2x\" is not a number" },
    { "empty line before TYPE: the TYPE line is taken as values",
      "NUMBER_OF_POINTS=1\nDIMENSION=1\n\nTYPE=Scalar\n5\n", "\"TYPE=Scalar\" is not a number" },
    { "long line before the values", "NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE=Scalar\n" + longLine + "\n",
      "is not a number" },
    { "empty file", "", "no NUMBER_OF_POINTS line" },
  };
  // The reason is matched as a part, so each case gives only the words that identify its failure.
  for (const auto & c : cases)
  {
    const std::string  path = WriteText("refused.txt", c.text);
    std::vector<float> values{ 1, 2 };
    int                components = 7;
    std::string        reason;
    EXPECT_FALSE(ReadAttributeTextFile(path, values, components, &reason)) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    EXPECT_TRUE(values.empty()) << c.name;
    EXPECT_EQ(components, 1) << c.name;

    vtkFloatArray * array = ReadWithPellaro(path);
    ASSERT_NE(array, nullptr) << c.name;
    EXPECT_EQ(array->GetNumberOfComponents(), 1) << c.name;
    EXPECT_EQ(array->GetNumberOfTuples(), 0) << c.name;
    array->Delete();
  }

  std::vector<float> values;
  int                components = 0;
  std::string        reason;
  EXPECT_FALSE(ReadAttributeTextFile(TemporaryPath("missing.txt"), values, components, &reason));
  EXPECT_NE(reason.find("cannot be opened"), std::string::npos) << reason;
  // An empty name gives the fixture folder itself, a directory, which must be refused like a
  // missing file.
  EXPECT_FALSE(ReadAttributeTextFile(TemporaryPath(""), values, components, &reason)) << "a directory";
}

TEST(AttributeTextReader, ReadsIntegersOnlyAsIntegers)
{
  // The integer reader refuses "2.5" with a reason that gives the int range, rather than cutting
  // it to 2.
  const std::string path = WriteText("labels.txt", "NUMBER_OF_POINTS=3\nDIMENSION=1\nTYPE=Scalar\n0\n7\n2.5\n");
  std::vector<int>  labels;
  int               components = 0;
  std::string       reason;
  EXPECT_FALSE(ReadAttributeTextFile(path, labels, components, &reason));
  EXPECT_NE(reason.find("\"2.5\" is not an integer from -2147483648 to 2147483647"), std::string::npos) << reason;

  // A leading '+' is accepted on integers, and this read fills labels afresh after the failed read
  // above.
  const std::string withSigns = WriteText("signed.txt", "NUMBER_OF_POINTS=3\nDIMENSION=1\nTYPE=Scalar\n+3\n-4\n+12\n");
  EXPECT_TRUE(ReadAttributeTextFile(withSigns, labels, components, &reason)) << reason;
  EXPECT_EQ(labels, (std::vector<int>{ 3, -4, 12 }));
}

// Each token sits alone in a buffer of its own size with no NUL after it, so
// the sanitizer build sees any read past the token's last character.
TEST(TextScanner, ReadsALongDoubleTokenWithinItsBounds)
{
  // Each text is copied into a buffer of exactly its length, and only the string_view bounds the
  // parse. ParseReal accepts "inf", "-inf" and "nan"; the attribute reader refuses non-finite
  // values afterwards, as the tests above show.
  const std::pair<std::string, long double> cases[] = {
    { "1.5", 1.5L },
    { "-2.25e-3", -2.25e-3L },
    { "+7", 7.0L },
    { "inf", std::numeric_limits<long double>::infinity() },
    { "-inf", -std::numeric_limits<long double>::infinity() },
  };
  for (const auto & [text, expected] : cases)
  {
    const std::unique_ptr<char[]> token(new char[text.size()]);
    std::copy(text.begin(), text.end(), token.get());
    long double value = 0;
    ASSERT_TRUE(textscan::ParseReal(std::string_view(token.get(), text.size()), value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  // NaN never compares equal to itself, so the test checks isnan instead of using EXPECT_EQ.
  const std::unique_ptr<char[]> notANumber(new char[3]{ 'n', 'a', 'n' });
  long double                   value = 0;
  ASSERT_TRUE(textscan::ParseReal(std::string_view(notANumber.get(), 3), value));
  EXPECT_TRUE(std::isnan(value));
}

// After two reads one array is held, with the single value 3; the test takes it over and deletes
// it.
TEST(PellaroAttributeIO, ReplacesItsOwnArrayOnEveryRead)
{
  const std::string  path = WriteText("twice.txt", "NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE=Scalar\n3\n");
  PellaroAttributeIO io;
  io.SetFileName(path);
  io.ReadAttributes();
  io.ReadAttributes(); // releases the first array (the leak checker of the sanitizer build sees it)
  vtkFloatArray * array = io.GetAttributes();
  ASSERT_EQ(array->GetNumberOfTuples(), 1);
  EXPECT_EQ(array->GetValue(0), 3.0f);
  array->Delete();
}
