/*
 * Checks a B-tree that stores fixed-size items in the order of a comparison function supplied by
 * the caller. Random and patterned inserts and removals run beside a standard container, and an
 * iterator walk then compares the contents. Validate checks the structure and, when given a shape,
 * fills in height, node and item counts. An open iterator bars changes to the tree, so it has to
 * be closed before the next insert or removal.
 */
#include "Base/Rtl/BTree.h"
#include "Testing/Testing.h"

#include <random>
#include <set>
#include <vector>

namespace {

// A free extent as the archive keeps them: ordered by size, then offset.
struct Extent {
    // Size and offset form the sort key. The tag takes no part in comparisons and tells the tests
    // which insertion they have found.
    uint64_t offset;
    uint32_t size;
    uint32_t tag;
};

// Offsets are compared and not subtracted, because a 64-bit difference does not fit the int
// result. The last parameter is the caller's pointer, not needed here.
int CompareSizeOffset(const void* a, const void* b, void*) {
    const auto* x = static_cast<const Extent*>(a);
    const auto* y = static_cast<const Extent*>(b);
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    return x->offset < y->offset ? -1 : x->offset > y->offset ? 1 : 0;
}

// Usable on a tree ordered by size and offset because size is the leading key, so items of equal
// size lie next to each other. An order by offset alone would not fit that tree.
int CompareSizeOnly(const void* a, const void* b, void*) {
    const uint32_t x = static_cast<const Extent*>(a)->size;
    const uint32_t y = static_cast<const Extent*>(b)->size;
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareU32(const void* a, const void* b, void*) {
    const uint32_t x = *static_cast<const uint32_t*>(a);
    const uint32_t y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The iterator returns pointers to the items, so the values are copied out during the walk, which
// ends at null.
std::vector<uint32_t> InOrder(CBTree* tree) {
    std::vector<uint32_t> values;
    CBTreeIter iter;
    for (void* item = iter.First(tree); item; item = iter.Next())
        values.push_back(*static_cast<uint32_t*>(item));
    return values;
}

}  // namespace

TEST(BTree, TheSeventeenthInOrderItemSplitsTheRoot) {
    CBTree tree(CompareU32, sizeof(uint32_t));
    BTreeShape shape;
    for (uint32_t i = 1; i <= 16; ++i)
        tree.Insert(&i);
    ASSERT_TRUE(tree.Validate(&shape));
    EXPECT_EQ(1u, shape.height);
    EXPECT_EQ(16u, shape.rootKeys);
    const uint32_t seventeen = 17;
    // Sixteen keys fill the root. With one more the node splits into 8 + 1 + 8, and the middle key
    // moves up into a new root.
    tree.Insert(&seventeen);
    ASSERT_TRUE(tree.Validate(&shape));
    EXPECT_EQ(2u, shape.height);
    EXPECT_EQ(1u, shape.rootKeys);
    EXPECT_EQ(3u, shape.nodes);  // two leaves of 8 keys each
}

TEST(BTree, RandomOperationsMatchAnOrderedSet) {
    // Keys drawn from a small range so that inserts, hits and misses all happen often; every
    // node but the root must keep 8 to 16 keys throughout.
    CBTree tree(CompareU32, sizeof(uint32_t));
    std::set<uint32_t> model;
    // A fixed seed gives the same sequence on every run, so a failing step can be repeated.
    std::mt19937 random(12345);
    for (int step = 0; step < 30000; ++step) {
        const uint32_t key = random() % 3000;
        const bool insert = random() % 100 < (step < 15000 ? 60 : 35);  // grow, then shrink
        if (insert) {
            // The tree accepts equal items, unlike the set, so the key is looked up first to keep
            // both the same.
            if (!tree.Find(&key))
                tree.Insert(&key);
            model.insert(key);
        } else {
            // The key is often absent, and removing it must then change nothing, just as erasing
            // it from the set does.
            tree.Remove(&key);
            model.erase(key);
        }
        const uint32_t probe = random() % 3000;
        ASSERT_EQ(model.count(probe) != 0, tree.Find(&probe) != nullptr) << step;
        // A full check visits the whole tree, so it is made once in 1000 steps, while the single
        // lookup above runs every time.
        if (step % 1000 == 0) {
            BTreeShape shape;
            ASSERT_TRUE(tree.Validate(&shape)) << step;
            ASSERT_EQ(model.size(), shape.items);
            ASSERT_EQ(std::vector<uint32_t>(model.begin(), model.end()), InOrder(&tree));
        }
    }
    // Empties the tree in ascending order, passing over keys that are already gone.
    for (uint32_t key = 0; key < 3000; ++key) {
        tree.Remove(&key);
        if ((key & 63) == 0) {
            ASSERT_TRUE(tree.Validate(nullptr)) << key;
        }
    }
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(BTree, RemovalBorrowsAndMergesAndKeepsEveryNodeHalfFull) {
    // Removing from each end and from the middle reaches every rebalancing case.
    for (int pattern = 0; pattern < 3; ++pattern) {
        CBTree tree(CompareU32, sizeof(uint32_t));
        std::vector<uint32_t> keys;
        for (uint32_t i = 0; i < 2000; ++i) {
            tree.Insert(&i);
            keys.push_back(i);
        }
        while (!keys.empty()) {
            // Pattern 0 takes the smallest remaining key, 1 the largest and 2 the middle one.
            const size_t at = pattern == 0 ? 0 : pattern == 1 ? keys.size() - 1 : keys.size() / 2;
            // The tree must be served before the vector: after the erase this element would hold
            // the next key or be gone.
            tree.Remove(&keys[at]);
            keys.erase(keys.begin() + long(at));
            ASSERT_TRUE(tree.Validate(nullptr)) << pattern << " " << keys.size();
        }
        EXPECT_TRUE(tree.IsEmpty());
        EXPECT_EQ(std::vector<uint32_t>(), InOrder(&tree));
    }
}

TEST(BTree, EqualItemsAreAllKept) {
    CBTree tree(CompareU32, sizeof(uint32_t));
    std::multiset<uint32_t> model;
    for (uint32_t i = 0; i < 600; ++i) {
        // Seven keys over 600 inserts give at least 85 copies of each. A node holds at most 16, so
        // runs of equal items spread over several nodes.
        const uint32_t key = i % 7;
        tree.Insert(&key);
        model.insert(key);
    }
    for (uint32_t key = 0; key < 7; key += 2) {
        tree.Remove(&key);
        // Erasing by iterator takes out one copy, as Remove does. Erasing by key would take them
        // all.
        model.erase(model.find(key));
    }
    ASSERT_TRUE(tree.Validate(nullptr));
    EXPECT_EQ(std::vector<uint32_t>(model.begin(), model.end()), InOrder(&tree));
}

TEST(BTree, RemovingAMissingKeyLeavesTheTreeAsItWas) {
    CBTree tree(CompareU32, sizeof(uint32_t));
    for (uint32_t i = 0; i < 100; i += 2)
        tree.Insert(&i);
    // 51 falls between the stored 50 and 52, while 1000 lies past the last item.
    const uint32_t odd = 51, beyond = 1000;
    tree.Remove(&odd);
    tree.Remove(&beyond);
    EXPECT_EQ(50u, InOrder(&tree).size());
    CBTree empty(CompareU32, sizeof(uint32_t));
    empty.Remove(&odd);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(BTree, FindWithAnotherComparisonSearchesByOneField) {
    CBTree tree(CompareSizeOffset, sizeof(Extent));
    for (uint32_t i = 0; i < 200; ++i) {
        // There are 50 sizes with four extents each, and all offsets start at 2^32, so an offset
        // of 0 sorts before every stored extent of the same size.
        const Extent extent = {uint64_t(i) * 4096 + 0x100000000ull, 512 * (1 + i % 50), i};
        tree.Insert(&extent);
    }
    const Extent bySize = {0, 512 * 7, 0};
    auto* found = static_cast<Extent*>(tree.Find(&bySize, CompareSizeOnly, nullptr));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(512u * 7, found->size);
    EXPECT_EQ(nullptr, tree.Find(&bySize));  // no item has that size at offset 0

    // The smallest extent that holds a request, lowest offset among equals.
    const Extent request = {0, 512 * 7 + 1, 0};
    // The request is one byte more than seven units, so the next size is 512 * 8. Extents 7, 57,
    // 107 and 157 have it, and 7 has the lowest offset.
    found = static_cast<Extent*>(tree.FindAtLeast(&request, CompareSizeOffset, nullptr));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(512u * 8, found->size);
    EXPECT_EQ(7u, found->tag);
    // The largest stored size is 512 * 50, so nothing can hold this one.
    const Extent tooLarge = {0, 512 * 51, 0};
    EXPECT_EQ(nullptr, tree.FindAtLeast(&tooLarge, CompareSizeOffset, nullptr));
}

TEST(BTree, LastGivesTheLargestItemAndWalksBackward) {
    CBTree tree(CompareU32, sizeof(uint32_t));
    CBTreeIter iter;
    EXPECT_EQ(nullptr, iter.Last(&tree));
    iter.Close();
    for (uint32_t i = 0; i < 500; ++i) {
        // 7919 shares no factor with 500, so the products run through every key from 0 to 499
        // once, in scattered order.
        const uint32_t key = (i * 7919) % 500;
        tree.Insert(&key);
    }
    std::vector<uint32_t> backward;
    for (void* item = iter.Last(&tree); item; item = iter.Prev())
        backward.push_back(*static_cast<uint32_t*>(item));
    ASSERT_EQ(500u, backward.size());
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(499 - i, backward[i]);
    // An iterator started with Last goes backward, and asking it for the next item asserts.
    EXPECT_ASSERT(iter.Next(), "m_forward");
}

// An insert or removal can shift items between nodes, which would leave the position of an open
// iterator stale, so all three kinds of change assert.
TEST(BTree, ChangesWhileAnIteratorIsOpenAssert) {
    CBTree tree(CompareU32, sizeof(uint32_t));
    const uint32_t one = 1;
    tree.Insert(&one);
    CBTreeIter iter;
    EXPECT_EQ(1u, *static_cast<uint32_t*>(iter.Last(&tree)));
    EXPECT_ASSERT(tree.Insert(&one), "!m_iterators");
    EXPECT_ASSERT(tree.Remove(&one), "!m_iterators");
    EXPECT_ASSERT(tree.Clear(), "!m_iterators");
    iter.Close();
    // After Close the same value goes in as a second item, which gives the count of 2.
    tree.Insert(&one);
    BTreeShape shape;
    ASSERT_TRUE(tree.Validate(&shape));
    EXPECT_EQ(2u, shape.items);
}

TEST(BTree, ClearEmptiesTheTreeForReuse) {
    CBTree tree(CompareU32, sizeof(uint32_t));
    for (uint32_t i = 0; i < 1000; ++i)
        tree.Insert(&i);
    tree.Clear();
    EXPECT_TRUE(tree.IsEmpty());
    const uint32_t five = 5;
    tree.Insert(&five);
    EXPECT_EQ((std::vector<uint32_t>{5}), InOrder(&tree));
}
