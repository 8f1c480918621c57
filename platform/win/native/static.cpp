// The STATIC class: see static.h. Its font lives in a window property, so it needs no memory of its own.
#include "platform/win/native/static.h"

#include "platform/win/messages.h"

namespace ui::native {

using namespace ui::win;

namespace {

// Property that holds the font handle given by WM_SETFONT; the control does not delete that font.
const char* const kFont = "kv.static.font";

DWORD Style(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }

// Packs the code above the id: code 1 from control 7 gives 0x10007. A control without a parent
// tells nobody.
void NotifyParent(HWND h, unsigned code) {
    HWND parent = GetParent(h);
    if (!parent) return;
    int id = int(GetWindowLongPtr(h, GWLP_ID));
    SendMessage(parent, WM_COMMAND, WPARAM((code & 0xFFFF) << 16 | (unsigned(id) & 0xFFFF)), LPARAM(h));
}

// The type bits of the style select the drawing. The three solid rectangles do not ask the parent
// for colours; the other types do, and unhandled ones end up as plain background.
void Paint(HWND h, gdi::HDC dc) {
    RECT client;
    GetClientRect(h, client);
    DWORD style = Style(h);
    DWORD type = style & SS_TYPEMASK;
    // The parent and the text drawing change the font and colours of a DC that may belong to a
    // WM_PRINTCLIENT caller, so its state is put back at the end.
    int saved = gdi::SaveDC(dc);
    switch (type) {
        // A system colour passed as a brush is its index plus one, which keeps index 0 apart from
        // a null brush.
        case SS_BLACKRECT: gdi::FillRect(dc, client, gdi::HBRUSH(gdi::COLOR_WINDOWFRAME + 1)); break;
        case SS_GRAYRECT: gdi::FillRect(dc, client, gdi::HBRUSH(gdi::COLOR_BTNSHADOW + 1)); break;
        case SS_WHITERECT: gdi::FillRect(dc, client, gdi::HBRUSH(gdi::COLOR_WINDOW + 1)); break;
        default: {
            // The parent chooses the colours; the defaults are clWindowText on clBtnFace.
            gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clWindowText));
            gdi::SetBkColor(dc, gdi::ColorToRGB(gdi::clBtnFace));
            gdi::SetBkMode(dc, gdi::TRANSPARENT);
            HWND parent = GetParent(h);
            // Sent after the defaults are set, so the parent's own colours win. An answer of 0
            // means no brush, and the button face is used.
            LRESULT answer = parent ? SendMessage(parent, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(h)) : 0;
            gdi::FillRect(dc, client, answer ? gdi::HBRUSH(answer) : gdi::HBRUSH(gdi::COLOR_BTNFACE + 1));
            if (type == SS_BLACKFRAME) {
                gdi::FrameRect(dc, client, gdi::HBRUSH(gdi::COLOR_WINDOWFRAME + 1));
            } else if (type == SS_ETCHEDHORZ) {
                RECT line{client.left, client.top, client.right, client.top + 2};
                // Only the top edge is drawn, in a strip two pixels high, whatever the control's
                // height.
                gdi::DrawEdge(dc, line, gdi::EDGE_ETCHED, gdi::BF_TOP);
            } else if (type <= SS_RIGHT) {
                if (gdi::HFONT font = gdi::HFONT(GetProp(h, kFont))) gdi::SelectObject(dc, font);
                // Comes after the parent's answer, so a disabled text is grey even if the parent
                // chose a colour.
                if (!IsWindowEnabled(h)) gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clGrayText));
                unsigned format = gdi::DT_WORDBREAK | gdi::DT_EXPANDTABS |
                                  (type == SS_CENTER ? gdi::DT_CENTER : type == SS_RIGHT ? gdi::DT_RIGHT : gdi::DT_LEFT) |
                                  ((style & SS_NOPREFIX) ? gdi::DT_NOPREFIX : 0);
                RECT r = client;
                gdi::DrawText(dc, GetWindowText(h), -1, r, format);
            }
            break;
        }
    }
    gdi::RestoreDC(dc, saved);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_NCHITTEST:
            // Without SS_NOTIFY the mouse goes through to what lies below.
            if (!(Style(h) & SS_NOTIFY)) return HTTRANSPARENT;
            return DefWindowProc(h, msg, wp, lp);
        case WM_LBUTTONDOWN:
            // Tested again here because a click can also be sent to the window directly, without a
            // hit test.
            if (Style(h) & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (Style(h) & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
            return 0;
        case WM_ERASEBKGND: return 1;  // the paint fills the client area
        case WM_PAINT: {
            PAINTSTRUCT ps;
            gdi::HDC dc = BeginPaint(h, ps);
            if (dc) Paint(h, dc);
            EndPaint(h, ps);
            return 0;
        }
        case WM_PRINTCLIENT: Paint(h, gdi::HDC(wp)); return 0;
        case WM_SETTEXT: {
            // The new text has to be stored before the repaint, since Paint reads it back from the
            // window.
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            InvalidateRect(h, nullptr, false);
            return r;
        }
        case WM_ENABLE: InvalidateRect(h, nullptr, false); return 0;
        case WM_SETFONT:
            SetProp(h, kFont, LONG_PTR(wp));
            // The low word of lp is the caller's redraw flag; without it the new font shows at the
            // next paint.
            if (LOWORD(std::uintptr_t(lp))) InvalidateRect(h, nullptr, false);
            return 0;
        case WM_GETFONT: return GetProp(h, kFont);
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterStaticClass() {
    WNDCLASS c;
    c.lpszClassName = "STATIC";
    c.lpfnWndProc = StaticProc;
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK, and so STN_DBLCLK, arrive. The redraw styles are
    // needed because wrapping and centring depend on the size.
    c.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    c.background = gdi::clNone;
    RegisterClass(c);
}

}  // namespace ui::native
