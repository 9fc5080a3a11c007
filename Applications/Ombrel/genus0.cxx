// Entry points of the genus-zero core and the order of a run.
#include "genus0.h"
#include "genus0_context.h"

#include <cstdio>

namespace genus0core
{

Genus0Context &
genus0_module_context()
{
  // Every call of genus0 works on this one object, so its state carries over from one run to the
  // next.
  static Genus0Context context;
  return context;
}

namespace
{

// A failed run leaves the record without any pointer into released memory
// and without counts that would describe arrays it no longer has.
int
fail_run(Genus0Context & g, genus0parameters * g0)
{
  Gfree_all(g, 0);
  g0->vertices = nullptr;
  g0->triangles = nullptr;
  g0->vert_count = 0;
  g0->tri_count = 0;
  // Only an output the core allocated is dropped; a buffer the caller supplied stays with the
  // caller.
  if (g0->calloced_output)
  {
    g0->output = nullptr;
    g0->calloced_output = 0;
  }
  return 1;
}

// Grows the chosen class level by level, compacting the component ids at
// every tenth of progress, then decides the adjusted voxels.
int
grow_and_adjust(Genus0Context & g)
{
  if (g.verbose)
  {
    print_msg("Starting main process...\n");
  }
  int lasttenth = 0;
  for (int level = g.maxlevels; level >= 1; --level)
  {
    find_component(g, level);
    // Progress in tenths, rounded. With maxlevels 11: level 11 gives 0, level 6 gives 5, level 1
    // gives 10.
    const int thistenth =
      static_cast<int>(static_cast<float>(g.maxlevels - level) / (g.maxlevels - 1.0) * 10.0 + 0.5);
    if (thistenth != lasttenth)
    {
      if (g.verbose)
      {
        std::printf("Done with %d percent.\n", 10 * thistenth);
      }
      // Compaction runs at tenths 1 to 9 only; the call after the loop covers the last step, so
      // the ids are never compacted twice in a row.
      if (thistenth <= 9 && cmtostat(g))
      {
        return 1;
      }
      lasttenth = thistenth;
    }
  }
  if (cmtostat(g))
  {
    return 1;
  }
  // Adjustments are decided only after the final compaction.
  make_adjustments(g);
  return 0;
}

} // namespace
} // namespace genus0core

using namespace genus0core;

void
genus0init(genus0parameters * g0)
{
  g0->input = nullptr;
  g0->return_adjusted_label_map = 1;
  g0->return_surface = 1;
  g0->dims[0] = g0->dims[1] = g0->dims[2] = 0;
  g0->value = 0;
  g0->alt_value = 0;
  g0->contour_value = 0xFFFF;
  g0->alt_contour_value = 0xFFFF;
  g0->cut_loops = 0;
  g0->pad[0] = g0->pad[1] = g0->pad[2] = 2;
  g0->connectivity = 6;
  g0->any_genus = 0;
  g0->biggest_component = 1;
  g0->connected_component = 1;
  g0->ijk2ras = nullptr;
  g0->extraijkscale[0] = g0->extraijkscale[1] = g0->extraijkscale[2] = 1.0f;
  g0->verbose = 0;
  g0->output = nullptr;
  g0->vert_count = 0;
  g0->vertices = nullptr;
  g0->tri_count = 0;
  g0->triangles = nullptr;
  g0->calloced_output = 0;
}

int
genus0(genus0parameters * g0)
{
  Genus0Context & g = genus0_module_context();
  // The shared context keeps its counter from the last run, so it is set again here.
  g.comp_count = 10;

  if (set_up(g, g0))
  {
    return fail_run(g, g0);
  }
  // With any_genus set, growth is skipped and the surface is taken from the volume as it was set
  // up.
  if (!g0->any_genus && grow_and_adjust(g))
  {
    return fail_run(g, g0);
  }

  const int dims[3] = { g.img_horiz, g.img_vert, g.img_depth };
  if (GetSurf(g, g.zpic, 1, dims, g0->connectivity, &g0->triangles, &g0->vertices, &g0->tri_count,
              &g0->vert_count, g0))
  {
    return fail_run(g, g0);
  }
  // The surface is reduced to its biggest component only when it has both triangles and vertices.
  if (g0->biggest_component && g0->tri_count > 0 && g0->vert_count > 0 &&
      big_component(g, &g0->triangles, &g0->vertices, &g0->vert_count, &g0->tri_count))
  {
    return fail_run(g, g0);
  }
  if (save_image(g, g0))
  {
    return fail_run(g, g0);
  }

  Gfree(g, g.zpic);
  g.zpic = nullptr;
  if (!g0->any_genus)
  {
    // The status array is released here only when growth ran.
    Gfree(g, g.status);
    g.status = nullptr;
  }
  // The counts stay set even when the surface arrays are released.
  if (!g0->return_surface)
  {
    Gfree(g, g0->vertices);
    Gfree(g, g0->triangles);
    g0->vertices = nullptr;
    g0->triangles = nullptr;
  }
  if (g.verbose)
  {
    std::printf("Vertices: %d  Triangles: %d\n", g0->vert_count, g0->tri_count);
  }
  Gfree_all(g, 1);
  return 0;
}

void
genus0destruct(genus0parameters * g0)
{
  if (g0->vertices)
  {
    basic_free(g0->vertices);
    g0->vertices = nullptr;
  }
  if (g0->triangles)
  {
    basic_free(g0->triangles);
    g0->triangles = nullptr;
  }
  // Output is freed only when the core allocated it; a caller's buffer is left alone.
  if (g0->calloced_output && g0->output)
  {
    basic_free(g0->output);
    g0->output = nullptr;
    g0->calloced_output = 0;
  }
}
