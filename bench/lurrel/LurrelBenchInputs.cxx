// Writes the mesh and the bad-vertex list of Lurrel's benchmark for a
// white-matter image: a mesh of <vertices> vertices, each within 0.4 voxel of
// the centre of an object voxel on the object's boundary (in the mesh's RAS
// coordinates), with twice as many triangles as a closed surface has (Lurrel
// reads past them), and a list of <bad> distinct vertex indices, in ascending
// order as Bolvane writes them. The same arguments give the same files.
//
//   LurrelBenchInputs <image> <mesh.vtk> <badVertices.txt> <vertices> <bad>
#include "AttributeTextFile.h"
#include "MeshText.h"

#include "itkImageFileReader.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

int
main(int argc, char * argv[])
{
  if (argc != 6)
  {
    std::cerr << "Usage: LurrelBenchInputs <image> <mesh.vtk> <badVertices.txt> <vertices> <bad>\n";
    return 1;
  }
  const long vertexCount = std::strtol(argv[4], nullptr, 10);
  const long badCount = std::strtol(argv[5], nullptr, 10);
  if (vertexCount < 1 || badCount < 0 || badCount > vertexCount)
  {
    std::cerr << "LurrelBenchInputs: need 1 <= bad <= vertices\n";
    return 1;
  }

  using ImageType = itk::Image<unsigned short, 3>;
  auto reader = itk::ImageFileReader<ImageType>::New();
  reader->SetFileName(argv[1]);
  try
  {
    reader->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << exception << std::endl;
    return 1;
  }
  const ImageType *      image = reader->GetOutput();
  const auto             size = image->GetBufferedRegion().GetSize();
  const long             nx = long(size[0]), ny = long(size[1]), nz = long(size[2]);
  const unsigned short * v = image->GetBufferPointer();

  // Object voxels with a background face neighbour.
  std::vector<ImageType::IndexType> boundary;
  for (long z = 1; z + 1 < nz; ++z)
    for (long y = 1; y + 1 < ny; ++y)
      for (long x = 1; x + 1 < nx; ++x)
      {
        const long i = x + nx * (y + ny * z);
        if (v[i] != 0 && (!v[i - 1] || !v[i + 1] || !v[i - nx] || !v[i + nx] || !v[i - nx * ny] || !v[i + nx * ny]))
          boundary.push_back({ { x, y, z } });
      }
  if (boundary.empty())
  {
    std::cerr << "LurrelBenchInputs: the image has no object boundary\n";
    return 1;
  }

  std::mt19937                           random(7);
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  std::vector<MeshTextVertex<double>>    vertices;
  for (long k = 0; k < vertexCount; ++k)
  {
    const ImageType::IndexType &    voxel = boundary[random() % boundary.size()];
    itk::ContinuousIndex<double, 3> at;
    for (unsigned a = 0; a < 3; ++a)
      at[a] = voxel[a] + jitter(random);
    ImageType::PointType point;
    image->TransformContinuousIndexToPhysicalPoint(at, point);
    MeshTextVertex<double> vertex;
    vertex[0] = -point[0];
    vertex[1] = -point[1];
    vertex[2] = point[2];
    vertices.push_back(vertex);
  }

  std::vector<int> all(static_cast<size_t>(vertexCount));
  for (size_t k = 0; k < all.size(); ++k)
    all[k] = int(k);
  std::shuffle(all.begin(), all.end(), random);
  std::vector<int> bad(all.begin(), all.begin() + badCount);
  std::sort(bad.begin(), bad.end());

  std::vector<MeshTextTriangle> triangles;
  for (long k = 0; k < 2 * vertexCount; ++k)
  {
    MeshTextTriangle triangle;
    for (unsigned c = 0; c < 3; ++c)
      triangle[c] = int((k / 2 + c) % vertexCount);
    triangles.push_back(triangle);
  }
  if (!WriteMeshTextFile<double>(argv[2], vertices, triangles) ||
      !WriteAttributeTextFile<int>(argv[3], bad.data(), bad.size(), 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    std::cerr << "LurrelBenchInputs: cannot write the mesh or the list\n";
    return 1;
  }
  return 0;
}
