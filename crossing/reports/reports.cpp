// The calculation report and the register of crossings.
//
// Both open a template workbook, calculate every structure of every crossing
// on the way (the user may stop a crossing after a structure's message), and
// save the workbook through the library's writer, which replaces the target
// only with a complete file. Result cells of a structure that was not
// calculated in this run stay empty, so that a report never shows results of
// an earlier run as if they were fresh.
#include "crossing/reports/reports.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/crossing_calc.h"
#include "core/localization.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "workbook/common/errors.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"

namespace crossing {

namespace {

// The caption of the report's error boxes, in the report's language.
std::string ErrorCaption(const ReportSettings& settings) { return settings.English() ? "Error" : "Ошибка"; }

// The text of a caption key in the report's language; a value without the
// part of that language gives its first part.
std::string Text(const std::string& key, const ReportSettings& settings) {
    const std::string value = core::CaptionDictionary.Value(key);
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string::npos) return value;
    if (settings.English()) return value.substr(0, semicolon);
    std::string russian = value.substr(semicolon + 1);
    return russian.empty() ? value.substr(0, semicolon) : russian;
}

// Shows the wait window for the life of the object.
class WaitGuard {
public:
    WaitGuard(IReportWait* wait, const std::string& text) : wait_(wait) {
        if (wait_) wait_->ShowWait(text);
    }
    ~WaitGuard() { Close(); }
    // Closes the window before the time the object ends (a box that follows must not stand behind it).
    void Close() {
        if (wait_) wait_->CloseWait();
        wait_ = nullptr;
    }
    WaitGuard(const WaitGuard&) = delete;
    WaitGuard& operator=(const WaitGuard&) = delete;

private:
    IReportWait* wait_;
};

// How much of a structure's results this run calculated.
enum class Calculated {
    None,      // not calculated (skipped, or its calculation stopped on an input fault)
    Normal,    // sag and clearances, but not the breakdown state (the wire went slack)
    Complete,  // every result
};

Calculated Classify(core::TCalcResult code) {
    switch (code) {
        case core::TCalcResult::crOk: return Calculated::Complete;
        case core::TCalcResult::crReducedStressZero: return Calculated::Normal;
        default: return Calculated::None;
    }
}

// Opens the template; on failure shows the message and gives false.
bool OpenTemplate(xls::TXLSFile& file, const std::string& path, const ReportSettings& settings) {
    bool opened = true;
    // Only a file that cannot be read (missing, damaged, of another format or
    // encrypted with another password) is the user's to mend; anything else
    // is a fault of the program and passes on.
    try {
        file.OpenFile(path);
    } catch (const xls::ECFileError&) {
        opened = false;
    } catch (const xls::EXLSError&) {
        opened = false;
    } catch (const xls::EXLSReadError&) {
        opened = false;
    }
    if (opened && file.Workbook().Sheets().Count() > 0) return true;
    ui::ShowMessage(Text("Check_files", settings) + " " + path + ".");
    return false;
}

// The catalogue record of the crossing's wire, left in the main window's wire
// slot; none (after the error box) when the catalogue has no such wire.
std::optional<core::TWireRecord> LookUpWire(const ReportContext& context, const core::TIntersect& crossing) {
    const core::TWireRecord wire = context.services.WiresCatalogue().FindWire(crossing.WireMark);
    context.services.CurrentWire() = wire;
    if (wire.Name.empty()) {
        plat::ShowMessage(Text("Input_wire", context.settings), ErrorCaption(context.settings), plat::MsgIcon::Error, plat::MsgButtons::Ok);
        return std::nullopt;
    }
    return wire;
}

// The workbook library's message says only that no file could be made; the user also needs to know
// which file and why (the system's reason travels in the error's Reason, as "... \"path\": reason").
plat::EInOutError CannotCreate(const xls::ECFileError& e, const std::string& outputPath) {
    std::string reason = e.Reason();
    if (std::size_t at = reason.rfind("\": "); at != std::string::npos) reason = reason.substr(at + 3);
    const std::string message = std::string(e.what()) + " \"" + outputPath + "\"" + (reason.empty() ? "" : ": " + reason);
    return plat::EInOutError(e.Code() == xls::cfeCreateFile ? 5 : 101,
                             core::FileErrorText(message, "Can not create a file;Не удаётся создать файл", outputPath));
}

// A report whose file cannot be made there is refused before anything is calculated or asked: the save
// the report ends with is opened (in the target's folder, as the workbook's save opens it) and dropped.
void CheckOutputFile(const std::string& outputPath) {
    try {
        plat::AtomicFileWriter probe(outputPath);
    } catch (const plat::EInOutError& e) {
        throw CannotCreate(xls::ECFileError(xls::cfeCreateFile, e.what()), outputPath);
    }
}

// How both reports start: a project without crossings gives none; a target that cannot be written is
// refused before anything is shown or calculated; the wait window stays up while the object lives; the
// report's template is opened (its message shown where it cannot be).
class ReportOpening {
public:
    ReportOpening(const ReportContext& context, const std::string& outputPath, const std::string& templateName) {
        if (context.project.Crossings.Count() == 0) return;
        CheckOutputFile(outputPath);
        wait_.emplace(context.wait, Text("Port_to_Excel", context.settings));
        auto file = std::make_unique<xls::TXLSFile>();
        if (OpenTemplate(*file, plat::JoinPath(context.exeFolder, templateName), context.settings)) file_ = std::move(file);
    }
    // The opened template; null when the report ends here.
    xls::TXLSFile* File() const { return file_.get(); }
    // The wait window's guard, while there is a template.
    WaitGuard& Wait() { return *wait_; }

private:
    std::optional<WaitGuard> wait_;
    std::unique_ptr<xls::TXLSFile> file_;
};

// Saves the finished workbook and hands it to the shell, the wait window standing until the opener has
// answered. Where no program opens it, the user is told where the report was written (otherwise nothing
// seems to have come of the command), with the wait window gone.
void SaveAndOpen(xls::TXLSFile& file, const std::string& outputPath, const ReportSettings& settings,
                 WaitGuard& wait) {
    try {
        file.SaveAs(outputPath);
    } catch (const xls::ECFileError& e) {
        throw CannotCreate(e, outputPath);
    }
    const bool opened = plat::Shell().Open(outputPath);
    wait.Close();
    if (!opened) ui::ShowMessage(core::FormatText(Text("Report_not_opened", settings), {outputPath}));
}

// Writing cells of one sheet. Each call looks the cell up afresh: the
// library frees a pending cell at the next lookup.
class SheetWriter {
public:
    explicit SheetWriter(xls::TSheet& sheet) : sheet_(sheet) {}

    void Number(int row, int col, double value) { sheet_.Cells().SetValue(row, col, xls::TCellValue(value)); }
    void Integer(int row, int col, int value) { sheet_.Cells().SetValue(row, col, xls::TCellValue(value)); }
    void Text(int row, int col, const std::string& value) {
        sheet_.Cells().SetValue(row, col, xls::TCellValue(plat::Utf8ToUtf16(value)));
    }
    // A copied template cell stays as compact as it was.
    void ThinBox(int row, int col) { sheet_.Cells().SetBorder(row, col, xls::bsAll, 1, 1); }

private:
    xls::TSheet& sheet_;
};

// ---- Sheet names ---------------------------------------------------------

// Letters compared without regard to case, as spreadsheet programs compare
// sheet names (Latin and Cyrillic).
char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= u'а' && c <= u'я') return static_cast<char16_t>(c - 32);
    if (c >= u'ѐ' && c <= u'џ') return static_cast<char16_t>(c - 80);
    return c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

constexpr std::size_t kMaxSheetName = 31;

// Keeps at most `length` UTF-16 units without splitting a surrogate pair.
std::u16string Cut(const std::u16string& text, std::size_t length) {
    if (text.size() <= length) return text;
    std::size_t n = length;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

}  // namespace

std::u16string AcceptableSheetName(const std::u16string& wanted, const std::vector<std::u16string>& taken) {
    std::u16string name;
    for (char16_t c : wanted) {
        switch (c) {
            case u':': case u'\\': case u'/': case u'?': case u'*': case u'[': case u']':
                name += u'_';
                break;
            default:
                name += (c < 0x20 ? u'_' : c);
        }
    }
    // Spreadsheet programs refuse an apostrophe at either end.
    if (!name.empty() && name.front() == u'\'') name.front() = u'_';
    name = Cut(name, kMaxSheetName);
    if (!name.empty() && name.back() == u'\'') name.back() = u'_';
    if (name.find_first_not_of(u' ') == std::u16string::npos) name = u"Sheet";
    auto used = [&](const std::u16string& candidate) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::u16string& t) { return SameName(t, candidate); });
    };
    if (!used(name)) return name;
    for (int n = 2;; ++n) {
        const std::u16string suffix = plat::Utf8ToUtf16(" (" + std::to_string(n) + ")");
        const std::u16string candidate = Cut(name, kMaxSheetName - suffix.size()) + suffix;
        if (!used(candidate)) return candidate;
    }
}

ReportSettings ReportSettings::Current() { return ReportSettings{core::LanguageIndex, core::UnitSystem}; }

std::string CalculationTemplateName(const ReportSettings& settings) {
    return std::string("Forms/FormCross") + (settings.unitSystem != 0 ? "N" : "") +
           (settings.English() ? "_en.xls" : "_ru.xls");
}

std::string RegisterTemplateName(const ReportSettings& settings) {
    return std::string("Forms/FormCrossRoll") + (settings.English() ? "_en.xls" : "_ru.xls");
}

void RegisterReportCaptions() {
    core::AddText("Check_files", "Cannot open the report template;Не удаётся открыть шаблон отчёта");
    core::AddText("Report_not_opened",
                  "The report was written to the file \"%1\", but no program to open it was found on this "
                  "computer.;Отчёт записан в файл \"%1\", но на компьютере не найдена программа, которая его "
                  "открывает.");
    // The sheet names of the calculation report; the main window registers the
    // same text with its own captions.
    if (core::CaptionDictionary.Value("Crossing").empty()) core::AddText("Crossing", "Crossing;Пересечение");
}

namespace {

std::optional<std::string> AskOutputFile() {
    plat::FileDialogRequest request;
    request.kind = plat::FileDialogRequest::Save;
    request.filter = "Excel file(*.xls)|*.xls";
    request.defaultExt = "xls";
    const plat::FileDialogResult answer = plat::FileDialogs().Run(request);
    if (!answer.accepted || answer.fileName.empty()) return std::nullopt;
    std::string path = answer.fileName;
    // A name typed without an extension gets ".xls".
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size() ||
        dot == slash + 1) {
        if (path.back() != '.') path += '.';
        path += "xls";
    }
    return path;
}

// ---- Calculation report ----------------------------------------------------

// Rows of the template's sheet 0.
constexpr int kStructureRow = 28;  // formatted row of the structure table
constexpr int kSummaryRow = 32;    // formatted row of the summary table

void WriteFixedCells(SheetWriter& out, const core::TProject& project) {
    const core::TKlimat& k = project.Klimat;
    const std::array<double, 8> climate = {k.IceThickness, k.WindMax, k.WindIce,    k.TempMin,
                                           k.TempMax,      k.TempIce, k.TempIceWind, k.TempAverage};
    for (int i = 0; i < 8; ++i) out.Number(3 + i, 4, climate[static_cast<std::size_t>(i)]);
    const core::TKlimatKoef& c = project.KlimatKoef;
    out.Number(3, 11, c.WindResponsibility);
    out.Number(4, 11, c.WindRegional);
    out.Number(5, 11, c.WindReliability);
    out.Number(7, 11, c.IceResponsibility);
    out.Number(8, 11, c.IceRegional);
    out.Number(9, 11, c.IceReliability);
    out.Number(10, 11, c.IceWorkConditions);
    out.Text(2, 17, c.TerrainLetter());
    out.Integer(3, 17, c.Height1);
}

void FormatSheetZero(xls::TSheet& sheet) {
    static constexpr std::array<double, 14> kWidths = {0.83, 25.86, 9.29, 9.71, 8.71, 7,    9.29,
                                                       9.29, 9.29,  9.29, 9.29, 9.86, 7, 7};
    for (int col = 0; col < static_cast<int>(kWidths.size()); ++col)
        sheet.Columns().GetColumn(col)->SetWidth(kWidths[static_cast<std::size_t>(col)]);
    sheet.Rows().GetRow(14)->SetHeight(24.75);
    sheet.Rows().GetRow(26)->SetHeight(24.75);
    sheet.Rows().GetRow(30)->SetHeight(36.75);
}

// Makes room for m structures in both tables of a crossing's sheet.
void AddTableRows(xls::TSheet& sheet, int m) {
    SheetWriter out(sheet);
    // Room for the copied cells at once: grown copy by copy, the sheet's cell
    // list would take fresh memory several times over.
    constexpr int kSummaryLastCol = 9, kStructureLastCol = 10;  // the tables span columns 1 to these
    sheet.Cells().ReserveToFill(static_cast<std::size_t>(std::max(m - 1, 0)) * (kSummaryLastCol + kStructureLastCol));
    // The summary table first, so that the rows added to the structure table
    // push it down to row 31 + m.
    sheet.InsertRows(kSummaryRow + 1, m - 1);
    for (int r = kSummaryRow + 1; r <= kSummaryRow - 1 + m; ++r)
        sheet.CopyCells(kSummaryRow, kSummaryRow, 1, kSummaryLastCol, static_cast<std::uint16_t>(r), 1);
    sheet.InsertRows(kStructureRow + 1, m - 1);
    for (int r = kStructureRow + 1; r <= kStructureRow - 1 + m; ++r) {
        sheet.CopyCells(kStructureRow, kStructureRow, 1, kStructureLastCol, static_cast<std::uint16_t>(r), 1);
        for (int col = 1; col <= kStructureLastCol; ++col) out.ThinBox(r, col);
    }
}

void WriteCrossingData(SheetWriter& out, const core::TIntersect& crossing, const core::TWireRecord& wire,
                       const ReportSettings& settings) {
    const double sf = settings.StressFactor(), ff = settings.ForceFactor();
    out.Text(12, 1, Text("Crossing", settings) + " " + crossing.Name);
    out.Text(13, 3, crossing.WireMark);
    out.Number(13, 11, wire.Diameter);
    out.Number(14, 11, wire.Area);
    out.Number(15, 11, wire.Weight);
    out.Number(16, 11, wire.Modulus * ff);
    out.Number(17, 11, wire.Expansion);
    if (crossing.UseTensions == 0) {
        out.Number(14, 3, crossing.MaxStress * sf);
        out.Number(15, 3, crossing.MeanStress * sf);
        out.Number(14, 4, crossing.MaxStress * wire.Area * ff);
        out.Number(15, 4, crossing.MeanStress * wire.Area * ff);
    } else {
        // A wire of area 0 has no stress: the cells stay empty (the calculation
        // reports the wire's data).
        if (wire.Area != 0) {
            out.Number(14, 3, crossing.MaxTension / wire.Area * sf);
            out.Number(15, 3, crossing.MeanTension / wire.Area * sf);
        }
        out.Number(14, 4, crossing.MaxTension * ff);
        out.Number(15, 4, crossing.MeanTension * ff);
    }
    out.Number(16, 3, crossing.EquivalentSpan);
    out.Number(17, 3, crossing.CrossingSpan);
    out.Number(18, 3, crossing.AttachLeft);
    out.Number(19, 3, crossing.AttachRight);
    out.Number(20, 3, crossing.GroundLeft);
    out.Number(21, 3, crossing.GroundRight);
    out.Number(22, 3, crossing.GroundLeft + crossing.AttachLeft);
    out.Number(23, 3, crossing.GroundRight + crossing.AttachRight);
}

// The breakdown state applies to the structure.
bool BreakdownApplies(const core::TIntersect& crossing, const core::TTower& tower) {
    return crossing.Mode != core::TCrossingMode::cmNormal && tower.RequiredBreakdownClearance != 0;
}

void WriteStructureRow(SheetWriter& out, int row, const core::TIntersect& crossing, const core::TTower& tower,
                       Calculated calculated) {
    out.Text(row, 1, tower.Name);
    out.Number(row, 3, tower.Elevation);
    out.Number(row, 7, tower.RequiredClearance);
    out.Number(row, 8, tower.RequiredBreakdownClearance);
    if (calculated == Calculated::None) return;
    out.Number(row, 2, tower.SagAbscissa);
    out.Number(row, 4, tower.ReferenceTemp);
    out.Number(row, 5, tower.CalcSag);
    out.Number(row, 9, tower.CalcClearance);
    if (!BreakdownApplies(crossing, tower)) {
        // No breakdown state: the calculation gives the clearance 0, and so
        // does the sag.
        out.Number(row, 6, 0.0);
        out.Number(row, 10, tower.CalcBreakdownClearance);
    } else if (calculated == Calculated::Complete) {
        out.Number(row, 6, tower.CalcBreakdownSag);
        out.Number(row, 10, tower.CalcBreakdownClearance);
    }
}

void WriteSummaryRow(SheetWriter& out, int row, const core::TIntersect& crossing, const core::TTower& tower,
                     Calculated calculated) {
    out.Text(row, 1, tower.Name);
    out.Number(row, 2, tower.Distance);
    out.Number(row, 3, tower.Elevation);
    out.Number(row, 6, tower.RequiredClearance);
    const bool breakdown = BreakdownApplies(crossing, tower);
    if (breakdown) {
        out.Number(row, 8, tower.RequiredBreakdownClearance);
    } else {
        out.Integer(row, 8, 0);
        out.Integer(row, 9, 0);
    }
    if (calculated == Calculated::None) return;
    out.Number(row, 4, tower.ReferenceTemp);
    out.Number(row, 5, tower.CalcSag);
    out.Number(row, 7, tower.CalcClearance);
    if (breakdown && calculated == Calculated::Complete) out.Number(row, 9, tower.CalcBreakdownClearance);
}

// ---- Register ----------------------------------------------------------------

constexpr int kRegisterFirstRow = 3;

void WriteRegisterRow(xls::TSheet& sheet, int row, const core::TIntersect& crossing, const core::TTower& tower,
                      Calculated calculated, bool firstOfCrossing, bool lastOfCrossing) {
    SheetWriter out(sheet);
    for (int col = 1; col <= 14; ++col) {
        auto cell = sheet.Cells().GetCell(row, col).Lock();
        // The template's columns carry a style format (xlwt writes XF 15 as a style); the borders are
        // added to the plain cell format instead, since spreadsheet programs draw no boxes for a cell
        // whose format is marked as a style.
        cell->SetXFKey(cell->Context().XFs.DefaultIndex());
        // The plain format's borders keep the system background colour (65), which spreadsheet programs
        // other than the one it was made for draw white: the lines get the palette's black, as the
        // calculation report's boxes do.
        for (const std::uint8_t side : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}}) {
            if (side == 3 && !lastOfCrossing) continue;
            cell->SetBorderColorIndex(side, 1);
            cell->SetBorderStyle(side, 1);
        }
    }
    if (firstOfCrossing) {
        out.Text(row, 1, crossing.Name);
        out.Number(row, 8, crossing.CrossingSpan);
    }
    out.Text(row, 2, tower.Name);
    out.Number(row, 9, tower.Distance);
    if (calculated == Calculated::None) return;
    out.Number(row, 10, tower.ReferenceTemp);
    out.Number(row, 11, tower.CalcSag);
    out.Number(row, 12, tower.CalcClearance);
    if (calculated == Calculated::Complete || !BreakdownApplies(crossing, tower))
        out.Number(row, 13, tower.CalcBreakdownClearance);
}

}  // namespace

bool WriteCalculationReport(const ReportContext& context, const std::string& outputPath) {
    ReportOpening opening(context, outputPath, CalculationTemplateName(context.settings));
    xls::TXLSFile* file = opening.File();
    if (!file) return false;
    core::TProject& project = context.project;
    const ReportSettings& settings = context.settings;
    const int n = project.Crossings.Count();
    xls::TSheets& sheets = file->Workbook().Sheets();

    {
        xls::TSheet& first = sheets.GetSheet(0);
        FormatSheetZero(first);
        SheetWriter out(first);
        WriteFixedCells(out, project);
    }
    for (int k = 1; k < n; ++k) sheets.CopySheet(0, k, plat::Utf8ToUtf16("P_" + std::to_string(k)));

    for (int k = 1; k <= n; ++k) AddTableRows(sheets.GetSheet(k - 1), project.Crossings.GetItem(k - 1).Towers.Count());

    // What this run calculated, per crossing and structure.
    std::vector<std::vector<Calculated>> calculated(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
        xls::TSheet& sheet = sheets.GetSheet(k - 1);
        const core::TIntersect& crossing = project.Crossings.GetItem(k - 1);
        const int m = crossing.Towers.Count();
        auto& status = calculated[static_cast<std::size_t>(k - 1)];
        status.assign(static_cast<std::size_t>(m), Calculated::None);

        std::vector<std::u16string> taken;
        for (int i = 0; i < sheets.Count(); ++i)
            if (i != k - 1) taken.push_back(sheets.GetSheet(i).Name());
        sheet.SetName(AcceptableSheetName(plat::Utf8ToUtf16(Text("Crossing", settings) + " " + crossing.Name), taken));

        const std::optional<core::TWireRecord> wire = LookUpWire(context, crossing);
        if (!wire) return false;
        SheetWriter out(sheet);
        WriteCrossingData(out, crossing, *wire, settings);

        for (int j = 1; j <= m; ++j) {
            const core::TCalcResult code = core::CalculateStructure(project, context.services, k, j);
            const core::TTower& tower = crossing.Towers.GetItem(j - 1);
            // A structure the user stops at was calculated: the summary shows it.
            status[static_cast<std::size_t>(j - 1)] = Classify(code);
            if (core::ConfirmCalcResult(code, crossing, tower)) break;
            WriteStructureRow(out, kStructureRow - 1 + j, crossing, tower, Classify(code));
        }
        // The crossing's results come with its first structure.
        const Calculated first = m > 0 ? status[0] : Calculated::None;
        if (first != Calculated::None) {
            out.Number(20, 11, crossing.CalcWireLength);
            if (crossing.SupportStressesSet) {
                out.Number(22, 11, crossing.SupportStressLeft * settings.StressFactor());
                out.Number(23, 11, crossing.SupportStressRight * settings.StressFactor());
            }
        }
    }

    for (int k = 1; k <= n; ++k) {
        SheetWriter out(sheets.GetSheet(k - 1));
        const core::TIntersect& crossing = project.Crossings.GetItem(k - 1);
        const int m = crossing.Towers.Count();
        for (int j = 1; j <= m; ++j)
            WriteSummaryRow(out, 30 + m + j, crossing, crossing.Towers.GetItem(j - 1),
                            calculated[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)]);
    }

    SaveAndOpen(*file, outputPath, settings, opening.Wait());
    return true;
}

bool WriteRegisterReport(const ReportContext& context, const std::string& outputPath) {
    ReportOpening opening(context, outputPath, RegisterTemplateName(context.settings));
    xls::TXLSFile* file = opening.File();
    if (!file) return false;
    core::TProject& project = context.project;
    const ReportSettings& settings = context.settings;
    const int n = project.Crossings.Count();
    xls::TSheet& sheet = file->Workbook().Sheets().GetSheet(0);

    int r = kRegisterFirstRow;
    for (int k = 1; k <= n; ++k) {
        const core::TIntersect& crossing = project.Crossings.GetItem(k - 1);
        if (!LookUpWire(context, crossing)) return false;
        const int m = crossing.Towers.Count();
        // A crossing's name and span go with its first structure row, so a
        // crossing without rows leaves none.
        const int firstRow = r;
        for (int j = 1; j <= m; ++j) {
            const core::TCalcResult code = core::CalculateStructure(project, context.services, k, j);
            const core::TTower& tower = crossing.Towers.GetItem(j - 1);
            if (core::ConfirmCalcResult(code, crossing, tower)) break;
            WriteRegisterRow(sheet, r, crossing, tower, Classify(code), r == firstRow, j == m);
            ++r;
        }
    }

    SaveAndOpen(*file, outputPath, settings, opening.Wait());
    return true;
}

bool ReportCalculation(const ReportContext& context) {
    if (context.project.Crossings.Count() == 0) return false;
    const std::optional<std::string> path = AskOutputFile();
    return path && WriteCalculationReport(context, *path);
}

bool ReportRegister(const ReportContext& context) {
    if (context.project.Crossings.Count() == 0) return false;
    const std::optional<std::string> path = AskOutputFile();
    return path && WriteRegisterReport(context, *path);
}

}  // namespace crossing
