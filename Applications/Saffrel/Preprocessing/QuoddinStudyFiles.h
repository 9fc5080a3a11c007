// The two text files of a correspondence study: the shape list file that
// names every shape's mesh and attribute files, and the particle optimiser's
// parameter file "particle.params" that names the volumes Quoddin writes.
#ifndef QuoddinStudyFiles_h
#define QuoddinStudyFiles_h

#include <string>
#include <vector>

namespace suite
{
class OutputFile;
}

/** A study as its shape list file describes it. */
struct ShapeList
{
  int numberOfShapes = 0;
  int numberOfAttributes = 0;
  int templateIndex = 0;
  /** Mesh file of shape i. */
  std::vector<std::string> subjectNames;
  /** The numberOfAttributes attribute files of shape i, in file order. */
  std::vector<std::vector<std::string>> attributeNames;
  /** One weight per attribute (read, used by nothing else). */
  std::vector<double> weights;
};

/** Reads a shape list file.
 *
 * Header: NUMBER_OF_SHAPES, NUMBER_OF_ATTRIBUTES, TEMPLATE_INDEX and WEIGHTS,
 * each on the first line not beginning with '#' that contains the keyword
 * anywhere, the value(s) after the line's first '='. The three counts are
 * integers (shapes and attributes not negative); WEIGHTS holds up to
 * numberOfAttributes numbers, missing ones being 0. Body: everything after the
 * fourth line not beginning with '#', read as words separated by white space:
 * per shape its mesh file, then its attribute files. Lines may be of any
 * length.
 *
 * Returns false, with the reason in *reason when given, when the file cannot
 * be read, a keyword line is missing or has no '=', a count is not an integer
 * or is negative, or the body names fewer files than the counts ask for. */
bool
parseParameterFile(const std::string & fileName, ShapeList & shapes, std::string * reason = nullptr);

/** "<directory>/subject_<shape, at least 3 digits>_DistanceMap.mha" */
std::string
DistanceMapFileName(const std::string & directory, int shape);
/** "<directory>/subject_<shape, 3 digits>_Attribute_<attribute, 2 digits>.mha" */
std::string
AttributeVolumeFileName(const std::string & directory, int shape, int attribute);
/** "<directory>/subject_<shape, 3 digits>_Binary.mha" */
std::string
BinaryVolumeFileName(const std::string & directory, int shape);

/** The text of "particle.params" for a study of numberOfShapes shapes with
 * numberOfAttributes attributes each whose volumes lie in directory. */
std::string
ParticleParameterText(const std::string & directory, int numberOfShapes, int numberOfAttributes);

/** "<directory>/particle.params" */
std::string
ParticleParameterFileName(const std::string & directory);

/** Whether the parameter file of a study whose volumes lie in directory can
 * be written: the directory's name holds no double quote (it would break the
 * file's quoting) and the file can be created there. False, with the reason
 * in *reason and no message, otherwise. */
bool
CanWriteParticleParameterFile(const std::string & directory, std::string * reason = nullptr);

/** Writes the parameter file of a study whose volumes lie in directory into
 * `output` (made for ParticleParameterFileName(directory)), then prints
 * "Particle parameter file generated. " on standard output. The caller puts
 * it in place (OutputFile::Commit) once the run has succeeded, so that a run
 * that fails leaves an earlier file as it was and no file naming volumes it
 * never wrote. A directory name holding a double quote (it would break the
 * file's quoting) or a file that cannot be written gives false, the reason
 * in *reason and no message. */
bool
MakeParticleParameterFile(const std::string & directory,
                          int                 numberOfShapes,
                          int                 numberOfAttributes,
                          suite::OutputFile & output,
                          std::string *       reason = nullptr);

#endif
