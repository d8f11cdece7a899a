#include "Testing/Testing.h"

#include "Base/Rtl/Str.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Testing {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::u16string Wide(const std::string& utf8) {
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
    std::string templ = std::string(base && *base ? base : "/tmp") + "/hvtest-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir() {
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
    for (uint32_t waited = 0; CountSystemThreads(name) != 0; waited += 2) {
        if (waited >= ms)
            return false;
        usleep(2000);
    }
    return true;
}

void ExpectChecksInChild(const std::function<void()>& checks) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        checks();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // A child that hangs fails the test instead of holding the whole run: ten minutes is far beyond
    // what any checks take on a loaded machine.
    int status = 0;
    pid_t ended = 0;
    for (uint32_t waited = 0; (ended = waitpid(pid, &status, WNOHANG)) == 0 && waited < 600000; waited += 20)
        usleep(20000);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the checks in the child did not end within ten minutes; it was killed";
        return;
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the checks in the child failed (see above)";
}

}  // namespace Testing
