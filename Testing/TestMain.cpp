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
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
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
