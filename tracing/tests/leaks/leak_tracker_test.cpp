// The leak tracker's entry points and report in this process: the tracker is
// installed over a counting allocator and called directly (this test program
// keeps the system's operator new), and the handlers record what they get.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tracing/leaks/leak_tracker.h"
#include "tracing/modules/rtti.h"
#include "tracing/util/variables.h"
#include "tracing/stacks/stack_list.h"
#include "tracing/pipeline/leak_report.h"

namespace leaktest {

// A class whose leaked instances the report names.
struct LeakedObject {
    virtual ~LeakedObject() = default;
    int value = 7;
};

}  // namespace leaktest

namespace {

using tracing::TLeakInfo;

struct Recorder {
    int begins = 0, ends = 0;
    std::vector<TLeakInfo> leaks;
    std::vector<const void*> overruns, doubles;
    int releases = 0;
    std::vector<std::pair<void*, std::size_t>> resizes;
    bool failResize = false;
};
Recorder* gRec = nullptr;

void* CountingAllocate(std::size_t n) { return std::malloc(n); }
void CountingRelease(void* p) {
    ++gRec->releases;
    std::free(p);
}
void* CountingResize(void* p, std::size_t n) {
    gRec->resizes.emplace_back(p, n);
    return gRec->failResize ? nullptr : std::realloc(p, n);
}
void* CountingAligned(std::size_t a, std::size_t n) {
    void* p = nullptr;
    return posix_memalign(&p, a, n) == 0 ? p : nullptr;
}

class LeakTrackerCore : public ::testing::Test {
protected:
    void Install(std::uint8_t options) {
        gRec = &rec;
        tracing::InstallLeakTracker(options, {&CountingAllocate, &CountingRelease, &CountingResize, &CountingAligned});
        tracing::TLeakHandlers h;
        h.leaksBegin = [] { ++gRec->begins; };
        h.oneLeak = [](const TLeakInfo& leak) { gRec->leaks.push_back(leak); };
        h.leaksEnd = [] { ++gRec->ends; };
        h.overrun = [](const void* p, const void*) { gRec->overruns.push_back(p); };
        h.doubleRelease = [](const void* p, const void*) { gRec->doubles.push_back(p); };
        tracing::SetLeakHandlers(h);
    }
    void TearDown() override {
        tracing::UninstallLeakTracker();
        tracing::SetLeakHandlers({});
        tracing::SetKnownFalseLeaks({});
        gRec = nullptr;
    }
    Recorder rec;
};

// Allocates as a replaced operator new does: the stack starts at this
// function's return address, so every block of one call site shares it.
__attribute__((noinline)) void* AllocateHere(std::size_t size) {
    return tracing::TrackedAllocate(size, static_cast<void* const*>(__builtin_frame_address(0)) + 1,
                                    __builtin_frame_address(0));
}
// The store after the call keeps it from becoming a jump (a sibling call
// would give each caller's site instead); two variables keep the compiler
// from folding the two sites into one function.
void* volatile gLast;
void* volatile gLastTwo;
__attribute__((noinline)) void* SiteOne(std::size_t size) {
    void* p = AllocateHere(size);
    gLast = p;
    return p;
}
__attribute__((noinline)) void* SiteTwo(std::size_t size) {
    void* p = AllocateHere(size);
    gLastTwo = p;
    return p;
}
__attribute__((noinline)) void* ResizeHere(void* p, std::size_t size) {
    return tracing::TrackedResize(p, size, static_cast<void* const*>(__builtin_frame_address(0)) + 1,
                                  __builtin_frame_address(0), __builtin_return_address(0));
}

TEST_F(LeakTrackerCore, ReleaseFindingsAreReportedOnlyWithTheirOptionAndNeverReachTheAllocatorTwice) {
    struct Case {
        const char* name;
        std::uint8_t options;
        bool overrun;      // write one byte past the end before the release
        bool twice;        // release twice
        int overruns, doubles, releases;
    };
    const Case cases[] = {
        {"clean", 0x11, false, false, 0, 0, 1},
        {"overrun reported, block kept", 0x11, true, false, 1, 0, 0},
        {"overrun without bit 4 released", 0x01, true, false, 0, 0, 1},
        {"double release reported", 0x11, false, true, 0, 1, 1},
        {"double release without bit 4 is dropped", 0x01, false, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec = Recorder{};
        Install(c.options);
        auto* p = static_cast<char*>(SiteOne(16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(tracing::LiveLeakBlockCount(), 1u);
        if (c.overrun) p[16] = 'x';
        tracing::TrackedRelease(p, nullptr);
        if (c.twice) tracing::TrackedRelease(p, nullptr);
        EXPECT_EQ(static_cast<int>(rec.overruns.size()), c.overruns);
        EXPECT_EQ(static_cast<int>(rec.doubles.size()), c.doubles);
        EXPECT_EQ(rec.releases, c.releases);
        EXPECT_EQ(tracing::LiveLeakBlockCount(), 0u);
        if (!rec.doubles.empty()) {
            EXPECT_EQ(rec.doubles[0], p);
        }
        if (c.overruns > 0) std::free(p - tracing::kBlockOverHead);  // the block the finding kept
        tracing::UninstallLeakTracker();
    }
}

TEST_F(LeakTrackerCore, BlocksOfTheSystemAllocatorPassThroughUnchanged) {
    Install(0x11);
    void* plain = std::malloc(40);
    void* moved = tracing::TrackedResize(plain, 4000, nullptr, nullptr, nullptr);
    ASSERT_EQ(rec.resizes.size(), 1u);
    EXPECT_EQ(rec.resizes[0].first, plain);
    EXPECT_EQ(rec.resizes[0].second, 4000u);
    EXPECT_EQ(tracing::LiveLeakBlockCount(), 0u);
    tracing::TrackedRelease(moved, nullptr);
    EXPECT_EQ(rec.releases, 1);
    EXPECT_TRUE(rec.overruns.empty() && rec.doubles.empty());
}

TEST_F(LeakTrackerCore, AFailedResizeLeavesTheOldBlockLiveAndTracked) {
    Install(0x11);
    auto* p = static_cast<char*>(SiteOne(32));
    std::memcpy(p, "kept data", 10);
    rec.failResize = true;
    EXPECT_EQ(ResizeHere(p, 1 << 20), nullptr);
    EXPECT_EQ(rec.resizes.size(), 1u);
    EXPECT_STREQ(p, "kept data");
    EXPECT_EQ(tracing::LiveLeakBlockCount(), 1u);
    // Its later release is an ordinary one, not a double release.
    tracing::TrackedRelease(p, nullptr);
    EXPECT_TRUE(rec.doubles.empty());
    EXPECT_TRUE(rec.overruns.empty());
    EXPECT_EQ(rec.releases, 1);
    EXPECT_EQ(tracing::LiveLeakBlockCount(), 0u);
}

TEST_F(LeakTrackerCore, AResizeKeepsTheDataAndTracksTheNewBlock) {
    Install(0x11);
    auto* p = static_cast<char*>(SiteOne(8));
    std::memcpy(p, "1234567", 8);
    auto* q = static_cast<char*>(ResizeHere(p, 5000));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "1234567");
    EXPECT_EQ(tracing::LiveLeakBlockCount(), 1u);
    q[4999] = 'z';  // the whole new size is usable, and the footer lies beyond it
    tracing::TrackedRelease(q, nullptr);
    EXPECT_TRUE(rec.overruns.empty());
    EXPECT_EQ(tracing::LiveLeakBlockCount(), 0u);
}

TEST_F(LeakTrackerCore, AResizeWithTrackingOffMovesTheDataIntoAnUntrackedBlock) {
    Install(0x11);
    auto* p = static_cast<char*>(SiteOne(8));
    std::memcpy(p, "abcdefg", 8);
    tracing::TrackedRelease(SiteTwo(4), nullptr);
    tracing::UninstallLeakTracker();  // the report sees p as a leak; tracking is off from here
    ASSERT_EQ(rec.leaks.size(), 1u);
    const int releasesBefore = rec.releases;
    auto* q = static_cast<char*>(ResizeHere(p, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "abcdefg");
    EXPECT_EQ(rec.releases, releasesBefore + 1);  // the tracked block went back
    tracing::TrackedRelease(q, nullptr);          // an untracked block: released as it is
    EXPECT_EQ(rec.releases, releasesBefore + 2);
    EXPECT_TRUE(rec.doubles.empty());
}

TEST_F(LeakTrackerCore, AlignedBlocksAreTrackedAndAligned) {
    Install(0x11);
    void* p = tracing::TrackedAllocateAligned(100, 256, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    EXPECT_EQ(tracing::LiveLeakBlockCount(), 1u);
    static_cast<char*>(p)[100] = 1;
    tracing::TrackedRelease(p, nullptr);
    EXPECT_EQ(rec.overruns.size(), 1u);
    std::free(static_cast<char*>(p) - 768);  // kept by the finding: 160 bytes of padding, then the header
}

TEST_F(LeakTrackerCore, NoLeaksCallNoHandler) {
    Install(0x1F);
    for (int i = 0; i < 20; ++i) tracing::TrackedRelease(SiteOne(static_cast<std::size_t>(i + 1)), nullptr);
    tracing::UninstallLeakTracker();
    EXPECT_EQ(rec.begins, 0);
    EXPECT_EQ(rec.ends, 0);
    EXPECT_TRUE(rec.leaks.empty());
}

TEST_F(LeakTrackerCore, LeaksOfOneSiteAndSizeAreGroupedWithTheirTotal) {
    Install(0x01);
    std::vector<void*> keep;
    for (int i = 0; i < 3; ++i) keep.push_back(SiteOne(24));
    keep.push_back(SiteOne(40));
    keep.push_back(SiteTwo(24));
    tracing::TrackedRelease(SiteTwo(8), nullptr);
    tracing::UninstallLeakTracker();
    EXPECT_EQ(rec.begins, 1);
    EXPECT_EQ(rec.ends, 1);
    ASSERT_EQ(rec.leaks.size(), 3u);
    EXPECT_EQ(rec.leaks[0].size, 72u);
    EXPECT_EQ(rec.leaks[0].count, 3u);
    EXPECT_EQ(rec.leaks[1].size, 40u);
    EXPECT_EQ(rec.leaks[1].count, 1u);
    EXPECT_EQ(rec.leaks[2].size, 24u);
    EXPECT_EQ(rec.leaks[0].typeName, "Data");
    // One site: the same first line; the other site another one.
    EXPECT_EQ(rec.leaks[0].stack[0], rec.leaks[1].stack[0]);
    EXPECT_NE(rec.leaks[0].stack[0], rec.leaks[2].stack[0]);
    // The first line is the call instruction: five bytes before the return address.
    EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(rec.leaks[0].stack[0]), 0xE8);
    for (void* p : keep) std::free(static_cast<char*>(p) - tracing::kBlockOverHead);
}

TEST_F(LeakTrackerCore, MoreThan1025LeaksAreCapped) {
    Install(0x09);  // bit 3: the report frees the leaked blocks
    for (std::size_t i = 1; i <= 2000; ++i) SiteOne(i);  // distinct sizes: no grouping
    tracing::UninstallLeakTracker();
    EXPECT_EQ(rec.leaks.size(), 1025u);
    EXPECT_EQ(rec.releases, 2000);
}

TEST_F(LeakTrackerCore, ObjectsAreNamedAndKnownFalseLeaksDroppedWithBit2) {
    const leaktest::LeakedObject sample;
    const std::string name = tracing::SafeClassName(&sample);
    ASSERT_FALSE(name.empty());
    for (std::uint8_t options : {std::uint8_t{0x0D}, std::uint8_t{0x09}}) {
        SCOPED_TRACE(options);
        rec = Recorder{};
        Install(options);
        tracing::SetKnownFalseLeaks({{name, "", false}});
        new (SiteOne(sizeof(leaktest::LeakedObject))) leaktest::LeakedObject;
        new (SiteTwo(sizeof(leaktest::LeakedObject))) leaktest::LeakedObject;
        tracing::UninstallLeakTracker();
        const std::size_t expected = (options & 0x04) ? 1u : 2u;
        ASSERT_EQ(rec.leaks.size(), expected);
        for (const auto& leak : rec.leaks) EXPECT_EQ(leak.typeName, name);
    }
}

TEST(LeakOptionsOfSection, ReadsTheFirstLeakByteOfUsableBlocksOnly) {
    struct Case {
        std::uint32_t magic;
        std::uint16_t version;
        int expected;
    };
    const Case cases[] = {
        {0x100FAB10, 6105, 0x13}, {0x000FAB10, 6000, 0x13}, {0x100FAB10, 600, 0x13},
        {0x100FAB10, 5000, -1},   {0x100FAB11, 6105, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> section(24, 0);
        std::memcpy(section.data(), &c.magic, 4);
        std::memcpy(section.data() + 4, &c.version, 2);
        section[14] = 0x13;
        section[15] = 0x01;
        std::uint8_t second = 0;
        EXPECT_EQ(tracing::LeakOptionsOfSection(section, &second), c.expected) << c.magic << " " << c.version;
        if (c.expected >= 0) {
            EXPECT_EQ(second, 1);
        }
    }
    EXPECT_EQ(tracing::LeakOptionsOfSection(std::vector<std::uint8_t>(10, 0)), -1);
}

// A function of this program with source lines, and its address inside.
__attribute__((noinline)) std::uintptr_t AddressWithLine() {
    return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

TEST(LeakReportCallbacks, KeepLeaksWithASourceLineAndReportThemAsOneMemoryLeak) {
    tracing::Internal_ResetLeaks();
    TLeakInfo named;
    named.typeName = std::string(80, 'T');
    named.size = 48;
    named.count = 2;
    named.stack[0] = AddressWithLine();
    named.stack[1] = 0x10;  // names nothing: left out
    named.stack[2] = AddressWithLine();
    tracing::Internal_AddLeak(named);
    // A leak allocated by code without line information is no leak of the program.
    TLeakInfo system;
    system.typeName = "Data";
    system.size = 1000;
    system.count = 1;
    system.stack[0] = reinterpret_cast<std::uintptr_t>(&deflate) + 1;
    tracing::Internal_AddLeak(system);
    const tracing::TTelvanStackList* lines = tracing::LeakStackList();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->Count(), 2);
    for (int i = 0; i < lines->Count(); ++i) {
        const auto* e = lines->GetEntry(i);
        EXPECT_TRUE(e->IsLeakRow);
        EXPECT_EQ(e->Level, 4);
        EXPECT_EQ(e->LeakTypeName, std::string(64, 'T'));
        EXPECT_EQ(e->LeakCount, 2u);
        EXPECT_EQ(e->LeakTotalSize, 48u);
        EXPECT_NE(e->UnitName.find("leak_tracker_test.cpp"), std::string::npos) << e->UnitName;
        EXPECT_GT(e->Line, 0);
    }
    const auto totals = tracing::LeakReportTotals();
    EXPECT_EQ(totals.size, 48u);
    EXPECT_EQ(totals.count, 2u);
    EXPECT_EQ(totals.leaks, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(totals.reportAddress), named.stack[0]);
    // The report is processed inline; this test program is a console program,
    // whose reports go to standard output.
    testing::internal::CaptureStdout();
    tracing::Internal_ShowLeaks();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Exception: EMemoryLeak"), std::string::npos) << out;
    EXPECT_NE(out.find("Memory Leak: Total size=48 - Count=2"), std::string::npos) << out;
    EXPECT_EQ(tracing::LeakStackList(), nullptr);
    // The processing published its variables; later tests start without them.
    tracing::ClearPublishedVariables();
}

TEST(LeakReportCallbacks, NoLeakKeptNoReport) {
    tracing::Internal_ResetLeaks();
    TLeakInfo system;
    system.stack[0] = reinterpret_cast<std::uintptr_t>(&deflate) + 1;
    system.count = 1;
    tracing::Internal_AddLeak(system);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tracing::Internal_ShowLeaks();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
