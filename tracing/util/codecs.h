// Small codecs of the tracing library: the 16-bit text checksum that names bugs,
// the 64-bit block cipher that protects names in the library data block, and
// Base64 for mail, web forms and enciphered names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tracing {

// CRC-16/XMODEM (polynomial 0x1021, start 0, no reflection, no final XOR).
std::uint16_t Crc16OfText(std::string_view text);

// The cipher's key and chaining block are process-wide; callers serialise their
// use (the processing holds the dispatch lock while it deciphers).
// The key is the MD5 digest (platform/base/md5.h) of the password, read as four big-endian words.
void SetCipherKeyFromText(std::string_view password);
void EncipherBlock(const std::uint8_t in[8], std::uint8_t out[8]);
void DecipherBlock(const std::uint8_t in[8], std::uint8_t out[8]);
// Cipher-block chaining from an all-0xFF start block; a tail shorter than a block
// is XORed with the enciphered chaining block. Source and destination may be equal.
void DecryptBuffer(const void* source, void* destination, std::size_t count);
void XorBytes(void* destination, const void* mask, std::size_t count);

std::string Base64EncodeText(std::string_view text);
std::string Base64EncodeBuffer(const void* data, std::size_t size);
// A text whose length is 0 or not a multiple of 4 decodes to an empty text.
// Characters outside the alphabet decode as 0 (they are not rejected).
std::string Base64DecodeText(std::string_view text);

}  // namespace tracing
