// Kelvarin's start-up sequence: the settings and the caption dictionary, the application's title,
// every window created once in a fixed order (the main window first, so it is the application's main
// window and is shown only when the message loop starts, after every other window exists), the loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crossing/catalogue/wires_forms.h"

namespace crossing {

class TFormMain;

inline constexpr const char* kProgramTitle = "Kelvarin";

// The application's title and help-file name, then the settings and captions (after the application
// object was initialised). Gives why the settings cannot be kept, for the user ("" when they can).
std::string StartKelvarin();

// Creates every window of the program once, in the start-up order, owned by the application; the
// catalogue window looks for its file in folders.
TFormMain& CreateKelvarinWindows(const CatalogueFolders& folders = CatalogueFolders::System());

// One message box with each of the problems that are not "" (a folder that cannot be used), shown before
// the main window opens; none when there are none.
void ShowStartupProblems(const std::vector<std::string>& problems);

// "Program error." in the current language followed by the developers' contact paragraph: what the
// user sees when an exception escapes start-up or the message loop.
std::string ProgramErrorText();

// The whole main routine: initialiseApplication (which starts the application object on its host),
// StartKelvarin, the windows, the message loop. An exception that escapes is shown in a plain box with
// ProgramErrorText and ends the program. Returns the exit code.
int RunKelvarin(const std::function<void()>& initialiseApplication);

}  // namespace crossing
