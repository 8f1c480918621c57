// Little-endian readers and writers of the stored formats.
#include "tracing/options/byte_stream.h"

#include <cstring>

namespace tracing {

// Turns numbers and texts into bytes and back, low byte first, using shifts so that the result
// does not depend on the machine's byte order. The typed reads go through Read, which checks the
// remaining length and throws before it copies or moves pos_. The what argument only names the
// field in the error message.
void ByteReader::Read(void* out, std::size_t count, const char* what) {
    if (count > Remaining())
        throw EOptionsStreamError("The options stream ends early: " + std::to_string(Remaining()) +
                                  " bytes left where " + what + " needs " + std::to_string(count) +
                                  " (at offset " + std::to_string(pos_) + ").");
    if (count) std::memcpy(out, data_ + pos_, count);
    pos_ += count;
}

void ByteReader::Skip(std::size_t count, const char* what) {
    // The one-byte buffer is never written: count exceeds what is left, so Read throws before
    // copying.
    if (count > Remaining()) {
        std::uint8_t none;
        Read(&none, count, what);  // throws
    }
    pos_ += count;
}

std::uint8_t ByteReader::U8(const char* what) {
    std::uint8_t v;
    Read(&v, 1, what);
    return v;
}

std::uint16_t ByteReader::U16(const char* what) {
    std::uint8_t b[2];
    Read(b, 2, what);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::U32(const char* what) {
    std::uint8_t b[4];
    Read(b, 4, what);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

std::int32_t ByteReader::I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }

double ByteReader::F64(const char* what) {
    std::uint8_t b[8];
    Read(b, 8, what);
    std::uint64_t bits = 0;
    // Starting from b[7] leaves b[0] in the lowest byte, matching the order ByteWriter::F64
    // writes.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string ByteReader::Text(const char* what) {
    // Kept so the error gives the offset of the length field, as I32 moves pos_ past it.
    const std::size_t at = pos_;
    const std::int32_t length = I32(what);
    // Checked before the string is allocated, so a damaged length cannot ask for more than the
    // stream holds.
    if (length < 0 || static_cast<std::size_t>(length) > Remaining())
        throw EOptionsStreamError(std::string("The options stream holds a bad text length ") + std::to_string(length) +
                                  " for " + what + " (at offset " + std::to_string(at) + ", " +
                                  std::to_string(Remaining()) + " bytes left).");
    std::string text(static_cast<std::size_t>(length), '\0');
    Read(text.data(), text.size(), what);
    for (char& c : text) c = static_cast<char>(c ^ kTextScramble);
    return text;
}

void ByteWriter::Write(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

void ByteWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }

void ByteWriter::F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::Text(std::string_view text) {
    // Drops a closing line end only when it is the first in the text: "a\r\n" becomes "a", but
    // "a\r\nb\r\n" stays whole, as find gives 1 and not 4. The size test matters: for one
    // character, size() - 2 wraps to npos, which find also returns when nothing matches.
    if (text.size() > 1 && text.find("\r\n") == text.size() - 2) text.remove_suffix(2);
    I32(static_cast<std::int32_t>(text.size()));
    for (char c : text) U8(static_cast<std::uint8_t>(c) ^ kTextScramble);
}

}  // namespace tracing
