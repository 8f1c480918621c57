// The library's colour palette (process-wide): 58 colours that cells, fonts and
// borders refer to by index.
#pragma once

#include <cstdint>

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

}  // namespace xls
