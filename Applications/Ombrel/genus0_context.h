// Private working state and internal steps of the genus-zero core.
//
// All state of a run lives in one Genus0Context. genus0() uses the module's
// single instance (genus0_module_context()); the tracker's capacity and the
// other fields keep their values from run to run, and a run starts with
// `comp_count` 10. Tests may build their own context and call the steps.
//
// Every working block is allocated through the tracker (Gcalloc), so that a
// failed run can release everything with Gfree_all(0). A failure is reported
// once per run with error_msg, which prints the message and "Line: %d.\n" on
// standard output and then releases the tracker; the reports that callers
// make on their way out after that stay silent.
#ifndef genus0_context_h
#define genus0_context_h

#include "genus0.h"

#include <cstddef>

namespace genus0core
{

// At most this many threads share one loop of the core; per-thread scratch is
// sized by it.
constexpr std::size_t kMaxThreads = 4;

struct Genus0Context
{
  int verbose = 0;
  int connectivity = 6;    // the object's
  int invconnectivity = 18; // the background's
  int cut_loops = 0;

  // Per axis, lowest and highest input index of the object's bounding box.
  int autocrop[3][2] = { { 0, 0 }, { 0, 0 }, { 0, 0 } };

  // Padded working grid, x fastest; always fewer than INT_MAX - 12 voxels.
  int         img_horiz = 0;
  int         img_vert = 0;
  int         img_depth = 0;
  std::size_t paddeddims[3] = { 0, 0, 0 };
  std::size_t num_voxels = 0; // img_horiz * img_vert * img_depth

  unsigned char * zpic = nullptr; // padded binary object
  int *           status = nullptr;

  // Circular voxel queue of the growth.
  int * que = nullptr;
  int   que_size = 0;
  int   que_pos = 0;
  int   que_len = 0;

  float voxelsize[3] = { 1.0f, 1.0f, 1.0f };
  float minvoxelsize = 1.0f;

  // Offsets in the padded grid; cells of the 3x3x3 block are x + 3y + 9z.
  int nbrs[6] = {};
  int offs[27] = {};
  int nbrs18[18] = {};
  int pass[27] = {};
  int elist[27][7] = {};
  int elist18[27][19] = {};

  float * fzpic = nullptr; // distance to the class that is not grown
  float   fzpicmax = 0.0f;
  int     maxlevels = 0;

  int * cm = nullptr; // union-find parents of component ids
  int   cm_size = 0;
  int   comp_count = 10;

  // Scratch of the distance transform, alive only inside dist_squared.
  std::size_t *       g_stride = nullptr;
  const std::size_t * g_axis_len = nullptr;
  const float *       g_deltax = nullptr;
  float *             g_tmp = nullptr;
  float *             g_tmp_row = nullptr;
  float **            g_j = nullptr;
  float *             g_x = nullptr;
  float **            g_recip = nullptr;
  float **            g_square = nullptr;

  // Allocation tracker: live blocks in allocation order with their keep flags.
  void ** calloc_list = nullptr;
  int *   persist = nullptr;
  int     calloced = 0;
  int     max_calloced = 32; // grows by doubling, never shrinks

  // Set by the first report of a run; later reports of the run stay silent.
  int reported = 0;

  // --- region growing and surface state (owned by genus0_grow.cxx / genus0_surface.cxx) ---
  // Seed schedule of the growth levels, an accelerator only: the voxels that
  // could start a growth, grouped by the first level at which they may, so a
  // level visits its candidates instead of the whole grid. Built at the first
  // level of a run, used while the levels come in order, dropped at the end of
  // the growth (or of a failed run). Outside the tracker: it is never needed,
  // so failing to allocate it only means scanning the grid as before.
  int * seed_order = nullptr;     // candidate voxels, by level, index order within
  int * seed_level_end = nullptr; // seed_order[seed_level_end[L + 1] .. seed_level_end[L]) first eligible at L
  int * seed_retry = nullptr;     // refused voxels still ungrown, index order
  int   seed_retry_len = 0;
  int   seed_retry_cap = 0;
  int * seed_spare = nullptr; // the next level's retry list while a level runs
  int   seed_spare_cap = 0;
  int   seed_next_level = 0; // the level the schedule serves next; 0: none
  // Bit grids, bit n & 7 of byte n >> 3 for voxel n, with a few spare bytes
  // at the end so that a row of a 3x3x3 block reads as one word. Small
  // enough to stay in the cache, unlike fzpic and status.
  // seed_eligible: ungrown at set-up and close enough to grow at the current
  // level. grown_bits: the voxel's state is a component id (it mirrors
  // status > 10 while the schedule lives). queued_bits: the voxel is in the
  // queue of a scheduled growth.
  unsigned char * seed_eligible = nullptr;
  unsigned char * grown_bits = nullptr;
  unsigned char * queued_bits = nullptr;
  // --- end of region growing and surface state ---
};

// The module's single context, used by genus0().
Genus0Context &
genus0_module_context();

// ---- Allocation tracker and reports (genus0_tracker.cxx) ----

// Zero-filled block of nelem * elsize bytes, tracked with make_persist as its
// keep flag; null after a report ("Memory error.\n", line 93, 104 or 115).
void *
Gcalloc(Genus0Context & g, std::size_t nelem, std::size_t elsize, int make_persist);
// Releases a tracked block; anything else, null included, is left alone.
void
Gfree(Genus0Context & g, void * ptr);
// Releases every tracked block (with keep_persist set: every block whose keep
// flag is 0; the kept ones leave the tracker), then the list itself, and nulls
// the context's working pointers.
void
Gfree_all(Genus0Context & g, int keep_persist);
void *
basic_calloc(std::size_t nelem, std::size_t elsize);
// For the tests of the failure paths: when non-zero, every basic_calloc counts
// it down, and the call that brings it to zero fails as an exhausted system
// allocator would.
extern std::size_t basic_calloc_failure_countdown;
void
basic_free(void * ptr);

// Writes msg to standard output as plain text.
void
print_msg(const char * msg);
// Reports a failure: msg, then "Line: %d.\n", then Gfree_all(0). Only the
// first report of a run prints.
void
error_msg(Genus0Context & g, const char * msg, int line);

// Drops the growth's seed schedule (genus0_tracker.cxx, so that the tests'
// stand-ins for the growth never pull the real growth in).
void
release_seed_schedule(Genus0Context & g);

// ---- Set-up and distance transform (genus0_setup.cxx) ----

// 0 on success, 1 after a report. Validates and normalises the record, crops
// and pads, keeps the largest piece, builds the tables and the distance map.
int
set_up(Genus0Context & g, genus0parameters * g0);
// Keeps the largest connected piece of zpic and re-crops the grid to it;
// needs que and status of num_voxels ints. 0 on success.
int
get_cc(Genus0Context & g, genus0parameters * g0);
// Fills nbrs, offs, nbrs18, pass, elist and elist18 for the current grid.
void
make_neighbour_tables(Genus0Context & g);
// Exact squared Euclidean distance of every voxel to the nearest voxel whose
// inimage sample equals inobject. Only rank 3. 0 on success.
int
dist_squared(Genus0Context &      g,
             int                  rank,
             const std::size_t *  axis_len,
             const float *        deltax,
             const unsigned char * inimage,
             int                  inobject,
             float *              outdist_squared);
void
recursive_add_dist_squared(Genus0Context & g, int axis, float * start);
void
process_row(Genus0Context & g, int axis, float * start);

// ---- Region growing (genus0_grow.cxx, owned by g0grow) ----

// One growth level.
void
find_component(Genus0Context & g, int level);
int
test6(Genus0Context & g, int qqp, int * nc);
int
test18(Genus0Context & g, int qqp, int * nc);
int
truecm(Genus0Context & g, int st);
int
truecmvx(Genus0Context & g, int vx);
// Compacts the component ids; 0, or 1 after a failed allocation.
int
cmtostat(Genus0Context & g);
// The adjustment pass after the last compaction: decides the corrected zpic,
// marks adjusted voxels in status, prints "Made %d adjustments.\n" when
// verbose, releases que, cm and fzpic.
void
make_adjustments(Genus0Context & g);

// ---- Surface extraction and result (genus0_surface.cxx, owned by g0grow) ----

// The case table for connectivity 6, 18 or 26, built from the pristine tricases rows.
void
prepare_tricases(int connectivity, int cases[256][19]);

int
GetSurf(Genus0Context &          g,
        const unsigned char *    J,
        unsigned char            val,
        const int                dims[3],
        int                      connectivity,
        int **                   Tris,
        float **                 Verts,
        int *                    Tri_count,
        int *                    Vert_count,
        const genus0parameters * g0);
int
big_component(Genus0Context & g, int ** Tris, float ** Verts, int * Vert_count, int * Tri_count);
int
save_image(Genus0Context & g, genus0parameters * g0);

} // namespace genus0core

#endif
