/*
 * Reads a module's XML description with tinyxml2 into a ModuleDescription. The root must be
 * <executable>; its description, version, contributor and acknowledgements are kept as cleaned
 * text, and every element of each <parameters> group becomes a ModuleParameter, appended in
 * document order. A parameter takes its kind from its element name, its fields from its child
 * elements and its starting value from its default text. The first error stops reading, returns
 * false and leaves a message in error.
 */
#include "ModuleDescriptionReader.h"

#include <tinyxml2.h>

#include <cstring>
#include <sstream>

namespace
{
// These are the six characters std::isspace accepts in the C locale; Trim strips them from both
// ends of every name, flag, default and index.
const char * const WhiteSpace = " \t\n\r\f\v";

std::string
Trim(const std::string & text)
{
  const std::string::size_type first = text.find_first_not_of(WhiteSpace);
  if (first == std::string::npos)
  {
    return std::string();
  }
  // last exists whenever first does, so the length is at least 1: "  ab " gives first 2 and last
  // 3, hence "ab".
  const std::string::size_type last = text.find_last_not_of(WhiteSpace);
  return text.substr(first, last - first + 1);
}

// All text of an element, CDATA included; an empty element gives "".
std::string
ElementText(const tinyxml2::XMLElement * element)
{
  std::string text;
  for (const tinyxml2::XMLNode * node = element->FirstChild(); node; node = node->NextSibling())
  {
    // Only direct text children count, so a comment or nested element is skipped:
    // <default>1<!--x-->2</default> reads as "12".
    if (const tinyxml2::XMLText * part = node->ToText())
    {
      text += part->Value();
    }
  }
  return text;
}

template <typename T>
bool
ConvertText(const std::string & text, T & value)
{
  std::istringstream stream(text);
  stream >> value;
  // The whole text must convert, with only trailing white space allowed: "12" gives 12, while
  // "12a", "0x10" and "" fail.
  return !stream.fail() && (stream >> std::ws).eof();
}

bool
KindFromElementName(const char * name, ModuleParameterKind & kind)
{
  static const struct
  {
    const char *        name;
    ModuleParameterKind kind;
  } kinds[] = { { "boolean", ModuleParameterKind::Boolean },
                { "integer", ModuleParameterKind::Integer },
                { "integer-enumeration", ModuleParameterKind::IntegerEnumeration },
                { "float", ModuleParameterKind::Float },
                { "double", ModuleParameterKind::Double },
                { "file", ModuleParameterKind::File },
                { "directory", ModuleParameterKind::Directory },
                { "image", ModuleParameterKind::Image },
                { "geometry", ModuleParameterKind::Geometry } };
  for (const auto & entry : kinds)
  {
    // The match is exact and case-sensitive, so a name such as "string" or "Image" is refused.
    if (std::strcmp(entry.name, name) == 0)
    {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

std::string
WithoutLeadingDashes(const std::string & flag)
{
  const std::string::size_type first = flag.find_first_not_of('-');
  // Text made only of dashes, such as "--", gives an empty flag, which ReadParameter treats as
  // having no flag.
  return first == std::string::npos ? std::string() : flag.substr(first);
}

// Children are read in document order and each overwrites what an earlier
// one of the same name gave, so the last occurrence counts.
bool
ReadParameterChildren(const tinyxml2::XMLElement * element, ModuleParameter & parameter, std::string & error)
{
  std::string name;
  for (const tinyxml2::XMLElement * child = element->FirstChildElement(); child;
       child = child->NextSiblingElement())
  {
    const std::string childName = child->Name();
    // Text is read for every child, but children with other names are ignored.
    const std::string text = ElementText(child);
    if (childName == "name")
    {
      name = Trim(text);
    }
    else if (childName == "longflag")
    {
      parameter.longFlag = WithoutLeadingDashes(Trim(text));
    }
    else if (childName == "description")
    {
      parameter.description = CleanDescriptionText(text);
    }
    else if (childName == "default")
    {
      parameter.defaultText = Trim(text);
    }
    else if (childName == "index")
    {
      parameter.isPositional = true;
      // Negative indexes are refused. RegisterParameters sorts positional parameters on this
      // value.
      if (!ConvertText(Trim(text), parameter.index) || parameter.index < 0)
      {
        error = "index \"" + text + "\" is not a non-negative integer";
        return false;
      }
    }
    else if (childName == "element")
    {
      int value = 0;
      if (!ConvertText(Trim(text), value))
      {
        error = "enumeration element \"" + text + "\" is not an integer";
        return false;
      }
      // Each <element> adds one allowed value in order, repeats included; the list becomes the
      // enumeration's ValuesConstraint.
      parameter.elements.push_back(value);
    }
  }
  // The name wins over the flag: <name>in</name><longflag>--input</longflag> gives identifier "in"
  // and flag "input".
  parameter.identifier = name.empty() ? parameter.longFlag : name;
  return true;
}

template <typename T>
bool
ConvertDefault(const ModuleParameter & parameter, T & value, const char * typeName, std::string & error)
{
  // An empty default leaves the field untouched. A present one must convert fully, so "3.5" is an
  // error for an integer.
  if (parameter.defaultText.empty() || ConvertText(parameter.defaultText, value))
  {
    return true;
  }
  error = "default \"" + parameter.defaultText + "\" is not a valid " + typeName;
  return false;
}

// Booleans start false whatever their default says: a switch can only turn
// an option on.
bool
SetInitialValue(ModuleParameter & parameter, std::string & error)
{
  switch (parameter.kind)
  {
    case ModuleParameterKind::Boolean:
      parameter.booleanValue = false;
      return true;
    case ModuleParameterKind::Integer:
    case ModuleParameterKind::IntegerEnumeration:
      return ConvertDefault(parameter, parameter.integerValue, "int", error);
    case ModuleParameterKind::Float:
      return ConvertDefault(parameter, parameter.floatValue, "float", error);
    case ModuleParameterKind::Double:
      return ConvertDefault(parameter, parameter.doubleValue, "double", error);
    default:
      // The string kinds take the trimmed default text as it is, without any check.
      parameter.stringValue = parameter.defaultText;
      return true;
  }
}

bool
ReadParameter(const tinyxml2::XMLElement * element, ModuleParameter & parameter, std::string & error)
{
  // kindName is set before the check so that the error message and Find's type error can name the
  // element.
  parameter.kindName = element->Name();
  if (!KindFromElementName(element->Name(), parameter.kind))
  {
    error = "unsupported parameter kind";
    return false;
  }
  if (!ReadParameterChildren(element, parameter, error))
  {
    return false;
  }
  if (parameter.identifier.empty())
  {
    error = "neither a name nor a long flag";
    return false;
  }
  // A positional parameter needs no long flag; its identifier then comes from <name>.
  if (parameter.isPositional && !parameter.IsString())
  {
    error = "only file names can be positional";
    return false;
  }
  if (!parameter.isPositional && parameter.longFlag.empty())
  {
    error = "neither a long flag nor an index";
    return false;
  }
  return SetInitialValue(parameter, error);
}

bool
ReadParameterGroup(const tinyxml2::XMLElement * group, ModuleDescription & description, std::string & error)
{
  for (const tinyxml2::XMLElement * element = group->FirstChildElement(); element;
       element = element->NextSiblingElement())
  {
    const std::string name = element->Name();
    // A group's label and description are not parameters. Any other child element must be a known
    // kind, or reading fails.
    if (name == "label" || name == "description")
    {
      continue;
    }
    ModuleParameter parameter;
    if (!ReadParameter(element, parameter, error))
    {
      // The count runs over all groups read so far. With two parameters in the first group, a
      // failure at the second parameter of the second group reads "number 4".
      error = "parameter <" + name + "> number " + std::to_string(description.parameters.size() + 1) +
              (parameter.identifier.empty() ? std::string() : " (" + parameter.identifier + ")") + ": " + error;
      return false;
    }
    description.parameters.push_back(parameter);
  }
  return true;
}
} // namespace

bool
ModuleParameter::IsString() const
{
  return kind == ModuleParameterKind::File || kind == ModuleParameterKind::Directory ||
         kind == ModuleParameterKind::Image || kind == ModuleParameterKind::Geometry;
}

std::string
ModuleParameter::ValueText() const
{
  std::ostringstream stream;
  switch (kind)
  {
    case ModuleParameterKind::Boolean:
      // Without std::boolalpha a bool prints as 0 or 1, matching the "default: 0" that HelpText
      // shows for switches.
      stream << booleanValue;
      break;
    case ModuleParameterKind::Integer:
    case ModuleParameterKind::IntegerEnumeration:
      stream << integerValue;
      break;
    case ModuleParameterKind::Float:
      stream << floatValue;
      break;
    case ModuleParameterKind::Double:
      stream << doubleValue;
      break;
    default:
      stream << stringValue;
      break;
  }
  return stream.str();
}

std::string
CleanDescriptionText(const std::string & text)
{
  const std::string trimmed = Trim(text);
  std::string folded;
  folded.reserve(trimmed.size());
  for (std::string::size_type i = 0; i < trimmed.size(); ++i)
  {
    const char c = trimmed[i];
    if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n')
    {
      // "a\r\nb" becomes "a b". A lone CR or LF also becomes one space, while tabs and runs of
      // spaces are kept.
      continue; // a CR LF pair is one line break
    }
    folded += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return folded;
}

bool
ReadModuleDescription(const char * xml, ModuleDescription & description, std::string & error)
{
  // The description is reset first, so a failed or repeated read never mixes with earlier content.
  description = ModuleDescription();
  // Whitespace is preserved as written; Trim and CleanDescriptionText then decide what is stripped
  // from each field.
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  if (xml == nullptr || document.Parse(xml) != tinyxml2::XML_SUCCESS)
  {
    error = xml == nullptr ? "no description text" : document.ErrorStr();
    return false;
  }
  const tinyxml2::XMLElement * executable = document.RootElement();
  if (executable == nullptr || std::strcmp(executable->Name(), "executable") != 0)
  {
    error = "the root element is not <executable>";
    return false;
  }
  // Unknown elements are ignored. A repeated description, version, contributor or acknowledgements
  // replaces the earlier one, while each <parameters> group appends to the list.
  for (const tinyxml2::XMLElement * element = executable->FirstChildElement(); element;
       element = element->NextSiblingElement())
  {
    const std::string name = element->Name();
    if (name == "description")
    {
      description.description = CleanDescriptionText(ElementText(element));
    }
    else if (name == "version")
    {
      description.version = Trim(ElementText(element));
    }
    else if (name == "contributor")
    {
      description.contributor = CleanDescriptionText(ElementText(element));
    }
    else if (name == "acknowledgements")
    {
      description.acknowledgements = CleanDescriptionText(ElementText(element));
    }
    else if (name == "parameters" && !ReadParameterGroup(element, description, error))
    {
      return false;
    }
  }
  return true;
}
