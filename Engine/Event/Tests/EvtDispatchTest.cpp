#include "Engine/Event/EvtQueue.h"

#include "Testing/Testing.h"

#include <string>

namespace {

// The handlers of these tests log their letter; some act on the table while they run.
std::string s_log;
EvtDispatchTable* s_table;

void A(const EvtHeader*, const void*) {
    s_log += 'A';
}
void B(const EvtHeader*, const void*) {
    s_log += 'B';
}
void C(const EvtHeader*, const void*) {
    s_log += 'C';
}
void Stopper(const EvtHeader* header, const void*) {
    s_log += 'S';
    *header->stop = 1;
}
void RemovesItself(const EvtHeader* header, const void*) {
    s_log += 'R';
    EvtDispatchRemove(s_table, header->id, RemovesItself);
}
void AddsHighAndLow(const EvtHeader* header, const void*) {
    s_log += 'H';
    EvtDispatchRemove(s_table, header->id, AddsHighAndLow);
    EvtDispatchAdd(s_table, header->id, A, 100);   // ahead of the cursor: not in this dispatch
    EvtDispatchAdd(s_table, header->id, C, -100);  // behind it: called in this dispatch
}
void Recurses(const EvtHeader* header, const void*) {
    s_log += '(';
    EvtDispatchRemove(s_table, header->id, Recurses);
    EvtDispatchEvent(s_table, 0, header->id, 0, nullptr, nullptr);
    s_log += ')';
}

class EvtDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_log.clear();
        s_table = &m_table;
    }
    std::string Dispatch(uint32_t id = EVENT_CHAR) {
        s_log.clear();
        EvtDispatchEvent(&m_table, 0, id, 0, nullptr, nullptr);
        return s_log;
    }
    EvtDispatchTable m_table;
};

TEST_F(EvtDispatchTest, HigherPriorityFirstThenRegistrationOrder) {
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, 0);
    EvtDispatchAdd(&m_table, EVENT_CHAR, B, 5);
    EvtDispatchAdd(&m_table, EVENT_CHAR, C, 0);
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, -3);
    EXPECT_EQ("BACA", Dispatch());
    EXPECT_EQ("", Dispatch(EVENT_KEY_DOWN));
}

TEST_F(EvtDispatchTest, StopWordEndsTheDispatch) {
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, 2);
    EvtDispatchAdd(&m_table, EVENT_CHAR, Stopper, 1);
    EvtDispatchAdd(&m_table, EVENT_CHAR, B, 0);
    EXPECT_TRUE(EvtDispatchEvent(&m_table, 0, EVENT_CHAR, 0, nullptr, nullptr));
    EXPECT_EQ("AS", s_log);
}

TEST_F(EvtDispatchTest, HandlerMayUnregisterItselfDuringTheWalk) {
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, 0);
    EvtDispatchAdd(&m_table, EVENT_CHAR, RemovesItself, 0);
    EvtDispatchAdd(&m_table, EVENT_CHAR, B, 0);
    EXPECT_EQ("ARB", Dispatch());
    EXPECT_EQ("AB", Dispatch());
}

TEST_F(EvtDispatchTest, HandlerAddedAheadOfTheCursorWaitsForTheNextDispatch) {
    EvtDispatchAdd(&m_table, EVENT_CHAR, B, 10);
    EvtDispatchAdd(&m_table, EVENT_CHAR, AddsHighAndLow, 0);
    EXPECT_EQ("BHC", Dispatch());
    EXPECT_EQ("ABC", Dispatch());
}

TEST_F(EvtDispatchTest, RemoveTakesOnlyTheFirstMatch) {
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, 0);
    EvtDispatchAdd(&m_table, EVENT_CHAR, B, 0);
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, 0);
    EvtDispatchRemove(&m_table, EVENT_CHAR, A);
    EXPECT_EQ("BA", Dispatch());
    EvtDispatchRemove(&m_table, EVENT_CHAR, C);  // not registered: nothing happens
    EXPECT_EQ("BA", Dispatch());
}

TEST_F(EvtDispatchTest, NestedDispatchOfTheSameIdStopsAtTheOuterCursor) {
    EvtDispatchAdd(&m_table, EVENT_CHAR, A, 10);
    EvtDispatchAdd(&m_table, EVENT_CHAR, Recurses, 5);
    EvtDispatchAdd(&m_table, EVENT_CHAR, B, 0);
    // The inner dispatch runs A and meets the outer cursor before B; the outer one goes on to B.
    EXPECT_EQ("A(A)B", Dispatch());
}

TEST_F(EvtDispatchTest, HeaderCarriesModeIdBytesAndExtra) {
    static EvtHeader s_seen;
    static const void* s_payload;
    EvtDispatchAdd(
        &m_table, EVENT_RENDER,
        [](const EvtHeader* header, const void* payload) {
            s_seen = *header;
            s_payload = payload;
        },
        0);
    const uint32_t elapsed = 16;
    EvtFrameCheck check = {};
    EXPECT_FALSE(EvtDispatchEvent(&m_table, EVT_MODE_SOURCE, EVENT_RENDER, 4, &elapsed, &check));
    EXPECT_EQ(EVT_MODE_SOURCE, s_seen.mode);
    EXPECT_EQ(EVENT_RENDER, s_seen.id);
    EXPECT_EQ(4u, s_seen.bytes);
    EXPECT_EQ(&check, s_seen.extra);
    EXPECT_EQ(&elapsed, s_payload);
}

TEST_F(EvtDispatchTest, IdsBeyondTheTableAssert) {
    EXPECT_ASSERT(EvtDispatchAdd(&m_table, EVENTS, A, 0), "id < arrsize(m_handler)");
    EXPECT_ASSERT(EvtDispatchRemove(&m_table, 99, A), "id < arrsize(m_handler)");
    EXPECT_ASSERT(EvtDispatchEvent(&m_table, 0, EVENTS, 0, nullptr, nullptr), "id < arrsize(m_handler)");
}

// ---- Event timers ----

std::string s_timerLog;
EvtTimerQueue* s_timerQueue;
uint32_t s_now;

void Timer(const EvtHeader* header, const void* payload) {
    EvtTimerPayload timer;
    memcpy(&timer, payload, sizeof(timer));
    EXPECT_EQ(EVENT_TIMER, header->id);
    EXPECT_EQ(sizeof(EvtTimerPayload), header->bytes);
    EXPECT_EQ(nullptr, header->stop);
    s_timerLog += std::to_string(timer.param) + "@" + std::to_string(timer.seconds) + " ";
}

void TimerAddsZeroDelay(const EvtHeader*, const void*) {
    s_timerLog += "Z ";
    EvtTimerQueueAdd(s_timerQueue, s_now, 0, Timer, 9);
}

TEST(EvtTimerQueueTest, DueTimersRunEarliestFirstWithTheirElapsedSeconds) {
    EvtTimerQueue queue;
    s_timerLog.clear();
    EvtTimerQueueAdd(&queue, 1000, 500, Timer, 2);
    EvtTimerQueueAdd(&queue, 1000, 250, Timer, 1);
    EvtTimerQueueAdd(&queue, 1000, 800, Timer, 3);
    uint32_t due = 0;
    ASSERT_TRUE(EvtTimerQueueNext(&queue, &due));
    EXPECT_EQ(1250u, due);
    EvtTimerQueueRun(&queue, 1249);
    EXPECT_EQ("", s_timerLog);
    EvtTimerQueueRun(&queue, 1500);
    EXPECT_EQ("1@0.500000 2@0.500000 ", s_timerLog);
    EvtTimerQueueClear(&queue);
    EXPECT_FALSE(EvtTimerQueueNext(&queue, &due));
}

TEST(EvtTimerQueueTest, ZeroDelayTimerAddedByATimerRunsInTheSameRun) {
    EvtTimerQueue queue;
    s_timerQueue = &queue;
    s_timerLog.clear();
    s_now = 0xFFFFFFF0;  // due times compare across the wrap
    EvtTimerQueueAdd(&queue, s_now, 0x20, TimerAddsZeroDelay, 0);
    s_now += 0x20;
    EvtTimerQueueRun(&queue, s_now);
    EXPECT_EQ("Z 9@0.000000 ", s_timerLog);
}

TEST(EvtTimerQueueTest, RemoveTakesOneOfTwoMatchingTimers) {
    EvtTimerQueue queue;
    s_timerLog.clear();
    EvtTimerQueueAdd(&queue, 0, 10, Timer, 4);
    EvtTimerQueueAdd(&queue, 0, 20, Timer, 4);
    EvtTimerQueueAdd(&queue, 0, 30, Timer, 5);
    EXPECT_TRUE(EvtTimerQueueRemove(&queue, Timer, 4));
    EXPECT_FALSE(EvtTimerQueueRemove(&queue, Timer, 6));
    EvtTimerQueueRun(&queue, 100);
    EXPECT_EQ("4@0.100000 5@0.100000 ", s_timerLog);
}

}  // namespace
