/*
 * Tests the raw memory helpers on small buffers and checks that object allocation with new goes
 * through the program's own allocator and its size limit.
 */
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"
#include "Testing/Testing.h"

TEST(Memory, CopyHandlesOverlapAndSetUsesTheLowByte) {
    char text[] = "abcdefgh";
    // A simple front-to-back copy would reread bytes it had just written and give "abababah".
    MemCopy(text + 2, text, 5);
    EXPECT_STREQ("ababcdeh", text);
    MemCopy(text, text + 1, 3);
    EXPECT_STREQ("babbcdeh", text);
    unsigned char bytes[4];
    MemSet(bytes, 0x1234, 4);
    EXPECT_EQ(0x34, bytes[3]);
    MemZero(bytes, 4);
    EXPECT_EQ(0, bytes[0]);
}

TEST(Memory, CompareGivesTheSignOfTheFirstDifferingUnsignedByte) {
    // As signed bytes 0x80 would be less than 0x7F, and the sign would flip.
    const unsigned char a[] = {1, 2, 3, 4, 5, 6, 7, 0x80};
    const unsigned char b[] = {1, 2, 3, 4, 5, 6, 7, 0x7F};
    EXPECT_EQ(1, MemCompare(a, b, 8));
    EXPECT_EQ(-1, MemCompare(b, a, 8));
    EXPECT_EQ(0, MemCompare(a, b, 7));
    EXPECT_EQ(0, MemCompare(a, b, 0));
}

TEST(Memory, DisjointCopiesRefuseOverlap) {
    char block[16] = "0123456789";
    // The two ranges touch at byte 8 without sharing one, which is allowed. The next call shares
    // bytes 4 to 7.
    MemCopyDisjoint(block + 8, block, 8);
    EXPECT_EQ('7', block[15]);
    EXPECT_ASSERT(MemCopyDisjoint(block + 4, block, 8),
                  "(dest + count <= source) || (source + count <= dest)");
}

TEST(Memory, ObjectAllocationsComeFromTheOneAllocator) {
    // The allocator's own size check, not the run-time library's, refuses an oversized object.
    size_t bytes = MAX_ALLOC;
    // Being volatile, the pointer must really be stored, which keeps the compiler from dropping
    // the allocation.
    char* volatile sink = nullptr;
    EXPECT_ASSERT(sink = new char[bytes], "bytes < MAX_ALLOC");
    EXPECT_EQ(nullptr, sink);
    int* value = new int(5);
    EXPECT_GE(MemSize(value), sizeof(int));
    delete value;
}
