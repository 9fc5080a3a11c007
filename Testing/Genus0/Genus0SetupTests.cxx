// Set-up of the genus-zero core: record normalisation, crop and padding,
// largest piece, neighbour tables, the exact distance transform, the
// allocation tracker, the failure reports and the order of a run.
#include "Genus0TestStubs.h"
#include "genus0.h"
#include "genus0_context.h"

#include "itkImage.h"
#include "itkSignedMaurerDistanceMapImageFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace genus0core;

namespace
{

// A dense label grid stored with x varying fastest, then y, then z; every voxel starts at 0, which
// means background unless the record's value is 0.
struct Volume
{
  // Extents along x, y and z; at() uses nx and ny as the strides, and nz only sizes the buffer.
  int                         nx, ny, nz;
  std::vector<unsigned short> data;
  Volume(int x, int y, int z)
    : nx(x)
    , ny(y)
    , nz(z)
    , data(static_cast<std::size_t>(x) * y * z, 0)
  {}
  // Index is x + nx*(y + ny*z), with the multiply by nx done in size_t; for a 9x8x7 grid, voxel
  // (4, 3, 5) lands at 4 + 9*(3 + 8*5) = 391.
  unsigned short & at(int x, int y, int z) { return data[x + static_cast<std::size_t>(nx) * (y + ny * z)]; }
};

// Returns a record that points straight at the volume's buffer, so the Volume must outlive every
// use of the record; only input, dims and the label value differ from the genus0init defaults.
genus0parameters
MakeRecord(Volume & v, unsigned short value = 1)
{
  genus0parameters g0;
  genus0init(&g0);
  g0.input = v.data.data();
  g0.dims[0] = v.nx;
  g0.dims[1] = v.ny;
  g0.dims[2] = v.nz;
  g0.value = value;
  return g0;
}

// The object of the working grid as the set of input coordinates it covers.
std::vector<std::vector<int>>
ObjectInInputCoordinates(const Genus0Context & g, const genus0parameters & g0)
{
  std::vector<std::vector<int>> pts;
  // Scans in index order, z slowest, so callers can compare against a list written in that order
  // without sorting. Each grid point maps back by subtracting the pad and adding the crop's lower
  // corner: with pad 2 and crop starting at (4, 3, 5), grid point (2, 2, 2) gives input voxel (4,
  // 3, 5).
  for (int z = 0; z < g.img_depth; ++z)
    for (int y = 0; y < g.img_vert; ++y)
      for (int x = 0; x < g.img_horiz; ++x)
        if (g.zpic[x + static_cast<std::size_t>(g.img_horiz) * (y + g.img_vert * z)])
          pts.push_back({ x + g.autocrop[0][0] - g0.pad[0], y + g.autocrop[1][0] - g0.pad[1],
                          z + g.autocrop[2][0] - g0.pad[2] });
  return pts;
}

int
LiveBlocks(const Genus0Context & g)
{
  // Returns -1 when no tracker list exists, so a released tracker is not mistaken for one that
  // holds zero blocks.
  return g.calloc_list ? g.calloced : -1;
}

// Builds the allocation list and its keep flags at the current capacity, as a run's set-up would.
// Tests that call Gcalloc, Gfree or dist_squared directly need this first.
void
StartTracker(Genus0Context & g)
{
  g.calloced = 0;
  g.calloc_list = static_cast<void **>(basic_calloc(g.max_calloced, sizeof(void *)));
  g.persist = static_cast<int *>(basic_calloc(g.max_calloced, sizeof(int)));
  // Clearing reported lets the next failure report print; only the first report of a run prints.
  g.reported = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Record

TEST(Genus0Record, InitSetsEveryDefault)
{
  genus0parameters g0;
  // Filling the record with a non-zero byte pattern makes each expectation below prove that
  // genus0init writes that field, not that the memory happened to be zero.
  std::memset(&g0, 0x5a, sizeof(g0));
  genus0init(&g0);
  EXPECT_EQ(g0.input, nullptr);
  EXPECT_EQ(g0.return_adjusted_label_map, 1);
  EXPECT_EQ(g0.return_surface, 1);
  // The OR is zero only when all three extents are zero.
  EXPECT_EQ(g0.dims[0] | g0.dims[1] | g0.dims[2], 0);
  EXPECT_EQ(g0.value, 0);
  EXPECT_EQ(g0.alt_value, 0);
  EXPECT_EQ(g0.contour_value, 0xFFFF);
  EXPECT_EQ(g0.alt_contour_value, 0xFFFF);
  EXPECT_EQ(g0.cut_loops, 0);
  EXPECT_EQ(g0.pad[0], 2);
  EXPECT_EQ(g0.pad[1], 2);
  EXPECT_EQ(g0.pad[2], 2);
  EXPECT_EQ(g0.connectivity, 6);
  EXPECT_EQ(g0.any_genus, 0);
  EXPECT_EQ(g0.biggest_component, 1);
  EXPECT_EQ(g0.connected_component, 1);
  EXPECT_EQ(g0.ijk2ras, nullptr);
  EXPECT_EQ(g0.extraijkscale[0], 1.0f);
  EXPECT_EQ(g0.extraijkscale[1], 1.0f);
  EXPECT_EQ(g0.extraijkscale[2], 1.0f);
  EXPECT_EQ(g0.verbose, 0);
  EXPECT_EQ(g0.output, nullptr);
  EXPECT_EQ(g0.vert_count, 0);
  EXPECT_EQ(g0.vertices, nullptr);
  EXPECT_EQ(g0.tri_count, 0);
  EXPECT_EQ(g0.triangles, nullptr);
  EXPECT_EQ(g0.calloced_output, 0);
}

TEST(Genus0Record, FieldsAreInTheDocumentedOrder)
{
  // offsetof needs a standard-layout type. Strictly rising offsets in this list mean the fields
  // are declared in exactly this order.
  const std::size_t order[] = {
    offsetof(genus0parameters, input),           offsetof(genus0parameters, return_adjusted_label_map),
    offsetof(genus0parameters, return_surface),  offsetof(genus0parameters, dims),
    offsetof(genus0parameters, value),           offsetof(genus0parameters, alt_value),
    offsetof(genus0parameters, contour_value),   offsetof(genus0parameters, alt_contour_value),
    offsetof(genus0parameters, cut_loops),       offsetof(genus0parameters, pad),
    offsetof(genus0parameters, connectivity),    offsetof(genus0parameters, any_genus),
    offsetof(genus0parameters, biggest_component), offsetof(genus0parameters, connected_component),
    offsetof(genus0parameters, ijk2ras),         offsetof(genus0parameters, extraijkscale),
    offsetof(genus0parameters, verbose),         offsetof(genus0parameters, output),
    offsetof(genus0parameters, vert_count),      offsetof(genus0parameters, vertices),
    offsetof(genus0parameters, tri_count),       offsetof(genus0parameters, triangles),
    offsetof(genus0parameters, calloced_output),
  };
  // Starts at 1 so each field is compared with the one before it.
  for (std::size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
  {
    EXPECT_LT(order[i - 1], order[i]) << "field " << i;
  }
}

// ---------------------------------------------------------------------------
// Allocation tracker

TEST(Genus0Tracker, KeepFlagsDecideWhatSurvivesGfreeAll)
{
  Genus0Context g;
  StartTracker(g);
  // The last argument is the keep flag; kept is the only block marked to survive a release that
  // honours the flags.
  int * a = static_cast<int *>(Gcalloc(g, 10, sizeof(int), 0));
  int * kept = static_cast<int *>(Gcalloc(g, 10, sizeof(int), 1));
  int * b = static_cast<int *>(Gcalloc(g, 10, sizeof(int), 0));
  ASSERT_TRUE(a && kept && b);
  for (int i = 0; i < 10; ++i)
  {
    // Tracked blocks come back zero-filled, like calloc.
    EXPECT_EQ(kept[i], 0) << "blocks are zero-filled";
  }
  EXPECT_EQ(g.calloced, 3);
  // With 1, the tracker list and unkept blocks go, but kept stays allocated and becomes the
  // caller's to free with basic_free.
  Gfree_all(g, 1);
  EXPECT_EQ(g.calloc_list, nullptr);
  EXPECT_EQ(g.persist, nullptr);
  EXPECT_EQ(g.calloced, 0);
  kept[9] = 7; // still owned by the caller
  EXPECT_EQ(kept[9], 7);
  basic_free(kept);
}

TEST(Genus0Tracker, GfreeKeepsAllocationOrderAndIgnoresForeignPointers)
{
  Genus0Context g;
  StartTracker(g);
  void * p[4];
  for (int i = 0; i < 4; ++i)
  {
    // i % 2 marks p[1] and p[3] as kept and p[0] and p[2] as not.
    p[i] = Gcalloc(g, 1, 8, i % 2);
  }
  int    local = 0;
  void * foreign = std::malloc(8);
  // A stack address, a block from plain malloc and null are none of them in the list, so Gfree
  // must leave the count at 4 and free none of them; the test frees foreign itself.
  Gfree(g, &local);
  Gfree(g, foreign);
  Gfree(g, nullptr);
  EXPECT_EQ(g.calloced, 4);
  std::free(foreign);

  // Removing the second entry shifts the later ones down in order, and their keep flags move with
  // them: flags 0,1,0,1 become 0,0,1 after p[1] leaves.
  Gfree(g, p[1]);
  ASSERT_EQ(g.calloced, 3);
  EXPECT_EQ(g.calloc_list[0], p[0]);
  EXPECT_EQ(g.calloc_list[1], p[2]);
  EXPECT_EQ(g.calloc_list[2], p[3]);
  EXPECT_EQ(g.persist[0], 0);
  EXPECT_EQ(g.persist[1], 0);
  EXPECT_EQ(g.persist[2], 1);
  // A pointer already removed is now foreign, so a second Gfree is ignored rather than freeing it
  // twice.
  Gfree(g, p[1]); // no longer tracked: nothing happens
  EXPECT_EQ(g.calloced, 3);
  Gfree_all(g, 0);
  EXPECT_EQ(g.calloced, 0);
}

TEST(Genus0Tracker, ListGrowsByDoublingAndKeepsItsCapacity)
{
  Genus0Context g;
  // A fresh context starts with room for 32 tracked blocks.
  ASSERT_EQ(g.max_calloced, 32);
  StartTracker(g);
  std::vector<void *> blocks;
  // The 33rd allocation exceeds 32 entries and doubles the capacity to 64; the 65th doubles it
  // again to 128. Block 20 is the only kept one.
  for (int i = 0; i < 33; ++i)
  {
    blocks.push_back(Gcalloc(g, 4, 4, i == 20));
  }
  EXPECT_EQ(g.max_calloced, 64);
  for (int i = 33; i < 65; ++i)
  {
    blocks.push_back(Gcalloc(g, 4, 4, 0));
  }
  EXPECT_EQ(g.max_calloced, 128);
  EXPECT_EQ(g.calloced, 65);
  // After two growths every pointer and keep flag must still sit at its original position.
  for (int i = 0; i < 65; ++i)
  {
    ASSERT_EQ(g.calloc_list[i], blocks[i]) << i;
    ASSERT_EQ(g.persist[i], i == 20 ? 1 : 0) << i;
  }
  Gfree_all(g, 1);
  // Releasing the list keeps the grown capacity in the context, and set_up below builds its list
  // at 128 rather than going back to 32.
  EXPECT_EQ(g.max_calloced, 128);
  // Block 20 was kept through Gfree_all(g, 1), so the test must free it.
  basic_free(blocks[20]);

  // The next run's list is created with the grown capacity.
  Volume v(3, 3, 3);
  v.at(1, 1, 1) = 1;
  genus0parameters g0 = MakeRecord(v);
  ASSERT_EQ(set_up(g, &g0), 0);
  EXPECT_EQ(g.max_calloced, 128);
  Gfree_all(g, 0);
}

TEST(Genus0Tracker, EmptyBlocksAreTrackedAndOversizedOnesRefused)
{
  Genus0Context g;
  StartTracker(g);
  // A request for zero elements still gives a non-null block that counts as tracked.
  void * empty = Gcalloc(g, 0, sizeof(int), 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(g.calloced, 1);

  // A working pointer is placed in zpic so the test can check that the failure report clears it.
  g.zpic = static_cast<unsigned char *>(Gcalloc(g, 8, 1, 0));
  testing::internal::CaptureStdout();
  // SIZE_MAX/2 elements of 4 bytes is more than size_t can express. Gcalloc returns null and
  // prints the memory report, which is the message followed by "Line: 115.".
  void * huge = Gcalloc(g, SIZE_MAX / 2, 4, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory error.\nLine: 115.\n");
  EXPECT_EQ(huge, nullptr);
  // The report released everything, the kept block included, and no
  // working pointer is left dangling.
  EXPECT_EQ(g.calloc_list, nullptr);
  EXPECT_EQ(g.calloced, 0);
  EXPECT_EQ(g.zpic, nullptr);
}

TEST(Genus0Tracker, GfreeAllForgetsTheWorkingBlocks)
{
  Genus0Context g;
  // Two adjacent voxels form one piece, so set_up gets as far as building every working block.
  Volume        v(6, 5, 4);
  v.at(2, 2, 2) = 1;
  v.at(3, 2, 2) = 1;
  genus0parameters g0 = MakeRecord(v);
  ASSERT_EQ(set_up(g, &g0), 0);
  // These are the five working blocks of a full set-up.
  EXPECT_TRUE(g.zpic && g.status && g.que && g.fzpic && g.cm);
  Gfree_all(g, 0);
  EXPECT_EQ(g.zpic, nullptr);
  EXPECT_EQ(g.status, nullptr);
  EXPECT_EQ(g.que, nullptr);
  EXPECT_EQ(g.fzpic, nullptr);
  EXPECT_EQ(g.cm, nullptr);
}

TEST(Genus0Reports, OnlyTheFirstReportOfARunPrints)
{
  Genus0Context g;
  StartTracker(g);
  testing::internal::CaptureStdout();
  // The second report is silent because the first one marked the run as reported. The first report
  // also released the tracker list.
  error_msg(g, "Memory error.\n", 115);
  error_msg(g, "Connected component error.\n", 632);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory error.\nLine: 115.\n");
  EXPECT_EQ(g.calloc_list, nullptr);
}

TEST(Genus0Reports, MessagesArePrintedAsPlainText)
{
  testing::internal::CaptureStdout();
  // The text is written out exactly as given, so %s, %d and %n are never read as format
  // directives.
  print_msg("100% done %s %d %n\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% done %s %d %n\n");
}

// ---------------------------------------------------------------------------
// Failure reports of a run, through the public entry point

TEST(Genus0Reports, FailedRunsReportTheirFixedLine)
{
  // Two face-adjacent voxels: a valid object for every case, so each failure below comes only from
  // the one field that case spoils.
  Volume v(6, 6, 6);
  v.at(2, 3, 3) = 1;
  v.at(3, 3, 3) = 1;

  // Matrices are row-major 4x4, and voxel axis k is the column (m[k], m[4+k], m[8+k]). In
  // zero_column, column 1 is all zeros; in nan_scale, column 1 holds a NaN; in inf_scale, column 0
  // is infinite; in tiny_x, column 0 has length 1e-30.
  float zero_column[16] = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  float nan_scale[16] = { 1, 0, 0, 0, 0, NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  float inf_scale[16] = { INFINITY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  float tiny_x[16] = { 1e-30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

  const std::string memory715 = "Memory error.\nLine: 715.\n";
  const std::string dims555 = "Bad input volume dimensions.\nLine: 555.\n";
  struct Case
  {
    const char *                           name;
    std::function<void(genus0parameters &)> spoil;
    std::string                            expected;
  };
  // Large pads: the crop spans x 2..3, y 3 and z 3, so pads of 1000 give 2002 x 2001 x 2001, about
  // 8.0e9 voxels, beyond INT_MAX (about 2.1e9). A pad of INT_MAX overflows 2*pad on its own. For
  // tiny voxels, the level count is the distance divided by 1e-30, far past INT_MAX.
  const std::vector<Case> cases = {
    { "no input", [](genus0parameters & r) { r.input = nullptr; }, "No input volume.\nLine: 552.\n" },
    { "zero dimension", [](genus0parameters & r) { r.dims[1] = 0; }, dims555 },
    { "no match", [](genus0parameters & r) { r.value = 9; },
      "No data in volume matches specified value.\nLine: 596.\n" },
    // Padded grids too large for the core's int indices.
    { "large pads", [](genus0parameters & r) { r.pad[0] = r.pad[1] = r.pad[2] = 1000; }, dims555 },
    { "huge pad", [](genus0parameters & r) { r.pad[0] = INT_MAX; }, dims555 },
    { "zero column", [&](genus0parameters & r) { r.ijk2ras = zero_column; }, memory715 },
    { "NaN column", [&](genus0parameters & r) { r.ijk2ras = nan_scale; }, memory715 },
    { "infinite column", [&](genus0parameters & r) { r.ijk2ras = inf_scale; }, memory715 },
    // More levels than an int holds.
    { "tiny voxel", [&](genus0parameters & r) { r.ijk2ras = tiny_x; }, memory715 },
  };
  for (const Case & c : cases)
  {
    // Each case starts from a fresh valid record and spoils exactly one thing.
    genus0parameters g0 = MakeRecord(v);
    c.spoil(g0);
    const std::string expected = c.expected;
    const char *      name = c.name;
    // Clearing the stub log first lets the empty check prove that the run stopped before any
    // main-process step.
    genus0_stubs().calls.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(genus0(&g0), 1) << name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << name;
    EXPECT_TRUE(genus0_stubs().calls.empty()) << name;
    // Each failure must leave the module's tracker released and the record with no surface arrays
    // and zero counts.
    EXPECT_EQ(genus0_module_context().calloc_list, nullptr) << name;
    EXPECT_EQ(g0.vertices, nullptr);
    EXPECT_EQ(g0.triangles, nullptr);
    EXPECT_EQ(g0.vert_count, 0);
    EXPECT_EQ(g0.tri_count, 0);
  }
}

TEST(Genus0Reports, FailureAfterTheSurfaceLeavesNoArraysAndNoCounts)
{
  // A lone voxel gives a valid run, so any failure here comes from the stubbed step chosen by
  // fail_step.
  Volume v(5, 5, 5);
  v.at(2, 2, 2) = 1;
  for (int step = 1; step <= 2; ++step)
  {
    genus0parameters g0 = MakeRecord(v);
    // Resetting the stub control stops a fail_step or triangle count set by an earlier test from
    // leaking into this one.
    genus0_stubs() = Genus0StubControl();
    genus0_stubs().fail_step = step;
    testing::internal::CaptureStdout();
    EXPECT_EQ(genus0(&g0), 1);
    // Each stubbed failure prints the same report as the oversized Gcalloc above. Afterwards the
    // record holds no arrays, counts or output, and the module holds no blocks.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory error.\nLine: 115.\n") << step;
    EXPECT_EQ(g0.vertices, nullptr);
    EXPECT_EQ(g0.triangles, nullptr);
    EXPECT_EQ(g0.vert_count, 0);
    EXPECT_EQ(g0.tri_count, 0);
    EXPECT_EQ(g0.output, nullptr);
    EXPECT_EQ(g0.calloced_output, 0);
    EXPECT_EQ(genus0_module_context().zpic, nullptr);
    EXPECT_EQ(genus0_module_context().calloc_list, nullptr);
  }
  // Restores the default stubs for later tests.
  genus0_stubs() = Genus0StubControl();
}

// ---------------------------------------------------------------------------
// Order of a run

TEST(Genus0RunOrder, StepsAndProgressLinesComeInOrder)
{
  Volume v(7, 7, 7);
  // A single voxel crops to one point and pads by 2, hence the 5x5x5 grid in the GetSurf entry.
  // With unit voxels, the set-up test below gives 5 levels for this shape.
  v.at(3, 4, 2) = 1;
  genus0parameters g0 = MakeRecord(v);
  g0.verbose = 1;
  genus0_stubs() = Genus0StubControl();
  testing::internal::CaptureStdout();
  ASSERT_EQ(genus0(&g0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Setting up...\nStarting main process...\nDone with 30 percent.\nDone with 50 percent.\n"
            "Done with 80 percent.\nDone with 100 percent.\nVertices: 3  Triangles: 1\n");
  // find_component runs once per level from 5 down to 1. cmtostat follows each level except the
  // first. After make_adjustments and the surface, big_component runs because the stub reports a
  // triangle.
  const std::vector<std::string> expected = { "find_component 5", "find_component 4", "cmtostat",
                                              "find_component 3", "cmtostat",         "find_component 2",
                                              "cmtostat",         "find_component 1", "cmtostat",
                                              "make_adjustments", "GetSurf 1 1 5x5x5 6", "big_component",
                                              "save_image" };
  EXPECT_EQ(genus0_stubs().calls, expected);
  EXPECT_EQ(genus0_module_context().comp_count, 10);
  // A successful run also releases the tracker and clears the working pointers.
  EXPECT_EQ(genus0_module_context().calloc_list, nullptr);
  EXPECT_EQ(genus0_module_context().zpic, nullptr);
  EXPECT_EQ(genus0_module_context().status, nullptr);
  ASSERT_NE(g0.vertices, nullptr);
  ASSERT_NE(g0.triangles, nullptr);
  ASSERT_NE(g0.output, nullptr);
  // calloced_output 1 records that the run allocated output itself, which lets genus0destruct free
  // it.
  EXPECT_EQ(g0.calloced_output, 1);
  genus0destruct(&g0);
  EXPECT_EQ(g0.vertices, nullptr);
  EXPECT_EQ(g0.triangles, nullptr);
  EXPECT_EQ(g0.output, nullptr);
  EXPECT_EQ(g0.calloced_output, 0);
  // genus0destruct clears the arrays but leaves the counts as they were.
  EXPECT_EQ(g0.vert_count, 3);
  EXPECT_EQ(g0.tri_count, 1);
}

TEST(Genus0RunOrder, ThreeLevelsAndNoTrianglesSkipTheLargestComponent)
{
  // Growing a single object voxel: its distance to the background is one
  // voxel, so there are three levels.
  Volume v(1, 1, 1);
  v.at(0, 0, 0) = 1;
  genus0parameters g0 = MakeRecord(v);
  g0.verbose = 1;
  g0.cut_loops = 1;
  genus0_stubs() = Genus0StubControl();
  // With the stub reporting no triangles, big_component is skipped. With only three levels there
  // are two progress steps, 50 and 100 percent.
  genus0_stubs().triangles = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(genus0(&g0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Setting up...\nStarting main process...\nDone with 50 percent.\nDone with 100 percent.\n"
            "Vertices: 3  Triangles: 0\n");
  const std::vector<std::string> expected = { "find_component 3", "find_component 2", "cmtostat",
                                              "find_component 1", "cmtostat",         "make_adjustments",
                                              "GetSurf 1 1 5x5x5 6", "save_image" };
  EXPECT_EQ(genus0_stubs().calls, expected);
  genus0destruct(&g0);
  genus0_stubs() = Genus0StubControl();
}

TEST(Genus0RunOrder, AnyGenusSkipsTheGrowthAndReturnSurfaceZeroDropsTheArrays)
{
  Volume v(4, 4, 4);
  v.at(0, 0, 0) = 1;
  genus0parameters g0 = MakeRecord(v);
  g0.any_genus = 1;
  g0.return_surface = 0;
  // With any_genus set, the level loop, cmtostat and make_adjustments are all skipped, and the run
  // goes straight to the surface with the chosen connectivity, 18 here.
  g0.connectivity = 18;
  // The caller supplies its own output buffer, so calloced_output stays 0.
  std::vector<unsigned short> out(v.data.size(), 0);
  g0.output = out.data();
  genus0_stubs() = Genus0StubControl();
  ASSERT_EQ(genus0(&g0), 0);
  const std::vector<std::string> expected = { "GetSurf 1 1 5x5x5 18", "big_component", "save_image" };
  EXPECT_EQ(genus0_stubs().calls, expected);
  // return_surface 0 drops the vertex and triangle arrays but still reports their counts.
  EXPECT_EQ(g0.vertices, nullptr);
  EXPECT_EQ(g0.triangles, nullptr);
  EXPECT_EQ(g0.vert_count, 3);
  EXPECT_EQ(g0.tri_count, 1);
  EXPECT_EQ(g0.output, out.data());
  EXPECT_EQ(g0.calloced_output, 0);
  EXPECT_EQ(genus0_module_context().calloc_list, nullptr);
  genus0destruct(&g0); // leaves the caller's output alone
  EXPECT_EQ(g0.output, out.data());
}

// ---------------------------------------------------------------------------
// Set-up

TEST(Genus0SetUp, SingleVoxelGivesFiveCubedGridAndFiveLevels)
{
  Genus0Context g;
  Volume        v(9, 8, 7);
  // Crop bounds collapse to this single point. Adding a pad of 2 on each side gives 1 + 4 = 5
  // along every axis.
  v.at(4, 3, 5) = 1;
  genus0parameters g0 = MakeRecord(v);
  ASSERT_EQ(set_up(g, &g0), 0);
  EXPECT_EQ(g.img_horiz, 5);
  EXPECT_EQ(g.img_vert, 5);
  EXPECT_EQ(g.img_depth, 5);
  EXPECT_EQ(g.paddeddims[0] * g.paddeddims[1] * g.paddeddims[2], 125u);
  EXPECT_EQ(g.autocrop[0][0], 4);
  EXPECT_EQ(g.autocrop[0][1], 4);
  EXPECT_EQ(g.autocrop[1][0], 3);
  EXPECT_EQ(g.autocrop[2][1], 5);
  // The farthest grid voxel from the centre (2, 2, 2) is a corner two steps away on each axis, at
  // distance sqrt(4+4+4) = sqrt(12), about 3.46. The level count is int(3.46/1 + 2.5) = 5.
  EXPECT_FLOAT_EQ(g.fzpicmax, std::sqrt(12.0f));
  EXPECT_EQ(g.maxlevels, 5);
  EXPECT_EQ(g.que_size, 125);
  // que_size equals the 125 voxels, and cm_size is 12 more, 137.
  EXPECT_EQ(g.cm_size, 137);
  // After set-up the tracker holds exactly the working blocks.
  EXPECT_EQ(LiveBlocks(g), 5);

  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
      {
        // The object voxel (2, 2, 2) sits at 2 + 5*(2 + 5*2) = 62.
        const int  i = x + 5 * (y + 5 * z);
        const bool face = x == 0 || x == 4 || y == 0 || y == 4 || z == 0 || z == 4;
        const bool inner = !face && (x == 1 || x == 3 || y == 1 || y == 3 || z == 1 || z == 3);
        // Without growth, boundary faces are state 4, the object voxel is state 3 and everything
        // else is 0.
        const int  want = face ? 4 : (i == 62 ? 3 : 0);
        EXPECT_EQ(g.status[i], want) << x << y << z;
        EXPECT_EQ(g.zpic[i], i == 62 ? 1 : 0);
        if (inner)
        {
          // The expectation is that the shell between the faces and the centre holds fzpicmax
          // rather than its own distance.
          EXPECT_EQ(g.fzpic[i], g.fzpicmax) << x << y << z;
        }
      }
  EXPECT_EQ(g.fzpic[62], 0.0f);
  Gfree_all(g, 0);
}

TEST(Genus0SetUp, RecordIsNormalisedAndWrittenBack)
{
  Genus0Context g;
  Volume        v(4, 4, 4);
  v.at(1, 1, 1) = 3;
  genus0parameters g0 = MakeRecord(v, 3);
  // Connectivity 26 is replaced by 6, and 6 pairs with 18 for the background. Below, 18 pairs with
  // 6.
  g0.connectivity = 26;
  // Pads below 2 are raised to 2 and larger ones are kept: 0 and 1 become 2, and 5 stays.
  g0.pad[0] = 0;
  g0.pad[1] = 1;
  g0.pad[2] = 5;
  // Any non-zero flag, negative ones included, is stored as 1.
  g0.biggest_component = 7;
  g0.cut_loops = -2;
  g0.return_surface = 9;
  g0.return_adjusted_label_map = 4;
  // Zero and NaN scales fall back to 1, and a positive scale is kept. With no matrix, the scales
  // become the voxel sizes.
  g0.extraijkscale[0] = 0.0f;
  g0.extraijkscale[1] = NAN;
  g0.extraijkscale[2] = 2.0f;
  ASSERT_EQ(set_up(g, &g0), 0);
  EXPECT_EQ(g0.connectivity, 6);
  EXPECT_EQ(g.connectivity, 6);
  EXPECT_EQ(g.invconnectivity, 18);
  EXPECT_EQ(g0.pad[0], 2);
  EXPECT_EQ(g0.pad[1], 2);
  EXPECT_EQ(g0.pad[2], 5);
  EXPECT_EQ(g0.biggest_component, 1);
  EXPECT_EQ(g0.cut_loops, 1);
  EXPECT_EQ(g.cut_loops, 1);
  EXPECT_EQ(g0.return_surface, 1);
  EXPECT_EQ(g0.return_adjusted_label_map, 1);
  EXPECT_EQ(g0.extraijkscale[0], 1.0f);
  EXPECT_EQ(g0.extraijkscale[1], 1.0f);
  EXPECT_EQ(g0.extraijkscale[2], 2.0f);
  EXPECT_EQ(g.voxelsize[0], 1.0f);
  EXPECT_EQ(g.voxelsize[1], 1.0f);
  EXPECT_EQ(g.voxelsize[2], 2.0f);
  EXPECT_EQ(g.minvoxelsize, 1.0f);
  // Depth is the one-voxel crop plus two pads of 5: 1 + 10 = 11.
  EXPECT_EQ(g.img_depth, 11);
  // cut_loops 1 grows the object: its voxel is state 0, the background 3.
  const int centre = 2 + 5 * (2 + 5 * 5);
  EXPECT_EQ(g.status[centre], 0);
  EXPECT_EQ(g.status[centre + 1], 3);
  Gfree_all(g, 0);

  genus0parameters g1 = MakeRecord(v, 3);
  g1.connectivity = 18;
  ASSERT_EQ(set_up(g, &g1), 0);
  EXPECT_EQ(g.connectivity, 18);
  EXPECT_EQ(g.invconnectivity, 6);
  Gfree_all(g, 0);
}

TEST(Genus0SetUp, VoxelSizeComesFromTheMatrixColumns)
{
  Genus0Context g;
  Volume        v(5, 5, 5);
  v.at(2, 2, 2) = 1;
  genus0parameters g0 = MakeRecord(v);
  // Columns of lengths 3, 0.5 and 2 (rotated), with a translation that must not count.
  float m[16] = { 0, 0.3f, 0, 10, 3, 0, 0, 20, 0, 0.4f, 2, 30, 0, 0, 0, 1 };
  g0.ijk2ras = m;
  // A negative extra scale is reset to 1.
  g0.extraijkscale[1] = -1.0f;
  ASSERT_EQ(set_up(g, &g0), 0);
  EXPECT_FLOAT_EQ(g.voxelsize[0], 3.0f);
  EXPECT_FLOAT_EQ(g.voxelsize[1], 0.5f);
  EXPECT_FLOAT_EQ(g.voxelsize[2], 2.0f);
  EXPECT_FLOAT_EQ(g.minvoxelsize, 0.5f);
  EXPECT_EQ(g0.extraijkscale[1], 1.0f);
  // Farthest voxel from the centre of the 5^3 grid: a corner at (6, 1, 4)^2.
  EXPECT_FLOAT_EQ(g.fzpicmax, std::sqrt(36.0f + 1.0f + 16.0f));
  EXPECT_EQ(g.maxlevels, static_cast<int>(g.fzpicmax / 0.5f + 2.5));
  Gfree_all(g, 0);
}

TEST(Genus0SetUp, ObjectOnTheVolumeBorderCropsToIndexZero)
{
  Genus0Context g;
  Volume        v(4, 3, 5);
  v.at(0, 0, 0) = 1;
  v.at(1, 0, 0) = 1;
  v.at(1, 1, 0) = 1;
  // Only voxels equal to the record's value, 1, count as object, so this one is left out of the
  // crop.
  v.at(3, 2, 4) = 2; // another label: not part of the object
  genus0parameters g0 = MakeRecord(v);
  // Turning off connected_component keeps every object voxel rather than only the largest piece.
  g0.connected_component = 0;
  ASSERT_EQ(set_up(g, &g0), 0);
  EXPECT_EQ(g.autocrop[0][0], 0);
  EXPECT_EQ(g.autocrop[0][1], 1);
  EXPECT_EQ(g.autocrop[1][0], 0);
  EXPECT_EQ(g.autocrop[1][1], 1);
  EXPECT_EQ(g.autocrop[2][0], 0);
  EXPECT_EQ(g.autocrop[2][1], 0);
  // The crop spans x 0..1, y 0..1 and z 0, so the grid is 2+4 by 2+4 by 1+4. Its pad reaches
  // outside the input, at negative coordinates.
  EXPECT_EQ(g.img_horiz, 6);
  EXPECT_EQ(g.img_vert, 6);
  EXPECT_EQ(g.img_depth, 5);
  const std::vector<std::vector<int>> want = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } };
  EXPECT_EQ(ObjectInInputCoordinates(g, g0), want);
  // The margin (outside the input) is empty: only the three object voxels are set.
  int ones = 0;
  for (std::size_t i = 0; i < g.num_voxels; ++i)
    ones += g.zpic[i];
  EXPECT_EQ(ones, 3);
  Gfree_all(g, 0);
}

TEST(Genus0SetUp, LargestPieceIsKeptAndTheGridShrinksToIt)
{
  struct Case
  {
    const char *                  name;
    int                           connectivity;
    std::vector<std::vector<int>> voxels;
    std::vector<std::vector<int>> kept;
  };
  const std::vector<Case> cases = {
    // Two equal pieces: the one met first in index order (z slowest) wins.
    { "tie", 6, { { 7, 1, 3 }, { 7, 2, 3 }, { 1, 5, 0 }, { 2, 5, 0 } }, { { 1, 5, 0 }, { 2, 5, 0 } } },
    // A later, strictly larger piece wins.
    { "larger later", 6, { { 1, 1, 0 }, { 6, 6, 2 }, { 6, 6, 3 } }, { { 6, 6, 2 }, { 6, 6, 3 } } },
    // Edge-adjacent voxels are apart with 6 and joined with 18.
    { "edge 6", 6, { { 3, 3, 3 }, { 4, 4, 3 }, { 5, 4, 3 } }, { { 4, 4, 3 }, { 5, 4, 3 } } },
    { "edge 18", 18, { { 3, 3, 3 }, { 4, 4, 3 }, { 5, 4, 3 } }, { { 3, 3, 3 }, { 4, 4, 3 }, { 5, 4, 3 } } },
    // Corner-adjacent voxels are apart with 18 too.
    { "corner 18", 18, { { 2, 2, 2 }, { 3, 3, 3 }, { 3, 4, 3 } }, { { 3, 3, 3 }, { 3, 4, 3 } } },
  };
  for (const Case & c : cases)
  {
    Genus0Context g;
    Volume        v(8, 7, 5);
    for (const auto & p : c.voxels)
      v.at(p[0], p[1], p[2]) = 1;
    genus0parameters g0 = MakeRecord(v);
    g0.connectivity = c.connectivity;
    // A pad of 3 on x checks that paddeddims uses each axis's own pad: for the tie, x spans 1..2,
    // so 2 + 2*3 = 8.
    g0.pad[0] = 3;
    ASSERT_EQ(set_up(g, &g0), 0) << c.name;
    std::vector<std::vector<int>> got = ObjectInInputCoordinates(g, g0);
    std::vector<std::vector<int>> want = c.kept;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
    // The expected crop is the bounding box of the kept piece alone, so the grid must shrink once
    // the smaller piece is removed.
    int lo[3] = { 99, 99, 99 };
    int hi[3] = { -1, -1, -1 };
    for (const auto & p : want)
      for (int a = 0; a < 3; ++a)
      {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    for (int a = 0; a < 3; ++a)
    {
      EXPECT_EQ(g.autocrop[a][0], lo[a]) << c.name << a;
      EXPECT_EQ(g.autocrop[a][1], hi[a]) << c.name << a;
      EXPECT_EQ(static_cast<int>(g.paddeddims[a]), hi[a] - lo[a] + 1 + 2 * g0.pad[a]) << c.name << a;
    }
    EXPECT_EQ(g.img_horiz, static_cast<int>(g.paddeddims[0]));
    EXPECT_EQ(g.num_voxels, g.paddeddims[0] * g.paddeddims[1] * g.paddeddims[2]);
    EXPECT_EQ(g.que_size, static_cast<int>(g.num_voxels));
    // As in the single-voxel set-up, the queue holds one slot per voxel and cm_size holds 12 more.
    EXPECT_EQ(g.cm_size, static_cast<int>(g.num_voxels) + 12);
    // The tables and the distance map use the re-cropped grid.
    EXPECT_EQ(g.nbrs[3], g.img_horiz);
    EXPECT_EQ(g.nbrs[5], g.img_horiz * g.img_vert);
    Gfree_all(g, 0);
  }
}

TEST(Genus0SetUp, AnyGenusStopsBeforeTheDistanceMap)
{
  Volume v(5, 5, 5);
  v.at(2, 2, 2) = 1;
  for (int cc = 0; cc <= 1; ++cc)
  {
    Genus0Context    g;
    genus0parameters g0 = MakeRecord(v);
    g0.any_genus = 1;
    g0.connected_component = cc;
    // Each pass must still succeed, the zero matrix notwithstanding.
    float zero[16] = {}; // the voxel size is not used without a distance map
    g0.ijk2ras = zero;
    ASSERT_EQ(set_up(g, &g0), 0);
    // The queue, distance map and cm block are never made. status exists only when
    // connected_component is on, so one or two blocks stay tracked.
    EXPECT_EQ(g.que, nullptr);
    EXPECT_EQ(g.fzpic, nullptr);
    EXPECT_EQ(g.cm, nullptr);
    EXPECT_NE(g.zpic, nullptr);
    EXPECT_EQ(g.status != nullptr, cc == 1);
    EXPECT_EQ(LiveBlocks(g), 1 + cc);
    // The neighbour tables are still built: 5x5 per slice gives a z offset of 25.
    EXPECT_EQ(g.nbrs[5], 25);
    Gfree_all(g, 0);
  }
}

// ---------------------------------------------------------------------------
// Neighbour tables

TEST(Genus0Tables, RowsAndOffsetsMatchTheBlockNumbering)
{
  Genus0Context g;
  // Only the two in-plane extents are needed to build the tables.
  g.img_horiz = 7;
  g.img_vert = 5;
  make_neighbour_tables(g);
  const int h = 7, hv = 35;
  // Face offsets come in the order -x, +x, -y, +y, -z, +z.
  const int nbrs[6] = { -1, 1, -h, h, -hv, hv };
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(g.nbrs[i], nbrs[i]);
  // Cell c of the 3x3x3 block is (dx+1) + 3(dy+1) + 9(dz+1). Its offset is dx + h*(dy + 5*dz); for
  // example, cell 0 gives -1 + 7*(-1 - 5) = -43.
  for (int c = 0; c < 27; ++c)
  {
    EXPECT_EQ(g.offs[c], (c % 3 - 1) + h * ((c / 3 % 3 - 1) + 5 * (c / 9 - 1))) << c;
    EXPECT_EQ(g.pass[c], 1);
  }
  // These are the 27 cells minus the centre 13 and the eight corners 0, 2, 6, 8, 18, 20, 24 and
  // 26.
  const int cells18[18] = { 1, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 21, 22, 23, 25 };
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(g.nbrs18[i], g.offs[cells18[i]]) << i;

  // Each row starts with its count, followed by that many cell numbers, so a row has 1 + r[0]
  // entries.
  auto row = [](const int * r) { return std::vector<int>(r, r + 1 + r[0]); };
  // Neighbours follow the face order and stay inside the block. Cell 4 lists 3, 5, 1, 7 and omits
  // its +z neighbour 13, because no row lists the centre.
  EXPECT_EQ(row(g.elist[0]), (std::vector<int>{ 3, 1, 3, 9 }));
  EXPECT_EQ(row(g.elist[4]), (std::vector<int>{ 4, 3, 5, 1, 7 }));
  EXPECT_EQ(row(g.elist[13]), (std::vector<int>{ 6, 12, 14, 10, 16, 4, 22 }));
  EXPECT_EQ(row(g.elist18[0]), (std::vector<int>{ 6, 1, 3, 4, 9, 10, 12 }));
  EXPECT_EQ(row(g.elist18[4]), (std::vector<int>{ 12, 0, 1, 2, 3, 5, 6, 7, 8, 10, 12, 14, 16 }));
  EXPECT_EQ(row(g.elist18[26]), (std::vector<int>{ 6, 14, 16, 17, 22, 23, 25 }));
  // The centre's 18-row lists the 18 neighbours in the direction order,
  // which for the centre is increasing cell number.
  EXPECT_EQ(row(g.elist18[13]), (std::vector<int>{ 18, 1, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 21, 22, 23, 25 }));
  // Adjacency is symmetric among the cells other than the centre, which no
  // row lists.
  for (int a = 0; a < 27; ++a)
    for (int k = 1; k <= g.elist18[a][0]; ++k)
    {
      const int   b = g.elist18[a][k];
      const int * rb = g.elist18[b];
      // The centre is skipped because its neighbours list it nowhere, so symmetry can only hold
      // among the other 26 cells.
      if (a == 13)
        continue;
      EXPECT_NE(std::find(rb + 1, rb + 1 + rb[0], a), rb + 1 + rb[0]) << a << " " << b;
    }
}

// ---------------------------------------------------------------------------
// Distance transform

namespace
{

// Exhaustive reference: every voxel equal to inobject is a site. Each voxel gets the smallest
// squared spacing-weighted distance to any site, summed in double and rounded to float once.
// FLT_MAX stays only when there is no site.
std::vector<float>
BruteForceSquared(const std::vector<unsigned char> & img, const std::size_t n[3], const float d[3], int inobject)
{
  std::vector<float> out(img.size(), FLT_MAX);
  std::vector<int>   sites;
  for (std::size_t i = 0; i < img.size(); ++i)
    if (img[i] == inobject)
      sites.push_back(static_cast<int>(i));
  const int nx = static_cast<int>(n[0]), ny = static_cast<int>(n[1]);
  for (std::size_t i = 0; i < img.size(); ++i)
  {
    // Decodes the x-fastest index: x = i % nx, y = i / nx % ny, z = i / nx / ny.
    const int x = static_cast<int>(i % nx), y = static_cast<int>(i / nx % ny), z = static_cast<int>(i / nx / ny);
    double    best = FLT_MAX;
    for (int s : sites)
    {
      const double dx = (s % nx - x) * static_cast<double>(d[0]);
      const double dy = (s / nx % ny - y) * static_cast<double>(d[1]);
      const double dz = (s / nx / ny - z) * static_cast<double>(d[2]);
      best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
    out[i] = static_cast<float>(best);
  }
  return out;
}

std::vector<float>
RunDistSquared(const std::vector<unsigned char> & img, const std::size_t n[3], const float d[3], int inobject)
{
  Genus0Context g;
  StartTracker(g);
  // Prefilling with -1 makes any voxel the transform fails to write show up as a mismatch.
  std::vector<float> out(img.size(), -1.0f);
  EXPECT_EQ(dist_squared(g, 3, n, d, img.data(), inobject, out.data()), 0);
  // dist_squared must release all its scratch before returning, leaving no tracked block behind.
  EXPECT_EQ(g.calloced, 0) << "scratch released";
  Gfree_all(g, 0);
  return out;
}

} // namespace

TEST(Genus0Distance, MatchesBruteForceExactlyWithAnisotropicVoxels)
{
  // Voxel sizes with few mantissa bits keep every sum and square exact in
  // single precision, so the transform must agree bit for bit.
  struct Case
  {
    std::size_t n[3];
    float       d[3];
    double      density;
  };
  const Case cases[] = {
    { { 7, 5, 6 }, { 0.5f, 1.25f, 2.0f }, 0.1 },  { { 9, 4, 3 }, { 3.0f, 0.25f, 0.75f }, 0.05 },
    { { 5, 8, 7 }, { 1.0f, 1.0f, 1.0f }, 0.3 },   { { 6, 6, 9 }, { -1.5f, 0.5f, 1.0f }, 0.02 },
    { { 2, 11, 4 }, { 0.125f, 2.5f, 1.5f }, 0.15 }, { { 10, 3, 2 }, { 1.75f, 1.0f, 0.5f }, 0.6 },
    // Enough planes for the in-plane passes to be shared among threads.
    { { 6, 5, 40 }, { 0.5f, 1.25f, 2.0f }, 0.03 },
  };
  // A fixed seed makes every trial repeatable.
  std::mt19937 rng(12345);
  for (const Case & c : cases)
  {
    const std::size_t total = c.n[0] * c.n[1] * c.n[2];
    for (int trial = 0; trial < 4; ++trial)
    {
      std::vector<unsigned char>             img(total, 0);
      std::bernoulli_distribution            coin(c.density);
      std::uniform_int_distribution<size_t> any(0, total - 1);
      for (auto & v : img)
        v = coin(rng);
      if (trial == 3) // a single site: whole rows and z columns have none
      {
        std::fill(img.begin(), img.end(), 0);
        img[any(rng)] = 1;
      }
      // This guarantees at least one 1 in every trial; in trial 3 there are one or two sites.
      img[any(rng)] = 1;
      for (int inobject = 0; inobject <= 1; ++inobject)
      {
        // A label that never appears has no sites, so there is nothing to compare.
        if (std::count(img.begin(), img.end(), inobject) == 0)
          continue;
        const std::vector<float> want = BruteForceSquared(img, c.n, c.d, inobject);
        const std::vector<float> got = RunDistSquared(img, c.n, c.d, inobject);
        for (std::size_t i = 0; i < total; ++i)
          ASSERT_EQ(got[i], want[i]) << "voxel " << i << " size " << c.n[0] << "x" << c.n[1] << "x" << c.n[2]
                                     << " trial " << trial << " inobject " << inobject;
      }
    }
  }
}

TEST(Genus0Distance, RefusesDegenerateAxes)
{
  // Every axis and voxel size is bad on its own; the volume content is valid.
  const std::vector<unsigned char> img(4 * 4 * 4, 1);
  const std::size_t                n[3] = { 4, 4, 4 };
  // An axis only one voxel long is refused even with unit spacing.
  const std::size_t                thin[3] = { 4, 1, 4 };
  // Zero, NaN and infinite sizes must each make dist_squared return non-zero.
  const float                      bad[][3] = { { 1, 0, 1 }, { 1, 1, NAN }, { INFINITY, 1, 1 } };
  std::vector<float>               out(64);
  for (const auto & d : bad)
  {
    Genus0Context g;
    StartTracker(g);
    EXPECT_NE(dist_squared(g, 3, n, d, img.data(), 1, out.data()), 0);
    Gfree_all(g, 0);
  }
  Genus0Context g;
  StartTracker(g);
  const float one[3] = { 1, 1, 1 };
  EXPECT_NE(dist_squared(g, 3, thin, one, img.data(), 1, out.data()), 0);
  Gfree_all(g, 0);
}

TEST(Genus0Distance, AgreesWithItkSquaredMaurerMapWithSpacing)
{
  using ImageType = itk::Image<unsigned char, 3>;
  using MapType = itk::Image<float, 3>;
  const std::size_t n[3] = { 48, 40, 36 };
  const float       spacing[3] = { 0.9f, 1.3f, 2.1f };

  std::vector<unsigned char> img(n[0] * n[1] * n[2], 0);
  std::mt19937               rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Twelve random balls of radius 1 to 6 in index units; the fixed seed keeps the test repeatable.
  for (int b = 0; b < 12; ++b)
  {
    const double cx = u(rng) * n[0], cy = u(rng) * n[1], cz = u(rng) * n[2], r = 1.0 + 5.0 * u(rng);
    for (std::size_t z = 0; z < n[2]; ++z)
      for (std::size_t y = 0; y < n[1]; ++y)
        for (std::size_t x = 0; x < n[0]; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) < r * r)
            img[x + n[0] * (y + n[1] * z)] = 1;
  }

  ImageType::Pointer image = ImageType::New();
  ImageType::RegionType region;
  region.SetSize({ { n[0], n[1], n[2] } });
  image->SetRegions(region);
  // ITK's buffer also runs x fastest, so the flat copy below keeps each voxel at the same
  // coordinates.
  image->SetSpacing(itk::Vector<double, 3>(std::array<double, 3>{ spacing[0], spacing[1], spacing[2] }.data()));
  image->Allocate();
  std::copy(img.begin(), img.end(), image->GetBufferPointer());

  auto maurer = itk::SignedMaurerDistanceMapImageFilter<ImageType, MapType>::New();
  maurer->SetInput(image);
  // The settings ask for squared distances in physical units with the object non-positive inside.
  // Background voxels then hold the squared distance the test compares.
  maurer->SetBackgroundValue(0);
  maurer->SetSquaredDistance(true);
  maurer->SetUseImageSpacing(true);
  maurer->SetInsideIsPositive(false);
  maurer->Update();
  const float * ref = maurer->GetOutput()->GetBufferPointer();

  const std::vector<float> got = RunDistSquared(img, n, spacing, 1);
  std::size_t              outside = 0;
  for (std::size_t i = 0; i < img.size(); ++i)
  {
    if (img[i])
    {
      // Object voxels are their own sites, so the transform must give exactly 0 there.
      ASSERT_EQ(got[i], 0.0f) << i;
      continue;
    }
    ++outside;
    // Allows a relative error of 1e-5 plus 1e-6 absolute, so small distances are still checked
    // tightly.
    ASSERT_NEAR(got[i], ref[i], 1e-5 * ref[i] + 1e-6) << i;
  }
  // Most voxels must be background, so that this comparison covers the bulk of the grid.
  EXPECT_GT(outside, img.size() / 2);
}
