/*
 * Exercises the id set through its counts, slot numbers and lookups. The cases cover sizing in
 * Init, the load limit that makes AddArray rebuild, duplicates, growth from no slots and Clear; a
 * long random run is then compared with std::unordered_set.
 */
#include "Base/Services/IdCache.h"
#include "Testing/Testing.h"

#include <random>
#include <unordered_set>
#include <vector>

namespace {

TEST(IdCache, InitRoundsTwiceTheCountUpToAPowerOfTwo) {
    // 5 doubles to 10 and rounds up to 16, 8 gives exactly 16, and 9 gives 18 and so 32; 0
    // allocates nothing.
    const struct { uint32_t n, slots; } cases[] = {{5, 16}, {8, 16}, {0, 0}, {1, 2}, {9, 32}};
    for (const auto& c : cases) {
        CIdCache set;
        set.Init(c.n);
        EXPECT_EQ(c.slots, set.SlotCount()) << c.n;
    }
    CIdCache used;
    used.Insert(7);
    const uint32_t slots = used.SlotCount();
    used.Init(100);  // a set holding ids is left as it is
    EXPECT_EQ(slots, used.SlotCount());
    EXPECT_TRUE(used.Contains(7));
}

TEST(IdCache, AddArrayRebuildsBeforeTwoThirdsFull) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= 11; ++i)
        ids.push_back(i * 16);  // all start at slot 0
    CIdCache ten;
    ten.Init(8);
    ten.AddArray(10, ids.data());
    EXPECT_EQ(16u, ten.SlotCount());  // 30 < 32: inserted directly
    EXPECT_EQ(10u, ten.Count());

    CIdCache eleven;
    eleven.Init(8);
    eleven.AddArray(11, ids.data());
    EXPECT_EQ(32u, eleven.SlotCount());  // 33 >= 32: rebuilt for 22 first
    for (uint32_t id : ids)
        EXPECT_TRUE(eleven.Contains(id));
    // A lookup of an id that was not added has to end in a miss despite the crowded slots.
    EXPECT_FALSE(eleven.Contains(17));
}

TEST(IdCache, DuplicatesCountOnce) {
    CIdCache set;
    set.Init(4);
    EXPECT_EQ(1u, set.Insert(5));
    EXPECT_EQ(0u, set.Insert(5));
    const uint32_t more[] = {5, 6, 6, 7};
    set.AddArray(4, more);
    EXPECT_EQ(3u, set.Count());
    // Init(4) gave 8 slots, and seven ids make 7 * 3 = 21 against 8 * 2 = 16. The old 5, 6 and 7
    // must survive, and the new 8 to 12 bring the count to 8.
    const uint32_t rebuild[] = {5, 8, 9, 10, 11, 12, 12};
    set.AddArray(7, rebuild);  // through a rebuild
    EXPECT_EQ(8u, set.Count());
}

TEST(IdCache, InsertIntoASetWithoutSlotsGrowsIt) {
    CIdCache set;
    // No slots exist yet, so the lookup must answer without reading one.
    EXPECT_FALSE(set.Contains(3));
    EXPECT_EQ(1u, set.Insert(3));
    EXPECT_TRUE(set.Contains(3));
    EXPECT_EQ(1u, set.Count());
    EXPECT_GE(set.SlotCount(), 2u);
    for (uint32_t id = 4; id < 1000; ++id)
        EXPECT_EQ(1u, set.Insert(id));
    // Id 3 plus the 996 ids from 4 to 999.
    EXPECT_EQ(997u, set.Count());
    EXPECT_LT(set.Count() * 3, set.SlotCount() * 2);
}

TEST(IdCache, ClearKeepsTheSlots) {
    CIdCache set;
    const uint32_t ids[] = {1, 2, 3};
    set.AddArray(3, ids);
    const uint32_t slots = set.SlotCount();
    set.Clear();
    EXPECT_EQ(0u, set.Count());
    EXPECT_EQ(slots, set.SlotCount());
    EXPECT_FALSE(set.Contains(2));
}

TEST(IdCache, AgreesWithAStandardSet) {
    // The fixed seed repeats the same sequence on each run.
    std::mt19937 random(5);
    CIdCache set;
    std::unordered_set<uint32_t> peer;
    for (int round = 0; round < 20000; ++round) {
        // 20000 draws from 5000 ids guarantee many repeats, and id 0 is not drawn.
        const uint32_t id = 1 + random() % 5000;
        EXPECT_EQ(peer.insert(id).second ? 1u : 0u, set.Insert(id));
    }
    EXPECT_EQ(peer.size(), set.Count());
    // Ids 5001 to 5100 were never drawn, so they test misses.
    for (uint32_t id = 1; id <= 5100; ++id)
        ASSERT_EQ(peer.count(id) == 1, set.Contains(id)) << id;
}

}  // namespace
