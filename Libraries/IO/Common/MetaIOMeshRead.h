// Reading a MetaIO mesh file (".meta") through ITK's MetaIO reader, safely.
// ITK 5.2's MetaMesh reader loops forever on a short point or cell list,
// makes whatever number of cells a count states and reads a short cell line
// on into the next one, so the whole file is checked first
// (MetaIOMeshCheck.h), and the read fails unless the reader finds exactly
// the points, cells, cell links and data records the check counted. Every
// program that reads a MetaIO mesh reads it here (MetaIOMeshInput.h for an
// ITK mesh). This part needs MetaIO alone, so that it can be fuzzed.
#ifndef MetaIOMeshRead_h
#define MetaIOMeshRead_h

#include "MetaIOMeshCheck.h"

#include "metaMesh.h"

#include <string>

/** Reads `fileName` into `mesh` after CheckMetaIOMeshText. False, with the
 * reason in `reason`, when the file cannot be opened, fails the check, or the
 * reader fails or reads other counts than the check found. On success,
 * *counts (when given) receives the file's record counts. Prints nothing. */
bool
ReadMetaIOMeshFile(const std::string & fileName,
                   MetaMesh &          mesh,
                   std::string &       reason,
                   MetaIOMeshCounts *  counts = nullptr);

#endif
