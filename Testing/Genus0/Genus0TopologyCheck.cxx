#include "Genus0TopologyCheck.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <sstream>
#include <tuple>
#include <unordered_map>

namespace genus0test
{
namespace
{
int
FindRoot(std::vector<int> & parent, int i)
{
  while (parent[i] != i)
  {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

std::string
Describe(const char * what, long a, long b = -1)
{
  std::ostringstream s;
  s << what << " " << a;
  if (b >= 0)
  {
    s << " " << b;
  }
  return s.str();
}
} // namespace

SurfaceTopology
AnalyseSurface(const PlanarMesh & mesh)
{
  SurfaceTopology r;
  const long      nv = mesh.vertCount;
  const long      nt = mesh.triCount;
  if (nv < 0 || nt < 0 || (nt > 0 && (!mesh.triangles || !mesh.vertices)))
  {
    r.problem = "bad counts or arrays";
    return r;
  }
  auto corner = [&](long t, int n) { return mesh.triangles[n * nt + t]; };

  std::unordered_map<uint64_t, long> directed; // edge a->b -> triangle
  directed.reserve(3 * nt);
  std::vector<int> used(nv, 0);
  for (long t = 0; t < nt; ++t)
  {
    const int c[3] = { corner(t, 0), corner(t, 1), corner(t, 2) };
    for (int n = 0; n < 3; ++n)
    {
      if (c[n] < 0 || c[n] >= nv)
      {
        r.problem = Describe("corner out of range in triangle", t);
        return r;
      }
      ++used[c[n]];
    }
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
    {
      r.problem = Describe("degenerate triangle", t);
      return r;
    }
    for (int n = 0; n < 3; ++n)
    {
      const uint64_t key = uint64_t(c[n]) * uint64_t(nv) + uint64_t(c[(n + 1) % 3]);
      if (!directed.emplace(key, t).second)
      {
        r.problem = Describe("directed edge used twice", c[n], c[(n + 1) % 3]);
        return r;
      }
    }
  }
  for (const auto & e : directed)
  {
    const uint64_t a = e.first / uint64_t(nv);
    const uint64_t b = e.first % uint64_t(nv);
    if (directed.find(b * uint64_t(nv) + a) == directed.end())
    {
      r.problem = Describe("edge without an opposite triangle", long(a), long(b));
      return r;
    }
  }
  for (long v = 0; v < nv; ++v)
  {
    if (!used[v])
    {
      r.problem = Describe("unused vertex", v);
      return r;
    }
  }
  {
    std::vector<std::tuple<float, float, float>> pos(nv);
    for (long v = 0; v < nv; ++v)
    {
      pos[v] = std::make_tuple(mesh.vertices[v], mesh.vertices[nv + v], mesh.vertices[2 * nv + v]);
    }
    std::sort(pos.begin(), pos.end());
    if (std::adjacent_find(pos.begin(), pos.end()) != pos.end())
    {
      r.problem = "two vertices at one position";
      return r;
    }
  }

  // Fans: the link of a vertex v is the set of edges b->c of its triangles
  // (v, b, c); with unique directed edges it is a union of cycles, and a
  // manifold vertex has exactly one.
  std::vector<long> start(nv + 1, 0);
  for (long t = 0; t < nt; ++t)
  {
    for (int n = 0; n < 3; ++n)
    {
      ++start[corner(t, n) + 1];
    }
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<long> fill(start.begin(), start.end() - 1);
  std::vector<long> incident(3 * nt);
  for (long t = 0; t < nt; ++t)
  {
    for (int n = 0; n < 3; ++n)
    {
      incident[fill[corner(t, n)]++] = t;
    }
  }
  std::unordered_map<int, int> next;
  for (long v = 0; v < nv; ++v)
  {
    next.clear();
    for (long k = start[v]; k < start[v + 1]; ++k)
    {
      const long t = incident[k];
      int        n = 0;
      while (corner(t, n) != v)
      {
        ++n;
      }
      if (!next.emplace(corner(t, (n + 1) % 3), corner(t, (n + 2) % 3)).second)
      {
        r.problem = Describe("vertex fan is not a cycle at", v);
        return r;
      }
    }
    const int first = next.begin()->first;
    int       cur = first;
    long      steps = 0;
    do
    {
      auto it = next.find(cur);
      if (it == next.end())
      {
        r.problem = Describe("open vertex fan at", v);
        return r;
      }
      cur = it->second;
      ++steps;
    } while (cur != first && steps <= long(next.size()));
    if (steps != long(next.size()))
    {
      r.problem = Describe("vertex with more than one fan", v);
      return r;
    }
  }

  std::vector<int> parent(nv);
  std::iota(parent.begin(), parent.end(), 0);
  for (long t = 0; t < nt; ++t)
  {
    const int a = FindRoot(parent, corner(t, 0));
    parent[FindRoot(parent, corner(t, 1))] = a;
    parent[FindRoot(parent, corner(t, 2))] = a;
  }
  std::unordered_map<int, int> label;
  std::vector<int>             compOf(nv);
  for (long v = 0; v < nv; ++v)
  {
    const int root = FindRoot(parent, int(v));
    auto      it = label.emplace(root, int(label.size())).first;
    compOf[v] = it->second;
  }
  r.components = int(label.size());
  r.euler.assign(r.components, 0);
  r.volume.assign(r.components, 0.0);
  r.vertices.assign(r.components, 0);
  for (long v = 0; v < nv; ++v)
  {
    ++r.euler[compOf[v]];
    ++r.vertices[compOf[v]];
  }
  for (const auto & e : directed)
  {
    const uint64_t a = e.first / uint64_t(nv);
    const uint64_t b = e.first % uint64_t(nv);
    if (a < b)
    {
      --r.euler[compOf[a]];
    }
  }
  for (long t = 0; t < nt; ++t)
  {
    const int c = compOf[corner(t, 0)];
    ++r.euler[c];
    double p[3][3];
    for (int n = 0; n < 3; ++n)
    {
      for (int a = 0; a < 3; ++a)
      {
        p[n][a] = mesh.vertices[a * nv + corner(t, n)];
      }
    }
    r.volume[c] +=
      (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
       p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
      6.0;
  }
  return r;
}

uint8_t
BinaryVolume::At(int x, int y, int z) const
{
  if (x < 0 || y < 0 || z < 0 || x >= dims[0] || y >= dims[1] || z >= dims[2])
  {
    return 0;
  }
  return inside[x + size_t(dims[0]) * (y + size_t(dims[1]) * z)];
}

namespace
{
// Offsets with at most `maxNonZero` non-zero components: 1 gives the 6 face
// neighbours, 2 the 18 face and edge neighbours.
std::vector<std::array<int, 3>>
Neighbours(int connectivity)
{
  const int                       maxNonZero = connectivity == 6 ? 1 : 2;
  std::vector<std::array<int, 3>> n;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
      {
        const int nz = (dx != 0) + (dy != 0) + (dz != 0);
        if (nz >= 1 && nz <= maxNonZero)
        {
          n.push_back({ { dx, dy, dz } });
        }
      }
  return n;
}

// Number of pieces of the voxels equal to `which` on a grid one voxel larger
// on each side than `volume` (the extra layer is background, so all the
// background that reaches the outside is one piece).
int
CountPieces(const BinaryVolume & volume, uint8_t which, int connectivity)
{
  const int                       nx = volume.dims[0] + 2, ny = volume.dims[1] + 2, nz = volume.dims[2] + 2;
  std::vector<uint8_t>            seen(size_t(nx) * ny * nz, 0);
  const auto                      nb = Neighbours(connectivity);
  auto                            index = [&](int x, int y, int z) { return x + size_t(nx) * (y + size_t(ny) * z); };
  auto                            member = [&](int x, int y, int z) { return volume.At(x - 1, y - 1, z - 1) == which; };
  int                             pieces = 0;
  std::vector<std::array<int, 3>> stack;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
      {
        if (seen[index(x, y, z)] || !member(x, y, z))
        {
          continue;
        }
        ++pieces;
        seen[index(x, y, z)] = 1;
        stack.push_back({ { x, y, z } });
        while (!stack.empty())
        {
          const auto p = stack.back();
          stack.pop_back();
          for (const auto & d : nb)
          {
            const int qx = p[0] + d[0], qy = p[1] + d[1], qz = p[2] + d[2];
            if (qx < 0 || qy < 0 || qz < 0 || qx >= nx || qy >= ny || qz >= nz)
            {
              continue;
            }
            if (!seen[index(qx, qy, qz)] && member(qx, qy, qz))
            {
              seen[index(qx, qy, qz)] = 1;
              stack.push_back({ { qx, qy, qz } });
            }
          }
        }
      }
  return pieces;
}

// Euler characteristic of a 6-connected voxel set whose complement is
// 18-connected: the cell complex with a vertex per voxel, an edge per pair of
// face neighbours, a square per 2x2 square and a cube per 2x2x2 block of set
// voxels, plus a disc for every 2x2x2 block whose only two non-set voxels are
// opposite corners (the complement cannot pass between them, so the six set
// voxels around that diagonal bound a disc).
long
Euler6(const std::array<int, 3> & dims, const std::function<uint8_t(int, int, int)> & in)
{
  long chi = 0;
  for (int z = -1; z <= dims[2]; ++z)
    for (int y = -1; y <= dims[1]; ++y)
      for (int x = -1; x <= dims[0]; ++x)
      {
        if (in(x, y, z))
        {
          ++chi;
          chi -= in(x + 1, y, z) + in(x, y + 1, z) + in(x, y, z + 1);
          chi += (in(x + 1, y, z) && in(x, y + 1, z) && in(x + 1, y + 1, z));
          chi += (in(x + 1, y, z) && in(x, y, z + 1) && in(x + 1, y, z + 1));
          chi += (in(x, y + 1, z) && in(x, y, z + 1) && in(x, y + 1, z + 1));
        }
        int count = 0;
        for (int c = 0; c < 8; ++c)
        {
          count += in(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1));
        }
        if (count == 8)
        {
          --chi;
        }
        else if (count == 6)
        {
          for (int c = 0; c < 4; ++c)
          {
            const int o = 7 - c;
            if (!in(x + (c & 1), y + ((c >> 1) & 1), z + ((c >> 2) & 1)) &&
                !in(x + (o & 1), y + ((o >> 1) & 1), z + ((o >> 2) & 1)))
            {
              ++chi;
            }
          }
        }
      }
  return chi;
}
} // namespace

VolumeTopology
AnalyseVolume(const BinaryVolume & volume, int connectivity)
{
  VolumeTopology r;
  const int      dual = connectivity == 6 ? 18 : 6;
  r.components = CountPieces(volume, 1, connectivity);
  r.cavities = CountPieces(volume, 0, dual) - 1;
  if (connectivity == 6)
  {
    r.euler = Euler6(volume.dims, [&](int x, int y, int z) { return volume.At(x, y, z); });
  }
  else
  {
    // The 6-connected complement inside a box one voxel larger than the grid
    // is the closed complement in the 3-sphere with a ball (the rest of space)
    // removed across a sphere: its Euler characteristic is one more.
    const auto & d = volume.dims;
    auto         outside = [&](int x, int y, int z) -> uint8_t
    {
      if (x < -1 || y < -1 || z < -1 || x > d[0] || y > d[1] || z > d[2])
      {
        return 0;
      }
      return volume.At(x, y, z) ? 0 : 1;
    };
    r.euler =
      Euler6({ { d[0] + 2, d[1] + 2, d[2] + 2 } }, [&](int x, int y, int z) { return outside(x - 1, y - 1, z - 1); }) -
      1;
  }
  r.tunnels = r.components + r.cavities - r.euler;
  return r;
}
} // namespace genus0test
