// Lurrel: repairs a white-matter binary image at the voxels under the bad
// vertices of an inflated mesh, by 26-neighbour voting, then enforces face
// connectivity; writes the result only when it differs from the input.
//
//   Lurrel <InputImage> <InputMesh> <BadVerticesFile> <OutputImage>
//          [--saveCorrIm CorrectionImage] [--noConnEnforcement] [--neighborhood] [--help]
#include "Computation.h"
#include "FileClash.h"
#include "MaskOperations.h"
#include "OutputFile.h"
#include "argio.h"

#include <iostream>
#include <memory>
#include <new>
#include <string>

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

// Puts a written output under its name; false after the reason on standard
// error.
bool
PutInPlace(suite::OutputFile & file)
{
  std::string problem;
  if (file.Commit(&problem))
    return true;
  std::cerr << "Exception object caught!" << std::endl << problem << std::endl;
  return false;
}

int
Run(char * argv[])
{
  // The outputs are written only when the image changes, but whether they
  // can be is known now: a missing --saveCorrIm value is an error only then.
  const char *      found = ipFindStringArgument(argv, "--saveCorrIm");
  const std::string correctionName = found ? found : "";
  // Both images are written compressed.
  suite::RunFiles files;
  const int       input = files.AddInputImage(argv[1], "input image");
  files.AddInput(argv[2], "input mesh");
  files.AddInput(argv[3], "bad-vertex list");
  files.AddOutputImage(argv[4], "output image", true, MaskOperations::CanWriteOutputImage, input);
  files.AddOutputImage(
    correctionName, "correction image", true, MaskOperations::CanWriteOutputImage, -1, " (--saveCorrIm)");
  if (!files.Check())
    return ExceptionStatus;

  Computation computation;
  if (!computation.ReadImage(argv[1]) || !computation.CheckOutputFormat(argv[4]) ||
      !computation.CheckOutputFormat(correctionName))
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
  // Both images or neither: each is written under a temporary name, and put
  // in place only once both are written, the output first.
  std::unique_ptr<suite::OutputFile> correctionFile;
  if (ipExistsArgument(argv, "--saveCorrIm"))
  {
    bool                    missing = false;
    std::unique_ptr<char[]> correctionImage(ipTryGetStringArgument(argv, "--saveCorrIm", nullptr, &missing));
    if (missing)
      return InputMismatchStatus;
    correctionFile = std::make_unique<suite::OutputFile>(correctionImage.get(), suite::OutputForm::CompressedImage);
    if (!computation.WriteCorrectionImage(*correctionFile))
      return ExceptionStatus;
  }
  suite::OutputFile outputFile(argv[4], suite::OutputForm::CompressedImage);
  if (!computation.WriteOutputImage(outputFile) || !PutInPlace(outputFile) ||
      (correctionFile && !PutInPlace(*correctionFile)))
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
