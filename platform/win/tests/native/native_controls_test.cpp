// The BUTTON, STATIC and SCROLLBAR window classes and the window scroll bars they share tracking with,
// driven through the harness's injector on NullHost with the fixed-metric font engine (advance 7, ascent
// 9, tmHeight 12 for the default font). Expected notifications, timings and pixels are derived by hand
// from platform/docs/gui-layer.md §1.8, §2.8, §2.9, §4.2 and §4.8; colours through ColorToRGB.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/messages.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace {

using namespace ui::win;
using gdi::ColorToRGB;
using ui::test::Harness;

// A notification the parent received.
struct Note {
    UINT msg = 0;     // WM_COMMAND, WM_HSCROLL, WM_VSCROLL
    unsigned code = 0;
    unsigned hi = 0;  // WM_COMMAND: the id; scrolling: the position
    HWND from = 0;    // lParam
    DWORD at = 0;     // GetTickCount when it arrived
    HWND to = 0;
    friend bool operator==(const Note& a, const Note& b) {
        return a.msg == b.msg && a.code == b.code && a.hi == b.hi && a.from == b.from;
    }
};

struct ParentLog {
    std::vector<Note> notes;
    std::vector<UINT> mouse;                // client mouse messages of the parent
    std::vector<HWND> ctlColorFrom;         // WM_CTLCOLORSTATIC senders
    gdi::HBRUSH ctlBrush = 0;               // answer to WM_CTLCOLORSTATIC
    gdi::COLORREF ctlText = gdi::CLR_INVALID;
    std::function<void(const Note&)> onNote;
};
ParentLog* g_log = nullptr;

LRESULT ParentProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_log) {
        ParentLog& log = *g_log;
        if (msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL) {
            Note n;
            n.msg = msg;
            n.code = msg == WM_COMMAND ? HIWORD(w) : LOWORD(w);
            n.hi = msg == WM_COMMAND ? LOWORD(w) : HIWORD(w);
            n.from = HWND(l);
            n.at = GetTickCount();
            n.to = h;
            log.notes.push_back(n);
            if (log.onNote) log.onNote(n);
            return 0;
        }
        if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL) log.mouse.push_back(msg);
        if (msg == WM_CTLCOLORSTATIC) {
            log.ctlColorFrom.push_back(HWND(l));
            if (log.ctlText != gdi::CLR_INVALID) gdi::SetTextColor(gdi::HDC(w), log.ctlText);
            return LRESULT(log.ctlBrush);
        }
    }
    return DefWindowProc(h, msg, w, l);
}

Note Command(HWND from, int id, unsigned code) { return {WM_COMMAND, code, unsigned(id), from}; }
Note Scroll(UINT msg, unsigned code, unsigned pos = 0, HWND from = 0) { return {msg, code, pos, from}; }

class NativeControls : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        WNDCLASS c;
        c.lpszClassName = "NativeTestParent";
        c.lpfnWndProc = ParentProc;
        c.background = gdi::clWindow;
        ASSERT_TRUE(RegisterClass(c));
        // A borderless managed top-level (as a bsNone form) at (100, 100): client = window rectangle.
        parent = CreateWindowEx(0, "NativeTestParent", "", WS_POPUP, 100, 100, 300, 200, 0);
        SetHostKind(parent, HostKind::Managed);
        ShowWindow(parent, SW_SHOW);
        harness.Drain();
    }
    void TearDown() override { g_log = nullptr; }

    HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, const char* text = "", int id = 7) {
        HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, id);
        harness.Drain();
        return c;
    }
    gdi::COLORREF Px(HWND h, int x, int y) { return harness.Pixel(h, x, y); }
    static gdi::COLORREF C(gdi::TColor c) { return ColorToRGB(c); }
    static gdi::COLORREF Inverted(gdi::TColor c) { return ColorToRGB(c) ^ 0xFFFFFF; }
    // Ticks of the notes relative to t0.
    std::vector<DWORD> Ticks(DWORD t0) const {
        std::vector<DWORD> out;
        for (const Note& n : log.notes) out.push_back(n.at - t0);
        return out;
    }

    ParentLog log;
    Harness harness;
    HWND parent = 0;
};

// ---- BUTTON: clicks, keys, checks -------------------------------------------------------------------

TEST_F(NativeControls, PushButtonClicksWhenReleasedInsideAndFollowsThePointerWhileHeld) {
    HWND b = Make("BUTTON", DWORD(BS_PUSHBUTTON) | WS_TABSTOP, 10, 10, 75, 25, "OK", 7);
    harness.Click(b, 10, 10);
    harness.Drain();
    EXPECT_EQ(log.notes, std::vector<Note>{Command(b, 7, BN_CLICKED)});
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetCapture(), HWND(0));

    // Held, the button is pushed only while the pointer is over it; a release outside clicks nothing.
    log.notes.clear();
    harness.Press(b, 10, 10);
    harness.Drain();
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED, LRESULT(BST_PUSHED));
    harness.Move(b, 100, 10);
    harness.Drain();
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    harness.Release(b, 100, 10);
    harness.Drain();
    EXPECT_TRUE(log.notes.empty());
    // Out and back in again: one click.
    harness.Press(b, 10, 10);
    harness.Move(b, 100, 10);
    harness.Move(b, 20, 12);
    harness.Release(b, 20, 12);
    harness.Drain();
    EXPECT_EQ(log.notes, std::vector<Note>{Command(b, 7, BN_CLICKED)});
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_FOCUS));
}

TEST_F(NativeControls, SpacePushesAndItsReleaseClicks) {
    HWND b = Make("BUTTON", BS_PUSHBUTTON, 10, 10, 75, 25, "OK", 3);
    SetFocus(b);
    harness.KeyDown(VK_SPACE);
    harness.Drain();
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_PUSHED | BST_FOCUS));
    EXPECT_TRUE(log.notes.empty());
    harness.KeyUp(VK_SPACE);
    harness.Drain();
    EXPECT_EQ(log.notes, std::vector<Note>{Command(b, 3, BN_CLICKED)});
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0), LRESULT(BST_FOCUS));
}

TEST_F(NativeControls, AutomaticCheckBoxesChangeTheirCheckBeforeTheParentHearsTheClick) {
    HWND two = Make("BUTTON", BS_AUTOCHECKBOX, 10, 10, 100, 17, "Two", 1);
    HWND three = Make("BUTTON", BS_AUTO3STATE, 10, 40, 100, 17, "Three", 2);
    HWND manual = Make("BUTTON", BS_CHECKBOX, 10, 70, 100, 17, "Manual", 3);
    std::vector<LRESULT> seen;  // the check each click's notification found
    log.onNote = [&](const Note& n) { seen.push_back(SendMessage(n.from, BM_GETCHECK, 0, 0)); };
    harness.Click(two, 5, 5);
    harness.Click(two, 5, 5);
    harness.Drain();
    EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED}));
    seen.clear();
    for (int i = 0; i < 3; ++i) SendMessage(three, BM_CLICK, 0, 0);
    EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
    // A plain check box only reports; its owner decides.
    seen.clear();
    harness.Click(manual, 5, 5);
    harness.Drain();
    EXPECT_EQ(seen, std::vector<LRESULT>{BST_UNCHECKED});
    // Set directly: a two-state box takes "indeterminate" as checked; a push button has no check.
    SendMessage(two, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessage(two, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    SendMessage(three, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessage(three, BM_GETCHECK, 0, 0), LRESULT(BST_INDETERMINATE));
    HWND push = Make("BUTTON", BS_PUSHBUTTON, 150, 10, 75, 25, "P", 4);
    SendMessage(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), 0);
    // Disabled: no click from BM_CLICK.
    log.notes.clear();
    EnableWindow(two, false);
    SendMessage(two, BM_CLICK, 0, 0);
    EXPECT_TRUE(log.notes.empty());
}

TEST_F(NativeControls, AutomaticRadioButtonsUncheckTheirGroupAndKeyboardFocusChoosesOne) {
    HWND r1 = Make("BUTTON", DWORD(BS_AUTORADIOBUTTON) | WS_GROUP, 10, 10, 100, 17, "One", 1);
    HWND r2 = Make("BUTTON", BS_AUTORADIOBUTTON, 10, 30, 100, 17, "Two", 2);
    HWND r3 = Make("BUTTON", BS_AUTORADIOBUTTON, 10, 50, 100, 17, "Three", 3);
    HWND other = Make("BUTTON", DWORD(BS_AUTORADIOBUTTON) | WS_GROUP, 10, 70, 100, 17, "Other", 4);
    SendMessage(r1, BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(log.notes.empty());  // BM_SETCHECK does not notify
    auto checks = [&] {
        std::vector<LRESULT> c;
        for (HWND h : {r1, r2, r3, other}) c.push_back(SendMessage(h, BM_GETCHECK, 0, 0));
        return c;
    };
    // A click focuses r2 with the button down (no choice yet), then chooses at the release: one click.
    harness.Click(r2, 5, 5);
    harness.Drain();
    EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 1, 0, 1}));
    EXPECT_EQ(log.notes, std::vector<Note>{Command(r2, 2, BN_CLICKED)});
    // The chosen button is the group's tab stop.
    EXPECT_TRUE(GetWindowLongPtr(r2, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtr(r1, GWL_STYLE) & WS_TABSTOP);
    // Focused without the mouse (as the arrows of a group do): chosen at once.
    log.notes.clear();
    SetFocus(r3);
    EXPECT_EQ(checks(), (std::vector<LRESULT>{0, 0, 1, 1}));
    EXPECT_EQ(log.notes, std::vector<Note>{Command(r3, 3, BN_CLICKED)});
    // Focusing a chosen one chooses nothing more.
    log.notes.clear();
    SetFocus(r1);
    SetFocus(other);
    EXPECT_EQ(log.notes, std::vector<Note>{Command(r1, 1, BN_CLICKED)});
    EXPECT_EQ(checks(), (std::vector<LRESULT>{1, 0, 0, 1}));
}

TEST_F(NativeControls, DialogCodesFollowTheKindOfControl) {
    struct Case {
        const char* cls;
        DWORD style;
        LRESULT code;
    } cases[] = {
        {"BUTTON", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {"BUTTON", BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {"BUTTON", BS_CHECKBOX, DLGC_BUTTON},
        {"BUTTON", BS_AUTOCHECKBOX, DLGC_BUTTON},
        {"BUTTON", BS_3STATE, DLGC_BUTTON},
        {"BUTTON", BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {"BUTTON", BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {"BUTTON", BS_GROUPBOX, DLGC_STATIC},
        {"STATIC", SS_LEFT, DLGC_STATIC},
        {"SCROLLBAR", SBS_VERT, DLGC_WANTARROWS},
    };
    for (const Case& c : cases) {
        HWND h = Make(c.cls, c.style, 0, 0, 50, 20);
        EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), c.code) << c.cls << " style " << c.style;
    }
    // BM_SETSTYLE turns a push button into the default one (the dialog manager moves the default so).
    HWND b = Make("BUTTON", BS_PUSHBUTTON, 0, 0, 50, 20);
    SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
}

// ---- BUTTON: pictures -----------------------------------------------------------------------------------

TEST_F(NativeControls, PushButtonFaceDefaultFrameAndFocusRectangle) {
    HWND b = Make("BUTTON", BS_PUSHBUTTON, 10, 10, 75, 25, "OK");
    // The raised face: outer ring cl3DLight top-left, cl3DDkShadow bottom-right.
    EXPECT_EQ(Px(b, 0, 0), C(gdi::cl3DLight));
    EXPECT_EQ(Px(b, 74, 24), C(gdi::cl3DDkShadow));
    EXPECT_EQ(Px(b, 4, 4), C(gdi::clBtnFace));
    // The default button: a clWindowFrame ring, the face one pixel inside.
    SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    harness.Drain();
    EXPECT_EQ(Px(b, 0, 0), C(gdi::clWindowFrame));
    EXPECT_EQ(Px(b, 74, 24), C(gdi::clWindowFrame));
    EXPECT_EQ(Px(b, 73, 23), C(gdi::cl3DDkShadow));
    // Focused: the dotted rectangle 3 inside the face (face 1..74, so 4..71), pixels of even x + y inverted.
    SetFocus(b);
    harness.Drain();
    EXPECT_EQ(Px(b, 4, 4), Inverted(gdi::clBtnFace));
    EXPECT_EQ(Px(b, 5, 4), C(gdi::clBtnFace));
    EXPECT_EQ(Px(b, 70, 20), Inverted(gdi::clBtnFace));
    EXPECT_EQ(Px(b, 3, 3), C(gdi::clBtnFace));
    // Pushed: a one-pixel clBtnShadow frame inside the black one.
    harness.Press(b, 30, 10);
    harness.Drain();
    EXPECT_EQ(Px(b, 1, 1), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(b, 73, 23), C(gdi::clBtnShadow));
    harness.Release(b, 30, 10);
    harness.Drain();
    EXPECT_EQ(Px(b, 1, 1), C(gdi::cl3DLight));
}

TEST_F(NativeControls, PushButtonPaintIsTheFaceTheCaptionAndTheFocusRectangle) {
    HWND b = Make("BUTTON", BS_DEFPUSHBUTTON | BS_MULTILINE, 10, 10, 75, 25, "&Save");
    SetFocus(b);
    SendMessage(b, BM_SETSTATE, 1, 0);
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP bmp = gdi::CreateBitmap(75, 25, 1, 32);
    gdi::SelectObject(dc, bmp);
    auto rec = gdi::StartRecording(dc);
    SendMessage(b, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
    gdi::StopRecording(dc);
    // The text area is the face (1..74 x 1..24) less 2, moved by one while pushed: 4..73 x 4..23. A
    // multi-line caption is measured (CALCRECT draws nothing), then drawn as a block of one line (12)
    // centred in it: 4 + (19 - 12) / 2 = 7.
    std::vector<std::string> expect{
        "FrameRect(0,0,75,25,$00000000)",
        "DrawFrameControl(1,1,74,24,4,$00000210)",
        "DrawText(\"&Save\",4,4,73,23,$00000410)",
        "DrawText(\"&Save\",4,7,73,19,$00000011)",
        "DrawFocusRect(4,4,71,21)",
    };
    EXPECT_EQ(rec->calls, expect);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(bmp);
}

TEST_F(NativeControls, CheckBoxAndRadioPicturesSitInA13PixelSlotBeforeTheCaption) {
    // 17 high: the slot at (0, 2); the caption from x 17, its cell 2..14 (tmHeight 12 centred).
    HWND cb = Make("BUTTON", BS_3STATE, 10, 10, 100, 17, "Check");
    const int mx = 3, my = 2 + 5;  // the mark's first column starts at row 5 of the box
    EXPECT_EQ(Px(cb, mx, my), C(gdi::clWindow));
    EXPECT_EQ(Px(cb, 17, 5), C(gdi::clWindowText));  // the first glyph box
    EXPECT_EQ(Px(cb, 16, 5), C(gdi::clBtnFace));
    SendMessage(cb, BM_SETCHECK, BST_CHECKED, 0);
    harness.Drain();
    EXPECT_EQ(Px(cb, mx, my), C(gdi::clWindowText));
    SendMessage(cb, BM_SETCHECK, BST_INDETERMINATE, 0);
    harness.Drain();
    EXPECT_EQ(Px(cb, mx, my), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(cb, 2, 4), C(gdi::clBtnFace));  // interior of the indeterminate box
    EnableWindow(cb, false);
    SendMessage(cb, BM_SETCHECK, BST_CHECKED, 0);
    harness.Drain();
    EXPECT_EQ(Px(cb, mx, my), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(cb, 2, 4), C(gdi::clBtnFace));
    EXPECT_EQ(Px(cb, 23, 6), C(gdi::clBtnHighlight));  // embossed caption: the highlight one pixel down-right
    EXPECT_EQ(Px(cb, 17, 5), C(gdi::clBtnShadow));

    // Focus: the dotted rectangle around the caption's cell (17..52 x 2..14) widened by one.
    HWND focused = Make("BUTTON", BS_AUTOCHECKBOX, 10, 40, 100, 17, "Check");
    EXPECT_EQ(Px(focused, 16, 2), C(gdi::clBtnFace));
    SetFocus(focused);
    harness.Drain();
    EXPECT_EQ(Px(focused, 16, 2), Inverted(gdi::clBtnFace));
    EXPECT_EQ(Px(focused, 52, 14), Inverted(gdi::clBtnFace));

    // BS_LEFTTEXT: the box at the right edge.
    HWND right = Make("BUTTON", BS_CHECKBOX | BS_LEFTTEXT, 10, 70, 100, 17, "Check");
    SendMessage(right, BM_SETCHECK, BST_CHECKED, 0);
    harness.Drain();
    EXPECT_EQ(Px(right, 87 + mx, my), C(gdi::clWindowText));
    EXPECT_EQ(Px(right, 0, 5), C(gdi::clWindowText));

    // The radio picture is 12 x 12, centred in the slot at (0, 2): ring pixel 'a' at (4, 0), dot at (4, 5).
    HWND radio = Make("BUTTON", BS_RADIOBUTTON, 10, 100, 100, 17, "Radio");
    EXPECT_EQ(Px(radio, 4, 2), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(radio, 0, 2), C(gdi::clBtnFace));
    EXPECT_EQ(Px(radio, 4, 7), C(gdi::clWindow));
    SendMessage(radio, BM_SETCHECK, BST_CHECKED, 0);
    harness.Drain();
    EXPECT_EQ(Px(radio, 4, 7), C(gdi::clWindowText));
}

TEST_F(NativeControls, ParentColoursCheckBoxes) {
    gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
    log.ctlBrush = red;
    log.ctlText = 0xFF0000;
    HWND cb = Make("BUTTON", BS_CHECKBOX, 10, 10, 100, 17, "Check");
    ASSERT_FALSE(log.ctlColorFrom.empty());
    EXPECT_EQ(log.ctlColorFrom.back(), cb);
    EXPECT_EQ(Px(cb, 16, 5), 0x0000FFu);
    EXPECT_EQ(Px(cb, 17, 5), 0xFF0000u);
    gdi::DeleteObject(red);
}

TEST_F(NativeControls, GroupBoxFrameCaptionAndTransparencyToTheMouse) {
    HWND g = Make("BUTTON", BS_GROUPBOX, 10, 10, 150, 60, "Group");
    // The etched frame's top at tmHeight / 2 = 6: clBtnShadow, then clBtnHighlight.
    EXPECT_EQ(Px(g, 100, 6), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(g, 100, 7), C(gdi::clBtnHighlight));
    EXPECT_EQ(Px(g, 0, 30), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(g, 1, 30), C(gdi::clBtnHighlight));
    // The caption at x 8 (five glyphs, 35 pixels) interrupts the frame from 6 to 45.
    EXPECT_EQ(Px(g, 8, 2), C(gdi::clWindowText));
    EXPECT_EQ(Px(g, 6, 6), C(gdi::clBtnFace));
    EXPECT_EQ(Px(g, 44, 6), C(gdi::clBtnFace));
    EXPECT_EQ(Px(g, 45, 6), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(g, 5, 6), C(gdi::clBtnShadow));
    // The inside is not painted: the parent's background shows.
    EXPECT_EQ(Px(g, 70, 30), C(gdi::clWindow));
    // A click goes through to the parent.
    harness.Click(g, 70, 30);
    harness.Drain();
    EXPECT_EQ(log.mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_TRUE(log.notes.empty());
}

// ---- STATIC ---------------------------------------------------------------------------------------------

TEST_F(NativeControls, StaticTextWrapsAtBlanksAndAligns) {
    // "ab cd" is 35 pixels: in 30 it breaks into two lines of 14, the second 12 below.
    struct Case {
        DWORD style;
        int x;  // left of each line
    } cases[] = {{SS_LEFT, 0}, {SS_CENTER, 8}, {SS_RIGHT, 16}};
    for (const Case& c : cases) {
        HWND s = Make("STATIC", c.style, 10, 10, 30, 40, "ab cd");
        EXPECT_EQ(Px(s, c.x, 0), C(gdi::clWindowText)) << c.style;
        EXPECT_EQ(Px(s, c.x, 12), C(gdi::clWindowText)) << c.style;
        if (c.x > 0) {
            EXPECT_EQ(Px(s, c.x - 1, 0), C(gdi::clBtnFace)) << c.style;
        }
        EXPECT_EQ(Px(s, c.x + 13, 0), C(gdi::clBtnFace)) << c.style;  // the column between the glyphs
        DestroyWindow(s);
    }
}

TEST_F(NativeControls, StaticAsksItsParentForColoursAndGreysWhenDisabled) {
    gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
    log.ctlBrush = red;
    log.ctlText = 0xFF0000;
    HWND s = Make("STATIC", SS_LEFT, 10, 10, 60, 20, "Text");
    ASSERT_FALSE(log.ctlColorFrom.empty());
    EXPECT_EQ(log.ctlColorFrom.back(), s);
    EXPECT_EQ(Px(s, 0, 0), 0xFF0000u);
    EXPECT_EQ(Px(s, 50, 0), 0x0000FFu);
    log.ctlBrush = 0;
    log.ctlText = gdi::CLR_INVALID;
    EnableWindow(s, false);
    harness.Drain();
    EXPECT_EQ(Px(s, 0, 0), C(gdi::clGrayText));
    EXPECT_EQ(Px(s, 50, 0), C(gdi::clBtnFace));
    gdi::DeleteObject(red);
}

TEST_F(NativeControls, StaticRectanglesFramesAndTheEtchedLine) {
    struct Case {
        DWORD style;
        gdi::TColor corner, inside, second;  // pixels (5, 0), (5, 5), (5, 1)
    } cases[] = {
        {SS_BLACKRECT, gdi::clWindowFrame, gdi::clWindowFrame, gdi::clWindowFrame},
        {SS_GRAYRECT, gdi::clBtnShadow, gdi::clBtnShadow, gdi::clBtnShadow},
        {SS_WHITERECT, gdi::clWindow, gdi::clWindow, gdi::clWindow},
        {SS_BLACKFRAME, gdi::clWindowFrame, gdi::clBtnFace, gdi::clBtnFace},
        {SS_ETCHEDHORZ, gdi::clBtnShadow, gdi::clBtnFace, gdi::clBtnHighlight},
    };
    for (const Case& c : cases) {
        HWND s = Make("STATIC", c.style, 10, 10, 20, 20);
        EXPECT_EQ(Px(s, 5, 0), C(c.corner)) << c.style;
        EXPECT_EQ(Px(s, 5, 5), C(c.inside)) << c.style;
        EXPECT_EQ(Px(s, 5, 1), C(c.second)) << c.style;
        DestroyWindow(s);
    }
}

TEST_F(NativeControls, StaticReportsClicksOnlyWithNotifyAndIsOtherwiseTransparent) {
    HWND plain = Make("STATIC", SS_LEFT, 10, 10, 60, 20, "Plain", 5);
    harness.Click(plain, 5, 5);
    harness.Drain();
    EXPECT_TRUE(log.notes.empty());
    EXPECT_EQ(log.mouse, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    log.mouse.clear();
    HWND notify = Make("STATIC", SS_LEFT | SS_NOTIFY, 10, 40, 60, 20, "Notify", 6);
    harness.DoubleClick(notify, 5, 5);
    harness.Drain();
    EXPECT_EQ(log.notes, (std::vector<Note>{Command(notify, 6, STN_CLICKED), Command(notify, 6, STN_DBLCLK)}));
    EXPECT_TRUE(log.mouse.empty());
}

// ---- SCROLLBAR and the window scroll bars ------------------------------------------------------------------

TEST_F(NativeControls, ArrowRepeatsAt400ThenEvery100MillisecondsWhileThePointerStaysOnIt) {
    // Vertical, 17 x 100: arrows 0..17 and 83..100.
    HWND sb = Make("SCROLLBAR", SBS_VERT, 250, 10, 17, 100);
    DWORD t0 = GetTickCount();
    harness.Press(sb, 8, 90);
    harness.Drain();
    harness.Advance(399);
    EXPECT_EQ(log.notes.size(), 1u);
    harness.Advance(301);  // 400, 500, 600, 700
    // Off the arrow the repeat pauses (the timer goes on), back on it resumes.
    harness.Move(sb, 8, 50);
    harness.Drain();
    harness.Advance(200);  // 800, 900: nothing
    harness.Move(sb, 8, 95);
    harness.Drain();
    harness.Advance(100);  // 1000
    harness.Release(sb, 8, 95);
    harness.Drain();
    harness.Advance(1000);  // nothing after the release
    std::vector<Note> expect(6, Scroll(WM_VSCROLL, SB_LINEDOWN, 0, sb));
    expect.push_back(Scroll(WM_VSCROLL, SB_ENDSCROLL, 0, sb));
    EXPECT_EQ(log.notes, expect);
    std::vector<DWORD> ticks = Ticks(t0);
    EXPECT_EQ(ticks, (std::vector<DWORD>{0, 400, 500, 600, 700, 1000, 1000}));
    EXPECT_EQ(GetCapture(), HWND(0));
}

TEST_F(NativeControls, PageRepeatStopsWhenTheThumbReachesThePointer) {
    // Range 0..100 without a page: thumb 17 pixels in a 66-pixel track (17..83), offset pos * 49 / 100.
    HWND sb = Make("SCROLLBAR", SBS_VERT, 250, 10, 17, 100);
    log.onNote = [&](const Note& n) {
        if (n.code == SB_PAGEDOWN) SetScrollPos(sb, SB_CTL, GetScrollPos(sb, SB_CTL) + 10, true);
    };
    // y 60: below the thumb until position 60 puts it at 46..63.
    harness.Press(sb, 8, 60);
    harness.Drain();
    harness.Advance(1000);
    harness.Release(sb, 8, 60);
    harness.Drain();
    std::vector<Note> expect(6, Scroll(WM_VSCROLL, SB_PAGEDOWN, 0, sb));
    expect.push_back(Scroll(WM_VSCROLL, SB_ENDSCROLL, 0, sb));
    EXPECT_EQ(log.notes, expect);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 60);
}

TEST_F(NativeControls, ThumbDragTracksPositionsAndEndsWithThumbPosition) {
    // Horizontal 200 x 17, range 0..100, page 20: track 17..183 (166), thumb max(8, 166 * 20 / 101) = 32,
    // positions 0..81 over 134 pixels.
    HWND sb = Make("SCROLLBAR", SBS_HORZ, 10, 150, 200, 17);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 100;
    si.nPage = 20;
    si.nPos = 95;
    EXPECT_EQ(SetScrollInfo(sb, SB_CTL, si), 81);  // clamped to max - page + 1
    EXPECT_EQ(SendMessage(sb, SBM_SETPOS, 0, 1), 81);
    EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 0);
    harness.Drain();
    harness.Press(sb, 22, 8);  // 5 pixels into the thumb
    harness.Drain();
    harness.Move(sb, 89, 8);   // thumb offset 67: position (67 * 81 + 67) / 134 = 41
    harness.Drain();
    SCROLLINFO got;
    got.fMask = SIF_POS | SIF_TRACKPOS;
    ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, got));
    EXPECT_EQ(got.nTrackPos, 41);
    EXPECT_EQ(got.nPos, 0);  // the owner moves the position, not the bar
    // The thumb is drawn where the pointer holds it: 84..116 (its dark outer ring at 115).
    EXPECT_EQ(Px(sb, 115, 8), C(gdi::cl3DDkShadow));
    EXPECT_NE(Px(sb, 116, 8), C(gdi::cl3DDkShadow));
    EXPECT_EQ(Px(sb, 99, 8), C(gdi::clBtnFace));
    EXPECT_EQ(Px(sb, 100, 8), C(gdi::clBtnFace));
    harness.Move(sb, 90, 8);   // offset 68: still 41, no message
    harness.Move(sb, 400, 30); // past the end: 81
    harness.Release(sb, 400, 30);
    harness.Drain();
    std::vector<Note> expect{Scroll(WM_HSCROLL, SB_THUMBTRACK, 0, sb), Scroll(WM_HSCROLL, SB_THUMBTRACK, 41, sb),
                             Scroll(WM_HSCROLL, SB_THUMBTRACK, 81, sb), Scroll(WM_HSCROLL, SB_THUMBPOSITION, 81, sb),
                             Scroll(WM_HSCROLL, SB_ENDSCROLL, 0, sb)};
    EXPECT_EQ(log.notes, expect);
    // Back at the position: the checker shows where the dragged thumb was.
    EXPECT_EQ(Px(sb, 99, 8) == Px(sb, 100, 8), false);
}

TEST_F(NativeControls, ScrollBarKeysAndPressedArrowPicture) {
    HWND sb = Make("SCROLLBAR", DWORD(SBS_VERT) | WS_TABSTOP, 250, 10, 17, 100);
    struct Case {
        int vk;
        unsigned code;
    } cases[] = {{VK_UP, SB_LINEUP},     {VK_LEFT, SB_LINEUP}, {VK_DOWN, SB_LINEDOWN}, {VK_RIGHT, SB_LINEDOWN},
                 {VK_PRIOR, SB_PAGEUP},  {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},   {VK_END, SB_BOTTOM}};
    SetFocus(sb);
    for (const Case& c : cases) {
        log.notes.clear();
        harness.Key(c.vk);
        harness.Drain();
        EXPECT_EQ(log.notes, (std::vector<Note>{Scroll(WM_VSCROLL, c.code, 0, sb), Scroll(WM_VSCROLL, SB_ENDSCROLL, 0, sb)}))
            << c.vk;
    }
    // Unpressed, the up arrow's face has its light outer ring; pressed, the flat clBtnShadow frame.
    EXPECT_EQ(Px(sb, 0, 0), C(gdi::cl3DLight));
    EXPECT_EQ(Px(sb, 16, 16), C(gdi::cl3DDkShadow));
    harness.Press(sb, 8, 8);
    harness.Drain();
    EXPECT_EQ(Px(sb, 0, 0), C(gdi::clBtnShadow));
    EXPECT_EQ(Px(sb, 16, 16), C(gdi::clBtnShadow));
    harness.Release(sb, 8, 8);
    harness.Drain();
    EXPECT_EQ(Px(sb, 0, 0), C(gdi::cl3DLight));
    // Disabled: no thumb (the checker at the thumb's place) and nothing happens on a press.
    EnableWindow(sb, false);
    harness.Drain();
    EXPECT_NE(Px(sb, 8, 20), Px(sb, 9, 20));
    log.notes.clear();
    harness.Click(sb, 8, 90);
    harness.Drain();
    EXPECT_TRUE(log.notes.empty());
}

TEST_F(NativeControls, WindowScrollBarsShareTheRepeatAndTheThumbDrag) {
    // A top-level 200 x 150 with a vertical bar: client 183 wide; the bar at x 183..200 (window
    // coordinates), arrows 17 high, track 116; range 0..99, page 10: thumb 11, positions 0..90 over 105.
    HWND t = CreateWindowEx(0, "NativeTestParent", "", WS_POPUP | WS_VSCROLL, 450, 100, 200, 150, 0);
    SetHostKind(t, HostKind::Managed);
    ShowWindow(t, SW_SHOW);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(t, SB_VERT, si);
    harness.Drain();
    DWORD t0 = GetTickCount();
    harness.Press(t, 190, 140);  // the down arrow
    harness.Drain();
    harness.Advance(500);
    harness.Release(t, 190, 140);
    harness.Drain();
    std::vector<Note> expect(3, Scroll(WM_VSCROLL, SB_LINEDOWN));
    expect.push_back(Scroll(WM_VSCROLL, SB_ENDSCROLL));
    EXPECT_EQ(log.notes, expect);
    EXPECT_EQ(Ticks(t0), (std::vector<DWORD>{0, 400, 500, 500}));
    for (const Note& n : log.notes) EXPECT_EQ(n.to, t);
    log.notes.clear();
    harness.Press(t, 190, 20);   // 3 pixels into the thumb (17..28)
    harness.Move(t, 190, 70);    // offset 50: (50 * 90 + 52) / 105 = 43
    harness.Drain();
    SCROLLINFO got;
    got.fMask = SIF_TRACKPOS;
    GetScrollInfo(t, SB_VERT, got);
    EXPECT_EQ(got.nTrackPos, 43);
    harness.Release(t, 190, 70);
    harness.Drain();
    EXPECT_EQ(log.notes, (std::vector<Note>{Scroll(WM_VSCROLL, SB_THUMBTRACK, 0), Scroll(WM_VSCROLL, SB_THUMBTRACK, 43),
                                            Scroll(WM_VSCROLL, SB_THUMBPOSITION, 43), Scroll(WM_VSCROLL, SB_ENDSCROLL)}));
    // The window's procedure saw none of the tracked mouse messages.
    EXPECT_TRUE(log.mouse.empty());
}

TEST_F(NativeControls, LosingTheCaptureEndsATracking) {
    HWND sb = Make("SCROLLBAR", SBS_VERT, 250, 10, 17, 100);
    harness.Press(sb, 8, 90);
    harness.Drain();
    SetCapture(parent);
    harness.Advance(1000);
    EXPECT_EQ(log.notes, (std::vector<Note>{Scroll(WM_VSCROLL, SB_LINEDOWN, 0, sb), Scroll(WM_VSCROLL, SB_ENDSCROLL, 0, sb)}));
    ReleaseCapture();
    harness.Release(sb, 8, 90);
    harness.Drain();
    EXPECT_EQ(log.notes.size(), 2u);
}

}  // namespace
