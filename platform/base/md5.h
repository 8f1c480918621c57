// MD5 (RFC 1321): the digest the workbook's password encryption derives its keys
// with and the tracing library keys its name cipher with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plat {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
public:
    Md5();
    void Update(std::span<const std::uint8_t> data);
    // The digest of everything given; the object must not be used afterwards.
    Md5Digest Final();
    static Md5Digest Of(std::span<const std::uint8_t> data);
    static Md5Digest Of(std::string_view text);
    // One 64-byte block into the state, without padding: the caller has built it.
    void TransformBlock(const std::uint8_t* block);
    // The current state as a digest (after whole blocks built by the caller).
    Md5Digest State() const;

private:
    std::uint32_t h_[4];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

}  // namespace plat
