// Checksum, digest, cipher and Base64 against published vectors and Python's
// binascii, hashlib and base64 (the cipher against a fresh Python implementation
// of its formulas).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/base/md5.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/util/codecs.h"

namespace {

// Two lowercase digits per byte, high half first, so 0x0A gives "0a". The digest and decryption
// checks compare these strings as text, so case and leading zeros matter.
std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string Md5Hex(std::string_view text) {
    const plat::Md5Digest d = plat::Md5::Of(text);
    return Hex(d.data(), d.size());
}

TEST(Crc16, StandardCheckValueAndEmpty) {
    EXPECT_EQ(tracing::Crc16OfText("123456789"), 0x31C3);
    EXPECT_EQ(tracing::Crc16OfText(""), 0);
}

// The lengths 0 to 6 cover every remainder modulo 3: none leaves no padding, one byte leaves "==",
// two leave "=".
TEST(Base64, Rfc4648VectorsRoundTrip) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(tracing::Base64EncodeText(plain), encoded);
        EXPECT_EQ(tracing::Base64DecodeText(encoded), plain);
    }
}

// "Zm9!" traced: the values 25, 38, 61 and 0 join to the bytes 0x66, 0x6F, 0x40, which is "fo@".
TEST(Base64, DecodingQuirks) {
    EXPECT_EQ(tracing::Base64DecodeText("Zm9vY"), "");     // 5 characters: not a multiple of 4
    EXPECT_EQ(tracing::Base64DecodeText("Zm9"), "");
    // Characters outside the alphabet count as 0 bits.
    EXPECT_EQ(tracing::Base64DecodeText("Zm9!"), "fo@");  // "!" reads as "A"
    // A group that stops at "=" before the last group's tail leaves the "." filling.
    EXPECT_EQ(tracing::Base64DecodeText("==AB"), "...");
    EXPECT_EQ(tracing::Base64DecodeText("Z==="), ".");
}

TEST(Cipher, DecryptOfOneBlockIsDecipherXorOnes) {
    // The block calls below take no key argument; they use the one set here, so it has to come
    // first.
    tracing::SetCipherKeyFromText("secret");
    const std::uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t plain[8], dec[8];
    tracing::DecipherBlock(in, plain);
    tracing::DecryptBuffer(in, dec, 8);
    // The first block is mixed with all ones after deciphering: a deciphered 0x0F comes out as
    // 0xF0.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dec[i], plain[i] ^ 0xFF);
    std::uint8_t back[8];
    tracing::EncipherBlock(plain, back);
    EXPECT_EQ(Hex(back, 8), Hex(in, 8));
}

TEST(Codecs, AgreeWithPythonOnRandomBuffers) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    kvtest::TempDir dir;
    // The fixed seed gives the same inputs on every run, so a failing length can be reproduced.
    std::mt19937 random(1234);
    std::vector<std::string> inputs;
    for (int n = 0; n < 70; ++n) {
        std::string data;
        // Lengths 0 to 39 come in order, which covers the empty input and every remainder of the
        // 3-byte and 8-byte groups; the other 30 are random, below 300.
        const int length = n < 40 ? n : static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i) data += static_cast<char>(random() & 0xFF);
        inputs.push_back(data);
    }
    {
        // Hex keeps newlines and zero bytes from breaking the one-line-per-input format. The
        // enclosing block closes the file, and so flushes it, before the oracle reads it.
        std::ofstream file(dir.File("in.txt"));
        for (const auto& data : inputs)
            file << Hex(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) << "\n";
    }
    const auto result = kvtest::RunOracle("tracing_codecs.py", {dir.File("in.txt")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    tracing::SetCipherKeyFromText("pw");
    for (const auto& data : inputs) {
        std::string crc, md5, b64, decrypted;
        lines >> crc >> md5;
        // Base64 and the decrypted hex are empty for an empty input: read the rest of the line.
        std::string rest;
        // Reading on from the whole output would, for an empty input, take the next line's
        // checksum as Base64.
        std::getline(lines, rest);
        std::istringstream fields(rest);
        fields >> b64 >> decrypted;
        if (data.empty()) { decrypted.clear(); b64.clear(); }
        // Four digits and the terminator; zero prints as "0000".
        char crcText[5];
        std::snprintf(crcText, sizeof crcText, "%04X", tracing::Crc16OfText(data));
        EXPECT_EQ(crcText, crc);
        EXPECT_EQ(Md5Hex(data), md5);
        EXPECT_EQ(tracing::Base64EncodeText(data), b64);
        EXPECT_EQ(tracing::Base64DecodeText(b64), data);
        // The random bytes serve as ciphertext, also at lengths that are no multiple of 8, so the
        // short tail is compared too.
        std::string out(data.size(), '\0');
        tracing::DecryptBuffer(data.data(), out.data(), data.size());
        EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), decrypted)
            << "length " << data.size();
    }
}

}  // namespace
