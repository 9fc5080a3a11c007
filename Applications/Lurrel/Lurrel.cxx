// Lurrel: repairs a white-matter binary image at the voxels under the bad
// vertices of an inflated mesh, by 26-neighbour voting, then enforces face
// connectivity; writes the result only when it differs from the input.
//
//   Lurrel <InputImage> <InputMesh> <BadVerticesFile> <OutputImage>
//          [--saveCorrIm CorrectionImage] [--noConnEnforcement] [--neighborhood] [--help]
#include "Computation.h"
#include "MaskOperations.h"
#include "argio.h"

#include <iostream>
#include <memory>
#include <new>

namespace
{
void
DisplayHelp(const char * ProgName)
{
  std::cerr << "usage: " << ProgName << " <InputImage> <InputMesh> <BadVerticesFile> <OutputImage>" << std::endl;
  std::cerr << " --saveCorrIm CorrectionImage: Save correction image" << std::endl;
  std::cerr << " --noConnEnforcement: Disable connectivity enforcement" << std::endl;
  std::cerr << " --neighborhood: Consider neighborhood" << std::endl;
  std::cerr << " --help: Display help" << std::endl;
}

// Read errors of the image and library exceptions end with 1; a mesh or a
// bad-vertex list that cannot serve, and a missing option value, with 255.
constexpr int ExceptionStatus = 1;
constexpr int InputMismatchStatus = 255;

int
Run(char * argv[])
{
  // The outputs are written only when the image changes, but whether they
  // can be is known now: a missing --saveCorrIm value is an error only then.
  const char * correctionName = ipFindStringArgument(argv, "--saveCorrIm");
  if (!MaskOperations::CanWriteOutputImages({ argv[4], correctionName ? correctionName : "" }))
    return ExceptionStatus;

  Computation computation;
  if (!computation.ReadImage(argv[1]))
    return ExceptionStatus;
  if (!computation.ReadMesh(argv[2]) || !computation.ReadTextFile(argv[3]))
    return InputMismatchStatus;
  computation.SetNeighborhood(ipExistsArgument(argv, "--neighborhood") != 0);
  if (!computation.FixImage())
    return ExceptionStatus;
  if (!ipExistsArgument(argv, "--noConnEnforcement"))
    computation.ConnectivityEnforcement();

  const bool IsOutputNew = computation.CheckOutput();
  if (!IsOutputNew)
  {
    std::cout << "No modification ..." << std::endl;
    return 0;
  }
  if (ipExistsArgument(argv, "--saveCorrIm"))
  {
    bool                    missing = false;
    std::unique_ptr<char[]> correctionImage(ipTryGetStringArgument(argv, "--saveCorrIm", nullptr, &missing));
    if (missing)
      return InputMismatchStatus;
    if (!computation.WriteCorrectionImage(correctionImage.get()))
      return ExceptionStatus;
  }
  if (!computation.WriteOutputImage(argv[4]))
    return ExceptionStatus;
  return 0;
}
} // namespace

int
main(int argc, char * argv[])
{
  if (argc < 5 || ipExistsArgument(argv, "--help"))
  {
    DisplayHelp(argc > 0 && argv[0] ? argv[0] : "Lurrel");
    return 1;
  }
  // The library filters let std::bad_alloc through on a large image; end
  // with a message and a status rather than an abort.
  try
  {
    return Run(argv);
  }
  catch (const std::bad_alloc & exception)
  {
    std::cerr << "Out of memory: " << exception.what() << std::endl;
    return 1;
  }
}
