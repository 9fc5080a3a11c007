// The dense solve of the thin-plate spline against vtkThinPlateSplineTransform's
// own, on the same landmarks.
#include "vtkFastThinPlateSplineTransform.h"

#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkThinPlateSplineTransform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using Point = std::array<double, 3>;
using Map = std::function<Point(const Point &)>;

// n landmarks spread over a bumpy sphere of radius about 50, the way
// particles cover a surface.
std::vector<Point>
SurfaceLandmarks(int n, unsigned seed)
{
  // Seeding from the argument gives the same landmark set on every run; the first test seeds with
  // 7 + n, so its 5-, 40- and 150-landmark sets differ from one another.
  std::mt19937                     generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<Point>               points;
  for (int i = 0; i < n; ++i)
  {
    // Three independent standard normals point in a direction spread evenly over all of space, so
    // dividing by their length below gives a uniformly random point on the unit sphere.
    Point        p = { normal(generator), normal(generator), normal(generator) };
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // The bump factor sin·cos lies in [-1, 1], so the radius stays between 46 and 54 and changes
    // with direction, which keeps the landmarks off a perfect sphere.
    const double radius = 50.0 + 4.0 * std::sin(3.0 * p[0] / length) * std::cos(2.0 * p[1] / length);
    for (double & c : p)
    {
      c *= radius / length;
    }
    points.push_back(p);
  }
  return points;
}

// A smooth warp that is not affine: an affine part plus sine, cosine and quadratic terms, so the
// spline has to bend to match it. Example: Bend(0, 0, 0) = (2, 2, 0).
Point
Bend(const Point & p)
{
  return { 1.1 * p[0] + 3.0 * std::sin(p[1] / 20.0) + 2.0,
           p[1] + 2.0 * std::cos(p[0] / 15.0),
           0.9 * p[2] + 0.1 * p[0] + 0.002 * p[1] * p[1] };
}

// Without a map the points are copied as they are; with one, each is replaced by its image, so
// ToPoints(l) and ToPoints(l, map) give source and target landmarks that correspond index by
// index.
vtkSmartPointer<vtkPoints>
ToPoints(const std::vector<Point> & points, const Map & map = nullptr)
{
  auto result = vtkSmartPointer<vtkPoints>::New();
  // Double storage keeps the landmark coordinates as generated, so both transforms under
  // comparison see the same values.
  result->SetDataTypeToDouble();
  for (const Point & p : points)
  {
    const Point q = map ? map(p) : p;
    result->InsertNextPoint(q.data());
  }
  return result;
}

// Points inside and around the landmarks' bounding box, where a warped mesh
// lies.
std::vector<Point>
EvaluationPoints(int n, unsigned seed)
{
  std::mt19937                           generator(seed);
  // The box [-60, 60]^3 encloses the landmarks (radius at most 54), so some evaluation points fall
  // inside the surface, some near it and some in the corners outside it.
  std::uniform_real_distribution<double> uniform(-60.0, 60.0);
  std::vector<Point>                     points(n);
  for (Point & p : points)
  {
    p = { uniform(generator), uniform(generator), uniform(generator) };
  }
  return points;
}

// Largest Euclidean distance between the two transforms' images over the list; 0 for an empty
// list.
double
MaximumDeviation(vtkAbstractTransform * a, vtkAbstractTransform * b, const std::vector<Point> & points)
{
  double largest = 0.0;
  for (const Point & p : points)
  {
    double pa[3], pb[3];
    a->TransformPoint(p.data(), pa);
    b->TransformPoint(p.data(), pb);
    largest = std::max(largest, std::sqrt(vtkMath::Distance2BetweenPoints(pa, pb)));
  }
  return largest;
}

// Both spline classes take the same setters, so one template builds either; it selects the R
// basis, and Update runs the solve now so that GetDenseSolveUsed and TransformPoint read a
// finished system.
template<typename TTransform>
vtkSmartPointer<TTransform>
MakeSpline(vtkPoints * source, vtkPoints * target)
{
  auto spline = vtkSmartPointer<TTransform>::New();
  spline->SetSourceLandmarks(source);
  spline->SetTargetLandmarks(target);
  spline->SetBasisToR();
  spline->Update();
  return spline;
}

// The diagonal of the evaluation box.
const double Size = 120.0 * std::sqrt(3.0);
} // namespace

// Size is about 207.8, so the allowed deviation is about 2.1e-4, checked over 2000 box points plus
// the landmarks themselves.
TEST(FastThinPlateSpline, WarpsAsTheBaseClassWithinAMillionthOfTheSize)
{
  for (const int n : { 5, 40, 150 })
  {
    const std::vector<Point> landmarks = SurfaceLandmarks(n, 7u + unsigned(n));
    const auto               source = ToPoints(landmarks);
    const auto               target = ToPoints(landmarks, Bend);
    const auto               fast = MakeSpline<vtkFastThinPlateSplineTransform>(source, target);
    const auto               base = MakeSpline<vtkThinPlateSplineTransform>(source, target);
    // Each of these well-spread landmark sets must take the dense path; the streamed n names the
    // size that failed.
    EXPECT_TRUE(fast->GetDenseSolveUsed()) << n;

    std::vector<Point> points = EvaluationPoints(2000, 3);
    // Appending the landmarks also checks the points where both splines must hit the target
    // landmarks.
    points.insert(points.end(), landmarks.begin(), landmarks.end());
    EXPECT_LE(MaximumDeviation(fast, base, points), 1e-6 * Size) << n << " landmarks";
  }
}

// The spline's affine part can represent an affine map exactly, leaving nothing for the radial
// terms, so every point, not only the landmarks, must land on affine(p) within 1e-9 × Size, about
// 2.1e-7.
TEST(FastThinPlateSpline, ReproducesAnAffineMapThroughExactCorrespondences)
{
  // A rotation about an oblique axis, an uneven scaling, a shear and a shift.
  const Map affine = [](const Point & p) -> Point
  {
    return { 0.8 * p[0] - 0.5 * p[1] + 0.2 * p[2] + 10.0,
             0.5 * p[0] + 0.9 * p[1] - 0.1 * p[2] - 4.0,
             -0.1 * p[0] + 0.3 * p[1] + 1.3 * p[2] + 0.5 };
  };
  const std::vector<Point> landmarks = SurfaceLandmarks(120, 11);
  const auto fast = MakeSpline<vtkFastThinPlateSplineTransform>(ToPoints(landmarks), ToPoints(landmarks, affine));
  // ASSERT stops here, because otherwise the loop would only exercise the base class's solve.
  ASSERT_TRUE(fast->GetDenseSolveUsed());
  for (const Point & p : EvaluationPoints(500, 5))
  {
    double      warped[3];
    const Point expected = affine(p);
    fast->TransformPoint(p.data(), warped);
    for (int d = 0; d < 3; ++d)
    {
      EXPECT_NEAR(warped[d], expected[d], 1e-9 * Size);
    }
  }
}

// In each case the fast class must report no dense solve and give exactly the base class's warp, a
// deviation of 0.0 rather than a tolerance, which shows that the whole solve was left to the base
// class.
TEST(FastThinPlateSpline, LeavesSystemsItCannotTrustToTheBaseClass)
{
  const std::vector<Point> sphere = SurfaceLandmarks(60, 13);
  const Map                flatten = [](const Point & p) -> Point { return { p[0], p[1], 0.0 }; };
  std::vector<Point>       coincident = sphere;
  // Landmarks 3 and 7 now coincide, so two rows of the spline system are equal.
  coincident[7] = coincident[3];
  std::vector<Point> collinear;
  for (int i = 0; i < 20; ++i)
  {
    // Twenty points on one line through the origin, in the direction (1, 2, -0.5).
    collinear.push_back({ 1.0 * i, 2.0 * i, -0.5 * i });
  }
  const struct
  {
    const char *       what;
    std::vector<Point> source;
    Map                map;
  } cases[] = {
    { "coplanar source landmarks",
      [&]
      {
        std::vector<Point> flat;
        for (const Point & p : sphere)
          flat.push_back(flatten(p));
        return flat;
      }(),
      Bend },
    { "coincident source landmarks", coincident, Bend },
    { "collinear source landmarks", collinear, Bend },
    { "coplanar target landmarks (the base class regularises)", sphere, flatten },
    { "three landmarks", { sphere[0], sphere[1], sphere[2] }, Bend },
  };
  const std::vector<Point> points = EvaluationPoints(300, 9);
  for (const auto & c : cases)
  {
    const auto source = ToPoints(c.source);
    const auto target = ToPoints(c.source, c.map);
    const auto fast = MakeSpline<vtkFastThinPlateSplineTransform>(source, target);
    const auto base = MakeSpline<vtkThinPlateSplineTransform>(source, target);
    EXPECT_FALSE(fast->GetDenseSolveUsed()) << c.what;
    EXPECT_EQ(MaximumDeviation(fast, base, points), 0.0) << c.what;
  }

  // Another basis or stiffness: the base class's solve as well.
  const auto source = ToPoints(sphere);
  const auto target = ToPoints(sphere, Bend);
  // Variant 0 switches to the R^2 log R basis; variant 1 keeps R but sets Sigma to 2. Either must
  // fall back.
  for (const int variant : { 0, 1 })
  {
    vtkNew<vtkFastThinPlateSplineTransform> fast;
    vtkNew<vtkThinPlateSplineTransform>     base;
    // Both objects are set through a base-class pointer in the same order, so the only difference
    // between them is their class.
    for (vtkThinPlateSplineTransform * spline : { static_cast<vtkThinPlateSplineTransform *>(fast), base.Get() })
    {
      spline->SetSourceLandmarks(source);
      spline->SetTargetLandmarks(target);
      if (variant == 0)
        spline->SetBasisToR2LogR();
      else
      {
        spline->SetBasisToR();
        spline->SetSigma(2.0);
      }
      spline->Update();
    }
    EXPECT_FALSE(fast->GetDenseSolveUsed()) << variant;
    EXPECT_EQ(MaximumDeviation(fast, base, points), 0.0) << variant;
  }
}

TEST(FastThinPlateSpline, KeepsItsResultAcrossNewLandmarksCopiesAndInversion)
{
  const std::vector<Point> sphere = SurfaceLandmarks(50, 17);
  std::vector<Point>       flat;
  for (const Point & p : sphere)
  {
    flat.push_back({ p[0], p[1], 0.0 });
  }
  const std::vector<Point> points = EvaluationPoints(300, 19);

  // One object solved densely, then by the base class, then densely again:
  // each time the warp of the landmarks it holds.
  vtkNew<vtkFastThinPlateSplineTransform> fast;
  fast->SetBasisToR();
  // The steps alternate sphere landmarks, which are solved densely, with flat ones, whose coplanar
  // sources fall back; each Update must replace whatever the other path left behind.
  const struct
  {
    // A reference suffices because sphere and flat outlive the loop.
    const std::vector<Point> & landmarks;
    bool                       dense;
  } steps[] = { { sphere, true }, { flat, false }, { sphere, true }, { flat, false } };
  for (const auto & step : steps)
  {
    const auto source = ToPoints(step.landmarks);
    const auto target = ToPoints(step.landmarks, Bend);
    fast->SetSourceLandmarks(source);
    fast->SetTargetLandmarks(target);
    fast->Update();
    EXPECT_EQ(fast->GetDenseSolveUsed(), step.dense);
    const auto base = MakeSpline<vtkThinPlateSplineTransform>(source, target);
    EXPECT_LE(MaximumDeviation(fast, base, points), 1e-6 * Size);
  }

  const auto source = ToPoints(sphere);
  const auto target = ToPoints(sphere, Bend);
  const auto original = MakeSpline<vtkFastThinPlateSplineTransform>(source, target);

  vtkNew<vtkFastThinPlateSplineTransform> copy;
  // The copy is updated on its own and must then take the dense path on the copied landmarks and
  // match the original exactly.
  copy->DeepCopy(original);
  copy->Update();
  EXPECT_TRUE(copy->GetDenseSolveUsed());
  EXPECT_EQ(MaximumDeviation(copy, original, points), 0.0);

  // The inverse is made by the same class and carries each target landmark
  // back to its source landmark.
  vtkAbstractTransform * inverse = original->GetInverse();
  EXPECT_TRUE(inverse->IsA("vtkFastThinPlateSplineTransform"));
  for (const Point & p : sphere)
  {
    const Point q = Bend(p);
    double      back[3];
    inverse->TransformPoint(q.data(), back);
    // Each target landmark must come back within 1e-3 of its source, for landmarks about 50 from
    // the origin.
    EXPECT_LT(std::sqrt(vtkMath::Distance2BetweenPoints(back, p.data())), 1e-3);
  }
}
