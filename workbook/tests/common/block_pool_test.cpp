#include "workbook/common/block_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace xls {
namespace {

struct Thing {
    explicit Thing(int v) : value(v), text(std::to_string(v)) {}
    int value;
    std::string text;
};

// Shared objects made through the pool keep their values across many
// chunks (the later ones huge), never overlap, and freed blocks are reused.
TEST(BlockPool, SharedObjectsFromThePoolAreDistinctAndReused) {
    TBlockPool::Owner pool;
    std::vector<std::shared_ptr<Thing>> things;
    const int n = 60000;  // beyond the heap chunks into mapped ones
    for (int i = 0; i < n; ++i) things.push_back(std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool.get()), i));
    std::set<const Thing*> addresses;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(things[i]->value, i);
        ASSERT_EQ(things[i]->text, std::to_string(i));
        addresses.insert(things[i].get());
    }
    EXPECT_EQ(addresses.size(), static_cast<std::size_t>(n));

    const Thing* freed = things[123].get();
    things[123].reset();
    auto again = std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool.get()), -1);
    EXPECT_EQ(again.get(), freed);
}

// Objects and weak handles outlive the pool's owner: the pool goes with the
// last block, and a weak handle then reports the object expired.
TEST(BlockPool, BlocksOutliveThePoolOwner) {
    std::weak_ptr<Thing> weak;
    std::shared_ptr<Thing> kept;
    {
        TBlockPool::Owner pool;
        kept = std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool.get()), 7);
        auto gone = std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool.get()), 8);
        weak = gone;
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak.lock(), nullptr);
    EXPECT_EQ(kept->value, 7);
    EXPECT_EQ(kept->text, "7");
    kept.reset();  // the last block frees the pool (checked under the sanitizers)
}

// Requests the pool was not sized for (other sizes, arrays) come from the
// heap and still work.
TEST(BlockPool, OtherSizesComeFromTheHeap) {
    TBlockPool::Owner pool;
    TPoolAllocator<std::uint64_t> small(pool.get());
    std::uint64_t* a = small.allocate(1);  // fixes the block size
    TPoolAllocator<std::array<char, 1000>> big(pool.get());
    auto* b = big.allocate(1);
    std::uint64_t* c = small.allocate(5);
    (*b)[999] = 'x';
    c[4] = 42;
    *a = 1;
    EXPECT_EQ((*b)[999], 'x');
    EXPECT_EQ(c[4], 42u);
    small.deallocate(c, 5);
    big.deallocate(b, 1);
    small.deallocate(a, 1);
}

// A vector on huge pages keeps its elements through growth past the size
// where its array is mapped, and its mapped arrays are aligned on 2 MiB.
TEST(BlockPool, HugePageVectorsGrowAndKeepTheirElements) {
    THugeVector<std::uint32_t> v;
    const std::uint32_t n = 3 * (kHugeChunkBytes / sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < n; ++i) v.push_back(i * 7u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kHugeChunkBytes, 0u);
    for (std::uint32_t i = 0; i < n; i += 4099) ASSERT_EQ(v[i], i * 7u);
    EXPECT_EQ(v.back(), (n - 1) * 7u);
    v.resize(10);
    v.shrink_to_fit();  // back to the heap
    EXPECT_EQ(v[9], 63u);
}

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
}  // namespace xls
