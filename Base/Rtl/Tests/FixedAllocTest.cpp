/*
 * Checks how CFixedAlloc sizes its blocks, in which order it hands out items, and that it asserts
 * on items smaller than a pointer. BlockSizes drives a fresh pool and records ItemsPerBlock at
 * each change, which the growth test compares with the expected series.
 */
#include "Base/Rtl/FixedAlloc.h"
#include "Testing/Testing.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// The items per block of each new block while allocating count items of itemSize.
std::vector<uint32_t> BlockSizes(uint32_t itemSize, uint32_t count) {
    CFixedAlloc pool;
    std::vector<uint32_t> sizes;
    uint32_t last = 0;
    for (uint32_t i = 0; i < count; ++i) {
        void* item = pool.Alloc(itemSize, "Test");
        std::memset(item, 0xA5, itemSize);
        if (pool.ItemsPerBlock() != last)
            sizes.push_back(last = pool.ItemsPerBlock());
    }
    return sizes;
}

}  // namespace

TEST(FixedAlloc, BlocksGrowGeometricallyWithinTheirBounds) {
    // These sizes sum to 4080, so the other 5920 items need more blocks of 2048; they add no entry
    // because only a change is recorded.
    EXPECT_EQ((std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024, 2048}), BlockSizes(16, 10000));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512}), BlockSizes(1000, 2000));
}

TEST(FixedAlloc, HandsOutTheHighestItemOfANewBlockFirstAndReusesFreedItems) {
    CFixedAlloc pool;
    void* first = pool.Alloc(32, "Test");
    void* second = pool.Alloc(32, "Test");
    // Handing out downwards puts the second 32-byte item 32 bytes below the first.
    EXPECT_EQ(static_cast<char*>(first) - 32, static_cast<char*>(second));
    pool.Free(first);
    EXPECT_EQ(first, pool.Alloc(32, "Test"));

    std::set<void*> distinct;
    for (int i = 0; i < 100; ++i)
        distinct.insert(pool.Alloc(32, "Test"));
    EXPECT_EQ(100u, distinct.size());
    pool.Destroy();
    EXPECT_EQ(0u, pool.ItemsPerBlock());
}

TEST(FixedAlloc, ItemsSmallerThanAPointerAssert) {
    CFixedAlloc pool;
    EXPECT_ASSERT(pool.Alloc(4, "Test"), "itemSize >= sizeof(void*)");
}
