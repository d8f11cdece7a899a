#include "Base/Os/Clock.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"
#include "Engine/Event/EvtInt.h"
#include "Testing/EvtTestLoop.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- What the handlers see ----

struct Seen {
    uint32_t id;
    uint32_t mode;
    std::vector<uint8_t> payload;
};
std::vector<Seen> s_seen;
std::vector<uint8_t> s_creatorData;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset = 0) {
    uint32_t value = 0;
    if (bytes.size() >= offset + 4)
        memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void Record(const EvtHeader* header, const void* payload) {
    const auto* p = static_cast<const uint8_t*>(payload);
    s_seen.push_back({header->id, header->mode, std::vector<uint8_t>(p, p + header->bytes)});
}

// Every id that a context makes or passes on by itself.
constexpr uint32_t s_watched[] = {EVENT_TICK,      EVENT_RENDER,           EVENT_QUIT,
                                  EVENT_POSTED,    EVENT_FRAME_CHECK_DIFF, EVENT_PLAYBACK_STARTED,
                                  EVENT_FOCUS_LOST};

void OnCreate(const EvtHeader* header, const void* payload) {
    Record(header, payload);
    for (uint32_t id : s_watched)
        EvtRegister(id, Record, 0);
}

std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    for (const Seen& seen : s_seen)
        ids.push_back(seen.id);
    return ids;
}

uint32_t Count(uint32_t id) {
    uint32_t count = 0;
    for (const Seen& seen : s_seen)
        count += seen.id == id;
    return count;
}

class EvtContextTest : public ::testing::Test {
protected:
    void SetUp() override { s_seen.clear(); }
    uint32_t Run() { return m_loop.Run(); }

    EvtTesting::CEvtTestLoop m_loop;
    Testing::FakeClock& m_clock = m_loop.clock;
};

using EvtTesting::s_hostLog;

TEST_F(EvtContextTest, StartCarriesTheCreatorsDataAndRunsTheCreateHandlerInItsContext) {
    static CEvtContext* s_context;
    static CEvtContext* s_current;
    const char data[] = "hello";
    s_context = EvtContextCreateInteractive(
        [](const EvtHeader* header, const void* payload) {
            s_current = EvtContextGet();
            OnCreate(header, payload);
        },
        sizeof(data), data, nullptr);
    EXPECT_EQ(1, s_hostLog.idleAdds);
    EXPECT_EQ(1u, EvtContextCount());
    EXPECT_TRUE(s_seen.empty());

    EXPECT_EQ(0u, Run());
    ASSERT_EQ(1u, s_seen.size());
    EXPECT_EQ(s_context, s_current);
    EXPECT_EQ(EVENT_START, s_seen[0].id);
    EXPECT_EQ(EVT_MODE_SOURCE, s_seen[0].mode);
    ASSERT_EQ(sizeof(EvtStart) + sizeof(data), s_seen[0].payload.size());
    EvtStart start;
    memcpy(&start, s_seen[0].payload.data(), sizeof(start));
    EXPECT_EQ(Testing::FakeClock::DEFAULT_FILETIME, start.fileTime);
    EXPECT_EQ(sizeof(data), start.bytes);
    EXPECT_EQ(0, memcmp(s_seen[0].payload.data() + sizeof(start), data, sizeof(data)));

    // Started: each pump now ticks, delivers what was queued and renders.
    m_clock.Advance(20);
    Run();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_RENDER}), Ids());
    EXPECT_EQ(20u, Word(s_seen[1].payload));
    EXPECT_EQ(20u, Word(s_seen[2].payload));
}

TEST_F(EvtContextTest, QuitReachesEveryContextBeforeItEndsAndTheLastEndSignalsTheProcess) {
    EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    EvtQuit();
    EXPECT_EQ(0, s_hostLog.quits);
    Run();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_QUIT}), Ids());
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(1, s_hostLog.idleRemoves);
    EXPECT_EQ(1, s_hostLog.quits);
}

// A test's assertion thrown out of a handler (a test build's assertions throw) leaves the context
// in the scheduler's queue: it runs on, and the end still reaches it and ends it in order, so that
// one failed check fails one test and not the whole test program.
TEST_F(EvtContextTest, AnAssertionThrownOutOfAHandlerLeavesTheContextToEndInOrder) {
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    static bool s_throw;
    s_throw = true;
    PropContextSet(context->m_property);
    EvtRegister(
        EVENT_POSTED,
        [](const EvtHeader*, const void*) {
            if (s_throw)
                AssertFailed("frameId", __FILE__, __LINE__);
        },
        -1);
    PropContextSet(nullptr);
    ASSERT_EQ(1u, EvtPost(context, nullptr, 12, nullptr, 0));
    EXPECT_ASSERT(Run(), "frameId");
    s_throw = false;
    // It is pumped again, and what it is sent arrives.
    ASSERT_EQ(1u, EvtPost(context, nullptr, 13, nullptr, 0));
    m_clock.Advance(20);
    Run();
    EXPECT_EQ(2u, Count(EVENT_POSTED));
    EvtQuit();
    Run();
    EXPECT_EQ(1u, Count(EVENT_QUIT));
    EXPECT_EQ(0u, EvtContextCount());
}

TEST_F(EvtContextTest, QuitWithoutContextsSignalsTheProcessAtOnce) {
    EvtQuit();
    EXPECT_EQ(1, s_hostLog.quits);
    EXPECT_TRUE(EvtQuitRequested());
}

TEST_F(EvtContextTest, ContextCreatedAfterTheEndRequestEndsAtOnce) {
    EvtQuit();
    Testing::LogCapture log;
    EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(2, s_hostLog.quits);
    EXPECT_TRUE(s_seen.empty());
    EXPECT_TRUE(log.Contains("A context created while the program ends is ended at once"));
}

// A start that Ctrl+C can overtake: wherever the end request lands (before the context is made,
// between its making and its scheduling, after it is scheduled) the context ends, the process is
// told to end, and nothing is logged as an error. Only a context that started sees the quit.
TEST_F(EvtContextTest, AnEndThatOvertakesAStartEndsItWithoutAnErrorWhereverItLands) {
    enum Moment { BEFORE_MAKING, BEFORE_SCHEDULING, AFTER_SCHEDULING };
    for (const Moment moment : {BEFORE_MAKING, BEFORE_SCHEDULING, AFTER_SCHEDULING}) {
        SCOPED_TRACE(moment);
        EvtResetForTests();
        s_hostLog = {};
        s_seen.clear();
        Testing::LogCapture log;
        if (moment == BEFORE_MAKING)
            EvtQuit();
        EvtContextCreateRec rec = {};
        rec.flags = EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_END_MAY_COME_FIRST;
        rec.createHandler = OnCreate;
        CEvtContext* context = EvtContextCreate(rec);
        if (moment == BEFORE_SCHEDULING)
            EvtQuit();
        const bool scheduled = EvtContextSchedule(context);
        EXPECT_EQ(moment == AFTER_SCHEDULING, scheduled);
        if (moment == AFTER_SCHEDULING) {
            Run();  // it starts
            EvtQuit();
        }
        Run();
        EXPECT_EQ(0u, EvtContextCount());
        EXPECT_LE(1, s_hostLog.quits) << "the process is told to end";
        EXPECT_EQ(0u, log.Count(LOG_ERROR));
        if (moment == AFTER_SCHEDULING)
            EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_QUIT}), Ids());
        else
            EXPECT_TRUE(s_seen.empty()) << "a context ended before it ran runs nothing";
    }
    // The program's own creators carry the flag through and answer null for a context they ended.
    EvtResetForTests();
    Testing::LogCapture log;
    EvtQuit();
    EXPECT_EQ(nullptr,
              EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr, EVT_CONTEXT_END_MAY_COME_FIRST));
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(0u, log.Count(LOG_ERROR));
}

// The end request is carried out when the last context ends: a context made after that (a second
// run in one process) lives until it is asked to end.
TEST_F(EvtContextTest, AContextAfterTheLastOneEndedRunsAfresh) {
    EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    EvtQuit();
    Run();
    ASSERT_EQ(0u, EvtContextCount());
    s_seen.clear();
    EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    EXPECT_EQ(1u, EvtContextCount());
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START}), Ids());
    EvtQuit();
    Run();
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(2, s_hostLog.quits);
}

TEST_F(EvtContextTest, ElapsedTimeIsClampedTo0Through600000) {
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    const uint32_t last = context->m_lastPump;
    const struct {
        uint32_t advance;
        uint32_t elapsed;
    } cases[] = {{16, 16}, {700000, 600000}, {599999, 599999}, {600000, 600000}, {0xFFFFFF00, 0}, {0, 0}};
    uint32_t now = last;
    for (const auto& c : cases) {
        now += c.advance;
        s_seen.clear();
        EvtContextPump(context, now);
        ASSERT_FALSE(s_seen.empty());
        EXPECT_EQ(EVENT_TICK, s_seen[0].id);
        EXPECT_EQ(c.elapsed, Word(s_seen[0].payload)) << "after " << c.advance;
    }
    PropContextSet(nullptr);
}

TEST_F(EvtContextTest, UnpacedInteractiveContextPumpsOnEverySchedulerCall) {
    EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0u, Run());
    EXPECT_EQ(3u, Count(EVENT_TICK));
    EXPECT_TRUE(s_hostLog.sleeps.empty());
}

TEST_F(EvtContextTest, FramesArePacedWithTheLastMomentsSpun) {
    EvtSetFrameRate(60);
    EXPECT_EQ(16666u, EvtGetFramePeriodUs());
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    // The frame clock starts when the context is made: its first frame comes a period later. The
    // bound worker sleeps towards the frame's last 250 us in one go, at most 16 ms at a time.
    Run();
    EXPECT_EQ((std::vector<uint32_t>{16000}), s_hostLog.sleeps);
    EXPECT_TRUE(s_seen.empty());
    m_clock.Advance(17);
    s_hostLog.sleeps.clear();
    Run();  // the start; then the next frame's due time is 16 ms away, its last moments 16.416
    EXPECT_EQ(1u, s_seen.size());
    EXPECT_EQ(context->m_lastPump + 16, context->m_schedule.m_due);
    EXPECT_EQ((std::vector<uint32_t>{16000}), s_hostLog.sleeps);

    // Back early: it sleeps again for the rest only.
    m_clock.Advance(5);
    EXPECT_EQ(0u, Run());
    EXPECT_EQ((std::vector<uint32_t>{16000, 11416}), s_hostLog.sleeps);
    EXPECT_EQ(0u, Count(EVENT_TICK));

    // Due, but 666 us of the frame remain: more than 250, so it sleeps the 416 above them.
    m_clock.Advance(11);
    EXPECT_EQ(0u, Run());
    EXPECT_EQ((std::vector<uint32_t>{16000, 11416, 416}), s_hostLog.sleeps);
    EXPECT_EQ(0u, Count(EVENT_TICK));

    // 216 us remain: spun on the counter (here each read moves it by 1 us), then the frame runs.
    m_clock.AdvanceCounter(450 * Testing::FakeClock::FREQUENCY / 1000000);
    m_clock.SetCounterStep(Testing::FakeClock::FREQUENCY / 1000000);
    const uint64_t before = m_clock.Counter();
    EXPECT_EQ(0u, Run());
    m_clock.SetCounterStep(0);
    EXPECT_EQ(1u, Count(EVENT_TICK));
    const uint64_t spunUs = (m_clock.Counter() - before) / (Testing::FakeClock::FREQUENCY / 1000000);
    EXPECT_GE(spunUs, 216u);
    EXPECT_LT(spunUs, 260u);
    EXPECT_EQ(4u, s_hostLog.sleeps.size());

    // A due time set past the frame's end holds the frame back: the sleep runs to it, capped at
    // the scheduler's longest sleep.
    EvtScheduleAt(context, context->m_lastPump + 40);
    s_hostLog.sleeps.clear();
    EXPECT_EQ(0u, Run());
    EXPECT_EQ((std::vector<uint32_t>{16000}), s_hostLog.sleeps);
    EvtSetFrameRate(0);
}

TEST_F(EvtContextTest, ContextIsBoundToTheFirstThreadThatRunsIt) {
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    EXPECT_EQ(EvtThreadNumber(), context->m_thread);
    // Another thread finds it bound elsewhere: it sleeps, and asks to be called again at once
    // when it wakes. The bound context's frames give it nothing to do and leave it asleep; a
    // change of the schedule wakes it.
    static uint32_t s_answer;
    static uint32_t s_ticks;
    s_answer = ~0u;
    HThread thread = ThreadCreate(
        [](HExeThread*) -> uint32_t {
            s_ticks = Count(EVENT_TICK);
            s_answer = EvtScheduler(OsGetTickMs(), 2);
            s_ticks = Count(EVENT_TICK) - s_ticks;
            return 0;
        },
        0, u"OtherWorker");
    while (!EvtWaitingWorkers())
        std::this_thread::yield();
    const uint32_t ticks = Count(EVENT_TICK);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(0u, Run());
    EXPECT_EQ(ticks + 3, Count(EVENT_TICK));
    EXPECT_EQ(1u, EvtWaitingWorkers());
    EvtScheduleAt(context, OsGetTickMs());
    ThreadWait(thread);
    EXPECT_EQ(0u, s_answer);
    EXPECT_EQ(0u, EvtWaitingWorkers());
}

// Where the host can wake a worker on its I/O queue, a worker that finds only the context bound to
// another leaves the scheduler at once with no time to come back: the bound context's frames never
// wake it, and each change of the schedule wakes it once through the host.
namespace Parked {
std::atomic<uint32_t> s_wakes{0};
std::atomic<uint32_t> s_answer{0};
}  // namespace Parked

TEST_F(EvtContextTest, AWorkerWithNothingToRunParksOnTheQueueAndEachChangeOfTheScheduleWakesIt) {
    EvtHost host = EvtTesting::s_testHost;
    host.wakeWorker = [] { ++Parked::s_wakes; };
    EvtSetHost(&host);
    Parked::s_wakes = 0;
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    const auto park = [] {
        ThreadWait(ThreadCreate(
            [](HExeThread*) -> uint32_t {
                Parked::s_answer = EvtScheduler(OsGetTickMs(), 2);
                return 0;
            },
            0, u"OtherWorker"));
    };
    park();
    EXPECT_EQ(EXE_IDLE_NO_WISH, Parked::s_answer.load()) << "no time to look again";
    EXPECT_EQ(0u, EvtWaitingWorkers());
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(0u, Run());
    EXPECT_EQ(0u, Parked::s_wakes.load()) << "the bound context's frames are no news";
    EvtScheduleAt(context, OsGetTickMs());
    EXPECT_EQ(1u, Parked::s_wakes.load());
    EvtScheduleAt(context, OsGetTickMs());
    EXPECT_EQ(1u, Parked::s_wakes.load()) << "a worker that came back is woken no more";
    // Two parked workers are both woken by the context's end.
    park();
    park();
    EvtQuit();
    while (EvtContextCount())
        Run();
    EXPECT_EQ(3u, Parked::s_wakes.load());
    EvtSetHost(&EvtTesting::s_testHost);
}

// While the bound worker draws a frame its context is out of the queue: a worker that looks then
// finds the queue empty, and sleeps through the frame (and the frames after it) like any waiter
// instead of coming back to look every few milliseconds.
namespace EmptyQueue {
std::atomic<bool> s_armed{false};
std::atomic<uint32_t> s_answer{0};
std::atomic<bool> s_returned{false};
HThread s_thread;

void OnRender(const EvtHeader*, const void*) {
    if (!s_armed.exchange(false))
        return;
    s_thread = ThreadCreate(
        [](HExeThread*) -> uint32_t {
            s_answer = EvtScheduler(OsGetTickMs(), 2);
            s_returned = true;
            return 0;
        },
        0, u"OtherWorker");
    // Either it sleeps or it came back with a time to look again; the frame waits for one.
    while (!EvtWaitingWorkers() && !s_returned)
        std::this_thread::yield();
}

void OnCreate(const EvtHeader* header, const void* payload) {
    ::OnCreate(header, payload);
    EvtRegister(EVENT_RENDER, OnRender, 0);
}
}  // namespace EmptyQueue

TEST_F(EvtContextTest, AWorkerThatFindsTheQueueEmptyDuringAFrameSleepsUntilTheScheduleChanges) {
    CEvtContext* context = EvtContextCreateInteractive(EmptyQueue::OnCreate, 0, nullptr, nullptr);
    Run();
    EmptyQueue::s_returned = false;
    EmptyQueue::s_armed = true;
    EXPECT_EQ(0u, Run());
    EXPECT_FALSE(EmptyQueue::s_returned.load());
    EXPECT_EQ(1u, EvtWaitingWorkers());
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(0u, Run());
    EXPECT_EQ(1u, EvtWaitingWorkers());
    EvtScheduleAt(context, OsGetTickMs());
    ThreadWait(EmptyQueue::s_thread);
    EXPECT_TRUE(EmptyQueue::s_returned.load());
    EXPECT_EQ(0u, EmptyQueue::s_answer.load());
    EXPECT_EQ(0u, EvtWaitingWorkers());
}

TEST_F(EvtContextTest, PostsArriveAsEvent36AndAreRefusedOnceQuitIsQueued) {
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, nullptr);
    Run();
    int target = 0;
    const char data[] = "payload";
    EXPECT_EQ(1u, EvtPost(context, &target, 12, data, sizeof(data)));
    Run();
    ASSERT_EQ(1u, Count(EVENT_POSTED));
    for (const Seen& seen : s_seen) {
        if (seen.id != EVENT_POSTED)
            continue;
        EXPECT_EQ(EVT_MODE_SOURCE, seen.mode);
        ASSERT_EQ(sizeof(EvtPosted) + sizeof(data), seen.payload.size());
        EvtPosted hdr;
        memcpy(&hdr, seen.payload.data(), sizeof(hdr));
        EXPECT_EQ(12u, hdr.postedId);
        EXPECT_EQ(&target, hdr.target);
        EXPECT_EQ(sizeof(data), hdr.bytes);
        EXPECT_EQ(0, memcmp(seen.payload.data() + sizeof(hdr), data, sizeof(data)));
    }

    Testing::LogCapture log;
    std::vector<uint8_t> large(EVT_POST_MAX_BYTES + 1);
    EXPECT_EQ(0u, EvtPost(context, nullptr, 13, large.data(), uint32_t(large.size())));
    EXPECT_TRUE(log.Contains("Posted event 13 refused"));
    large.pop_back();
    EXPECT_EQ(1u, EvtPost(context, nullptr, 14, large.data(), uint32_t(large.size())));

    PropContextSet(context->m_property);
    EvtPostQuit();
    PropContextSet(nullptr);
    EXPECT_EQ(0u, EvtPost(context, nullptr, 15, data, sizeof(data)));
    Run();
    EXPECT_EQ(2u, Count(EVENT_POSTED));
    EXPECT_EQ(1u, Count(EVENT_QUIT));
    EXPECT_EQ(0u, EvtContextCount());
}

TEST_F(EvtContextTest, RegistrationNeedsAContextAndAValidId) {
    EXPECT_ASSERT(EvtRegister(EVENT_TICK, Record, 0), "context");
    static std::string s_failures;
    s_failures.clear();
    EvtContextCreateInteractive(
        [](const EvtHeader*, const void*) {
            try {
                EvtRegister(EVENT_TIMER, Record, 0);
            } catch (const AssertionCaught& caught) {
                s_failures += caught.expression + ";";
            }
            try {
                EvtRegister(EVENTS, Record, 0);
            } catch (const AssertionCaught& caught) {
                s_failures += caught.expression + ";";
            }
            try {
                EvtUnregister(EVENT_TICK, nullptr);
            } catch (const AssertionCaught& caught) {
                s_failures += caught.expression + ";";
            }
        },
        0, nullptr, nullptr);
    Run();
    EXPECT_EQ("id != EVENT_TIMER;id < EVENTS;handler;", s_failures);
}

// ---- Event timers on a context ----

std::vector<std::pair<uint32_t, float>> s_timers;

void OnTimer(const EvtHeader*, const void* payload) {
    EvtTimerPayload timer;
    memcpy(&timer, payload, sizeof(timer));
    s_timers.push_back({timer.param, timer.seconds});
}

TEST_F(EvtContextTest, TimersRunAtRenderEventsOnTheSimulatedClock) {
    s_timers.clear();
    EvtContextCreateInteractive(
        [](const EvtHeader* header, const void* payload) {
            OnCreate(header, payload);
            EvtTimerAdd(0.0f, OnTimer, 7);
            EvtTimerAdd(0.5f, OnTimer, 8);
            EvtTimerAdd(0.5f, OnTimer, 9);
            EvtTimerRemove(OnTimer, 9);
        },
        0, nullptr, nullptr);
    Run();
    EXPECT_TRUE(s_timers.empty());  // a zero delay waits for the next render
    m_clock.Advance(10);
    Run();
    ASSERT_EQ(1u, s_timers.size());
    EXPECT_EQ(7u, s_timers[0].first);
    EXPECT_FLOAT_EQ(0.01f, s_timers[0].second);
    m_clock.Advance(489);
    Run();
    EXPECT_EQ(1u, s_timers.size());
    m_clock.Advance(1);
    Run();
    ASSERT_EQ(2u, s_timers.size());
    EXPECT_EQ(8u, s_timers[1].first);
    EXPECT_FLOAT_EQ(0.5f, s_timers[1].second);
    m_clock.Advance(1000);
    Run();
    EXPECT_EQ(2u, s_timers.size());
}

TEST_F(EvtContextTest, TimerOfAContextThatIsNotInteractiveMakesItDueAtTheTimersTime) {
    s_timers.clear();
    EvtContextCreateRec rec = {};
    rec.createHandler = [](const EvtHeader*, const void*) { EvtTimerAdd(0.25f, OnTimer, 3); };
    CEvtContext* context = EvtContextCreate(rec);
    EvtContextSchedule(context);
    Run();  // starts it; the timer is due 250 ms later
    EXPECT_EQ(context->m_lastPump + 250, context->m_schedule.m_due);
    EXPECT_EQ(16u, Run());  // not due: the workers come back within 16 ms
    m_clock.Advance(250);
    Run();
    ASSERT_EQ(1u, s_timers.size());
    EXPECT_EQ(3u, s_timers[0].first);
    // Nothing waits any more: the next pump is a tick wait (600 s) away.
    EXPECT_EQ(context->m_lastPump + 600000, context->m_schedule.m_due);
}

// ---- The scheduler's order and its sequence ticket ----

int s_pumps;

void PostToSelf(const EvtHeader*, const void*) {
    EvtPost(EvtContextGet(), nullptr, 1, nullptr, 0);
}

TEST_F(EvtContextTest, ContextQueuedAgainDuringASchedulerCallIsNotPumpedTwiceInIt) {
    s_pumps = 0;
    EvtContextCreateRec rec = {};
    rec.createHandler = [](const EvtHeader*, const void*) {
        EvtRegister(
            EVENT_TICK, [](const EvtHeader*, const void*) { ++s_pumps; }, 0);
        EvtRegister(EVENT_POSTED, PostToSelf, 0);
        PostToSelf(nullptr, nullptr);
    };
    EvtContextSchedule(EvtContextCreate(rec));
    // Its own posts keep it due at once, yet each scheduler call pumps it once.
    for (int call = 1; call <= 4; ++call) {
        EXPECT_EQ(0u, Run());
        EXPECT_EQ(call - 1, s_pumps);
    }
}

TEST_F(EvtContextTest, EarliestDueContextRunsFirst) {
    static std::string s_order;
    s_order.clear();
    EvtContextCreateRec rec = {};
    rec.createHandler = [](const EvtHeader*, const void*) { s_order += 'A'; };
    CEvtContext* a = EvtContextCreate(rec);
    rec.createHandler = [](const EvtHeader*, const void*) { s_order += 'B'; };
    CEvtContext* b = EvtContextCreate(rec);
    EvtContextSchedule(a);
    EvtContextSchedule(b);
    EvtScheduleAt(a, OsGetTickMs() + 5);
    Run();
    EXPECT_EQ("B", s_order);
    m_clock.Advance(5);
    Run();
    EXPECT_EQ("BA", s_order);
}

// ---- Recording and playback ----

std::u16string WriteRecord(const Testing::TempDir& dir, const char* name, EvtRecStream* stream) {
    const std::u16string path = Testing::Wide(dir.File(name));
    EXPECT_EQ(1u, EvtRecSaveFile(stream, path.c_str()));
    EvtRecDestroy(stream);
    return path;
}

TEST_F(EvtContextTest, RecordedRunPlaysBackTheSameEvents) {
    Testing::TempDir dir;
    const std::u16string path = Testing::Wide(dir.File("run.rec"));
    int target = 0;
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 3, "abc", path.c_str());
    Run();
    m_clock.Advance(16);
    EvtPost(context, &target, 5, "xy", 3);
    Run();
    m_clock.Advance(17);
    Run();
    EvtQuit();
    Run();
    EXPECT_EQ(0u, EvtContextCount());
    const std::vector<Seen> recorded = s_seen;
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_POSTED, EVENT_RENDER, EVENT_TICK,
                                     EVENT_RENDER, EVENT_QUIT}),
              Ids());

    EvtResetForTests();
    s_seen.clear();
    EvtContextCreatePlayback(OnCreate, path.c_str());
    for (int i = 0; i < 10 && EvtContextCount(); ++i)
        Run();
    EXPECT_EQ(0u, EvtContextCount());
    ASSERT_EQ(recorded.size(), s_seen.size());
    for (size_t i = 0; i + 1 < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].id, s_seen[i].id);
        EXPECT_EQ(EVT_MODE_STREAM | EVT_MODE_SOURCE, s_seen[i].mode);
        std::vector<uint8_t> expected = recorded[i].payload;
        if (recorded[i].id == EVENT_POSTED)  // the target of the recording run is not replayed
            memset(expected.data() + offsetof(EvtPosted, target), 0, sizeof(void*));
        EXPECT_EQ(expected, s_seen[i].payload);
    }
    // The recorded quit is skipped; the playback ends with its own once the record runs out.
    EXPECT_EQ(EVENT_QUIT, s_seen.back().id);
    EXPECT_EQ(0u, s_seen.back().mode);
}

TEST_F(EvtContextTest, FinishedRequestsAreRecordedAsKeysThatPlaybackWaitsFor) {
    Testing::TempDir dir;
    const std::u16string path = Testing::Wide(dir.File("done.rec"));
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, path.c_str());
    Run();
    EvtMarkRequestDone(context, 0x1234);
    m_clock.Advance(16);
    Run();
    EvtQuit();
    Run();
    const std::string bytes = dir.Read("done.rec");
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = cursor + bytes.size();
    uint32_t build;
    ASSERT_EQ(1u, EvtRecReadHeader(&cursor, end, &build));
    std::vector<uint32_t> keys;
    uint32_t id, size;
    bool source;
    while (const void* payload = EvtRecReadRecord(&cursor, end, &id, &size, &source)) {
        if (id == EVENT_PLAYBACK_KEY && size == 4) {
            uint32_t key;
            memcpy(&key, payload, 4);
            keys.push_back(key);
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{0x1234}), keys);
}

TEST_F(EvtContextTest, RecordFilePastItsLimitIsNotWritten) {
    Testing::TempDir dir;
    const std::u16string path = Testing::Wide(dir.File("big.rec"));
    CEvtContext* context = EvtContextCreateInteractive(OnCreate, 0, nullptr, path.c_str());
    Run();
    std::vector<uint8_t> block(65000, 0xAB);
    for (int i = 0; i < 81; ++i) {
        EvtPost(context, nullptr, 1, block.data(), uint32_t(block.size()));
        Run();
    }
    EXPECT_EQ(0, context->m_recordFile[0]);
    EvtQuit();
    Run();
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_FALSE(std::ifstream(dir.File("big.rec")).good());
}

TEST_F(EvtContextTest, ReplayedFrameCheckThatDiffersRaisesEvent7) {
    Testing::TempDir dir;
    EvtRecStream stream;
    const EvtStart start = {Testing::FakeClock::DEFAULT_FILETIME, 100, 0};
    const uint32_t elapsed = 16;
    const EvtFrameCheck same = {0, 0.0f};
    const EvtFrameCheck other = {5, 1.5f};
    EvtRecAppend(&stream, EVENT_START, sizeof(start), &start, true);
    EvtRecAppend(&stream, EVENT_RENDER, 4, &elapsed, true);
    EvtRecAppend(&stream, EVENT_FRAME_CHECK, sizeof(same), &same, true);
    EvtRecAppend(&stream, EVENT_RENDER, 4, &elapsed, true);
    EvtRecAppend(&stream, EVENT_FRAME_CHECK, sizeof(other), &other, true);
    const std::u16string path = WriteRecord(dir, "check.rec", &stream);

    EvtContextCreatePlayback(OnCreate, path.c_str());
    for (int i = 0; i < 10 && EvtContextCount(); ++i)
        Run();
    ASSERT_EQ(1u, Count(EVENT_FRAME_CHECK_DIFF));
    for (const Seen& seen : s_seen) {
        if (seen.id != EVENT_FRAME_CHECK_DIFF)
            continue;
        EvtFrameCheckDiff diff;
        ASSERT_EQ(sizeof(diff), seen.payload.size());
        memcpy(&diff, seen.payload.data(), sizeof(diff));
        EXPECT_EQ(5u, diff.recordedWord);
        EXPECT_EQ(1.5f, diff.recordedValue);
        EXPECT_EQ(0u, diff.liveWord);
        EXPECT_EQ(0.0f, diff.liveValue);
    }
}

TEST_F(EvtContextTest, PlaybackWaitingForAKeyStaysIdleUntilTheKeyArrives) {
    Testing::TempDir dir;
    EvtRecStream stream;
    const EvtStart start = {Testing::FakeClock::DEFAULT_FILETIME, 100, 0};
    const uint32_t key = 5;
    const uint32_t elapsed = 16;
    EvtRecAppend(&stream, EVENT_START, sizeof(start), &start, true);
    EvtRecAppend(&stream, EVENT_PLAYBACK_KEY, sizeof(key), &key, true);
    EvtRecAppend(&stream, EVENT_TICK, 4, &elapsed, true);
    EvtRecAppend(&stream, EVENT_RENDER, 4, &elapsed, true);
    // Skipped on replay: the playback context makes these itself.
    EvtRecAppend(&stream, EVENT_CONTEXT_PARAM, 4, &key, true);
    EvtRecAppend(&stream, EVENT_PLAYBACK_STARTED, 0, nullptr, true);
    EvtRecAppend(&stream, EVENT_FOCUS_LOST, 0, nullptr, true);
    EvtRecAppend(&stream, EVENT_QUIT, 0, nullptr, true);
    const std::u16string path = WriteRecord(dir, "key.rec", &stream);

    EvtContextCreateRec rec = {};
    rec.flags = EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_END_WITH_PLAYBACK;
    rec.createHandler = OnCreate;
    rec.reader = EvtPlaybackReaderInit(path.c_str());
    CEvtContext* context = EvtContextCreate(rec);
    EvtContextSchedule(context);
    Run();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START}), Ids());
    EXPECT_EQ(context->m_lastPump + 600000, context->m_schedule.m_due);
    m_clock.Advance(1000);
    Run();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START}), Ids());

    EvtPostPlaybackKey(context, 4);  // not the awaited key
    EXPECT_NE(OsGetTickMs(), context->m_schedule.m_due);
    EvtPostPlaybackKey(context, 5);
    EXPECT_EQ(OsGetTickMs(), context->m_schedule.m_due);
    Run();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_RENDER}), Ids());
    Run();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_RENDER, EVENT_FOCUS_LOST}), Ids());
}

TEST_F(EvtContextTest, PlaybackOfAMissingFileEndsOnItsFirstPump) {
    Testing::TempDir dir;
    Testing::LogCapture log;
    EvtContextCreatePlayback(OnCreate, Testing::Wide(dir.File("none.rec")).c_str());
    EXPECT_TRUE(log.Contains("Failed to open playback file"));
    Run();
    Run();
    EXPECT_EQ(0u, EvtContextCount());
    EXPECT_EQ(1, s_hostLog.quits);
}

TEST_F(EvtContextTest, QuitRequestOnAPlaybackContextIsIgnored) {
    static bool s_requested;
    EvtContextCreateRec rec = {};
    rec.flags = EVT_CONTEXT_PLAYBACK;
    rec.createHandler = [](const EvtHeader*, const void*) {
        EvtQuit();
        s_requested = EvtQuitRequested();
    };
    EvtContextSchedule(EvtContextCreate(rec));
    s_requested = true;
    Run();
    EXPECT_FALSE(s_requested);
}

TEST_F(EvtContextTest, DamagedRecordFilesEndTheirPlaybackWithoutHarm) {
    Testing::TempDir dir;
    uint8_t header[EVT_REC_HEADER_BYTES];
    EvtRecWriteHeader(header, AppGetBuildId());
    const std::string head(reinterpret_cast<const char*>(header), sizeof(header));
    // A start whose count promises more than it carries; a posted event shorter than its header.
    const std::string shortStart = head + std::string("\x84\x10\x00", 3) + std::string(16, '\x01');
    const std::string shortPost =
        head + std::string("\x84\x10\x00", 3) + std::string(16, '\0') + std::string("\xA4\x05\x00hello", 8);
    std::vector<std::string> files = {shortStart, shortPost};
    // And arbitrary bytes after a valid header.
    CRandom random(77);
    for (int i = 0; i < 40; ++i) {
        std::string bytes = head;
        const uint32_t length = random.Range(1, 400);
        for (uint32_t b = 0; b < length; ++b)
            bytes.push_back(char(random.Range(0, 255)));
        files.push_back(bytes);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        Testing::LogCapture log;
        dir.Write("damaged.rec", files[i]);
        EvtContextCreatePlayback(OnCreate, Testing::Wide(dir.File("damaged.rec")).c_str());
        for (int pump = 0; pump < 20 && EvtContextCount(); ++pump) {
            m_clock.Advance(20);
            Run();
        }
        if (i < 2) {
            EXPECT_TRUE(log.Contains("Event log file invalid"));
        }
        // A record may wait for a key that never comes: the end request ends it all the same.
        EvtQuit();
        for (int pump = 0; pump < 5 && EvtContextCount(); ++pump)
            Run();
        ASSERT_EQ(0u, EvtContextCount());
        EvtResetForTests();
        EvtResetInputState();
    }
}

TEST_F(EvtContextTest, CrashReportsDuringThePumpCarryTheGameContext) {
    static std::string s_title;
    static std::string s_text;
    CEvtContext* context = EvtContextCreateInteractive(
        [](const EvtHeader*, const void*) {
            EvtSetMapId(148);
            EvtRegister(
                EVENT_TICK,
                [](const EvtHeader*, const void*) {
                    char title[64];
                    char text[512];
                    const ErrThreadSectionProc proc = ErrGetThreadSection();
                    ASSERT_NE(nullptr, proc);
                    ASSERT_TRUE(proc(title, sizeof(title), text, sizeof(text)));
                    s_title = title;
                    s_text = text;
                },
                0);
        },
        0, nullptr, nullptr);
    Run();
    m_clock.Advance(3723000);  // 1 h 2 min 3 s
    Run();
    EXPECT_EQ("Game Context", s_title);
    char expected[128];
    snprintf(expected, sizeof(expected), "MapId: 148\r\nFlags: 0x%x\r\nElapsedTime: 01:02:03\r\n",
             context->m_flags.load());
    EXPECT_EQ(expected, s_text);
    EXPECT_EQ(nullptr, ErrGetThreadSection());  // only while the pump runs
}

}  // namespace
