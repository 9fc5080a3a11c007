// Surface extraction and result writing of the genus-zero core.
//
// The surface is marching cubes on a binary volume: vertices at the midpoints
// of the cut grid edges, each created once. Every grid edge is owned by the one
// cell of which it is edge 5, 6 or 11 (the edges meeting at corner 6); an
// owner is always visited before the cells that share its edges and lies in
// the same or the previous cell plane, so the vertex numbers of two cell
// planes are all that must be remembered.
#include "genus0_context.h"
#include "tricases.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace genus0core
{
namespace
{
using CaseTable = int[256][19];

// Corner offsets of a cell in VTK's corner numbering; corner n adds bit 1 << n.
constexpr int kCorner[8][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 },
                                { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } };

// Per cell edge: whether its owner lies in the previous (0) or the current (1)
// cell plane, which of the owner's edges 5, 6, 11 it is, and the owner's
// offset within the plane in units of (1, cells per row).
constexpr int kPlaneIdx[12] = { 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1 };
constexpr int kCType[12] = { 1, 0, 1, 0, 1, 0, 1, 0, 2, 2, 2, 2 };
constexpr int kOwnerDi[12] = { 0, 0, 0, -1, 0, 0, 0, -1, -1, 0, -1, 0 };
constexpr int kOwnerDj[12] = { -1, 0, 0, 0, -1, 0, 0, 0, -1, -1, 0, 0 };

// Position of the vertex on owned edge 5, 6 or 11 inside its cell.
constexpr float kHalf[3][3] = { { 1.0f, 0.5f, 1.0f }, { 0.5f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.5f } };

// Which owned edge an edge number is: 0 for 5, 1 for 6, 2 for 11, else -1.
int
OwnedPart(int edge)
{
  return edge == 5 ? 0 : edge == 6 ? 1 : edge == 11 ? 2 : -1;
}

} // namespace

// The case table for a connectivity, from the pristine rows. Above 6 a case
// is triangulated like its complement turned inside out, which joins inside
// corners across a face diagonal; 26 also joins opposite corners by a tube.
void
prepare_tricases(int connectivity, int cases[256][19])
{
  std::memcpy(cases, tricases, sizeof(tricases));
  if (connectivity <= 6)
  {
    return;
  }
  for (int c = 0; c < 128; ++c)
  {
    for (int e = 0; e < 19; ++e)
    {
      const int keep = cases[c][e];
      cases[c][e] = cases[255 - c][e];
      cases[255 - c][e] = keep;
    }
  }
  if (connectivity == 26)
  {
    const int tubes[4] = { 65, 130, 40, 20 };
    for (int r = 0; r < 4; ++r)
    {
      std::memcpy(cases[tubes[r]], altcases[r], sizeof(cases[0]));
    }
  }
  for (int c = 0; c < 256; ++c)
  {
    int * row = cases[c];
    for (int t = 0; t < 6; ++t)
    {
      const int keep = row[3 * t];
      row[3 * t] = row[3 * t + 1];
      row[3 * t + 1] = keep;
    }
  }
}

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
        const genus0parameters * g0)
{
  *Tris = nullptr;
  *Verts = nullptr;
  *Tri_count = 0;
  *Vert_count = 0;
  CaseTable cases;
  prepare_tricases(connectivity, cases);

  const std::ptrdiff_t H = dims[0], V = dims[1], D = dims[2];
  const std::ptrdiff_t ih1 = H > 1 ? H - 1 : 0;
  const std::ptrdiff_t iv1 = V > 1 ? V - 1 : 0;
  const std::ptrdiff_t id1 = D > 1 ? D - 1 : 0;
  const std::ptrdiff_t cp = ih1 * iv1;

  int * v_idx = static_cast<int *>(Gcalloc(g, 6 * static_cast<std::size_t>(cp), sizeof(int), 0));
  if (!v_idx)
  {
    error_msg(g, "Memory error.\n", 1086);
    return 1;
  }
  unsigned char * cellcase = static_cast<unsigned char *>(Gcalloc(g, static_cast<std::size_t>(cp * id1), 1, 0));
  if (!cellcase)
  {
    error_msg(g, "Memory error.\n", 1089);
    return 1;
  }

  int tc[256];
  int vc[256];
  for (int c = 0; c < 256; ++c)
  {
    int entries = 0;
    int owned[3] = { 0, 0, 0 };
    for (int e = 0; e < 19 && cases[c][e] != -1; ++e)
    {
      ++entries;
      const int part = OwnedPart(cases[c][e]);
      if (part >= 0)
      {
        owned[part] = 1;
      }
    }
    tc[c] = entries / 3;
    vc[c] = owned[0] + owned[1] + owned[2];
  }

  // Each inside voxel is a corner of the eight cells around it.
  for (std::ptrdiff_t z = 1; z < D - 1; ++z)
  {
    for (std::ptrdiff_t y = 1; y < V - 1; ++y)
    {
      const unsigned char * row = J + H * (y + V * z);
      for (std::ptrdiff_t x = 1; x < H - 1; ++x)
      {
        if (row[x] != val)
        {
          continue;
        }
        for (int n = 0; n < 8; ++n)
        {
          const std::ptrdiff_t cell = (x - kCorner[n][0]) + ih1 * ((y - kCorner[n][1]) + iv1 * (z - kCorner[n][2]));
          cellcase[cell] |= static_cast<unsigned char>(1 << n);
        }
      }
    }
  }

  std::uint64_t        triTotal = 0;
  std::uint64_t        vertTotal = 0;
  const std::ptrdiff_t cells = cp * id1;
  for (std::ptrdiff_t c = 0; c < cells; ++c)
  {
    triTotal += tc[cellcase[c]];
    vertTotal += vc[cellcase[c]];
  }
  // The arrays hold three ints or floats per element and are indexed by int.
  if (3 * triTotal > INT_MAX || 3 * vertTotal > INT_MAX)
  {
    error_msg(g, "Memory error.\n", 115);
    return 1;
  }
  const int tri_count = static_cast<int>(triTotal);
  const int vert_count = static_cast<int>(vertTotal);
  const int keep = g0 ? g0->return_surface : 0;
  int *     tris = static_cast<int *>(Gcalloc(g, 3 * static_cast<std::size_t>(tri_count), sizeof(int), keep));
  if (!tris)
  {
    error_msg(g, "Memory error.\n", 1148);
    return 1;
  }
  float * verts = static_cast<float *>(Gcalloc(g, 3 * static_cast<std::size_t>(vert_count), sizeof(float), keep));
  if (!verts)
  {
    error_msg(g, "Memory error.\n", 1151);
    return 1;
  }
  *Tris = tris;
  *Verts = verts;
  *Tri_count = tri_count;
  *Vert_count = vert_count;

  const std::ptrdiff_t cellplanem[3] = { 0, cp, 2 * cp };
  const std::ptrdiff_t tcm[3] = { 0, tri_count, 2 * static_cast<std::ptrdiff_t>(tri_count) };
  std::ptrdiff_t       coffs[12];
  for (int e = 0; e < 12; ++e)
  {
    coffs[e] = kOwnerDi[e] + ih1 * kOwnerDj[e];
  }
  int nextVert = 0;
  int nextTri = 0;
  for (std::ptrdiff_t k = 0; k < id1; ++k)
  {
    std::ptrdiff_t planeoff[2];
    planeoff[1] = (k % 2) * 3 * cp;
    planeoff[0] = 3 * cp - planeoff[1];
    const unsigned char * plane = cellcase + cp * k;
    for (std::ptrdiff_t j = 0; j < iv1; ++j)
    {
      for (std::ptrdiff_t i = 0; i < ih1; ++i)
      {
        const std::ptrdiff_t pc = i + j * ih1;
        const int *          row = cases[plane[pc]];
        if (tc[plane[pc]] == 0)
        {
          continue;
        }
        int hep[3] = { 0, 0, 0 };
        for (int e = 0; e < 19 && row[e] != -1; ++e)
        {
          const int t = OwnedPart(row[e]);
          if (t < 0 || hep[t])
          {
            continue;
          }
          hep[t] = 1;
          v_idx[planeoff[1] + cellplanem[t] + pc] = nextVert;
          verts[nextVert] = static_cast<float>(i) + kHalf[t][0];
          verts[vert_count + nextVert] = static_cast<float>(j) + kHalf[t][1];
          verts[2 * static_cast<std::ptrdiff_t>(vert_count) + nextVert] = static_cast<float>(k) + kHalf[t][2];
          ++nextVert;
        }
        for (int e = 0; e < 19 && row[e] != -1; e += 3)
        {
          for (int n = 0; n < 3; ++n)
          {
            const int edge = row[e + n];
            tris[tcm[n] + nextTri] = v_idx[planeoff[kPlaneIdx[edge]] + cellplanem[kCType[edge]] + coffs[edge] + pc];
          }
          ++nextTri;
        }
      }
    }
  }

  Gfree(g, cellcase);
  Gfree(g, v_idx);
  return 0;
}

int
big_component(Genus0Context & g, int ** Tris, float ** Verts, int * Vert_count, int * Tri_count)
{
  if (g.verbose)
  {
    print_msg("Extracting component with largest number of vertices...\n");
  }
  const int     nv = *Vert_count;
  const int     nt = *Tri_count;
  int * const   tris = *Tris;
  float * const verts = *Verts;

  int * v_count = static_cast<int *>(Gcalloc(g, nv, sizeof(int), 0));
  if (!v_count)
  {
    error_msg(g, "Memory error.\n", 1240);
    return 1;
  }
  for (std::ptrdiff_t c = 0; c < 3 * static_cast<std::ptrdiff_t>(nt); ++c)
  {
    ++v_count[tris[c]];
  }
  int * v_ran = static_cast<int *>(Gcalloc(g, static_cast<std::size_t>(nv) + 1, sizeof(int), 0));
  if (!v_ran)
  {
    error_msg(g, "Memory error.\n", 1251);
    return 1;
  }
  for (int v = 0; v < nv; ++v)
  {
    v_ran[v + 1] = v_ran[v] + v_count[v];
    v_count[v] = 0;
  }
  int * v_idx = static_cast<int *>(Gcalloc(g, v_ran[nv], sizeof(int), 0));
  if (!v_idx)
  {
    error_msg(g, "Memory error.\n", 1261);
    return 1;
  }
  for (int n = 0; n < 3; ++n)
  {
    const int * corner = tris + static_cast<std::ptrdiff_t>(n) * nt;
    for (int t = 0; t < nt; ++t)
    {
      const int v = corner[t];
      v_idx[v_ran[v] + v_count[v]++] = t;
    }
  }

  // Component labels, 1 and up, by breadth-first search over shared triangles.
  int * label = v_count;
  std::memset(label, 0, sizeof(int) * static_cast<std::size_t>(nv));
  int * que = static_cast<int *>(Gcalloc(g, nv, sizeof(int), 0));
  if (!que)
  {
    error_msg(g, "Memory error.\n", 1277);
    return 1;
  }
  int comp = 0;
  for (int seed = 0; seed < nv; ++seed)
  {
    if (label[seed] != 0)
    {
      continue;
    }
    label[seed] = ++comp;
    int head = 0;
    int tail = 0;
    que[tail++] = seed;
    while (head < tail)
    {
      const int v = que[head++];
      for (int k = v_ran[v]; k < v_ran[v + 1]; ++k)
      {
        const int t = v_idx[k];
        for (int n = 0; n < 3; ++n)
        {
          const int w = tris[static_cast<std::ptrdiff_t>(n) * nt + t];
          if (label[w] == 0)
          {
            label[w] = comp;
            que[tail++] = w;
          }
        }
      }
    }
  }

  if (comp > 1)
  {
    int * size = static_cast<int *>(Gcalloc(g, static_cast<std::size_t>(comp) + 1, sizeof(int), 0));
    if (!size)
    {
      error_msg(g, "Memory error.\n", 1309);
      return 1;
    }
    for (int v = 0; v < nv; ++v)
    {
      ++size[label[v]];
    }
    int kept = 1;
    for (int c = 2; c <= comp; ++c)
    {
      if (size[c] > size[kept])
      {
        kept = c;
      }
    }
    Gfree(g, size);

    // Kept elements only move down, so the copies can be made in place.
    int * renumber = que;
    int   newVerts = 0;
    for (int v = 0; v < nv; ++v)
    {
      renumber[v] = 0;
      if (label[v] == kept)
      {
        renumber[v] = newVerts;
        for (int a = 0; a < 3; ++a)
        {
          verts[static_cast<std::ptrdiff_t>(a) * nv + newVerts] = verts[static_cast<std::ptrdiff_t>(a) * nv + v];
        }
        ++newVerts;
      }
    }
    int newTris = 0;
    for (int t = 0; t < nt; ++t)
    {
      if (label[tris[t]] == kept)
      {
        for (int n = 0; n < 3; ++n)
        {
          tris[static_cast<std::ptrdiff_t>(n) * nt + newTris] = renumber[tris[static_cast<std::ptrdiff_t>(n) * nt + t]];
        }
        ++newTris;
      }
    }
    if (newVerts != nv && newVerts > 0)
    {
      for (int a = 1; a < 3; ++a)
      {
        std::memmove(verts + static_cast<std::ptrdiff_t>(a) * newVerts,
                     verts + static_cast<std::ptrdiff_t>(a) * nv,
                     sizeof(float) * static_cast<std::size_t>(newVerts));
      }
    }
    if (newTris != nt && newTris > 0)
    {
      for (int n = 1; n < 3; ++n)
      {
        std::memmove(tris + static_cast<std::ptrdiff_t>(n) * newTris,
                     tris + static_cast<std::ptrdiff_t>(n) * nt,
                     sizeof(int) * static_cast<std::size_t>(newTris));
      }
    }
    *Vert_count = newVerts;
    *Tri_count = newTris;
  }

  Gfree(g, que);
  Gfree(g, v_count);
  Gfree(g, v_ran);
  Gfree(g, v_idx);
  return 0;
}

int
save_image(Genus0Context & g, genus0parameters * g0)
{
  const std::ptrdiff_t nx = g0->dims[0], ny = g0->dims[1], nz = g0->dims[2];
  const int shift[3] = { g.autocrop[0][0] - g0->pad[0], g.autocrop[1][0] - g0->pad[1], g.autocrop[2][0] - g0->pad[2] };
  const int nv = g0->vert_count;
  float * const verts = g0->vertices;

  if (g0->return_adjusted_label_map)
  {
    const std::size_t voxels = static_cast<std::size_t>(nx) * ny * nz;
    if (!g0->output)
    {
      g0->output = static_cast<unsigned short *>(Gcalloc(g, voxels, sizeof(unsigned short), 1));
      if (!g0->output)
      {
        error_msg(g, "Memory error.\n", 1423);
        return 1;
      }
      g0->calloced_output = 1;
    }
    std::memcpy(g0->output, g0->input, voxels * sizeof(unsigned short));

    const std::ptrdiff_t H = g.img_horiz, V = g.img_vert, D = g.img_depth;
    if (!g0->any_genus)
    {
      // Adjusted voxels of the margin lie outside the object's box and are
      // not written.
      for (std::ptrdiff_t z = g0->pad[2]; z <= D - g0->pad[2] - 1; ++z)
      {
        for (std::ptrdiff_t y = g0->pad[1]; y <= V - g0->pad[1] - 1; ++y)
        {
          for (std::ptrdiff_t x = g0->pad[0]; x <= H - g0->pad[0] - 1; ++x)
          {
            if (g.status[x + H * (y + V * z)] == 1)
            {
              g0->output[(x + shift[0]) + nx * ((y + shift[1]) + ny * (z + shift[2]))] = g0->alt_value;
            }
          }
        }
      }
    }

    if (g0->contour_value == 0xFFFF)
    {
      g0->contour_value = g0->alt_value;
    }
    if (g0->alt_contour_value == 0xFFFF)
    {
      g0->alt_contour_value = g0->alt_value;
    }
    // Each vertex sits on the middle of a cut edge; mark the edge's inside voxel.
    for (int v = 0; v < nv; ++v)
    {
      std::ptrdiff_t pos[3];
      int            axis = 0;
      for (int a = 0; a < 3; ++a)
      {
        const float c = verts[static_cast<std::ptrdiff_t>(a) * nv + v];
        pos[a] = static_cast<std::ptrdiff_t>(c);
        if (c - static_cast<float>(pos[a]) == 0.5f)
        {
          axis = a;
        }
      }
      if (g.zpic[pos[0] + H * (pos[1] + V * pos[2])] == 0)
      {
        ++pos[axis];
      }
      const std::ptrdiff_t x = pos[0] + shift[0], y = pos[1] + shift[1], z = pos[2] + shift[2];
      if (x >= 0 && y >= 0 && z >= 0 && x < nx && y < ny && z < nz)
      {
        const std::ptrdiff_t i = x + nx * (y + ny * z);
        g0->output[i] = g0->input[i] == g0->value ? g0->contour_value : g0->alt_contour_value;
      }
    }
  }

  if (nv > 0)
  {
    for (int a = 0; a < 3; ++a)
    {
      float * plane = verts + static_cast<std::ptrdiff_t>(a) * nv;
      for (int v = 0; v < nv; ++v)
      {
        plane[v] += static_cast<float>(shift[a]);
      }
    }
  }

  if (g0->ijk2ras && nv > 0)
  {
    const float * m = g0->ijk2ras;
    float *       px = verts;
    float *       py = verts + nv;
    float *       pz = verts + 2 * static_cast<std::ptrdiff_t>(nv);
    for (int v = 0; v < nv; ++v)
    {
      const float x = px[v], y = py[v], z = pz[v];
      px[v] = m[0] * x + m[1] * y + m[2] * z + m[3];
      py[v] = m[4] * x + m[5] * y + m[6] * z + m[7];
      pz[v] = m[8] * x + m[9] * y + m[10] * z + m[11];
    }
  }
  return 0;
}

} // namespace genus0core
