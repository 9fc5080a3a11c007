// Scan conversion of a closed surface, with the surface crossings kept.
//
// The filter casts one ray parallel to x through the centre of every (y, z)
// row of voxels of its output grid (OutputOrigin, OutputSpacing and
// OutputWholeExtent, or those of InformationInput) and records every crossing
// of a ray with the surface together with the id of the cell crossed. From one
// scan it makes:
//  - its output stencil: the voxels inside the surface;
//  - GetBinaryVolume(): 32-bit integers, 128 inside the surface and 0 outside;
//  - GetAttributeVolume(): for a per-vertex attribute (SetAttributes), doubles
//    that are 0 except at the voxels just outside the surface along each ray,
//    which hold the attribute interpolated at the crossing: the last voxel
//    before an entering crossing and the first voxel after a leaving one.
//
// Rays run through the voxel centres shifted by (1, 2, 3) x 1e-6 of a voxel
// (RayOffset), so that no ray passes exactly through a vertex or an edge of a
// surface whose vertices lie on the grid (marching-cubes surfaces): whether a
// voxel centre closer than that to the surface is inside may change, nothing
// else. Unequal components keep the rays off the diagonals of grid-aligned
// quads as well. Inside and outside follow the parity of the crossings along
// each whole ray line, counted from outside the surface, so the orientation of
// the cells plays no part and a ray that enters the grid inside the surface is
// handled. Polygons of more than three points are scanned as fans of
// triangles, triangle strips as their triangles; vertices and lines are
// passed over.
//
// Messages: the grid of every scan and of every attribute volume ("Spacing: ",
// "Origin: ", "Extent: ") on standard output; invalid input (a cell naming a
// point the mesh lacks, an attribute array that does not fit the mesh, a
// volume that cannot be allocated) through the error macro, the volume getters
// then returning null.
#ifndef vtkAttributedPolyDataToImage_h
#define vtkAttributedPolyDataToImage_h

#include <vtkFloatArray.h>
#include <vtkPolyDataToImageStencil.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkIdTypeArray;
class vtkImageData;
class vtkPoints;
class vtkPolyData;

class vtkAttributedPolyDataToImage : public vtkPolyDataToImageStencil
{
public:
  static vtkAttributedPolyDataToImage *
  New();
  vtkTypeMacro(vtkAttributedPolyDataToImage, vtkPolyDataToImageStencil);
  void
  PrintSelf(ostream & os, vtkIndent indent) override;

  // The sub-voxel offset of the rays, in voxels.
  static constexpr double RayOffset[3] = { 1e-6, 1.41421356e-6, 1.73205081e-6 };

  // The per-vertex attribute of the next attribute volume: one component, at
  // least one value per mesh point. The filter holds a reference.
  vtkSetSmartPointerMacro(Attributes, vtkFloatArray);
  vtkGetSmartPointerMacro(Attributes, vtkFloatArray);

  // Null unless a scan of a surface with points has run. The volume belongs to
  // the filter; a caller that keeps it takes a reference.
  vtkImageData *
  GetBinaryVolume();

  // Null unless a scan has run and Attributes are set. Every call makes a new
  // volume from the current Attributes; the filter keeps a reference to the
  // latest one only.
  vtkImageData *
  GetAttributeVolume();
  // Makes a new attribute volume (or none, on invalid Attributes).
  void
  ComputeAttributeVolume();

  // The crossing record of the last scan, in scan order: by z row, then y row,
  // then along the ray from low x to high x; the crossing points lie on the
  // (offset) rays, the ids name cells of the scanned mesh.
  vtkPoints *
  GetIntersectionPoints();
  vtkIdTypeArray *
  GetCellIds();

  // Whether the last scan ran on a surface with points.
  bool
  GetComputed() const
  {
    return this->Computed;
  }

protected:
  vtkAttributedPolyDataToImage();
  ~vtkAttributedPolyDataToImage() override;

  int
  RequestData(vtkInformation *, vtkInformationVector **, vtkInformationVector *) override;

  // Where a recorded crossing writes in an attribute volume: its ray's row and
  // whether the ray enters the surface there.
  struct CrossingPlace
  {
    int  Row[2]; // y and z index of the ray
    bool Entering;
  };

  vtkSmartPointer<vtkImageData>   BinaryVolume;
  vtkSmartPointer<vtkImageData>   AttributeVolume;
  vtkSmartPointer<vtkFloatArray>  Attributes;
  vtkSmartPointer<vtkIdTypeArray> CellIds;
  vtkSmartPointer<vtkPoints>      IntersectionPoints;
  std::vector<CrossingPlace>      CrossingPlaces;
  vtkSmartPointer<vtkPolyData>    ScannedMesh;
  bool                            Computed;

  // The grid of the last scan.
  int    ScanExtent[6];
  double ScanSpacing[3];
  double ScanOrigin[3];

private:
  vtkAttributedPolyDataToImage(const vtkAttributedPolyDataToImage &) = delete;
  void
  operator=(const vtkAttributedPolyDataToImage &) = delete;

  vtkSmartPointer<vtkImageData>
  NewVolume(int scalarType);
  void
  PrintGrid() const;
};

#endif
