/*
 * Reads the file's text, checks it with CheckMetaIOMeshText, then lets the MetaMesh reader open
 * the file itself and compares each record count the reader produced with the check's counts. It
 * fails with a reason at the first step that fails or the first count that differs. The check must
 * run before mesh.Read, and the comparisons after it.
 */
#include "MetaIOMeshRead.h"

#include "TextScanner.h"

namespace
{
// Builds the failure message for one count; for example, 3 points read where the check counted 4
// gives "the MetaIO reader read 3 points where the file holds 4".
std::string
Disagreement(const char * what, std::size_t read, std::int64_t counted)
{
  return std::string("the MetaIO reader read ") + std::to_string(read) + " " + what + " where the file holds " +
         std::to_string(counted);
}
} // namespace

bool
ReadMetaIOMeshFile(const std::string & fileName, MetaMesh & mesh, std::string & reason, MetaIOMeshCounts * counts)
{
  std::string text;
  if (!textscan::ReadWholeFile(fileName, text))
  {
    reason = "cannot open the file";
    return false;
  }
  MetaIOMeshCounts found;
  if (!CheckMetaIOMeshText(text, reason, &found))
  {
    return false;
  }
  // The reader opens the file again: what it reads must be what was checked.
  if (!mesh.Read(fileName.c_str()))
  {
    reason = "the MetaIO reader cannot read it";
    return false;
  }
  if (mesh.NDims() != 3)
  {
    reason = "the MetaIO reader read " + std::to_string(mesh.NDims()) + " dimensions, not 3";
    return false;
  }
  if (mesh.GetPoints().size() != static_cast<std::size_t>(found.points))
  {
    reason = Disagreement("points", mesh.GetPoints().size(), found.points);
    return false;
  }
  // Compares all nine cell types the reader knows, so a cell of any type the check did not count
  // fails the read.
  for (int type = 0; type < MetaIOMeshCellTypes; ++type)
  {
    const std::size_t read = mesh.GetCells(static_cast<MET_CellGeometry>(type)).size();
    if (read != static_cast<std::size_t>(found.cells[type]))
    {
      reason = Disagreement((std::string(MetaIOMeshCellTypeNames[type]) + " cells").c_str(), read, found.cells[type]);
      return false;
    }
  }
  if (mesh.GetCellLinks().size() != static_cast<std::size_t>(found.cellLinks))
  {
    reason = Disagreement("cell links", mesh.GetCellLinks().size(), found.cellLinks);
    return false;
  }
  if (mesh.GetPointData().size() != static_cast<std::size_t>(found.pointData))
  {
    reason = Disagreement("point data records", mesh.GetPointData().size(), found.pointData);
    return false;
  }
  if (mesh.GetCellData().size() != static_cast<std::size_t>(found.cellData))
  {
    reason = Disagreement("cell data records", mesh.GetCellData().size(), found.cellData);
    return false;
  }
  // *counts is written only once every comparison has passed; on failure it is left as it was.
  if (counts)
  {
    *counts = found;
  }
  // Cleared so that a successful read always returns an empty reason.
  reason.clear();
  return true;
}
