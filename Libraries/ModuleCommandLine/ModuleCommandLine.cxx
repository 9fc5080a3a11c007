// The command line of every module tool, built from the tool's XML module
// description.
//
// The description is embedded in the tool byte for byte at build time and is
// read here, at run time, into the TCLAP arguments, instead of generating a
// front end per tool at build time. The text printed for --xml and the
// options the tool accepts then come from one and the same source and cannot
// drift apart, and the rules that turn a parameter into an argument live once,
// in this file. Reading a few kilobytes of XML costs far less than a
// millisecond at start-up. The price is that a broken description is found
// when the tool runs (every run but the --xml short cut reports it and ends
// with status 1) rather than when it is compiled.

#include "ModuleCommandLine.h"

#include "ModuleDescriptionReader.h"
#include "ModuleFlagAliases.h"

#include <tclap/CmdLine.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>

namespace
{
std::string
HelpText(const ModuleParameter & parameter)
{
  // A switch starts false, so its help shows 0 whatever the description's
  // default says.
  const bool showDefault =
    !parameter.isPositional && (parameter.kind == ModuleParameterKind::Boolean || !parameter.defaultText.empty());
  if (!showDefault)
  {
    return parameter.description;
  }
  return parameter.description + " (default: " + parameter.ValueText() + ")";
}

std::string
FullDescription(const ModuleDescription & description)
{
  std::string message = "Description: " + description.description;
  if (!description.contributor.empty())
  {
    message += "\nAuthor(s): " + description.contributor;
  }
  if (!description.acknowledgements.empty())
  {
    message += "\nAcknowledgements: " + description.acknowledgements;
  }
  return message;
}

// TCLAP keeps pointers to the arguments and constraints it is given, so they
// live here until the values have been copied out after parsing.
class ArgumentTable
{
public:
  template<typename ArgumentType, typename T>
  void
  Register(TCLAP::CmdLine & commandLine, std::unique_ptr<ArgumentType> argument, T & variable)
  {
    commandLine.add(argument.get());
    const ArgumentType * registered = argument.get();
    m_Arguments.push_back(std::move(argument));
    m_CopyValues.push_back([registered, &variable] { variable = registered->getValue(); });
  }

  TCLAP::ValuesConstraint<int> *
  MakeConstraint(const std::vector<int> & allowed)
  {
    m_Constraints.push_back(std::make_unique<TCLAP::ValuesConstraint<int>>(allowed));
    return m_Constraints.back().get();
  }

  void
  CopyValues() const
  {
    for (const auto & copy : m_CopyValues)
    {
      copy();
    }
  }

private:
  std::vector<std::unique_ptr<TCLAP::ValuesConstraint<int>>> m_Constraints;
  std::vector<std::unique_ptr<TCLAP::Arg>>                   m_Arguments;
  std::vector<std::function<void()>>                         m_CopyValues;
};

template<typename T>
void
RegisterValue(TCLAP::CmdLine &        commandLine,
              ArgumentTable &         table,
              const ModuleParameter & parameter,
              T &                     variable,
              const char *            typeDescription)
{
  table.Register(
    commandLine,
    std::make_unique<TCLAP::ValueArg<T>>("", parameter.longFlag, HelpText(parameter), false, variable, typeDescription),
    variable);
}

void
RegisterPositional(TCLAP::CmdLine & commandLine, ArgumentTable & table, ModuleParameter & parameter)
{
  table.Register(commandLine,
                 std::make_unique<TCLAP::UnlabeledValueArg<std::string>>(
                   parameter.identifier, HelpText(parameter), true, parameter.stringValue, "std::string", false),
                 parameter.stringValue);
}

void
RegisterLabelled(TCLAP::CmdLine & commandLine, ArgumentTable & table, ModuleParameter & parameter)
{
  switch (parameter.kind)
  {
    case ModuleParameterKind::Boolean:
      table.Register(commandLine,
                     std::make_unique<TCLAP::SwitchArg>("", parameter.longFlag, HelpText(parameter), false),
                     parameter.booleanValue);
      break;
    case ModuleParameterKind::Integer:
      RegisterValue(commandLine, table, parameter, parameter.integerValue, "int");
      break;
    case ModuleParameterKind::IntegerEnumeration:
      table.Register(commandLine,
                     std::make_unique<TCLAP::ValueArg<int>>("",
                                                            parameter.longFlag,
                                                            HelpText(parameter),
                                                            false,
                                                            parameter.integerValue,
                                                            table.MakeConstraint(parameter.elements)),
                     parameter.integerValue);
      break;
    case ModuleParameterKind::Float:
      RegisterValue(commandLine, table, parameter, parameter.floatValue, "float");
      break;
    case ModuleParameterKind::Double:
      RegisterValue(commandLine, table, parameter, parameter.doubleValue, "double");
      break;
    default:
      RegisterValue(commandLine, table, parameter, parameter.stringValue, "std::string");
      break;
  }
}

// Labelled arguments go in document order. Positional ones take the
// document's positional slots in ascending index order, so that the first
// word left after the options fills index 0 even in a description that
// lists its positional parameters out of order.
void
RegisterParameters(TCLAP::CmdLine & commandLine, ArgumentTable & table, std::vector<ModuleParameter> & parameters)
{
  std::vector<ModuleParameter *> positional;
  for (ModuleParameter & parameter : parameters)
  {
    if (parameter.isPositional)
    {
      positional.push_back(&parameter);
    }
  }
  std::stable_sort(positional.begin(),
                   positional.end(),
                   [](const ModuleParameter * a, const ModuleParameter * b) { return a->index < b->index; });

  auto nextPositional = positional.begin();
  for (ModuleParameter & parameter : parameters)
  {
    if (parameter.isPositional)
    {
      RegisterPositional(commandLine, table, **nextPositional++);
    }
    else
    {
      RegisterLabelled(commandLine, table, parameter);
    }
  }
}
} // namespace

struct ModuleCommandLine::Impl
{
  const char *      xmlDescription = nullptr;
  ModuleDescription description;
  // No description declares aliases; the maps stay empty.
  ModuleFlagAliases aliases;

  bool        echoSwitch = false;
  bool        xmlSwitch = false;
  std::string processInformationAddressString = "0";
  // Read from the command line with "%p" and only ever kept as a value: the
  // address comes from outside the process and is never dereferenced.
  ModuleProcessInformation * CLPProcessInformation = nullptr;

  void
  BuildAndParse(int argc, char * argv[]);
  void
  PrintEcho() const;
  void
  ReadProcessInformationAddress();
  const ModuleParameter &
  Find(const std::string & name, std::initializer_list<ModuleParameterKind> kinds, const char * typeName) const;
};

void
ModuleCommandLine::Impl::BuildAndParse(int argc, char * argv[])
{
  ArgumentTable  table;
  TCLAP::CmdLine commandLine(FullDescription(description), ' ', description.version, true);

  RegisterParameters(commandLine, table, description.parameters);
  table.Register(commandLine,
                 std::make_unique<TCLAP::SwitchArg>("", "echo", "Echo the command line arguments (default: 0)", false),
                 echoSwitch);
  table.Register(commandLine,
                 std::make_unique<TCLAP::SwitchArg>(
                   "", "xml", "Produce xml description of command line arguments (default: 0)", false),
                 xmlSwitch);
  table.Register(commandLine,
                 std::make_unique<TCLAP::ValueArg<std::string>>(
                   "",
                   "processinformationaddress",
                   "Address of a structure to store process information (progress, abort, etc.). (default: 0)",
                   false,
                   processInformationAddressString,
                   "std::string"),
                 processInformationAddressString);

  std::vector<std::string> targs = RewriteFlagAliases(argc, argv, aliases, std::cout);
  // On a parse error, --help or --version TCLAP reports and ends the process
  // itself.
  commandLine.parse(targs);
  table.CopyValues();
}

void
ModuleCommandLine::Impl::PrintEcho() const
{
  std::cout << "Command Line Arguments" << std::endl;
  for (const ModuleParameter & parameter : description.parameters)
  {
    std::cout << "    " << parameter.identifier << ": " << parameter.ValueText() << std::endl;
  }
  std::cout << "    echoSwitch: " << echoSwitch << std::endl;
  std::cout << "    xmlSwitch: " << xmlSwitch << std::endl;
  std::cout << "    processInformationAddressString: " << processInformationAddressString << std::endl;
}

void
ModuleCommandLine::Impl::ReadProcessInformationAddress()
{
  CLPProcessInformation = nullptr;
  if (processInformationAddressString.empty())
  {
    return;
  }
  void * address = nullptr;
  if (std::sscanf(processInformationAddressString.c_str(), "%p", &address) == 1)
  {
    CLPProcessInformation = static_cast<ModuleProcessInformation *>(address);
  }
}

const ModuleParameter &
ModuleCommandLine::Impl::Find(const std::string &                        name,
                              std::initializer_list<ModuleParameterKind> kinds,
                              const char *                               typeName) const
{
  for (const ModuleParameter & parameter : description.parameters)
  {
    if (parameter.identifier != name)
    {
      continue;
    }
    if (std::find(kinds.begin(), kinds.end(), parameter.kind) == kinds.end())
    {
      throw std::logic_error("ModuleCommandLine: parameter \"" + name + "\" is a " + parameter.kindName + ", not a " +
                             typeName);
    }
    return parameter;
  }
  throw std::logic_error("ModuleCommandLine: the module description has no parameter \"" + name + "\"");
}

ModuleCommandLine::ModuleCommandLine(const char * xmlDescription)
  : m_Impl(std::make_unique<Impl>())
{
  m_Impl->xmlDescription = xmlDescription;
}

ModuleCommandLine::~ModuleCommandLine() = default;

int
ModuleCommandLine::Parse(int argc, char * argv[])
{
  Impl & impl = *m_Impl;
  if (argc > 1 && std::strcmp(argv[1], "--xml") == 0)
  {
    std::cout << (impl.xmlDescription ? impl.xmlDescription : "");
    std::cout.flush();
    return 0;
  }

  std::string error;
  if (!ReadModuleDescription(impl.xmlDescription, impl.description, error))
  {
    std::cerr << (argc > 0 ? argv[0] : "module")
              << ": cannot build the command line, the module description is invalid: " << error << std::endl;
    return 1;
  }

  try
  {
    impl.BuildAndParse(argc, argv);
  }
  catch (const TCLAP::ArgException & e)
  {
    std::cerr << "error: " << e.error() << " for arg " << e.argId() << std::endl;
    return 1;
  }

  if (impl.echoSwitch)
  {
    impl.PrintEcho();
  }
  impl.ReadProcessInformationAddress();
  return Continue;
}

bool
ModuleCommandLine::GetBoolean(const std::string & name) const
{
  return m_Impl->Find(name, { ModuleParameterKind::Boolean }, "boolean").booleanValue;
}

int
ModuleCommandLine::GetInteger(const std::string & name) const
{
  return m_Impl->Find(name, { ModuleParameterKind::Integer, ModuleParameterKind::IntegerEnumeration }, "integer")
    .integerValue;
}

float
ModuleCommandLine::GetFloat(const std::string & name) const
{
  return m_Impl->Find(name, { ModuleParameterKind::Float }, "float").floatValue;
}

double
ModuleCommandLine::GetDouble(const std::string & name) const
{
  return m_Impl->Find(name, { ModuleParameterKind::Double }, "double").doubleValue;
}

const std::string &
ModuleCommandLine::GetString(const std::string & name) const
{
  return m_Impl
    ->Find(name,
           { ModuleParameterKind::File,
             ModuleParameterKind::Directory,
             ModuleParameterKind::Image,
             ModuleParameterKind::Geometry },
           "string")
    .stringValue;
}

bool
ModuleCommandLine::GetEchoSwitch() const
{
  return m_Impl->echoSwitch;
}

bool
ModuleCommandLine::GetXMLSwitch() const
{
  return m_Impl->xmlSwitch;
}

const std::string &
ModuleCommandLine::GetProcessInformationAddressString() const
{
  return m_Impl->processInformationAddressString;
}

ModuleProcessInformation *
ModuleCommandLine::GetProcessInformation() const
{
  return m_Impl->CLPProcessInformation;
}
