// The processing of Tiskel: a tissue label map and three mask images on its
// grid become a label map with white matter 1, grey matter 2 and CSF 3.
//
// main fills the object through the setters, then calls ReadInputImages and
// Compute. Both return false after a failure has been reported on standard
// error; main then ends with status 1. The steps print their headings, and
// the image operations their messages, only in debug mode.
#ifndef Computation_h
#define Computation_h

#include "MaskOperations.h"

#include "itkBinaryBallStructuringElement.h"

#include <cstdint>
#include <string>

class Computation
{
public:
  using ImagePixelType = MaskOperations::ImagePixelType;
  using ImageType = MaskOperations::ImageType;
  using ImagePointer = ImageType::Pointer;
  using StructuringElementType = itk::BinaryBallStructuringElement<ImagePixelType, 3>;

  Computation();
  ~Computation();
  Computation(const Computation &) = delete;
  Computation &
  operator=(const Computation &) = delete;

  void
  SetInputLabel(const std::string & name)
  {
    m_InputLabelName = name;
  }
  void
  SetOutputLabel(const std::string & name)
  {
    m_OutputLabelName = name;
  }
  void
  SetAbsoluteWMMaskImage(const std::string & name)
  {
    m_AbsoluteWMMaskImageName = name;
  }
  void
  SetRemoveGMMaskImage(const std::string & name)
  {
    m_RemoveGMMaskImageName = name;
  }
  void
  SetExclusionMaskImage(const std::string & name)
  {
    m_ExclusionMaskImageName = name;
  }
  void
  SetWMLabel(std::uint32_t label)
  {
    m_WMLabel = label;
  }
  void
  SetGMLabel(std::uint32_t label)
  {
    m_GMLabel = label;
  }
  void
  SetCSFLabel(std::uint32_t label)
  {
    m_CSFLabel = label;
  }
  void
  SetOutputWM(const std::string & name)
  {
    m_OutputWMName = name;
  }
  void
  SetOutputGM(const std::string & name)
  {
    m_OutputGMName = name;
  }
  void
  SetOutputCSF(const std::string & name)
  {
    m_OutputCSFName = name;
  }
  void
  SetDilationOn(bool on)
  {
    m_DilationOn = on;
  }
  void
  SetDebugOn(bool on)
  {
    m_DebugOn = on;
  }

  // Reads the input label map and the three masks, in that order, and checks
  // that each mask lies on the label map's voxel grid and that every output's
  // format holds the label map's place. Every mask is needed: a mask option
  // left out is reported by name after the label map is read.
  [[nodiscard]] bool
  ReadInputImages();

  // Runs the pipeline and writes the final label map, then the optional maps.
  [[nodiscard]] bool
  Compute();

private:
  friend class TiskelComputationProbe;

  // The pipeline steps, in the order Compute runs them.
  [[nodiscard]] bool
  ExtractTissueLabels();
  [[nodiscard]] bool
  CreateWMMap();
  [[nodiscard]] bool
  CreateGMMap();
  [[nodiscard]] bool
  ComputeNewAddGM();
  [[nodiscard]] bool
  CreateFinalLabelMap();
  [[nodiscard]] bool
  WriteOutputImages();

  // Reports on standard error, naming the options, and returns false when a
  // mask option was left out.
  [[nodiscard]] bool
  CheckMaskOptionsGiven() const;

  // Reports on standard error and returns false when mask does not lie on
  // the input label map's grid (suite::CompareGrids); otherwise the mask
  // takes the label map's origin, spacing and direction, as the image
  // library's filters pair images only on grids that agree to the last bits.
  [[nodiscard]] bool
  CheckOnInputGrid(ImageType * mask, const std::string & option, const std::string & fileName) const;

  // Whether the format of every output holds the label map's place (a NIfTI
  // file holds no sheared orientation).
  [[nodiscard]] bool
  CheckOutputFormats() const;

  // A new image on the input label map's grid, its voxels not cleared.
  [[nodiscard]] bool
  AllocateOnInputGrid(ImagePointer & image) const;

  // The image operations. "output" arguments taken by reference are replaced
  // by a new image, except for Combine and InsideFilling, which write into
  // the image the output already holds (it may be the first input).
  [[nodiscard]] bool
  ReadImage(const std::string & fileName, ImagePointer & output);
  [[nodiscard]] bool
  WriteImage(const std::string & fileName, ImagePointer image);
  [[nodiscard]] bool
  ExtractLabel(ImagePointer image, std::uint32_t label, ImagePointer & output);
  [[nodiscard]] bool
  Combine(ImagePointer first, ImagePointer second, ImagePointer & output);
  [[nodiscard]] bool
  Subtract(ImagePointer first, ImagePointer second, ImagePointer & output);
  [[nodiscard]] bool
  Mask(ImagePointer image, ImagePointer mask, ImagePointer & output);
  void
  Multiply(ImagePointer image, ImagePixelType factor);
  [[nodiscard]] bool
  ThreshMask(ImagePointer image, ImagePointer & output);
  [[nodiscard]] bool
  Dilation(ImagePointer image, ImagePointer & output);
  [[nodiscard]] bool
  InsideFilling(ImagePointer image, ImagePointer & output);

  std::string   m_InputLabelName;
  std::string   m_OutputLabelName;
  std::string   m_AbsoluteWMMaskImageName;
  std::string   m_RemoveGMMaskImageName;
  std::string   m_ExclusionMaskImageName;
  std::uint32_t m_WMLabel = 1;
  std::uint32_t m_GMLabel = 2;
  std::uint32_t m_CSFLabel = 3;
  std::string   m_OutputWMName;
  std::string   m_OutputGMName;
  std::string   m_OutputCSFName;
  bool          m_DilationOn = true;
  bool          m_DebugOn = false;

  ImagePointer m_inputLabelImage;
  ImagePointer m_outputLabelImage;
  ImagePointer m_AbsoluteWMMaskImage;
  ImagePointer m_RemoveGMMaskImage;
  ImagePointer m_ExclusionMaskImage;
  ImagePointer m_WMLabelImage;
  ImagePointer m_GMLabelImage;
  ImagePointer m_CSFLabelImage;
  ImagePointer m_newAddGMImage;
};

#endif
