// PNG files of screen pictures: the picture is reduced to at most 256 colours
// with an octree (pruned while it is built) and written as an 8-bit palette
// image, rows unfiltered, deflated at level 9, in IDAT chunks of 0x3FFFF bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reporting {

// A picture of 0x00RRGGBB pixels, rows from the top.
struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
};

// A picture of palette indices.
struct TPalettedImage {
    int Width = 0;
    int Height = 0;
    std::array<std::uint32_t, 256> Palette{};  // 0x00RRGGBB; unused entries black
    std::vector<std::uint8_t> Indices;
};

// The octree palette of a picture and every pixel's entry (its leaf). A
// picture of at most 256 colours keeps every colour exactly.
TPalettedImage ReduceToPalette(const TRgbImage& image);

// The CRC-32 of the PNG standard.
std::uint32_t PngCrc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

// The PNG file of a paletted picture.
std::vector<std::uint8_t> EncodePng(const TPalettedImage& image);
std::vector<std::uint8_t> EncodePng(const TRgbImage& image);
// Writes the PNG of a picture; false (nothing raised) when it cannot be written.
bool SaveScreenshotPng(const TRgbImage& image, const std::string& path);

}  // namespace reporting
