// The start-up of a program on the Qt host (see program_start.h).
#include "platform/qt/program_start.h"

#include <QApplication>
#include <QGuiApplication>

#include "platform/qt/qt_graphics.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_services.h"
#include "platform/ui/controls/forms.h"

namespace qthost {

struct TProgramStart::State {
    std::unique_ptr<QApplication> app;
};

TProgramStart::TProgramStart(int& argc, char** argv) : state_(std::make_unique<State>()) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    state_->app = std::make_unique<QApplication>(argc, argv);
    InstallGraphics();
    InstallUserServices();
    ui::Application().Initialize(CreateHost());
}

TProgramStart::~TProgramStart() {
    // The application and its windows go before the QApplication.
    ui::DestroyApplication();
}

}  // namespace qthost
