/*
 * Gives the tests bounded waits on outside programs and on the event loops. Both public pump
 * functions share one loop, which in each round lets Qt deliver its events, runs the caller's
 * drain step and then asks the condition; they differ only in how the layer's messages are taken
 * out. The screenshot goes through the layer's host and the current image codec.
 */
#include "platform/qt/tests/xvfb/xvfb_steps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <fstream>

#include "platform/gdi/image_codec.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/host.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace xvfbtest {

namespace {
constexpr int kPumpMs = 5000;

bool Pump(const std::function<void()>& drain, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    // The limit is tested only between rounds, so a slow drain or condition can overrun it.
    while (t.elapsed() < kPumpMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        drain();
        if (done()) return true;
    }
    return false;
}
}  // namespace

bool RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10'000) && p.exitCode() == 0;
}

bool PumpUntil(ui::test::Harness& harness, const std::function<bool()>& done) {
    return Pump([&] { harness.Drain(); }, done);
}

bool PumpDialogUntil(unsigned dialog, const std::function<bool()>& done) {
    using namespace ui::win;
    return Pump(
        [&] {
            MSG m;
            // A message the dialog took is already handled; dispatching it as well would handle it
            // twice.
            while (PeekMessage(m, 0, 0, 0, PM_REMOVE))
                if (!IsDialogMessage(dialog, m)) {
                    TranslateMessage(m);
                    DispatchMessage(m);
                }
        },
        done);
}

void Screenshot(const std::string& file) {
    gdi::Surface s;
    if (!ui::win::GetHost()->GrabScreen({0, 0, 1024, 768}, s)) return;
    auto bytes = gdi::CurrentImageCodec()->Encode(s, gdi::ImageFormat::Png);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace xvfbtest
