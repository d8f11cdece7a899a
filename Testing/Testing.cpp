/*
 * Test fixtures built on the C library, POSIX calls and /proc: whole-file reading and writing,
 * text conversion, scoped folders and environment variables, thread listing and checks run in a
 * child process. TempDir and EnvScope make their change in the constructor and undo it in the
 * destructor. SystemThreadsGone polls CountSystemThreads, which filters a fresh SystemThreadNames
 * list at every call. ExpectChecksInChild starts this same executable again and passes a call
 * number through the environment, so parent and child must reach the calls of a test in the same
 * order.
 */
#include "Testing/Testing.h"

#include "Base/Rtl/Str.h"

#include <dirent.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Testing {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that could not be opened equals the end iterator at once, which gives the empty
    // result.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::u16string Wide(const std::string& utf8) {
    // A UTF-8 sequence never decodes to more UTF-16 units than it has bytes, so the byte count
    // plus one is room enough; the result is then cut to the count the conversion returns.
    std::u16string wide(utf8.size() + 1, u'\0');
    wide.resize(StrUtf8ToWideN(wide.data(), utf8.data(), uint32_t(wide.size()), uint32_t(utf8.size())));
    return wide;
}

std::string Utf8(const char16_t* text) {
    if (!text)
        return "(null)";
    std::string utf8(StrUtf8Bytes(text, 0xFFFFFFFF), '\0');
    utf8.resize(StrWideToUtf8(utf8.data(), text, uint32_t(utf8.size())));
    return utf8;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real path. An empty TMPDIR counts as unset.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/hvtest-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

EnvScope::EnvScope(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // Kept apart from the value, so that a variable that was set but empty is restored as empty
    // and not removed. The old text is copied before setenv, which may invalidate getenv's
    // pointer.
    m_had = old != nullptr;
    if (old)
        m_old = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvScope::~EnvScope() {
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::vector<std::string> SystemThreadNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // A thread may end between the listing and this open; its name then stays empty but is
        // still added. Linux cuts these names to 15 characters, so a longer name never matches.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

size_t CountSystemThreads(const std::string& name) {
    size_t count = 0;
    for (const std::string& n : SystemThreadNames())
        count += n == name;
    return count;
}

bool SystemThreadsGone(const std::string& name, uint32_t ms) {
    // Counts only the time slept. With ms = 5 it looks at 0, 2, 4 and 6 and then gives up; with ms
    // = 0 it looks once.
    for (uint32_t waited = 0; CountSystemThreads(name) != 0; waited += 2) {
        if (waited >= ms)
            return false;
        usleep(2000);
    }
    return true;
}

namespace {

// The child learns from this variable which call of its test it is to run.
constexpr const char CHILD_CALL_VARIABLE[] = "HV_TEST_CHECKS_IN_CHILD";

// Calls of ExpectChecksInChild within the current test, counted alike in parent and child.
uint32_t NextCallOfThisTest() {
    static const ::testing::TestInfo* test = nullptr;
    static uint32_t calls = 0;
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        test = current;
        calls = 0;
    }
    return ++calls;
}

}  // namespace

void ExpectChecksInChild(const std::function<void()>& checks) {
    const uint32_t call = NextCallOfThisTest();
    if (const char* wanted = getenv(CHILD_CALL_VARIABLE)) {
        // In the child: earlier calls were the parent's other children; this one is ours.
        if (strtoul(wanted, nullptr, 10) != call)
            return;
        checks();
        fflush(stdout);
        fflush(stderr);
        // _exit skips the rest of the test and the exit handlers, hence the flushes by hand.
        // HasFailure also covers failures the test recorded before this call.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(nullptr, test);
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The child runs one test and reports nothing of its own: sharding, repeating and report files
    // are the parent's.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (strncmp(*entry, "GTEST_", 6) != 0 && strncmp(*entry, CHILD_CALL_VARIABLE, sizeof CHILD_CALL_VARIABLE - 1) != 0)
            environment.emplace_back(*entry);
    environment.push_back(std::string(CHILD_CALL_VARIABLE) + "=" + std::to_string(call));
    // Pointers are taken only once the list is complete, since growing it could move the strings
    // they point into.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    // Flushed so that the parent's buffered output comes before the child's.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data());
    ASSERT_EQ(0, spawned) << "the child could not be started: " << strerror(spawned);
    // A child that hangs fails the test instead of holding the whole run: ten minutes is far beyond
    // what any checks take on a loaded machine.
    int status = 0;
    pid_t ended = 0;
    for (uint32_t waited = 0; (ended = waitpid(pid, &status, WNOHANG)) == 0 && waited < 600000; waited += 20)
        usleep(20000);
    if (ended == 0) {
        kill(pid, SIGKILL);
        // Collects the killed child, so that no zombie remains.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the checks in the child did not end within ten minutes; it was killed";
        return;
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks in the child failed (see above)";
}

}  // namespace Testing
