// The binding finds the loaded libraries, fails cleanly without them and counts display owners.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Testing/LogCapture.h"

namespace {

// Checks how the shared EGL display is counted, made on demand and forgotten, and how GL entry
// points and errors are handled. The tests work on process-wide state (library names, the g_gl
// table, the owner count), so each one puts back what it swaps and returns its references before
// it ends.
constexpr const char* GL_BIND_FAILURE = "ANGLE initialization exception caught";

size_t CountLines(Testing::LogCapture& log, const std::string& text) {
    size_t count = 0;
    for (const Testing::LogLine& line : log.Lines())
        count += line.text == text;
    return count;
}

uint32_t s_glBindInitializeCalls;
PFNEGLINITIALIZEPROC s_glBindRealInitialize;
EGLBoolean CountInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
    ++s_glBindInitializeCalls;
    return s_glBindRealInitialize(display, major, minor);
}

TEST(GlBind, AMissingLibraryFailsEachAttemptWithOneLineAndStillCountsTheOwner) {
    for (const char** name : {&g_glBindEglLibrary, &g_glBindGlesLibrary}) {
        // The last release forgets a display another test left behind.
        GlBindDisplayAddRef();
        GlBindDisplayRelease();
        const char* saved = *name;
        *name = "libHvNotThere.so.7";
        Testing::LogCapture log;
        // The failed call still takes a reference, so a caller has to release even after false.
        EXPECT_FALSE(GlBindDisplayAddRef());
        EXPECT_EQ(1u, GlBindDisplayRefCount());
        EXPECT_EQ(nullptr, GlBindGetDisplay());
        // One line comes from the add-ref and one from GlBindGetDisplay, which tries to load
        // again.
        EXPECT_EQ(2u, CountLines(log, GL_BIND_FAILURE));
        GlBindDisplayRelease();
        EXPECT_EQ(0u, GlBindDisplayRefCount());
        *name = saved;
    }
    EXPECT_ASSERT(GlBindDisplayRelease(), "m_refCount");
}

TEST(GlBind, TheLastReleaseForgetsTheDisplayWhichTheNextRequestInitialisesAgain) {
    GlTest::LoadLibraries();
    ASSERT_TRUE(GlBindDisplayAddRef());
    // The second owner lets the first release leave the display alive, with no new eglInitialize
    // call.
    ASSERT_TRUE(GlBindDisplayAddRef());
    s_glBindRealInitialize = g_gl.eglInitialize;
    g_gl.eglInitialize = &CountInitialize;
    s_glBindInitializeCalls = 0;
    GlBindDisplayRelease();
    EXPECT_NE(nullptr, GlBindGetDisplay());
    EXPECT_EQ(0u, s_glBindInitializeCalls);
    GlBindDisplayRelease();
    EXPECT_NE(nullptr, GlBindGetDisplay());  // forgotten, never terminated: made again
    EXPECT_EQ(1u, s_glBindInitializeCalls);
    g_gl.eglInitialize = s_glBindRealInitialize;
    EXPECT_EQ(0u, GlBindDisplayRefCount());
}

TEST(GlBind, EveryNameResolvesFromTheSystemLibraries) {
    GlTest::LoadLibraries();
    ASSERT_NE(nullptr, GlBindGetDisplay());
    const void* const* entries = reinterpret_cast<const void* const*>(&g_gl);
    // Proves the table holds nothing but one pointer per name, which the walk over it as an array
    // relies on.
    static_assert(sizeof(GlApi) == (GL_BIND_EGL_NAMES + GL_BIND_GLES_NAMES) * sizeof(void*));
    for (uint32_t i = 0; i < GL_BIND_EGL_NAMES + GL_BIND_GLES_NAMES; ++i)
        EXPECT_NE(nullptr, entries[i]) << i;
}

TEST(GlBind, AGlErrorAssertsWithAtLeastFourHexDigits) {
    // 0x502 is padded to four digits, while 0x10502 keeps its fifth.
    EXPECT_ASSERT(GlAssertNoError(0x502, __FILE__, __LINE__), "result != GL_NO_ERROR, result = 0x0502");
    EXPECT_ASSERT(GlAssertNoError(0x10502, __FILE__, __LINE__), "result != GL_NO_ERROR, result = 0x10502");
}

}  // namespace
