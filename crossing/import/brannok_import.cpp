// Climate import from the sibling program's file: the layout of the part that is read, and the
// action of the main window around it.
#include "crossing/import/brannok_import.h"

#include "core/line_readers.h"
#include "core/localization.h"
#include "platform/base/exceptions.h"
#include "platform/base/text_file.h"
#include "platform/ui/dialogs_std/std_dialogs.h"

namespace crossing {

namespace {

// The first line of files of the newer layout, which add a second header line and the reduced
// heights and terrain type after the coefficients.
constexpr const char* kNewerLayoutLine = "version 3.4";

void Skip(plat::TextFileReader& file, int lines) {
    for (int i = 0; i < lines; ++i) core::ReadLine(file);
}

void ReadInto(plat::TextFileReader& file, core::TKlimat& klimat, core::TKlimatKoef& koef) {
    const bool newer = core::ReadLine(file) == kNewerLayoutLine;
    if (newer) Skip(file, 1);
    klimat.TempIceWind = core::ReadFloat(file);
    klimat.TempIce = core::ReadFloat(file);
    Skip(file, 1);
    klimat.TempMin = core::ReadFloat(file);
    klimat.TempMax = core::ReadFloat(file);
    klimat.TempAverage = core::ReadFloat(file);
    klimat.WindIce = core::ReadFloat(file);
    klimat.WindMax = core::ReadFloat(file);
    klimat.IceThickness = core::ReadFloat(file);
    Skip(file, 6);
    koef.ReadFromText(file, newer ? 1 : 0);
}

}  // namespace

void ReadBrannokClimate(const std::string& fileName, core::TKlimat& klimat, core::TKlimatKoef& koef) {
    // Read into copies: a file that fails half-way must not leave the project half changed (the
    // climate pages would still show the old values while the project held some new ones).
    core::TKlimat newKlimat = klimat;
    core::TKlimatKoef newKoef = koef;
    try {
        // Reading stops after the last line of the layout, so the file may be of any size.
        plat::TextFileReader file(fileName, 0, {0, plat::TextFileBounds{}.maxLineBytes});
        ReadInto(file, newKlimat, newKoef);
    } catch (const plat::EConvertError& e) {
        // The reader names the line; the message box should also name the file.
        throw plat::EConvertError(fileName + ": " + e.what());
    } catch (const plat::EInOutError& e) {
        throw plat::EInOutError(e.Code(), core::FileErrorText(e.what(), "Cannot open;Не удаётся открыть файл", fileName));
    }
    klimat = newKlimat;
    koef = newKoef;
}

bool ActImportFromBrannokExecute(core::TProject& project) {
    ui::TOpenDialog dialog(nullptr);
    dialog.SetFilter(kBrannokFilter);
    dialog.SetDefaultExt(kBrannokDefaultExt);
    dialog.SetTitle(kBrannokDialogTitle);
    if (!dialog.Execute()) return false;
    ReadBrannokClimate(dialog.GetFileName(), project.Klimat, project.KlimatKoef);
    return true;
}

}  // namespace crossing
