// The program left idle: it runs its frames at 60 per second with nothing to draw and no server
// to talk to, for ten seconds, and its CPU time over that span is the cost of pacing the frames.
// Run after building the program and the local server (the release preset's Vh and VhServer);
// the program's file servers are the local server, as in the run command. Without a GPU the
// frames are drawn by Mesa's software rasteriser on threads of its own, so the CPU over the span
// is also given per thread, split into Mesa's threads and the program's own. The own share is
// still more than a player with a graphics card pays: the rasteriser also shades vertices and
// sorts triangles into tiles on the thread that draws.
#include <dirent.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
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

namespace {

std::filesystem::path s_program;
std::filesystem::path s_server;

// A child process with its output in a file; ended by the destructor when still running.
struct CChild {
    pid_t pid = 0;
    ~CChild() {
        if (pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool Start(std::vector<std::string> args, const std::vector<std::string>& env, const std::string& out) {
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (std::string& e : envCopy)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!out.empty())
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error)
            pid = 0;
        return !error;
    }
    bool Alive() const { return pid && waitpid(pid, nullptr, WNOHANG) == 0; }
    // Ends the program as Ctrl+C does and returns its CPU seconds.
    double Stop() {
        kill(pid, SIGINT);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        pid = 0;
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
};

// Clock ticks of user and system time from a /proc stat line, and the thread's name.
bool ParseStat(const std::string& line, std::string* name, double* ticks) {
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    *name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    *ticks = 0;
    int index = 3;
    for (; fields >> field && index <= 15; ++index) {
        if (index >= 14)
            *ticks += std::stod(field);
    }
    return index > 15;
}

struct ThreadTime {
    std::string name;
    double ticks = 0;
    // Times the thread went to sleep on its own: each is a wake-up later.
    double sleeps = 0;
};

// Every thread of a process by its id: name and CPU ticks so far.
std::map<int, ThreadTime> ThreadTimes(pid_t pid) {
    std::map<int, ThreadTime> times;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (!dir)
        return times;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat(taskDir + "/" + entry->d_name + "/stat");
        std::string line;
        ThreadTime time;
        if (!std::getline(stat, line) || !ParseStat(line, &time.name, &time.ticks))
            continue;
        std::ifstream status(taskDir + "/" + entry->d_name + "/status");
        const std::string key = "voluntary_ctxt_switches:";
        while (std::getline(status, line))
            if (line.rfind(key, 0) == 0)
                time.sleeps = std::stod(line.substr(key.size()));
        times[std::atoi(entry->d_name)] = time;
    }
    closedir(dir);
    return times;
}

// Mesa names the threads it starts for drawing after its driver, and its shader cache's after the
// cache.
bool IsMesaThread(const std::string& name) {
    return name.rfind("llvmpipe", 0) == 0 || name.rfind("lp:", 0) == 0 ||
           name.find("disk$") != std::string::npos;
}

// CPU seconds so far of the program's own threads, Mesa's left out.
double OwnCpuSeconds(pid_t pid) {
    double ticks = 0;
    for (const auto& [id, time] : ThreadTimes(pid))
        if (!IsMesaThread(time.name))
            ticks += time.ticks;
    return ticks / double(sysconf(_SC_CLK_TCK));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The port in the local server's output once its line is whole; empty before.
std::string PortIn(const std::string& text) {
    const char* line = "listening on 127.0.0.1:";
    const size_t at = text.find(line);
    const size_t end = at == std::string::npos ? at : text.find('\n', at);
    return end == std::string::npos ? std::string() : text.substr(at + strlen(line), end - at - strlen(line));
}

// The port the local server prints once it listens: read each time its output file changes, until
// the line is whole, the server ends or the outer limit passes (five minutes: a loaded machine may
// take long to start it, and a wait on the event costs nothing meanwhile). Empty when it never came.
std::string WaitForPort(pid_t server, const std::filesystem::path& out) {
    const int changes = inotify_init1(IN_CLOEXEC);
    const int ended = int(syscall(SYS_pidfd_open, server, 0));
    std::string port;
    if (changes < 0 || ended < 0 || inotify_add_watch(changes, out.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
        std::fprintf(stderr, "BenchIdle: cannot watch the local server: %s\n", std::strerror(errno));
    } else {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        bool gone = false;
        // Watched before the first read: a line written in between still wakes the poll.
        while ((port = PortIn(ReadFile(out))).empty() && !gone) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd fds[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
            if (poll(fds, 2, int(left.count())) < 0 && errno != EINTR)
                break;
            // An ended server's output may still hold the line: the loop reads it once more.
            gone = (fds[1].revents & POLLIN) != 0;
            if (fds[0].revents & POLLIN) {
                char events[4096];
                while (read(changes, events, sizeof(events)) < 0 && errno == EINTR) {
                }
            }
        }
    }
    if (changes >= 0)
        close(changes);
    if (ended >= 0)
        close(ended);
    return port;
}

void BM_IdleFrames(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hv-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    // A runtime folder of its own: a copy of the program running beside the benchmark holds its
    // locks in the user's, and this copy would wait on them and draw nothing.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        std::filesystem::create_directories(dir / name);
        env.push_back(std::string(name) + "=" + (dir / name).string());
    }
    std::filesystem::permissions(dir / "XDG_RUNTIME_DIR", std::filesystem::perms::owner_all);
    env.push_back("DISPLAY=");
    env.push_back("WAYLAND_DISPLAY=");

    // The file servers are the local server: no name is looked up.
    CChild server;
    const std::filesystem::path serverOut = dir / "server.txt";
    if (!server.Start({s_server.string()}, env, serverOut.string())) {
        state.SkipWithError("the local server did not start");
        return;
    }
    const std::string port = WaitForPort(server.pid, serverOut);
    CChild lister;
    const std::filesystem::path listOut = dir / "resolve.txt";
    if (port.empty() || !lister.Start({s_server.string(), "--resolve-list", port}, env, listOut.string())) {
        state.SkipWithError("the local server did not start");
        return;
    }
    waitpid(lister.pid, nullptr, 0);
    lister.pid = 0;
    std::string resolve = ReadFile(listOut);
    while (!resolve.empty() && (resolve.back() == '\n' || resolve.back() == '\r'))
        resolve.pop_back();
    env.push_back("VH_RESOLVE=" + resolve);

    // The login server is a loopback port nothing listens on.
    const std::vector<std::string> args = {s_program.string(), "-log", "-nopatchui", "-authsrv",
                                           "127.0.0.1:9"};
    // A first run brings the archive beside the program up to date; it is over when the program's
    // own threads stop working hard and its archive stops growing (at most three minutes). Mesa's
    // threads are left out: they draw every frame, and an idle program still draws.
    {
        CChild warm;
        if (!warm.Start(args, env, "")) {
            state.SkipWithError("the program did not start");
            return;
        }
        const std::filesystem::path archive = s_program.parent_path() / "Vh.dat";
        double lastCpu = 0;
        uintmax_t lastBytes = 0;
        for (int step = 0; step < 90 && warm.Alive(); ++step) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const double cpu = OwnCpuSeconds(warm.pid);
            std::error_code error;
            const uintmax_t bytes = std::filesystem::file_size(archive, error);
            if (step >= 2 && cpu - lastCpu < 0.4 && bytes == lastBytes)
                break;
            lastCpu = cpu;
            lastBytes = bytes;
        }
        if (!warm.Alive()) {
            state.SkipWithError("the program ended while it brought its archive up to date");
            return;
        }
        warm.Stop();
    }

    double share = 0, ownShare = 0, mesaShare = 0, ownWakeups = 0;
    for (auto _ : state) {
        CChild program;
        if (!program.Start(args, env, "")) {
            state.SkipWithError("the program did not start");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        // The split by thread measures the login screen left alone: it starts once the program
        // draws (its graphics device has started Mesa's threads; on a loaded machine that took
        // tens of seconds, and a split taken before it measured the start-up) and the screen has
        // had a few seconds to load what it shows.
        const auto drawLimit = start + std::chrono::minutes(3);
        auto draws = [&] {
            for (const auto& [id, time] : ThreadTimes(program.pid))
                if (IsMesaThread(time.name))
                    return true;
            return false;
        };
        while (!draws() && program.Alive() && std::chrono::steady_clock::now() < drawLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!draws()) {
            state.SkipWithError("the program did not start drawing within three minutes");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const std::map<int, ThreadTime> before = ThreadTimes(program.pid);
        const auto splitStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(seconds);
        const std::map<int, ThreadTime> after = ThreadTimes(program.pid);
        const double splitWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - splitStart).count();
        if (!program.Alive()) {
            state.SkipWithError("the program ended before the measurement did");
            break;
        }
        const double cpu = program.Stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        share = cpu / wall;
        state.SetIterationTime(wall);

        std::map<std::string, std::pair<double, double>> byName;  // CPU seconds, wake-ups
        double own = 0, mesa = 0, ownSleeps = 0;
        // The own thread that wakes most: threads of one name (the I/O workers) are summed above.
        std::string busiest;
        double busiestSleeps = -1;
        for (const auto& [id, time] : after) {
            const auto was = before.find(id);
            const double ticks = time.ticks - (was == before.end() ? 0 : was->second.ticks);
            const double sleeps = time.sleeps - (was == before.end() ? 0 : was->second.sleeps);
            const double used = ticks / double(sysconf(_SC_CLK_TCK));
            auto& entry = byName[IsMesaThread(time.name) ? "(Mesa) " + time.name : time.name];
            entry.first += used;
            entry.second += sleeps;
            (IsMesaThread(time.name) ? mesa : own) += used;
            if (!IsMesaThread(time.name)) {
                ownSleeps += sleeps;
                if (sleeps > busiestSleeps) {
                    busiestSleeps = sleeps;
                    busiest = time.name + " (thread " + std::to_string(id) + ")";
                }
            }
        }
        std::printf("CPU by thread over the last %.1f s, %% of a core, and wake-ups per second:\n",
                    splitWall);
        for (const auto& [name, used] : byName)
            std::printf("  %-28s %6.2f %8.1f\n", name.c_str(), 100 * used.first / splitWall,
                        used.second / splitWall);
        std::printf("  the program's own threads wake %.1f times a second; %s the most, %.1f\n",
                    ownSleeps / splitWall, busiest.c_str(), busiestSleeps / splitWall);
        ownShare = own / splitWall;
        mesaShare = mesa / splitWall;
        ownWakeups = ownSleeps / splitWall;
    }
    state.counters["core_percent"] = 100 * share;
    state.counters["own_percent"] = 100 * ownShare;
    state.counters["mesa_percent"] = 100 * mesaShare;
    state.counters["own_wakeups_per_s"] = ownWakeups;
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_IdleFrames)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path build =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    s_program = build / "Game/Main/Vh";
    s_server = build / "tools/VhServer";
    for (const std::filesystem::path& path : {s_program, s_server}) {
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "BenchIdle: %s is not built\n", path.c_str());
            return 1;
        }
    }
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("machine load before: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
