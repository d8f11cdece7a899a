// Assertion failure: the one call every invariant check ends in. It never returns.
#pragma once

#include <cstdint>

// Reports a broken invariant (expression text, source path, line) and ends the program with
// exit code 1. A null file means the reporter's own source.
[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);

// Test executables install a hook that throws, so tests can check assertion texts without
// ending the process. Production code never installs one.
using AssertHookProc = void (*)(const char* expression, const char* file, int line);
void AssertSetHook(AssertHookProc hook);

// Where AssertFailed was called from: its own instruction, stack and frame pointers, so that a
// report's registers, code and stack trace start at the failing call.
struct AssertFrame {
    uintptr_t ip;
    uintptr_t sp;
    uintptr_t fp;
};
// The crash reporter, which lives above this layer, installs itself here at start-up. Without one
// the assertion is printed to the standard error and the process ends with exit code 1.
using AssertReportProc = void (*)(const char* expression, const char* file, int line,
                                  const AssertFrame& frame);
void AssertSetReporter(AssertReportProc proc);

#define ASSERT(expr) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : AssertFailed(#expr, __FILE__, __LINE__))

// For the default branch of a switch over a value that has no other valid cases.
#define ASSERT_NO_CASE(var) AssertFailed("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

template <class T, unsigned N>
constexpr unsigned arrsize(const T (&)[N]) {
    return N;
}
