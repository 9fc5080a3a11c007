// The local topology tests and the component bookkeeping of the growth, on
// hand-made 3x3x3 neighbourhoods whose answer is known.
#include "Genus0TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace genus0core;

// A 3x3x3 grid whose centre (index 13) is the candidate voxel; block cell c
// is voxel c. Cells listed get a component id, everything else state 0.
class Block
{
public:
  Block()
  {
    g.img_horiz = g.img_vert = g.img_depth = 3;
    make_neighbour_tables(g);
    status.assign(27, 0);
    status[13] = 2;
    cm.resize(40);
    for (int k = 0; k < 40; ++k)
    {
      cm[k] = k;
    }
    g.status = status.data();
    g.cm = cm.data();
    g.comp_count = 39;
  }

  genus0core::Genus0Context g;
  std::vector<int>          status;
  std::vector<int>          cm;
};

struct Case
{
  const char *     what;
  std::vector<int> first;  // cells of component 11
  std::vector<int> second; // cells of component 12
  int              accept6;
  int              accept18;
};

TEST(Genus0LocalTests, GroupsOfOneComponentCloseALoop)
{
  const std::vector<Case> cases{
    { "no grown neighbour", {}, {}, 1, 1 },
    { "one face neighbour", { 4 }, {}, 1, 1 },
    { "opposite faces, one component", { 4, 22 }, {}, 0, 0 },
    { "opposite faces, two components", { 4 }, { 22 }, 1, 1 },
    { "faces joined by their edge cell", { 4, 10, 1 }, {}, 1, 1 },
    // Faces 4 and 10 meet across edge cell 1, which is empty: two groups
    // with 6-connectivity, but one with 18 (cells 4 and 10 share an edge).
    { "faces across an empty edge", { 4, 10 }, {}, 0, 1 },
    // Edge cell 1 and face cell 12 are joined only through corner 0; with
    // 6-connectivity an edge cell never starts a group.
    { "edge and face joined at a corner", { 1, 12, 0 }, {}, 1, 1 },
    { "edge and face without the corner", { 1, 12 }, {}, 1, 0 },
    // A path round the block whose edge cell 15 has neither face 12 nor 16
    // grown: 6-connectivity cannot pass it.
    { "path through a blocked edge cell", { 4, 3, 6, 15, 24, 25, 22 }, {}, 0, 1 },
    { "path through an open edge cell", { 4, 3, 6, 15, 24, 25, 22, 12 }, {}, 1, 1 },
    // A lone edge cell counts for 18-connectivity only.
    { "edge cell only", { 1, 25 }, {}, 1, 0 },
  };
  for (const Case & c : cases)
  {
    for (int connectivity : { 6, 18 })
    {
      Block b;
      for (int cell : c.first)
      {
        b.status[cell] = 11;
      }
      for (int cell : c.second)
      {
        b.status[cell] = 12;
      }
      int       nc = -1;
      const int accepted = connectivity == 6 ? test6(b.g, 13, &nc) : test18(b.g, 13, &nc);
      EXPECT_EQ(accepted, connectivity == 6 ? c.accept6 : c.accept18) << c.what << ", " << connectivity;
      if (accepted && connectivity == 18)
      {
        EXPECT_EQ(nc, c.first.empty() ? 0 : 11) << c.what;
      }
    }
  }
}

// Grown neighbours are looked at in the list order of the neighbours, so the
// first group is the one of the earliest neighbour in that order.
TEST(Genus0LocalTests, FirstGroupGivesTheComponent)
{
  Block b;
  b.status[22] = 12; // +z face
  b.status[12] = 11; // -x face: first in the face order
  int nc = 0;
  ASSERT_EQ(test6(b.g, 13, &nc), 1);
  EXPECT_EQ(nc, 11);
  Block c;
  c.status[22] = 12;
  c.status[12] = 11;
  c.status[4] = 13; // -z face: earliest of the 18 in cell order
  ASSERT_EQ(test18(c.g, 13, &nc), 1);
  EXPECT_EQ(nc, 13);
}

// Ids are compared by their roots, and the roots found are written back.
TEST(Genus0LocalTests, ComponentsAreComparedByTheirRoots)
{
  Block b;
  b.cm[12] = 11;
  b.cm[14] = 12;
  b.status[4] = 14;
  b.status[22] = 11;
  int nc = 0;
  EXPECT_EQ(test18(b.g, 13, &nc), 0);
  EXPECT_EQ(nc, 11);
  EXPECT_EQ(b.status[4], 11);
  EXPECT_EQ(b.cm[14], 11);
  EXPECT_EQ(truecm(b.g, 12), 11);
}

TEST(Genus0LocalTests, CompactionRenumbersRootsInOrder)
{
  genus0test::TrackedContext t;
  Genus0Context &            g = t.g;
  std::vector<int>           status{ 0, 3, 11, 12, 13, 14, 15, 16, 4, 2 };
  std::vector<int>           cm(20);
  for (int k = 0; k < 20; ++k)
  {
    cm[k] = k;
  }
  cm[12] = 11;
  cm[14] = 16;
  cm[15] = 14;
  g.status = status.data();
  g.cm = cm.data();
  g.num_voxels = status.size();
  g.comp_count = 16;
  ASSERT_EQ(cmtostat(g), 0);
  // Roots 11, 13 and 16 become 11, 12 and 13.
  EXPECT_EQ(status, (std::vector<int>{ 0, 3, 11, 11, 12, 13, 13, 13, 4, 2 }));
  EXPECT_EQ(g.comp_count, 13);
  for (int k = 11; k <= 13; ++k)
  {
    EXPECT_EQ(cm[k], k);
  }
  EXPECT_EQ(g.calloced, 0);
}
// The block test in its list form: groups flooded cell by cell through the
// adjacency rows of set-up (`elist`, `elist18`) with a group number per cell,
// and for 6-connectivity the pass mask of the edge cells.
int
ListFormTest(Genus0Context & g, int qqp, int * nc, int connectivity)
{
  static const int faceCells[6] = { 12, 14, 10, 16, 4, 22 };
  static const int cells18[18] = { 1, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 21, 22, 23, 25 };
  static const int faceEdges[6][5] = { { 4, 1, 3, 5, 7 },     { 10, 1, 9, 11, 19 },  { 12, 3, 9, 15, 21 },
                                       { 14, 5, 11, 17, 23 }, { 16, 7, 15, 17, 25 }, { 22, 19, 21, 23, 25 } };
  const bool       six = connectivity == 6;
  int              pass[27];
  for (int c = 0; c < 27; ++c)
  {
    pass[c] = 1;
  }
  if (six)
  {
    for (int c : { 1, 3, 5, 7, 9, 11, 15, 17, 19, 21, 23, 25 })
    {
      pass[c] = 0;
    }
    for (const auto & f : faceEdges)
    {
      if (g.status[qqp + g.offs[f[0]]] > 10)
      {
        for (int k = 1; k < 5; ++k)
        {
          pass[f[k]] = 1;
        }
      }
    }
  }
  int ec[27] = {};
  int st[19] = {};
  int groups = 0;
  for (int i = 0; i < (six ? 6 : 18); ++i)
  {
    const int cell = six ? faceCells[i] : cells18[i];
    const int voxel = qqp + (six ? g.nbrs[i] : g.nbrs18[i]);
    if (g.status[voxel] <= 10 || ec[cell] != 0)
    {
      continue;
    }
    const int group = groups + 1;
    st[group] = truecmvx(g, voxel);
    ec[cell] = group;
    int queue[27];
    int head = 0, tail = 0;
    queue[tail++] = cell;
    while (head < tail)
    {
      const int   c = queue[head++];
      const int * row = six ? g.elist[c] : g.elist18[c];
      for (int k = 1; k <= row[0]; ++k)
      {
        const int e = row[k];
        if (g.status[qqp + g.offs[e]] > 10 && ec[e] == 0 && pass[e] == 1)
        {
          ec[e] = group;
          queue[tail++] = e;
        }
      }
    }
    for (int k = 1; k < group; ++k)
    {
      if (st[k] == st[group])
      {
        *nc = st[1];
        return 0;
      }
    }
    groups = group;
  }
  *nc = groups > 0 ? st[1] : 0;
  return 1;
}

// The tests flood sets of block cells at once; they must decide, report and
// compress exactly as the list form does, on any neighbourhood and forest.
TEST(Genus0LocalTests, BlockTestsAgreeWithTheListForm)
{
  std::mt19937                       random(7);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int trial = 0; trial < 60000; ++trial)
  {
    Block     b;
    const int density = 20 + trial % 70;
    // Ids 11..18 in a random forest whose parents have lower ids.
    for (int id = 12; id <= 18; ++id)
    {
      if (percent(random) < 60)
      {
        b.cm[id] = 11 + percent(random) % (id - 11);
      }
    }
    for (int c = 0; c < 27; ++c)
    {
      if (c == 13)
      {
        continue;
      }
      const int r = percent(random);
      b.status[c] = r < density ? 11 + percent(random) % 8 : (r % 3 == 0 ? 3 : 0);
    }
    for (int connectivity : { 6, 18 })
    {
      Block list = b;
      list.g.status = list.status.data();
      list.g.cm = list.cm.data();
      Block sets = b;
      sets.g.status = sets.status.data();
      sets.g.cm = sets.cm.data();
      int       ncList = -1, ncSets = -2;
      const int expected = ListFormTest(list.g, 13, &ncList, connectivity);
      const int got = connectivity == 6 ? test6(sets.g, 13, &ncSets) : test18(sets.g, 13, &ncSets);
      ASSERT_EQ(got, expected) << "trial " << trial << ", connectivity " << connectivity;
      ASSERT_EQ(ncSets, ncList) << "trial " << trial << ", connectivity " << connectivity;
      ASSERT_EQ(sets.status, list.status) << "trial " << trial << ", connectivity " << connectivity;
      ASSERT_EQ(sets.cm, list.cm) << "trial " << trial << ", connectivity " << connectivity;
    }
  }
}

// Every level after set-up; with `fullScans` each level after the first scans
// the whole grid for seeds instead of its list of candidates. Returns the
// states after every level (component roots for grown voxels), then the
// corrected object and the adjustments.
std::vector<std::vector<int>>
GrowAllLevels(genus0parameters g0, bool fullScans)
{
  Genus0Context                 g;
  std::vector<std::vector<int>> trace;
  if (set_up(g, &g0) != 0)
  {
    ADD_FAILURE() << "set-up failed";
    return trace;
  }
  int lasttenth = 0;
  for (int level = g.maxlevels; level >= 1; --level)
  {
    if (fullScans)
    {
      release_seed_schedule(g);
    }
    find_component(g, level);
    // A grown voxel is recorded by the root of its component: the ids along
    // the way may differ with the order of path compression, the roots not.
    std::vector<int> states(g.status, g.status + g.num_voxels);
    for (int & state : states)
    {
      if (state > 10)
      {
        state = truecm(g, state);
      }
    }
    states.push_back(g.comp_count);
    trace.push_back(std::move(states));
    const int thistenth = static_cast<int>(static_cast<float>(g.maxlevels - level) / (g.maxlevels - 1.0) * 10.0 + 0.5);
    if (thistenth != lasttenth)
    {
      if (thistenth <= 9)
      {
        EXPECT_EQ(cmtostat(g), 0);
      }
      lasttenth = thistenth;
    }
  }
  EXPECT_EQ(cmtostat(g), 0);
  make_adjustments(g);
  trace.emplace_back(g.zpic, g.zpic + g.num_voxels);
  trace.emplace_back(g.status, g.status + g.num_voxels);
  Gfree_all(g, 0);
  return trace;
}

// Growth visits at each level only the voxels that may start a growth there
// (those newly close enough, and those refused before): the same voxels in
// the same order as a scan of the whole grid, hence the same result.
TEST(Genus0GrowthTests, CandidateListsGrowAsFullScans)
{
  std::mt19937 random(20261213);
  for (int trial = 0; trial < 48; ++trial)
  {
    const std::array<int, 3> dims = { { 10 + trial % 7, 12 + trial % 5, 9 + trial % 4 } };
    genus0test::BinaryVolume volume = genus0test::RandomVolume(random, dims, 0.35 + 0.1 * (trial % 4), false);
    // A solid core, so that the distance map holds many levels.
    for (int z = 2; z < dims[2] - 2; ++z)
      for (int y = 3; y < dims[1] - 3; ++y)
        for (int x = 2; x < dims[0] - 3; ++x)
          if ((x + y * z) % 11 != 0)
            genus0test::SetVoxel(volume, x, y, z);
    std::vector<unsigned short> labels(volume.inside.begin(), volume.inside.end());
    float ijk2ras[16] = { 1.0f, 0, 0, 0, 0, trial % 3 == 0 ? 0.45f : 1.0f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, 1.0f };
    genus0parameters g0;
    genus0init(&g0);
    g0.input = labels.data();
    g0.dims[0] = dims[0];
    g0.dims[1] = dims[1];
    g0.dims[2] = dims[2];
    g0.value = 1;
    g0.ijk2ras = ijk2ras;
    g0.cut_loops = trial % 2;
    g0.connectivity = trial % 4 < 2 ? 6 : 18;
    g0.connected_component = trial % 5 != 0;
    const auto scheduled = GrowAllLevels(g0, false);
    const auto scanned = GrowAllLevels(g0, true);
    ASSERT_GT(scheduled.size(), 4u) << "trial " << trial;
    ASSERT_EQ(scheduled.size(), scanned.size()) << "trial " << trial;
    for (std::size_t step = 0; step < scheduled.size(); ++step)
    {
      ASSERT_EQ(scheduled[step], scanned[step]) << "trial " << trial << ", step " << step;
    }
  }
}
} // namespace
