#include "workbook/common/block_pool.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace xls
