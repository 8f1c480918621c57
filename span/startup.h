// What Tarvel's main does between the application's initialisation and its message loop: the title, the
// empty help file, and the windows in their order (the main window, the About box, the language dialog).
#pragma once

#include <cstdint>

#include "reporting/application/program_reports.h"

namespace shared_dialogs {
class TFormAbout;
class TLanguageDialog;
}  // namespace shared_dialogs

namespace span {

class TFormMain;

struct TTarvelWindows {
    TFormMain* main = nullptr;
    shared_dialogs::TFormAbout* about = nullptr;
    shared_dialogs::TLanguageDialog* language = nullptr;
};

// Registers the classes, sets the application title "Tarvel" and an empty help file, and creates the
// three windows (the main window first: it becomes the application's main form).
TTarvelWindows CreateTarvelWindows();

// Tells the user, in a message box before the main window opens, why the settings cannot be kept, when
// they cannot (the program goes on with the values it has).
void ShowStartupProblem(const TTarvelWindows& windows);

// Tarvel's values for the report library's program glue (reporting/application): a GUI thread that does
// not take a dialog within 3 s counts as not answering; the mail client's reply silence as the test build
// sets it (0: the mail client's own wait).
reporting::TProgramReportValues TarvelReportValues(std::uint32_t mailReplySilenceMs = 0);

}  // namespace span
