/*
 * Turns a planar mesh into order-free sets, so two surfaces compare the same whatever their vertex
 * and triangle numbering. It also builds the reference sets by running VTK's marching cubes on a
 * padded copy of a binary volume. MarchingCubesReference converts VTK's output into the same
 * planar layout and passes it through ToSets, whose Canonical rotation keeps each triangle's
 * cyclic order. Counts are carried beside the sets, so duplicates that a set collapses still show
 * up as a count difference.
 */
#include "Genus0SurfaceReference.h"

#include <vtkCellArray.h>
#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>

namespace genus0test
{
namespace
{
Triangle
Canonical(Position a, Position b, Position c)
{
  Triangle   t{ { a, b, c } };
  // Rotating to the smallest corner keeps the cyclic order: (c, a, b) with a smallest becomes (a,
  // b, c), while (a, c, b) stays distinct as the opposite orientation.
  const auto first = std::min_element(t.begin(), t.end()) - t.begin();
  std::rotate(t.begin(), t.begin() + first, t.end());
  return t;
}
} // namespace

SurfaceSets
ToSets(const PlanarMesh & mesh, bool reverseOrientation)
{
  SurfaceSets s;
  s.vertCount = mesh.vertCount;
  s.triCount = mesh.triCount;
  std::vector<Position> pos(mesh.vertCount);
  for (int v = 0; v < mesh.vertCount; ++v)
  {
    for (int a = 0; a < 3; ++a)
    {
      // Coordinate a of vertex v sits at a*vertCount+v, so with 6 vertices the y of vertex 2 is at
      // index 8.
      pos[v][a] = mesh.vertices[a * mesh.vertCount + v];
    }
    s.vertices.insert(pos[v]);
  }
  for (int t = 0; t < mesh.triCount; ++t)
  {
    const int a = mesh.triangles[t];
    const int b = mesh.triangles[mesh.triCount + t];
    const int c = mesh.triangles[2 * mesh.triCount + t];
    s.triangles.insert(reverseOrientation ? Canonical(pos[a], pos[c], pos[b]) : Canonical(pos[a], pos[b], pos[c]));
  }
  return s;
}

SurfaceSets
MarchingCubesReference(const BinaryVolume & volume, bool invert)
{
  // One extra sample on each side, and origin -1 puts sample (x, y, z) at voxel (x-1, y-1, z-1),
  // so output positions come out in the volume's own indices.
  const int            nx = volume.dims[0] + 2, ny = volume.dims[1] + 2, nz = volume.dims[2] + 2;
  vtkNew<vtkImageData> image;
  image->SetDimensions(nx, ny, nz);
  image->SetOrigin(-1.0, -1.0, -1.0);
  image->SetSpacing(1.0, 1.0, 1.0);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  auto * p = static_cast<unsigned char *>(image->GetScalarPointer());
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
      {
        const uint8_t in = volume.At(x - 1, y - 1, z - 1) ? 1 : 0;
        *p++ = invert ? 1 - in : in;
      }

  vtkNew<vtkMarchingCubes> mc;
  mc->SetInputData(image);
  // With samples of only 0 and 1, a 0.5 threshold puts each vertex at the midpoint of a cut edge.
  mc->SetValue(0, 0.5);
  mc->ComputeNormalsOff();
  mc->ComputeGradientsOff();
  mc->ComputeScalarsOff();
  mc->Update();
  vtkPolyData * out = mc->GetOutput();

  std::vector<float> vertices(3 * out->GetNumberOfPoints());
  const int          nv = static_cast<int>(out->GetNumberOfPoints());
  for (int v = 0; v < nv; ++v)
  {
    double q[3];
    out->GetPoint(v, q);
    for (int a = 0; a < 3; ++a)
    {
      vertices[a * nv + v] = static_cast<float>(q[a]);
    }
  }
  std::vector<std::array<int, 3>> tris;
  vtkCellArray *                  polys = out->GetPolys();
  polys->InitTraversal();
  vtkIdType         n = 0;
  const vtkIdType * ids = nullptr;
  while (polys->GetNextCell(n, ids))
  {
    if (n == 3)
    {
      tris.push_back({ { int(ids[0]), int(ids[1]), int(ids[2]) } });
    }
  }
  const int        nt = static_cast<int>(tris.size());
  std::vector<int> triangles(3 * nt);
  for (int t = 0; t < nt; ++t)
  {
    for (int c = 0; c < 3; ++c)
    {
      triangles[c * nt + t] = tris[t][c];
    }
  }
  PlanarMesh mesh;
  mesh.vertCount = nv;
  mesh.vertices = vertices.data();
  mesh.triCount = nt;
  mesh.triangles = triangles.data();
  // ToSets copies values into sets, so the local vectors the mesh points into may go out of scope
  // afterwards.
  SurfaceSets s = ToSets(mesh);
  // Polygons other than triangles would be a difference of their own.
  s.triCount = static_cast<int>(out->GetNumberOfPolys());
  return s;
}
} // namespace genus0test
