// The BUTTON class: see button.h. A button keeps its state (check, pushed, focus: the BST_ bits) and
// its font in window properties, so it needs no memory of its own and everything goes with the window.
#include "platform/win/native/button.h"

#include <algorithm>

#include "platform/win/messages.h"

namespace ui::native {

using namespace ui::win;

namespace {

// Runs push buttons, check boxes, radio buttons and group boxes through one window procedure,
// which reads the kind from the style bits on each message. A mouse or Space press sets the pushed
// bit through BM_SETSTATE, and the release clears it and goes to Click, which moves the check
// through BM_SETCHECK and then tells the parent. Changes to the state bits invalidate the window,
// and Paint draws the new picture from the stored bits. The parent is told synchronously and may
// destroy the button, so Click and the mouse handlers test IsWindow before they go on.
// RegisterButtonClass has to run before a button can be created.
const char* const kState = "kv.button.state";  // BST_ bits
const char* const kFont = "kv.button.font";
// Kept apart from BST_PUSHED: dragging off the button clears the pushed bit while the press is
// still tracked, so that dragging back pushes it again.
const char* const kMouseDown = "kv.button.mouse";  // a left press is being tracked
// Without this mark, a Space released here but pressed in another window would count as a click.
const char* const kSpaceDown = "kv.button.space";  // Space is held

// With the gap below, a caption to the right of the picture starts 13 + 4 = 17 pixels from the
// left edge.
constexpr int kBox = 13;      // the slot of the check box and radio pictures
constexpr int kTextGap = 4;   // between that slot and the caption

DWORD Style(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }
// The kind is a number in the low style bits, not a set of flags, so it is compared with ==
// throughout. It is read afresh each time because BM_SETSTYLE can change it.
DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsCheck(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool ThreeState(DWORD t) { return t == BS_3STATE || t == BS_AUTO3STATE; }

// A button that has no property yet reads as 0: unchecked, not pushed, without focus. The two
// lowest bits hold the check value, hence the & 3 in the callers.
unsigned State(HWND h) { return unsigned(GetProp(h, kState)); }
void SetState(HWND h, unsigned s) { SetProp(h, kState, LONG_PTR(s)); }
void Invalidate(HWND h) { InvalidateRect(h, nullptr, false); }

// The control id goes in the low word and the code in the high word, so id 5 with BN_CLICKED (0)
// gives a wParam of 5. The message is sent, not posted: the parent's handler has finished, and may
// have destroyed h, when this returns.
void NotifyParent(HWND h, unsigned code) {
    HWND parent = GetParent(h);
    if (!parent) return;
    int id = int(GetWindowLongPtr(h, GWLP_ID));
    SendMessage(parent, WM_COMMAND, WPARAM((code & 0xFFFF) << 16 | (unsigned(id) & 0xFFFF)), LPARAM(h));
}

// The radio buttons of h's group: the siblings in creation order from the nearest WS_GROUP at or before h
// up to the next WS_GROUP, as the dialog manager groups them.
std::vector<HWND> GroupOf(HWND h) {
    HWND parent = GetParent(h);
    if (!parent) return {h};
    std::vector<HWND> siblings = GetChildren(parent);
    std::reverse(siblings.begin(), siblings.end());  // creation order
    auto self = std::find(siblings.begin(), siblings.end(), h);
    if (self == siblings.end()) return {h};
    // The search starts at h itself, so a button that carries WS_GROUP opens its own group. When
    // no sibling before it has the style, the group starts at the first sibling.
    auto first = self;
    while (first != siblings.begin() && !(GetWindowLongPtr(*first, GWL_STYLE) & WS_GROUP)) --first;
    // Starting one past h keeps its own WS_GROUP from ending the group at once. For siblings A
    // (WS_GROUP), B, C, D (WS_GROUP) and h = B, first stops at A and last at D, which gives A, B,
    // C.
    auto last = self + 1;
    while (last != siblings.end() && !(GetWindowLongPtr(*last, GWL_STYLE) & WS_GROUP)) ++last;
    return {first, last};
}

// The click's own effect (the automatic kinds change their check), then BN_CLICKED.
void Click(HWND h) {
    DWORD t = Type(h);
    unsigned check = State(h) & 3;
    // A two-state box goes to unchecked from any non-zero check. A three-state box cycles 0, 1, 2
    // and back to 0 by (check + 1) % 3. The kinds that are not automatic skip this chain and keep
    // their check until somebody sends BM_SETCHECK.
    if (t == BS_AUTOCHECKBOX) SendMessage(h, BM_SETCHECK, check ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (t == BS_AUTO3STATE) SendMessage(h, BM_SETCHECK, (check + 1) % 3, 0);
    else if (t == BS_AUTORADIOBUTTON) {
        SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
        // The siblings may be of any class, so each is asked by WM_GETDLGCODE whether it is a
        // radio button. GroupOf returned a copy of the handles, and a message sent in an earlier
        // round may have destroyed a window in it, hence the IsWindow test.
        for (HWND o : GroupOf(h))
            if (o != h && IsWindow(o) && (SendMessage(o, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
                SendMessage(o, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Sent last, so a parent that asks for the check in its BN_CLICKED handler already gets the
    // new value.
    if (IsWindow(h)) NotifyParent(h, BN_CLICKED);
}

void SetPushed(HWND h, bool pushed) { SendMessage(h, BM_SETSTATE, pushed ? 1 : 0, 0); }

// Draws a caption in rect with the format's alignment, vertically centred (a word-wrapped block as a
// whole); a disabled caption is embossed (clBtnHighlight one pixel down and right, then clBtnShadow).
// Returns the rectangle the text covers.
RECT DrawCaption(gdi::HDC dc, const std::string& text, RECT rect, unsigned format, bool enabled) {
    // DT_LEFT is zero, so left alignment is the absence of both bits.
    unsigned align = format & (gdi::DT_CENTER | gdi::DT_RIGHT);
    bool single = !(format & gdi::DT_WORDBREAK);
    RECT calc = rect;
    // This call only measures. The alignment bits are taken out, and calc is a copy, so rect still
    // holds the full area for the placing below.
    gdi::DrawText(dc, text, -1, calc, (format & ~(gdi::DT_VCENTER | gdi::DT_CENTER | gdi::DT_RIGHT)) | gdi::DT_CALCRECT);
    int tw = calc.Width(), th = calc.Height();
    RECT box = rect;
    // For an area 20 high and text 13 high the offset is 7 / 2 = 3. Text taller than the area gets
    // a negative offset and sticks out above and below.
    box.top = rect.top + (rect.Height() - th) / 2;
    box.bottom = box.top + th;
    if (align & gdi::DT_RIGHT) box.left = rect.right - tw;
    else if (align & gdi::DT_CENTER) box.left = rect.left + (rect.Width() - tw) / 2;
    box.right = box.left + tw;
    // The drawing rectangle keeps the full width, because DrawText does the horizontal alignment
    // itself; box only tells the caller where the text lands. DT_VCENTER works for single lines
    // only, so a wrapped block gets its computed top and bottom instead.
    RECT draw = rect;
    if (!single) {
        draw.top = box.top;
        draw.bottom = box.bottom;
    }
    unsigned f = format | (single ? gdi::DT_SINGLELINE | gdi::DT_VCENTER : 0);
    if (enabled) {
        gdi::DrawText(dc, text, -1, draw, f);
    } else {
        // The highlight copy must come first, as the shadow copy is drawn over it. The DC's text
        // colour is put back afterwards.
        gdi::COLORREF old = gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clBtnHighlight));
        RECT shifted{draw.left + 1, draw.top + 1, draw.right + 1, draw.bottom + 1};
        gdi::DrawText(dc, text, -1, shifted, f);
        gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clBtnShadow));
        gdi::DrawText(dc, text, -1, draw, f);
        gdi::SetTextColor(dc, old);
    }
    return box;
}

unsigned HorizontalFormat(DWORD style, unsigned fallback) {
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves both as the mask and as one of the
    // values. With neither bit set the caller's fallback applies: centred for push buttons, left
    // for the other kinds.
    switch (style & BS_CENTER) {
        case BS_LEFT: return gdi::DT_LEFT;
        case BS_RIGHT: return gdi::DT_RIGHT;
        case BS_CENTER: return gdi::DT_CENTER;
        default: return fallback;
    }
}

// The brush of a check box, radio button or group box: the parent's answer to WM_CTLCOLORSTATIC, which
// may also change the DC's colours; the defaults are clWindowText on clBtnFace.
gdi::HBRUSH StaticColours(HWND h, gdi::HDC dc) {
    // The defaults are set before the parent is asked, so whatever it sets on the DC wins, and a
    // parent that does nothing leaves them in force.
    gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clWindowText));
    gdi::SetBkColor(dc, gdi::ColorToRGB(gdi::clBtnFace));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    HWND parent = GetParent(h);
    LRESULT answer = parent ? SendMessage(parent, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(h)) : 0;
    // A system colour index plus one stands for that colour's brush, the usual Win32 convention,
    // so there is no brush to delete.
    return answer ? gdi::HBRUSH(answer) : gdi::HBRUSH(gdi::COLOR_BTNFACE + 1);
}

// Paints from the outside in. A default button of 75 by 25 gets its black frame at the rim, the
// face at 1,1 to 74,24, the caption area at 3,3 to 72,22 and the focus rectangle at 4,4 to 71,21.
void PaintPush(HWND h, gdi::HDC dc, const RECT& client, const std::string& text, unsigned state, bool enabled) {
    DWORD style = Style(h);
    gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clBtnText));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // Only the changes the parent makes to the DC count here. Its returned brush is not used,
    // since DrawFrameControl paints the face.
    if (HWND parent = GetParent(h)) SendMessage(parent, WM_CTLCOLORBTN, WPARAM(dc), LPARAM(h));
    RECT face = client;
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        // The default button's extra frame.
        gdi::FrameRect(dc, face, gdi::HBRUSH(gdi::COLOR_WINDOWFRAME + 1));
        face = {face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    }
    bool pushed = (state & BST_PUSHED) != 0;
    RECT f = face;
    gdi::DrawFrameControl(dc, f, gdi::DFC_BUTTON,
                          gdi::DFCS_BUTTONPUSH | (pushed ? gdi::DFCS_PUSHED : 0) | ((style & BS_FLAT) ? gdi::DFCS_FLAT : 0));
    RECT textRect{face.left + 2, face.top + 2, face.right - 2, face.bottom - 2};
    // The caption moves one pixel right and down with the pushed face; the focus rectangle below
    // stays where it is.
    if (pushed) textRect = {textRect.left + 1, textRect.top + 1, textRect.right + 1, textRect.bottom + 1};
    unsigned format = HorizontalFormat(style, gdi::DT_CENTER) | ((style & BS_MULTILINE) ? gdi::DT_WORDBREAK : 0);
    DrawCaption(dc, text, textRect, format, enabled);
    if (state & BST_FOCUS) {
        RECT focus{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
        if (!focus.Empty()) gdi::DrawFocusRect(dc, focus);
    }
}

void PaintCheck(HWND h, gdi::HDC dc, const RECT& client, const std::string& text, unsigned state, bool enabled) {
    DWORD style = Style(h);
    DWORD t = style & BS_TYPEMASK;
    // StaticColours runs before the fill and also leaves the text colour on the DC that
    // DrawCaption uses later.
    gdi::FillRect(dc, client, StaticColours(h, dc));
    bool leftText = (style & BS_LEFTTEXT) != 0;
    int boxLeft = leftText ? client.right - kBox : client.left;
    int boxTop = client.top + (client.Height() - kBox) / 2;
    RECT box{boxLeft, boxTop, boxLeft + kBox, boxTop + kBox};
    unsigned check = state & 3;
    unsigned dfcs = IsRadio(t) ? gdi::DFCS_BUTTONRADIO : gdi::DFCS_BUTTONCHECK;
    // Indeterminate is drawn as checked plus the three-state flag; unchecked adds neither.
    if (check == BST_CHECKED) dfcs |= gdi::DFCS_CHECKED;
    else if (check == BST_INDETERMINATE) dfcs |= gdi::DFCS_CHECKED | gdi::DFCS_BUTTON3STATE;
    if (state & BST_PUSHED) dfcs |= gdi::DFCS_PUSHED;
    if (!enabled) dfcs |= gdi::DFCS_INACTIVE;
    gdi::DrawFrameControl(dc, box, gdi::DFC_BUTTON, dfcs);
    // In a client 100 wide the text gets 17 to 100, or 0 to 83 with BS_LEFTTEXT, where the picture
    // takes 87 to 100.
    RECT textRect = leftText ? RECT{client.left, client.top, client.right - kBox - kTextGap, client.bottom}
                             : RECT{client.left + kBox + kTextGap, client.top, client.right, client.bottom};
    // This also skips the focus rectangle, which is placed around the caption and has nothing to
    // surround without one.
    if (text.empty() || textRect.Empty()) return;
    unsigned format = HorizontalFormat(style, gdi::DT_LEFT) | ((style & BS_MULTILINE) ? gdi::DT_WORDBREAK : 0);
    RECT covered = DrawCaption(dc, text, textRect, format, enabled);
    if (state & BST_FOCUS) {
        RECT focus{std::max(covered.left - 1, client.left), std::max(covered.top - 1, client.top),
                   std::min(covered.right + 1, client.right), std::min(covered.bottom + 1, client.bottom)};
        if (!focus.Empty()) gdi::DrawFocusRect(dc, focus);
    }
}

void PaintGroup(HWND h, gdi::HDC dc, const RECT& client, const std::string& text, bool enabled) {
    DWORD style = Style(h);
    gdi::HBRUSH brush = StaticColours(h, dc);
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    // The top line runs through the middle of the caption's row: a font 13 high puts it 6 pixels
    // down.
    RECT frame{client.left, client.top + tm.tmHeight / 2, client.right, client.bottom};
    gdi::DrawEdge(dc, frame, gdi::EDGE_ETCHED, gdi::BF_RECT);
    if (text.empty()) return;
    RECT calc{0, 0, client.Width(), tm.tmHeight};
    gdi::DrawText(dc, text, -1, calc, gdi::DT_SINGLELINE | gdi::DT_CALCRECT);
    int tw = calc.Width();
    unsigned align = HorizontalFormat(style, gdi::DT_LEFT);
    // For a client 200 wide and a caption 40 wide, x is 80 centred, 200 - 8 - 40 = 152 on the
    // right and 8 on the left.
    int x = align == gdi::DT_CENTER ? (client.Width() - tw) / 2 : align == gdi::DT_RIGHT ? client.right - 8 - tw : 8;
    // The caption interrupts the frame: its cell and two pixels on each side take the background.
    gdi::FillRect(dc, {x - 2, client.top, x + tw + 2, client.top + tm.tmHeight}, brush);
    // x already carries the alignment and the rectangle is as wide as the text, so DT_LEFT is
    // enough.
    DrawCaption(dc, text, {x, client.top, x + tw, client.top + tm.tmHeight}, gdi::DT_LEFT, enabled);
}

void Paint(HWND h, gdi::HDC dc) {
    RECT client;
    GetClientRect(h, client);
    // WM_PRINTCLIENT passes in a DC that belongs to the sender, so the font, colours and
    // background mode set while painting are undone at the end.
    int saved = gdi::SaveDC(dc);
    if (gdi::HFONT font = gdi::HFONT(GetProp(h, kFont))) gdi::SelectObject(dc, font);
    std::string text = GetWindowText(h);
    bool enabled = IsWindowEnabled(h);
    unsigned state = State(h);
    DWORD t = Type(h);
    // A kind that is not a group box, check box or radio button is painted as a push button.
    if (t == BS_GROUPBOX) PaintGroup(h, dc, client, text, enabled);
    else if (IsCheck(t) || IsRadio(t)) PaintCheck(h, dc, client, text, state, enabled);
    else PaintPush(h, dc, client, text, state, enabled);
    gdi::RestoreDC(dc, saved);
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE: {
            DWORD t = Type(h);
            if (t == BS_GROUPBOX) return DLGC_STATIC;
            if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (IsCheck(t)) return DLGC_BUTTON;
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        }
        case WM_NCHITTEST:
            // A group box lets the mouse through to what lies below it.
            if (Type(h) == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProc(h, msg, wp, lp);
        case WM_ERASEBKGND: return 1;  // the paint covers what it needs
        case WM_PAINT: {
            PAINTSTRUCT ps;
            gdi::HDC dc = BeginPaint(h, ps);
            if (dc) Paint(h, dc);
            EndPaint(h, ps);
            return 0;
        }
        case WM_PRINTCLIENT: Paint(h, gdi::HDC(wp)); return 0;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            Invalidate(h);
            return r;
        }
        case WM_ENABLE: Invalidate(h); return 0;
        case WM_SETFONT:
            // Only the handle is kept. Nothing here deletes the font, so whoever made it must keep
            // it alive while the button uses it.
            SetProp(h, kFont, LONG_PTR(wp));
            if (LOWORD(std::uintptr_t(lp))) Invalidate(h);
            return 0;
        case WM_GETFONT: return GetProp(h, kFont);
        case WM_SETFOCUS: {
            SetState(h, State(h) | BST_FOCUS);
            Invalidate(h);
            // A radio button focused by the keyboard (no left button down) is chosen, as the arrows of a
            // group move the choice with the focus.
            DWORD t = Type(h);
            // WM_LBUTTONDOWN takes the capture before the focus, so the GetCapture test keeps a
            // mouse press from clicking here and again on its release. A radio button that is
            // already checked is not clicked again.
            if (IsRadio(t) && !(State(h) & 3) && GetCapture() != h && GetKeyState(VK_LBUTTON) >= 0) Click(h);
            return 0;
        }
        case WM_KILLFOCUS: {
            unsigned s = State(h) & ~BST_FOCUS;
            SetState(h, s);
            // Losing the focus while Space is held cancels the push without a click; with the mark
            // gone, the later WM_KEYUP does nothing.
            if (GetProp(h, kSpaceDown)) {
                RemoveProp(h, kSpaceDown);
                SetPushed(h, false);
            }
            Invalidate(h);
            return 0;
        }
        case WM_LBUTTONDOWN:
        // With CS_DBLCLKS the second press of a fast pair arrives as this message. Handling it
        // like the first makes two quick presses two clicks.
        case WM_LBUTTONDBLCLK:
            if (Type(h) == BS_GROUPBOX) return 0;
            SetProp(h, kMouseDown, 1);
            // The capture brings the moves and the release here even when the pointer is outside
            // the button. It must come before SetFocus, whose handler tests for it.
            SetCapture(h);
            if (GetFocus() != h) SetFocus(h);
            if (IsWindow(h)) SetPushed(h, true);
            return 0;
        case WM_MOUSEMOVE:
            if (GetProp(h, kMouseDown) && GetCapture() == h) {
                RECT r;
                GetClientRect(h, r);
                int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
                // The right and bottom edges are exclusive: on a button 75 wide, x = 74 is inside
                // and x = 75 is outside.
                bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                if (inside != ((State(h) & BST_PUSHED) != 0)) SetPushed(h, inside);
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!GetProp(h, kMouseDown)) return 0;
            // The mark goes before ReleaseCapture, which sends WM_CAPTURECHANGED; with the mark
            // still set, that handler would treat this normal release as a lost press.
            RemoveProp(h, kMouseDown);
            bool pushed = (State(h) & BST_PUSHED) != 0;
            if (pushed) SetPushed(h, false);
            ReleaseCapture();
            // A release outside the button does not click, because WM_MOUSEMOVE has already
            // cleared the pushed bit.
            if (pushed && IsWindow(h)) Click(h);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the capture in mid-press: the push is withdrawn and no click
            // follows.
            if (GetProp(h, kMouseDown)) {
                RemoveProp(h, kMouseDown);
                SetPushed(h, false);
            }
            return 0;
        case WM_KEYDOWN:
            // Space pushes the button; its release clicks. An auto-repeat changes nothing.
            if (int(wp) == VK_SPACE && !(std::uint32_t(lp) & (1u << 30)) && Type(h) != BS_GROUPBOX) {
                SetProp(h, kSpaceDown, 1);
                SetPushed(h, true);
            }
            return 0;
        case WM_KEYUP:
            if (int(wp) == VK_SPACE && GetProp(h, kSpaceDown)) {
                RemoveProp(h, kSpaceDown);
                // The bit is read before it is cleared. If something reset it through BM_SETSTATE
                // while Space was held, the release does not click.
                bool pushed = (State(h) & BST_PUSHED) != 0;
                SetPushed(h, false);
                if (pushed) Click(h);
            }
            return 0;
        case BM_GETCHECK: {
            DWORD t = Type(h);
            return (IsCheck(t) || IsRadio(t)) ? LRESULT(State(h) & 3) : 0;
        }
        case BM_SETCHECK: {
            DWORD t = Type(h);
            if (!IsCheck(t) && !IsRadio(t)) return 0;
            unsigned check = unsigned(wp) & 3;
            // A kind without a third state takes 2 as checked, so BM_SETCHECK with 2 stores 1 in a
            // BS_AUTOCHECKBOX and 2 in a BS_AUTO3STATE.
            if (check == BST_INDETERMINATE && !ThreeState(t)) check = BST_CHECKED;
            if (check == 3) check = BST_CHECKED;
            unsigned s = State(h);
            if ((s & 3) != check) {
                // Only the two check bits change. A focused, checked button (8 | 1 = 9) that is
                // unchecked becomes 8 and keeps its focus.
                SetState(h, (s & ~3u) | check);
                Invalidate(h);
            }
            // The chosen radio button of a group is its tab stop.
            if (IsRadio(t)) {
                LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
                // Done even when the check did not change, so the tab stop is brought in line with
                // the check on each BM_SETCHECK.
                SetWindowLongPtr(h, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
            }
            return 0;
        }
        case BM_GETSTATE: return LRESULT(State(h));
        case BM_SETSTATE: {
            unsigned s = State(h);
            unsigned n = wp ? (s | BST_PUSHED) : (s & ~BST_PUSHED);
            if (n != s) {
                SetState(h, n);
                Invalidate(h);
            }
            return 0;
        }
        case BM_SETSTYLE: {
            LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
            // The button styles live in the low 16 bits; the WS_ bits above them, such as
            // WS_VISIBLE and WS_TABSTOP, are preserved.
            SetWindowLongPtr(h, GWL_STYLE, (style & ~LONG_PTR(0xFFFF)) | LONG_PTR(wp & 0xFFFF));
            if (lp) Invalidate(h);
            return 0;
        }
        case BM_CLICK:
            // Goes straight to Click without showing a push. A disabled button ignores it.
            if (IsWindowEnabled(h) && Type(h) != BS_GROUPBOX) Click(h);
            return 0;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterButtonClass() {
    WNDCLASS c;
    c.lpszClassName = "BUTTON";
    c.lpfnWndProc = ButtonProc;
    // Captions and pictures are placed relative to the client size, so a resize has to repaint the
    // whole window, not just the uncovered strip.
    c.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    c.background = gdi::clNone;
    RegisterClass(c);
}

}  // namespace ui::native
