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

// Shared objects made through the pool keep their values, freed blocks are
// reused, and the objects never overlap across chunk boundaries.
TEST(BlockPool, SharedObjectsFromThePoolAreDistinctAndReused) {
    auto pool = std::make_shared<TBlockPool>();
    std::vector<std::shared_ptr<Thing>> things;
    for (int i = 0; i < 20000; ++i) things.push_back(std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool), i));
    std::set<const Thing*> addresses;
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(things[i]->value, i);
        ASSERT_EQ(things[i]->text, std::to_string(i));
        addresses.insert(things[i].get());
    }
    EXPECT_EQ(addresses.size(), 20000u);

    const Thing* freed = things[123].get();
    things[123].reset();
    auto again = std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool), -1);
    EXPECT_EQ(again.get(), freed);
}

// A weak handle keeps the pool's memory alive after the last owner of the
// pool is gone; locking it then reports the object expired, not freed memory.
TEST(BlockPool, WeakHandlesOutliveThePoolOwner) {
    std::weak_ptr<Thing> weak;
    {
        auto pool = std::make_shared<TBlockPool>();
        auto thing = std::allocate_shared<Thing>(TPoolAllocator<Thing>(pool), 7);
        weak = thing;
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak.lock(), nullptr);
}

// Requests the pool was not sized for (other sizes, arrays) come from the
// heap and still work.
TEST(BlockPool, OtherSizesComeFromTheHeap) {
    auto pool = std::make_shared<TBlockPool>();
    TPoolAllocator<std::uint64_t> small(pool);
    std::uint64_t* a = small.allocate(1);  // fixes the block size
    TPoolAllocator<std::array<char, 1000>> big(pool);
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

}  // namespace
}  // namespace xls
