/*
 * Checks which block the scratch pool hands out, when it grows or drops one, and how it answers
 * misuse. Most tests use a pool of their own and compare record pointers and counts; one goes
 * through the process-wide functions.
 */
#include "Base/Services/Space.h"
#include "Testing/Testing.h"

#include <cstring>

namespace {

TEST(Space, AFreedBlockComesBackForASmallerRequest) {
    CSpace space;
    CSpaceBuffer* first = space.Alloc(100);
    void* block = first->Ptr();
    space.Free(first);
    CSpaceBuffer* again = space.Alloc(50);
    EXPECT_EQ(block, again->Ptr());
    // The block keeps its full size; the smaller request does not shrink it.
    EXPECT_EQ(100u, again->Capacity());
    EXPECT_EQ(1u, space.RecordCount());
    space.Free(again);
}

TEST(Space, TheLargestFreeBlockIsTakenAndGrownWhenTooSmall) {
    CSpace space;
    CSpaceBuffer* small = space.Alloc(100);
    CSpaceBuffer* large = space.Alloc(200);
    space.Free(small);
    space.Free(large);
    // The 200-byte block serves 150 as it is. Only the 100-byte one is then free, so the request
    // for 300 has to enlarge it.
    CSpaceBuffer* mid = space.Alloc(150);
    EXPECT_EQ(large, mid);
    EXPECT_EQ(200u, mid->Capacity());
    CSpaceBuffer* grown = space.Alloc(300);
    EXPECT_EQ(small, grown);
    EXPECT_EQ(300u, grown->Capacity());
    // Touches all 300 bytes, so a capacity raised without memory behind it would show up.
    std::memset(grown->Ptr(), 0x5A, 300);
    // Growing can move the block, and the lookup must know it by its new address.
    EXPECT_EQ(grown, space.Find(grown->Ptr()));
    EXPECT_EQ(2u, space.RecordCount());
    EXPECT_EQ(0u, space.FreeCount());
    space.Free(mid);
    space.Free(grown);
}

TEST(Space, LargeBlocksAreNeverKept) {
    CSpace space;
    CSpaceBuffer* big = space.Alloc(70000);
    // 70000 is above the limit of 65536, so the record goes away with the block.
    space.Free(big);
    EXPECT_EQ(0u, space.RecordCount());
    CSpaceBuffer* small = space.Alloc(10);
    space.Free(small);
    CSpaceBuffer* bigAgain = space.Alloc(70000);  // not served from the free 10-byte block
    EXPECT_EQ(70000u, bigAgain->Capacity());
    EXPECT_EQ(1u, space.FreeCount());
    space.Free(bigAgain);
}

TEST(Space, ThePoolLendsZeroedBlocksAndRefusesStrangers) {
    uint8_t* block = static_cast<uint8_t*>(SpaceAlloc(64, true));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0, block[i]);
    // Dirties the block, so that a reused one is zero only if the second request clears it.
    std::memset(block, 0xFF, 64);
    SpaceFree(block);
    uint8_t* again = static_cast<uint8_t*>(SpaceAlloc(64, true));
    EXPECT_EQ(0, again[63]);
    SpaceFree(again);
    int local = 0;
    EXPECT_ASSERT(SpaceFree(&local), "space");
    CSpace space;
    EXPECT_ASSERT(space.Alloc(0), "bytes > 0");
    CSpaceBuffer* lent = space.Alloc(8);
    space.Free(lent);
    // A free record is linked in the queue, which is how a second free is noticed.
    EXPECT_ASSERT(space.Free(lent), "!priority->IsLinked()");
}

}  // namespace
