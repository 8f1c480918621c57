// The DXF sketch of a crossing: the wire curve of each structure's governing
// state, the two supports with their ground and attachment levels, each
// structure with its elevation, distance and breakdown mark, and a legend.
#pragma once

#include <string>

#include "core/crossing.h"
#include "core/crossing_services.h"

namespace core {

// Draws the crossing selected in the main window at the scales of the scale
// dialog, recalculating its structures. A file that cannot be begun raises
// plat::EInOutError and leaves an existing file as it was. Any error after the
// file has begun (a calculation fault or result code, a zero scale) ends the
// drawing: the file is completed with the entities written so far and put in
// place, and nothing is reported.
void WriteSketchDxf(TProject& project, ICrossingServices& services, const std::string& fileName);

}  // namespace core
