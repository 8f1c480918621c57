// What a program's main does before its first window: a check that there is a display to show
// windows on, the QApplication, the pinned fonts and the image codec, and then the class library's
// application on the Qt host with the Qt user services (message boxes, file dialogs, clipboard, menus).
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace kvqt {

class ProgramStart {
public:
    // Creates the QApplication unless there is no display or a pinned font is missing.
    ProgramStart(int& argc, char** argv);
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    // Empty when the program can start; else one line saying why not.
    const std::string& Problem() const { return problem_; }
    // Starts ui::Application on the Qt host and installs the Qt user services.
    void InitializeApplication();

private:
    std::unique_ptr<QApplication> app_;
    std::string problem_;
    bool initialized_ = false;
};

// One line when Qt would find no display to connect to (no DISPLAY and no WAYLAND_DISPLAY, and no
// platform such as offscreen asked for); empty otherwise.
std::string NoDisplayMessage();

}  // namespace kvqt
