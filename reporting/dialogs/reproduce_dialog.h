// The steps-to-reproduce dialog asked after the detailed dialog, and the extra report sections (the steps,
// the program's custom information) that go right after the report's general section in every copy of the
// report text.
#pragma once

#include <string>
#include <vector>

#include "reporting/dialogs/exception_dialog.h"

namespace reporting::dialogs {

// Shows the dialog when the options ask for steps (LogFlags bit 1), the program has a GUI, the report is not
// a duplicate, it is to be sent or kept, and the main dialog came up. The answer goes to the options'
// ReproduceText. GUI thread.
void AskReproduceSteps(TExceptionDialogContext& ctx, bool guiProgram);

// A section of one numbered item holding text (nothing when the text is empty).
void AddTextSection(TExceptionDialogContext& ctx, int firstNumber, const std::string& title, const std::string& text);
// A section of "name=value" lines (nothing when there are none).
void AddFieldsSection(TExceptionDialogContext& ctx, int firstNumber, const std::string& title,
                      const std::vector<std::string>& lines);
// Inserts a finished section after the general part and its line break in the whole report and the record's
// text; the general part grows by it so the next section follows this one.
void InsertReportSection(TExceptionDialogContext& ctx, const std::string& section);

}  // namespace reporting::dialogs
