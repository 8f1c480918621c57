// Taking the route's climate and the reliability coefficients from a climate file of the sibling
// line-mechanics program (extension "bnh") into the current project. The file is only read; the
// project changes only when the whole part that is read has been read.
#pragma once

#include <string>

#include "core/climate.h"
#include "core/crossing.h"

namespace crossing {

// The open dialog of the import: filter, default extension and title (the title is not translated).
inline constexpr const char* kBrannokFilter = "*.bnh|*.bnh";
inline constexpr const char* kBrannokDefaultExt = "bnh";
inline constexpr const char* kBrannokDialogTitle = "Импорт данных из Brannok";

// Reads the climate and the coefficients (with the reduced heights and the terrain type in files of
// the newer layout) of the sibling program's file. A file that cannot be opened raises
// plat::EInOutError, a line that does not convert (or a missing line) plat::EConvertError naming the
// line; klimat and koef are then as they were.
void ReadBrannokClimate(const std::string& fileName, core::TKlimat& klimat, core::TKlimatKoef& koef);

// The main window's action ActImportFromBrannok: runs the open dialog and imports the chosen file into
// the project's climate and coefficients (its name and crossings are not touched). Returns false when
// the dialog was cancelled, true after an import; the main window then refreshes its pages
// (RefreshView) and its actions (UpdateListActions), and does not copy the project into its saved
// copy, so the import counts as a change. A failure raises as ReadBrannokClimate does, for the
// message loop to show, and leaves the project as it was.
bool ActImportFromBrannokExecute(core::TProject& project);

}  // namespace crossing
