#include "workbook/model/palette.h"

#include <array>
#include <cfenv>
#include <cmath>

#include "platform/base/exceptions.h"
#include "workbook/common/strings.h"

namespace xls {

namespace {

constexpr TColor Rgb(std::uint32_t rgb) {
    // 0xRRGGBB written as read in documentation, stored as $00BBGGRR.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// BIFF8 default colours 8..63.
constexpr std::array<TColor, 56> kDefaultPalette = {
    Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xFF0000), Rgb(0x00FF00), Rgb(0x0000FF), Rgb(0xFFFF00), Rgb(0xFF00FF),
    Rgb(0x00FFFF), Rgb(0x800000), Rgb(0x008000), Rgb(0x000080), Rgb(0x808000), Rgb(0x800080), Rgb(0x008080),
    Rgb(0xC0C0C0), Rgb(0x808080), Rgb(0x9999FF), Rgb(0x993366), Rgb(0xFFFFCC), Rgb(0xCCFFFF), Rgb(0x660066),
    Rgb(0xFF8080), Rgb(0x0066CC), Rgb(0xCCCCFF), Rgb(0x000080), Rgb(0xFF00FF), Rgb(0xFFFF00), Rgb(0x00FFFF),
    Rgb(0x800080), Rgb(0x800000), Rgb(0x008080), Rgb(0x0000FF), Rgb(0x00CCFF), Rgb(0xCCFFFF), Rgb(0xCCFFCC),
    Rgb(0xFFFF99), Rgb(0x99CCFF), Rgb(0xFF99CC), Rgb(0xCC99FF), Rgb(0xFFCC99), Rgb(0x3366FF), Rgb(0x33CCCC),
    Rgb(0x99CC00), Rgb(0xFFCC00), Rgb(0xFF9900), Rgb(0xFF6600), Rgb(0x666699), Rgb(0x969696), Rgb(0x003366),
    Rgb(0x339966), Rgb(0x003300), Rgb(0x333300), Rgb(0x993300), Rgb(0x993366), Rgb(0x333399), Rgb(0x333333),
};

// The platform's default system colours (indexes 0..30), used to resolve a
// system colour to RGB; the library has no screen to ask.
constexpr std::array<TColor, 31> kSystemColors = {
    Rgb(0xC8C8C8), Rgb(0x000000), Rgb(0x99B4D1), Rgb(0xBFCDDB), Rgb(0xF0F0F0), Rgb(0xFFFFFF), Rgb(0x646464),
    Rgb(0x000000), Rgb(0x000000), Rgb(0x000000), Rgb(0xB4B4B4), Rgb(0xF4F7FC), Rgb(0xABABAB), Rgb(0x3399FF),
    Rgb(0xFFFFFF), Rgb(0xF0F0F0), Rgb(0xA0A0A0), Rgb(0x6D6D6D), Rgb(0x000000), Rgb(0x000000), Rgb(0xFFFFFF),
    Rgb(0x696969), Rgb(0xE3E3E3), Rgb(0x000000), Rgb(0xFFFFE1), Rgb(0x000000), Rgb(0x0066CC), Rgb(0xB9D1EA),
    Rgb(0xD7E4F2), Rgb(0x3399FF), Rgb(0xF0F0F0),
};

std::array<TColor, kPaletteSize + 1> gPalette{};  // [0] unused

constexpr ScreenMetrics k96Dpi{7, 5, 0.0834, 0.75, 64, 17};
constexpr ScreenMetrics kOtherDpi{9, 7, 0.0626, 0.6, 80, 22};
ScreenMetrics gMetrics = k96Dpi;

struct PaletteInit {
    PaletteInit() { ResetPalette(); }
} gPaletteInit;

TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) {
        std::uint32_t index = color & 0xFF;
        return index < kSystemColors.size() ? kSystemColors[index] : 0;
    }
    return color & 0x00FFFFFFu;
}

}  // namespace

TColor PaletteColor(int index) {
    index &= 127;
    return (index >= 1 && index <= kPaletteSize) ? gPalette[index] : 0;
}

void SetPaletteColor(int index, TColor color) {
    if (index < 1 || index > kPaletteSize) throw plat::ERangeError("Palette index out of range");
    gPalette[index] = color;
}

void ResetPalette() {
    gPalette.fill(0);
    for (std::size_t i = 0; i < kDefaultPalette.size(); ++i) gPalette[i + 1] = kDefaultPalette[i];
}

long long RoundHalfEven(double value) {
    // Round-to-nearest-even is the floating-point environment's default mode.
    return static_cast<long long>(std::nearbyint(value));
}

std::uint8_t NearestPaletteIndex(TColor color) {
    const TColor rgb = ColorToRGB(color);
    const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    long long best = 0xFFFFFF;
    std::uint8_t result = 1;
    for (int i = 1; i <= kPaletteSize; ++i) {
        const TColor p = gPalette[i];
        const int dr = r - static_cast<int>(p & 0xFF), dg = g - static_cast<int>((p >> 8) & 0xFF),
                  db = b - static_cast<int>((p >> 16) & 0xFF);
        const long long d = RoundHalfEven(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
        if (d < best) {
            best = d;
            result = static_cast<std::uint8_t>(i);
        }
    }
    return result;
}

const ScreenMetrics& CurrentScreenMetrics() { return gMetrics; }
void SetScreenPixelsPerInch(int pixelsPerInch) { gMetrics = pixelsPerInch == 96 ? k96Dpi : kOtherDpi; }

double PixelsToCharWidth(double pixels) {
    return pixels > 11 ? (pixels - gMetrics.cellMargin) / gMetrics.charWidth : pixels * gMetrics.widthFactor;
}
double CharWidthToPixels(double chars) {
    return chars >= 1 ? chars * gMetrics.charWidth + gMetrics.cellMargin : chars / gMetrics.widthFactor;
}
int CharWidthToColinfoUnits(double chars) {
    return static_cast<int>(RoundHalfEven(CharWidthToPixels(chars) / gMetrics.charWidth * 256));
}
double ColinfoUnitsToCharWidth(double units) { return PixelsToCharWidth(units / 256 * gMetrics.charWidth); }
double PixelsToPoints(double pixels) { return pixels * gMetrics.pointFactor; }
double PointsToPixels(double points) { return points / gMetrics.pointFactor; }

std::string BuiltinFormatKind(int id) {
    if (id == 0) return "general";
    if ((id >= 1 && id <= 13) || (id >= 37 && id <= 44) || id == 48) return "double";
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return "date";
    if (id == 49) return "text";
    return "";
}

std::string FormatTextKind(std::u16string_view text) {
    if (text.starts_with(u"[$")) {
        std::size_t close = text.find(u']');
        if (close != std::u16string_view::npos) text.remove_prefix(close + 1);
    }
    if (text.empty()) return "general";
    const std::u16string lower = WideLowerCaseBytes(text);
    if (lower == u"general") return "general";
    if (text == u"@") return "text";
    if (lower == u"mm:ss.0" ||
        (text.find(u'#') == std::u16string_view::npos && text.find(u'0') == std::u16string_view::npos))
        return "date";
    if (text.find(u',') != std::u16string_view::npos || text.find(u'.') != std::u16string_view::npos)
        return "double";
    return "integer";
}

TFormatStrings::TFormatStrings()
    : items_{
          {0, u"General"},
          {1, u"0"},
          {2, u"0.00"},
          {3, u"#,##0"},
          {5, u"($#,##0_);($#,##0)"},
          {6, u"($#,##0_);[Red]($#,##0)"},
          {7, u"($#,##0.00_);($#,##0.00)"},
          {8, u"($#,##0.00_);[Red]($#,##0.00)"},
          {9, u"0%"},
          {10, u"0.00%"},
          {11, u"0.00E+00"},
          {12, u"# ?/?"},
          {13, u"# ?\?/?\?"},
          {14, u"mm/dd/yy"},
          {15, u"dd-mmm-yy"},
          {16, u"dd-mmm"},
          {17, u"mmm-yy"},
          {18, u"h:mm AM/PM"},
          {19, u"h:mm:ss AM/PM"},
          {20, u"h:mm"},
          {21, u"h:mm:ss"},
          {22, u"mm/dd/yy h:mm"},
          {42, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
          {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
          {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
          {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
          {4, u"#,##0.00"},
          {37, u"(#,##0_);(#,##0)"},
          {38, u"(#,##0_);[Red](#,##0)"},
          {39, u"(#,##0.00_);(#,##0.00)"},
          {40, u"(#,##0.00_);[Red](#,##0.00)"},
          {45, u"mm:ss"},
          {46, u"[h]:mm:ss"},
          {47, u"mm:ss.0"},
          {48, u"##0.0E+0"},
          {49, u"@"},
      } {}

TNumberFormat TFormatStrings::GetFormat(int index) const {
    if (index < 0 || index >= Count()) throw plat::EListError::IndexOutOfBounds(index);
    return items_[static_cast<std::size_t>(index)];
}

int TFormatStrings::IndexOfId(int id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Id == id) return static_cast<int>(i);
    return -1;
}

int TFormatStrings::SetFormat(std::u16string_view text, std::uint16_t id) {
    int index = IndexOfId(id);
    if (index >= 0) {
        items_[static_cast<std::size_t>(index)].Text = std::u16string(text);
        return index;
    }
    items_.push_back({id, std::u16string(text)});
    return Count() - 1;
}

}  // namespace xls
