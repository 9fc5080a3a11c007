// The image library's NIfTI-1 / Analyze 7.5 reader, with the voxel values
// and the place of the file as the format defines them.
//
// The library's reader stays in charge of the header's geometry (its choice
// between qform and sform, Analyze's orientation codes) and of every voxel
// type that is not one number per voxel. For one number per voxel this
// reader takes the voxels from the file itself: values that are not finite
// numbers stay what they are (the library's reader makes them 0), and a
// scaling is applied only when the format defines one (the library's reader
// also applies a slope of 0 or NaN, as 1). A file of fewer than three
// dimensions (a single slice) is read as a 3-D image whose missing axes keep
// the place the header gives them: the library's reader puts a slice at 0
// with a voxel size of 1, whatever the header says.
#ifndef NiftiFileImageIO_h
#define NiftiFileImageIO_h

#include "ImageDataCompleteness.h"
#include "NiftiHeader.h"

#include "itkNiftiImageIO.h"

#include <string>

namespace suite
{
class NiftiFileImageIO : public itk::NiftiImageIO
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(NiftiFileImageIO);

  using Self = NiftiFileImageIO;
  using Superclass = itk::NiftiImageIO;
  using Pointer = itk::SmartPointer<Self>;

  itkNewMacro(Self);
  itkTypeMacro(NiftiFileImageIO, NiftiImageIO);

  void
  ReadImageInformation() override;

  void
  Read(void * buffer) override;

  // The header of the file, valid once its information is read.
  const NiftiHeader &
  GetHeader() const
  {
    return m_Header;
  }

protected:
  NiftiFileImageIO() = default;
  ~NiftiFileImageIO() override = default;

  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  // Completes the axes a file of fewer than three dimensions lacks.
  void
  AddMissingAxes();

  NiftiHeader     m_Header;
  NiftiScaling    m_Scaling;
  NiftiDataLayout m_Layout;
  std::string     m_DataFile;
  bool            m_ReadsVoxels = false; // this reader takes the voxels, not the library's
};
} // namespace suite

#endif
