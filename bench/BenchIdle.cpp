// The program left idle: it runs its frames at 60 per second with nothing to draw and no server
// to talk to, for ten seconds, and its CPU time over that span is the cost of pacing the frames.
// Run after building the program (the release preset's Vh beside this benchmark's folder).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path s_program;

void BM_IdleFrames(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hv-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        env.push_back(std::string(name) + "=" + (dir / name).string());
    env.push_back("DISPLAY=");
    env.push_back("WAYLAND_DISPLAY=");
    // The login server is a loopback port nothing listens on: no name is looked up.
    std::vector<std::string> args = {s_program.string(), "-log", "-nopatchui", "-authsrv", "127.0.0.1:9"};
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    double share = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data())) {
            state.SkipWithError("the program did not start");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(seconds);
        kill(pid, SIGINT);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        share = cpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["core_percent"] = 100 * share;
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_IdleFrames)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    s_program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "Game/Main/Vh";
    if (!std::filesystem::exists(s_program)) {
        std::fprintf(stderr, "BenchIdle: %s is not built\n", s_program.c_str());
        return 1;
    }
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("machine load before: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
