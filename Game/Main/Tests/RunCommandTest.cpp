// The run command as a person uses it from a terminal: the script that runs the installed program
// with the local server beside it (scripts/run-installed.sh, what scripts/run.sh ends in), over a
// run folder of the test's own with the program and the server built beside the tests.
#include "Game/Main/Main.h"
#include "Game/Main/Tests/VhProcess.h"

#include <dirent.h>

namespace {

using namespace VhProcessTesting;

// An orderly end under the sanitizers on a loaded machine: what an end that hangs never meets.
constexpr unsigned kEndMs = 60000;

class RunCommandTest : public ::testing::Test, protected VhProcessXvfb {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Prepare());
        std::filesystem::copy_file(Testing::ProgramBeside("tools/VhServer"), m_dir.File("game/VhServer"));
    }
    void TearDown() override {
        // A command a failed check left running takes what it started with it.
        for (pid_t pid : m_commands)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        // And what a broken command left behind does not outlive the test.
        for (pid_t pid : Running())
            kill(pid, SIGKILL);
        Finish();
    }

    enum class Interrupt { AT_ITS_DEFAULT, IGNORED };
    // The command in a process group of its own, as a terminal starts a job (or, with the interrupt
    // ignored, as the background job of another script); its standard output and error go to
    // outName in the test's folder.
    pid_t StartCommand(const std::vector<std::string>& env, Interrupt interrupt = Interrupt::AT_ITS_DEFAULT,
                       const std::string& outName = "command.txt") {
        std::vector<std::string> args = {Testing::FindProgram("bash")};
        if (interrupt == Interrupt::IGNORED)
            args.insert(args.end(), {"-c", "trap '' INT; exec bash \"$@\"", "bash"});
        args.insert(args.end(), {Testing::ProgramBeside("scripts/run-installed.sh"), m_dir.File("game"),
                                 "-log", "-nopatchui"});
        args = Testing::DyingWithTest(std::move(args));
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            environment.push_back(*e);
        std::vector<std::string> overrides = m_env;
        overrides.insert(overrides.end(), env.begin(), env.end());
        // A portal of its own: servers run side by side here.
        overrides.push_back("VH_PORTAL_PORT=0");
        for (const std::string& o : overrides) {
            const std::string name = o.substr(0, o.find('=') + 1);
            std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            environment.push_back(o);
        }
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = m_dir.File(outName);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()));
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        m_commands.push_back(pid);
        return pid;
    }
    std::string CommandOut(const std::string& name = "command.txt") const { return m_dir.Read(name); }
    std::string RunServerLog() const { return m_dir.Read("game/VhServer.log"); }

    // The processes that run a program of the run folder (the program, the server), whoever
    // started them.
    std::vector<pid_t> Running() const {
        std::vector<pid_t> found;
        const std::string folder = std::filesystem::canonical(m_dir.File("game")).string() + "/";
        DIR* proc = opendir("/proc");
        if (!proc)
            return found;
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = pid_t(atoi(entry->d_name));
            if (pid <= 0)
                continue;
            char exe[PATH_MAX];
            const ssize_t n =
                readlink(("/proc/" + std::string(entry->d_name) + "/exe").c_str(), exe, sizeof(exe) - 1);
            if (n > 0 && std::string(exe, size_t(n)).rfind(folder, 0) == 0)
                found.push_back(pid);
        }
        closedir(proc);
        return found;
    }

    // The command's program has logged in at its server: the login link stands (the server said
    // hello and took the program's reports), which comes after the start-up download.
    bool LoggedIn(size_t before) {
        return Testing::WaitWhileMoving([&] { return Count(RunServerLog(), "login: received 2") > before; },
                                        [&] { return RunServerLog().size() + Log().size(); }, 120000);
    }

    std::vector<pid_t> m_commands;
};

// Ctrl+C in the terminal: the interrupt goes to the command's whole process group (the script and
// the server; the program runs in a session of its own), at the moment the program's server goes
// away under it: once the program has logged in, and as soon as it runs, whatever it does then (its
// start-up download, its connections). The program ends in order, the command ends with its code,
// and nothing it started runs on; the next run finds the archive whole. With and without a display,
// and with the interrupt ignored where the command started (the background job of another script),
// which a shell cannot catch.
TEST_F(RunCommandTest, CtrlCEndsEverythingTheCommandStarted) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    struct Case {
        const char* what;
        bool display;
        Interrupt interrupt;
        bool loggedIn;
    };
    const Case cases[] = {
        {"off screen", false, Interrupt::AT_ITS_DEFAULT, true},
        {"on the display", true, Interrupt::AT_ITS_DEFAULT, true},
        {"off screen, started with the interrupt ignored", false, Interrupt::IGNORED, true},
        {"on the display, started with the interrupt ignored", true, Interrupt::IGNORED, true},
        {"off screen, as soon as the program runs", false, Interrupt::AT_ITS_DEFAULT, false},
        {"on the display, as soon as the program runs", true, Interrupt::AT_ITS_DEFAULT, false},
    };
    const auto noDamage = [&] {
        for (const char* wrong : {"Fatal", "Repairing corrupt archive", "damaged"})
            EXPECT_EQ(std::string::npos, Log().find(wrong)) << Log();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier run's logs: its login is not this one's.
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        std::filesystem::remove(m_dir.File("game/VhServer.log"));
        const pid_t command =
            StartCommand(c.display ? DisplayEnv() : std::vector<std::string>{}, c.interrupt);
        if (c.loggedIn) {
            ASSERT_TRUE(LoggedIn(0)) << CommandOut() << Log() << RunServerLog();
        } else {
            // The program's log is opened early in its start: it runs and has caught the interrupt.
            ASSERT_TRUE(Testing::WaitUntil([&] { return Running().size() == 2 && !Log().empty(); }, 120000))
                << CommandOut() << RunServerLog();
        }
        EXPECT_EQ(2u, Running().size()) << "the program and the server run";
        kill(-command, SIGINT);
        EXPECT_EQ(0, Wait(command, kEndMs)) << CommandOut() << Log();
        EXPECT_EQ(std::vector<pid_t>{}, Running()) << "nothing of the run goes on";
        EXPECT_EQ(1u, Count(Log(), "Debug: Interrupted, shutting down.")) << Log();
        noDamage();
    }
    // The last one's archive is whole too: the next run logs in without a repair.
    std::filesystem::remove(m_dir.File("game/Vh.log"));
    const pid_t command = StartCommand({});
    ASSERT_TRUE(LoggedIn(0)) << CommandOut() << Log() << RunServerLog();
    kill(-command, SIGINT);
    EXPECT_EQ(0, Wait(command, kEndMs)) << CommandOut() << Log();
    noDamage();
}

// Ctrl+C at any moment of the start: while the command waits for its server to make its world,
// as the program starts, while it downloads and connects. Whatever it hits, the command ends (with
// the interrupt's code before the program runs, with the program's once it does), and nothing it
// started runs on: no program starts after it, and a program that started ends in order.
TEST_F(RunCommandTest, CtrlCAtAnyMomentOfTheStartEndsEverything) {
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    // A moment after the start, or (at none) the moment the program's process appears, before it
    // has caught the interrupt itself.
    for (const unsigned ms :
         {0u, 100u, 300u, 600u, 1000u, 2000u, 3000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(ms == 0xFFFFFFFFu ? "as the program appears"
                                       : std::to_string(ms) + " ms after the start");
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        const pid_t command = StartCommand({});
        if (ms == 0xFFFFFFFFu) {
            const auto appeared = [&] {
                for (pid_t pid : Running()) {
                    std::error_code gone;
                    const std::string exe =
                        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone).string();
                    if (!gone && !exe.ends_with("/VhServer"))
                        return true;
                }
                return false;
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndMs);
            while (!appeared() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        kill(-command, SIGINT);
        const int code = Wait(command, kEndMs);
        EXPECT_TRUE(code == 0 || code == 128 + SIGINT) << code << "\n" << CommandOut() << Log();
        // Nothing starts later either.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(std::vector<pid_t>{}, Running()) << "nothing of the run goes on";
        if (code == 0) {
            EXPECT_EQ(1u, Count(Log(), "Debug: Interrupted, shutting down.")) << Log();
        }
        EXPECT_EQ(std::string::npos, Log().find("Fatal")) << Log();
        EXPECT_EQ(std::string::npos, Log().find("damaged")) << Log();
    }
}

// The command killed outright (its terminal's window closed by force, a kill from a task manager):
// the program and the server do not run on by themselves; the program ends in order.
TEST_F(RunCommandTest, AProgramWhoseCommandIsGoneEndsInOrder) {
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    const pid_t command = StartCommand({});
    ASSERT_TRUE(LoggedIn(0)) << CommandOut() << Log() << RunServerLog();
    const std::vector<pid_t> started = Running();
    EXPECT_EQ(2u, started.size());
    kill(command, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, Wait(command, kEndMs));
    EXPECT_TRUE(Testing::WaitUntil([&] { return Running().empty(); }, kEndMs)) << Log();
    EXPECT_EQ(1u, Count(Log(), "Debug: Interrupted, shutting down.")) << Log();
    EXPECT_EQ(std::string::npos, Log().find("Fatal")) << Log();
}

// A second run command over the same run folder while the first runs finds it before touching
// anything of it: it says so and ends with the code of a second copy, the first one's server log
// stays as it was and its program runs on.
TEST_F(RunCommandTest, ASecondCommandFindsTheFirstAndLeavesItAlone) {
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    const pid_t first = StartCommand({});
    ASSERT_TRUE(LoggedIn(0)) << CommandOut() << Log() << RunServerLog();
    const std::string serverLog = RunServerLog();
    const std::vector<pid_t> running = Running();
    const pid_t second = StartCommand({}, Interrupt::AT_ITS_DEFAULT, "second.txt");
    EXPECT_EQ(int(MAIN_EXIT_ALREADY_RUNNING), Wait(second, kEndMs)) << CommandOut("second.txt");
    EXPECT_NE(std::string::npos, CommandOut("second.txt").find("already runs from"))
        << CommandOut("second.txt");
    EXPECT_EQ(0u, RunServerLog().rfind(serverLog, 0)) << "the first server's log stays\n" << RunServerLog();
    EXPECT_EQ(running, Running()) << "the first run goes on, and nothing else started";
    kill(-first, SIGINT);
    EXPECT_EQ(0, Wait(first, kEndMs)) << CommandOut() << Log();
    EXPECT_EQ(std::vector<pid_t>{}, Running());
}

// A display named where the program starts that does not answer (no X server behind its name): the
// start says so where it was started and ends with the display's code at once, before it downloads
// or connects anything, whether the run command started it with its server or it was started alone.
TEST_F(RunCommandTest, AStartOnADisplayThatDoesNotAnswerSaysSoAndEnds) {
    int number = 4000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const std::string said =
        ": The display '" + display + "' does not answer; the program cannot open its window.";
    for (const bool command : {true, false}) {
        SCOPED_TRACE(command ? "under the run command" : "alone");
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        std::filesystem::remove(m_dir.File("err.txt"));
        int code = -1;
        std::string err;
        if (command) {
            code = Wait(StartCommand({"DISPLAY=" + display}), kEndMs);
            err = CommandOut();
            EXPECT_EQ(0u, Count(RunServerLog(), "request for")) << RunServerLog();
            EXPECT_EQ(0u, Count(RunServerLog(), "login: received")) << RunServerLog();
        } else {
            code = Wait(Start({"-log", "-nopatchui"}, {"DISPLAY=" + display}), kEndMs);
            err = Err();
        }
        EXPECT_EQ(int(MAIN_EXIT_DISPLAY), code) << err << Log();
        EXPECT_EQ(1u, Count(err, said)) << err;
        EXPECT_EQ(1u, Count(Log(), "Error:" + said.substr(1))) << Log();
        EXPECT_EQ(std::vector<pid_t>{}, Running());
        // Nothing past the display was done: no per-user data folder was made.
        EXPECT_FALSE(std::filesystem::exists(m_dir.File("data"))) << Log();
    }
}

// A disk that refuses the archive's writes at the first start-up download (full: here the file size
// limit the system holds the program to, which cuts and refuses writes as a full disk does, with its
// signal ignored as a full disk sends none). The start says at once that the archive cannot be
// written, naming it as the system does, and ends with the archive's code, instead of waiting for
// the stall time and blaming the connection; its log holds whole lines only.
TEST_F(RunCommandTest, AFullDiskAtTheFirstStartSaysSoAtOnce) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "on the display" : "off screen");
        std::filesystem::remove(m_dir.File("game/Vh.dat"));
        std::filesystem::remove(m_dir.File("game/Vh.log"));
        std::filesystem::remove(m_dir.File("err.txt"));
        std::vector<std::string> env = {"VH_PORTAL_PORT=" + m_portalPort};
        if (display) {
            const std::vector<std::string> shown = DisplayEnv();
            env.insert(env.end(), shown.begin(), shown.end());
        }
        // 1 MiB for any file the program writes: its log stays far below it, its archive not.
        const std::string limited = "trap '' XFSZ; ulimit -f 1024; exec \"$@\"";
        const pid_t pid = Start({"-c", limited, "bash", Program(), "-log", "-nopatchui", "-authsrv",
                                 "127.0.0.1:" + m_loginPort, "-portal", "127.0.0.1"},
                                env, Testing::FindProgram("bash"));
        // On the display the message waits for its OK.
        const int code = display ? ClickUntilEnded(pid, 428, 270, kEndMs) : Wait(pid, kEndMs);
        EXPECT_EQ(int(MAIN_EXIT_ARCHIVE), code) << Err() << Log();
        const std::string log = Log();
        EXPECT_EQ(1u, Count(log, "Unable To Open Archive File")) << log;
        EXPECT_NE(std::string::npos, log.find(m_dir.File("game/Vh.dat"))) << log;
        EXPECT_EQ(std::string::npos, log.find("Unable To Connect")) << log;
        EXPECT_EQ(std::string::npos, log.find('\\')) << "paths as the system writes them\n" << log;
        if (!display) {
            EXPECT_NE(std::string::npos, Err().find("Unable To Open Archive File")) << Err();
        }
        // Whole lines: each begins with its severity and ends with its end.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ("\r\n", log.substr(log.size() - 2));
        for (size_t at = 0; at < log.size(); at = log.find("\r\n", at) + 2) {
            const std::string start = log.substr(at, 7);
            EXPECT_TRUE(start.starts_with("Debug: ") || start.starts_with("Error: ") ||
                        start.starts_with("Perf: "))
                << "a line at " << at << ": " << log.substr(at, 80);
            if (log.find("\r\n", at) == std::string::npos)
                break;
        }
    }
}

// The server goes away under the login screen (here the test ends it), a login then reaches no server
// and the dialog offers the restart: Restart starts the program again in the command's own process,
// with the switches it was started with (the download without its window, the servers the command
// named), so the command waits for it, and Ctrl+C then ends it as before.
TEST_F(RunCommandTest, ARestartStaysUnderTheCommandWithItsSwitches) {
    ASSERT_TRUE(m_display.Running()) << m_display.Error();
    ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
    std::vector<std::string> env = DisplayEnv();
    env.push_back("VH_UI_DUMP=" + m_dir.File("ui.txt"));
    const pid_t command = StartCommand(env);
    LoginDialog login;
    ASSERT_TRUE(Testing::WaitWhileMoving([&] { return FindLoginDialog(m_dir.Read("ui.txt"), &login); },
                                         [&] { return RunServerLog().size() + Log().size(); }, 120000))
        << CommandOut() << Log();
    pid_t program = 0, server = 0;
    for (pid_t pid : Running()) {
        const std::string exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string();
        (exe.ends_with("/VhServer") ? server : program) = pid;
    }
    ASSERT_NE(0, program);
    ASSERT_NE(0, server);
    const std::string switches = m_dir.Read("/proc/" + std::to_string(program) + "/cmdline");
    kill(server, SIGTERM);
    ASSERT_TRUE(Testing::WaitUntil([&] { return Running().size() == 1; }, kEndMs));

    const std::string window = Window();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(LogInUntil(window, login, "OnAccountLogin err=58")) << Log();
    std::vector<Box> restart;
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            restart = DumpFrames(m_dir.Read("ui.txt"), "Button", "Restart", "the restart button");
            return !restart.empty();
        },
        60000))
        << m_dir.Read("ui.txt");
    // Clicked until the program that shows it has handed over: the new one empties the log and
    // downloads without its window, as the first one did.
    const auto restarted = [&] {
        const std::string log = Log();
        return log.find("OnAccountLogin err=58") == std::string::npos &&
               log.find("Download progress: connecting") != std::string::npos;
    };
    ASSERT_TRUE(Testing::WaitUntil(
        [&] {
            if (Log().find("OnAccountLogin err=58") != std::string::npos)
                ClickMiddle(window, restart.front());
            return Testing::WaitUntil(restarted, 3000);
        },
        120000))
        << Log();
    EXPECT_EQ(std::vector<pid_t>{program}, Running()) << "the program goes on in the command's process";
    EXPECT_EQ(switches, m_dir.Read("/proc/" + std::to_string(program) + "/cmdline"));
    int status = 0;
    EXPECT_EQ(0, waitpid(command, &status, WNOHANG)) << "the command waits for the new program";
    kill(-command, SIGINT);
    EXPECT_EQ(0, Wait(command, kEndMs)) << CommandOut() << Log();
    EXPECT_EQ(std::vector<pid_t>{}, Running());
}

}  // namespace
