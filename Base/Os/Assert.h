// Assertion failure: the one call every invariant check ends in. It never returns.
#pragma once

// Reports a broken invariant (expression text, source path, line) and ends the program with
// exit code 1. A null file means the reporter's own source.
[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);

// Test executables install a hook that throws, so tests can check assertion texts without
// ending the process. Production code never installs one.
using AssertHookProc = void (*)(const char* expression, const char* file, int line);
void AssertSetHook(AssertHookProc hook);

#define ASSERT(expr) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : AssertFailed(#expr, __FILE__, __LINE__))

// For the default branch of a switch over a value that has no other valid cases.
#define ASSERT_NO_CASE(var) AssertFailed("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

template <class T, unsigned N>
constexpr unsigned arrsize(const T (&)[N]) {
    return N;
}
