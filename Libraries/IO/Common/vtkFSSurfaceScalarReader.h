// Reads a FreeSurfer per-vertex scalar file (curvature, sulcal depth, area,
// thickness) into a caller's vtkFloatArray. Both formats: the new one (first
// three bytes FFFFFF, then int32 vertex count, face count and values per
// vertex, which must be 1, and one float32 per vertex) and the old one (int3
// vertex count, int3 face count, one int2 per vertex in hundredths).
//
// A plain object, not run in a pipeline: make a vtkFloatArray, SetOutput it,
// set the FileName, call ReadFSScalars(), take the array back with
// GetOutput(). The reader holds a reference to the array until it is
// destroyed or given another one. The values replace the array's contents;
// its component count stays as the caller made it. A file that cannot be read
// leaves the array as it was, reports through the error macro and sets the
// error code (vtkErrorCode).
#ifndef vtkFSSurfaceScalarReader_h
#define vtkFSSurfaceScalarReader_h

#include <vtkDataReader.h>
#include <vtkSmartPointer.h>

#include <cstddef>

class vtkFloatArray;

class vtkFSSurfaceScalarReader : public vtkDataReader
{
public:
  static vtkFSSurfaceScalarReader *
  New();
  vtkTypeMacro(vtkFSSurfaceScalarReader, vtkDataReader);
  void
  PrintSelf(ostream & os, vtkIndent indent) override;

  /** The array the values are read into. */
  void
  SetOutput(vtkFloatArray * scalars);
  vtkFloatArray *
  GetOutput();

  /** Reads FileName into the output array. No result: an array that stays
   * empty tells the caller that nothing was read (or GetErrorCode()). */
  void
  ReadFSScalars();

  vtkFSSurfaceScalarReader(const vtkFSSurfaceScalarReader &) = delete;
  void
  operator=(const vtkFSSurfaceScalarReader &) = delete;

protected:
  vtkFSSurfaceScalarReader();
  ~vtkFSSurfaceScalarReader() override;

private:
  void
  ReportUnexpectedEnd(std::size_t valuesRead);

  vtkSmartPointer<vtkFloatArray> scalars;
};

#endif
