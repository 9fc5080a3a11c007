// Writes a small shape study for the demo: a template surface, subjects that
// are smooth deformations of it (same vertices in the same order), one label
// file that divides every shape into patches, and the result list that names
// the particle files Dotwell is to write and the meshes Zelvan is to write.
//
//   MakeShapeStudy <folder> [subjects] [patches]
//
// Files: template.vtk, subject<k>.vtk (k = 1..subjects), labels.txt,
// results.txt. Patch labels run from 1 to patches.
#include "AttributeTextFile.h"
#include "MeshText.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using Vertex = MeshTextVertex<double>;

const double Pi = 3.14159265358979323846;

Vertex
MakeVertex(double x, double y, double z)
{
  Vertex v;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  return v;
}

MeshTextTriangle
MakeTriangle(int a, int b, int c)
{
  MeshTextTriangle t;
  t[0] = a;
  t[1] = b;
  t[2] = c;
  return t;
}

// A closed, bumpy ellipsoid of about 40 x 20 size: two poles and `rings`
// rings of `around` vertices, triangles oriented outwards.
void
MakeTemplate(int rings, int around, std::vector<Vertex> & vertices, std::vector<MeshTextTriangle> & triangles)
{
  auto surface = [](double theta, double phi)
  {
    const double r = 20.0 * (1.0 + 0.08 * std::sin(3.0 * theta) * std::cos(2.0 * phi));
    return MakeVertex(
      1.2 * r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), 0.8 * r * std::cos(theta));
  };
  vertices.push_back(surface(0.0, 0.0));
  for (int i = 1; i <= rings; ++i)
  {
    for (int j = 0; j < around; ++j)
    {
      vertices.push_back(surface(Pi * i / (rings + 1), 2.0 * Pi * j / around));
    }
  }
  vertices.push_back(surface(Pi, 0.0));
  const int south = static_cast<int>(vertices.size()) - 1;
  auto      at = [around](int ring, int j) { return 1 + (ring - 1) * around + (j % around); };
  for (int j = 0; j < around; ++j)
  {
    triangles.push_back(MakeTriangle(0, at(1, j), at(1, j + 1)));
    for (int i = 1; i < rings; ++i)
    {
      triangles.push_back(MakeTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
      triangles.push_back(MakeTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
    }
    triangles.push_back(MakeTriangle(south, at(rings, j + 1), at(rings, j)));
  }
}

// Subject k: the template scaled, turned and bent a little differently.
Vertex
Deform(const Vertex & p, int k)
{
  const double angle = 0.15 * k, c = std::cos(angle), s = std::sin(angle);
  const double x = (1.0 + 0.08 * k) * p[0], y = (1.0 - 0.05 * k) * p[1], z = (1.0 + 0.04 * k) * p[2];
  return MakeVertex(c * x - s * y + 1.5 * std::sin(z / 6.0 + k),
                    s * x + c * y + 1.0 * std::cos(x / 8.0 - k),
                    z + 1.2 * std::sin(y / 7.0 + 0.5 * k));
}

// Label of every vertex: 1 + the index of the nearest of `patches` directions
// spread evenly over the sphere.
std::vector<int>
MakeLabels(const std::vector<Vertex> & vertices, int patches)
{
  std::vector<Vertex> centres;
  for (int i = 0; i < patches; ++i)
  {
    const double z = 1.0 - (2.0 * i + 1.0) / patches;
    const double r = std::sqrt(1.0 - z * z);
    const double phi = i * Pi * (3.0 - std::sqrt(5.0));
    centres.push_back(MakeVertex(r * std::cos(phi), r * std::sin(phi), z));
  }
  std::vector<int> labels;
  for (const Vertex & v : vertices)
  {
    const Vertex d = MakeVertex(v[0] / 1.2, v[1], v[2] / 0.8);
    int          best = 0;
    double       bestDot = -2.0;
    for (int i = 0; i < patches; ++i)
    {
      const double dot = (d[0] * centres[i][0] + d[1] * centres[i][1] + d[2] * centres[i][2]) / d.GetNorm();
      if (dot > bestDot)
      {
        bestDot = dot;
        best = i;
      }
    }
    labels.push_back(best + 1);
  }
  return labels;
}
} // namespace

int
main(int argc, char * argv[])
{
  const int subjects = argc > 2 ? std::atoi(argv[2]) : 3;
  const int patches = argc > 3 ? std::atoi(argv[3]) : 48;
  if (argc < 2 || subjects < 1 || subjects > 100 || patches < 5 || patches > 500)
  {
    std::cerr << "Usage: MakeShapeStudy <folder> [subjects 1..100] [patches 5..500]\n";
    return 1;
  }
  const std::string folder = argv[1];

  std::vector<Vertex>           vertices;
  std::vector<MeshTextTriangle> triangles;
  MakeTemplate(40, 60, vertices, triangles);
  bool written = WriteMeshTextFile<double>(folder + "/template.vtk", vertices, triangles);
  for (int k = 1; k <= subjects; ++k)
  {
    std::vector<Vertex> deformed;
    for (const Vertex & v : vertices)
    {
      deformed.push_back(Deform(v, k));
    }
    written =
      WriteMeshTextFile<double>(folder + "/subject" + std::to_string(k) + ".vtk", deformed, triangles) && written;
  }
  const std::vector<int> labels = MakeLabels(vertices, patches);
  written =
    WriteAttributeTextFile<int>(
      folder + "/labels.txt", labels.data(), labels.size(), 1, AttributeValueSeparator::BlankBetweenComponents) &&
    written;

  std::ofstream list(folder + "/results.txt");
  list << "# particle file, subject surface, warped template, spline-only warp\n";
  list << "NUMBER_OF_SHAPES = " << subjects + 1 << "\n";
  list << "template.lpts template.vtk template_warped.vtk template_tps.vtk\n";
  for (int k = 1; k <= subjects; ++k)
  {
    const std::string s = "subject" + std::to_string(k);
    list << s << ".lpts " << s << ".vtk " << s << "_warped.vtk " << s << "_tps.vtk\n";
  }
  list.close();
  if (!written || !list)
  {
    std::cerr << "MakeShapeStudy: cannot write the study into " << folder << "\n";
    return 1;
  }
  return 0;
}
