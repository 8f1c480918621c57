// The native LISTBOX and COMBOBOX classes on NullHost with the fixed-metric fonts (items 12 pixels
// high): items, sorting, searching, data and WM_DELETEITEM, selection by mouse and keys with their
// notifications, owner drawing; every combo style drops, selects and closes with the notification
// order of §4.2 (click or Enter: SELENDOK, SELCHANGE if changed, CLOSEUP; Esc or an outside click:
// SELENDCANCEL, CLOSEUP), F4, Alt+Down, arrows and letter search, the face with its edge and button.
#include <functional>
#include <string>
#include <vector>

#include "platform/win/native/combobox.h"
#include "platform/win/native/listbox.h"
#include "platform/win/tests/native/native_fixture.h"

namespace nativetest {
namespace {

using ui::test::ssAlt;
using Codes_ = std::vector<unsigned>;

// Asks for the length first and then for the text, so the buffer gets one char beyond the length
// for the terminating zero and is trimmed back afterwards. A negative length, as for an index past
// the end, gives "<err>", which fails a comparison instead of sizing a string from LB_ERR. The two
// message parameters let a caller pass the CB_ pair for a combo.
std::string ListText(HWND l, int i, UINT lenMsg = LB_GETTEXTLEN, UINT textMsg = LB_GETTEXT) {
    LRESULT n = SendMessage(l, lenMsg, WPARAM(i), 0);
    if (n < 0) return "<err>";
    std::string s(std::size_t(n) + 1, '\0');
    SendMessage(l, textMsg, WPARAM(i), LPARAM(s.data()));
    s.resize(std::size_t(n));
    return s;
}

class ListComboTest : public NativeTest {
protected:
    // Drains after the key, so a test may check state and notifications straight after the call.
    // Direct calls of harness.Type or harness.Click need their own Drain.
    void Key(int vk, ui::test::Modifiers m = {}) {
        harness.Key(vk, m);
        harness.Drain();
    }
    // Passes the items as string pointers with the caller's LB_ or CB_ message and ignores the
    // returned indices. Lists that are owner-drawn without strings don't use it: there lParam is
    // the item data itself.
    void Add(HWND h, UINT msg, std::initializer_list<const char*> items) {
        for (const char* s : items) SendMessage(h, msg, 0, LPARAM(s));
    }
    // Empties the commands and nothing else. Draws, deletes and measures stay in the log, so the
    // owner-draw tests clear those vectors themselves where a count matters.
    void ClearLog() { log.commands.clear(); }
    RECT ScreenRect(HWND h) {
        RECT r;
        GetWindowRect(h, r);
        return r;
    }
};

TEST_F(ListComboTest, ListItemsSortSearchAndData) {
    HWND l = Make(kListBoxClass, LBS_NOTIFY | LBS_SORT, 10, 10, 100, 60);
    EXPECT_EQ(SendMessage(l, LB_ADDSTRING, 0, LPARAM("медь")), 0);
    EXPECT_EQ(SendMessage(l, LB_ADDSTRING, 0, LPARAM("Алюминий")), 0);
    // Index 2 shows that sorting ignores case: by plain character codes the capital С would come
    // before the small м and the answer would be 1.
    EXPECT_EQ(SendMessage(l, LB_ADDSTRING, 0, LPARAM("Сталь")), 2);
    EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, 1, LPARAM("Бронза")), 1);  // insertion keeps its place
    EXPECT_EQ(ListText(l, 0), "Алюминий");
    EXPECT_EQ(ListText(l, 2), "медь");
    EXPECT_EQ(SendMessage(l, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 9, 0), LB_ERR);
    // prefix, case-insensitive, after the index, wrapping round
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, WPARAM(-1), LPARAM("МЕ")), 2);
    // The search starts after item 2, so it looks at 3, 0 and 1 and comes to item 2 itself last.
    // The start item is therefore still found when it is the sole match.
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, 2, LPARAM("ме")), 2);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRING, 0, LPARAM("а")), 0);
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("СТАЛЬ")), 3);
    // The exact search refuses a mere prefix: "Стал" begins item 3 but isn't the whole of it.
    EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Стал")), LB_ERR);
    EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 12);  // tmHeight
    RECT r;
    SendMessage(l, LB_GETITEMRECT, 1, LPARAM(&r));
    EXPECT_EQ(r, (RECT{0, 12, 100, 24}));
    EXPECT_EQ(SendMessage(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 30)), 2);
    // Four items fill 4 * 12 = 48 pixels, so y 55 is inside the 60 pixel window but under the last
    // row. The low word then holds the nearest item, 3, and the high word 1.
    EXPECT_EQ(SendMessage(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 55)), MAKELPARAM(3, 1));  // below the last
    // The data goes to "Бронза" at index 1. Deleting index 0 below moves it to index 0, so the
    // second LB_DELETESTRING 0 removes the item with data, and that deletion is the one logged.
    SendMessage(l, LB_SETITEMDATA, 1, 77);
    EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 1, 0), 77);
    EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 3);  // no data: no WM_DELETEITEM
    EXPECT_TRUE(log.deletes.empty());
    EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 2);
    ASSERT_EQ(log.deletes.size(), 1u);
    EXPECT_EQ(log.deletes[0].itemData, 77u);
    EXPECT_EQ(log.deletes[0].CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(log.deletes[0].CtlID, 7u);
    EXPECT_TRUE(Codes(l).empty());  // nothing a program did notifies
}

TEST_F(ListComboTest, ListSelectionByMouseAndKeysNotifies) {
    HWND l = Make(kListBoxClass, DWORD(LBS_NOTIFY) | DWORD(WS_VSCROLL), 10, 10, 100, 60);  // five rows
    Add(l, LB_ADDSTRING, {"apple", "banana", "cherry", "blue", "date", "fig", "grape", "kiwi"});
    // y = 2 * 12 + 3 = 27 falls in row 2 (24..36), "cherry". The tests aim at rows with this same
    // formula, row * 12 + 3.
    harness.Click(l, 5, 2 * 12 + 3);
    harness.Drain();
    EXPECT_EQ(GetFocus(), l);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
    // Moves the clock on so that the next click at the same spot isn't paired with the last one
    // into a double click, which would add LBN_DBLCLK to the codes.
    harness.Clock().Advance(1000);
    harness.Click(l, 5, 2 * 12 + 3);  // the same item: no change, no notification
    harness.Drain();
    EXPECT_EQ(Codes(l), Codes_{LBN_SELCHANGE});
    Key(VK_DOWN);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
    Key(VK_END);
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 7);
    // Five rows fit, so bringing item 7 into view puts item 7 - 5 + 1 = 3 at the top.
    EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 3);
    Key(VK_HOME);
    EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
    harness.Type("b");  // the next item starting with the letter
    harness.Drain();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
    // The search starts after the current item: from "banana" at 1 it passes "cherry" and stops at
    // "blue", 3.
    harness.Type("b");
    harness.Drain();
    EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
    // Six selection changes so far: the first click, Down, End, Home and the two letters. The
    // LB_SETCURSEL that follows leaves the count alone, because a selection set by the program
    // doesn't notify.
    EXPECT_EQ(Codes(l).size(), 6u);
    SendMessage(l, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(Codes(l).size(), 6u);
    harness.Clock().Advance(1000);
    harness.DoubleClick(l, 5, 5);
    harness.Drain();
    EXPECT_EQ(Codes(l).back(), unsigned(LBN_DBLCLK));
    // the selected row in the highlight colours, with the text 2 pixels in
    SendMessage(l, LB_SETCURSEL, 1, 0);
    harness.Drain();
    // Row 1 covers y 12..24, so y 13 is inside it. At x 1 there is still the margin in the
    // background colour, and at x 2 the first column of text. The pixel in row 0 is the unselected
    // counterpart.
    EXPECT_EQ(harness.Pixel(l, 1, 12 + 1), Rgb(gdi::clHighlight));
    EXPECT_EQ(harness.Pixel(l, 2, 12 + 1), Rgb(gdi::clHighlightText));
    EXPECT_EQ(harness.Pixel(l, 2, 1), Rgb(gdi::clWindowText));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(l, SB_VERT, si));
    // The range runs over item indices, 0..7 for eight items, and the page is the five visible
    // rows. The highest position is thus 7 - 5 + 1 = 3, the top index that End reached.
    EXPECT_EQ(si.nMax, 7);
    EXPECT_EQ(si.nPage, 5u);
}

TEST_F(ListComboTest, OwnerDrawnListAsksItsParent) {
    HWND l = Make(kListBoxClass, LBS_OWNERDRAWFIXED, 10, 10, 100, 60);
    // Without strings in an owner-drawn list, lParam is stored as the item's data and not read as
    // a pointer, so 11 and 22 come back in itemData.
    SendMessage(l, LB_ADDSTRING, 0, 11);
    SendMessage(l, LB_ADDSTRING, 0, 22);
    SendMessage(l, LB_SETCURSEL, 1, 0);
    SetFocus(l);
    // Cleared after the selection and focus are set and before the drain, so the log holds a
    // single repaint with one entry per item, in index order.
    log.draws.clear();
    harness.Drain();
    ASSERT_EQ(log.draws.size(), 2u);
    // A reference into the log's vector: finish with it before anything that can draw again, since
    // a new entry may move the elements.
    const DRAWITEMSTRUCT& d = log.draws[1];
    EXPECT_EQ(d.CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(d.CtlID, 7u);
    EXPECT_EQ(d.itemID, 1u);
    EXPECT_EQ(d.itemState, UINT(ODS_SELECTED | ODS_FOCUS));
    EXPECT_EQ(d.itemData, 22u);
    EXPECT_EQ(d.rcItem, (RECT{0, 12, 100, 24}));
    EXPECT_EQ(log.draws[0].itemState, 0u);
    SendMessage(l, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(log.deletes.size(), 2u);  // owner-drawn items always
}

TEST_F(ListComboTest, DropDownListDropsSelectsAndClosesInOrder) {
    HWND c = Make(kComboBoxClass, CBS_DROPDOWNLIST, 10, 10, 120, 200);
    RECT cr = ScreenRect(c);
    EXPECT_EQ(cr.bottom - cr.top, 12 + 8);  // the face's height, whatever was asked
    Add(c, CB_ADDSTRING, {"Алюминий", "Медь", "Сталь", "Свинец", "Олово"});
    HWND list = ComboList(c);
    SetFocus(c);
    harness.Drain();
    ClearLog();

    Key(VK_F4);
    EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_TRUE(IsOverlay(list));
    // The list hangs directly under the face and is as wide as it: five rows of 12 plus 2 for the
    // border, 62 pixels high.
    EXPECT_EQ(ScreenRect(list), (RECT{cr.left, cr.bottom, cr.left + 120, cr.bottom + 5 * 12 + 2}));
    harness.Move(list, 5, 12 + 3);  // hover highlights only
    harness.Drain();
    // While the list is open there are two selections. The list's own follows the pointer to item
    // 1, while the combo's stays CB_ERR until a choice is made.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
    harness.Click(list, 5, 12 + 3);
    harness.Drain();
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDOK, CBN_SELCHANGE, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetWindowText(c), "Медь");
    EXPECT_FALSE(IsWindowVisible(list));
    // A closed combo must not hold the capture, or mouse input meant for other windows would go on
    // reaching it.
    EXPECT_EQ(GetCapture(), 0u);

    ClearLog();
    Key(VK_DOWN, {ssAlt});
    Key(VK_ESCAPE);
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));

    ClearLog();
    Key(VK_DOWN, {ssAlt});
    harness.Move(list, 5, 3 * 12 + 3);
    harness.Click(form, 250, 150);  // outside: cancelled, the hover is forgotten
    harness.Drain();
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
    // Cancelling also puts the list's selection back from the hovered 3 to 1. The Down after the
    // next opening relies on this to arrive at 2.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);

    ClearLog();
    Key(VK_F4);
    Key(VK_DOWN);  // open: the selection moves at once
    Key(VK_RETURN);
    // Unlike a click, SELCHANGE comes before SELENDOK here: the arrow has already changed the
    // selection, so Enter finds nothing new to report and just accepts and closes.
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);

    ClearLog();
    Key(VK_DOWN);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
    Key(VK_HOME);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
    Key(VK_END);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 4);
    Key(VK_UP);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
    Key(VK_PRIOR);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
    Key(VK_NEXT);
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 4);
    // From item 4 the search wraps round and stops at "Сталь", 2. The next letter goes on to
    // "Свинец", 3. The small letter matches the capital.
    harness.Type("с");  // letter search: the next item starting with С after the current one
    harness.Drain();
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
    harness.Type("С");
    harness.Drain();
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
    harness.Type("я");  // no item: nothing moves
    harness.Drain();
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 3);
    // Eight changes: Down, Home, End, Up, the two page keys and two letters, while "я" adds none.
    // The parentheses make a vector of eight equal codes; braces would make one of two elements.
    EXPECT_EQ(Codes(c), Codes_(8, CBN_SELCHANGE));

    // a click on the face toggles the list; the release of the opening click keeps it open
    ClearLog();
    harness.Clock().Advance(1000);
    harness.Click(c, 10, 10);
    harness.Drain();
    EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
    harness.Clock().Advance(1000);
    harness.Click(c, 10, 10);
    harness.Drain();
    EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // losing the focus closes an open list
    Key(VK_F4);
    // Cleared after F4, so CBN_DROPDOWN isn't among the codes expected below. The list must be
    // cancelled and closed before the combo reports that it lost the focus.
    ClearLog();
    SetFocus(form);
    harness.Drain();
    EXPECT_EQ(Codes(c), (Codes_{CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
}

// The button messages a window beside the combo hears.
std::vector<UINT>* g_heard = nullptr;
// Logs presses, releases and double clicks of the left, right and middle buttons; moves and the
// wheel are outside the range. The message still goes to DefWindowProc, and with g_heard null
// nothing is recorded.
LRESULT TargetProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_heard && msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) g_heard->push_back(msg);
    return DefWindowProc(h, msg, w, l);
}

// Whatever press outside closes the list (a tap, a held press released later, the right button, the window
// manager's press on the title bar) closes it cancelled, and no window hears anything of that click; the
// next click on the window under it is its own, press and release.
TEST_F(ListComboTest, ThePressThatClosesTheListIsEatenWithItsRelease) {
    HWND c = Make(kComboBoxClass, CBS_DROPDOWNLIST, 10, 10, 120, 200);
    Add(c, CB_ADDSTRING, {"Алюминий", "Медь", "Сталь"});
    SendMessage(c, CB_SETCURSEL, 1, 0);
    WNDCLASS k;
    k.lpszClassName = "NativeTestTarget";
    k.lpfnWndProc = TargetProc;
    RegisterClass(k);
    // Placed to the right of the combo, which ends at x 130, so that neither the face nor the
    // dropped list covers the points clicked.
    HWND target = Make("NativeTestTarget", 0, 150, 100, 100, 60, 9);
    std::vector<UINT> heard;
    g_heard = &heard;
    struct Case {
        const char* what;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"tap", [&] { harness.Click(target, 20, 20); }},
        {"held press",
         [&] {
             harness.Press(target, 20, 20);
             harness.Drain();
             // Checked between press and release: the press itself closes the list. The release
             // then comes at another point and still must not reach the target.
             EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
             harness.Move(target, 30, 25);
             harness.Drain();
             harness.Release(target, 30, 25);
         }},
        {"right button", [&] { harness.Click(target, 20, 20, 2); }},
        {"title bar",
         [&] {
             // A press on the frame has no client window to aim at, so it is fed in as a host
             // event. No release follows it, so the combo must not go on waiting for one and
             // swallow the next click.
             ui::HostEvent e;
             e.kind = ui::HostEvent::FramePress;
             e.window = form;
             e.screen = {200, 90};
             e.button = 1;
             HostInput(e);
         }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        SetFocus(c);
        Key(VK_F4);
        ASSERT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
        ClearLog();
        heard.clear();
        harness.Clock().Advance(1000);
        t.close();
        harness.Drain();
        EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
        EXPECT_EQ(Codes(c), (Codes_{CBN_SELENDCANCEL, CBN_CLOSEUP}));
        EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(heard, std::vector<UINT>{});
        EXPECT_EQ(GetCapture(), 0u);
        // Without this pause the click could count as the second half of a double click, and the
        // target would hear a double-click message instead of WM_LBUTTONDOWN.
        harness.Clock().Advance(1000);
        harness.Click(target, 40, 40);
        harness.Drain();
        EXPECT_EQ(heard, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    }
    // The pointer refers to a local vector, so it has to be reset before the test returns; the
    // target's procedure may still run after that.
    g_heard = nullptr;
}

TEST_F(ListComboTest, DropDownListShowsAtMostEightRowsAndItsDroppedWidth) {
    HWND c = Make(kComboBoxClass, CBS_DROPDOWNLIST, 10, 10, 120, 20);
    for (int i = 0; i < 12; ++i) SendMessage(c, CB_ADDSTRING, 0, LPARAM(("item " + std::to_string(i)).c_str()));
    EXPECT_EQ(SendMessage(c, CB_SETDROPPEDWIDTH, 200, 0), 200);
    SendMessage(c, CB_SETCURSEL, 10, 0);
    SendMessage(c, CB_SHOWDROPDOWN, 1, 0);
    harness.Drain();
    RECT cr = ScreenRect(c), lr = ScreenRect(ComboList(c));
    EXPECT_EQ(lr, (RECT{cr.left, cr.bottom, cr.left + 200, cr.bottom + 8 * 12 + 2}));
    // Item 10 shows within eight rows when the top index is at least 10 - 8 + 1 = 3.
    EXPECT_GE(SendMessage(ComboList(c), LB_GETTOPINDEX, 0, 0), 3);  // the selection is in view
    SendMessage(c, CB_SHOWDROPDOWN, 0, 0);
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

// The dropped list shows a scroll bar (17 pixels inside its 1-pixel border) only when some items lie
// beyond its eight rows; the same combo drops with or without one as its items change.
TEST_F(ListComboTest, TheDroppedListHasAScrollBarOnlyWhenItemsLieBeyondItsRows) {
    HWND c = Make(kComboBoxClass, DWORD(CBS_DROPDOWNLIST) | DWORD(WS_VSCROLL), 10, 10, 120, 20);
    struct Case {
        int items;
        int clientWidth;
    };
    // Eight items just fit and nine are the first to need the bar. The client is 120 - 2 = 118
    // wide, or 101 beside the 17 pixel bar. Ending with one item after twelve checks that the bar
    // goes away again.
    for (const Case k : {Case{2, 118}, Case{8, 118}, Case{9, 118 - 17}, Case{12, 118 - 17}, Case{1, 118}}) {
        SCOPED_TRACE(k.items);
        SendMessage(c, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < k.items; ++i) SendMessage(c, CB_ADDSTRING, 0, LPARAM(("item " + std::to_string(i)).c_str()));
        SendMessage(c, CB_SHOWDROPDOWN, 1, 0);
        harness.Drain();
        RECT client;
        GetClientRect(ComboList(c), client);
        EXPECT_EQ(client.right, k.clientWidth);
        // The outer width stays 120 in every case: the bar takes its room from inside the list.
        EXPECT_EQ(ScreenRect(ComboList(c)).right - ScreenRect(ComboList(c)).left, 120);
        SendMessage(c, CB_SHOWDROPDOWN, 0, 0);
        harness.Drain();
    }
}

TEST_F(ListComboTest, DropDownEditsTextAndSelectsNeighbours) {
    HWND c = Make(kComboBoxClass, CBS_DROPDOWN, 10, 10, 120, 20);
    Add(c, CB_ADDSTRING, {"Алюминий", "Медь", "Сталь"});
    HWND edit = ComboEdit(c);
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetParent(edit), c);
    SetFocus(c);
    harness.Drain();
    // The focus given to the combo is handed on to its edit, so typed letters arrive there while
    // the notifications still come from the combo.
    EXPECT_EQ(GetFocus(), edit);
    harness.Type("Ме");
    harness.Drain();
    EXPECT_EQ(GetWindowText(c), "Ме");
    // Each typed letter gives its own EDITUPDATE and EDITCHANGE pair, hence two pairs for "Ме".
    EXPECT_EQ(Codes(c), (Codes_{CBN_SETFOCUS, CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
    EXPECT_EQ(SendMessage(c, CB_FINDSTRING, WPARAM(-1), LPARAM("мЕ")), 1);
    EXPECT_EQ(SendMessage(c, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("медь")), 1);
    EXPECT_EQ(SendMessage(c, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Ме")), CB_ERR);
    ClearLog();
    Key(VK_DOWN);  // no selection yet: the first item
    EXPECT_EQ(GetWindowText(c), "Алюминий");
    Key(VK_DOWN);
    EXPECT_EQ(GetWindowText(c), "Медь");
    EXPECT_EQ(Codes(c), (Codes_{CBN_SELCHANGE, CBN_SELCHANGE}));  // no edit change for a selection
    DWORD a = 0, b = 0;
    SendMessage(edit, EM_GETSEL, WPARAM(&a), LPARAM(&b));
    EXPECT_EQ(b - a, 4u);  // the new text is selected

    ClearLog();
    harness.Clock().Advance(1000);
    // x = 110 is past the edit: 2 pixels of edge and then 8 pixels into the 17 pixel button.
    harness.Click(c, 120 - 2 - 8, 10);  // the button
    harness.Drain();
    EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
    harness.Click(ComboList(c), 5, 2 * 12 + 3);
    harness.Drain();
    EXPECT_EQ(GetWindowText(c), "Сталь");
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDOK, CBN_SELCHANGE, CBN_CLOSEUP}));
    ClearLog();
    Key(VK_DOWN, {ssAlt});
    Key(VK_DOWN, {ssAlt});  // Alt+Down again closes, keeping what is highlighted
    // No SELCHANGE, because the highlighted item is the one already selected.
    EXPECT_EQ(Codes(c), (Codes_{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));
    SendMessage(c, CB_LIMITTEXT, 3, 0);
    SetWindowText(c, "");
    harness.Type("абвг");
    harness.Drain();
    EXPECT_EQ(GetWindowText(c), "абв");
}

TEST_F(ListComboTest, SimpleComboShowsItsListBelowTheEdit) {
    HWND c = Make(kComboBoxClass, CBS_SIMPLE, 10, 10, 120, 100);
    Add(c, CB_ADDSTRING, {"один", "два"});
    HWND list = ComboList(c);
    EXPECT_EQ(GetParent(list), c);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT lr = ScreenRect(list), cr = ScreenRect(c);
    // The edit part takes 12 + 8 = 20 pixels and the list starts below it. Here the height asked
    // for, 100, is kept, while a drop-down combo cuts it to the face.
    EXPECT_EQ(lr.top - cr.top, 20);
    EXPECT_EQ(cr.bottom - cr.top, 100);
    harness.Click(list, 5, 12 + 3);
    harness.Drain();
    EXPECT_EQ(GetWindowText(c), "два");
    EXPECT_EQ(Codes(c).back(), unsigned(CBN_SELCHANGE));
    // The list of a simple combo is permanently visible, so F4 has nothing to drop and the dropped
    // state stays 0.
    Key(VK_F4);
    EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
}

TEST_F(ListComboTest, OwnerDrawnCombosMeasureDrawAndDeleteThroughTheParent) {
    // Set before Make, because a fixed-height combo asks for its measures while it is being
    // created: once for the face and once for the list's rows.
    log.measuredHeight = 16;
    HWND c = Make(kComboBoxClass, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 120, 20, 9);
    ASSERT_EQ(log.measures.size(), 2u);
    EXPECT_EQ(log.measures[0].itemID, UINT(-1));  // the face
    EXPECT_EQ(log.measures[1].itemID, 0u);
    EXPECT_EQ(log.measures[0].CtlType, UINT(ODT_COMBOBOX));
    RECT cr = ScreenRect(c);
    EXPECT_EQ(cr.bottom - cr.top, 16 + 8);
    SendMessage(c, CB_ADDSTRING, 0, 5);
    SendMessage(c, CB_ADDSTRING, 0, 6);
    EXPECT_EQ(SendMessage(ComboList(c), LB_GETITEMHEIGHT, 0, 0), 16);
    SendMessage(c, CB_SETCURSEL, 1, 0);
    SetFocus(c);
    log.draws.clear();
    harness.Drain();
    ASSERT_FALSE(log.draws.empty());
    const DRAWITEMSTRUCT& face = log.draws.back();
    EXPECT_EQ(face.itemID, 1u);
    EXPECT_EQ(face.itemData, 6u);
    EXPECT_EQ(face.hwndItem, c);
    EXPECT_EQ(face.itemState, UINT(UINT(ODS_COMBOBOXEDIT) | UINT(ODS_SELECTED) | UINT(ODS_FOCUS)));
    log.draws.clear();
    Key(VK_F4);
    bool listItem = false;
    // The face may draw item 1 as selected too, so the ODS_COMBOBOXEDIT flag is what tells a row
    // of the list from the face.
    for (const DRAWITEMSTRUCT& d : log.draws)
        if (!(d.itemState & ODS_COMBOBOXEDIT) && d.itemID == 1 && (d.itemState & ODS_SELECTED)) listItem = true;
    EXPECT_TRUE(listItem);
    Key(VK_ESCAPE);
    SendMessage(c, CB_DELETESTRING, 0, 0);
    ASSERT_EQ(log.deletes.size(), 1u);
    // The deletion is reported in the combo's name, with its type and its id 9, and not as coming
    // from the list inside.
    EXPECT_EQ(log.deletes[0].CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(log.deletes[0].CtlID, 9u);
    EXPECT_EQ(log.deletes[0].itemData, 5u);
    // The selection follows its item: deleting item 0 moves the selected one from 1 to 0.
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);

    log.measures.clear();
    HWND v = Make(kComboBoxClass, CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE, 10, 60, 120, 20, 10);
    // With variable heights an item is measured as it is added, so the height is set before each
    // CB_ADDSTRING. The dropped list is then the sum of its rows plus the border: 20 + 30 + 2 =
    // 52.
    log.measuredHeight = 20;
    SendMessage(v, CB_ADDSTRING, 0, 1);
    log.measuredHeight = 30;
    SendMessage(v, CB_ADDSTRING, 0, 2);
    EXPECT_EQ(SendMessage(ComboList(v), LB_GETITEMHEIGHT, 1, 0), 30);
    SendMessage(v, CB_SHOWDROPDOWN, 1, 0);
    RECT lr = ScreenRect(ComboList(v));
    EXPECT_EQ(lr.bottom - lr.top, 20 + 30 + 2);
}

TEST_F(ListComboTest, FaceHasAClientEdgeAndASeventeenPixelButton) {
    HWND c = Make(kComboBoxClass, CBS_DROPDOWNLIST, 10, 10, 120, 20);
    harness.Drain();
    EXPECT_EQ(harness.Pixel(c, 0, 0), Rgb(gdi::clBtnShadow));
    EXPECT_EQ(harness.Pixel(c, 119, 19), Rgb(gdi::clBtnHighlight));
    // the button as DrawFrameControl draws it, 2 pixels in from the right, top and bottom
    gdi::HDC mem = gdi::CreateCompatibleDC(0);
    // The reference picture is 16 high, the 20 pixel face less 2 at the top and bottom. On the
    // combo the button starts at x = 120 - 2 - 17 = 101.
    gdi::HBITMAP bmp = gdi::CreateBitmap(kComboButtonWidth, 16, 1, 32);
    gdi::SelectObject(mem, bmp);
    RECT b{0, 0, kComboButtonWidth, 16};
    gdi::DrawFrameControl(mem, b, gdi::DFC_SCROLL, gdi::DFCS_SCROLLCOMBOBOX);
    int mismatches = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kComboButtonWidth; ++x)
            if (harness.Pixel(c, 120 - 2 - kComboButtonWidth + x, 2 + y) != gdi::GetPixel(mem, x, y)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
    // The DC goes first: GDI doesn't allow a bitmap to be deleted while it is still selected into
    // one.
    gdi::DeleteDC(mem);
    gdi::DeleteObject(bmp);
}

TEST_F(ListComboTest, ScrollBarStylesGoToTheListNotBesideTheFace) {
    // The class library creates its combos with WS_VSCROLL, meant for the list.
    HWND c = Make(kComboBoxClass, DWORD(CBS_DROPDOWN) | DWORD(WS_VSCROLL), 10, 10, 120, 20);
    harness.Drain();
    RECT client;
    GetClientRect(c, client);
    // The full 120 pixels show that no scroll bar was cut from the combo's own client area, and
    // the style bit below is gone from the combo as well.
    EXPECT_EQ(client.right, 120);
    EXPECT_EQ(GetWindowLongPtr(c, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(harness.Pixel(c, 119, 19), Rgb(gdi::clBtnHighlight));  // the face's edge, not a scroll bar
}

}  // namespace
}  // namespace nativetest
