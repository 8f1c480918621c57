// Pixel storage of bitmaps and back buffers.
#include "platform/gdi/surface.h"

#include <algorithm>
#include <utility>

namespace gdi {

// Keeps pixels row after row in one of two buffers, chosen by the monochrome flag, while the other
// stays empty. Negative sizes become zero, and the buffer length always matches width times
// height. Get and Set convert to and from COLORREF without checking bounds, so callers must check
// the coordinates first.
Surface::Surface(int width, int height, bool monochrome)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), mono_(monochrome) {
    std::size_t n = std::size_t(width_) * std::size_t(height_);
    if (mono_)
        bits_.assign(n, 1);
    else
        colour_.assign(n, 0x00FFFFFF);
}

Surface::Surface(int width, int height, std::vector<std::uint32_t> colour)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), colour_(std::move(colour)) {
    // Forces the buffer to the stated size: missing words become white, surplus ones are cut off.
    colour_.resize(std::size_t(width_) * std::size_t(height_), 0x00FFFFFF);
}

std::vector<std::uint32_t> Surface::TakeColourWords() {
    std::vector<std::uint32_t> words = std::move(colour_);
    *this = Surface();
    return words;
}

COLORREF Surface::Get(int x, int y) const {
    if (mono_) return MonoRow(y)[x] ? 0xFFFFFF : 0;
    return FromWord(Row(y)[x]);
}

void Surface::Set(int x, int y, COLORREF c) {
    // Any colour but black is stored as 1, so it reads back as white.
    if (mono_)
        MonoRow(y)[x] = (c & 0xFFFFFF) ? 1 : 0;
    else
        Row(y)[x] = ToWord(c & 0xFFFFFF);
}

void Surface::Resize(int width, int height) {
    Surface next(width, height, mono_);
    int w = std::min(width_, next.width_), h = std::min(height_, next.height_);
    // Copies row by row because a new width moves the start of each row.
    for (int y = 0; y < h; ++y) {
        if (mono_)
            std::copy_n(MonoRow(y), w, next.MonoRow(y));
        else
            std::copy_n(Row(y), w, next.Row(y));
    }
    *this = std::move(next);
}

}  // namespace gdi
