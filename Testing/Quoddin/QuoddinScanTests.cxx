// The attributed scan conversion: binary volumes against the label maps the
// surfaces came from and against VTK's own polydata stencil, orientation,
// grids that do not enclose the surface, the crossing record and the
// attribute volumes.
#include "QuoddinTestMeshes.h"
#include "vtkAttributedPolyDataToImage.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkCubeSource.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageStencilData.h>
#include <vtkLogger.h>
#include <vtkOutputWindow.h>
#include <vtkPolyDataToImageStencil.h>
#include <vtkSphereSource.h>
#include <vtkStripper.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct GridSpec
{
  std::array<double, 3> origin{ { 0, 0, 0 } };
  double                spacing = 1;
  std::array<int, 6>    extent{ { 0, 0, 0, 0, 0, 0 } };
};

// Counts the errors a filter reports instead of printing them.
struct ErrorCounter
{
  int                        count = 0;
  vtkNew<vtkCallbackCommand> callback;
  explicit ErrorCounter(vtkObject * object)
  {
    callback->SetClientData(this);
    callback->SetCallback([](vtkObject *, unsigned long, void * client, void *)
                          { ++static_cast<ErrorCounter *>(client)->count; });
    object->AddObserver(vtkCommand::ErrorEvent, callback);
  }
};

vtkSmartPointer<vtkAttributedPolyDataToImage>
Scan(vtkPolyData * surface, const GridSpec & grid)
{
  auto filter = vtkSmartPointer<vtkAttributedPolyDataToImage>::New();
  filter->SetInputData(surface);
  filter->SetOutputOrigin(grid.origin.data());
  filter->SetOutputSpacing(grid.spacing, grid.spacing, grid.spacing);
  filter->SetOutputWholeExtent(grid.extent.data());
  filter->Update();
  return filter;
}

GridSpec
LabelMapGrid(const fixtures::LabelImage * labels)
{
  const auto size = labels->GetLargestPossibleRegion().GetSize();
  GridSpec   grid;
  grid.extent = { { 0, int(size[0]) - 1, 0, int(size[1]) - 1, 0, int(size[2]) - 1 } };
  return grid;
}

int
Voxel(vtkImageData * image, int i, int j, int k)
{
  return static_cast<int>(image->GetScalarComponentAsDouble(i, j, k, 0));
}

// Voxels of the binary volume that differ from 128 x (label > 0), over the
// extent (indices of the label map).
int
CountDifferences(vtkImageData * binary, const fixtures::LabelImage * labels, const std::array<int, 6> & e)
{
  int differences = 0;
  for (int k = e[4]; k <= e[5]; ++k)
    for (int j = e[2]; j <= e[3]; ++j)
      for (int i = e[0]; i <= e[1]; ++i)
      {
        const int expected = labels->GetPixel({ { i, j, k } }) > 0 ? 128 : 0;
        differences += Voxel(binary, i, j, k) != expected;
      }
  return differences;
}

class ScanOfLabelMapSurface : public ::testing::TestWithParam<const char *>
{
};

// A marching-cubes surface puts its vertices exactly on the rays of a grid
// with the label map's own geometry; every voxel must still come back.
TEST_P(ScanOfLabelMapSurface, BinaryVolumeIsTheLabelMap)
{
  const auto labels = fixtures::MakeShape(GetParam(), 28, 3, fixtures::Geometry());
  const auto surface = quoddintest::MarchingCubesSurface(labels);
  const auto grid = LabelMapGrid(labels);

  const auto     filter = Scan(surface, grid);
  vtkImageData * binary = filter->GetBinaryVolume();
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->GetScalarType(), VTK_INT);
  EXPECT_EQ(CountDifferences(binary, labels, grid.extent), 0);

  // The same with the orientation of every polygon reversed.
  const auto reversed = Scan(quoddintest::Reversed(surface), grid);
  EXPECT_EQ(CountDifferences(reversed->GetBinaryVolume(), labels, grid.extent), 0);
}

// VTK's own scan conversion (polygon slicing, no rays) on the same surface and
// grid marks the same voxels.
TEST_P(ScanOfLabelMapSurface, AgreesWithVtkPolyDataToImageStencil)
{
  const auto labels = fixtures::MakeShape(GetParam(), 28, 3, fixtures::Geometry());
  const auto surface = quoddintest::MarchingCubesSurface(labels);
  const auto grid = LabelMapGrid(labels);

  vtkNew<vtkPolyDataToImageStencil> oracle;
  oracle->SetInputData(surface);
  oracle->SetOutputOrigin(grid.origin.data());
  oracle->SetOutputSpacing(1, 1, 1);
  oracle->SetOutputWholeExtent(grid.extent.data());
  oracle->Update();

  const auto     filter = Scan(surface, grid);
  vtkImageData * binary = filter->GetBinaryVolume();
  const auto &   e = grid.extent;
  int            differences = 0;
  for (int k = e[4]; k <= e[5]; ++k)
    for (int j = e[2]; j <= e[3]; ++j)
      for (int i = e[0]; i <= e[1]; ++i)
      {
        const bool inside = oracle->GetOutput()->IsInside(i, j, k);
        differences += (Voxel(binary, i, j, k) == 128) != inside;
      }
  EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         ScanOfLabelMapSurface,
                         ::testing::Values("ball", "torus", "hollow", "twoballs", "noisy", "gyrified"));

// A grid that cuts through the surface: rays that enter the grid inside the
// surface start inside, whatever the cells' orientation.
TEST(Scan, GridThatCutsTheSurfaceStartsRaysInside)
{
  const auto labels = fixtures::MakeShape("hollow", 28, 1, fixtures::Geometry());
  const auto surface = quoddintest::MarchingCubesSurface(labels);
  GridSpec   grid;
  grid.extent = { { 9, 20, 5, 22, 13, 13 } }; // one slice, through the cavity
  const auto reversed = quoddintest::Reversed(surface);
  for (vtkPolyData * mesh : { surface.Get(), reversed.Get() })
  {
    const auto filter = Scan(mesh, grid);
    EXPECT_EQ(CountDifferences(filter->GetBinaryVolume(), labels, grid.extent), 0);
  }
}

// The record: one cell id per crossing point, in row order and along each
// ray, every point on its ray and on its cell.
TEST(Scan, CrossingRecordIsOrderedAndOnTheSurface)
{
  const auto labels = fixtures::MakeShape("torus", 24, 1, fixtures::Geometry());
  const auto surface = quoddintest::MarchingCubesSurface(labels);
  GridSpec   grid;
  grid.origin = { { -0.25, 0.4, -0.1 } };
  grid.spacing = 0.7;
  grid.extent = { { 0, 34, 0, 34, 0, 34 } };
  const auto filter = Scan(surface, grid);

  vtkPoints *      points = filter->GetIntersectionPoints();
  vtkIdTypeArray * cells = filter->GetCellIds();
  ASSERT_GT(points->GetNumberOfPoints(), 0);
  ASSERT_EQ(points->GetNumberOfPoints(), cells->GetNumberOfValues());
  EXPECT_EQ(points->GetDataType(), VTK_DOUBLE);
  const double          offset[3] = { vtkAttributedPolyDataToImage::RayOffset[0],
                                      vtkAttributedPolyDataToImage::RayOffset[1],
                                      vtkAttributedPolyDataToImage::RayOffset[2] };
  std::array<double, 3> previous{ { -1e300, -1e300, -1e300 } };
  for (vtkIdType n = 0; n < points->GetNumberOfPoints(); ++n)
  {
    double x[3];
    points->GetPoint(n, x);
    // On a ray: y and z on a row of the grid, offset by the ray offset.
    const double j = (x[1] - grid.origin[1]) / grid.spacing - offset[1];
    const double k = (x[2] - grid.origin[2]) / grid.spacing - offset[2];
    ASSERT_NEAR(j, std::round(j), 1e-9);
    ASSERT_NEAR(k, std::round(k), 1e-9);
    // Ordered by z row, then y row, then x.
    const std::array<double, 3> key{ { std::round(k), std::round(j), x[0] } };
    ASSERT_LE(previous, key) << "crossing " << n;
    previous = key;
    // On the cell it names.
    vtkCell * cell = surface->GetCell(cells->GetValue(n));
    double    closest[3], parametric[3], distance2 = 0, weights[3];
    int       subId = 0;
    EXPECT_EQ(cell->EvaluatePosition(x, closest, subId, parametric, distance2, weights), 1);
    EXPECT_LT(distance2, 1e-18);
  }
}

// f(x, y, z) = 0.5 x + 3 y - 2 z + 100: linear, so interpolation on a cell
// gives it exactly at the crossing.
double
LinearField(const double p[3])
{
  return 0.5 * p[0] + 3 * p[1] - 2 * p[2] + 100;
}

vtkSmartPointer<vtkFloatArray>
SampleLinearField(vtkPolyData * surface)
{
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetNumberOfValues(surface->GetNumberOfPoints());
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    values->SetValue(id, static_cast<float>(LinearField(surface->GetPoint(id))));
  }
  return values;
}

// Checks an attribute volume of the linear field against the binary volume:
// a voxel holds a value exactly when it lies outside the surface next (along
// x) to a voxel inside, and that value belongs to a crossing between the two
// voxel centres on the voxel's own row.
void
ExpectLinearAttributeVolume(vtkImageData * attributes, vtkImageData * binary, const GridSpec & grid)
{
  const auto & e = grid.extent;
  int          written = 0;
  for (int k = e[4]; k <= e[5]; ++k)
    for (int j = e[2]; j <= e[3]; ++j)
      for (int i = e[0]; i <= e[1]; ++i)
      {
        const double value = attributes->GetScalarComponentAsDouble(i, j, k, 0);
        const bool   inside = Voxel(binary, i, j, k) == 128;
        const bool   insideBefore = i > e[0] && Voxel(binary, i - 1, j, k) == 128;
        const bool   insideAfter = i < e[1] && Voxel(binary, i + 1, j, k) == 128;
        if (inside || !(insideBefore || insideAfter))
        {
          EXPECT_EQ(value, 0) << i << " " << j << " " << k;
          continue;
        }
        ++written;
        // x of the crossing on this row that carries the value.
        const double y = grid.origin[1] + j * grid.spacing;
        const double z = grid.origin[2] + k * grid.spacing;
        const double x = (value - 3 * y + 2 * z - 100) / 0.5;
        const double xi = grid.origin[0] + i * grid.spacing;
        const double tolerance = 1e-3;
        const bool   afterCrossing = insideBefore && x >= xi - grid.spacing - tolerance && x <= xi + tolerance;
        const bool   beforeCrossing = insideAfter && x >= xi - tolerance && x <= xi + grid.spacing + tolerance;
        EXPECT_TRUE(afterCrossing || beforeCrossing)
          << "voxel " << i << " " << j << " " << k << " holds " << value << ", a crossing at x = " << x;
      }
  EXPECT_GT(written, 100);
}

// A shifted origin and voxels of 0.7: every value lands on the row of the
// ray that produced it, next to the crossing.
TEST(AttributeVolume, LinearAttributeLandsNextToItsCrossing)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetCenter(0.3, -0.2, 0.45);
  sphere->SetRadius(6.2);
  sphere->SetThetaResolution(48);
  sphere->SetPhiResolution(48);
  sphere->Update();
  vtkPolyData * surface = sphere->GetOutput();

  GridSpec grid;
  grid.origin = { { -7.37, -8.81, -7.13 } };
  grid.spacing = 0.7;
  grid.extent = { { 0, 22, 0, 24, 0, 22 } };
  const auto filter = Scan(surface, grid);
  filter->SetAttributes(SampleLinearField(surface));
  vtkImageData * attributes = filter->GetAttributeVolume();
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->GetScalarType(), VTK_DOUBLE);
  ExpectLinearAttributeVolume(attributes, filter->GetBinaryVolume(), grid);
}

// Quadrilaterals: scanned as two triangles each, interpolated over all four
// points (a linear field is bilinear on a parallelogram, so exact).
TEST(AttributeVolume, QuadrilateralCells)
{
  vtkNew<vtkCubeSource> cube;
  cube->SetBounds(-3.1, 4.3, -2.2, 3.9, -4.05, 2.6);
  cube->Update();
  vtkPolyData * surface = cube->GetOutput();
  ASSERT_EQ(surface->GetPolys()->IsHomogeneous(), 4);

  GridSpec grid;
  grid.origin = { { -5, -4, -6 } };
  grid.spacing = 0.5;
  grid.extent = { { 0, 20, 0, 17, 0, 20 } };
  const auto     filter = Scan(surface, grid);
  vtkImageData * binary = filter->GetBinaryVolume();
  const auto &   e = grid.extent;
  for (int k = e[4]; k <= e[5]; ++k)
    for (int j = e[2]; j <= e[3]; ++j)
      for (int i = e[0]; i <= e[1]; ++i)
      {
        const double x = grid.origin[0] + i * 0.5, y = grid.origin[1] + j * 0.5, z = grid.origin[2] + k * 0.5;
        const bool   inside = x > -3.1 && x < 4.3 && y > -2.2 && y < 3.9 && z > -4.05 && z < 2.6;
        ASSERT_EQ(Voxel(binary, i, j, k), inside ? 128 : 0) << i << " " << j << " " << k;
      }
  filter->SetAttributes(SampleLinearField(surface));
  ExpectLinearAttributeVolume(filter->GetAttributeVolume(), binary, grid);
}

// Triangle strips scan and interpolate as the triangles they are made of.
TEST(AttributeVolume, TriangleStrips)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(5.3);
  sphere->SetThetaResolution(24);
  sphere->SetPhiResolution(24);
  vtkNew<vtkStripper> stripper;
  stripper->SetInputConnection(sphere->GetOutputPort());
  stripper->Update();
  vtkPolyData * strips = stripper->GetOutput();
  ASSERT_GT(strips->GetNumberOfStrips(), 0);
  ASSERT_EQ(strips->GetNumberOfPolys(), 0);

  GridSpec grid;
  grid.origin = { { -6.2, -6.1, -6.3 } };
  grid.spacing = 0.6;
  grid.extent = { { 0, 21, 0, 21, 0, 21 } };
  const auto     fromStrips = Scan(strips, grid);
  const auto     fromTriangles = Scan(sphere->GetOutput(), grid);
  vtkImageData * a = fromStrips->GetBinaryVolume();
  vtkImageData * b = fromTriangles->GetBinaryVolume();
  int            differences = 0;
  int            inside = 0;
  for (vtkIdType v = 0; v < a->GetNumberOfPoints(); ++v)
  {
    differences += static_cast<int *>(a->GetScalarPointer())[v] != static_cast<int *>(b->GetScalarPointer())[v];
    inside += static_cast<int *>(a->GetScalarPointer())[v] == 128;
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(inside, 2000);
  fromStrips->SetAttributes(SampleLinearField(strips));
  ExpectLinearAttributeVolume(fromStrips->GetAttributeVolume(), a, grid);
}

TEST(AttributeVolume, EveryCallMakesAVolumeOfItsOwn)
{
  const auto labels = fixtures::MakeShape("ball", 20, 1, fixtures::Geometry());
  const auto surface = quoddintest::MarchingCubesSurface(labels);
  const auto filter = Scan(surface, LabelMapGrid(labels));

  auto ones = vtkSmartPointer<vtkFloatArray>::New();
  ones->SetNumberOfValues(surface->GetNumberOfPoints());
  ones->FillValue(1);
  auto twos = vtkSmartPointer<vtkFloatArray>::New();
  twos->SetNumberOfValues(surface->GetNumberOfPoints());
  twos->FillValue(2);

  filter->SetAttributes(ones);
  vtkSmartPointer<vtkImageData> first = filter->GetAttributeVolume();
  filter->SetAttributes(twos);
  vtkSmartPointer<vtkImageData> second = filter->GetAttributeVolume();
  ASSERT_NE(first, second);
  double firstRange[2], secondRange[2];
  first->GetScalarRange(firstRange);
  second->GetScalarRange(secondRange);
  EXPECT_EQ(firstRange[1], 1);
  EXPECT_EQ(secondRange[1], 2);
}

TEST(Scan, NothingToScanOrInvalidInputGivesNoVolume)
{
  vtkOutputWindow::GetInstance()->SetDisplayModeToNever();
  GridSpec grid;
  grid.extent = { { 0, 9, 0, 9, 0, 9 } };

  // No points.
  auto empty = vtkSmartPointer<vtkPolyData>::New();
  auto none = Scan(empty, grid);
  EXPECT_FALSE(none->GetComputed());
  EXPECT_EQ(none->GetBinaryVolume(), nullptr);
  none->SetAttributes(vtkSmartPointer<vtkFloatArray>::New());
  EXPECT_EQ(none->GetAttributeVolume(), nullptr);

  // A triangle naming a point the mesh lacks.
  auto              broken = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(1, 1, 1);
  points->InsertNextPoint(5, 1, 1);
  points->InsertNextPoint(1, 5, 5);
  vtkNew<vtkCellArray> polys;
  const vtkIdType      ids[3] = { 0, 1, 7 };
  polys->InsertNextCell(3, ids);
  broken->SetPoints(points);
  broken->SetPolys(polys);
  auto         filter = vtkSmartPointer<vtkAttributedPolyDataToImage>::New();
  ErrorCounter errors(filter);
  filter->SetInputData(broken);
  filter->SetOutputWholeExtent(grid.extent.data());
  filter->Update();
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(filter->GetBinaryVolume(), nullptr);

  // Attributes that do not cover every point.
  const auto   labels = fixtures::MakeShape("ball", 16, 1, fixtures::Geometry());
  const auto   surface = quoddintest::MarchingCubesSurface(labels);
  auto         ball = vtkSmartPointer<vtkAttributedPolyDataToImage>::New();
  ErrorCounter ballErrors(ball);
  ball->SetInputData(surface);
  ball->SetOutputWholeExtent(0, 15, 0, 15, 0, 15);
  ball->Update();
  auto shortAttributes = vtkSmartPointer<vtkFloatArray>::New();
  shortAttributes->SetNumberOfValues(surface->GetNumberOfPoints() - 1);
  ball->SetAttributes(shortAttributes);
  EXPECT_EQ(ball->GetAttributeVolume(), nullptr);
  EXPECT_EQ(ballErrors.count, 1);
  EXPECT_NE(ball->GetBinaryVolume(), nullptr);
}
} // namespace
