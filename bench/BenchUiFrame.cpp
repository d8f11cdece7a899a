// The interface's login screen, and the game view over the local server's outpost map with ten
// people walking about, drawn by the frame system on Mesa's llvmpipe at 1280 x 800 for five seconds
// each: frames per second and the 99th-percentile frame time, beside the same device and frame loop
// presenting an empty screen, the floor every frame pays on this rasteriser. Every frame is drawn,
// even where nothing on the screen moved. Each is measured twice: with two frames in flight, as a
// swap chain keeps them (a frame's clock stops once the frame before it has finished), and with the
// clock stopped once the rasteriser has finished the frame itself (glFinish), which is the frame's
// whole cost on this rasteriser.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Event/EvtInt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Chat/Chat.h"
#include "Game/Const/Const.h"
#include "Game/Download/DownloadBloat.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Ui.h"
#include "Net/Msg/Msg.h"
#include "Testing/TempArchive.h"
#include "bench/BenchHeadlessWindow.h"
#include "bench/BenchRatio.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"
#include "tools/VhServerData.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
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
    nullptr,
};

struct Run {
    HGrDevice device = nullptr;
    bool started = false;
    bool openLogin = false;
    bool openOutpost = false;
    bool outpostOpen = false;
    HFrame login = 0;
    HFrame view = 0;
    uint32_t frames = 0;
    uint32_t lastTickMs = 0;
    std::mt19937 rng{110};
};
Run* s_run;

// The outpost scene: Hero and ten people who walk to random points of the open ground ahead of him.
constexpr AgentId HERO = 1;
constexpr uint32_t WALKERS = 10;
constexpr float HERO_X = 600, HERO_Y = 500;
constexpr float WALK_X0 = 800, WALK_Y0 = 250, WALK_X1 = 1500, WALK_Y1 = 800;
constexpr uint32_t AGENT_DEF = 1;

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

void AgentNotified(const AgentNotification*) {}
void AgentFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3], uint32_t[2]) {
    *func = &AgentNotified;
}

// Every person wears the figure the local server serves for its people.
void BuildFigure(IAgentView::CChar* view) {
    char16_t path[3];
    MakeArchiveFilePath(VH_SERVER_FIGURE_FILE_ID, path);
    const HModel model = ModelCreate(path, view->Position());
    view->SetModel(model);
    ModelClose(model);
}

// An agent added as the game server adds one: at (x, y) facing +x, of walking speed.
void AddAgent(AgentId id, float x, float y) {
    const float inf = INFINITY;
    const uint32_t add[] = {32,      id,      0,         AGENT_DEF, 1,       Bits(x),  Bits(y),   0,
                            Bits(1), Bits(0), 1,         Bits(200), Bits(1), Bits(15), 0,         Bits(10),
                            0,       0,       0,         0,         Bits(0), Bits(0),  Bits(inf), Bits(inf),
                            0,       0,       Bits(inf), Bits(inf), 0};
    AgentRecvRecord(add, sizeof(add));
    AvCharCreate(id, 0x20000001);
}

void WalkSomewhere(AgentId id) {
    std::uniform_real_distribution<float> x(WALK_X0, WALK_X1), y(WALK_Y0, WALK_Y1);
    AgentMoveTo(id, AgentPosition{x(s_run->rng), y(s_run->rng), 0, 0}, 1.0f, 1, 0);
}

// The mission client told of the outpost as the local server tells it (message 409).
void EnterOutpostMap() {
    const uint32_t record[] = {409, 9, VhServerOutpostMap(), MISSION_MAP_OUTPOST, 1, 0, 0};
    uint32_t count = 0;
    const MsgRecvDef* rows = MissionCliRecvRows(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (rows[i].cmds[0] == record[0])
            rows[i].dispatch(record, nullptr);
}

// The map, the people and the view, as the interface has them once the outpost is entered.
void OpenOutpost() {
    FrameDestroy(s_run->login);
    TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                         ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    char16_t path[3];
    MakeArchiveFilePath(VH_SERVER_OUTPOST_MAP_FILE_ID, path);
    if (!MapLoad(path, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "the outpost map did not load\n");
        return;
    }
    Rect r{};
    MapGetRect(&r);
    const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
    AgentSetWorldRect(rect);
    AgentRegisterDef(AGENT_DEF, &AgentFactory);
    const uint32_t setTime[2] = {31, 1000};
    AgentRecvRecord(setTime, sizeof(setTime));
    AvHooks hooks = AvGetHooks();
    AvCharSetViewHooks(&hooks);
    AvSelectSetViewHooks(&hooks);
    AvPickSetViewHooks(&hooks);
    AvSetHooks(&hooks);
    static IAgentView::AvCharHooks s_charHooks{};
    s_charHooks.BuildModel = BuildFigure;
    IAgentView::AvCharSetHooks(&s_charHooks);
    AvInit();
    AddAgent(HERO, HERO_X, HERO_Y);
    std::uniform_real_distribution<float> x(WALK_X0, WALK_X1), y(WALK_Y0, WALK_Y1);
    for (AgentId id = HERO + 1; id <= HERO + WALKERS; ++id) {
        AddAgent(id, x(s_run->rng), y(s_run->rng));
        WalkSomewhere(id);
    }
    AvSetViewAgent(HERO);
    EnterOutpostMap();
    DistrictCountsCreate();
    ChatLogCreate(false);
    ChatEditClear();
    ChatEditSetMessageFragment(u"", 0);
    ChatEditSetWhisperNameFragment(u"", 0);
    s_run->view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, nullptr, u"GameView");
    s_run->outpostOpen = true;
    s_run->lastTickMs = OsGetTickMs();
}

// The people walk on the game's clock; one who arrived sets off again.
void TickOutpost() {
    const uint32_t now = OsGetTickMs();
    AgentTick(now - s_run->lastTickMs);
    s_run->lastTickMs = now;
    for (AgentId id = HERO + 1; id <= HERO + WALKERS; ++id) {
        float move[2] = {};
        AgentGetMoveVector(move, id);
        if (move[0] == 0 && move[1] == 0)
            WalkSomewhere(id);
    }
}

void CloseOutpost() {
    if (!s_run->outpostOpen)
        return;
    FrameDestroy(s_run->view);
    ChatEditClear();
    ChatLogDestroy();
    DistrictCountsDestroy();
    AvShutdown();
    IAgentView::AvCharSetHooks(nullptr);
    MapClose();
    AgentClear(1);
    s_run->outpostOpen = false;
}

// A render of no time (two pumps within a millisecond) draws nothing: only the others are frames.
void OnRender(const EvtHeader*, const void* payload) {
    uint32_t elapsed = 0;
    std::memcpy(&elapsed, payload, sizeof(elapsed));
    if (elapsed)
        ++s_run->frames;
}

// The screen opens inside the loop, where the interface's context is current.
void OnTick(const EvtHeader*, const void*) {
    // A screen where nothing moved is not drawn again; the benchmark measures drawing, so every
    // frame draws.
    FrameRedrawScreen();
    if (s_run->outpostOpen)
        TickOutpost();
    if (s_run->openOutpost) {
        s_run->openOutpost = false;
        OpenOutpost();
    }
    if (!s_run->openLogin)
        return;
    s_run->openLogin = false;
    ActLoginParam param = {u"player@example.com"};
    s_run->login = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, ActFrLoginProc, &param, u"ActFrLogin");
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
        EVENT_QUIT,
        [](const EvtHeader*, const void*) {
            CloseOutpost();
            FrameShutdown();
        },
        1);
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    UiLoadFonts();
    s_run->started = true;
}

// The system's GL ES calls that wait for the rasteriser, which draws a frame on threads of its own
// after the frame's calls return: a frame is only done when it has finished. Without a wait its
// queue grows without bound on an off-screen surface (nothing is swapped), and the first wait
// afterwards pays for all of it.
constexpr uint32_t GL_SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
constexpr uint32_t GL_SYNC_FLUSH_COMMANDS_BIT = 0x1;
constexpr uint32_t GL_TIMEOUT_EXPIRED = 0x911B;
struct GlWaits {
    void (*finish)() = nullptr;
    void* (*fenceSync)(uint32_t condition, uint32_t flags) = nullptr;
    uint32_t (*clientWaitSync)(void* sync, uint32_t flags, uint64_t timeoutNs) = nullptr;
    void (*deleteSync)(void* sync) = nullptr;

    // Waits until the commands before the fence have been drawn, then drops it.
    void WaitFor(void* fence) const {
        if (!fence)
            return;
        while (clientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u) == GL_TIMEOUT_EXPIRED) {
        }
        deleteSync(fence);
    }
};
GlWaits s_gl;

// Frames for the whole time, each timed from the previous one; with finish, each frame's clock
// stops only once the rasteriser has finished it.
std::vector<double> DrawFrames(Run& run, bool finish) {
    std::vector<double> times;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    void* inFlight[2] = {};
    while (std::chrono::duration<double>(Clock::now() - start).count() < SECONDS) {
        const uint32_t before = run.frames;
        EvtScheduler(OsGetTickMs(), 1);
        if (run.frames == before)
            continue;
        if (finish) {
            s_gl.finish();
        } else {
            // As a swap chain of two buffers does: the frame before this one must be finished
            // before the next is drawn, so the rasteriser's queue holds at most two frames.
            s_gl.WaitFor(inFlight[0]);
            inFlight[0] = inFlight[1];
            inFlight[1] = s_gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        }
        const Clock::time_point now = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    // The frames still queued are finished outside the time, so that the next phase starts on an
    // idle rasteriser.
    for (void* fence : inFlight)
        s_gl.WaitFor(fence);
    s_gl.finish();
    return times;
}

// What the graphics core sent the back end for the last frame drawn: where a scene's frame goes
// when the rasteriser is its bound.
void PrintFrameCounts(const char* scene) {
    std::printf(
        "%s, last frame: %u draw calls, %u material passes, %u texture sets, %u triangles, %u models in "
        "%u render calls\n",
        scene, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME),
        GrPerfGetCounter(GR_COUNTER_MATERIAL_PASSES, GR_PERIOD_LAST_FRAME),
        GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_LAST_FRAME),
        GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_LAST_FRAME),
        GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_LAST_FRAME),
        GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_LAST_FRAME));
}

// One device and loop for both: first the empty screen, then the login screen on it.
struct Measured {
    std::vector<double> empty;
    std::vector<double> login;
    std::vector<double> outpost;
    // The same, each frame waited for until the rasteriser finished it.
    std::vector<double> emptyFinished;
    std::vector<double> loginFinished;
    std::vector<double> outpostFinished;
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
    s_measured.empty = DrawFrames(run, false);
    s_measured.emptyFinished = DrawFrames(run, true);
    // Each screen's first frames load what it draws (the login screen's art and texts, the map's
    // textures and the people's figures; one of them took seconds on a loaded machine): a phase of
    // its own, not measured.
    auto warm = [&] {
        for (int i = 0; i < 31; ++i)
            EvtScheduler(OsGetTickMs(), 1);
        DrawFrames(run, true);
    };
    run.openLogin = true;
    warm();
    s_measured.login = DrawFrames(run, false);
    s_measured.loginFinished = DrawFrames(run, true);
    PrintFrameCounts("login screen");
    run.openOutpost = true;
    warm();
    s_measured.outpost = DrawFrames(run, false);
    s_measured.outpostFinished = DrawFrames(run, true);
    PrintFrameCounts("outpost game view");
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
    // The longest frame and its place: one long stall is a fault of its own, not a slow rasteriser.
    const auto longest = std::max_element(times.begin(), times.end());
    std::printf("%s: longest frame %.1f ms, frame %zu of %zu\n", name, *longest,
                size_t(longest - times.begin()) + 1, times.size());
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
void BM_OutpostView_Ours(benchmark::State& state) {
    for (auto _ : state)
        Report("outpost game view", Measure().outpost, state);
}
void BM_OutpostView_Peer(benchmark::State& state) {
    for (auto _ : state)
        Report("empty screen", Measure().empty, state);
}
void BM_LoginScreenFinished_Ours(benchmark::State& state) {
    for (auto _ : state)
        Report("login screen, rasteriser finished", Measure().loginFinished, state);
}
void BM_LoginScreenFinished_Peer(benchmark::State& state) {
    for (auto _ : state)
        Report("empty screen, rasteriser finished", Measure().emptyFinished, state);
}
void BM_OutpostViewFinished_Ours(benchmark::State& state) {
    for (auto _ : state)
        Report("outpost game view, rasteriser finished", Measure().outpostFinished, state);
}
void BM_OutpostViewFinished_Peer(benchmark::State& state) {
    for (auto _ : state)
        Report("empty screen, rasteriser finished", Measure().emptyFinished, state);
}
BENCHMARK(BM_LoginScreen_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginScreen_Peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutpostView_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutpostView_Peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginScreenFinished_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginScreenFinished_Peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutpostViewFinished_Ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutpostViewFinished_Peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The device binds the system's EGL and GL ES as the program's start does.
    void* gles = nullptr;
    if (!dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL) ||
        !(gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_GLOBAL))) {
        std::fprintf(stderr, "libEGL.so.1 and libGLESv2.so.2 are needed\n");
        return 1;
    }
    s_gl.finish = reinterpret_cast<void (*)()>(dlsym(gles, "glFinish"));
    s_gl.fenceSync = reinterpret_cast<void* (*)(uint32_t, uint32_t)>(dlsym(gles, "glFenceSync"));
    s_gl.clientWaitSync =
        reinterpret_cast<uint32_t (*)(void*, uint32_t, uint64_t)>(dlsym(gles, "glClientWaitSync"));
    s_gl.deleteSync = reinterpret_cast<void (*)(void*)>(dlsym(gles, "glDeleteSync"));
    if (!s_gl.finish || !s_gl.fenceSync || !s_gl.clientWaitSync || !s_gl.deleteSync) {
        std::fprintf(stderr, "glFinish or the fence calls are missing from libGLESv2.so.2\n");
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
    // The local server's texts, people and outpost map as the download leaves them.
    for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
        archive.Put(id, bytes);
    for (const auto& [id, bytes] : VhServerPeopleFiles())
        archive.Put(id, bytes);
    auto mapFiles = VhServerOutpostMapFiles();
    mapFiles.emplace_back(VH_SERVER_OUTPOST_MAP_FILE_ID, VhServerOutpostMapFile());
    for (const auto& [id, bytes] : mapFiles) {
        uint32_t failed = 0;
        TArray<uint8_t> bloated;
        DownloadBloatFile(id, uint32_t(bytes.size()), bytes.data(), &failed, &bloated, nullptr);
        archive.Put(id,
                    bloated.Count() ? std::string(bloated.Ptr(), bloated.Ptr() + bloated.Count()) : bytes);
    }
    // The screens read the preferences; the player's own stay untouched.
    std::string settings = (std::filesystem::temp_directory_path() / "BenchUiFrame.XXXXXX").string();
    if (!mkdtemp(settings.data())) {
        std::fprintf(stderr, "no temporary folder for the preferences\n");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    // The local preference file too, which otherwise lands in the working folder.
    static char16_t s_prefsPath[4096];
    StrUtf8ToWide(s_prefsPath, (settings + "/Prefs.ini").c_str(), arrsize(s_prefsPath));
    static PrefHost s_prefHost = PrefGetHost();
    s_prefHost.localPath = [] { return static_cast<const char16_t*>(s_prefsPath); };
    PrefSetHost(&s_prefHost);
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
