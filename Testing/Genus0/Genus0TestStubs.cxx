// Weak stand-ins: the library's own definitions are never pulled in for the
// symbols defined here, so the tests see only what these record.
#include "Genus0TestStubs.h"

#include "genus0_context.h"

#include <string>

Genus0StubControl &
genus0_stubs()
{
  // One function-local instance is shared by every stub and test and lasts between calls; nothing
  // here clears calls.
  static Genus0StubControl control;
  return control;
}

#define GENUS0_STUB __attribute__((weak))

namespace genus0core
{

GENUS0_STUB void
find_component(Genus0Context &, int level)
{
  // Records the level, e.g. "find_component 3".
  genus0_stubs().calls.push_back("find_component " + std::to_string(level));
}

GENUS0_STUB int
test6(Genus0Context &, int, int * nc)
{
  *nc = 0;
  return 1;
}

GENUS0_STUB int
test18(Genus0Context &, int, int * nc)
{
  *nc = 0;
  return 1;
}

GENUS0_STUB int
truecm(Genus0Context &, int st)
{
  return st;
}

GENUS0_STUB int
truecmvx(Genus0Context & g, int vx)
{
  // Reads the voxel's status directly from the context.
  return g.status[vx];
}

GENUS0_STUB int
cmtostat(Genus0Context &)
{
  genus0_stubs().calls.push_back("cmtostat");
  return 0;
}

GENUS0_STUB void
make_adjustments(Genus0Context & g)
{
  genus0_stubs().calls.push_back("make_adjustments");
  Gfree(g, g.que);
  Gfree(g, g.cm);
  Gfree(g, g.fzpic);
  // Set to null after release, so later code sees the three buffers as gone.
  g.que = nullptr;
  g.cm = nullptr;
  g.fzpic = nullptr;
}

GENUS0_STUB int
GetSurf(Genus0Context &          g,
        const unsigned char *    J,
        unsigned char            val,
        const int                dims[3],
        int                      connectivity,
        int **                   Tris,
        float **                 Verts,
        int *                    Tri_count,
        int *                    Vert_count,
        const genus0parameters * g0)
{
  Genus0StubControl & s = genus0_stubs();
  // Logs whether J is g.zpic (1 or 0), then val, dims and connectivity, e.g. "GetSurf 1 1 5x5x5
  // 6".
  s.calls.push_back("GetSurf " + std::to_string(J == g.zpic) + " " + std::to_string(val) + " " +
                    std::to_string(dims[0]) + "x" + std::to_string(dims[1]) + "x" + std::to_string(dims[2]) +
                    " " + std::to_string(connectivity));
  *Tris = static_cast<int *>(Gcalloc(g, 3 * static_cast<std::size_t>(s.triangles), sizeof(int), g0->return_surface));
  *Verts =
    static_cast<float *>(Gcalloc(g, 3 * static_cast<std::size_t>(s.vertices), sizeof(float), g0->return_surface));
  if (!*Tris || !*Verts)
  {
    // On allocation failure the counts are left untouched.
    return 1;
  }
  *Tri_count = s.triangles;
  *Vert_count = s.vertices;
  return 0;
}

GENUS0_STUB int
big_component(Genus0Context & g, int **, float **, int *, int *)
{
  genus0_stubs().calls.push_back("big_component");
  // With fail_step 1 the call is still logged, then two error messages are posted and 1 is
  // returned.
  if (genus0_stubs().fail_step == 1)
  {
    error_msg(g, "Memory error.\n", 115);
    error_msg(g, "Error getting surface components.\n", 1414);
    return 1;
  }
  return 0;
}

GENUS0_STUB int
save_image(Genus0Context & g, genus0parameters * g0)
{
  genus0_stubs().calls.push_back("save_image");
  // Allocates the label map only when it is requested and not already present, and marks it as
  // allocated here.
  if (g0->return_adjusted_label_map && !g0->output)
  {
    const std::size_t n = static_cast<std::size_t>(g0->dims[0]) * g0->dims[1] * g0->dims[2];
    g0->output = static_cast<unsigned short *>(Gcalloc(g, n, sizeof(unsigned short), 1));
    if (!g0->output)
    {
      return 1;
    }
    g0->calloced_output = 1;
  }
  // With fail_step 2 the failure comes after the label map was allocated, when it was requested,
  // so g0->output is already set.
  if (genus0_stubs().fail_step == 2)
  {
    error_msg(g, "Memory error.\n", 115);
    return 1;
  }
  return 0;
}

} // namespace genus0core
