// Entry of every test executable: installs the throwing assertion hook, then runs the tests.
#include "Base/Os/Assert.h"
#include "Testing/Testing.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
void ThrowingAssertHook(const char* expression, const char* file, int line) {
    throw AssertionCaught{expression ? expression : "", file ? file : "", line};
}
}  // namespace

// Requests that the address space cannot hold come back as null, as they do from the C library's
// allocator, so that the program's own out-of-memory path runs under the address sanitizer too.
// The sanitizer's own record of thread-local blocks of loaded libraries stays off: it guesses a
// block's bounds from a header that this C library no longer writes, so a block that happens to
// start 16 bytes into a page (Mesa's, depending only on how the heap lies) gets garbage bounds and
// the leak checker faults scanning them. Those blocks come from the C library's malloc and hang off
// each thread's vector of blocks, so the leak checker still reaches what they point to.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}

// The system's D-Bus library, which SDL's video start-up loads, keeps one block to the end. The
// GSSAPI library and its NTLM mechanism keep their mechanism tables and the crypto library's
// provider state (whose stacks end in CRYPTO_zalloc) to the end too.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libgssapi_krb5.so\nleak:gssntlmssp.so\nleak:CRYPTO_zalloc\n";
}

int main(int argc, char** argv) {
    AssertSetHook(ThrowingAssertHook);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for while every thread is still in its place: at exit, the threads that
    // outside libraries (Mesa's rasteriser among them) end during their own clean-up can be caught
    // half gone by the leak checker's stop of the world.
    __lsan_do_leak_check();
#endif
    return result;
}
