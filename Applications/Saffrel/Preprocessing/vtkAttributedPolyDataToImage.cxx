/*
 * Scan-converts a closed surface mesh along rays parallel to x, one per (y, z) row of the output
 * grid, shifted by RayOffset. RequestData turns the mesh points into ray coordinates, collects
 * every triangle–ray crossing, groups the crossings by row and sorts them along each ray, then
 * fills the output stencil by crossing parity and keeps each crossing's point, cell id and row in
 * IntersectionPoints, CellIds and CrossingPlaces. These three records stay index-aligned, and
 * ComputeAttributeVolume relies on that. GetBinaryVolume and GetAttributeVolume build new volumes
 * on the last scan's grid, so they need a successful RequestData first, which sets Computed.
 */
#include "vtkAttributedPolyDataToImage.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkGenericCell.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkImageStencilData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>

vtkStandardNewMacro(vtkAttributedPolyDataToImage);

namespace
{
// One crossing of a ray with a triangle, before the crossings are sorted.
struct Crossing
{
  vtkIdType Row;     // (k - e4) * ny + (j - e2)
  double    Lattice; // x in voxels from the first offset voxel centre of the grid
  double    X;       // world x
  // Id of the crossed cell in the mesh's own cell numbering (verts, lines, polys, then strips), so
  // GetCell on the scanned mesh finds it.
  vtkIdType Cell;
};

// A mesh point in the coordinates of the offset rays: u and v count rows
// (the ray of row (j, k) is u = j, v = k), x stays in world units.
struct RayPoint
{
  double U;
  double V;
  double X;
};

// One edge of a triangle oriented counter-clockwise in (u, v).
//
// Two triangles that share an edge evaluate it from the same end point, so
// their edge functions are exact negatives of each other and a ray exactly on
// the edge is counted by exactly one of them: the one that owns the edge by
// its direction (a half-open half-plane of directions).
struct Edge
{
  const RayPoint * From; // the lower end point, (u, v) lexicographically
  const RayPoint * To;
  double           Sign; // +1 when the triangle runs From -> To
  // Whether a zero edge value still counts as inside. It is decided from the triangle's direction
  // a -> b, which the neighbour sharing the edge runs the other way, so exactly one of the two
  // owns it.
  bool             Owned;

  Edge(const RayPoint * a, const RayPoint * b)
  {
    // From is the same end point for both triangles sharing the edge, so the products in Evaluate
    // are computed identically and differ only in Sign.
    const bool ordered = a->U < b->U || (a->U == b->U && a->V < b->V);
    From = ordered ? a : b;
    To = ordered ? b : a;
    Sign = ordered ? 1.0 : -1.0;
    const double du = b->U - a->U;
    const double dv = b->V - a->V;
    Owned = dv < 0 || (dv == 0 && du > 0);
  }

  // Twice the signed area of (a, b, ray), positive on the triangle's side.
  double
  Evaluate(double u, double v) const
  {
    return Sign * ((To->U - From->U) * (v - From->V) - (To->V - From->V) * (u - From->U));
  }
};

// Inside test for one edge: strictly inside, or on the edge when this triangle owns it.
bool
Covers(double edgeValue, const Edge & edge)
{
  return edgeValue > 0 || (edgeValue == 0 && edge.Owned);
}

// Appends the crossings of the rays of `extent` with triangle (a, b, c).
void
ScanTriangle(const RayPoint *        a,
             const RayPoint *        b,
             const RayPoint *        c,
             vtkIdType               cell,
             const int               extent[6],
             std::vector<Crossing> & crossings)
{
  // Twice the signed area in (u, v). A zero or NaN value means the triangle is seen edge-on along
  // x, or has a non-number in it.
  const double area = (b->U - a->U) * (c->V - a->V) - (b->V - a->V) * (c->U - a->U);
  if (area == 0 || std::isnan(area))
  {
    // Parallel to the rays: its neighbours carry the crossings.
    return;
  }
  if (area < 0)
  {
    // Makes the winding counter-clockwise so all three edge values are positive inside, whatever
    // the cell's orientation.
    std::swap(b, c);
  }
  // The rows whose rays can hit the triangle: u and v from ceil of the minimum to floor of the
  // maximum, clipped to the extent. For u spanning 2.3 to 5.9 that gives rows 3 to 5.
  const double uLow = std::max<double>(extent[2], std::ceil(std::min({ a->U, b->U, c->U })));
  const double uHigh = std::min<double>(extent[3], std::floor(std::max({ a->U, b->U, c->U })));
  const double vLow = std::max<double>(extent[4], std::ceil(std::min({ a->V, b->V, c->V })));
  const double vHigh = std::min<double>(extent[5], std::floor(std::max({ a->V, b->V, c->V })));
  if (!(uLow <= uHigh && vLow <= vHigh))
  {
    return;
  }
  const Edge      oppositeA(b, c);
  const Edge      oppositeB(c, a);
  const Edge      oppositeC(a, b);
  // Rows of a (j, k) row index are numbered k-major over the extent, matching Crossing::Row.
  const vtkIdType rowLength = extent[3] - extent[2] + 1;
  for (int k = static_cast<int>(vLow); k <= static_cast<int>(vHigh); ++k)
  {
    for (int j = static_cast<int>(uLow); j <= static_cast<int>(uHigh); ++j)
    {
      const double wa = oppositeA.Evaluate(j, k);
      const double wb = oppositeB.Evaluate(j, k);
      const double wc = oppositeC.Evaluate(j, k);
      if (!Covers(wa, oppositeA) || !Covers(wb, oppositeB) || !Covers(wc, oppositeC))
      {
        continue;
      }
      // Mathematically the three values add up to twice the area, which is positive after the
      // swap. The test keeps the division below from dividing by zero or NaN after rounding.
      const double sum = wa + wb + wc;
      if (!(sum > 0))
      {
        continue;
      }
      Crossing crossing;
      crossing.Row = (k - extent[4]) * rowLength + (j - extent[2]);
      // Barycentric interpolation of x: the edge value opposite a vertex is that vertex's weight.
      crossing.X = (wa * a->X + wb * b->X + wc * c->X) / sum;
      // Lattice is set by the caller, which knows the grid.
      crossing.Lattice = 0; // set by the caller, which knows the grid
      crossing.Cell = cell;
      crossings.push_back(crossing);
    }
  }
}

// Appends the crossings of the cells of `cells`: polygons as fans of
// triangles, or triangle strips. False, with the cell id and the point it
// names in badCell and badPoint, when a cell names a point the surface lacks.
bool
ScanCells(vtkCellArray *                cells,
          bool                          strips,
          vtkIdType                     firstCellId,
          const std::vector<RayPoint> & points,
          const int                     extent[6],
          std::vector<Crossing> &       crossings,
          vtkIdType &                   badCell,
          vtkIdType &                   badPoint)
{
  // A mesh without this kind of cell contributes nothing and is not an error.
  if (!cells)
  {
    return true;
  }
  const auto pointCount = static_cast<vtkIdType>(points.size());
  auto       iterator = vtk::TakeSmartPointer(cells->NewIterator());
  // Counts cell ids from firstCellId so they match the whole mesh's numbering.
  vtkIdType  cell = firstCellId;
  for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell(), ++cell)
  {
    vtkIdType         size = 0;
    const vtkIdType * ids = nullptr;
    iterator->GetCurrentCell(size, ids);
    // Every point id of the cell is checked before any of its triangles is scanned, so a bad cell
    // adds no crossings.
    for (vtkIdType c = 0; c < size; ++c)
    {
      if (ids[c] < 0 || ids[c] >= pointCount)
      {
        badCell = cell;
        badPoint = ids[c];
        return false;
      }
    }
    // A cell of size n yields n-2 triangles. Fans share ids[0]; strips use each run of three
    // consecutive ids. Their alternating winding does not matter because ScanTriangle reorients.
    for (vtkIdType c = 1; c + 1 < size; ++c)
    {
      const vtkIdType first = strips ? ids[c - 1] : ids[0];
      ScanTriangle(&points[static_cast<std::size_t>(first)],
                   &points[static_cast<std::size_t>(ids[c])],
                   &points[static_cast<std::size_t>(ids[c + 1])],
                   cell,
                   extent,
                   crossings);
    }
  }
  return true;
}

// The mesh points in ray coordinates; false when a coordinate is not finite.
bool
ToRayPoints(vtkPoints * points, const double spacing[3], const double origin[3], std::vector<RayPoint> & rayPoints)
{
  const vtkIdType count = points->GetNumberOfPoints();
  rayPoints.resize(static_cast<std::size_t>(count));
  for (vtkIdType id = 0; id < count; ++id)
  {
    double p[3];
    points->GetPoint(id, p);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
    {
      return false;
    }
    RayPoint & r = rayPoints[static_cast<std::size_t>(id)];
    // Example: origin 0 and spacing 2 put y = 4 at U = 2 - 1.41e-6, just off the ray of row j = 2.
    r.U = (p[1] - origin[1]) / spacing[1] - vtkAttributedPolyDataToImage::RayOffset[1];
    r.V = (p[2] - origin[2]) / spacing[2] - vtkAttributedPolyDataToImage::RayOffset[2];
    r.X = p[0];
  }
  return true;
}

// The voxel index of the first offset voxel centre at or beyond a crossing,
// clamped below to `low`; `high` + 1 when it lies beyond `high`.
int
FirstVoxelAtOrBeyond(double lattice, int low, int high)
{
  // Every crossing before the extent maps to low, so pairs of them cancel in the flips. An odd
  // count leaves a flip at low, and the ray then starts inside.
  if (lattice <= low)
  {
    return low;
  }
  if (lattice > high)
  {
    return high + 1;
  }
  // Example: 3.2 gives 4 and 3.0 gives 3. With low 0 and high 9, -1 gives 0 and 9.5 gives 10.
  return static_cast<int>(std::ceil(lattice));
}
} // namespace

vtkAttributedPolyDataToImage::vtkAttributedPolyDataToImage()
  : CellIds(vtkSmartPointer<vtkIdTypeArray>::New())
  , IntersectionPoints(vtkSmartPointer<vtkPoints>::New())
  , Computed(false)
{
  // Double precision keeps the crossing x exactly as interpolated, so recomputing its lattice
  // position later gives the same value.
  this->IntersectionPoints->SetDataTypeToDouble();
  std::fill(this->ScanExtent, this->ScanExtent + 6, 0);
  std::fill(this->ScanSpacing, this->ScanSpacing + 3, 1.0);
  std::fill(this->ScanOrigin, this->ScanOrigin + 3, 0.0);
}

vtkAttributedPolyDataToImage::~vtkAttributedPolyDataToImage() = default;

vtkPoints *
vtkAttributedPolyDataToImage::GetIntersectionPoints()
{
  return this->IntersectionPoints;
}

vtkIdTypeArray *
vtkAttributedPolyDataToImage::GetCellIds()
{
  return this->CellIds;
}

void
vtkAttributedPolyDataToImage::PrintGrid() const
{
  const double * s = this->ScanSpacing;
  const double * o = this->ScanOrigin;
  const int *    e = this->ScanExtent;
  std::cout << "Spacing: " << s[0] << " " << s[1] << " " << s[2] << std::endl;
  std::cout << "Origin: " << o[0] << " " << o[1] << " " << o[2] << std::endl;
  std::cout << "Extent: " << e[0] << " " << e[1] << " " << e[2] << " " << e[3] << " " << e[4] << " " << e[5]
            << std::endl;
}

int
vtkAttributedPolyDataToImage::RequestData(vtkInformation *        request,
                                          vtkInformationVector ** inputVector,
                                          vtkInformationVector *  outputVector)
{
  // The stencil source allocates the output stencil for the update extent.
  this->vtkImageStencilSource::RequestData(request, inputVector, outputVector);

  vtkInformation *      inInfo = inputVector[0]->GetInformationObject(0);
  vtkInformation *      outInfo = outputVector->GetInformationObject(0);
  vtkPolyData *         input = vtkPolyData::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT()));
  vtkImageStencilData * output = vtkImageStencilData::SafeDownCast(outInfo->Get(vtkDataObject::DATA_OBJECT()));

  // Everything from an earlier scan is dropped first, so any early return leaves the getters
  // returning null and the crossing records empty.
  this->Computed = false;
  this->ScannedMesh = input;
  this->BinaryVolume = nullptr;
  this->AttributeVolume = nullptr;
  this->CellIds->Reset();
  this->IntersectionPoints->Reset();
  this->CrossingPlaces.clear();
  if (!input || !output || input->GetNumberOfPoints() == 0)
  {
    return 1;
  }
  output->GetExtent(this->ScanExtent);
  // The grid published by the information step (OutputSpacing and
  // OutputOrigin, or those of InformationInput).
  outInfo->Get(vtkDataObject::SPACING(), this->ScanSpacing);
  outInfo->Get(vtkDataObject::ORIGIN(), this->ScanOrigin);
  const int * e = this->ScanExtent;
  // An empty update extent has no rays. The return leaves Computed false.
  if (e[0] > e[1] || e[2] > e[3] || e[4] > e[5])
  {
    return 1;
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    if (!(this->ScanSpacing[axis] > 0) || !std::isfinite(this->ScanSpacing[axis]) ||
        !std::isfinite(this->ScanOrigin[axis]))
    {
      vtkErrorMacro(<< "The output grid needs a positive spacing and a finite origin on every axis.");
      return 1;
    }
  }
  this->PrintGrid();

  try
  {
    std::vector<RayPoint> rayPoints;
    if (!ToRayPoints(input->GetPoints(), this->ScanSpacing, this->ScanOrigin, rayPoints))
    {
      vtkErrorMacro(<< "The surface has a point whose coordinates are not finite numbers.");
      return 1;
    }

    // Every triangle against the rays of the rows its (y, z) box covers.
    std::vector<Crossing> crossings;
    // vtkPolyData numbers verts, then lines, then polys, then strips. These offsets give polygons
    // and strips their mesh-wide cell ids.
    const vtkIdType       firstPolygon = input->GetNumberOfVerts() + input->GetNumberOfLines();
    const vtkIdType       firstStrip = firstPolygon + input->GetNumberOfPolys();
    vtkIdType             badCell = 0;
    vtkIdType             badPoint = 0;
    if (!ScanCells(input->GetPolys(), false, firstPolygon, rayPoints, e, crossings, badCell, badPoint) ||
        !ScanCells(input->GetStrips(), true, firstStrip, rayPoints, e, crossings, badCell, badPoint))
    {
      vtkErrorMacro(<< "Cell " << badCell << " names point " << badPoint << "; the surface has "
                    << input->GetNumberOfPoints() << " points.");
      return 1;
    }
    this->UpdateProgress(0.5);
    // The ray points are not needed after the scan and are freed to lower peak memory before the
    // sort.
    rayPoints = std::vector<RayPoint>();

    // Crossings by row, and along each row by position.
    const vtkIdType        rowLength = e[3] - e[2] + 1;
    const vtkIdType        rows = rowLength * (e[5] - e[4] + 1);
    // Counting sort by row. Counts go into rowStart[row + 1] and prefix sums turn them into start
    // offsets. For example, crossings in rows 2, 0, 2 of three rows give [0, 1, 0, 2], then [0, 1,
    // 1, 3].
    std::vector<vtkIdType> rowStart(static_cast<std::size_t>(rows) + 1, 0);
    for (Crossing & crossing : crossings)
    {
      crossing.Lattice = (crossing.X - this->ScanOrigin[0]) / this->ScanSpacing[0] - RayOffset[0];
      ++rowStart[static_cast<std::size_t>(crossing.Row) + 1];
    }
    for (vtkIdType row = 0; row < rows; ++row)
    {
      rowStart[static_cast<std::size_t>(row) + 1] += rowStart[static_cast<std::size_t>(row)];
    }
    std::vector<Crossing> sorted(crossings.size());
    {
      // next holds each row's write position. Scattering in input order keeps crossings of one row
      // in scan order until the per-row sort.
      std::vector<vtkIdType> next(rowStart.begin(), rowStart.end() - 1);
      for (const Crossing & crossing : crossings)
      {
        sorted[static_cast<std::size_t>(next[static_cast<std::size_t>(crossing.Row)]++)] = crossing;
      }
    }
    crossings = std::vector<Crossing>();

    // Each ray: the record of its crossings on the grid, and the runs of
    // voxels inside. A ray line begins outside the surface, so the n-th
    // crossing along it (from 0) enters the surface when n is even.
    std::vector<int> flips;
    // World y and z of the offset ray of row (0, 0). Row (j, k) lies at y0 + j * spacing[1], z0 +
    // k * spacing[2].
    const double     y0 = this->ScanOrigin[1] + RayOffset[1] * this->ScanSpacing[1];
    const double     z0 = this->ScanOrigin[2] + RayOffset[2] * this->ScanSpacing[2];
    // Reports progress about 50 times over the rows. The + 1 keeps the modulus non-zero when there
    // are fewer than 50 rows.
    const vtkIdType  progressRows = rows / 50 + 1;
    for (vtkIdType row = 0; row < rows; ++row)
    {
      if (row % progressRows == 0)
      {
        this->UpdateProgress(0.5 + 0.5 * static_cast<double>(row) / static_cast<double>(rows));
      }
      const int  j = static_cast<int>(e[2] + row % rowLength);
      const int  k = static_cast<int>(e[4] + row / rowLength);
      const auto begin = sorted.begin() + rowStart[static_cast<std::size_t>(row)];
      const auto end = sorted.begin() + rowStart[static_cast<std::size_t>(row) + 1];
      // The tie-break on cell id makes the order, and hence the recorded crossings, deterministic
      // when two cells are crossed at the same x.
      std::sort(begin,
                end,
                [](const Crossing & a, const Crossing & b)
                { return a.Lattice < b.Lattice || (a.Lattice == b.Lattice && a.Cell < b.Cell); });

      flips.clear();
      // entering flips on every crossing, including those before the extent. That keeps parity
      // counted over the whole ray line.
      bool entering = true;
      for (auto crossing = begin; crossing != end; ++crossing, entering = !entering)
      {
        // Only crossings within the extent along x are recorded. The three records are pushed
        // together so index n names the same crossing in each.
        if (crossing->Lattice >= e[0] && crossing->Lattice <= e[1])
        {
          this->IntersectionPoints->InsertNextPoint(
            crossing->X, y0 + j * this->ScanSpacing[1], z0 + k * this->ScanSpacing[2]);
          this->CellIds->InsertNextValue(crossing->Cell);
          this->CrossingPlaces.push_back({ { j, k }, entering });
        }
        const int voxel = FirstVoxelAtOrBeyond(crossing->Lattice, e[0], e[1]);
        if (voxel > e[1])
        {
          // The rest lie beyond the grid, since the row is sorted, and can change no voxel of it.
          break;
        }
        // Two crossings between the same two voxel centres cancel.
        if (!flips.empty() && voxel <= flips.back())
        {
          flips.pop_back();
        }
        else
        {
          flips.push_back(voxel);
        }
      }

      // The flips alternate starting inside. Each even-numbered flip (counting from 0) starts a
      // run, and the next one ends it just before its voxel.
      bool inside = false;
      int  runStart = e[0];
      for (const int voxel : flips)
      {
        inside = !inside;
        if (inside)
        {
          runStart = voxel;
        }
        else
        {
          output->InsertNextExtent(runStart, voxel - 1, j, k);
        }
      }
      // An unmatched last flip means the ray leaves the grid inside the surface, so the run
      // extends to the last voxel.
      if (inside)
      {
        output->InsertNextExtent(runStart, e[1], j, k);
      }
    }
  }
  catch (const std::bad_alloc &)
  {
    vtkErrorMacro(<< "Out of memory while scanning the surface.");
    // Partial crossing records are discarded and Computed stays false, so no volume is built from
    // an incomplete scan.
    this->CellIds->Reset();
    this->IntersectionPoints->Reset();
    this->CrossingPlaces.clear();
    return 1;
  }
  this->UpdateProgress(1.0);
  this->Computed = true;
  return 1;
}

vtkSmartPointer<vtkImageData>
vtkAttributedPolyDataToImage::NewVolume(int scalarType)
{
  auto volume = vtkSmartPointer<vtkImageData>::New();
  volume->SetExtent(this->ScanExtent);
  volume->SetSpacing(this->ScanSpacing);
  volume->SetOrigin(this->ScanOrigin);
  // The product is formed in vtkIdType, starting from the first cast factor, so large grids do not
  // overflow int.
  const vtkIdType voxels = static_cast<vtkIdType>(this->ScanExtent[1] - this->ScanExtent[0] + 1) *
                           (this->ScanExtent[3] - this->ScanExtent[2] + 1) *
                           (this->ScanExtent[5] - this->ScanExtent[4] + 1);
  try
  {
    volume->AllocateScalars(scalarType, 1);
  }
  catch (const std::bad_alloc &)
  {
    vtkErrorMacro(<< "Cannot allocate a volume of " << voxels << " voxels.");
    return nullptr;
  }
  vtkDataArray * scalars = volume->GetPointData()->GetScalars();
  // Guards against an allocation that returned without throwing but gave no buffer of the expected
  // size.
  if (!scalars || scalars->GetNumberOfTuples() != voxels || !scalars->GetVoidPointer(0))
  {
    vtkErrorMacro(<< "Cannot allocate a volume of " << voxels << " voxels.");
    return nullptr;
  }
  // Zeroes every voxel so that only the voxels written afterwards differ from 0.
  std::memset(scalars->GetVoidPointer(0), 0, static_cast<std::size_t>(voxels) * scalars->GetDataTypeSize());
  return volume;
}

vtkImageData *
vtkAttributedPolyDataToImage::GetBinaryVolume()
{
  if (!this->Computed)
  {
    return nullptr;
  }
  // Each call replaces the previous binary volume with a new one built from the current stencil.
  this->BinaryVolume = this->NewVolume(VTK_INT);
  if (!this->BinaryVolume)
  {
    return nullptr;
  }
  const int *           e = this->ScanExtent;
  vtkImageStencilData * stencil = this->GetOutput();
  int *                 voxels = static_cast<int *>(this->BinaryVolume->GetScalarPointer());
  const vtkIdType       nx = e[1] - e[0] + 1;
  const vtkIdType       ny = e[3] - e[2] + 1;
  for (int k = e[4]; k <= e[5]; ++k)
  {
    for (int j = e[2]; j <= e[3]; ++j)
    {
      // Offset by -e[0] so row[i] is addressed by the absolute x index i that GetNextExtent
      // returns.
      int * row = voxels + ((k - e[4]) * ny + (j - e[2])) * nx - e[0];
      int   iterator = 0;
      int   r1 = 0;
      int   r2 = 0;
      while (stencil->GetNextExtent(r1, r2, e[0], e[1], j, k, iterator))
      {
        // Fills the inclusive run r1..r2 of inside voxels.
        std::fill(row + r1, row + r2 + 1, 128);
      }
    }
  }
  return this->BinaryVolume;
}

vtkImageData *
vtkAttributedPolyDataToImage::GetAttributeVolume()
{
  if (!this->Computed || !this->Attributes)
  {
    return nullptr;
  }
  this->ComputeAttributeVolume();
  return this->AttributeVolume;
}

void
vtkAttributedPolyDataToImage::ComputeAttributeVolume()
{
  this->AttributeVolume = nullptr;
  if (!this->Computed || !this->Attributes || !this->ScannedMesh)
  {
    return;
  }
  this->PrintGrid();
  // One float value is read per point id of each crossed cell. Fewer tuples than points, or more
  // than one component, would make that read wrong.
  if (this->Attributes->GetNumberOfComponents() != 1 ||
      this->Attributes->GetNumberOfTuples() < this->ScannedMesh->GetNumberOfPoints())
  {
    vtkErrorMacro(<< "The attributes hold " << this->Attributes->GetNumberOfTuples() << " tuples of "
                  << this->Attributes->GetNumberOfComponents() << " components; the surface has "
                  << this->ScannedMesh->GetNumberOfPoints() << " points, each needs one value.");
    return;
  }
  vtkSmartPointer<vtkImageData> volume = this->NewVolume(VTK_DOUBLE);
  if (!volume)
  {
    return;
  }
  const int *     e = this->ScanExtent;
  const double *  s = this->ScanSpacing;
  const double *  o = this->ScanOrigin;
  double *        voxels = static_cast<double *>(volume->GetScalarPointer());
  const vtkIdType nx = e[1] - e[0] + 1;
  const vtkIdType ny = e[3] - e[2] + 1;
  const float *   values = this->Attributes->GetPointer(0);

  vtkNew<vtkGenericCell> cell;
  std::vector<double>    weights;
  // IntersectionPoints, CellIds and CrossingPlaces share indexing, so n selects the same crossing
  // in all three.
  const vtkIdType        crossings = this->IntersectionPoints->GetNumberOfPoints();
  for (vtkIdType n = 0; n < crossings; ++n)
  {
    double x[3];
    this->IntersectionPoints->GetPoint(n, x);
    this->ScannedMesh->GetCell(this->CellIds->GetValue(n), cell);
    // Sized at least 1 so data() points to writable storage even for a cell without points.
    weights.assign(static_cast<std::size_t>(std::max<vtkIdType>(cell->GetNumberOfPoints(), 1)), 0.0);
    double    closest[3];
    double    parametric[3];
    double    distance2 = 0;
    int       subId = 0;
    // Interpolation weights of the crossing point within its cell. When EvaluatePosition reports
    // outside or a numerical error, a message is printed and the weights it left are still used.
    const int where = cell->EvaluatePosition(x, closest, subId, parametric, distance2, weights.data());
    if (where == 0)
    {
      std::cout << "outside" << std::endl;
    }
    else if (where == -1)
    {
      std::cout << "numerical error" << std::endl;
    }
    double value = 0;
    for (vtkIdType c = 0; c < cell->GetNumberOfPoints(); ++c)
    {
      value += values[cell->GetPointId(c)] * weights[static_cast<std::size_t>(c)];
    }

    const CrossingPlace & place = this->CrossingPlaces[static_cast<std::size_t>(n)];
    // The same formula RequestData used for Lattice, applied to the same stored x, so the crossing
    // maps to the same voxel as in the scan.
    const double          lattice = (x[0] - o[0]) / s[0] - RayOffset[0];
    // Entering writes the last voxel before the crossing, and leaving writes the first voxel at or
    // after it. Example: entering at 4.3 gives 5 - 1 = 4, leaving at 7.6 gives 8.
    const int             ix = FirstVoxelAtOrBeyond(lattice, e[0], e[1]) - (place.Entering ? 1 : 0);
    // An entering crossing at or before e[0] would write before the grid and is skipped.
    if (ix < e[0] || ix > e[1])
    {
      continue;
    }
    // Row[0] is j and Row[1] is k. A later crossing on the same voxel overwrites the earlier
    // value.
    voxels[((place.Row[1] - e[4]) * ny + (place.Row[0] - e[2])) * nx + (ix - e[0])] = value;
  }
  // Published only after every crossing is written. Any earlier return leaves AttributeVolume
  // null, as set at the top.
  this->AttributeVolume = volume;
}

void
vtkAttributedPolyDataToImage::PrintSelf(ostream & os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Attributes: " << this->Attributes.GetPointer() << "\n";
  os << indent << "Computed: " << this->Computed << "\n";
  os << indent << "Crossings: " << this->IntersectionPoints->GetNumberOfPoints() << "\n";
  os << indent << "BinaryVolume: " << this->BinaryVolume.GetPointer() << "\n";
  os << indent << "AttributeVolume: " << this->AttributeVolume.GetPointer() << "\n";
}
