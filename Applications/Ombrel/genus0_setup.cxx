// Set-up of a genus-zero run: record checks, crop and padding, largest piece,
// voxel size, neighbour tables and the exact anisotropic distance map.
#include "ParallelPieces.h"
#include "genus0_context.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace genus0core
{

namespace
{

// Offset of block cell c = x + 3y + 9z from the centre voxel of a grid whose
// rows are h voxels long and whose planes have v rows.
int
cell_offset(int c, int h, int v)
{
  const int x = c % 3 - 1;
  const int y = (c / 3) % 3 - 1;
  const int z = c / 9 - 1;
  return x + h * (y + v * z);
}

// Block cells of the 18-neighbourhood (no corners, no centre), increasing.
constexpr int cells18[18] = { 1, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 21, 22, 23, 25 };
// Block cells of the face neighbours in the order -x, +x, -y, +y, -z, +z.
constexpr int cells6[6] = { 12, 14, 10, 16, 4, 22 };

void
set_grid_size(Genus0Context & g, const std::size_t size[3])
{
  g.img_horiz = static_cast<int>(size[0]);
  g.img_vert = static_cast<int>(size[1]);
  g.img_depth = static_cast<int>(size[2]);
  for (int a = 0; a < 3; ++a)
  {
    g.paddeddims[a] = size[a];
  }
  g.num_voxels = size[0] * size[1] * size[2];
}

// Padded sizes of the box, or false when the grid would be too large for the
// int indices and component ids used downstream (voxels + 12 must fit).
bool
padded_size(const int autocrop[3][2], const int pad[3], std::size_t size[3])
{
  const std::size_t limit = static_cast<std::size_t>(INT_MAX) - 12;
  std::size_t       total = 1;
  for (int a = 0; a < 3; ++a)
  {
    size[a] = static_cast<std::size_t>(autocrop[a][1] - autocrop[a][0]) + 1 + 2 * static_cast<std::size_t>(pad[a]);
    total *= size[a];
    if (size[a] > limit || total > limit)
    {
      return false;
    }
  }
  return true;
}

void
normalise_record(Genus0Context & g, genus0parameters * g0)
{
  if (g0->connectivity != 6 && g0->connectivity != 18)
  {
    g0->connectivity = 6;
  }
  g.connectivity = g0->connectivity;
  g.invconnectivity = g.connectivity == 6 ? 18 : 6;

  for (int a = 0; a < 3; ++a)
  {
    if (g0->pad[a] < 2)
    {
      g0->pad[a] = 2;
    }
  }
  g0->biggest_component = g0->biggest_component != 0;
  g0->cut_loops = g0->cut_loops != 0;
  g0->return_surface = g0->return_surface != 0;
  g0->return_adjusted_label_map = g0->return_adjusted_label_map != 0;
  g.cut_loops = g0->cut_loops;
}

// Smallest box holding every voxel whose value passes `inside`; when there is
// none, lo stays above hi on every axis.
template <typename T, typename Inside>
void
bounding_box(const T * volume, const std::size_t dims[3], Inside inside, std::size_t lo[3], std::size_t hi[3])
{
  for (int a = 0; a < 3; ++a)
  {
    lo[a] = dims[a];
    hi[a] = 0;
  }
  for (std::size_t z = 0; z < dims[2]; ++z)
  {
    for (std::size_t y = 0; y < dims[1]; ++y)
    {
      const T * row = volume + dims[0] * (y + dims[1] * z);
      for (std::size_t x = 0; x < dims[0]; ++x)
      {
        if (!inside(row[x]))
        {
          continue;
        }
        if (x < lo[0]) lo[0] = x;
        if (x > hi[0]) hi[0] = x;
        if (y < lo[1]) lo[1] = y;
        if (y > hi[1]) hi[1] = y;
        if (z < lo[2]) lo[2] = z;
        if (z > hi[2]) hi[2] = z;
      }
    }
  }
}

// Bounding box of the voxels equal to value; false when there is none.
bool
find_bounding_box(Genus0Context & g, const genus0parameters * g0)
{
  const std::size_t    dims[3] = { static_cast<std::size_t>(g0->dims[0]),
                                   static_cast<std::size_t>(g0->dims[1]),
                                   static_cast<std::size_t>(g0->dims[2]) };
  const unsigned short value = g0->value;
  std::size_t          lo[3];
  std::size_t          hi[3];
  bounding_box(g0->input, dims, [value](unsigned short v) { return v == value; }, lo, hi);
  bool found = true;
  for (int a = 0; a < 3; ++a)
  {
    g.autocrop[a][0] = static_cast<int>(lo[a]);
    g.autocrop[a][1] = static_cast<int>(hi[a]);
    if (lo[a] > hi[a])
    {
      found = false;
    }
  }
  return found;
}

void
copy_box_to_zpic(Genus0Context & g, const genus0parameters * g0)
{
  const std::size_t nx = g0->dims[0];
  const std::size_t ny = g0->dims[1];
  const std::size_t h = g.paddeddims[0];
  const std::size_t v = g.paddeddims[1];
  for (int z = g.autocrop[2][0]; z <= g.autocrop[2][1]; ++z)
  {
    const std::size_t pz = z - g.autocrop[2][0] + g0->pad[2];
    for (int y = g.autocrop[1][0]; y <= g.autocrop[1][1]; ++y)
    {
      const std::size_t      py = y - g.autocrop[1][0] + g0->pad[1];
      const unsigned short * src = g0->input + nx * (y + ny * z);
      unsigned char *        dst = g.zpic + h * (py + v * pz) + g0->pad[0];
      const int              lo = g.autocrop[0][0];
      for (int x = lo; x <= g.autocrop[0][1]; ++x)
      {
        dst[x - lo] = src[x] == g0->value;
      }
    }
  }
}

void
compute_voxel_size(Genus0Context & g, genus0parameters * g0)
{
  for (int a = 0; a < 3; ++a)
  {
    if (g0->ijk2ras)
    {
      const float * m = g0->ijk2ras;
      const float   s = m[a] * m[a] + m[a + 4] * m[a + 4] + m[a + 8] * m[a + 8];
      g.voxelsize[a] = static_cast<float>(std::sqrt(static_cast<double>(s)));
    }
    else
    {
      g.voxelsize[a] = 1.0f;
    }
    // A non-finite scale is as meaningless as a zero one.
    if (!(g0->extraijkscale[a] > 0.0f) || !std::isfinite(g0->extraijkscale[a]))
    {
      g0->extraijkscale[a] = 1.0f;
    }
    g.voxelsize[a] *= g0->extraijkscale[a];
  }
  float m = g.voxelsize[0];
  if (g.voxelsize[1] < m) m = g.voxelsize[1];
  if (g.voxelsize[2] < m) m = g.voxelsize[2];
  g.minvoxelsize = (m > 0.0f && std::isfinite(m)) ? m : 1.0f;
}

void
init_status(Genus0Context & g)
{
  const int h = g.img_horiz;
  const int v = g.img_vert;
  const int d = g.img_depth;
  for (std::size_t i = 0; i < g.num_voxels; ++i)
  {
    g.status[i] = g.zpic[i] != g.cut_loops ? 3 : 0;
  }
  for (int z = 0; z < d; ++z)
  {
    for (int y = 0; y < v; ++y)
    {
      int * row = g.status + static_cast<std::size_t>(h) * (y + static_cast<std::size_t>(v) * z);
      if (z == 0 || z == d - 1 || y == 0 || y == v - 1)
      {
        for (int x = 0; x < h; ++x)
        {
          row[x] = 4;
        }
      }
      else
      {
        row[0] = 4;
        row[h - 1] = 4;
      }
    }
  }
}

// The layer just inside the faces takes the largest distance, so the first
// growth level reaches it.
void
raise_inner_layer(Genus0Context & g)
{
  const int h = g.img_horiz;
  const int v = g.img_vert;
  const int d = g.img_depth;
  for (int z = 1; z <= d - 2; ++z)
  {
    for (int y = 1; y <= v - 2; ++y)
    {
      float * row = g.fzpic + static_cast<std::size_t>(h) * (y + static_cast<std::size_t>(v) * z);
      if (z == 1 || z == d - 2 || y == 1 || y == v - 2)
      {
        for (int x = 1; x <= h - 2; ++x)
        {
          row[x] = g.fzpicmax;
        }
      }
      else
      {
        row[1] = g.fzpicmax;
        row[h - 2] = g.fzpicmax;
      }
    }
  }
}

} // namespace

void
make_neighbour_tables(Genus0Context & g)
{
  const int h = g.img_horiz;
  const int v = g.img_vert;
  for (int c = 0; c < 27; ++c)
  {
    g.offs[c] = cell_offset(c, h, v);
    g.pass[c] = 1;
  }
  for (int i = 0; i < 6; ++i)
  {
    g.nbrs[i] = g.offs[cells6[i]];
  }
  for (int i = 0; i < 18; ++i)
  {
    g.nbrs18[i] = g.offs[cells18[i]];
  }

  static const int dir6[6][3] = { { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 } };
  int dir18[18][3];
  int nd = 0;
  for (int dz = -1; dz <= 1; ++dz)
  {
    for (int dy = -1; dy <= 1; ++dy)
    {
      for (int dx = -1; dx <= 1; ++dx)
      {
        const bool has_zero = dx == 0 || dy == 0 || dz == 0;
        if (has_zero && !(dx == 0 && dy == 0 && dz == 0))
        {
          dir18[nd][0] = dx;
          dir18[nd][1] = dy;
          dir18[nd][2] = dz;
          ++nd;
        }
      }
    }
  }

  for (int c = 0; c < 27; ++c)
  {
    const int x = c % 3;
    const int y = (c / 3) % 3;
    const int z = c / 9;
    auto      neighbour = [&](const int d[3]) {
      const int nx = x + d[0];
      const int ny = y + d[1];
      const int nz = z + d[2];
      if (nx < 0 || nx > 2 || ny < 0 || ny > 2 || nz < 0 || nz > 2)
      {
        return -1;
      }
      const int n = nx + 3 * ny + 9 * nz;
      return n == 13 ? -1 : n;
    };
    // Row layout: the count, then the neighbours inside the block, then zeros.
    auto fill_row = [&](int * row, const auto & dirs, int directions) {
      int k = 0;
      for (int i = 0; i < directions; ++i)
      {
        const int n = neighbour(dirs[i]);
        if (n >= 0)
        {
          row[++k] = n;
        }
      }
      row[0] = k;
      for (int i = k + 1; i <= directions; ++i)
      {
        row[i] = 0;
      }
    };
    fill_row(g.elist[c], dir6, 6);
    fill_row(g.elist18[c], dir18, 18);
  }
}

namespace
{

// Labels the object's pieces 1, 2, ... in status by breadth-first search in
// scan order and returns the number of pieces. The object keeps the margin's
// distance from the border, so every neighbour of an object voxel lies inside
// the grid.
int
label_pieces(Genus0Context & g, int connectivity)
{
  const int         h = g.img_horiz;
  const int         v = g.img_vert;
  const std::size_t n = g.num_voxels;
  unsigned char *   zpic = g.zpic;
  int *             status = g.status;
  int *             que = g.que;

  int off[18];
  int noff = 0;
  if (connectivity == 18)
  {
    for (int i = 0; i < 18; ++i)
    {
      off[noff++] = cell_offset(cells18[i], h, v);
    }
  }
  else
  {
    for (int i = 0; i < 6; ++i)
    {
      off[noff++] = cell_offset(cells6[i], h, v);
    }
  }

  for (std::size_t i = 0; i < n; ++i)
  {
    status[i] = 0;
    if (zpic[i])
    {
      zpic[i] = 1;
    }
  }
  int label = 0;
  for (std::size_t i = 0; i < n; ++i)
  {
    if (zpic[i] != 1)
    {
      continue;
    }
    ++label;
    zpic[i] = 2;
    std::size_t head = 0;
    std::size_t tail = 0;
    que[tail++] = static_cast<int>(i);
    while (head < tail)
    {
      const int q = que[head++];
      status[q] = label;
      for (int k = 0; k < noff; ++k)
      {
        const int nb = q + off[k];
        if (zpic[nb] == 1)
        {
          zpic[nb] = 2;
          que[tail++] = nb;
        }
      }
    }
  }
  return label;
}

// Shrinks the grid to the box of zpic plus the margin, in place, and moves
// autocrop with it.
void
recrop_to_object(Genus0Context & g, const int pad[3])
{
  unsigned char * zpic = g.zpic;
  std::size_t     lo[3];
  std::size_t     hi[3];
  bounding_box(zpic, g.paddeddims, [](unsigned char v) { return v != 0; }, lo, hi);

  std::size_t size[3];
  std::size_t shift[3];
  for (int a = 0; a < 3; ++a)
  {
    g.autocrop[a][0] = g.autocrop[a][0] + static_cast<int>(lo[a]) - pad[a];
    g.autocrop[a][1] = g.autocrop[a][0] + static_cast<int>(hi[a] - lo[a]);
    size[a] = hi[a] - lo[a] + 1 + 2 * static_cast<std::size_t>(pad[a]);
    shift[a] = lo[a] - pad[a];
  }
  // Every source index is at least its destination index: a forward copy in
  // place is safe.
  const std::size_t oh = g.paddeddims[0];
  const std::size_t ov = g.paddeddims[1];
  std::size_t       dst = 0;
  for (std::size_t z = 0; z < size[2]; ++z)
  {
    for (std::size_t y = 0; y < size[1]; ++y)
    {
      const unsigned char * src = zpic + shift[0] + oh * (y + shift[1] + ov * (z + shift[2]));
      for (std::size_t x = 0; x < size[0]; ++x)
      {
        zpic[dst++] = src[x];
      }
    }
  }
  set_grid_size(g, size);
}

} // namespace

int
get_cc(Genus0Context & g, genus0parameters * g0)
{
  const int label = label_pieces(g, g0->connectivity);

  int * count = static_cast<int *>(Gcalloc(g, static_cast<std::size_t>(label) + 1, sizeof(int), 0));
  if (!count)
  {
    error_msg(g, "Memory error.\n", 511);
    return 1;
  }
  for (std::size_t i = 0; i < g.num_voxels; ++i)
  {
    ++count[g.status[i]];
  }
  // On a tie the piece met first in the scan stays.
  int best = 1;
  for (int l = 2; l <= label; ++l)
  {
    if (count[l] > count[best])
    {
      best = l;
    }
  }
  for (std::size_t i = 0; i < g.num_voxels; ++i)
  {
    g.zpic[i] = g.status[i] == best;
    g.status[i] = 0;
  }
  Gfree(g, count);

  recrop_to_object(g, g0->pad);
  return 0;
}

namespace
{
// Length of each row scratch block; every thread of the transform has its own
// block at slot * scratch_length.
std::size_t
scratch_length(const Genus0Context & g)
{
  return std::max<std::size_t>({ 2, g.g_axis_len[0], g.g_axis_len[1], g.g_axis_len[2] });
}

void
process_row_in(Genus0Context & g, std::size_t slot, int axis, float * start)
{
  const std::size_t n = g.g_axis_len[axis];
  const float       dx = std::fabs(g.g_deltax[axis]);
  const std::size_t scratch = slot * scratch_length(g);
  float **          site = g.g_j + scratch;
  float *           bound = g.g_x + scratch;

  std::size_t nsites = 0;
  for (std::size_t i = 0; i < n; ++i)
  {
    if (start[i] != FLT_MAX)
    {
      site[nsites++] = start + i;
    }
  }
  if (nsites == 0)
  {
    return;
  }

  // Lower envelope of the parabolas, kept as a stack in the first entries of
  // the site list itself (the stack never outgrows the sites read so far).
  const float * recip = g.g_recip[axis];
  const float * square = g.g_square[axis];
  std::size_t   top = 0;
  bound[0] = -FLT_MAX;
  for (std::size_t k = 1; k < nsites; ++k)
  {
    float * const     q = site[k];
    const std::size_t qi = static_cast<std::size_t>(q - start);
    const float       qx = static_cast<float>(qi) * dx;
    for (;;)
    {
      const float *     p = site[top];
      const std::size_t dq = qi - static_cast<std::size_t>(p - start);
      const float       s = (*q - *p - square[dq]) * recip[dq] + qx;
      if (s > bound[top])
      {
        ++top;
        site[top] = q;
        bound[top] = s;
        break;
      }
      if (top == 0)
      {
        site[0] = q;
        bound[0] = -FLT_MAX;
        break;
      }
      --top;
    }
  }

  float * out = g.g_tmp_row + scratch;
  for (std::size_t i = n; i-- > 0;)
  {
    const float xi = static_cast<float>(i) * dx;
    while (bound[top] > xi)
    {
      --top;
    }
    const float * p = site[top];
    const float   d = static_cast<float>(static_cast<std::ptrdiff_t>(i) - (p - start)) * dx;
    out[i] = d * d + *p;
  }
  for (std::size_t i = 0; i < n; ++i)
  {
    start[i] = out[i];
  }
}

void
recursive_add_dist_squared_in(Genus0Context & g, std::size_t slot, int axis, float * start)
{
  if (axis == 0)
  {
    process_row_in(g, slot, 0, start);
    return;
  }
  const std::size_t len = g.g_axis_len[axis];
  const std::size_t stride = g.g_stride[axis];
  float *           tmp = g.g_tmp + slot * scratch_length(g);
  for (std::size_t o = 0; o < stride; ++o)
  {
    float * line = start + o;
    for (std::size_t k = 0; k < len; ++k)
    {
      tmp[k] = line[k * stride];
    }
    process_row_in(g, slot, axis, tmp);
    for (std::size_t k = 0; k < len; ++k)
    {
      line[k * stride] = tmp[k];
    }
  }
  for (std::size_t k = 0; k < len; ++k)
  {
    recursive_add_dist_squared_in(g, slot, axis - 1, start + k * stride);
  }
}
} // namespace

void
process_row(Genus0Context & g, int axis, float * start)
{
  process_row_in(g, 0, axis, start);
}

void
recursive_add_dist_squared(Genus0Context & g, int axis, float * start)
{
  recursive_add_dist_squared_in(g, 0, axis, start);
}

namespace
{

void
release_dist_scratch(Genus0Context & g)
{
  for (int a = 0; a < 2; ++a)
  {
    if (g.g_recip)
    {
      Gfree(g, g.g_recip[a]);
    }
    if (g.g_square)
    {
      Gfree(g, g.g_square[a]);
    }
  }
  Gfree(g, g.g_recip);
  Gfree(g, g.g_square);
  Gfree(g, g.g_x);
  Gfree(g, g.g_j);
  Gfree(g, g.g_tmp_row);
  Gfree(g, g.g_tmp);
  Gfree(g, g.g_stride);
  g.g_recip = nullptr;
  g.g_square = nullptr;
  g.g_x = nullptr;
  g.g_j = nullptr;
  g.g_tmp_row = nullptr;
  g.g_tmp = nullptr;
  g.g_stride = nullptr;
  g.g_axis_len = nullptr;
  g.g_deltax = nullptr;
}

template <typename T>
bool
track(Genus0Context & g, T *& p, std::size_t nelem, int line)
{
  p = static_cast<T *>(Gcalloc(g, nelem, sizeof(T), 0));
  if (!p)
  {
    error_msg(g, "Memory error.\n", line);
    return false;
  }
  return true;
}

// Plain distance along z to the nearest site at or below each voxel, FLT_MAX
// where there is none.
void
z_distance_upwards(const std::size_t *  axis_len,
                   const float *        deltax,
                   const unsigned char * inimage,
                   int                  inobject,
                   float *              out)
{
  const std::size_t plane = axis_len[0] * axis_len[1];
  const float       dz = std::fabs(deltax[2]);
  for (std::size_t i = 0; i < plane; ++i)
  {
    out[i] = inimage[i] == inobject ? 0.0f : FLT_MAX;
  }
  for (std::size_t z = 1; z < axis_len[2]; ++z)
  {
    float *               p = out + z * plane;
    const float *         below = p - plane;
    const unsigned char * in = inimage + z * plane;
    for (std::size_t i = 0; i < plane; ++i)
    {
      if (in[i] == inobject)
      {
        p[i] = 0.0f;
      }
      else
      {
        p[i] = below[i] == FLT_MAX ? FLT_MAX : below[i] + dz;
      }
    }
  }
}

// Per in-plane axis, 0.5 / d and d^2 for the distance d of n voxels.
bool
make_parabola_tables(Genus0Context & g, const std::size_t * axis_len, const float * deltax)
{
  if (!track(g, g.g_recip, 2, 389) || !track(g, g.g_square, 2, 391))
  {
    return false;
  }
  for (int a = 0; a < 2; ++a)
  {
    // A failed allocation releases g_recip and g_square themselves: the new
    // blocks are stored into them only on success.
    float * recip = nullptr;
    if (!track(g, recip, axis_len[a] + 1, 398))
    {
      return false;
    }
    g.g_recip[a] = recip;
    float * square = nullptr;
    if (!track(g, square, axis_len[a] + 1, 400))
    {
      return false;
    }
    g.g_square[a] = square;
    for (std::size_t n = axis_len[a]; n >= 1; --n)
    {
      const float d = std::fabs(static_cast<float>(n) * deltax[a]);
      g.g_recip[a][n] = 0.5f / d;
      g.g_square[a][n] = d * d;
    }
  }
  return true;
}

// Completes the z distances from above, plane by plane from the top; then
// squares each plane and transforms it in the plane, the planes on a few
// threads (they no longer depend on one another).
void
z_distance_downwards_and_planes(Genus0Context & g, float * out)
{
  const std::size_t plane = g.g_axis_len[0] * g.g_axis_len[1];
  const float       dz = std::fabs(g.g_deltax[2]);
  for (std::size_t z = g.g_axis_len[2] - 1; z >= 1; --z)
  {
    const float * p = out + z * plane;
    float *       below = out + (z - 1) * plane;
    for (std::size_t i = 0; i < plane; ++i)
    {
      const float x = p[i];
      if (x != FLT_MAX)
      {
        const float up = x + dz;
        if (up < below[i])
        {
          below[i] = up;
        }
      }
    }
  }
  constexpr std::size_t kPlanesPerThread = 8;
  const auto transform_planes = [&g, out, plane](std::size_t slot, std::size_t first, std::size_t end)
  {
    for (std::size_t z = first; z < end; ++z)
    {
      float * p = out + z * plane;
      for (std::size_t i = 0; i < plane; ++i)
      {
        if (p[i] != FLT_MAX)
        {
          p[i] = p[i] * p[i];
        }
      }
      recursive_add_dist_squared_in(g, slot, 1, p);
    }
  };
  suite::ParallelPieces<kMaxThreads>(g.g_axis_len[2], kPlanesPerThread, transform_planes);
}

} // namespace

int
dist_squared(Genus0Context &      g,
             int                  rank,
             const std::size_t *  axis_len,
             const float *        deltax,
             const unsigned char * inimage,
             int                  inobject,
             float *              outdist_squared)
{
  if (rank != 3)
  {
    return 1;
  }
  if (!track(g, g.g_stride, 3, 345))
  {
    return 1;
  }
  std::size_t max_axis_len = 2;
  std::size_t stride = 1;
  for (int a = 0; a < 3; ++a)
  {
    // A non-finite voxel size is refused like a zero one.
    if (axis_len[a] <= 1 || deltax[a] == 0.0f || !std::isfinite(deltax[a]))
    {
      return 1;
    }
    g.g_stride[a] = stride;
    stride *= axis_len[a];
    if (axis_len[a] > max_axis_len)
    {
      max_axis_len = axis_len[a];
    }
  }
  g.g_axis_len = axis_len;
  g.g_deltax = deltax;
  // One row scratch block per thread of the plane transforms.
  const std::size_t scratch = kMaxThreads * max_axis_len;
  if (!track(g, g.g_tmp, scratch, 358) || !track(g, g.g_tmp_row, scratch, 361) || !track(g, g.g_j, scratch, 364) ||
      !track(g, g.g_x, scratch, 367))
  {
    return 1;
  }

  z_distance_upwards(axis_len, deltax, inimage, inobject, outdist_squared);
  if (!make_parabola_tables(g, axis_len, deltax))
  {
    return 1;
  }
  z_distance_downwards_and_planes(g, outdist_squared);
  release_dist_scratch(g);
  return 0;
}

namespace
{

bool
create_tracker_list(Genus0Context & g)
{
  g.calloced = 0;
  g.calloc_list = static_cast<void **>(basic_calloc(g.max_calloced, sizeof(void *)));
  if (!g.calloc_list)
  {
    error_msg(g, "Memory error.\n", 559);
    return false;
  }
  g.persist = static_cast<int *>(basic_calloc(g.max_calloced, sizeof(int)));
  if (!g.persist)
  {
    error_msg(g, "Memory error.\n", 563);
    return false;
  }
  return true;
}

// zpic on the padded grid of the object's box.
bool
crop_and_pad(Genus0Context & g, const genus0parameters * g0)
{
  if (!find_bounding_box(g, g0))
  {
    error_msg(g, "No data in volume matches specified value.\n", 596);
    return false;
  }
  std::size_t size[3];
  if (!padded_size(g.autocrop, g0->pad, size))
  {
    error_msg(g, "Bad input volume dimensions.\n", 555);
    return false;
  }
  set_grid_size(g, size);
  if (!track(g, g.zpic, g.num_voxels, 606))
  {
    return false;
  }
  copy_box_to_zpic(g, g0);
  return true;
}

bool
keep_largest_piece(Genus0Context & g, genus0parameters * g0)
{
  g.que_size = static_cast<int>(g.num_voxels);
  if (!track(g, g.que, g.num_voxels, 624) || !track(g, g.status, g.num_voxels, 628))
  {
    return false;
  }
  if (get_cc(g, g0))
  {
    error_msg(g, "Connected component error.\n", 632);
    return false;
  }
  return true;
}

// fzpic: distance to the class that is not grown; fzpicmax and maxlevels.
bool
make_distance_map(Genus0Context & g)
{
  if (!track(g, g.fzpic, g.num_voxels, 708))
  {
    return false;
  }
  if (dist_squared(g, 3, g.paddeddims, g.voxelsize, g.zpic, 1 - g.cut_loops, g.fzpic))
  {
    error_msg(g, "Memory error.\n", 715);
    return false;
  }
  // The largest of the pieces' maxima is the maximum, whatever the split.
  float   piece_max[kMaxThreads] = {};
  float * fzpic = g.fzpic;
  const auto take_roots = [fzpic, &piece_max](std::size_t piece, std::size_t begin, std::size_t end)
  {
    float largest = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
    {
      fzpic[i] = std::sqrt(fzpic[i]);
      if (fzpic[i] > largest)
      {
        largest = fzpic[i];
      }
    }
    piece_max[piece] = largest;
  };
  suite::ParallelPieces<kMaxThreads>(g.num_voxels, std::size_t(1) << 20, take_roots);
  g.fzpicmax = 0.0f;
  for (const float largest : piece_max)
  {
    if (largest > g.fzpicmax)
    {
      g.fzpicmax = largest;
    }
  }
  // Extreme voxel sizes can push the level count out of int range.
  const double levels = static_cast<double>(g.fzpicmax / g.minvoxelsize) + 2.5;
  if (!std::isfinite(levels) || levels > INT_MAX)
  {
    error_msg(g, "Memory error.\n", 715);
    return false;
  }
  g.maxlevels = static_cast<int>(levels);
  return true;
}

} // namespace

int
set_up(Genus0Context & g, genus0parameters * g0)
{
  g.reported = 0;
  g.verbose = g0->verbose != 0;
  if (g.verbose)
  {
    print_msg("Setting up...\n");
  }
  if (!g0->input)
  {
    error_msg(g, "No input volume.\n", 552);
    return 1;
  }
  if (g0->dims[0] < 1 || g0->dims[1] < 1 || g0->dims[2] < 1)
  {
    error_msg(g, "Bad input volume dimensions.\n", 555);
    return 1;
  }
  if (!create_tracker_list(g))
  {
    return 1;
  }
  normalise_record(g, g0);
  if (!crop_and_pad(g, g0))
  {
    return 1;
  }
  g.que = nullptr;
  g.status = nullptr;
  if (g0->connected_component && !keep_largest_piece(g, g0))
  {
    return 1;
  }
  compute_voxel_size(g, g0);
  make_neighbour_tables(g);

  if (g0->any_genus)
  {
    Gfree(g, g.que);
    g.que = nullptr;
    return 0;
  }

  g.que_size = static_cast<int>(g.num_voxels);
  if (!g.que && !track(g, g.que, g.num_voxels, 705))
  {
    return 1;
  }
  if (!make_distance_map(g))
  {
    return 1;
  }
  g.cm_size = static_cast<int>(g.num_voxels + 12);
  if (!track(g, g.cm, static_cast<std::size_t>(g.cm_size), 729))
  {
    return 1;
  }
  if (!g.status && !track(g, g.status, g.num_voxels, 734))
  {
    return 1;
  }
  init_status(g);
  raise_inner_layer(g);
  return 0;
}

} // namespace genus0core
