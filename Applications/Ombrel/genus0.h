// Genus-zero topology correction of one label in a 16-bit label volume.
//
// The set of voxels carrying `value` (or its background, see `cut_loops`) is
// grown voxel by voxel from the inside out, refusing every voxel that would
// close a loop; the refused voxels change sides, so the corrected object has
// no handles. The result is a corrected label map and the object's surface as
// a triangle mesh in planar layout.
//
// Usage: genus0init, fill in at least input, dims and value, genus0, read the
// outputs, genus0destruct. One run at a time per process, from one thread.
#ifndef genus0_h
#define genus0_h

typedef struct _genus0parameters
{
  unsigned short * input;                 // caller's volume, dims[0]*dims[1]*dims[2] samples, x fastest
  int              return_adjusted_label_map;
  int              return_surface;
  int              dims[3];
  unsigned short   value;                 // label of the object to correct
  unsigned short   alt_value;             // label written to every adjusted voxel
  unsigned short   contour_value;         // 0xFFFF stands for alt_value
  unsigned short   alt_contour_value;     // 0xFFFF stands for alt_value
  int              cut_loops;             // 1: cut handles; 0: fill the holes through them
  int              pad[3];                // margin around the object's box, at least 2
  int              connectivity;          // 6 or 18; the background takes the other one
  int              any_genus;             // skip the correction: crop, component, surface only
  int              biggest_component;     // keep only the surface component with most vertices
  int              connected_component;   // keep only the largest connected piece of the object
  float *          ijk2ras;               // 16 floats, 4x4 row by row; null: identity
  float            extraijkscale[3];
  int              verbose;
  unsigned short * output;                // caller's buffer, or allocated by the core
  int              vert_count;
  float *          vertices;              // all x, then all y, then all z
  int              tri_count;
  int *            triangles;             // all first corners, then second, then third
  int              calloced_output;       // 1 when the core allocated output
} genus0parameters;

// Sets every field of the record to its default.
void
genus0init(genus0parameters * g0);

// Runs the correction; 0 on success, 1 on failure (after a report on standard output).
int
genus0(genus0parameters * g0);

// Releases the surface arrays and a core-allocated output; leaves the counts.
void
genus0destruct(genus0parameters * g0);

#endif
