// The report dialogs' common controls on NullHost with the fixed-metric font engine (advance ⌈0.6·em⌉,
// height ⌈0.8·em⌉ + ⌈0.2·em⌉, glyphs are filled boxes): the list view with its header, owner draw and
// notifications; the tab control; the progress bar's blocks; window placement and enumeration. Expected
// geometry and pixels are worked out by hand from the rules in platform/docs/gui-layer.md §4.6 and §4.11.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/dialogs/window_services.h"
#include "platform/win/test_support/harness.h"

namespace {

using namespace ui::win;
using ui::test::Harness;

constexpr gdi::COLORREF RGB_RED = gdi::RGB(255, 0, 0);
constexpr gdi::COLORREF RGB_BLUE = gdi::RGB(0, 0, 255);

// A parent that records what its controls tell it.
struct Notice {
    int code;
    // Stays -1 for notifications that carry no item, and is also -1 for a click that hits no row.
    int item;
    int sub;
    POINT pt;
    LPARAM param;
};
// Holds copies of the DRAWITEMSTRUCT fields, because the structure behind the message is only good
// while the message is handled.
struct Drawn {
    UINT type, id, item, action, state;
    HWND from;
    RECT rc;
    std::uintptr_t data;
};
struct ParentLog {
    std::vector<Notice> notices;
    std::vector<Drawn> drawn;
    std::vector<WPARAM> sizeKinds;  // WM_SIZE kinds, in order
    // What ParentProc returns to a tab control that asks whether it may change tabs; non-zero
    // refuses.
    LRESULT answerSelChanging = 0;
};
// A window procedure is a plain function, so it reaches the running fixture's log through this
// pointer. While it is null, ParentProc leaves everything to DefWindowProc.
ParentLog* g_parent = nullptr;

LRESULT ParentProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // Only noted; the message still goes on to DefWindowProc below.
    if (g_parent && msg == WM_SIZE) g_parent->sizeKinds.push_back(w);
    if (g_parent && msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        Notice n{hdr->code, -1, 0, {}, 0};
        // These codes come with the larger NMITEMACTIVATE. For other codes just the NMHDR at the
        // front is read, as their structure may be a different one.
        if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK || hdr->code == LVN_ITEMACTIVATE) {
            const auto* a = reinterpret_cast<const NMITEMACTIVATE*>(l);
            n = {hdr->code, a->iItem, a->iSubItem, a->ptAction, a->lParam};
        }
        // Every notification must carry the control's id in wParam as well as in the header, and
        // that id must belong to the sending window.
        EXPECT_EQ(w, WPARAM(hdr->idFrom));
        EXPECT_EQ(GetDlgCtrlID(hdr->hwndFrom), int(hdr->idFrom));
        g_parent->notices.push_back(n);
        // The code of TCN_SELCHANGING, the one notification here whose answer matters to the
        // control.
        if (hdr->code == -552) return g_parent->answerSelChanging;
        return 0;
    }
    if (g_parent && msg == WM_DRAWITEM) {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        EXPECT_EQ(w, WPARAM(d->CtlID));
        g_parent->drawn.push_back({d->CtlType, d->CtlID, d->itemID, d->itemAction, d->itemState, d->hwndItem,
                                   d->rcItem, d->itemData});
        // Non-zero tells the control that its owner handled the drawing.
        return 1;
    }
    return DefWindowProc(h, msg, w, l);
}

class CommonControls : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window exists, so messages sent during creation are already logged; tests
        // that check the log afterwards clear it first where that matters.
        g_parent = &log;
        WNDCLASS c;
        c.lpszClassName = "TestParent";
        c.lpfnWndProc = ParentProc;
        ASSERT_TRUE(RegisterClass(c));
        // A caption makes the client area smaller than 400 × 300, and the controls are placed in
        // client coordinates.
        parent = CreateWindowEx(0, "TestParent", "p", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 400, 300, 0);
        ASSERT_NE(parent, 0u);
    }
    // Needed because log is destroyed before harness: the window system shuts down only in the
    // harness's destructor, and messages sent then must not reach a dead log.
    void TearDown() override { g_parent = nullptr; }

    HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id, DWORD ex = 0) {
        return CreateWindowEx(ex, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, id);
    }
    // The notification codes in order of arrival, so one comparison checks both which were sent
    // and their sequence.
    std::vector<int> Codes() const {
        std::vector<int> c;
        for (const Notice& n : log.notices) c.push_back(n.code);
        return c;
    }

    // Declared first, so the window system is up before SetUp registers a class and goes down
    // after the other members.
    Harness harness;
    ParentLog log;
    HWND parent = 0;
};

// ---- list view -----------------------------------------------------------------------------------------

class ListView : public CommonControls {
protected:
    // Inserts columns 100, 120 and 60 wide (280 in all), then rows whose data is 1000 + i and
    // whose image alternates between 0 and 1. Column 2 gets no text. With rows = 0 it only inserts
    // the three columns.
    void Fill(HWND lv, int rows) {
        const char* names[] = {"Module", "Path", "Size"};
        int widths[] = {100, 120, 60};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN col;
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.pszText = const_cast<char*>(names[c]);
            col.cx = widths[c];
            col.fmt = c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            ASSERT_EQ(SendMessage(lv, LVM_INSERTCOLUMNA, WPARAM(c), LPARAM(&col)), c);
        }
        for (int i = 0; i < rows; ++i) {
            // The string dies at the end of each pass, so the texts read back later show that the
            // list keeps its own copy.
            std::string t = "row" + std::to_string(i);
            LVITEM it;
            it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
            it.iItem = i;
            it.pszText = t.data();
            it.lParam = 1000 + i;
            it.iImage = i % 2;
            ASSERT_EQ(SendMessage(lv, LVM_INSERTITEMA, 0, LPARAM(&it)), i);
            std::string sub = "sub" + std::to_string(i);
            LVITEM s;
            // For this message the row travels in wParam; the structure only names the column.
            s.iSubItem = 1;
            s.pszText = sub.data();
            SendMessage(lv, LVM_SETITEMTEXTA, WPARAM(i), LPARAM(&s));
        }
    }
    static std::string Text(HWND lv, int i, int sub) {
        char buf[64];
        LVITEM it;
        it.iSubItem = sub;
        it.pszText = buf;
        // Tells the control how much it may write, terminator included.
        it.cchTextMax = sizeof buf;
        SendMessage(lv, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&it));
        return buf;
    }
    static RECT ItemRect(HWND lv, int i, int code = LVIR_BOUNDS) {
        RECT r;
        // The message reads which part is wanted from r.left and then overwrites the whole
        // rectangle with the answer.
        r.left = code;
        EXPECT_TRUE(SendMessage(lv, LVM_GETITEMRECT, WPARAM(i), LPARAM(&r)));
        return r;
    }
};

TEST_F(ListView, ItemsColumnsAndTheirReaders) {
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL, 0, 0, 300, 200, 7);
    Fill(lv, 4);
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 4);
    HWND header = HWND(SendMessage(lv, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, 0u);
    EXPECT_EQ(GetClassName(header), WC_HEADER);
    EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(lv, 2, 0), "row2");
    EXPECT_EQ(Text(lv, 2, 1), "sub2");
    // Fill never sets column 2, and a cell without text reads as an empty string.
    EXPECT_EQ(Text(lv, 2, 2), "");
    // A too small buffer gets the text cut and terminated.
    char small[3];
    LVITEM cut;
    cut.pszText = small;
    cut.cchTextMax = 3;
    // The answer counts the characters copied without the terminator: a buffer of 3 holds "ro" and
    // the zero, so 2.
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMTEXTA, 1, LPARAM(&cut)), 2);
    EXPECT_STREQ(small, "ro");
    LVITEM got;
    got.mask = LVIF_PARAM | LVIF_IMAGE;
    got.iItem = 3;
    ASSERT_TRUE(SendMessage(lv, LVM_GETITEMA, 0, LPARAM(&got)));
    // Row 3 was filled with 1000 + 3 and image 3 % 2 = 1.
    EXPECT_EQ(got.lParam, 1003);
    EXPECT_EQ(got.iImage, 1);
    LVCOLUMN col;
    char name[16];
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = name;
    col.cchTextMax = sizeof name;
    ASSERT_TRUE(SendMessage(lv, LVM_GETCOLUMNA, 2, LPARAM(&col)));
    EXPECT_STREQ(name, "Size");
    EXPECT_EQ(col.cx, 60);
    EXPECT_EQ(col.fmt, LVCFMT_RIGHT);
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 120);
    // The new width is in the low word of lParam.
    SendMessage(lv, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(80, 0));
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 80);

    // Selection: single-selection style keeps one; GETNEXTITEM finds it.
    LVITEM st;
    // The mask names the bits to change and state gives their new values; bits outside the mask
    // stay as they are.
    st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    st.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(lv, LVM_SETITEMSTATE, 1, LPARAM(&st));
    SendMessage(lv, LVM_SETITEMSTATE, 3, LPARAM(&st));
    // -1 starts the search before the first row. Row 1 was selected first, so finding 3 shows that
    // the second selection replaced it.
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 3);
    // The search begins after the row given, so row 3 does not find itself.
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, 3, LVNI_SELECTED), -1);
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 3);
    SendMessage(lv, LVM_DELETEITEM, 0, 0);
    // Deleting row 0 moves the others up, and the former row 1 now answers at index 0.
    EXPECT_EQ(Text(lv, 0, 0), "row1");
    SendMessage(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, RowGeometryFollowsTheFontOrTheSmallImages) {
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 0, 0, 300, 200, 7);
    Fill(lv, 3);
    // Default font -11: tmHeight 12. Header 12 + 6 = 18; rows 12 + 1 = 13 high, as wide as the columns.
    EXPECT_EQ(ItemRect(lv, 0), (RECT{0, 18, 280, 31}));
    // Row 2 starts at 18 + 2 · 13 = 44 and ends at 57; the right edge is 100 + 120 + 60 = 280.
    EXPECT_EQ(ItemRect(lv, 2), (RECT{0, 44, 280, 57}));
    // A 16 × 16 image list makes the rows 17 high; the icon and label split the first column.
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    // The 32 pixel wide bitmap is cut into two images of 16, so Add answers index 0 and the count
    // becomes 2.
    gdi::HBITMAP bmp = gdi::CreateBitmap(32, 16, 1, 32);
    EXPECT_EQ(ImageList_Add(il, bmp, 0), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    SendMessage(lv, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(il));
    // Rows are now 16 + 1 = 17 high, so row 1 runs from 18 + 17 = 35 to 52.
    EXPECT_EQ(ItemRect(lv, 1), (RECT{0, 35, 280, 52}));
    // The icon part takes the first 20 pixels, and the label the rest of the 100 wide first
    // column.
    EXPECT_EQ(ItemRect(lv, 1, LVIR_ICON), (RECT{0, 35, 20, 52}));
    EXPECT_EQ(ItemRect(lv, 1, LVIR_LABEL), (RECT{20, 35, 100, 52}));
    // The list goes before the image list it draws with.
    DestroyWindow(lv);
    ImageList_Destroy(il);
    gdi::DeleteObject(bmp);
}

TEST_F(ListView, OwnerDrawRowsReachTheOwnerWithTheirState) {
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS | WS_TABSTOP, 0, 0, 300, 200, 9);
    Fill(lv, 3);
    LVITEM st;
    st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(lv, LVM_SETITEMSTATE, 1, LPARAM(&st));
    SetFocus(lv);
    harness.Drain();
    // Drops what the set-up painted, so that only the repaint asked for below is counted.
    log.drawn.clear();
    InvalidateRect(lv, nullptr, true);
    harness.Drain();
    ASSERT_EQ(log.drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Drawn& d = log.drawn[std::size_t(i)];
        EXPECT_EQ(d.type, UINT(ODT_LISTVIEW));
        EXPECT_EQ(d.id, 9u);
        EXPECT_EQ(d.item, UINT(i));
        EXPECT_EQ(d.action, UINT(ODA_DRAWENTIRE));
        EXPECT_EQ(d.from, lv);
        // The owner gets the row's own lParam as item data.
        EXPECT_EQ(d.data, std::uintptr_t(1000 + i));
        EXPECT_EQ(d.rc, ItemRect(lv, i));
    }
    EXPECT_EQ(log.drawn[0].state, 0u);
    EXPECT_EQ(log.drawn[1].state, UINT(ODS_SELECTED | ODS_FOCUS));
    EXPECT_EQ(log.drawn[2].state, 0u);
    // Without the focus the selected row is only selected; LVM_REDRAWITEMS draws just the rows asked for.
    SetFocus(parent);
    harness.Drain();
    // The focus change has repainted by now; clearing the log leaves only what LVM_REDRAWITEMS
    // causes.
    log.drawn.clear();
    // wParam and lParam are the first and last row, both included, so 1, 1 is a single row.
    SendMessage(lv, LVM_REDRAWITEMS, 1, 1);
    harness.Drain();
    ASSERT_EQ(log.drawn.size(), 1u);
    EXPECT_EQ(log.drawn[0].item, 1u);
    // LVS_SHOWSELALWAYS keeps the selected state without the focus, while ODS_FOCUS is gone.
    EXPECT_EQ(log.drawn[0].state, UINT(ODS_SELECTED));
    // WM_SETREDRAW(false) holds every paint until it is turned on again.
    log.drawn.clear();
    SendMessage(lv, WM_SETREDRAW, 0, 0);
    // Adds no rows but inserts the three columns again, a change made while painting is held.
    Fill(lv, 0);
    InvalidateRect(lv, nullptr, true);
    harness.Drain();
    EXPECT_TRUE(log.drawn.empty());
    SendMessage(lv, WM_SETREDRAW, 1, 0);
    harness.Drain();
    // No further InvalidateRect is needed: turning redraw on again paints all three rows.
    EXPECT_EQ(log.drawn.size(), 3u);
}

TEST_F(ListView, ClicksDoubleClicksAndEnterNotifyTheParent) {
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL, 0, 0, 300, 200, 5);
    Fill(lv, 3);
    // wParam is the mask of the bits to change, lParam their values. With full-row selection a
    // click in column 1 also selects the row.
    SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    harness.Drain();
    // Row 1 spans y 31..44; (130, 35) is in column 1.
    harness.Click(lv, 130, 35);
    harness.Drain();
    ASSERT_EQ(Codes(), std::vector<int>{NM_CLICK});
    // Below the 18 high header, (35 - 18) / 13 gives row 1; x 130 lies between 100 and 220, so
    // column 1.
    EXPECT_EQ(log.notices[0].item, 1);
    EXPECT_EQ(log.notices[0].sub, 1);
    EXPECT_EQ(log.notices[0].param, 1001);
    EXPECT_EQ(log.notices[0].pt, (POINT{130, 35}));
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(GetFocus(), lv);
    log.notices.clear();
    harness.Clock().Set(harness.Clock().NowMs() + 1000);
    harness.DoubleClick(lv, 10, 20);
    harness.Drain();
    // The first click is reported as usual; the second gives the double click and then the
    // activation, both for row 0 at y 18..31.
    EXPECT_EQ(Codes(), (std::vector<int>{NM_CLICK, NM_DBLCLK, LVN_ITEMACTIVATE}));
    EXPECT_EQ(log.notices.back().item, 0);
    log.notices.clear();
    // A click below the rows names no item; Down moves the selection; Enter activates the focused row.
    harness.Clock().Set(harness.Clock().NowMs() + 1000);
    // The three rows end at 18 + 3 · 13 = 57, so y 150 is well below them.
    harness.Click(lv, 10, 150);
    harness.Key(VK_DOWN);
    harness.Key(VK_RETURN);
    harness.Drain();
    // Down sends no notification. The double click left row 0 as the current one and the click
    // below the rows did not change that, so Down reaches row 1 and Enter activates it.
    EXPECT_EQ(Codes(), (std::vector<int>{NM_CLICK, LVN_ITEMACTIVATE}));
    EXPECT_EQ(log.notices[0].item, -1);
    EXPECT_EQ(log.notices[1].item, 1);
    EXPECT_EQ(log.notices[1].param, 1001);
}

TEST_F(ListView, DraggingAHeaderDividerSetsTheColumnWidth) {
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT, 0, 0, 300, 200, 5);
    Fill(lv, 2);
    HWND header = HWND(SendMessage(lv, LVM_GETHEADER, 0, 0));
    harness.Drain();
    // The divider after column 0 is at x 100; drag it to 150.
    harness.Press(header, 101, 5);
    harness.Move(header, 150, 5);
    // The press was at 101, one pixel right of the divider, and that offset is kept: the width
    // becomes 100 + (150 - 101) = 149.
    harness.Release(header, 150, 5);
    harness.Drain();
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 0, 0), 149);
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 120);
    // The row is now 329 wide, more than the 300 of the control: item rectangles are not cut to
    // the window.
    EXPECT_EQ(ItemRect(lv, 0).right, 149 + 120 + 60);
    // A press away from a divider does nothing.
    harness.Click(header, 50, 5);
    harness.Drain();
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 0, 0), 149);
}

TEST_F(ListView, UnownedRowsPaintTheSelectionInHighlightAcrossTheRow) {
    HWND lv = Child(WC_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 300, 200, 5);
    Fill(lv, 3);
    SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVITEM st;
    // Only the selected bit is set; row 2 is not made the focused row.
    st.stateMask = st.state = LVIS_SELECTED;
    SendMessage(lv, LVM_SETITEMSTATE, 2, LPARAM(&st));
    SetFocus(lv);
    harness.Drain();
    // Row 2 is y 44..57; x 200 lies in the second column, right of its text.
    EXPECT_EQ(harness.Pixel(lv, 200, 45), gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
    // Row 1, at y 31..44, is not selected and keeps the window colour.
    EXPECT_EQ(harness.Pixel(lv, 200, 32), gdi::GetSysColor(gdi::COLOR_WINDOW));
    EXPECT_EQ(harness.Pixel(lv, 290, 45), gdi::GetSysColor(gdi::COLOR_WINDOW));  // right of the columns
    // Unfocused with LVS_SHOWSELALWAYS: the face colour.
    SetFocus(parent);
    harness.Drain();
    // The same pixel as before: the selection stays visible but changes colour with the focus.
    EXPECT_EQ(harness.Pixel(lv, 200, 45), gdi::GetSysColor(gdi::COLOR_BTNFACE));
}

// ---- tab control ---------------------------------------------------------------------------------------

TEST_F(CommonControls, TabControlSelectsByClickAndKeysWithNotifications) {
    HWND tab = Child(WC_TABCONTROL, WS_TABSTOP, 0, 0, 300, 200, 1000);
    const char* names[] = {"General", "Call Stack", "Modules"};
    for (int i = 0; i < 3; ++i) {
        TCITEM it;
        it.mask = TCIF_TEXT;
        it.pszText = names[i];
        EXPECT_EQ(SendMessage(tab, TCM_INSERTITEMA, WPARAM(i), LPARAM(&it)), i);
    }
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    // Nothing was selected explicitly; the control starts with its first tab current.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    harness.Drain();
    // Fixed metrics: "General" 7 × 7 = 49 + 12 → tab 0 spans x 2..63; tab 1 starts at 63. Row height 12 + 6 + 2.
    harness.Click(tab, 70, 10);
    harness.Drain();
    // x 70 is past the 63 where tab 1 starts. The control first asks whether it may change and
    // reports the change only afterwards.
    EXPECT_EQ(Codes(), (std::vector<int>{-552, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), tab);
    // A parent answering TCN_SELCHANGING non-zero keeps the tab.
    log.notices.clear();
    log.answerSelChanging = 1;
    harness.Key(VK_RIGHT);
    harness.Drain();
    // Asked and refused: no TCN_SELCHANGE follows and tab 1 stays current.
    EXPECT_EQ(Codes(), std::vector<int>{-552});
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    log.answerSelChanging = 0;
    log.notices.clear();
    harness.Key(VK_RIGHT);
    harness.Drain();
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    // TCM_SETCURSEL selects quietly and answers the previous tab.
    log.notices.clear();
    EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(log.notices.empty());
    // There are only tabs 0 to 2, so index 7 is answered with -1.
    EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 7, 0), -1);
    // The display rectangle and back.
    RECT r{0, 0, 300, 200};
    SendMessage(tab, TCM_ADJUSTRECT, 0, LPARAM(&r));
    // From the window to the page area: 4 off each side, and at the top the 20 high tab row as
    // well, 20 + 4 = 24.
    EXPECT_EQ(r, (RECT{4, 24, 296, 196}));
    // wParam 1 turns the calculation round, from the page area back to the window rectangle.
    SendMessage(tab, TCM_ADJUSTRECT, 1, LPARAM(&r));
    EXPECT_EQ(r, (RECT{0, 0, 300, 200}));
    // Tells a dialog to leave the arrow keys to the control, which needs them to change tabs.
    EXPECT_EQ(SendMessage(tab, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS));
    SendMessage(tab, TCM_DELETEALLITEMS, 0, 0);
    // With no tabs left there is no current one.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
}

// ---- progress bar ----------------------------------------------------------------------------------------

TEST_F(CommonControls, ProgressBarDrawsClassicBlocks) {
    HWND bar = Child(PROGRESS_CLASS, 0, 10, 10, 100, 12, 101);
    // The answer is the previous range packed the same way, here the initial 0 to 100.
    EXPECT_EQ(SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 10)), MAKELPARAM(0, 100));
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 5, 0), 0);
    harness.Drain();
    // Edge 1, face 1: blocks inside (2, 2)–(98, 10), 8 high → 5 wide with gaps of 2; 5/10 of 96 = 48 filled.
    gdi::COLORREF hl = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT), face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    struct Probe {
        int x;
        gdi::COLORREF c;
    };
    // Blocks start every 7 pixels from 2 (2, 9, …, 44) and are 5 wide, so 2 and 6 are the ends of
    // the first and 7 and 8 its gap. The filled part ends at 2 + 48 = 50; the block at 44..48 is
    // the last one and the one at 51 is not drawn.
    for (Probe p : {Probe{2, hl}, Probe{6, hl}, Probe{7, face}, Probe{8, face}, Probe{9, hl},
                    Probe{44, hl}, Probe{48, hl}, Probe{49, face}, Probe{51, face}, Probe{97, face}})
        EXPECT_EQ(harness.Pixel(bar, p.x, 5), p.c) << "x " << p.x;
    EXPECT_EQ(harness.Pixel(bar, 2, 2), hl);
    EXPECT_EQ(harness.Pixel(bar, 2, 9), hl);
    // Blocks cover y 2 to 9; the lower bound 10 is outside.
    EXPECT_EQ(harness.Pixel(bar, 2, 10), face);
    // The position stays in the range; PBM_SETPOS answers the previous one.
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 20, 0), 5);
    // 20 was cut to the upper end of the range.
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 10);
    harness.Drain();
    // At the full position the last block starts at 2 + 13 · 7 = 93.
    EXPECT_EQ(harness.Pixel(bar, 93, 5), hl);
}

TEST_F(CommonControls, ImageListCutsDrawsAndMasks) {
    // Two 2 × 2 images side by side: the first red, the second blue with its top-right pixel masked.
    gdi::HBITMAP bmp = gdi::CreateBitmap(4, 2, 1, 32);
    gdi::HBITMAP mask = gdi::CreateBitmap(4, 2, 1, 1);
    HDC mem = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(mem, bmp);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) gdi::SetPixel(mem, x, y, x < 2 ? RGB_RED : RGB_BLUE);
    gdi::SelectObject(mem, mask);
    // White in the mask marks a transparent pixel: x 3, y 0 is the top-right of the second 2 × 2
    // image.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) gdi::SetPixel(mem, x, y, x == 3 && y == 0 ? 0xFFFFFF : 0);
    // Puts the original bitmap back, so that neither bitmap is still selected in a DC when the
    // image list reads it.
    gdi::SelectObject(mem, old);
    gdi::DeleteDC(mem);
    HIMAGELIST il = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_EQ(ImageList_Add(il, bmp, mask), 0);
    // Each 4 pixel wide strip gives two images, so the second Add starts at index 2 and the total
    // is 4.
    ASSERT_EQ(ImageList_Add(il, bmp, mask), 2);
    EXPECT_EQ(ImageList_GetImageCount(il), 4);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(il, cx, cy));
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 2);
    // Pending paints go first; done later they would cover what is drawn directly below.
    harness.Drain();
    HDC dc = GetDC(parent);
    // A known background, so that a pixel left out by the mask can be told from a drawn one.
    gdi::FillRect(dc, {0, 0, 20, 20}, gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
    EXPECT_TRUE(ImageList_Draw(il, 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Draw(il, 1, dc, 4, 0, ILD_TRANSPARENT));
    EXPECT_TRUE(ImageList_Draw(il, 3, dc, 8, 0, ILD_NORMAL));
    // The valid indices are 0 to 3; one past the end draws nothing and answers false.
    EXPECT_FALSE(ImageList_Draw(il, 4, dc, 12, 0, ILD_NORMAL));
    ReleaseDC(parent, dc);
    gdi::COLORREF window = gdi::GetSysColor(gdi::COLOR_WINDOW);
    // The drawing is read back without a Drain: it went straight into the buffer that Pixel reads.
    EXPECT_EQ(harness.Pixel(parent, 1, 1), RGB_RED);
    EXPECT_EQ(harness.Pixel(parent, 4, 0), RGB_BLUE);
    EXPECT_EQ(harness.Pixel(parent, 5, 0), window);  // masked
    EXPECT_EQ(harness.Pixel(parent, 5, 1), RGB_BLUE);
    EXPECT_EQ(harness.Pixel(parent, 9, 0), RGB_BLUE);  // ILD_NORMAL ignores the mask
    EXPECT_TRUE(ImageList_Destroy(il));
    gdi::DeleteObject(bmp);
    gdi::DeleteObject(mask);
}

// ---- window services ---------------------------------------------------------------------------------------

TEST_F(CommonControls, PlacementKeepsTheNormalRectangleAcrossMaximizing) {
    WINDOWPLACEMENT wp;
    wp.showCmd = SW_SHOWMAXIMIZED;
    // Given as edges, so the restored window is 500 × 400 at (50, 60). Maximizing must store it
    // without using it for the current size.
    wp.rcNormalPosition = {50, 60, 550, 460};
    // Drops the sizes logged while the window was created, so that just the change below is
    // compared.
    log.sizeKinds.clear();
    ASSERT_TRUE(SetWindowPlacement(parent, wp));
    RECT r;
    GetWindowRect(parent, r);
    EXPECT_EQ(r, (RECT{0, 0, 1024, 738}));  // the primary work area
    // The window's size handler learns that it is maximized, and later that it is restored.
    EXPECT_EQ(log.sizeKinds, (std::vector<WPARAM>{SIZE_MAXIMIZED}));
    WINDOWPLACEMENT got;
    ASSERT_TRUE(GetWindowPlacement(parent, got));
    EXPECT_EQ(got.showCmd, UINT(SW_SHOWMAXIMIZED));
    // Still the rectangle that was passed in, although the window now fills the work area.
    EXPECT_EQ(got.rcNormalPosition, (RECT{50, 60, 550, 460}));
    wp.showCmd = SW_SHOWNORMAL;
    log.sizeKinds.clear();
    SetWindowPlacement(parent, wp);
    GetWindowRect(parent, r);
    EXPECT_EQ(r, (RECT{50, 60, 550, 460}));
    EXPECT_EQ(log.sizeKinds, (std::vector<WPARAM>{SIZE_RESTORED}));
    GetWindowPlacement(parent, got);
    EXPECT_EQ(got.showCmd, UINT(SW_SHOWNORMAL));
    // While normal, the normal rectangle follows the window.
    MoveWindow(parent, 10, 20, 100, 100);
    GetWindowPlacement(parent, got);
    // MoveWindow takes a width and a height, the placement holds edges: 10 + 100 and 20 + 100.
    EXPECT_EQ(got.rcNormalPosition, (RECT{10, 20, 110, 120}));
}

TEST_F(CommonControls, TopMostAndEnumeration) {
    // Created after parent and so above it at first; the order checked below comes from making
    // parent topmost.
    HWND second = CreateWindowEx(0, "TestParent", "q", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 50, 50, 0);
    HWND a = Child(PROGRESS_CLASS, 0, 0, 0, 10, 10, 1);
    HWND b = Child(WC_LISTVIEW, LVS_REPORT, 0, 20, 100, 100, 2);
    HWND header = HWND(SendMessage(b, LVM_GETHEADER, 0, 0));
    // The two flags make the call ignore the zero position and size, so it changes only the
    // z-order.
    ASSERT_TRUE(SetWindowPos(parent, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(GetWindowLongPtr(parent, GWL_EXSTYLE) & WS_EX_TOPMOST);
    std::vector<HWND> tops;
    // The callback captures nothing, so the vector reaches it through the LPARAM; returning true
    // asks for the next window.
    EnumWindows([](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return true;
    }, LPARAM(&tops));
    EXPECT_EQ(tops, (std::vector<HWND>{parent, second}));
    SetWindowPos(parent, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Leaving the topmost group clears the style bit again.
    EXPECT_FALSE(GetWindowLongPtr(parent, GWL_EXSTYLE) & WS_EX_TOPMOST);
    std::vector<HWND> kids;
    EnumChildWindows(parent, [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return true;
    }, LPARAM(&kids));
    // Each window before its children; siblings from the top of the z-order (the last created first).
    EXPECT_EQ(kids, (std::vector<HWND>{b, header, a}));
    int seen = 0;
    // The callback returns false at its second call, which ends the enumeration before the third
    // descendant and makes the function itself answer false.
    EXPECT_FALSE(EnumChildWindows(parent, [](HWND, LPARAM p) { return ++*reinterpret_cast<int*>(p) < 2; },
                                  LPARAM(&seen)));
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(GetClassName(a), PROGRESS_CLASS);
}

}  // namespace
