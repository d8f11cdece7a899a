// Linked into every fuzz target and replay program: an assertion reached by an input aborts, so
// that libFuzzer's crash handler saves the input and prints the stack (the normal end of an
// assertion, a plain exit, would skip both).
#include "Base/Os/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void FuzzAssertAbort(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression ? expression : "", file ? file : "", line);
    std::fflush(stderr);
    std::abort();
}

const bool s_fuzzAssertHookInstalled = [] {
    AssertSetHook(FuzzAssertAbort);
    return true;
}();

}  // namespace
