// The program as a player starts it, from a test: a folder of its own, the local server beside it,
// and (for the windowed runs) a virtual display worked with the pointer and the keys.
#pragma once

#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "Testing/XWindowCapture.h"
#include "Testing/Xvfb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace VhProcessTesting {

// The server makes its whole placeholder world before it listens, and a signal that comes
// meanwhile is acted on only after that: both take tens of seconds on a loaded machine under the
// sanitizers.
constexpr uint32_t kServerStartMs = 300000;

class VhProcess {
public:
    // The program's folder and environment; the test starts the server and the program.
    void Prepare() {
        const std::string built = Testing::ProgramBeside("Game/Main/Vh");
        ASSERT_TRUE(std::filesystem::exists(built)) << built << " is built with the program";
        // A copy of its own: the log file goes beside the program.
        std::filesystem::create_directories(m_dir.File("game"));
        std::filesystem::copy_file(built, Program());
        m_dir.Write("lsan.supp", "leak:libdbus-1.so\n");
        m_env = {"XDG_DATA_HOME=" + m_dir.File("data"), "XDG_CONFIG_HOME=" + m_dir.File("config"),
                 "XDG_RUNTIME_DIR=" + m_dir.File(""),
                 // The records for every account stay in the test's folder, whoever runs it.
                 "VH_MACHINE_ROOT=" + m_dir.File("machine"), "DISPLAY=", "WAYLAND_DISPLAY=",
                 "SDL_VIDEODRIVER=", "LSAN_OPTIONS=suppressions=" + m_dir.File("lsan.supp"),
                 // Until a test starts the local server, every server name leads to a loopback port
                 // where nothing listens: a start that goes further than the test meant looks no
                 // name up.
                 "VH_RESOLVE=" + ResolveAllTo("1")};
    }
    // Every server name the program looks up, led to one loopback port.
    static std::string ResolveAllTo(const std::string& port) {
        const Testing::ProcessResult list =
            Testing::RunProcess({Testing::ProgramBeside("tools/VhServer"), "--resolve-list", port});
        std::string resolve = list.out;
        while (!resolve.empty() && resolve.back() == '\n')
            resolve.pop_back();
        return resolve;
    }
    // Ends what the test started: a program that a failed check left running does not outlive it.
    void Finish() {
        for (pid_t pid : m_started)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            EXPECT_EQ(0, Wait(m_server, kServerStartMs));
        }
    }

    // The local server, as the run command starts it: the program's file-server names lead to it.
    void StartServer(std::vector<std::string> args = {}) {
        const std::string server = Testing::ProgramBeside("tools/VhServer");
        ASSERT_TRUE(std::filesystem::exists(server)) << server << " is built with the program";
        const std::string out = m_dir.File("server.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The program file, which only installations ask for, is named by the tests that need it.
        // The account's characters stay in the test's folder, as the run command keeps them in the
        // run folder: a server started again there lists them as they were left.
        if (args.empty())
            args = {"--program", m_dir.File("no-program"), "--characters", m_dir.File("VhServer.characters")};
        // Servers run side by side here: each portal takes a free port.
        args.insert(args.end(), {"--portal-port", "0"});
        // Every server of the test programs serves the same start-up download: they encode it
        // once between them, in a folder beside the programs (unless the run names another).
        setenv("VH_ENCODED_CACHE", Testing::ProgramBeside("encoded-files").c_str(), 0);
        args.insert(args.begin(), server);
        args = Testing::DyingWithTest(std::move(args));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(0, posix_spawn(&m_server, argv[0], &actions, nullptr, argv.data(), environ));
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "listening on 127.0.0.1:";
        const std::string loginMarker = "login and game on 127.0.0.1:";
        ASSERT_TRUE(Testing::WaitUntil(
            [&] { return m_dir.Read("server.out").find(loginMarker) != std::string::npos; }, kServerStartMs))
            << m_dir.Read("server.out");
        const std::string first = m_dir.Read("server.out");
        const size_t at = first.find(marker);
        ASSERT_NE(std::string::npos, at) << first;
        const std::string port = std::to_string(std::stoul(first.substr(at + marker.size())));
        m_loginPort = std::to_string(std::stoul(first.substr(first.find(loginMarker) + loginMarker.size())));
        const std::string portalMarker = "portal on 127.0.0.1:";
        if (const size_t portal = first.find(portalMarker); portal != std::string::npos)
            m_portalPort = std::to_string(std::stoul(first.substr(portal + portalMarker.size())));
        const std::string resolve = ResolveAllTo(port);
        ASSERT_FALSE(resolve.empty());
        // Taken over the one Prepare set: the later value of a name wins.
        m_env.push_back("VH_RESOLVE=" + resolve);
    }

    // The program's folder (or another one the test made) starts with a copy of the archive that
    // one whole start-up download filled, made on the first call of the test program: a test whose
    // subject comes after the download does not wait for all of it again, and the start-up
    // download only finds every file current. The program writes its archive, so each folder gets
    // a copy of its own, never a link.
    void CopyDownloadedArchive(const std::string& folder = "game");
    // Keeps this test's archive, which a whole start-up download has just filled and the program
    // has closed, for the test program's later tests (the first one kept stays).
    void KeepDownloadedArchive();

    std::string Program() const { return m_dir.File("game/Vh"); }
    std::string Err() const { return m_dir.Read("err.txt"); }
    std::string Log() const { return m_dir.Read("game/Vh.log"); }
    std::string ServerLog() const { return m_dir.Read("server.out"); }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // Starts the program (its standard error into err.txt); the caller ends it. The test's
    // variables replace the environment's of the same name.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                const std::string& program = "") {
        std::vector<std::string> all = {program.empty() ? Program() : program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> overrides = m_env;
        overrides.insert(overrides.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> environment;
        const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& o : overrides)
                replaced |= nameOf(o) == nameOf(entry);
            if (!replaced)
                environment.push_back(entry);
        }
        for (const std::string& o : overrides) {
            // A later value of the same name wins.
            std::erase_if(environment, [&](const std::string& e) { return nameOf(e) == nameOf(o); });
            environment.push_back(o);
        }
        all = Testing::DyingWithTest(std::move(all));
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const std::string err = m_dir.File("err.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        EXPECT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()));
        posix_spawn_file_actions_destroy(&actions);
        m_started.push_back(pid);
        return pid;
    }

    // The exit code, or -1 when it had not ended within the bound (it is then killed).
    // With killLate false a program still running is left so, and the answer is -2.
    static int Wait(pid_t pid, unsigned timeoutMs, bool killLate = true) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        Testing::PollPause pause;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                if (!killLate)
                    return -2;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            pause();
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Testing::TempDir m_dir;
    std::vector<std::string> m_env;
    pid_t m_server = 0;
    std::vector<pid_t> m_started;
    std::string m_loginPort;
    std::string m_portalPort;
};

// The program, started as the run command starts it from an empty folder (with the local
// preferences given beside it, if any), downloads every file the local server serves; its login
// link comes up once the download has ended, and an interrupt then closes the archive, left in the
// maker's "game" folder.
inline void DownloadEverything(VhProcess& maker, const std::string& prefs) {
    ASSERT_NO_FATAL_FAILURE(maker.Prepare());
    if (!prefs.empty())
        maker.m_dir.Write("game/Vh.prefs", prefs);
    ASSERT_NO_FATAL_FAILURE(maker.StartServer());
    const pid_t pid = maker.Start({"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + maker.m_loginPort});
    const bool done = Testing::WaitWhileMoving(
        [&] { return VhProcess::Count(maker.ServerLog(), "login: received 2") > 0; },
        [&] { return maker.ServerLog().size() + maker.Log().size(); }, 60000);
    kill(pid, SIGINT);
    const int code = VhProcess::Wait(pid, kServerStartMs);
    maker.Finish();
    ASSERT_TRUE(done) << "the start-up download ends\n" << maker.Log() << maker.ServerLog();
    ASSERT_EQ(0, code) << maker.Log() << maker.Err();
    ASSERT_EQ(std::string::npos, maker.ServerLog().find("warning: no file")) << maker.ServerLog();
}

// The archive of the first whole start-up download of this test program, in a folder of its own
// that goes when the program ends.
struct DownloadedArchive {
    Testing::TempDir dir;
    bool made = false;
    std::string Path() const { return dir.File("Vh.dat"); }

    static DownloadedArchive& Kept() {
        static DownloadedArchive kept;
        return kept;
    }
    static void Make() {
        VhProcess maker;
        ASSERT_NO_FATAL_FAILURE(DownloadEverything(maker, ""));
        ASSERT_NO_FATAL_FAILURE(maker.KeepDownloadedArchive());
    }
};

inline void VhProcess::CopyDownloadedArchive(const std::string& folder) {
    DownloadedArchive& kept = DownloadedArchive::Kept();
    if (!kept.made) {
        ASSERT_NO_FATAL_FAILURE(DownloadedArchive::Make());
    }
    ASSERT_TRUE(kept.made);
    std::filesystem::create_directories(m_dir.File(folder));
    std::filesystem::copy_file(kept.Path(), m_dir.File(folder + "/Vh.dat"),
                               std::filesystem::copy_options::overwrite_existing);
}

inline void VhProcess::KeepDownloadedArchive() {
    DownloadedArchive& kept = DownloadedArchive::Kept();
    if (kept.made)
        return;
    ASSERT_TRUE(std::filesystem::exists(m_dir.File("game/Vh.dat")));
    std::filesystem::copy_file(m_dir.File("game/Vh.dat"), kept.Path(),
                               std::filesystem::copy_options::overwrite_existing);
    kept.made = true;
}

// An archive that a whole start-up download filled, shared by every test program of the build
// that asks for it by name (the tour's parts run side by side, each with its own folders): the
// first one to need it makes it, under a lock the others wait on, and it is made again once the
// program or the server was built anew. The program's local preferences (a profile text, or none)
// go beside the program before the download, so that the archive keeps them as the program saved
// them. Each caller copies it, never links it: the program writes its archive.
inline void CopySharedArchive(VhProcess& into, const std::string& name, const std::string& prefs,
                              const std::string& folder = "game") {
    namespace fs = std::filesystem;
    const std::string shared = Testing::ProgramBeside(name);
    fs::create_directories(shared);
    const auto stampOf = [](const std::string& path) {
        std::error_code failed;
        const auto size = fs::file_size(path, failed);
        const auto time = fs::last_write_time(path, failed).time_since_epoch().count();
        return path + " " + std::to_string(failed ? 0 : size) + " " + std::to_string(failed ? 0 : time) +
               "\n";
    };
    const std::string stamp = stampOf(Testing::ProgramBeside("Game/Main/Vh")) +
                              stampOf(Testing::ProgramBeside("tools/VhServer")) + prefs;
    const int lock = open((shared + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0) << shared << ": " << strerror(errno);
    // Released with the descriptor, also when a failed check returns early or the program dies.
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    ASSERT_EQ(0, flock(lock, LOCK_EX)) << strerror(errno);
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    if (read(shared + "/stamp") != stamp || !fs::exists(shared + "/Vh.dat")) {
        fs::remove(shared + "/stamp");
        VhProcess maker;
        ASSERT_NO_FATAL_FAILURE(DownloadEverything(maker, prefs));
        fs::copy_file(maker.m_dir.File("game/Vh.dat"), shared + "/Vh.dat.new",
                      fs::copy_options::overwrite_existing);
        fs::rename(shared + "/Vh.dat.new", shared + "/Vh.dat");
        std::ofstream(shared + "/stamp", std::ios::binary) << stamp;
    }
    fs::create_directories(into.m_dir.File(folder));
    fs::copy_file(shared + "/Vh.dat", into.m_dir.File(folder + "/Vh.dat"),
                  fs::copy_options::overwrite_existing);
}

class VhProcessXvfb : public VhProcess {
public:
    std::vector<std::string> DisplayEnv() const {
        // The X client libraries keep what they allocate until the process ends.
        return {"DISPLAY=" + m_display.Name(), "SDL_VIDEODRIVER=x11", "SDL_VIDEO_X11_XRANDR=0",
                "LSAN_OPTIONS=detect_leaks=0"};
    }
    // Clicks at a point of the program's window, in its 96-DPI units (the display has 96 DPI).
    void Click(int x, int y) {
        const std::string display = "DISPLAY=" + m_display.Name();
        const Testing::ProcessResult found =
            Testing::RunProcess({Testing::FindProgram("xdotool"), "search", "--name", "Varnholt"}, {display});
        const std::string window = found.out.substr(0, found.out.find('\n'));
        if (window.empty())
            return;
        Testing::RunProcess({Testing::FindProgram("xdotool"), "mousemove", "--window", window,
                             std::to_string(x), std::to_string(y), "click", "1"},
                            {display});
    }
    // Clicks until the program ends (the button it waits for may not be there yet).
    int ClickUntilEnded(pid_t pid, int x, int y, unsigned timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            Click(x, y);
            const int code = Wait(pid, 1000, false);
            if (code != -2)
                return code;
        }
        return Wait(pid, 0);
    }

    // The program's window, as the window system names it; empty while it has none.
    std::string Window() {
        const Testing::ProcessResult found =
            Testing::RunProcess({Testing::FindProgram("xdotool"), "search", "--name", "Varnholt"},
                                {"DISPLAY=" + m_display.Name()});
        return found.out.substr(0, found.out.find('\n'));
    }
    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), Testing::FindProgram("xdotool"));
        const Testing::ProcessResult done = Testing::RunProcess(args, {"DISPLAY=" + m_display.Name()});
        EXPECT_EQ(0, done.exitCode) << args[1] << ": " << done.err;
    }

    // The window's pixels as the X server holds them, read back by ImageMagick's import.
    struct Capture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgb;
        uint32_t At(int x, int y) const {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
            return uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
        }
        // Pixels of the rectangle {x, y, w, h} (top-left origin) other than colour.
        size_t CountOther(int x, int y, int w, int h, uint32_t colour) const {
            size_t n = 0;
            for (int row = y; row < y + h && row < height; ++row)
                for (int column = x; column < x + w && column < width; ++column)
                    n += At(column, row) != colour;
            return n;
        }
        // The rectangle's most frequent colour.
        uint32_t Dominant(int x, int y, int w, int h) const {
            std::map<uint32_t, size_t> counts;
            for (int row = y; row < y + h && row < height; ++row)
                for (int column = x; column < x + w && column < width; ++column)
                    ++counts[At(column, row)];
            uint32_t best = 0;
            size_t most = 0;
            for (const auto& [colour, n] : counts)
                if (n > most)
                    best = colour, most = n;
            return best;
        }
    };
    // Read over the test's own connection to the display: the waits poll it many times a second.
    bool CaptureWindow(const std::string& window, Capture* out) {
        return m_capture.Capture(window, &out->width, &out->height, &out->rgb) && out->width > 0 &&
               out->height > 0;
    }

    // A rectangle of the window (top-left origin) and what it shows.
    struct Box {
        const char* what;
        int x, y, w, h;
    };
    // The frames of the program's interface dump (VH_UI_DUMP) of one kind whose text starts with
    // the words, in window pixels from the top-left, top first.
    static std::vector<Box> DumpFrames(const std::string& bytes, const std::string& kind,
                                       const std::string& text, const char* what) {
        std::vector<Box> found;
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');)
                f.push_back(field);
            if (f.size() >= 10 && f[0] == "frame" && f[4] == kind &&
                (f.size() == 11 ? f[10] : std::string()).rfind(text, 0) == 0)
                found.push_back({what, std::atoi(f[5].c_str()), std::atoi(f[6].c_str()),
                                 std::atoi(f[7].c_str()), std::atoi(f[8].c_str())});
        }
        std::stable_sort(found.begin(), found.end(), [](const Box& a, const Box& b) { return a.y < b.y; });
        return found;
    }
    // The inside of a box, margin pixels in from each side (clear of the control's border art).
    static Box Inside(const Box& box, int mx, int my, const char* what) {
        return {what, box.x + mx, box.y + my, box.w - 2 * mx, box.h - 2 * my};
    }
    // The login dialog's parts where the screen's forms placed them: inside the account and the
    // password fields, their labels left of them, inside the login button.
    struct LoginDialog {
        Box account, password, accountLabel, passwordLabel, button;
    };
    static bool FindLoginDialog(const std::string& dump, LoginDialog* out) {
        const std::vector<Box> fields = DumpFrames(dump, "Edit", "", "a field");
        const std::vector<Box> labels = DumpFrames(dump, "Text", "", "a label");
        const std::vector<Box> buttons = DumpFrames(dump, "Button", "Login", "the login button");
        if (fields.size() < 2 || buttons.empty())
            return false;
        // A field's label: the text left of it on its row.
        const auto labelOf = [&](const Box& field, const char* what) {
            for (const Box& label : labels)
                if (label.x + label.w <= field.x && label.y < field.y + field.h &&
                    field.y < label.y + label.h)
                    return Box{what, label.x, label.y + 3, label.w, label.h - 6};
            return Box{what, field.x - 120, field.y, 110, field.h};
        };
        *out = {Inside(fields[0], 10, 6, "the account field"), Inside(fields[1], 10, 6, "the password field"),
                labelOf(fields[0], "the account's label"), labelOf(fields[1], "the password's label"),
                Inside(buttons.back(), 14, 14, "the login button")};
        return true;
    }
    // A click in the middle of a box of the window.
    void ClickMiddle(const std::string& window, const Box& box) {
        Xdotool({"mousemove", "--window", window, std::to_string(box.x + box.w / 2),
                 std::to_string(box.y + box.h / 2)});
        Xdotool({"click", "1"});
    }
    // The account and the password typed into the login dialog as a player types them, and its
    // button clicked until the log holds the line: the button is enabled once both fields hold
    // something.
    bool LogInUntil(const std::string& window, const LoginDialog& login, const std::string& line) {
        Xdotool({"windowfocus", window});
        ClickMiddle(window, login.account);
        Xdotool({"type", "--delay", "20", "player@example.com"});
        ClickMiddle(window, login.password);
        Xdotool({"type", "--delay", "20", "secret"});
        return Testing::WaitUntil(
            [&] {
                ClickMiddle(window, login.button);
                return Testing::WaitUntil([&] { return Log().find(line) != std::string::npos; }, 3000);
            },
            120000);
    }
    // What a player sees after logging in and choosing Play: the program, its window and the load
    // screen's last picture.
    struct Playing {
        pid_t pid = 0;
        std::string window;
        Capture loadScreen;
    };
    // The first steps of play: the run command's program on a display shows its login screen in its
    // window (the login dialog with its fields, labels and button, as the window system holds the
    // pixels), takes the account and the password typed as keys and the clicks of the pointer, and
    // logs in at the local server, which leads to the character list, whose Play button takes the
    // click that leads through the load screen into the outpost's game view.
    void EnterTheOutpost(Playing* out) {
        ASSERT_TRUE(m_display.Running()) << m_display.Error();
        ASSERT_NO_FATAL_FAILURE(CopyDownloadedArchive());
        StartServer();
        ASSERT_FALSE(m_portalPort.empty()) << ServerLog();
        std::vector<std::string> env = DisplayEnv();
        env.push_back("VH_PORTAL_PORT=" + m_portalPort);
        env.push_back("VH_UI_DUMP=" + m_dir.File("ui-enter.txt"));
        out->pid = Start(
            {"-log", "-nopatchui", "-authsrv", "127.0.0.1:" + m_loginPort, "-portal", "127.0.0.1"}, env);
        // The start-up download comes first (it finds the copied files current); on a loaded machine
        // it takes a while, so it is waited for while the logs grow.
        ASSERT_TRUE(Testing::WaitWhileMoving([&] { return Count(ServerLog(), "login: received 2") > 0; },
                                             [&] { return ServerLog().size() + Log().size(); }, 60000))
            << Log() << ServerLog();
        ASSERT_NE(std::string::npos, Log().find("Graphics: drawing into the display's windows")) << Log();

        // The login dialog stands under the logo, where the screen's forms place it: the account and
        // the password fields with their labels left of them, and the login button centred under
        // them. The interface dump says where; the window's pixels must show them there.
        LoginDialog login;
        ASSERT_TRUE(
            Testing::WaitUntil([&] { return FindLoginDialog(m_dir.Read("ui-enter.txt"), &login); }, 120000))
            << "the interface dump shows the login dialog\n"
            << m_dir.Read("ui-enter.txt");
        const Box account = login.account, password = login.password, button = login.button;
        const Box accountLabel = login.accountLabel, passwordLabel = login.passwordLabel;
        std::string& window = out->window;
        Capture shot;
        // The window is drawn frame after frame: it is read until the dialog shows (or the bound ends).
        const bool shown = Testing::WaitUntil(
            [&] {
                if (window.empty())
                    window = Window();
                if (window.empty() || !CaptureWindow(window, &shot) || shot.width != 1024 ||
                    shot.height != 768)
                    return false;
                for (const Box& box : {account, password, button})
                    if (shot.CountOther(box.x, box.y, box.w, box.h, 0) < size_t(box.w) * size_t(box.h))
                        return false;
                // The labels' glyphs, which come with the first text drawn.
                for (const Box& label : {accountLabel, passwordLabel})
                    if (shot.CountOther(label.x, label.y, label.w, label.h,
                                        shot.Dominant(label.x, label.y, label.w, label.h)) <= 15)
                        return false;
                return true;
            },
            120000);
        ASSERT_TRUE(shown) << "window " << window << " " << shot.width << " x " << shot.height << "\n"
                           << Log();
        // Nothing but the dialog's background and the fields' own art where the labels are: text pixels.
        for (const Box& label : {accountLabel, passwordLabel}) {
            SCOPED_TRACE(label.what);
            const uint32_t background = shot.Dominant(label.x, label.y, label.w, label.h);
            EXPECT_NE(0u, background);
            EXPECT_GT(shot.CountOther(label.x, label.y, label.w, label.h, background), 15u);
        }
        // The window right of the dialog is the login scene behind it, not the dialog (the news
        // panel takes the left side once its file has come).
        const std::vector<Box> dialogs =
            DumpFrames(m_dir.Read("ui-enter.txt"), "Window", "Login", "the login dialog");
        ASSERT_FALSE(dialogs.empty());
        const Box& dialog = dialogs.back();
        ASSERT_LE(dialog.x + dialog.w + 110, 1024) << "the dialog leaves room at its right";
        const uint32_t dialogBackground =
            shot.Dominant(dialog.x, dialog.y + dialog.h / 2, dialog.w, dialog.h / 2);
        const size_t dialogPixels =
            100 * 100 - shot.CountOther(dialog.x + dialog.w + 10, dialog.y, 100, 100, dialogBackground);
        EXPECT_LT(dialogPixels, 100u) << "the dialog's background reaches past its right edge";

        // Typed as keys and clicked: the account field has the focus, a click moves it to the password
        // field, and the login button logs in. No window manager runs, so the window is given the focus.
        const auto click = [&](const Box& box) {
            Xdotool({"mousemove", "--window", window, std::to_string(box.x + box.w / 2),
                     std::to_string(box.y + box.h / 2)});
            Xdotool({"click", "1"});
        };
        const auto typed = [&](const Box& box, size_t pixels) {
            return CaptureWindow(window, &shot) &&
                   shot.CountOther(box.x, box.y, box.w / 2, box.h,
                                   shot.Dominant(box.x, box.y, box.w, box.h)) > pixels;
        };
        Xdotool({"windowfocus", window});
        Xdotool({"type", "--delay", "20", "player@example.com"});
        ASSERT_TRUE(Testing::WaitUntil([&] { return typed(account, 40); }, 60000)) << "the account shows";
        click(password);
        Xdotool({"type", "--delay", "20", "secret"});
        // The password shows as stars in its own field.
        ASSERT_TRUE(Testing::WaitUntil([&] { return typed(password, 10); }, 60000)) << "the password shows";
        click(button);
        // The portal's four requests, then the login session's message 56 at the server.
        EXPECT_TRUE(Testing::WaitUntil([&] { return Count(ServerLog(), "login: received 56") > 0; }, 60000))
            << ServerLog() << Log();
        // The login screen is done: the state driver opens the character list.
        EXPECT_TRUE(Testing::WaitUntil(
            [&] { return Log().find("Login done: the character list opens") != std::string::npos; }, 60000))
            << Log() << Err();
        EXPECT_EQ(std::string::npos, Log().find("OnAccountLogin err=")) << Log();

        // The character list: its buttons stand in a row along the bottom of the window, Play last (the
        // screen's art draws them in their own colour over the scene).
        std::vector<Box> plays;
        ASSERT_TRUE(Testing::WaitUntil(
            [&] {
                plays = DumpFrames(m_dir.Read("ui-enter.txt"), "Button", "Play", "the play button");
                return !plays.empty();
            },
            60000))
            << "the interface dump shows the Play button\n"
            << m_dir.Read("ui-enter.txt");
        const Box play = {"the play button", plays.back().x + plays.back().w / 2 - 20,
                          plays.back().y + plays.back().h / 2 - 4, 40, 8};
        ASSERT_TRUE(Testing::WaitUntil(
            [&] {
                return CaptureWindow(window, &shot) &&
                       shot.CountOther(play.x, play.y, play.w, play.h, shot.At(play.x + play.w / 2, 700)) ==
                           size_t(play.w) * size_t(play.h);
            },
            60000))
            << "the character list's buttons show\n"
            << Log();
        const uint32_t playColour = shot.Dominant(play.x, play.y, play.w, play.h);
        // Hero, the login's current character, is chosen: Play travels to the character's map at once
        // (no message 10), and the load screen replaces the list.
        const size_t travels = Count(ServerLog(), "login: received 41");
        click(play);
        ASSERT_TRUE(
            Testing::WaitUntil([&] { return Count(ServerLog(), "login: received 41") > travels; }, 60000))
            << ServerLog() << Log();
        EXPECT_EQ(0u, Count(ServerLog(), "login: received 10")) << ServerLog();
        ASSERT_TRUE(Testing::WaitUntil(
            [&] { return Log().find("Connecting to the game: the load screen shows") != std::string::npos; },
            60000))
            << Log();
        // The load screen's own pixels: the Play button's are gone from the row.
        EXPECT_TRUE(Testing::WaitUntil(
            [&] {
                return CaptureWindow(window, &shot) &&
                       shot.Dominant(play.x, play.y, play.w, play.h) != playColour;
            },
            60000));
        out->loadScreen = shot;
        // The game link reaches the local server's game session, which puts Hero in the outpost (420);
        // the client reports its languages once it arrived (145), and the game view replaces the load
        // screen once the server resets the character's control.
        EXPECT_TRUE(Testing::WaitUntil([&] { return Count(ServerLog(), "game: received 145") > 0; }, 120000))
            << ServerLog() << Log();
        EXPECT_TRUE(Testing::WaitUntil(
            [&] { return Log().find("In the game: the game view shows") != std::string::npos; }, 120000))
            << Log();
        // One connect to the game server: none was cancelled by a second one, so the program stays in
        // the game and does not log out.
        EXPECT_EQ(std::string::npos, ServerLog().find("login: received 13")) << ServerLog();
    }

    Testing::XvfbDisplay m_display{96};
    Testing::XWindowCapture m_capture{m_display.Name()};
};

// The log's error and fatal lines: a healthy run logs none. `more` names gaps a caller's own path
// meets besides.
inline std::string UnexpectedErrorLines(const std::string& log, const std::vector<std::string>& more = {}) {
    std::string errors;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Error:") == std::string::npos && line.find("Fatal:") == std::string::npos)
            continue;
        bool known = false;
        for (const std::string& gap : more)
            known |= line.find(gap) != std::string::npos;
        if (!known)
            errors += line + "\n";
    }
    return errors;
}

}  // namespace VhProcessTesting
