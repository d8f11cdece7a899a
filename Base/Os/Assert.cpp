/*
 * Ends the program on a broken invariant. Two function pointers set beforehand see the failure
 * first: the hook, which may leave by throwing, then the reporter, which also gets the frame
 * values. If neither is set, or those set return, the message goes to the standard error and the
 * process exits with code 1.
 */
#include "Base/Os/Assert.h"

#include <unistd.h>
#include <atomic>
#include <cstring>

namespace {
std::atomic<AssertHookProc> s_hook{nullptr};
std::atomic<AssertReportProc> s_reporter{nullptr};

// Without a reporter: plain writes only, as the heap or the C library's streams may be the
// very thing that broke.
void WriteText(const char* text) {
    if (text)
        (void)!write(STDERR_FILENO, text, strlen(text));
}
}  // namespace

void AssertSetHook(AssertHookProc hook) {
    s_hook.store(hook);
}

void AssertSetReporter(AssertReportProc proc) {
    s_reporter.store(proc);
}

// Kept out of line so that the frame values read below belong to this function and not to a
// caller.
__attribute__((noinline)) void AssertFailed(const char* expression, const char* file, int line) {
    if (AssertHookProc hook = s_hook.load())
        hook(expression, file, line);

    AssertFrame frame;
    __asm__ volatile("lea 0(%%rip), %0" : "=r"(frame.ip));
    __asm__ volatile("mov %%rsp, %0" : "=r"(frame.sp));
    frame.fp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (AssertReportProc reporter = s_reporter.load())
        reporter(expression, file, line, frame);

    if (!file)
        file = __FILE__;
    char number[16];
    char* p = number + sizeof(number);
    *--p = 0;
    // Negating as unsigned also works for the smallest int, whose positive value an int cannot
    // hold.
    uint32_t value = line < 0 ? 0u - uint32_t(line) : uint32_t(line);
    do
        *--p = char('0' + value % 10);
    while (value /= 10);
    if (line < 0)
        *--p = '-';
    WriteText("Assertion: ");
    WriteText(expression);
    WriteText("\r\n");
    WriteText(file);
    WriteText("(");
    WriteText(p);
    WriteText(")\r\n");
    // Skips exit handlers and stream flushing, which could touch the state that broke.
    _exit(1);
}
