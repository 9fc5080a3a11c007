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
#ifndef ComputeInflation_h
#define ComputeInflation_h

#include "itkCovariantVector.h"
#include "itkVector.h"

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
  ComputeInflation & operator=(const ComputeInflation &) = delete;

  // Each returns false after reporting on standard error when its file cannot
  // be read or written, or when the mesh cannot be inflated (a triangle naming
  // a vertex the mesh does not have, an iteration limit below 1).
  bool
  ReadMesh();
  bool
  InflateMesh();
  bool
  WriteMesh(std::string fileName);
  bool
  WriteCurvatureAttributeFile(std::string fileName);

private:
  // Lets the tests and the benchmark drive single passes and read the
  // per-vertex results.
  friend class ComputeInflationProbe;

  struct SVertexDataType
  {
    std::vector<long double>         vWeights;
    std::vector<long double>         vTriangleAreas;
    std::vector<CovariantVectorType> vTriangleCenters;
    long double                      dOneRingArea = 0.0L;
    long double                      Curvature = 0.0L;
    CovariantVectorType              AverageVertex;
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
  ComputeMeshInfo();
  void
  ComputeCornerAngles();
  void
  ComputeWeights(int i, SVertexDataType & data);
  void
  FindTrianglesSharingEdge(int i, int j, int & t1, int & t2) const;
  long double
  ComputeAngleWrtSide(int t, int i, int j) const;
  void
  ComputeVertexInfo(int i, SVertexDataType & data) const;
  static long double
  ComputeAngle(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R);
  static long double
  ComputeTriangleArea(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R);
  static CovariantVectorType
  ComputeTriangleCenter(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R);
  void
  ComputeCurvature(int i, SVertexDataType & data) const;
  void
  ComputeAverageVertex(int i, SVertexDataType & data) const;
  void
  ComputeCurrentMeanCurvature();
  long double
  ComputeCurrentMaxCurvature() const;
  void
  UpdateMesh();

  bool
  CheckTriangleIndices() const;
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

  // The angle at each corner of each triangle, and its tangent, for the
  // positions of the current pass: every corner angle is needed by the
  // triangle's three vertices and by the cotangent weights of its edges, and
  // evaluating it once gives the same value as evaluating it where needed.
  std::vector<double> m_CornerAngles;
  std::vector<double> m_CornerTangents;
};

#endif
