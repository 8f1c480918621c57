// The theme service: "off" in production, a recording one for tests.
#include "kit/services/themes.h"

#include "platform/gdi/gdi.h"

namespace kit {

// The base answers clNone for any class, part, state or property, so a caller must be ready for it
// and must not paint with the result unchecked.
TColor ThemeService::GetThemeColor(const std::string&, int, int, int) { return gdi::clNone; }

// Paints nothing, so r keeps the pixels it had.
void ThemeService::DrawThemeBackground(gdi::HDC, const std::string&, int, int, const TRect&) {}

// The flags are ignored, so formatting asked for through them does not change the measured size.
// The result starts at 0,0, so right is the width and bottom the height.
TRect ThemeService::GetThemeTextExtent(gdi::HDC dc, const std::string&, int, int, const std::string& text,
                                       unsigned) {
    gdi::SIZE size;
    gdi::GetTextExtentPoint32(dc, text, size);
    return {0, 0, size.cx, size.cy};
}

void ThemeService::DrawThemeText(gdi::HDC dc, const std::string&, int, int, const std::string& text,
                                 unsigned flags, const TRect& r) {
    // DrawText takes a rectangle it may write to, for example when DT_CALCRECT is set; the copy
    // keeps the caller's r unchanged.
    TRect copy = r;
    gdi::DrawText(dc, text, -1, copy, flags);
}

namespace {
std::unique_ptr<ThemeService>& Current() {
    // Built on first use, so static initialisers elsewhere can already ask for the service. The
    // pointer must never stay null, because Themes() dereferences it unchecked.
    static std::unique_ptr<ThemeService> service = std::make_unique<ThemeService>();
    return service;
}
}  // namespace

ThemeService& Themes() { return *Current(); }

// Ownership of the previous service passes to the caller. A reference obtained from Themes()
// earlier dies with that object, so fetch it anew after a switch.
std::unique_ptr<ThemeService> SetThemeService(std::unique_ptr<ThemeService> service) {
    auto previous = std::move(Current());
    Current() = service ? std::move(service) : std::make_unique<ThemeService>();
    return previous;
}

TColor RecordingThemeService::ElementColor(int part, int state) {
    // Part 4 in state 1 gives RGB(64, 16, 128). Part 16 gives 256, whose low byte is 0, so it
    // looks the same as part 0.
    return TColor(gdi::RGB(part * 16, state * 16, 0x80));
}

TColor RecordingThemeService::PropertyColor(int part, int state, int property) {
    // The mask keeps neighbouring property ids apart in the blue byte: 3802 gives 218 and 3803
    // gives 219.
    return TColor(gdi::RGB(part, state, property & 0xFF));
}

TColor RecordingThemeService::GetThemeColor(const std::string& themeClass, int part, int state, int property) {
    calls.push_back("GetThemeColor(" + themeClass + "," + std::to_string(part) + "," + std::to_string(state) +
                    "," + std::to_string(property) + ")");
    return PropertyColor(part, state, property);
}

void RecordingThemeService::DrawThemeBackground(gdi::HDC dc, const std::string& themeClass, int part, int state,
                                                const TRect& r) {
    calls.push_back("DrawThemeBackground(" + themeClass + "," + std::to_string(part) + "," +
                    std::to_string(state) + "," + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom) + ")");
    // The brush belongs to this call and must be deleted after the fill, or each themed draw would
    // leak a GDI object.
    gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::ColorToRGB(ElementColor(part, state)));
    gdi::FillRect(dc, r, brush);
    gdi::DeleteObject(brush);
}

TRect RecordingThemeService::GetThemeTextExtent(gdi::HDC dc, const std::string& themeClass, int part, int state,
                                                const std::string& text, unsigned flags) {
    calls.push_back("GetThemeTextExtent(" + themeClass + "," + std::to_string(part) + "," + std::to_string(state) +
                    ",\"" + text + "\")");
    // The qualified call runs the base measurement without virtual dispatch, which would come back
    // here and recurse.
    return ThemeService::GetThemeTextExtent(dc, themeClass, part, state, text, flags);
}

void RecordingThemeService::DrawThemeText(gdi::HDC dc, const std::string& themeClass, int part, int state,
                                          const std::string& text, unsigned flags, const TRect& r) {
    calls.push_back("DrawThemeText(" + themeClass + "," + std::to_string(part) + "," + std::to_string(state) +
                    ",\"" + text + "\"," + std::to_string(flags) + "," + std::to_string(r.left) + "," +
                    std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")");
    ThemeService::DrawThemeText(dc, themeClass, part, state, text, flags, r);
}

}  // namespace kit
