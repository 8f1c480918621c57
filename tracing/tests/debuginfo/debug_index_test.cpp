// The lookup index of the debug data: lookups through it name every address as the walk over the whole
// inflated data does (many pieces, nested and overlapping units, gaps), the packed part stays one ordinary
// zlib stream, damage is refused or names nothing, and a probe library given its index by the build tool
// is read without its debug part and agrees with addr2line.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/base/files.h"
#include "probe_oracle.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/debuginfo/block_writer.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_index.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/modules/module_info.h"
#include "tracing/util/codecs.h"

namespace {

using tracing::DebugLineRow;
using tracing::DebugUnit;

// Units as the build tool writes them: outer units with units nested in them (listed after them), units
// that overlap the one before (so that the order by code start breaks), repeated groups (the same code
// named by several compile units), empty units and gaps; long names, so that the data spans many pieces.
std::vector<DebugUnit> MakeUnits() {
    std::mt19937 random(47);
    auto pick = [&](std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(random); };
    std::vector<DebugUnit> units;
    std::uint32_t at = 16;
    auto rows = [&](DebugUnit& u) {
        std::uint32_t offset = u.start;
        std::int32_t line = u.firstLine;
        for (int r = 0; offset < u.start + u.size; ++r) {
            const bool starts = r == 0 || pick(0, 3) == 0;
            u.rows.push_back(DebugLineRow{offset, line, starts,
                                          starts ? "TClass" + std::to_string(pick(0, 9)) + ".Procedure_" +
                                                       std::string(pick(10, 60), 'p') + std::to_string(r)
                                                 : std::string()});
            offset += pick(1, 40);
            line += static_cast<std::int32_t>(pick(0, 6)) - 1;
        }
    };
    for (int group = 0; group < 900; ++group) {
        DebugUnit outer;
        outer.name = "src/unit_" + std::to_string(group) + std::string(pick(0, 40), 'u') + ".cpp";
        outer.firstLine = static_cast<std::int32_t>(pick(1, 900));
        outer.start = at;
        outer.size = pick(0, 9) == 0 ? 0 : pick(40, 400);
        rows(outer);
        const std::size_t groupFrom = units.size();
        units.push_back(outer);
        // Runs of another file's code inside the outer unit.
        std::uint32_t inner = outer.start + pick(1, 20);
        for (int n = static_cast<int>(pick(0, 3)); n > 0 && outer.size > 0 && inner + 8 < outer.start + outer.size; --n) {
            DebugUnit nested;
            nested.name = "include/header_" + std::to_string(pick(0, 30)) + ".h";
            nested.firstLine = static_cast<std::int32_t>(pick(1, 300));
            nested.start = inner;
            nested.size = std::min<std::uint32_t>(pick(4, 60), outer.start + outer.size - inner);
            rows(nested);
            units.push_back(nested);
            inner += nested.size + pick(0, 30);
        }
        // Now and then the group again, as another compile unit names the same code.
        if (pick(0, 11) == 0) {
            const std::vector<DebugUnit> group(units.begin() + static_cast<std::ptrdiff_t>(groupFrom), units.end());
            units.insert(units.end(), group.begin(), group.end());
        }
        // The next unit overlaps this one now and then, else follows after a gap.
        at = pick(0, 7) == 0 && outer.size > 2 ? outer.start + outer.size / 2 : outer.start + outer.size + pick(0, 24);
    }
    return units;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// A record of the test program itself (its code is large enough for the units' offsets) carries the data.
class IndexedUnits : public ::testing::Test {
protected:
    void SetUp() override {
        Dl_info where{};
        ASSERT_NE(dladdr(reinterpret_cast<const void*>(&tracing::LookupLineTable), &where), 0);
        base_ = static_cast<const char*>(where.dli_fbase);
        info_ = &probetest::AddModuleRecord(base_, "", false);
        info_->DataVersion = tracing::kLibraryVersion;
        units_ = MakeUnits();
        data_ = tracing::EncodeDebugData(units_, "");
        block_ = tracing::BuildSectionBlock(tracing::TTelvanModuleOptions(), 44000.0, {}, data_, "", 0, 0, &index_);
    }
    void TearDown() override { probetest::ClearModuleRecords(); }

    // The block and its index in one file, as a module file holds them in two sections.
    std::shared_ptr<tracing::TDebugDataIndex> OpenIndex(const std::vector<std::uint8_t>& block,
                                                        const std::vector<std::uint8_t>& index) {
        std::vector<std::uint8_t> file = block;
        file.insert(file.end(), index.begin(), index.end());
        plat::WriteFileBytes(dir_.File("module"), file.data(), file.size());
        return tracing::TDebugDataIndex::Open(dir_.File("module"), 0, block.size(), block.size(), index.size());
    }
    bool Look(std::uint32_t offset, tracing::TTelvanStackEntry& e) {
        return tracing::LookupLineTable(base_ + tracing::kModuleCodeDistance + offset, e);
    }

    kvtest::TempDir dir_;
    const char* base_ = nullptr;
    tracing::TTelvanModuleInfo* info_ = nullptr;
    std::vector<DebugUnit> units_;
    std::vector<std::uint8_t> data_, block_, index_;
};

TEST_F(IndexedUnits, EveryAddressIsNamedAsTheWalkOverTheWholeDataNamesIt) {
    ASSERT_FALSE(index_.empty());
    EXPECT_GE(Le32(index_, 24), 8u) << "the data should span many pieces";
    EXPECT_FALSE(std::is_sorted(units_.begin(), units_.end(),
                                [](const DebugUnit& a, const DebugUnit& b) { return a.start < b.start; }));
    // The packed part is one ordinary zlib stream: the reader of the whole block gets the same debug data.
    tracing::TTelvanModuleInfo whole;
    tracing::LoadSectionBlock(block_.data(), block_.size(), whole);
    ASSERT_TRUE(whole.DebugData.has_value());
    ASSERT_EQ(*whole.DebugData, data_);

    const auto index = OpenIndex(block_, index_);
    ASSERT_NE(index, nullptr);
    const std::uint32_t end = units_.back().start + units_.back().size + 64;
    // The walk over the whole data first (one cache scope: the unit headers are read once), then the index,
    // every third byte (units and rows are from 1 to hundreds of bytes long).
    constexpr std::uint32_t kStep = 3;
    std::vector<std::pair<bool, tracing::TTelvanStackEntry>> walked(end);
    info_->DebugData = data_;
    {
        tracing::TLookupCacheScope scope;
        for (std::uint32_t offset = 0; offset < end; offset += kStep)
            walked[offset].first = Look(offset, walked[offset].second);
    }
    info_->DebugData.reset();
    info_->DebugIndex = index;
    int found = 0;
    for (int scoped = 0; scoped < 2; ++scoped) {
        std::optional<tracing::TLookupCacheScope> scope;
        if (scoped) scope.emplace();
        for (std::uint32_t offset = 0; offset < end; offset += scoped ? kStep : 31 * kStep) {
            tracing::TTelvanStackEntry e;
            const bool ok = Look(offset, e);
            const auto& [wantOk, want] = walked[offset];
            ASSERT_EQ(ok, wantOk) << "offset " << offset;
            if (!ok) continue;
            found += scoped;
            ASSERT_EQ(e.Level, want.Level) << offset;
            ASSERT_EQ(e.Address, want.Address) << offset;
            ASSERT_EQ(e.UnitName, want.UnitName) << offset;
            ASSERT_EQ(e.ClassName, want.ClassName) << offset;
            ASSERT_EQ(e.ProcName, want.ProcName) << offset;
            ASSERT_EQ(e.Line, want.Line) << offset;
            ASSERT_EQ(e.LineOffset, want.LineOffset) << offset;
        }
    }
    // Most addresses lie in some unit; the nested ones are named by their own unit.
    EXPECT_GT(found, static_cast<int>(end / kStep) / 2);
    tracing::TTelvanStackEntry e;
    const DebugUnit* nested = nullptr;
    for (const DebugUnit& u : units_)
        if (u.name.rfind("include/", 0) == 0 && u.size > 0) nested = &u;
    ASSERT_NE(nested, nullptr);
    ASSERT_TRUE(Look(nested->start, e));
    EXPECT_EQ(e.UnitName, nested->name);
}

TEST_F(IndexedUnits, DamageIsRefusedOrNamesNothing) {
    ASSERT_NE(OpenIndex(block_, index_), nullptr);
    // An index made for another block (its last bytes differ), or cut short, is no index of this one.
    auto otherBlock = block_;
    otherBlock.back() ^= 0x5A;
    EXPECT_EQ(OpenIndex(otherBlock, index_), nullptr);
    auto cut = index_;
    cut.resize(cut.size() - 16);
    EXPECT_EQ(OpenIndex(block_, cut), nullptr);
    auto badMagic = index_;
    badMagic[0] ^= 1;
    EXPECT_EQ(OpenIndex(block_, badMagic), nullptr);

    // Damaged packed bytes of one piece: its units name nothing, the other pieces still name theirs.
    const std::uint32_t partAt = Le32(index_, 8);
    const std::uint32_t pieceAt = Le32(index_, 36 + 3 * 8 + 4);
    auto damaged = block_;
    for (std::size_t i = 0; i < 64; ++i) damaged[partAt + pieceAt + 8 + i] = 0xFF;
    const auto index = OpenIndex(damaged, index_);
    ASSERT_NE(index, nullptr);
    info_->DebugIndex = index;
    int named = 0, unnamed = 0;
    for (const DebugUnit& u : units_) {
        if (u.size == 0) continue;
        tracing::TTelvanStackEntry e;
        (Look(u.start, e) ? named : unnamed)++;
    }
    EXPECT_GT(named, 0);
    EXPECT_GT(unnamed, 0);
}

// The build tool's index on a real library: the record is read without its debug part and names the code
// as addr2line does; a later run without --index takes the index away again.
TEST(ProbeIndex, ReadWithoutTheDebugPartAndAgreesWithAddr2Line) {
    KV_REQUIRE_PROGRAM("addr2line");
    KV_REQUIRE_PROGRAM("objcopy");
    kvtest::TempDir dir;
    const std::string indexed = dir.File("libindexed.so"), plain = dir.File("libplain.so");
    for (const std::string& copy : {indexed, plain})
        ASSERT_EQ(kvtest::RunProcess({"cp", DEBUGINFO_PROBE_PLAIN, copy}).exitCode, 0);
    auto r = kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, "--index", indexed});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, "--index", plain});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, plain});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(kvtest::RunProcess({TRACING_MAKE_DEBUG_BLOCK_TOOL, "--append", "--index", plain}).exitCode, 0);

    probetest::LoadedProbe probe(indexed);
    ASSERT_NE(probe.Base(), nullptr);
    auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DataVersion, tracing::kLibraryVersion);
    EXPECT_FALSE(info->DebugData.has_value());
    ASSERT_NE(info->DebugIndex, nullptr);
    EXPECT_FALSE(info->AltDebugSource);
    probetest::CompareWithAddr2Line(indexed, probe, true);

    probetest::LoadedProbe second(plain);
    ASSERT_NE(second.Base(), nullptr);
    auto* again = probetest::ModuleRecordOfAddress(second.Base() + 0x1000);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->DebugData.has_value());
    EXPECT_EQ(again->DebugIndex, nullptr);
}

}  // namespace
