#include "Base/Os/Clock.h"

#include "Base/Os/Assert.h"

#include <time.h>
#include <atomic>

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;

uint32_t SystemTimeMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

bool SystemCounter(uint64_t* value) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts))
        return false;
    *value = uint64_t(ts.tv_sec) * 1000000000 + uint64_t(ts.tv_nsec);
    return true;
}

bool SystemFrequency(uint64_t* value) {
    *value = 1000000000;
    return true;
}

uint64_t SystemFileTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FILETIME_UNIX_EPOCH + uint64_t(ts.tv_sec) * 10000000 + uint64_t(ts.tv_nsec) / 100;
}

constexpr OsClockSource s_systemSource = {SystemTimeMs, SystemCounter, SystemFrequency, SystemFileTime};

std::atomic<const OsClockSource*> s_source{&s_systemSource};
std::atomic<uint32_t> s_tickOffset{0};

// Chosen so that the tick starts just below the signed or the unsigned wrap, and odd so that a
// computed offset is never mistaken for "not yet computed".
uint32_t TickOffset(uint32_t t) {
    uint32_t offset = s_tickOffset.load(std::memory_order_acquire);
    if (offset)
        return offset;
    uint32_t x = 0x7FFF0000u | (t & 0xFFFFu);
    if (!(t & 0x80))
        x |= 0x80000000u;
    uint32_t expected = 0;
    offset = (x - t) | 1;
    if (!s_tickOffset.compare_exchange_strong(expected, offset, std::memory_order_acq_rel))
        offset = expected;
    return offset;
}

uint64_t ReadCounter(const OsClockSource* source) {
    uint64_t value = 0;
    bool result = source->counter(&value);
    ASSERT(result);
    return value;
}

uint64_t ReadFrequency(const OsClockSource* source) {
    uint64_t value = 0;
    bool result = source->frequency(&value) && value;
    ASSERT(result);
    return value;
}

// Fixes the offset before any worker thread can race for it.
[[maybe_unused]] const uint32_t s_tickAtStart = OsGetTickMs();

}  // namespace

uint32_t OsGetTickMs() {
    uint32_t t = s_source.load(std::memory_order_acquire)->timeMs();
    return t + TickOffset(t);
}

uint64_t OsGetFileTime() {
    return s_source.load(std::memory_order_acquire)->fileTime();
}

uint64_t OsQueryPerfCounter() {
    return ReadCounter(s_source.load(std::memory_order_acquire));
}

uint64_t OsQueryPerfFrequency() {
    return ReadFrequency(s_source.load(std::memory_order_acquire));
}

void OsClockSetSource(const OsClockSource* source) {
    s_source.store(source ? source : &s_systemSource, std::memory_order_release);
    s_tickOffset.store(0, std::memory_order_release);
}

void ExeClockStart(ExeClock* clock) {
    ASSERT(clock);
    const OsClockSource* source = s_source.load(std::memory_order_acquire);
    clock->frequency = ReadFrequency(source);
    clock->baseCounter = ReadCounter(source);
    clock->baseMs = clock->lastMs = OsGetTickMs();
}

uint32_t ExeClockRead(ExeClock* clock) {
    ASSERT(clock);
    uint64_t counter = ReadCounter(s_source.load(std::memory_order_acquire));
    uint32_t tick = OsGetTickMs();

    // The product may pass 64 bits after a large counter jump; the wide product keeps the
    // estimate exact so that the disagreement test below sees the jump as it is.
    uint32_t elapsed = uint32_t((unsigned __int128)(counter - clock->baseCounter) * 1000 / clock->frequency);
    uint32_t estimate = clock->baseMs + elapsed;

    if (estimate - tick <= 100 || tick - estimate <= 100) {
        clock->lastMs = estimate;
        if (elapsed > 1000 && tick - clock->baseMs > 1000) {
            clock->baseCounter += clock->frequency;
            clock->baseMs += 1000;
        }
        return estimate;
    }

    // The counter jumped, or this thread now runs on a processor whose counter disagrees: follow
    // the tick, but never step back behind a value already handed out.
    uint32_t result = clock->lastMs - tick < 0x7FFFFFFFu ? clock->lastMs : tick;
    clock->baseCounter = counter;
    clock->baseMs = clock->lastMs = result;
    return result;
}
