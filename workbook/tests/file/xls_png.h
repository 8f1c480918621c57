// A small valid PNG image for the drawing tests: solid colour, RGB, built with
// zlib so that other programs can decode it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace xls::ftest {

// Builds a PNG in memory as a byte string: MakePng writes the signature, then PngChunk appends
// header, compressed pixels and end mark in that order, with 32-bit numbers stored high byte first
// by PutBE32.
inline void PutBE32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void PngChunk(std::string& png, const char* type, const std::string& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so these two are joined first.
    std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBE32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

inline std::string MakePng(std::uint32_t width, std::uint32_t height, std::uint8_t red = 200) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    PngChunk(png, "IHDR", ihdr);
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with filter byte 0: 8 by 8 pixels give 8 * (1 + 3 * 8) = 200 bytes.
        raw.push_back('\0');
        for (std::uint32_t x = 0; x < width; ++x) raw += std::string{static_cast<char>(red), '\x40', '\x10'};
    }
    // size goes in as worst-case room; compress sets it to the real length, to which packed is
    // cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(size);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    return png;
}

}  // namespace xls::ftest
