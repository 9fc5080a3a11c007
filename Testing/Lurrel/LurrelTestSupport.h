// Helpers of the Lurrel tests: input files written by hand, images read back
// by ITK's own reader, runs of the built program.
#ifndef LurrelTestSupport_h
#define LurrelTestSupport_h

#include "RunProgram.h"
#include "SyntheticLabelMaps.h"

#include <array>
#include <string>
#include <vector>

namespace lurreltest
{
using fixtures::LabelImage;
using Index3 = std::array<long, 3>;
using Point3 = std::array<double, 3>;

const char * const UsageText = " <InputImage> <InputMesh> <BadVerticesFile> <OutputImage>\n"
                               " --saveCorrIm CorrectionImage: Save correction image\n"
                               " --noConnEnforcement: Disable connectivity enforcement\n"
                               " --neighborhood: Consider neighborhood\n"
                               " --help: Display help\n";

fixtures::RunResult
RunLurrel(const std::vector<std::string> & arguments, const fixtures::RunOptions & options = {});

using fixtures::Report;

// A legacy VTK text mesh holding the vertices and no triangles, every
// coordinate written with 17 significant digits.
void
WriteVertices(const std::string & fileName, const std::vector<Point3> & vertices);

// A bad-vertex list in Bolvane's layout.
void
WriteBadVertexList(const std::string & fileName, const std::vector<int> & indices);

LabelImage::IndexType
ToIndex(const Index3 & i);

std::vector<unsigned short>
Voxels(const LabelImage * image);

// The indices of the voxels whose value is not 0, in region order.
std::vector<Index3>
NonZeroVoxels(const LabelImage * image);

// The mesh vertex (RAS: x and y negated) at the physical point of a
// continuous voxel index of image.
Point3
VertexAt(const LabelImage * image, const Point3 & continuousIndex);

// The stdout of a run that gets past reading, with `passes` voting passes.
std::string
ComputationLines(int passes, bool neighborhood = false, bool enforcement = true);
} // namespace lurreltest

#endif
