// A look over a mesh file before the library reader that MeshIO uses gets it,
// for what those readers do not survive.
//
// Legacy VTK polydata: VTK 9.1's vtkPolyDataReader allocates whatever a POINTS
// or cell line states before it reads a value (a damaged count costs
// gigabytes and minutes), reads a POINTS block that ends early as success
// (the missing coordinates as zeros, and the same for cells of the VTK 5.1
// layout), and crashes on a null stream when a
// VERTICES, LINES, POLYGONS or TRIANGLE_STRIPS block of the classic layout
// (the one the suite writes) ends early or holds something that is not an
// integer.
//
// MetaIO mesh: ITK's MetaIO reader allocates the cells that an NCells line
// states, one by one, whatever the file holds (a few bytes stating a billion
// cells took 11 GB and minutes before it was stopped).
//
// The checks refuse such files; they read nothing else.
#ifndef MeshFileCheck_h
#define MeshFileCheck_h

#include <string>
#include <string_view>

/** Whether the text of a legacy VTK file is safe to hand to VTK's reader:
 * every count it states fits in its bytes (each value takes at least one), and
 * the POINTS block and every cell block, classic or of the VTK 5.1 layout
 * (OFFSETS and CONNECTIVITY, when the first line states version 5.1 or
 * later), hold all their values, classic cells fill their block exactly and
 * 5.1 offsets run from 0 to the connectivity size: numbers, integers in cell
 * blocks, in a text file; in a binary one 4 bytes a classic cell value and the
 * size of the stated type (float, double, vtktypeint32, vtktypeint64)
 * otherwise. False with the reason otherwise. */
bool
CheckLegacyVTKText(std::string_view text, std::string & reason);

/** Whether every record count that a MetaIO mesh file states (NPoints,
 * NCells, NCellLinks, NPointData, NCellData) fits in its bytes, each record
 * taking at least one. False with the reason otherwise. */
bool
CheckMetaIOMeshText(std::string_view text, std::string & reason);

#endif
