/*
 * Computes MD5 digests of input that may arrive in pieces of any size. Update cuts it into 64-byte
 * blocks, holding an incomplete one in buffer_ for the next call, and TransformBlock mixes each
 * block into h_. Final sends the padding and length through Update too, then State writes h_ out
 * as bytes. Callers with ready-made blocks need only TransformBlock and State, which touch neither
 * buffer_ nor length_.
 */
#include "platform/base/md5.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"

namespace plat {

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

// c must stay within 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

Md5::Md5() : h_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

void Md5::TransformBlock(const std::uint8_t* block) {
    std::uint32_t m[16];
    for (int k = 0; k < 16; ++k) m[k] = ReadLE32(block + 4 * k);
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    for (int k = 0; k < 64; ++k) {
        std::uint32_t f;
        int g;
        if (k < 16) {
            f = (b & c) | (~b & d);
            g = k;
        } else if (k < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words in its own order: here k = 16, 17, 18 give words 1,
            // 6, 11.
            g = (5 * k + 1) % 16;
        } else if (k < 48) {
            f = b ^ c ^ d;
            g = (3 * k + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * k) % 16;
        }
        // The old d becomes a only at the end, because the new b still needs the old a.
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

void Md5::Update(std::span<const std::uint8_t> data) {
    length_ += data.size();
    std::size_t pos = 0;
    if (buffered_ > 0) {
        std::size_t take = std::min(data.size(), 64 - buffered_);
        // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
        if (take > 0) std::memcpy(buffer_ + buffered_, data.data(), take);
        buffered_ += take;
        pos = take;
        // Going on would let the tail copy below overwrite the bytes already held.
        if (buffered_ < 64) return;
        TransformBlock(buffer_);
        buffered_ = 0;
    }
    for (; pos + 64 <= data.size(); pos += 64) TransformBlock(data.data() + pos);
    if (data.size() > pos) std::memcpy(buffer_, data.data() + pos, data.size() - pos);
    buffered_ = data.size() - pos;
}

Md5Digest Md5::Final() {
    // Taken before the padding, which Update adds to length_ as well.
    std::uint64_t bits = length_ * 8;
    std::uint8_t pad[72] = {0x80};
    // Leaves 8 bytes of a block for the length: 3 buffered bytes take 53 of padding, 56 take 64.
    std::size_t padLen = (buffered_ < 56 ? 56 : 120) - buffered_;
    Update(std::span<const std::uint8_t>(pad, padLen));
    std::uint8_t len[8];
    for (int k = 0; k < 8; ++k) len[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    // Completes the last block, so nothing stays buffered when State reads h_.
    Update(len);
    return State();
}

Md5Digest Md5::State() const {
    Md5Digest out;
    // Low byte first: k = 5 takes bits 8 to 15 of h_[1].
    for (int k = 0; k < 16; ++k) out[k] = static_cast<std::uint8_t>(h_[k / 4] >> (8 * (k % 4)));
    return out;
}

Md5Digest Md5::Of(std::span<const std::uint8_t> data) {
    Md5 md5;
    md5.Update(data);
    return md5.Final();
}

Md5Digest Md5::Of(std::string_view text) {
    return Of(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace plat
