// MD5 against RFC 1321's suite and Python's hashlib.
#include "platform/base/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace plat {
namespace {

std::string Hex(const Md5Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : d) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// RFC 1321, appendix A.5, and runs of "a" on both sides of the lengths where the padding takes a second block
// (55, 56) and where the message fills whole blocks (64, 128): hashlib.md5(b"a" * n).
TEST(Md5, DigestsOfPublishedAndPaddingBoundaryMessages) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
        {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(Hex(Md5::Of(Bytes(text))), digest) << text;
        EXPECT_EQ(Hex(Md5::Of(std::string_view(text))), digest) << text;
        // The same digest when the message arrives in pieces of every size.
        for (std::size_t piece : {1u, 3u, 63u, 64u}) {
            Md5 md5;
            for (std::size_t i = 0; i < text.size(); i += piece)
                md5.Update(Bytes(text).subspan(i, std::min(piece, text.size() - i)));
            EXPECT_EQ(Hex(md5.Final()), digest) << text << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace plat
