// RC4 and the workbook password scheme, against published test vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/exceptions.h"
#include "workbook/records/crypto.h"

namespace xls {
namespace {

// The high half of each byte comes first, in lower-case digits, so 0x0A gives "0a". The results
// are compared as text, so expected strings must be lower case too.
std::string Hex(std::span<const std::uint8_t> b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Takes two digits per byte. The i + 1 < h.size() test drops an unpaired last digit and copes with
// an empty string, where h.size() - 1 would wrap round.
std::vector<std::uint8_t> Unhex(const std::string& h) {
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// RFC 6229: keystream bytes at offsets 0, 16, 240, 4080 and 4096 for four of its keys.
TEST(RC4, Rfc6229Keystreams) {
    struct Case {
        const char* key;
        std::size_t offset;
        const char* keystream;
    };
    const Case cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
        {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
        {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
        {"ebb46227c6cc8b37641910833222772a", 16, "c366fdeacf9ca80436be7c358424d20b"},
        {"ebb46227c6cc8b37641910833222772a", 4096, "5bbeb4787d59e5373fdbea6c6f75c29b"},
    };
    for (const Case& c : cases) {
        TRC4State state;
        RC4Init(state, Unhex(c.key));
        // Encrypting zeros leaves the bare keystream in out. The cipher can't jump ahead, so
        // everything before the offset is produced as well: offset 4096 needs 4112 bytes.
        std::vector<std::uint8_t> zeros(c.offset + 16, 0), out(c.offset + 16);
        // The keystream continues across calls: take it in two uneven parts.
        std::size_t first = c.offset / 3;
        // Offset 240 splits into 80 and 176 bytes. Offset 0 makes this call zero bytes long, which
        // must leave the state unmoved.
        RC4Crypt(state, zeros.data(), out.data(), first);
        RC4Crypt(state, zeros.data() + first, out.data() + first, zeros.size() - first);
        EXPECT_EQ(Hex(std::span(out).subspan(c.offset, 16)), c.keystream) << c.key << " @" << c.offset;
    }
    TRC4State state;
    EXPECT_THROW(RC4Init(state, std::span<const std::uint8_t>()), std::invalid_argument);
}

TEST(WorkbookCrypto, PasswordBlock) {
    auto empty = BuildPasswordBlock(u"");
    // With no characters the 0x80 end mark lands on byte 0 and the length stays zero.
    std::array<std::uint8_t, 64> expected{};
    expected[0] = 0x80;
    EXPECT_EQ(empty, expected);

    auto abc = BuildPasswordBlock(u"aБ");  // UTF-16LE: 61 00 11 04
    expected = {};
    expected[0] = 0x61;
    expected[2] = 0x11;
    expected[3] = 0x04;
    expected[4] = 0x80;
    // The length is counted in bits from byte 56 on: 2 characters x 2 bytes x 8 = 32.
    expected[56] = 32;
    EXPECT_EQ(abc, expected);

    // The longest password allowed: 15 x 2 x 8 = 240 still fits in one byte, while 16 characters
    // would need 256.
    EXPECT_EQ(BuildPasswordBlock(u"123456789012345")[56], 240);
    try {
        BuildPasswordBlock(u"1234567890123456");
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "File protection password must have 0-15 characters.");
    }
    EXPECT_THROW(MakeFilePassVerifier(u"1234567890123456"), plat::Exception);
}

// The block key of an independent implementation (python3-msoffcrypto-tool's own doctest of its key
// function): password "password1", this salt, block 0 give the RC4 key 20bf32dd...
TEST(WorkbookCrypto, BlockKeyMatchesAnIndependentImplementation) {
    TSalt salt;
    auto s = Unhex("e8772c1d91c56a37964761b280183217");
    // std::copy checks no bounds: the 32 digits above must give just the 16 bytes the salt holds.
    std::copy(s.begin(), s.end(), salt.begin());
    TKeyMaterial key = DeriveKeyMaterial(u"password1", salt);
    // MakeBlockKey returns a cipher state already set up, not the key bytes, so the known key is
    // expanded the same way and the two permutations are compared.
    TRC4State ours = MakeBlockKey(0, key), theirs;
    RC4Init(theirs, Unhex("20bf32ddf540858c513744af0f24e03c"));
    EXPECT_EQ(0, std::memcmp(ours.s, theirs.s, 256));
    // Both indices must be at their start, or the first byte drawn would not be keystream byte 0.
    EXPECT_EQ(ours.i, 0);
    EXPECT_EQ(ours.j, 0);
}

TEST(WorkbookCrypto, VerifierFitsOnlyItsPassword) {
    for (std::u16string_view password : {std::u16string_view(u""), std::u16string_view(u"Secret1"),
                                         kDefaultPassword, std::u16string_view(u"Пароль")}) {
        TFilePass pass = MakeFilePassVerifier(password);
        EXPECT_EQ(pass.salt, pass.encryptedVerifier);  // both are the fresh GUID
        TKeyMaterial key{};
        EXPECT_TRUE(CheckFilePassword(password, pass.salt, pass.encryptedVerifier, pass.encryptedVerifierHash, key));
        EXPECT_EQ(key, pass.key);
        // Differs from "Secret1" only in the case of one letter. key equals pass.key before this
        // call, so the check after it also shows that a failed call overwrites key.
        EXPECT_FALSE(CheckFilePassword(u"secret1", pass.salt, pass.encryptedVerifier, pass.encryptedVerifierHash, key));
        EXPECT_NE(key, pass.key);
    }
    // Every verifier has a salt of its own.
    EXPECT_NE(MakeFilePassVerifier(u"x").salt, MakeFilePassVerifier(u"x").salt);
    // A file made with the default password opens without one: the reader's fallback finds it.
    TFilePass pass = MakeFilePassVerifier(kDefaultPassword);
    TKeyMaterial key;
    // CheckFilePassword tries only the password it is given; going on to the default one is left
    // to its caller.
    EXPECT_FALSE(CheckFilePassword(u"", pass.salt, pass.encryptedVerifier, pass.encryptedVerifierHash, key));
    EXPECT_TRUE(CheckFilePassword(kDefaultPassword, pass.salt, pass.encryptedVerifier, pass.encryptedVerifierHash, key));
    EXPECT_EQ(kDefaultPassword, u"VelvetSweatshop");
}

TEST(WorkbookCrypto, BlockCipher) {
    TKeyMaterial key = DeriveKeyMaterial(u"abc", TSalt{1, 2, 3});
    std::vector<std::uint8_t> plain(kCryptBlockSize), enc0(kCryptBlockSize), enc1(kCryptBlockSize),
        back(kCryptBlockSize);
    // The cast keeps the low byte, so values wrap: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
    CryptBiffBlock(plain.data(), enc0.data(), 0, key);
    CryptBiffBlock(plain.data(), enc1.data(), 1, key);
    EXPECT_NE(enc0, plain);
    EXPECT_NE(enc0, enc1);  // every block has its own key
    // RC4 is an XOR with the keystream, so the same call decrypts, provided the block number is
    // the one used to encrypt.
    CryptBiffBlock(enc1.data(), back.data(), 1, key);
    EXPECT_EQ(back, plain);
    // Byte i of the block meets keystream byte i of the block's key.
    TRC4State state = MakeBlockKey(1, key);
    std::vector<std::uint8_t> ks(kCryptBlockSize, 0);
    // Input and output are the same buffer: the zeros are replaced in place by the keystream.
    RC4Crypt(state, ks.data(), ks.data(), ks.size());
    for (std::size_t i : {0u, 15u, 16u, 1023u}) EXPECT_EQ(enc1[i], plain[i] ^ ks[i]) << i;
}

TEST(WorkbookCrypto, FilePassBody) {
    TFilePass pass = MakeFilePassVerifier(u"pw");
    auto body = FilePassBody(pass);
    // Three 16-bit words and three 16-byte fields: 6 + 3 x 16 = 54, which puts the fields at 6, 22
    // and 38. ASSERT ends the test on a wrong size, before the reads below could leave the body.
    ASSERT_EQ(body.size(), 54u);
    EXPECT_EQ(Hex(std::span(body).first(6)), "010001000100");
    EXPECT_EQ(0, std::memcmp(body.data() + 6, pass.salt.data(), 16));
    EXPECT_EQ(0, std::memcmp(body.data() + 22, pass.encryptedVerifier.data(), 16));
    EXPECT_EQ(0, std::memcmp(body.data() + 38, pass.encryptedVerifierHash.data(), 16));
}

}  // namespace
}  // namespace xls
