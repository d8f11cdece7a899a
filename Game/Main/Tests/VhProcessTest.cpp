// The program as a player starts it: from a folder of its own, with no display (or a virtual one),
// its file servers found at the local server as the run command arranges.
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Game/Const/Const.h"
#include "Game/Main/Main.h"
#include "Game/Main/Tests/VhProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace VhProcessTesting;

// A loopback port that takes connections and never says a word.
struct SilentListener {
    int fd = -1;
    uint16_t port = 0;
    SilentListener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || listen(fd, 64) ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length))
            return;
        port = ntohs(addr.sin_port);
    }
    ~SilentListener() {
        if (fd >= 0)
            close(fd);
    }
};

// File id's bytes in a closed archive; "<absent>" when it holds none.
std::string ArchiveFile(const std::string& path, uint32_t id) {
    ExeIoInitialize();
    std::string out = "<absent>";
    char16_t wide[MAX_PATH];
    uint32_t error = 0;
    HArchive archive = OsPathFromNative(path.c_str(), wide, MAX_PATH)
                           ? ArchiveOpen(wide, FILE_OPEN_READ, &error, nullptr)
                           : nullptr;
    if (HFile file = archive ? ArchiveFileOpen(archive, id, 0, FILE_OPEN_READ, &error) : nullptr) {
        uint32_t bytes = 0;
        void* data = FileReadAll(file, &bytes);
        out.assign(static_cast<const char*>(data), bytes);
        FileFreeData(file, data);
        HandleClose(file);
    }
    if (archive)
        HandleClose(archive);
    ExeIoDestroy();
    return out;
}

// The whole start-up download runs under the sanitizers beside the other test programs: on a loaded
// machine its test runs longer than a unit case may before it counts as hung, while each of its
// waits still fails once the logs stand still. The test program's case limit is read when the tests
// start.
const bool s_downloadCaseLimit = [] {
    setenv("HV_TEST_CASE_LIMIT_S", "900", 0);
    return true;
}();

// The program from a folder of its own; the tests whose program reaches its servers start the local
// server.
class VhProcessTest : public ::testing::Test, protected VhProcess {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Prepare()); }
    void TearDown() override { Finish(); }
};

TEST_F(VhProcessTest, ExitSwitchEndsAtOnceAndClosesItsLog) {
    const pid_t pid = Start({"-exit", "-log"});
    EXPECT_EQ(0, Wait(pid, 20000));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("game/Vh.log")));
    EXPECT_EQ("", Log());
    // Nothing past the exit switch ran: no per-user data folder was made.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("data")));
}

// An unknown switch is named once, on the standard error and in the log, and the switches after
// it are read: the log is written and the exit switch ends the program at once, as without it.
TEST_F(VhProcessTest, AnUnknownSwitchIsNamedOnceAndTheSwitchesAfterItAreRead) {
    const pid_t pid = Start({"-bogusswitch", "-log", "-exit"});
    EXPECT_EQ(0, Wait(pid, 20000)) << Err();
    EXPECT_EQ(1u, Count(Err(), "Vh: Unknown switch '-bogusswitch' ignored")) << Err();
    EXPECT_EQ("Error: Unknown switch '-bogusswitch' ignored\r\n", Log());
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("data")));
}

TEST_F(VhProcessTest, RunsUntilInterruptedThenEndsInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    size_t round = 0;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        // The game starts its login at the local server, as the run command points it there: a
        // fixed loopback address, so no name is looked up.
        const pid_t pid = Start({"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort});
        ASSERT_TRUE(Testing::WaitUntil(
            [&] { return Log().find("Download progress: connecting") != std::string::npos; }, 20000));
        // The first start's download from the local server is under way (or done) and keeps the
        // program running. A later start may find every file current and log no progress at all.
        if (round == 0) {
            ASSERT_TRUE(Testing::WaitUntil(
                [&] { return Log().find("Download manifest progress") != std::string::npos; }, 60000))
                << Log() << ServerLog();
        }
        // The login link is up: the server said hello and the client sent its reports. It comes
        // after the start-up download, which on a loaded machine takes minutes: it is waited for
        // while the two logs grow, and a start that stands still for a minute has hung.
        ASSERT_TRUE(Testing::WaitWhileMoving([&] { return Count(ServerLog(), "login: received 2") > round; },
                                             [&] { return ServerLog().size() + Log().size(); }, 60000))
            << ServerLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        EXPECT_EQ(0, waitpid(pid, &status, WNOHANG)) << "ended by itself";
        kill(pid, signal);
        EXPECT_EQ(0, Wait(pid, 20000));
        EXPECT_NE(std::string::npos, Log().find("Debug: Interrupted, shutting down."));
        EXPECT_NE(std::string::npos, Log().find("AuthSrv (127.0.0.1:"));
        // The models' effects file came with the start-up download, so the interface loaded it.
        EXPECT_EQ(std::string::npos, Log().find("ModelEffectsInitialize() failed")) << Log();
        // Every file the download asked for was one the server holds.
        EXPECT_EQ(std::string::npos, ServerLog().find("warning: no file")) << ServerLog();
        EXPECT_TRUE(std::filesystem::exists(m_dir.File("data")));
        // This test is the one that downloads everything; the later ones start from its archive.
        if (round == 0 && !HasFailure()) {
            ASSERT_NO_FATAL_FAILURE(KeepDownloadedArchive());
        }
        ++round;
    }
}

// A person who runs the command again after the served files changed gets the changed ones: the
// start-up download of a run whose archive an earlier run filled asks the server for nothing while
// the served files are the same, and for the changed file (with the new file list) once one
// changed, which the archive then holds in place of the old one.
TEST_F(VhProcessTest, AServedFileChangedSinceTheLastRunIsDownloadedAgain) {
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    ASSERT_GT(count, 1u);
    const uint32_t id = manifest[count - 1];
    const std::string before = "placeholder of file " + std::to_string(id);
    const std::string after = before + ", changed since the last run";
    ASSERT_EQ(before, ArchiveFile(m_dir.File("game/Vh.dat"), id));
    const auto run = [&]() {
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        const pid_t pid = Start({"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort});
        ASSERT_TRUE(Testing::WaitWhileMoving([&] { return Count(ServerLog(), "login: received 2") > 0; },
                                             [&] { return ServerLog().size() + Log().size(); }, 60000))
            << Log() << ServerLog();
        kill(pid, SIGINT);
        EXPECT_EQ(0, Wait(pid, 60000)) << Log();
        EXPECT_EQ(std::string::npos, ServerLog().find("warning: no file")) << ServerLog();
    };
    const auto stopServer = [&]() {
        kill(m_server, SIGTERM);
        EXPECT_EQ(0, Wait(m_server, kServerStartMs));
        m_server = 0;
    };

    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(0u, Count(ServerLog(), "request for")) << ServerLog();
    stopServer();

    m_dir.Write("changed", after);
    ASSERT_NO_FATAL_FAILURE(StartServer(
        {"--program", m_dir.File("no-program"), "--serve-file", std::to_string(id), m_dir.File("changed")}));
    ASSERT_NO_FATAL_FAILURE(run());
    // The new file list, then the changed file: nothing else.
    EXPECT_EQ(2u, Count(ServerLog(), "request for 1 files")) << ServerLog();
    EXPECT_EQ(2u, Count(ServerLog(), "request for")) << ServerLog();
    stopServer();
    EXPECT_EQ(after, ArchiveFile(m_dir.File("game/Vh.dat"), id));
}

// A start that cannot go on tells the player where the program was started and in its log, and
// ends with its failure's code; nothing waits for a window that cannot open.
TEST_F(VhProcessTest, UnopenableArchiveWithoutDisplayEndsWithItsMessageAndCode) {
    // No archive can be opened where a folder stands.
    std::filesystem::create_directories(m_dir.File("game/Vh.dat"));
    const pid_t pid = Start({"-log", "-nopatchui"});
    EXPECT_EQ(3, Wait(pid, 60000));
    EXPECT_NE(std::string::npos, Err().find("Unable To Open Archive File")) << Err();
    EXPECT_NE(std::string::npos, Log().find("Error: Unable To Open Archive File")) << Log();
    // The path reads as the system writes it.
    EXPECT_NE(std::string::npos, Err().find(m_dir.File("game/Vh.dat"))) << Err();
}

// A start that cannot reach its file servers says so and ends with its code once the stall time
// has passed: the names lead to a port where nothing listens, or to one that takes the connection
// and never answers. Without a display the player reads it where the program was started.
TEST_F(VhProcessTest, AStartThatCannotReachItsServersSaysSoAndEndsWithItsCode) {
    SilentListener silent;
    ASSERT_NE(0, silent.port);
    struct Case {
        const char* what;
        std::string resolve;
    };
    const Case cases[] = {
        {"nothing listens", ResolveAllTo("1")},
        {"nothing answers", ResolveAllTo(std::to_string(silent.port))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        std::filesystem::remove(m_dir.File("err.txt"));
        const pid_t pid =
            Start({"-log", "-nopatchui"}, {"VH_RESOLVE=" + c.resolve, "VH_DOWNLOAD_STALL_MS=3000"});
        EXPECT_EQ(5, Wait(pid, 120000)) << Log();
        EXPECT_NE(std::string::npos, Err().find("Unable To Connect")) << Err();
        EXPECT_EQ(1u, Count(Log(), "Unable To Connect")) << Log();
        EXPECT_NE(std::string::npos, Log().find("no file server answered for")) << Log();
    }
}

// The single-instance rule holds per installation folder: a copy in another folder starts while
// the first runs and neither waits for the other.
TEST_F(VhProcessTest, CopiesInOtherFoldersDoNotWaitOnEachOther) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    std::filesystem::create_directories(m_dir.File("other"));
    std::filesystem::copy_file(Program(), m_dir.File("other/Vh"));
    const std::vector<std::string> args = {"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort};
    const pid_t first = Start(args);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Download progress: connecting") != std::string::npos; }, 120000))
        << Log();
    const pid_t second = Start(args, {}, m_dir.File("other/Vh"));
    const auto otherLog = [&] { return m_dir.Read("other/Vh.log"); };
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return otherLog().find("Download progress: connecting") != std::string::npos; }, 120000))
        << otherLog();
    for (const std::string& log : {Log(), otherLog()}) {
        EXPECT_EQ(std::string::npos, log.find("Already Running")) << log;
        EXPECT_EQ(std::string::npos, log.find("holds the update lock")) << log;
    }
    for (const pid_t pid : {first, second}) {
        kill(pid, SIGINT);
        EXPECT_EQ(0, Wait(pid, 60000)) << Log() << otherLog();
    }
}

TEST_F(VhProcessTest, WindowedStartWithoutDisplayDownloadsWithoutItsWindow) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const pid_t pid = Start({"-log", "-authsrv", "127.0.0.1:" + m_loginPort});
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Download manifest progress") != std::string::npos; }, 60000))
        << Log();
    EXPECT_NE(std::string::npos, Log().find("No display: the update runs without its window")) << Log();
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000));
}

// Ctrl+C while the first start-up download runs ends the program in order: whatever the download
// was doing is left for the next start, and nothing of it reads as a failure. So does Ctrl+C a
// moment after the start, while the archive opens, before the download has begun (one that comes
// before the program listens for it ends the program as the signal does).
TEST_F(VhProcessTest, InterruptingTheFirstDownloadEndsInOrderWithoutAnError) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::vector<std::string> args = {"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort};
    const pid_t pid = Start(args);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Download manifest progress") != std::string::npos; }, 60000))
        << Log();
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 60000)) << Log();
    EXPECT_NE(std::string::npos, Log().find("Debug: Interrupted, shutting down.")) << Log();
    EXPECT_EQ(std::string::npos, Log().find("Error:")) << Log();

    for (const int ms : {100, 150, 200, 300}) {
        SCOPED_TRACE(ms);
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        const pid_t early = Start(args);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(early, SIGINT);
        const int code = Wait(early, 60000);
        EXPECT_TRUE(code == 0 || code == 128 + SIGINT) << code << Log();
        EXPECT_EQ(std::string::npos, Log().find("Error:")) << Log();
    }
}

// The same program on a virtual display, its windows worked with the pointer as a player would.
class VhProcessXvfbTest : public ::testing::Test, protected VhProcessXvfb {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Prepare()); }
    void TearDown() override { Finish(); }
};

TEST_F(VhProcessXvfbTest, FirstWindowedStartInstallsAndTheNextGoesStraightToTheDownload) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    // What the server hands out as the program: a stand-in that tells it ran (the real program is
    // larger than a file server sends in this build).
    m_dir.Write("program.sh", "#!/bin/sh\necho \"installed program ran\" >> " + m_dir.File("ran") + "\n");
    StartServer({"--program", m_dir.File("program.sh")});
    const std::vector<std::string> args = {"-log", "-authsrv", "127.0.0.1:" + m_loginPort};
    pid_t pid = Start(args, DisplayEnv());
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            return Log().find("Download: asking where to install (" + m_dir.File("game")) !=
                   std::string::npos;
        },
        120000))
        << Log();
    // OK: the program is installed into the folder shown and started there; this copy ends.
    EXPECT_EQ(0, ClickUntilEnded(pid, 456, 270, 120000)) << Log();
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return m_dir.Read("ran").find("installed program ran") != std::string::npos; }, 20000));
    EXPECT_NE(std::string::npos, ServerLog().find("request for 1 files")) << ServerLog();

    // The next start finds the installation: no question, the update window downloads at once.
    std::filesystem::remove(m_dir.File("game/Vh.log"));
    const size_t requests = Count(ServerLog(), "request for");
    pid = Start(args, DisplayEnv());
    ASSERT_TRUE(Testing::WaitUntil([&] { return Count(ServerLog(), "request for") > requests; }, 120000))
        << Log() << ServerLog();
    EXPECT_EQ(std::string::npos, Log().find("asking where to install")) << Log();
    // No patch is pending: the image the installation left is gone.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("game/Vh.tmp")));
    // The update window's loop ends on Ctrl+C as the game's does.
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000)) << Log();
}

// The windowed start as a player makes it: the first installs (the installed program takes the
// installing one's process, so whoever started it waits for that one), and the next goes through
// the update window to the game's window, which shows the login screen and stays, taking keys,
// after the update window has closed.
TEST_F(VhProcessXvfbTest, AWindowedStartAfterTheInstallationShowsTheLoginScreenAndKeepsIt) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    m_dir.Write("program.sh",
                "#!/bin/sh\necho \"installed program ran as $$\" >> " + m_dir.File("ran") + "\n");
    StartServer({"--program", m_dir.File("program.sh")});
    const std::vector<std::string> args = {"-log", "-authsrv", "127.0.0.1:" + m_loginPort};
    pid_t pid = Start(args, DisplayEnv());
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Download: asking where to install") != std::string::npos; }, 120000))
        << Log();
    EXPECT_EQ(0, ClickUntilEnded(pid, 456, 270, 120000)) << Log();
    EXPECT_EQ("installed program ran as " + std::to_string(pid) + "\n", m_dir.Read("ran"));

    std::filesystem::remove(m_dir.File("game/Vh.log"));
    // From a whole download's archive: the update window finds every file current.
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    std::vector<std::string> env = DisplayEnv();
    env.push_back("VH_UI_DUMP=" + m_dir.File("ui.txt"));
    pid = Start(args, env);
    LoginDialog login;
    Box account = {}, button = {};
    std::string window;
    Capture shot;
    // The update window comes first and goes: the game's window is looked for until it shows, with
    // the login dialog where the interface dump places it.
    ASSERT_TRUE(Testing::WaitWhileMoving(
        [&] {
            if (!FindLoginDialog(m_dir.Read("ui.txt"), &login))
                return false;
            account = login.account;
            button = login.button;
            window = Window();
            if (window.empty() || !CaptureWindow(window, &shot) || shot.width != 1024 || shot.height != 768)
                return false;
            for (const Box& box : {account, button})
                if (shot.CountOther(box.x, box.y, box.w, box.h, 0) < size_t(box.w) * size_t(box.h))
                    return false;
            return true;
        },
        [&] { return ServerLog().size() + Log().size(); }, 120000))
        << Log();
    EXPECT_NE(std::string::npos, Log().find("Graphics: drawing into the display's windows")) << Log();
    // Keys typed reach the field and show: the window lives on its own.
    Xdotool({"windowfocus", window});
    Xdotool({"type", "--delay", "20", "player@example.com"});
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return CaptureWindow(window, &shot) &&
                   shot.CountOther(account.x, account.y, account.w / 2, account.h,
                                   shot.Dominant(account.x, account.y, account.w, account.h)) > 40;
        },
        60000))
        << "the account shows\n"
        << Log();
    int status = 0;
    EXPECT_EQ(0, waitpid(pid, &status, WNOHANG)) << "ended by itself\n" << Log() << Err();
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000)) << Log() << Err();
    EXPECT_EQ(std::string::npos, Log().find("Fatal")) << Log();
}

// Without -nopatchui's window-less download, on a display, a start that cannot reach its servers
// shows the failure in a window of its own; its OK ends the program with the download's code.
// A second start of the same installation while the first shows its window finds that window,
// brings it forward and ends at once, refused, without waiting for the first copy's lock; the first
// copy runs on.
TEST_F(VhProcessXvfbTest, ASecondCopyBringsTheFirstCopysWindowForwardAndEnds) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    StartServer();
    const std::vector<std::string> args = {"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort};
    const pid_t first = Start(args, DisplayEnv());
    ASSERT_TRUE(Testing::WaitWhileMoving([&] { return !Window().empty(); },
                                         [&] { return ServerLog().size() + Log().size(); }, 60000))
        << Log();
    // The second copy's lines go after the first's in the same file, which it leaves as it was: the
    // log is emptied only by the copy that owns the installation. A copy that found no window
    // would wait for the lock, then say "Already Running".
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Graphics: drawing into the display's windows") != std::string::npos; },
        120000))
        << Log();
    const std::string firstLog = Log();
    const pid_t second = Start(args, DisplayEnv());
    EXPECT_EQ(int(MAIN_EXIT_ALREADY_RUNNING), Wait(second, 120000)) << Log() << Err();
    const std::string secondLog = Log();
    EXPECT_EQ(0u, secondLog.rfind(firstLog, 0)) << "the first copy's log stays\n" << secondLog;
    EXPECT_NE(std::string::npos, secondLog.find("Instance: the running copy's window")) << secondLog;
    EXPECT_NE(std::string::npos, secondLog.find("another instance runs; its window was brought forward"))
        << secondLog;
    EXPECT_EQ(std::string::npos, secondLog.find("Already Running")) << secondLog;
    int status = 0;
    EXPECT_EQ(0, waitpid(first, &status, WNOHANG)) << "the first copy runs on\n" << Log();
    kill(first, SIGINT);
    EXPECT_EQ(0, Wait(first, 60000)) << Log() << Err();
}

TEST_F(VhProcessXvfbTest, AStartThatCannotReachItsServersShowsItOnScreen) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    std::vector<std::string> env = DisplayEnv();
    env.push_back("VH_RESOLVE=" + ResolveAllTo("1"));
    env.push_back("VH_DOWNLOAD_STALL_MS=3000");
    const pid_t pid = Start({"-log", "-nopatchui"}, env);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Unable To Connect") != std::string::npos && !Window().empty(); }, 120000))
        << Log();
    // Still there, waiting for the player's OK.
    int status = 0;
    EXPECT_EQ(0, waitpid(pid, &status, WNOHANG)) << Log();
    EXPECT_EQ(5, ClickUntilEnded(pid, 428, 270, 120000)) << Log();
}

// The local server goes away while the login screen shows: a login then reaches no server, and the
// dialog that offers the restart says so in the program's own words (the server that went away was
// the one to send the string files), with the code.
TEST_F(VhProcessXvfbTest, ALoginAfterTheServerWentAwaySaysItCannotConnect) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    StartServer();
    ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
    std::vector<std::string> env = DisplayEnv();
    env.push_back("VH_PORTAL_PORT=" + m_portalPort);
    env.push_back("VH_UI_DUMP=" + m_dir.File("ui.txt"));
    const pid_t pid =
        Start({"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort, "-portal", "127.0.0.1"}, env);
    LoginDialog login;
    ASSERT_TRUE(Testing::WaitWhileMoving([&] { return FindLoginDialog(m_dir.Read("ui.txt"), &login); },
                                         [&] { return ServerLog().size() + Log().size(); }, 120000))
        << Log();
    kill(m_server, SIGTERM);
    EXPECT_EQ(0, Wait(m_server, kServerStartMs)) << ServerLog();
    m_server = 0;
    const std::string window = Window();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(LogInUntil(window, login, "OnAccountLogin err=58")) << Log();
    std::vector<Box> texts;
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            texts = DumpFrames(m_dir.Read("ui.txt"), "TextMl", "Unable To Connect", "the dialog's text");
            return !texts.empty();
        },
        60000))
        << m_dir.Read("ui.txt");
    const std::string dump = m_dir.Read("ui.txt");
    EXPECT_FALSE(DumpFrames(dump, "Button", "Restart", "the restart button").empty()) << dump;
    EXPECT_NE(std::string::npos, dump.find("(058)")) << dump;
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000)) << Log() << Err();
}

// The login screen's network test runs the diagnostic tool in a window of its own beside the game's
// window (drawn while the game's graphics device holds its context on the same thread), writes its
// log into the user data folder and, asked for the results, hands the log to the system's viewer;
// the game lives on.
TEST_F(VhProcessXvfbTest, TheLoginScreensNetworkTestRunsItsToolAndTheGameLivesOn) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    StartServer();
    ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
    // The system's viewer is the one thing of the desktop the display lacks: a stand-in notes what
    // it was asked to open.
    std::filesystem::create_directories(m_dir.File("viewer"));
    m_dir.Write("viewer/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + m_dir.File("opened") + "\n");
    std::filesystem::permissions(m_dir.File("viewer/xdg-open"), std::filesystem::perms::owner_all);
    std::vector<std::string> env = DisplayEnv();
    env.push_back("VH_PORTAL_PORT=" + m_portalPort);
    env.push_back("VH_UI_DUMP=" + m_dir.File("ui.txt"));
    env.push_back("PATH=" + m_dir.File("viewer") + ":" + std::getenv("PATH"));
    const pid_t pid =
        Start({"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort, "-portal", "127.0.0.1"}, env);
    std::vector<Box> buttons;
    std::string game;
    ASSERT_TRUE(Testing::WaitWhileMoving(
        [&] {
            buttons =
                DumpFrames(m_dir.Read("ui.txt"), "TextButton", "Network test", "the network test button");
            game = Window();
            return !buttons.empty() && !game.empty();
        },
        [&] { return ServerLog().size() + Log().size(); }, 120000))
        << Log();
    Xdotool({"windowfocus", game});
    Xdotool({"mousemove", "--window", game, std::to_string(buttons[0].x + buttons[0].w / 2),
             std::to_string(buttons[0].y + buttons[0].h / 2)});
    Xdotool({"click", "1"});

    // The tool's window: the second window of the product's name.
    std::string tool;
    int status = 0;
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            const Testing::ProcessResult found =
                Testing::RunProcess({Testing::FindProgram("xdotool"), "search", "--name", "Varnholt"},
                                    {"DISPLAY=" + m_display.Name()});
            std::istringstream lines(found.out);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line != game)
                    tool = line;
            return !tool.empty() || waitpid(pid, &status, WNOHANG) == pid;
        },
        60000))
        << Log() << Err();
    ASSERT_FALSE(tool.empty()) << "ended with status " << status << "\n" << Log() << Err();
    const std::string logPath = m_dir.File("data/Varnholt/NetworkDiag.log");
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return m_dir.Read("data/Varnholt/NetworkDiag.log").find("Test complete") != std::string::npos;
        },
        120000))
        << Log() << Err();
    const std::string diagLog = m_dir.Read("data/Varnholt/NetworkDiag.log");
    EXPECT_NE(std::string::npos, diagLog.find("= Checking server connectivity\r\n")) << diagLog;
    // "View results" (the button once the tests are done; a click that comes before the tool says
    // so is the cancel of a run already over) hands the log to the viewer and closes the tool.
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            // The button's middle, under the title bar the tool draws where no window manager
            // frames it.
            Xdotool({"mousemove", "--window", tool, "142", "161"});
            Xdotool({"click", "1"});
            return Testing::WaitUntil([&] { return !m_dir.Read("opened").empty(); }, 3000);
        },
        60000))
        << Log() << Err();
    EXPECT_EQ(logPath + "\n", m_dir.Read("opened"));
    EXPECT_EQ(0, waitpid(pid, &status, WNOHANG)) << "ended by itself\n" << Log() << Err();
    EXPECT_EQ(game, Window());
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000)) << Log() << Err();
    EXPECT_EQ(std::string::npos, Log().find("Fatal")) << Log();
}

// The display goes away under the running game (its X server ends): the program says so where it
// was started and in its log and ends with its own exit code, without a crash; the archive it held
// open is whole, and the next start opens it without a repair.
TEST_F(VhProcessXvfbTest, TheDisplayGoingAwayEndsTheProgramWithItsCodeAndItsArchiveWhole) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    StartServer();
    ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
    std::vector<std::string> env = DisplayEnv();
    env.push_back("VH_PORTAL_PORT=" + m_portalPort);
    env.push_back("VH_UI_DUMP=" + m_dir.File("ui.txt"));
    const std::vector<std::string> args = {"-log",    "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort,
                                           "-portal", "127.0.0.1"};
    const pid_t pid = Start(args, env);
    LoginDialog login;
    ASSERT_TRUE(Testing::WaitWhileMoving([&] { return FindLoginDialog(m_dir.Read("ui.txt"), &login); },
                                         [&] { return ServerLog().size() + Log().size(); }, 120000))
        << Log();
    ASSERT_NE(std::string::npos, Log().find("Graphics: drawing into the display's windows")) << Log();

    m_display.Stop();
    EXPECT_EQ(MAIN_EXIT_DISPLAY, Wait(pid, 120000)) << Log() << Err();
    EXPECT_EQ(1u, Count(Err(), ": The display went away; the program ends.")) << Err();
    EXPECT_EQ(1u, Count(Log(), "Error: The connection to the display '" + m_display.Name() + "' broke"))
        << Log();
    EXPECT_EQ(std::string::npos, Log().find("Fatal")) << Log();

    // Started again without a display, the program finds its archive whole: nothing is repaired on
    // the way to its screens, which it then draws off screen.
    std::filesystem::remove(m_dir.File("game/Vh.log"));
    const pid_t again = Start(args, {"VH_PORTAL_PORT=" + m_portalPort});
    ASSERT_TRUE(Testing::WaitWhileMoving(
        [&] { return Log().find("Graphics: no window system connection") != std::string::npos; },
        [&] { return ServerLog().size() + Log().size(); }, 120000))
        << Log() << ServerLog();
    kill(again, SIGINT);
    EXPECT_EQ(0, Wait(again, 60000)) << Log() << Err();
    EXPECT_EQ(std::string::npos, Log().find("damaged")) << Log();
    EXPECT_EQ(std::string::npos, Log().find("Error:")) << Log();
}

TEST_F(VhProcessXvfbTest, ProgramTheServerWithholdsFailsTheInstallWithItsMessage) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    StartServer();  // serves no program
    std::vector<std::string> env = DisplayEnv();
    // The stall time also bounds the connection and every answer before the program's request,
    // which a loaded machine can slow by seconds: only the withheld program may outlast it.
    env.push_back("VH_DOWNLOAD_STALL_MS=20000");
    const pid_t pid = Start({"-log", "-authsrv", "127.0.0.1:" + m_loginPort}, env);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Download: asking where to install") != std::string::npos; }, 120000))
        << Log();
    // The folder's OK and the failure screen's OK share this point.
    EXPECT_EQ(5, ClickUntilEnded(pid, 440, 270, 120000)) << Log();
    EXPECT_NE(std::string::npos, Log().find("Error: Download: the file server sent nothing for")) << Log();
}

TEST_F(VhProcessXvfbTest, ErrorDialogEndsOnInterruptAndStaysShutWithTheNoWindowSwitch) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    // The archive is the first thing the start needs: no server is reached.
    std::filesystem::create_directories(m_dir.File("game/Vh.dat"));
    pid_t pid = Start({"-log", "-nopatchui"}, DisplayEnv());
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return Log().find("Unable To Open Archive File") != std::string::npos; }, 60000));
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000)) << Log();

    pid = Start({"-log", "-nopatchui", "-noui"}, DisplayEnv());
    EXPECT_EQ(3, Wait(pid, 60000)) << Log();
    EXPECT_NE(std::string::npos, Err().find("Unable To Open Archive File")) << Err();
}

// The first steps of play: the run command's program on a display shows its login screen in its
// window (the login dialog with its fields, labels and button, as the window system holds the
// pixels), takes the account and the password typed as keys and the clicks of the pointer, and logs
// in at the local server, which leads to the character list, whose Play button takes the click
// that leads through the load screen into the outpost's game view, where the world shows and a
// walk key walks.
TEST_F(VhProcessXvfbTest, FirstStepOfPlayShowsTheLoginScreenAndLogsInAsTypedAndClicked) {
    Playing playing;
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost(&playing));
    const pid_t pid = playing.pid;
    const std::string window = playing.window;
    const Capture loadScreen = playing.loadScreen;
    Capture shot;

    // The world shows in the window: the band above the outpost's props is its sky (blue over
    // green over red, and bright), where the load screen showed its picture; the HUD stands along
    // the edges (the target at the top, the compass at the top right, the mission panel, the party
    // window and the carried bundle down the left) and leaves it free.
    const Box sky = {"the sky", 264, 60, 560, 140};
    const auto skyPixels = [&](const Capture& c) {
        size_t n = 0;
        for (int y = sky.y; y < sky.y + sky.h; ++y)
            for (int x = sky.x; x < sky.x + sky.w; ++x) {
                const uint32_t p = c.At(x, y);
                const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
                n += b >= g && g >= r && b >= 160;
            }
        return n;
    };
    const size_t skyArea = size_t(sky.w) * size_t(sky.h);
    // Not the load screen's picture kept (its placeholder is bluish too): the band is drawn anew.
    const auto redrawn = [&](const Capture& c) {
        size_t n = 0;
        for (int y = sky.y; y < sky.y + sky.h; ++y)
            for (int x = sky.x; x < sky.x + sky.w; ++x)
                n += c.At(x, y) != loadScreen.At(x, y);
        return n;
    };
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            return CaptureWindow(window, &shot) && skyPixels(shot) >= skyArea * 95 / 100 &&
                   redrawn(shot) >= skyArea * 9 / 10;
        },
        120000))
        << "the world's sky shows: " << skyPixels(shot) << " sky and " << redrawn(shot) << " redrawn of "
        << skyArea << "\n"
        << Log();
    // Below the horizon, left of Hero and above the bars, lies the outpost's ground: grass and
    // earth (green or brown over blue), not the sky's colour.
    const Box below = {"the ground", 40, 560, 260, 80};
    const auto groundPixels = [&](const Capture& c) {
        size_t n = 0;
        for (int y = below.y; y < below.y + below.h; ++y)
            for (int x = below.x; x < below.x + below.w; ++x) {
                const uint32_t p = c.At(x, y);
                n += (p & 0xFF) < ((p >> 8) & 0xFF);
            }
        return n;
    };
    const size_t groundArea = size_t(below.w) * size_t(below.h);
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return CaptureWindow(window, &shot) && groundPixels(shot) >= groundArea / 2; }, 60000))
        << "the ground shows: " << groundPixels(shot) << " of " << groundArea << "\n"
        << Log();
    const Capture standing = shot;

    // A walk key held moves the character: the walking input sends the server its moves (61) while
    // the key is down and the position where it stopped (71) once it is up, and the world moves in
    // the window. No window manager runs, so the window is given the keyboard focus.
    const size_t moves = Count(ServerLog(), "game: received 61");
    const size_t stops = Count(ServerLog(), "game: received 71");
    Xdotool({"windowfocus", window});
    Xdotool({"keydown", "w"});
    const bool walked =
        Testing::WaitUntil([&] { return Count(ServerLog(), "game: received 61") > moves; }, 60000);
    Xdotool({"keyup", "w"});
    EXPECT_TRUE(walked) << ServerLog() << Log();
    EXPECT_TRUE(Testing::WaitUntil([&] { return Count(ServerLog(), "game: received 71") > stops; }, 60000))
        << ServerLog();
    const Box ground = {"the view ahead", 0, 200, 1024, 460};
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            if (!CaptureWindow(window, &shot))
                return false;
            size_t changed = 0;
            for (int y = ground.y; y < ground.y + ground.h; ++y)
                for (int x = ground.x; x < ground.x + ground.w; ++x)
                    changed += shot.At(x, y) != standing.At(x, y);
            return changed > 1000;
        },
        60000))
        << "the world moved in the window";
    EXPECT_EQ(std::string::npos, ServerLog().find("login: received 13")) << ServerLog();
    kill(pid, SIGINT);
    EXPECT_EQ(0, Wait(pid, 20000)) << Log() << Err();
}

// Inventory, merchant and trade as a player meets them: in the outpost the merchant is double
// clicked and talked to, its window opens where the game view's form puts it with the stock listed,
// and 3 of a stack are bought with the pointer and the quantity typed, which the server checks;
// on the Sell tab one of Hero's goods is chosen and sold, which the server pays for; then Ally is
// double clicked, which asks him to trade, and the trade window stands where its form puts it.
TEST_F(VhProcessXvfbTest, InventoryMerchantTrade) {
    Playing playing;
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost(&playing));
    const std::string window = playing.window;
    Capture shot;
    // Where the outpost's people stand as the camera first shows them (the interface dump's agent
    // lines give each one's feet on the screen): a little above the feet, on the legs, which no
    // window covers.
    const auto person = [&](const char* name, const char* what) {
        std::istringstream lines(m_dir.Read("ui-enter.txt"));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');)
                f.push_back(field);
            if (f.size() == 7 && f[0] == "agent" && f[6] == name && f[5] == "1")
                return Box{what, std::atoi(f[3].c_str()), std::atoi(f[4].c_str()) - 8, 1, 1};
        }
        return Box{what, -1, -1, 1, 1};
    };
    // Where the trade's form places its window, left of the inventory.
    const Box trade = {"the trade window", 284, 100, 360, 500};
    const auto doubleClick = [&](const Box& at) {
        Xdotool({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y)});
        Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    };
    // The share of a rectangle that differs between two pictures.
    const auto changed = [](const Capture& a, const Capture& b, const Box& box) {
        size_t n = 0;
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x)
                n += a.At(x, y) != b.At(x, y);
        return double(n) / double(box.w * box.h);
    };
    // The world is drawn once the sky is: then the people stand where they are looked for.
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            return CaptureWindow(window, &shot) && shot.width == 1024 && (shot.At(500, 100) & 0xFF) >= 160 &&
                   (shot.At(500, 100) & 0xFF) > (shot.At(500, 100) >> 16);
        },
        120000))
        << Log();
    // On a loaded machine the first picture with a sky can show the camera still on its way in:
    // the world is taken once two pictures half a second apart agree.
    const Box whole = {"the window", 0, 0, 1024, 768};
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            const Capture before = shot;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return CaptureWindow(window, &shot) && shot.width == 1024 && changed(before, shot, whole) < 0.02;
        },
        120000))
        << "the outpost's picture settles";
    const Capture world = shot;
    const Box merchant = person("Aldo the Merchant", "the merchant");
    const Box ally = person("Ally", "Ally");
    ASSERT_TRUE(merchant.x >= 0 && ally.x >= 0) << m_dir.Read("ui-enter.txt");
    Xdotool({"windowfocus", window});
    // Double clicked, the merchant (one of the outpost's people, who do not fight) is asked for his
    // interaction (57) and its services open their pages: buying and selling.
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            doubleClick(merchant);
            return Testing::WaitUntil([&] { return Count(Log(), "Vendor: agent 40's service") >= 2; }, 3000);
        },
        60000))
        << ServerLog() << Log();
    EXPECT_GT(Count(ServerLog(), "game: received 57"), 0u);
    // The window stands in the middle below the sky band, as the form says, over the world: its
    // place and its buttons as the interface dump gives them.
    std::vector<Box> found;
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            found = DumpFrames(m_dir.Read("ui-enter.txt"), "Window", "Aldo the Merchant",
                               "the merchant's window");
            return !found.empty();
        },
        60000))
        << m_dir.Read("ui-enter.txt");
    const Box frame = found[0];
    const Box vendor = Inside(frame, 20, 50, "the vendor window");
    // A button of the window by its words: the tabs stand at its top, the actions at its bottom.
    const auto button = [&](const char* text, bool lowest) {
        const std::vector<Box> buttons = DumpFrames(m_dir.Read("ui-enter.txt"), "Button", text, text);
        std::vector<Box> inside;
        for (const Box& b : buttons)
            if (b.x >= frame.x && b.x + b.w <= frame.x + frame.w && b.y >= frame.y &&
                b.y + b.h <= frame.y + frame.h)
                inside.push_back(b);
        if (inside.empty())
            return Box{text, -1, -1, 1, 1};
        const Box& b = lowest ? inside.back() : inside.front();
        return Box{text, b.x + b.w / 2, b.y + b.h / 2, 1, 1};
    };
    // Places on the window's pages that stand where they stood in the page's form: from its corner.
    const auto onPage = [&](int x, int y, const char* what) {
        return Box{what, frame.x + x, frame.y + y, 1, 1};
    };
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return CaptureWindow(window, &shot) && changed(world, shot, vendor) > 0.9; }, 60000))
        << "the vendor window shows: " << changed(world, shot, vendor);
    EXPECT_LT(changed(world, shot, {"right of it", frame.x + frame.w + 20, 400, 150, 150}), 0.5);
    // The first of the stock chosen (a stackable at 30 gold a unit; Hero's 100 gold buy 3 at most),
    // its detail shows the quantity field; 3 typed into it and Buy clicked ask the server for 3
    // (77 with the quantity), whose item model checks 3 x 30 gold given for 3 units and hands
    // them over.
    Box quantity = {"the quantity field", -1, -1, 1, 1};
    // The field is green on the pink page: pale while it waits, darker once it has the keys.
    const auto field = [&](const Capture& c) {
        const uint32_t p = c.At(quantity.x, quantity.y);
        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return g > r + 40 && g > b + 40 ? g : 0u;
    };
    const size_t buys = Count(ServerLog(), "game: received 74") + Count(ServerLog(), "game: received 77");
    ClickMiddle(window, onPage(210, 110, "the first of the stock"));
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            for (const Box& f : DumpFrames(m_dir.Read("ui-enter.txt"), "Edit", "", "a field"))
                if (f.x >= frame.x && f.x + f.w <= frame.x + frame.w && f.y >= frame.y &&
                    f.y + f.h <= frame.y + frame.h)
                    quantity = {"the quantity field", f.x + 6, f.y + f.h / 2, 1, 1};
            return quantity.x >= 0 && CaptureWindow(window, &shot) && field(shot) > 220;
        },
        60000))
        << "the chosen item's detail shows its quantity field\n"
        << m_dir.Read("ui-enter.txt");
    const Box buy = button("Buy", true), done = button("Done", true), sellTab = button("Sell", false);
    ASSERT_TRUE(buy.x >= 0 && done.x >= 0 && sellTab.x >= 0) << m_dir.Read("ui-enter.txt");
    Xdotool({"mousemove", "--window", window, std::to_string(quantity.x), std::to_string(quantity.y)});
    Xdotool({"click", "1"});
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return CaptureWindow(window, &shot) && field(shot) && field(shot) < 220; }, 60000))
        << "the quantity field takes the keys";
    Xdotool({"key", "End", "BackSpace"});
    Xdotool({"type", "3"});
    ClickMiddle(window, buy);
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return Count(ServerLog(), "game: received 74") + Count(ServerLog(), "game: received 77") > buys;
        },
        60000))
        << ServerLog();
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return ServerLog().find(
                       "game: deal for service 1: gives 90 gold and 0 items, receives 0 gold and "
                       "1 items (item 41 x 3): done") != std::string::npos;
        },
        60000))
        << ServerLog();
    EXPECT_EQ(std::string::npos, ServerLog().find("refused with code")) << ServerLog();
    // The Sell tab shows Hero's goods: the backpack's bag button stands where the stock was. Its
    // first entry, the shield (item 2, one of value 10), chosen and Sell clicked, goes to the
    // server, whose item model takes it and pays 10 gold.
    Capture bought;
    ASSERT_TRUE(CaptureWindow(window, &bought));
    const Box bagButton = onPage(38, 106, "the backpack's bag button");
    const Box firstGood = onPage(210, 185, "the first of Hero's goods");
    ClickMiddle(window, sellTab);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            return CaptureWindow(window, &shot) &&
                   shot.At(bagButton.x, bagButton.y) != bought.At(bagButton.x, bagButton.y);
        },
        60000))
        << "the sell page shows the bag buttons";
    const Capture sellPage = shot;
    Xdotool({"mousemove", "--window", window, std::to_string(firstGood.x), std::to_string(firstGood.y)});
    Xdotool({"click", "1"});
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            // The chosen entry turns brown on the pink page (a hovered one only lightens).
            return CaptureWindow(window, &shot) && (shot.At(firstGood.x, firstGood.y) & 0xFF) + 64 <
                                                       (sellPage.At(firstGood.x, firstGood.y) & 0xFF);
        },
        60000))
        << "the first of Hero's goods is chosen";
    // The page's action, where Buy stood: Sell.
    ClickMiddle(window, buy);
    EXPECT_TRUE(Testing::WaitUntil(
        [&] {
            return ServerLog().find(
                       "game: deal for service 11: gives 0 gold and 1 items (item 2 x all), receives 10 "
                       "gold and 0 items: done") != std::string::npos;
        },
        60000))
        << ServerLog();
    EXPECT_EQ(std::string::npos, ServerLog().find("refused with code")) << ServerLog();
    // Done closes the window; Ally, double clicked, is asked to trade and takes it at once: the
    // trade window opens beside the inventory.
    ClickMiddle(window, done);
    ASSERT_TRUE(Testing::WaitUntil(
        [&] { return CaptureWindow(window, &shot) && changed(world, shot, vendor) < 0.5; }, 60000))
        << "the vendor window closed";
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            doubleClick(ally);
            return Testing::WaitUntil(
                [&] { return Count(Log(), "Trade: the window opens with player 11") > 0; }, 3000);
        },
        60000))
        << ServerLog() << Log();
    EXPECT_TRUE(Testing::WaitUntil(
        [&] { return CaptureWindow(window, &shot) && changed(world, shot, trade) > 0.9; }, 60000))
        << "the trade window shows: " << changed(world, shot, trade);
    kill(playing.pid, SIGINT);
    EXPECT_EQ(0, Wait(playing.pid, 20000)) << Log() << Err();
}

// A line typed in the outpost reaches the game server: Return opens the chat's input with the
// keyboard focus, the typed line goes out as a chat message (100) when Return is pressed again, and
// the input closes, so that walking keys move the character again. The whole run (login, outpost,
// walk, chat, Ctrl+C) is a healthy one: its log holds no error but those of the placeholder data
// named below, and standard error no line from the sound output's probe of a machine without a
// sound device.
TEST_F(VhProcessXvfbTest, ChatLineTypedInTheOutpostReachesTheServer) {
    Playing playing;
    ASSERT_NO_FATAL_FAILURE(EnterTheOutpost(&playing));
    const std::string window = playing.window;
    Capture shot;
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            return CaptureWindow(window, &shot) && shot.width == 1024 && (shot.At(500, 100) & 0xFF) >= 160 &&
                   (shot.At(500, 100) & 0xFF) > (shot.At(500, 100) >> 16);
        },
        120000))
        << Log();
    Xdotool({"windowfocus", window});
    const size_t lines = Count(ServerLog(), "game: received 100");
    // Keys pressed before the game view takes them are lost: the line is typed again until it
    // arrives.
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            Xdotool({"key", "Return"});
            Xdotool({"type", "--delay", "20", "hello"});
            Xdotool({"key", "Return"});
            return Testing::WaitUntil([&] { return Count(ServerLog(), "game: received 100") > lines; }, 5000);
        },
        60000))
        << ServerLog() << Log();
    const size_t moves = Count(ServerLog(), "game: received 61");
    Xdotool({"keydown", "w"});
    const bool walked =
        Testing::WaitUntil([&] { return Count(ServerLog(), "game: received 61") > moves; }, 60000);
    Xdotool({"keyup", "w"});
    EXPECT_TRUE(walked) << "the walking keys reach the world again\n" << ServerLog();
    kill(playing.pid, SIGINT);
    EXPECT_EQ(0, Wait(playing.pid, 20000)) << Log() << Err();
    EXPECT_EQ("", UnexpectedErrorLines(Log()));
    EXPECT_EQ(std::string::npos, Err().find("ALSA")) << Err();
}

}  // namespace
