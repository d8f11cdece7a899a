// The program as a player starts it: from a folder of its own, with no display, its file servers
// found at the local server as the run command arranges.
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

class VhProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string built = Testing::ProgramBeside("Game/Main/Vh");
        ASSERT_TRUE(std::filesystem::exists(built)) << built << " is built with the program";
        // A copy of its own: the log file goes beside the program.
        std::filesystem::create_directories(m_dir.File("game"));
        std::filesystem::copy_file(built, Program());
        m_dir.Write("lsan.supp", "leak:libdbus-1.so\n");
        m_env = {"XDG_DATA_HOME=" + m_dir.File("data"),
                 "XDG_CONFIG_HOME=" + m_dir.File("config"),
                 "XDG_RUNTIME_DIR=" + m_dir.File(""),
                 "DISPLAY=",
                 "WAYLAND_DISPLAY=",
                 "LSAN_OPTIONS=suppressions=" + m_dir.File("lsan.supp")};
        StartServer();
    }
    void TearDown() override {
        // A program that a failed check left running does not outlive the test.
        for (pid_t pid : m_started)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            EXPECT_EQ(0, Wait(m_server, 20000));
        }
    }

    // The local server, as the run command starts it: the program's file-server names lead to it.
    void StartServer() {
        const std::string server = Testing::ProgramBeside("tools/VhServer");
        ASSERT_TRUE(std::filesystem::exists(server)) << server << " is built with the program";
        const std::string out = m_dir.File("server.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv = {const_cast<char*>(server.c_str()), nullptr};
        ASSERT_EQ(0, posix_spawn(&m_server, argv[0], &actions, nullptr, argv.data(), environ));
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "listening on 127.0.0.1:";
        const std::string loginMarker = "login and game on 127.0.0.1:";
        ASSERT_TRUE(Testing::WaitUntil(
            [&] { return m_dir.Read("server.out").find(loginMarker) != std::string::npos; }, 20000))
            << m_dir.Read("server.out");
        const std::string first = m_dir.Read("server.out");
        const size_t at = first.find(marker);
        ASSERT_NE(std::string::npos, at) << first;
        const std::string port = std::to_string(std::stoul(first.substr(at + marker.size())));
        m_loginPort = std::to_string(std::stoul(first.substr(first.find(loginMarker) + loginMarker.size())));
        const Testing::ProcessResult list = Testing::RunProcess({server, "--resolve-list", port});
        ASSERT_EQ(0, list.exitCode);
        std::string resolve = list.out;
        while (!resolve.empty() && resolve.back() == '\n')
            resolve.pop_back();
        m_env.push_back("VH_RESOLVE=" + resolve);
    }

    std::string Program() const { return m_dir.File("game/Vh"); }
    std::string Log() const { return m_dir.Read("game/Vh.log"); }
    std::string ServerLog() const { return m_dir.Read("server.out"); }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // Starts the program; the caller ends it.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> all = {Program()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            environment.push_back(*e);
        environment.insert(environment.end(), m_env.begin(), m_env.end());
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()));
        m_started.push_back(pid);
        return pid;
    }

    // The exit code, or -1 when it had not ended within the bound (it is then killed).
    static int Wait(pid_t pid, unsigned timeoutMs) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Testing::TempDir m_dir;
    std::vector<std::string> m_env;
    pid_t m_server = 0;
    std::vector<pid_t> m_started;
    std::string m_loginPort;
};

TEST_F(VhProcessTest, ExitSwitchEndsAtOnceAndClosesItsLog) {
    const pid_t pid = Start({"-exit", "-log"});
    EXPECT_EQ(0, Wait(pid, 20000));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("game/Vh.log")));
    EXPECT_EQ("", Log());
    // Nothing past the exit switch ran: no per-user data folder was made.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("data")));
}

TEST_F(VhProcessTest, RunsUntilInterruptedThenEndsInOrder) {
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
        // after the start-up download, which on a loaded machine takes its time: the bound only
        // keeps a hung start from holding the run.
        ASSERT_TRUE(
            Testing::WaitUntil([&] { return Count(ServerLog(), "login: received 2") > round; }, 180000))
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
        EXPECT_TRUE(std::filesystem::exists(m_dir.File("data")));
        ++round;
    }
}

}  // namespace
