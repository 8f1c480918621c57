// A question (the Qt message box of the platform's dialog service) stays above the layer's windows under
// Xvfb without a window manager, where nothing but the program orders the windows: an activation the layer
// makes while the question is up raises its window beneath the question, never over it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <string>

#include "platform/base/services.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace {

using namespace ui;

// Whether X stacks window `upper` above window `lower` (both children of the root: there is no window
// manager to frame them). xwininfo lists the root's children from the top of the stack.
bool StackedAbove(WId upper, WId lower) {
    QProcess p;
    p.start("xwininfo", {"-root", "-children"});
    p.waitForFinished(10'000);
    const std::string out = p.readAllStandardOutput().toStdString();
    auto at = [&](WId id) { return out.find("0x" + QString::number(id, 16).toStdString() + " "); };
    return at(upper) != std::string::npos && at(lower) != std::string::npos && at(upper) < at(lower);
}

TEST(XvfbQuestion, StaysAboveTheLayersWindowWhenTheLayerActivatesItAgain) {
    test::AppHarness harness(qthost::CreateHost());
    auto previous = plat::SetDialogService(qthost::CreateMessageBoxService());
    auto* form = Application().CreateForm<TForm>();
    form->SetBounds(100, 100, 500, 300);
    form->Show();
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form->Handle());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));

    // While the question is up, the application goes inactive and active again, as Qt reports it when the
    // keyboard passes from one question to the next: the layer activates its last active window again.
    enum { Waiting, Reactivated, Answered } step = Waiting;
    bool aboveBefore = false, aboveAfter = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        if (step == Waiting) {
            aboveBefore = StackedAbove(box->winId(), w->winId());
            HostEvent e;
            e.kind = HostEvent::AppInactive;
            win::HostInput(e);
            e.kind = HostEvent::AppActive;
            win::HostInput(e);
            win::GetHost()->Wake();
            step = Reactivated;
        } else if (step == Reactivated && win::GetActiveWindow() == form->Handle() && win::IsApplicationActive()) {
            QApplication::sync();
            aboveAfter = StackedAbove(box->winId(), w->winId());
            xvfbtest::Screenshot("xvfb_question_1_reactivated.png");
            box->buttons().first()->click();
            step = Answered;
        }
    });
    poll.start(20);
    plat::ShowMessage("Continue?", "Question", plat::MsgIcon::Warning, plat::MsgButtons::YesNo);
    poll.stop();
    EXPECT_EQ(step, Answered);
    EXPECT_TRUE(aboveBefore);
    EXPECT_TRUE(aboveAfter) << "the layer's window went over the question";
    plat::SetDialogService(std::move(previous));
}

}  // namespace
