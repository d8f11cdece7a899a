/*
 * Tests thread start, naming, counting, locks and shut-down, mostly with parked threads that run
 * until their event is set, so that a test can look at them while they are alive. The fixture
 * installs a report procedure that records thread names, and shortens the watch times. Parked
 * objects live on the test's stack, so a thread must be finished with them before the test
 * returns.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using Testing::CountSystemThreads;

// A thread that runs until released.
struct Parked {
    COsEvent release{true, false};
    std::u16string recordName;
};

// The name is copied into the caller's object because the record is freed once this procedure has
// returned. Read the copy only after waiting for the thread.
uint32_t ParkProc(HExeThread* thread) {
    Parked* parked = reinterpret_cast<Parked*>(thread->param);
    parked->recordName = thread->name;
    parked->release.Wait(OS_WAIT_INFINITE);
    return 7;
}

template <class Pred>
bool WaitUntil(Pred pred, uint32_t ms = 5000) {
    for (uint32_t waited = 0; waited < ms; waited += 5) {
        if (pred())
            return true;
        ExeSleep(5);
    }
    return pred();
}

std::vector<std::u16string> s_reported;
std::atomic<uint32_t> s_reports;
// Runs under the thread-list lock; names are copied, since the records may be gone once it is
// released. The counter goes up last, so a count above 0 means that a list was captured.
void CaptureReport(HExeThread* threads) {
    s_reported.clear();
    for (HExeThread* t = threads; t; t = t->next)
        s_reported.push_back(t->name);
    ++s_reports;
}

// Installs the capturing report and short watch times for one test.
class ThreadWatch : public ::testing::Test {
protected:
    void SetUp() override {
        s_reported.clear();
        s_reports = 0;
        ThreadSetReportProc(CaptureReport);
        ThreadSetWatchTimes(10, 50);
    }
    void TearDown() override {
        // The watch thread is stopped first, so it does not poll or report while the settings
        // below are put back.
        ExeThreadDestroy(OS_WAIT_INFINITE);
        ThreadWatchSetFlags(0, ~0u);
        ThreadWatchSetKeyChordProc(nullptr);
        ThreadSetReportProc(nullptr);
        ThreadSetWatchTimes(5000, 10000);
    }
};

}  // namespace

TEST(Thread, NameIsCutTo15CharactersAndShownByTheSystem) {
    Parked parked;
    const int32_t started = IoPerfGet(IOPERF_THREADS_STARTED);
    HThread thread = ThreadCreate(ParkProc, reinterpret_cast<uintptr_t>(&parked), u"ABCDEFGHIJKLMNOPQRST");
    // The creating thread sets the system name, so it is there even before the new thread has run.
    EXPECT_EQ(1u, CountSystemThreads("ABCDEFGHIJKLMNO"));
    ASSERT_TRUE(WaitUntil([&] { return IoPerfGet(IOPERF_THREADS_STARTED) > started; }));
    parked.release.Set();
    EXPECT_TRUE(ThreadWait(thread));
    EXPECT_EQ(u"ABCDEFGHIJKLMNO", parked.recordName);
    EXPECT_TRUE(Testing::SystemThreadsGone("ABCDEFGHIJKLMNO"));
}

TEST(Thread, RunningCounterFollowsTheThreads) {
    Parked parked;
    Parked other;
    const int32_t running = IoPerfGet(IOPERF_THREADS_RUNNING);
    HThread thread = ThreadCreate(ParkProc, reinterpret_cast<uintptr_t>(&parked), u"Counted");
    EXPECT_TRUE(WaitUntil([&] { return IoPerfGet(IOPERF_THREADS_RUNNING) == running + 1; }));
    // A wait that times out closes the handle; the thread runs on.
    EXPECT_FALSE(ThreadWait(ThreadCreate(ParkProc, reinterpret_cast<uintptr_t>(&other), u"Counted"), 20));
    EXPECT_TRUE(WaitUntil([&] { return IoPerfGet(IOPERF_THREADS_RUNNING) == running + 2; }));
    parked.release.Set();
    other.release.Set();
    EXPECT_TRUE(ThreadWait(thread));
    // The second thread was detached by its timed-out wait and cannot be joined. Its counter drops
    // only after its procedure has returned, which shows that it is finished with its parked
    // object.
    EXPECT_TRUE(WaitUntil([&] { return IoPerfGet(IOPERF_THREADS_RUNNING) == running; }));
}

namespace {
CCritSect s_section;
uint32_t TryEnterProc(HExeThread*) {
    if (!s_section.TryEnter())
        return 0;
    s_section.Leave();
    return 1;
}
std::atomic<uint32_t> s_tryResult;
uint32_t RecordTryEnter(HExeThread* thread) {
    s_tryResult = TryEnterProc(thread);
    return 0;
}
}  // namespace

TEST(Thread, CriticalSectionIsRecursiveForItsOwnerOnly) {
    s_section.Enter();
    s_section.Enter();
    // This is the third level; the two Leave calls below still leave one, so the other thread must
    // fail.
    EXPECT_TRUE(s_section.TryEnter());
    s_section.Leave();
    s_section.Leave();
    // Neither outcome stores 2, so a thread that did not run cannot pass.
    s_tryResult = 2;
    ThreadWait(ThreadCreate(RecordTryEnter, 0, u"Other"));
    EXPECT_EQ(0u, s_tryResult.load());
    s_section.Leave();
    ThreadWait(ThreadCreate(RecordTryEnter, 0, u"Other"));
    EXPECT_EQ(1u, s_tryResult.load());
}

TEST(ThreadDeathTest, FailureToStartAThreadIsFatal) {
    // The injected error takes the place of the system call, so no thread starts and the fatal
    // path runs.
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            OsSyscallFailNth(OS_SYSCALL_THREAD_CREATE, 1, EAGAIN);
            ThreadCreate(ParkProc, 0, u"Never");
        },
        ::testing::ExitedWithCode(1), "Assertion: _beginthreadex");
}

TEST(ThreadDeathTest, FailureToStartTheThreadWatchIsFatalWithTheSystemError) {
    // EAGAIN is 11 on Linux, printed as 0xb.
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            OsSyscallFailNth(OS_SYSCALL_THREAD_CREATE, 1, EAGAIN);
            ThreadWatchSetFlags(THREAD_WATCH_REPORT_KEYS, 0);
        },
        ::testing::ExitedWithCode(1), "Assertion: _beginthreadex 0xb");
}

TEST_F(ThreadWatch, StartsOnceAndOnlyForANonZeroSet) {
    ThreadWatchSetFlags(0, 0);
    EXPECT_EQ(0u, ThreadWatchGetFlags());
    EXPECT_EQ(0u, CountSystemThreads("ThreadWatch"));
    ThreadWatchSetFlags(THREAD_WATCH_REPORT_KEYS, 0);
    ThreadWatchSetFlags(THREAD_WATCH_REPORT_KEYS, 0);
    EXPECT_EQ(THREAD_WATCH_REPORT_KEYS, ThreadWatchGetFlags());
    EXPECT_EQ(1u, CountSystemThreads("ThreadWatch"));
    // Clearing the flag does not end the watch thread; ExeThreadDestroy does.
    ThreadWatchSetFlags(0, THREAD_WATCH_REPORT_KEYS);
    EXPECT_EQ(0u, ThreadWatchGetFlags());
    ExeThreadDestroy(OS_WAIT_INFINITE);
    EXPECT_TRUE(Testing::SystemThreadsGone("ThreadWatch"));
}

TEST_F(ThreadWatch, KeyChordWritesAThreadReport) {
    // Static, since a lambda passed as a plain function pointer cannot capture a local.
    static std::atomic<bool> held{false};
    ThreadWatchSetKeyChordProc([] { return held.load(); });
    Parked parked;
    HThread thread = ThreadCreate(ParkProc, reinterpret_cast<uintptr_t>(&parked), u"Watched");
    ThreadWatchSetFlags(THREAD_WATCH_REPORT_KEYS, 0);
    ExeSleep(50);
    EXPECT_EQ(0u, s_reports.load());  // the chord is not held
    held = true;
    ASSERT_TRUE(WaitUntil([] { return s_reports.load() > 0; }));
    // The watch holds the list lock from the chord check to the report, so a pass that still saw
    // the chord also lists the parked thread. The destroy call then joins the watch before the
    // names are read.
    held = false;
    ThreadWatchSetFlags(0, THREAD_WATCH_REPORT_KEYS);
    parked.release.Set();
    ThreadWait(thread);
    ExeThreadDestroy(OS_WAIT_INFINITE);
    EXPECT_NE(s_reported.end(), std::find(s_reported.begin(), s_reported.end(), u"Watched"));
}

TEST_F(ThreadWatch, ShutdownReportsThreadsThatDoNotEnd) {
    Parked parked;
    HThread thread = ThreadCreate(ParkProc, reinterpret_cast<uintptr_t>(&parked), u"Stuck");
    Testing::LogCapture log;
    // Waits about 50 ms in steps of 10, then reports the thread and leaves it running, so it can
    // still be released below.
    ExeThreadDestroy(OS_WAIT_INFINITE);
    EXPECT_TRUE(log.Contains("Deadlock on shutdown"));
    ASSERT_EQ(1u, s_reports.load());
    EXPECT_EQ(std::vector<std::u16string>{u"Stuck"}, s_reported);
    parked.release.Set();
    ThreadWait(thread);
}

TEST_F(ThreadWatch, ShutdownWithNoThreadLeftReportsNothing) {
    Parked parked;
    // Set before the start, so the thread ends at once; the wait then ensures that its record has
    // left the list.
    parked.release.Set();
    ThreadWait(ThreadCreate(ParkProc, reinterpret_cast<uintptr_t>(&parked), u"Done"));
    Testing::LogCapture log;
    ExeThreadDestroy(OS_WAIT_INFINITE);
    EXPECT_FALSE(log.Contains("Deadlock on shutdown"));
    EXPECT_EQ(0u, s_reports.load());
}
