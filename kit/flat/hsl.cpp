// HSL conversions: see hsl.h.
#include "kit/flat/hsl.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/colors.h"

namespace kit::flat {

namespace {

int ToByte(double v) { return static_cast<int>(std::nearbyint(v * 255)); }

// One RGB component from the hue offset h and the two lightness bounds.
int HslComponentToByte(double m1, double m2, double h) {
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    double v;
    if (6 * h < 1) v = m1 + (m2 - m1) * h * 6;
    else if (2 * h < 1) v = m2;
    else if (3 * h < 2) v = m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    else v = m1;
    return ToByte(v);
}

gdi::TColor Rgb(int r, int g, int b) {
    auto clamp = [](int c) { return std::clamp(c, 0, 255); };
    return gdi::TColor(clamp(r) | (clamp(g) << 8) | (clamp(b) << 16));
}

// a / b (b > 0, a ≥ 0) rounded to the nearest integer, halves to even, exactly.
int RoundHalfEven(long long a, long long b) {
    long long q = a / b, twice = 2 * (a % b);
    if (twice > b || (twice == b && (q & 1))) ++q;
    return static_cast<int>(q);
}

}  // namespace

gdi::TColor ColorFromHslUnit(double h, double s, double l) {
    if (s == 0) {
        int c = ToByte(l);
        return Rgb(c, c, c);
    }
    double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    double m1 = 2 * l - m2;
    return Rgb(HslComponentToByte(m1, m2, h + 1.0 / 3.0), HslComponentToByte(m1, m2, h),
               HslComponentToByte(m1, m2, h - 1.0 / 3.0));
}

gdi::TColor ColorFromHsl240(int h, int s, int l) {
    return ColorFromHslUnit(h / double(HslScale - 1), s / double(HslScale), l / double(HslScale));
}

HslUnit ColorToHslUnit(gdi::TColor colour) {
    gdi::COLORREF rgb = gdi::ColorToRGB(colour);
    double r = (rgb & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = ((rgb >> 16) & 0xFF) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    HslUnit out;
    out.l = (mx + mn) / 2;
    if (mx == mn) return out;
    double d = mx - mn;
    out.s = out.l >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (mx == r) h = (g - b) / d;
    else if (mx != g) h = (r - g) / d + 4;
    else h = (b - r) / d + 2;
    h /= 6;
    if (h < 0) h += 1;
    out.h = h;
    return out;
}

Hsl240 ColorToHsl240(gdi::TColor colour) {
    // The unit formulas on whole components, in exact fractions: a hue of exactly n + 1/2 (they exist,
    // e.g. RGB(15, 128, 254) gives 140.5) rounds to even and not by the float error of the moment.
    gdi::COLORREF rgb = gdi::ColorToRGB(colour);
    long long r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    long long mx = std::max({r, g, b}), mn = std::min({r, g, b}), sum = mx + mn, d = mx - mn;
    Hsl240 out;
    out.l = RoundHalfEven(HslScale * sum, 510);  // 240 · (sum / 510)
    if (d == 0) return out;
    out.s = RoundHalfEven(HslScale * d, 2 * sum >= 510 ? 510 - sum : sum);
    long long num;  // hue · 6d
    if (mx == r) num = g - b;
    else if (mx != g) num = r - g + 4 * d;
    else num = b - r + 2 * d;
    if (num < 0) num += 6 * d;
    out.h = RoundHalfEven((HslScale - 1) * num, 6 * d);
    return out;
}

}  // namespace kit::flat
