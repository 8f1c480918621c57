// The two spreadsheet reports of the crossing program: the calculation report
// (one sheet per crossing with its input data, the structure table and the
// summary table) and the register of crossings (one sheet listing every
// structure with its sag and clearances). Both fill a template workbook from
// the program's Forms/ folder, calculate every structure on the way, save the
// workbook under the name chosen in the save dialog and open it through the
// shell. What they need of the main window comes in as parameters, so they run
// without it.
#pragma once

#include <string>
#include <vector>

#include "core/crossing.h"
#include "core/crossing_services.h"

namespace crossing {

// The wait window as the reports use it: shown with a text before the long
// work, closed on every ending.
class IReportWait {
public:
    virtual ~IReportWait() = default;
    virtual void ShowWait(const std::string& text) = 0;
    virtual void CloseWait() = 0;
};

// Language and unit system a report is written in: the caption language, the
// template variant and the factors of forces and stresses follow them.
struct ReportSettings {
    int language = 0;     // 0 English, 1 Russian
    int unitSystem = 0;   // 0 daN and daN/mm2, otherwise kN and N/mm2
    // The language and unit system in force in this process (core::LanguageIndex,
    // core::UnitSystem: the one the display factors come from).
    static ReportSettings Current();
    bool English() const { return language == 0; }
    double ForceFactor() const { return unitSystem != 0 ? 0.01 : 1.0; }
    double StressFactor() const { return unitSystem != 0 ? 10.0 : 1.0; }
};

// What a report takes of the main window.
struct ReportContext {
    core::TProject& project;
    // The catalogue and the main window's wire slot.
    core::ICrossingServices& services;
    // Folder of the program: the templates are under Forms/.
    std::string exeFolder;
    ReportSettings settings = ReportSettings::Current();
    // The wait window; none when null.
    IReportWait* wait = nullptr;
};

// Template file names below the program folder.
std::string CalculationTemplateName(const ReportSettings& settings);  // "Forms/FormCross_en.xls", ...
std::string RegisterTemplateName(const ReportSettings& settings);     // "Forms/FormCrossRoll_en.xls", ...

// A sheet name other spreadsheet programs accept, made from `wanted`: the
// characters : \ / ? * [ ] and control characters become "_", an apostrophe
// at either end too, it is cut to 31 characters, and when a name of `taken`
// equals it without regard to case, a suffix " (2)", " (3)", ... makes it
// unique.
std::u16string AcceptableSheetName(const std::u16string& wanted, const std::vector<std::u16string>& taken);

// Registers the caption keys of the reports (Check_files). The main window
// calls it with its own captions.
void RegisterReportCaptions();

// The main window's actions call these after their checks (crossings present,
// climate pages stored, every wire in the catalogue, coefficients confirmed).
// Each runs the report's save dialog ("Excel file(*.xls)|*.xls"); with no
// crossings or a cancelled dialog nothing happens. Returns true when a
// workbook was saved and handed to the shell. Errors the reports do not show
// themselves (a failed save, the workbook library's errors) are raised to the
// caller's message loop; nothing is left at the output path then. A file
// that cannot be made at the output path is refused so before anything is
// calculated, asked or shown.
bool ReportCalculation(const ReportContext& context);
bool ReportRegister(const ReportContext& context);

// The same after the save dialog, into outputPath.
bool WriteCalculationReport(const ReportContext& context, const std::string& outputPath);
bool WriteRegisterReport(const ReportContext& context, const std::string& outputPath);

}  // namespace crossing
