// The interface's login screen drawn by the frame system on Mesa's llvmpipe at 1280 x 800 for five
// seconds: frames per second and the 99th-percentile frame time, beside the same device and frame
// loop presenting an empty screen, the floor every frame pays on this rasteriser.
#include "Base/Os/Clock.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EvtInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Gr.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Ui.h"
#include "Testing/TempArchive.h"
#include "bench/BenchHeadlessWindow.h"
#include "bench/BenchRatio.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 1280;
constexpr uint32_t HEIGHT = 800;
constexpr double SECONDS = 5.0;

const EvtHost BENCH_HOST = {
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [] {},
    [](uint32_t) {},
};

struct Run {
    HGrDevice device = nullptr;
    bool started = false;
    bool openLogin = false;
    uint32_t frames = 0;
};
Run* s_run;

void OnRender(const EvtHeader*, const void*) {
    ++s_run->frames;
}

// The screen opens inside the loop, where the interface's context is current.
void OnTick(const EvtHeader*, const void*) {
    if (!s_run->openLogin)
        return;
    s_run->openLogin = false;
    ActLoginParam param = {u"player@example.com"};
    FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, ActFrLoginProc, &param, u"ActFrLogin");
}

void OnStart(const EvtHeader*, const void*) {
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
    if (!device)
        return;
    s_run->device = device;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (!GrDeviceValidate(device))
        return;
    FrameInit(device);
    EvtRegister(EVENT_RENDER, OnRender, 2);
    EvtRegister(EVENT_TICK, OnTick, 0);
    EvtRegister(
        EVENT_QUIT, [](const EvtHeader*, const void*) { FrameShutdown(); }, 1);
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    UiLoadFonts();
    s_run->started = true;
}

// Frames for the whole time, each timed from the previous one.
std::vector<double> DrawFrames(Run& run) {
    std::vector<double> times;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    while (std::chrono::duration<double>(Clock::now() - start).count() < SECONDS) {
        const uint32_t before = run.frames;
        EvtScheduler(OsGetTickMs(), 1);
        if (run.frames == before)
            continue;
        const Clock::time_point now = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    return times;
}

// One device and loop for both: first the empty screen, then the login screen on it.
struct Measured {
    std::vector<double> empty;
    std::vector<double> login;
};
const Measured& Measure() {
    static Measured s_measured;
    static bool s_done = false;
    if (s_done)
        return s_measured;
    s_done = true;
    Run run;
    s_run = &run;
    EvtSetHost(&BENCH_HOST);
    EvtSetFrameRate(0);
    PropContext* const previous = PropContextGet();
    CEvtContext* context = EvtContextCreateInteractive(OnStart, 0, nullptr, nullptr);
    EvtScheduler(OsGetTickMs(), 1);
    if (!run.started) {
        std::fprintf(stderr, "the device did not start on this machine\n");
        return s_measured;
    }
    (void)context;
    const uint32_t size[2] = {WIDTH, HEIGHT};
    uint32_t stop = 0;
    const EvtHeader sizeHeader = {0, EVENT_CLIENT_SIZE, 8, &stop, nullptr};
    FrameClientSizeHandler(&sizeHeader, size);
    s_measured.empty = DrawFrames(run);
    run.openLogin = true;
    s_measured.login = DrawFrames(run);
    EvtQuit();
    for (int i = 0; i < 20 && EvtContextCount(); ++i)
        EvtScheduler(OsGetTickMs(), 1);
    if (run.device)
        HandleClose(reinterpret_cast<HandleRec*>(run.device));
    EvtSetHost(nullptr);
    PropContextSet(previous);
    s_run = nullptr;
    return s_measured;
}

void Report(const char* name, std::vector<double> times, benchmark::State& state) {
    if (times.empty()) {
        state.SkipWithError("no frame drawn");
        return;
    }
    double total = 0;
    for (const double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    const double p99 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    const double fps = double(times.size()) * 1000.0 / total;
    state.counters["fps"] = fps;
    state.counters["p99_ms"] = p99;
    state.SetIterationTime(total / 1000.0 / double(times.size()));
    std::printf("%s: %zu frames, %.1f frames per second, 99th percentile %.2f ms\n", name, times.size(), fps,
                p99);
}

void BM_LoginScreen_Ours(benchmark::State& state) {
    for (auto _ : state)
        Report("login screen", Measure().login, state);
}
void BM_LoginScreen_Peer(benchmark::State& state) {
    for (auto _ : state)
        Report("empty screen", Measure().empty, state);
}
BENCHMARK(BM_LoginScreen_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginScreen_Peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The device binds the system's EGL and GL ES as the program's start does.
    if (!dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL) || !dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_GLOBAL)) {
        std::fprintf(stderr, "libEGL.so.1 and libGLESv2.so.2 are needed\n");
        return 1;
    }
    GlDdiBind();
    CBenchWindow::s_width = int32_t(WIDTH);
    CBenchWindow::s_height = int32_t(HEIGHT);
    GlDevSetWindowCreate(&CBenchWindow::Create);
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    for (const auto& [id, bytes] : UiStartFiles::FontFiles())
        archive.Put(id, bytes);
    for (const UiArt::Spec& spec : UiArt::Specs())
        archive.Put(spec.fileId, UiArt::File(spec));
    // The screens read the preferences; the player's own stay untouched.
    std::string settings = (std::filesystem::temp_directory_path() / "BenchUiFrame.XXXXXX").string();
    if (mkdtemp(settings.data()))
        setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
    PrefLoad();
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs();
    benchmark::Shutdown();
    PrefDestroy();
    InstallDestroy();
    std::filesystem::remove_all(settings);
    return 0;
}
