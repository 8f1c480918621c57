#include "platform/base/pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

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

}  // namespace
}  // namespace plat
