#include "SyntheticLabelMaps.h"

#include "itkImageFileReader.h"
#include "itkImageFileWriter.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace fixtures
{
namespace
{
constexpr double Pi = 3.14159265358979323846;

std::array<double, 3>
Centre(unsigned n)
{
  const double c = 0.5 * (n - 1);
  return { { c, c, c } };
}

// Calls paint(i, j, k) for every voxel of the image.
template <typename Function>
void
ForEachVoxel(LabelImage * image, Function paint)
{
  const auto      size = image->GetBufferedRegion().GetSize();
  unsigned short * p = image->GetBufferPointer();
  for (itk::SizeValueType k = 0; k < size[2]; ++k)
  {
    for (itk::SizeValueType j = 0; j < size[1]; ++j)
    {
      for (itk::SizeValueType i = 0; i < size[0]; ++i, ++p)
      {
        paint(*p, double(i), double(j), double(k));
      }
    }
  }
}

// The radius of the gyrified white matter before folding.
double
GyrifiedRadius(unsigned n)
{
  return 0.33 * n;
}

// How much the folded surface deviates from the sphere in the direction of
// (dx, dy, dz): its radius there is R (1 + Fold), with Fold in [-0.13, 0.13].
double
Fold(double dx, double dy, double dz)
{
  const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double theta = std::atan2(dy, dx);
  const double phi = r > 0 ? std::acos(dz / r) : 0.0;
  return 0.08 * std::sin(7 * theta) * std::sin(6 * phi) + 0.05 * std::cos(11 * phi + 3 * theta);
}

// The point where the ray from the centre in direction u leaves the folded
// white-matter surface (before handles and noise), scaled by depth.
std::array<double, 3>
OnWhiteSurface(unsigned n, std::array<double, 3> u, double depth = 1.0)
{
  const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const auto   c = Centre(n);
  const double r = depth * GyrifiedRadius(n) * (1.0 + Fold(u[0], u[1], u[2]));
  return { { c[0] + r * u[0] / length, c[1] + r * u[1] / length, c[2] + r * u[2] / length } };
}

// c + R (a, b, d): a point given in units of the gyrified radius.
std::array<double, 3>
At(unsigned n, double a, double b, double d)
{
  const auto   c = Centre(n);
  const double R = GyrifiedRadius(n);
  return { { c[0] + a * R, c[1] + b * R, c[2] + d * R } };
}
} // namespace

Geometry
ObliqueGeometry()
{
  Geometry g;
  g.spacing = { { 0.9, 1.25, 2.0 } };
  g.origin = { { -31.5, 12.25, 101.0 } };
  // A rotation of 30 degrees about z followed by a flip of the y axis.
  const double c = std::cos(Pi / 6), s = std::sin(Pi / 6);
  g.direction = { { c, s, 0, s, -c, 0, 0, 0, 1 } };
  return g;
}

void
SetGeometry(itk::ImageBase<3> * image, const Geometry & geometry)
{
  itk::ImageBase<3>::SpacingType   spacing;
  itk::ImageBase<3>::PointType     origin;
  itk::ImageBase<3>::DirectionType direction;
  for (unsigned a = 0; a < 3; ++a)
  {
    spacing[a] = geometry.spacing[a];
    origin[a] = geometry.origin[a];
    for (unsigned b = 0; b < 3; ++b)
    {
      direction[a][b] = geometry.direction[3 * a + b];
    }
  }
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->SetDirection(direction);
}

LabelImage::Pointer
MakeImage(const std::array<unsigned, 3> & n, const Geometry & geometry)
{
  auto                   image = LabelImage::New();
  LabelImage::RegionType region;
  LabelImage::SizeType   size;
  for (unsigned a = 0; a < 3; ++a)
  {
    size[a] = n[a];
  }
  region.SetSize(size);
  image->SetRegions(region);
  SetGeometry(image, geometry);
  image->Allocate(true);
  return image;
}

void
PaintBall(LabelImage * image, const std::array<double, 3> & c, double radius, unsigned short value)
{
  const double r2 = radius * radius;
  ForEachVoxel(image, [&](unsigned short & v, double x, double y, double z) {
    const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
    if (dx * dx + dy * dy + dz * dz <= r2)
      v = value;
  });
}

void
PaintTorus(LabelImage * image, const std::array<double, 3> & c, double major, double minor, unsigned short value)
{
  ForEachVoxel(image, [&](unsigned short & v, double x, double y, double z) {
    const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const double q = std::sqrt(dx * dx + dy * dy) - major;
    if (q * q + dz * dz <= minor * minor)
      v = value;
  });
}

LabelImage::Pointer
Ball(unsigned n, const Geometry & geometry)
{
  auto image = MakeImage({ { n, n, n } }, geometry);
  PaintBall(image, Centre(n), 0.35 * n);
  return image;
}

LabelImage::Pointer
SolidTorus(unsigned n, const Geometry & geometry)
{
  auto image = MakeImage({ { n, n, n } }, geometry);
  PaintTorus(image, Centre(n), 0.25 * n, 0.12 * n);
  return image;
}

LabelImage::Pointer
HollowBall(unsigned n, const Geometry & geometry)
{
  auto image = MakeImage({ { n, n, n } }, geometry);
  PaintBall(image, Centre(n), 0.4 * n, 1);
  PaintBall(image, Centre(n), 0.2 * n, 0);
  return image;
}

LabelImage::Pointer
TwoBalls(unsigned n, const Geometry & geometry)
{
  auto       image = MakeImage({ { n, n, n } }, geometry);
  const auto c = Centre(n);
  PaintBall(image, { { 0.3 * n, c[1], c[2] } }, 0.2 * n);
  PaintBall(image, { { 0.75 * n, c[1], c[2] } }, 0.12 * n);
  return image;
}

LabelImage::Pointer
NoisyBlobs(unsigned n, std::uint32_t seed, const Geometry & geometry)
{
  auto                                   image = MakeImage({ { n, n, n } }, geometry);
  std::mt19937                           random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int                              blobs = 3 + int(random() % 5);
  for (int b = 0; b < blobs; ++b)
  {
    const std::array<double, 3> c{ { (0.2 + 0.6 * unit(random)) * n,
                                     (0.2 + 0.6 * unit(random)) * n,
                                     (0.2 + 0.6 * unit(random)) * n } };
    PaintBall(image, c, (0.08 + 0.15 * unit(random)) * n);
  }
  ForEachVoxel(image, [&](unsigned short & v, double, double, double) {
    if (unit(random) < 0.04)
      v = v ? 0 : 1;
  });
  return image;
}

LabelImage::Pointer
Gyrified(unsigned n, std::uint32_t seed, const Geometry & geometry)
{
  auto         image = MakeImage({ { n, n, n } }, geometry);
  const auto   c = Centre(n);
  const double R = GyrifiedRadius(n);
  // Folded surface: the radius varies with direction like gyri and sulci.
  ForEachVoxel(image, [&](unsigned short & v, double x, double y, double z) {
    const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r > 1.2 * R)
      return;
    if (r <= R * (1.0 + Fold(dx, dy, dz)))
      v = 1;
  });
  // Handles: tubes looping out of the surface and back in.
  PaintTorus(image, { { c[0], c[1], c[2] + 1.02 * R } }, 0.18 * R, 0.05 * R);
  PaintTorus(image, { { c[0] + 0.75 * R, c[1], c[2] + 0.6 * R } }, 0.15 * R, 0.045 * R);
  // A cavity inside and a loose island outside.
  PaintBall(image, { { c[0] - 0.3 * R, c[1] + 0.2 * R, c[2] } }, 0.12 * R, 0);
  PaintBall(image, { { c[0] - 1.35 * R, c[1] - 1.2 * R, c[2] } }, 0.08 * R, 1);
  // Sparse single-voxel noise near the surface.
  std::mt19937                           random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  ForEachVoxel(image, [&](unsigned short & v, double x, double y, double z) {
    const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r > 0.85 * R && r < 1.2 * R && unit(random) < 0.01)
      v = v ? 0 : 1;
  });
  return image;
}

ThicknessImage::Pointer
CorticalThickness(unsigned n, std::uint32_t seed, const Geometry & geometry)
{
  return CorticalThickness(Gyrified(n, seed, geometry));
}

ThicknessImage::Pointer
CorticalThickness(const LabelImage * whiteMatter)
{
  auto thickness = ThicknessImage::New();
  thickness->SetRegions(whiteMatter->GetLargestPossibleRegion());
  thickness->CopyInformation(whiteMatter);
  thickness->Allocate(true);

  // The ribbon: a ball of radius 3 around every white-matter voxel that has
  // a background face neighbour, outside the white matter.
  constexpr int                   radius = 3;
  std::vector<std::array<int, 3>> ball;
  for (int k = -radius; k <= radius; ++k)
    for (int j = -radius; j <= radius; ++j)
      for (int i = -radius; i <= radius; ++i)
        if (i * i + j * j + k * k <= radius * radius)
          ball.push_back({ { i, j, k } });
  const auto             dimensions = whiteMatter->GetBufferedRegion().GetSize();
  const int              nx = int(dimensions[0]), ny = int(dimensions[1]), nz = int(dimensions[2]);
  const unsigned short * wm = whiteMatter->GetBufferPointer();
  float *                out = thickness->GetBufferPointer();
  const auto             at = [=](int i, int j, int k) { return (std::size_t(k) * ny + j) * nx + i; };
  const auto             inside = [=](int i, int j, int k) {
    return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz;
  };
  const int faces[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
      {
        if (!wm[at(i, j, k)])
          continue;
        bool boundary = false;
        for (const auto & f : faces)
          boundary = boundary || (inside(i + f[0], j + f[1], k + f[2]) && !wm[at(i + f[0], j + f[1], k + f[2])]);
        if (!boundary)
          continue;
        for (const auto & b : ball)
        {
          const int a = i + b[0], c = j + b[1], d = k + b[2];
          if (inside(a, c, d) && !wm[at(a, c, d)])
            out[at(a, c, d)] = 1.5f + 2.0f * float(d) / float(std::max(nz - 1, 1));
        }
      }
  return thickness;
}

LabelImage::Pointer
TissueLabelMap(unsigned n, std::uint32_t seed, const Geometry & geometry)
{
  auto         image = Gyrified(n, seed, geometry);
  const auto   c = Centre(n);
  const double R = GyrifiedRadius(n);
  // Grey matter in a folded shell around the white matter, CSF around both.
  // The white matter's own cavity (well inside) stays background; its noise
  // holes near the surface become grey-matter islands.
  ForEachVoxel(image, [&](unsigned short & v, double x, double y, double z) {
    if (v != 0)
      return;
    const double dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (r < 0.8 * R)
      return;
    if (r <= R * (1.18 + 0.7 * Fold(dx, dy, dz)))
      v = TissueGM;
    else if (r <= 1.4 * R)
      v = TissueCSF;
  });
  // Enclosed islands: CSF and grey matter inside the white matter, and on
  // its surface a background pocket and a CSF pocket that white and grey
  // matter enclose together.
  PaintBall(image, At(n, 0.3, -0.3, -0.2), 0.1 * R, TissueCSF);
  PaintBall(image, At(n, -0.2, -0.35, 0.3), 0.1 * R, TissueGM);
  PaintBall(image, OnWhiteSurface(n, { { -1.0, 0.3, -0.4 } }), 0.06 * R, 0);
  PaintBall(image, OnWhiteSurface(n, { { 0.2, 1.0, -0.3 } }), 0.06 * R, TissueCSF);
  return image;
}

LabelImage::Pointer
TissueAbsoluteWMMask(unsigned n, const Geometry & geometry)
{
  auto         image = MakeImage({ { n, n, n } }, geometry);
  const double R = GyrifiedRadius(n);
  // Deep nuclei: one well inside the white matter, one across its surface.
  PaintBall(image, At(n, 0.25, 0.35, -0.1), 0.15 * R);
  PaintBall(image, OnWhiteSurface(n, { { 0.3, -1.0, 0.1 } }), 0.12 * R);
  return image;
}

LabelImage::Pointer
TissueRemoveGMMask(unsigned n, const Geometry & geometry)
{
  auto         image = MakeImage({ { n, n, n } }, geometry);
  const double R = GyrifiedRadius(n);
  // One region open to the grey matter, whose white matter turns grey; one
  // deep inside, which the remaining white matter encloses and fills back.
  PaintBall(image, OnWhiteSurface(n, { { -0.6, -0.5, -0.6 } }, 0.95), 0.2 * R);
  PaintBall(image, At(n, 0.1, 0.45, 0.35), 0.1 * R);
  return image;
}

LabelImage::Pointer
TissueExclusionMask(unsigned n, const Geometry & geometry)
{
  auto         image = MakeImage({ { n, n, n } }, geometry);
  const auto   c = Centre(n);
  const double R = GyrifiedRadius(n);
  // A brainstem: a column from inside the white matter down to the image's
  // bottom, through grey matter and CSF.
  ForEachVoxel(image, [&](unsigned short & v, double x, double y, double z) {
    const double dx = x - c[0], dy = y - c[1];
    if (z < c[2] - 0.55 * R && dx * dx + dy * dy <= 0.0625 * R * R)
      v = 1;
  });
  return image;
}

LabelImage::Pointer
MakeShape(const std::string & name, unsigned n, std::uint32_t seed, const Geometry & geometry)
{
  if (name == "ball")
    return Ball(n, geometry);
  if (name == "torus")
    return SolidTorus(n, geometry);
  if (name == "hollow")
    return HollowBall(n, geometry);
  if (name == "twoballs")
    return TwoBalls(n, geometry);
  if (name == "noisy")
    return NoisyBlobs(n, seed, geometry);
  if (name == "gyrified")
    return Gyrified(n, seed, geometry);
  if (name == "tissue")
    return TissueLabelMap(n, seed, geometry);
  if (name == "tissue-absolutewm")
    return TissueAbsoluteWMMask(n, geometry);
  if (name == "tissue-removegm")
    return TissueRemoveGMMask(n, geometry);
  if (name == "tissue-exclusion")
    return TissueExclusionMask(n, geometry);
  return nullptr;
}

void
WriteLabelImage(const LabelImage * image, const std::string & fileName)
{
  auto writer = itk::ImageFileWriter<LabelImage>::New();
  writer->SetInput(image);
  writer->SetFileName(fileName);
  writer->UseCompressionOn();
  writer->Update();
}

void
WriteThicknessImage(const ThicknessImage * image, const std::string & fileName)
{
  auto writer = itk::ImageFileWriter<ThicknessImage>::New();
  writer->SetInput(image);
  writer->SetFileName(fileName);
  writer->UseCompressionOn();
  writer->Update();
}

LabelImage::Pointer
ReadLabelImage(const std::string & fileName)
{
  auto reader = itk::ImageFileReader<LabelImage>::New();
  reader->SetFileName(fileName);
  reader->Update();
  return reader->GetOutput();
}
} // namespace fixtures
