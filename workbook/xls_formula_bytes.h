// Little-endian byte helpers for record bodies and parsed expressions. The
// reader never looks outside the bytes it was given: every read checks what is
// left first and raises the error the caller chose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "workbook/xls_error.h"

namespace xls {

// A parsed expression's size is a 16-bit field of its record: no token string is longer. The
// compiler refuses to make one and the decoder to read one, which also bounds their work.
inline constexpr std::size_t kMaxFormulaBytes = 0xFFFF;

inline void PutU8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }
inline void PutU16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void PutU32(std::string& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
inline void PutDouble(std::string& out, double value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);  // the host is little-endian (x86-64), as BIFF is
    out.append(bytes, 8);
}

class ByteReader {
public:
    ByteReader(std::string_view bytes, std::uint8_t errorCode) : bytes_(bytes), code_(errorCode) {}

    std::size_t Pos() const { return pos_; }
    std::size_t Left() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }

    void Need(std::size_t count) const {
        if (count > Left()) throw EXLSError(code_);
    }
    void Skip(std::size_t count) {
        Need(count);
        pos_ += count;
    }
    std::uint8_t U8() {
        Need(1);
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::uint16_t U16() {
        Need(2);
        auto v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes_[pos_]) |
                                            (static_cast<std::uint8_t>(bytes_[pos_ + 1]) << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t U32() {
        std::uint32_t lo = U16();
        std::uint32_t hi = U16();
        return lo | (hi << 16);
    }
    double Double() {
        Need(8);
        double v;
        std::memcpy(&v, bytes_.data() + pos_, 8);
        pos_ += 8;
        return v;
    }
    std::string Bytes(std::size_t count) {
        Need(count);
        std::string v(bytes_.substr(pos_, count));
        pos_ += count;
        return v;
    }
    std::string Rest() { return Bytes(Left()); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::uint8_t code_;
};

inline std::uint16_t GetU16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

}  // namespace xls
