// The bug report as one text: banner, general section of numbered fields, the
// call-stack table per thread, the module and process tables, the assembler
// listing and the CPU section. The log reads fields back out of this text by
// their numbers and the XML form reads its tables at fixed columns, so the
// layout is a stored format. Addresses, handles and registers are 64-bit and
// printed with 16 hex digits; every column that depends on them is widened.
#pragma once

#include "reporting/report/report_data.h"
#include "tracing/util/text_helpers.h"

#include <functional>
#include <string>

namespace tracing {
class TTelvanModuleOptions;
}

namespace reporting {

// The texts of one report. The exception processing keeps the texts of the
// report being processed; the extra sections and the dialog change them later.
struct TReportTexts {
    std::string ReportText;
    std::string ReportTextToSend;
    std::string GeneralSectionText;
    std::string AssemblerSectionCaption;
    std::string AssemblerSectionText;
    std::string CpuSectionText;
    std::string CurrentExceptionType;
    std::string CurrentExceptionMessage;
    std::string StackAndListsText;
    std::string ReportIntroText;
};

// Progress codes the builder records for internal-error reports.
using TProgressRecorder = std::function<void(int code)>;

// Builds every text of a report.
TReportTexts BuildBugReport(const tracing::TTelvanModuleOptions& options, const TReportInput& input,
                            const TProgressRecorder& progress = {});

// Banner and general section ("TelvanLog <version>", blank line, sections 1-7).
std::string BuildGeneralSection(const tracing::TTelvanModuleOptions& options, const TReportInput& input,
                                TReportTexts& texts, const TProgressRecorder& progress = {});

// The call-stack table of the entries whose level is visible (level 4 always,
// 2 and 3 by the stack flags).
std::string BuildCallStackTable(const tracing::TTelvanModuleOptions& options,
                                const std::vector<TReportStackEntry>& stack, const TProgressRecorder& progress = {});
std::string BuildModuleTable(const tracing::TTelvanModuleOptions& options, const std::vector<TReportModule>& modules);
std::string BuildProcessTable(const tracing::TTelvanModuleOptions& options,
                              const std::vector<TReportProcess>& processes);
std::string BuildCpuSection(const tracing::TTelvanModuleOptions& options, const TReportInput& input);
// caption + ":" CR LF + (caption length + 1) dashes + CR LF CR LF.
std::string HeadingOnlySection(const std::string& caption);

// Caption of a thread block: kind, ": ", "ID=..; Priority=..", the class part,
// "; [Main]" and the thread name in parentheses.
std::string CallStackThreadRowText(const tracing::TTelvanModuleOptions& options, const TReportStackEntry& entry,
                                   bool marked);

// Table cell helpers.
// CR, LF and "|" become "?".
std::string MaskCellText(std::string_view text);
// Folder of a path without its trailing "/" ("/" itself stays).
std::string FileFolderOf(std::string_view path);
std::string FileNameOf(std::string_view path);
// The name and folder of a process table row: an executable's absolute path splits as above; a command
// name (a process without an executable path) is the whole name, with no folder.
std::string ProcessNameOf(std::string_view path);
std::string ProcessFolderOf(std::string_view path);
// "yyyy-mm-dd hh:nn:ss" of days since 30 December 1899.
std::string DateTimeText(double days);
// Decimal; "??" for 0.
std::string NumberOrUnknownText(std::uint64_t n);
// Upper-case hex of a value with at least `digits` digits (the general helper).
using tracing::HexText;

// Geometry of the CPU section (16 hex digits per address and value).
inline constexpr int kAddressDigits = 16;

}  // namespace reporting
