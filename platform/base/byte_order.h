// Little-endian byte order: the numbers of every file format the programs read
// and write (compound files, workbook records and formulas, the wire
// catalogue) are stored least significant byte first, whatever the host's own
// order. Reads and writes at a position of a buffer, and appends to a byte
// string. The caller checks that the bytes are there.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace plat {

inline std::uint16_t ReadLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t ReadLE64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadLE32(p)) | (static_cast<std::uint64_t>(ReadLE32(p + 4)) << 32);
}
inline double ReadLEDouble(const std::uint8_t* p) { return std::bit_cast<double>(ReadLE64(p)); }

inline void WriteLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void WriteLE64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void WriteLEDouble(std::uint8_t* p, double v) { WriteLE64(p, std::bit_cast<std::uint64_t>(v)); }

// The same on the bytes of a std::string or another char buffer.
inline std::uint16_t ReadLE16(const char* p) { return ReadLE16(reinterpret_cast<const std::uint8_t*>(p)); }
inline std::uint32_t ReadLE32(const char* p) { return ReadLE32(reinterpret_cast<const std::uint8_t*>(p)); }
inline double ReadLEDouble(const char* p) { return ReadLEDouble(reinterpret_cast<const std::uint8_t*>(p)); }
inline void WriteLE16(char* p, std::uint16_t v) { WriteLE16(reinterpret_cast<std::uint8_t*>(p), v); }
inline void WriteLE32(char* p, std::uint32_t v) { WriteLE32(reinterpret_cast<std::uint8_t*>(p), v); }

inline void AppendLE16(std::string& out, std::uint16_t v) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    WriteLE16(out.data() + at, v);
}
inline void AppendLE32(std::string& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    WriteLE32(out.data() + at, v);
}
inline void AppendLEDouble(std::string& out, double v) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    WriteLEDouble(reinterpret_cast<std::uint8_t*>(out.data() + at), v);
}

}  // namespace plat
