// The reviewed snapshot of a template dialog with the pinned fonts on the Qt host: every control kind of
// the layer as a dialog template lays it out (static, edits, buttons, group box, list box, combo boxes,
// scroll bar, tab control, list view with header, progress bar, rich edit with coloured RTF). It guards
// against regressions; the rules are tested headless in platform/ui/tests/dialogs.
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/qt_host.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/test_support/harness.h"

namespace {

using namespace ui::win;

// Source text for the rich edit's stream-in; pos counts the bytes already handed out and stays
// between 0 and data.size().
struct Stream {
    std::string data;
    std::size_t pos = 0;
};

// Stream-in callback: the cookie carries the Stream's address, and each call copies the smaller of
// cb and what is left. With 10 bytes left and cb = 4, successive calls give 4, 4, 2 and then 0; a
// count of 0 marks the end, while the return value 0 means no error.
DWORD Read(std::uintptr_t cookie, std::uint8_t* buf, int cb, int* pcb) {
    auto* s = reinterpret_cast<Stream*>(cookie);
    std::size_t n = std::min(std::size_t(cb), s->data.size() - s->pos);
    std::copy_n(s->data.data() + s->pos, n, buf);
    s->pos += n;
    *pcb = int(n);
    return 0;
}

// Fills the controls once, on WM_INITDIALOG; other messages return 0, which leaves them to the
// dialog's default handling. The numbers 104 to 113 used here must match the ids in the test's
// template.
INT_PTR Proc(HWND h, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return 0;
    for (const char* s : {"Liberation Sans", "DejaVu Sans", "Courier"}) {
        SendDlgItemMessage(h, 106, LB_ADDSTRING, 0, LPARAM(s));
        SendDlgItemMessage(h, 108, CB_ADDSTRING, 0, LPARAM(s));
    }
    // Indexes count from 0 and neither control has a sort style, so the list box selects "DejaVu
    // Sans" and the combo box "Liberation Sans".
    SendDlgItemMessage(h, 106, LB_SETCURSEL, 1, 0);
    SendDlgItemMessage(h, 108, CB_SETCURSEL, 0, 0);
    CheckDlgButton(h, 104, BST_CHECKED);
    CheckDlgButton(h, 105, BST_CHECKED);
    for (const char* t : {"General", "CPU"}) {
        TCITEM it;
        it.mask = TCIF_TEXT;
        it.pszText = t;
        // Index 9 lies past the existing tabs, so each tab is appended: General first, then CPU.
        SendDlgItemMessage(h, 110, TCM_INSERTITEMA, 9, LPARAM(&it));
    }
    HWND lv = GetDlgItem(h, 111);
    // The first value is the mask of bits to change, the second their new state, so other extended
    // styles stay as they are.
    SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char* cols[] = {"Module", "Size"};
    for (int c = 0; c < 2; ++c) {
        LVCOLUMN col;
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = const_cast<char*>(cols[c]);
        col.cx = c == 0 ? 75 : 60;
        col.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        SendMessage(lv, LVM_INSERTCOLUMNA, WPARAM(c), LPARAM(&col));
    }
    const char* rows[][2] = {{"kelvarin", "2 048 Kb"}, {"libqt6", "8 120 Kb"}, {"libc.so.6", "1 900 Kb"}};
    for (int i = 0; i < 3; ++i) {
        LVITEM it;
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = const_cast<char*>(rows[i][0]);
        // The row must exist before its second column can be set: the insert carries column 0, and
        // LVM_SETITEMTEXTA then addresses row i with iSubItem 1.
        SendMessage(lv, LVM_INSERTITEMA, 0, LPARAM(&it));
        LVITEM sub;
        sub.iSubItem = 1;
        sub.pszText = const_cast<char*>(rows[i][1]);
        SendMessage(lv, LVM_SETITEMTEXTA, WPARAM(i), LPARAM(&sub));
    }
    // Selects row 1, "libqt6". LVS_SHOWSELALWAYS in the template keeps the selection visible
    // although the list lacks the focus.
    LVITEM sel;
    sel.stateMask = sel.state = LVIS_SELECTED;
    SendMessage(lv, LVM_SETITEMSTATE, 1, LPARAM(&sel));
    SendDlgItemMessage(h, 112, PBM_SETPOS, 60, 0);
    Stream s{"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fmodern Courier New;}}"
             "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;\\red0\\green0\\blue160;"
             "\\red160\\green0\\blue0;}\\f0\\fs16\\cf1\\b Report\\b0\\par\\cf3\\b General:\\b0\\par"
             "\\cf5   1.2\\cf2  Name:\\cf4  \\u1055?\\u1088?\\u1086?\\u1083?\\u1105?\\u1090?\\par}"};
    EDITSTREAM es;
    // A pointer to a local is enough, because SendDlgItemMessage returns only after the streaming
    // has finished.
    es.dwCookie = std::uintptr_t(&s);
    es.pfnCallback = Read;
    SendDlgItemMessage(h, 113, EM_STREAMIN, SF_RTF, LPARAM(&es));
    return 1;
}

TEST(DialogSnapshot, TemplateWithEveryControlKind) {
    ui::test::Harness harness(qthost::CreateHost());
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT;
    t.x = 20;
    t.y = 20;
    t.cx = 300;
    t.cy = 165;
    t.caption = "Template dialog";
    const DWORD v = WS_CHILD | WS_VISIBLE;
    // Positions and sizes are in dialog units. WS_GROUP on 103 and again on 105 bounds the radio
    // group to 103 and 104. A combo box's height of 60 includes its dropped list, so 107 and 108
    // may overlap on paper.
    t.items = {
        {100, "STATIC", "&Name:", 5, 6, 40, 8, v},
        {101, "EDIT", "Пролёт 120 м", 50, 4, 70, 12, v | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
        {102, "BUTTON", "Colour", 5, 20, 120, 50, v | BS_GROUPBOX},
        {103, "BUTTON", "&Red", 10, 30, 60, 10, v | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
        {104, "BUTTON", "&Green", 10, 42, 60, 10, v | BS_AUTORADIOBUTTON},
        {105, "BUTTON", "&Keep the file", 5, 75, 80, 10, v | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX},
        {106, "LISTBOX", "", 130, 5, 60, 40, v | WS_TABSTOP | WS_VSCROLL, WS_EX_CLIENTEDGE},
        {107, "COMBOBOX", "", 130, 50, 60, 60, v | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL},
        {108, "COMBOBOX", "", 130, 66, 60, 60, v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
        {109, "SCROLLBAR", "", 5, 90, 100, 10, v | WS_TABSTOP | SBS_HORZ},
        {110, WC_TABCONTROL, "", 200, 5, 95, 30, v | WS_TABSTOP},
        {111, WC_LISTVIEW, "", 200, 40, 95, 42, v | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE},
        {112, PROGRESS_CLASS, "", 200, 86, 95, 8, v},
        {113, RICHEDIT_CLASS, "", 5, 105, 185, 34, v | WS_TABSTOP | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
         WS_EX_CLIENTEDGE},
        {114, "EDIT", "Line one\r\nLine two", 200, 100, 95, 35, v | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL,
         WS_EX_CLIENTEDGE},
        {IDOK, "BUTTON", "&OK", 180, 145, 50, 14, v | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        {IDCANCEL, "BUTTON", "Cancel", 240, 145, 50, 14, v | WS_TABSTOP | BS_PUSHBUTTON},
    };
    // The dialog is modeless: Proc has filled it by the time this returns, and the test goes on to
    // drain the pending messages before taking the picture.
    HWND dlg = CreateDialogParam(t, 0, Proc, 0);
    ASSERT_NE(dlg, 0u);
    harness.Drain();
    ui::test::ExpectSnapshot(harness.Snapshot(dlg), std::string(KV_SOURCE_DIR) + "/platform/ui/tests/snapshots",
                             "template_dialog");
    DestroyWindow(dlg);
}

}  // namespace
