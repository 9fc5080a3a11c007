// A slow, obvious reference for the region growing: every level scans the
// whole grid, thresholds and progress come straight from their formulas, the
// local topology tests flood the 3x3x3 block cell by cell, and components are
// kept in a plain union-find. Nothing of the core's growth is used; only the
// core's set-up (crop, padding, distance map, level count) gives the starting
// state. The core must make the same adjustments and print the same progress.
#include "Genus0TestSupport.h"
#include "SyntheticLabelMaps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace genus0core;

// Block cells are x + 3y + 9z with x, y, z in 0..2; cell 13 is the centre.
std::array<int, 3>
CellCoordinates(int cell)
{
  return { { cell % 3, cell / 3 % 3, cell / 9 } };
}

int
DifferingAxes(int a, int b)
{
  const auto ca = CellCoordinates(a), cb = CellCoordinates(b);
  int        differing = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    if (std::abs(ca[axis] - cb[axis]) > 1)
      return 4;
    differing += ca[axis] != cb[axis];
  }
  return differing;
}

// The starting state of a growth, as set-up leaves it.
struct GrowthInput
{
  int                        h = 0, v = 0, d = 0;
  std::vector<unsigned char> zpic;
  std::vector<int>           status;
  std::vector<float>         fzpic;
  float                      fzpicmax = 0.0f;
  int                        maxlevels = 0;
  int                        cutLoops = 0;
  int                        connectivity = 6; // the object's
  std::array<int, 3>         shift{};          // padded index + shift = input index
  std::array<int, 3>         pad{};
};

struct GrowthResult
{
  std::vector<unsigned char> adjusted; // on the padded grid
  std::vector<std::string>   progress; // the progress and adjustment lines a verbose run prints
};

class ReferenceGrowth
{
public:
  explicit ReferenceGrowth(const GrowthInput & in)
    : m_In(in)
    , m_State(in.status)
    , m_Six((in.cutLoops ? in.connectivity : (in.connectivity == 6 ? 18 : 6)) == 6)
  {
    for (int cell = 0; cell < 27; ++cell)
    {
      const auto c = CellCoordinates(cell);
      m_Offset[cell] = (c[0] - 1) + in.h * ((c[1] - 1) + in.v * (c[2] - 1));
    }
    // Face neighbours in the order -x, +x, -y, +y, -z, +z; the 18 in
    // increasing cell order.
    const std::vector<int> faces{ 12, 14, 10, 16, 4, 22 };
    std::vector<int>       eighteen;
    for (int cell = 0; cell < 27; ++cell)
    {
      if (cell != 13 && DifferingAxes(cell, 13) <= 2)
        eighteen.push_back(cell);
    }
    m_Neighbours = m_Six ? faces : eighteen;
  }

  GrowthResult
  Run()
  {
    GrowthResult result;
    int          lasttenth = 0;
    for (int level = m_In.maxlevels; level >= 1; --level)
    {
      GrowLevel(level);
      const int thistenth = static_cast<int>(
        static_cast<double>(static_cast<float>(m_In.maxlevels - level)) / (m_In.maxlevels - 1.0) * 10.0 + 0.5);
      if (thistenth != lasttenth)
      {
        result.progress.push_back("Done with " + std::to_string(10 * thistenth) + " percent.");
        lasttenth = thistenth;
      }
    }
    result.adjusted.assign(m_State.size(), 0);
    int count = 0;
    for (std::size_t i = 0; i < m_State.size(); ++i)
    {
      if (m_In.zpic[i] == m_In.cutLoops && m_State[i] <= 10 && m_State[i] != 4)
      {
        result.adjusted[i] = 1;
        ++count;
      }
    }
    result.progress.push_back("Made " + std::to_string(count) + " adjustments.");
    return result;
  }

private:
  int
  Root(int id)
  {
    while (m_Parent[id] != id)
      id = m_Parent[id];
    return id;
  }

  bool
  Grown(int voxel) const
  {
    return m_State[voxel] > 10;
  }

  void
  GrowLevel(int level)
  {
    const float flevel = static_cast<float>((level - 1.0) / (m_In.maxlevels - 1.0) * m_In.fzpicmax);
    for (std::size_t seed = 0; seed < m_State.size(); ++seed)
    {
      if (!(m_In.fzpic[seed] >= flevel && m_State[seed] == 0))
        continue;
      std::vector<int> queue{ static_cast<int>(seed) };
      m_State[seed] = 2;
      for (std::size_t next = 0; next < queue.size(); ++next)
      {
        const int q = queue[next];
        int       nc = 0;
        if (!Accept(q, nc))
        {
          m_State[q] = 0;
          continue;
        }
        if (nc != 0)
        {
          m_State[q] = nc;
          for (int cell : m_Neighbours)
          {
            const int n = q + m_Offset[cell];
            if (Grown(n) && Root(m_State[n]) != nc)
            {
              m_Parent[Root(m_State[n])] = nc;
              m_State[n] = nc;
            }
          }
        }
        else
        {
          m_Parent.push_back(static_cast<int>(m_Parent.size()));
          m_State[q] = static_cast<int>(m_Parent.size()) - 1;
        }
        for (int cell : m_Neighbours)
        {
          const int n = q + m_Offset[cell];
          if (m_In.fzpic[n] >= flevel && m_State[n] == 0)
          {
            queue.push_back(n);
            m_State[n] = 2;
          }
        }
      }
    }
  }

  // Whether a cell of the block around q may carry a group: with face
  // connectivity an edge cell only when a face cell between it and the
  // centre is grown.
  bool
  Passable(int q, int cell) const
  {
    if (!m_Six || DifferingAxes(cell, 13) != 2)
      return true;
    const auto c = CellCoordinates(cell);
    for (int axis = 0; axis < 3; ++axis)
    {
      if (c[axis] == 1)
        continue;
      auto face = c;
      face[axis] = 1;
      if (Grown(q + m_Offset[face[0] + 3 * face[1] + 9 * face[2]]))
        return true;
    }
    return false;
  }

  bool
  Accept(int q, int & nc)
  {
    std::array<int, 27> group{};
    std::vector<int>    roots;
    for (int start : m_Neighbours)
    {
      if (!Grown(q + m_Offset[start]) || group[start] != 0)
        continue;
      const int g = static_cast<int>(roots.size()) + 1;
      group[start] = g;
      std::vector<int> flood{ start };
      for (std::size_t k = 0; k < flood.size(); ++k)
      {
        for (int e = 0; e < 27; ++e)
        {
          const bool adjacent = m_Six ? DifferingAxes(flood[k], e) == 1 : DifferingAxes(flood[k], e) <= 2;
          if (e != 13 && e != flood[k] && adjacent && group[e] == 0 && Grown(q + m_Offset[e]) && Passable(q, e))
          {
            group[e] = g;
            flood.push_back(e);
          }
        }
      }
      const int root = Root(m_State[q + m_Offset[start]]);
      for (int earlier : roots)
      {
        if (earlier == root)
        {
          nc = roots.front();
          return false;
        }
      }
      roots.push_back(root);
    }
    nc = roots.empty() ? 0 : roots.front();
    return true;
  }

  const GrowthInput & m_In;
  std::vector<int>    m_State;
  const bool          m_Six;
  std::array<int, 27> m_Offset{};
  std::vector<int>    m_Neighbours;
  // Ids 0..10 are states, not components; ids from 11 are their own parents
  // until merged.
  std::vector<int> m_Parent = std::vector<int>(11, 0);
};

// The state set-up leaves for the growth of this record.
GrowthInput
SetUpState(genus0parameters g0)
{
  GrowthInput   in;
  Genus0Context g;
  g0.verbose = 0;
  EXPECT_EQ(set_up(g, &g0), 0);
  in.h = g.img_horiz;
  in.v = g.img_vert;
  in.d = g.img_depth;
  in.zpic.assign(g.zpic, g.zpic + g.num_voxels);
  in.status.assign(g.status, g.status + g.num_voxels);
  in.fzpic.assign(g.fzpic, g.fzpic + g.num_voxels);
  in.fzpicmax = g.fzpicmax;
  in.maxlevels = g.maxlevels;
  in.cutLoops = g.cut_loops;
  in.connectivity = g.connectivity;
  for (int a = 0; a < 3; ++a)
  {
    in.pad[a] = g0.pad[a];
    in.shift[a] = g.autocrop[a][0] - g0.pad[a];
  }
  Gfree_all(g, 0);
  return in;
}

struct CoreRun
{
  std::vector<unsigned short> output;
  std::vector<std::string>    progress;
};

// A whole run of the core through its entry point, verbose, with the
// adjusted voxels marked by label 2 and the contour marks equal to what the
// marked voxels hold after the adjustment (object voxels keep their label,
// background voxels are marked only where they were adjusted).
CoreRun
RunCore(genus0parameters g0)
{
  g0.verbose = 1;
  g0.alt_value = 2;
  g0.contour_value = g0.value;
  g0.alt_contour_value = 2;
  testing::internal::CaptureStdout();
  const int status = genus0(&g0);
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0) << printed;
  CoreRun run;
  if (status == 0)
  {
    run.output.assign(g0.output, g0.output + static_cast<std::size_t>(g0.dims[0]) * g0.dims[1] * g0.dims[2]);
  }
  std::size_t begin = 0;
  while (begin < printed.size())
  {
    std::size_t end = printed.find('\n', begin);
    if (end == std::string::npos)
      end = printed.size();
    const std::string line = printed.substr(begin, end - begin);
    if (line.rfind("Done with ", 0) == 0 || line.rfind("Made ", 0) == 0)
      run.progress.push_back(line);
    begin = end + 1;
  }
  genus0destruct(&g0);
  return run;
}

// The input with the reference's adjusted voxels inside the object's padded
// box set to 2, as the core writes its label map.
std::vector<unsigned short>
ExpectedOutput(const genus0parameters & g0, const GrowthInput & in, const GrowthResult & result)
{
  std::vector<unsigned short> expected(g0.input,
                                       g0.input + static_cast<std::size_t>(g0.dims[0]) * g0.dims[1] * g0.dims[2]);
  for (int z = in.pad[2]; z < in.d - in.pad[2]; ++z)
    for (int y = in.pad[1]; y < in.v - in.pad[1]; ++y)
      for (int x = in.pad[0]; x < in.h - in.pad[0]; ++x)
        if (result.adjusted[x + in.h * (y + in.v * static_cast<std::size_t>(z))])
        {
          const std::size_t X = x + in.shift[0], Y = y + in.shift[1], Z = z + in.shift[2];
          expected[X + g0.dims[0] * (Y + g0.dims[1] * Z)] = 2;
        }
  return expected;
}

struct Shape
{
  std::string                 name;
  std::array<int, 3>          dims;
  std::vector<unsigned short> labels;
};

std::vector<Shape>
Shapes()
{
  std::vector<Shape> shapes;
  auto               add = [&](const std::string & name, const fixtures::LabelImage * image)
  {
    const auto   size = image->GetLargestPossibleRegion().GetSize();
    const auto * p = image->GetBufferPointer();
    shapes.push_back({ name,
                       { { static_cast<int>(size[0]), static_cast<int>(size[1]), static_cast<int>(size[2]) } },
                       std::vector<unsigned short>(p, p + image->GetBufferedRegion().GetNumberOfPixels()) });
  };
  add("torus", fixtures::SolidTorus(24));
  add("hollow ball", fixtures::HollowBall(20));
  add("gyrified", fixtures::Gyrified(40, 5));
  add("two balls", fixtures::TwoBalls(18));
  std::mt19937 random(1107);
  for (int trial = 0; trial < 12; ++trial)
  {
    const std::array<int, 3>       dims = { { 9 + trial % 5, 11 + trial % 3, 8 + trial % 4 } };
    const genus0test::BinaryVolume volume = genus0test::RandomVolume(random, dims, 0.4 + 0.05 * (trial % 5), false);
    shapes.push_back({ "random " + std::to_string(trial),
                       dims,
                       std::vector<unsigned short>(volume.inside.begin(), volume.inside.end()) });
  }
  return shapes;
}

// Every shape in the four growth modes, with voxel sizes that differ per axis
// so that the level thresholds decide which voxels grow first.
TEST(Genus0GrowthReference, CoreAdjustsTheSameVoxelsAndPrintsTheSameProgress)
{
  const float voxelSizes[2][3] = { { 1.0f, 0.7f, 1.6f }, { 0.45f, 1.0f, 1.3f } };
  int         modes = 0;
  int         fiveLevels = 0;
  for (Shape & shape : Shapes())
  {
    for (int mode = 0; mode < 4; ++mode)
    {
      const float *    size = voxelSizes[(mode + shape.name.size()) % 2];
      float            ijk2ras[16] = { size[0], 0, 0, 0, 0, size[1], 0, 0, 0, 0, size[2], 0, 0, 0, 0, 1.0f };
      genus0parameters g0;
      genus0init(&g0);
      g0.input = shape.labels.data();
      g0.dims[0] = shape.dims[0];
      g0.dims[1] = shape.dims[1];
      g0.dims[2] = shape.dims[2];
      g0.value = 1;
      g0.ijk2ras = ijk2ras;
      g0.cut_loops = mode % 2;
      g0.connectivity = mode < 2 ? 6 : 18;
      g0.return_surface = 0;
      // Every object voxel stays object (no piece is dropped), so a contour
      // mark never lands on an adjusted voxel of another label.
      g0.connected_component = 0;
      const std::string what = shape.name + ", cut_loops " + std::to_string(g0.cut_loops) + ", connectivity " +
                               std::to_string(g0.connectivity);

      const GrowthInput  in = SetUpState(g0);
      const GrowthResult reference = ReferenceGrowth(in).Run();
      const CoreRun      core = RunCore(g0);
      ASSERT_FALSE(core.output.empty()) << what;
      EXPECT_EQ(core.progress, reference.progress) << what;
      if (in.maxlevels == 5)
      {
        // The worked schedule of five levels.
        ++fiveLevels;
        const std::vector<std::string> worked{
          "Done with 30 percent.", "Done with 50 percent.", "Done with 80 percent.", "Done with 100 percent."
        };
        EXPECT_EQ(std::vector<std::string>(core.progress.begin(), core.progress.end() - 1), worked) << what;
      }
      const std::vector<unsigned short> expected = ExpectedOutput(g0, in, reference);
      std::size_t                       differing = 0;
      for (std::size_t i = 0; i < expected.size(); ++i)
        differing += expected[i] != core.output[i];
      EXPECT_EQ(differing, 0u) << what << ": voxels adjusted differently";
      ++modes;
    }
  }
  EXPECT_EQ(modes, 64);
  EXPECT_GT(fiveLevels, 0);
}

// The worked schedules: five levels report at 30, 50, 80 and 100 percent,
// two levels once at 100.
TEST(Genus0GrowthReference, ProgressFollowsTheLevelSchedule)
{
  for (const auto & [levels, lines] : std::vector<std::pair<int, std::vector<std::string>>>{
         { 5, { "Done with 30 percent.", "Done with 50 percent.", "Done with 80 percent.", "Done with 100 percent." } },
         { 2, { "Done with 100 percent." } } })
  {
    GrowthInput in;
    in.h = in.v = in.d = 3;
    in.zpic.assign(27, 1);
    in.status.assign(27, 4);
    in.fzpic.assign(27, 0.0f);
    in.maxlevels = levels;
    in.cutLoops = 1;
    std::vector<std::string> expected = lines;
    expected.push_back("Made 0 adjustments.");
    EXPECT_EQ(ReferenceGrowth(in).Run().progress, expected) << levels << " levels";
  }
}
} // namespace
