// The steps-to-reproduce dialog asked after the detailed dialog, and the extra report sections (the steps,
// the program's custom information) that go right after the report's general section.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/dialogs/exception_dialog.h"

namespace reporting::dialogs {

// Shows the dialog when the options ask for steps (LogFlags bit 1), the program has a GUI, the report is not
// a duplicate, it is to be sent or kept, and the main dialog came up. The answer goes to ctx.reproduceText,
// for the processing to apply to its options. GUI thread.
void AskReproduceSteps(TExceptionDialogContext& ctx, bool guiProgram);

// A report text whose general part (the banner, the general section and the extra sections added after it)
// is its first generalLength characters: a view of the one text, never a copy of it.
struct TReportWithGeneralPart {
    std::string text;
    std::size_t generalLength = 0;
    std::string_view GeneralPart() const { return std::string_view(text).substr(0, generalLength); }
};

// A section of one numbered item holding text (nothing when the text is empty).
void AddTextSection(TReportWithGeneralPart& report, int firstNumber, const std::string& title, const std::string& text);
// A section of "name=value" lines (nothing when there are none).
void AddFieldsSection(TReportWithGeneralPart& report, int firstNumber, const std::string& title,
                      const std::vector<std::string>& lines);
// Inserts a finished section after the general part and its line break; the general part grows by it so the
// next section follows this one.
void InsertReportSection(TReportWithGeneralPart& report, const std::string& section);

}  // namespace reporting::dialogs
