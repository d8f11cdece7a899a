/*
 * Checks the growth rule of a dynamic array as a bare calculation, then the same rule as seen
 * through TArray. The rule takes the needed count, the present allocation and a step, which it may
 * enlarge, and the array keeps that step between calls. The other tests cover editing, bounds
 * assertions, element lifetimes and sorted lookup. Several pass an array its own elements, since
 * growth can move the block that the argument points into.
 */
#include "Base/Rtl/Array.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

// The first three fields are the input. The step is also an output, so chunkAfter holds what it
// must be after the call.
struct CalcCase {
    uint32_t needed, alloc, chunk;
    uint32_t expected, chunkAfter;
};

}  // namespace

TEST(ArrayCalcAlloc, FollowsTheGrowthRuleInOrder) {
    // In the fourth row one step gives only 264, too little for 300, so 300 is rounded up to 320,
    // a multiple of 64. In the seventh the step becomes 128 before it is used, so the result is
    // 1024 + 128 = 1152.
    const CalcCase cases[] = {
        {100, 0, 64, 100, 64},    // first allocation is exact
        {200, 64, 64, 200, 64},   // at least twice the allocation and the step
        {130, 128, 64, 192, 64},  // one more step
        {300, 200, 64, 320, 64},  // rounded up to the step
        {2, 1, 64, 2, 64},        // small arrays double
        {33, 32, 64, 64, 64},
        {1025, 1024, 64, 1152, 128},  // the step doubles once the array is large
        {2049, 2048, 128, 2304, 256},
        {5, 4, 0, 8, 0},  // a zero step doubles
    };
    for (const CalcCase& c : cases) {
        uint32_t chunk = c.chunk;
        EXPECT_EQ(c.expected, ArrayCalcAlloc(c.needed, c.alloc, &chunk)) << c.needed << " " << c.alloc;
        EXPECT_EQ(c.chunkAfter, chunk) << c.needed << " " << c.alloc;
    }
}

TEST(ArrayCalcAlloc, NeverWrapsNearTheTopOfTheRange) {
    uint32_t chunk = 64;
    // Rounding this need up to a multiple of 64 would reach 2^32 and wrap to 0, so the exact need
    // comes back instead.
    EXPECT_EQ(0xFFFFFFF0u, ArrayCalcAlloc(0xFFFFFFF0u, 0xFFFFFF00u, &chunk));
}

// Null for zero bytes does not mean that the block was released. The caller still owns it and has
// to free it.
TEST(ArrayRealloc, ZeroBytesGivesNullAndLeavesTheBlock) {
    void* block = MemAlloc(32, 0, __FILE__, __LINE__);
    std::memset(block, 0x5A, 32);
    EXPECT_EQ(nullptr, ArrayRealloc(block, 0));
    EXPECT_EQ(0x5A, static_cast<unsigned char*>(block)[31]);  // still ours, still readable
    MemFree(block);
}

TEST(Array, AppendingOneAtATimeAllocatesByTheGrowthRule) {
    TArray<uint32_t> array;
    std::vector<uint32_t> allocs;
    for (uint32_t i = 0; i < 1100; ++i) {
        EXPECT_EQ(i, array.Add(i));
        // Records an allocation when it differs from the last one, which leaves the sequence of
        // growth steps.
        if (allocs.empty() || allocs.back() != array.Alloc())
            allocs.push_back(array.Alloc());
    }
    std::vector<uint32_t> expected = {1, 2, 4, 8, 16, 32, 64};
    // Past 64 elements, adding the step of 64 takes over from doubling, up to 1024.
    for (uint32_t a = 128; a <= 1024; a += 64)
        expected.push_back(a);
    // At 1024 the step has doubled to 128, and 1152 is enough for all 1100 elements.
    expected.push_back(1152);
    EXPECT_EQ(expected, allocs);
    EXPECT_EQ(128u, array.Chunk());
    for (uint32_t i = 0; i < 1100; ++i)
        ASSERT_EQ(i, array[i]);
}

TEST(Array, ChunkGivenAtConstructionSetsTheStep) {
    TArray<uint8_t> bytes(256);
    bytes.SetCount(1);
    // A small array doubles from 1 to 2 even though the step is 256.
    bytes.SetCount(2);
    EXPECT_EQ(2u, bytes.Alloc());
    bytes.SetCount(300);
    EXPECT_EQ(300u, bytes.Alloc());  // at least twice and the step: exact
    // 301 is less than twice 300, so one step is added: 300 + 256 = 556.
    bytes.SetCount(301);
    EXPECT_EQ(556u, bytes.Alloc());  // one more step
}

TEST(Array, BoundsFailuresAssertWithTheirTexts) {
    TArray<int> array;
    const TArray<int>& constArray = array;
    // The const and the mutable index operators are checked separately, and the array must still
    // be empty for these four.
    EXPECT_ASSERT(array[0], "index < m_count");
    EXPECT_ASSERT(constArray[0], "index < m_count");
    EXPECT_ASSERT(array.Pop(), "this->m_count");
    EXPECT_ASSERT(array.Top(), "m_count");
    array.Add(1);
    array.Add(2);
    EXPECT_ASSERT(array[2], "index < m_count");
    EXPECT_ASSERT(array.DeleteOrdered(2), "index < this->m_count");
    EXPECT_ASSERT(array.DeleteUnordered(5), "index < this->m_count");
    EXPECT_ASSERT(array.DeleteRange(1, 2), "index + count <= m_count");
    // The arguments are destination, source and count. Here the destination range would end at 3
    // with two elements present, and in the next line the source range would.
    EXPECT_ASSERT(array.Move(1, 0, 2), "destIndex + count <= this->m_count");
    EXPECT_ASSERT(array.Move(0, 1, 2), "sourceIndex + count <= this->m_count");
    EXPECT_ASSERT(array.SetCountFewer(3), "count <= this->m_count");
    // The refused calls have left the count as it was.
    EXPECT_EQ(2u, array.Count());
}

TEST(Array, EditingOperationsKeepTheRestInOrder) {
    TArray<int> array;
    const int values[] = {0, 1, 2, 3, 4, 5};
    // Append returns the index of the first element it added.
    EXPECT_EQ(0u, array.Append(values, 6));
    array.Insert(2, 9);        // 0 1 9 2 3 4 5
    array.Insert(7, 8);        // at the end
    array.DeleteOrdered(0);    // 1 9 2 3 4 5 8
    // The last element, 8, fills the gap, so only the removed place changes and nothing is
    // shifted.
    array.DeleteUnordered(1);  // 1 8 2 3 4 5
    array.DeleteRange(2, 2);   // 1 8 4 5
    // Move copies within the array and leaves the count alone, so the source elements 4 5 stay
    // where they were.
    array.Move(0, 2, 2);       // 4 5 4 5
    EXPECT_EQ((std::vector<int>{4, 5, 4, 5}), std::vector<int>(array.begin(), array.end()));
    EXPECT_EQ(5, array.Pop());
    EXPECT_EQ(4, array.Top());
    // Three elements of 4 bytes remain after the Pop. Spare allocation is not counted.
    EXPECT_EQ(12u, array.Bytes());
}

TEST(Array, AppendingFromItselfSurvivesTheBlockMoving) {
    TArray<uint64_t> array;
    array.Add(7);
    // Each pass doubles the array from its own block, and 12 doublings of one element give 4096.
    // Growing must not lose the source before it is copied.
    for (int i = 0; i < 12; ++i)
        array.Append(array.Ptr(), array.Count());
    EXPECT_EQ(4096u, array.Count());
    for (uint64_t v : array)
        ASSERT_EQ(7u, v);
    // The allocation is exactly full at 4096, so this Add has to grow while its argument refers
    // into the old block.
    array.Add(array[0]);
    EXPECT_EQ(7u, array.Top());
}

TEST(Array, SetAllocIsExactAndDropsElementsBeyondTheCount) {
    TArray<int> array;
    // The first argument is the allocation and the second the count, which may not exceed it.
    array.SetAlloc(10, 3);
    EXPECT_EQ(10u, array.Alloc());
    EXPECT_EQ(3u, array.Count());
    array.SetCount(5);
    array.SetAlloc(4, 2);
    EXPECT_EQ(4u, array.Alloc());
    EXPECT_EQ(2u, array.Count());
    array.SetAlloc(0, 0);
    EXPECT_EQ(nullptr, array.Ptr());
    EXPECT_ASSERT(array.SetAlloc(1, 2), "count <= alloc");
}

TEST(Array, AdjustSizeReservesWithoutChangingTheMeaningOfCount) {
    TArray<int> array;
    array.AdjustSize(100, 10);
    EXPECT_GE(array.Alloc(), 100u);
    EXPECT_EQ(10u, array.Count());
    // The reserve is measured from the count and not from the allocation: 10 + 500 = 510.
    array.ReserveAdd(500);
    EXPECT_GE(array.Alloc(), 510u);
    EXPECT_EQ(10u, array.Count());
}

TEST(Array, CopyIsExactAndKeepsTheStep) {
    TArray<int> source(16);
    for (int i = 0; i < 20; ++i)
        source.Add(i);
    TArray<int> copy(source);
    // The copy is sized by the count, without the spare room that the source has gathered.
    EXPECT_EQ(20u, copy.Alloc());
    EXPECT_EQ(16u, copy.Chunk());
    EXPECT_EQ(19, copy[19]);
    copy.Assign(copy.Ptr() + 10, 5);  // from inside itself
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14}), std::vector<int>(copy.begin(), copy.end()));
}

TEST(Array, ElementsThatNeedConstructionAreConstructedMovedAndDestroyed) {
    // Arrays of arrays and of owning records are common; none may leak or be copied as bytes.
    TArray<std::string> names;
    // Strings of 40 characters are too long for the usual inline buffers, so they own heap memory,
    // and copying them as raw bytes would leave two owners.
    for (int i = 0; i < 200; ++i)
        names.Add(std::string(40, char('a' + i % 26)));
    names.Insert(0, "first");
    names.DeleteOrdered(1);
    names.DeleteUnordered(5);
    names.SetCount(300);  // new ones are empty strings
    EXPECT_EQ("first", names[0]);
    EXPECT_TRUE(names[299].empty());
    EXPECT_EQ(std::string(40, 'b'), names[1]);

    TArray<TArray<char16_t>> nested;
    nested.SetCount(3);
    nested[1].Add(u'x');
    // The argument lives inside the array that grows, and the copy must have its own block. Three
    // elements and 100 copies make 102 the last index.
    for (int i = 0; i < 100; ++i)
        nested.Add(nested[1]);
    EXPECT_EQ(u'x', nested[102][0]);
    EXPECT_EQ(0u, nested[0].Count());
}

// A miss still sets the index, to the first element whose key is not smaller. That is the place
// where inserting keeps the order.
TEST(Array, FindSortedIsALowerBoundOnTheFirstWord) {
    struct Record {
        uint32_t key;
        uint32_t value;
    };
    TArray<Record> records;
    // Compared as signed numbers, 0x80000000 would be the smallest key and go in front of 10.
    for (uint32_t key : {10u, 20u, 30u, 0x80000000u}) {
        uint32_t index;
        EXPECT_EQ(nullptr, records.FindSorted(key, &index));
        records.Insert(index, Record{key, key + 1});
    }
    uint32_t index = 99;
    Record* found = records.FindSorted(20, &index);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(21u, found->value);
    EXPECT_EQ(1u, index);
    // 25 lies between 20 at index 1 and 30 at index 2, so the insertion place is 2.
    EXPECT_EQ(nullptr, records.FindSorted(25, &index));
    EXPECT_EQ(2u, index);
    EXPECT_EQ(nullptr, records.FindSorted(0xFFFFFFFF, &index));  // keys compare unsigned
    EXPECT_EQ(4u, index);
    EXPECT_EQ(nullptr, records.FindSorted(5, &index));
    EXPECT_EQ(0u, index);
}

TEST(FixedArray, AllocationAlwaysEqualsTheCount) {
    TFixedArray<std::string> array;
    array.SetCount(3);
    array[2] = "kept";
    // Growing reallocates, so the string at index 2 has to be carried over intact.
    array.SetCount(1000);
    EXPECT_EQ("kept", array[2]);
    array.SetCount(2);
    EXPECT_EQ(2u, array.Count());
    EXPECT_ASSERT(array[2], "index < m_count");
}
