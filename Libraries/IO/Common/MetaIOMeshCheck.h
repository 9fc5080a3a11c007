// A look over a MetaIO mesh file before ITK's MetaIO reader gets it. That
// reader makes the cells an NCells line states, one by one, whatever the file
// holds: a file of a few hundred bytes stating a billion cells took 11 GB and
// minutes before it was stopped. The check refuses such counts; it reads
// nothing else.
#ifndef MetaIOMeshCheck_h
#define MetaIOMeshCheck_h

#include <string>
#include <string_view>

/** Whether every record count that a MetaIO mesh file states (NPoints,
 * NCells, NCellLinks, NPointData, NCellData) fits in its bytes, each record
 * taking at least one. False with the reason otherwise. */
bool
CheckMetaIOMeshText(std::string_view text, std::string & reason);

#endif
