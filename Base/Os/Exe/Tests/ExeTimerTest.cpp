/*
 * Exercises the ExeTimer scheduler: repeated runs, order across the tick wrap, rescheduling, and
 * the assertions around deletion and destruction. Procedures run on a timer thread, so the tests
 * learn of calls through events. With a FakeClock, a test advances the time and then calls
 * RunRound, whose own timer runs after those already due. Timers are deleted before TearDown,
 * because destroying the timer system asserts while one is still scheduled.
 */
#include "Base/Os/Clock.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Thread.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace ExeTimerTestLocal {

namespace {

constexpr uint32_t WAIT_MS = 5000;

class ExeTimerTest : public ::testing::Test {
protected:
    void TearDown() override { ExeTimerDestroy(OS_WAIT_INFINITE); }
};

// Runs one timer of delay 0 and waits for it: every timer due before it has run by then.
void RunRound() {
    // Static because the procedure is a lambda without captures and can only reach objects of
    // static storage.
    static COsEvent s_ran(false, false);
    ExeTimer* probe;
    ExeTimerCreate(
        &probe,
        [](uintptr_t) -> int32_t {
            s_ran.Set();
            return EXE_TIMER_OFF;
        },
        0, 0, EXE_TIMER_NO_CONTEXT);
    ASSERT_TRUE(s_ran.Wait(WAIT_MS));
    ExeTimerDelete(probe, 0);
}

struct Recorder {
    std::mutex lock;
    std::vector<uintptr_t> calls;
    std::atomic<int32_t> result{EXE_TIMER_OFF};
    COsEvent called{false, false};

    static int32_t Proc(uintptr_t param);
};
// Proc finds its recorder here, so a test whose timer can fire must set this before creating the
// timer.
Recorder* s_recorder;

int32_t Recorder::Proc(uintptr_t param) {
    {
        std::lock_guard<std::mutex> guard(s_recorder->lock);
        s_recorder->calls.push_back(param);
    }
    // Signalled after the call is recorded, so whoever waits on the event finds the entry in
    // calls.
    s_recorder->called.Set();
    return s_recorder->result.load();
}

TEST_F(ExeTimerTest, ZeroResultRunsAgainAtOnceUntilOff) {
    static std::atomic<int> s_calls{0};
    static PropContext* s_seen[2];
    static COsEvent s_done(false, false);
    s_calls = 0;
    PropContext* context = reinterpret_cast<PropContext*>(uintptr_t(0x1000));
    ExeTimer* timer;
    ExeTimerCreate(
        &timer,
        [](uintptr_t) -> int32_t {
            const int call = ++s_calls;
            // The first call fills slot 0 and calls 2 to 4 overwrite slot 1, so the test sees the
            // context of the first run and of the last repeat.
            s_seen[call == 1 ? 0 : 1] = PropContextGet();
            if (call < 4)
                return 0;
            s_done.Set();
            return EXE_TIMER_OFF;
        },
        0, 0, context);
    ASSERT_TRUE(s_done.Wait(WAIT_MS));
    EXPECT_EQ(4, s_calls.load());
    EXPECT_EQ(context, s_seen[0]);
    EXPECT_EQ(context, s_seen[1]);
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
}

TEST_F(ExeTimerTest, DueTimesAcrossTheTickWrapRunInOrder) {
    Testing::FakeClock clock;
    Recorder recorder;
    s_recorder = &recorder;
    const uint32_t now = OsGetTickMs();
    ASSERT_EQ(0xFFFFu, now >> 16);  // just below the unsigned wrap
    ExeTimer* late;
    ExeTimer* early;
    // The later timer is due at tick 0x10, past the wrap, and the earlier one at 0xFFFFFFF0. A
    // plain unsigned comparison would run 0x10 first, and creating the later one first rules out
    // creation order as the reason for a pass.
    ExeTimerCreate(&late, Recorder::Proc, int32_t(0x10 - now), 2, EXE_TIMER_NO_CONTEXT);
    ExeTimerCreate(&early, Recorder::Proc, int32_t(0xFFFFFFF0 - now), 1, EXE_TIMER_NO_CONTEXT);
    // Lands on tick 0x11, one past the later due time, so both timers are due in the same round.
    clock.Advance(0x10 - now + 1);
    RunRound();
    EXPECT_EQ((std::vector<uintptr_t>{1, 2}), recorder.calls);
    ExeTimerDelete(late, 0);
    ExeTimerDelete(early, 0);
}

TEST_F(ExeTimerTest, KeepEarlierFlagOnlyMovesATimerEarlier) {
    Testing::FakeClock clock;
    Recorder recorder;
    s_recorder = &recorder;
    ExeTimer* kept;
    ExeTimer* moved;
    ExeTimerCreate(&kept, Recorder::Proc, EXE_TIMER_OFF, 1, EXE_TIMER_NO_CONTEXT);
    ExeTimerCreate(&moved, Recorder::Proc, EXE_TIMER_OFF, 2, EXE_TIMER_NO_CONTEXT);
    ExeTimerSet(kept, 100, 0);
    // The timer is already due at 100, so with the flag the request for 500 changes nothing. The
    // other timer gets the same request without the flag and does move to 500.
    ExeTimerSet(kept, 500, EXE_TIMER_SET_KEEP_EARLIER);
    ExeTimerSet(kept, EXE_TIMER_OFF, EXE_TIMER_SET_KEEP_EARLIER);  // stays scheduled
    ExeTimerSet(moved, 100, 0);
    ExeTimerSet(moved, 500, 0);

    clock.Advance(101);
    RunRound();
    EXPECT_EQ((std::vector<uintptr_t>{1}), recorder.calls);
    // The clock is now at 501 from the start, just past the moved timer's due time.
    clock.Advance(400);
    RunRound();
    EXPECT_EQ((std::vector<uintptr_t>{1, 2}), recorder.calls);

    ExeTimerSet(moved, 50, 0);
    ExeTimerSet(moved, EXE_TIMER_OFF, 0);  // unscheduled again
    clock.Advance(51);
    RunRound();
    EXPECT_EQ(2u, recorder.calls.size());
    ExeTimerDelete(kept, 0);
    ExeTimerDelete(moved, 0);
}

TEST_F(ExeTimerTest, NegativeResultWaitsTwoMinutesAndLogsOnce) {
    Testing::FakeClock clock;
    Testing::LogCapture log;
    Recorder recorder;
    s_recorder = &recorder;
    // Set before the timer exists, since a delay of 0 lets the procedure run at once.
    recorder.result = -2;
    ExeTimer* timer;
    ExeTimerCreate(&timer, Recorder::Proc, 0, 7, EXE_TIMER_NO_CONTEXT);
    ASSERT_TRUE(recorder.called.Wait(WAIT_MS));
    RunRound();  // the call has returned and the timer is rescheduled

    clock.Advance(EXE_TIMER_NEGATIVE_DELAY_MS - 1);
    RunRound();
    EXPECT_EQ(1u, recorder.calls.size());
    // One millisecond short before, one past now: the second call comes only after the full
    // negative delay.
    clock.Advance(2);
    RunRound();
    EXPECT_EQ(2u, recorder.calls.size());

    int lines = 0;
    for (const Testing::LogLine& line : log.Lines())
        lines += line.text.find("ExeTimer: negative sleep from ") != std::string::npos;
    EXPECT_EQ(1, lines);
    recorder.result = EXE_TIMER_OFF;
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
}

// Holds the timer thread inside a procedure until released.
struct Blocker {
    COsEvent entered{false, false};
    COsEvent release{false, false};
    std::atomic<bool> left{false};
    ExeTimer* timer = nullptr;

    static int32_t Proc(uintptr_t param) {
        Blocker* self = reinterpret_cast<Blocker*>(param);
        self->entered.Set();
        self->release.Wait(WAIT_MS);
        // Leaves a gap between the release and the flag, so a delete that did not wait would
        // return while left is still false.
        ExeSleep(20);
        self->left = true;
        return EXE_TIMER_OFF;
    }
    // Returns once Proc is running, so whatever the test does next happens while the timer thread
    // is held.
    void Start() {
        ExeTimerCreate(&timer, Proc, 0, reinterpret_cast<uintptr_t>(this), EXE_TIMER_NO_CONTEXT);
        ASSERT_TRUE(entered.Wait(WAIT_MS));
    }
};

TEST_F(ExeTimerTest, DeletingTwiceAsserts) {
    Blocker blocker;
    blocker.Start();
    ExeTimer* timer;
    ExeTimerCreate(&timer, Recorder::Proc, EXE_TIMER_OFF, 0, EXE_TIMER_NO_CONTEXT);
    ExeTimerDelete(timer, 0);
    // The thread frees deleted timers only after the running call returns.
    EXPECT_ASSERT(ExeTimerDelete(timer, 0), "!timer->deleteLink.IsLinked()");
    // Released before the waiting delete, which would otherwise sit until Proc's own wait times
    // out.
    blocker.release.Set();
    ExeTimerDelete(blocker.timer, EXE_TIMER_DELETE_WAIT);
}

TEST_F(ExeTimerTest, WaitingDeleteReturnsAfterTheRunningCall) {
    Blocker blocker;
    blocker.Start();
    blocker.release.Set();
    ExeTimerDelete(blocker.timer, EXE_TIMER_DELETE_WAIT);
    EXPECT_TRUE(blocker.left.load());
}

TEST_F(ExeTimerTest, WaitingDeleteOnTheTimerThreadAssertsInsteadOfHanging) {
    static ExeTimer* s_timer;
    static std::string s_caught;
    static COsEvent s_done(false, false);
    // The record is stored before the timer can first run, so the procedure finds itself.
    ExeTimerCreate(
        &s_timer,
        [](uintptr_t) -> int32_t {
            // The assertion is raised on the timer thread, so it is caught here and its text
            // handed to the test through a static.
            try {
                ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
            } catch (const AssertionCaught& caught) {
                s_caught = caught.expression;
            }
            s_done.Set();
            return EXE_TIMER_OFF;
        },
        0, 0, EXE_TIMER_NO_CONTEXT);
    ASSERT_TRUE(s_done.Wait(WAIT_MS));
    EXPECT_EQ("!s_onTimerThread", s_caught);
    // The failed attempt left the timer undeleted, so this delete does not trip the check against
    // deleting twice.
    ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
}

TEST_F(ExeTimerTest, DestroyWithAScheduledTimerAsserts) {
    ExeTimer* timer;
    ExeTimerCreate(&timer, Recorder::Proc, 60000, 0, EXE_TIMER_NO_CONTEXT);
    EXPECT_ASSERT(ExeTimerDestroy(OS_WAIT_INFINITE), "!s_timerProcs.Root()");
    ExeTimerDelete(timer, 0);
}

}  // namespace

}  // namespace ExeTimerTestLocal
