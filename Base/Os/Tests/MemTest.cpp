/*
 * Covers allocation, resizing, copying and the memory status, then what happens when memory runs
 * out. Ordinary failures are checked in place; exhaustion ends the process, so those tests run in
 * a child and check its exit code and error output. The assert hook is removed in each child
 * first.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Testing/Testing.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>

TEST(Memory, ZeroByteBlockIsRealAndFreeable) {
    void* p = MemAlloc(0, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, p);
    MemFree(p);
    MemFree(nullptr);
}

TEST(Memory, OversizedRequestAsserts) {
    // The limit is exclusive: MAX_ALLOC itself is already refused.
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
    // Growing from 16 bytes to 1 MB in place returns null, but the old block stays valid and still
    // has to be freed.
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

TEST(Memory, DupCopiesTheBytes) {
    const char text[] = "copied";
    char* copy = static_cast<char*>(MemDup(text, sizeof(text), 0, __FILE__, __LINE__));
    EXPECT_STREQ(text, copy);
    // The block may be larger than the 7 bytes asked for, including the terminator.
    EXPECT_GE(MemSize(copy), sizeof(text));
    MemFree(copy);
}

TEST(Memory, StatusComesFromTheKernel) {
    OsMemoryStatus status;
    OsGetMemoryStatus(&status);
    struct sysinfo info {};
    ASSERT_EQ(0, sysinfo(&info));
    const uint32_t totalMb = uint32_t((uint64_t(info.totalram) * info.mem_unit) >> 20);
    // One megabyte of slack covers rounding.
    EXPECT_NEAR(double(totalMb), double(status.totalPhysMb), 1.0);
    EXPECT_GT(status.availPhysMb, 0u);
    EXPECT_LE(status.availPhysMb, status.totalPhysMb);
    EXPECT_GE(status.totalPageFileMb, status.totalPhysMb);
    EXPECT_LE(status.availPageFileMb, status.totalPageFileMb);
    EXPECT_LE(status.availVirtualMb, status.totalVirtualMb);
    EXPECT_LE(status.memoryLoad, 100u);
}

namespace {
// Limits the address space to what the process uses now plus some room, so that a large request
// fails for real.
void LimitAddressSpace() {
    OsMemoryStatus status;
    OsGetMemoryStatus(&status);
    const uint64_t usedMb = status.totalVirtualMb - status.availVirtualMb;
    rlimit limit;
    // The hard limit drops too and cannot be raised again without privilege, so call this only in
    // a child process. The requests that follow ask for 1792 MB, far beyond the 256 MB of room.
    limit.rlim_cur = limit.rlim_max = (usedMb + 256) << 20;
    setrlimit(RLIMIT_AS, &limit);
}
}  // namespace

TEST(MemoryDeathTest, ExhaustedAddressSpaceEndsWithOutOfMemoryAtTheCaller) {
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            LimitAddressSpace();
            MemAlloc(0x70000000, 0, "Caller.cpp", 42);
        },
        ::testing::ExitedWithCode(1), "Out of memory\r\nCaller.cpp\\(42\\)");
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            void* block = MemAlloc(16, 0, __FILE__, __LINE__);
            LimitAddressSpace();
            MemRealloc(block, 0x70000000, 0, "Grower.cpp", 7);
        },
        ::testing::ExitedWithCode(1), "Out of memory\r\nGrower.cpp\\(7\\)");
}

namespace {
// Has no return because MemOutOfMemory ends the program.
uint32_t RunOutOfMemory(HExeThread* thread) {
    MemOutOfMemory(thread->param ? "Second.cpp" : "First.cpp", 1);
}
}  // namespace

TEST(MemoryDeathTest, OnlyTheFirstOfTwoFailingThreadsReports) {
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    // Forked by hand because the test counts reports in the whole output, where EXPECT_EXIT would
    // only match a pattern.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (!child) {
        AssertSetHook(nullptr);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        ThreadCreate(RunOutOfMemory, 0, u"First");
        ThreadCreate(RunOutOfMemory, 1, u"Second");
        // The main thread must stay alive until a failing thread ends the process.
        for (;;)
            pause();
    }
    // The parent's write end must be closed, or the read loop would wait forever for the end of
    // the data.
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    const size_t first = output.find("Out of memory");
    ASSERT_NE(std::string::npos, first) << output;
    EXPECT_EQ(std::string::npos, output.find("Out of memory", first + 1)) << output;
}
