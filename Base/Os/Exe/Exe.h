// The program's fatal-error call and its timers. Every timer procedure runs on one thread of its
// own ("ExeTimer"), one at a time, so a procedure may wait (every other timer then waits with it);
// it returns the delay until it wants to run again.
#pragma once

#include <cstdint>

// Formats at most 256 characters (narrow format: %s narrow, %S wide) and raises the assertion
// failure with that text and no source position; it never returns. The platform layer calls it for
// every failure after which it cannot go on.
[[noreturn]] void ExeFatal(const char* format, ...);

struct ExeTimer;
struct PropContext;

// Returns the delay in ms until the next call: 0 or more reschedules the timer that long after the
// call returned, EXE_TIMER_OFF leaves it unscheduled, any other negative value counts as 120000
// (logged once per timer).
using ExeTimerProc = int32_t (*)(uintptr_t param);

constexpr int32_t EXE_TIMER_OFF = -1;
constexpr int32_t EXE_TIMER_NEGATIVE_DELAY_MS = 120000;
// A timer whose procedure uses no property context: the timer thread leaves the default current.
PropContext* const EXE_TIMER_NO_CONTEXT = reinterpret_cast<PropContext*>(~uintptr_t(0));

// ExeTimerSet flag: only ever move the timer earlier (with EXE_TIMER_OFF: leave it scheduled).
constexpr uint32_t EXE_TIMER_SET_KEEP_EARLIER = 1;
// ExeTimerDelete flag: return only when no call of the timer's procedure is running.
constexpr uint32_t EXE_TIMER_DELETE_WAIT = 1;

// Stores the new timer in *timer before it can first run; firstDelayMs EXE_TIMER_OFF creates it
// unscheduled. context is made current on the timer thread while the procedure runs.
void ExeTimerCreate(ExeTimer** timer, ExeTimerProc proc, int32_t firstDelayMs, uintptr_t param,
                    PropContext* context);
void ExeTimerSet(ExeTimer* timer, int32_t delayMs, uint32_t flags);
// The timer thread frees the timer; deleting one twice is an assertion failure. A waiting delete
// compares procedures, so it also waits while another timer with the same procedure runs; it may
// not be used where waiting is forbidden, nor on the timer thread, which would wait for itself.
void ExeTimerDelete(ExeTimer* timer, uint32_t flags);
// At exit: stops the timer thread, waiting at most timeoutMs; no timer may remain scheduled.
void ExeTimerDestroy(uint32_t timeoutMs);
