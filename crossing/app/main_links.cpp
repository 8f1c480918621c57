// The main window's links to the windows of other folders (links.h). A window that is not part of this
// build yet raises a plain error, which the message loop shows; the action then does nothing.
#include "crossing/app/links.h"

#include "crossing/app/main_form.h"
#include "platform/base/exceptions.h"

namespace crossing::links {

namespace {
[[noreturn]] void Missing(const char* what) {
    throw plat::Exception(std::string(what) + " is not part of this build.");
}
}  // namespace

bool EditCrossing(TFormMain&, core::TIntersect&) { Missing("The crossing editor"); }
bool EditTower(TFormMain&, core::TTower&, core::TCrossingMode) { Missing("The structure editor"); }
void CalculationReport(TFormMain&) { Missing("The calculation report"); }
void RegisterReport(TFormMain&) { Missing("The register report"); }
void ImportClimate(TFormMain&) { Missing("The climate import"); }
void ShowScaleDialog(TFormMain&) { Missing("The sketch export"); }
int SketchScale(const TFormMain&, bool horizontal) { return horizontal ? 2000 : 200; }

}  // namespace crossing::links
