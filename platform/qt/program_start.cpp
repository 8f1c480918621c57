// The start of a program on Qt. Qt aborts the process when its platform finds no display, so the
// display is checked first and reported in one line instead.
#include "platform/qt/program_start.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <string>

#include "platform/qt/qt_graphics.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_services.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/standard_classes.h"

namespace kvqt {

namespace {
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}
}  // namespace

std::string NoDisplayMessage() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string p = platform ? platform : "";
    // offscreen, minimal, vnc ... need no display of the desktop.
    if (!p.empty() && p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0) return {};
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return {};
    return "no display: set DISPLAY (X11) or WAYLAND_DISPLAY to the desktop the program should open on";
}

ProgramStart::ProgramStart(int& argc, char** argv) {
    problem_ = NoDisplayMessage();
    if (!problem_.empty()) return;
    problem_ = qthost::MissingFontsMessage();
    if (!problem_.empty()) return;
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    app_ = std::make_unique<QApplication>(argc, argv);
    qthost::InstallGraphics();
}

ProgramStart::~ProgramStart() {
    // The application and its windows go before the host they live on.
    if (initialized_) ui::DestroyApplication();
}

void ProgramStart::InitializeApplication() {
    initialized_ = true;
    ui::Application().Initialize(qthost::CreateHost());
    ui::RegisterStandardClasses();
    qthost::InstallUserServices();
}

}  // namespace kvqt
