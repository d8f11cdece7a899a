#include "Base/Os/Mem.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/Str.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

TEST(CommandLine, ArgumentsAreQuotedOnlyWhereNeeded) {
    struct Case {
        std::vector<const char*> args;
        const char16_t* line;
    };
    const Case cases[] = {
        {{"/usr/bin/vh", "-log", "-email", "a@b.c"}, u"/usr/bin/vh -log -email a@b.c"},
        {{"vh", "two words", ""}, u"vh \"two words\" \"\""},
        {{"vh", "say \"hi\""}, u"vh \"say \\\"hi\\\"\""},
        {{"vh", "C:\\dir\\", "a\\\\b c"}, u"vh C:\\dir\\ \"a\\\\b c\""},
        {{"vh", "ends\\ here\\"}, u"vh \"ends\\ here\\\\\""},
        {{"vh", "\xc3\xa9t\xc3\xa9"}, u"vh \u00e9t\u00e9"},
    };
    for (const Case& c : cases) {
        char16_t* line = OsJoinCommandLine(c.args.data(), uint32_t(c.args.size()));
        EXPECT_EQ(std::u16string(c.line), std::u16string(line));
        MemFree(line);
    }
}

TEST(CommandLine, IsThisProcesssArguments) {
    const std::u16string line = OsGetCommandLine();
    EXPECT_NE(std::u16string::npos, line.find(u"OsTests")) << testing::PrintToString(line);
}

namespace {

// Runs a child process that takes the instance lock, tells the parent, then waits: for ever, or
// for holdMs before it ends normally.
pid_t HoldInChild(const char16_t* name, int holdMs, const char16_t* folder = nullptr) {
    int ready[2];
    if (pipe(ready))
        return -1;
    const pid_t child = fork();
    if (!child) {
        close(ready[0]);
        OsSetInstallationFolderForTests(folder);
        uint32_t failed = 0;
        const char result = char('0' + OsAcquireInstanceMutex(name, &failed));
        if (write(ready[1], &result, 1) != 1)
            _exit(2);
        if (holdMs < 0) {
            for (;;)
                pause();
        }
        usleep(useconds_t(holdMs) * 1000);
        _exit(0);
    }
    close(ready[1]);
    char result = 0;
    if (read(ready[0], &result, 1) != 1 || result != '0') {
        close(ready[0]);
        return -1;
    }
    close(ready[0]);
    return child;
}

class InstanceMutex : public ::testing::Test {
protected:
    void TearDown() override {
        OsSetInstanceWaitMs(60000);
        OsSetInstanceWindowProc(nullptr);
        OsSetInstallationFolderForTests(nullptr);
    }
    Testing::TempDir m_dir;
    Testing::EnvScope m_runtime{"XDG_RUNTIME_DIR", m_dir.Path().c_str()};
};

}  // namespace

TEST_F(InstanceMutex, FirstProcessHoldsItAndASecondIsTurnedAway) {
    OsSetInstanceWaitMs(300);
    const pid_t holder = HoldInChild(u"Game", -1);
    ASSERT_GT(holder, 0);
    uint32_t failed = 7;
    EXPECT_EQ(1u, OsAcquireInstanceMutex(u"Game", &failed));
    EXPECT_EQ(1u, failed);  // waited it out
    // Another instance name is another lock.
    EXPECT_EQ(0u, OsAcquireInstanceMutex(u"Other", &failed));
    EXPECT_EQ(0u, failed);

    // A holder killed outright frees the lock.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(0u, OsAcquireInstanceMutex(u"Game", &failed));
    EXPECT_EQ(0u, failed);
    EXPECT_EQ(0u, OsAcquireInstanceMutex(u"Game", &failed));  // held by this process already
    char key[24];
    OsInstallationKey(nullptr, key, sizeof(key));
    struct stat info;
    ASSERT_EQ(0, stat(m_dir.File("HL-Mutex-Window-Game-" + std::string(key) + ".lock").c_str(), &info));
    EXPECT_EQ(0u, info.st_mode & 022);  // nobody else may write it
}

// The single-instance rule holds per installation: a copy in another folder takes a lock of its
// own at once, while a second copy in the same folder waits for the first.
TEST_F(InstanceMutex, CopiesInOtherFoldersDoNotWaitOnEachOther) {
    OsSetInstanceWaitMs(300);
    const pid_t holder = HoldInChild(u"Game", -1, u"/opt/first/");
    ASSERT_GT(holder, 0);
    uint32_t failed = 7;
    OsSetInstallationFolderForTests(u"/opt/second/");
    EXPECT_EQ(0u, OsAcquireInstanceMutex(u"Game", &failed));
    EXPECT_EQ(0u, failed);
    // The same folder, however its end is written, is the same installation.
    const pid_t same = HoldInChild(u"Game", 0, u"/opt/first");
    EXPECT_EQ(-1, same);
    if (same > 0)
        waitpid(same, nullptr, 0);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

TEST(InstallationKey, FollowsTheFolderAndIgnoresATrailingSeparator) {
    char a[24], b[24], c[24], d[24];
    OsInstallationKey(u"/home/player/halvane/run/", a, sizeof(a));
    OsInstallationKey(u"/home/player/halvane/run", b, sizeof(b));
    OsInstallationKey(u"\\home\\player\\halvane\\run\\", c, sizeof(c));
    OsInstallationKey(u"/home/player/halvane/run2/", d, sizeof(d));
    EXPECT_EQ(16u, std::string(a).size());
    EXPECT_EQ(std::string(a), std::string(b));
    EXPECT_EQ(std::string(a), std::string(c));
    EXPECT_NE(std::string(a), std::string(d));
}

TEST_F(InstanceMutex, AHolderThatLetsGoWithinTheWaitHandsItOver) {
    OsSetInstanceWaitMs(10000);
    const pid_t holder = HoldInChild(u"Handover", 400);
    ASSERT_GT(holder, 0);
    uint32_t failed = 7;
    EXPECT_EQ(0u, OsAcquireInstanceMutex(u"Handover", &failed));
    EXPECT_EQ(0u, failed);
    waitpid(holder, nullptr, 0);
}

TEST_F(InstanceMutex, TheOtherInstancesWindowAnswersAtOnce) {
    const pid_t holder = HoldInChild(u"Windowed", -1);
    ASSERT_GT(holder, 0);
    static std::u16string s_asked;
    OsSetInstanceWindowProc([](const char16_t* name) {
        s_asked = name;
        return true;
    });
    uint32_t failed = 7;
    EXPECT_EQ(1u, OsAcquireInstanceMutex(u"Windowed", &failed));
    EXPECT_EQ(0u, failed);
    EXPECT_EQ(u"Windowed", s_asked);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

TEST_F(InstanceMutex, LockThatCannotBeMadeFails) {
    Testing::EnvScope runtime("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    uint32_t failed = 0;
    EXPECT_EQ(1u, OsAcquireInstanceMutex(u"Nowhere", &failed));
    EXPECT_EQ(1u, failed);
}

// The desktop's launcher gets the address as one argument; one that ends without opening it (it
// failed, or none is installed) is told once, after the fact, since it runs in the background.
TEST(BrowserLauncher, HandsOverTheAddressAndTellsWhenNoBrowserOpenedIt) {
    Testing::TempDir dir;
    const std::string bin = dir.File("bin");
    mkdir(bin.c_str(), 0700);
    Testing::EnvScope path("PATH", bin.c_str());
    const std::string seen = dir.File("seen");
    // A launcher that finds no browser: it keeps what it was given and fails.
    // (Only the shell's own commands: the path holds nothing else.)
    dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + "'\nexit 4\n");
    chmod(dir.File("bin/xdg-open").c_str(), 0700);
    const char* url = "https://example.org/a page?x=\"1\"&y='2'";
    ASSERT_TRUE(OsOpenInBrowser(url));
    ASSERT_TRUE(Testing::WaitUntil([&] { return OsBrowserOpenFailed(); }, 20000)) << "the failure is told";
    EXPECT_EQ(url, dir.Read("seen")) << "the address arrives whole, as one argument";
    EXPECT_FALSE(OsBrowserOpenFailed()) << "and told once";
    // None installed at all.
    unlink(dir.File("bin/xdg-open").c_str());
    ASSERT_TRUE(OsOpenInBrowser("https://example.org/"));
    EXPECT_TRUE(Testing::WaitUntil([&] { return OsBrowserOpenFailed(); }, 20000));
}
