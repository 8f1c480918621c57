// What Tarvel's main does between the application's initialisation and its message loop: the title, the
// empty help file, and the windows in their order (the main window, the About box, the language dialog).
#pragma once

namespace crossing {
class TFormAbout;
class TLanguageDialog;
}  // namespace crossing

namespace span {

class TFormMain;

struct TTarvelWindows {
    TFormMain* main = nullptr;
    crossing::TFormAbout* about = nullptr;
    crossing::TLanguageDialog* language = nullptr;
};

// Registers the classes, sets the application title "Tarvel" and an empty help file, and creates the
// three windows (the main window first: it becomes the application's main form).
TTarvelWindows CreateTarvelWindows();

}  // namespace span
