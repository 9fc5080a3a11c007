// The command line of a module tool, built from its XML module description.
//
// Every module tool embeds its description (see cmake/ModuleDescription.cmake)
// and opens main with
//
//   ModuleCommandLine commandLine(GetXMLModuleDescription());
//   const int status = commandLine.Parse(argc, argv);
//   if (status != ModuleCommandLine::Continue)
//     return status;
//   const std::string input = commandLine.GetString("InputImage");
//
// Parse runs the whole start-up sequence: the --xml short cut, the arguments
// built from the description, TCLAP parsing (which itself ends the process on
// a parse error, --help or --version), the --echo block and the process
// information address.
#ifndef ModuleCommandLine_h
#define ModuleCommandLine_h

#include <memory>
#include <string>
#include <vector>

extern "C" {
// The record of a host application; a module tool only parses its address.
struct ModuleProcessInformation
{
  unsigned char Abort;
  float         Progress;
  float         StageProgress;
  char          ProgressMessage[1024];
  void (*ProgressCallbackFunction)(void *);
  void * ProgressCallbackClientData;
  double ElapsedTime;
};
}

class ModuleCommandLine
{
public:
  // Returned by Parse when main goes on with the tool's own work.
  static constexpr int Continue = -1;

  // xmlDescription: the NUL-terminated module description; not copied, it must
  // outlive the object (the embedded constant does).
  explicit ModuleCommandLine(const char * xmlDescription);
  ~ModuleCommandLine();
  ModuleCommandLine(const ModuleCommandLine &) = delete;
  ModuleCommandLine & operator=(const ModuleCommandLine &) = delete;

  // Runs the start-up sequence on argv. Returns Continue, or the status main
  // must return (0 after --xml, 1 after a caught TCLAP::ArgException or a
  // description that cannot be read).
  int Parse(int argc, char * argv[]);

  // Parsed values by parameter identifier. Asking for an unknown identifier or
  // for the wrong type throws std::logic_error (a programming error).
  bool                GetBoolean(const std::string & name) const;
  int                 GetInteger(const std::string & name) const;
  float               GetFloat(const std::string & name) const;
  double              GetDouble(const std::string & name) const;
  const std::string & GetString(const std::string & name) const;

  bool                GetEchoSwitch() const;
  bool                GetXMLSwitch() const;
  const std::string & GetProcessInformationAddressString() const;
  // Parsed from --processinformationaddress and never dereferenced: the text
  // comes from outside, so the pointer is kept only as a value.
  ModuleProcessInformation * GetProcessInformation() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_Impl;
};

// Appends the maximal runs of characters not in `separators` to `words`.
void
splitString(const std::string & text, const std::string & separators, std::vector<std::string> & words);

// Appends the comma-separated entries of `text` to `words`; a quoted entry
// that holds commas loses its quotes.
void
splitFilenames(const std::string & text, std::vector<std::string> & words);

// Defined per tool by the embedded module description.
const char *
GetXMLModuleDescription();

#endif
