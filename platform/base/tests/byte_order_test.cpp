#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/byte_order.h"

namespace {

// Expected bytes written out by hand: least significant byte first; doubles in
// IEEE 754 binary64 (1.5 = 0x3FF8000000000000, -2 = 0xC000000000000000).
TEST(ByteOrder, WritesAndReadsLeastSignificantByteFirst) {
    std::string out;
    plat::AppendLE16(out, 0x1234);
    plat::AppendLE32(out, 0x89ABCDEFu);
    plat::AppendLEDouble(out, 1.5);
    plat::AppendLEDouble(out, -2.0);
    EXPECT_EQ(out, std::string("\x34\x12"
                               "\xEF\xCD\xAB\x89"
                               "\x00\x00\x00\x00\x00\x00\xF8\x3F"
                               "\x00\x00\x00\x00\x00\x00\x00\xC0",
                               22));
    EXPECT_EQ(plat::ReadLE16(out.data()), 0x1234);
    EXPECT_EQ(plat::ReadLE32(out.data() + 2), 0x89ABCDEFu);
    EXPECT_EQ(plat::ReadLEDouble(out.data() + 6), 1.5);
    EXPECT_EQ(plat::ReadLEDouble(out.data() + 14), -2.0);

    // The top bit of every byte survives (no sign extension of char).
    std::uint8_t b[8];
    plat::WriteLE64(b, 0xFF80FF80FF80FF80ull);
    EXPECT_EQ(plat::ReadLE64(b), 0xFF80FF80FF80FF80ull);
    EXPECT_EQ(plat::ReadLE16(b), 0xFF80);
    EXPECT_EQ(plat::ReadLE32(b + 4), 0xFF80FF80u);
}

}  // namespace
