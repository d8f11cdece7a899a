#include "Base/Os/Clock.h"

#include "Base/Os/Assert.h"

#include <time.h>
#include <atomic>

namespace {

constexpr uint64_t NS_PER_SECOND = 1000000000;
constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601

std::atomic<const OsClockSource*> s_source{nullptr};
std::atomic<uint32_t> s_tickOffset{0};

uint64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * NS_PER_SECOND + uint64_t(ts.tv_nsec);
}

uint32_t SystemTimeMs() {
    if (const OsClockSource* source = s_source.load(std::memory_order_acquire))
        return source->timeMs();
    return uint32_t(MonotonicNs() / 1000000);
}

uint32_t TickOffset(uint32_t now) {
    uint32_t offset = s_tickOffset.load(std::memory_order_relaxed);
    if (!offset) {
        // Racing first callers compute from nearly the same value; the first store wins.
        uint32_t expected = 0;
        s_tickOffset.compare_exchange_strong(expected, OsTickOffsetFor(now));
        offset = s_tickOffset.load(std::memory_order_relaxed);
    }
    return offset;
}

// Fixes the offset before the program's threads start.
[[maybe_unused]] const uint32_t s_initialTick = OsGetTickMs();

}  // namespace

uint32_t OsTickOffsetFor(uint32_t t) {
    uint32_t x = 0x7FFF0000u | (t & 0xFFFFu);
    if (!(t & 0x80u))
        x |= 0x80000000u;
    return (x - t) | 1u;
}

uint32_t OsGetTickMs() {
    const uint32_t now = SystemTimeMs();
    return now + TickOffset(now);
}

uint64_t OsGetFileTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u + FILETIME_UNIX_EPOCH;
}

uint64_t OsQueryPerfCounter() {
    if (const OsClockSource* source = s_source.load(std::memory_order_acquire))
        return source->counter();
    return MonotonicNs();
}

uint64_t OsQueryPerfFrequency() {
    if (const OsClockSource* source = s_source.load(std::memory_order_acquire))
        return source->frequency;
    return NS_PER_SECOND;
}

void OsClockSetSource(const OsClockSource* source) {
    s_source.store(source, std::memory_order_release);
}

void ExeClockStart(ExeClock* clock) {
    ASSERT(clock);
    clock->frequency = OsQueryPerfFrequency();
    const bool result = clock->frequency != 0;
    ASSERT(result);
    clock->baseCounter = OsQueryPerfCounter();
    clock->baseTime = clock->lastTime = OsGetTickMs();
}

uint32_t ExeClockRead(ExeClock* clock) {
    const uint64_t counter = OsQueryPerfCounter();
    const uint32_t tick = OsGetTickMs();

    const uint32_t elapsed =
        uint32_t((unsigned __int128)(counter - clock->baseCounter) * 1000u / clock->frequency);
    const uint32_t estimate = clock->baseTime + elapsed;
    if (estimate - tick <= 100u || tick - estimate <= 100u) {
        clock->lastTime = estimate;
        if (elapsed > 1000u && tick - clock->baseTime > 1000u) {
            clock->baseCounter += clock->frequency;
            clock->baseTime += 1000u;
        }
        return estimate;
    }

    // The counter jumped, or this thread moved to a processor whose counter disagrees: follow
    // the tick, but never step back behind what was already returned.
    const uint32_t result = (clock->lastTime - tick < 0x7FFFFFFFu) ? clock->lastTime : tick;
    clock->baseCounter = counter;
    clock->baseTime = clock->lastTime = result;
    return result;
}
