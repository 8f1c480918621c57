#include "platform/base/pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <fstream>
#include <sstream>

#include <string>
#include <vector>

namespace plat {
namespace {

// Pages taken in advance are in memory before anything writes them, what
// they held stays, and the partial pages at either end are left alone.
TEST(PrefaultPages, TakesTheWholePagesOfARangeInOneStepAndKeepsTheirContents) {
    constexpr std::size_t kPage = 4096, kPages = 64;
    // Which pages of the mapping are in memory (asked without touching them).
    auto resident = [](void* p, std::size_t pages) {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(p, pages * kPage, in.data()), 0);
        std::string map;
        for (unsigned char c : in) map += (c & 1) ? '#' : '.';
        return map;
    };
    void* mapped = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    bytes[0] = 7;  // the first page holds something already
    EXPECT_EQ(resident(mapped, kPages), "#" + std::string(kPages - 1, '.'));
    // From the middle of the first page to the middle of the last: pages 1..62 are whole.
    PrefaultPages(bytes + kPage / 2, (kPages - 1) * kPage);
    EXPECT_EQ(resident(mapped, kPages), std::string(kPages - 1, '#') + ".");
    EXPECT_EQ(bytes[0], 7);
    for (std::size_t page = 1; page < kPages; ++page) EXPECT_EQ(bytes[page * kPage], 0) << page;
    munmap(mapped, kPages * kPage);

    // A range inside one page, or across two without a whole one, takes none.
    void* small = mmap(nullptr, 3 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(small, MAP_FAILED);
    PrefaultPages(static_cast<char*>(small) + 8, kPage - 16);
    PrefaultPages(static_cast<char*>(small) + kPage + 8, kPage);
    EXPECT_EQ(resident(small, 3), "...");
    PrefaultPages(small, kPage);
    EXPECT_EQ(resident(small, 3), "#..");
    munmap(small, 3 * kPage);
}

// The flags of the mapping that holds address, as /proc/self/smaps lists them ("rd wr mr ... hg").
std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') inside = from <= at && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
    }
    return "";
}

// Large asks for large pages on the whole pages of the range alone and takes them like Normal; Normal
// asks for nothing. Where the system has no large pages the request is declined and the pages are taken
// all the same.
TEST(PrefaultPages, LargeAsksForLargePagesOnlyForTheWholePagesOfTheRange) {
    constexpr std::size_t kPage = 4096, kPages = 16;
    void* mapped = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    PrefaultPages(bytes, 4 * kPage);
    EXPECT_EQ(MappingFlags(bytes).find(" hg "), std::string::npos) << MappingFlags(bytes);
    // Pages 8..11 whole, 7 and 12 only in part.
    PrefaultPages(bytes + 8 * kPage - 100, 4 * kPage + 200, PageGrain::Large);
    std::vector<unsigned char> in(kPages);
    ASSERT_EQ(mincore(mapped, kPages * kPage, in.data()), 0);
    for (std::size_t page = 8; page < 12; ++page) EXPECT_TRUE(in[page] & 1) << page;
    EXPECT_FALSE(in[7] & 1);
    EXPECT_FALSE(in[12] & 1);
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
        EXPECT_NE(MappingFlags(bytes + 8 * kPage).find(" hg "), std::string::npos) << MappingFlags(bytes + 8 * kPage);
        EXPECT_NE(MappingFlags(bytes + 11 * kPage).find(" hg "), std::string::npos);
        EXPECT_EQ(MappingFlags(bytes + 7 * kPage).find(" hg "), std::string::npos) << MappingFlags(bytes + 7 * kPage);
        EXPECT_EQ(MappingFlags(bytes + 12 * kPage).find(" hg "), std::string::npos);
    }
    munmap(mapped, kPages * kPage);
}

}  // namespace
}  // namespace plat
