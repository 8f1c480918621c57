// The units' address ranges read from ".debug_aranges" bytes built here by hand, set by set.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tracing/debuginfo/address_ranges.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tracing::UnitAddressRanges;

void Put(Bytes& b, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Range {
    std::uint64_t start, size;
};

// One set: its header, the padding to a multiple of a pair's size, the pairs and the terminating pair.
Bytes Set(std::uint64_t unit, const std::vector<Range>& ranges, bool dwarf64 = false, int addressSize = 8,
          int version = 2, int segmentSize = 0) {
    Bytes body;
    Put(body, version, 2);
    Put(body, unit, dwarf64 ? 8 : 4);
    Put(body, addressSize, 1);
    Put(body, segmentSize, 1);
    const std::size_t head = dwarf64 ? 12 : 4;
    while ((head + body.size()) % (2 * addressSize) != 0) body.push_back(0);
    for (const Range& r : ranges) {
        Put(body, r.start, addressSize);
        Put(body, r.size, addressSize);
    }
    Put(body, 0, addressSize);
    Put(body, 0, addressSize);
    Bytes set;
    if (dwarf64) {
        Put(set, 0xFFFFFFFFu, 4);
        Put(set, body.size(), 8);
    } else {
        Put(set, body.size(), 4);
    }
    set.insert(set.end(), body.begin(), body.end());
    return set;
}

Bytes Join(std::vector<Bytes> sets) {
    Bytes out;
    for (const Bytes& s : sets) out.insert(out.end(), s.begin(), s.end());
    return out;
}

std::optional<std::uint64_t> UnitOf(const Bytes& section, std::uint64_t address) {
    return UnitAddressRanges::Read(section.data(), section.size()).UnitOf(address);
}

TEST(UnitAddressRanges, AddressesFindTheUnitWhoseRangeHoldsThem) {
    const Bytes section = Join({Set(0x100, {{0x2000, 0x100}, {0x1000, 0x10}}),
                                Set(0x2345, {{0x3000, 0x80}}, /*dwarf64=*/true),
                                Set(0x400, {{0x5000, 0x20}}, false, /*addressSize=*/4),
                                Set(0x500, {{0x6000, 0x20}}, false, 8, /*version=*/3),
                                Set(0x600, {{0x7000, 0x20}}, false, 8, 2, /*segmentSize=*/2),
                                Set(0x700, {{0x8000, 0}, {0x8100, 0x10}})});
    const struct {
        std::uint64_t address;
        std::optional<std::uint64_t> unit;
    } cases[] = {
        {0x0FFF, std::nullopt}, {0x1000, 0x100},       {0x100F, 0x100},       {0x1010, std::nullopt},
        {0x2000, 0x100},        {0x20FF, 0x100},       {0x2100, std::nullopt}, {0x3000, 0x2345},  // 64-bit set
        {0x307F, 0x2345},       {0x5010, 0x400},       {0x5020, std::nullopt},  // 32-bit addresses
        {0x6000, std::nullopt},  // another version: left out
        {0x7000, std::nullopt},  // segment selectors: left out
        {0x8000, std::nullopt},  // an empty range holds nothing
        {0x8105, 0x700},        {~0ull, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(UnitOf(section, c.address), c.unit) << std::hex << c.address;
}

TEST(UnitAddressRanges, AnAddressTwoUnitsClaimIsLeftToTheCaller) {
    const Bytes section = Join({Set(0x10, {{0x1000, 0x400}}), Set(0x20, {{0x1100, 0x100}, {0x1400, 0x10}}),
                                Set(0x10, {{0x1180, 0x10}})});
    EXPECT_EQ(UnitOf(section, 0x1050), 0x10u);
    EXPECT_EQ(UnitOf(section, 0x1150), std::nullopt);  // inside both units' ranges
    EXPECT_EQ(UnitOf(section, 0x1185), std::nullopt);
    EXPECT_EQ(UnitOf(section, 0x1405), 0x20u);
}

TEST(UnitAddressRanges, ASetCutShortOrOfAnUnknownLengthGivesNoRanges) {
    const Bytes whole = Join({Set(0x10, {{0x1000, 0x10}}), Set(0x20, {{0x2000, 0x10}})});
    ASSERT_EQ(UnitOf(whole, 0x2000), 0x20u);
    Bytes cut(whole.begin(), whole.end() - 3);
    Bytes reserved = whole;
    reserved[0] = 0xF0, reserved[1] = reserved[2] = reserved[3] = 0xFF;  // a reserved length value
    Bytes pastEnd = whole;
    pastEnd[0] += 1;  // the first set reaches one byte into the second
    Bytes oddPair = Set(0x10, {{0x1000, 0x10}});
    oddPair[0] -= 4;  // the set ends inside its terminating pair
    for (const Bytes* damaged : {&cut, &reserved, &pastEnd, &oddPair}) {
        const auto ranges = UnitAddressRanges::Read(damaged->data(), damaged->size());
        EXPECT_TRUE(ranges.Empty());
        EXPECT_EQ(ranges.UnitOf(0x1000), std::nullopt);
    }
    EXPECT_TRUE(UnitAddressRanges::Read(nullptr, 0).Empty());
}

}  // namespace
