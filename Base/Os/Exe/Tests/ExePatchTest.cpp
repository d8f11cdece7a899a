#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/OsPath.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <string>

namespace ExePatchTestLocal {

namespace {

std::u16string Wide(const std::string& native) {
    char16_t path[MAX_PATH];
    EXPECT_TRUE(OsPathFromNative(native.c_str(), path, MAX_PATH));
    return path;
}

uint32_t Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) ? 0 : uint32_t(info.st_mode & 07777);
}

}  // namespace

TEST(ExePatch, ProbeHandsOverThroughThreeProcesses) {
    Testing::TempDir dir;
    const std::string probe = dir.File("Probe");
    std::filesystem::copy_file(Testing::ProgramBeside("PatchProbe"), probe);
    chmod(probe.c_str(), 0755);
    dir.Write("Probe.001", "leftover");
    const std::string log = dir.File("log");
    const auto result = Testing::RunProcess({probe, log}, {"XDG_RUNTIME_DIR=" + dir.Path()});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_TRUE(
        Testing::WaitUntil([&] { return dir.Read("log").find("2 real") != std::string::npos; }, 10000));
    EXPECT_EQ("1 real finish=1\n1 handed over\n2 tmp finish=0 -image\n2 real finish=1 -image\n",
              dir.Read("log"));
    // Each hand-over keeps the process: whoever started the first waited for the last, and got its
    // exit code.
    EXPECT_EQ(0, result.exitCode);
    const std::string pids = dir.Read("log.pids");
    const std::string first = pids.substr(0, pids.find('\n') + 1);
    EXPECT_EQ(first + first + first, pids);
    const std::string patched = dir.Read("Probe");
    EXPECT_EQ("HVPATCHv2", patched.substr(patched.size() - 9));
    EXPECT_EQ(0755u, Mode(probe));
    // The image of the finished patch is gone: no stale program stays beside the real one.
    EXPECT_FALSE(std::filesystem::exists(dir.File("Probe.tmp")));
    // Numbered leftovers go from .000 on, up to the first that is missing.
    EXPECT_TRUE(std::filesystem::exists(dir.File("Probe.001")));
}

// Ctrl+C while the program ends asks for the end: the program that was to take its place (an
// update's, a restart's) does not start, and whoever waits for the process sees it end.
TEST(ExePatch, AnInterruptWhileEndingCancelsTheHandOver) {
    Testing::TempDir dir;
    const std::string probe = dir.File("Probe");
    std::filesystem::copy_file(Testing::ProgramBeside("PatchProbe"), probe);
    chmod(probe.c_str(), 0755);
    const std::string log = dir.File("log");
    const auto result =
        Testing::RunProcess({probe, log}, {"XDG_RUNTIME_DIR=" + dir.Path(), "PATCH_PROBE_INTERRUPT=1"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("1 real finish=1\n1 handed over\n", dir.Read("log"));
    const std::string pids = dir.Read("log.pids");
    EXPECT_EQ(1, std::count(pids.begin(), pids.end(), '\n')) << pids;
}

// A running program cannot be written ("text file busy"): it is moved aside and written anew.
TEST(ExePatch, RunningProgramIsMovedAsideAndWrittenAnew) {
    Testing::TempDir dir;
    const std::string target = dir.File("Sleeper");
    std::filesystem::copy_file("/bin/sleep", target);
    chmod(target.c_str(), 0755);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(target.c_str(), target.c_str(), "10", nullptr);
        _exit(127);
    }
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe") == target; },
        5000));
    EXPECT_TRUE(OsPatchWriteFile(Wide(target).c_str(), "new image", 9, 0));
    EXPECT_EQ("new image", dir.Read("Sleeper"));
    EXPECT_EQ(std::filesystem::file_size("/bin/sleep"), std::filesystem::file_size(dir.File("Sleeper.000")));
    EXPECT_EQ(0755u, Mode(target));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(ExePatch, WritingNothingEmptiesAndGroupWriteIsTakenAway) {
    Testing::TempDir dir;
    dir.Write("X.tmp", "old contents");
    chmod(dir.File("X.tmp").c_str(), 0666);
    EXPECT_TRUE(OsPatchWriteFile(Wide(dir.File("X.tmp")).c_str(), nullptr, 0, 0));
    EXPECT_EQ("", dir.Read("X.tmp"));
    EXPECT_EQ(0u, Mode(dir.File("X.tmp")) & 022);
}

TEST(ExePatch, CommandLineKeepsTheArgumentsAfterTheProgramName) {
    struct Case {
        const char16_t* commandLine;
        bool image;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Vh", true, u"\"/x/Vh.tmp\" -image"},
        {u"\"/a b/Vh\" -windowed -lang 2", true, u"\"/x/Vh.tmp\" -windowed -lang 2 -image"},
        {u"/a/Vh -windowed", false, u"\"/x/Vh.tmp\" -windowed"},
    };
    for (const Case& c : cases) {
        char16_t line[520];
        OsPatchCommandLine(line, 520, u"/x/Vh.tmp", c.commandLine, c.image);
        EXPECT_EQ(std::u16string(c.expected), std::u16string(line));
    }
}

}  // namespace ExePatchTestLocal
