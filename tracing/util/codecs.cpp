// CRC-16/XMODEM, MD5, the library's block cipher and Base64.
#include "tracing/util/codecs.h"

#include <array>
#include <cstring>

namespace tracing {

namespace {

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// --- MD5 (RFC 1321) ---
struct Md5State {
    std::uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

constexpr std::uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Md5Block(Md5State& s, const std::uint8_t* block) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8) |
               (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);
    std::uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) { f = (b & c) | (~b & d); g = i; }
        else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
        else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
        else { f = c ^ (b | ~d); g = (7 * i) % 16; }
        const std::uint32_t next = b + Rotl(a + f + kMd5K[i] + m[g], kMd5S[i]);
        a = d; d = c; c = b; b = next;
    }
    s.a += a; s.b += b; s.c += c; s.d += d;
}

// --- cipher state (process-wide by design: the key is rebuilt only when the password changes) ---
std::uint32_t gKey[4] = {0, 0, 0, 0};
std::uint8_t gChain[8];

std::uint32_t ReadBe(const std::uint8_t* p) {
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

std::uint16_t Crc16OfText(std::string_view text) {
    std::uint16_t crc = 0;
    for (unsigned char c : text)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ c) & 0xFF]);
    return crc;
}

void Md5OfBuffer(std::uint8_t digest[16], const void* data, std::size_t length) {
    Md5State s;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (length - done >= 64) {
        Md5Block(s, bytes + done);
        done += 64;
    }
    std::uint8_t tail[128] = {};
    const std::size_t rest = length - done;
    if (rest) std::memcpy(tail, bytes + done, rest);
    tail[rest] = 0x80;
    const std::size_t tailLen = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i) tail[tailLen - 8 + i] = std::uint8_t(bits >> (8 * i));
    Md5Block(s, tail);
    if (tailLen == 128) Md5Block(s, tail + 64);
    const std::uint32_t words[4] = {s.a, s.b, s.c, s.d};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = std::uint8_t(words[i] >> (8 * j));
}

void SetCipherKeyFromText(std::string_view password) {
    std::uint8_t digest[16];
    Md5OfBuffer(digest, password.data(), password.size());
    for (int i = 0; i < 4; ++i) gKey[i] = ReadBe(digest + 4 * i);
}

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
        std::memcpy(kept, src + done, 8);
        DecipherBlock(kept, plain);
        for (int i = 0; i < 8; ++i) dst[done + i] = plain[i] ^ gChain[i];
        std::memcpy(gChain, kept, 8);
    }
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
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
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
