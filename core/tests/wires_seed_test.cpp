// The seed catalogue the crossing program ships (crossing/data/base_provod.dat),
// read by the catalogue list as the program reads it on a first start: every
// record as the independent struct reader sees it, the wire the catalogue's own
// example names, and a save that writes the same bytes back.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/wires.h"
#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"

namespace core {
namespace {

std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(KelvWiresSeed, ListReadsWhatTheIndependentReaderReads) {
    KV_REQUIRE_PROGRAM("/usr/bin/python3");
    const std::string seed = kvtest::SourceFile("crossing/data/base_provod.dat");
    ASSERT_TRUE(plat::FileExists(seed));
    TWiresList list;
    list.LoadFromFile(seed);
    ASSERT_GE(list.Count(), 20);
    EXPECT_EQ(plat::FileSize(seed), static_cast<std::uint64_t>(list.Count()) * TWireRecord::kSize);

    kvtest::ProcessResult read = kvtest::RunOracle("catalogue_records.py", {"read", seed});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    std::istringstream lines(read.out);
    std::string line;
    int index = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(index, list.Count());
        const TWireRecord wire = list.GetItem(index++);
        std::ostringstream mine;
        mine << wire.Group << '\t' << wire.Name;
        for (double v : {wire.Diameter, wire.Area, wire.Weight, wire.Modulus, wire.Expansion}) mine << '\t' << Bits(v);
        EXPECT_EQ(mine.str(), line);
        EXPECT_EQ(wire.Group, 1) << wire.Name;
    }
    EXPECT_EQ(index, list.Count());
    EXPECT_EQ(list.CountInGroup(1), list.Count());
}

TEST(KelvWiresSeed, HoldsTheExampleWireAndSavesTheSameBytes) {
    const std::string seed = kvtest::SourceFile("crossing/data/base_provod.dat");
    TWiresList list;
    list.LoadFromFile(seed);
    // The catalogue's own example line: 'AC 70/11;11.4;79.3;0.276;8250;1.92E-5' (the mark in the
    // standard's Cyrillic letters, as project files carry it).
    const int i = list.IndexOfName("АС 70/11");
    ASSERT_GE(i, 0);
    const TWireRecord wire = list.GetItem(i);
    EXPECT_EQ(wire.Diameter, 11.4);
    EXPECT_EQ(wire.Area, 79.3);
    EXPECT_EQ(wire.Weight, 0.276);
    EXPECT_EQ(wire.Modulus, 8250.0);
    EXPECT_EQ(wire.Expansion, 1.92E-5);
    EXPECT_EQ(list.IndexOfName("AC 70/11"), -1);  // Latin letters name another wire

    kvtest::TempDir dir;
    list.SaveToFile(dir.File("base_provod.dat"));
    EXPECT_EQ(plat::ReadFileBytes(dir.File("base_provod.dat")), plat::ReadFileBytes(seed));
}

}  // namespace
}  // namespace core
