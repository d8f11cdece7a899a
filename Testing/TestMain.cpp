// Entry of every test executable: installs the throwing assertion hook, then runs the tests.
#include "Base/Os/Assert.h"
#include "Testing/Testing.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
void ThrowingAssertHook(const char* expression, const char* file, int line) {
    throw AssertionCaught{expression ? expression : "", file ? file : "", line};
}
// A case that runs longer than any case may (HV_TEST_CASE_LIMIT_S, 300 s by default: the limit a
// case run alone has) hangs. The watchdog names it and shows every thread's stack, then ends the
// program, so that a hang costs one case's limit and says where it waits instead of holding the
// whole executable until its own time-out with nothing to show.
class CaseWatchdog : public ::testing::EmptyTestEventListener {
public:
    CaseWatchdog() {
        const char* limit = getenv("HV_TEST_CASE_LIMIT_S");
        if (limit && atoi(limit) > 0)
            m_limit = std::chrono::seconds(atoi(limit));
        m_thread = std::thread([this] { Watch(); });
    }
    ~CaseWatchdog() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_case = std::string(info.test_suite_name()) + "." + info.name();
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        ++m_serial;
        m_changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_case.clear();
        ++m_serial;
        m_changed.notify_all();
    }
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (m_case.empty()) {
                m_changed.wait(lock);
                continue;
            }
            const uint64_t serial = m_serial;
            if (m_changed.wait_until(lock, m_deadline, [&] { return m_stop || m_serial != serial; }))
                continue;
            fprintf(stderr, "\n%s is still running after %lld s: it hangs. Its threads:\n", m_case.c_str(),
                    static_cast<long long>(m_limit.count()));
            fflush(stderr);
            ShowThreads();
            abort();
        }
    }
    // gdb (installed with the test peers) attaches to this process and prints every stack.
    static void ShowThreads() {
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string pid = std::to_string(getpid());
        const pid_t child = fork();
        if (child == 0) {
            dup2(2, 1);
            execlp("gdb", "gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "thread apply all bt 30",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child > 0)
            waitpid(child, nullptr, 0);
    }

    std::chrono::seconds m_limit{300};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_case;
    std::chrono::steady_clock::time_point m_deadline;
    uint64_t m_serial = 0;
    bool m_stop = false;
    std::thread m_thread;
};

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
    // Image tools the tests run (ImageMagick's convert) start a worker per core that spins while it
    // waits for the others: on a machine loaded by the rest of the suite one worker ends far sooner.
    setenv("MAGICK_THREAD_LIMIT", "1", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // The listeners list owns the watchdog and deletes it, stopping its thread, at exit.
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatchdog);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for while every thread is still in its place: at exit, the threads that
    // outside libraries (Mesa's rasteriser among them) end during their own clean-up can be caught
    // half gone by the leak checker's stop of the world.
    __lsan_do_leak_check();
#endif
    return result;
}
