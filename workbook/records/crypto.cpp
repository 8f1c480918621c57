#include "workbook/records/crypto.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"

namespace xls {

// ---- MD5 ----

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

TMD5::TMD5() : h_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

void TMD5::TransformBlock(const std::uint8_t* block) {
    std::uint32_t m[16];
    for (int k = 0; k < 16; ++k) m[k] = plat::ReadLE32(block + 4 * k);
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    for (int k = 0; k < 64; ++k) {
        std::uint32_t f;
        int g;
        if (k < 16) {
            f = (b & c) | (~b & d);
            g = k;
        } else if (k < 32) {
            f = (d & b) | (~d & c);
            g = (5 * k + 1) % 16;
        } else if (k < 48) {
            f = b ^ c ^ d;
            g = (3 * k + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * k) % 16;
        }
        std::uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSine[k] + m[g], kShift[k]);
        a = t;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
}

void TMD5::Update(std::span<const std::uint8_t> data) {
    length_ += data.size();
    std::size_t pos = 0;
    if (buffered_ > 0) {
        std::size_t take = std::min(data.size(), 64 - buffered_);
        std::memcpy(buffer_ + buffered_, data.data(), take);
        buffered_ += take;
        pos = take;
        if (buffered_ < 64) return;
        TransformBlock(buffer_);
        buffered_ = 0;
    }
    for (; pos + 64 <= data.size(); pos += 64) TransformBlock(data.data() + pos);
    std::memcpy(buffer_, data.data() + pos, data.size() - pos);
    buffered_ = data.size() - pos;
}

TMD5Digest TMD5::Final() {
    std::uint64_t bits = length_ * 8;
    std::uint8_t pad[72] = {0x80};
    std::size_t padLen = (buffered_ < 56 ? 56 : 120) - buffered_;
    Update(std::span<const std::uint8_t>(pad, padLen));
    std::uint8_t len[8];
    for (int k = 0; k < 8; ++k) len[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    Update(len);
    return State();
}

TMD5Digest TMD5::State() const {
    TMD5Digest out;
    for (int k = 0; k < 16; ++k) out[k] = static_cast<std::uint8_t>(h_[k / 4] >> (8 * (k % 4)));
    return out;
}

TMD5Digest TMD5::Of(std::span<const std::uint8_t> data) {
    TMD5 md5;
    md5.Update(data);
    return md5.Final();
}

// ---- RC4 ----

void RC4Init(TRC4State& state, std::span<const std::uint8_t> key) {
    // RC4 has no keystream for an empty key.
    if (key.empty()) throw std::invalid_argument("RC4 needs a key of at least one byte");
    for (int k = 0; k < 256; ++k) state.s[k] = static_cast<std::uint8_t>(k);
    std::uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<std::uint8_t>(j + state.s[k] + key[k % key.size()]);
        std::swap(state.s[k], state.s[j]);
    }
    state.i = 0;
    state.j = 0;
}

void RC4Crypt(TRC4State& state, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    std::uint8_t i = state.i, j = state.j;
    for (std::size_t k = 0; k < n; ++k) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state.s[i]);
        std::swap(state.s[i], state.s[j]);
        out[k] = in[k] ^ state.s[static_cast<std::uint8_t>(state.s[i] + state.s[j])];
    }
    state.i = i;
    state.j = j;
}

// ---- the BIFF8 scheme ----

std::array<std::uint8_t, 64> BuildPasswordBlock(std::u16string_view password) {
    if (password.size() > kMaxPasswordLength)
        throw plat::Exception("File protection password must have 0-15 characters.");
    std::array<std::uint8_t, 64> block{};
    std::size_t n = 0;
    for (char16_t c : password) {
        block[n++] = static_cast<std::uint8_t>(c);
        block[n++] = static_cast<std::uint8_t>(c >> 8);
    }
    block[n] = 0x80;
    block[56] = static_cast<std::uint8_t>(password.size() * 16);  // at most 240 bits
    return block;
}

TKeyMaterial DeriveKeyMaterial(std::u16string_view password, const TSalt& salt) {
    std::array<std::uint8_t, 64> block = BuildPasswordBlock(password);
    TMD5 first;
    first.TransformBlock(block.data());
    TMD5Digest h0 = first.State();
    TMD5 second;
    for (int k = 0; k < 16; ++k) {
        second.Update(std::span<const std::uint8_t>(h0.data(), 5));
        second.Update(salt);
    }
    return second.Final();
}

TRC4State MakeBlockKey(std::uint32_t blockNumber, const TKeyMaterial& key) {
    std::uint8_t message[9];
    std::memcpy(message, key.data(), 5);
    for (int k = 0; k < 4; ++k) message[5 + k] = static_cast<std::uint8_t>(blockNumber >> (8 * k));
    TMD5Digest rc4Key = TMD5::Of(message);
    TRC4State state;
    RC4Init(state, rc4Key);
    return state;
}

void CryptBiffBlock(const std::uint8_t* source, std::uint8_t* dest, std::uint32_t blockNumber,
                    const TKeyMaterial& key) {
    TRC4State state = MakeBlockKey(blockNumber, key);
    RC4Crypt(state, source, dest, kCryptBlockSize);
}

bool CheckFilePassword(std::u16string_view password, const TSalt& salt, const TSalt& encryptedVerifier,
                       const TSalt& encryptedVerifierHash, TKeyMaterial& key) {
    key = DeriveKeyMaterial(password, salt);
    TRC4State state = MakeBlockKey(0, key);
    TSalt verifier, hash;
    RC4Crypt(state, encryptedVerifier.data(), verifier.data(), 16);
    RC4Crypt(state, encryptedVerifierHash.data(), hash.data(), 16);
    return TMD5::Of(verifier) == hash;
}

namespace {

// A random GUID (version 4) in its memory layout: the salt of a new FILEPASS.
TSalt NewGuid() {
    std::random_device device;
    TSalt g;
    for (std::size_t k = 0; k < g.size(); k += 4) {
        std::uint32_t r = device();
        std::memcpy(g.data() + k, &r, 4);
    }
    g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

}  // namespace

TFilePass MakeFilePassVerifier(std::u16string_view password) {
    BuildPasswordBlock(password);  // refuses an over-long password before anything is drawn
    TFilePass pass;
    TSalt g = NewGuid();
    pass.salt = g;
    pass.key = DeriveKeyMaterial(password, g);
    TRC4State state = MakeBlockKey(0, pass.key);
    TSalt verifier;
    RC4Crypt(state, g.data(), verifier.data(), 16);
    pass.encryptedVerifier = g;  // decrypts to `verifier`
    TMD5Digest hash = TMD5::Of(verifier);
    RC4Crypt(state, hash.data(), pass.encryptedVerifierHash.data(), 16);
    return pass;
}

std::vector<std::uint8_t> FilePassBody(const TFilePass& pass) {
    std::vector<std::uint8_t> body(kFilePassBodySize, 0);
    body[0] = 1;  // RC4
    body[2] = 1;  // major version
    body[4] = 1;  // minor version
    std::memcpy(body.data() + 6, pass.salt.data(), 16);
    std::memcpy(body.data() + 22, pass.encryptedVerifier.data(), 16);
    std::memcpy(body.data() + 38, pass.encryptedVerifierHash.data(), 16);
    return body;
}

}  // namespace xls
