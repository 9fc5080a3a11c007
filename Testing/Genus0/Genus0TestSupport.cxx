/*
 * Builds the fixtures the genus-zero tests share: binary volumes stored x-fastest, and a context
 * whose allocation tracker is set up and torn down with the object. ExtractSurface runs GetSurf,
 * and optionally big_component, in a fresh context. It copies the result into owned vectors before
 * that context releases its blocks. Surface::Mesh then hands out a non-owning planar view of those
 * vectors.
 */
#include "Genus0TestSupport.h"

namespace genus0test
{
using namespace genus0core;

TrackedContext::TrackedContext()
{
  g.calloc_list = static_cast<void **>(basic_calloc(g.max_calloced, sizeof(void *)));
  g.persist = static_cast<int *>(basic_calloc(g.max_calloced, sizeof(int)));
  g.calloced = 0;
  g.reported = 0;
}

TrackedContext::~TrackedContext()
{
  Gfree_all(g, 0);
}

PlanarMesh
Surface::Mesh() const
{
  PlanarMesh m;
  m.vertCount = vertCount;
  // These pointers into the vectors stay valid only while this Surface lives and its vectors are
  // not reassigned.
  m.vertices = vertices.data();
  m.triCount = triCount;
  m.triangles = triangles.data();
  return m;
}

Surface
ExtractSurface(const BinaryVolume & volume, int connectivity, bool largestOnly)
{
  TrackedContext   context;
  genus0parameters record;
  genus0init(&record);
  Surface s;
  int *   tris = nullptr;
  float * verts = nullptr;
  s.status = GetSurf(context.g,
                     volume.inside.data(),
                     1,
                     volume.dims.data(),
                     connectivity,
                     &tris,
                     &verts,
                     &s.triCount,
                     &s.vertCount,
                     &record);
  if (s.status == 0 && largestOnly && s.vertCount > 0 && s.triCount > 0)
  {
    // Here the vertex count comes before the triangle count, the reverse of GetSurf's argument
    // order.
    s.status = big_component(context.g, &tris, &verts, &s.vertCount, &s.triCount);
  }
  if (s.status == 0)
  {
    // Copied before the context is destroyed at return; on failure the vectors stay empty.
    s.vertices.assign(verts, verts + 3 * size_t(s.vertCount));
    s.triangles.assign(tris, tris + 3 * size_t(s.triCount));
  }
  return s;
}

BinaryVolume
EmptyVolume(int nx, int ny, int nz)
{
  BinaryVolume v;
  v.dims = { { nx, ny, nz } };
  v.inside.assign(size_t(nx) * ny * nz, 0);
  return v;
}

void
SetVoxel(BinaryVolume & volume, int x, int y, int z, uint8_t value)
{
  // x varies fastest, so in a 5×5×5 volume voxel (2,2,2) is at 2+5*(2+5*2)=62.
  volume.inside[x + size_t(volume.dims[0]) * (y + size_t(volume.dims[1]) * z)] = value;
}

BinaryVolume
RandomVolume(std::mt19937 & random, const std::array<int, 3> & dims, double density, bool clearBorder)
{
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  BinaryVolume                           v = EmptyVolume(dims[0], dims[1], dims[2]);
  for (int z = 0; z < dims[2]; ++z)
    for (int y = 0; y < dims[1]; ++y)
      for (int x = 0; x < dims[0]; ++x)
      {
        const bool border = x == 0 || y == 0 || z == 0 || x == dims[0] - 1 || y == dims[1] - 1 || z == dims[2] - 1;
        // The short-circuit skips the draw for cleared border voxels, so the random sequence
        // depends on clearBorder.
        if (!(clearBorder && border) && unit(random) < density)
        {
          SetVoxel(v, x, y, z);
        }
      }
  return v;
}
} // namespace genus0test
