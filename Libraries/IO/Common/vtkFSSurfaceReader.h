// Reads a FreeSurfer binary surface file into a vtkPolyData: a triangle file
// (magic number FFFFFE), an old quad file (FFFFFF, int2 coordinates in
// hundredths) or a new quad file (FFFFFD). Vertices become float points in
// file order, faces polygons of 3 or 4 point ids in file order (quads stay
// quads).
//
// A pipeline source with no input: set the FileName, Update, take GetOutput().
// The output belongs to the reader; callers that keep the mesh copy it. A
// file that cannot be read leaves the output empty, reports through the error
// macro and sets the error code (vtkErrorCode); the request itself succeeds.
//
// Derived from vtkPolyDataAlgorithm, not vtkDataReader: VTK 9's vtkDataReader
// is a vtkSimpleReader that reads legacy VTK files through its own
// ReadMeshSimple and never calls a subclass's RequestData; a source without
// input port runs RequestData as every other pipeline source does.
#ifndef vtkFSSurfaceReader_h
#define vtkFSSurfaceReader_h

#include <vtkPolyDataAlgorithm.h>

#include <cstdio>
#include <string>

class vtkFSSurfaceReader : public vtkPolyDataAlgorithm
{
public:
  static vtkFSSurfaceReader *
  New();
  vtkTypeMacro(vtkFSSurfaceReader, vtkPolyDataAlgorithm);
  void
  PrintSelf(ostream & os, vtkIndent indent) override;

  /** The surface file to read. */
  vtkSetStringMacro(FileName);
  vtkGetStringMacro(FileName);

  vtkFSSurfaceReader(const vtkFSSurfaceReader &) = delete;
  void
  operator=(const vtkFSSurfaceReader &) = delete;

protected:
  vtkFSSurfaceReader();
  ~vtkFSSurfaceReader() override;

  int
  RequestData(vtkInformation *, vtkInformationVector **, vtkInformationVector *) override;

private:
  // Fills output from the open file; false with the reason (and the error
  // code set) when the file is damaged.
  bool
  ReadSurface(std::FILE * file, vtkPolyData * output, std::string & reason);

  char * FileName = nullptr;
};

#endif
