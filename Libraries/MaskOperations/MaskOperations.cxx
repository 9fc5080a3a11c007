#include "MaskOperations.h"

#include "ImageFileOutput.h"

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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MaskOperations
{
void
ReportFileException(const itk::ExceptionObject & exception)
{
  std::cerr << "Exception object caught!" << std::endl;
  std::cerr << exception << std::endl;
}

void
ReportFilterException(const itk::ExceptionObject & exception)
{
  std::cerr << "ExceptionObject caught!" << std::endl;
  std::cerr << exception << std::endl;
}

bool
CanWriteOutputImage(const std::string & fileName)
{
  try
  {
    suite::CheckImageFileCanBeWritten(fileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}

bool
OutputImageKeepsGrid(const std::string & fileName, const ImageType * input)
{
  if (fileName.empty())
  {
    return true;
  }
  try
  {
    suite::CheckImageFormatKeepsGrid(fileName, *input);
  }
  catch (const itk::ExceptionObject & exception)
  {
    ReportFileException(exception);
    return false;
  }
  return true;
}

namespace
{
// Components are counted in 32 bits: filling labels every background region,
// and a noisy map has more of them than a 16-bit label image can number.
using ComponentImageType = itk::Image<std::uint32_t, 3>;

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

// The non-zero voxels of a row of nx voxels as bits, 64 to a word, voxel x
// at bit x % 64 of word x / 64; the bits past nx are 0.
void
PackNonZero(const ImagePixelType * row, std::ptrdiff_t nx, std::uint64_t * words)
{
  std::fill(words, words + (nx + 63) / 64, std::uint64_t(0));
  std::ptrdiff_t x = 0;
#if defined(__SSE2__)
  // Sixteen voxels at a time: compare with 0, narrow to bytes, take the
  // byte signs as bits.
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= nx; x += 16)
  {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x + 8));
    const __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
    const auto    nonZero = static_cast<std::uint64_t>(~_mm_movemask_epi8(isZero) & 0xFFFF);
    words[x / 64] |= nonZero << (x % 64);
  }
#endif
  for (; x < nx; ++x)
    words[x / 64] |= std::uint64_t(row[x] != 0) << (x % 64);
}

// The whole-image scan that starts connectivity enforcement, on rows of bits
// (PackNonZero), 64 voxels to an operation: the planes z - 1, z and z + 1 are
// packed once each and the test runs word by word.
class EdgeOnlyContactScan
{
public:
  explicit EdgeOnlyContactScan(const BufferGeometry & g)
    : m_G(g)
    , m_Words((g.nx + 63) / 64)
    , m_Planes(static_cast<std::size_t>(3 * g.ny * m_Words))
    , m_Contact(static_cast<std::size_t>(m_Words))
  {
  }

  // Calls found(x, y, z) for every inner voxel (x, y and z from 1 to their
  // size - 2) that is not 0 and has an edge neighbour that is not 0 while
  // both face neighbours they share are, in region order.
  template<typename TFound>
  void
  Run(const ImagePixelType * image, TFound found)
  {
    Pack(image, 0);
    Pack(image, 1);
    for (std::ptrdiff_t z = 1; z < m_G.nz - 1; ++z)
    {
      Pack(image, z + 1);
      for (std::ptrdiff_t y = 1; y < m_G.ny - 1; ++y)
      {
        if (!FlagRow(y, z))
          continue;
        for (std::ptrdiff_t w = 0; w < m_Words; ++w)
        {
          for (std::uint64_t bits = m_Contact[w]; bits != 0; bits &= bits - 1)
            found(64 * w + __builtin_ctzll(bits), y, z);
        }
      }
    }
  }

private:
  std::uint64_t *
  Row(std::ptrdiff_t y, std::ptrdiff_t z)
  {
    return m_Planes.data() + ((z % 3) * m_G.ny + y) * m_Words;
  }

  void
  Pack(const ImagePixelType * image, std::ptrdiff_t z)
  {
    for (std::ptrdiff_t y = 0; y < m_G.ny; ++y)
      PackNonZero(image + m_G.sy * y + m_G.sz * z, m_G.nx, Row(y, z));
  }

  // m_Contact := the contact bits of inner row (y, z); returns whether any.
  bool
  FlagRow(std::ptrdiff_t y, std::ptrdiff_t z)
  {
    const std::uint64_t * c = Row(y, z);
    const std::uint64_t * n = Row(y - 1, z);
    const std::uint64_t * s = Row(y + 1, z);
    const std::uint64_t * d = Row(y, z - 1);
    const std::uint64_t * u = Row(y, z + 1);
    const std::uint64_t * nd = Row(y - 1, z - 1);
    const std::uint64_t * nu = Row(y - 1, z + 1);
    const std::uint64_t * sd = Row(y + 1, z - 1);
    const std::uint64_t * su = Row(y + 1, z + 1);
    // The bits of row r at x - 1 and at x + 1, placed at bit x.
    auto left = [](const std::uint64_t * r, std::ptrdiff_t w) { return (r[w] << 1) | (w > 0 ? r[w - 1] >> 63 : 0); };
    auto right = [this](const std::uint64_t * r, std::ptrdiff_t w)
    { return (r[w] >> 1) | (w + 1 < m_Words ? r[w + 1] << 63 : 0); };

    std::uint64_t any = 0;
    for (std::ptrdiff_t w = 0; w < m_Words; ++w)
    {
      if (c[w] == 0)
      {
        m_Contact[w] = 0;
        continue;
      }
      const std::uint64_t p0 = ~left(c, w), r0 = ~right(c, w);
      const std::uint64_t q0 = ~n[w], s0 = ~s[w], d0 = ~d[w], u0 = ~u[w];
      const std::uint64_t inXY =
        (p0 & ((q0 & left(n, w)) | (s0 & left(s, w)))) | (r0 & ((q0 & right(n, w)) | (s0 & right(s, w))));
      const std::uint64_t inXZ =
        (p0 & ((d0 & left(d, w)) | (u0 & left(u, w)))) | (r0 & ((d0 & right(d, w)) | (u0 & right(u, w))));
      const std::uint64_t inYZ = (q0 & ((d0 & nd[w]) | (u0 & nu[w]))) | (s0 & ((d0 & sd[w]) | (u0 & su[w])));
      std::uint64_t       bits = c[w] & (inXY | inXZ | inYZ);
      // Only inner voxels: not x = 0, not x = nx - 1.
      if (w == 0)
        bits &= ~std::uint64_t(1);
      if (w == (m_G.nx - 1) / 64)
        bits &= ~(std::uint64_t(1) << ((m_G.nx - 1) % 64));
      m_Contact[w] = bits;
      any |= bits;
    }
    return any != 0;
  }

  const BufferGeometry &     m_G;
  const std::ptrdiff_t       m_Words;
  std::vector<std::uint64_t> m_Planes;
  std::vector<std::uint64_t> m_Contact;
};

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

// The voting rule's outcome at voxel (x, y, z), buffer offset i, of source.
inline ImagePixelType
DecideAt(const ImagePixelType *                 source,
         const BufferGeometry &                 g,
         const std::array<std::ptrdiff_t, 26> & offsets,
         std::ptrdiff_t                         x,
         std::ptrdiff_t                         y,
         std::ptrdiff_t                         z,
         std::ptrdiff_t                         i)
{
  const ImagePixelType centre = source[i];
  if (centre > 1)
    return centre;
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
  return Vote(centre, sum);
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
  const ImagePixelType value = DecideAt(source, g, offsets, x, y, z, i);
  if (value == source[i])
    return false;
  destination[i] = value;
  return true;
}

// Calls visit(x, y, z, i) for each listed buffer offset i, in list order.
template<typename TVisit>
void
ForEachListedVoxel(const BufferGeometry & g, std::size_t count, const std::vector<std::size_t> & voxels, TVisit visit)
{
  for (const std::size_t voxel : voxels)
  {
    if (voxel >= count)
    {
      throw std::invalid_argument("a listed voxel lies outside the image");
    }
    const auto i = static_cast<std::ptrdiff_t>(voxel);
    visit(i % g.nx, (i / g.nx) % g.ny, i / g.sz, i);
  }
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
// NoDiagConnect's sweeps; appends the buffer offset of every voxel it
// bridges to bridged when given (each voxel once: a bridge fills a 0 voxel).
void
BridgeEdgeOnlyContacts(ImagePixelType * image, const int dim[3], std::vector<std::size_t> * bridged);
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
ConnectivityEnforcement(ImageType * image, std::vector<std::size_t> * bridged)
{
  const auto       size = image->GetBufferedRegion().GetSize();
  const int        dim[3] = { static_cast<int>(size[0]), static_cast<int>(size[1]), static_cast<int>(size[2]) };
  ImagePixelType * data = image->GetBufferPointer();
  clear_edge(data, dim, 0);
  BridgeEdgeOnlyContacts(data, dim, bridged);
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

namespace
{
void
BridgeEdgeOnlyContacts(ImagePixelType * image, const int dim[3], std::vector<std::size_t> * bridged)
{
  const BufferGeometry g(dim);
  if (g.nx <= 2 || g.ny <= 2 || g.nz <= 2)
    return;

  // The sweep order (x outermost, z innermost) and the value each bridge
  // takes decide the result, so visits keep that order. But a visit changes
  // nothing unless the voxel's neighbourhood was written since its previous
  // visit: a visit leaves no rule able to fire, as its own bridges only
  // falsify conditions. So the first sweep visits just the voxels with an
  // edge-only contact, and each bridge schedules the voxels around it, later
  // ones for this sweep and the others for the next. The buffer ends as full
  // sweeps leave it, but a sweep reads it only at the scheduled voxels.
  //
  // The schedule holds one bit per voxel for this sweep and one for the next
  // (their roles swap after each sweep), indexed by the voxel's place in the
  // sweep order, 64 to a word: a sweep reads it front to back and skips 64
  // unscheduled voxels at a time. Marking a voxel twice costs nothing, so a
  // noisy mask with bridges everywhere costs about what full sweeps do. The
  // schedule is made at the first contact: a mask without any costs none.
  auto keyOf = [&g](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t z) { return (x * g.ny + y) * g.nz + z; };
  const std::ptrdiff_t       keyCount = g.nx * g.ny * g.nz;
  std::vector<std::uint64_t> thisSweep;
  std::vector<std::uint64_t> nextSweep;
  auto                       schedule = [](std::vector<std::uint64_t> & bits, std::ptrdiff_t key)
  { bits[static_cast<std::size_t>(key >> 6)] |= std::uint64_t(1) << (key & 63); };
  // The first and last scheduled keys of this sweep and of the next.
  std::ptrdiff_t firstKey = keyCount, lastKey = -1;
  std::ptrdiff_t nextFirstKey = keyCount, nextLastKey = -1;

  bool sweepNeeded = false;
  EdgeOnlyContactScan(g).Run(image,
                             [&](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t z)
                             {
                               if (thisSweep.empty())
                               {
                                 thisSweep.assign(static_cast<std::size_t>(keyCount / 64 + 1), 0);
                                 nextSweep.assign(thisSweep.size(), 0);
                               }
                               const std::ptrdiff_t key = keyOf(x, y, z);
                               schedule(thisSweep, key);
                               firstKey = std::min(firstKey, key);
                               lastKey = std::max(lastKey, key);
                               sweepNeeded = true;
                             });

  while (sweepNeeded)
  {
    sweepNeeded = false;
    // lastKey grows while the sweep schedules voxels ahead of it.
    for (std::ptrdiff_t word = firstKey >> 6; word <= (lastKey >> 6); ++word)
    {
      std::uint64_t & bits = thisSweep[static_cast<std::size_t>(word)];
      // Bits ahead of the visited one may be set meanwhile; the lowest set
      // bit is always the next voxel in sweep order.
      while (bits != 0)
      {
        const std::ptrdiff_t key = word * 64 + __builtin_ctzll(bits);
        bits &= bits - 1;
        const std::ptrdiff_t x = key / (g.ny * g.nz);
        const std::ptrdiff_t y = (key / g.nz) % g.ny;
        const std::ptrdiff_t z = key % g.nz;

        std::ptrdiff_t bridges[4][3];
        const int      count = BridgeAt(image + x + g.sy * y + g.sz * z, g.sy, g.sz, bridges);
        for (int b = 0; b < count; ++b)
        {
          const std::ptrdiff_t bx = x + bridges[b][0], by = y + bridges[b][1], bz = z + bridges[b][2];
          if (bridged)
            bridged->push_back(static_cast<std::size_t>(bx + g.sy * by + g.sz * bz));
          for (std::ptrdiff_t cz = std::max<std::ptrdiff_t>(bz - 1, 1); cz <= std::min(bz + 1, g.nz - 2); ++cz)
            for (std::ptrdiff_t cy = std::max<std::ptrdiff_t>(by - 1, 1); cy <= std::min(by + 1, g.ny - 2); ++cy)
              for (std::ptrdiff_t cx = std::max<std::ptrdiff_t>(bx - 1, 1); cx <= std::min(bx + 1, g.nx - 2); ++cx)
              {
                const std::ptrdiff_t neighbour = keyOf(cx, cy, cz);
                if (neighbour > key)
                {
                  schedule(thisSweep, neighbour);
                  lastKey = std::max(lastKey, neighbour);
                }
                else
                {
                  schedule(nextSweep, neighbour);
                  nextFirstKey = std::min(nextFirstKey, neighbour);
                  nextLastKey = std::max(nextLastKey, neighbour);
                  sweepNeeded = true;
                }
              }
        }
      }
    }
    std::swap(thisSweep, nextSweep);
    firstKey = nextFirstKey;
    lastKey = nextLastKey;
    nextFirstKey = keyCount;
    nextLastKey = -1;
  }
}
} // namespace

int
NoDiagConnect(ImagePixelType * image, const int dim[3])
{
  BridgeEdgeOnlyContacts(image, dim, nullptr);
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
  if (destination->GetBufferedRegion().GetSize() != source->GetBufferedRegion().GetSize())
  {
    throw std::invalid_argument("VotingPassAt: images of different sizes");
  }
  const std::array<std::ptrdiff_t, 26> offsets = NeighbourOffsets(g);
  const ImagePixelType *               in = source->GetBufferPointer();
  ImagePixelType *                     out = destination->GetBufferPointer();
  bool                                 changed = false;
  ForEachListedVoxel(g,
                     source->GetBufferedRegion().GetNumberOfPixels(),
                     voxels,
                     [&](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t z, std::ptrdiff_t i)
                     { changed = VoteAtVoxel(in, out, g, offsets, x, y, z, i) || changed; });
  return changed;
}

std::vector<ImagePixelType>
VotesAt(const ImageType * image, const std::vector<std::size_t> & voxels)
{
  const BufferGeometry                 g(image);
  const std::array<std::ptrdiff_t, 26> offsets = NeighbourOffsets(g);
  const ImagePixelType *               in = image->GetBufferPointer();
  std::vector<ImagePixelType>          values;
  values.reserve(voxels.size());
  ForEachListedVoxel(g,
                     image->GetBufferedRegion().GetNumberOfPixels(),
                     voxels,
                     [&](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t z, std::ptrdiff_t i)
                     { values.push_back(DecideAt(in, g, offsets, x, y, z, i)); });
  return values;
}
} // namespace MaskOperations
