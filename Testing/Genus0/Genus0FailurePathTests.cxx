// A run that runs out of memory at any allocation must end with status 1, the
// tracker's report and its line, nothing left allocated, a record without
// pointers into released memory, and no trace in the next run.
#include "Genus0TestSupport.h"
#include "SyntheticLabelMaps.h"
#include "genus0.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace genus0core;

// A hollow ball (two surface components) beside a smaller torus (a second
// piece for the largest-piece step), so that every allocation of a run is made.
std::vector<unsigned short>
TwoPieces(int dims[3])
{
  auto image = fixtures::MakeImage({ { 26, 14, 13 } });
  fixtures::PaintBall(image, { { 7, 7, 6 } }, 5.5);
  fixtures::PaintBall(image, { { 7, 7, 6 } }, 2.0, 0);
  fixtures::PaintTorus(image, { { 19, 7, 6 } }, 3.5, 1.5);
  const auto size = image->GetBufferedRegion().GetSize();
  for (int a = 0; a < 3; ++a)
  {
    dims[a] = int(size[a]);
  }
  return std::vector<unsigned short>(image->GetBufferPointer(),
                                     image->GetBufferPointer() + image->GetBufferedRegion().GetNumberOfPixels());
}

struct Mode
{
  const char * name;
  int          connectivity;
  int          cut_loops;
  int          any_genus;
  int          return_surface;
  bool         callers_output;
};

// Everything a run hands back, for comparing two runs.
struct Outcome
{
  int                         status = -1;
  std::string                 out;
  std::vector<unsigned short> output;
  std::vector<float>          vertices;
  std::vector<int>            triangles;
  int                         vert_count = 0;
  int                         tri_count = 0;
};

class Genus0AllocationFailure : public testing::Test
{
protected:
  void
  TearDown() override
  {
    basic_calloc_failure_countdown = 0;
  }

  Outcome
  Run(const Mode & m, std::size_t failAt)
  {
    int                               dims[3];
    const std::vector<unsigned short> input = TwoPieces(dims);
    std::vector<unsigned short>       callers(input.size(), 7);
    const float ijk2ras[16] = { 0.8f, 0, 0, 1, 0, 1.1f, 0, 2, 0, 0, 1.7f, 3, 0, 0, 0, 1 };

    genus0parameters g0;
    genus0init(&g0);
    g0.input = const_cast<unsigned short *>(input.data());
    for (int a = 0; a < 3; ++a)
    {
      g0.dims[a] = dims[a];
    }
    g0.value = 1;
    g0.alt_value = 2;
    g0.connectivity = m.connectivity;
    g0.cut_loops = m.cut_loops;
    g0.any_genus = m.any_genus;
    g0.return_surface = m.return_surface;
    g0.ijk2ras = const_cast<float *>(ijk2ras);
    g0.verbose = 1;
    if (m.callers_output)
    {
      g0.output = callers.data();
    }

    Outcome o;
    basic_calloc_failure_countdown = failAt;
    testing::internal::CaptureStdout();
    o.status = genus0(&g0);
    o.out = testing::internal::GetCapturedStdout();
    remaining = basic_calloc_failure_countdown;
    basic_calloc_failure_countdown = 0;

    const Genus0Context & g = genus0_module_context();
    EXPECT_EQ(g.calloc_list, nullptr);
    EXPECT_EQ(g.persist, nullptr);
    EXPECT_EQ(g.calloced, 0);
    EXPECT_TRUE(!g.zpic && !g.que && !g.fzpic && !g.cm && !g.g_stride && !g.g_tmp && !g.g_tmp_row && !g.g_j &&
                !g.g_x && !g.g_recip && !g.g_square);
    if (o.status == 0)
    {
      if (g0.output)
      {
        o.output.assign(g0.output, g0.output + input.size());
      }
      if (g0.vertices)
      {
        o.vertices.assign(g0.vertices, g0.vertices + 3 * std::size_t(g0.vert_count));
        o.triangles.assign(g0.triangles, g0.triangles + 3 * std::size_t(g0.tri_count));
      }
    }
    else
    {
      EXPECT_EQ(g0.vertices, nullptr);
      EXPECT_EQ(g0.triangles, nullptr);
      EXPECT_EQ(g0.vert_count, 0);
      EXPECT_EQ(g0.tri_count, 0);
      EXPECT_EQ(g0.calloced_output, 0);
      // A caller's buffer stays the caller's; a core-allocated one is gone.
      EXPECT_EQ(g0.output, m.callers_output ? callers.data() : nullptr);
    }
    o.vert_count = g0.vert_count;
    o.tri_count = g0.tri_count;
    genus0destruct(&g0);
    return o;
  }

  std::size_t remaining = 0;
};

// The text of a failed run: the progress lines up to the failure, then the
// tracker's own report, once.
void
ExpectOneMemoryReport(const std::string & out, std::size_t failAt, const std::string & where)
{
  const std::string line = failAt == 1 ? "559" : failAt == 2 ? "563" : "115";
  const std::string report = "Memory error.\nLine: " + line + ".\n";
  ASSERT_GE(out.size(), report.size()) << where;
  EXPECT_EQ(out.substr(out.size() - report.size()), report) << where << "\n" << out;
  EXPECT_EQ(out.find("Line:"), out.size() - report.size() + std::strlen("Memory error.\n")) << where << "\n" << out;
}

TEST_F(Genus0AllocationFailure, EveryAllocationOfARunFailsCleanly)
{
  const Mode modes[] = {
    { "6, fill holes", 6, 0, 0, 1, false },
    { "18, cut loops, caller's output", 18, 1, 0, 1, true },
    { "6, cut loops, no surface returned", 6, 1, 0, 0, false },
    { "any genus", 18, 0, 1, 1, false },
  };
  for (const Mode & m : modes)
  {
    const std::size_t lots = std::size_t(1) << 40;
    const Outcome     reference = Run(m, lots);
    ASSERT_EQ(reference.status, 0) << m.name << "\n" << reference.out;
    const std::size_t allocations = lots - remaining;
    ASSERT_GT(allocations, 10u) << m.name;

    for (std::size_t failAt = 1; failAt <= allocations; ++failAt)
    {
      const std::string where = std::string(m.name) + ", allocation " + std::to_string(failAt);
      const Outcome     failed = Run(m, failAt);
      EXPECT_EQ(failed.status, 1) << where;
      ExpectOneMemoryReport(failed.out, failAt, where);

      // Nothing of the failed run shows in the next one.
      const Outcome again = Run(m, 0);
      ASSERT_EQ(again.status, 0) << where;
      EXPECT_EQ(again.out, reference.out) << where;
      EXPECT_TRUE(again.output == reference.output) << where;
      EXPECT_TRUE(again.vertices == reference.vertices) << where;
      EXPECT_TRUE(again.triangles == reference.triangles) << where;
      EXPECT_EQ(again.vert_count, reference.vert_count) << where;
      EXPECT_EQ(again.tri_count, reference.tri_count) << where;
      if (HasFailure())
      {
        return;
      }
    }
  }
}

// The list of live blocks grows when full; either of its two new arrays may
// be refused.
TEST_F(Genus0AllocationFailure, GrowingTheTrackerListFailsCleanly)
{
  for (const auto & c : { std::make_pair(1, "93"), std::make_pair(2, "104") })
  {
    genus0test::TrackedContext t;
    Genus0Context &            g = t.g;
    const int                  capacity = g.max_calloced;
    for (int i = 0; i < capacity; ++i)
    {
      ASSERT_NE(Gcalloc(g, 4, 4, i % 2), nullptr);
    }
    basic_calloc_failure_countdown = c.first;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Gcalloc(g, 4, 4, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Memory error.\nLine: ") + c.second + ".\n");
    basic_calloc_failure_countdown = 0;
    EXPECT_EQ(g.calloc_list, nullptr);
    EXPECT_EQ(g.persist, nullptr);
    EXPECT_EQ(g.calloced, 0);
    EXPECT_EQ(g.max_calloced, capacity);
  }
}

} // namespace
