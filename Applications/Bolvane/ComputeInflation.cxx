#include "ComputeInflation.h"

#include "AttributeTextFile.h"
#include "MeshText.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
// pi/2 and 4 pi as the double values the angle tests and the mesh measure use.
constexpr double HalfPi = 1.5707963267948966;
constexpr double FourPi = 12.566370614359172;

using PointType = ComputeInflation::CovariantVectorType;

long double
Dot(const PointType & u, const PointType & w)
{
  return u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
}

long double
Norm(const PointType & u)
{
  return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
}

PointType
Difference(const PointType & a, const PointType & b)
{
  PointType d;
  d[0] = a[0] - b[0];
  d[1] = a[1] - b[1];
  d[2] = a[2] - b[2];
  return d;
}

// ITK offers no cross product for long double vectors.
ComputeInflation::VectorType
CrossProduct(const ComputeInflation::VectorType & a, const ComputeInflation::VectorType & b)
{
  ComputeInflation::VectorType c;
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
  return c;
}

void
NormalizeUnlessZero(PointType & u)
{
  const long double length = Norm(u);
  if (length != 0.0L)
  {
    u[0] /= length;
    u[1] /= length;
    u[2] /= length;
  }
}

// The part of a name from its last '.' on; empty when the name has no '.'.
std::string
Extension(const std::string & name)
{
  const std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The output name with the first occurrence of its mesh extension replaced;
// names of another extension are kept as they are.
std::string
DerivedName(const std::string & outputName, const std::string & replacement, const std::string & suffix)
{
  if (GetMeshTextLayout(outputName) == MeshTextLayout::Unknown)
  {
    return outputName;
  }
  const std::string extension = Extension(outputName);
  std::string       name = outputName;
  name.replace(name.find(extension), extension.size(), replacement);
  return name + suffix;
}

// Position of vertex v in triangle t, the first when v is repeated; -1 when
// v is not in t.
int
CornerOf(const ComputeInflation::TriangleType & t, int v)
{
  for (int k = 0; k < 3; ++k)
  {
    if (t[k] == v)
    {
      return k;
    }
  }
  return -1;
}

// A triangle that names one vertex twice spans no surface.
bool
RepeatsAnIndex(const ComputeInflation::TriangleType & t)
{
  return t[0] == t[1] || t[1] == t[2] || t[2] == t[0];
}
} // namespace

ComputeInflation::ComputeInflation(const std::string & inputMesh,
                                   const std::string & outputMesh,
                                   float               smoothing,
                                   float               meanCurvature,
                                   int                 maxIterations,
                                   int                 maxIterationsBeforeFixing,
                                   float               maxCurvature,
                                   bool                isIntermediateMesh,
                                   int                 intermediateMeshIteration)
  : m_InputMesh(inputMesh)
  , m_OutputMesh(outputMesh)
  , m_Smoothing(smoothing)
  , m_MeanCurvature(meanCurvature)
  , m_MaxIterations(maxIterations)
  , m_MaxIterationsBeforeFixing(maxIterationsBeforeFixing)
  , m_MaxCurvature(maxCurvature)
  , m_IsIntermediateMesh(isIntermediateMesh)
  , m_IntermediateMeshIteration(intermediateMeshIteration)
{
}

ComputeInflation::~ComputeInflation() = default;

bool
ComputeInflation::CheckTriangleIndices() const
{
  if (m_NbVertices < 0 || m_NbTriangles < 0 || m_vVertices.size() < static_cast<size_t>(m_NbVertices) ||
      m_vTriangles.size() < static_cast<size_t>(m_NbTriangles))
  {
    std::cerr << "Error: the mesh " << m_InputMesh << " holds fewer vertices or triangles than it declares."
              << std::endl;
    return false;
  }
  for (int t = 0; t < m_NbTriangles; ++t)
  {
    for (int k = 0; k < 3; ++k)
    {
      const int v = m_vTriangles[t][k];
      if (v < 0 || v >= m_NbVertices)
      {
        std::cerr << "Error: triangle " << t << " of " << m_InputMesh << " refers to vertex " << v
                  << ", but the mesh has " << m_NbVertices << " vertices." << std::endl;
        return false;
      }
    }
  }
  return true;
}

bool
ComputeInflation::InflateMesh()
{
  std::cout << "Inflation..." << std::endl;
  if (m_MaxIterations < 1)
  {
    std::cerr << "Error: the iteration limit must be at least 1, not " << m_MaxIterations << "." << std::endl;
    return false;
  }
  if (!this->CheckTriangleIndices())
  {
    return false;
  }
  this->ComputeNeighborhood();

  int  k = 0;
  bool stop = false;
  for (;;)
  {
    if (k > 0)
    {
      this->UpdateMesh();
    }
    this->ComputeMeshInfo();
    this->ComputeCurrentMeanCurvature();
    const long double maxCurvature = this->ComputeCurrentMaxCurvature();

    std::cout << "\nIteration: " << k << std::endl;
    std::cout << "CurrentMeanCurvature: " << m_CurrentMeanCurvature << std::endl;

    if (m_IsIntermediateMesh && k == m_IntermediateMeshIteration && !this->WriteIntermediateMesh(k))
    {
      return false;
    }
    ++k;
    if (k == m_MaxIterationsBeforeFixing && maxCurvature > m_MaxCurvature)
    {
      if (!this->WriteBadVerticesInfoFile())
      {
        return false;
      }
      stop = true;
    }
    // Written as the stop test so that a measure that is not a number never
    // meets the target.
    const bool reached = static_cast<long double>(m_MeanCurvature) >= m_CurrentMeanCurvature;
    if (k == m_MaxIterations || reached || stop)
    {
      break;
    }
  }
  return true;
}

void
ComputeInflation::ComputeNeighborhood()
{
  m_vNeighborVertices.reset(new std::vector<int>[m_NbVertices]);
  m_vNeighborTriangles.reset(new std::vector<int>[m_NbVertices]);
  for (int t = 0; t < m_NbTriangles; ++t)
  {
    const int a = m_vTriangles[t][0];
    const int b = m_vTriangles[t][1];
    const int c = m_vTriangles[t][2];
    this->FillNeighborsVector(a, b, c);
    this->FillNeighborsVector(b, a, c);
    this->FillNeighborsVector(c, a, b);
    m_vNeighborTriangles[a].push_back(t);
    m_vNeighborTriangles[b].push_back(t);
    m_vNeighborTriangles[c].push_back(t);
  }
}

void
ComputeInflation::FillNeighborsVector(int v, int a, int b)
{
  std::vector<int> & neighbors = m_vNeighborVertices[v];
  bool               hasA = false;
  bool               hasB = false;
  for (const int n : neighbors)
  {
    hasA = hasA || n == a;
    hasB = hasB || n == b;
  }
  if (!hasA)
  {
    neighbors.push_back(a);
  }
  if (!hasB)
  {
    neighbors.push_back(b);
  }
}

void
ComputeInflation::ComputeMeshInfo()
{
  m_vCurvatures.clear();
  m_vAverageVertices.clear();
  m_vArea.clear();
  m_vCurvatures.reserve(m_NbVertices);
  m_vAverageVertices.reserve(m_NbVertices);
  m_vArea.reserve(m_NbVertices);

  this->ComputeCornerAngles();

  // One record serves every vertex: emptied, it is the fresh record each
  // vertex starts from, without allocating three vectors per vertex.
  SVertexDataType data;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    data.vWeights.clear();
    data.vTriangleAreas.clear();
    data.vTriangleCenters.clear();
    data.dOneRingArea = 0.0L;
    data.Curvature = 0.0L;
    data.AverageVertex.Fill(0.0L);

    this->ComputeWeights(i, data);
    this->ComputeVertexInfo(i, data);
    this->ComputeCurvature(i, data);
    this->ComputeAverageVertex(i, data);
    m_vCurvatures.push_back(data.Curvature);
    m_vAverageVertices.push_back(data.AverageVertex);
    m_vArea.push_back(data.dOneRingArea);
  }
}

void
ComputeInflation::ComputeCornerAngles()
{
  m_CornerAngles.resize(3 * static_cast<size_t>(m_NbTriangles));
  m_CornerTangents.resize(3 * static_cast<size_t>(m_NbTriangles));
  for (int t = 0; t < m_NbTriangles; ++t)
  {
    const TriangleType & triangle = m_vTriangles[t];
    for (int k = 0; k < 3; ++k)
    {
      // The angle at corner k between the edges to the vertex after it and to
      // the one after that, in the triangle's cyclic order.
      const PointType & o = m_vVertices[triangle[k]];
      const PointType & p = m_vVertices[triangle[(k + 1) % 3]];
      const PointType & q = m_vVertices[triangle[(k + 2) % 3]];
      const double      angle = static_cast<double>(ComputeAngle(q, o, p));
      m_CornerAngles[3 * static_cast<size_t>(t) + k] = angle;
      m_CornerTangents[3 * static_cast<size_t>(t) + k] = std::tan(angle);
    }
  }
}

void
ComputeInflation::ComputeWeights(int i, SVertexDataType & data)
{
  for (const int j : m_vNeighborVertices[i])
  {
    int t1 = -1;
    int t2 = -1;
    this->FindTrianglesSharingEdge(i, j, t1, t2);

    // An edge on the border of an open mesh has one triangle and so one
    // cotangent.
    double weight = 0.0;
    if (t1 >= 0)
    {
      const long double alpha = this->ComputeAngleWrtSide(t1, i, j);
      if (t2 >= 0)
      {
        const long double beta = this->ComputeAngleWrtSide(t2, i, j);
        if (alpha != 0.0L && beta != 0.0L)
        {
          weight = 1.0 / std::tan(static_cast<double>(alpha)) + 1.0 / std::tan(static_cast<double>(beta));
        }
      }
      else if (alpha != 0.0L)
      {
        weight = 1.0 / std::tan(static_cast<double>(alpha));
      }
    }
    data.vWeights.push_back(weight);
  }
}

void
ComputeInflation::FindTrianglesSharingEdge(int i, int j, int & t1, int & t2) const
{
  int found = 0;
  for (const int t : m_vNeighborTriangles[i])
  {
    const TriangleType & triangle = m_vTriangles[t];
    if (triangle[0] == j || triangle[1] == j || triangle[2] == j)
    {
      if (found == 0)
      {
        t1 = t;
      }
      else
      {
        t2 = t;
      }
      if (++found == 2)
      {
        return;
      }
    }
  }
  std::cerr << "WARNING: could not find triangles that share the edge " << i << " " << j << std::endl;
}

long double
ComputeInflation::ComputeAngleWrtSide(int t, int i, int j) const
{
  const TriangleType & triangle = m_vTriangles[t];
  for (int k = 0; k < 3; ++k)
  {
    if (triangle[k] != i && triangle[k] != j)
    {
      return m_CornerAngles[3 * static_cast<size_t>(t) + k];
    }
  }
  // No vertex of the triangle lies off the edge: it has no angle opposite the
  // edge, and a zero angle gives the edge no weight from it.
  std::cerr << "ERROR: ComputeAngleWrtSide: improperly formed triangle." << std::endl;
  return 0.0L;
}

void
ComputeInflation::ComputeVertexInfo(int i, SVertexDataType & data) const
{
  long double area = 0.0L;
  for (const int t : m_vNeighborTriangles[i])
  {
    const TriangleType & triangle = m_vTriangles[t];
    // Its angles are no angles of a surface (0/0 in the Voronoi share): it
    // gives the vertex neither area nor a centroid to move towards.
    if (RepeatsAnIndex(triangle))
    {
      continue;
    }
    const int         k0 = CornerOf(triangle, i);
    const int         k1 = (k0 + 1) % 3;
    const int         k2 = (k0 + 2) % 3;
    const PointType & v0 = m_vVertices[triangle[k0]];
    const PointType & v1 = m_vVertices[triangle[k1]];
    const PointType & v2 = m_vVertices[triangle[k2]];
    const size_t      corners = 3 * static_cast<size_t>(t);
    const double      theta0 = m_CornerAngles[corners + k0];
    const double      theta1 = m_CornerAngles[corners + k1];
    const double      theta2 = m_CornerAngles[corners + k2];

    const long double triangleArea = ComputeTriangleArea(v0, v1, v2);
    data.vTriangleAreas.push_back(triangleArea);
    data.vTriangleCenters.push_back(ComputeTriangleCenter(v0, v1, v2));

    if (theta0 > HalfPi)
    {
      area += triangleArea / 2.0L;
    }
    else if (theta1 > HalfPi || theta2 > HalfPi)
    {
      area += triangleArea / 4.0L;
    }
    else
    {
      const long double length20 = Norm(Difference(v2, v0));
      const long double length10 = Norm(Difference(v1, v0));
      if (length20 != 0.0L || length10 != 0.0L)
      {
        const double l20 = static_cast<double>(length20);
        const double l10 = static_cast<double>(length10);
        area += (l20 * l20 / m_CornerTangents[corners + k1] + l10 * l10 / m_CornerTangents[corners + k2]) / 8.0;
      }
    }
  }
  data.dOneRingArea = area;
}

long double
ComputeInflation::ComputeAngle(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R)
{
  PointType u = Difference(P, Q);
  PointType w = Difference(R, Q);
  NormalizeUnlessZero(u);
  NormalizeUnlessZero(w);
  return std::acos(static_cast<double>(Dot(u, w)));
}

long double
ComputeInflation::ComputeTriangleArea(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R)
{
  VectorType a;
  VectorType b;
  for (unsigned int c = 0; c < 3; ++c)
  {
    a[c] = Q[c] - P[c];
    b[c] = R[c] - P[c];
  }
  const VectorType  cross = CrossProduct(a, b);
  const long double squaredLength = cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2];
  return 0.5L * static_cast<long double>(std::sqrt(static_cast<double>(squaredLength)));
}

ComputeInflation::CovariantVectorType
ComputeInflation::ComputeTriangleCenter(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R)
{
  CovariantVectorType center;
  for (unsigned int c = 0; c < 3; ++c)
  {
    center[c] = (P[c] + Q[c] + R[c]) / 3.0L;
  }
  return center;
}

void
ComputeInflation::ComputeCurvature(int i, SVertexDataType & data) const
{
  // A vertex outside every proper triangle has no surface around it to bend.
  if (data.vTriangleAreas.empty())
  {
    data.Curvature = 0.0L;
    return;
  }
  const PointType &        xi = m_vVertices[i];
  const std::vector<int> & neighbors = m_vNeighborVertices[i];
  PointType                sum;
  sum.Fill(0.0L);
  for (size_t k = 0; k < neighbors.size(); ++k)
  {
    const PointType & xj = m_vVertices[neighbors[k]];
    const long double weight = data.vWeights[k];
    for (unsigned int c = 0; c < 3; ++c)
    {
      sum[c] += weight * (xi[c] - xj[c]);
    }
  }
  const long double twiceArea = 2.0L * data.dOneRingArea;
  for (unsigned int c = 0; c < 3; ++c)
  {
    sum[c] /= twiceArea;
  }
  data.Curvature = Norm(sum) / 2.0L;
}

void
ComputeInflation::ComputeAverageVertex(int i, SVertexDataType & data) const
{
  // A vertex outside every proper triangle has no centroids to move towards:
  // it stays.
  if (data.vTriangleAreas.empty())
  {
    data.AverageVertex = m_vVertices[i];
    return;
  }
  PointType weightedSum;
  weightedSum.Fill(0.0L);
  long double areaSum = 0.0L;
  for (size_t k = 0; k < data.vTriangleAreas.size(); ++k)
  {
    const long double area = data.vTriangleAreas[k];
    for (unsigned int c = 0; c < 3; ++c)
    {
      weightedSum[c] += area * data.vTriangleCenters[k][c];
    }
    areaSum += area;
  }
  for (unsigned int c = 0; c < 3; ++c)
  {
    data.AverageVertex[c] = weightedSum[c] / areaSum;
  }
}

void
ComputeInflation::ComputeCurrentMeanCurvature()
{
  if (m_NbVertices <= 0)
  {
    m_CurrentMeanCurvature = 0.0L;
    return;
  }
  long double sum = 0.0L;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    const double h = static_cast<double>(m_vCurvatures[i]);
    const double squared = h * h;
    sum += m_vArea[i] * static_cast<long double>(squared);
  }
  const double ratio = static_cast<double>(sum / static_cast<long double>(FourPi));
  m_CurrentMeanCurvature = std::sqrt(ratio);
}

long double
ComputeInflation::ComputeCurrentMaxCurvature() const
{
  long double largest = 0.0L;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    // A comparison with a value that is not a number is false: it is passed
    // over.
    if (m_vCurvatures[i] > largest)
    {
      largest = m_vCurvatures[i];
    }
  }
  return largest;
}

void
ComputeInflation::UpdateMesh()
{
  const float       keep = 1.0f - m_Smoothing;
  const long double s = m_Smoothing;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    // (1 - s) X + s X need not give X back exactly; a vertex outside every
    // proper triangle keeps its position to the bit.
    const std::vector<int> & triangles = m_vNeighborTriangles[i];
    if (std::all_of(triangles.begin(), triangles.end(), [this](int t) { return RepeatsAnIndex(m_vTriangles[t]); }))
    {
      continue;
    }
    PointType &       x = m_vVertices[i];
    const PointType & average = m_vAverageVertices[i];
    for (unsigned int c = 0; c < 3; ++c)
    {
      x[c] = static_cast<long double>(keep) * x[c] + s * average[c];
    }
  }
}

bool
ComputeInflation::WriteIntermediateMesh(int pass)
{
  const std::string name = DerivedName(m_OutputMesh, "_It", std::to_string(pass) + Extension(m_OutputMesh));
  std::cout << "IntermediateMesh: " << name << std::endl;
  return this->WriteMesh(name);
}

bool
ComputeInflation::WriteBadVerticesInfoFile()
{
  std::cout << "Writing badVertices info file..." << std::endl;
  const std::string name = DerivedName(m_OutputMesh, "_badVertices.txt", "");

  std::vector<int> badVertices;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    if (m_vCurvatures[i] > m_MaxCurvature)
    {
      badVertices.push_back(i);
    }
  }
  if (!WriteAttributeTextFile<int>(
        name, badVertices.data(), badVertices.size(), 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    std::cerr << "Error: cannot write the bad-vertex list file \"" << name << "\"." << std::endl;
    return false;
  }
  return true;
}

bool
ComputeInflation::WriteCurvatureAttributeFile(std::string fileName)
{
  const size_t count = std::min(static_cast<size_t>(std::max(m_NbVertices, 0)), m_vCurvatures.size());
  if (!WriteAttributeTextFile<long double>(
        fileName, m_vCurvatures.data(), count, 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    std::cerr << "Error: cannot write the curvature attribute file \"" << fileName << "\"." << std::endl;
    return false;
  }
  return true;
}

bool
ComputeInflation::ReadMesh()
{
  std::cout << "\nReading Mesh..." << std::endl;
  m_vVertices.clear();
  m_vTriangles.clear();
  // The reader has reported why it failed.
  if (!ReadMeshTextFile<long double>(m_InputMesh, m_vVertices, m_vTriangles))
  {
    return false;
  }
  m_NbVertices = static_cast<int>(m_vVertices.size());
  m_NbTriangles = static_cast<int>(m_vTriangles.size());
  return true;
}

bool
ComputeInflation::WriteMesh(std::string fileName)
{
  std::cout << "Writing mesh..." << std::endl;
  if (!WriteMeshTextFile<long double>(fileName, m_vVertices, m_vTriangles))
  {
    std::cerr << "Error: cannot write mesh file \"" << fileName << "\"." << std::endl;
    return false;
  }
  return true;
}
