// Region growing of the genus-zero core.
//
// One class of voxels (the object with cut_loops, else the background) is
// grown from the voxels farthest from the other class inwards. A voxel joins
// only when the grown voxels around it, split into groups that are connected
// inside its 3x3x3 block, all belong to different components: joining two
// groups of one component would close a loop. Components are kept as a
// union-find forest of ids in `cm`; ids start at 11 so that states 0..10 stay
// free for the voxel states.
#include "genus0_context.h"

#include <cstdint>
#include <cstdio>

namespace genus0core
{
namespace
{
// Voxel states below the first component id.
constexpr int kUngrown = 0;
constexpr int kQueued = 2;
constexpr int kLastState = 10; // every state above is a component id
constexpr int kBorder = 4;
constexpr int kAdjusted = 1;

// Block cells of the 18 neighbours in `nbrs18` order and of the 6 face
// neighbours in `nbrs` order.
constexpr int kCells18[18] = { 1, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 21, 22, 23, 25 };
constexpr int kFaceCells[6] = { 12, 14, 10, 16, 4, 22 };

// A set of cells of the 3x3x3 block, bit c for cell c.
using CellSet = std::uint32_t;

constexpr CellSet
Cell(int c)
{
  return CellSet(1) << c;
}

// For each cell, the other cells of the block (never the centre) that share a
// face with it, and those that share a face or an edge.
struct BlockAdjacency
{
  CellSet face[27] = {};
  CellSet faceOrEdge[27] = {};
};

constexpr BlockAdjacency
MakeBlockAdjacency()
{
  BlockAdjacency a;
  for (int c = 0; c < 27; ++c)
  {
    for (int e = 0; e < 27; ++e)
    {
      const int dx = e % 3 - c % 3, dy = e / 3 % 3 - c / 3 % 3, dz = e / 9 - c / 9;
      const int far = (dx < -1 || dx > 1) || (dy < -1 || dy > 1) || (dz < -1 || dz > 1);
      const int differing = (dx != 0) + (dy != 0) + (dz != 0);
      if (e == 13 || far || differing == 0)
      {
        continue;
      }
      if (differing == 1)
      {
        a.face[c] |= Cell(e);
      }
      if (differing <= 2)
      {
        a.faceOrEdge[c] |= Cell(e);
      }
    }
  }
  return a;
}

constexpr BlockAdjacency kAdjacency = MakeBlockAdjacency();

// With 6-connectivity an edge cell of the block touches the centre only
// through one of the two face cells between them.
constexpr CellSet kEdgeCells = Cell(1) | Cell(3) | Cell(5) | Cell(7) | Cell(9) | Cell(11) | Cell(15) | Cell(17) |
                               Cell(19) | Cell(21) | Cell(23) | Cell(25);
constexpr int kEdgesOfFace[6][5] = {
  { 4, 1, 3, 5, 7 },     { 10, 1, 9, 11, 19 },  { 12, 3, 9, 15, 21 },
  { 14, 5, 11, 17, 23 }, { 16, 7, 15, 17, 25 }, { 22, 19, 21, 23, 25 },
};

// The cells of the block around qqp whose voxels are grown.
CellSet
GrownCells(const Genus0Context & g, int qqp)
{
  CellSet grown = 0;
  for (int c = 0; c < 27; ++c)
  {
    if (c != 13 && g.status[qqp + g.offs[c]] > kLastState)
    {
      grown |= Cell(c);
    }
  }
  return grown;
}

// The group of `seed`: the cells of `allowed` connected to it through
// `adjacency` inside the block.
CellSet
FloodGroup(CellSet seed, CellSet allowed, const CellSet * adjacency)
{
  CellSet group = seed;
  CellSet frontier = seed;
  while (frontier)
  {
    CellSet reach = 0;
    for (CellSet f = frontier; f; f &= f - 1)
    {
      reach |= adjacency[__builtin_ctz(f)];
    }
    frontier = reach & allowed & ~group;
    group |= frontier;
  }
  return group;
}

// Gives the next group the root of its first voxel; 0 when an earlier group
// of the block has the same root (the voxel would close a loop).
int
RootOfNewGroup(Genus0Context & g, int voxel, int group, int * st)
{
  st[group] = truecmvx(g, voxel);
  for (int k = 1; k < group; ++k)
  {
    if (st[k] == st[group])
    {
      return 0;
    }
  }
  return 1;
}
} // namespace

int
truecm(Genus0Context & g, int st)
{
  int root = st;
  while (g.cm[root] != root)
  {
    root = g.cm[root];
  }
  while (st != root)
  {
    const int up = g.cm[st];
    g.cm[st] = root;
    st = up;
  }
  return root;
}

int
truecmvx(Genus0Context & g, int vx)
{
  g.status[vx] = truecm(g, g.status[vx]);
  return g.status[vx];
}

// The grown neighbours fall into groups, the pieces of the grown cells that are
// connected inside the block; groups are numbered in the order of the
// neighbour list, and each takes the root of its first voxel.
int
test18(Genus0Context & g, int qqp, int * nc)
{
  const CellSet grown = GrownCells(g, qqp);
  CellSet       grouped = 0;
  int           st[19];
  int           groups = 0;
  for (int i = 0; i < 18; ++i)
  {
    const CellSet cell = Cell(kCells18[i]);
    if (!(grown & cell) || (grouped & cell))
    {
      continue;
    }
    const int group = groups + 1;
    if (!RootOfNewGroup(g, qqp + g.nbrs18[i], group, st))
    {
      *nc = st[1];
      return 0;
    }
    grouped |= FloodGroup(cell, grown, kAdjacency.faceOrEdge);
    groups = group;
  }
  *nc = groups > 0 ? st[1] : 0;
  return 1;
}

// As test18 with face adjacency; groups start only at the face neighbours and
// an edge cell joins only when a face cell between it and the centre is grown.
int
test6(Genus0Context & g, int qqp, int * nc)
{
  const CellSet grown = GrownCells(g, qqp);
  CellSet       pass = ~kEdgeCells;
  for (const auto & face : kEdgesOfFace)
  {
    if (grown & Cell(face[0]))
    {
      pass |= Cell(face[1]) | Cell(face[2]) | Cell(face[3]) | Cell(face[4]);
    }
  }
  const CellSet allowed = grown & pass;

  CellSet grouped = 0;
  int     st[7];
  int     groups = 0;
  for (int i = 0; i < 6; ++i)
  {
    const CellSet cell = Cell(kFaceCells[i]);
    if (!(grown & cell) || (grouped & cell))
    {
      continue;
    }
    const int group = groups + 1;
    if (!RootOfNewGroup(g, qqp + g.nbrs[i], group, st))
    {
      *nc = st[1];
      return 0;
    }
    grouped |= FloodGroup(cell, allowed, kAdjacency.face);
    groups = group;
  }
  *nc = groups > 0 ? st[1] : 0;
  return 1;
}

void
find_component(Genus0Context & g, int level)
{
  const float flevel = static_cast<float>((level - 1.0) / (g.maxlevels - 1.0) * g.fzpicmax);
  const int   growth = g.cut_loops ? g.connectivity : g.invconnectivity;
  const int * nbrs = growth == 18 ? g.nbrs18 : g.nbrs;
  const int   nnbrs = growth == 18 ? 18 : 6;
  int (*test)(Genus0Context &, int, int *) = growth == 18 ? test18 : test6;

  int *         status = g.status;
  const float * fzpic = g.fzpic;
  const int     voxels = static_cast<int>(g.num_voxels);
  for (int seed = 0; seed < voxels; ++seed)
  {
    if (status[seed] != kUngrown || !(fzpic[seed] >= flevel))
    {
      continue;
    }
    g.que_pos = 0;
    g.que[0] = seed;
    g.que_len = g.que_size == 1 ? 0 : 1;
    status[seed] = kQueued;
    while (g.que_pos != g.que_len)
    {
      const int q = g.que[g.que_pos];
      int       nc = 0;
      if (!test(g, q, &nc))
      {
        status[q] = kUngrown;
      }
      else
      {
        if (nc != 0)
        {
          status[q] = nc;
          for (int k = 0; k < nnbrs; ++k)
          {
            const int n = q + nbrs[k];
            if (status[n] > kLastState)
            {
              const int r = truecmvx(g, n);
              if (r != nc)
              {
                g.cm[r] = nc;
                status[n] = nc;
              }
            }
          }
        }
        else
        {
          ++g.comp_count;
          g.cm[g.comp_count] = g.comp_count;
          status[q] = g.comp_count;
        }
        for (int k = 0; k < nnbrs; ++k)
        {
          const int n = q + nbrs[k];
          if (fzpic[n] >= flevel && status[n] == kUngrown)
          {
            g.que[g.que_len] = n;
            if (++g.que_len == g.que_size)
            {
              g.que_len = 0;
            }
            status[n] = kQueued;
          }
        }
      }
      if (++g.que_pos == g.que_size)
      {
        g.que_pos = 0;
      }
    }
  }
}

int
cmtostat(Genus0Context & g)
{
  const std::size_t ids = static_cast<std::size_t>(g.comp_count) + 1;
  int *             remap = static_cast<int *>(Gcalloc(g, ids, sizeof(int), 0));
  if (!remap)
  {
    error_msg(g, "Memory error.\n", 921);
    return 1;
  }
  int * count = static_cast<int *>(Gcalloc(g, ids, sizeof(int), 0));
  if (!count)
  {
    error_msg(g, "Memory error.\n", 923);
    return 1;
  }
  for (int i = kLastState + 1; i <= g.comp_count; ++i)
  {
    ++count[truecm(g, i)];
  }
  int j = kLastState;
  for (int i = kLastState + 1; i <= g.comp_count; ++i)
  {
    if (count[i] != 0)
    {
      remap[i] = ++j;
    }
  }
  int *     status = g.status;
  const int voxels = static_cast<int>(g.num_voxels);
  for (int v = 0; v < voxels; ++v)
  {
    if (status[v] > kLastState)
    {
      status[v] = remap[g.cm[status[v]]];
    }
  }
  g.comp_count = j;
  for (int k = kLastState + 1; k <= j; ++k)
  {
    g.cm[k] = k;
  }
  Gfree(g, count);
  Gfree(g, remap);
  return 0;
}

void
make_adjustments(Genus0Context & g)
{
  int       adjustments = 0;
  const int voxels = static_cast<int>(g.num_voxels);
  for (int v = 0; v < voxels; ++v)
  {
    const int old = g.zpic[v];
    const int state = g.status[v];
    const int grown = state > kLastState;
    g.zpic[v] = static_cast<unsigned char>(g.cut_loops ? grown : !grown);
    if (old == g.cut_loops && !grown && state != kBorder)
    {
      g.status[v] = kAdjusted;
      ++adjustments;
    }
    else
    {
      g.status[v] = 0;
    }
  }
  if (g.verbose)
  {
    std::printf("Made %d adjustments.\n", adjustments);
  }
  Gfree(g, g.que);
  g.que = nullptr;
  Gfree(g, g.cm);
  g.cm = nullptr;
  Gfree(g, g.fzpic);
  g.fzpic = nullptr;
}

} // namespace genus0core
