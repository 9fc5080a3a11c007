// The rules a MetaIO mesh's records follow in both ways the suite reads such
// a file: through ITK's MetaIO reader (MetaIOMeshCheck, for Rindavo, Quoddin
// and Zelvan) and by hand (MeshTextParser, for Bolvane, Lurrel and Dotwell),
// so that one file reads as one mesh in every program.
//
// Identifiers: ITK's reader places each point and cell under its identifier,
// so a repeated identifier silently replaces an earlier record, and cell
// corners name points by identifier. A mesh whose point identifiers are 0 to
// N-1 in any order reads the same both ways: point k is the point whose
// identifier is k. Anything else is refused.
//
// Coordinates: ITK's reader stores them as float and multiplies them by the
// ElementSpacing; a coordinate that is not a finite number so is refused.
//
// Header-only and free of ITK, so that the fuzzing build takes it as it is.
#ifndef MetaIOMeshRules_h
#define MetaIOMeshRules_h

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** True when `ids` (the point identifiers in file order) holds each of 0 to
 * ids.size()-1 exactly once. Otherwise false, with the first record that
 * breaks the rule named in `reason`. */
inline bool
CheckMetaIOPointIds(const std::vector<std::int64_t> & ids, std::string & reason)
{
  const std::size_t n = ids.size();
  const auto        refuse = [&ids, n, &reason](std::size_t k, const std::string & clash)
  {
    reason = "point " + std::to_string(k) + " of " + std::to_string(n) + " has the identifier " +
             std::to_string(ids[k]) + clash + "; point identifiers must be 0 to " +
             std::to_string(static_cast<std::int64_t>(n) - 1) + ", each once, in any order";
    return false;
  };
  std::vector<std::size_t> recordOf(n, n);
  for (std::size_t k = 0; k < n; ++k)
  {
    const std::int64_t id = ids[k];
    if (id < 0 || static_cast<std::uint64_t>(id) >= n)
    {
      return refuse(k, "");
    }
    std::size_t & first = recordOf[static_cast<std::size_t>(id)];
    if (first != n)
    {
      return refuse(k, ", as point " + std::to_string(first) + " has");
    }
    first = k;
  }
  return true;
}

/** Whether a coordinate, as the float ITK's reader stores it (`single`, the
 * token read with strtof), is a finite number, also once multiplied by the
 * ElementSpacing along its axis. */
inline bool
IsFiniteMetaIOCoordinate(float single, double spacing)
{
  return std::isfinite(single) && std::isfinite(static_cast<float>(static_cast<double>(single) * spacing));
}

/** The reason given for point `point` (in file order) of `count` whose
 * coordinate `token` is not a finite number as float. */
inline std::string
NonFiniteMetaIOCoordinate(std::size_t point, std::size_t count, std::string_view token)
{
  return "point " + std::to_string(point) + " of " + std::to_string(count) + ": the coordinate \"" +
         std::string(token.substr(0, 40)) + "\" is not a finite number as float (also times the ElementSpacing)";
}

/** A surface is read from polygon cells: triangles, quadrilaterals and
 * pentagons. Whether a cell type is one; otherwise the reason given for a
 * file that declares a block of it. */
inline bool
IsMetaIOSurfaceCellType(std::string_view type)
{
  return type == "TRI" || type == "QAD" || type == "PLY";
}

inline std::string
NonSurfaceMetaIOCellType(std::string_view type)
{
  return "only surface polygons are supported: triangles, quadrilaterals and pentagons (CellType TRI, QAD or PLY; "
         "this file has CellType = " +
         std::string(type.substr(0, 40)) + ")";
}

/** A cell record as the rule sees it: its identifier, its type's name and
 * its index in its block. */
struct MetaIOCellRecord
{
  std::int64_t id;
  const char * type;
  std::int64_t index;
};

/** True when no two cells, of whatever type, share an identifier. `cells`
 * lists them in file order. Otherwise false, with the first cell in file
 * order that repeats an earlier identifier named in `reason`. */
inline bool
CheckMetaIOCellIds(const std::vector<MetaIOCellRecord> & cells, std::string & reason)
{
  std::vector<std::pair<std::int64_t, std::size_t>> sorted;
  sorted.reserve(cells.size());
  for (std::size_t k = 0; k < cells.size(); ++k)
  {
    sorted.emplace_back(cells[k].id, k);
  }
  std::sort(sorted.begin(), sorted.end());
  // Among records of one identifier the sort keeps file order, so each
  // adjacent pair of equals is an earlier record and a repeat of it.
  std::size_t repeat = cells.size();
  std::size_t first = cells.size();
  for (std::size_t s = 1; s < sorted.size(); ++s)
  {
    if (sorted[s].first == sorted[s - 1].first && sorted[s].second < repeat)
    {
      repeat = sorted[s].second;
      first = sorted[s - 1].second;
    }
  }
  if (repeat == cells.size())
  {
    return true;
  }
  const auto name = [](const MetaIOCellRecord & cell)
  { return std::string(cell.type) + " cell " + std::to_string(cell.index); };
  reason = name(cells[repeat]) + " has the identifier " + std::to_string(cells[repeat].id) + ", as " +
           name(cells[first]) + " has; cell identifiers must differ";
  return false;
}

#endif
