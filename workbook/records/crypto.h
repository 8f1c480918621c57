// Password encryption of workbook streams: the RC4 scheme of the BIFF8
// format (FILEPASS with encryption type 1, version 1.1). A key is derived
// from the password and a 16-byte salt with MD5; the stream is encrypted with
// RC4 under a fresh key for every 1024-byte block; FILEPASS carries the salt
// and an encrypted verifier with its encrypted MD5.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/records/record_types.h"

namespace xls {

// RC4: the 256-byte permutation and the two indexes; one keystream continues across calls.
struct TRC4State {
    std::uint8_t s[256];
    std::uint8_t i = 0;
    std::uint8_t j = 0;
};
void RC4Init(TRC4State& state, std::span<const std::uint8_t> key);
// out = in XOR the next n keystream bytes; in and out may be the same buffer.
void RC4Crypt(TRC4State& state, const std::uint8_t* in, std::uint8_t* out, std::size_t n);

using TKeyMaterial = std::array<std::uint8_t, 16>;
using TSalt = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kCryptBlockSize = 1024;
inline constexpr std::size_t kMaxPasswordLength = 15;
// The published default password: a file encrypted with it opens without a password.
inline constexpr std::u16string_view kDefaultPassword = u"VelvetSweatshop";

// The MD5 input block of a password: its UTF-16LE bytes, 0x80, zeros, and the
// length in bits at offset 56. Raises plat::Exception "File protection password
// must have 0-15 characters." for a longer password.
std::array<std::uint8_t, 64> BuildPasswordBlock(std::u16string_view password);

// The key material of a password and a salt.
TKeyMaterial DeriveKeyMaterial(std::u16string_view password, const TSalt& salt);

// True when the password fits the FILEPASS data; `key` receives the key material either way.
bool CheckFilePassword(std::u16string_view password, const TSalt& salt, const TSalt& encryptedVerifier,
                       const TSalt& encryptedVerifierHash, TKeyMaterial& key);

struct TFilePass {
    TSalt salt{};
    TSalt encryptedVerifier{};
    TSalt encryptedVerifierHash{};
    TKeyMaterial key{};
};

// New FILEPASS data for a password, with a fresh random salt.
TFilePass MakeFilePassVerifier(std::u16string_view password);

// The RC4 state keyed for one 1024-byte block of the stream.
TRC4State MakeBlockKey(std::uint32_t blockNumber, const TKeyMaterial& key);

// dest = source XOR the keystream of the block from its first byte (1024 bytes each).
// The same call encrypts and decrypts.
void CryptBiffBlock(const std::uint8_t* source, std::uint8_t* dest, std::uint32_t blockNumber,
                    const TKeyMaterial& key);

inline constexpr std::uint16_t kFilePassRecord = rtFilePass;
inline constexpr std::size_t kFilePassBodySize = 54;
// The FILEPASS body: type 1 (RC4), version 1.1, salt, encrypted verifier, encrypted verifier hash.
std::vector<std::uint8_t> FilePassBody(const TFilePass& pass);

}  // namespace xls
