#include "MaskOperations.h"

#include "itkBinaryThresholdImageFilter.h"
#include "itkConnectedComponentImageFilter.h"
#include "itkUnaryGeneratorImageFilter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace MaskOperations
{
namespace
{
// Components are counted in 32 bits: filling labels every background region,
// and a noisy map has more of them than a 16-bit label image can number.
using ComponentImageType = itk::Image<std::uint32_t, 3>;

void
ReportFilterException(const itk::ExceptionObject & exception)
{
  std::cerr << "ExceptionObject caught!" << std::endl;
  std::cerr << exception << std::endl;
}

// Sizes and strides of a buffer in 64 bits, so that index arithmetic holds
// past 2^31 voxels.
struct BufferGeometry
{
  std::ptrdiff_t nx, ny, nz;
  std::ptrdiff_t sy, sz;

  explicit BufferGeometry(const int dim[3])
    : nx(dim[0])
    , ny(dim[1])
    , nz(dim[2])
    , sy(nx)
    , sz(nx * ny)
  {
  }

  explicit BufferGeometry(const ImageType * image)
  {
    const auto size = image->GetBufferedRegion().GetSize();
    nx = static_cast<std::ptrdiff_t>(size[0]);
    ny = static_cast<std::ptrdiff_t>(size[1]);
    nz = static_cast<std::ptrdiff_t>(size[2]);
    sy = nx;
    sz = nx * ny;
  }
};

// Labels the face-connected components of the non-zero voxels of image and
// finds the largest one: of equal sizes, the lowest label, which is the
// component met first in region order. largest is 0 when there is no object.
bool
LabelComponents(const ImageType * image, ComponentImageType::Pointer & components, std::uint32_t & largest)
{
  auto Connective = itk::ConnectedComponentImageFilter<ImageType, ComponentImageType>::New();
  Connective->SetInput(image);
  try
  {
    Connective->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }
  components = Connective->GetOutput();
  components->DisconnectPipeline();

  std::vector<std::size_t> sizes(static_cast<std::size_t>(Connective->GetObjectCount()) + 1, 0);
  const std::uint32_t *    label = components->GetBufferPointer();
  const std::size_t        count = components->GetBufferedRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < count; ++i)
  {
    if (label[i] >= sizes.size())
      sizes.resize(std::size_t(label[i]) + 1, 0);
    ++sizes[label[i]];
  }
  largest = 0;
  std::size_t largestSize = 0;
  for (std::size_t l = 1; l < sizes.size(); ++l)
  {
    if (sizes[l] > largestSize)
    {
      largestSize = sizes[l];
      largest = static_cast<std::uint32_t>(l);
    }
  }
  return true;
}

// Whether a non-zero edge neighbour of v shares no non-zero face neighbour
// with it. sy, sz: strides of y and z.
bool
HasEdgeOnlyContact(const ImagePixelType * v, std::ptrdiff_t sy, std::ptrdiff_t sz)
{
  const std::ptrdiff_t axis[3] = { 1, sy, sz };
  for (int a = 0; a < 3; ++a)
  {
    for (int b = a + 1; b < 3; ++b)
    {
      for (const std::ptrdiff_t da : { -axis[a], axis[a] })
      {
        for (const std::ptrdiff_t db : { -axis[b], axis[b] })
        {
          if (v[da] == 0 && v[db] == 0 && v[da + db] != 0)
            return true;
        }
      }
    }
  }
  return false;
}

// The eight bridging rules at voxel v, in their order; each re-reads the
// buffer, so an earlier bridge counts as non-zero for the later rules. A
// bridge takes v's value. Returns the number of bridges, their (x, y, z)
// offsets from v in bridges.
int
BridgeAt(ImagePixelType * v, std::ptrdiff_t sy, std::ptrdiff_t sz, std::ptrdiff_t bridges[4][3])
{
  const ImagePixelType c = *v;
  int                  count = 0;
  if (c == 0)
    return 0;

  ImagePixelType * const p = v - 1;
  ImagePixelType * const r = v + 1;
  ImagePixelType * const q = v - sy;
  ImagePixelType * const s = v + sy;
  ImagePixelType * const d = v - sz;
  ImagePixelType * const u = v + sz;
  auto                   bridge = [&](ImagePixelType * target, std::ptrdiff_t dx, std::ptrdiff_t dy)
  {
    *target = c;
    bridges[count][0] = dx;
    bridges[count][1] = dy;
    bridges[count][2] = 0;
    ++count;
  };

  if (*p == 0 && (*q == 0 && v[-1 - sy] != 0))
    bridge(p, -1, 0);
  if (*r == 0 && ((*s == 0 && v[1 + sy] != 0) || (*q == 0 && v[1 - sy] != 0)))
    bridge(r, 1, 0);
  if (*p == 0 && ((*s == 0 && v[-1 + sy] != 0) || (*d == 0 && v[-1 - sz] != 0)))
    bridge(p, -1, 0);
  if (*r == 0 && ((*u == 0 && v[1 + sz] != 0) || (*d == 0 && v[1 - sz] != 0)))
    bridge(r, 1, 0);
  if (*p == 0 && (*u == 0 && v[-1 + sz] != 0))
    bridge(p, -1, 0);
  if (*q == 0 && (*d == 0 && v[-sy - sz] != 0))
    bridge(q, 0, -1);
  if (*s == 0 && ((*u == 0 && v[sy + sz] != 0) || (*d == 0 && v[sy - sz] != 0)))
    bridge(s, 0, 1);
  if (*q == 0 && (*u == 0 && v[-sy + sz] != 0))
    bridge(q, 0, -1);
  return count;
}

// Sum of the 26 neighbours of (x, y, z), each index clamped to the image.
ImagePixelType
ClampedNeighbourSum(const ImagePixelType * data,
                    const BufferGeometry & g,
                    std::ptrdiff_t         x,
                    std::ptrdiff_t         y,
                    std::ptrdiff_t         z)
{
  const std::ptrdiff_t xs[3] = { std::max<std::ptrdiff_t>(x - 1, 0), x, std::min(x + 1, g.nx - 1) };
  const std::ptrdiff_t ys[3] = { std::max<std::ptrdiff_t>(y - 1, 0), y, std::min(y + 1, g.ny - 1) };
  const std::ptrdiff_t zs[3] = { std::max<std::ptrdiff_t>(z - 1, 0), z, std::min(z + 1, g.nz - 1) };
  ImagePixelType       sum = 0;
  for (int c = 0; c < 3; ++c)
  {
    for (int b = 0; b < 3; ++b)
    {
      for (int a = 0; a < 3; ++a)
      {
        if (a == 1 && b == 1 && c == 1)
          continue;
        sum = static_cast<ImagePixelType>(sum + data[xs[a] + g.sy * ys[b] + g.sz * zs[c]]);
      }
    }
  }
  return sum;
}

// A whole pass from one buffer into another: every decision sees the
// unchanged source, so a row's sums can be formed at once (and vectorised).
bool
VotingPassAcrossBuffers(const ImagePixelType * source, ImagePixelType * destination, const BufferGeometry & g)
{
  std::vector<ImagePixelType> columnSum(static_cast<std::size_t>(g.nx));
  bool                        changed = false;
  for (std::ptrdiff_t z = 0; z < g.nz; ++z)
  {
    const std::ptrdiff_t zs[3] = { std::max<std::ptrdiff_t>(z - 1, 0), z, std::min(z + 1, g.nz - 1) };
    for (std::ptrdiff_t y = 0; y < g.ny; ++y)
    {
      const std::ptrdiff_t   ys[3] = { std::max<std::ptrdiff_t>(y - 1, 0), y, std::min(y + 1, g.ny - 1) };
      const ImagePixelType * rows[9];
      for (int c = 0; c < 3; ++c)
      {
        for (int b = 0; b < 3; ++b)
        {
          rows[3 * c + b] = source + g.sy * ys[b] + g.sz * zs[c];
        }
      }
      for (std::ptrdiff_t x = 0; x < g.nx; ++x)
      {
        columnSum[x] = static_cast<ImagePixelType>(rows[0][x] + rows[1][x] + rows[2][x] + rows[3][x] + rows[4][x] +
                                                   rows[5][x] + rows[6][x] + rows[7][x] + rows[8][x]);
      }
      const ImagePixelType * centre = rows[4];
      ImagePixelType *       out = destination + g.sy * y + g.sz * z;
      ImagePixelType         rowChanged = 0;
      for (std::ptrdiff_t x = 0; x < g.nx; ++x)
      {
        const std::ptrdiff_t xl = x > 0 ? x - 1 : 0;
        const std::ptrdiff_t xr = x + 1 < g.nx ? x + 1 : g.nx - 1;
        const auto sum = static_cast<ImagePixelType>(columnSum[xl] + columnSum[x] + columnSum[xr] - centre[x]);
        const ImagePixelType value = Vote(centre[x], sum);
        rowChanged |= static_cast<ImagePixelType>(value ^ centre[x]);
        out[x] = value;
      }
      changed = changed || rowChanged != 0;
    }
  }
  return changed;
}

// The buffer offsets of the 26 neighbours of an inner voxel, in region order.
std::array<std::ptrdiff_t, 26>
NeighbourOffsets(const BufferGeometry & g)
{
  std::array<std::ptrdiff_t, 26> offsets;
  int                            n = 0;
  for (std::ptrdiff_t c = -1; c <= 1; ++c)
  {
    for (std::ptrdiff_t b = -1; b <= 1; ++b)
    {
      for (std::ptrdiff_t a = -1; a <= 1; ++a)
      {
        if (a != 0 || b != 0 || c != 0)
          offsets[n++] = a + g.sy * b + g.sz * c;
      }
    }
  }
  return offsets;
}

// The voting rule at voxel (x, y, z), buffer offset i: reads source, writes
// destination only where the value changes. Returns whether it changed.
inline bool
VoteAtVoxel(const ImagePixelType *                 source,
            ImagePixelType *                       destination,
            const BufferGeometry &                 g,
            const std::array<std::ptrdiff_t, 26> & offsets,
            std::ptrdiff_t                         x,
            std::ptrdiff_t                         y,
            std::ptrdiff_t                         z,
            std::ptrdiff_t                         i)
{
  const ImagePixelType centre = source[i];
  if (centre > 1)
    return false;
  ImagePixelType sum = 0;
  if (x > 0 && x + 1 < g.nx && y > 0 && y + 1 < g.ny && z > 0 && z + 1 < g.nz)
  {
    for (const std::ptrdiff_t offset : offsets)
      sum = static_cast<ImagePixelType>(sum + source[i + offset]);
  }
  else
  {
    sum = ClampedNeighbourSum(source, g, x, y, z);
  }
  const ImagePixelType value = Vote(centre, sum);
  if (value == centre)
    return false;
  destination[i] = value;
  return true;
}

// A pass voxel by voxel: needed when the pass is in place (later voxels see
// earlier changes) or restricted by a mask.
bool
VotingPassInOrder(const ImagePixelType * source,
                  ImagePixelType *       destination,
                  const ImagePixelType * mask,
                  const BufferGeometry & g)
{
  const std::array<std::ptrdiff_t, 26> offsets = NeighbourOffsets(g);
  bool                                 changed = false;
  for (std::ptrdiff_t z = 0; z < g.nz; ++z)
  {
    for (std::ptrdiff_t y = 0; y < g.ny; ++y)
    {
      for (std::ptrdiff_t x = 0; x < g.nx; ++x)
      {
        const std::ptrdiff_t i = x + g.sy * y + g.sz * z;
        if (mask && mask[i] != 1)
          continue;
        changed = VoteAtVoxel(source, destination, g, offsets, x, y, z, i) || changed;
      }
    }
  }
  return changed;
}
} // namespace

bool
ComputeLargestComponent(ImagePointer inputImage, ImagePointer & outputImage)
{
  ComponentImageType::Pointer components;
  std::uint32_t               largest = 0;
  if (!LabelComponents(inputImage, components, largest))
    return false;

  auto ThresFilter = itk::BinaryThresholdImageFilter<ComponentImageType, ImageType>::New();
  ThresFilter->SetInput(components);
  ThresFilter->SetLowerThreshold(largest);
  ThresFilter->SetUpperThreshold(largest);
  // Without object the only label is the background's 0: all of it is outside.
  ThresFilter->SetInsideValue(largest != 0 ? 1 : 0);
  ThresFilter->SetOutsideValue(0);
  try
  {
    ThresFilter->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }
  outputImage = ThresFilter->GetOutput();
  outputImage->DisconnectPipeline();
  return true;
}

bool
InsideFilling(ImagePointer inputImage, ImagePointer & outputImage)
{
  const std::size_t count = inputImage->GetBufferedRegion().GetNumberOfPixels();
  if (outputImage->GetBufferedRegion().GetSize() != inputImage->GetBufferedRegion().GetSize())
    throw std::invalid_argument("InsideFilling: the output does not cover the input's region");

  // Background regions are the components of the inverted image, in which
  // every voxel but a 1 is non-zero.
  auto invert = itk::UnaryGeneratorImageFilter<ImageType, ImageType>::New();
  invert->SetInput(inputImage);
  invert->SetFunctor([](ImagePixelType v) { return static_cast<ImagePixelType>(1 - v); });
  try
  {
    invert->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFilterException(exception);
    return false;
  }
  ImagePointer InvertedImage = invert->GetOutput();
  InvertedImage->DisconnectPipeline();
  invert = nullptr;

  ComponentImageType::Pointer components;
  std::uint32_t               largest = 0;
  if (!LabelComponents(InvertedImage, components, largest))
    return false;
  InvertedImage = nullptr;

  // A voxel of value 0 is background and so carries a label; it is filled
  // unless its region is the largest one.
  const ImagePixelType * in = inputImage->GetBufferPointer();
  const std::uint32_t *  label = components->GetBufferPointer();
  ImagePixelType *       out = outputImage->GetBufferPointer();
  for (std::size_t i = 0; i < count; ++i)
    out[i] = (in[i] == 0 && label[i] != largest) ? 1 : in[i];
  return true;
}

void
ConnectivityEnforcement(ImageType * image)
{
  const auto       size = image->GetBufferedRegion().GetSize();
  const int        dim[3] = { static_cast<int>(size[0]), static_cast<int>(size[1]), static_cast<int>(size[2]) };
  ImagePixelType * data = image->GetBufferPointer();
  clear_edge(data, dim, 0);
  NoDiagConnect(data, dim);
}

void
clear_edge(ImagePixelType * image, const int dims[3], int clear_label)
{
  const BufferGeometry g(dims);
  const auto           label = static_cast<ImagePixelType>(clear_label);
  for (std::ptrdiff_t z = 0; z < g.nz; ++z)
  {
    for (std::ptrdiff_t y = 0; y < g.ny; ++y)
    {
      ImagePixelType * row = image + g.sy * y + g.sz * z;
      if (y == 0 || y == g.ny - 1 || z == 0 || z == g.nz - 1)
      {
        std::fill(row, row + g.nx, label);
      }
      else if (g.nx > 0)
      {
        row[0] = label;
        row[g.nx - 1] = label;
      }
    }
  }
}

int
NoDiagConnect(ImagePixelType * image, const int dim[3])
{
  const BufferGeometry g(dim);
  if (g.nx <= 2 || g.ny <= 2 || g.nz <= 2)
    return 1;

  // The sweep order (x outermost, z innermost) and the value each bridge
  // takes decide the result, so visits keep that order. But a visit changes
  // nothing unless the voxel's neighbourhood was written since its previous
  // visit: a visit leaves no rule able to fire, as its own bridges only
  // falsify conditions. So the first sweep visits just the voxels with an
  // edge-only contact, and each bridge schedules the voxels around it, later
  // ones for this sweep and the others for the next. The buffer ends as full
  // sweeps leave it, but a sweep reads it only at the scheduled voxels.
  //
  // The schedule is one flag byte per voxel laid out in sweep order, so that
  // a sweep reads it front to back; one bit marks this sweep and one the next
  // (their roles swap after each sweep). Marking a voxel twice costs nothing,
  // so a noisy mask with bridges everywhere costs about what full sweeps do.
  auto keyOf = [&g](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t z) { return (x * g.ny + y) * g.nz + z; };
  std::vector<std::uint8_t> scheduled(static_cast<std::size_t>(g.nx * g.ny * g.nz), 0);
  std::uint8_t              thisSweep = 1;
  std::uint8_t              nextSweep = 2;
  // The x planes that hold scheduled voxels, for this sweep and the next: a
  // sweep over a smooth mask has work in a few planes only.
  std::ptrdiff_t firstX = g.nx, lastX = 0;
  std::ptrdiff_t nextFirstX = g.nx, nextLastX = 0;

  bool sweepNeeded = false;
  for (std::ptrdiff_t z = 1; z < g.nz - 1; ++z)
  {
    for (std::ptrdiff_t y = 1; y < g.ny - 1; ++y)
    {
      const ImagePixelType * row = image + g.sy * y + g.sz * z;
      for (std::ptrdiff_t x = 1; x < g.nx - 1; ++x)
      {
        if (row[x] != 0 && HasEdgeOnlyContact(row + x, g.sy, g.sz))
        {
          scheduled[keyOf(x, y, z)] = thisSweep;
          firstX = std::min(firstX, x);
          lastX = std::max(lastX, x);
          sweepNeeded = true;
        }
      }
    }
  }

  while (sweepNeeded)
  {
    sweepNeeded = false;
    for (std::ptrdiff_t x = firstX; x <= lastX; ++x)
    {
      for (std::ptrdiff_t y = 1; y < g.ny - 1; ++y)
      {
        std::uint8_t * const flags = scheduled.data() + keyOf(x, y, 0);
        for (std::ptrdiff_t z = 1; z < g.nz - 1; ++z)
        {
          if ((flags[z] & thisSweep) == 0)
            continue;
          flags[z] &= static_cast<std::uint8_t>(~thisSweep);

          const std::ptrdiff_t key = keyOf(x, y, z);
          std::ptrdiff_t       bridges[4][3];
          const int            count = BridgeAt(image + x + g.sy * y + g.sz * z, g.sy, g.sz, bridges);
          for (int b = 0; b < count; ++b)
          {
            const std::ptrdiff_t bx = x + bridges[b][0], by = y + bridges[b][1], bz = z + bridges[b][2];
            for (std::ptrdiff_t cz = std::max<std::ptrdiff_t>(bz - 1, 1); cz <= std::min(bz + 1, g.nz - 2); ++cz)
              for (std::ptrdiff_t cy = std::max<std::ptrdiff_t>(by - 1, 1); cy <= std::min(by + 1, g.ny - 2); ++cy)
                for (std::ptrdiff_t cx = std::max<std::ptrdiff_t>(bx - 1, 1); cx <= std::min(bx + 1, g.nx - 2); ++cx)
                {
                  const std::ptrdiff_t neighbour = keyOf(cx, cy, cz);
                  if (neighbour > key)
                  {
                    scheduled[neighbour] |= thisSweep;
                    lastX = std::max(lastX, cx);
                  }
                  else
                  {
                    scheduled[neighbour] |= nextSweep;
                    nextFirstX = std::min(nextFirstX, cx);
                    nextLastX = std::max(nextLastX, cx);
                    sweepNeeded = true;
                  }
                }
          }
        }
      }
    }
    std::swap(thisSweep, nextSweep);
    firstX = nextFirstX;
    lastX = nextLastX;
    nextFirstX = g.nx;
    nextLastX = 0;
  }
  return 1;
}

bool
VotingPass(const ImageType * source, ImageType * destination, const ImageType * mask)
{
  const BufferGeometry g(source);
  const auto           size = source->GetBufferedRegion().GetSize();
  if (destination->GetBufferedRegion().GetSize() != size || (mask && mask->GetBufferedRegion().GetSize() != size))
  {
    throw std::invalid_argument("VotingPass: images of different sizes");
  }
  const ImagePixelType * in = source->GetBufferPointer();
  ImagePixelType *       out = destination->GetBufferPointer();
  if (!mask && source != destination)
    return VotingPassAcrossBuffers(in, out, g);
  return VotingPassInOrder(in, out, mask ? mask->GetBufferPointer() : nullptr, g);
}

std::vector<std::size_t>
ListVoxelsEqualTo(const ImageType * image, ImagePixelType value)
{
  const ImagePixelType *   data = image->GetBufferPointer();
  const std::size_t        count = image->GetBufferedRegion().GetNumberOfPixels();
  std::vector<std::size_t> voxels;
  for (std::size_t i = 0; i < count; ++i)
  {
    if (data[i] == value)
      voxels.push_back(i);
  }
  return voxels;
}

bool
VotingPassAt(const ImageType * source, ImageType * destination, const std::vector<std::size_t> & voxels)
{
  const BufferGeometry g(source);
  const auto           size = source->GetBufferedRegion().GetSize();
  const std::size_t    count = source->GetBufferedRegion().GetNumberOfPixels();
  if (destination->GetBufferedRegion().GetSize() != size)
  {
    throw std::invalid_argument("VotingPassAt: images of different sizes");
  }
  const std::array<std::ptrdiff_t, 26> offsets = NeighbourOffsets(g);
  const ImagePixelType *               in = source->GetBufferPointer();
  ImagePixelType *                     out = destination->GetBufferPointer();
  bool                                 changed = false;
  for (const std::size_t voxel : voxels)
  {
    if (voxel >= count)
    {
      throw std::invalid_argument("VotingPassAt: a listed voxel lies outside the image");
    }
    const auto           i = static_cast<std::ptrdiff_t>(voxel);
    const std::ptrdiff_t x = i % g.nx;
    const std::ptrdiff_t y = (i / g.nx) % g.ny;
    const std::ptrdiff_t z = i / g.sz;
    changed = VoteAtVoxel(in, out, g, offsets, x, y, z, i) || changed;
  }
  return changed;
}
} // namespace MaskOperations
