// Quoddin run as a user runs it: a study on disk, the command line, the
// files it writes (read back with ITK), what it prints and its status.
#include "FreeSurferFiles.h"
#include "MeshText.h"
#include "QuoddinTestMeshes.h"
#include "RunProgram.h"

#include "itkDiscreteGaussianImageFilter.h"
#include "itkImage.h"
#include "itkImageFileReader.h"
#include "itkImageRegionConstIteratorWithIndex.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkSphereSource.h>
#include <vtkStripper.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using IntImage = itk::Image<int, 3>;
using DoubleImage = itk::Image<double, 3>;

// Runs the built Quoddin program on a study written to a temporary directory and checks what it
// leaves behind. Each test builds meshes, often marching-cubes surfaces of label maps, and
// MakeStudy writes them with attribute text and a shape list. RunQuoddin then runs the executable
// on that list, and the checks cover printed text, exit status and the MetaImage volumes and
// particle.params file it writes, read back with ITK or compared byte for byte. LinearField
// supplies attribute values whose exact value at any point is known, and LabelAt maps voxels back
// to the source label maps, so volumes can be checked voxel by voxel. Arguments are taken by
// value, so prepending QUODDIN_EXE as the program path leaves the caller's vector untouched.
fixtures::RunResult
RunQuoddin(std::vector<std::string> arguments)
{
  arguments.insert(arguments.begin(), QUODDIN_EXE);
  return fixtures::RunProgram(arguments);
}

bool
Contains(const std::string & text, const std::string & part)
{
  return text.find(part) != std::string::npos;
}

// Update throws an ITK exception if the file is missing or unreadable, which ends the test with
// that error.
template<typename TImage>
typename TImage::Pointer
ReadImage(const std::string & fileName)
{
  auto reader = itk::ImageFileReader<TImage>::New();
  reader->SetFileName(fileName);
  reader->Update();
  return reader->GetOutput();
}

// The MetaImage header line "<key> = <value>" of a file.
std::string
HeaderValue(const std::string & fileName, const std::string & key)
{
  // The whole file is read as text and scanned line by line; rfind at position 0 is a prefix test.
  // For "ElementType = MET_INT" and key ElementType, substr skips the key plus the three
  // characters " = " and returns "MET_INT". A key that never appears gives "".
  std::istringstream text(fixtures::ReadFile(fileName));
  for (std::string line; std::getline(text, line);)
  {
    if (line.rfind(key + " = ", 0) == 0)
    {
      return line.substr(key.size() + 3);
    }
  }
  return "";
}

// A linear field, positive on the test surfaces: f = 0.5 x + 3 y - 2 z + 100.
double
LinearField(const double p[3])
{
  // The slope along x is 0.5, so two points less than one unit apart in x differ in value by less
  // than 0.5; the attribute check below relies on this.
  return 0.5 * p[0] + 3 * p[1] - 2 * p[2] + 100;
}

// Precision 9 keeps the values close to their doubles. Each vertex line repeats the same field
// value once per component, so components 3 yields a Vector file with three equal values per
// vertex.
std::string
AttributeText(vtkPolyData * surface, int components = 1)
{
  std::ostringstream text;
  text.precision(9);
  text << "NUMBER_OF_POINTS=" << surface->GetNumberOfPoints() << "\nDIMENSION=" << components
       << "\nTYPE=" << (components == 1 ? "Scalar" : "Vector") << "\n";
  for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id)
  {
    for (int c = 0; c < components; ++c)
    {
      text << LinearField(surface->GetPoint(id)) << " ";
    }
    text << "\n";
  }
  return text.str();
}

// A study in a directory of its own: mesh_<i>.vtk, values_<i>.txt (the linear
// field) and study.txt listing them.
struct Study
{
  // A fresh temporary directory per study, so tests do not see each other's files.
  std::string directory;
  // The path of study.txt, as returned by WriteFile.
  std::string shapeList;
  // directory/out, created by MakeStudy before any run.
  std::string output;

  std::string
  Path(const std::string & name) const
  {
    return directory + "/" + name;
  }
};

// The list header names the shape count, whether one attribute or none follows each mesh, template
// 0 and weight 1. Each following line is a mesh path, then its values path when attributes is
// true. With no meshes only the directories and a zero-shape list are made.
Study
MakeStudy(const std::string & name, const std::vector<vtkSmartPointer<vtkPolyData>> & meshes, bool attributes = true)
{
  Study study;
  study.directory = fixtures::MakeTemporaryDirectory("Quoddin-" + name);
  study.output = study.directory + "/out";
  std::filesystem::create_directory(study.output);
  std::ostringstream list;
  list << "NUMBER_OF_SHAPES = " << meshes.size() << "\nNUMBER_OF_ATTRIBUTES = " << (attributes ? 1 : 0)
       << "\nTEMPLATE_INDEX = 0\nWEIGHTS = 1\n";
  for (std::size_t i = 0; i < meshes.size(); ++i)
  {
    const std::string mesh = study.Path("mesh_" + std::to_string(i) + ".vtk");
    quoddintest::WriteSurface(meshes[i], mesh);
    list << mesh;
    if (attributes)
    {
      const std::string values = study.Path("values_" + std::to_string(i) + ".txt");
      fixtures::WriteFile(values, AttributeText(meshes[i]));
      list << " " << values;
    }
    list << "\n";
  }
  study.shapeList = fixtures::WriteFile(study.Path("study.txt"), list.str());
  return study;
}

// The label value at a world point of the grid (label maps in index space).
int
LabelAt(const fixtures::LabelImage * labels, const itk::Point<double, 3> & point, const double shift[3])
{
  // Subtracting shift undoes the translation applied to the surface, then each coordinate is
  // rounded to the nearest label index. Example: x = 7.6 with shift 3 gives index 5. Indices
  // outside the label map count as label 0, outside.
  fixtures::LabelImage::IndexType index;
  for (unsigned axis = 0; axis < 3; ++axis)
  {
    index[axis] = std::lround(point[axis] - shift[axis]);
  }
  if (!labels->GetLargestPossibleRegion().IsInside(index))
  {
    return 0;
  }
  return labels->GetPixel(index);
}

using Polygons = std::vector<std::vector<vtkIdType>>;

// Only the polygon cells are walked, not strips; each cell becomes the list of its point ids in
// stored order.
Polygons
PolygonsOf(vtkPolyData * surface)
{
  Polygons          polygons;
  vtkNew<vtkIdList> ids;
  surface->GetPolys()->InitTraversal();
  while (surface->GetPolys()->GetNextCell(ids))
  {
    polygons.emplace_back(ids->GetPointer(0), ids->GetPointer(0) + ids->GetNumberOfIds());
  }
  return polygons;
}

// The surface's points with other polygons, and `extra` points added.
vtkSmartPointer<vtkPolyData>
WithPolygons(vtkPolyData * surface, const Polygons & polygons, const std::vector<std::array<double, 3>> & extra = {})
{
  // The points are deep-copied so the source surface is never changed. Extra points are appended
  // after the existing ones, so the first gets id surface->GetNumberOfPoints(), which the fin case
  // uses.
  auto              result = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->DeepCopy(surface->GetPoints());
  for (const auto & p : extra)
  {
    points->InsertNextPoint(p.data());
  }
  vtkNew<vtkCellArray> cells;
  for (const auto & polygon : polygons)
  {
    cells->InsertNextCell(static_cast<vtkIdType>(polygon.size()), polygon.data());
  }
  result->SetPoints(points);
  result->SetPolys(cells);
  return result;
}

TEST(QuoddinProgram, TwoShapeStudy)
{
  const auto  ballLabels = fixtures::Ball(18);
  const auto  torusLabels = fixtures::SolidTorus(22);
  const auto  ball = quoddintest::MarchingCubesSurface(ballLabels);
  // This offset (3, -2, 1) is the one listed for the torus in shifts below.
  const auto  torus = quoddintest::Translated(quoddintest::MarchingCubesSurface(torusLabels), 3, -2, 1);
  const Study study = MakeStudy("two", { ball, torus });

  const auto run =
    RunQuoddin({ "--parameterFileName", study.shapeList, "--outputBinaryBool", "--outputDirectory", study.output });
  ASSERT_EQ(run.status, 0) << run.err;
  // The 2 1 0 match the list's shape count, attribute count and template index.
  EXPECT_TRUE(Contains(run.out, "2 1 0\nOutput Directory: " + study.output + "\nParticle parameter file generated. \n"))
    << run.out;
  EXPECT_TRUE(Contains(run.out, "ReadMesh completed for " + study.Path("mesh_1.vtk") + "\n")) << run.out;
  // The grid reaches from one unit below the study's box (rounded down).
  double a[6], b[6];
  ball->GetBounds(a);
  torus->GetBounds(b);
  std::ostringstream origin;
  // Bounds indices 0, 2 and 4 are the x, y and z minima over both shapes. Example: a smallest x of
  // -9.3 floors to -10, so the expected origin x is -11.
  origin << "\nOrigin: " << std::floor(std::min(a[0], b[0])) - 1 << " " << std::floor(std::min(a[2], b[2])) - 1 << " "
         << std::floor(std::min(a[4], b[4])) - 1 << "\nSize: ";
  EXPECT_TRUE(Contains(run.out, origin.str())) << run.out;

  // The particle parameter file, byte for byte.
  const std::string & d = study.output;
  // The optimiser's inputs are the distance maps in shape order, and each shape's attribute volume
  // is listed under attribute_files.
  EXPECT_EQ(fixtures::ReadFile(d + "/particle.params"),
            "(inputs \"" + d + "/subject_000_DistanceMap.mha\" \"" + d + "/subject_001_DistanceMap.mha\" )\n" +
              "(outputs \"/dev/null\")\n(attributes_per_domain 1)\n" + "(attribute_files \"" + d +
              "/subject_000_Attribute_00.mha\" \"" + d + "/subject_001_Attribute_00.mha\" )\n" +
              "(attribute_scales 1 )\n(antialias_iterations 40)\n(blur_sigma 1.7)\n(fastmarching_isovalue 0.0)\n");

  const fixtures::LabelImage * labels[2] = { ballLabels, torusLabels };
  const double                 shifts[2][3] = { { 0, 0, 0 }, { 3, -2, 1 } };
  for (int shape = 0; shape < 2; ++shape)
  {
    SCOPED_TRACE(shape);
    // Two-digit padding after "00" holds only while shapes are numbered below 10.
    const std::string prefix = d + "/subject_00" + std::to_string(shape);
    for (const char * suffix : { "_Binary.mha", "_Attribute_00.mha", "_DistanceMap.mha" })
    {
      EXPECT_EQ(HeaderValue(prefix + suffix, "CompressedData"), "False") << suffix;
    }
    EXPECT_EQ(HeaderValue(prefix + "_Binary.mha", "ElementType"), "MET_INT");
    EXPECT_EQ(HeaderValue(prefix + "_Attribute_00.mha", "ElementType"), "MET_DOUBLE");
    EXPECT_EQ(HeaderValue(prefix + "_DistanceMap.mha", "ElementType"), "MET_DOUBLE");

    const auto binary = ReadImage<IntImage>(prefix + "_Binary.mha");
    const auto attributes = ReadImage<DoubleImage>(prefix + "_Attribute_00.mha");
    const auto distance = ReadImage<DoubleImage>(prefix + "_DistanceMap.mha");
    EXPECT_EQ(binary->GetOrigin(), attributes->GetOrigin());
    EXPECT_EQ(binary->GetOrigin(), distance->GetOrigin());
    // With no --voxelSize the grid spacing is 1, which LabelAt's rounding assumes.
    EXPECT_EQ(binary->GetSpacing()[0], 1.0);

    int mismatches = 0;
    int outsideNeighbours = 0;
    int farValues = 0;
    int signErrors = 0;
    for (itk::ImageRegionConstIteratorWithIndex<IntImage> it(binary, binary->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const auto            index = it.GetIndex();
      itk::Point<double, 3> point;
      binary->TransformIndexToPhysicalPoint(index, point);
      const bool inside = LabelAt(labels[shape], point, shifts[shape]) > 0;
      // Inside voxels must hold 128 and outside ones 0; every other value counts as a mismatch.
      mismatches += it.Get() != (inside ? 128 : 0);
      const double d = distance->GetPixel(index);
      // The map is expected to be at most 0 inside and above 0 outside; any voxel breaking that is
      // a sign error.
      signErrors += inside ? d > 0 : d <= 0;
      // Beside the surface along x, the filled attribute holds the field at
      // a crossing less than one voxel away along x.
      auto before = index, after = index;
      --before[0];
      ++after[0];
      const auto region = binary->GetLargestPossibleRegion();
      // An outside voxel whose x-neighbour is inside in the binary volume; each neighbour is
      // checked against the region before being read.
      const bool nextToInside = !inside && ((region.IsInside(before) && binary->GetPixel(before) == 128) ||
                                            (region.IsInside(after) && binary->GetPixel(after) == 128));
      if (nextToInside)
      {
        ++outsideNeighbours;
        const double p[3] = { point[0], point[1], point[2] };
        // The crossing is less than one voxel (one unit) away along x, so with LinearField's x
        // slope of 0.5 the filled value may differ from the field here by up to 0.5; 1e-3 allows
        // for rounding.
        farValues += std::abs(attributes->GetPixel(index) - LinearField(p)) > 0.5 + 1e-3;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(signErrors, 0);
    // Requiring over 100 such voxels keeps the attribute check from passing with nothing checked.
    EXPECT_GT(outsideNeighbours, 100);
    EXPECT_EQ(farValues, 0);
  }
}

// The same ball as a FreeSurfer surface with a FreeSurfer scalar file and as
// a MetaIO mesh with an attribute text file: the same volumes.
TEST(QuoddinProgram, FreeSurferAndMetaIOFiles)
{
  const auto  ball = quoddintest::MarchingCubesSurface(fixtures::Ball(14));
  // An empty study with no attributes only creates the directories; this test writes its own list
  // below.
  const Study study = MakeStudy("formats", {}, false);

  std::vector<fixtures::FSVertex>     fsVertices;
  std::vector<MeshTextVertex<double>> metaVertices;
  std::vector<float>                  values;
  for (vtkIdType id = 0; id < ball->GetNumberOfPoints(); ++id)
  {
    const double * p = ball->GetPoint(id);
    // FreeSurfer surfaces store float coordinates, so the ball is narrowed to float here, and its
    // values too.
    fsVertices.push_back({ { float(p[0]), float(p[1]), float(p[2]) } });
    metaVertices.emplace_back(p);
    values.push_back(static_cast<float>(LinearField(p)));
  }
  std::vector<fixtures::FSTriangle> fsTriangles;
  std::vector<MeshTextTriangle>     metaTriangles;
  vtkNew<vtkIdList>                 ids;
  // Every cell is read as a triangle of its first three ids, as marching cubes produces.
  for (vtkIdType cell = 0; cell < ball->GetNumberOfCells(); ++cell)
  {
    ball->GetCellPoints(cell, ids);
    fsTriangles.push_back({ { int(ids->GetId(0)), int(ids->GetId(1)), int(ids->GetId(2)) } });
    MeshTextTriangle triangle;
    triangle[0] = int(ids->GetId(0));
    triangle[1] = int(ids->GetId(1));
    triangle[2] = int(ids->GetId(2));
    metaTriangles.push_back(triangle);
  }
  fixtures::WriteFile(study.Path("lh.white"), fixtures::FSTriangleSurfaceBytes(fsVertices, fsTriangles));
  fixtures::WriteFile(study.Path("lh.curv"), fixtures::FSNewScalarBytes(values));
  ASSERT_TRUE(WriteMeshTextFile<double>(study.Path("ball.meta"), metaVertices, metaTriangles));
  fixtures::WriteFile(study.Path("ball.txt"), AttributeText(ball));
  // This list writes "=" without spaces, where MakeStudy writes " = ", so both header forms are
  // exercised.
  const std::string list = "NUMBER_OF_SHAPES=2\nNUMBER_OF_ATTRIBUTES=1\nTEMPLATE_INDEX=0\nWEIGHTS=1\n" +
                           study.Path("lh.white") + " " + study.Path("lh.curv") + "\n" + study.Path("ball.meta") + " " +
                           study.Path("ball.txt") + "\n";
  const auto run = RunQuoddin({ "--parameterFileName",
                                fixtures::WriteFile(study.Path("formats.txt"), list),
                                "--outputBinaryBool",
                                "--outputDirectory",
                                study.output });
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char * suffix : { "_Binary.mha", "_Attribute_00.mha", "_DistanceMap.mha" })
  {
    const std::string first = fixtures::ReadFile(study.output + "/subject_000" + suffix);
    EXPECT_GT(first.size(), 1000u);
    // The FreeSurfer shape and the MetaIO shape must give byte-identical volumes; the size check
    // rules out two empty files matching.
    EXPECT_TRUE(first == fixtures::ReadFile(study.output + "/subject_001" + suffix)) << suffix;
  }
}

TEST(QuoddinProgram, CentredTranslatedCopiesGiveTheSameVolumes)
{
  const auto  torus = quoddintest::MarchingCubesSurface(fixtures::SolidTorus(20));
  // The offsets are not whole voxels, so byte-equal volumes show the centring removes the
  // fractional part of the move too.
  const auto  moved = quoddintest::Translated(torus, 5.25, -3.5, 2);
  const Study study = MakeStudy("centred", { torus, moved }, false);
  const auto  run = RunQuoddin({ "--parameterFileName",
                                 study.shapeList,
                                 "--CenterBoundingBoxesBool",
                                 "--outputBinaryBool",
                                 "--skipDistMap",
                                 "--outputDirectory",
                                 study.output });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Offsetting by ")) << run.out;
  const std::string first = fixtures::ReadFile(study.output + "/subject_000_Binary.mha");
  const std::string second = fixtures::ReadFile(study.output + "/subject_001_Binary.mha");
  EXPECT_TRUE(first == second);
  const auto binary = ReadImage<IntImage>(study.output + "/subject_000_Binary.mha");
  int        inside = 0;
  for (itk::ImageRegionConstIteratorWithIndex<IntImage> it(binary, binary->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
  {
    inside += it.Get() == 128;
  }
  // More than 300 inside voxels keeps the equality above from being between two empty volumes.
  EXPECT_GT(inside, 300);
  // Skipped distance maps are still listed for the optimiser.
  EXPECT_FALSE(fixtures::FileExists(study.output + "/subject_000_DistanceMap.mha"));
  EXPECT_TRUE(Contains(fixtures::ReadFile(study.output + "/particle.params"), "subject_001_DistanceMap.mha"));
}

// A closed surface is scan-converted alike whether stored as triangles, as
// triangle strips or with a copy of each corner for every triangle (closed
// by its geometry, not by its vertex numbers).
TEST(QuoddinProgram, AClosedSurfaceIsScanConvertedWhateverItsCells)
{
  const auto          ball = quoddintest::MarchingCubesSurface(fixtures::Ball(12));
  vtkNew<vtkStripper> stripper;
  stripper->SetInputData(ball);
  stripper->Update();
  // Asserting strips exist makes sure the second shape really is stored as strips, not plain
  // triangles.
  ASSERT_GT(stripper->GetOutput()->GetNumberOfStrips(), 0);
  auto                 copies = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints>    corners;
  vtkNew<vtkCellArray> triangles;
  for (const auto & polygon : PolygonsOf(ball))
  {
    std::vector<vtkIdType> ids;
    for (const vtkIdType id : polygon)
      ids.push_back(corners->InsertNextPoint(ball->GetPoint(id)));
    triangles->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
  }
  copies->SetPoints(corners);
  copies->SetPolys(triangles);

  const Study study = MakeStudy("cells", { ball, stripper->GetOutput(), copies }, false);
  const auto  run = RunQuoddin({ "--parameterFileName",
                                 study.shapeList,
                                 "--outputBinaryBool",
                                 "--skipDistMap",
                                 "--outputDirectory",
                                 study.output });
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string triangulated = fixtures::ReadFile(study.output + "/subject_000_Binary.mha");
  const auto        binary = ReadImage<IntImage>(study.output + "/subject_000_Binary.mha");
  // More than 300 inside voxels keeps the byte comparisons from passing between empty volumes.
  EXPECT_GT(std::count(binary->GetBufferPointer(),
                       binary->GetBufferPointer() + binary->GetLargestPossibleRegion().GetNumberOfPixels(),
                       128),
            300);
  for (const char * name : { "/subject_001_Binary.mha", "/subject_002_Binary.mha" })
    EXPECT_TRUE(fixtures::ReadFile(study.output + name) == triangulated) << name;
}

// The signed distance map of a sphere against the distance to the sphere, in
// voxels, at voxel size 0.5; the smoothed map is the Gaussian of that map.
TEST(QuoddinProgram, SignedDistanceOfABall)
{
  vtkNew<vtkSphereSource> sphere;
  // An off-grid centre and a radius that is not a multiple of the 0.5 voxel keep the surface off
  // voxel centres; resolution 96 keeps the polygonal sphere close to the true one.
  const double            centre[3] = { 0.2, 0.1, -0.3 };
  const double            radius = 4.3;
  sphere->SetCenter(centre[0], centre[1], centre[2]);
  sphere->SetRadius(radius);
  sphere->SetThetaResolution(96);
  sphere->SetPhiResolution(96);
  sphere->Update();
  const Study study = MakeStudy("sphere", { sphere->GetOutput() }, false);
  const auto  plain =
    RunQuoddin({ "--parameterFileName", study.shapeList, "--voxelSize", "0.5", "--outputDirectory", study.output });
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto distance = ReadImage<DoubleImage>(study.output + "/subject_000_DistanceMap.mha");
  EXPECT_EQ(distance->GetSpacing()[0], 0.5);

  // Danielsson's map measures to voxel centres of the other side: never below
  // the distance to the sphere and at most about a voxel and a half above it
  // (about a third of a voxel on average outside).
  double lowest = 0, highest = 0, outsideSum = 0;
  int    outside = 0;
  for (itk::ImageRegionConstIteratorWithIndex<DoubleImage> it(distance, distance->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    itk::Point<double, 3> p;
    distance->TransformIndexToPhysicalPoint(it.GetIndex(), p);
    const double r = std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                               (p[2] - centre[2]) * (p[2] - centre[2]));
    // Signed distance in voxels, positive outside. Example: r = 5.3 gives (5.3 - 4.3) / 0.5 = 2
    // voxels.
    const double analytic = (r - radius) / 0.5; // voxels
    const double error = it.Get() - analytic;
    lowest = std::min(lowest, error);
    highest = std::max(highest, error);
    // Only outside voxels feed the average, matching the about-a-third-of-a-voxel claim above.
    if (analytic > 0)
    {
      outsideSum += error;
      ++outside;
    }
  }
  EXPECT_GT(lowest, -0.25);
  EXPECT_LT(highest, 1.5);
  EXPECT_GT(outsideSum / outside, 0.1);
  EXPECT_LT(outsideSum / outside, 0.6);

  // This run overwrites the same file; the unsmoothed map was read into memory before it.
  const auto smoothed = RunQuoddin({ "--parameterFileName",
                                     study.shapeList,
                                     "--voxelSize",
                                     "0.5",
                                     "--smoothing",
                                     "1.5",
                                     "--outputDirectory",
                                     study.output });
  ASSERT_EQ(smoothed.status, 0) << smoothed.err;
  auto gaussian = itk::DiscreteGaussianImageFilter<DoubleImage, DoubleImage>::New();
  gaussian->SetInput(distance);
  // Every voxel must match exactly, so the reference filter keeps its defaults with variance equal
  // to the --smoothing value.
  gaussian->SetVariance(1.5);
  gaussian->Update();
  const auto written = ReadImage<DoubleImage>(study.output + "/subject_000_DistanceMap.mha");
  int        differences = 0;
  for (itk::ImageRegionConstIteratorWithIndex<DoubleImage> it(written, written->GetLargestPossibleRegion());
       !it.IsAtEnd();
       ++it)
  {
    differences += it.Get() != gaussian->GetOutput()->GetPixel(it.GetIndex());
  }
  EXPECT_EQ(differences, 0);
}

// Above about 709.78 voxels squared the library's Gaussian kernel is NaN: a
// --smoothing just across that (177.5 at voxel size 0.5) changes the map as
// little as a step just below it does, and one far above gives finite values
// within the unsmoothed map's range.
TEST(QuoddinProgram, SmoothingFarAboveTheKernelsLimitIsFinite)
{
  const auto  ball = quoddintest::MarchingCubesSurface(fixtures::Ball(12));
  const Study study = MakeStudy("large-smoothing", { ball }, false);
  // Each call overwrites the same output file and reads it back at once, so each returned image
  // keeps that run's map.
  const auto  distanceMap = [&study](const std::string & smoothing)
  {
    const auto run = RunQuoddin({ "--parameterFileName",
                                  study.shapeList,
                                  "--voxelSize",
                                  "0.5",
                                  "--smoothing",
                                  smoothing,
                                  "--outputDirectory",
                                  study.output });
    EXPECT_EQ(run.status, 0) << smoothing << "\n" << run.err;
    return ReadImage<DoubleImage>(study.output + "/subject_000_DistanceMap.mha");
  };
  const auto largestChange = [](const DoubleImage * a, const DoubleImage * b)
  {
    double largest = 0.0;
    for (itk::ImageRegionConstIteratorWithIndex<DoubleImage> it(a, a->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    {
      const double change = std::fabs(it.Get() - b->GetPixel(it.GetIndex()));
      // Any comparison with NaN is false, so a NaN change always enters here and becomes infinity.
      if (!(change <= largest)) // a NaN counts as an infinite change
        largest = std::isnan(change) ? std::numeric_limits<double>::infinity() : change;
    }
    return largest;
  };
  const auto plain = distanceMap("0");
  // At voxel size 0.5 the variance in voxels squared is the value divided by 0.25: 177.3 gives
  // 709.2, 177.4 gives 709.6, both below 709.78, and 177.5 gives 710.0, just across.
  const auto lower = distanceMap("177.3"); // 709.2 voxels squared
  const auto below = distanceMap("177.4");
  const auto across = distanceMap("177.5");
  // The 0.1 step below the limit must change the map at all, and the step across it must change it
  // by less than 1.5 times that.
  EXPECT_GT(largestChange(lower, below), 0.0);
  EXPECT_LT(largestChange(below, across), 1.5 * largestChange(lower, below));

  // 1000 is 4000 voxels squared, far above the limit.
  const auto   far = distanceMap("1000");
  // The unsmoothed map's own minimum and maximum; every far-smoothed value must be finite and
  // within them, with 1e-9 slack for rounding.
  const auto   range = std::minmax_element(plain->GetBufferPointer(),
                                         plain->GetBufferPointer() + plain->GetBufferedRegion().GetNumberOfPixels());
  const double low = *range.first, high = *range.second;
  for (itk::ImageRegionConstIteratorWithIndex<DoubleImage> it(far, far->GetLargestPossibleRegion()); !it.IsAtEnd();
       ++it)
    ASSERT_TRUE(std::isfinite(it.Get()) && it.Get() >= low - 1e-9 && it.Get() <= high + 1e-9)
      << it.GetIndex() << ": " << it.Get();
}

TEST(QuoddinProgram, OutputGoesBesideTheFirstMeshByDefault)
{
  const auto  ball = quoddintest::MarchingCubesSurface(fixtures::Ball(12));
  const Study study = MakeStudy("beside", { ball }, false);
  // With no --outputDirectory the output lands in the first mesh's directory, which is the study
  // directory.
  const auto  run = RunQuoddin({ "--parameterFileName", study.shapeList, "--skipDistMap" });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Output Directory: " + study.directory + "\n")) << run.out;
  EXPECT_TRUE(fixtures::FileExists(study.Path("particle.params")));
}

TEST(QuoddinProgram, ModuleDescription)
{
  const auto xml = RunQuoddin({ "--xml" });
  EXPECT_EQ(xml.status, 0);
  // The printed module description must equal the stored XML file exactly.
  EXPECT_EQ(xml.out, fixtures::ReadFile(QUODDIN_XML));

  // --echo prints the parsed arguments and exits with status 1. Several printed names differ from
  // the flags; the --voxelSize value appears as scale.
  const auto echo = RunQuoddin({ "--echo", "--nParticles", "12", "--voxelSize", "0.5", "--parameterFileName", "none" });
  EXPECT_EQ(echo.status, 1);
  EXPECT_TRUE(Contains(echo.out,
                       "Command Line Arguments\n    parameterFileName: none\n    nParticles: 12\n    outputBinary: 0\n"
                       "    CenterBoundingBoxes: 0\n    skipDistMap: 0\n    scale: 0.5\n    smoothing: 0\n"
                       "    outputDirectory: \n    debug: 0\n    echoSwitch: 1\n"))
    << echo.out;
}

// Bad input: a message on standard error, status 1, and no volume written.
TEST(QuoddinProgram, Refusals)
{
  const auto        ball = quoddintest::MarchingCubesSurface(fixtures::Ball(12));
  const Study       study = MakeStudy("refusals", { ball });
  const std::string header = "NUMBER_OF_SHAPES=1\nNUMBER_OF_ATTRIBUTES=1\nTEMPLATE_INDEX=0\nWEIGHTS=1\n";
  const std::string mesh = study.Path("mesh_0.vtk");
  const std::string values = study.Path("values_0.txt");
  // A polydata file with zero points, for the empty-mesh case.
  fixtures::WriteFile(study.Path("empty.vtk"),
                      "# vtk DataFile Version 4.2\nempty\nASCII\nDATASET POLYDATA\nPOINTS 0 float\n");
  fixtures::WriteFile(study.Path("vectors.txt"), AttributeText(ball, 3));
  // A radius of 1e9 makes the grid around it too large to allocate.
  vtkNew<vtkSphereSource> far;
  far->SetRadius(1e9);
  far->Update();
  quoddintest::WriteSurface(far->GetOutput(), study.Path("far.vtk"));
  // A directory where the first distance map would go makes writing that volume fail.
  std::filesystem::create_directory(study.output + "/subject_000_DistanceMap.mha");
  // The ball with five triangles listed a second time (one turned the other
  // way), with a triangle taken out, and with a fin: a triangle on an edge
  // that two triangles already share.
  const Polygons triangles = PolygonsOf(ball);
  Polygons       twice = triangles;
  // The first five triangles are appended again and the last of them is turned over, so a repeat
  // is found whatever the winding; the message counts 5.
  twice.insert(twice.end(), triangles.begin(), triangles.begin() + 5);
  std::reverse(twice.back().begin(), twice.back().end());
  // Dropping the first triangle leaves its three edges each on one triangle only.
  const Polygons holed(triangles.begin() + 1, triangles.end());
  Polygons       fin = triangles;
  // The new corner's id is the first extra point's id, the point at (30, 30, 30) added below. The
  // fin's two new edges belong to it alone, and the shared edge now has three triangles.
  fin.push_back({ triangles[0][0], triangles[0][1], ball->GetNumberOfPoints() });
  const std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>> unclosed = {
    { "twice.vtk", WithPolygons(ball, twice) },
    { "holed.vtk", WithPolygons(ball, holed) },
    { "fin.vtk", WithPolygons(ball, fin, { { 30.0, 30.0, 30.0 } }) },
  };
  for (const auto & mesh : unclosed)
    quoddintest::WriteSurface(mesh.second, study.Path(mesh.first));
  // The closed mesh comes first: no volume of it is written either.
  const auto afterTheBall = [&](const std::string & name)
  {
    return "NUMBER_OF_SHAPES=2\nNUMBER_OF_ATTRIBUTES=0\nTEMPLATE_INDEX=0\nWEIGHTS=\n" + mesh + "\n" + study.Path(name) +
           "\n";
  };
  const auto notScanned = [&](const std::string & name, const std::string & found)
  { return "Cannot scan-convert the mesh \"" + study.Path(name) + "\": " + found + ".\n"; };

  const struct
  {
    const char *             name;
    std::string              shapeList;
    std::vector<std::string> options;
    std::string              message;
  } cases[] = {
    { "missing shape list", study.Path("none.txt"), {}, "Cannot read the shape list file" },
    { "negative count",
      "NUMBER_OF_SHAPES=-1\nNUMBER_OF_ATTRIBUTES=1\nTEMPLATE_INDEX=0\nWEIGHTS=1\n",
      {},
      "negative counts" },
    { "missing mesh", header + study.Path("none.vtk") + " " + values, {}, "Cannot open the mesh file" },
    { "attribute file as mesh", header + values + " " + values, {}, "is not a mesh file" },
    { "empty mesh", header + study.Path("empty.vtk") + " " + values, {}, "holds no surface" },
    { "three components", header + mesh + " " + study.Path("vectors.txt"), {}, "holds 3 values per vertex" },
    { "missing attribute file", header + mesh + " " + study.Path("none.txt"), {}, "Cannot open the attribute file" },
    { "no shapes, no directory",
      "NUMBER_OF_SHAPES=0\nNUMBER_OF_ATTRIBUTES=0\nTEMPLATE_INDEX=0\nWEIGHTS=\n",
      {},
      "--outputDirectory" },
    { "voxel size 0", header + mesh + " " + values, { "--voxelSize", "0" }, "The voxel size must be a number above 0" },
    { "voxel size below 0", header + mesh + " " + values, { "--voxelSize", "-1" }, "The voxel size must be" },
    { "grid too large", header + study.Path("far.vtk") + " " + values, {}, "too large" },
    { "triangles listed twice",
      afterTheBall("twice.vtk"),
      {},
      notScanned("twice.vtk", "5 triangles repeat an earlier triangle (the same three corners)") },
    { "a hole",
      afterTheBall("holed.vtk"),
      {},
      notScanned("holed.vtk", "3 edges belong to one triangle only: the surface is not closed") },
    { "a fin",
      afterTheBall("fin.vtk"),
      {},
      notScanned("fin.vtk",
                 "2 edges belong to one triangle only: the surface is not closed; 1 edge belongs to more than two "
                 "triangles") },
    { "quote in directory", header + mesh + " " + values, { "--outputDirectory", study.Path("a\"b") }, "double quote" },
    { "missing directory",
      header + mesh + " " + values,
      { "--outputDirectory", study.Path("none") },
      "Cannot write the particle parameter file" },
    { "unwritable volume",
      header + mesh + " " + values,
      { "--outputDirectory", study.output },
      "Exception object caught!" },
  };
  // A failed run leaves no parameter file naming volumes it never wrote: an
  // earlier one stays as it was, and no temporary file is left.
  const std::string earlier = "(inputs \"from an earlier run\" )\n";
  for (const std::string & folder : { study.directory, study.output })
    fixtures::WriteFile(folder + "/particle.params", earlier);
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    // A shapeList holding a newline is list text and is written to case.txt; otherwise it is used
    // as a path as given. Each case overwrites case.txt.
    const std::string        shapeList = c.shapeList.find('\n') == std::string::npos
                                           ? c.shapeList
                                           : fixtures::WriteFile(study.Path("case.txt"), c.shapeList);
    std::vector<std::string> arguments = { "--parameterFileName", shapeList };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto run = RunQuoddin(arguments);
    // Every refusal must end with status 1 and carry its message on standard error.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(fixtures::FileExists(study.Path("subject_000_DistanceMap.mha")));
    for (const std::string & folder : { study.directory, study.output })
    {
      EXPECT_EQ(fixtures::ReadFile(folder + "/particle.params"), earlier) << folder;
      for (const std::string & entry : fixtures::FolderEntries(folder))
      {
        // No entry may start with '.', so no temporary file is left behind.
        EXPECT_NE(entry[0], '.') << folder << "/" << entry;
        const bool volume = entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".mha") == 0;
        // Only regular .mha files count, so the directory named subject_000_DistanceMap.mha does
        // not fail this check.
        EXPECT_FALSE(volume && std::filesystem::is_regular_file(folder + "/" + entry)) << folder << "/" << entry;
      }
    }
  }
}

// A vertex-count mismatch in the second shape: the three lines, status 1, the
// first shape's attribute volume written, no binary volume, no distance map
// and no parameter file.
TEST(QuoddinProgram, VertexCountMismatch)
{
  const auto  ball = quoddintest::MarchingCubesSurface(fixtures::Ball(12));
  const auto  torus = quoddintest::MarchingCubesSurface(fixtures::SolidTorus(14));
  const Study study = MakeStudy("mismatch", { ball, torus });
  // The second shape's values are replaced by the ball's, so their vertex count no longer matches
  // the torus mesh.
  fixtures::WriteFile(study.Path("values_1.txt"), AttributeText(ball));
  const auto run =
    RunQuoddin({ "--parameterFileName", study.shapeList, "--outputBinaryBool", "--outputDirectory", study.output });
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.out,
                       "Different number of vertices between mesh and attribute files\nMesh has: " +
                         std::to_string(torus->GetNumberOfPoints()) + " vertices\nAttribute file has " +
                         std::to_string(ball->GetNumberOfPoints()) + " vertices\n"))
    << run.out;
  EXPECT_FALSE(fixtures::FileExists(study.output + "/particle.params"));
  // The first shape's attribute volume is written before the second shape fails.
  EXPECT_TRUE(fixtures::FileExists(study.output + "/subject_000_Attribute_00.mha"));
  EXPECT_FALSE(fixtures::FileExists(study.output + "/subject_000_Binary.mha"));
  EXPECT_FALSE(fixtures::FileExists(study.output + "/subject_000_DistanceMap.mha"));
}

// Every attribute file is read before any volume is written: one that cannot
// be read (here a value that is not a finite number in the second shape's)
// ends the run with the reader's reason and no volume at all.
TEST(QuoddinProgram, AnAttributeFileThatCannotBeReadStopsTheRunBeforeAnyVolume)
{
  const auto        ball = quoddintest::MarchingCubesSurface(fixtures::Ball(12));
  const Study       study = MakeStudy("unreadable-attributes", { ball, ball });
  std::string       values = AttributeText(ball);
  // Adding 12, the length of "TYPE=Scalar\n", gives the start of the first vertex line; replacing
  // up to its newline turns the value and its trailing space into "inf".
  const std::size_t first = values.find("TYPE=Scalar\n") + 12;
  values.replace(first, values.find('\n', first) - first, "inf");
  fixtures::WriteFile(study.Path("values_1.txt"), values);
  const auto run =
    RunQuoddin({ "--parameterFileName", study.shapeList, "--outputBinaryBool", "--outputDirectory", study.output });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Cannot read the attribute file \"" + study.Path("values_1.txt") +
              "\": value 0 (tuple 0) \"inf\" is not a finite number in single precision\n");
  // The output folder must stay empty: no volume and no parameter file.
  EXPECT_EQ(fixtures::FolderEntries(study.output), std::vector<std::string>{});
}
} // namespace
