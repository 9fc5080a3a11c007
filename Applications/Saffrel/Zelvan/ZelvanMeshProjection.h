// Moving a warped mesh onto a subject's surface, and the check for the
// degenerate triangles of a mesh.
#ifndef ZelvanMeshProjection_h
#define ZelvanMeshProjection_h

#include <string>

class vtkPolyData;

/** Moves every point of m1 onto the surface m2: to the nearest point of m2,
 * or to a strictly nearer projection onto a triangle of m2 that uses that
 * point. Each such improvement prints "<i> vertex found closer projection onto
 * a polygon (<new squared distance> < <old squared distance>)" on standard
 * output. A surface stored as triangle strips (judged by its first cell) is
 * cut into triangles first; cells that are not triangles, and triangles
 * without a normal (collinear corners), are passed over. m2 is not changed.
 * A surface without points leaves m1 as it is, with a warning on standard
 * error. */
void
ProjectMeshWithLocator(vtkPolyData * m1, vtkPolyData * m2);

/** Prints "Checking mesh quality", then the area of every cell whose first
 * three points span less than 0.0001, one a line, on standard output. Cells
 * of fewer than three points are passed over. */
void
CheckMeshQuality(vtkPolyData * mesh);

/** Prints "<label>: <x> <y> <z>" on standard output. */
void
Print3(const std::string & label, const float point[3]);

#endif
