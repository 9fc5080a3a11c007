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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

constexpr std::uint32_t
CellsOf(const int * cells, int count)
{
  std::uint32_t set = 0;
  for (int i = 0; i < count; ++i)
  {
    set |= std::uint32_t(1) << cells[i];
  }
  return set;
}
constexpr std::uint32_t kNeighbours18 = CellsOf(kCells18, 18);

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

// Bit grids: bit n & 7 of byte n >> 3 for voxel n, and spare bytes after the
// last voxel's byte so that any row of a block reads two whole bytes.
std::size_t
BitGridBytes(std::size_t voxels)
{
  return voxels / 8 + 8;
}

inline bool
TestBit(const unsigned char * bits, int n)
{
  return (bits[n >> 3] >> (n & 7)) & 1;
}

inline void
SetBit(unsigned char * bits, int n)
{
  bits[n >> 3] = static_cast<unsigned char>(bits[n >> 3] | (1u << (n & 7)));
}

inline void
ClearBit(unsigned char * bits, int n)
{
  bits[n >> 3] = static_cast<unsigned char>(bits[n >> 3] & ~(1u << (n & 7)));
}

// The bits of the voxels centre - 1, centre, centre + 1, lowest first.
inline CellSet
RowOfThree(const unsigned char * bits, int centre)
{
  const int      first = centre - 1;
  const unsigned word = bits[first >> 3] | (unsigned(bits[(first >> 3) + 1]) << 8);
  return (word >> (first & 7)) & 7u;
}

// The cells of the block around qqp whose bits are set: nine rows of three
// cells, each a single read in a grid that stays in the cache.
inline CellSet
BlockCells(const unsigned char * bits, const int * offs, int qqp)
{
  CellSet cells = 0;
  for (int row = 0; row < 9; ++row)
  {
    cells |= RowOfThree(bits, qqp + offs[3 * row + 1]) << (3 * row);
  }
  return cells;
}

// The cells of the block around qqp whose voxels are grown. Branch-free: the
// answers are close to random, and a mispredicted branch per cell cost more
// than the loads.
CellSet
GrownCells(const Genus0Context & g, int qqp)
{
  const int * block = g.status + qqp;
  CellSet     grown = 0;
#pragma GCC unroll 27
  for (int c = 0; c < 27; ++c)
  {
    grown |= CellSet(block[g.offs[c]] > kLastState) << c;
  }
  return grown & ~Cell(13);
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

namespace
{
// The groups of a block: roots[1..count] in group order.
struct Groups
{
  int roots[19];
  int count = 0;
};

// The grown neighbours fall into groups, the pieces of the grown cells that are
// connected inside the block; groups are numbered in the order of the
// neighbour list, and each takes the root of its first voxel.
int
Test18Block(Genus0Context & g, int qqp, CellSet grown, int * nc, Groups & found)
{
  CellSet grouped = 0;
  int *   st = found.roots;
  int     groups = 0;
  // The neighbour list runs in increasing cell order, so the next group
  // starts at the lowest grown neighbour cell that no group holds yet.
  for (CellSet starts = grown & kNeighbours18; starts & ~grouped;)
  {
    const int     c = __builtin_ctz(starts & ~grouped);
    const CellSet cell = Cell(c);
    const int     group = groups + 1;
    if (!RootOfNewGroup(g, qqp + g.offs[c], group, st))
    {
      *nc = st[1];
      return 0;
    }
    grouped |= FloodGroup(cell, grown, kAdjacency.faceOrEdge);
    groups = group;
  }
  found.count = groups;
  *nc = groups > 0 ? st[1] : 0;
  return 1;
}

// test6 with the block's grown cells known. Groups start only at the
// face neighbours: with none grown there is no group, with one there is one,
// and the rest of the block cannot matter.
int
Test6Block(Genus0Context & g, int qqp, CellSet grown, int * nc, Groups & found)
{
  int faces = 0;
  int first = 0;
  for (int i = 5; i >= 0; --i)
  {
    if (grown & Cell(kFaceCells[i]))
    {
      ++faces;
      first = i;
    }
  }
  if (faces <= 1)
  {
    *nc = faces == 0 ? 0 : truecmvx(g, qqp + g.nbrs[first]);
    found.roots[1] = *nc;
    found.count = faces;
    return 1;
  }

  CellSet pass = ~kEdgeCells;
  for (const auto & face : kEdgesOfFace)
  {
    if (grown & Cell(face[0]))
    {
      pass |= Cell(face[1]) | Cell(face[2]) | Cell(face[3]) | Cell(face[4]);
    }
  }
  const CellSet allowed = grown & pass;

  CellSet grouped = 0;
  int *   st = found.roots;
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
  found.count = groups;
  *nc = groups > 0 ? st[1] : 0;
  return 1;
}
} // namespace

int
test18(Genus0Context & g, int qqp, int * nc)
{
  Groups found;
  return Test18Block(g, qqp, GrownCells(g, qqp), nc, found);
}

// As test18 with face adjacency; groups start only at the face neighbours and
// an edge cell joins only when a face cell between it and the centre is grown.
int
test6(Genus0Context & g, int qqp, int * nc)
{
  Groups found;
  return Test6Block(g, qqp, GrownCells(g, qqp), nc, found);
}

namespace
{
// The distance from which voxels may start or join a growth at `level`: the
// farthest voxels at the first level, every voxel at the last.
float
level_threshold(const Genus0Context & g, int level)
{
  return static_cast<float>((level - 1.0) / (g.maxlevels - 1.0) * g.fzpicmax);
}

struct GrowthRule
{
  const int * nbrs;
  int         nnbrs;
  int (*test)(Genus0Context &, int, int *);
  float flevel;
};

GrowthRule
growth_rule(const Genus0Context & g, int level)
{
  const int  growth = g.cut_loops ? g.connectivity : g.invconnectivity;
  GrowthRule rule;
  rule.nbrs = growth == 18 ? g.nbrs18 : g.nbrs;
  rule.nnbrs = growth == 18 ? 18 : 6;
  rule.test = growth == 18 ? test18 : test6;
  rule.flevel = level_threshold(g, level);
  return rule;
}

// Breadth-first growth from an ungrown seed whose distance reaches this level.
void
grow_from(Genus0Context & g, int seed, const GrowthRule & rule)
{
  int *         status = g.status;
  const float * fzpic = g.fzpic;
  const int *   nbrs = rule.nbrs;
  const int     nnbrs = rule.nnbrs;
  const float   flevel = rule.flevel;

  g.que_pos = 0;
  g.que[0] = seed;
  g.que_len = g.que_size == 1 ? 0 : 1;
  status[seed] = kQueued;
  while (g.que_pos != g.que_len)
  {
    const int q = g.que[g.que_pos];
    int       nc = 0;
    if (!rule.test(g, q, &nc))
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
        // The test has just read the block's states; distances only for the
        // few voxels that could be queued.
        if (status[n] == kUngrown && fzpic[n] >= flevel)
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

// The same growth while the seed schedule lives, with the same queue order
// and the same components. Bit grids answer for the block: grown_bits, and
// queued_bits for the voxels in the queue, which keep state 0 in status
// meanwhile (nothing reads the state of a queued voxel but this loop). A
// voxel ungrown at set-up is ungrown, queued or grown, so eligible, not grown
// and not queued is exactly ungrown. The components are merged through the
// roots the test found: grown neighbours connected in the block are in one
// component already, and each group's root stands for its voxels.
void
grow_scheduled(Genus0Context & g, int seed, const GrowthRule & rule)
{
  int *                 status = g.status;
  unsigned char *       grown_bits = g.grown_bits;
  unsigned char *       queued_bits = g.queued_bits;
  const unsigned char * eligible = g.seed_eligible;
  const int *           offs = g.offs;
  const bool            full = rule.nnbrs == 18;
  int *                 que = g.que;
  const int             que_size = g.que_size;

  const auto push = [&g, que, que_size, queued_bits](int n)
  {
    que[g.que_len] = n;
    if (++g.que_len == que_size)
    {
      g.que_len = 0;
    }
    SetBit(queued_bits, n);
  };
  g.que_pos = 0;
  g.que_len = 0;
  push(seed);
  while (g.que_pos != g.que_len)
  {
    const int q = que[g.que_pos];
    ClearBit(queued_bits, q);
    const CellSet grown = BlockCells(grown_bits, offs, q) & ~Cell(13);
    int           nc = 0;
    Groups        found;
    if (full ? Test18Block(g, q, grown, &nc, found) : Test6Block(g, q, grown, &nc, found))
    {
      if (nc != 0)
      {
        status[q] = nc;
        for (int k = 2; k <= found.count; ++k)
        {
          g.cm[found.roots[k]] = nc;
        }
      }
      else
      {
        ++g.comp_count;
        g.cm[g.comp_count] = g.comp_count;
        status[q] = g.comp_count;
      }
      SetBit(grown_bits, q);
      const CellSet candidates = BlockCells(eligible, offs, q) & ~(grown | BlockCells(queued_bits, offs, q));
      if (full)
      {
        for (CellSet c = candidates & kNeighbours18; c; c &= c - 1)
        {
          push(q + offs[__builtin_ctz(c)]);
        }
      }
      else
      {
        for (const int cell : kFaceCells)
        {
          if (candidates & Cell(cell))
          {
            push(q + offs[cell]);
          }
        }
      }
    }
    if (++g.que_pos == que_size)
    {
      g.que_pos = 0;
    }
  }
}

// The first level (the highest) at which a voxel at distance f may grow, or 0
// when it never may; threshold[1..maxlevels] never decreases.
int
first_level(const float * threshold, int maxlevels, float fzpicmax, float f)
{
  if (!(f >= threshold[1]))
  {
    return 0;
  }
  const double estimate = fzpicmax > 0.0f ? 1.0 + f / static_cast<double>(fzpicmax) * (maxlevels - 1.0) : maxlevels;
  int          level = estimate >= maxlevels ? maxlevels : (estimate <= 1.0 ? 1 : static_cast<int>(estimate));
  while (level < maxlevels && f >= threshold[level + 1])
  {
    ++level;
  }
  while (level > 1 && !(f >= threshold[level]))
  {
    --level;
  }
  return level;
}

// Sorts the ungrown voxels by the level at which they may first grow (a
// counting sort, so index order holds within a level). A voxel that is not
// ungrown now never will be: states only go from ungrown through queued to a
// component id or back to ungrown. False when memory is short.
bool
build_seed_schedule(Genus0Context & g)
{
  release_seed_schedule(g);
  const int maxlevels = g.maxlevels;
  if (maxlevels < 2 || static_cast<std::size_t>(maxlevels) > g.num_voxels)
  {
    return false;
  }
  const std::size_t levels = static_cast<std::size_t>(maxlevels) + 2;
  float *           threshold = static_cast<float *>(std::malloc(levels * sizeof(float)));
  int *             cursor = static_cast<int *>(std::calloc(levels, sizeof(int)));
  g.seed_level_end = static_cast<int *>(std::calloc(levels, sizeof(int)));
  g.seed_eligible = static_cast<unsigned char *>(std::calloc(BitGridBytes(g.num_voxels), 1));
  g.grown_bits = static_cast<unsigned char *>(std::calloc(BitGridBytes(g.num_voxels), 1));
  g.queued_bits = static_cast<unsigned char *>(std::calloc(BitGridBytes(g.num_voxels), 1));
  bool ok = threshold && cursor && g.seed_level_end && g.seed_eligible && g.grown_bits && g.queued_bits;
  for (int level = 1; ok && level <= maxlevels; ++level)
  {
    threshold[level] = level_threshold(g, level);
    ok = level == 1 || threshold[level] >= threshold[level - 1];
  }

  const int *   status = g.status;
  const float * fzpic = g.fzpic;
  const int     voxels = static_cast<int>(g.num_voxels);
  int           candidates = 0;
  if (ok)
  {
    int * count = cursor;
    for (int v = 0; v < voxels; ++v)
    {
      if (status[v] == kUngrown)
      {
        const int level = first_level(threshold, maxlevels, g.fzpicmax, fzpic[v]);
        ++count[level];
        candidates += level != 0;
      }
      else if (status[v] > kLastState)
      {
        SetBit(g.grown_bits, v);
      }
    }
    // Highest level first; seed_level_end[L] ends level L's run.
    int end = 0;
    g.seed_level_end[maxlevels + 1] = 0;
    for (int level = maxlevels; level >= 1; --level)
    {
      const int begin = end;
      end += count[level];
      g.seed_level_end[level] = end;
      cursor[level] = begin;
    }
    g.seed_order = static_cast<int *>(std::malloc((static_cast<std::size_t>(candidates) + 1) * sizeof(int)));
    ok = g.seed_order != nullptr;
  }
  if (ok)
  {
    for (int v = 0; v < voxels; ++v)
    {
      if (status[v] == kUngrown)
      {
        const int level = first_level(threshold, maxlevels, g.fzpicmax, fzpic[v]);
        if (level != 0)
        {
          g.seed_order[cursor[level]++] = v;
        }
      }
    }
    g.seed_next_level = maxlevels;
  }
  std::free(threshold);
  std::free(cursor);
  if (!ok)
  {
    release_seed_schedule(g);
  }
  return ok;
}

// Room for `needed` entries in the list that collects the next retry list.
bool
reserve_spare(Genus0Context & g, int needed)
{
  if (needed <= g.seed_spare_cap)
  {
    return true;
  }
  std::free(g.seed_spare);
  g.seed_spare = static_cast<int *>(std::malloc(static_cast<std::size_t>(needed) * sizeof(int)));
  g.seed_spare_cap = g.seed_spare ? needed : 0;
  return g.seed_spare != nullptr;
}

// The scan of a level visits, in index order, exactly the voxels that may
// grow at this level and are ungrown: those first eligible now and those that
// stayed ungrown after earlier levels. Every other voxel the full scan would
// skip. A visited voxel that its own growth leaves ungrown may stay so; those
// are kept for the next level.
void
scheduled_scan(Genus0Context & g, int level, const GrowthRule & rule)
{
  const int * bucket = g.seed_order + g.seed_level_end[level + 1];
  const int   bucket_len = g.seed_level_end[level] - g.seed_level_end[level + 1];
  const int * retry = g.seed_retry;
  const int   retry_len = g.seed_retry_len;
  int *       spare = g.seed_spare;
  int         spare_len = 0;
  for (int k = 0; k < bucket_len; ++k)
  {
    SetBit(g.seed_eligible, bucket[k]);
  }
  int i = 0;
  int j = 0;
  while (i < retry_len || j < bucket_len)
  {
    const int seed = (j == bucket_len || (i < retry_len && retry[i] < bucket[j])) ? retry[i++] : bucket[j++];
    // Outside a growth a scheduled voxel is ungrown or grown.
    if (TestBit(g.grown_bits, seed))
    {
      continue;
    }
    grow_scheduled(g, seed, rule);
    if (!TestBit(g.grown_bits, seed))
    {
      spare[spare_len++] = seed;
    }
  }
  // A later growth of this level may still have taken some of them.
  int kept = 0;
  for (int k = 0; k < spare_len; ++k)
  {
    if (!TestBit(g.grown_bits, spare[k]))
    {
      spare[kept++] = spare[k];
    }
  }
  std::swap(g.seed_retry, g.seed_spare);
  std::swap(g.seed_retry_cap, g.seed_spare_cap);
  g.seed_retry_len = kept;
}
} // namespace

void
find_component(Genus0Context & g, int level)
{
  const GrowthRule rule = growth_rule(g, level);
  if (level == g.maxlevels)
  {
    build_seed_schedule(g);
  }
  else if (level != g.seed_next_level)
  {
    release_seed_schedule(g);
  }
  if (g.seed_order && reserve_spare(g, g.seed_retry_len + (g.seed_level_end[level] - g.seed_level_end[level + 1])))
  {
    scheduled_scan(g, level, rule);
    g.seed_next_level = level - 1;
    if (level == 1)
    {
      release_seed_schedule(g);
    }
    return;
  }
  release_seed_schedule(g);

  int *         status = g.status;
  const float * fzpic = g.fzpic;
  const int     voxels = static_cast<int>(g.num_voxels);
  for (int seed = 0; seed < voxels; ++seed)
  {
    if (status[seed] == kUngrown && fzpic[seed] >= rule.flevel)
    {
      grow_from(g, seed, rule);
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
  release_seed_schedule(g);
  Gfree(g, g.que);
  g.que = nullptr;
  Gfree(g, g.cm);
  g.cm = nullptr;
  Gfree(g, g.fzpic);
  g.fzpic = nullptr;
}

} // namespace genus0core
