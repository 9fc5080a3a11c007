// Drives single inflation passes and reads their per-vertex results.
#ifndef ComputeInflationProbe_h
#define ComputeInflationProbe_h

#include "BolvaneTestMeshes.h"
#include "ComputeInflation.h"

#include <memory>
#include <string>
#include <vector>

// Static helpers that run single inflation steps and read the object's internal vectors. A test
// calls Make, then BuildNeighborhood, then Measure or Update, and only then reads results.
class ComputeInflationProbe
{
public:
  // An inflation object holding `mesh`, with the program's defaults.
  static std::unique_ptr<ComputeInflation>
  Make(const bolvanetest::Mesh & mesh,
       float                     smoothing = 0.8f,
       int                       maxIterations = 1000,
       const std::string &       outputMesh = "out.vtk")
  {
    auto inflation =
      std::make_unique<ComputeInflation>("in.vtk", outputMesh, smoothing, 2.5f, maxIterations, 200, 5.0f, false, 2);
    // The mesh is assigned directly after construction, and the counts are taken from the same
    // vectors so they agree with them.
    inflation->m_vVertices = mesh.vertices;
    inflation->m_vTriangles = mesh.triangles;
    inflation->m_NbVertices = static_cast<int>(mesh.vertices.size());
    inflation->m_NbTriangles = static_cast<int>(mesh.triangles.size());
    return inflation;
  }

  static void
  BuildNeighborhood(ComputeInflation & c)
  {
    // Must run before Measure or Weights, because Weights reads the slot ranges that this call
    // sets up.
    c.ComputeNeighborhood();
  }

  // One pass without the update: per-vertex values and the mesh's mean
  // curvature of the current positions.
  static void
  Measure(ComputeInflation & c)
  {
    c.ComputeMeshInfo();
    c.ComputeCurrentMeanCurvature();
  }

  static void
  Update(ComputeInflation & c)
  {
    c.UpdateMesh();
  }

  // Vertex i's edge weights of the last pass, in the order of its neighbours.
  static std::vector<long double>
  Weights(const ComputeInflation & c, int i)
  {
    std::vector<long double> weights;
    // The slots of vertex i run from m_SlotStart[i] up to m_SlotStart[i + 1], so the table needs
    // one entry past the last vertex. An empty range returns an empty vector.
    for (size_t slot = c.m_SlotStart[i]; slot < c.m_SlotStart[i + 1]; ++slot)
    {
      weights.push_back(c.ComputeWeight(slot));
    }
    return weights;
  }

  static long double
  MaxCurvature(const ComputeInflation & c)
  {
    // This is computed at the moment of the call, whereas MeanCurvature returns the value stored
    // by the last Measure.
    return c.ComputeCurrentMaxCurvature();
  }
  static long double
  MeanCurvature(const ComputeInflation & c)
  {
    return c.m_CurrentMeanCurvature;
  }
  static const std::vector<long double> &
  Curvatures(const ComputeInflation & c)
  {
    // Returns a reference into `c`. It is valid only while `c` lives, and later passes may change
    // its contents.
    return c.m_vCurvatures;
  }
  static const std::vector<long double> &
  Areas(const ComputeInflation & c)
  {
    return c.m_vArea;
  }
  static const std::vector<ComputeInflation::CovariantVectorType> &
  Averages(const ComputeInflation & c)
  {
    return c.m_vAverageVertices;
  }
  static const std::vector<ComputeInflation::CovariantVectorType> &
  Vertices(const ComputeInflation & c)
  {
    return c.m_vVertices;
  }
  static const std::vector<int> &
  NeighborVertices(const ComputeInflation & c, int i)
  {
    return c.m_vNeighborVertices[i];
  }
  static const std::vector<int> &
  NeighborTriangles(const ComputeInflation & c, int i)
  {
    return c.m_vNeighborTriangles[i];
  }
  static std::string
  IntermediateMeshName(const ComputeInflation & c, int pass)
  {
    return c.GetIntermediateMeshName(pass);
  }
  static std::string
  BadVerticesFileName(const ComputeInflation & c)
  {
    return c.GetBadVerticesFileName();
  }
  static long double
  TriangleArea(const bolvanetest::Point & p, const bolvanetest::Point & q, const bolvanetest::Point & r)
  {
    // Static, so a test can check areas without building an inflation object.
    return ComputeInflation::ComputeTriangleArea(p, q, r);
  }
};

#endif
