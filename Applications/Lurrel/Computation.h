// The processing steps of Lurrel, run by main in a fixed order: read the
// white-matter image, the mesh and the bad-vertex list; mark the voxels under
// the bad vertices (optionally dilated); decide them anew by 26-neighbour
// voting until a pass changes nothing; enforce face connectivity; compare with
// the input and write. Each step prints its progress line first. A step that
// fails has reported the failure on standard error and returns false.
#ifndef Computation_h
#define Computation_h

#include "MaskOperations.h"

#include "itkCovariantVector.h"

#include <cstddef>
#include <string>
#include <vector>

class Computation
{
public:
  using ImagePixelType = MaskOperations::ImagePixelType;
  using ImageType = MaskOperations::ImageType;
  using CovariantVectorType = itk::CovariantVector<double, 3>;

  Computation();
  ~Computation();
  Computation(const Computation &) = delete;
  Computation &
  operator=(const Computation &) = delete;

  void
  SetNeighborhood(bool neighborhood)
  {
    m_Neighborhood = neighborhood;
  }
  bool
  GetNeighborhood() const
  {
    return m_Neighborhood;
  }
  void
  SetNbVertices(int count)
  {
    m_NbVertices = count;
  }
  int
  GetNbVertices() const
  {
    return m_NbVertices;
  }
  void
  SetNbBadVertices(int count)
  {
    m_NbBadVertices = count;
  }
  int
  GetNbBadVertices() const
  {
    return m_NbBadVertices;
  }

  // Reads the image as unsigned 16-bit voxels. False after "Exception object
  // caught!" and the library's text on standard error.
  [[nodiscard]] bool
  ReadImage(const std::string & _FileName);
  // Reads the vertices of a ".meta" or ".vtk" mesh text file. False after a
  // message on standard error when the file cannot serve.
  [[nodiscard]] bool
  ReadMesh(const std::string & _FileName);
  // Reads the bad-vertex list; the mesh must have been read, since every
  // listed index must name one of its vertices. False after a message on
  // standard error when the file cannot serve or an index is not a vertex.
  [[nodiscard]] bool
  ReadTextFile(const std::string & _FileName);

  // Marks, optionally dilates, allocates and votes until a pass changes
  // nothing. False after a reported library exception.
  [[nodiscard]] bool
  FixImage();
  void
  ConnectivityEnforcement();
  // Whether the output differs from the input somewhere.
  bool
  CheckOutput() const;

  [[nodiscard]] bool
  WriteCorrectionImage(const std::string & _FileName);
  [[nodiscard]] bool
  WriteOutputImage(const std::string & _FileName);

  // The number of voting passes after which FixImage stops although the last
  // pass still changed a voxel. On a 0/1 image every in-place pass that
  // changes something lowers a bounded energy, so the limit is never reached;
  // only voxel values other than 0 and 1 (whose sums wrap around) can make
  // the voting cycle.
  static std::size_t
  VotingPassLimit(std::size_t markedVoxels);

private:
  void
  FindBadPixels();
  [[nodiscard]] bool
  Dilation();
  void
  OutputImageAllocation();
  void
  ProcessedImageCreation();
  bool
  MajorityVoting();
  [[nodiscard]] bool
  WriteImage(const std::string & _FileName, const ImageType * _Image);

  // A new, allocated image on the input's grid: its regions, origin, spacing
  // and direction.
  ImageType::Pointer
  NewImageOnInputGrid() const;
  // The voxel under a vertex; false when it lies outside the image.
  bool
  VoxelUnderVertex(const CovariantVectorType & vertex, ImageType::IndexType & index) const;

  bool               m_Neighborhood = false;
  ImageType::Pointer m_inputImage;
  ImageType::Pointer m_processedImage;
  ImageType::Pointer m_correctionImage;
  ImageType::Pointer m_outputImage;
  int                m_NbVertices = 0;
  int                m_NbBadVertices = 0;

  std::vector<CovariantVectorType> m_vVertices;
  std::vector<int>                 m_vIndexBadVertices;
  // The voxels whose correction value is exactly 1, in region order: the only
  // ones a voting pass can change.
  std::vector<std::size_t> m_vMarkedVoxels;
};

#endif
