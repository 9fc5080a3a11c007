// Reader and writer of the attribute text file: per-vertex values of a surface
// mesh, one tuple of D components per vertex, under the three header lines
// "NUMBER_OF_POINTS=<N>", "DIMENSION=<D>" and "TYPE=<Scalar|Vector|Tensor|Unknown>".
// No visualisation library here, so Bolvane can write these files without it;
// PellaroAttributeIO puts a vtkFloatArray on top.
#ifndef AttributeTextFile_h
#define AttributeTextFile_h

#include <cstddef>
#include <string>
#include <vector>

namespace suite
{
class OutputFile;
}

/** How the components of a value line are separated. */
enum class AttributeValueSeparator
{
  /** Every component followed by one blank, so lines end in a blank
   * (PellaroAttributeIO's own files). */
  BlankAfterEachComponent,
  /** One blank between components and nothing after the last one; a
   * one-component line holds just its value (the curvature, thickness,
   * particle-vertex and bad-vertex list files). */
  BlankBetweenComponents
};

/** Largest tuple size the format holds. */
constexpr int AttributeTextMaximumComponents = 10;

/** The TYPE word for a tuple size: "Scalar" for 1, "Vector" for 3, "Tensor"
 * for 9, "Unknown" otherwise. */
const char *
GetAttributeTypeName(int numberOfComponents);

/** Writes numberOfTuples tuples of numberOfComponents values, tuple 0 first,
 * taken from values (tuple-major: component c of tuple i is
 * values[i * numberOfComponents + c]). Each value is written in the default
 * stream form of TValue (six significant digits for floating point, plain
 * decimal for int). The file is written whole or not at all (OutputFile.h):
 * under a temporary name, renamed onto fileName once every byte reached it.
 * Prints nothing; returns true when the file was written (callers that
 * report nothing may ignore it). */
template <typename TValue>
bool
WriteAttributeTextFile(const std::string &     fileName,
                       const TValue *          values,
                       std::size_t             numberOfTuples,
                       int                     numberOfComponents,
                       AttributeValueSeparator separator);

/** The same into `output`, which the caller puts in place (OutputFile.h):
 * true when every byte reached its temporary file; otherwise the written file
 * is discarded. */
template <typename TValue>
bool
WriteAttributeTextFile(suite::OutputFile &     output,
                       const TValue *          values,
                       std::size_t             numberOfTuples,
                       int                     numberOfComponents,
                       AttributeValueSeparator separator);

/** Reads an attribute text file.
 *
 * Header: lines beginning with '#' are comments. NUMBER_OF_POINTS, DIMENSION
 * and TYPE are each looked for from the start of the file in the first
 * non-comment line that contains the keyword; the value follows the line's
 * first '=' (leading blanks skipped). The values begin after the third
 * non-comment line of the file and are whitespace-separated numbers (float
 * and double values finite in their type: not nan, inf or beyond the range,
 * although the writer writes what it is given; int values integers).
 *
 * On success values holds N * D values (tuple-major) and numberOfComponents
 * is D. On failure (file not readable, a keyword missing or without '=', N
 * or D not an integer, N negative, D outside 1..10, fewer than N*D values, a
 * value that is not a number, or not a finite one) values is empty,
 * numberOfComponents is 1, the reason is stored in *reason when given, and
 * the result is false.
 * Prints nothing. */
template <typename TValue>
bool
ReadAttributeTextFile(const std::string &   fileName,
                      std::vector<TValue> & values,
                      int &                 numberOfComponents,
                      std::string *         reason = nullptr);

extern template bool
WriteAttributeTextFile<float>(const std::string &, const float *, std::size_t, int, AttributeValueSeparator);
extern template bool
WriteAttributeTextFile<double>(const std::string &, const double *, std::size_t, int, AttributeValueSeparator);
extern template bool
WriteAttributeTextFile<long double>(const std::string &,
                                    const long double *,
                                    std::size_t,
                                    int,
                                    AttributeValueSeparator);
extern template bool
WriteAttributeTextFile<int>(const std::string &, const int *, std::size_t, int, AttributeValueSeparator);
extern template bool
WriteAttributeTextFile<long double>(suite::OutputFile &,
                                    const long double *,
                                    std::size_t,
                                    int,
                                    AttributeValueSeparator);
extern template bool
WriteAttributeTextFile<int>(suite::OutputFile &, const int *, std::size_t, int, AttributeValueSeparator);

extern template bool
ReadAttributeTextFile<float>(const std::string &, std::vector<float> &, int &, std::string *);
extern template bool
ReadAttributeTextFile<double>(const std::string &, std::vector<double> &, int &, std::string *);
extern template bool
ReadAttributeTextFile<int>(const std::string &, std::vector<int> &, int &, std::string *);

#endif
