/*
 * Turns a password and a salt into MD5-based key material, and from that makes a separate RC4
 * state for each numbered 1024-byte block. Checking a password and making new verifier data both
 * run on block 0's state, taking the verifier first and its hash second, so the two must stay in
 * step. The cipher state is passed in by the caller, and nothing is kept here between calls.
 */
#include "workbook/records/crypto.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/md5.h"

namespace xls {

// ---- RC4 ----

void RC4Init(TRC4State& state, std::span<const std::uint8_t> key) {
    // RC4 has no keystream for an empty key.
    if (key.empty()) throw std::invalid_argument("RC4 needs a key of at least one byte");
    for (int k = 0; k < 256; ++k) state.s[k] = static_cast<std::uint8_t>(k);
    std::uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        // The key repeats over the 256 steps, so a 16-byte key is used 16 times; j wraps modulo
        // 256.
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
        // Each output byte depends only on the input byte at the same index, which is why working
        // in place is possible.
        out[k] = in[k] ^ state.s[static_cast<std::uint8_t>(state.s[i] + state.s[j])];
    }
    // Storing the indexes lets the next call go on at the following keystream byte.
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
    // For a two-character password n is 4 here and byte 56 becomes 32; at 15 characters n is 30,
    // still well clear of the length field.
    block[n] = 0x80;
    block[56] = static_cast<std::uint8_t>(password.size() * 16);  // at most 240 bits
    return block;
}

TKeyMaterial DeriveKeyMaterial(std::u16string_view password, const TSalt& salt) {
    std::array<std::uint8_t, 64> block = BuildPasswordBlock(password);
    plat::Md5 first;
    first.TransformBlock(block.data());
    // The block already carries MD5's padding and length, so the raw state after one transform is
    // the digest; finalizing would pad a second time.
    plat::Md5Digest h0 = first.State();
    plat::Md5 second;
    for (int k = 0; k < 16; ++k) {
        // Only five bytes (40 bits) of the first digest go on, each time followed by the salt: 16
        // rounds of 21 bytes, 336 in all.
        second.Update(std::span<const std::uint8_t>(h0.data(), 5));
        second.Update(salt);
    }
    return second.Final();
}

TRC4State MakeBlockKey(std::uint32_t blockNumber, const TKeyMaterial& key) {
    std::uint8_t message[9];
    std::memcpy(message, key.data(), 5);
    // The block number follows the five key bytes in little-endian order: block 258 adds 02 01 00
    // 00.
    for (int k = 0; k < 4; ++k) message[5 + k] = static_cast<std::uint8_t>(blockNumber >> (8 * k));
    plat::Md5Digest rc4Key = plat::Md5::Of(message);
    TRC4State state;
    RC4Init(state, rc4Key);
    return state;
}

void CryptBiffBlock(const std::uint8_t* source, std::uint8_t* dest, std::uint32_t blockNumber,
                    const TKeyMaterial& key) {
    // A fresh state per block lets blocks be processed in any order; both buffers must hold the
    // full 1024 bytes.
    TRC4State state = MakeBlockKey(blockNumber, key);
    RC4Crypt(state, source, dest, kCryptBlockSize);
}

bool CheckFilePassword(std::u16string_view password, const TSalt& salt, const TSalt& encryptedVerifier,
                       const TSalt& encryptedVerifierHash, TKeyMaterial& key) {
    key = DeriveKeyMaterial(password, salt);
    TRC4State state = MakeBlockKey(0, key);
    TSalt verifier, hash;
    RC4Crypt(state, encryptedVerifier.data(), verifier.data(), 16);
    // Continues with keystream bytes 16 to 31, so the verifier must be decrypted first.
    RC4Crypt(state, encryptedVerifierHash.data(), hash.data(), 16);
    return plat::Md5::Of(verifier) == hash;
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
    // The version sits in the high half of byte 7 because the GUID's third field is little-endian:
    // AB becomes 4B.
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
    // RC4 is its own inverse, so the ciphertext can be picked first and the verifier computed from
    // it.
    RC4Crypt(state, g.data(), verifier.data(), 16);
    pass.encryptedVerifier = g;  // decrypts to `verifier`
    plat::Md5Digest hash = plat::Md5::Of(verifier);
    RC4Crypt(state, hash.data(), pass.encryptedVerifierHash.data(), 16);
    return pass;
}

std::vector<std::uint8_t> FilePassBody(const TFilePass& pass) {
    // The zero fill supplies the high bytes of the three leading 16-bit fields; the 16-byte parts
    // then end at 22, 38 and 54.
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
