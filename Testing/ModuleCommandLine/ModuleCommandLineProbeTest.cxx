// Runs ModuleCommandLineProbe as a user or a host application would and
// checks what the shared command line does with it.
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
// Runs the probe with PROBE_EXE as argv[0], followed by the given arguments. The result holds the
// exit status and the captured standard output and error.
fixtures::RunResult
RunProbe(const std::vector<std::string> & arguments)
{
  std::vector<std::string> argv{ PROBE_EXE };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return fixtures::RunProgram(argv);
}

std::vector<std::string>
Lines(const std::string & text)
{
  std::vector<std::string> lines;
  std::istringstream       stream(text);
  // getline drops each '\n'. A final line without a newline is still kept, and a trailing newline
  // adds no empty line.
  for (std::string line; std::getline(stream, line);)
  {
    lines.push_back(line);
  }
  return lines;
}

// The parser wraps its usage text at its own width; compare words only.
std::string
CollapseWhiteSpace(const std::string & text)
{
  std::istringstream stream(text);
  std::string        collapsed;
  for (std::string word; stream >> word;)
  {
    // Words are joined with single spaces, for example "a\n    b  c" becomes "a b c".
    collapsed += (collapsed.empty() ? "" : " ") + word;
  }
  return collapsed;
}

// The "value <name>=<value>" lines the probe prints after a successful parse.
std::vector<std::string>
ValueLines(const std::string & out)
{
  std::vector<std::string> values;
  for (const std::string & line : Lines(out))
  {
    // rfind from position 0 is a prefix test. substr(6) then drops the six characters "value ".
    if (line.rfind("value ", 0) == 0)
    {
      values.push_back(line.substr(6));
    }
  }
  return values;
}

// The value lines for a run with only the two positional arguments, in print order. Parameters
// without a default print nothing after '='. Index 14 is the address string and index 15 the
// pointer, which later tests use.
const std::vector<std::string> DefaultValues = { "keepLargest=0",
                                                 "verboseRun=0",
                                                 "labelValue=3",
                                                 "connectivity=18",
                                                 "smoothing=0.8",
                                                 "tolerance=0.001",
                                                 "iterations=0",
                                                 "meshFile=",
                                                 "outputDirectory=results",
                                                 "maskImage=",
                                                 "surface=out.vtk",
                                                 "inputVolume=in.nrrd",
                                                 "echoSwitch=0",
                                                 "xmlSwitch=0",
                                                 "processInformationAddressString=0",
                                                 "processInformation=0" };
} // namespace

// An exact --xml as the first argument prints the description file unchanged and ends with status
// 0. This still happens when bogus arguments follow, so the rest of the command line is never
// parsed.
TEST(ModuleCommandLineProbe, XmlAsFirstArgumentPrintsTheDescriptionByteForByte)
{
  const std::string description = fixtures::ReadFile(PROBE_XML);
  ASSERT_FALSE(description.empty());
  for (const std::vector<std::string> & arguments :
       { std::vector<std::string>{ "--xml" }, std::vector<std::string>{ "--xml", "--bogus", "in.nrrd" } })
  {
    const fixtures::RunResult result = RunProbe(arguments);
    EXPECT_EQ(result.status, 0) << arguments.size();
    EXPECT_EQ(result.out, description) << arguments.size();
    EXPECT_EQ(result.err, "");
  }
}

TEST(ModuleCommandLineProbe, FirstArgumentLikeXmlIsNoShortCut)
{
  for (const char * first : { "--xmlx", "--XML", "--xm" })
  {
    // Only the exact spelling is a shortcut. Near spellings are unknown options and fail with
    // status 1, printing nothing on standard output.
    const fixtures::RunResult result = RunProbe({ first, "in.nrrd", "out.vtk" });
    EXPECT_EQ(result.status, 1) << first;
    EXPECT_NE(result.err.find("PARSE ERROR"), std::string::npos) << first;
    EXPECT_EQ(result.out, "") << first;
  }
}

TEST(ModuleCommandLineProbe, XmlAfterTheFirstArgumentIsASwitch)
{
  // Here --xml only sets xmlSwitch. No description is printed, and without --echo there is no echo
  // line for it.
  const fixtures::RunResult plain = RunProbe({ "in.nrrd", "--xml", "out.vtk" });
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find("<executable>"), std::string::npos);
  EXPECT_EQ(plain.out.find("xmlSwitch: "), std::string::npos);
  EXPECT_NE(plain.out.find("value xmlSwitch=1\n"), std::string::npos);

  const fixtures::RunResult echoed = RunProbe({ "in.nrrd", "out.vtk", "--xml", "--echo" });
  EXPECT_EQ(echoed.status, 0);
  // With --echo, the switch is listed with its value among the echoed parameters.
  EXPECT_NE(echoed.out.find("\n    xmlSwitch: 1\n"), std::string::npos) << echoed.out;
}

TEST(ModuleCommandLineProbe, DefaultsAreTheInitialValues)
{
  // The two positional arguments are inputVolume and then surface, matching the values in
  // DefaultValues.
  const fixtures::RunResult result = RunProbe({ "in.nrrd", "out.vtk" });
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ValueLines(result.out), DefaultValues);
  // Comparing the total line count as well shows that nothing but the value lines was printed.
  EXPECT_EQ(Lines(result.out).size(), DefaultValues.size()) << "nothing but the values without --echo";
  EXPECT_EQ(result.err, "");
}

TEST(ModuleCommandLineProbe, EchoListsEveryParameterInDocumentOrder)
{
  // The options use their long flags, which differ from the echoed names: --label sets labelValue,
  // --mesh sets meshFile and --MaskImage sets maskImage.
  const fixtures::RunResult result = RunProbe({ "--echo",
                                                "--keepLargest",
                                                "--label",
                                                "300", // above the described maximum: not enforced
                                                "--connectivity",
                                                "6",
                                                "--smoothing",
                                                "0.25",
                                                "--tolerance",
                                                "2.5",
                                                "--iterations",
                                                "-4", // a negative value passes the alias rewriting unchanged
                                                "--mesh",
                                                "m.vtk",
                                                "--outputDirectory",
                                                "out dir",
                                                "--MaskImage",
                                                "mask.nrrd",
                                                "--processinformationaddress",
                                                "0x7ffd0010",
                                                "in.nrrd",
                                                "out.vtk" });
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> expected = { "Command Line Arguments",
                                              "    keepLargest: 1",
                                              "    verboseRun: 0",
                                              "    labelValue: 300",
                                              "    connectivity: 6",
                                              "    smoothing: 0.25",
                                              "    tolerance: 2.5",
                                              "    iterations: -4",
                                              "    meshFile: m.vtk",
                                              "    outputDirectory: out dir",
                                              "    maskImage: mask.nrrd",
                                              "    surface: out.vtk",
                                              "    inputVolume: in.nrrd",
                                              "    echoSwitch: 1",
                                              "    xmlSwitch: 0",
                                              "    processInformationAddressString: 0x7ffd0010" };
  const std::vector<std::string> lines = Lines(result.out);
  // The echo block comes first, with a header and one indented line per parameter. Only those
  // leading lines are compared, because the value lines follow them.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

  const std::vector<std::string> values = ValueLines(result.out);
  EXPECT_EQ(values.at(0), "keepLargest=1");
  EXPECT_EQ(values.at(2), "labelValue=300");
  EXPECT_EQ(values.at(4), "smoothing=0.25");
  // The address given as "0x7ffd0010" comes back as a pointer printed in hex without the prefix.
  EXPECT_EQ(values.at(15), "processInformation=7ffd0010");
}

TEST(ModuleCommandLineProbe, ProcessInformationAddressIsReadAsAPointerValue)
{
  struct Case
  {
    std::string address;
    std::string pointer;
  };
  // The address text is echoed back verbatim. An empty address gives a null pointer, printed as 0.
  for (const Case & c : { Case{ "0x1234abcd", "1234abcd" }, Case{ "0", "0" }, Case{ "", "0" } })
  {
    const fixtures::RunResult result = RunProbe({ "in.nrrd", "out.vtk", "--processinformationaddress", c.address });
    EXPECT_EQ(result.status, 0) << c.address;
    const std::vector<std::string> values = ValueLines(result.out);
    // The size is checked first, so indexing 14 and 15 is in range.
    ASSERT_EQ(values.size(), DefaultValues.size()) << c.address;
    EXPECT_EQ(values[14], "processInformationAddressString=" + c.address);
    EXPECT_EQ(values[15], "processInformation=" + c.pointer);
  }
}

TEST(ModuleCommandLineProbe, ParseFailuresEndWithStatusOneBeforeTheToolRuns)
{
  // The --maskImage spelling is refused because the help lists only --MaskImage.
  const std::vector<std::vector<std::string>> failures = {
    { "in.nrrd", "out.vtk", "--bogus" },                 // unrecognised option
    { "in.nrrd", "out.vtk", "--maskImage", "m.nrrd" },   // overridden by the later longflag
    { "in.nrrd", "out.vtk", "--label" },                 // missing value
    { "in.nrrd" },                                       // missing positional argument
    { "in.nrrd", "out.vtk", "extra.vtk" },               // one positional too many
    { "in.nrrd", "out.vtk", "--connectivity", "26" },    // outside the enumeration
    { "in.nrrd", "out.vtk", "--label", "abc" },          // not an int
    { "in.nrrd", "out.vtk", "--label", "3.5" },          // not an int either
    { "in.nrrd", "out.vtk", "--smoothing", "x" },        // not a float
    { "in.nrrd", "out.vtk", "--verbose", "--verbose" },  // switch given twice
    { "in.nrrd", "out.vtk", "--xml", "--xml" },          // standard switch given twice
  };
  for (const std::vector<std::string> & arguments : failures)
  {
    const fixtures::RunResult result = RunProbe(arguments);
    // The last argument labels failure messages. For the missing-positional case, that label is
    // "in.nrrd".
    const std::string         label = arguments.back();
    EXPECT_EQ(result.status, 1) << label;
    // Standard error must begin with the prefix, and standard output must stay empty, because the
    // probe never reaches its value lines.
    EXPECT_EQ(result.err.rfind("PARSE ERROR: ", 0), 0u) << label << ": " << result.err;
    EXPECT_EQ(result.out, "") << label;
  }
}

TEST(ModuleCommandLineProbe, HelpShowsTheHelpTextsAndTheFullDescription)
{
  const fixtures::RunResult result = RunProbe({ "--help" });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Help goes to standard output with status 0. Whitespace is collapsed so the parser's own
  // wrapping doesn't matter.
  const std::string help = CollapseWhiteSpace(result.out);
  for (const char * text : {
         "--keepLargest Keep the largest component (default: 0)", // described default true
         "--verbose Talk more (default: 0)",                      // no default at all
         "--label <int> Label to keep (default: 3)",
         "--connectivity <6|18> Connectivity model (default: 18)",
         "--smoothing <float> Smoothing weight (default: 0.8)",
         "--tolerance <double> (default: 0.001)",
         "--iterations <int> Iteration count --",
         "--mesh <std::string> File to write a mesh to. --",
         "--outputDirectory <std::string> Directory for the results (default: results)",
         "--MaskImage <std::string> Optional mask image --",
         "--echo Echo the command line arguments (default: 0)",
         "--xml Produce xml description of command line arguments (default: 0)",
         "--processinformationaddress <std::string> Address of a structure to store process information "
         "(progress, abort, etc.). (default: 0)",
         "<std::string> (required) Input volume, on two lines <std::string> (required) Output surface " // no default shown
         "Description: Prints the values it was given. Every kind of parameter is here. "
         "Author(s): Ana Núñez Acknowledgements: Laboratoire d'Essai & Café Gödel" })
  {
    EXPECT_NE(help.find(text), std::string::npos) << text << "\nin:\n" << result.out;
  }
  // Only the later long flag of the mask parameter is registered and shown.
  EXPECT_EQ(help.find("--maskImage"), std::string::npos);
  // A help text written over two lines keeps its indentation but loses its
  // line break (the word comparison above cannot tell).
  EXPECT_NE(result.out.find("Input volume,         on two lines\n"), std::string::npos) << result.out;
  // Without a description the help text is the suffix alone, blank included.
  EXPECT_NE(result.out.find("--tolerance <double>\n      (default: 0.001)\n"), std::string::npos);
}

TEST(ModuleCommandLineProbe, VersionPrintsTheDescribedVersion)
{
  const fixtures::RunResult result = RunProbe({ "--version" });
  EXPECT_EQ(result.status, 0);
  // The expected output is a blank line, the program path, two spaces, "version: " with the
  // described version, and another blank line.
  EXPECT_EQ(result.out, std::string("\n") + PROBE_EXE + "  version: 2.5.1\n\n");
  EXPECT_EQ(result.err, "");
}
