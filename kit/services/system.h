// Non-drawing helpers shared by the kit: the platform release tests, monitor work areas, font and text
// utilities.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/base/types.h"
#include "platform/gdi/types.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/win.h"

namespace ui {
class TControl;
class TCanvas;
class TFont;
}  // namespace ui

namespace kit {

// ---- platform releases ------------------------------------------------------------------------------
// The version the release tests read: platform 1 for the 9x family, 2 for NT; fixed at NT 6.1 here and
// settable by tests.
struct PlatformVersion {
    int platformId = 2;
    int major = 6;
    int minor = 1;
};
PlatformVersion GetPlatformVersion();
void SetPlatformVersion(const PlatformVersion& version);

// Index 0 Windows 95, 1 NT 4, 2 98, 3 Me, 4 2000, 5 XP, 6 Server 2003, 7 Vista (the releases the kit's
// look decisions name).
bool IsExactWindowsRelease(int index);
bool IsAtLeastWindowsRelease(int index);

// ---- monitors -----------------------------------------------------------------------------------------
// The work area of the monitor nearest to the control's window (screen coordinates).
TRect WorkAreaFor(ui::TControl& window);
int WorkAreaWidthFor(ui::TControl& window);
TRect MonitorWorkRect(const ui::TMonitor& monitor);
TRect MonitorBoundsRect(const ui::TMonitor& monitor);
// The first monitor, in the screen's order, whose bounds contain p; none when no monitor does.
std::optional<ui::TMonitor> FindMonitorAt(TPoint p);

// ---- fonts --------------------------------------------------------------------------------------------
// A new font handle (owned by the caller) like the font, turned by angle degrees counter-clockwise.
gdi::HFONT CreateRotatedFont(ui::TFont& font, int angle);
// False for the legacy raster faces, which the layer reports without the TrueType flag.
bool FontIsTrueType(ui::TFont& font);
// The font's cell height plus 2.
int FontLineHeight(ui::TFont& font);

// ---- text ---------------------------------------------------------------------------------------------
// Drops the accelerator marks of a caption: "&&" gives "&", "&F" gives "F", a last "&" stays. Works per
// code point (the text is UTF-8).
std::string StripAccelChars(const std::string& caption);
// The text is UTF-8, which has no lead bytes of a double-byte code page: always false.
bool InLeadBytes(char ch);
using ByteSet = std::bitset<256>;
bool ByteInSet(unsigned char ch, const ByteSet& set);
inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }
// DrawText on the canvas; returns the drawn height.
int CanvasDrawText(ui::TCanvas& canvas, const std::string& text, TRect& rect, unsigned format);
// Sends msg with lParam pointing at the NUL-terminated text.
ui::win::LRESULT SendMessageWithText(ui::win::HWND handle, ui::win::UINT msg, ui::win::WPARAM wParam,
                                     const std::string& text);

}  // namespace kit
