/*
 * Checks the order of ExeMain's three callbacks and its zero exit code, and that the FPU precision
 * setter reports the setting it replaces. The first test forks: the child writes one letter per
 * callback into a pipe, and the parent collects the letters before it looks at the exit status.
 */
#include "Base/Os/Exe/ExeMain.h"
#include "Testing/Testing.h"

#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace {
int s_pipe = -1;
void Say(const char* step) {
    (void)!write(s_pipe, step, 1);
}
}  // namespace

// In a child process: the entry installs the crash reporter, which this test process must keep
// out of.
TEST(ExeMain, RunsSetUpThenRunThenShutDown) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        s_pipe = fds[1];
        char name[] = "Vh";
        char* argv[] = {name, nullptr};
        const int code = ExeMain(1, argv, {[] { Say("i"); }, [] { Say("r"); }, [] { Say("d"); }});
        _exit(code);
    }
    // The parent gives up its own write end, or the read loop would never see end of file after
    // the child exits.
    close(fds[1]);
    std::string steps;
    char c;
    while (read(fds[0], &c, 1) == 1)
        steps += c;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ("ird", steps);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(ExeMain, FpuPrecisionIsSetAndGivenBack) {
    const uint32_t before = OsGetFpuPrecision();
    const uint32_t previous = OsSetFpuPrecision(0x000);  // single precision
    EXPECT_EQ(before, previous);
    EXPECT_EQ(0x000u, OsGetFpuPrecision());
    EXPECT_EQ(0x000u, OsSetFpuPrecision(before));
    EXPECT_EQ(before, OsGetFpuPrecision());
}
