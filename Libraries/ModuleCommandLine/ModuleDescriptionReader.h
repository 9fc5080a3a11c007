// The parameters of a module tool, read from its XML module description.
//
// Internal to the ModuleCommandLine library; the tests use it too.
#ifndef ModuleDescriptionReader_h
#define ModuleDescriptionReader_h

#include <string>
#include <vector>

enum class ModuleParameterKind
{
  Boolean,
  Integer,
  IntegerEnumeration,
  Float,
  Double,
  File,
  Directory,
  Image,
  Geometry
};

// One described parameter and the variable that receives its value.
struct ModuleParameter
{
  ModuleParameterKind kind = ModuleParameterKind::Boolean;
  std::string         kindName;    // the element name, for messages
  std::string         identifier;  // name, or the long flag without dashes
  std::string         longFlag;    // without leading dashes; empty for positional ones
  std::string         description; // trimmed, line breaks folded
  std::string         defaultText; // empty when absent
  bool                isPositional = false;
  int                 index = 0;
  std::vector<int>    elements; // allowed values of an integer-enumeration

  bool        booleanValue = false;
  int         integerValue = 0;
  float       floatValue = 0.0f;
  double      doubleValue = 0.0;
  std::string stringValue;

  bool
  IsString() const;
  // The variable written with the standard stream format of its type
  // (booleans as 0 or 1).
  std::string
  ValueText() const;
};

struct ModuleDescription
{
  std::string                  description; // trimmed, line breaks folded
  std::string                  version;
  std::string                  contributor;
  std::string                  acknowledgements;
  std::vector<ModuleParameter> parameters; // document order, across groups
};

// Reads `xml` into `description`, every variable set to its initial value.
// Returns false with a message in `error` when the text is not a module
// description this layer can build a command line from.
bool
ReadModuleDescription(const char * xml, ModuleDescription & description, std::string & error);

// Leading and trailing white space removed, each line break inside replaced by
// one blank.
std::string
CleanDescriptionText(const std::string & text);

#endif
