// CRC-16/XMODEM, the library's block cipher and Base64.
#include "tracing/util/codecs.h"

#include <array>
#include <cstring>

#include "platform/base/md5.h"

namespace tracing {

namespace {

// Computes a text checksum, deciphers data with a 64-bit block cipher and converts to and from
// Base64. The checksum and Base64 functions work from constant tables and their arguments alone,
// while the cipher functions share a key and a chaining block held at file level.
// SetCipherKeyFromText therefore has to run before any block is processed, and its key stays in
// force until the next call. DecryptBuffer restarts the chain on each call, so one message cannot
// be split over several calls.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // The byte starts in the top half because bits leave from the high end. For i = 1, seven
        // shifts give 0x8000, and the eighth drops that bit and leaves 0x1021.
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// --- cipher state (process-wide by design: the key is rebuilt only when the password changes) ---
std::uint32_t gKey[4] = {0, 0, 0, 0};
std::uint8_t gChain[8];

std::uint32_t ReadBe(const std::uint8_t* p) {
    // The bytes are widened before the shift: as a plain int, a first byte of 0x80 or more would
    // overflow at << 24.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void WriteBe(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24); p[1] = std::uint8_t(v >> 16); p[2] = std::uint8_t(v >> 8); p[3] = std::uint8_t(v);
}

constexpr std::uint32_t kDelta = 0x9E3779B9u;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;  // "=" and every character outside the alphabet
}

}  // namespace

// Takes a whole byte per step: the checksum's high byte XORed with the input byte picks the table
// entry, and the low byte moves up. An empty text gives 0.
std::uint16_t Crc16OfText(std::string_view text) {
    std::uint16_t crc = 0;
    for (unsigned char c : text)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ c) & 0xFF]);
    return crc;
}

void SetCipherKeyFromText(std::string_view password) {
    const plat::Md5Digest digest = plat::Md5::Of(password);
    for (int i = 0; i < 4; ++i) gKey[i] = ReadBe(digest.data() + 4 * i);
}

// Both words are read before anything is written, so in and out may be the same array;
// DecryptBuffer relies on that for its tail.
void EncipherBlock(const std::uint8_t in[8], std::uint8_t out[8]) {
    std::uint32_t l = ReadBe(in), r = ReadBe(in + 4), sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        l += (r << 4) + (r ^ gKey[0]) + ((r >> 5) ^ sum) + gKey[1];
        r += (l << 4) + (l ^ gKey[2]) + ((l >> 5) ^ sum) + gKey[3];
    }
    WriteBe(out, l);
    WriteBe(out + 4, r);
}

void DecipherBlock(const std::uint8_t in[8], std::uint8_t out[8]) {
    // The sum starts where enciphering ends, 32 * kDelta modulo 2^32, and the rounds are undone in
    // reverse order, r before l.
    std::uint32_t l = ReadBe(in), r = ReadBe(in + 4), sum = 0xC6EF3720u;
    for (int i = 0; i < 32; ++i) {
        r -= (l << 4) + (l ^ gKey[2]) + ((l >> 5) ^ sum) + gKey[3];
        l -= (r << 4) + (r ^ gKey[0]) + ((r >> 5) ^ sum) + gKey[1];
        sum -= kDelta;
    }
    WriteBe(out, l);
    WriteBe(out + 4, r);
}

void DecryptBuffer(const void* source, void* destination, std::size_t count) {
    const auto* src = static_cast<const std::uint8_t*>(source);
    auto* dst = static_cast<std::uint8_t*>(destination);
    std::memset(gChain, 0xFF, 8);
    std::size_t done = 0;
    for (; count - done >= 8; done += 8) {
        std::uint8_t kept[8], plain[8];
        // The enciphered block is saved first because it is the next chaining value, and writing
        // dst destroys it when both buffers are the same.
        std::memcpy(kept, src + done, 8);
        DecipherBlock(kept, plain);
        for (int i = 0; i < 8; ++i) dst[done + i] = plain[i] ^ gChain[i];
        std::memcpy(gChain, kept, 8);
    }
    // With 20 bytes, two blocks are deciphered above and the last 4 bytes are XORed with the
    // enciphered second cipher block. The output thus keeps the input's length.
    if (done < count) {
        EncipherBlock(gChain, gChain);
        for (std::size_t i = 0; done + i < count; ++i) dst[done + i] = src[done + i] ^ gChain[i];
    }
}

void XorBytes(void* destination, const void* mask, std::size_t count) {
    auto* d = static_cast<std::uint8_t*>(destination);
    const auto* m = static_cast<const std::uint8_t*>(mask);
    for (std::size_t i = 0; i < count; ++i) d[i] ^= m[i];
}

std::string Base64EncodeText(std::string_view text) { return Base64EncodeBuffer(text.data(), text.size()); }

std::string Base64EncodeBuffer(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        // No mask is needed here: v has 24 bits, so the shift leaves six.
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left fills two characters: "M" (77) gives indexes 19 and 16, hence "TQ==".
    if (size - i == 1) {
        const std::uint32_t v = std::uint32_t(p[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64DecodeText(std::string_view text) {
    const std::size_t n = text.size();
    if (n == 0 || n % 4 != 0) return {};
    // Padding shortens the result up front: "TQ==" gives 3 - 2 = 1 byte.
    std::size_t length = n / 4 * 3;
    if (text[n - 2] == '=') length -= 2;
    else if (text[n - 1] == '=') length -= 1;
    std::string out(length, '.');
    std::size_t o = 0;
    for (std::size_t g = 0; g < n; g += 4) {
        const bool last = g + 4 == n;
        std::uint32_t v = 0;
        int chars = 4;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[g + k]);
            // Only in the last group does "=" end the data; in an earlier one it decodes as 0 like
            // other foreign characters.
            if (last && c == '=') { chars = k; break; }
            v |= std::uint32_t(DecodeChar(c)) << (18 - 6 * k);
        }
        // A group of c characters carries c-1 whole bytes (4 → 3); the result's
        // length already stops at the pad characters.
        const int bytes = chars == 4 ? 3 : (chars > 0 ? chars - 1 : 0);
        for (int k = 0; k < bytes && o < length; ++k) out[o++] = static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

}  // namespace tracing
