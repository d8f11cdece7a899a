// The mission clock and the score timers that the game server starts, holds, corrects and stops;
// between messages they run on the local millisecond clock.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <memory>

namespace MissionClockDetail {

// CLOCK_FLAG_1 and CLOCK_FLAG_2 come from the server and go on to the interface; CLOCK_RUNNING is
// set here at every start and decides how Clock::time is read.
constexpr uint32_t CLOCK_FLAG_1 = 0x01;
constexpr uint32_t CLOCK_FLAG_2 = 0x02;
constexpr uint32_t CLOCK_RUNNING = 0x04;
constexpr uint32_t TEXT_CHARS = MISSION_TEXT_PART_CHARS;
// The index travels in a byte.
constexpr uint32_t SCORE_TIMER_INDEX_MAX = 0xFF;

struct Clock {
    uint32_t duration;  // 0: counts up
    uint32_t time;      // running: the tick at which it stood at zero; held: elapsed ms
    uint32_t flags;
    std::u16string text;
};

// The flags decide what time means, as with Clock. The texts and numbered values are only stored
// and handed to the interface; nothing here computes with them.
struct ScoreTimer {
    uint32_t flags;
    uint32_t duration;
    std::u16string text1;
    uint32_t value1;
    std::u16string text2;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t time;  // running: start tick; held: elapsed ms
};

struct Timers {
    // Null while the mission has no clock.
    std::unique_ptr<Clock> clock;
    // Indexed by the server's timer index (a byte): at most 256 slots.
    TArray<ScoreTimer*> scoreTimers;

    // The table owns its timers through raw pointers, so each is deleted before the table drops
    // them; empty slots are null, which delete accepts. Nothing is broadcast.
    void Reset() {
        clock.reset();
        for (ScoreTimer* timer : scoreTimers)
            delete timer;
        scoreTimers.Destroy();
    }
    ~Timers() { Reset(); }
};

// Initialising this constant registers the hooks at start-up; its value is never read.
[[maybe_unused]] const unsigned s_clockPart = MissionCliAddPart<Timers, MISSION_PART_CLOCK>();

Timers& Get() {
    return MissionCliPart<Timers, MISSION_PART_CLOCK>();
}

// Turns a stored time into the figure to display. With duration 60000, 15000 ms elapsed gives
// 45000 and 70000 gives 0; with duration 0 the elapsed time itself is returned. The unsigned
// subtraction stays right when the tick counter wraps: start 0xFFFFFF00 and now 0x100 give 512 ms.
uint32_t Shown(uint32_t duration, uint32_t time, bool running) {
    const uint32_t elapsed = running ? TimeGetMs() - time : time;
    if (!duration)
        return elapsed;
    return elapsed < duration ? duration - elapsed : 0;
}

// The payload borrows the clock's text, so the clock must stay unchanged during the broadcast.
void BroadcastChanged(const Clock& clock) {
    const MissionClockChanged payload = {clock.flags & CLOCK_FLAG_1, clock.flags & CLOCK_FLAG_2,
                                         clock.text.c_str()};
    FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, &payload, nullptr);
}

// Null both for an index past the table and for an empty slot, so callers need one check.
ScoreTimer* TimerAt(uint32_t index) {
    Timers& timers = Get();
    return index < timers.scoreTimers.Count() ? timers.scoreTimers[index] : nullptr;
}

}  // namespace MissionClockDetail

bool MissionCliRecvClockStart(const void* record, void*) {
    using namespace MissionClockDetail;
    std::u16string text;
    // Read before the old clock is touched: a bad text leaves that clock as it was.
    if (!MissionCliReadText(record, 4, TEXT_CHARS, &text))
        return CliMsgBad(record, "clock text is not a valid coded string");
    const uint32_t flags = CliMsgDword(record, 4 + TEXT_CHARS * 2);
    const uint32_t elapsed = CliMsgDword(record, 8 + TEXT_CHARS * 2);
    const uint32_t duration = CliMsgDword(record, 12 + TEXT_CHARS * 2);
    Timers& timers = Get();
    if (timers.clock) {
        FrameBroadcastMsg(UI_MSG_CLOCK_STOPPED, nullptr, nullptr);
        timers.clock.reset();
    }
    // The start is backdated by the time already elapsed: at tick 100000 with 30000 elapsed it
    // becomes 70000.
    timers.clock.reset(new Clock{duration, TimeGetMs() - elapsed, flags | CLOCK_RUNNING, std::move(text)});
    BroadcastChanged(*timers.clock);
    return true;
}

bool MissionCliRecvClockUpdate(const void* record, void*) {
    using namespace MissionClockDetail;
    Clock* clock = Get().clock.get();
    if (!clock)
        return true;
    const uint32_t elapsed = CliMsgDword(record, 4);
    if (clock->flags & CLOCK_RUNNING) {
        // A correction only moves the start later (less time elapsed): a message that spent long
        // on its way carries an elapsed time that is already stale and would make the clock jump
        // ahead.
        const uint32_t start = TimeGetMs() - elapsed;
        // The signed difference orders ticks across a wrap. With time 70000 at tick 100000, an
        // elapsed 28000 gives start 72000 and is taken; 31000 gives 69000 and is ignored.
        if (int32_t(start - clock->time) <= 0)
            return true;
        clock->time = start;
    } else {
        // A held clock takes corrections in either direction; an equal value broadcasts nothing.
        if (elapsed == clock->time)
            return true;
        clock->time = elapsed;
    }
    BroadcastChanged(*clock);
    return true;
}

bool MissionCliRecvClockPause(const void* record, void*) {
    using namespace MissionClockDetail;
    // The held time is the server's figure, not the local one. Only a new start message makes a
    // clock run again.
    if (Clock* clock = Get().clock.get()) {
        clock->flags &= ~CLOCK_RUNNING;
        clock->time = CliMsgDword(record, 4);
    }
    return true;
}

bool MissionCliRecvClockText(const void* record, void*) {
    using namespace MissionClockDetail;
    Clock* clock = Get().clock.get();
    if (!clock)
        return true;
    std::u16string text;
    if (!MissionCliReadText(record, 4, TEXT_CHARS, &text))
        return CliMsgBad(record, "clock text is not a valid coded string");
    if (CliMsgDword(record, 4 + TEXT_CHARS * 2))
        clock->flags |= CLOCK_FLAG_1;
    else
        clock->flags &= ~CLOCK_FLAG_1;
    clock->text = std::move(text);
    BroadcastChanged(*clock);
    return true;
}

bool MissionCliRecvClockStop(const void*, void*) {
    using namespace MissionClockDetail;
    Timers& timers = Get();
    if (timers.clock) {
        // Removed before the broadcast, so a listener that asks for the remaining time already
        // finds no clock.
        timers.clock.reset();
        FrameBroadcastMsg(UI_MSG_CLOCK_STOPPED, nullptr, nullptr);
    }
    return true;
}

// For a clock that counts up this yields the elapsed time. Zero with true is a countdown that ran
// out; zero with false means no clock.
bool MissionCliGetClockRemaining(uint32_t* ms) {
    using namespace MissionClockDetail;
    ASSERT(ms);
    const Clock* clock = Get().clock.get();
    *ms = clock ? Shown(clock->duration, clock->time, clock->flags & CLOCK_RUNNING) : 0;
    return clock != nullptr;
}

bool MissionCliRecvScoreTimerSet(const void* record, void*) {
    using namespace MissionClockDetail;
    constexpr uint32_t TEXT1 = 16;
    constexpr uint32_t VALUE1 = TEXT1 + TEXT_CHARS * 2;
    constexpr uint32_t TEXT2 = VALUE1 + 4;
    constexpr uint32_t VALUE2 = TEXT2 + TEXT_CHARS * 2;
    const uint32_t index = CliMsgDword(record, 4);
    if (index > SCORE_TIMER_INDEX_MAX)
        return CliMsgBad(record, "score timer index above 255");
    // Built apart from the table, so a bad text frees it and leaves the timer already in the slot
    // untouched.
    auto timer = std::make_unique<ScoreTimer>();
    if (!MissionCliReadText(record, TEXT1, TEXT_CHARS, &timer->text1) ||
        !MissionCliReadText(record, TEXT2, TEXT_CHARS, &timer->text2))
        return CliMsgBad(record, "score timer text is not a valid coded string");
    timer->flags = CliMsgDword(record, 8);
    timer->duration = CliMsgDword(record, 12);
    timer->value1 = CliMsgDword(record, VALUE1);
    timer->value2 = CliMsgDword(record, VALUE2);
    timer->value3 = CliMsgDword(record, VALUE2 + 4);
    timer->value4 = CliMsgDword(record, VALUE2 + 8);
    timer->time = 0;
    // A timed timer runs from the moment it is set, with nothing elapsed.
    if (timer->flags & MISSION_SCORE_TIMER_TIMED) {
        timer->flags |= MISSION_SCORE_TIMER_RUNNING;
        timer->time = TimeGetMs();
    }
    TArray<ScoreTimer*>& table = Get().scoreTimers;
    // New slots must be nulled because the delete below and TimerAt read them: with 2 slots and
    // index 5, slots 2 to 5 are cleared.
    if (index >= table.Count()) {
        const uint32_t from = table.Count();
        table.SetCount(index + 1);
        for (uint32_t slot = from; slot <= index; ++slot)
            table[slot] = nullptr;
    }
    delete table[index];
    table[index] = timer.release();
    const ScoreTimer& stored = *table[index];
    // The flags are read from the record again, so the interface gets them without the running bit
    // added above.
    const MissionScoreTimerValues values = {
        CliMsgDword(record, 8), stored.duration, stored.text1.c_str(), stored.value1,
        stored.text2.c_str(),   stored.value2,   stored.value3,        stored.value4};
    const MissionScoreTimerSet payload = {index, &values};
    FrameBroadcastMsg(UI_MSG_SCORE_TIMER_SET, &payload, nullptr);
    return true;
}

bool MissionCliRecvScoreTimerRemove(const void* record, void*) {
    using namespace MissionClockDetail;
    const uint32_t index = CliMsgDword(record, 4);
    if (TimerAt(index)) {
        delete Get().scoreTimers[index];
        // The slot stays, emptied, so the other timers keep their indexes.
        Get().scoreTimers[index] = nullptr;
    }
    const uint32_t payload = index;
    // Sent even when the slot held no timer.
    FrameBroadcastMsg(UI_MSG_SCORE_TIMER_REMOVED, &payload, nullptr);
    return true;
}

bool MissionCliRecvScoreTimerRun(const void* record, void*) {
    using namespace MissionClockDetail;
    ScoreTimer* timer = TimerAt(CliMsgDword(record, 4));
    // The running check matters: converting twice would turn the start tick back into an elapsed
    // time.
    if (timer && (timer->flags & MISSION_SCORE_TIMER_TIMED) &&
        !(timer->flags & MISSION_SCORE_TIMER_RUNNING)) {
        // Elapsed time becomes a start tick: 12000 held at tick 50000 gives 38000, so counting
        // goes on from 12000.
        timer->time = TimeGetMs() - timer->time;
        timer->flags |= MISSION_SCORE_TIMER_RUNNING;
    }
    return true;
}

bool MissionCliRecvScoreTimerHold(const void* record, void*) {
    using namespace MissionClockDetail;
    ScoreTimer* timer = TimerAt(CliMsgDword(record, 4));
    constexpr uint32_t BOTH = MISSION_SCORE_TIMER_TIMED | MISSION_SCORE_TIMER_RUNNING;
    // A timer already held ignores the message and keeps its first held time.
    if (timer && (timer->flags & BOTH) == BOTH) {
        timer->time = CliMsgDword(record, 8);
        timer->flags &= ~MISSION_SCORE_TIMER_RUNNING;
    }
    return true;
}

// Zero stands alike for a missing timer, an untimed one and a countdown that ran out.
uint32_t MissionCliGetScoreTime(uint32_t index) {
    using namespace MissionClockDetail;
    const ScoreTimer* timer = TimerAt(index);
    if (!timer || !(timer->flags & MISSION_SCORE_TIMER_TIMED))
        return 0;
    return Shown(timer->duration, timer->time, timer->flags & MISSION_SCORE_TIMER_RUNNING);
}
