// Rindavo's own command-line parser: options registered by name with a fixed
// number of parameters, synonyms that report under another option's name, and
// one pass over the arguments into a result that the program then queries.
#ifndef CommandLineArgumentParser_h
#define CommandLineArgumentParser_h

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** What one parse found: for every option given, under its common name, the
 * texts of its parameters in command-line order. */
class CommandLineArgumentParseResult
{
public:
  /** True when the result holds the common name `option`. */
  bool
  IsOptionPresent(const char * option) const;

  /** Parameter `number` (from 0) of `option`. The option must be present and
   * `number` below its parameter count; anything else is a programming error
   * that stops the program, in every build. The text lives as long as the
   * result. */
  const char *
  GetOptionParameter(const char * option, std::uint32_t number);

  // Used by the parser.
  void
  Clear();
  void
  AddOption(const std::string & option, int nParms);
  void
  AddParameter(const std::string & option, const char * parameter);

private:
  std::map<std::string, std::vector<std::string>> m_OptionMap;
};

class CommandLineArgumentParser
{
public:
  struct OptionType
  {
    std::string   CommonName;
    std::uint32_t NumberOfParameters;
  };

  /** Registers `name` with `nParameters` parameters; a second registration
   * replaces the first. */
  void
  AddOption(const char * name, int nParameters);

  /** Registers `synonim` for the registered option `option` (a programming
   * error otherwise): it reports under the common name `option` and takes
   * `option`'s parameter count. */
  void
  AddSynonim(const char * option, const char * synonim);

  /** Clears outResult and reads argv[1..argc-1]. Every registered option takes
   * the arguments that follow it as its parameters, whatever they look like.
   * An argument that is not a registered option ends the parse: successfully
   * when failOnUnknownTrailingParameters is false, else with the message
   * "Unrecognized command line option '<arg>'" on standard error and false.
   * An option followed by too few arguments gives "Too few parameters to
   * command line option '<arg>'" and false. */
  bool
  TryParseCommandLine(int                              argc,
                      const char * const *             argv,
                      CommandLineArgumentParseResult & outResult,
                      bool                             failOnUnknownTrailingParameters);

private:
  std::map<std::string, OptionType> m_OptionMap;
};

#endif
