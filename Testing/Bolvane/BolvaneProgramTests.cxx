// The built Bolvane run as a user runs it: command lines, console text, exit
// status and the files it writes, read back by VTK's and ITK's own readers.
#include "BolvaneTestMeshes.h"
#include "MeshText.h"
#include "RunProgram.h"

#include "itkDefaultDynamicMeshTraits.h"
#include "itkMeshSpatialObject.h"
#include "itkMetaMeshConverter.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using fixtures::FileExists;
using fixtures::ReadFile;
using fixtures::RunProgram;

// Every run starts the program found at the path BOLVANE_EXE expands to.
const std::string Exe = BOLVANE_EXE;

// The octahedron with vertices at distance 1 on the half-axes.
const char * const OctahedronVtk = "# vtk DataFile Version 3.0\n"
                                   "vtk output\n"
                                   "ASCII\n"
                                   "DATASET POLYDATA\n"
                                   "POINTS 6 float\n"
                                   "1 0 0 -1 0 0 0 1 0 \n"
                                   "0 -1 0 0 0 1 0 0 -1 \n"
                                   "POLYGONS 8 32\n"
                                   "3 0 2 4 \n3 2 1 4 \n3 1 3 4 \n3 3 0 4 \n"
                                   "3 2 0 5 \n3 1 2 5 \n3 3 1 5 \n3 0 3 5 \n"
                                   "\n";

void
WriteText(const std::string & name, const std::string & text)
{
  // Binary mode writes the text byte for byte, so the program reads exactly the newlines written
  // here.
  std::ofstream file(name.c_str(), std::ios::binary);
  file << text;
}

std::string
MakeDirectory()
{
  return fixtures::MakeTemporaryDirectory("bolvane");
}

std::string
WriteMesh(const std::string & name, const bolvanetest::Mesh & mesh)
{
  // A failed write is recorded as a test failure but does not stop the test. The name is returned
  // either way, so a call can write the file and pass its name on.
  EXPECT_TRUE(WriteMeshTextFile<long double>(name, mesh.vertices, mesh.triangles)) << name;
  return name;
}
} // namespace

TEST(BolvaneProgram, OctahedronOutputsAreByteExact)
{
  // Two updates with s = 0.8 shrink the octahedron by (7/15)^2 = 0.217778 and
  // raise every vertex curvature to 225/49 = 4.59184; the shape, and so the
  // mesh measure, stays.
  const std::string expectedVtk = "# vtk DataFile Version 3.0\n"
                                  "vtk output\n"
                                  "ASCII\n"
                                  "DATASET POLYDATA\n"
                                  "POINTS 6 float\n"
                                  "0.217778 0 0 -0.217778 0 0 0 0.217778 0 \n"
                                  "0 -0.217778 0 0 0 0.217778 0 0 -0.217778 \n"
                                  "POLYGONS 8 32\n"
                                  "3 0 2 4 \n3 2 1 4 \n3 1 3 4 \n3 3 0 4 \n"
                                  "3 2 0 5 \n3 1 2 5 \n3 3 1 5 \n3 0 3 5 \n"
                                  "\n";
  const std::string expectedMeta = "ObjectType = Mesh\n"
                                   "NDims = 3\n"
                                   "ID = 0\n"
                                   "TransformMatrix = 1 0 0 0 1 0 0 0 1\n"
                                   "Offset = 0 0 0\n"
                                   "CenterOfRotation = 0 0 0\n"
                                   "ElementSpacing = 1 1 1\n"
                                   "PointType = MET_FLOAT\n"
                                   "PointDataType = MET_FLOAT\n"
                                   "CellDataType = MET_FLOAT\n"
                                   "NCellTypes = 1\n"
                                   "PointDim = ID x y ...\n"
                                   "NPoints = 6\n"
                                   "Points = \n"
                                   "0 0.217778 0 0\n1 -0.217778 0 0\n2 0 0.217778 0\n"
                                   "3 0 -0.217778 0\n4 0 0 0.217778\n5 0 0 -0.217778\n"
                                   "\n"
                                   "CellType = TRI\n"
                                   "NCells = 8\n"
                                   "Cells = \n"
                                   "0 0 2 4\n1 2 1 4\n2 1 3 4\n3 3 0 4\n"
                                   "4 2 0 5\n5 1 2 5\n6 3 1 5\n7 0 3 5\n";
  // The curvature file has a three-line header, then one value per vertex in vertex order. 225/49
  // = 4.5918367…, printed to six significant digits as 4.59184.
  const std::string expectedCurvatures =
    "NUMBER_OF_POINTS=6\nDIMENSION=1\nTYPE=Scalar\n4.59184\n4.59184\n4.59184\n4.59184\n4.59184\n4.59184\n";
  // The measure stays 0.742515, above the 0.5 target, so only the limit of 3 ends the loop, after
  // passes 0, 1 and 2.
  const std::string expectedConsole = "\nReading Mesh...\n"
                                      "Inflation...\n"
                                      "\nIteration: 0\nCurrentMeanCurvature: 0.742515\n"
                                      "\nIteration: 1\nCurrentMeanCurvature: 0.742515\n"
                                      "\nIteration: 2\nCurrentMeanCurvature: 0.742515\n"
                                      "Writing mesh...\n";

  // The same command runs once per output layout. The curvature file is overwritten by the second
  // run and compared again.
  const std::string dir = MakeDirectory();
  WriteText(dir + "/octahedron.vtk", OctahedronVtk);
  const struct
  {
    const char *        name;
    const std::string & text;
  } outputs[] = { { "/out.vtk", expectedVtk }, { "/out.meta", expectedMeta } };
  for (const auto & output : outputs)
  {
    const auto run = RunProgram({ Exe,
                                  dir + "/octahedron.vtk",
                                  dir + output.name,
                                  "--maxIteration",
                                  "3",
                                  "--meanCurvature",
                                  "0.5",
                                  "--curvature",
                                  dir + "/curvature.txt" });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expectedConsole);
    EXPECT_EQ(ReadFile(dir + output.name), output.text);
    EXPECT_EQ(ReadFile(dir + "/curvature.txt"), expectedCurvatures);
  }

  // A triangle that repeats a vertex is reported and then adds nothing: the
  // curvatures are those of the plain octahedron, never "nan".
  std::string withRepeat = OctahedronVtk;
  // 13 is the length of "POLYGONS 8 32". Nine triangles of four numbers each make 36.
  withRepeat.replace(withRepeat.find("POLYGONS 8 32"), 13, "POLYGONS 9 36");
  // Inserted before the last character, the newline of the blank line, so the new triangle follows
  // triangle 7.
  withRepeat.insert(withRepeat.size() - 1, "3 0 1 1 \n");
  WriteText(dir + "/repeated.vtk", withRepeat);
  const auto repeated = RunProgram({ Exe,
                                     dir + "/repeated.vtk",
                                     dir + "/repeated_out.vtk",
                                     "--maxIteration",
                                     "3",
                                     "--meanCurvature",
                                     "0.5",
                                     "--curvature",
                                     dir + "/repeated.txt" });
  EXPECT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.out, expectedConsole);
  EXPECT_NE(repeated.err.find("ERROR: ComputeAngleWrtSide: improperly formed triangle.\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir + "/repeated.txt"), expectedCurvatures);

  // A mesh already at its target runs pass 0 only and keeps its positions.
  const auto run = RunProgram({ Exe, dir + "/octahedron.vtk", dir + "/same.vtk", "--curvature", "" });
  // With no --meanCurvature the default target (2.5, as the echo test shows) lies above 0.742515,
  // so the target is met at pass 0 and no vertex moves.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "\nReading Mesh...\nInflation...\n\nIteration: 0\nCurrentMeanCurvature: 0.742515\nWriting mesh...\n");
  // The unchanged mesh is written back in exactly the text layout of the input.
  EXPECT_EQ(ReadFile(dir + "/same.vtk"), OctahedronVtk);
}

TEST(BolvaneProgram, TrianglesOfNoAreaWriteNoNan)
{
  // A sphere with a vertex copied onto one of its own, in a triangle with two
  // of its neighbours, and a separate triangle of three points on a line.
  bolvanetest::Mesh mesh = bolvanetest::Icosphere(2);
  // The index of the first vertex appended below.
  const int         copy = static_cast<int>(mesh.vertices.size());
  mesh.vertices.push_back(mesh.vertices[0]);
  // Two corners of this triangle coincide, so it has no area.
  mesh.triangles.push_back(bolvanetest::MakeTriangle(0, copy, mesh.triangles[0][1]));
  const int line = copy + 1;
  for (int k = 0; k < 3; ++k)
  {
    // The points (3,1,0), (4,3,-1) and (5,5,-2) differ by (1,2,-1) at each step, so they lie on
    // one line.
    mesh.vertices.push_back(bolvanetest::MakePoint(3 + k, 1 + 2 * k, -k));
  }
  mesh.triangles.push_back(bolvanetest::MakeTriangle(line, line + 1, line + 2));

  const std::string dir = MakeDirectory();
  WriteMesh(dir + "/flat.vtk", mesh);
  // A target of 0 is never met, so the limit of 6 runs passes 0 to 5. The fixing check after those
  // passes with a threshold of 1 writes the bad-vertex list read below, and intermediateMesh 0
  // names out_It0.vtk.
  const auto run = RunProgram({ Exe,
                                dir + "/flat.vtk",
                                dir + "/out.vtk",
                                "--meanCurvature",
                                "0",
                                "--maxIteration",
                                "6",
                                "--maxIterationsBeforeFixing",
                                "6",
                                "--maxCurvature",
                                "1",
                                "--saveIntermediateMesh",
                                "--intermediateMesh",
                                "0",
                                "--curvature",
                                dir + "/curvature.txt" });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("\nIteration: 5\n"), std::string::npos) << run.out;
  for (const std::string & text : { run.out,
                                    ReadFile(dir + "/out.vtk"),
                                    ReadFile(dir + "/out_It0.vtk"),
                                    ReadFile(dir + "/curvature.txt"),
                                    ReadFile(dir + "/out_badVertices.txt") })
  {
    // A not-a-number written by a stream shows as "nan". Only the first 2000 characters go into
    // the failure message.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text.substr(0, 2000);
  }

  // The points on a line lie in no triangle of any area: curvature 0, and
  // their positions as read.
  std::vector<bolvanetest::Point>    vertices;
  std::vector<bolvanetest::Triangle> triangles;
  ASSERT_TRUE(ReadMeshTextFile<long double>(dir + "/out.vtk", vertices, triangles));
  const std::string curvatures = ReadFile(dir + "/curvature.txt");
  // The three line points are the last vertices, so their values end the file. 7 is the length of
  // "\n0\n0\n0\n".
  EXPECT_EQ(curvatures.substr(curvatures.size() - 7), "\n0\n0\n0\n");
  for (int v = line; v < line + 3; ++v)
  {
    EXPECT_EQ(vertices[v], mesh.vertices[v]) << v;
  }
}

// Calls `work` with this process's CPU affinity narrowed to one core: a
// program it runs inherits the affinity and inflates on one thread.
template<typename Work>
void
OnOneCore(const cpu_set_t & all, const Work & work)
{
  cpu_set_t one;
  CPU_ZERO(&one);
  // The lowest-numbered core of `all` is the one kept.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
  {
    if (CPU_ISSET(cpu, &all))
    {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // A failed ASSERT returns from this function, so `work` is not run on an affinity that was never
  // set.
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  work();
  // Restores every core, so a later run in the same test is split again.
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

TEST(BolvaneProgram, SameOutputsOnOneCoreAsOnAll)
{
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  // With one core both runs would use one thread, and the comparison would prove nothing.
  if (CPU_COUNT(&all) < 2)
  {
    GTEST_SKIP() << "a single core: a pass is never split";
  }
  // A rippled sphere of 40962 vertices, enough for several threads, with a
  // triangle of no area whose open edges bring warnings.
  bolvanetest::Mesh mesh = bolvanetest::Icosphere(6);
  for (bolvanetest::Point & p : mesh.vertices)
  {
    const long double scale = 1.0L + 0.15L * std::sin(7.0L * p[0]) * std::sin(5.0L * p[1] + p[2]);
    for (int k = 0; k < 3; ++k)
    {
      p[k] *= scale;
    }
  }
  const int extra = static_cast<int>(mesh.vertices.size());
  // A copy of vertex 100 plus a far point: the new triangle has two coincident corners and no
  // area. Its edges lie in that triangle alone, which gives the warnings checked below.
  mesh.vertices.push_back(mesh.vertices[100]);
  mesh.vertices.push_back(bolvanetest::MakePoint(3, 0, 0));
  mesh.triangles.push_back(bolvanetest::MakeTriangle(100, extra, extra + 1));

  const std::string dir = MakeDirectory();
  WriteMesh(dir + "/ripple.vtk", mesh);
  const std::vector<std::string> args = { Exe,
                                          dir + "/ripple.vtk",
                                          dir + "/out.vtk",
                                          "--meanCurvature",
                                          "0",
                                          "--maxIterationsBeforeFixing",
                                          "6",
                                          "--maxCurvature",
                                          "1.2",
                                          "--saveIntermediateMesh",
                                          "--intermediateMesh",
                                          "3",
                                          "--curvature",
                                          dir + "/curvature.txt" };
  // The console and every file a run writes.
  const auto inflate = [&]()
  {
    // The results are the status, the console, the error text, then the four files in the order of
    // `what` below.
    const auto               run = RunProgram(args);
    std::vector<std::string> results = { std::to_string(run.status), run.out, run.err };
    for (const char * name : { "/out.vtk", "/out_It3.vtk", "/out_badVertices.txt", "/curvature.txt" })
    {
      results.push_back(FileExists(dir + name) ? ReadFile(dir + name) : std::string("missing"));
      // Each file is removed after reading, so a file the second run fails to write reads as
      // "missing" instead of holding the first run's text.
      std::remove((dir + name).c_str());
    }
    return results;
  };
  std::vector<std::string> single;
  // The one-core run goes first. The restored affinity then lets the second run use every core.
  OnOneCore(all, [&]() { single = inflate(); });
  const std::vector<std::string> split = inflate();

  ASSERT_EQ(split[0], "0") << split[2];
  EXPECT_NE(split[1].find("Writing badVertices info file...\n"), std::string::npos) << split[1];
  EXPECT_NE(split[2].find("WARNING"), std::string::npos);
  // One label per entry of the results: three run results and four files make seven.
  const char * const what[] = { "status",          "console",   "errors", "mesh", "intermediate mesh",
                                "bad-vertex list", "curvatures" };
  for (size_t k = 0; k < split.size(); ++k)
  {
    EXPECT_NE(split[k], "missing") << what[k];
    // Comparing with == inside EXPECT_TRUE prints only the label on failure, not two whole meshes.
    EXPECT_TRUE(single[k] == split[k]) << what[k] << " differs between one thread and several";
  }
}

TEST(BolvaneProgram, WrittenMeshesReadBackWithVtkAndItk)
{
  const std::string       dir = MakeDirectory();
  const bolvanetest::Mesh sphere = bolvanetest::Icosphere(2);
  WriteMesh(dir + "/sphere.meta", sphere);
  for (const char * output : { "/inflated.vtk", "/inflated.meta" })
  {
    // One input feeds both runs, so the two layouts hold the same inflated positions.
    const auto run =
      RunProgram({ Exe, dir + "/sphere.meta", dir + output, "--maxIteration", "4", "--meanCurvature", "0.5" });
    ASSERT_EQ(run.status, 0) << run.err;
  }

  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName((dir + "/inflated.vtk").c_str());
  reader->Update();
  vtkPolyData * polyData = reader->GetOutput();
  // The VTK reader must find every vertex and triangle of the input, with none added or dropped.
  ASSERT_EQ(polyData->GetNumberOfPoints(), static_cast<vtkIdType>(sphere.vertices.size()));
  ASSERT_EQ(polyData->GetNumberOfPolys(), static_cast<vtkIdType>(sphere.triangles.size()));
  vtkNew<vtkIdList> ids;
  for (vtkIdType t = 0; t < polyData->GetNumberOfPolys(); ++t)
  {
    polyData->GetCellPoints(t, ids);
    ASSERT_EQ(ids->GetNumberOfIds(), 3);
    for (int k = 0; k < 3; ++k)
    {
      // Triangles keep their input order and their corner order.
      EXPECT_EQ(ids->GetId(k), sphere.triangles[t][k]);
    }
  }

  using MeshType = itk::Mesh<float, 3, itk::DefaultDynamicMeshTraits<float, 3, 3>>;
  using ConverterType = itk::MetaMeshConverter<3, float, MeshType::MeshTraits>;
  auto converter = ConverterType::New();
  // ReadMeta returns a general spatial object. The dynamic_cast gives null unless it holds a mesh
  // of this type, and the ASSERT then stops the test.
  auto object = converter->ReadMeta((dir + "/inflated.meta").c_str());
  auto meshObject = dynamic_cast<itk::MeshSpatialObject<MeshType> *>(object.GetPointer());
  ASSERT_NE(meshObject, nullptr);
  const MeshType * mesh = meshObject->GetMesh();
  ASSERT_EQ(mesh->GetNumberOfPoints(), sphere.vertices.size());
  ASSERT_EQ(mesh->GetNumberOfCells(), sphere.triangles.size());

  // Both layouts carry the same inflated positions: the sphere shrinks.
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
  {
    double     fromVtk[3];
    const auto fromItk = mesh->GetPoint(i);
    polyData->GetPoint(i, fromVtk);
    for (int k = 0; k < 3; ++k)
    {
      // The two files are parsed by different readers, so agreement is checked within 1e-6, not
      // bit for bit.
      EXPECT_NEAR(fromVtk[k], fromItk[k], 1e-6) << "vertex " << i;
    }
    const double radius = std::sqrt(fromVtk[0] * fromVtk[0] + fromVtk[1] * fromVtk[1] + fromVtk[2] * fromVtk[2]);
    // Every vertex must have moved inward, but not past half the unit radius in four passes.
    EXPECT_LT(radius, 0.99) << "vertex " << i;
    EXPECT_GT(radius, 0.5) << "vertex " << i;
  }
}

TEST(BolvaneProgram, SpikeIsListedWhenTheFixingCheckFires)
{
  const std::string dir = MakeDirectory();
  bolvanetest::Mesh mesh = bolvanetest::Icosphere(2);
  const int         spike = 37;
  for (int k = 0; k < 3; ++k)
  {
    // Scaling all three coordinates by 1.6 pushes vertex 37 outward along its own radius.
    mesh.vertices[spike][k] *= 1.6L;
  }
  WriteMesh(dir + "/spiky.vtk", mesh);

  // The check follows pass 0; the spike bends by about 2.6, the rest by 1.
  const auto run = RunProgram({ Exe,
                                dir + "/spiky.vtk",
                                dir + "/spiky_infl.vtk",
                                "--maxIterationsBeforeFixing",
                                "1",
                                "--maxCurvature",
                                "2",
                                "--meanCurvature",
                                "0.1" });
  EXPECT_EQ(run.status, 0) << run.err;
  // A header, then one vertex index per line. Only vertex 37 bends by more than the threshold of
  // 2.
  EXPECT_EQ(ReadFile(dir + "/spiky_infl_badVertices.txt"), "NUMBER_OF_POINTS=1\nDIMENSION=1\nTYPE=Scalar\n37\n");
  EXPECT_NE(run.out.find("\nIteration: 0\n"), std::string::npos);
  // The run reaches pass 0 and no later pass, because the check ends the loop.
  EXPECT_EQ(run.out.find("Iteration: 1"), std::string::npos) << "the check ends the loop";
  // The list is written before the mesh.
  EXPECT_NE(run.out.find("Writing badVertices info file...\nWriting mesh...\n"), std::string::npos) << run.out;
  EXPECT_TRUE(FileExists(dir + "/spiky_infl.vtk"));

  // A threshold above every curvature lets the loop run on, and no list is written.
  const auto calm = RunProgram({ Exe,
                                 dir + "/spiky.vtk",
                                 dir + "/calm.meta",
                                 "--maxIterationsBeforeFixing",
                                 "1",
                                 "--maxCurvature",
                                 "3",
                                 "--maxIteration",
                                 "2",
                                 "--meanCurvature",
                                 "0.1" });
  // 3 lies above the spike's curvature of about 2.6, so the check lists nothing. The limit of 2
  // lets pass 1 run.
  EXPECT_EQ(calm.status, 0) << calm.err;
  // For a ".meta" output the list name replaces ".meta" in the same way.
  EXPECT_FALSE(FileExists(dir + "/calm_badVertices.txt"));
  EXPECT_NE(calm.out.find("Iteration: 1"), std::string::npos);
}

TEST(BolvaneProgram, IntermediateMeshTakesTheDerivedName)
{
  const std::string dir = MakeDirectory();
  WriteText(dir + "/octahedron.vtk", OctahedronVtk);
  const std::vector<std::string> base = {
    Exe, dir + "/octahedron.vtk", dir + "/out.vtk", "--maxIteration", "3", "--meanCurvature", "0.5"
  };

  auto withSwitch = base;
  withSwitch.insert(withSwitch.end(), { "--saveIntermediateMesh", "--intermediateMesh", "1" });
  const auto run = RunProgram(withSwitch);
  EXPECT_EQ(run.status, 0) << run.err;
  // The intermediate mesh is written right after the measure of pass 1, and pass 2 follows it.
  EXPECT_NE(run.out.find("\nIteration: 1\nCurrentMeanCurvature: 0.742515\nIntermediateMesh: " + dir +
                         "/out_It1.vtk\nWriting mesh...\n\nIteration: 2\n"),
            std::string::npos)
    << run.out;
  EXPECT_TRUE(FileExists(dir + "/out_It1.vtk"));

  // A folder whose name holds ".vtk": the derived files go beside the output.
  const std::string folder = dir + "/res.vtkfiles";
  // The ASSERT also fails if the folder already exists, so the entry check below sees only this
  // run's files.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const auto inFolder = RunProgram({ Exe,
                                     dir + "/octahedron.vtk",
                                     folder + "/o.vtk",
                                     "--maxIteration",
                                     "3",
                                     "--meanCurvature",
                                     "0.5",
                                     "--saveIntermediateMesh",
                                     "--intermediateMesh",
                                     "1",
                                     "--maxIterationsBeforeFixing",
                                     "2",
                                     "--maxCurvature",
                                     "0.5" });
  EXPECT_EQ(inFolder.status, 0) << inFolder.err;
  EXPECT_NE(inFolder.out.find("IntermediateMesh: " + folder + "/o_It1.vtk\n"), std::string::npos) << inFolder.out;
  // Exactly these three entries: no file was written under a name cut at the ".vtk" of the folder.
  // A threshold of 0.5 lies below the curvature of every octahedron vertex, so all six are listed.
  EXPECT_EQ(fixtures::FolderEntries(folder), (std::vector<std::string>{ "o.vtk", "o_It1.vtk", "o_badVertices.txt" }));
  EXPECT_EQ(ReadFile(folder + "/o_badVertices.txt"),
            "NUMBER_OF_POINTS=6\nDIMENSION=1\nTYPE=Scalar\n0\n1\n2\n3\n4\n5\n");

  // Without the switch, or at a pass the loop never reaches, nothing is written.
  auto withoutSwitch = base;
  // Without the switch, the pass number alone writes nothing.
  withoutSwitch.insert(withoutSwitch.end(), { "--intermediateMesh", "2" });
  EXPECT_EQ(RunProgram(withoutSwitch).status, 0);
  EXPECT_FALSE(FileExists(dir + "/out_It2.vtk"));
  auto beyond = base;
  // A limit of 3 runs passes 0 to 2, so pass 3 is never reached.
  beyond.insert(beyond.end(), { "--saveIntermediateMesh", "--intermediateMesh", "3" });
  EXPECT_EQ(RunProgram(beyond).status, 0);
  EXPECT_FALSE(FileExists(dir + "/out_It3.vtk"));
}

TEST(BolvaneProgram, RefusesWhatItCannotDo)
{
  const std::string dir = MakeDirectory();
  WriteText(dir + "/octahedron.vtk", OctahedronVtk);
  WriteText(dir + "/octahedron.txt", OctahedronVtk);
  const std::string input = dir + "/octahedron.vtk";
  // 245 characters plus ".vtk" make 249, and plus "_It0.vtk" make 253, which both fit the usual
  // 255-byte name limit. Plus "_badVertices.txt" make 261, which does not.
  const std::string longStem(245, 'o');
  // Triangles 0 and 5 listed again, the first turned the other way.
  std::string twice = OctahedronVtk;
  // 10 triangles of four numbers each make 40.
  twice.replace(twice.find("POLYGONS 8 32"), 13, "POLYGONS 10 40");
  // Inserted after the last triangle line and before the final blank line. "4 2 0" reverses
  // triangle 0's "0 2 4", and "1 2 5" repeats triangle 5 exactly.
  twice.insert(twice.rfind("\n\n") + 1, "3 4 2 0 \n3 1 2 5 \n");
  WriteText(dir + "/twice.vtk", twice);

  const struct
  {
    const char *             name;
    std::vector<std::string> args;
    std::string              message;
    // A file, under `dir`, that must not exist after the refusal. Empty where nothing is checked.
    std::string              unwritten;
    // True where the refusal comes before the program prints anything on the console.
    bool                     checkedFirst;
  } cases[] = {
    { "input of another extension",
      { dir + "/octahedron.txt", dir + "/out.vtk" },
      "\".meta\" or \".vtk\"",
      "/out.vtk",
      true },
    { "output of another extension", { input, dir + "/out.stl" }, "\".meta\" or \".vtk\"", "/out.stl", true },
    { "extension in capitals", { input, dir + "/out.VTK" }, "\".meta\" or \".vtk\"", "/out.VTK", true },
    { "iteration limit 0", { input, dir + "/out.vtk", "--maxIteration", "0" }, "--maxIteration", "/out.vtk", true },
    { "missing input", { dir + "/missing.vtk", dir + "/out.vtk" }, "missing.vtk", "/out.vtk", false },
    { "output folder missing", { input, dir + "/nowhere/out.vtk" }, "cannot write mesh file", "", false },
    { "curvature folder missing",
      { input, dir + "/out.vtk", "--curvature", dir + "/nowhere/c.txt" },
      "cannot write the curvature attribute file",
      "",
      false },
    // The bad-vertex list of a run that would write one, its name longer than
    // a file name can be: refused with the reason before the passes and the
    // intermediate mesh.
    { "bad-vertex list name too long",
      { input,
        dir + "/" + longStem + ".vtk",
        "--maxIterationsBeforeFixing",
        "1",
        "--maxCurvature",
        "0",
        "--saveIntermediateMesh",
        "--intermediateMesh",
        "0" },
      "Error: cannot write the bad-vertex list file \"" + dir + "/" + longStem + "_badVertices.txt\" (" + dir + "/" +
        longStem + "_badVertices.txt: File name too long).\n",
      "/" + longStem + "_It0.vtk",
      true },
    { "output missing", { input }, "PARSE ERROR", "", true },
    { "triangles listed twice",
      { dir + "/twice.vtk", dir + "/out.vtk", "--curvature", dir + "/c.txt" },
      "Error: triangle 8 of " + dir +
        "/twice.vtk repeats triangle 0 (vertices 4 2 0); a triangle listed twice would count twice in the curvature "
        "(2 triangles repeat an earlier one).\n",
      "/c.txt",
      false },
  };
  for (const auto & test : cases)
  {
    std::vector<std::string> args = { Exe };
    args.insert(args.end(), test.args.begin(), test.args.end());
    const auto run = RunProgram(args);
    // Every refusal ends with status 1.
    EXPECT_EQ(run.status, 1) << test.name;
    EXPECT_NE(run.err.find(test.message), std::string::npos) << test.name << ": " << run.err;
    if (!test.unwritten.empty())
    {
      EXPECT_FALSE(FileExists(dir + test.unwritten)) << test.name;
      // out.vtk is checked in every such case, including those whose output has another name,
      // where it must not appear either.
      EXPECT_FALSE(FileExists(dir + "/out.vtk")) << test.name;
    }
    if (test.checkedFirst)
    {
      // An empty console shows the refusal came before reading the mesh.
      EXPECT_EQ(run.out, "") << test.name << ": refused before any work";
    }
  }
}

// A --smooth outside 0 to 1 moves the vertices away pass after pass (the
// octahedron keeps its shape, so only the iteration limit ends the run), and
// coordinates near the range of double overflow the curvature at once: the
// run stops at the first pass that is not finite, with status 1 and without
// the output mesh, the curvature file or the intermediate mesh.
TEST(BolvaneProgram, ADivergingInflationEndsWithAMessageAndWritesNoMesh)
{
  const std::string dir = MakeDirectory();
  // The two point lines of OctahedronVtk without the final " \n", which each replacement keeps.
  const std::string corners = "1 0 0 -1 0 0 0 1 0 \n0 -1 0 0 0 1 0 0 -1";
  // Coordinates that large are no float: the points are doubles.
  const auto withCorners = [&corners](const std::string & replacement)
  {
    std::string text = OctahedronVtk;
    // 14 is the length of "POINTS 6 float".
    text.replace(text.find("POINTS 6 float"), 14, "POINTS 6 double");
    // replace returns the modified text, which the lambda returns as a copy.
    return text.replace(text.find(corners), corners.size(), replacement);
  };
  WriteText(dir + "/octahedron.vtk", OctahedronVtk);
  WriteText(dir + "/huge.vtk", withCorners("1e100 0 0 -1e100 0 0 0 1e100 0 \n0 -1e100 0 0 0 1e100 0 0 -1e100"));
  // 1e200 squared is 1e400, beyond the largest double (about 1.8e308), so the input is refused
  // before any pass. 1e100 squared, 1e200, still fits.
  WriteText(dir + "/beyond.vtk", withCorners("1e200 0 0 -1e200 0 0 0 1e200 0 \n0 -1e200 0 0 0 1e200 0 0 -1e200"));
  const auto diverged = [](int iteration, const std::string & smoothing)
  {
    // The smoothing value appears as the program prints it: "3e38" comes back as "3e+38".
    return "the inflation diverged at iteration " + std::to_string(iteration) +
           ": a vertex position or curvature is no longer a finite number (--smooth " + smoothing + ")";
  };

  const struct
  {
    std::string              mesh;
    std::vector<std::string> options;
    std::string              message; // between "Error: " and the end of the line
  } cases[] = {
    { "octahedron.vtk", { "--smooth", "-1" }, diverged(348, "-1") },
    { "octahedron.vtk",
      { "--smooth", "10", "--saveIntermediateMesh", "--intermediateMesh", "2" },
      diverged(104, "10") },
    { "octahedron.vtk", { "--smooth", "3e38" }, diverged(4, "3e+38") },
    { "huge.vtk", {}, diverged(1, "0.8") },
    { "beyond.vtk", {}, "a vertex position or curvature of the input mesh is not a finite number in double precision" },
  };
  for (const auto & test : cases)
  {
    std::vector<std::string> args = { Exe, "--curvature", dir + "/c.txt", "--meanCurvature", "0.5" };
    args.insert(args.end(), test.options.begin(), test.options.end());
    // The options come before the positional mesh names, so the parser must accept flags in either
    // place.
    args.push_back(dir + "/" + test.mesh);
    args.push_back(dir + "/out.vtk");
    std::string row = test.mesh;
    for (const std::string & option : test.options)
      row += " " + option;
    const auto run = RunProgram(args);
    EXPECT_EQ(run.status, 1) << row;
    // The whole error text is this one line; no other warning or error is printed.
    EXPECT_EQ(run.err, "Error: " + test.message + "; the output mesh is not written.\n") << row;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << row;
    EXPECT_FALSE(FileExists(dir + "/out.vtk")) << row;
    // The curvature file is not written either.
    EXPECT_FALSE(FileExists(dir + "/c.txt")) << row;
    // Nor the intermediate mesh written before the run failed.
    EXPECT_FALSE(FileExists(dir + "/out_It2.vtk")) << row;
  }
}

TEST(BolvaneProgram, ModuleDescriptionAndEcho)
{
  // "--xml" prints the module description whatever positional arguments follow.
  const auto xml = RunProgram({ Exe, "--xml", "whatever" });
  EXPECT_EQ(xml.status, 0);
  // The printed description must equal the XML file given as BOLVANE_XML, byte for byte.
  EXPECT_EQ(xml.out, ReadFile(BOLVANE_XML));

  const auto echo = RunProgram({ Exe, "in.vtk", "out.stl", "--echo" });
  // rfind with position 0 finds the text only at the start, so a result of 0 means the output
  // begins with the echo. "out.stl" is echoed although a run would refuse that extension.
  EXPECT_EQ(echo.out.rfind("Command Line Arguments\n"
                           "    InputMesh: in.vtk\n"
                           "    OutputMesh: out.stl\n"
                           "    CurvatureFile: \n"
                           "    Smooth: 0.8\n"
                           "    MeanCurvature: 2.5\n"
                           "    MaxIterations: 1000\n"
                           "    MaxIterationsBeforeFixing: 200\n"
                           "    MaxCurvature: 5\n"
                           "    IsIntermediateMesh: 0\n"
                           "    IntermediateMeshIteration: 2\n"
                           "    echoSwitch: 1\n"
                           "    xmlSwitch: 0\n"
                           "    processInformationAddressString: 0\n",
                           0),
            0u)
    << echo.out;

  const auto help = RunProgram({ Exe, "--help" });
  EXPECT_EQ(help.status, 0);
  // The help text shows each default taken from the description.
  EXPECT_NE(help.out.find("Smoothing parameter (default: 0.8)"), std::string::npos) << help.out;
}
