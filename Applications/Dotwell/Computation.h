// The processing steps of Dotwell on one surface mesh and one integer label
// per mesh vertex. main calls them in a fixed order: ReadMesh, then either
// ReadAttributeFile, ComputeAttributeValues, ComputeParticles and
// WriteAttributeFile (one particle vertex per label), or ReadAttributeFile,
// SortAttributes and WritePointsFile (the labelled vertices as particles).
// Each step prints its progress line first; a step that fails has reported
// the failure on standard error and returns a status other than Success.
#ifndef Computation_h
#define Computation_h

#include "itkCovariantVector.h"

#include <string>
#include <vector>

class Computation
{
public:
  using CovariantVectorType = itk::CovariantVector<double, 3>;

  /** Outcomes of a step, with the exit status main returns for them. */
  enum Status
  {
    Success = 0,
    Failure = 1,
    /** The attribute file does not belong to the mesh. */
    Inconsistent = 255
  };

  Computation() = default;
  Computation(const Computation &) = delete;
  Computation &
  operator=(const Computation &) = delete;

  /** Failure, reported as the write would report it, when the attribute file
   * (`pointsFile` false) or the points file named fileName cannot be created.
   * Asked before any work. */
  [[nodiscard]] static Status
  CheckOutputFile(const std::string & fileName, bool pointsFile);

  /** Reads the vertices of a ".meta" or ".vtk" mesh text file. */
  [[nodiscard]] Status
  ReadMesh(const std::string & fileName);

  /** Reads one integer label per vertex; Inconsistent when the file's count
   * differs from the mesh's vertex count. */
  [[nodiscard]] Status
  ReadAttributeFile(const std::string & fileName);

  /** The distinct labels in the order of their first appearance over the
   * vertices, 0 included. */
  void
  ComputeAttributeValues();

  /** For every label, the vertex nearest to the mean position of the label's
   * vertices (the first of equally near ones). */
  [[nodiscard]] Status
  ComputeParticles();

  /** The label at every particle vertex and 0 elsewhere, as an attribute text
   * file of one integer per vertex. */
  [[nodiscard]] Status
  WriteAttributeFile(const std::string & fileName) const;

  /** The vertices of non-zero label, ordered by ascending label and, within a
   * label, by vertex index. */
  void
  SortAttributes();

  /** The positions of the sorted vertices, one "x y z" line each. */
  [[nodiscard]] Status
  WritePointsFile(const std::string & fileName) const;

  int
  GetNumberOfVertices() const
  {
    return m_NbVertices;
  }
  const std::vector<int> &
  GetAttributeValues() const
  {
    return m_vAttributeValues;
  }
  const std::vector<int> &
  GetParticleIndices() const
  {
    return m_vParticleIndices;
  }

private:
  int                              m_NbVertices = 0;
  std::vector<CovariantVectorType> m_vVertices;
  std::vector<int>                 m_vParticleIndices;
  std::vector<int>                 m_vAttributes;
  std::vector<int>                 m_vAttributeValues;
  std::vector<int>                 m_vSortedVertices;
};

#endif
