/*
 * Drives the Direct3D 9 back end through the public GrDevice calls and compares the outcome with
 * the state kept by the Direct3D device underneath. A profile scope chooses the adapter first,
 * then a device is created, given its mode and metrics, and validated; only after that do the
 * tests look at its context. Loss, failed resets and display changes are injected on the way. One
 * group of tests repeats the main path with a real window on a virtual X display, and the last
 * part plugs the back end into the shared contract suite. Devices are closed while their profile
 * is still installed.
 */
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/SysInfo.h"
#include "Testing/GrContract.h"
#include "Testing/OsInputTesting.h"
#include "Testing/XvfbVideo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;
using Dx9Test::ProfileLike;

// Creates the device and picks windowed mode, but does not validate it. The result may be null,
// and the caller has to close it.
HGrDevice OpenDevice() {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (device)
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
    return device;
}

// ---- The whole road on every profile ----

class Dx9OnProfile : public ::testing::TestWithParam<const char*> {};

TEST_P(Dx9OnProfile, OpensValidatesIsLostIsResetAndLeavesNothing) {
    CProfileScope scope(D3dFindProfile(GetParam()));
    HGrDevice device = OpenDevice();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(GrDeviceValidate(device));
    Dx9Context* context = ContextOf(device);
    ASSERT_NE(nullptr, context);
    ASSERT_NE(nullptr, context->device);
    // Without D24S8 the device is made with D16 and reports no stencil.
    const bool d24s8 = D3dFindProfile(GetParam())->adapters[0].d24s8;
    EXPECT_EQ(d24s8 ? D3DFMT_D24S8 : D3DFMT_D16,
              D3dGetDeviceState(context->device)->params.AutoDepthStencilFormat);
    EXPECT_EQ(d24s8, (GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_STENCIL) != 0);
    EXPECT_NE(0u, GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_LISTED);

    // The first frame after opening is presented, so the count is exactly 1. The loss below relies
    // on this, since it is Present that reports it.
    GrDeviceClear(device, 1, 0xFF00FF00);
    GrDeviceEndFrame(device);
    EXPECT_EQ(1u, D3dGetDeviceState(context->device)->presents);

    // Present reports the loss; the next scene brings the device back through Reset.
    D3dLoseDevice(context->device);
    GrDeviceClear(device, 1, 0xFF000000);
    GrDeviceEndFrame(device);
    EXPECT_TRUE(context->devLost);
    GrDeviceClear(device, 1, 0xFF000000);
    EXPECT_TRUE(GrDeviceFlush(device));
    EXPECT_FALSE(context->devLost);
    EXPECT_EQ(1u, D3dGetDeviceState(context->device)->resets);

    // An injected Reset failure on both depth formats leaves the device lost, and the core's
    // next validation brings it back.
    D3dFailCall("Reset", 1, D3DERR_INVALIDCALL);
    // Two failures are armed because a reset is tried once for each depth format; with only the
    // first, the second attempt could succeed and the device would not stay lost.
    D3dFailCall("Reset", 2, D3DERR_INVALIDCALL);
    GrDeviceReset(device);
    GrDeviceFlush(device);
    EXPECT_TRUE(context->devLost);
    // The changed width gives the validation a new setting to apply, and the device comes back
    // along with it.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    EXPECT_TRUE(GrDeviceValidate(device));
    EXPECT_FALSE(context->devLost);
    CloseDevice(device);
    // Checked while the profile is still installed: closing the device must have given back every
    // reference to the Direct3D binding.
    EXPECT_EQ(0u, Dx9BindRefCount());
}

INSTANTIATE_TEST_SUITE_P(Profiles, Dx9OnProfile, ::testing::Values("modern", "nvidia", "intel", "minimal"));

// ---- Present parameters ----

struct MetricSet {
    // The mode whose metric is set, which need not be the device's current mode: a test can
    // prepare full-screen metrics on a windowed device.
    uint32_t mode;
    uint32_t metric;
    uint32_t value;
};

// Opens a device on a profile with some metrics set first and hands its context to check.
template <class Check>
void WithDevice(const D3dProfile* profile, uint32_t mode, std::initializer_list<MetricSet> metrics,
                Check check) {
    // The scope is made first and so ends last, after the device is closed. Its profile is a
    // pointer, so a caller that passes a profile of its own must keep it alive for the whole call.
    CProfileScope scope(profile);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(nullptr, device);
    GrDeviceSetMode(device, mode);
    for (const MetricSet& m : metrics)
        GrDeviceSetModeMetric(device, m.mode, m.metric, m.value);
    // The result is handed on and not asserted here, so each check must assert it before it reads
    // context->device. A fatal assertion inside check leaves only check itself, and CloseDevice
    // below still runs.
    const bool valid = GrDeviceValidate(device);
    check(device, ContextOf(device), valid);
    CloseDevice(device);
}

TEST(Dx9Device, PresentationIntervalFollowsTheVsyncMetric) {
    struct Case {
        bool set;
        uint32_t value;
        uint32_t interval;
    };
    // A metric that was never set is not the same as one set to 0: the first leaves the interval
    // at the default, the second asks for immediate presentation.
    const Case cases[] = {{false, 0, D3DPRESENT_INTERVAL_DEFAULT},
                          {true, 0, D3DPRESENT_INTERVAL_IMMEDIATE},
                          {true, 1, D3DPRESENT_INTERVAL_ONE}};
    for (const Case& c : cases) {
        // Braced lists cannot be operands of ?:, hence the two named ones. The array behind each
        // lives as long as its name, that is, to the end of the loop body, which covers the call.
        std::initializer_list<MetricSet> none = {};
        std::initializer_list<MetricSet> one = {{GR_MODE_WINDOWED, GR_METRIC_VSYNC, c.value}};
        WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED, c.set ? one : none,
                   [&](HGrDevice, Dx9Context* context, bool valid) {
                       ASSERT_TRUE(valid);
                       EXPECT_EQ(c.interval, D3dGetDeviceState(context->device)->params.PresentationInterval);
                   });
    }
}

TEST(Dx9Device, AMultisampleLevelTheAdapterLacksCountsAsNone) {
    // The modern profile has 2, 4 and 8 samples but not 3 (level 2).
    struct Case {
        uint32_t level;
        uint32_t type;
    };
    // The level is not the sample count: level 1 gives 2 samples, level 3 gives 4 and level 4
    // gives 8. Levels 2 and 7 end as type 0, no multisampling, and the device still validates.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 0}, {3, 4}, {4, 8}, {7, 0}};
    for (const Case& c : cases) {
        WithDevice(
            D3dFindProfile("modern"), GR_MODE_WINDOWED, {{GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, c.level}},
            [&](HGrDevice, Dx9Context* context, bool valid) {
                ASSERT_TRUE(valid) << c.level;
                EXPECT_EQ(c.type, D3dGetDeviceState(context->device)->params.MultiSampleType) << c.level;
            });
    }
}

TEST(Dx9Device, WindowedDepthFlagNeverAsksForStencil) {
    D3dProfile profile = ProfileLike("nvidia");
    // The version is packed 16 bits to a part, so this one reads 5.0.10.1.
    profile.adapters[0].driverVersion = 0x00050000000A0001ull;  // below 6.0: the windowed depth flag
    WithDevice(&profile, GR_MODE_WINDOWED, {}, [](HGrDevice device, Dx9Context* context, bool valid) {
        ASSERT_TRUE(valid);
        // Checked first, so that the D16 format and the missing stencil below are known to go with
        // the flag.
        EXPECT_NE(0u, context->adapter.compat & DX_COMPAT_WINDOWED_D16);
        EXPECT_EQ(D3DFMT_D16, D3dGetDeviceState(context->device)->params.AutoDepthStencilFormat);
        EXPECT_FALSE(context->hasStencil);
        EXPECT_EQ(0u, GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_STENCIL);
    });
}

TEST(Dx9Device, FullScreenTakesItsFormatSizeAndRefreshFromTheMetrics) {
    WithDevice(D3dFindProfile("modern"), GR_MODE_FULLSCREEN,
               {{GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800},
                {GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600},
                {GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 16},
                {GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 60}},
               [](HGrDevice device, Dx9Context* context, bool valid) {
                   ASSERT_TRUE(valid);
                   const D3DPRESENT_PARAMETERS& p = D3dGetDeviceState(context->device)->params;
                   EXPECT_EQ(0, p.Windowed);
                   EXPECT_EQ(800u, p.BackBufferWidth);
                   EXPECT_EQ(600u, p.BackBufferHeight);
                   EXPECT_EQ(D3DFMT_R5G6B5, p.BackBufferFormat);
                   EXPECT_EQ(60u, p.FullScreen_RefreshRateInHz);
                   EXPECT_EQ(16u, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS));
               });
}

TEST(Dx9Device, GoingFullScreenAtARefusedRefreshRetriesTheDefaultElseGoesBack) {
    struct Case {
        uint32_t width;
        uint32_t mode;
        uint32_t refresh;
    };
    // 800 x 600 exists at 60 Hz only; 333 wide does not exist at all.
    const Case cases[] = {{800, GR_MODE_FULLSCREEN, 0}, {333, GR_MODE_WINDOWED, 85}};
    // At 800 wide the refused 85 Hz is dropped: the device goes full screen and the refresh metric
    // now reads 0. At 333 wide the default refresh fails as well, so the device is windowed again,
    // the metric keeps its 85 and the back buffer is back at 1024, the width of a window for which
    // no metric was set.
    for (const Case& c : cases) {
        WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED,
                   {{GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, c.width},
                    {GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600},
                    {GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 85}},
                   [&](HGrDevice device, Dx9Context* context, bool valid) {
                       ASSERT_TRUE(valid);
                       // The event is given to the handler directly, without the message queue, so
                       // its whole effect is there to check when the call returns.
                       DxDeviceWindowEvent(GrWindowEvent{GR_WINDOW_GO_FULLSCREEN, 0, 0}, context);
                       EXPECT_EQ(c.mode, GrDeviceGetMode(device)) << c.width;
                       EXPECT_EQ(c.refresh,
                                 GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
                       EXPECT_FALSE(context->devLost);
                       EXPECT_EQ(c.mode == GR_MODE_WINDOWED ? 1024u : c.width,
                                 D3dGetDeviceState(context->device)->params.BackBufferWidth);
                       EXPECT_EQ(c.mode == GR_MODE_WINDOWED ? 1 : 0,
                                 D3dGetDeviceState(context->device)->params.Windowed);
                   });
    }
}

TEST(Dx9Device, GammaRampFollowsThePowerCurveAndAnEqualRampStillDiffers) {
    WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED, {{GR_MODE_WINDOWED, GR_METRIC_GAMMA, 144179}},
               [](HGrDevice, Dx9Context* context, bool valid) {
                   ASSERT_TRUE(valid);
                   // A reference into the device state, so the reads after each update below see
                   // the new ramp without fetching it again.
                   const D3DGAMMARAMP& ramp = D3dGetDeviceState(context->device)->gamma;
                   // The metric is fixed point with 16 fraction bits: 144179 / 65536 is about 2.2.
                   // Entry 128 should then be (128 / 255) ^ (1 / 2.2) * 65535, about 47909; the
                   // tolerance of 1 leaves room for rounding and for the flipped low bit.
                   const double g = 144179 / 65536.0;
                   for (uint32_t i = 0; i < 256; ++i) {
                       const double want = std::pow(i / 255.0, 1.0 / g) * 65535.0;
                       EXPECT_NEAR(want, ramp.red[i], 1.0) << i;
                       EXPECT_EQ(ramp.red[i], ramp.blue[i]);
                   }
                   // Copied by value, because the ramp it comes from changes underneath. Each
                   // update flips the lowest bit of the last entry, so a ramp with the same curve
                   // still differs from the one before: 65535, 65534, 65535. Either value may come
                   // first, hence the lower limit of 65534.
                   const uint16_t last = ramp.green[255];
                   EXPECT_LE(65534u, last);
                   ASSERT_TRUE(DxDeviceUpdate(context, 0x20));
                   EXPECT_EQ(last ^ 1u, ramp.green[255]);
                   EXPECT_EQ(last ^ 1u, ramp.red[255]);
                   ASSERT_TRUE(DxDeviceUpdate(context, 0x20));
                   EXPECT_EQ(last, ramp.green[255]);
               });
}

TEST(Dx9Device, CapabilityBitsCanBeDisabledOnlyAmongTheAllowed) {
    WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED, {}, [](HGrDevice device, Dx9Context*, bool valid) {
        ASSERT_TRUE(valid);
        ASSERT_NE(0u, GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_VS_CONSTANTS);
        // Disabling DX_CAPS_VS also takes away DX_CAPS_VS_CONSTANTS, which depends on it, and
        // leaves unrelated bits such as the stencil alone.
        GrDeviceDisableCaps(device, DX_CAPS_VS);
        EXPECT_EQ(0u, GrDeviceGetMetric(device, GR_METRIC_CAPS) & (DX_CAPS_VS | DX_CAPS_VS_CONSTANTS));
        EXPECT_NE(0u, GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_STENCIL);
        // A raw record starts with its own size in bytes, here three words or 12, then the command
        // and its argument. It goes straight to DdiExecute with a bit outside the allowed mask.
        // The expected string is the text of the asserted condition, so rewording that condition
        // means changing it here too.
        const uint32_t record[3] = {12, DDI_CMD_DISABLE_CAPS, 0x10};
        EXPECT_ASSERT(DdiExecute(GR_INTERFACE_DX9, Dx9Test::DeviceId(device), sizeof(record), record, nullptr,
                                 GR_QUEUES),
                      "cmd.disabledDevCaps & allowDisable");
    });
}

TEST(Dx9Device, AdapterIdsAndLevelsReachEveryMode) {
    WithDevice(D3dFindProfile("nvidia"), GR_MODE_WINDOWED, {}, [](HGrDevice device, Dx9Context*, bool valid) {
        ASSERT_TRUE(valid);
        // The metrics belong to a mode each, so the adapter's values must be written to all of
        // them and not just to the current one. 17 and 18 hold the device and vendor id, 20 and 21
        // the two compatibility levels, and the video memory is in bytes: 128 << 20.
        for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
            EXPECT_EQ(0x0322u, GrDeviceGetModeMetric(device, mode, 17));
            EXPECT_EQ(0x10DEu, GrDeviceGetModeMetric(device, mode, 18));
            EXPECT_EQ(0u, GrDeviceGetModeMetric(device, mode, 20));
            EXPECT_EQ(1u, GrDeviceGetModeMetric(device, mode, 21));
            EXPECT_EQ(128u << 20, GrDeviceGetModeMetric(device, mode, GR_METRIC_VIDEO_MEMORY));
        }
    });
}

TEST(Dx9Device, AResetIsAnnouncedToTheInputHookAndTheCore) {
    WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED, {},
               [](HGrDevice device, Dx9Context* context, bool valid) {
                   ASSERT_TRUE(valid);
                   // Empties the queue first, so that the record found below can only come from
                   // this reset.
                   Testing::DrainInputQueue();
                   const uint32_t resets = GrDeviceGetResetCount(device);
                   GrDeviceReset(device);
                   EXPECT_EQ(1u, D3dGetDeviceState(context->device)->resets);
                   EXPECT_EQ(resets + 2,
                             GrDeviceGetResetCount(device));  // the core's count and the mode change
                   bool announced = false;
                   OsInputRec rec;
                   // The loop runs until the queue is empty, even after a match, because whoever
                   // pops a record has to free its payload. A match needs both the message and
                   // this device's window.
                   while (OsInputGetQueue()->Pop(sizeof(rec), &rec)) {
                       announced |= rec.message == 0x8001 && rec.window == GrDeviceGetWindow(device);
                       MemFree(rec.payload);
                   }
                   EXPECT_TRUE(announced);
               });
}

TEST(Dx9Device, TheFirstAdapterReachesTheSystemInformation) {
    CProfileScope scope(D3dFindProfile("nvidia"));
    // Binding Direct3D is enough to fill in the system information; no device is created here. The
    // memory is given in megabytes, unlike the byte count in the device metric.
    ASSERT_NE(nullptr, Dx9BindGetD3d());
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(0x10DEu, info.graphicsValue1);
    EXPECT_EQ(0x0322u, info.graphicsValue2);
    EXPECT_EQ(128u, info.videoMemoryMb);
    EXPECT_STREQ("Stand-in NVIDIA 0322", info.graphicsDescription);
    EXPECT_STREQ("6.14.10.5670", info.graphicsText);
}

TEST(Dx9Device, WindowRecordsNeedTheirWindowAndKnownCommands) {
    WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED, {}, [](HGrDevice device, Dx9Context*, bool valid) {
        ASSERT_TRUE(valid);
        void* window = GrDeviceGetWindow(device);
        EXPECT_NE(nullptr, window);
        EXPECT_TRUE(OsMsgIsWindow(static_cast<HOsWnd>(window)));
        EXPECT_TRUE(GrDeviceWindowCommand(device, 5, 0, 0));
        // Five words, 20 bytes in all. Command 5 above is accepted, while 7 has no case in the
        // back end's switch and must assert.
        const uint32_t record[5] = {20, DDI_CMD_WINDOW, 7, 0, 0};
        EXPECT_ASSERT(DdiExecute(GR_INTERFACE_DX9, Dx9Test::DeviceId(device), sizeof(record), record, nullptr,
                                 GR_QUEUES),
                      "No valid case for switch variable 'command'");
    });
}

TEST(Dx9Device, TheAdapterIsWrittenToTheCrashLogOncePerProcess) {
    for (int i = 0; i < 2; ++i)
        WithDevice(D3dFindProfile(i ? "nvidia" : "modern"), GR_MODE_WINDOWED, {},
                   [](HGrDevice, Dx9Context*, bool valid) { EXPECT_TRUE(valid); });
    // The two devices sit on different adapters, yet one section is written. The count is for the
    // whole process, so it also holds when other tests have opened devices before.
    EXPECT_EQ(1u, ErrCountSections("DirectX Device Info"));
}

TEST(Dx9Device, ADisplayChangeDuringAnUpdateWaitsForTheNextOne) {
    WithDevice(D3dFindProfile("modern"), GR_MODE_WINDOWED, {},
               [](HGrDevice device, Dx9Context* context, bool valid) {
                   ASSERT_TRUE(valid);
                   // The display changes while the device is being reset for a new size.
                   static HOsWnd s_window;
                   // Static, because the hook is a plain function pointer and its lambda can
                   // capture nothing. It is assigned apart from its declaration, so that a
                   // repeated run takes the new window and not the first one.
                   s_window = static_cast<HOsWnd>(GrDeviceGetWindow(device));
                   // The hook sends the message from within Reset, so it reaches the window while
                   // the update is still running. WM_DISPLAYCHANGE carries the colour depth, then
                   // the width in the low word and the height in the high word.
                   D3dSetCallHook(
                       [](const char* method, void*) {
                           if (!std::strcmp(method, "Reset"))
                               OsMsgSend(s_window, WM_DISPLAYCHANGE, 32, OsMsgMakeLong(1024, 768));
                       },
                       nullptr);
                   GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 320);
                   // The result is kept and asserted only after the hook is removed: a fatal
                   // assertion returns at once and would leave the hook in place for later tests.
                   const bool validated = GrDeviceValidate(device);
                   D3dSetCallHook(nullptr, nullptr);
                   ASSERT_TRUE(validated);
                   // The change was not acted on inside the update; its flags wait here until the
                   // next validation takes them and sets the field back to 0.
                   EXPECT_EQ(0x2005u, context->pendingFlags);
                   const uint32_t resets = D3dGetDeviceState(context->device)->resets;
                   GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_DETAIL, 1);
                   ASSERT_TRUE(GrDeviceValidate(device));
                   EXPECT_EQ(0u, context->pendingFlags);
                   EXPECT_EQ(resets + 1,
                             D3dGetDeviceState(context->device)->resets);  // the pending change's own
                   // Outside an update the change is taken at once.
                   OsMsgSend(s_window, WM_DISPLAYCHANGE, 32, OsMsgMakeLong(1024, 768));
                   EXPECT_EQ(0u, context->pendingFlags);
                   EXPECT_EQ(resets + 2, D3dGetDeviceState(context->device)->resets);
               });
}

// ---- On a display ----

// The device with its real window on a virtual display, one per suite.
class Dx9OnDisplay : public ::testing::TestWithParam<const char*> {
protected:
    // The X server is started once and shared by the tests of all four profiles, while each test
    // gets its own video connection in SetUp. The server is deleted only after the last test, when
    // no connection uses it any more.
    static void SetUpTestSuite() { s_display = new Testing::XvfbDisplay(800, 600, 96); }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }
    void SetUp() override {
        m_video = std::make_unique<Testing::XvfbVideo>(*s_display, false);
        // A fatal failure here makes the test framework skip the test body, so the tests can count
        // on a started video; TearDown still runs.
        ASSERT_TRUE(m_video->Started()) << m_video->Error();
    }
    void TearDown() override { m_video.reset(); }
    static void Pump() { Testing::XvfbVideo::Pump(); }
    // Pumps until the device's metrics show the placement, at most 2 s.
    static bool WaitForMetrics(HGrDevice device,
                               std::initializer_list<std::pair<uint32_t, uint32_t>> metrics) {
        // A move and a size may arrive as separate events, so all the metrics must match in the
        // same round. 100 rounds of 20 ms make the 2 s.
        for (int i = 0; i < 100; ++i) {
            OsMsgWait(20);
            Pump();
            bool all = true;
            for (const auto& m : metrics)
                all &= GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, m.first) == m.second;
            if (all)
                return true;
        }
        return false;
    }

    static Testing::XvfbDisplay* s_display;
    std::unique_ptr<Testing::XvfbVideo> m_video;
};
Testing::XvfbDisplay* Dx9OnDisplay::s_display = nullptr;

TEST_P(Dx9OnDisplay, OpensOnItsWindowFollowsMovesIsLostAndResetAndLeavesNothing) {
    CProfileScope scope(D3dFindProfile(GetParam()));
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(nullptr, device);
    // The xdotool search below finds the window by exactly this title, so the two must be changed
    // together.
    GrDeviceSetTitle(device, u"halvane-device");
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 20);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 10);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 400);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 300);
    ASSERT_TRUE(GrDeviceValidate(device));
    Dx9Context* context = ContextOf(device);
    ASSERT_NE(nullptr, context->device);
    HOsWnd window = static_cast<HOsWnd>(GrDeviceGetWindow(device));
    // A system id other than 0 shows that the device has a real window on the server, which the
    // outside move below needs.
    ASSERT_NE(0u, OsMsgGetSystemId(window));
    EXPECT_EQ(400u, D3dGetDeviceState(context->device)->params.BackBufferWidth);
    EXPECT_EQ(300u, D3dGetDeviceState(context->device)->params.BackBufferHeight);

    // A move and a size made outside the program reach the metrics; the next validation resets
    // the device to the new size.
    ASSERT_TRUE(m_video->XdoTool(
        "search --name '^halvane-device$' windowmove --sync 120 90 windowsize --sync 360 240"));
    EXPECT_TRUE(WaitForMetrics(device, {{GR_METRIC_WINDOW_X, 120},
                                        {GR_METRIC_WINDOW_Y, 90},
                                        {GR_METRIC_WIDTH, 360},
                                        {GR_METRIC_HEIGHT, 240}}));
    ASSERT_TRUE(GrDeviceValidate(device));
    EXPECT_EQ(360u, D3dGetDeviceState(context->device)->params.BackBufferWidth);
    GrDeviceEndFrame(device);  // the frame of a mode change is not presented

    // Lost by the device, then by an injected failure of Reset on both depth formats.
    D3dLoseDevice(context->device);
    // This frame must really be presented for the loss to be noticed, which is why the unpresented
    // frame of the mode change was ended beforehand.
    GrDeviceClear(device, 1, 0);
    GrDeviceEndFrame(device);
    EXPECT_TRUE(context->devLost);
    GrDeviceClear(device, 1, 0);
    GrDeviceEndFrame(device);
    EXPECT_FALSE(context->devLost);
    D3dFailCall("Reset", 1, D3DERR_DEVICELOST);
    D3dFailCall("Reset", 2, D3DERR_DEVICELOST);
    GrDeviceReset(device);
    EXPECT_TRUE(context->devLost);
    // Unlike in the profile test, no metric is changed and no validation is asked for: the next
    // clear alone brings the device back after the failed resets.
    GrDeviceClear(device, 1, 0);
    EXPECT_TRUE(GrDeviceFlush(device));
    EXPECT_FALSE(context->devLost);

    // Full screen on the window, then back.
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    ASSERT_TRUE(GrDeviceValidate(device));
    EXPECT_EQ(0, D3dGetDeviceState(context->device)->params.Windowed);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    EXPECT_EQ(1, D3dGetDeviceState(context->device)->params.Windowed);

    CloseDevice(device);
    // The handle was taken before the close and now serves only for this question: the window must
    // have gone with its device.
    EXPECT_FALSE(OsMsgIsWindow(window));
    EXPECT_EQ(0u, Dx9BindRefCount());
}

INSTANTIATE_TEST_SUITE_P(Profiles, Dx9OnDisplay, ::testing::Values("modern", "nvidia", "intel", "minimal"));

// ---- Contract suite ----

class CDx9Binding : public IGrBackEndBinding {
public:
    // The profile is installed when the binding is constructed and stays until it is destroyed, so
    // whatever the contract suite does with the back end in between runs on the modern adapter.
    CDx9Binding() : m_scope(D3dFindProfile("modern")) {}
    uint32_t InterfaceId() const override { return GR_INTERFACE_DX9; }
    bool AssertsOnStrayBatchItems() const override { return true; }

private:
    CProfileScope m_scope;
};

// The suite's parameter holds only this function's address, so no profile is installed while the
// tests are being registered. Each call makes a new binding, which the caller has to delete.
IGrBackEndBinding* BindDx9() {
    return new CDx9Binding;
}

INSTANTIATE_TEST_SUITE_P(Dx9, GrContract, ::testing::Values(GrBackEndParam{"Dx9OnStandIn", BindDx9}),
                         GrBackEndParamName);

}  // namespace
