// Writes reviewed looks of the kit's controls as PNG files for a person to look at: the test executable
// has no image codec of its own (it runs without Qt), so the file is written here, uncompressed (stored
// deflate blocks), which every viewer reads. The files go below the working folder of the test run
// (the build tree under CTest), in snapshots/<folder>/<name>.png.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"

namespace kittest {

inline std::uint32_t PngCrc(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

inline void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void PngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    PutBe32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, PngCrc(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

// The PNG bytes of a surface (8-bit RGB, no filter, stored deflate blocks).
inline std::vector<std::uint8_t> EncodeStoredPng(const gdi::Surface& s) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < s.Height(); ++y) {
        raw.push_back(0);
        for (int x = 0; x < s.Width(); ++x) {
            std::uint32_t c = s.Get(x, y);  // COLORREF 0x00BBGGRR
            raw.push_back(static_cast<std::uint8_t>(c));
            raw.push_back(static_cast<std::uint8_t>(c >> 8));
            raw.push_back(static_cast<std::uint8_t>(c >> 16));
        }
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (last) break;
    }
    PutBe32(z, (b << 16) | a);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, static_cast<std::uint32_t>(s.Width()));
    PutBe32(ihdr, static_cast<std::uint32_t>(s.Height()));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    PngChunk(out, "IDAT", z);
    PngChunk(out, "IEND", {});
    return out;
}

// A copy enlarged `scale` times (each pixel a square), for looking at single pixels.
inline gdi::Surface Enlarged(const gdi::Surface& s, int scale) {
    gdi::Surface out(s.Width() * scale, s.Height() * scale);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) out.Set(x, y, s.Get(x / scale, y / scale));
    return out;
}

// Writes snapshots/<folder>/<name>.png below the working folder (enlarged 4 times) and returns its path.
inline std::string WriteReviewSnapshot(const gdi::Surface& original, const std::string& folder,
                                       const std::string& name, int scale = 4) {
    const gdi::Surface s = Enlarged(original, scale);
    std::filesystem::path dir = std::filesystem::current_path() / "snapshots" / folder;
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / (name + ".png");
    auto bytes = EncodeStoredPng(s);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

}  // namespace kittest
