/*
 * Answers time queries either from the OS or from a clock stored in the current property context,
 * and converts between the calendar scales. A query goes through ActiveContext, which looks at the
 * process-wide mode first and then at the context's time slot; with either missing, the OS
 * answers. A context's clock stands still until TimeContextAdvance moves it, and it must be
 * started by TimeContextSet before an enabled query reads it.
 */
#include "Base/Rtl/Time.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"

#include <atomic>

namespace {

enum TimeMode : uint32_t {
    TIME_MODE_INITIAL = 0,
    TIME_MODE_CONTEXTS = 1,
    TIME_MODE_NO_CONTEXTS = 2,
};
std::atomic<uint32_t> s_mode{TIME_MODE_INITIAL};

void* CreateTimeContext() {
    // The zeroed memory matters: a realTime of 0 is what marks the clock as not started.
    return ALLOCZERO(sizeof(TimeContext));
}

void DestroyTimeContext(void* value) {
    FREE(value);
}

// Registered during static initialization, so that property contexts can create and free their
// time slot.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_TIME, CreateTimeContext);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_TIME, DestroyTimeContext);

// The running time context, or null when time comes from the OS.
const TimeContext* ActiveContext() {
    // Relaxed order is enough, as the flag publishes no other data.
    if (s_mode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXTS)
        return nullptr;
    auto* context = static_cast<const TimeContext*>(PropGet(PROP_SLOT_TIME));
    if (context)
        ASSERT(context->realTime);
    return context;
}

// Unlike ActiveContext this ignores the mode, so a clock can be started and advanced before
// contexts are enabled.
TimeContext* CurrentContext() {
    auto* context = static_cast<TimeContext*>(PropGet(PROP_SLOT_TIME));
    ASSERT(context);
    return context;
}

}  // namespace

uint64_t TimeGetFileTime() {
    const TimeContext* context = ActiveContext();
    return context ? context->realTime : OsGetFileTime();
}

uint32_t TimeGetMs() {
    const TimeContext* context = ActiveContext();
    return context ? context->ms : OsGetTickMs();
}

uint32_t TimeGetOsMs() {
    return OsGetTickMs();
}

uint32_t TimeGetUnix() {
    return TimeFileTimeToUnix(TimeGetFileTime());
}

uint32_t TimeGetMinutes2001() {
    // 210379680 is the number of minutes from 1601 to 2001, 126227808000000000 / 600000000.
    return uint32_t(TimeGetFileTime() / 600000000 - 210379680);
}

uint64_t TimeSeconds2001ToFileTime(uint32_t seconds) {
    return uint64_t(seconds) * 10000000 + 126227808000000000ull;
}

uint64_t TimeUnixToFileTime(uint32_t seconds) {
    return uint64_t(seconds) * 10000000 + TIME_FILETIME_UNIX_EPOCH;
}

uint32_t TimeFileTimeToUnix(uint64_t time) {
    // time must not lie before 1970, because the subtraction is unsigned. Fractions of a second
    // are dropped.
    return uint32_t((time - TIME_FILETIME_UNIX_EPOCH) / 10000000);
}

void TimeSplitSeconds(uint32_t seconds, TimeSplit* out) {
    ASSERT(out);
    // Months and years are average lengths; the month is a twelfth of the year, rounded up. The
    // order matches TimeUnit, since the index is returned as the unit.
    static constexpr uint32_t s_unitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    uint32_t unit = arrsize(s_unitSeconds) - 1;
    // Stops at index 0 at the latest, so 0 seconds gives a count of 0 in seconds.
    while (unit && seconds < s_unitSeconds[unit])
        --unit;
    out->unit = unit;
    out->count = seconds / s_unitSeconds[unit];
}

void TimeContextSet(uint64_t realTime, uint32_t ms) {
    ASSERT(realTime);
    TimeContext* context = CurrentContext();
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeContextAdvance(uint32_t ms) {
    TimeContext* context = CurrentContext();
    ASSERT(context->realTime);
    // Widened before multiplying, as a step above 429496 ms would overflow 32 bits.
    context->realTime += uint64_t(ms) * 10000;
    context->ms += ms;
    return context->ms;
}

void TimeEnableContexts() {
    s_mode.store(TIME_MODE_CONTEXTS, std::memory_order_relaxed);
}

void TimeDisableContexts() {
    s_mode.store(TIME_MODE_NO_CONTEXTS, std::memory_order_relaxed);
}
