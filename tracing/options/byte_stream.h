// Little-endian byte streams of the library's stored formats (options stream,
// shared block, appended data block). A reader never reads past its end: a
// short read raises EOptionsStreamError naming what was being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/exceptions.h"

namespace tracing {

class EOptionsStreamError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class ByteReader {
public:
    ByteReader(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    explicit ByteReader(const std::vector<std::uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return size_ - pos_; }

    void Read(void* out, std::size_t count, const char* what);
    // Moves past count bytes (the error of Read when fewer are left).
    void Skip(std::size_t count, const char* what);
    std::uint8_t U8(const char* what);
    std::uint16_t U16(const char* what);
    std::int32_t I32(const char* what);
    std::uint32_t U32(const char* what);
    double F64(const char* what);
    // A text: signed 32-bit length N, then N bytes XOR 0x3D. A negative N or one
    // beyond the bytes left is an error.
    std::string Text(const char* what);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    void Write(const void* data, std::size_t count);
    void U8(std::uint8_t v) { Write(&v, 1); }
    void U16(std::uint16_t v);
    void I32(std::int32_t v);
    void U32(std::uint32_t v);
    void F64(double v);
    // The stored text form; a text longer than one character whose first CR LF
    // pair is its last two characters is stored without that pair.
    void Text(std::string_view text);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

inline constexpr std::uint8_t kTextScramble = 0x3D;

}  // namespace tracing
