// The processing steps of Lurrel, run by main in a fixed order: read the
// white-matter image, the mesh and the bad-vertex list; mark the voxels under
// the bad vertices (optionally dilated); decide them anew by 26-neighbour
// voting until a pass changes nothing; enforce face connectivity; compare with
// the input and write. Each step prints its progress line first. A step that
// fails has reported the failure on standard error and returns false.
//
// The repair works in the buffer the image was read into. Only the marked
// voxels, the outer shell and the voxels that connectivity enforcement
// bridges can change, so the original values of those are kept and the
// comparison with the input looks at them alone; the first voting pass
// decides every marked voxel before it writes any, as if it read a copy.
#ifndef Computation_h
#define Computation_h

#include "MaskOperations.h"

#include "itkCovariantVector.h"

#include <cstddef>
#include <string>
#include <vector>

namespace suite
{
class OutputFile;
}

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
  // Whether the format of an output image holds the input's place (a NIfTI
  // file holds no sheared orientation); reported as its write would report
  // it. An empty name passes.
  [[nodiscard]] bool
  CheckOutputFormat(const std::string & _FileName) const;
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

  // Each writes its image into the output given, which the caller puts in
  // place once both are written. False after "Exception object caught!" and
  // the library's text on standard error; the output is then discarded.
  [[nodiscard]] bool
  WriteCorrectionImage(suite::OutputFile & _File);
  [[nodiscard]] bool
  WriteOutputImage(suite::OutputFile & _File);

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
  // Makes m_correctionImage from m_vMarkedVoxels when it is not there yet.
  void
  MakeCorrectionImage();
  [[nodiscard]] bool
  Dilation();
  void
  OutputImageAllocation();
  void
  ProcessedImageCreation();
  bool
  MajorityVoting();
  // Keeps the original value of every listed voxel not kept yet (offsets in
  // region order).
  void
  KeepOriginalValues(const std::vector<std::size_t> & voxels);
  [[nodiscard]] bool
  WriteImage(suite::OutputFile & _File, ImageType * _Image);

  // A new, allocated image on the input's grid: its regions, origin, spacing
  // and direction.
  ImageType::Pointer
  NewImageOnInputGrid() const;
  // The voxel under a vertex; false when it lies outside the image.
  bool
  VoxelUnderVertex(const CovariantVectorType & vertex, ImageType::IndexType & index) const;

  bool m_Neighborhood = false;
  // The image as read; from the output's allocation on, the same image as
  // m_outputImage, which the repair writes.
  ImageType::Pointer m_inputImage;
  // The image the voting reads: the output image itself (see MajorityVoting
  // for the first pass).
  ImageType::Pointer m_processedImage;
  // Null until the correction image is dilated or written: m_vMarkedVoxels
  // holds it until then.
  ImageType::Pointer m_correctionImage;
  ImageType::Pointer m_outputImage;
  std::size_t        m_NbPasses = 0;
  int                m_NbVertices = 0;
  int                m_NbBadVertices = 0;

  std::vector<CovariantVectorType> m_vVertices;
  std::vector<int>                 m_vIndexBadVertices;
  // The voxels whose correction value is exactly 1, as buffer offsets in
  // region order: the only ones a voting pass can change.
  std::vector<std::size_t> m_vMarkedVoxels;
  // The input's values at every voxel the repair may have written, by buffer
  // offset in region order; a voxel missing here is unchanged, except that a
  // bridge filling a voxel not kept here (an untouched 0) sets
  // m_UnkeptVoxelWritten.
  std::vector<std::size_t>    m_vKeptVoxels;
  std::vector<ImagePixelType> m_vKeptValues;
  bool                        m_UnkeptVoxelWritten = false;
};

#endif
