/*
 * Implements the option registry and the single pass that fills a parse result. AddOption and
 * AddSynonim map every accepted spelling to a common name and a parameter count.
 * TryParseCommandLine looks each argument up in that map, records the common name in the result
 * and copies the arguments that follow as its parameters. The result is keyed by common name, so
 * when an option and its synonym are both given, the later one's parameters replace the earlier
 * one's. AddSynonim copies the count at the time it is called, so register each synonym after its
 * option's final AddOption.
 */
#include "CommandLineArgumentParser.h"

#include <cstdlib>
#include <iostream>
#include <utility>

// The contract checks guard against programming errors, not user input; they
// stay on in release builds, where assert would vanish.
#define RINDAVO_REQUIRE(condition)                                                                                     \
  do                                                                                                                   \
  {                                                                                                                    \
    if (!(condition))                                                                                                  \
    {                                                                                                                  \
      std::cerr << __FILE__ << ":" << __LINE__ << ": " << __func__ << ": Assertion `" #condition "' failed."           \
                << std::endl;                                                                                          \
      std::abort();                                                                                                    \
    }                                                                                                                  \
  } while (false)

bool
CommandLineArgumentParseResult::IsOptionPresent(const char * option) const
{
  return m_OptionMap.find(option) != m_OptionMap.end();
}

const char *
CommandLineArgumentParseResult::GetOptionParameter(const char * option, std::uint32_t number)
{
  using std::string;
  // Presence is checked first, so the operator[] in the count check never inserts an empty entry
  // for an absent option.
  RINDAVO_REQUIRE(IsOptionPresent(option));
  RINDAVO_REQUIRE(number < m_OptionMap[string(option)].size());
  // The pointer points into the stored string. Clear, or a new AddOption for the same name,
  // destroys that string.
  return m_OptionMap[string(option)][number].c_str();
}

void
CommandLineArgumentParseResult::Clear()
{
  m_OptionMap.clear();
}

void
CommandLineArgumentParseResult::AddOption(const std::string & option, int nParms)
{
  std::vector<std::string> parameters;
  // A negative count reserves nothing, instead of converting to a huge size_t.
  parameters.reserve(nParms > 0 ? static_cast<std::size_t>(nParms) : 0);
  // Assigning rather than appending means a repeated option keeps only its last parameters: "-varI
  // 1 -varI 2" leaves {"2"}.
  m_OptionMap[option] = std::move(parameters);
}

void
CommandLineArgumentParseResult::AddParameter(const std::string & option, const char * parameter)
{
  m_OptionMap[option].emplace_back(parameter);
}

void
CommandLineArgumentParser::AddOption(const char * name, int nParameters)
{
  m_OptionMap[name] = OptionType{ name, static_cast<std::uint32_t>(nParameters) };
}

void
CommandLineArgumentParser::AddSynonim(const char * option, const char * synonim)
{
  const std::string strOption(option);
  RINDAVO_REQUIRE(m_OptionMap.find(strOption) != m_OptionMap.end());
  // The synonym reports under `option`'s spelling and keeps the count `option` has now. A later
  // AddOption for `option` does not reach the synonym.
  m_OptionMap[synonim] = OptionType{ strOption, m_OptionMap[strOption].NumberOfParameters };
}

bool
CommandLineArgumentParser::TryParseCommandLine(int                              argc,
                                               const char * const *             argv,
                                               CommandLineArgumentParseResult & outResult,
                                               bool                             failOnUnknownTrailingParameters)
{
  // Options read before a failure stay in the result.
  outResult.Clear();
  for (int i = 1; i < argc;)
  {
    const auto found = m_OptionMap.find(argv[i]);
    if (found == m_OptionMap.end())
    {
      if (!failOnUnknownTrailingParameters)
      {
        // The unknown argument and everything after it are left unread, and what was parsed up to
        // that point counts as the result.
        return true;
      }
      std::cerr << "Unrecognized command line option '" << argv[i] << "'" << std::endl;
      return false;
    }
    const std::uint32_t n = found->second.NumberOfParameters;
    // The sum is taken in 64 bits so it cannot wrap. For example, argc 3 with "-i a" at i=1 and
    // n=2 gives 1+2=3 >= 3, so it is too few, because argv[3] would be needed.
    if (static_cast<std::uint64_t>(i) + n >= static_cast<std::uint64_t>(argc))
    {
      std::cerr << "Too few parameters to command line option '" << argv[i] << "'" << std::endl;
      return false;
    }
    const std::string & commonName = found->second.CommonName;
    outResult.AddOption(commonName, static_cast<int>(n));
    for (std::uint32_t j = 1; j <= n; ++j)
    {
      // The check above keeps i+j below argc for every j up to n.
      outResult.AddParameter(commonName, argv[i + j]);
    }
    // This moves past the option and its parameters: "-i a b -saveSmooth" at i=1 continues at i=4.
    i += static_cast<int>(n) + 1;
  }
  return true;
}
