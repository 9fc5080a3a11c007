// The parsing half of the attribute text file reader, on the file's text in
// memory. ReadAttributeTextFile reads the file and parses it here; the fuzzing
// build drives this directly, so that both go through one reader.
#ifndef AttributeTextParser_h
#define AttributeTextParser_h

#include <string>
#include <string_view>
#include <vector>

/** Parses the text of an attribute text file with the rules and the result
 * contract of ReadAttributeTextFile (AttributeTextFile.h): on failure values
 * is empty, numberOfComponents is 1, the reason is stored in *reason when
 * given, and the result is false. TValue is float, double or int. */
template <typename TValue>
bool
ParseAttributeText(std::string_view      text,
                   std::vector<TValue> & values,
                   int &                 numberOfComponents,
                   std::string *         reason = nullptr);

extern template bool
ParseAttributeText<float>(std::string_view, std::vector<float> &, int &, std::string *);
extern template bool
ParseAttributeText<double>(std::string_view, std::vector<double> &, int &, std::string *);
extern template bool
ParseAttributeText<int>(std::string_view, std::vector<int> &, int &, std::string *);

#endif
