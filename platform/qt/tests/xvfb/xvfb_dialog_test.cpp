// Real X keys under Xvfb move the focus through a template dialog (platform/docs/gui-layer.md §4.6, §7):
// xdotool's Tab and Shift+Tab reach the dialog's host widget, and IsDialogMessage in the application's
// loop moves the layer's focus over the tab stops in template order. Screenshots are kept as artefacts;
// every wait is bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/test_support/harness.h"

namespace {

using xvfbtest::PumpUntil;
using xvfbtest::Screenshot;
using xvfbtest::Xdotool;
using xvfbtest::PumpDialogUntil;

using namespace ui::win;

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
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    Screenshot("xvfb_dialog_1_shown.png");

    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 12; }));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 13; }));
    Screenshot("xvfb_dialog_2_tabbed.png");
    // Past the last tab stop the focus wraps to the first; Shift+Tab goes back.
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 10; }));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "shift+Tab"}));
    EXPECT_TRUE(PumpDialogUntil(dlg, [] { return GetDlgCtrlID(GetFocus()) == 13; }));
    Screenshot("xvfb_dialog_3_back.png");
    DestroyWindow(dlg);
}

}  // namespace
