// The windows and reports of other folders that the main window starts: the crossing and structure
// editors, the two reports, the climate import, the scale dialog of the sketch export. Each link takes
// what it needs of the main window as parameters.
#pragma once

#include "core/crossing.h"

namespace crossing {

class TFormMain;

namespace links {

// The crossing editor shown modally for crossing; true when OK stored what was entered into it.
bool EditCrossing(TFormMain& main, core::TIntersect& crossing);
// The structure editor shown modally for tower of a crossing in mode; true when OK stored it.
bool EditTower(TFormMain& main, core::TTower& tower, core::TCrossingMode mode);
// The calculation report and the register report of the main window's project.
void CalculationReport(TFormMain& main);
void RegisterReport(TFormMain& main);
// The climate import from the sibling program's file into the main window's project; true when a file
// was imported.
bool ImportClimate(TFormMain& main);
// The scale dialog of the sketch export (shown when the project has crossings), the export it runs,
// and the scales it holds.
void ShowScaleDialog(TFormMain& main);
void ExportSketch(TFormMain& main);
int SketchScale(const TFormMain& main, bool horizontal);

}  // namespace links
}  // namespace crossing
