#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Testing/Testing.h"

#include <cstring>

TEST(Memory, ZeroByteBlockIsRealAndFreeable) {
    void* p = MemAlloc(0, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, p);
    MemFree(p);
    MemFree(nullptr);
}

TEST(Memory, OversizedRequestAsserts) {
    EXPECT_ASSERT(MemAlloc(MAX_ALLOC, 0, __FILE__, __LINE__), "bytes < MAX_ALLOC");
    EXPECT_ASSERT(MemRealloc(nullptr, 0x80000000u, 0, __FILE__, __LINE__), "bytes < MAX_ALLOC");
}

TEST(Memory, ReallocOfNullWithZeroFlagZeroFills) {
    auto* p = static_cast<unsigned char*>(MemRealloc(nullptr, 64, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, p[i]);
    MemFree(p);
}

TEST(Memory, InPlaceResizeFailsWithoutMovingTheBlock) {
    auto* p = static_cast<char*>(MemAlloc(16, 0, __FILE__, __LINE__));
    std::memcpy(p, "fifteen chars..", 16);
    EXPECT_EQ(nullptr, MemRealloc(p, 1 << 20, MEM_FLAG_IN_PLACE, __FILE__, __LINE__));
    EXPECT_STREQ("fifteen chars..", p);
    EXPECT_EQ(p, MemRealloc(p, 8, MEM_FLAG_IN_PLACE, __FILE__, __LINE__));
    MemFree(p);
}

TEST(MemoryDeathTest, ExhaustionEndsTheProgramWithOutOfMemory) {
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            MemOutOfMemory("Caller.cpp", 42);
        },
        ::testing::ExitedWithCode(1), "Out of memory\r\nCaller.cpp\\(42\\)");
}
