// Pixel storage of bitmaps and window back buffers. A colour surface is 32-bit, one word per pixel in
// memory order B, G, R, 0 (the Qt side wraps it as QImage::Format_RGB32 without a copy); a monochrome
// surface holds one byte per pixel, 0 or 1.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/types.h"

namespace gdi {

class Surface {
public:
    Surface() = default;
    // New pixels are white (colour) or 1 (monochrome).
    Surface(int width, int height, bool monochrome = false);
    // A colour surface that takes the words given, width * height of them (0x00RRGGBB), without a copy.
    Surface(int width, int height, std::vector<std::uint32_t> colour);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Monochrome() const { return mono_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Colour pixels as 0x00RRGGBB words (the B, G, R, 0 byte order on a little-endian machine).
    std::uint32_t* Row(int y) { return colour_.data() + std::size_t(y) * std::size_t(width_); }
    const std::uint32_t* Row(int y) const { return colour_.data() + std::size_t(y) * std::size_t(width_); }
    std::uint8_t* MonoRow(int y) { return bits_.data() + std::size_t(y) * std::size_t(width_); }
    const std::uint8_t* MonoRow(int y) const { return bits_.data() + std::size_t(y) * std::size_t(width_); }
    std::uint32_t* Data() { return colour_.data(); }
    const std::uint32_t* Data() const { return colour_.data(); }
    int StrideBytes() const { return width_ * (mono_ ? 1 : 4); }

    // COLORREF view of a pixel; a monochrome pixel reads black (0) or white (1).
    COLORREF Get(int x, int y) const;
    void Set(int x, int y, COLORREF c);
    // Hands the colour words over (a picture kept in another form without a copy of them), leaving an
    // empty surface.
    std::vector<std::uint32_t> TakeColourWords();
    // Changes the size keeping the pixels of the common area; new area is white.
    void Resize(int width, int height);

    // Memory word <-> COLORREF ($00BBGGRR).
    static constexpr std::uint32_t ToWord(COLORREF c) {
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    static constexpr COLORREF FromWord(std::uint32_t w) {
        return ((w & 0xFF) << 16) | (w & 0xFF00) | ((w >> 16) & 0xFF);
    }

private:
    int width_ = 0;
    int height_ = 0;
    bool mono_ = false;
    std::vector<std::uint32_t> colour_;
    std::vector<std::uint8_t> bits_;
};

}  // namespace gdi
