// Writes a synthetic label map for tests, the demo and the benchmarks.
//
//   MakeFixture <shape> <n> <file> [--seed S] [--spacing x y z]
//               [--origin x y z] [--direction d00 d01 ... d22] [--oblique]
//
// shape: ball, torus, hollow, twoballs, noisy, gyrified, or the tissue label
// map and its three masks: tissue, tissue-absolutewm, tissue-removegm,
// tissue-exclusion (same n and geometry for all four); n: voxels per axis.
// "thickness" writes instead a float cortical thickness map around the
// gyrified white matter of the same n, seed and geometry, or, with
// --whiteMatter <labels>, around that map's voxels above 0 on its grid (n and
// the geometry options are then unused).
#include "SyntheticLabelMaps.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
int
Usage()
{
  std::cerr << "Usage: MakeFixture <ball|torus|hollow|twoballs|noisy|gyrified|tissue|tissue-absolutewm|"
               "tissue-removegm|tissue-exclusion|thickness> <n> <file>"
               " [--seed S] [--spacing x y z] [--origin x y z] [--direction 9 numbers] [--oblique]"
               " [--whiteMatter labels (thickness only)]\n";
  return 1;
}

bool
ReadNumbers(int argc, char * argv[], int & at, double * values, int count)
{
  if (at + count >= argc)
    return false;
  for (int v = 0; v < count; ++v)
  {
    char * end = nullptr;
    values[v] = std::strtod(argv[at + 1 + v], &end);
    if (end == argv[at + 1 + v] || *end != '\0')
      return false;
  }
  at += count;
  return true;
}
} // namespace

int
main(int argc, char * argv[])
{
  if (argc < 4)
    return Usage();
  const std::string shape = argv[1];
  const long        n = std::strtol(argv[2], nullptr, 10);
  const std::string file = argv[3];
  if (n < 4 || n > 1024)
    return Usage();

  fixtures::Geometry geometry;
  std::uint32_t      seed = 1;
  std::string        whiteMatter;
  for (int at = 4; at < argc; ++at)
  {
    const std::string option = argv[at];
    double            seedValue = 0;
    bool              ok = true;
    if (option == "--seed")
    {
      ok = ReadNumbers(argc, argv, at, &seedValue, 1);
      seed = std::uint32_t(seedValue);
    }
    else if (option == "--spacing")
      ok = ReadNumbers(argc, argv, at, geometry.spacing.data(), 3);
    else if (option == "--origin")
      ok = ReadNumbers(argc, argv, at, geometry.origin.data(), 3);
    else if (option == "--direction")
      ok = ReadNumbers(argc, argv, at, geometry.direction.data(), 9);
    else if (option == "--oblique")
      geometry = fixtures::ObliqueGeometry();
    else if (option == "--whiteMatter" && shape == "thickness" && at + 1 < argc)
      whiteMatter = argv[++at];
    else
      ok = false;
    if (!ok)
      return Usage();
  }

  try
  {
    if (shape == "thickness")
    {
      fixtures::WriteThicknessImage(whiteMatter.empty()
                                      ? fixtures::CorticalThickness(unsigned(n), seed, geometry)
                                      : fixtures::CorticalThickness(fixtures::ReadLabelImage(whiteMatter)),
                                    file);
      return 0;
    }
    const auto image = fixtures::MakeShape(shape, unsigned(n), seed, geometry);
    if (!image)
      return Usage();
    fixtures::WriteLabelImage(image, file);
  }
  catch (const itk::ExceptionObject & e)
  {
    std::cerr << "MakeFixture: cannot make " << file << ": " << e.GetDescription() << "\n";
    return 1;
  }
  return 0;
}
