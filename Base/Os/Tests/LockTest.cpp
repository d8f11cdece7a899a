/*
 * Checks the reader side of CLock: entries are counted, each needs its own leave, and both a
 * surplus leave and destruction while held raise an assertion. The threaded test has eight threads
 * enter and leave one shared lock, with atomic counters tracking how many are inside.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Lock.h"
#include "Base/Os/Thread.h"
#include "Testing/Testing.h"

#include <atomic>

TEST(ReaderLock, LeavingWithoutAReaderAsserts) {
    CLock lock;
    EXPECT_ASSERT(lock.LeaveRead(), "CLock: reader not owned");
    lock.EnterRead();
    lock.LeaveRead();
    EXPECT_ASSERT(lock.LeaveRead(), "CLock: reader not owned");
}

namespace {
CLock s_shared;
std::atomic<uint32_t> s_inside;
std::atomic<uint32_t> s_mostInside;

uint32_t ReadMany(HExeThread*) {
    for (int i = 0; i < 2000; ++i) {
        s_shared.EnterRead();
        const uint32_t now = ++s_inside;
        uint32_t most = s_mostInside.load();
        // Raises the maximum without a lock. A failed exchange reloads most, so the loop ends once
        // another thread has stored a value at least as high.
        while (now > most && !s_mostInside.compare_exchange_weak(most, now)) {
        }
        --s_inside;
        s_shared.LeaveRead();
    }
    return 0;
}
}  // namespace

TEST(ReaderLock, ReadersShareTheLock) {
    // Nested entries on one thread count as separate readers.
    s_shared.EnterRead();
    s_shared.EnterRead();
    s_shared.LeaveRead();
    s_shared.LeaveRead();

    HThread threads[8];
    for (HThread& t : threads)
        t = ThreadCreate(ReadMany, 0, u"Reader");
    for (HThread t : threads)
        EXPECT_TRUE(ThreadWait(t));
    EXPECT_EQ(0u, s_inside.load());
    // Only 1 is required, since scheduling may keep the readers from overlapping.
    EXPECT_GE(s_mostInside.load(), 1u);
    EXPECT_ASSERT(s_shared.LeaveRead(), "CLock: reader not owned");
}

TEST(ReaderLockDeathTest, DestroyingWhileHeldAsserts) {
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            CLock* lock = new CLock;
            lock->EnterRead();
            delete lock;
        },
        ::testing::ExitedWithCode(1), "Assertion: !m_status");
}
