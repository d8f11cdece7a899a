/*
 * Keeps the fake clock's state in file-level atomics, because the platform layer takes plain
 * function pointers that know no object. The constructor fills the state and installs the source,
 * whose functions then answer from it. All FakeClock objects would share this state, so one may
 * exist at a time.
 */
#include "Testing/FakeClock.h"

#include "Base/Os/Clock.h"
#include "Base/Os/Thread.h"

#include <atomic>
#include <stdexcept>

namespace Testing {
namespace {

std::atomic<bool> s_installed{false};
std::atomic<uint32_t> s_rawMs{0};
std::atomic<uint64_t> s_counter{0};
std::atomic<uint64_t> s_fileTime{0};
std::atomic<bool> s_counterFails{false};
std::atomic<uint64_t> s_counterStep{0};

uint32_t FakeTimeMs() {
    return s_rawMs.load();
}

// The read returns the counter after the step: at 100 with a step of 5 it gives 105 and leaves 105
// behind. A read set to fail moves it too.
bool FakeCounter(uint64_t* value) {
    *value = s_counter.fetch_add(s_counterStep.load()) + s_counterStep.load();
    return !s_counterFails.load();
}

bool FakeFrequency(uint64_t* value) {
    *value = FakeClock::FREQUENCY;
    return true;
}

uint64_t FakeFileTime() {
    return s_fileTime.load();
}

std::atomic<uint32_t> s_sleeps{0};
std::atomic<uint32_t> s_lastSleep{0};

void AdvanceAll(uint32_t ms) {
    s_rawMs += ms;
    // FREQUENCY / 1000 is 10000 units per millisecond, so 20 ms add 200000.
    s_counter += uint64_t(ms) * (FakeClock::FREQUENCY / 1000);
    s_fileTime += uint64_t(ms) * 10000;
}

void FakeSleep(uint32_t ms) {
    ++s_sleeps;
    s_lastSleep = ms;
    AdvanceAll(ms);
}

constexpr OsClockSource s_fakeSource = {FakeTimeMs, FakeCounter, FakeFrequency, FakeFileTime};

}  // namespace

FakeClock::FakeClock(uint32_t rawMs, uint64_t fileTime) {
    // A second clock throws before it touches the shared values, so the first one carries on
    // unchanged.
    if (s_installed.exchange(true))
        throw std::logic_error("only one FakeClock may exist at a time");
    s_rawMs = rawMs;
    s_counter = uint64_t(rawMs) * (FREQUENCY / 1000);
    s_fileTime = fileTime;
    s_counterFails = false;
    s_counterStep = 0;
    OsClockSetSource(&s_fakeSource);
}

FakeClock::~FakeClock() {
    HookSleep(false);
    OsClockSetSource(nullptr);
    // Cleared last, once hook and source are gone, so that no new clock can be installed in
    // between.
    s_installed = false;
}

void FakeClock::Advance(uint32_t ms) {
    AdvanceAll(ms);
}

void FakeClock::HookSleep(bool on) {
    // Turning the hook on or off starts both counts again, so read them before switching it off.
    s_sleeps = 0;
    s_lastSleep = 0;
    ExeSetSleepHook(on ? FakeSleep : nullptr);
}

uint32_t FakeClock::SleepCount() const {
    return s_sleeps.load();
}

uint32_t FakeClock::LastSleepMs() const {
    return s_lastSleep.load();
}

void FakeClock::AdvanceTickOnly(uint32_t ms) {
    s_rawMs += ms;
}

void FakeClock::AdvanceCounter(uint64_t units) {
    s_counter += units;
}

void FakeClock::SetFileTime(uint64_t fileTime) {
    s_fileTime = fileTime;
}

void FakeClock::SetCounterStep(uint64_t units) {
    s_counterStep = units;
}

void FakeClock::FailCounter(bool fail) {
    s_counterFails = fail;
}

uint32_t FakeClock::RawMs() const {
    return s_rawMs.load();
}

uint64_t FakeClock::Counter() const {
    return s_counter.load();
}

}  // namespace Testing
