// The library dialogs' frame (see dialog_frame.h). The caption state and size are process-wide, as only
// one library dialog is up at a time.
#include "reporting/dialogs/dialog_frame.h"

#include <algorithm>
#include <cmath>

#include "tracing/util/files.h"

namespace reporting::dialogs {

using namespace ui::win;

namespace {

struct FrameState {
    bool active = true;
    int captionMetric = 0;  // SM_CYSMCAPTION or SM_CYCAPTION, as the dialog was prepared
} g_frame;

gdi::HBRUSH Brush(gdi::COLORREF c) { return gdi::CreateSolidBrush(c); }

void FillWith(HDC dc, const RECT& r, gdi::COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    auto b = Brush(c);
    gdi::FillRect(dc, r, b);
    gdi::DeleteObject(b);
}

void FrameWith(HDC dc, const RECT& r, gdi::COLORREF c) {
    auto b = Brush(c);
    gdi::FrameRect(dc, r, b);
    gdi::DeleteObject(b);
}

// The title font: the caption font's height, bold, in the dialogs' proportional face.
gdi::HFONT CreateTitleFont() {
    gdi::LOGFONT lf;
    lf.lfHeight = -11;  // the system caption font's height
    lf.lfWeight = 700;
    lf.lfFaceName = tracing::DefaultAnsiCharset() == 0 ? "Verdana" : "MS Sans Serif";
    lf.lfPitchAndFamily = gdi::VARIABLE_PITCH | gdi::FF_ROMAN;
    return gdi::CreateFontIndirect(lf);
}

int CaptionMetric() {
    return g_frame.captionMetric ? g_frame.captionMetric : gdi::GetSystemMetrics(gdi::SM_CYSMCAPTION);
}

}  // namespace

bool& DetailedModeFlag() {
    static bool detailed = false;
    return detailed;
}

bool OwnLook(std::uint16_t dialogFlags) {
    return (dialogFlags & tracing::dialog_flags::kOwnLook) != 0;
}

TOwnLookColours OwnLookColours(bool active) {
    if (active) return {gdi::RGB(64, 64, 64), gdi::RGB(128, 128, 128), gdi::RGB(130, 155, 194)};
    return {gdi::RGB(48, 48, 48), gdi::RGB(96, 96, 96), gdi::RGB(151, 151, 151)};
}

TFrameRects ComputeFrameRects(HWND window) {
    RECT w;
    GetWindowRect(window, w);
    TFrameRects r;
    r.window = {0, 0, w.right - w.left, w.bottom - w.top};
    const int fx = gdi::GetSystemMetrics(gdi::SM_CXFRAME) - 1, fy = gdi::GetSystemMetrics(gdi::SM_CYFRAME) - 1;
    r.inner = {fx, fy, r.window.right - fx, r.window.bottom - fy};
    r.caption = {fx + 1, fy + 1, r.window.right - fx - 1, fy + 1 + CaptionMetric() - 1};
    r.clientFrame = {r.inner.left, r.caption.bottom + 1, r.inner.right, r.inner.bottom};
    return r;
}

void PrepareCaption(HWND window, std::uint16_t dialogFlags, bool smallCaption) {
    g_frame.active = true;
    if (smallCaption) {
        g_frame.captionMetric = gdi::GetSystemMetrics(gdi::SM_CYSMCAPTION);
    } else {
        SetWindowLongPtr(window, GWL_EXSTYLE, GetWindowLongPtr(window, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_TOOLWINDOW));
        g_frame.captionMetric = gdi::GetSystemMetrics(gdi::SM_CYCAPTION);
    }
    if (dialogFlags & tracing::dialog_flags::kTopMost)
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void PrepareDialogWindow(HWND window, std::uint16_t dialogFlags, tracing::TVnDialogKind requested, bool flag) {
    const bool small = (OwnLook(dialogFlags) && requested != tracing::dkMsStyle) || flag;
    PrepareCaption(window, dialogFlags, small);
    RECT r;
    GetWindowRect(window, r);
    SetWindowPos(window, 0, 0, 0, r.right - r.left, r.bottom - r.top + g_frame.captionMetric - 18,
                 SWP_NOMOVE | SWP_NOZORDER);
}

bool PaintOwnLookFrame(UINT message, WPARAM w, const std::string& title, HWND window, std::uint16_t dialogFlags) {
    if (!OwnLook(dialogFlags)) return false;
    if (message == WM_NCACTIVATE) g_frame.active = w != 0;
    const TFrameRects r = ComputeFrameRects(window);
    const TOwnLookColours colours = OwnLookColours(g_frame.active);
    HDC dc = GetWindowDC(window);
    if (!dc) return true;
    // The frame only: the client area is the dialog's own to paint.
    RECT client;
    GetClientRect(window, client);
    POINT origin{0, 0};
    ClientToScreen(window, origin);
    RECT wr;
    GetWindowRect(window, wr);
    const int cx = origin.x - wr.left, cy = origin.y - wr.top;
    gdi::ExcludeClipRect(dc, cx, cy, cx + client.right, cy + client.bottom);

    // What no step below reaches (between the caption and the border) takes the border colour.
    FillWith(dc, r.inner, colours.border);
    // The caption: bands shrinking by two pixels at the top and the bottom, each a little darker.
    {
        RECT band = r.caption;
        double red = gdi::GetRValue(colours.captionStart), green = gdi::GetGValue(colours.captionStart),
               blue = gdi::GetBValue(colours.captionStart);
        for (int i = (r.caption.bottom - r.caption.top) / 5; i > 0; --i) {
            red = std::min(255.0, std::round(red * 0.96));
            green = std::min(255.0, std::round(green * 0.96));
            blue = std::min(255.0, std::round(blue * 0.96));
            FillWith(dc, band, gdi::RGB(int(red), int(green), int(blue)));
            band.top += 2;
            band.bottom -= 2;
        }
    }
    FrameWith(dc, r.window, colours.frame);
    if (DetailedModeFlag()) {
        FrameWith(dc, r.clientFrame, colours.frame);
        FrameWith(dc, r.inner, colours.frame);
    } else {
        RECT f = r.clientFrame;
        f.bottom -= 1;
        FrameWith(dc, f, colours.frame);
    }
    // The border strips between the outer frame and the inside.
    const RECT outer{r.window.left + 1, r.window.top + 1, r.window.right - 1, r.window.bottom - 1};
    FillWith(dc, {outer.left, outer.top, outer.right, r.inner.top}, colours.border);
    FillWith(dc, {outer.left, r.inner.bottom, outer.right, outer.bottom}, colours.border);
    FillWith(dc, {outer.left, r.inner.top, r.inner.left, r.inner.bottom}, colours.border);
    FillWith(dc, {r.inner.right, r.inner.top, outer.right, r.inner.bottom}, colours.border);
    // The title, vertically centred in the caption: a dark shadow one pixel right of the white text.
    gdi::HFONT font = CreateTitleFont();
    auto old = gdi::SelectObject(dc, font);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    constexpr unsigned kTitle = gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX;
    auto title_at = [&](int dx, gdi::COLORREF colour) {
        RECT t{r.caption.left + dx, r.caption.top, r.caption.right, r.caption.bottom};
        gdi::SetTextColor(dc, colour);
        gdi::DrawText(dc, title, -1, t, kTitle);
    };
    if (g_frame.active) {
        title_at(5, gdi::RGB(34, 34, 34));
        title_at(4, gdi::RGB(255, 255, 255));
    } else {
        title_at(4, gdi::RGB(224, 224, 224));
    }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
    ReleaseDC(window, dc);
    return true;
}

}  // namespace reporting::dialogs
