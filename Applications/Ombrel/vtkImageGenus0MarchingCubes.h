// Genus-zero surface of a label map.
//
// The voxels above zero form the object. The filter makes that object genus
// zero with the genus-zero core (region growing under topology constraints)
// and delivers the corrected object's surface as its polydata output, in the
// input's voxel coordinates scaled by its spacing (the origin is not applied).
// The corrected label map is available from GetCorrectedImageData (input
// extent and spacing, origin 0, double scalars), together with the number of
// distinct values in it minus one (GetNumberOfConnectedComponents).
//
// Defaults: BiggestComponent on, ConnectedComponent, CutLoops, ComputeSurface
// and Verbose off, 18-connectivity.
//
// When the correction cannot run (genus-zero failure, a volume too large for
// the core's 32-bit voxel indices) the outputs are left empty and
// GetErrorCode() returns vtkErrorCode::UserError; it is NoError after every
// successful run. The core keeps module-wide state: one filter of this class
// may execute at a time per process.
#ifndef vtkImageGenus0MarchingCubes_h
#define vtkImageGenus0MarchingCubes_h

#include <vtkImageData.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkImageGenus0MarchingCubes : public vtkPolyDataAlgorithm
{
public:
  static vtkImageGenus0MarchingCubes *
  New();
  vtkTypeMacro(vtkImageGenus0MarchingCubes, vtkPolyDataAlgorithm);
  void
  PrintSelf(ostream & os, vtkIndent indent) override;

  vtkSetMacro(BiggestComponent, int);
  vtkGetMacro(BiggestComponent, int);
  vtkBooleanMacro(BiggestComponent, int);

  vtkSetMacro(ConnectedComponent, int);
  vtkGetMacro(ConnectedComponent, int);
  vtkBooleanMacro(ConnectedComponent, int);

  vtkSetMacro(CutLoops, int);
  vtkGetMacro(CutLoops, int);
  vtkBooleanMacro(CutLoops, int);

  vtkSetMacro(ComputeSurface, int);
  vtkGetMacro(ComputeSurface, int);
  vtkBooleanMacro(ComputeSurface, int);

  vtkSetMacro(Verbose, int);
  vtkGetMacro(Verbose, int);
  vtkBooleanMacro(Verbose, int);

  // The connectivity does not mark the filter modified.
  void
  Use6Connectivity()
  {
    this->iConnectivity = 6;
  }
  void
  Use18Connectivity()
  {
    this->iConnectivity = 18;
  }

  int
  GetNumberOfConnectedComponents()
  {
    return this->iConnectedComponents;
  }

  // Owned by the filter and replaced by every run.
  vtkImageData *
  GetCorrectedImageData()
  {
    return this->pCorrectedImageData;
  }

protected:
  vtkImageGenus0MarchingCubes();
  ~vtkImageGenus0MarchingCubes() override;

  int
  FillInputPortInformation(int port, vtkInformation * info) override;
  int
  RequestData(vtkInformation *        request,
              vtkInformationVector ** inputVector,
              vtkInformationVector *  outputVector) override;

  int BiggestComponent;
  int ConnectedComponent;
  int CutLoops;
  int Verbose;
  int ComputeSurface;
  int altValue;
  int iConnectivity;
  int iConnectedComponents;

  vtkSmartPointer<vtkImageData> pCorrectedImageData;

private:
  vtkImageGenus0MarchingCubes(const vtkImageGenus0MarchingCubes &) = delete;
  void
  operator=(const vtkImageGenus0MarchingCubes &) = delete;
};

#endif
