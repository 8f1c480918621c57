// Real X keys under Xvfb move the focus through a template dialog (platform/docs/gui-layer.md §4.6, §7):
// xdotool's Tab and Shift+Tab reach the dialog's host widget, and IsDialogMessage in the application's
// loop moves the layer's focus over the tab stops in template order. Screenshots are kept as artefacts;
// every wait is bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <functional>
#include <string>

#include "platform/gdi/image_codec.h"
#include "platform/qt/qt_host.h"
#include "platform/ui/dialogs/common_controls.h"
#include "platform/ui/dialogs/dialogs.h"
#include "platform/ui/test_support/harness.h"

namespace {

using namespace ui::win;

bool RunXdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10'000) && p.exitCode() == 0;
}

// The application loop of a program with a modeless dialog, until the condition holds (at most 5 s).
bool PumpDialogUntil(HWND dlg, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        MSG m;
        while (PeekMessage(m, 0, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dlg, m)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
        if (done()) return true;
    }
    return false;
}

void Shot(const std::string& name) {
    gdi::Surface s;
    if (!GetHost()->GrabScreen({0, 0, 1024, 768}, s)) return;
    auto bytes = gdi::CurrentImageCodec()->Encode(s, gdi::ImageFormat::Png);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? 1 : 0; }

TEST(XvfbDialog, TabAndShiftTabMoveThroughATemplateDialog) {
    ui::test::Harness harness(qthost::CreateHost());
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT;
    t.x = 60;
    t.y = 60;
    t.cx = 240;
    t.cy = 160;
    t.caption = "Tab order";
    const DWORD vis = WS_CHILD | WS_VISIBLE;
    t.items = {
        {10, WC_LISTVIEW, "", 5, 5, 110, 60, vis | WS_TABSTOP | LVS_REPORT, WS_EX_CLIENTEDGE},
        {11, PROGRESS_CLASS, "", 5, 70, 110, 10, vis},
        {12, WC_TABCONTROL, "", 125, 5, 110, 60, vis | WS_TABSTOP},
        {13, RICHEDIT_CLASS, "", 5, 85, 230, 70, vis | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
         WS_EX_CLIENTEDGE},
    };
    HWND dlg = CreateDialogParam(t, 0, Proc, 0);
    ASSERT_NE(dlg, 0u);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(dlg);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 10);
    ASSERT_TRUE(RunXdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    Shot("xvfb_dialog_1_shown.png");

    ASSERT_TRUE(RunXdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 12; }));
    ASSERT_TRUE(RunXdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 13; }));
    Shot("xvfb_dialog_2_tabbed.png");
    // Past the last tab stop the focus wraps to the first; Shift+Tab goes back.
    ASSERT_TRUE(RunXdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 10; }));
    ASSERT_TRUE(RunXdotool({"key", "--clearmodifiers", "shift+Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 13; }));
    Shot("xvfb_dialog_3_back.png");
    DestroyWindow(dlg);
}

}  // namespace
