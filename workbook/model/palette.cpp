/*
 * Keeps the one colour table that the whole process shares and translates between its indexes and
 * colours. The table gets its defaults at program start, can be changed entry by entry or reset,
 * and is searched for the entry closest to a given colour. A search reads the table as it stands,
 * so an index found earlier may show another colour after a change.
 */
#include "workbook/model/palette.h"

#include <array>
#include <cmath>

#include "platform/base/exceptions.h"
#include "workbook/model/screen_metrics.h"

namespace xls {

namespace {

// Swaps the outer bytes and leaves green in place: 0x3366FF becomes 0x00FF6633.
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

// Fills the table during static initialisation; until then gPalette holds zeros.
struct PaletteInit {
    PaletteInit() { ResetPalette(); }
} gPaletteInit;

TColor ColorToRGB(TColor color) {
    // A top byte of FF marks a system colour: $FF000005 takes entry 5, white, and an index past
    // the table gives black. Other values just lose their top byte.
    if ((color & 0xFF000000u) == 0xFF000000u) {
        std::uint32_t index = color & 0xFF;
        return index < kSystemColors.size() ? kSystemColors[index] : 0;
    }
    return color & 0x00FFFFFFu;
}

}  // namespace

TColor PaletteColor(int index) {
    // Only the low seven bits count: 129 reads entry 1, while -1 becomes 127 and gives 0.
    index &= 127;
    return (index >= 1 && index <= kPaletteSize) ? gPalette[index] : 0;
}

void SetPaletteColor(int index, TColor color) {
    if (index < 1 || index > kPaletteSize) throw plat::ERangeError("Palette index out of range");
    gPalette[index] = color;
}

void ResetPalette() {
    // The defaults cover entries 1..56, so this is what sets 57 and 58 back to 0.
    gPalette.fill(0);
    for (std::size_t i = 0; i < kDefaultPalette.size(); ++i) gPalette[i + 1] = kDefaultPalette[i];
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
        // Whole distances turn near ties into ties: 1.0 and 1.4 both count as 1.
        const long long d = RoundHalfEven(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
        // Strictly less keeps the lowest index on a tie: 0x000080 stands at 11 and 25 in the
        // default palette, and 11 is returned.
        if (d < best) {
            best = d;
            result = static_cast<std::uint8_t>(i);
        }
    }
    return result;
}

}  // namespace xls
