#include "ZelvanMeshProjection.h"
#include "ZelvanNearestPoint.h"

#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <iostream>
#include <memory>

namespace
{
// The surface to search: m2 itself (shallow, so that the links built on it
// leave m2 alone), or its triangles when it is stored as strips.
vtkSmartPointer<vtkPolyData>
PrepareSurface(vtkPolyData * m2)
{
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  if (m2->GetNumberOfCells() > 0 && m2->GetCellType(0) == VTK_TRIANGLE_STRIP)
  {
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(m2);
    triangles->Update();
    surface->ShallowCopy(triangles->GetOutput());
  }
  else
  {
    surface->ShallowCopy(m2);
  }
  surface->BuildLinks();
  return surface;
}

// The surface point nearest to x. VTK's k-d tree answers exactly only for
// points within the bounds of the points it holds: beyond them it may return
// a point that is not the nearest (one 1.7 mm farther than the nearest for a
// surface a metre away). A search of its own, exact everywhere, answers for
// those points; it is built at the first of them, so that a mesh that lies
// within the surface's bounds is projected as it always was.
class SurfacePointFinder
{
public:
  explicit SurfacePointFinder(vtkPolyData * surface)
    : m_Surface(surface)
  {
    m_Locator->SetDataSet(surface);
    m_Locator->BuildLocator();
    surface->GetPoints()->GetBounds(m_Bounds);
  }

  vtkIdType
  FindNearest(const double x[3])
  {
    if (m_Bounds[0] <= x[0] && x[0] <= m_Bounds[1] && m_Bounds[2] <= x[1] && x[1] <= m_Bounds[3] &&
        m_Bounds[4] <= x[2] && x[2] <= m_Bounds[5])
    {
      return m_Locator->FindClosestPoint(x);
    }
    if (!m_Outside)
    {
      m_Outside = std::make_unique<NearestPointSearch>(m_Surface->GetPoints());
    }
    return static_cast<vtkIdType>(m_Outside->FindNearest(x));
  }

private:
  vtkPolyData *                       m_Surface;
  vtkNew<vtkKdTreePointLocator>       m_Locator;
  double                              m_Bounds[6];
  std::unique_ptr<NearestPointSearch> m_Outside;
};
} // namespace

void
ProjectMeshWithLocator(vtkPolyData * m1, vtkPolyData * m2)
{
  if (!m2 || m2->GetNumberOfPoints() == 0)
  {
    std::cerr << "Warning: the subject surface has no points; the mesh is not projected." << std::endl;
    return;
  }
  const vtkSmartPointer<vtkPolyData> surface = PrepareSurface(m2);
  SurfacePointFinder                 finder(surface);

  vtkPoints *       points = m1->GetPoints();
  vtkNew<vtkIdList> cells;
  const vtkIdType   numberOfPoints = m1->GetNumberOfPoints();
  for (vtkIdType i = 0; i < numberOfPoints; ++i)
  {
    double x[3];
    points->GetPoint(i, x);
    const vtkIdType closest = finder.FindNearest(x);
    double          candidate[3];
    surface->GetPoint(closest, candidate);
    double distance = vtkMath::Distance2BetweenPoints(x, candidate);

    surface->GetPointCells(closest, cells);
    for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c)
    {
      const vtkIdType cellId = cells->GetId(c);
      if (surface->GetCellType(cellId) != VTK_TRIANGLE)
      {
        continue;
      }
      vtkIdType         npts = 0;
      const vtkIdType * pts = nullptr;
      surface->GetCellPoints(cellId, npts, pts);
      double t1[3], t2[3], t3[3], normal[3], projected[3];
      surface->GetPoint(pts[0], t1);
      surface->GetPoint(pts[1], t2);
      surface->GetPoint(pts[2], t3);
      vtkTriangle::ComputeNormal(t1, t2, t3, normal);
      // Without a normal the "projection" would be x itself, at distance 0.
      if (vtkMath::Norm(normal) == 0.0)
      {
        continue;
      }
      vtkPlane::GeneralizedProjectPoint(x, t1, normal, projected);
      if (!vtkTriangle::PointInTriangle(projected, t1, t2, t3, 0.0))
      {
        continue;
      }
      const double projectedDistance = vtkMath::Distance2BetweenPoints(x, projected);
      if (projectedDistance < distance)
      {
        std::cout << i << " vertex found closer projection onto a polygon (" << projectedDistance << " < " << distance
                  << ")\n";
        distance = projectedDistance;
        candidate[0] = projected[0];
        candidate[1] = projected[1];
        candidate[2] = projected[2];
      }
    }
    points->SetPoint(i, candidate);
  }
  points->Modified();
  std::cout.flush();
}

void
CheckMeshQuality(vtkPolyData * mesh)
{
  std::cout << "Checking mesh quality" << std::endl;
  const vtkIdType   numberOfCells = mesh->GetNumberOfCells();
  vtkNew<vtkIdList> pts;
  for (vtkIdType c = 0; c < numberOfCells; ++c)
  {
    mesh->GetCellPoints(c, pts);
    if (pts->GetNumberOfIds() < 3)
    {
      continue;
    }
    double p[3], q[3], r[3];
    mesh->GetPoint(pts->GetId(0), p);
    mesh->GetPoint(pts->GetId(1), q);
    mesh->GetPoint(pts->GetId(2), r);
    const double area = vtkTriangle::TriangleArea(p, q, r);
    if (area < 0.0001)
    {
      std::cout << area << "\n";
    }
  }
  std::cout.flush();
}

void
Print3(const std::string & label, const float point[3])
{
  std::cout << label << ": " << point[0] << " " << point[1] << " " << point[2] << std::endl;
}
