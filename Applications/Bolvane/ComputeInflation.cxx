#include "ComputeInflation.h"

#include "AttributeTextFile.h"
#include "FileClash.h"
#include "MeshText.h"
#include "OutputFile.h"
#include "OutputSet.h"
#include "ParallelPieces.h"
#include "TriangleSurfaceDefects.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

namespace
{
// pi/2 and 4 pi as the double values the angle tests and the mesh measure use.
constexpr double HalfPi = 1.5707963267948966;
constexpr double FourPi = 12.566370614359172;

// 1/tan(0): the cotangent of an angle of exactly 0. No other angle that an
// arc cosine gives has an infinite cotangent.
constexpr double ZeroAngleCotangent = std::numeric_limits<double>::infinity();

// The corner of an edge's triangle that was not found, and the corner of a
// triangle with no vertex off the edge (its angle is taken as 0). A corner
// index 3 t + k stays below both.
constexpr std::uint32_t NoTriangle = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t NoAngle = NoTriangle - 1;
constexpr long long     MaxTriangles = NoAngle / 3;

// A pass runs on up to this many threads, which take the triangles and the
// vertices a chunk of this many at a time.
constexpr size_t MaxThreads = 16;
constexpr size_t TrianglesPerChunk = 2048;
constexpr size_t VerticesPerChunk = 2048;
constexpr size_t VerticesPerUpdateChunk = 16384;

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
CrossProduct(const PointType & a, const PointType & b)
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

// What a write that fails reports, also when the check before the work finds
// that it would fail (with the reason), or when the written file cannot be
// put in place.
void
ReportNotWritten(const char * what, const std::string & fileName, const std::string & reason)
{
  std::cerr << "Error: cannot write " << what << " \"" << fileName << "\""
            << (reason.empty() ? "" : " (" + reason + ")") << "." << std::endl;
}

constexpr const char * MeshFile = "mesh file";
constexpr const char * BadVerticesFile = "the bad-vertex list file";
constexpr const char * CurvatureFile = "the curvature attribute file";

// The report of a file of the kind `what`, for the check before the work and
// for its putting in place.
suite::OutputSet::Report
NotWritten(const char * what)
{
  return [what](const std::string & fileName, const std::string & reason) { ReportNotWritten(what, fileName, reason); };
}

// The output name with the first occurrence of its mesh extension in the
// file's own name (after the last '/') replaced, so that the derived file
// stays in the output's folder whatever the folders are called; names of
// another extension are kept as they are.
std::string
DerivedName(const std::string & outputName, const std::string & replacement, const std::string & suffix)
{
  if (GetMeshTextLayout(outputName) == MeshTextLayout::Unknown)
  {
    return outputName;
  }
  const std::string            extension = Extension(outputName);
  const std::string::size_type slash = outputName.rfind('/');
  std::string                  name = outputName;
  name.replace(name.find(extension, slash == std::string::npos ? 0 : slash + 1), extension.size(), replacement);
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
  // Corners are numbered in 32 bits.
  if (m_NbTriangles > MaxTriangles)
  {
    std::cerr << "Error: the mesh " << m_InputMesh << " has " << m_NbTriangles << " triangles; at most " << MaxTriangles
              << " can be inflated." << std::endl;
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
ComputeInflation::CheckRepeatedTriangles() const
{
  std::vector<MeshTopology::Triangle> triangles(static_cast<std::size_t>(m_NbTriangles));
  for (std::size_t t = 0; t < triangles.size(); ++t)
  {
    triangles[t] = { m_vTriangles[t][0], m_vTriangles[t][1], m_vTriangles[t][2] };
  }
  const std::vector<MeshTopology::RepeatedTriangle> repeated =
    MeshTopology::FindRepeatedTriangles(triangles, static_cast<std::size_t>(m_NbVertices));
  if (repeated.empty())
  {
    return true;
  }
  const MeshTopology::Triangle & corners = triangles[repeated[0].triangle];
  std::cerr << "Error: triangle " << repeated[0].triangle << " of " << m_InputMesh << " repeats triangle "
            << repeated[0].first << " (vertices " << corners[0] << " " << corners[1] << " " << corners[2]
            << "); a triangle listed twice would count twice in the curvature";
  if (repeated.size() > 1)
  {
    std::cerr << " (" << repeated.size() << " triangles repeat an earlier one)";
  }
  std::cerr << "." << std::endl;
  return false;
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
  if (!this->CheckTriangleIndices() || !this->CheckRepeatedTriangles())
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
    // A --smooth outside 0 to 1 (or coordinates near the range of double)
    // can make the passes diverge; nothing that is not a number is written.
    if (!this->IsPassFinite())
    {
      if (k == 0)
      {
        std::cerr << "Error: a vertex position or curvature of the input mesh is not a finite number in double "
                     "precision; the output mesh is not written."
                  << std::endl;
      }
      else
      {
        std::cerr << "Error: the inflation diverged at iteration " << k
                  << ": a vertex position or curvature is no longer a finite number (--smooth " << m_Smoothing
                  << "); the output mesh is not written." << std::endl;
      }
      return false;
    }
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
  this->ComputeEdgeCorners();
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
ComputeInflation::ComputeEdgeCorners()
{
  const size_t vertexCount = static_cast<size_t>(m_NbVertices);
  m_SlotStart.assign(vertexCount + 1, 0);
  m_VertexCornerStart.assign(vertexCount + 1, 0);
  size_t slotCount = 0;
  size_t cornerCount = 0;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    slotCount += m_vNeighborVertices[i].size();
    cornerCount += m_vNeighborTriangles[i].size();
  }
  m_SlotNeighbor.clear();
  m_SlotCorners.clear();
  m_VertexCorners.clear();
  m_SlotNeighbor.reserve(slotCount);
  m_SlotCorners.reserve(slotCount);
  m_VertexCorners.reserve(cornerCount);
  std::ostringstream messages;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    for (const int j : m_vNeighborVertices[i])
    {
      int t1 = -1;
      int t2 = -1;
      if (this->FindTrianglesSharingEdge(i, j, t1, t2) < 2)
      {
        messages << "WARNING: could not find triangles that share the edge " << i << " " << j << "\n";
      }
      const int   found[2] = { t1, t2 };
      CornerIndex corners[2] = { NoTriangle, NoTriangle };
      for (int n = 0; n < 2 && found[n] >= 0; ++n)
      {
        const int k = this->FindCornerOppositeEdge(found[n], i, j);
        if (k < 0)
        {
          // No vertex of the triangle lies off the edge: it has no angle
          // opposite the edge, and a zero angle gives the edge no weight.
          messages << "ERROR: ComputeAngleWrtSide: improperly formed triangle.\n";
        }
        corners[n] = k < 0 ? NoAngle : static_cast<CornerIndex>(3 * static_cast<size_t>(found[n]) + k);
      }
      m_SlotNeighbor.push_back(j);
      m_SlotCorners.push_back(EdgeCorners{ corners[0], corners[1] });
    }
    m_SlotStart[i + 1] = m_SlotNeighbor.size();

    // A triangle that names one vertex twice spans no surface: its vertices
    // never take area, a centroid or a curvature from it.
    for (const int t : m_vNeighborTriangles[i])
    {
      const int k = CornerOf(m_vTriangles[t], i);
      if (!RepeatsAnIndex(m_vTriangles[t]))
      {
        m_VertexCorners.push_back(static_cast<CornerIndex>(3 * static_cast<size_t>(t) + k));
      }
    }
    m_VertexCornerStart[i + 1] = m_VertexCorners.size();
  }
  m_EdgeMessages = messages.str();
}

int
ComputeInflation::FindTrianglesSharingEdge(int i, int j, int & t1, int & t2) const
{
  int found = 0;
  for (const int t : m_vNeighborTriangles[i])
  {
    const TriangleType & triangle = m_vTriangles[t];
    if (triangle[0] == j || triangle[1] == j || triangle[2] == j)
    {
      (found == 0 ? t1 : t2) = t;
      if (++found == 2)
      {
        break;
      }
    }
  }
  return found;
}

int
ComputeInflation::FindCornerOppositeEdge(int t, int i, int j) const
{
  const TriangleType & triangle = m_vTriangles[t];
  for (int k = 0; k < 3; ++k)
  {
    if (triangle[k] != i && triangle[k] != j)
    {
      return k;
    }
  }
  return -1;
}

void
ComputeInflation::ComputeMeshInfo()
{
  // Printed where a single pass over the vertices would print them, before
  // the pass's console lines.
  if (!m_EdgeMessages.empty())
  {
    std::cerr << m_EdgeMessages << std::flush;
  }
  const size_t vertexCount = static_cast<size_t>(m_NbVertices);
  // Left uninitialized: the triangles' threads write every value, and the
  // memory is first touched there rather than by one thread.
  const size_t cornerCount = 3 * static_cast<size_t>(m_NbTriangles);
  if (m_CornerCount != cornerCount)
  {
    m_CornerValues.reset(new CornerValues[cornerCount]);
    m_CornerCount = cornerCount;
  }
  m_vCurvatures.resize(vertexCount);
  m_vAverageVertices.resize(vertexCount);
  m_vArea.resize(vertexCount);
  m_vOnSurface.resize(vertexCount);
  m_MeasureTerms.resize(vertexCount);

  // Every value of a pass depends on the positions at its start and on
  // values of the same element alone, and every per-vertex sum runs in the
  // order of the vertex's own lists: the split between threads changes no
  // bit.
  const auto triangleChunk = [this](size_t, size_t begin, size_t end)
  {
    for (size_t t = begin; t < end; ++t)
    {
      this->ComputeTriangleInfo(static_cast<int>(t));
    }
  };
  suite::ParallelChunks<MaxThreads>(static_cast<size_t>(m_NbTriangles), TrianglesPerChunk, triangleChunk);

  // The largest curvature each thread met; a comparison with a value that is
  // not a number is false, so such values are passed over.
  long double threadLargest[MaxThreads] = {};
  const auto  vertexChunk = [this, &threadLargest](size_t thread, size_t begin, size_t end)
  {
    long double largest = threadLargest[thread];
    for (size_t i = begin; i < end; ++i)
    {
      this->ComputeVertexInfo(static_cast<int>(i));
      this->ComputeCurvature(static_cast<int>(i));
      if (m_vCurvatures[i] > largest)
      {
        largest = m_vCurvatures[i];
      }
    }
    threadLargest[thread] = largest;
  };
  suite::ParallelChunks<MaxThreads>(vertexCount, VerticesPerChunk, vertexChunk);
  m_LargestCurvature = *std::max_element(std::begin(threadLargest), std::end(threadLargest));
}

void
ComputeInflation::ComputeTriangleInfo(int t)
{
  const TriangleType & triangle = m_vTriangles[t];
  CornerValues *       values = &m_CornerValues[3 * static_cast<size_t>(t)];
  const PointType *    x[3] = { &m_vVertices[triangle[0]], &m_vVertices[triangle[1]], &m_vVertices[triangle[2]] };

  // Corner k's vertex sees the triangle as V0 = corner k, V1 and V2 the
  // corners after it.
  long double area[3];
  for (int k = 0; k < 3; ++k)
  {
    area[k] = ComputeTriangleArea(*x[k], *x[(k + 1) % 3], *x[(k + 2) % 3]);
  }
  // A triangle of no area (coincident or collinear corners) is treated like
  // one that names a vertex twice: its angles are 0, and it gives its
  // vertices no area and no centroid.
  const auto asNoArea = [values]
  {
    for (int k = 0; k < 3; ++k)
    {
      values[k] = CornerValues{ ZeroAngleCotangent, 0.0, 0.0 };
    }
  };
  if (area[0] == 0.0L || area[1] == 0.0L || area[2] == 0.0L)
  {
    asNoArea();
    return;
  }

  // Edge k runs from corner k to corner k + 1, and corner k lies between
  // edge k and edge k + 2 reversed. Reversing a difference flips the sign of
  // its components, of its normalized form and of their dot products exactly,
  // and keeps its length: each angle and length equals the one formed from
  // the corner's own two differences.
  PointType   unit[3];
  long double length[3];
  for (int k = 0; k < 3; ++k)
  {
    unit[k] = Difference(*x[(k + 1) % 3], *x[k]);
    length[k] = Norm(unit[k]);
    NormalizeUnlessZero(unit[k]);
  }
  double angle[3];
  double tangent[3];
  for (int k = 0; k < 3; ++k)
  {
    angle[k] = std::acos(static_cast<double>(-Dot(unit[(k + 2) % 3], unit[k])));
    tangent[k] = std::tan(angle[k]);
  }
  // So is a needle whose smallest angle rounds to exactly 0: its Voronoi
  // shares would divide by a zero tangent.
  if (tangent[0] == 0.0 || tangent[1] == 0.0 || tangent[2] == 0.0)
  {
    asNoArea();
    return;
  }

  for (int k = 0; k < 3; ++k)
  {
    const int   k1 = (k + 1) % 3;
    const int   k2 = (k + 2) % 3;
    long double share = 0.0L;
    if (angle[k] > HalfPi)
    {
      share = area[k] / 2.0L;
    }
    else if (angle[k1] > HalfPi || angle[k2] > HalfPi)
    {
      share = area[k] / 4.0L;
    }
    else if (length[k2] != 0.0L || length[k] != 0.0L)
    {
      // |V2 - V0| is the length of edge k + 2, |V1 - V0| that of edge k.
      const double l20 = static_cast<double>(length[k2]);
      const double l10 = static_cast<double>(length[k]);
      share = (l20 * l20 / tangent[k1] + l10 * l10 / tangent[k2]) / 8.0;
    }
    // An area is half a double (the length of the cross product) and a share
    // a quarter or an eighth of one, or a double itself: a double holds each
    // exactly.
    values[k] = CornerValues{ 1.0 / tangent[k], static_cast<double>(share), static_cast<double>(area[k]) };
  }
}

double
ComputeInflation::ComputeWeight(size_t slot) const
{
  const EdgeCorners & corners = m_SlotCorners[slot];
  const auto          cotangent = [this](CornerIndex corner)
  { return corner == NoAngle ? ZeroAngleCotangent : m_CornerValues[corner].cotangent; };

  if (corners.first == NoTriangle)
  {
    return 0.0;
  }
  const double alpha = cotangent(corners.first);
  // An edge on the border of an open mesh has one triangle and so one
  // cotangent; an angle of exactly 0 gives the edge no weight.
  if (corners.second == NoTriangle)
  {
    return alpha == ZeroAngleCotangent ? 0.0 : alpha;
  }
  const double beta = cotangent(corners.second);
  return alpha == ZeroAngleCotangent || beta == ZeroAngleCotangent ? 0.0 : alpha + beta;
}

void
ComputeInflation::ComputeVertexInfo(int i)
{
  const PointType & xi = m_vVertices[i];
  long double       mixedArea = 0.0L;
  long double       areaSum = 0.0L;
  PointType         weightedSum;
  weightedSum.Fill(0.0L);
  bool onSurface = false;
  for (size_t n = m_VertexCornerStart[i]; n < m_VertexCornerStart[i + 1]; ++n)
  {
    const CornerIndex    corner = m_VertexCorners[n];
    const CornerValues & values = m_CornerValues[corner];
    if (values.triangleArea == 0.0)
    {
      continue;
    }
    onSurface = true;
    const TriangleType & triangle = m_vTriangles[corner / 3];
    const int            k = static_cast<int>(corner % 3);
    const PointType      center =
      ComputeTriangleCenter(xi, m_vVertices[triangle[(k + 1) % 3]], m_vVertices[triangle[(k + 2) % 3]]);
    const long double area = values.triangleArea;
    mixedArea += values.mixedAreaShare;
    for (unsigned int c = 0; c < 3; ++c)
    {
      weightedSum[c] += area * center[c];
    }
    areaSum += area;
  }

  m_vArea[i] = mixedArea;
  m_vOnSurface[i] = onSurface;
  // A vertex outside every triangle of non-zero area has no centroids to
  // move towards: it stays.
  if (!onSurface)
  {
    m_vAverageVertices[i] = xi;
    return;
  }
  for (unsigned int c = 0; c < 3; ++c)
  {
    m_vAverageVertices[i][c] = weightedSum[c] / areaSum;
  }
}

void
ComputeInflation::ComputeCurvature(int i)
{
  // A vertex outside every triangle of non-zero area has no surface around
  // it to bend.
  if (!m_vOnSurface[i])
  {
    m_vCurvatures[i] = 0.0L;
    m_MeasureTerms[i] = 0.0L;
    return;
  }
  const PointType & xi = m_vVertices[i];
  PointType         sum;
  sum.Fill(0.0L);
  for (size_t slot = m_SlotStart[i]; slot < m_SlotStart[i + 1]; ++slot)
  {
    const PointType & xj = m_vVertices[m_SlotNeighbor[slot]];
    const long double weight = this->ComputeWeight(slot);
    for (unsigned int c = 0; c < 3; ++c)
    {
      sum[c] += weight * (xi[c] - xj[c]);
    }
  }
  const long double twiceArea = 2.0L * m_vArea[i];
  for (unsigned int c = 0; c < 3; ++c)
  {
    sum[c] /= twiceArea;
  }
  const long double curvature = Norm(sum) / 2.0L;
  m_vCurvatures[i] = curvature;
  const double h = static_cast<double>(curvature);
  const double squared = h * h;
  m_MeasureTerms[i] = m_vArea[i] * static_cast<long double>(squared);
}

long double
ComputeInflation::ComputeTriangleArea(CovariantVectorType P, CovariantVectorType Q, CovariantVectorType R)
{
  const VectorType  cross = CrossProduct(Difference(Q, P), Difference(R, P));
  const long double squaredLength = cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2];
  return 0.5L * static_cast<long double>(std::sqrt(static_cast<double>(squaredLength)));
}

ComputeInflation::CovariantVectorType
ComputeInflation::ComputeTriangleCenter(const CovariantVectorType & P,
                                        const CovariantVectorType & Q,
                                        const CovariantVectorType & R)
{
  CovariantVectorType center;
  for (unsigned int c = 0; c < 3; ++c)
  {
    center[c] = (P[c] + Q[c] + R[c]) / 3.0L;
  }
  return center;
}

void
ComputeInflation::ComputeCurrentMeanCurvature()
{
  if (m_NbVertices <= 0)
  {
    m_CurrentMeanCurvature = 0.0L;
    return;
  }
  // The terms A h^2 come from the pass; their sum runs in vertex order.
  long double sum = 0.0L;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    sum += m_MeasureTerms[i];
  }
  const double ratio = static_cast<double>(sum / static_cast<long double>(FourPi));
  m_CurrentMeanCurvature = std::sqrt(ratio);
}

bool
ComputeInflation::IsPassFinite() const
{
  const auto finite = [](long double value)
  { return std::fabs(value) <= static_cast<long double>(std::numeric_limits<double>::max()); };
  if (!finite(m_CurrentMeanCurvature))
  {
    return false;
  }
  for (int i = 0; i < m_NbVertices; ++i)
  {
    const PointType & x = m_vVertices[i];
    if (!finite(x[0]) || !finite(x[1]) || !finite(x[2]) || !finite(m_vCurvatures[i]))
    {
      return false;
    }
  }
  return true;
}

long double
ComputeInflation::ComputeCurrentMaxCurvature() const
{
  // Taken by the pass while each vertex's curvature was at hand.
  return m_LargestCurvature;
}

void
ComputeInflation::UpdateMesh()
{
  const float       keep = 1.0f - m_Smoothing;
  const long double s = m_Smoothing;
  const auto        vertexChunk = [this, keep, s](size_t, size_t begin, size_t end)
  {
    for (size_t i = begin; i < end; ++i)
    {
      // (1 - s) X + s X need not give X back exactly: a vertex outside every
      // triangle of non-zero area keeps its position to the bit.
      if (!m_vOnSurface[i])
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
  };
  suite::ParallelChunks<MaxThreads>(static_cast<size_t>(m_NbVertices), VerticesPerUpdateChunk, vertexChunk);
}

std::string
ComputeInflation::GetIntermediateMeshName(int pass) const
{
  return DerivedName(m_OutputMesh, "_It", std::to_string(pass) + Extension(m_OutputMesh));
}

std::string
ComputeInflation::GetBadVerticesFileName() const
{
  return DerivedName(m_OutputMesh, "_badVertices.txt", "");
}

bool
ComputeInflation::CheckOutputFiles(const std::string & curvatureFileName) const
{
  // Each output checked as its write would report it, with the reason.
  const auto      checkedBy = [](const char * what) { return suite::CheckedWith(NotWritten(what)); };
  suite::RunFiles files;
  const int       input = files.AddInput(m_InputMesh, "input mesh");
  files.AddOutput(m_OutputMesh, "output mesh", checkedBy(MeshFile), input);
  if (m_IsIntermediateMesh)
  {
    files.AddOutput(GetIntermediateMeshName(m_IntermediateMeshIteration), "intermediate mesh", checkedBy(MeshFile));
  }
  files.AddOutput(GetBadVerticesFileName(), "bad-vertex list", checkedBy(BadVerticesFile));
  files.AddOutput(curvatureFileName, "curvature file", checkedBy(CurvatureFile));
  return files.Check();
}

bool
ComputeInflation::WriteIntermediateMesh(int pass)
{
  const std::string name = GetIntermediateMeshName(pass);
  std::cout << "IntermediateMesh: " << name << std::endl;
  return this->WriteMesh(name);
}

bool
ComputeInflation::PutOutputsInPlace()
{
  return m_Outputs.PutInPlace();
}

bool
ComputeInflation::WriteBadVerticesInfoFile()
{
  std::cout << "Writing badVertices info file..." << std::endl;
  const std::string name = GetBadVerticesFileName();

  std::vector<int> badVertices;
  for (int i = 0; i < m_NbVertices; ++i)
  {
    if (m_vCurvatures[i] > m_MaxCurvature)
    {
      badVertices.push_back(i);
    }
  }
  suite::OutputFile & output = m_Outputs.Add(name, NotWritten(BadVerticesFile));
  if (!WriteAttributeTextFile<int>(
        output, badVertices.data(), badVertices.size(), 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    ReportNotWritten(BadVerticesFile, name, "");
    return false;
  }
  return true;
}

bool
ComputeInflation::WriteCurvatureAttributeFile(std::string fileName)
{
  const size_t        count = std::min(static_cast<size_t>(std::max(m_NbVertices, 0)), m_vCurvatures.size());
  suite::OutputFile & output = m_Outputs.Add(fileName, NotWritten(CurvatureFile));
  if (!WriteAttributeTextFile<long double>(
        output, m_vCurvatures.data(), count, 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    ReportNotWritten(CurvatureFile, fileName, "");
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
  // The reader has reported why it failed; it refuses a mesh without
  // vertices or without triangles (no surface to inflate).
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
  suite::OutputFile & output = m_Outputs.Add(fileName, NotWritten(MeshFile));
  if (!WriteMeshTextFile<long double>(output, m_vVertices, m_vTriangles))
  {
    ReportNotWritten(MeshFile, fileName, "");
    return false;
  }
  return true;
}
