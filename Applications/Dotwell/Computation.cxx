#include "Computation.h"

#include "AttributeTextFile.h"
#include "MeshText.h"
#include "OutputFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace
{
// For each label (its slot in slotOf), the vertex nearest to the mean
// position of the label's vertices, computed in TReal: the first of equally
// near ones, -1 when no distance is a finite number in TReal.
template <typename TReal>
std::vector<int>
FindVerticesNearestToMeans(const std::vector<Computation::CovariantVectorType> & vertices,
                           const std::vector<int> &                             labels,
                           const std::unordered_map<int, std::size_t> &         slotOf)
{
  using Position = std::array<TReal, 3>;
  std::vector<Position>    means(slotOf.size(), Position{ 0, 0, 0 });
  std::vector<std::size_t> counts(slotOf.size(), 0);
  for (std::size_t v = 0; v < vertices.size(); ++v)
  {
    const std::size_t slot = slotOf.at(labels[v]);
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      means[slot][axis] += static_cast<TReal>(vertices[v][axis]);
    }
    ++counts[slot];
  }
  for (std::size_t slot = 0; slot < means.size(); ++slot)
  {
    for (TReal & coordinate : means[slot])
    {
      coordinate /= static_cast<TReal>(counts[slot]);
    }
  }

  // The best distance starts at infinity, so the nearest vertex of a label is
  // always chosen however far it lies from the mean; strictly nearer wins, so
  // the first of equally near vertices stays.
  std::vector<TReal> best(means.size(), std::numeric_limits<TReal>::infinity());
  std::vector<int>   nearest(means.size(), -1);
  for (std::size_t v = 0; v < vertices.size(); ++v)
  {
    const std::size_t slot = slotOf.at(labels[v]);
    TReal             squared = 0;
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      const TReal offset = static_cast<TReal>(vertices[v][axis]) - means[slot][axis];
      squared += offset * offset;
    }
    const TReal d = std::sqrt(squared);
    if (d < best[slot])
    {
      best[slot] = d;
      nearest[slot] = static_cast<int>(v);
    }
  }
  return nearest;
}

Computation::Status
ReportNotWritten(const std::string & fileName, bool pointsFile)
{
  std::cerr << "Error: cannot write " << (pointsFile ? "points" : "attribute") << " file \"" << fileName << "\"."
            << std::endl;
  return Computation::Failure;
}
} // namespace

Computation::Status
Computation::CheckOutputFile(const std::string & fileName, bool pointsFile)
{
  return suite::CanWriteOutputFile(fileName) ? Success : ReportNotWritten(fileName, pointsFile);
}

Computation::Status
Computation::ReadMesh(const std::string & fileName)
{
  std::cout << "Reading mesh..." << std::endl;
  m_vVertices.clear();
  // The reader reports its own failure on standard error.
  if (!ReadMeshTextVertices<double>(fileName, m_vVertices))
  {
    return Failure;
  }
  if (m_vVertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
  {
    std::cerr << "Error: the mesh \"" << fileName << "\" has more vertices than Dotwell can index." << std::endl;
    m_vVertices.clear();
    return Failure;
  }
  m_NbVertices = static_cast<int>(m_vVertices.size());
  return Success;
}

Computation::Status
Computation::ReadAttributeFile(const std::string & fileName)
{
  std::cout << "Reading attribute file..." << std::endl;
  m_vAttributes.clear();
  int         numberOfComponents = 0;
  std::string reason;
  if (!ReadAttributeTextFile<int>(fileName, m_vAttributes, numberOfComponents, &reason))
  {
    std::cerr << "Error: cannot read attribute file \"" << fileName << "\": " << reason << std::endl;
    return Failure;
  }
  if (numberOfComponents != 1)
  {
    std::cerr << "Error: the attribute file \"" << fileName << "\" holds " << numberOfComponents
              << " values per vertex; Dotwell needs one integer label per vertex." << std::endl;
    m_vAttributes.clear();
    return Failure;
  }
  if (m_vAttributes.size() != static_cast<std::size_t>(m_NbVertices))
  {
    std::cerr << "Error! Attribute file doesn't correspond to input mesh: different number of vertices!" << std::endl;
    m_vAttributes.clear();
    return Inconsistent;
  }
  return Success;
}

void
Computation::ComputeAttributeValues()
{
  m_vAttributeValues.clear();
  std::unordered_set<int> seen;
  for (const int label : m_vAttributes)
  {
    if (seen.insert(label).second)
    {
      m_vAttributeValues.push_back(label);
    }
  }
}

Computation::Status
Computation::ComputeParticles()
{
  std::cout << "Computing particles..." << std::endl;
  m_vParticleIndices.clear();

  // Position of every label in m_vAttributeValues.
  std::unordered_map<int, std::size_t> slotOf;
  for (std::size_t slot = 0; slot < m_vAttributeValues.size(); ++slot)
  {
    slotOf.emplace(m_vAttributeValues[slot], slot);
  }
  m_vParticleIndices = FindVerticesNearestToMeans<double>(m_vVertices, m_vAttributes, slotOf);
  if (std::find(m_vParticleIndices.begin(), m_vParticleIndices.end(), -1) != m_vParticleIndices.end())
  {
    // Coordinates near the range of double overflow a sum or a squared
    // distance; in extended precision no finite double can.
    m_vParticleIndices = FindVerticesNearestToMeans<long double>(m_vVertices, m_vAttributes, slotOf);
  }

  // Only a coordinate that is not a finite number, which the mesh reader
  // refuses, could leave a label without a vertex; its particle would have
  // no place in the output.
  for (std::size_t slot = 0; slot < m_vParticleIndices.size(); ++slot)
  {
    if (m_vParticleIndices[slot] < 0)
    {
      std::cerr << "Error: no vertex of label " << m_vAttributeValues[slot]
                << " lies at a finite distance from the label's mean position." << std::endl;
      return Failure;
    }
  }
  return Success;
}

Computation::Status
Computation::WriteAttributeFile(const std::string & fileName) const
{
  std::cout << "Writing attribute file..." << std::endl;
  std::vector<int> values(m_vVertices.size(), 0);
  for (std::size_t i = 0; i < m_vParticleIndices.size(); ++i)
  {
    values[static_cast<std::size_t>(m_vParticleIndices[i])] = m_vAttributeValues[i];
  }
  if (!WriteAttributeTextFile<int>(
        fileName, values.data(), values.size(), 1, AttributeValueSeparator::BlankBetweenComponents))
  {
    return ReportNotWritten(fileName, false);
  }
  return Success;
}

void
Computation::SortAttributes()
{
  m_vSortedVertices.clear();
  for (std::size_t v = 0; v < m_vAttributes.size(); ++v)
  {
    if (m_vAttributes[v] != 0)
    {
      m_vSortedVertices.push_back(static_cast<int>(v));
    }
  }
  // Stable: vertices of one label keep their index order.
  std::stable_sort(m_vSortedVertices.begin(),
                   m_vSortedVertices.end(),
                   [this](int a, int b)
                   { return m_vAttributes[static_cast<std::size_t>(a)] < m_vAttributes[static_cast<std::size_t>(b)]; });
}

Computation::Status
Computation::WritePointsFile(const std::string & fileName) const
{
  std::cout << "Writing points file..." << std::endl;
  const bool written = suite::WriteOutputFile(fileName, [this](std::ostream & out) {
    for (const int v : m_vSortedVertices)
    {
      const CovariantVectorType & p = m_vVertices[static_cast<std::size_t>(v)];
      out << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
  });
  if (!written)
  {
    return ReportNotWritten(fileName, true);
  }
  return Success;
}
