// Byte helpers for record bodies and parsed expressions, in the little-endian
// order of platform/base/byte_order.h. The reader never looks outside the
// bytes it was given: every read checks what is left first and raises the
// error the caller chose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/byte_order.h"
#include "workbook/common/errors.h"

namespace xls {

// A parsed expression's size is a 16-bit field of its record: no token string is longer. The
// compiler refuses to make one and the decoder to read one, which also bounds their work.
inline constexpr std::size_t kMaxFormulaBytes = 0xFFFF;

inline void PutU8(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }
inline void PutU16(std::string& out, unsigned value) { plat::AppendLE16(out, static_cast<std::uint16_t>(value)); }
inline void PutU32(std::string& out, std::uint32_t value) { plat::AppendLE32(out, value); }
inline void PutDouble(std::string& out, double value) { plat::AppendLEDouble(out, value); }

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
        const std::uint16_t v = plat::ReadLE16(bytes_.data() + pos_);
        pos_ += 2;
        return v;
    }
    std::uint32_t U32() {
        Need(4);
        const std::uint32_t v = plat::ReadLE32(bytes_.data() + pos_);
        pos_ += 4;
        return v;
    }
    double Double() {
        Need(8);
        const double v = plat::ReadLEDouble(bytes_.data() + pos_);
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

    // For data whose lengths may claim more than is left (drawing records
    // that nest): these stop at the end instead of raising.
    void Seek(std::size_t pos) { pos_ = pos < bytes_.size() ? pos : bytes_.size(); }
    void SkipUpTo(std::uint64_t count) { Seek(count < Left() ? pos_ + static_cast<std::size_t>(count) : bytes_.size()); }
    std::string_view Take(std::uint64_t count) {
        const std::size_t n = count < Left() ? static_cast<std::size_t>(count) : Left();
        std::string_view v = bytes_.substr(pos_, n);
        pos_ += n;
        return v;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::uint8_t code_;
};

inline std::uint16_t GetU16(std::string_view bytes, std::size_t at) { return plat::ReadLE16(bytes.data() + at); }

}  // namespace xls
