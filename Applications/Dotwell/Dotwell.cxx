// Dotwell: picks one particle vertex per label of a labelled surface mesh, or
// writes the positions of the labelled vertices as a particle file.
//
//   Dotwell <InputMesh> <OutputFilename> [-meanVertex <AttributeFile>]
//           [-savePoints <AttributeFile>]
#include "Computation.h"
#include "FileClash.h"
#include "argio.h"

#include <iostream>
#include <memory>
#include <string>

namespace
{
int
Usage(const char * programName)
{
  std::cout << "Usage:" << std::endl;
  std::cout << programName << " <InputMesh> <OutputFilename> [options]" << std::endl;
  std::cout << "     -meanVertex <AttributeFile>" << std::endl;
  std::cout << "     -savePoints <AttributeFile>" << std::endl;
  return 0;
}

// The value that follows the option, or an empty text when the option is not
// given. A missing value ends the program with status 255 inside the scan.
std::string
OptionValue(char * argv[], const char * option)
{
  const std::unique_ptr<char[]> value(ipGetStringArgument(argv, option, nullptr));
  return value ? std::string(value.get()) : std::string();
}

int
PickParticleVertices(Computation & computation, const std::string & attributeFile, const std::string & outputFile)
{
  Computation::Status status = computation.ReadAttributeFile(attributeFile);
  if (status != Computation::Success)
    return status;
  computation.ComputeAttributeValues();
  status = computation.ComputeParticles();
  if (status != Computation::Success)
    return status;
  return computation.WriteAttributeFile(outputFile);
}

int
SavePoints(Computation & computation, const std::string & attributeFile, const std::string & outputFile)
{
  const Computation::Status status = computation.ReadAttributeFile(attributeFile);
  if (status != Computation::Success)
    return status;
  computation.SortAttributes();
  return computation.WritePointsFile(outputFile);
}
} // namespace

int
main(int argc, char * argv[])
{
  if (argc < 4 || ipExistsArgument(argv, "-usage") || ipExistsArgument(argv, "-help"))
    return Usage(argv[0]);

  const std::string inputMesh = argv[1];
  const std::string outputFile = argv[2];
  const bool        meanVertex = ipExistsArgument(argv, "-meanVertex");
  const bool        savePoints = ipExistsArgument(argv, "-savePoints");
  const std::string meanVertexFile = OptionValue(argv, "-meanVertex");
  const std::string savePointsFile = OptionValue(argv, "-savePoints");

  if (meanVertex || savePoints)
  {
    // Only the option that runs reads its file: -meanVertex when both are
    // given.
    suite::RunFiles files;
    files.AddInput(inputMesh, "input mesh");
    files.AddInput(meanVertex ? meanVertexFile : savePointsFile, "attribute file");
    files.AddOutput(outputFile,
                    "output file",
                    [meanVertex](const std::string & name)
                    { return Computation::CheckOutputFile(name, !meanVertex) == Computation::Success; });
    if (!files.Check())
      return Computation::Failure;
  }

  Computation               computation;
  const Computation::Status status = computation.ReadMesh(inputMesh);
  if (status != Computation::Success)
    return status;
  if (meanVertex)
    return PickParticleVertices(computation, meanVertexFile, outputFile);
  if (savePoints)
    return SavePoints(computation, savePointsFile, outputFile);
  return 0;
}
