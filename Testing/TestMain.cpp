// Entry of every test executable: installs the throwing assertion hook, then runs the tests.
#include "Base/Os/Assert.h"
#include "Testing/Testing.h"

namespace {
void ThrowingAssertHook(const char* expression, const char* file, int line) {
    throw AssertionCaught{expression ? expression : "", file ? file : "", line};
}
}  // namespace

int main(int argc, char** argv) {
    AssertSetHook(ThrowingAssertHook);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
