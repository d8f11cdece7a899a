#include "Base/Os/Assert.h"

#include <unistd.h>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<AssertHookProc> s_hook{nullptr};
}

void AssertSetHook(AssertHookProc hook) {
    s_hook.store(hook);
}

void AssertFailed(const char* expression, const char* file, int line) {
    if (AssertHookProc hook = s_hook.load())
        hook(expression, file, line);
    if (!file)
        file = __FILE__;
    std::fprintf(stderr, "Assertion: %s\r\n%s(%d)\r\n", expression ? expression : "", file, line);
    std::fflush(stderr);
    _exit(1);
}
