// Small closed surfaces with known geometry, made by the tests themselves.
#ifndef BolvaneTestMeshes_h
#define BolvaneTestMeshes_h

#include "ComputeInflation.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace bolvanetest
{
using Point = ComputeInflation::CovariantVectorType;
using Triangle = ComputeInflation::TriangleType;

// Holds the vertex positions and the triangles, each triangle being three indices into `vertices`.
struct Mesh
{
  std::vector<Point>    vertices;
  std::vector<Triangle> triangles;
};

// Fills the three coordinates of a point in x, y, z order.
inline Point
MakePoint(long double x, long double y, long double z)
{
  Point p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// Fills a triangle's three vertex indices in the given order; that order sets the face's
// orientation.
inline Triangle
MakeTriangle(int a, int b, int c)
{
  Triangle t;
  t[0] = a;
  t[1] = b;
  t[2] = c;
  return t;
}

// Vertices at distance 1 on the six half-axes: +x, -x, +y, -y, +z, -z;
// triangles oriented outwards.
inline Mesh
Octahedron()
{
  Mesh m;
  m.vertices = { MakePoint(1, 0, 0), MakePoint(-1, 0, 0), MakePoint(0, 1, 0),
                 MakePoint(0, -1, 0), MakePoint(0, 0, 1),  MakePoint(0, 0, -1) };
  // Each face joins one x vertex, one y vertex and one of the poles (4 is +z, 5 is -z). For (0, 2,
  // 4), (p1 - p0) × (p2 - p0) = (-1, 1, 0) × (-1, 0, 1) = (1, 1, 1), which points away from the
  // origin.
  m.triangles = { MakeTriangle(0, 2, 4), MakeTriangle(2, 1, 4), MakeTriangle(1, 3, 4), MakeTriangle(3, 0, 4),
                  MakeTriangle(2, 0, 5), MakeTriangle(1, 2, 5), MakeTriangle(3, 1, 5), MakeTriangle(0, 3, 5) };
  return m;
}

// An icosahedron whose triangles are split in four `levels` times, every
// vertex pushed onto the unit sphere.
inline Mesh
Icosphere(int levels)
{
  // t is the golden ratio. The twelve points (±1, ±t, 0) and their cyclic shifts all lie at
  // distance sqrt(1 + t²) from the origin, so `unit` brings every one onto the unit sphere.
  const long double t = (1.0L + std::sqrt(5.0L)) / 2.0L;
  Mesh              m;
  const long double raw[12][3] = { { -1, t, 0 }, { 1, t, 0 },  { -1, -t, 0 }, { 1, -t, 0 },
                                   { 0, -1, t }, { 0, 1, t },  { 0, -1, -t }, { 0, 1, -t },
                                   { t, 0, -1 }, { t, 0, 1 },  { -t, 0, -1 }, { -t, 0, 1 } };
  auto              unit = [](long double x, long double y, long double z) {
    const long double n = std::sqrt(x * x + y * y + z * z);
    return MakePoint(x / n, y / n, z / n);
  };
  for (const auto & r : raw)
  {
    m.vertices.push_back(unit(r[0], r[1], r[2]));
  }
  const int faces[20][3] = { { 0, 11, 5 }, { 0, 5, 1 },  { 0, 1, 7 },   { 0, 7, 10 }, { 0, 10, 11 },
                             { 1, 5, 9 },  { 5, 11, 4 }, { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 },
                             { 3, 9, 4 },  { 3, 4, 2 },  { 3, 2, 6 },   { 3, 6, 8 },  { 3, 8, 9 },
                             { 4, 9, 5 },  { 2, 4, 11 }, { 6, 2, 10 },  { 8, 6, 7 },  { 9, 8, 1 } };
  for (const auto & f : faces)
  {
    m.triangles.push_back(MakeTriangle(f[0], f[1], f[2]));
  }
  for (int level = 0; level < levels; ++level)
  {
    // The map is rebuilt for each level. Its key is the sorted index pair, so the two triangles
    // sharing an edge reuse one midpoint and the surface stays closed. For example, level 0 has 12
    // vertices, 30 edges and 20 faces; one level gives 42 vertices and 80 triangles.
    std::map<std::pair<int, int>, int> midpoints;
    auto                               midpoint = [&](int a, int b) {
      const std::pair<int, int> key(std::min(a, b), std::max(a, b));
      const auto                found = midpoints.find(key);
      if (found != midpoints.end())
      {
        return found->second;
      }
      const Point & p = m.vertices[a];
      const Point & q = m.vertices[b];
      // The sum of two unit vectors, once normalised, lies on the sphere halfway along the arc
      // between them.
      m.vertices.push_back(unit(p[0] + q[0], p[1] + q[1], p[2] + q[2]));
      const int index = static_cast<int>(m.vertices.size()) - 1;
      midpoints[key] = index;
      return index;
    };
    std::vector<Triangle> refined;
    for (const Triangle & f : m.triangles)
    {
      const int ab = midpoint(f[0], f[1]);
      const int bc = midpoint(f[1], f[2]);
      const int ca = midpoint(f[2], f[0]);
      // Each corner triangle and the centre one keep the parent's winding. For example, a→ab runs
      // along a→b and ca lies along a→c, so normals still point outwards.
      refined.push_back(MakeTriangle(f[0], ab, ca));
      refined.push_back(MakeTriangle(f[1], bc, ab));
      refined.push_back(MakeTriangle(f[2], ca, bc));
      refined.push_back(MakeTriangle(ab, bc, ca));
    }
    // The new list is assigned only after the loop, because the loop still iterates over
    // `m.triangles`.
    m.triangles = refined;
  }
  return m;
}

// A torus of tube radius r around a circle of radius R in the xy plane,
// sampled on a nu x nv grid of the two angles, each grid square cut in two.
inline Mesh
Torus(int nu, int nv, long double R, long double r)
{
  const long double pi = 3.14159265358979323846264338327950288L;
  Mesh              m;
  for (int i = 0; i < nu; ++i)
  {
    // u turns around the z axis and v turns around the tube. Vertex (i, j) is stored at index i*nv
    // + j.
    const long double u = 2 * pi * i / nu;
    for (int j = 0; j < nv; ++j)
    {
      const long double v = 2 * pi * j / nv;
      m.vertices.push_back(
        MakePoint((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u), r * std::sin(v)));
    }
  }
  // Indices wrap on both angles, so the last row and column join the first. For example, with nu =
  // 4, index(4, j) = j. Adding nu or nv before the modulo also keeps an index of -1 non-negative.
  auto index = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
  for (int i = 0; i < nu; ++i)
  {
    for (int j = 0; j < nv; ++j)
    {
      // Each grid square gives two triangles, so the torus has nu*nv vertices and 2*nu*nv
      // triangles.
      m.triangles.push_back(MakeTriangle(index(i, j), index(i + 1, j), index(i + 1, j + 1)));
      m.triangles.push_back(MakeTriangle(index(i, j), index(i + 1, j + 1), index(i, j + 1)));
    }
  }
  return m;
}
} // namespace bolvanetest

#endif
