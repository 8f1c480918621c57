// The native EDIT class on NullHost with the fixed-metric fonts: typing, selection, word moves,
// clipboard keys and undo on Cyrillic text counted in characters; text from outside never cut inside a
// UTF-8 sequence and limited in characters; margins, the format rectangle, auto-scrolling, selection
// and cue colours at probed pixels; notifications and dialog codes. Expected positions and pixels
// are worked out by hand from §4.2 and §4.10 (7-pixel characters, format rectangle from (1, 1)).
#include <string>

#include "platform/win/native/edit.h"
#include "platform/win/tests/native/native_fixture.h"

namespace nativetest {
namespace {

using ui::test::ssCtrl;
using ui::test::ssShift;
using Pair = std::pair<unsigned, unsigned>;

class EditTest : public NativeTest {
protected:
    HWND Edit(DWORD style = ES_AUTOHSCROLL, int w = 200, int h = 20, const std::string& text = "") {
        return Make(kEditClass, style, 10, 10, w, h, 7, text);
    }
    void Focus(HWND e) {
        SetFocus(e);
        harness.Drain();
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        harness.Key(vk, m);
        harness.Drain();
    }
    void Type(const std::string& s) {
        harness.Type(s);
        harness.Drain();
    }
    std::string Clip() { return plat::ClipboardText().value_or("<none>"); }
    gdi::COLORREF Px(HWND h, int x, int y) {
        harness.Drain();
        return harness.Pixel(h, x, y);
    }
};

TEST_F(EditTest, TypingSelectionAndWordMovesCountCharacters) {
    HWND e = Edit();
    Focus(e);
    Type("Привет, мир");
    EXPECT_EQ(GetWindowText(e), "Привет, мир");
    EXPECT_EQ(Sel(e), Pair(11, 11));
    Key(VK_BACK);
    EXPECT_EQ(GetWindowText(e), "Привет, ми");
    Key(VK_LEFT, {ssShift});
    Key(VK_LEFT, {ssShift});
    EXPECT_EQ(Sel(e), Pair(8, 10));
    Type("Ю");  // replaces the selection
    EXPECT_EQ(GetWindowText(e), "Привет, Ю");
    EXPECT_EQ(Sel(e), Pair(9, 9));
    Key(VK_HOME);
    EXPECT_EQ(Sel(e), Pair(0, 0));
    Key(VK_RIGHT, {ssCtrl});  // a word is a run of non-blanks: "Привет," and its blank
    EXPECT_EQ(Sel(e), Pair(8, 8));
    Key(VK_RIGHT, {ssCtrl, ssShift});
    EXPECT_EQ(Sel(e), Pair(8, 9));
    Key(VK_LEFT);  // collapses to the selection's start
    EXPECT_EQ(Sel(e), Pair(8, 8));
    Key(VK_LEFT, {ssCtrl});
    EXPECT_EQ(Sel(e), Pair(0, 0));
    Key(VK_END, {ssShift});
    EXPECT_EQ(Sel(e), Pair(0, 9));
    Key(VK_RIGHT);
    Key(VK_LEFT, {ssCtrl, ssShift});
    EXPECT_EQ(Sel(e), Pair(8, 9));
    Key(VK_DELETE);
    EXPECT_EQ(GetWindowText(e), "Привет, ");
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(GetWindowText(e), "ривет, ");
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 1);
}

TEST_F(EditTest, ClipboardKeysAndOneLevelOfUndo) {
    HWND e = Edit();
    SetWindowText(e, "один два три");
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), 0);
    Focus(e);
    SendMessage(e, EM_SETSEL, 5, 8);
    Key('C', {ssCtrl});
    EXPECT_EQ(Clip(), "два");
    Key(VK_END);
    Key('V', {ssCtrl});
    EXPECT_EQ(GetWindowText(e), "один два тридва");
    EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), 1);
    Key('Z', {ssCtrl});
    EXPECT_EQ(GetWindowText(e), "один два три");
    Key('Z', {ssCtrl});  // undoing the undo redoes
    EXPECT_EQ(GetWindowText(e), "один два тридва");
    SendMessage(e, EM_SETSEL, 0, 5);
    Key('X', {ssCtrl});
    EXPECT_EQ(Clip(), "один ");
    EXPECT_EQ(GetWindowText(e), "два тридва");
    Key(VK_INSERT, {ssShift});
    EXPECT_EQ(GetWindowText(e), "один два тридва");
    EXPECT_EQ(Sel(e), Pair(5, 5));
    SendMessage(e, EM_SETSEL, 0, 4);
    Key(VK_INSERT, {ssCtrl});
    EXPECT_EQ(Clip(), "один");
    SendMessage(e, EM_SETSEL, 5, 9);
    Key(VK_DELETE, {ssShift});
    EXPECT_EQ(Clip(), "два ");
    EXPECT_EQ(GetWindowText(e), "один тридва");
    // WM_CLEAR and WM_UNDO by message
    SendMessage(e, EM_SETSEL, 0, -1);
    SendMessage(e, WM_CLEAR, 0, 0);
    EXPECT_EQ(GetWindowText(e), "");
    EXPECT_EQ(SendMessage(e, WM_UNDO, 0, 0), 1);
    EXPECT_EQ(GetWindowText(e), "один тридва");
    // typed characters are one step
    SetWindowText(e, "");
    Type("абв");
    Key('Z', {ssCtrl});
    EXPECT_EQ(GetWindowText(e), "");
}

TEST_F(EditTest, TextFromOutsideIsCountedInCharactersAndNeverCutInsideASequence) {
    HWND e = Edit();
    SetWindowText(e, "жжж");
    char buf[4] = {};
    EXPECT_EQ(SendMessage(e, WM_GETTEXT, 4, LPARAM(buf)), 2);  // 3 bytes would end inside the second ж
    EXPECT_EQ(std::string(buf), "ж");
    SetWindowText(e, "a\xD0");  // a cut sequence becomes U+FFFD: two characters
    EXPECT_EQ(GetWindowText(e), "a\xEF\xBF\xBD");
    SendMessage(e, EM_SETSEL, 0, -1);
    EXPECT_EQ(Sel(e), Pair(0, 2));

    Focus(e);
    SetWindowText(e, "");
    SendMessage(e, EM_LIMITTEXT, 5, 0);
    std::string mega;
    for (int i = 0; i < 512 * 1024; ++i) mega += "я";  // 1 MB
    plat::SetClipboardText(mega);
    unsigned beeps = BeepCount();
    Key('V', {ssCtrl});
    EXPECT_EQ(GetWindowText(e), "яяяяя");
    EXPECT_EQ(Sel(e), Pair(5, 5));
    EXPECT_GT(BeepCount(), beeps);
    Type("z");  // full: refused
    EXPECT_EQ(GetWindowText(e), "яяяяя");
    Key(VK_BACK);
    Type("z");
    EXPECT_EQ(GetWindowText(e), "яяяяz");
    // Without a limit the whole megabyte goes in and the edit goes on working at its end.
    SendMessage(e, EM_LIMITTEXT, 0, 0);
    SetWindowText(e, "");
    plat::SetClipboardText(mega);
    Key('V', {ssCtrl});
    Type("!");
    EXPECT_EQ(Sel(e), Pair(512 * 1024 + 1, 512 * 1024 + 1));
    EXPECT_EQ(GetWindowText(e), mega + "!");
    EXPECT_EQ(harness.CaretRect().rect.left, 1 + (198 - 198 / 4) + 7);  // the paste left a quarter free

    // A paste ends at the first NUL; a single-line edit takes the text up to the first line break (CR LF,
    // LF or CR), never the lines joined.
    SetWindowText(e, "");
    plat::SetClipboardText(std::string("ab\0cd", 5));
    Key('V', {ssCtrl});
    EXPECT_EQ(GetWindowText(e), "ab");
    struct Pasted {
        std::string clipboard, text;
    } pastes[] = {
        {"x\r\ny\nz", "abx"},
        {"120\n135.5\n98\n", "ab120"},
        {"7\r8", "ab7"},
        {"\r\nlater", "ab"},
        {std::string("q\0r\ns", 5), "abq"},
    };
    for (const Pasted& p : pastes) {
        SCOPED_TRACE(p.clipboard);
        SetWindowText(e, "ab");
        SendMessage(e, EM_SETSEL, 2, 2);
        plat::SetClipboardText(p.clipboard);
        Key('V', {ssCtrl});
        EXPECT_EQ(GetWindowText(e), p.text);
    }

    HWND m = Make(kEditClass, ES_MULTILINE | ES_AUTOHSCROLL, 10, 40, 200, 60, 8);
    Focus(m);
    plat::SetClipboardText("x\ny\rz");
    Key('V', {ssCtrl});
    EXPECT_EQ(GetWindowText(m), "x\r\ny\r\nz");
    EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 3);
    Key(VK_BACK);
    Key(VK_BACK);  // a line break is one step
    EXPECT_EQ(GetWindowText(m), "x\r\ny");
}

TEST_F(EditTest, MarginsAndFormatRectanglePlaceTheFirstGlyph) {
    const gdi::COLORREF ink = Rgb(gdi::clWindowText), paper = Rgb(gdi::clWindow);
    HWND e = Edit(ES_AUTOHSCROLL, 100, 20, "ЖЖЖЖЖЖЖЖ");
    // default: one pixel of margin on the left and above; a glyph is 6 pixels of ink in a 7-pixel cell
    EXPECT_EQ(Px(e, 1, 1), ink);
    EXPECT_EQ(Px(e, 0, 1), paper);
    EXPECT_EQ(Px(e, 1, 0), paper);
    EXPECT_EQ(Px(e, 7, 1), paper);
    EXPECT_EQ(Px(e, 8, 1), ink);
    EXPECT_EQ(SendMessage(e, EM_GETMARGINS, 0, 0), MAKELPARAM(1, 1));
    SendMessage(e, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(5, 0));
    EXPECT_EQ(Px(e, 5, 1), ink);
    EXPECT_EQ(Px(e, 4, 1), paper);
    RECT fr;
    SendMessage(e, EM_GETRECT, 0, LPARAM(&fr));
    EXPECT_EQ(fr, (RECT{5, 1, 99, 20}));

    RECT r{20, 4, 60, 18};
    SendMessage(e, EM_SETRECT, 0, LPARAM(&r));
    SendMessage(e, EM_GETRECT, 0, LPARAM(&fr));
    EXPECT_EQ(fr, r);
    EXPECT_EQ(Px(e, 20, 4), ink);
    EXPECT_EQ(Px(e, 19, 4), paper);
    EXPECT_EQ(Px(e, 20, 3), paper);
    EXPECT_EQ(Px(e, 58, 4), ink);   // the sixth glyph, 55..60
    EXPECT_EQ(Px(e, 59, 4), ink);
    EXPECT_EQ(Px(e, 60, 4), paper);  // clipped at the rectangle's right
    EXPECT_EQ(Px(e, 63, 4), paper);
    SendMessage(e, EM_SETRECT, 0, 0);  // back to the client area less the margins
    EXPECT_EQ(Px(e, 5, 1), ink);
}

// A font sets both margins to a third of its average character width (the fixed-metric -20 font:
// 12-pixel cells, so 4 pixels; -11: 7-pixel cells, 2 pixels). A right-aligned text then ends 4 pixels
// inside the client area: "ab" is 24 pixels, its cells 72..95 in a 100-pixel edit, the last ink column
// 94 (a glyph is one pixel narrower than its cell); the caret and the selection follow the text.
// Margins given as numbers stay through later fonts; EC_USEFONTINFO makes one follow the font again.
TEST_F(EditTest, AFontSetsTheMarginsAndTheTextCaretAndSelectionKeepThem) {
    const gdi::COLORREF ink = Rgb(gdi::clWindowText), paper = Rgb(gdi::clWindow);
    gdi::LOGFONT big;
    big.lfFaceName = "Tahoma";
    big.lfHeight = -20;
    gdi::LOGFONT small = big;
    small.lfFaceName = "MS Sans Serif";  // a raster name: drawn with the same glyphs, the same rule
    small.lfHeight = -11;
    gdi::HFONT bigFont = gdi::CreateFontIndirect(big), smallFont = gdi::CreateFontIndirect(small);

    HWND right = Make(kEditClass, ES_AUTOHSCROLL | ES_RIGHT, 10, 10, 100, 24, 7, "ab");
    SendMessage(right, WM_SETFONT, WPARAM(bigFont), 1);
    EXPECT_EQ(SendMessage(right, EM_GETMARGINS, 0, 0), MAKELPARAM(4, 4));
    RECT fr;
    SendMessage(right, EM_GETRECT, 0, LPARAM(&fr));
    EXPECT_EQ(fr, (RECT{4, 1, 96, 24}));
    EXPECT_EQ(Px(right, 72, 5), ink);
    EXPECT_EQ(Px(right, 71, 5), paper);
    EXPECT_EQ(Px(right, 94, 5), ink);
    for (int x = 95; x < 100; ++x) EXPECT_EQ(Px(right, x, 5), paper) << x;
    Focus(right);
    Key(VK_END);
    EXPECT_EQ(harness.CaretRect().rect.left, 96);
    Key(VK_HOME);
    EXPECT_EQ(harness.CaretRect().rect.left, 72);
    SendMessage(right, EM_SETSEL, 0, -1);
    EXPECT_EQ(Px(right, 95, 5), Rgb(gdi::clHighlight));  // the last cell's blank column
    EXPECT_EQ(Px(right, 96, 5), paper);
    EXPECT_EQ(Px(right, 71, 5), paper);
    harness.Click(right, 72 + 12 + 3, 5);  // the left half of "b": before it
    harness.Drain();
    EXPECT_EQ(harness.CaretRect().rect.left, 84);

    HWND left = Make(kEditClass, ES_AUTOHSCROLL, 10, 40, 100, 24, 8, "ab");
    SendMessage(left, WM_SETFONT, WPARAM(bigFont), 1);
    EXPECT_EQ(Px(left, 4, 5), ink);
    EXPECT_EQ(Px(left, 3, 5), paper);
    Focus(left);
    Key(VK_HOME);
    EXPECT_EQ(harness.CaretRect().rect.left, 4);
    SendMessage(left, WM_SETFONT, WPARAM(smallFont), 1);
    EXPECT_EQ(SendMessage(left, EM_GETMARGINS, 0, 0), MAKELPARAM(2, 2));

    // Numbers stay through a font change, each margin on its own.
    SendMessage(left, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 9));
    SendMessage(left, WM_SETFONT, WPARAM(bigFont), 1);
    EXPECT_EQ(SendMessage(left, EM_GETMARGINS, 0, 0), MAKELPARAM(0, 9));
    SendMessage(left, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, EC_USEFONTINFO));
    EXPECT_EQ(SendMessage(left, EM_GETMARGINS, 0, 0), MAKELPARAM(0, 4));
    SendMessage(left, WM_SETFONT, WPARAM(smallFont), 1);
    EXPECT_EQ(SendMessage(left, EM_GETMARGINS, 0, 0), MAKELPARAM(0, 2));
    EXPECT_EQ(Px(left, 0, 3), ink);

    DestroyWindow(right);
    DestroyWindow(left);
    gdi::DeleteObject(bigFont);
    gdi::DeleteObject(smallFont);
}

TEST_F(EditTest, AutoScrollMovesAQuarterOfTheWidthAndANonScrollingEditRefusesWhatDoesNotFit) {
    HWND e = Edit(ES_AUTOHSCROLL, 42);  // format width 40
    Focus(e);
    Type("abcde");
    EXPECT_EQ(harness.CaretRect().rect.left, 1 + 35);
    Type("f");  // the caret at 42 leaves the rectangle: the text scrolls so a quarter (10) is free
    EXPECT_EQ(harness.CaretRect().rect.left, 1 + 42 - 12);
    EXPECT_EQ(Px(e, 1, 1), Rgb(gdi::clWindowText));  // last ink column of 'b'
    EXPECT_EQ(Px(e, 2, 1), Rgb(gdi::clWindow));
    EXPECT_EQ(Px(e, 3, 1), Rgb(gdi::clWindowText));  // 'c'
    Key(VK_HOME);
    EXPECT_EQ(harness.CaretRect().rect.left, 1);

    HWND fixed = Make(kEditClass, 0, 10, 40, 42, 20, 9);
    Focus(fixed);
    unsigned beeps = BeepCount();
    Type("абвгдеж");
    EXPECT_EQ(GetWindowText(fixed), "абвгд");
    EXPECT_GT(BeepCount(), beeps);
}

TEST_F(EditTest, MouseClickShiftClickDragAndDoubleClick) {
    HWND e = Edit(ES_AUTOHSCROLL, 200, 20, "один два три");
    harness.Click(e, 1 + 14 + 2, 5);  // left half of the third character
    harness.Drain();
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(Sel(e), Pair(2, 2));
    harness.Click(e, 1 + 42 + 5, 5, 1, {ssShift});  // right half of the seventh
    harness.Drain();
    EXPECT_EQ(Sel(e), Pair(2, 7));
    harness.Clock().Advance(1000);
    harness.DoubleClick(e, 1 + 42, 5);
    harness.Drain();
    EXPECT_EQ(Sel(e), Pair(5, 8));  // "два"
    harness.Clock().Advance(1000);
    harness.Press(e, 1, 5);
    harness.Move(e, 1 + 28, 5);
    harness.Release(e, 1 + 28, 5);
    harness.Drain();
    EXPECT_EQ(Sel(e), Pair(0, 4));
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(EditTest, NotificationsGoToTheParentAndDialogCodesFollowTheStyle) {
    HWND e = Edit();
    Focus(e);
    Type("я");
    SendMessage(e, EM_SETSEL, 0, 1);
    SetWindowText(e, "ты");
    SetFocus(form);
    harness.Drain();
    EXPECT_EQ(Codes(e), (std::vector<unsigned>{EN_SETFOCUS, EN_CHANGE, EN_CHANGE, EN_KILLFOCUS}));
    EXPECT_EQ(SendMessage(e, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS));
    HWND m = Make(kEditClass, ES_MULTILINE, 10, 40, 100, 40, 8);
    HWND mr = Make(kEditClass, ES_MULTILINE | ES_WANTRETURN, 10, 90, 100, 40, 9);
    MSG enter;
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    const LRESULT all = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    EXPECT_EQ(SendMessage(m, WM_GETDLGCODE, 0, 0), all);
    EXPECT_EQ(SendMessage(m, WM_GETDLGCODE, VK_RETURN, LPARAM(&enter)), all & ~LRESULT(DLGC_WANTALLKEYS));
    EXPECT_EQ(SendMessage(mr, WM_GETDLGCODE, VK_RETURN, LPARAM(&enter)), all);
    Focus(mr);
    Type("а");
    Key(VK_RETURN);
    Type("б");
    EXPECT_EQ(GetWindowText(mr), "а\r\nб");
}

TEST_F(EditTest, ReadOnlyPasswordAndCaseStyles) {
    HWND r = Edit(ES_AUTOHSCROLL | ES_READONLY, 200, 20, "текст");
    Focus(r);
    unsigned beeps = BeepCount();
    Type("x");
    Key(VK_BACK);
    EXPECT_EQ(GetWindowText(r), "текст");
    EXPECT_GT(BeepCount(), beeps);
    SendMessage(r, EM_SETSEL, 0, 2);
    Key('C', {ssCtrl});
    EXPECT_EQ(Clip(), "те");
    SendMessage(r, EM_SETREADONLY, 0, 0);
    Type("x");
    EXPECT_EQ(GetWindowText(r), "xкст");

    plat::SetClipboardText("before");
    HWND p = Make(kEditClass, ES_AUTOHSCROLL | ES_PASSWORD, 10, 40, 200, 20, 8, "секрет");
    Focus(p);
    SendMessage(p, EM_SETSEL, 0, -1);
    Key('C', {ssCtrl});
    Key('X', {ssCtrl});
    EXPECT_EQ(Clip(), "before");  // a password is never copied out
    EXPECT_EQ(GetWindowText(p), "секрет");
    // the shown characters are the password character: six identical cells
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Px(p, 1 + 7 * i, 1), Rgb(gdi::clHighlightText));
    SendMessage(p, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(GetWindowLongPtr(p, GWL_STYLE) & ES_PASSWORD, 0);

    HWND u = Make(kEditClass, ES_AUTOHSCROLL | ES_UPPERCASE, 10, 70, 200, 20, 9);
    Focus(u);
    Type("abc жук");
    EXPECT_EQ(GetWindowText(u), "ABC ЖУК");
}

TEST_F(EditTest, MultiLineWrapsKeepsTheColumnAndScrollsWithItsBar) {
    HWND w = Make(kEditClass, ES_MULTILINE, 10, 10, 72, 40, 8, "aaaa bbbb cccc");  // 10 characters a line
    EXPECT_EQ(SendMessage(w, EM_GETLINECOUNT, 0, 0), 2);
    // blanks stay at the end of the line they end: "cccc" starts the second line
    EXPECT_EQ(Px(w, 1, 1 + 12), Rgb(gdi::clWindowText));
    EXPECT_EQ(Px(w, 1 + 28, 1 + 12), Rgb(gdi::clWindow));

    HWND m = Make(kEditClass, ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL, 100, 10, 120, 26, 9,
                  "abcdef\r\nab\r\nabcdef\r\nx\r\ny");
    Focus(m);
    SendMessage(m, EM_SETSEL, 5, 5);
    Key(VK_DOWN);
    EXPECT_EQ(Sel(m), Pair(10, 10));  // end of the short line
    Key(VK_DOWN);
    EXPECT_EQ(Sel(m), Pair(17, 17));  // the column comes back
    Key(VK_END, {ssCtrl});
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(m, SB_VERT, si));
    EXPECT_EQ(si.nMax, 4);
    EXPECT_EQ(si.nPage, 2u);  // two 12-pixel lines in 25 pixels
    EXPECT_EQ(si.nPos, 3);
    SendMessage(m, WM_VSCROLL, SB_TOP, 0);
    ASSERT_TRUE(GetScrollInfo(m, SB_VERT, si));
    EXPECT_EQ(si.nPos, 0);
    Key(VK_HOME, {ssCtrl});
    Key(VK_RIGHT, {ssCtrl, ssShift});  // across the line break
    EXPECT_EQ(Sel(m), Pair(0, 8));
}

TEST_F(EditTest, SelectionAndCueBannerColours) {
    HWND e = Edit(ES_AUTOHSCROLL, 200, 20, "ab");
    Focus(e);
    SendMessage(e, EM_SETSEL, 0, -1);
    EXPECT_EQ(Px(e, 1, 1), Rgb(gdi::clHighlightText));
    EXPECT_EQ(Px(e, 7, 1), Rgb(gdi::clHighlight));
    EXPECT_EQ(Px(e, 15, 1), Rgb(gdi::clWindow));
    SetFocus(form);
    EXPECT_EQ(Px(e, 1, 1), Rgb(gdi::clWindowText));  // hidden without the focus
    EXPECT_EQ(Px(e, 7, 1), Rgb(gdi::clWindow));
    HWND keep = Make(kEditClass, ES_AUTOHSCROLL | ES_NOHIDESEL, 10, 40, 200, 20, 8, "ab");
    SendMessage(keep, EM_SETSEL, 0, -1);
    EXPECT_EQ(Px(keep, 7, 1), Rgb(gdi::clHighlight));

    HWND cue = Make(kEditClass, ES_AUTOHSCROLL, 10, 70, 200, 20, 9);
    SendMessage(cue, EM_SETCUEBANNER, 0, LPARAM("Поиск"));
    EXPECT_EQ(Px(cue, 1, 1), Rgb(gdi::clGrayText));
    Focus(cue);
    EXPECT_EQ(Px(cue, 1, 1), Rgb(gdi::clWindow));
    SendMessage(cue, EM_SETCUEBANNER, 1, LPARAM("Поиск"));
    EXPECT_EQ(Px(cue, 1, 1), Rgb(gdi::clGrayText));
    Type("q");
    EXPECT_EQ(Px(cue, 1, 1), Rgb(gdi::clWindowText));
}

}  // namespace
}  // namespace nativetest
