// Real X input into the native edit and combo box under Xvfb (platform/docs/gui-layer.md §7): Cyrillic
// text typed by xdotool arrives in an EDIT as typed, counted in characters; a drop-down-list combo
// opens with Alt+Down and a click on the form outside its list closes it, cancelled. Each step keeps a
// screenshot in the working folder as an artefact. Waits are bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/win/messages.h"
#include "platform/win/native/combobox.h"
#include "platform/win/native/edit.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace {

using xvfbtest::PumpUntil;
using xvfbtest::Screenshot;
using xvfbtest::Xdotool;
using xvfbtest::PumpDialogUntil;

using namespace ui::win;

// Null except while the combo test records, when it points at that test's local vector; FormProc
// then appends to it.
std::vector<unsigned>* g_codes = nullptr;

LRESULT FormProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // The high word of WM_COMMAND's wParam is the notification code. The low word, the control's
    // id, is not kept, so codes from different children would land in one list.
    if (msg == WM_COMMAND && g_codes) g_codes->push_back(HIWORD(w));
    return DefWindowProc(h, msg, w, l);
}

// A captioned form at (100, 100): without a window manager its client area is at (103, 122).
HWND MakeForm() {
    WNDCLASS c;
    c.lpszClassName = "XEditForm";
    c.lpfnWndProc = FormProc;
    RegisterClass(c);
    // Without WS_VISIBLE the form starts hidden, so each test can add its child before ShowWindow.
    return CreateWindowEx(0, "XEditForm", "Xvfb edit", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 320, 220, 0);
}

TEST(XvfbEditCombo, CyrillicTypedIntoAnEditArrivesAsTyped) {
    ui::test::Harness harness(qthost::CreateHost());
    HWND form = MakeForm();
    HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, kEditClass, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200,
                               21, form, 7);
    ShowWindow(form, SW_SHOW);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    SetFocus(edit);
    harness.Drain();
    // SetFocus chose the child inside the layer; this gives the X focus to the top-level window,
    // where xdotool's keys go. Both are needed for the text to reach the edit.
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    const std::string typed = "Провод АС-70";
    ASSERT_TRUE(Xdotool({"type", "--delay", "30", QString::fromStdString(typed)}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return GetWindowText(edit) == typed; })) << GetWindowText(edit);
    Screenshot("xvfb_edit_typed.png");
    DWORD a = 0, b = 0;
    SendMessage(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    // The caret stands after the last character: 8 Cyrillic letters, a space, a hyphen and 2
    // digits make 12, where UTF-8 takes 20 bytes.
    EXPECT_EQ(b, 12u);  // characters, not bytes
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "BackSpace"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return GetWindowText(edit) == "Провод АС-7"; })) << GetWindowText(edit);
}

TEST(XvfbEditCombo, ComboOpenedWithAltDownClosesOnAClickOutside) {
    ui::test::Harness harness(qthost::CreateHost());
    std::vector<unsigned> codes;
    g_codes = &codes;
    HWND form = MakeForm();
    HWND combo = CreateWindowEx(0, kComboBoxClass, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 21, form, 8);
    for (const char* s : {"АС-70", "АС-95", "АС-120", "АС-150"}) SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s));
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    ShowWindow(form, SW_SHOW);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    SetFocus(combo);
    harness.Drain();
    // Drops whatever the form heard during set-up and focusing, so that the exact list compared
    // below starts with the drop-down.
    codes.clear();
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "alt+Down"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 1; }));
    HWND list = ComboList(combo);
    ASSERT_TRUE(IsWindowVisible(list));
    // The wait applies only if the list has a widget of its own.
    if (QWidget* lw = qthost::WidgetOf(list)) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(lw, 5000));
    }
    harness.Drain();
    Screenshot("xvfb_combo_open.png");

    // Client (250, 170) becomes screen (353, 292), converted in place. It is still on the form but
    // right of the combo, which spans x 10 to 160.
    POINT outside{250, 170};
    ClientToScreen(form, outside);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", QString::number(outside.x), QString::number(outside.y), "click", "1"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
    Screenshot("xvfb_combo_closed.png");
    // The whole vector is compared, so an extra code such as a selection change fails too, and the
    // cancel must come before the close-up.
    EXPECT_EQ(codes, (std::vector<unsigned>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Still the index set before opening: cancelling keeps "АС-95".
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(IsWindowVisible(list));
    // The vector is destroyed before the harness, which was declared first, so a WM_COMMAND during
    // the harness's teardown must not find it.
    g_codes = nullptr;
}

}  // namespace
