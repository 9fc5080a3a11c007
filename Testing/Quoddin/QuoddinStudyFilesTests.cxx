// The shape list file (header rules, body, refusals) and the particle
// optimiser's parameter file, byte for byte.
#include "OutputFile.h"
#include "QuoddinStudyFiles.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes the text to a temporary file named after the case and returns that file's path, which
// Parse and the refusal loop pass straight to parseParameterFile; each case uses its own name so
// no two cases share a file.
std::string
WriteShapeList(const std::string & name, const std::string & text)
{
  return fixtures::WriteFile(fixtures::TemporaryPath("QuoddinStudyFiles", name), text);
}

// Fails the current test and prints the parser's reason if the file is refused, but still returns
// whatever the parser left in the study, so the caller's field checks run either way.
ShapeList
Parse(const std::string & name, const std::string & text)
{
  ShapeList   study;
  std::string reason;
  EXPECT_TRUE(parseParameterFile(WriteShapeList(name, text), study, &reason)) << reason;
  return study;
}

// The body is read word by word, not line by line: b.curv sits alone on the next line after a
// tab-separated pair, yet it still becomes the second shape's second attribute; each shape takes
// one mesh name followed by NUMBER_OF_ATTRIBUTES attribute names.
TEST(ShapeListFile, TypicalFile)
{
  const ShapeList study = Parse("typical.txt",
                                "NUMBER_OF_SHAPES = 2\n"
                                "NUMBER_OF_ATTRIBUTES = 2\n"
                                "TEMPLATE_INDEX = 1\n"
                                "WEIGHTS = 0.5 2\n"
                                "a.vtk a_thick.txt a.curv\n"
                                "b.vtk\tb_thick.txt\n  b.curv\n");
  EXPECT_EQ(study.numberOfShapes, 2);
  EXPECT_EQ(study.numberOfAttributes, 2);
  EXPECT_EQ(study.templateIndex, 1);
  EXPECT_EQ(study.weights, (std::vector<double>{ 0.5, 2 }));
  EXPECT_EQ(study.subjectNames, (std::vector<std::string>{ "a.vtk", "b.vtk" }));
  EXPECT_EQ(study.attributeNames,
            (std::vector<std::vector<std::string>>{ { "a_thick.txt", "a.curv" }, { "b_thick.txt", "b.curv" } }));
}

TEST(ShapeListFile, HeaderRules)
{
  // Comments are skipped by the keyword search and do not count as header
  // lines; a keyword is found anywhere in its line; the header lines come in
  // any order; WEIGHTS with or without blanks around '='; single precision.
  const ShapeList study = Parse("rules.txt",
                                "# NUMBER_OF_SHAPES = 9\n"
                                "WEIGHTS=0.1\n"
                                "X_NUMBER_OF_SHAPES = 1\n"
                                "# a comment between header lines\n"
                                "TEMPLATE_INDEX=-3\n"
                                "NUMBER_OF_ATTRIBUTES =1\n"
                                "mesh.vtk values.txt\n");
  // The count of 1 comes from X_NUMBER_OF_SHAPES because a keyword matches anywhere in its line,
  // while the commented 9 is skipped.
  EXPECT_EQ(study.numberOfShapes, 1);
  EXPECT_EQ(study.templateIndex, -3);
  // WEIGHTS=0.1 is read as a float and widened, and float 0.1 is not double 0.1, so the expected
  // value must go through the same cast.
  EXPECT_EQ(study.weights, (std::vector<double>{ static_cast<double>(0.1f) }));
  EXPECT_EQ(study.subjectNames, (std::vector<std::string>{ "mesh.vtk" }));

  // Fewer weights than attributes leave the rest 0; more are ignored.
  EXPECT_EQ(
    Parse("fewweights.txt", "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=3\nTEMPLATE_INDEX=0\nWEIGHTS= 2\nm a b c\n")
      .weights,
    (std::vector<double>{ 2, 0, 0 }));
  // Three weights for one attribute keep only the first.
  EXPECT_EQ(
    Parse("manyweights.txt", "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=1\nTEMPLATE_INDEX=0\nWEIGHTS=2 3 4\nm a\n")
      .weights,
    (std::vector<double>{ 2 }));
}

TEST(ShapeListFile, BodyStartsAfterTheFourthHeaderLine)
{
  // A blank line before the last keyword line counts as a header line, so
  // the body begins with the WEIGHTS line's own words... which then name the
  // first mesh.
  const ShapeList study = Parse("blank.txt",
                                "NUMBER_OF_SHAPES=2\n"
                                "NUMBER_OF_ATTRIBUTES=0\n"
                                "\n"
                                "TEMPLATE_INDEX=0\n"
                                "WEIGHTS=\n"
                                "a.vtk\n");
  EXPECT_EQ(study.subjectNames, (std::vector<std::string>{ "WEIGHTS=", "a.vtk" }));

  // No attributes: no attribute names are read.
  const ShapeList noAttributes =
    Parse("noattributes.txt", "NUMBER_OF_SHAPES=2\nNUMBER_OF_ATTRIBUTES=0\nTEMPLATE_INDEX=0\nWEIGHTS=\na.vtk b.vtk\n");
  EXPECT_EQ(noAttributes.subjectNames, (std::vector<std::string>{ "a.vtk", "b.vtk" }));
  // Each shape still gets an empty attribute list, so attributeNames has one entry per shape, and
  // WEIGHTS= with zero attributes leaves weights empty.
  EXPECT_EQ(noAttributes.attributeNames, (std::vector<std::vector<std::string>>{ {}, {} }));
  EXPECT_TRUE(noAttributes.weights.empty());
}

TEST(ShapeListFile, LinesOfAnyLength)
{
  // A 5000-character comment, 2000 blanks after WEIGHTS= and a 3009-character mesh name check that
  // no line is cut short and that the trailing blanks add no body words.
  const std::string longName = std::string(3000, 'd') + "/mesh.vtk";
  const ShapeList   study =
    Parse("long.txt",
          "#" + std::string(5000, 'c') + "\n" +
            "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=0\nTEMPLATE_INDEX=0\nWEIGHTS=" + std::string(2000, ' ') + "\n" +
            longName + "\n");
  EXPECT_EQ(study.subjectNames, (std::vector<std::string>{ longName }));
}

TEST(ShapeListFile, Refusals)
{
  // Completes a valid header and body for one shape with one attribute, so each case below changes
  // only its first two lines.
  const std::string rest = "TEMPLATE_INDEX=0\nWEIGHTS=1\nm a\n";
  // In manyshapes, 2000000000 shapes each need a mesh and one attribute name, 4000000000 names, a
  // count that does not fit a 32-bit int; in short, two shapes are declared but the body names
  // only one pair.
  const struct
  {
    const char * name;
    std::string  text;
    const char * reason;
  } cases[] = {
    { "noequals.txt", "NUMBER_OF_SHAPES 1\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "the NUMBER_OF_SHAPES line has no '='" },
    { "nokeyword.txt", "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=1\nTEMPLATE_INDEX=0\nm a\n", "no WEIGHTS line" },
    { "commented.txt", "#NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "no NUMBER_OF_SHAPES line" },
    { "notinteger.txt", "NUMBER_OF_SHAPES=two\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "is not an integer" },
    { "fraction.txt", "NUMBER_OF_SHAPES=1.5\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "is not an integer" },
    { "huge.txt", "NUMBER_OF_SHAPES=99999999999\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "out of range" },
    { "negative.txt", "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=-1\n" + rest, "negative counts" },
    { "short.txt", "NUMBER_OF_SHAPES=2\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "names 2 mesh and attribute files" },
    { "manyshapes.txt", "NUMBER_OF_SHAPES=2000000000\nNUMBER_OF_ATTRIBUTES=1\n" + rest, "need 4000000000" },
  };
  // Each case must be refused, and its reason must contain the case's fragment; matching a
  // fragment lets the full message also carry details such as the offending value.
  for (const auto & c : cases)
  {
    ShapeList   study;
    std::string reason;
    EXPECT_FALSE(parseParameterFile(WriteShapeList(c.name, c.text), study, &reason)) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
  ShapeList   study;
  std::string reason;
  // A file that does not exist gives exactly this reason, compared whole, unlike the fragments
  // above.
  EXPECT_FALSE(parseParameterFile(fixtures::TemporaryPath("QuoddinStudyFiles", "missing.txt"), study, &reason));
  EXPECT_EQ(reason, "cannot open the file");
}

TEST(ParticleParameterFile, Text)
{
  // attribute_files runs subject by subject, then attribute by attribute, and attribute_scales
  // holds one 1 per attribute; every list in parentheses ends with a blank before its closing
  // parenthesis.
  EXPECT_EQ(ParticleParameterText("out", 2, 2),
            "(inputs \"out/subject_000_DistanceMap.mha\" \"out/subject_001_DistanceMap.mha\" )\n"
            "(outputs \"/dev/null\")\n"
            "(attributes_per_domain 2)\n"
            "(attribute_files \"out/subject_000_Attribute_00.mha\" \"out/subject_000_Attribute_01.mha\" "
            "\"out/subject_001_Attribute_00.mha\" \"out/subject_001_Attribute_01.mha\" )\n"
            "(attribute_scales 1 1 )\n"
            "(antialias_iterations 40)\n"
            "(blur_sigma 1.7)\n"
            "(fastmarching_isovalue 0.0)\n");
  // No attributes: six lines. No shapes: the inputs line holds no name.
  EXPECT_EQ(ParticleParameterText("d", 0, 0),
            "(inputs )\n"
            "(outputs \"/dev/null\")\n"
            "(attributes_per_domain 0)\n"
            "(antialias_iterations 40)\n"
            "(blur_sigma 1.7)\n"
            "(fastmarching_isovalue 0.0)\n");
  // The subject index is padded to three digits and the attribute index to two, as a minimum width
  // only: 1000 and 123 are printed in full.
  EXPECT_EQ(DistanceMapFileName("out", 7), "out/subject_007_DistanceMap.mha");
  EXPECT_EQ(AttributeVolumeFileName("out", 7, 2), "out/subject_007_Attribute_02.mha");
  EXPECT_EQ(BinaryVolumeFileName("out", 1000), "out/subject_1000_Binary.mha");
  EXPECT_EQ(AttributeVolumeFileName("out", 1000, 123), "out/subject_1000_Attribute_123.mha");
}

TEST(ParticleParameterFile, WritesOrRefuses)
{
  const std::string directory = fixtures::MakeTemporaryDirectory("QuoddinParticleParameters");
  // A 10000-byte placeholder already occupies the target, so it shows whether anything reaches
  // that path before Commit.
  fixtures::WriteFile(directory + "/particle.params", std::string(10000, 'x'));
  std::string reason;
  {
    // Written, but put in place only by the caller.
    suite::OutputFile output(ParticleParameterFileName(directory));
    ASSERT_TRUE(MakeParticleParameterFile(directory, 1, 0, output, &reason)) << reason;
    // Before Commit the placeholder is unchanged, so MakeParticleParameterFile writes only through
    // output.
    EXPECT_EQ(fixtures::ReadFile(directory + "/particle.params"), std::string(10000, 'x'));
    ASSERT_TRUE(output.Commit(&reason)) << reason;
  }
  // Once Commit has run, the file holds exactly the generated text for one shape and no
  // attributes.
  EXPECT_EQ(fixtures::ReadFile(directory + "/particle.params"), ParticleParameterText(directory, 1, 0));

  suite::OutputFile missing(ParticleParameterFileName(directory + "/missing"));
  // The target directory does not exist, so creation is refused.
  EXPECT_FALSE(MakeParticleParameterFile(directory + "/missing", 1, 0, missing, &reason));
  EXPECT_NE(reason.find("cannot create"), std::string::npos) << reason;
  // Names in the file are written between double quotes, so a directory name containing one is
  // refused rather than written.
  suite::OutputFile quoted(ParticleParameterFileName(directory + "/a\"b"));
  EXPECT_FALSE(MakeParticleParameterFile(directory + "/a\"b", 1, 0, quoted, &reason));
  EXPECT_NE(reason.find("double quote"), std::string::npos) << reason;
}
} // namespace
