// The parts of the shared command line that can be checked in-process: the
// list splitting helpers, the alias rewriting, the description reading and
// the failures that return a status instead of ending the process.
#include "ModuleCommandLine.h"
#include "ModuleDescriptionReader.h"
#include "ModuleFlagAliases.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Words = std::vector<std::string>;

// Parses `arguments` (the program name first) with a description; only for
// command lines that do not make the parser end the process.
int
ParseInProcess(ModuleCommandLine & commandLine, std::vector<std::string> arguments)
{
  // The pointers refer to the by-value copy arguments, which lives until Parse returns. The
  // trailing nullptr follows main's argv convention and is left out of argc.
  std::vector<char *> argv;
  for (std::string & argument : arguments)
  {
    argv.push_back(&argument[0]);
  }
  argv.push_back(nullptr);
  return commandLine.Parse(static_cast<int>(arguments.size()), argv.data());
}

std::string
Description(const std::string & parameters)
{
  // Wraps the given parameter elements in a minimal executable root with a description and a
  // parameters element.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<executable>\n<description>Test</description>\n"
         "<parameters>\n" +
         parameters + "</parameters>\n</executable>\n";
}
} // namespace

TEST(ModuleCommandLineSplit, SplitStringGivesTheRunsBetweenSeparators)
{
  struct Case
  {
    std::string text;
    std::string separators;
    Words       words;
  };
  const Case cases[] = {
    { "a b", " ", { "a", "b" } }, // last word without a separator after it
    { "  a  b  ", " ", { "a", "b" } },
    { ",;a,,;b;", ",;", { "a", "b" } },
    { "word", " ", { "word" } },
    { "", " ", {} },
    { "   ", " ", {} },
    { "a b", "", { "a b" } },
  };
  for (const Case & c : cases)
  {
    // splitString skips runs of separators, so it never yields an empty word. With no separators,
    // the whole text is one word.
    Words words;
    splitString(c.text, c.separators, words);
    EXPECT_EQ(words, c.words) << '"' << c.text << "\" by \"" << c.separators << '"';
  }

  // Words are appended to the vector, not written over it.
  Words words{ "kept" };
  splitString("x y", " ", words);
  EXPECT_EQ(words, (Words{ "kept", "x", "y" }));
}

TEST(ModuleCommandLineSplit, SplitFilenamesKeepsCommasInsideQuotes)
{
  struct Case
  {
    std::string text;
    Words       words;
  };
  // Quotes are removed only around a word that contains a comma. A quote with no closing partner
  // doesn't group anything, and empty fields between commas are dropped.
  const Case cases[] = {
    { "a.nrrd,b.nrrd", { "a.nrrd", "b.nrrd" } },
    { ",,a,,,b,", { "a", "b" } },
    { "\"x,y.vtk\",z.vtk", { "x,y.vtk", "z.vtk" } },
    { "z.vtk,\"x,y,w.vtk\"", { "z.vtk", "x,y,w.vtk" } },
    { "\"a,b\",\"c,d\"", { "a,b", "c,d" } },
    { "\"x.vtk\",y.vtk", { "\"x.vtk\"", "y.vtk" } }, // no comma inside: quotes stay
    { "\"x,y", { "\"x", "y" } },                     // no closing quote
    { "", {} },
    { ",,,", {} },
  };
  for (const Case & c : cases)
  {
    Words words;
    splitFilenames(c.text, words);
    EXPECT_EQ(words, c.words) << c.text;
  }

  Words words{ "kept" };
  splitFilenames("a,b", words);
  EXPECT_EQ(words, (Words{ "kept", "a", "b" }));
}

TEST(ModuleCommandLineAliases, EmptyMapsLeaveEveryArgumentUnchanged)
{
  const char * const argv[] = { "tool", "-h", "--", "-", "-5", "-abc", "--long", "value", "" };
  // argc counts all nine entries, including the empty string, with no terminator.
  const int          argc = sizeof(argv) / sizeof(argv[0]);
  std::ostringstream out;
  const Words        rewritten = RewriteFlagAliases(argc, argv, ModuleFlagAliases(), out);
  // With empty maps, "--", "-", a negative number and an empty argument all pass through
  // unchanged, and nothing is printed.
  EXPECT_EQ(rewritten, Words(argv, argv + argc));
  EXPECT_EQ(out.str(), "");
}

TEST(ModuleCommandLineAliases, AliasesAreReplacedAndDeprecatedOnesReported)
{
  ModuleFlagAliases aliases;
  aliases.flagAliasMap["a"] = "b";
  aliases.deprecatedFlagAliasMap["o"] = "n";
  aliases.longFlagAliasMap["colour"] = "color";
  aliases.deprecatedLongFlagAliasMap["old"] = "new";

  struct Case
  {
    std::string argument;
    std::string rewritten;
    std::string printed;
  };
  // Short maps apply to each letter of a grouped flag, so "-aox" becomes "-bnx" with one notice
  // for 'o'. Long maps need an exact match, so "--older" stays. Words without a leading dash are
  // never rewritten. Each notice ends with a space before the newline.
  const Case cases[] = {
    { "-a", "-b", "" },
    { "-o", "-n", "Flag \"-o\" is deprecated. Please use flag \"-n\" instead. \n" },
    { "-x", "-x", "" },
    { "--colour", "--color", "" },
    { "--old", "--new", "Long flag \"--old\" is deprecated. Please use long flag \"--new\" instead. \n" },
    { "--older", "--older", "" },
    { "-aox", "-bnx", "Flag \"-o\" is deprecated. Please use flag \"-n\" instead. \n" },
    { "a", "a", "" },
    { "old", "old", "" },
  };
  for (const Case & c : cases)
  {
    const char * const argv[] = { "tool", c.argument.c_str() };
    std::ostringstream out;
    const Words        rewritten = RewriteFlagAliases(2, argv, aliases, out);
    EXPECT_EQ(rewritten, (Words{ "tool", c.rewritten })) << c.argument;
    EXPECT_EQ(out.str(), c.printed) << c.argument;
  }
}

TEST(ModuleCommandLineDescription, TextsAreTrimmedAndLineBreaksFolded)
{
  // Leading and trailing whitespace goes, and each line break, '\r\n' included, becomes a single
  // space. Whitespace alone becomes empty.
  EXPECT_EQ(CleanDescriptionText("\n  First line\nsecond line\r\nthird.  \n"), "First line second line third.");
  EXPECT_EQ(CleanDescriptionText(" \t\n "), "");

  ModuleDescription description;
  std::string       error;
  // Texts are trimmed, and a missing element such as acknowledgements stays empty. An executable
  // with no parameters element gives no parameters.
  ASSERT_TRUE(ReadModuleDescription("<executable><description>\n  Tool\ntext\n</description>"
                                    "<version> 1.0 </version><contributor>A. Author</contributor>"
                                    "</executable>",
                                    description,
                                    error))
    << error;
  EXPECT_EQ(description.description, "Tool text");
  EXPECT_EQ(description.version, "1.0");
  EXPECT_EQ(description.contributor, "A. Author");
  EXPECT_EQ(description.acknowledgements, "");
  EXPECT_TRUE(description.parameters.empty());
}

TEST(ModuleCommandLineDescription, LastOccurrenceOfAChildCounts)
{
  ModuleDescription description;
  std::string       error;
  // Repeated children overwrite earlier ones. Leading dashes on "--two" are dropped, and the empty
  // default leaves the integer at 0.
  ASSERT_TRUE(ReadModuleDescription(Description("<integer><name>first</name><longflag>one</longflag>"
                                                "<default>4</default><name>second</name>"
                                                "<longflag>--two</longflag><default></default>"
                                                "<description>old</description><description>new</description>"
                                                "</integer>")
                                      .c_str(),
                                    description,
                                    error))
    << error;
  ASSERT_EQ(description.parameters.size(), 1u);
  const ModuleParameter & parameter = description.parameters[0];
  EXPECT_EQ(parameter.identifier, "second");
  EXPECT_EQ(parameter.longFlag, "two");
  EXPECT_EQ(parameter.defaultText, ""); // an empty default counts as absent
  EXPECT_EQ(parameter.integerValue, 0);
  EXPECT_EQ(parameter.description, "new");
}

TEST(ModuleCommandLineDescription, UnusableDescriptionsReturnStatusOne)
{
  // Each XML fails when the parser is built, before any argument is looked at. The cases cover a
  // non-integer default and a boolean given an index.
  const std::string cases[] = {
    "<executable><parameters>",                                   // not well-formed
    "<tool></tool>",                                              // wrong root
    Description("<string><name>s</name><longflag>s</longflag></string>"), // unknown kind
    Description("<integer><longflag>n</longflag><default>ten</default></integer>"),
    Description("<boolean><name>b</name><index>0</index></boolean>"), // a positional switch
    Description("<file><name>f</name></file>"),                          // neither flag nor index
  };
  for (const std::string & xml : cases)
  {
    ModuleCommandLine commandLine(xml.c_str());
    // Both streams are captured around Parse only, to show these failures return status 1 instead
    // of ending the process, and print only to standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int         status = ParseInProcess(commandLine, { "tool" });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << xml;
    EXPECT_EQ(out, "") << xml;
    EXPECT_EQ(err.rfind("tool: cannot build the command line, the module description is invalid: ", 0), 0u)
      << xml << "\n" << err;
  }
}

TEST(ModuleCommandLineDescription, ArgumentRegistrationErrorIsReportedWithStatusOne)
{
  // "dup" and "--dup" name the same flag once dashes are dropped, so registering the second
  // parameter fails.
  const std::string xml = Description("<integer><name>a</name><longflag>dup</longflag></integer>"
                                      "<integer><name>b</name><longflag>--dup</longflag></integer>");
  ModuleCommandLine commandLine(xml.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int         status = ParseInProcess(commandLine, { "tool", "--dup", "1" });
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "error: Argument with same flag/name already exists! for arg Argument: --dup <int>\n");
}

TEST(ModuleCommandLineDescription, GettersCheckNameAndType)
{
  const std::string xml = Description("<integer><name>count</name><longflag>count</longflag><default>2</default>"
                                      "</integer><double><name>scale</name><longflag>scale</longflag></double>"
                                      "<image><name>input</name><index>0</index><description>in</description>"
                                      "</image>");
  ModuleCommandLine commandLine(xml.c_str());
  // --count is not given, so its described default of 2 applies. The image parameter at index 0
  // takes "in.nrrd".
  ASSERT_EQ(ParseInProcess(commandLine, { "tool", "--scale", "1.5", "in.nrrd" }), ModuleCommandLine::Continue);
  EXPECT_EQ(commandLine.GetInteger("count"), 2);
  EXPECT_EQ(commandLine.GetDouble("scale"), 1.5);
  EXPECT_EQ(commandLine.GetString("input"), "in.nrrd");
  EXPECT_FALSE(commandLine.GetEchoSwitch());
  // Without --processinformationaddress, the address text is "0" and the pointer is null.
  EXPECT_EQ(commandLine.GetProcessInformationAddressString(), "0");
  EXPECT_EQ(commandLine.GetProcessInformation(), nullptr);
  // A getter throws std::logic_error when its type doesn't match the parameter (float for a
  // double, string for an integer) or the name is unknown.
  EXPECT_THROW(commandLine.GetFloat("scale"), std::logic_error);
  EXPECT_THROW(commandLine.GetString("count"), std::logic_error);
  EXPECT_THROW(commandLine.GetInteger("missing"), std::logic_error);
}
