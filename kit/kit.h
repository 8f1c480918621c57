// The visual component kit: the panels, toolbars, labels, buttons, edits, grids, combo boxes, tab and page
// controls and flat controls the windows of both programs are built from, on the class library of platform/ui.
#pragma once

namespace kit {

// Registers every class of the kit for the form files (idempotent), after the class library's own.
void RegisterKitClasses();

}  // namespace kit
