// Rindavo: cortical thickness at the vertices of a surface mesh. The mesh is
// extracted from a label image (-i) or read from a MetaIO or legacy VTK file
// (-m); the thickness map is extended outward, sampled at every vertex and
// written as an attribute text file named after the thickness image.
#include "CommandLineArgumentParser.h"
#include "FileClash.h"
#include "MeshText.h"
#include "OutputFile.h"
#include "RindavoOutputNames.h"
#include "VtkConsole.h"
#include "Write_Mesh.h"

#include "itkMacro.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int UsageFailure = 255;

// "Apr 28 2011": the build date with one blank between its fields (the
// compiler pads a day below 10 with a second blank).
std::string
BuildDate()
{
  std::string       date = __DATE__;
  const std::size_t padded = date.find("  ");
  if (padded != std::string::npos)
  {
    date.erase(padded, 1);
  }
  return date;
}

void
PrintVersion()
{
  std::cout << " Rindavo " << 1.1 << " - Compiled on: " << BuildDate() << " - " << __TIME__ << std::endl;
}

void
Help()
{
  PrintVersion();
  std::cout << "                 ------------------------------- " << std::endl;
  std::cout << "usage: Rindavo -i <ImageToMeshFileName> <ThicknessFileName> " << std::endl;
  std::cout << "or " << std::endl;
  std::cout << "       Rindavo -m <MeshFileName> <ThicknessFileName> " << std::endl;
  std::cout << std::endl;
  std::cout << "Input:" << std::endl;
  std::cout << "-i <ImageToMeshFileName> <ThicknessFileName>" << std::endl;
  std::cout << "-m <MeshFileName> <ThicknessFileName>" << std::endl;
  std::cout << std::endl;
  std::cout << "Options:" << std::endl;
  std::cout << "-varI <value> : set the variance of the gaussian filter applied on the Input image" << std::endl;
  std::cout << "default value of varI : 1.5 x max_InputImageSpacing" << std::endl;
  std::cout << "-varT <value> : set the variance of the gaussian filter applied on the Thickness image" << std::endl;
  std::cout << "default value of varT : 0.3 x max_ThicknessImageSpacing" << std::endl;
  std::cout << "-signVector <X> <Y> <Z> : X,Y,Z sign coordinates of the input mesh (e.g for negative coordinates)"
            << std::endl;
  std::cout << "default value of signVector : 1 1 1" << std::endl;
  std::cout << "-saveSmooth : save smoothed cortical thickness map" << std::endl;
  std::cout << std::endl;
  std::cout << "Rindavo -version : Version " << std::endl;
  std::cout << std::endl;
}

// A value that holds no number would read as 0: a mistyped value, refused
// before the work. A value that begins with one is read as far as it goes
// (the variances as decimal numbers, the sign factors as integers).
bool
CheckOptionValues(CommandLineArgumentParseResult & arguments)
{
  const struct
  {
    const char * option;
    unsigned     values;
    bool         integers;
  } options[] = { { "-varI", 1, false }, { "-varT", 1, false }, { "-signVector", 3, true } };
  for (const auto & o : options)
  {
    for (unsigned v = 0; arguments.IsOptionPresent(o.option) && v < o.values; ++v)
    {
      const char * value = arguments.GetOptionParameter(o.option, v);
      if (!(o.integers ? BeginsWithInteger(value) : BeginsWithNumber(value)))
      {
        std::cerr << "Error: " << o.option << " takes " << (o.integers ? "integers" : "a number") << ", not \"" << value
                  << "\"" << std::endl;
        return false;
      }
    }
  }
  return true;
}

// A variance is a finite number at or above 0.
bool
CheckVariance(const char * option, double variance)
{
  if (std::isfinite(variance) && variance >= 0.0)
  {
    return true;
  }
  std::cerr << "Error: " << option << " must be a finite variance of at least 0" << std::endl;
  return false;
}

// An output that would replace one of the inputs, and one that cannot be
// created (with the message of its write), are refused before any work. The
// label image of -i and the thickness map count with the data files their
// headers name; every output is one file.
bool
CheckRunFiles(const std::string &                                      input,
              bool                                                     inputIsImage,
              const std::string &                                      thickness,
              const std::vector<std::pair<std::string, std::string>> & outputs)
{
  suite::RunFiles files;
  if (inputIsImage)
  {
    files.AddInputImage(input, "input file");
  }
  else
  {
    files.AddInput(input, "input file");
  }
  files.AddInputImage(thickness, "input file");
  for (const auto & [output, what] : outputs)
  {
    files.AddOutput(output,
                    what,
                    suite::CheckedWith([what = what](const std::string & name)
                                       { std::cerr << "Error: cannot write " << what << " " << name << std::endl; }));
  }
  return files.Check(
    [](const suite::FileClash & clash)
    {
      if (clash.other.isOutput)
      {
        std::cerr << suite::DescribeClash(clash) << std::endl;
      }
      else
      {
        std::cerr << "Error: the output file " << clash.output.name << " would overwrite the input file "
                  << clash.other.name << std::endl;
      }
    });
}

int
Run(CommandLineArgumentParseResult & arguments)
{
  if (!CheckOptionValues(arguments))
  {
    Help();
    return UsageFailure;
  }
  Write_Mesh writeMesh;
  if (arguments.IsOptionPresent("-varI"))
  {
    writeMesh.Set_VarianceI(arguments.GetOptionParameter("-varI", 0));
    if (!CheckVariance("-varI", writeMesh.Get_VarianceI()))
    {
      Help();
      return UsageFailure;
    }
  }
  else
  {
    writeMesh.Bool_VarianceI();
  }
  if (arguments.IsOptionPresent("-varT"))
  {
    writeMesh.Set_VarianceT(arguments.GetOptionParameter("-varT", 0));
    if (!CheckVariance("-varT", writeMesh.Get_VarianceT()))
    {
      Help();
      return UsageFailure;
    }
  }
  else
  {
    writeMesh.Bool_VarianceT();
  }
  if (arguments.IsOptionPresent("-signVector"))
  {
    writeMesh.Set_SignVector(arguments.GetOptionParameter("-signVector", 0),
                             arguments.GetOptionParameter("-signVector", 1),
                             arguments.GetOptionParameter("-signVector", 2));
  }
  else
  {
    writeMesh.Set_SignVector("1", "1", "1");
  }
  writeMesh.SaveSmoothOn(arguments.IsOptionPresent("-saveSmooth"));

  // -i wins over -m.
  const bool   fromLabels = arguments.IsOptionPresent("-i");
  const char * option = fromLabels ? "-i" : "-m";
  writeMesh.Set_FileName(arguments.GetOptionParameter(option, 0));
  writeMesh.Set_AttrFileName(arguments.GetOptionParameter(option, 1));
  const std::string input = writeMesh.Get_FileName();
  const std::string thickness = writeMesh.Get_AttrFileName();

  MeshTextLayout layout = MeshTextLayout::Unknown;
  if (!fromLabels)
  {
    layout = GetMeshTextLayout(input);
    if (layout == MeshTextLayout::Unknown)
    {
      std::cerr << "Error: cannot read input mesh file (should be .meta or .vtk)" << std::endl;
      return 1;
    }
  }

  // Each output with what a failed write of it says.
  std::vector<std::pair<std::string, std::string>> outputs{ { GetAttributeFileName(thickness), "attribute file" } };
  if (fromLabels)
  {
    outputs.emplace_back(GetSurfaceFileName(input), "surface file");
  }
  if (writeMesh.IsSaveSmoothOn())
  {
    outputs.emplace_back(GetSmoothFileName(thickness), "smoothed thickness map");
  }
  if (!CheckRunFiles(input, fromLabels, thickness, outputs))
  {
    return 1;
  }

  bool haveMesh = false;
  if (fromLabels)
  {
    haveMesh = writeMesh.generateMesh();
  }
  else if (layout == MeshTextLayout::MetaIO)
  {
    haveMesh = writeMesh.readMetaFile();
  }
  else
  {
    haveMesh = writeMesh.readVTKFile();
  }
  if (!haveMesh || !writeMesh.generateMeshAttr() || !writeMesh.writeAttr())
  {
    return 1;
  }
  return 0;
}
} // namespace

int
main(int argc, char * argv[])
{
  UseClassicVtkErrors();
  if (argc == 1)
  {
    Help();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "-version") == 0)
  {
    PrintVersion();
    return 0;
  }

  CommandLineArgumentParser parser;
  parser.AddOption("-i", 2);
  parser.AddOption("-h", 0);
  parser.AddOption("-m", 2);
  parser.AddOption("-varI", 1);
  parser.AddOption("-varT", 1);
  parser.AddOption("-signVector", 3);
  parser.AddOption("-saveSmooth", 0);
  CommandLineArgumentParseResult arguments;
  if (!parser.TryParseCommandLine(argc, argv, arguments, true))
  {
    Help();
    return UsageFailure;
  }
  if (arguments.IsOptionPresent("-h"))
  {
    Help();
    return 0;
  }
  if (!arguments.IsOptionPresent("-i") && !arguments.IsOptionPresent("-m"))
  {
    std::cerr << "Error: give a label image with -i or a mesh file with -m, and a thickness image" << std::endl;
    Help();
    return UsageFailure;
  }

  // Library filters throw on failures no step expects (and std::bad_alloc on
  // a volume too large for memory): a message and a status, not an abort.
  try
  {
    return Run(arguments);
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Exception caught !" << std::endl;
    std::cerr << exception << std::endl;
  }
  catch (const std::bad_alloc & exception)
  {
    std::cerr << "Out of memory: " << exception.what() << std::endl;
  }
  return 1;
}
