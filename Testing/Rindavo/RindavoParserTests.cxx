// Rindavo's own command-line parser: what one pass over the arguments collects
// and how it fails.
#include "CommandLineArgumentParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What one parse returns: whether it was accepted, the filled result, and everything printed on
// standard error.
struct Parse
{
  bool                           accepted = false;
  CommandLineArgumentParseResult result;
  std::string                    err;
};

// Parses "Rindavo <arguments>" with -h (0), -i (2) and -m (2) registered.
Parse
ParseArguments(std::vector<std::string> arguments, bool failOnUnknown)
{
  CommandLineArgumentParser parser;
  parser.AddOption("-i", 2);
  parser.AddOption("-h", 0);
  parser.AddOption("-m", 2);
  // The program name takes argv[0], which the parser skips.
  arguments.insert(arguments.begin(), "Rindavo");
  std::vector<const char *> argv;
  for (const std::string & argument : arguments)
  {
    // The pointers stay valid because `arguments` is not changed again while argv is in use.
    argv.push_back(argument.c_str());
  }
  Parse parse;
  // Messages go to standard error, captured here so each case can compare them exactly.
  testing::internal::CaptureStderr();
  parse.accepted = parser.TryParseCommandLine(static_cast<int>(argv.size()), argv.data(), parse.result, failOnUnknown);
  parse.err = testing::internal::GetCapturedStderr();
  return parse;
}

// Collects the first `count` parameters of an option; asking for more than the option was
// registered with stops the program, as the death test shows.
std::vector<std::string>
Parameters(CommandLineArgumentParseResult & result, const char * option, unsigned count)
{
  std::vector<std::string> parameters;
  for (unsigned p = 0; p < count; ++p)
  {
    parameters.emplace_back(result.GetOptionParameter(option, p));
  }
  return parameters;
}
} // namespace

TEST(RindavoParser, OnlyTheProgramNameGivesAnEmptyResult)
{
  Parse parse = ParseArguments({}, true);
  EXPECT_TRUE(parse.accepted);
  EXPECT_FALSE(parse.result.IsOptionPresent("-h"));
  EXPECT_FALSE(parse.result.IsOptionPresent("-i"));
  EXPECT_EQ(parse.err, "");
}

TEST(RindavoParser, ParametersAreTakenWhateverTheyLookLike)
{
  // -m takes the next two arguments whatever they look like, so "-1" and the second "-h" become
  // its parameters, not options.
  Parse parse = ParseArguments({ "-h", "-m", "-1", "-h", "-i", "a", "b" }, true);
  ASSERT_TRUE(parse.accepted) << parse.err;
  EXPECT_TRUE(parse.result.IsOptionPresent("-h"));
  EXPECT_EQ(Parameters(parse.result, "-m", 2), (std::vector<std::string>{ "-1", "-h" }));
  EXPECT_EQ(Parameters(parse.result, "-i", 2), (std::vector<std::string>{ "a", "b" }));
}

TEST(RindavoParser, AnOptionGivenTwiceKeepsItsLastParameters)
{
  // The second -i replaces the first one's parameters rather than adding to them.
  Parse parse = ParseArguments({ "-i", "a", "b", "-i", "c", "d" }, true);
  ASSERT_TRUE(parse.accepted);
  EXPECT_EQ(Parameters(parse.result, "-i", 2), (std::vector<std::string>{ "c", "d" }));
}

TEST(RindavoParser, AnUnknownArgumentEndsTheParse)
{
  // Without failing, what came before the unknown argument stands.
  Parse lenient = ParseArguments({ "-h", "extra", "-i", "a", "b" }, false);
  // Without failOnUnknown the parse stops silently at "extra": the -h before it counts, the -i
  // after it is never read, and the parse still reports success.
  EXPECT_TRUE(lenient.accepted);
  EXPECT_TRUE(lenient.result.IsOptionPresent("-h"));
  EXPECT_FALSE(lenient.result.IsOptionPresent("-i"));
  EXPECT_EQ(lenient.err, "");

  Parse strict = ParseArguments({ "-h", "extra", "-i", "a", "b" }, true);
  // With failOnUnknown the same argument gives one message and false, yet -h, parsed before it,
  // stays in the result.
  EXPECT_FALSE(strict.accepted);
  EXPECT_EQ(strict.err, "Unrecognized command line option 'extra'\n");
  EXPECT_TRUE(strict.result.IsOptionPresent("-h"));
}

TEST(RindavoParser, OptionNamesAreWholeCaseSensitiveTexts)
{
  // Only the exact registered text matches: no prefix, no case folding and no special handling of
  // dashes.
  for (const char * name : { "-ix", "-I", "-", "i", "--i" })
  {
    Parse parse = ParseArguments({ name, "a", "b" }, true);
    EXPECT_FALSE(parse.accepted) << name;
    EXPECT_EQ(parse.err, std::string("Unrecognized command line option '") + name + "'\n");
  }
}

TEST(RindavoParser, TooFewParametersNameTheOptionAsTyped)
{
  // "-i" with only one argument left fails with a message naming it; the -h parsed before it
  // stays, and -i is not recorded.
  Parse parse = ParseArguments({ "-h", "-i", "a" }, true);
  EXPECT_FALSE(parse.accepted);
  EXPECT_EQ(parse.err, "Too few parameters to command line option '-i'\n");
  EXPECT_TRUE(parse.result.IsOptionPresent("-h"));
  EXPECT_FALSE(parse.result.IsOptionPresent("-i"));
}

TEST(RindavoParser, SynonymsReportUnderTheCommonNameTheLastOneWinning)
{
  CommandLineArgumentParser parser;
  parser.AddOption("-mesh", 1);
  // The first call makes "-m" another name for "-mesh". The second groups "-M" under "-m", the
  // text passed, so the result ends up with two separate keys.
  parser.AddSynonim("-mesh", "-m");
  parser.AddSynonim("-m", "-M"); // under the text passed: "-m"
  const char *                   argv[] = { "Rindavo", "-m", "first", "-mesh", "second", "-M", "third" };
  CommandLineArgumentParseResult result;
  ASSERT_TRUE(parser.TryParseCommandLine(7, argv, result, true));
  // "-m first" and "-mesh second" both store under "-mesh", and the later one wins; "-M third"
  // stores under "-m", and nothing is kept under "-M".
  EXPECT_STREQ(result.GetOptionParameter("-mesh", 0), "second");
  EXPECT_STREQ(result.GetOptionParameter("-m", 0), "third");
  EXPECT_FALSE(result.IsOptionPresent("-M"));
}

TEST(RindavoParser, AResultIsClearedByEveryParse)
{
  CommandLineArgumentParser parser;
  parser.AddOption("-a", 0);
  parser.AddOption("-b", 0);
  CommandLineArgumentParseResult result;
  const char *                   first[] = { "Rindavo", "-a" };
  const char *                   second[] = { "Rindavo", "-b" };
  // The second parse clears the first one's -a rather than merging into the same result.
  ASSERT_TRUE(parser.TryParseCommandLine(2, first, result, true));
  ASSERT_TRUE(parser.TryParseCommandLine(2, second, result, true));
  EXPECT_FALSE(result.IsOptionPresent("-a"));
  EXPECT_TRUE(result.IsOptionPresent("-b"));
}

// The contract checks are on in every build, release included.
TEST(RindavoParserDeathTest, BrokenContractsStopTheProgramNamingTheCondition)
{
  CommandLineArgumentParser parser;
  // AddSynonim on an option never added aborts and prints the failed condition's text; the regular
  // expression escapes its parentheses.
  EXPECT_DEATH(parser.AddSynonim("-never", "-n"), "m_OptionMap.find\\(strOption\\) != m_OptionMap.end\\(\\)");

  parser.AddOption("-i", 2);
  const char *                   argv[] = { "Rindavo", "-i", "a", "b" };
  CommandLineArgumentParseResult result;
  ASSERT_TRUE(parser.TryParseCommandLine(4, argv, result, true));
  // An option absent from the result aborts the same way, and so does parameter index 2 of an
  // option with two parameters.
  EXPECT_DEATH(result.GetOptionParameter("-m", 0), "IsOptionPresent\\(option\\)");
  EXPECT_DEATH(result.GetOptionParameter("-i", 2), "number < m_OptionMap\\[string\\(option\\)\\].size\\(\\)");
}
