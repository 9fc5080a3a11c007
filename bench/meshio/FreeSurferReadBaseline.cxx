// Times the FreeSurfer surface reader on a 300k-vertex triangle surface and
// the scalar reader on a 150k-value file against reading the same bytes into
// memory and byte-swapping them, in one run, and prints the ratios.
//
//   FreeSurferReadBaseline [vertices] [values] [rounds]
//
// The two take turns, so that a change in the machine's load falls on both;
// the best round of each counts. A round of the scalar file reads it several
// times, to be long enough to time.
#include "FreeSurferFiles.h"
#include "vtkFSSurfaceReader.h"
#include "vtkFSSurfaceScalarReader.h"

#include <vtkFloatArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

namespace
{

double
Seconds(const std::function<void()> & work, int repeats)
{
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r)
  {
    work();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: the whole file into a new buffer, every 4-byte word after the
// 3-byte magic number byte-swapped, the buffer released. Returns a checksum so
// that nothing is optimised away.
std::uint32_t
ReadAndSwap(const std::string & path)
{
  std::FILE * file = std::fopen(path.c_str(), "rb");
  if (!file)
  {
    std::exit(1);
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  auto * bytes = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(size)));
  if (!bytes || std::fread(bytes, 1, static_cast<std::size_t>(size), file) != static_cast<std::size_t>(size))
  {
    std::exit(1);
  }
  std::fclose(file);
  const std::size_t words = (static_cast<std::size_t>(size) - 3) / 4;
  auto *            data = bytes + 3;
  for (std::size_t k = 0; k < words; ++k)
  {
    std::uint32_t w;
    std::memcpy(&w, data + 4 * k, 4);
    w = __builtin_bswap32(w);
    std::memcpy(data + 4 * k, &w, 4);
  }
  const std::uint32_t check = bytes[size / 2];
  std::free(bytes);
  return check;
}

std::string
WriteBytes(const std::string & path, const std::string & bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void
PrintRatio(const char * what, double reader, double baseline)
{
  std::printf("%s\n  reader:   %8.3f ms\n  baseline: %8.3f ms (read the same bytes and swap them)\n"
              "  ratio:    %8.2f (target: at most 2)\n",
              what,
              1e3 * reader,
              1e3 * baseline,
              reader / baseline);
}

} // namespace

int
main(int argc, char * argv[])
{
  const int vertices = argc > 1 ? std::atoi(argv[1]) : 300000;
  const int values = argc > 2 ? std::atoi(argv[2]) : 150000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  if (vertices < 4 || values < 1 || rounds < 1)
  {
    std::cerr << "usage: FreeSurferReadBaseline [vertices >= 4] [values >= 1] [rounds >= 1]" << std::endl;
    return 1;
  }

  // A closed-looking surface: points on a sphere, each joined to its two
  // successors and to a far vertex, two faces a vertex as on a cortex.
  std::vector<fixtures::FSVertex>   points;
  std::vector<fixtures::FSTriangle> faces;
  for (int i = 0; i < vertices; ++i)
  {
    const double t = 2.0 * M_PI * i / vertices;
    const double u = std::acos(1.0 - 2.0 * (i + 0.5) / vertices);
    points.push_back({ static_cast<float>(80 * std::sin(u) * std::cos(997 * t)),
                       static_cast<float>(80 * std::sin(u) * std::sin(997 * t)),
                       static_cast<float>(80 * std::cos(u)) });
  }
  for (int i = 0; i < vertices; ++i)
  {
    faces.push_back({ i, (i + 1) % vertices, (i + 997) % vertices });
    faces.push_back({ (i + 1) % vertices, (i + 998) % vertices, (i + 997) % vertices });
  }
  std::vector<float> scalars;
  for (int i = 0; i < values; ++i)
  {
    scalars.push_back(static_cast<float>(std::sin(0.001 * i)));
  }

  char folder[] = "/tmp/FreeSurferReadBaseline-XXXXXX";
  if (!mkdtemp(folder))
  {
    return 1;
  }
  const std::string surfacePath =
    WriteBytes(std::string(folder) + "/lh.white", fixtures::FSTriangleSurfaceBytes(points, faces));
  const std::string scalarPath = WriteBytes(std::string(folder) + "/lh.thickness", fixtures::FSNewScalarBytes(scalars));

  std::uint32_t check = 0;
  auto          readSurface = [&]()
  {
    auto reader = vtkSmartPointer<vtkFSSurfaceReader>::New();
    reader->SetFileName(surfacePath.c_str());
    reader->Update();
    if (reader->GetOutput()->GetNumberOfPoints() != vertices)
    {
      std::exit(1);
    }
  };
  auto readScalars = [&]()
  {
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    auto reader = vtkSmartPointer<vtkFSSurfaceScalarReader>::New();
    reader->SetFileName(scalarPath.c_str());
    reader->SetOutput(array);
    reader->ReadFSScalars();
    if (array->GetNumberOfValues() != values)
    {
      std::exit(1);
    }
  };
  const int scalarRepeats = std::max(1, 3000000 / values);
  double    surfaceReader = 1e9, surfaceBaseline = 1e9, scalarReader = 1e9, scalarBaseline = 1e9;
  for (int r = 0; r < rounds; ++r)
  {
    surfaceReader = std::min(surfaceReader, Seconds(readSurface, 1));
    surfaceBaseline = std::min(surfaceBaseline, Seconds([&]() { check += ReadAndSwap(surfacePath); }, 1));
    scalarReader = std::min(scalarReader, Seconds(readScalars, scalarRepeats) / scalarRepeats);
    scalarBaseline =
      std::min(scalarBaseline, Seconds([&]() { check += ReadAndSwap(scalarPath); }, scalarRepeats) / scalarRepeats);
  }
  std::remove(surfacePath.c_str());
  std::remove(scalarPath.c_str());
  rmdir(folder);

  PrintRatio(
    ("FreeSurfer surface, " + std::to_string(vertices) + " vertices, " + std::to_string(faces.size()) + " triangles")
      .c_str(),
    surfaceReader,
    surfaceBaseline);
  PrintRatio(("FreeSurfer scalar file, " + std::to_string(values) + " values").c_str(), scalarReader, scalarBaseline);
  return check == 0xFFFFFFFF ? 1 : 0;
}
