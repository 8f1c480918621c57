// The location index file: what is written is found again at every range's edges, gaps and the space
// around the ranges name nothing, and files that are not an index of the module are refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/debuginfo/location_index.h"

namespace {

using tracing::IndexedRange;
using tracing::LocationIndex;
using tracing::IndexedLocation;

// The length 6 is passed explicitly because a string built from the literal alone would stop at
// the zero byte and hold only 5 bytes.
const std::string kBuildId("\x93\xac\x61\xec\x00\x8e", 6);  // a zero byte inside, as build-ids have

IndexedRange Range(std::uint64_t start, std::uint64_t end, int line) {
    IndexedRange range;
    range.start = start;
    range.end = end;
    range.named = true;
    range.location.Unit = "/src/unit" + std::to_string(line % 3) + ".c";
    range.location.Procedure = "Outer::Inner.f" + std::to_string(line);
    range.location.SourceFile = line % 2 ? "/src/inline.h" : "";
    range.location.LineNo = line;
    range.location.ProcLineOffset = line - 1000;
    return range;
}

// Passes the size along with the pointer, since the content holds zero bytes and has no terminator
// to go by. A null result means the bytes were refused, so callers assert on it before using Find.
std::unique_ptr<LocationIndex> Read(const std::string& bytes) {
    return LocationIndex::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(LocationIndex, EveryRangeIsFoundAtItsEdgesAndNothingOutsideThem) {
    // 1,500 ranges (three blocks of the sparse table), every third one followed by a gap, one unnamed.
    std::vector<IndexedRange> ranges;
    // The first ranges come out as 0x2000-0x2001, a gap of 7, then 0x2008-0x200A, 0x200A-0x200D
    // and 0x200D-0x2011, so both touching and separated neighbours occur.
    std::uint64_t at = 0x2000;
    for (int i = 0; i < 1500; ++i) {
        const std::uint64_t length = 1 + i % 5;
        ranges.push_back(Range(at, at + length, 1000 + i));
        at += length + (i % 3 == 0 ? 7 : 0);
    }
    // Range 700 touches range 701, and its own address lies inside a stored range, so only the
    // named flag can make this lookup fail.
    ranges[700].named = false;
    const std::string bytes = tracing::LocationIndexBytes(kBuildId, ranges);
    const auto index = Read(bytes);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->BuildId(), kBuildId);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const IndexedRange& r = ranges[i];
        // The end is exclusive, so end - 1 is the last address covered. For ranges of length 1
        // both probes are the same address.
        for (const std::uint64_t offset : {r.start, r.end - 1}) {
            IndexedLocation found;
            if (!r.named) {
                EXPECT_FALSE(index->Find(offset, found)) << i;
                continue;
            }
            ASSERT_TRUE(index->Find(offset, found)) << i << " at " << offset;
            EXPECT_EQ(found.Unit, r.location.Unit);
            EXPECT_EQ(found.Procedure, r.location.Procedure);
            EXPECT_EQ(found.SourceFile, r.location.SourceFile);
            EXPECT_EQ(found.LineNo, r.location.LineNo);
            EXPECT_EQ(found.ProcLineOffset, r.location.ProcLineOffset);
        }
        // The gap after every third range.
        if (i + 1 < ranges.size() && ranges[i + 1].start > r.end) {
            // Probes the first and last address of the gap. Touching ranges never get here,
            // because there r.end already belongs to the next range.
            IndexedLocation found;
            EXPECT_FALSE(index->Find(r.end, found)) << i;
            EXPECT_FALSE(index->Find(ranges[i + 1].start - 1, found)) << i;
        }
    }
    IndexedLocation found;
    // 0x1FFF is one below the first start, and the last range's end is the first address after it.
    // The two extremes of the 64-bit type catch wrapping arithmetic in the search.
    for (const std::uint64_t outside : {std::uint64_t{0}, std::uint64_t{0x1FFF}, ranges.back().end, ~std::uint64_t{0}})
        EXPECT_FALSE(index->Find(outside, found)) << outside;
}

TEST(LocationIndex, AnEmptyIndexNamesNothing) {
    // No ranges is valid input for the writer, and the reader must accept the result as an index
    // instead of returning null.
    const auto index = Read(tracing::LocationIndexBytes(kBuildId, {}));
    ASSERT_TRUE(index);
    IndexedLocation found;
    EXPECT_FALSE(index->Find(0, found));
    EXPECT_FALSE(index->Find(0x1000, found));
}

TEST(LocationIndex, TheWriterRefusesRangesItCannotKeep) {
    // Each row breaks one rule. In the first, 0x1F is still inside 0x10-0x20, an overlap of a
    // single address; in the third, start equals end, so the range covers nothing.
    const struct {
        const char* what;
        std::vector<IndexedRange> ranges;
        std::string buildId;
    } cases[] = {
        {"overlapping", {Range(0x10, 0x20, 1), Range(0x1F, 0x30, 2)}, kBuildId},
        {"unsorted", {Range(0x40, 0x50, 1), Range(0x10, 0x20, 2)}, kBuildId},
        {"empty range", {Range(0x10, 0x10, 1)}, kBuildId},
        {"build-id too long", {Range(0x10, 0x20, 1)}, std::string(65, 'x')},
    };
    for (const auto& c : cases) EXPECT_THROW(tracing::LocationIndexBytes(c.buildId, c.ranges), std::invalid_argument) << c.what;
}

TEST(LocationIndex, AFileIsTakenOnlyWhenItIsAnIndexOfTheModule) {
    kvtest::TempDir dir;
    const std::string bytes = tracing::LocationIndexBytes(kBuildId, {Range(0x10, 0x20, 1), Range(0x30, 0x40, 2)});
    // Writes the file and returns its path, so a table row below can create its own input while
    // the table is being built.
    auto write = [&](const std::string& name, const std::string& content) {
        plat::WriteFileText(dir.File(name), content);
        return dir.File(name);
    };
    const auto index = LocationIndex::Open(write("good", bytes), kBuildId);
    ASSERT_TRUE(index);
    IndexedLocation found;
    ASSERT_TRUE(index->Find(0x35, found));
    EXPECT_EQ(found.LineNo, 2);

    // Both changes keep the length, so these files can't be refused for their size. Byte 8 is the
    // first one after the eight that open the file.
    std::string otherVersion = bytes;
    otherVersion[8] = 2;
    std::string otherMagic = bytes;
    otherMagic[0] = 'X';
    // The first build-id differs only after the zero byte, so a comparison that stops at a zero
    // would wrongly accept it. The second is a true prefix, which catches comparing only the
    // shorter length.
    const struct {
        const char* what;
        std::string file;
        std::string buildId;
    } refused[] = {
        {"another module's build-id", dir.File("good"), std::string("\x93\xac\x61\xec\x00\x8f", 6)},
        {"a shorter build-id", dir.File("good"), kBuildId.substr(0, 5)},
        {"no such file", dir.File("missing"), kBuildId},
        {"an empty file", write("empty", ""), kBuildId},
        {"cut short", write("short", bytes.substr(0, bytes.size() - 1)), kBuildId},
        {"longer than its parts", write("long", bytes + "x"), kBuildId},
        {"another version", write("version", otherVersion), kBuildId},
        {"not an index", write("magic", otherMagic), kBuildId},
    };
    for (const auto& r : refused) EXPECT_FALSE(LocationIndex::Open(r.file, r.buildId)) << r.what;
}

TEST(LocationIndex, DamagedContentGivesNoLocationAndNoReadOutsideTheFile) {
    std::vector<IndexedRange> ranges;
    // 600 touching ranges of 4 bytes run from 0x100 to 0xA60, enough for a second block in the
    // sparse table.
    for (int i = 0; i < 600; ++i) ranges.push_back(Range(0x100 + i * 4, 0x104 + i * 4, 2000 + i));
    const std::string good = tracing::LocationIndexBytes(kBuildId, ranges);
    // The strings are last: a string offset pointing past them, and strings without their closing zero.
    std::string badOffset = good;
    // These sums repeat the writer's layout by hand and must change with it: 104 bytes of header,
    // 16 of sparse table and 601 starts of 8 bytes, one more than there are ranges, put the first
    // record at byte 4928.
    const std::size_t header = 8 + 4 + 4 + 64 + 8 + 8 + 4 + 4;
    const std::size_t sparse = 2 * 8, starts = (ranges.size() + 1) * 8;
    const std::size_t firstRecord = header + sparse + starts;
    // The 600 procedure names take 19 bytes each with their zero, about 11,400 in all, so an
    // offset with these two bytes set lies far past the strings.
    badOffset[firstRecord + 4] = '\xff';
    badOffset[firstRecord + 5] = '\xff';
    std::string unterminated = good;
    unterminated.back() = 'x';
    // Starts out of order: lookups land on some range, inside the tables.
    std::string unsorted = good;
    // A step of 16 changes every second start. With little-endian numbers the first goes from
    // 0x100 to 0x17F, above the 0x104 that follows it.
    for (std::size_t i = header + sparse; i < header + sparse + starts; i += 16) unsorted[i] = '\x7f';
    for (const std::string* bytes : {&badOffset, &unterminated, &unsorted}) {
        const auto index = Read(*bytes);
        ASSERT_TRUE(index);
        IndexedLocation found;
        // The damage passes loading, so Find itself has to stay within the tables. Results are
        // ignored here; steps of 3 over 4-byte ranges reach each range, and the loop also covers
        // addresses before and after them.
        for (std::uint64_t offset = 0; offset < 0x100 + 600 * 4 + 8; offset += 3) index->Find(offset, found);
    }
    const auto damaged = Read(badOffset);
    IndexedLocation found;
    EXPECT_FALSE(damaged->Find(0x100, found));    // the first range's procedure lies past the strings
    EXPECT_TRUE(damaged->Find(0x104, found));     // the others are as written
    EXPECT_EQ(found.LineNo, 2001);
    // The last string written is the last range's procedure: without its zero it is not read.
    EXPECT_FALSE(Read(unterminated)->Find(0x100 + 599 * 4, found));
    // The range before the last has a name with its closing zero intact, so one broken string must
    // not spoil its neighbours.
    EXPECT_TRUE(Read(unterminated)->Find(0x100 + 598 * 4, found));
}

}  // namespace
