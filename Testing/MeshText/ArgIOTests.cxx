// Option scanning by substring over the whole argument list.
#include "argio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// argv as main receives it: program name first, a null entry last.
struct Arguments
{
  explicit Arguments(std::vector<std::string> words)
    : m_Words(std::move(words))
  {
    for (std::string & w : m_Words)
    {
      // Since C++17, data() on a non-const string gives a writable char*, the type argv needs; the
      // strings are already in m_Words, so the pointers aim at the member copies.
      m_Pointers.push_back(w.data());
    }
    // The trailing null mirrors main's argv, so a scan can stop at the first null entry.
    m_Pointers.push_back(nullptr);
  }
  char **
  argv()
  {
    return m_Pointers.data();
  }

private:
  std::vector<std::string> m_Words;
  // One pointer per word plus the final null; neither vector changes after construction, so argv()
  // stays valid for the object's lifetime.
  std::vector<char *>      m_Pointers;
};

std::string
Value(char ** argv, const char * key, const char * defval)
{
  // The returned buffer is released with delete[] through unique_ptr<char[]>.
  std::unique_ptr<char[]> value(ipGetStringArgument(argv, key, defval));
  // A null result becomes "<null>", so a missing option and a returned default can both be checked
  // with one EXPECT_EQ.
  return value ? std::string(value.get()) : std::string("<null>");
}

} // namespace

TEST(ArgIO, FindsOptionsAndValuesBySubstring)
{
  // "--saveCorrImage" contains "--saveCorrIm", so the scan matches it first and returns
  // "corr.nii", not "second.nii".
  Arguments args({ "Lurrel", "in.nii", "mesh.vtk", "bad.txt", "out.nii", "--saveCorrImage", "corr.nii",
                   "--saveCorrIm", "second.nii", "--neighborhood" });
  EXPECT_EQ(ipExistsArgument(args.argv(), "--saveCorrIm"), 1);
  EXPECT_EQ(Value(args.argv(), "--saveCorrIm", nullptr), "corr.nii") << "first occurrence decides";
  EXPECT_EQ(ipExistsArgument(args.argv(), "--neighborhood"), 1);
  EXPECT_EQ(ipExistsArgument(args.argv(), "--noConnEnforcement"), 0);
  EXPECT_EQ(ipExistsArgument(args.argv(), "Lurrel"), 0) << "the program name is never looked at";
  EXPECT_EQ(ipExistsArgument(args.argv(), "--SAVECORRIM"), 0) << "case counts";
  EXPECT_EQ(Value(args.argv(), "-meanVertex", nullptr), "<null>");
  EXPECT_EQ(Value(args.argv(), "-meanVertex", "default.txt"), "default.txt");

  Arguments valueIsOption({ "Lurrel", "--saveCorrIm", "--neighborhood" });
  // The word after the match is taken as the value even when it is itself an option.
  EXPECT_EQ(Value(valueIsOption.argv(), "--saveCorrIm", nullptr), "--neighborhood");
  EXPECT_EQ(ipExistsArgument(valueIsOption.argv(), "--neighborhood"), 1);

  Arguments helpForms({ "Dotwell", "case--help.nii" });
  // "case--help.nii" contains both "--help" and "-help" as substrings.
  EXPECT_EQ(ipExistsArgument(helpForms.argv(), "--help"), 1) << "a file name counts";
  EXPECT_EQ(ipExistsArgument(helpForms.argv(), "-help"), 1);

  Arguments nameOnly({ "Dotwell" });
  EXPECT_EQ(ipExistsArgument(nameOnly.argv(), "-help"), 0);
  EXPECT_EQ(Value(nameOnly.argv(), "-help", nullptr), "<null>");
}

TEST(ArgIODeathTest, EndsWithStatus255NamingTheArgumentAsTyped)
{
  Arguments args({ "Lurrel", "in.nii", "--saveCorrImage" });
  // The pattern is anchored with ^ and $, so stderr holds exactly this one line, naming the
  // matched word rather than the key.
  EXPECT_EXIT(ipGetStringArgument(args.argv(), "--saveCorrIm", nullptr),
              testing::ExitedWithCode(255),
              "^Error: ipGetArgument: argument value of option \"--saveCorrImage\" is missing!\n$");

  // The % sequences must appear literally in the message.
  Arguments format({ "Dotwell", "-meanVertex%s%n%x" });
  EXPECT_EXIT(ipGetStringArgument(format.argv(), "-meanVertex", "x"),
              testing::ExitedWithCode(255),
              "option \"-meanVertex%s%n%x\" is missing");
}

TEST(ArgIO, TryFormReportsAMissingValueAndReturns)
{
  Arguments last({ "Lurrel", "in.nii", "--saveCorrImage" });
  bool      missing = false;
  // Capture starts before the call so that the try form's message is collected.
  testing::internal::CaptureStderr();
  // Unlike the plain form, this one does not exit; it sets missing and returns null.
  std::unique_ptr<char[]> value(ipTryGetStringArgument(last.argv(), "--saveCorrIm", "x", &missing));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: ipGetArgument: argument value of option \"--saveCorrImage\" is missing!\n");
  EXPECT_TRUE(missing);
  EXPECT_EQ(value, nullptr);

  Arguments given({ "Lurrel", "--saveCorrIm", "corr.nii", "--saveCorrIm" });
  value.reset(ipTryGetStringArgument(given.argv(), "--saveCorrIm", nullptr, &missing));
  EXPECT_FALSE(missing) << "the first occurrence decides";
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value.get(), "corr.nii");

  // An absent key is not a missing value: the flag is cleared and the default is returned.
  value.reset(ipTryGetStringArgument(given.argv(), "--neighborhood", "default", &missing));
  EXPECT_FALSE(missing);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value.get(), "default");
}
