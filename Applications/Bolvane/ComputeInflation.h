// Inflates a triangulated cortical surface towards a partially flattened
// cortex.
//
// Every pass moves each vertex towards the area-weighted mean of the
// centroids of its triangles; the discrete mean curvature (cotangent weights
// over mixed Voronoi areas) only measures progress: the loop stops when the
// mesh's mean curvature reaches the target, at the iteration limit, or when the
// mesh-fixing check finds vertices of too high a curvature.
//
// Positions and every per-vertex quantity are held in extended precision
// (long double); the angles, their tangents, the cotangent sums, the Voronoi
// shares and the mesh measure are computed in double, so results are
// reproducible to the bit on one platform.
//
// A pass computes what belongs to a triangle (its angles, cotangents, areas
// and mixed-area shares) once per triangle, then each vertex's sums over its
// own lists in a fixed order; both loops run on several threads, and the
// results do not depend on their number. A triangle of no area (coincident or
// collinear corners, or one that names a vertex twice) has angles 0 and gives
// its vertices neither area nor a centroid; a vertex left without a triangle
// of non-zero area keeps its position, with curvature 0 and area 0.
#ifndef ComputeInflation_h
#define ComputeInflation_h

#include "OutputSet.h"

#include "itkCovariantVector.h"
#include "itkVector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ComputeInflation
{
public:
  using CovariantVectorType = itk::CovariantVector<long double, 3>;
  using VectorType = itk::Vector<long double, 3>;
  using TriangleType = itk::Vector<int, 3>;

  ComputeInflation(const std::string & inputMesh,
                   const std::string & outputMesh,
                   float               smoothing,
                   float               meanCurvature,
                   int                 maxIterations,
                   int                 maxIterationsBeforeFixing,
                   float               maxCurvature,
                   bool                isIntermediateMesh,
                   int                 intermediateMeshIteration);
  ~ComputeInflation();
  ComputeInflation(const ComputeInflation &) = delete;
  ComputeInflation &
  operator=(const ComputeInflation &) = delete;

  // Each returns false after reporting on standard error when its file cannot
  // be read or written, or when the mesh cannot be inflated (a triangle naming
  // a vertex the mesh does not have, an iteration limit below 1). The files
  // are written under temporary names (the intermediate mesh and the
  // bad-vertex list by InflateMesh) and put under their names together by
  // PutOutputsInPlace, once the run has succeeded: a run that fails leaves
  // none of them.
  bool
  ReadMesh();
  bool
  InflateMesh();
  bool
  WriteMesh(std::string fileName);
  bool
  WriteCurvatureAttributeFile(std::string fileName);
  bool
  PutOutputsInPlace();

  // Whether every file the run may write (the output mesh, the intermediate
  // mesh when asked for, the bad-vertex list, and curvatureFileName unless it
  // is empty) is a file of its own, none of them the input mesh (but the
  // output mesh, which may replace it: the mesh is read whole first), and can
  // be created. Asked before any work; a clash is reported naming both files,
  // an output that cannot be created as its write would report it.
  bool
  CheckOutputFiles(const std::string & curvatureFileName) const;

private:
  // Lets the tests and the benchmark drive single passes and read the
  // per-vertex results.
  friend class ComputeInflationProbe;

  // A corner of a triangle as the index 3 t + k (corner k of triangle t) into
  // the values of a pass.
  using CornerIndex = std::uint32_t;

  // The corners that lie opposite an edge i-j in its first two triangles, in
  // the order of i's triangle list.
  struct EdgeCorners
  {
    CornerIndex first;
    CornerIndex second;
  };

  // What a pass computes once at each corner of each triangle.
  struct CornerValues
  {
    // 1/tan of the corner's angle; an angle of exactly 0 (and every corner
    // of a triangle of no area) has the infinite cotangent.
    double cotangent;
    // The share of the triangle's area that the corner's vertex gets in its
    // mixed area.
    double mixedAreaShare;
    // The triangle's area formed from the corner (half the length of the
    // cross product of the two edges that leave it, which rounds a little
    // differently at each corner); 0 at every corner of a triangle of no area.
    double triangleArea;
  };

  void
  SetInputMesh(const std::string & name)
  {
    m_InputMesh = name;
  }
  const std::string &
  GetInputMesh() const
  {
    return m_InputMesh;
  }
  void
  SetOutputMesh(const std::string & name)
  {
    m_OutputMesh = name;
  }
  const std::string &
  GetOutputMesh() const
  {
    return m_OutputMesh;
  }
  void
  SetSmoothing(float value)
  {
    m_Smoothing = value;
  }
  float
  GetSmoothing() const
  {
    return m_Smoothing;
  }
  void
  SetMeanCurvature(float value)
  {
    m_MeanCurvature = value;
  }
  float
  GetMeanCurvature() const
  {
    return m_MeanCurvature;
  }
  void
  SetMaxIterations(int value)
  {
    m_MaxIterations = value;
  }
  int
  GetMaxIterations() const
  {
    return m_MaxIterations;
  }
  void
  SetMaxIterationsBeforeFixing(int value)
  {
    m_MaxIterationsBeforeFixing = value;
  }
  int
  GetMaxIterationsBeforeFixing() const
  {
    return m_MaxIterationsBeforeFixing;
  }
  void
  SetMaxCurvature(float value)
  {
    m_MaxCurvature = value;
  }
  float
  GetMaxCurvature() const
  {
    return m_MaxCurvature;
  }
  void
  SetIsIntermediateMesh(bool value)
  {
    m_IsIntermediateMesh = value;
  }
  bool
  GetIsIntermediateMesh() const
  {
    return m_IsIntermediateMesh;
  }
  void
  SetIntermediateMeshIteration(int value)
  {
    m_IntermediateMeshIteration = value;
  }
  int
  GetIntermediateMeshIteration() const
  {
    return m_IntermediateMeshIteration;
  }
  void
  SetNbVertices(int value)
  {
    m_NbVertices = value;
  }
  int
  GetNbVertices() const
  {
    return m_NbVertices;
  }
  void
  SetNbTriangles(int value)
  {
    m_NbTriangles = value;
  }
  int
  GetNbTriangles() const
  {
    return m_NbTriangles;
  }
  long double
  GetCurrentMeanCurvature() const
  {
    return m_CurrentMeanCurvature;
  }

  void
  ComputeNeighborhood();
  void
  FillNeighborsVector(int v, int a, int b);
  void
  ComputeEdgeCorners();
  int
  FindTrianglesSharingEdge(int i, int j, int & t1, int & t2) const;
  int
  FindCornerOppositeEdge(int t, int i, int j) const;
  void
  ComputeMeshInfo();
  void
  ComputeTriangleInfo(int t);
  double
  ComputeWeight(std::size_t slot) const;
  void
  ComputeVertexInfo(int i);
  void
  ComputeCurvature(int i);
  static long double
  ComputeTriangleArea(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R);
  static CovariantVectorType
  ComputeTriangleCenter(const CovariantVectorType & P, const CovariantVectorType & Q, const CovariantVectorType & R);
  void
  ComputeCurrentMeanCurvature();
  long double
  ComputeCurrentMaxCurvature() const;
  // Whether the pass's vertex positions, curvatures and mean curvature are
  // all finite numbers in double precision, as the outputs' readers take them.
  bool
  IsPassFinite() const;
  void
  UpdateMesh();

  bool
  CheckTriangleIndices() const;
  // A triangle listed twice would count twice in its vertices' areas and
  // weights; true when there is none, false after naming the first.
  bool
  CheckRepeatedTriangles() const;
  std::string
  GetIntermediateMeshName(int pass) const;
  std::string
  GetBadVerticesFileName() const;
  bool
  WriteIntermediateMesh(int pass);
  bool
  WriteBadVerticesInfoFile();

  std::string m_InputMesh;
  std::string m_OutputMesh;
  float       m_Smoothing;
  float       m_MeanCurvature;
  int         m_MaxIterations;
  int         m_MaxIterationsBeforeFixing;
  float       m_MaxCurvature;
  bool        m_IsIntermediateMesh;
  int         m_IntermediateMeshIteration;

  int                              m_NbVertices = 0;
  int                              m_NbTriangles = 0;
  std::vector<CovariantVectorType> m_vVertices;
  std::vector<TriangleType>        m_vTriangles;

  std::unique_ptr<std::vector<int>[]> m_vNeighborVertices;
  std::unique_ptr<std::vector<int>[]> m_vNeighborTriangles;

  std::vector<CovariantVectorType> m_vAverageVertices;
  std::vector<long double>         m_vCurvatures;
  std::vector<long double>         m_vArea;
  long double                      m_CurrentMeanCurvature = 0.0L;

  // Fixed for a run, built with the neighbourhoods: vertex i's neighbours
  // are m_SlotNeighbor[m_SlotStart[i]] up to m_SlotStart[i + 1], in the order
  // of its neighbour list, each slot with the corners opposite its edge; its
  // corners in the triangles that name three different vertices are
  // m_VertexCorners[m_VertexCornerStart[i]] onwards, in the order of its
  // triangle list. The edges' warnings and errors depend on the connectivity
  // alone: they are composed once and printed by every pass.
  std::vector<std::size_t> m_SlotStart;
  std::vector<int>         m_SlotNeighbor;
  std::vector<EdgeCorners> m_SlotCorners;
  std::vector<std::size_t> m_VertexCornerStart;
  std::vector<CornerIndex> m_VertexCorners;
  std::string              m_EdgeMessages;

  // Of the last pass: the values at every corner, and whether each vertex lay
  // in a triangle of non-zero area (a vertex that did not keeps its position).
  std::unique_ptr<CornerValues[]> m_CornerValues;
  size_t                          m_CornerCount = 0;
  std::vector<unsigned char>      m_vOnSurface;
  // Of the last pass: each vertex's term A h^2 of the mesh's mean curvature,
  // and the largest vertex curvature (never below 0).
  std::vector<long double> m_MeasureTerms;
  long double              m_LargestCurvature = 0.0L;

  // The files written so far, put in place together at the end of the run.
  suite::OutputSet m_Outputs;
};

#endif
