// The visual-style (theme) service the kit's painters ask. On this platform themes are off, so the
// classic paths run everywhere; a recording service that answers "on" lets tests reach the themed
// branches and check which element and state each one asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/types.h"
#include "platform/gdi/types.h"

namespace kit {

// Theme classes, parts, states and colour properties the kit asks for (ids of the platform's theme API).
inline const std::string kThemeButton = "BUTTON";
inline const std::string kThemeEdit = "EDIT";
inline const std::string kThemeExplorerBar = "EXPLORERBAR";
inline const std::string kThemeComboBox = "COMBOBOX";
inline const std::string kThemeToolbar = "TOOLBAR";
inline const std::string kThemeRebar = "REBAR";
enum : int {
    BP_GROUPBOX = 4, GBS_NORMAL = 1, GBS_DISABLED = 2,
    EBP_HEADERBACKGROUND = 1, EBP_NORMALGROUPBACKGROUND = 5, EBP_SPECIALGROUPBACKGROUND = 9,
    EBP_SPECIALGROUPHEAD = 12,
    CP_DROPDOWNBUTTON = 1, CBXS_NORMAL = 1,
    TP_SEPARATOR = 5, TP_SEPARATORVERT = 6,
    TMT_BORDERCOLOR = 3801, TMT_FILLCOLOR = 3802, TMT_TEXTCOLOR = 3803, TMT_GRADIENTCOLOR1 = 3810,
};

class ThemeService {
public:
    virtual ~ThemeService() = default;
    // Whether visual styles are on for the application.
    virtual bool ThemesEnabled() const { return false; }
    // A colour property of a part; clNone when the theme has none.
    virtual TColor GetThemeColor(const std::string& themeClass, int part, int state, int property);
    // Draws a part's background into r.
    virtual void DrawThemeBackground(gdi::HDC dc, const std::string& themeClass, int part, int state,
                                     const TRect& r);
    // The extent of a text drawn with a part (no bounding rectangle): the DC's text extent here.
    virtual TRect GetThemeTextExtent(gdi::HDC dc, const std::string& themeClass, int part, int state,
                                     const std::string& text, unsigned flags);
    // Draws a text with a part: DrawText in the DC's font and colours here.
    virtual void DrawThemeText(gdi::HDC dc, const std::string& themeClass, int part, int state,
                               const std::string& text, unsigned flags, const TRect& r);
};

// The process-wide service (themes off unless a test installed another).
ThemeService& Themes();
// Installs a service (null: the "off" one) and returns the previous one.
std::unique_ptr<ThemeService> SetThemeService(std::unique_ptr<ThemeService> service);

// Themes on; records each request as a line and fills drawn rectangles with ElementColor(part, state).
class RecordingThemeService : public ThemeService {
public:
    bool ThemesEnabled() const override { return enabled; }
    TColor GetThemeColor(const std::string& themeClass, int part, int state, int property) override;
    void DrawThemeBackground(gdi::HDC dc, const std::string& themeClass, int part, int state,
                             const TRect& r) override;
    TRect GetThemeTextExtent(gdi::HDC dc, const std::string& themeClass, int part, int state,
                             const std::string& text, unsigned flags) override;
    void DrawThemeText(gdi::HDC dc, const std::string& themeClass, int part, int state, const std::string& text,
                       unsigned flags, const TRect& r) override;
    // The colour a drawn part gets: RGB(part * 16, state * 16, 0x80) (low bytes).
    static TColor ElementColor(int part, int state);
    // The colour GetThemeColor answers: RGB(part, state, property & 0xFF).
    static TColor PropertyColor(int part, int state, int property);

    bool enabled = true;
    std::vector<std::string> calls;
};

// Installs a service for a scope and puts the previous one back.
class ScopedThemeService {
public:
    explicit ScopedThemeService(std::unique_ptr<ThemeService> service)
        : previous_(SetThemeService(std::move(service))) {}
    ~ScopedThemeService() { SetThemeService(std::move(previous_)); }
    ScopedThemeService(const ScopedThemeService&) = delete;
    ScopedThemeService& operator=(const ScopedThemeService&) = delete;

private:
    std::unique_ptr<ThemeService> previous_;
};

}  // namespace kit
