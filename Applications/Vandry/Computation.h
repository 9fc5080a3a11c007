// The processing steps of Vandry, run by main in a fixed order on one working
// image: read, largest component, smoothing, connectivity enforcement, inside
// filling, write. Each step prints its progress line first. A step that fails
// has reported the failure on standard error and returns false.
#ifndef Computation_h
#define Computation_h

#include "MaskOperations.h"

#include <string>

class Computation
{
public:
  using ImagePixelType = MaskOperations::ImagePixelType;
  using ImageType = MaskOperations::ImageType;

  Computation(const std::string & inputImageName, const std::string & outputImageName);
  ~Computation();
  Computation(const Computation &) = delete;
  Computation &
  operator=(const Computation &) = delete;

  void
  SetInputImage(const std::string & name)
  {
    m_InputImageName = name;
  }
  void
  SetOutputImage(const std::string & name)
  {
    m_OutputImageName = name;
  }
  const std::string &
  GetInputImage() const
  {
    return m_InputImageName;
  }
  const std::string &
  GetOutputImage() const
  {
    return m_OutputImageName;
  }

  [[nodiscard]] bool
  ReadImage();
  // Whether the output's format holds the input's place (a NIfTI file holds
  // no sheared orientation).
  [[nodiscard]] bool
  CheckOutputFormat() const;
  [[nodiscard]] bool
  LargestComponent();
  [[nodiscard]] bool
  Smoothing();
  [[nodiscard]] bool
  ConnectivityEnforcement();
  [[nodiscard]] bool
  InsideFilling();
  [[nodiscard]] bool
  WriteImage();

private:
  std::string        m_InputImageName;
  std::string        m_OutputImageName;
  ImageType::Pointer m_inputImage;
  // The input's dictionary: what its file says of its place travels to the
  // output, which the steps make anew.
  itk::MetaDataDictionary m_InputDictionary;
};

#endif
