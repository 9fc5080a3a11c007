// The structure check of a MetaIO mesh file (".meta"), free of the image
// library so that it can be fuzzed on its own; MetaIOMeshInput reads the file
// through ITK's MetaIO reader after it.
//
// ITK 5.2's MetaMesh reader loops forever on a point or cell list that is
// short or holds a word or a number beyond float, makes whatever number of
// cells an NCells line states, reads a short cell line on into the next one,
// and takes an unknown cell type for vertices. So the check accepts only the
// layout that ITK's MetaIO mesh writer and the suite's mesh text writer write,
// and refuses anything else with a reason.
#ifndef MetaIOMeshCheck_h
#define MetaIOMeshCheck_h

#include <cstdint>
#include <string>
#include <string_view>

/** Cell types of a MetaIO mesh, in the reader's order, with the number of
 * point ids a cell of each type holds. */
constexpr int          MetaIOMeshCellTypes = 9;
constexpr const char * MetaIOMeshCellTypeNames[MetaIOMeshCellTypes] = { "VRT", "LNE", "TRI", "QAD", "PLY",
                                                                        "TET", "HEX", "QED", "QTR" };
constexpr int          MetaIOMeshCellSizes[MetaIOMeshCellTypes] = { 1, 2, 3, 4, 5, 4, 8, 3, 6 };

/** What a file that passed the check holds, to compare with what the reader
 * made of it. */
struct MetaIOMeshCounts
{
  std::int64_t points = 0;
  std::int64_t cells[MetaIOMeshCellTypes] = {};
  std::int64_t cellLinks = 0;
  std::int64_t pointData = 0;
  std::int64_t cellData = 0;
};

/** Checks the whole text of a MetaIO mesh file:
 * - header lines "Key = Value": "ObjectType = Mesh" first, "NDims = 3"
 *   second, then, once each and in any order, ID, ParentID, Name, Comment,
 *   BinaryData (False), BinaryDataByteOrderMSB, CompressedData (False),
 *   TransformMatrix, Offset, CenterOfRotation, ElementSpacing (finite
 *   numbers), AnatomicalOrientation, Color, PointType, PointDataType,
 *   CellDataType, NCellTypes and PointDim, the last five required;
 * - "NPoints = n", "Points =", then n lines "id x y z" (the ids 0 to n-1,
 *   each once, in any order: MetaIOMeshRules.h; coordinates finite as float,
 *   also times ElementSpacing);
 * - NCellTypes blocks "CellType = <TRI|QAD|PLY>" (the surface polygons;
 *   the reader's other types, VRT, LNE, TET, HEX, QED and QTR, are refused),
 *   "NCells = m", "Cells =", m lines "id" and the type's number of point ids,
 *   each type once, no two cells of the file with one id;
 * - optionally "NCellLinks = n", "CellLinks =" and n lines "id count ids...",
 *   then "NPointData = n", "PointDataSize = s", "PointData =" and s bytes, then
 *   the same for CellData, s being n records of an id and a value of the
 *   declared data type;
 * - header values of at most 200 characters (Name and Comment 100);
 * - Unix or Windows (CRLF) line ends, nothing after the last block but empty
 *   lines.
 * Returns false with the reason in `reason` otherwise. On success, *counts
 * (when given) receives the number of records of each kind. */
bool
CheckMetaIOMeshText(std::string_view text, std::string & reason, MetaIOMeshCounts * counts = nullptr);

#endif
