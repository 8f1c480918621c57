// Writes a surface as a PNG file for a person to review. The kit's test executable runs without the Qt
// image codec, so the file is written here with stored (uncompressed) deflate blocks, which every PNG
// reader opens. Files go to snapshots/tabs/<name>.png below the working folder of the test run (the
// build tree under CTest). Snapshots are the expected value of no rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"

namespace kit::tabs::test {

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    Be32(out, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Be32(out, Crc32(typed.data(), typed.size()));
}

// The PNG bytes of an 8-bit RGB image of the surface, each pixel scaled up by `scale`.
inline std::vector<std::uint8_t> EncodePng(const gdi::Surface& s, int scale = 1) {
    int w = s.Width() * scale, h = s.Height() * scale;
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            gdi::COLORREF c = s.Get(x / scale, y / scale);
            raw.push_back(static_cast<std::uint8_t>(c & 0xFF));
            raw.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
            raw.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
        }
    }
    // zlib stream of stored blocks with its Adler-32.
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    Be32(header, static_cast<std::uint32_t>(w));
    Be32(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

// Writes snapshots/tabs/<name>.png and returns its path.
inline std::filesystem::path WriteSnapshot(const gdi::Surface& s, const std::string& name, int scale = 2) {
    std::filesystem::path dir = std::filesystem::current_path() / "snapshots" / "tabs";
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / (name + ".png");
    std::vector<std::uint8_t> bytes = EncodePng(s, scale);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace kit::tabs::test
