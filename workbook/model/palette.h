// The library's colour palette and screen metrics (both process-wide), and a
// workbook's list of number formats with the built-in entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// A colour in the platform's layout: $00BBGGRR for RGB, $FF0000nn for the
// system colour nn.
using TColor = std::uint32_t;

// ---- Palette ---------------------------------------------------------------
// 58 entries, library indexes 1..58: 1..56 the BIFF8 colour indexes 8..63,
// 57 the system foreground and 58 the system background (both 0 here).

inline constexpr int kPaletteSize = 58;
inline constexpr std::uint8_t kSystemForegroundIndex = 57;
inline constexpr std::uint8_t kSystemBackgroundIndex = 58;

// Entry (index and 127); indexes outside 1..58 give 0.
TColor PaletteColor(int index);
// Replaces one entry of 1..58 (a workbook's PALETTE record replaces 1..56).
void SetPaletteColor(int index, TColor color);
// The published default palette again.
void ResetPalette();
// The first entry nearest to the colour (system colours resolved first).
std::uint8_t NearestPaletteIndex(TColor color);

constexpr std::uint16_t PaletteToBiffColor(int index) { return static_cast<std::uint16_t>((index & 127) + 7); }
constexpr std::uint8_t BiffToPaletteColor(int value) {
    return (value >= 8 && value <= 65) ? static_cast<std::uint8_t>(value - 7) : 1;
}

// ---- Screen metrics --------------------------------------------------------
// Computed from the screen's pixels per inch; the library uses 96 unless a
// caller sets another resolution.

struct ScreenMetrics {
    double charWidth;        // pixels
    double cellMargin;       // pixels
    double widthFactor;      // characters per pixel, for widths under one character
    double pointFactor;      // points per pixel
    int defaultColumnWidth;  // pixels
    int defaultRowHeight;    // pixels
};

const ScreenMetrics& CurrentScreenMetrics();
void SetScreenPixelsPerInch(int pixelsPerInch);

double PixelsToCharWidth(double pixels);
double CharWidthToPixels(double chars);
int CharWidthToColinfoUnits(double chars);
double ColinfoUnitsToCharWidth(double units);
double PixelsToPoints(double pixels);
double PointsToPixels(double points);

// Rounds to the nearest integer, halves to even.
long long RoundHalfEven(double value);

// ---- Number formats --------------------------------------------------------

struct TNumberFormat {
    std::uint16_t Id = 0;  // FORMAT identifier of the file
    std::u16string Text;   // format code
    bool operator==(const TNumberFormat&) const = default;
};

// "general", "double", "date", "text" or "" for a built-in format id.
std::string BuiltinFormatKind(int id);
// "general", "text", "date", "double" or "integer" for a format code.
std::string FormatTextKind(std::u16string_view text);

inline constexpr int kDateFormatIndex = 13;  // "mm/dd/yy"

// A workbook's number formats; cell formats refer to them by list index.
class TFormatStrings {
public:
    TFormatStrings();  // the 36 built-in formats

    int Count() const { return static_cast<int>(items_.size()); }
    // A copy of the entry; an index outside the list raises the list index error.
    TNumberFormat GetFormat(int index) const;
    int IndexOfId(int id) const;
    // Replaces the text of the entry with that id, or appends a new entry;
    // returns its list index.
    int SetFormat(std::u16string_view text, std::uint16_t id);

private:
    std::vector<TNumberFormat> items_;
};

}  // namespace xls
