// A template with every control kind of the layer (static, edits, buttons of each kind, list box, combo
// boxes, scroll bar, tab control, list view, progress bar, rich edit) runs modally and modelessly, and
// Tab, arrows, Enter, Esc and mnemonics follow the dialog rules against the real native classes; a brush
// the dialog procedure answers to WM_CTLCOLORSTATIC fills the static's background.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/test_support/harness.h"

namespace {

using namespace ui::win;
using ui::test::Harness;
using ui::test::ssAlt;
using ui::test::ssShift;

struct Log {
    std::vector<int> commands;
    gdi::HBRUSH staticBrush = 0;
    bool endOnOk = true;
};
Log* g_log = nullptr;

INT_PTR Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (!g_log) return 0;
    switch (msg) {
        case WM_INITDIALOG: {
            for (const char* s : {"one", "two", "three"}) {
                SendDlgItemMessage(h, 106, LB_ADDSTRING, 0, LPARAM(s));
                SendDlgItemMessage(h, 107, CB_ADDSTRING, 0, LPARAM(s));
                SendDlgItemMessage(h, 108, CB_ADDSTRING, 0, LPARAM(s));
            }
            TCITEM tab;
            tab.mask = TCIF_TEXT;
            tab.pszText = "General";
            SendDlgItemMessage(h, 110, TCM_INSERTITEMA, 0, LPARAM(&tab));
            SendDlgItemMessage(h, 112, PBM_SETPOS, 40, 0);
            return 1;
        }
        case WM_COMMAND:
            // Notifications of the controls come as WM_COMMAND too: only BN_CLICKED counts here.
            if (HIWORD(w) == BN_CLICKED) {
                g_log->commands.push_back(int(LOWORD(w)));
                if (g_log->endOnOk && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(h, LOWORD(w));
            }
            return 1;
        case WM_CTLCOLORSTATIC:
            if (g_log->staticBrush && GetDlgCtrlID(HWND(l)) == 100) return INT_PTR(g_log->staticBrush);
            return 0;
        default: return 0;
    }
}

DialogTemplate EveryKind() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.cx = 300;
    t.cy = 165;
    t.caption = "Every control";
    const DWORD v = WS_CHILD | WS_VISIBLE;
    t.items = {
        {100, "STATIC", "&Name:", 5, 5, 40, 8, v | SS_LEFT},
        {101, "EDIT", "text", 50, 4, 70, 12, v | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
        {102, "BUTTON", "Colour", 5, 20, 120, 50, v | BS_GROUPBOX},
        {103, "BUTTON", "&Red", 10, 30, 60, 10, v | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
        {104, "BUTTON", "&Green", 10, 42, 60, 10, v | BS_AUTORADIOBUTTON},
        {105, "BUTTON", "&Keep", 5, 75, 60, 10, v | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX},
        {106, "LISTBOX", "", 130, 5, 60, 40, v | WS_TABSTOP | WS_GROUP | WS_VSCROLL | LBS_NOTIFY, WS_EX_CLIENTEDGE},
        {107, "COMBOBOX", "", 130, 50, 60, 60, v | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL},
        {108, "COMBOBOX", "", 130, 66, 60, 60, v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
        {109, "SCROLLBAR", "", 5, 90, 100, 10, v | WS_TABSTOP | SBS_HORZ},
        {110, WC_TABCONTROL, "", 200, 5, 90, 30, v | WS_TABSTOP},
        {111, WC_LISTVIEW, "", 200, 40, 90, 40, v | WS_TABSTOP | LVS_REPORT, WS_EX_CLIENTEDGE},
        {112, PROGRESS_CLASS, "", 200, 85, 90, 8, v},
        {113, RICHEDIT_CLASS, "", 5, 105, 185, 30, v | WS_TABSTOP | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
         WS_EX_CLIENTEDGE},
        {114, "EDIT", "", 200, 100, 90, 35, v | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL, WS_EX_CLIENTEDGE},
        {IDOK, "BUTTON", "&OK", 180, 145, 50, 14, v | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        {IDCANCEL, "BUTTON", "Cancel", 240, 145, 50, 14, v | WS_TABSTOP | BS_PUSHBUTTON},
    };
    return t;
}

// The dialog's control holding the focus (a combo box's edit counts as the combo box).
int FocusedControl(HWND dlg) {
    HWND f = GetFocus();
    while (f && GetParent(f) != dlg) f = GetParent(f);
    return f ? GetDlgCtrlID(f) : 0;
}

class EveryControl : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }

    // The keyboard script shared by the modal and the modeless run: each step checks what the previous
    // keys did, then types the next ones; the dialog's loop runs between steps.
    std::vector<std::function<void(HWND)>> Steps() {
        std::vector<std::function<void(HWND)>> steps;
        for (int i = 0; i < 14; ++i)
            steps.push_back([this](HWND dlg) {
                order.push_back(FocusedControl(dlg));
                harness.Key(VK_TAB);
            });
        steps.push_back([this](HWND dlg) {
            order.push_back(FocusedControl(dlg));
            EXPECT_EQ(order, (std::vector<int>{101, 103, 105, 106, 107, 108, 109, 110, 111, 113, 114, IDOK,
                                               IDCANCEL, 101, 103}));
            harness.Key(VK_TAB, {ssShift});
            harness.Key(VK_TAB, {ssShift});
        });
        steps.push_back([this](HWND dlg) {
            EXPECT_EQ(FocusedControl(dlg), IDCANCEL);
            // Arrows inside the radio group check the button they reach; the list box keeps its arrows.
            SetFocus(GetDlgItem(dlg, 103));
            harness.Key(VK_DOWN);
        });
        steps.push_back([this](HWND dlg) {
            EXPECT_EQ(FocusedControl(dlg), 104);
            EXPECT_EQ(IsDlgButtonChecked(dlg, 104), UINT(BST_CHECKED));
            EXPECT_EQ(IsDlgButtonChecked(dlg, 103), UINT(BST_UNCHECKED));
            harness.Key(VK_DOWN);
        });
        steps.push_back([this](HWND dlg) {
            EXPECT_EQ(FocusedControl(dlg), 103);
            EXPECT_EQ(IsDlgButtonChecked(dlg, 103), UINT(BST_CHECKED));
            SetFocus(GetDlgItem(dlg, 106));
            harness.Key(VK_DOWN);
        });
        steps.push_back([this](HWND dlg) {
            EXPECT_EQ(FocusedControl(dlg), 106);
            EXPECT_EQ(SendDlgItemMessage(dlg, 106, LB_GETCURSEL, 0, 0), 0);
            // Mnemonics: Alt+K clicks the check box; a typed "n" on a button goes to the edit after the label.
            harness.Key('K', {ssAlt});
        });
        steps.push_back([this](HWND dlg) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, 105), UINT(BST_CHECKED));
            EXPECT_EQ(FocusedControl(dlg), 105);
            harness.Type("n");
        });
        steps.push_back([this](HWND dlg) {
            EXPECT_EQ(FocusedControl(dlg), 101);
            log.endOnOk = false;
            harness.Key(VK_ESCAPE);
        });
        steps.push_back([this](HWND dlg) {
            // Enter in the multi-line edit without ES_WANTRETURN is the default button's.
            log.endOnOk = true;
            SetFocus(GetDlgItem(dlg, 114));
            harness.Key(VK_RETURN);
        });
        return steps;
    }

    std::vector<int> order;
    Harness harness;
    Log log;
};

TEST_F(EveryControl, RunsModallyWithTheDialogKeys) {
    harness.WhenIdle([&] {
        HWND dlg = GetActiveWindow();
        ASSERT_EQ(GetClassName(dlg), kDialogClass);
        // Every control exists, and a brush answered to WM_CTLCOLORSTATIC painted the label's background.
        for (const DialogItem& it : EveryKind().items) EXPECT_NE(GetDlgItem(dlg, it.id), 0u) << it.id;
        EXPECT_EQ(harness.Pixel(GetDlgItem(dlg, 100), 38, 1), gdi::RGB(255, 255, 0));
    });
    for (auto& step : Steps()) harness.WhenIdle([step] { step(GetActiveWindow()); });
    log.staticBrush = gdi::CreateSolidBrush(gdi::RGB(255, 255, 0));
    INT_PTR result = DialogBoxParam(EveryKind(), 0, Proc, 0);
    gdi::DeleteObject(log.staticBrush);
    EXPECT_EQ(result, IDOK);
    // The radio buttons' own clicks: 103 chosen when Tab focused it, 104 and 103 by the arrows.
    EXPECT_EQ(log.commands, (std::vector<int>{103, 104, 103, 105, IDCANCEL, IDOK}));
}

TEST_F(EveryControl, RunsModelessInTheApplicationLoop) {
    HWND dlg = CreateDialogParam(EveryKind(), 0, Proc, 0);
    ASSERT_NE(dlg, 0u);
    ShowWindow(dlg, SW_SHOW);
    harness.Drain();
    for (auto& step : Steps()) {
        step(dlg);
        // The application's loop with the modeless dialog's keys going through IsDialogMessage.
        MSG m;
        while (PeekMessage(m, 0, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dlg, m)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
    }
    // The radio buttons' own clicks: 103 chosen when Tab focused it, 104 and 103 by the arrows.
    EXPECT_EQ(log.commands, (std::vector<int>{103, 104, 103, 105, IDCANCEL, IDOK}));
    // EndDialog hid the modeless dialog; it lives until destroyed.
    EXPECT_FALSE(IsWindowVisible(dlg));
    DestroyWindow(dlg);
}

}  // namespace
