/*
 * Helpers for the Lurrel tests write the program's text inputs, launch the built executable, and
 * turn label images back into plain vectors and coordinates. WriteVertices and WriteBadVertexList
 * produce the mesh and bad-vertex list a run reads. VertexAt places mesh vertices on chosen
 * voxels. ComputationLines predicts the progress text of a run, so a test can compare stdout
 * whole.
 */
#include "LurrelTestSupport.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace lurreltest
{
fixtures::RunResult
RunLurrel(const std::vector<std::string> & arguments, const fixtures::RunOptions & options)
{
  // The executable path is argv[0], so the caller's arguments start at argv[1] as the program sees
  // them.
  std::vector<std::string> argv{ LURREL_EXE };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return fixtures::RunProgram(argv, options);
}

void
WriteVertices(const std::string & fileName, const std::vector<Point3> & vertices)
{
  std::ostringstream text;
  // Seventeen significant digits let each double be read back as the same value, so vertices
  // placed on voxels do not drift.
  text << std::setprecision(17);
  text << "# vtk DataFile Version 3.0\nvtk output\nASCII\nDATASET POLYDATA\n";
  text << "POINTS " << vertices.size() << " double\n";
  for (const Point3 & v : vertices)
    text << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
  // One triangle: every program reads a mesh as a surface, Lurrel too.
  const std::size_t last = vertices.empty() ? 0 : vertices.size() - 1;
  // last is the highest valid vertex index, and clamping keeps the triangle's indices in range:
  // with two vertices the line reads "3 0 1 1", with none "3 0 0 0".
  text << "POLYGONS 1 4\n3 0 " << std::min<std::size_t>(1, last) << ' ' << std::min<std::size_t>(2, last) << "\n\n";
  fixtures::WriteFile(fileName, text.str());
}

void
WriteBadVertexList(const std::string & fileName, const std::vector<int> & indices)
{
  std::ostringstream text;
  text << "NUMBER_OF_POINTS=" << indices.size() << "\nDIMENSION=1\nTYPE=Scalar\n";
  for (const int index : indices)
    text << index << '\n';
  fixtures::WriteFile(fileName, text.str());
}

LabelImage::IndexType
ToIndex(const Index3 & i)
{
  LabelImage::IndexType index;
  for (unsigned a = 0; a < 3; ++a)
    index[a] = i[a];
  return index;
}

std::vector<unsigned short>
Voxels(const LabelImage * image)
{
  const unsigned short * begin = image->GetBufferPointer();
  return std::vector<unsigned short>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

std::vector<Index3>
NonZeroVoxels(const LabelImage * image)
{
  const auto          size = image->GetBufferedRegion().GetSize();
  std::vector<Index3> found;
  // z outermost and x innermost, so found comes out in buffer order.
  for (long z = 0; z < long(size[2]); ++z)
    for (long y = 0; y < long(size[1]); ++y)
      for (long x = 0; x < long(size[0]); ++x)
        if (image->GetPixel(ToIndex({ x, y, z })) != 0)
          found.push_back({ x, y, z });
  return found;
}

Point3
VertexAt(const LabelImage * image, const Point3 & continuousIndex)
{
  itk::ContinuousIndex<double, 3> index;
  for (unsigned a = 0; a < 3; ++a)
    index[a] = continuousIndex[a];
  LabelImage::PointType point;
  image->TransformContinuousIndexToPhysicalPoint(index, point);
  return { -point[0], -point[1], point[2] };
}

std::string
ComputationLines(int passes, bool neighborhood, bool enforcement)
{
  std::string lines = "Reading image...\n"
                      "Reading mesh...\n"
                      "Reading text file...\n"
                      "Computation...\n"
                      "Finding bad pixels...\n";
  // Example: ComputationLines(2, true, false) adds the Dilation line after the bad-pixel line and
  // two Fixing lines, and leaves out the Connectivity line.
  if (neighborhood)
    lines += "Dilation...\n";
  lines += "Allocating output image...\n"
           "Creating processed image...\n";
  for (int p = 0; p < passes; ++p)
    lines += "Fixing image...\n";
  if (enforcement)
    lines += "Connectivity enforcement...\n";
  return lines;
}
} // namespace lurreltest
