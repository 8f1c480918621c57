// HSL arithmetic, scheme colours, the gradient painter and the background helpers of the kit.
#include "kit/graphics/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "kit/services/themes.h"
#include "platform/base/settings_store.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/controls/graphics.h"

namespace kit {

using gdi::ColorToRGB;
using gdi::GetBValue;
using gdi::GetGValue;
using gdi::GetRValue;

namespace {
// Rounds to the nearest integer, halves to even (the default rounding mode).
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

// ---- HSL ----------------------------------------------------------------------------------------------
Hsl ColorToHsl(TColor color) {
    // System colours are resolved here first, because the channel arithmetic below needs real red,
    // green and blue values.
    const gdi::COLORREF rgb = ColorToRGB(color);
    const double r = GetRValue(rgb) / 255.0, g = GetGValue(rgb) / 255.0, b = GetBValue(rgb) / 255.0;
    double mx = r > g ? r : g;
    if (b > mx) mx = b;
    double mn = r < g ? r : g;
    if (b < mn) mn = b;
    const double l = (mx + mn) / 2;
    // Greys skip the block below, where d would be a zero divisor, and keep hue 0 and saturation
    // 0.
    double h = 0, s = 0;
    if (mx != mn) {
        const double d = mx - mn;
        // The divisor is the widest channel spread possible at this lightness, so s stays in 0..1.
        // Pure red has mx = 1, mn = 0, l = 0.5, hence s = 1 and the result 0, 240, 120.
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        // The hue is counted in sixths of the circle from red (0), green (2) or blue (4),
        // whichever channel is largest; on a tie red is tested first, then green.
        if (r == mx) h = (g - b) / d;
        else if (g == mx) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h = h / 6;
        // Reds with more blue than green come out negative and are moved up one turn. Red 255 with
        // blue 255 gives -1, then -1/6, then 5/6, which is stored as 200.
        if (h < 0) h += 1;
    }
    // Nothing exceeds 240, so the bytes cannot overflow. A hue just below a full turn may round up
    // to 240, which HslToColor handles in its default case.
    return {static_cast<std::uint8_t>(RoundEven(h * 240)), static_cast<std::uint8_t>(RoundEven(s * 240)),
            static_cast<std::uint8_t>(RoundEven(l * 240))};
}

std::uint8_t HueOfColor(TColor color) { return ColorToHsl(color).h; }

TColor HslToColor(int hue, int saturation, int lightness) {
    // With 239 as the hue divisor a round trip through ColorToHsl can shift a channel: pure green
    // has hue 80, 6 * 80 / 239 is about 2.008, and it comes back as red 0, green 255, blue 2.
    const double h = hue / 239.0, s = saturation / 240.0, l = lightness / 240.0;
    // v becomes the largest channel and m, its mirror image around the lightness, the smallest.
    // The two others are interpolated between them.
    const double v = l < 0.5 ? l * (1 + s) : l + s - l * s;
    // Black leaves early because sv divides by v.
    if (v <= 0) return gdi::clBlack;
    const double m = 2 * l - v;
    const double sv = (v - m) / v;
    const double h6 = 6 * h;
    const int sextant = static_cast<int>(h6);
    const double f = h6 - sextant;
    // v * sv is the spread between largest and smallest channel; f is the position inside the
    // sextant. The channel in transition rises from m (up) in even sextants and falls from v
    // (down) in odd ones.
    const double t = v * sv * f;
    const double up = m + t, down = v - t;
    double r, g, b;
    switch (sextant) {
    case 0: r = v; g = up; b = m; break;
    case 1: r = down; g = v; b = m; break;
    case 2: r = m; g = v; b = up; break;
    case 3: r = m; g = down; b = v; break;
    case 4: r = up; g = m; b = v; break;
    case 5: r = v; g = m; b = down; break;
    // Hue 239 gives exactly 6 and hue 240 slightly more, so both land here and are treated as red
    // again, like sextant 0.
    default: r = v; g = up; b = m; break;
    }
    // LightenColor may pass a lightness up to 255, which pushes channels above 1. The cap turns
    // lightness 240 and above into white instead of overflowing the byte.
    auto byte = [](double c) { return RoundEven(std::min(c, 1.0) * 255); };
    return TColor(gdi::RGB(byte(r), byte(g), byte(b)));
}

TColor DarkenColor(TColor color, std::uint8_t amount) {
    const Hsl c = ColorToHsl(color);
    // The subtraction is done in int so that it can go below zero and be held there; in byte
    // arithmetic 10 - 30 would wrap to 236, a very light shade.
    return HslToColor(c.h, c.s, std::max(int(c.l) - int(amount), 0));
}

TColor LightenColor(TColor color, std::uint8_t amount) {
    const Hsl c = ColorToHsl(color);
    // The upper bound is the byte's limit, not the scale's 240; the surplus is absorbed by the
    // channel cap in HslToColor.
    return HslToColor(c.h, c.s, std::min(int(c.l) + int(amount), 255));
}

TColor ShiftLightness(TColor color, int amount) {
    // The amount is passed on as a byte: values outside -255..255 wrap (kept as the callers know it).
    if (amount < 0) return DarkenColor(color, static_cast<std::uint8_t>(-amount));
    // The cast keeps the low eight bits, so an amount of 300 lightens by 44.
    if (amount > 0) return LightenColor(color, static_cast<std::uint8_t>(amount));
    // Returning early matters: even with amount 0 the trip through HSL could alter a channel, and
    // a system colour would come back as a fixed RGB value.
    return color;
}

// Alpha is the weight of a: 255 gives a, 0 gives b. With alpha 77 a channel of 0 over one of 255
// becomes 178.
TColor MixColors(TColor a, TColor b, std::uint8_t alpha) {
    const gdi::COLORREF ca = ColorToRGB(a), cb = ColorToRGB(b);
    const float f = static_cast<float>(alpha) / 255.0f;
    auto mix = [f](int x, int y) { return static_cast<int>(std::nearbyint(x * f + (1 - f) * y)); };
    return TColor(gdi::RGB(mix(GetRValue(ca), GetRValue(cb)), mix(GetGValue(ca), GetGValue(cb)),
                           mix(GetBValue(ca), GetBValue(cb))));
}

// Applying the same second colour again restores the first one's RGB value. The mask keeps the
// three channel bytes and clears the top byte.
TColor XorRgb(TColor a, TColor b) { return TColor((ColorToRGB(a) ^ ColorToRGB(b)) & 0xFFFFFF); }

// Both limits must hold, and both are strict: a hue distance of exactly 20 already counts as
// distinct. Saturation is not compared.
bool ColorsIndistinct(TColor a, TColor b) {
    const Hsl ha = ColorToHsl(a), hb = ColorToHsl(b);
    return std::abs(int(ha.h) - int(hb.h)) < 20 && std::abs(int(ha.l) - int(hb.l)) < 60;
}

TColor OppositeHueColor(TColor color, std::uint8_t lightness) {
    const int h = HueOfColor(color);
    // Adding below 120 and subtracting from 120 upward keeps the hue within 0..239 without a
    // modulo: 119 becomes 239 and 240 becomes 120. A grey has hue 0, so it yields a fully
    // saturated colour of hue 120.
    return HslToColor(h < 120 ? h + 120 : h - 120, 240, lightness);
}

// ---- display state and schemes ------------------------------------------------------------------------
namespace {
bool gFullColor = true;
// Empty means not detected yet, which a plain number could not tell apart from scheme 0.
std::optional<std::uint8_t> gScheme;
}  // namespace

bool HasFullColorDisplay() {
    // The screen always shows true colour here: the device's NUMCOLORS answer is -1.
    return true;
}
// Painting code asks this switch and not HasFullColorDisplay, whose constant answer does not
// follow SetFullColorDisplay.
bool FullColorDisplay() { return gFullColor; }
void SetFullColorDisplay(bool full) { gFullColor = full; }

std::uint8_t CurrentXPScheme() {
    // The store is read on the first call and the answer cached, so a later scheme change shows up
    // only after SetCurrentXPScheme has been called.
    if (!gScheme) gScheme = DetectXPColorScheme();
    return *gScheme;
}
// The number is stored unchecked; SchemeRow limits it when it indexes the table.
void SetCurrentXPScheme(std::uint8_t scheme) { gScheme = scheme; }

std::uint8_t DetectXPColorScheme(const plat::SettingsStore& store) {
    std::string name;
    try {
        // A missing value becomes an empty name here, while a failing read is caught below; both
        // end as scheme 0.
        name = store.ReadString("Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager", "ColorName")
                   .value_or("");
    } catch (const std::exception&) {
        name.clear();  // a value of another type reads as empty
    }
    const std::string upper = plat::UpperCase(name);
    // The numbers returned are row indexes into XPSchemeColors, so they and the order of the rows
    // must change together.
    if (upper == "HOMESTEAD") return 1;
    if (upper == "METALLIC") return 2;
    return 0;
}

std::uint8_t DetectXPColorScheme() {
    try {
        // The temporary store is built inside the try block, so a failure to open it is caught as
        // well as a failure to read it.
        return DetectXPColorScheme(plat::SettingsStore());
    } catch (const std::exception&) {
        return 0;  // no readable store: the default scheme
    }
}

// Rows are indexed by scheme number. The values are in blue, green, red order: 0x800000 is a dark
// blue. Columns 1 and 2 are the same in all three rows, so the selection gradient does not vary
// with the scheme.
const TColor XPSchemeColors[3][6] = {
    {0x800000, 0xC2EEFF, 0xA0D9FF, 0xFFEFE3, 0xEABB99, 0xBF7F57},
    {0x385D3F, 0xC2EEFF, 0xA0D9FF, 0xEDFFFF, 0x92C7B8, 0x77A17F},
    {0x6F4B4B, 0xC2EEFF, 0xA0D9FF, 0xFFF9F9, 0xD0BCBD, 0xB19F9F},
};

namespace {
// Evaluated afresh on each call, so switching visual styles on or off takes effect without
// resetting anything here.
bool SchemeApplies(TQzGradientColorStyle style) {
    return style == gcsMSOffice && Themes().ThemesEnabled();
}
// The limit guards the table against scheme numbers above 2, which SetCurrentXPScheme accepts: 7
// reads the last row.
const TColor* SchemeRow() { return XPSchemeColors[std::min<int>(CurrentXPScheme(), 2)]; }
}  // namespace

void GetSchemeSelectionColors(TQzGradientColorStyle style, TColor& frameColor, TColor& startColor,
                              TColor& stopColor) {
    if (SchemeApplies(style)) {
        frameColor = SchemeRow()[0];
        startColor = SchemeRow()[1];
        stopColor = SchemeRow()[2];
    } else {
        frameColor = gdi::clHighlight;
        // The stop colour has to be set before the start colour, which is derived from it. 77 of
        // 255 mixes about 30 percent highlight into the window colour.
        stopColor = MixColors(gdi::clHighlight, gdi::clWindow, 77);
        startColor = LightenColor(stopColor, 20);
    }
    // Comes after both branches so that a reduced-colour display gets a flat selection face
    // whichever source the colours had.
    if (!FullColorDisplay()) startColor = stopColor;
}

void GetSchemeGradientColors(TQzGradientColorStyle style, TColor& startColor, TColor& stopColor) {
    if (SchemeApplies(style)) {
        startColor = SchemeRow()[3];
        stopColor = SchemeRow()[4];
    } else {
        startColor = gdi::clWindow;
        // Amounts are on the 0..240 lightness scale, so 10 is a darkening of about 4 percent of
        // the full range.
        stopColor = DarkenColor(gdi::clBtnFace, 10);
    }
}

TColor GetSchemeFrameColor(TQzGradientColorStyle style) {
    return SchemeApplies(style) ? SchemeRow()[5] : LightenColor(gdi::clBtnShadow, 30);
}

// Mind the argument order: the stop colour comes before the start colour, the reverse of
// GetSchemeGradientColors. All three are TColor references, so a swapped call still compiles.
void GetSchemeGroupBoxColors(TQzGradientColorStyle style, TColor& stopColor, TColor& startColor,
                             TColor& lineColor) {
    if (SchemeApplies(style)) {
        stopColor = SchemeRow()[4];
        startColor = SchemeRow()[3];
        // Under a scheme the line has the gradient's stop colour; in the fallback it is 20
        // lightness units darker than the stop colour, unless black is reached first.
        lineColor = SchemeRow()[4];
    } else {
        stopColor = DarkenColor(gdi::clBtnFace, 20);
        startColor = gdi::clWindow;
        lineColor = DarkenColor(gdi::clBtnFace, 40);
    }
}

TColor ThemeElementColor(std::uint8_t kind) {
    ThemeService& t = Themes();
    // This test precedes the switch, so without visual styles even an unknown kind gives the
    // button face colour, not white.
    if (!t.ThemesEnabled()) return gdi::clBtnFace;
    switch (kind) {
    case 0: return t.GetThemeColor(kThemeEdit, 0, 0, TMT_BORDERCOLOR);
    case 1: return t.GetThemeColor(kThemeExplorerBar, EBP_NORMALGROUPBACKGROUND, 0, TMT_TEXTCOLOR);
    case 2: return t.GetThemeColor(kThemeExplorerBar, EBP_SPECIALGROUPBACKGROUND, 0, TMT_TEXTCOLOR);
    case 3: return t.GetThemeColor(kThemeExplorerBar, EBP_NORMALGROUPBACKGROUND, 0, TMT_FILLCOLOR);
    case 4: return t.GetThemeColor(kThemeExplorerBar, 0, 0, TMT_GRADIENTCOLOR1);
    case 5: return t.GetThemeColor(kThemeExplorerBar, EBP_SPECIALGROUPHEAD, 0, TMT_FILLCOLOR);
    case 6: return t.GetThemeColor(kThemeButton, BP_GROUPBOX, GBS_NORMAL, TMT_TEXTCOLOR);
    default: return gdi::clWhite;
    }
}

// ---- the gradient painter ---------------------------------------------------------------------------
namespace {

// A memory DC with its own bitmap, freed on every path.
class OffscreenBitmap {
public:
    // The bitmap is created with an explicit 32-bit depth because a fresh memory DC starts out
    // monochrome, and a bitmap made compatible with it would be too.
    OffscreenBitmap(int width, int height)
        : dc_(gdi::CreateCompatibleDC(0)), bitmap_(gdi::CreateBitmap(width, height, 1, 32)) {
        // The DC's initial bitmap is remembered because the destructor must select it back.
        old_ = gdi::SelectObject(dc_, bitmap_);
    }
    ~OffscreenBitmap() {
        // Order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
        // one goes back first.
        gdi::SelectObject(dc_, old_);
        gdi::DeleteDC(dc_);
        gdi::DeleteObject(bitmap_);
    }
    // The object owns its handles; a copy would free them a second time.
    OffscreenBitmap(const OffscreenBitmap&) = delete;
    OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;
    gdi::HDC Dc() const { return dc_; }

private:
    gdi::HDC dc_;
    gdi::HBITMAP bitmap_;
    gdi::HGDIOBJ old_ = 0;
};

// The right and bottom edges are exclusive, as in FillRect, which is why callers add 1 to their
// last row or column.
void Fill(gdi::HDC dc, int l, int t, int r, int b, gdi::COLORREF colour) {
    gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);  // one brush per band
    gdi::FillRect(dc, {l, t, r, b}, brush);
    gdi::DeleteObject(brush);
}

// A colour run in 16.16 fixed point per channel from an origin toward a target over a number of steps.
class ColorRun {
public:
    // The first colour is exactly the origin; the increment is truncated, so the target may be
    // narrowly missed. From 0 to 255 in 100 steps the increment is about 2.55 and the colour after
    // 100 steps is 254. Zero steps give a constant colour instead of a division by zero.
    ColorRun(gdi::COLORREF origin, gdi::COLORREF target, int steps) {
        const int o[3] = {GetRValue(origin), GetGValue(origin), GetBValue(origin)};
        const int t[3] = {GetRValue(target), GetGValue(target), GetBValue(target)};
        for (int i = 0; i < 3; ++i) {
            cur_[i] = std::int32_t(o[i]) << 16;
            inc_[i] = steps > 0 ? static_cast<std::int32_t>((std::int64_t(t[i] - o[i]) << 16) / steps) : 0;
        }
    }
    gdi::COLORREF Color() const {
        // The clamp keeps channels in byte range when a caller steps further than the planned
        // count, as the diagonal fill can.
        auto ch = [](std::int32_t v) { return std::clamp(v >> 16, 0, 255); };
        return gdi::RGB(ch(cur_[0]), ch(cur_[1]), ch(cur_[2]));
    }
    void Step() {
        for (int i = 0; i < 3; ++i) cur_[i] += inc_[i];
    }

private:
    std::int32_t cur_[3] = {};
    std::int32_t inc_[3] = {};
};

// Gives the least number of steps a band takes. Up to 8 the value is used directly; above 8 it
// acts as a division of the colour range, so the result drops as bands grows: 8 gives 8, 9 gives
// 29, 255 gives 2. The box variant differs for some values: 16 gives 17 there and 16 otherwise.
int BandSteps(std::uint8_t bands, bool box) {
    if (bands == 0) return 1;
    if (bands > 8) return (box ? 256 : 255) / bands + 1;
    return bands;
}

// One pass of the linear fill along y (vertical = false) or x, from index `last` back to `first`, in a
// strip 8 pixels wide (high).
void LinearPass(gdi::HDC dc, bool alongX, int first, int last, gdi::COLORREF origin, gdi::COLORREF target,
                int bandSteps) {
    // Both ends are inclusive. An empty range is normal: the second half of a centred gradient one
    // pixel high runs from 1 to 0.
    const int count = last - first + 1;
    if (count <= 0) return;
    // The walk starts at `last`, so the origin colours the bottom row or right column. Callers
    // therefore pass the colour of that end first.
    ColorRun run(origin, target, count);
    int i = last;
    while (i >= first) {
        const gdi::COLORREF band = run.Color();
        const int bandStart = i;
        int taken = 0;
        do {
            run.Step();
            --i;
            ++taken;
        } while (i >= first && !(taken >= bandSteps && run.Color() != band));
        // i has already moved one past the band, so the band covers i + 1 up to and including
        // bandStart.
        if (alongX) Fill(dc, i + 1, 0, bandStart + 1, 8, band);
        else Fill(dc, 0, i + 1, 8, bandStart + 1, band);
    }
}

// Doubles a painted block at the top-left by copies next to itself until it covers the area.
void ReplicateBlock(gdi::HDC dc, int areaW, int areaH, int w, int h) {
    // The strip is 8 pixels thick even when the area is thinner, so the block is cut to the area
    // first.
    w = std::min(w, areaW);
    h = std::min(h, areaH);
    // An empty block would add nothing on each copy and the loop below would never end.
    if (w <= 0 || h <= 0) return;
    bool down = h < areaH;
    while (w < areaW || h < areaH) {
        if (down) {
            // The copy is as large as the block already painted, limited to what is left. A strip
            // 8 wide reaches a width of 50 in three copies: 16, 32, 50.
            const int add = std::min(h, areaH - h);
            gdi::BitBlt(dc, 0, h, w, add, dc, 0, 0, gdi::SRCCOPY);
            h += add;
            down = !(w < areaW);
        } else {
            const int add = std::min(w, areaW - w);
            gdi::BitBlt(dc, w, 0, add, h, dc, 0, 0, gdi::SRCCOPY);
            w += add;
            down = h < areaH;
        }
    }
}

// Paints just the top-left quadrant, centre row and column included, from the stop colour at the
// middle out to the start colour; MirrorQuadrant produces the rest. The insets enlarge the core
// rectangle in the stop colour from which the bands grow.
void FillBoxGradient(gdi::HDC dc, int W, int H, int insetX, int insetY, gdi::COLORREF start,
                     gdi::COLORREF stop, int bandSteps) {
    // With equal colours no band would ever end on a colour change and just the core would be
    // painted, so the area is filled flat instead.
    if (start == stop || W <= 4 || H <= 4) {
        Fill(dc, 0, 0, W + 1, H + 1, start);
        return;
    }
    const int cx = (W - 1) >> 1, cy = (H - 1) >> 1;
    const int x = cx - insetX, y = cy - insetY;
    // The longer of the two distances sets the number of steps; dX and dY are scaled to it so that
    // both edges arrive at the border together.
    const int n = std::max(x, y) + 1;
    ColorRun run(stop, start, n);
    std::int32_t X = std::int32_t(x) << 16, Y = std::int32_t(y) << 16;
    const std::int32_t dX = (std::int32_t(x) << 16) / n, dY = (std::int32_t(y) << 16) / n;
    // One past the centre, so the first band fills the whole core with the first Fill and the
    // second one has nothing to do.
    int prevX = cx + 1, prevY = cy + 1;
    // A band is painted while one of X and Y is not negative; the band that starts with both negative
    // ends the fill.
    while (X >= 0 || Y >= 0) {
        const gdi::COLORREF band = run.Color();
        // The outline is taken before stepping, so a band is drawn where it began and the steps it
        // swallows belong to the next one.
        const int newX = X >> 16, newY = Y >> 16;
        int taken = 0;
        do {
            run.Step();
            X -= dX;
            Y -= dY;
            ++taken;
        } while ((X >= 0 || Y >= 0) && !(taken >= bandSteps && run.Color() != band));
        // The two fills form an L around the rectangle painted so far: the strip above it over the
        // full width, then the strip to its left from the old top edge down. They do not overlap.
        if (newY < prevY && newX <= cx) Fill(dc, newX, newY, cx + 1, prevY, band);
        if (newX < prevX && prevY <= cy) Fill(dc, newX, prevY, prevX, cy + 1, band);
        prevX = std::min(prevX, newX);
        prevY = std::min(prevY, newY);
    }
}

void MirrorQuadrant(gdi::HDC dc, int W, int H) {
    const int hw = W / 2, hh = H / 2;
    // The layer's StretchBlt mirrors with the origin pixel included and stretches nearest-neighbour
    // (column i takes source column floor(i * sw / |w|)).
    if (hw > 0 && hh > 0) gdi::StretchBlt(dc, 0, H - 1, hw + 1, -hh, dc, 0, 0, hw, hh, gdi::SRCCOPY);
    const int o = (hw & 1) ? 1 : 0;
    if (hw - o > 0) gdi::StretchBlt(dc, W - 1, 0, -hw - o, H, dc, 0, 0, hw - o, H, gdi::SRCCOPY);
}

// The outline is drawn with whatever pen the DC holds; FillDiagonalGradient selects the null pen
// around its calls. The brush is deselected before it is deleted.
void Quad(gdi::HDC dc, std::vector<gdi::POINT> pts, gdi::COLORREF colour) {
    gdi::HBRUSH brush = gdi::CreateSolidBrush(colour);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, brush);
    gdi::Polygon(dc, pts.data(), static_cast<int>(pts.size()));
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(brush);
}

// One phase of the diagonal fill: a point walks from (side, H) by (dX, dY) a step (16.16 fixed point)
// while the colour run steps with it; a band takes at least `bandSteps` steps and ends where the colour
// changes. Each band after which the point stands on another pixel goes to `band` with the pixel where it
// started and the one where it ended; the band that passes the top edge goes to `last`, and the walk ends.
template <class Band, class Last>
void WalkDiagonalBands(ColorRun& run, int side, int H, std::int32_t dX, std::int32_t dY, int bandSteps, Band band,
                       Last last) {
    // dY must be positive, because Y falling below 0 is what ends the walk.
    std::int32_t X = std::int32_t(side) << 16, Y = std::int32_t(H) << 16;
    int prevX = side, prevY = H;
    while (true) {
        const gdi::COLORREF colour = run.Color();
        int taken = 0;
        do {
            run.Step();
            X += dX;
            Y -= dY;
            ++taken;
        } while (Y >= 0 && !(taken >= bandSteps && run.Color() != colour));
        if (Y < 0) {
            last(colour, prevX, prevY);
            return;
        }
        const int curX = X >> 16, curY = Y >> 16;
        // A band that has not moved by a whole pixel is dropped and prevX and prevY stay put, so
        // the next band starts at the same place and leaves no gap.
        if (curY < prevY || curX != prevX) {
            band(colour, prevX, prevY, curX, curY);
            prevX = curX;
            prevY = curY;
        }
    }
}

// Diagonal fill: width > 0 runs from the start colour at the bottom-left to the stop colour at the
// top-right; width < 0 from the stop colour at the bottom-right to the start colour at the top-left.
void FillDiagonalGradient(gdi::HDC dc, int width, int H, gdi::COLORREF start, gdi::COLORREF stop,
                          int bandSteps) {
    const bool up = width > 0;
    const int W = std::abs(width);
    // The colour run spans the diagonal's length and each phase walks about half of it. For 30 by
    // 40 pixels D is 51 and half is 25, so a step moves about 1.2 pixels across and 1.6 up.
    // Truncated increments make a phase take 26 steps, 52 in total.
    const int D = static_cast<int>(std::sqrt(double(W) * W + double(H) * H)) + 1;
    const int half = std::max(D >> 1, 1);
    ColorRun run(up ? start : stop, up ? stop : start, D);
    // The sign of the width selects the starting edge; all polygons are expressed through side and
    // far, so both directions share the code below.
    const int side = up ? 0 : W, far = up ? W : 0;
    const std::int32_t dX = ((std::int32_t(W) << 16) / half) * (up ? 1 : -1);
    const std::int32_t dY = (std::int32_t(H) << 16) / half;
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));

    // Phase 1: the triangle at the starting corner, bands between lines (side, Y) - (X, H).
    WalkDiagonalBands(run, side, H, dX, dY, bandSteps,
                      [&](gdi::COLORREF band, int prevX, int prevY, int curX, int curY) {
                          Quad(dc, {{side, prevY}, {prevX, H}, {curX, H}, {side, curY}}, band);
                      },
                      [&](gdi::COLORREF band, int prevX, int prevY) {
                          // The closing band extends to the diagonal from (side, 0) to (far, H),
                          // exactly where phase 2 begins.
                          Quad(dc, {{side, prevY}, {prevX, H}, {far, H}, {side, 0}}, band);
                      });
    // Phase 2: the rest, bands between lines (X, 0) - (far, Y), continuing the colour run.
    WalkDiagonalBands(run, side, H, dX, dY, bandSteps,
                      [&](gdi::COLORREF band, int prevX, int prevY, int curX, int curY) {
                          // The same walk is repeated from its starting point, but its X now moves
                          // along the top edge and its Y along the far edge.
                          Quad(dc, {{prevX, 0}, {far, prevY}, {far, curY}, {curX, 0}}, band);
                      },
                      [&](gdi::COLORREF band, int prevX, int prevY) {
                          Quad(dc, {{prevX, 0}, {far, prevY}, {far, 0}}, band);
                      });
    gdi::SelectObject(dc, oldPen);
}

}  // namespace

void PaintGradient(ui::TCanvas& canvas, TRect bounds, TGradientDirection direction, TColor startColor,
                   TColor stopColor, std::uint8_t bands) {
    const int W = std::abs(bounds.right - bounds.left), H = std::abs(bounds.bottom - bounds.top);
    // Leaves before a bitmap of zero size is requested.
    if (W == 0 || H == 0) return;
    const gdi::COLORREF start = ColorToRGB(startColor), stop = ColorToRGB(stopColor);
    OffscreenBitmap bmp(W, H);
    const gdi::HDC dc = bmp.Dc();
    const int linear = BandSteps(bands, false), box = BandSteps(bands, true);
    switch (direction) {
    case gdDiagonalUp:
    case gdDiagonalDown:
        if (start == stop) {
            // The whole bitmap: a null-pen Rectangle(0, 0, W, H) would leave the last row and column.
            Fill(dc, 0, 0, W, H, start);
        } else {
            // The direction travels as the sign of the width.
            FillDiagonalGradient(dc, direction == gdDiagonalUp ? W : -W, H, start, stop, linear);
        }
        break;
    case gdHorizontalEnd:
        // Stop is passed first because the pass runs upward from the bottom row; the top ends near
        // the start colour.
        LinearPass(dc, false, 0, H - 1, stop, start, linear);
        ReplicateBlock(dc, W, H, 8, H);
        break;
    case gdHorizontalCenter:
        // The upper half has the stop colour at row H / 2 and the lower half runs back to the
        // start colour at the bottom row, hence the swapped colours in the second pass.
        LinearPass(dc, false, 0, H / 2, stop, start, linear);
        LinearPass(dc, false, H / 2 + 1, H - 1, start, stop, linear);
        ReplicateBlock(dc, W, H, 8, H);
        break;
    case gdVerticalEnd:
        // The vertical kinds vary along x: a strip 8 pixels high is painted and then copied
        // downward.
        LinearPass(dc, true, 0, W - 1, stop, start, linear);
        ReplicateBlock(dc, W, H, W, 8);
        break;
    case gdVerticalCenter:
        LinearPass(dc, true, 0, W / 2, stop, start, linear);
        LinearPass(dc, true, W / 2 + 1, W - 1, start, stop, linear);
        ReplicateBlock(dc, W, H, W, 8);
        break;
    case gdHorizontalBox:
        // Painted first so that border pixels the box bands do not reach show the start colour.
        Fill(dc, 0, 0, W, H, start);
        // An inset of a quarter on x alone makes the core about half the width but just the middle
        // row or rows high.
        FillBoxGradient(dc, W, H, W >> 2, 0, start, stop, box);
        MirrorQuadrant(dc, W, H);
        break;
    case gdVerticalBox:
        FillBoxGradient(dc, W, H, 0, H >> 2, start, stop, box);
        MirrorQuadrant(dc, W, H);
        break;
    case gdSquareBox:
        Fill(dc, 0, 0, W, H, start);
        FillBoxGradient(dc, W, H, 0, 0, start, stop, box);
        MirrorQuadrant(dc, W, H);
        break;
    case gdBigSquareBox:
        FillBoxGradient(dc, W, H, W >> 2, H >> 2, start, stop, box);
        MirrorQuadrant(dc, W, H);
        break;
    }
    gdi::BitBlt(canvas.GetHandle(), bounds.left, bounds.top, W, H, dc, 0, 0, gdi::SRCCOPY);
}

void PaintGradientRect(ui::TCanvas& canvas, const TRect& bounds, TGradientDirection direction,
                       TColor startColor, TColor stopColor, std::uint8_t bands) {
    TRect r = bounds;
    PaintGradient(canvas, r, direction, startColor, stopColor, bands);
}

// ---- blits and the parent's background ------------------------------------------------------------------
void StretchBitmapTransparent(ui::TCanvas& canvas, ui::TBitmap& bitmap, const TRect& destRect,
                              TColor transparentColor, const TRect& sourceRect) {
    const int w = destRect.Width(), h = destRect.Height();
    if (w <= 0 || h <= 0) return;
    OffscreenBitmap temp(w, h);
    gdi::HDC src = bitmap.Canvas()->GetHandle();
    // Stretching comes before the mask is built, so the mask is derived from the pixels at their
    // final size.
    gdi::StretchBlt(temp.Dc(), 0, 0, w, h, src, sourceRect.left, sourceRect.top, sourceRect.Width(),
                    sourceRect.Height(), gdi::SRCCOPY);
    // The mask: 1 where the pixel equals the transparent colour.
    gdi::HDC maskDc = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP maskBmp = gdi::CreateBitmap(w, h, 1, 1);
    gdi::HGDIOBJ oldMask = gdi::SelectObject(maskDc, maskBmp);
    // When GDI copies colour to monochrome, pixels equal to the source DC's background colour
    // become 1 and others 0, so this must be set before the copy.
    const gdi::COLORREF oldBk = gdi::SetBkColor(temp.Dc(), ColorToRGB(transparentColor));
    gdi::BitBlt(maskDc, 0, 0, w, h, temp.Dc(), 0, 0, gdi::SRCCOPY);
    gdi::SetBkColor(temp.Dc(), oldBk);
    gdi::TransparentStretchBlt(canvas.GetHandle(), 0, 0, w, h, temp.Dc(), 0, 0, sourceRect.Width(),
                               sourceRect.Height(), maskDc, 0, 0);
    gdi::SelectObject(maskDc, oldMask);
    gdi::DeleteDC(maskDc);
    gdi::DeleteObject(maskBmp);
}

void PaintParentBackgroundDC(ui::TControl& control, gdi::HDC dc, bool invalidateParent) {
    ui::TWinControl* parent = control.GetParent();
    if (parent == nullptr) return;
    // The origin and clip changes below, and whatever the parent's handlers alter in the DC's
    // state, are undone by the matching RestoreDC.
    const int saved = gdi::SaveDC(dc);
    // Moves the origin so the parent can paint in its own coordinates: for a control at (20, 10)
    // the parent's pixel (20, 10) lands on the control's (0, 0). The clip comes afterwards because
    // it is given in parent coordinates.
    gdi::OffsetViewportOrgEx(dc, -control.GetLeft(), -control.GetTop(), nullptr);
    gdi::IntersectClipRect(dc, 0, 0, parent->GetClientWidth(), parent->GetClientHeight());
    // Erase goes first, as the client print draws over the background.
    parent->Perform(ui::win::WM_ERASEBKGND, static_cast<std::uintptr_t>(dc), 0);
    parent->Perform(ui::win::WM_PRINTCLIENT, static_cast<std::uintptr_t>(dc), ui::win::PRF_CLIENT);
    gdi::RestoreDC(dc, saved);
    if (invalidateParent && dynamic_cast<ui::TCustomControl*>(parent) == nullptr &&
        dynamic_cast<ui::TCustomForm*>(parent) == nullptr)
        parent->Invalidate();
}

void PaintParentBackground(ui::TControl& control, ui::TCanvas& canvas, bool invalidateParent) {
    PaintParentBackgroundDC(control, canvas.GetHandle(), invalidateParent);
}

}  // namespace kit
