// Release tests, monitors, font and text helpers of the kit.
#include "kit/services/system.h"

#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/graphics.h"

namespace kit {

namespace {
// The release tests read this one value, so SetPlatformVersion changes the answers of both from
// the next call on.
PlatformVersion gVersion;
}

PlatformVersion GetPlatformVersion() { return gVersion; }
void SetPlatformVersion(const PlatformVersion& version) { gVersion = version; }

// At most one index is true for a given version: 5.1 on the nt platform matches index 5 only, and
// 6.1 matches none. On w9x the minor number tells the releases apart (0, 10, 90), while index 1
// takes an nt version up to major 4 with whatever minor.
bool IsExactWindowsRelease(int index) {
    const PlatformVersion v = gVersion;
    const bool w9x = v.platformId == 1, nt = v.platformId == 2;
    switch (index) {
    case 0: return w9x && v.major <= 4 && v.minor == 0;
    case 1: return nt && v.major <= 4;
    case 2: return w9x && v.major <= 4 && v.minor == 10;
    case 3: return w9x && v.major <= 4 && v.minor == 90;
    case 4: return nt && v.major == 5 && v.minor == 0;
    case 5: return nt && v.major == 5 && v.minor == 1;
    case 6: return nt && v.major == 5 && v.minor == 2;
    case 7: return nt && v.major == 6 && v.minor == 0;
    default: return false;
    }
}

bool IsAtLeastWindowsRelease(int index) {
    const PlatformVersion v = gVersion;
    const bool w9x = v.platformId == 1, nt = v.platformId == 2;
    switch (index) {
    case 0: return (w9x || nt) && v.major >= 4;
    case 1: return nt && v.major >= 4;
    // The second half is needed because a higher major restarts the minor: 5.0 fails the test for
    // minor 90 but is still later than 4.90. Indices 5 and 6 treat 6.0 in the same way.
    case 3: return (w9x || nt) && ((v.major >= 4 && v.minor >= 90) || v.major >= 5);
    case 4: return nt && v.major >= 5;
    case 5: return nt && ((v.major == 5 && v.minor >= 1) || v.major >= 6);
    case 6: return nt && ((v.major == 5 && v.minor >= 2) || v.major >= 6);
    case 7: return nt && v.major >= 6;
    default: return false;  // index 2 has no at-least test
    }
}

// ---- monitors -------------------------------------------------------------------------------------------
TRect WorkAreaFor(ui::TControl& window) {
    // A control without a window of its own is placed by its parent's window. With no parent
    // either, the handle stays 0 and the choice is left to the mdNearest rule.
    ui::HWND h = 0;
    if (auto* w = dynamic_cast<ui::TWinControl*>(&window)) h = w->Handle();
    else if (window.GetParent() != nullptr) h = window.GetParent()->Handle();
    return ui::Screen().MonitorFromWindow(h, ui::mdNearest).WorkareaRect;
}

int WorkAreaWidthFor(ui::TControl& window) { return WorkAreaFor(window).Width(); }
TRect MonitorWorkRect(const ui::TMonitor& monitor) { return monitor.WorkareaRect; }
TRect MonitorBoundsRect(const ui::TMonitor& monitor) { return monitor.BoundsRect; }

std::optional<ui::TMonitor> FindMonitorAt(TPoint p) {
    for (const ui::TMonitor& m : ui::Screen().Monitors()) {
        const TRect& r = m.BoundsRect;
        // The right and bottom edges are excluded, so monitors side by side never both claim a
        // point: with bounds 0 to 1920 and 1920 to 3840, x = 1920 belongs to the second. A point
        // in a gap gives no monitor.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return m;
    }
    return std::nullopt;
}

// ---- fonts ----------------------------------------------------------------------------------------------
gdi::HFONT CreateRotatedFont(ui::TFont& font, int angle) {
    gdi::LOGFONT lf;
    lf.lfHeight = font.GetHeight();
    lf.lfWidth = 0;
    // The angle is in degrees and GDI counts in tenths, so 90 becomes 900. The caller owns the
    // returned font handle and must delete it.
    lf.lfEscapement = angle * 10;
    lf.lfOrientation = 0;
    const ui::TFontStyles style = font.GetStyle();
    lf.lfWeight = style.Contains(ui::fsBold) ? 700 : 400;
    lf.lfItalic = style.Contains(ui::fsItalic);
    lf.lfUnderline = style.Contains(ui::fsUnderline);
    lf.lfStrikeOut = style.Contains(ui::fsStrikeOut);
    lf.lfCharSet = font.GetCharset();
    // A pitch that is neither variable nor fixed gives 0, the default pitch, which leaves the
    // choice to the font mapper.
    lf.lfPitchAndFamily = font.GetPitch() == ui::fpVariable ? gdi::VARIABLE_PITCH
                          : font.GetPitch() == ui::fpFixed  ? gdi::FIXED_PITCH
                                                            : 0;
    lf.lfFaceName = font.GetName();
    return gdi::CreateFontIndirect(lf);
}

namespace {
gdi::TEXTMETRIC MetricsOf(ui::TFont& font) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, font.Handle());
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    // The old object goes back before the context is deleted, so the font, which belongs to the
    // TFont, is not left selected in it.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return tm;
}
}  // namespace

bool FontIsTrueType(ui::TFont& font) { return (MetricsOf(font).tmPitchAndFamily & gdi::TMPF_TRUETYPE) != 0; }
// Two pixels are added to the font's height: a tmHeight of 13 gives 15.
int FontLineHeight(ui::TFont& font) { return MetricsOf(font).tmHeight + 2; }

// ---- text -----------------------------------------------------------------------------------------------
std::string StripAccelChars(const std::string& caption) {
    // Per code point: a UTF-8 sequence never contains the byte '&', so bytes other than '&' are copied
    // as they stand.
    std::string out;
    const std::size_t n = caption.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char ch = caption[i];
        // The end test comes first and guards the look at the next byte; it also keeps a trailing
        // ampersand. "&File" gives "File", "A && B" gives "A & B", and "Save&" stays as it is.
        if (i + 1 == n || ch != '&') {
            out += ch;
        } else if (caption[i + 1] == '&') {
            out += '&';
            ++i;  // the pair gives one ampersand
        }
    }
    return out;
}

bool InLeadBytes(char) { return false; }
bool ByteInSet(unsigned char ch, const ByteSet& set) { return set.test(ch); }

// The rectangle is passed on by reference, so a change the canvas makes to it reaches the caller.
int CanvasDrawText(ui::TCanvas& canvas, const std::string& text, TRect& rect, unsigned format) {
    return canvas.DrawText(text, rect, format);
}

ui::win::LRESULT SendMessageWithText(ui::win::HWND handle, ui::win::UINT msg, ui::win::WPARAM wParam,
                                     const std::string& text) {
    // The receiver gets a pointer into text, valid only during the call. That is enough because
    // SendMessage returns after the message is handled; a posted message could outlive the string.
    return ui::win::SendMessage(handle, msg, wParam, reinterpret_cast<ui::win::LPARAM>(text.c_str()));
}

}  // namespace kit
