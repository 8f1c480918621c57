// The main window's sketch export: the action that shows the scale dialog and the run handler that
// asks for the file name, writes the DXF sketch of the selected crossing through the core and opens
// the file with the program the desktop has for it. Everything the export needs of the main window
// is passed in, so that it runs without the main window.
#pragma once

#include <functional>
#include <string>

#include "core/crossing.h"
#include "core/crossing_services.h"

namespace crossing {

class TFormMashtab;

// The save dialog of the export (filter and title are not translated; no default extension).
inline constexpr const char* kSketchFilter = "CAD file(*.dxf)|*.dxf";
inline constexpr const char* kSketchDialogTitle = "Вывод в CAD - Kelvara";

// What the export takes of the main window.
struct SketchExportContext {
    core::TProject& project;            // CurrentProject
    core::ICrossingServices& services;  // CrossingIndex, CurrentWire and the catalogue; the scales are the dialog's
    std::string projectPath;            // ProjectPath, "" for a project without a file
    std::function<void(const std::string&)> showWait;  // ShowWait(text); may be empty
    std::function<void()> closeWait;                   // closes the wait window; may be empty
};

// ActCADClick: with at least one crossing in the project, shows the scale dialog modally (its run
// handler, set by the main window with SetOnRun, does the export); otherwise nothing happens.
void ActCadExecute(TFormMashtab& dialog, const core::TProject& project);

// The name the save dialog offers: the project file's name without folder and extension, then
// "(" crossing number from 1 ")" and ".dxf": "line(3).dxf", or "(3).dxf" for a project without a file.
std::string ProposedSketchName(const std::string& projectPath, int crossingIndex);
// The file written for the name chosen in the save dialog: its last extension replaced by ".dxf", or
// ".dxf" appended when it has none ("a.b.dxf" stays, "plan" gives "plan.dxf").
std::string SketchFileName(const std::string& chosen);

// ExportSketchDxf, the main window's run handler of the scale dialog: closes the dialog, runs the save
// dialog (cancelled: nothing more), asks before replacing an existing file, shows the wait window,
// writes the sketch of the crossing at services.CrossingIndex() at the dialog's scales, closes the wait
// window (also on failure) and opens the file; where no program opens it, a message names the file
// written (Sketch_not_opened). Returns the file written, "" when nothing was written.
// A file that cannot be written raises (for the message loop to show) and is not opened; an existing
// file of that name is left as it was.
std::string ExportSketchDxf(TFormMashtab& dialog, const SketchExportContext& context);

}  // namespace crossing
