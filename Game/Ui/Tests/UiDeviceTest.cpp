// The interface's device on the recording back end: the full-screen mode follows the saved size and
// rate where the adapter lists them (keyed by size at 24 bits), the safe display otherwise, the
// old borderless flag becomes the borderless value once, and refused modes fall back in order.
#include "Base/Os/Install/InInstall.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gr.h"
#include "Game/Alert/Alert.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiContext.h"
#include "Game/Ui/UiRoot.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

// Most tests here write preferences, have UiCreateDevice build a device on the recorder, and read
// the outcome back through GrDeviceGetStatus and the mode metrics. The recorder's mode list, set
// in the fixture, decides which saved sizes and rates can be honoured. The last two tests need a
// device only as a starting point, one for UiCheckAdapter and one for the root frame's debug key.
// Preferences, alert hook and interface choice are shared state, so each case sets what it depends
// on and closes its device before the next begins.
constexpr uint32_t FLAG_WINDOWED = 46;
constexpr uint32_t FLAG_WINDOWED_FULLSCREEN = 83;
// The values go through PrefSetValue and PrefGetValue, the two flags above through PrefSetFlag and
// PrefGetFlag, so the numbers of the two groups are not interchangeable.
constexpr uint32_t VALUE_REFRESH = 13;
constexpr uint32_t VALUE_SCREEN_SIZE_X = 14;
constexpr uint32_t VALUE_SCREEN_SIZE_Y = 15;
constexpr uint32_t VALUE_SCREEN_BORDERLESS = 37;

class UiDeviceTest : public DlgTesting::DlgTest {
protected:
    void SetUp() override {
        DlgTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        // Each entry is width, height, colour bits and rate. 1024 x 768 has two rates so that a
        // rate can match or miss, and 1280 x 1024 exists only at 16 bits so that a known size can
        // still be turned down.
        m_recorder.modes = {
            {800, 600, 24, 60}, {1024, 768, 24, 60}, {1024, 768, 24, 75}, {1280, 1024, 16, 60}};
        GrDeviceSetInterfaceChoice(m_recorder.InterfaceId());
    }
    void TearDown() override {
        // The choice outlives a single test, so it is put back while m_recorder still exists; the
        // fixture's members are destroyed only after TearDown.
        GrDeviceSetInterfaceChoice(0);
        DlgTest::TearDown();
    }
    Testing::GrRecorder m_recorder{GR_INTERFACE_DX9};
};

TEST_F(UiDeviceTest, TheFullScreenModeFollowsTheSavedSizeAndRateWhereListed) {
    struct Case {
        const char* what;
        uint32_t width, height, rate;
        bool safe;
        uint32_t expectedWidth, expectedHeight, expectedRate;
    };
    // A missing rate costs only the rate: 1024 x 768 at 85 keeps its size and gets rate 0, since
    // just 60 and 75 are listed. A size missing at 24 bits costs the size too, giving 800 x 600 at
    // rate 0.
    const Case cases[] = {
        {"listed size and rate", 1024, 768, 75, false, 1024, 768, 75},
        {"a rate the size lacks", 1024, 768, 85, false, 1024, 768, 0},
        {"a size listed only at 16 bits", 1280, 1024, 60, false, 800, 600, 0},
        {"the safe display asked for", 1024, 768, 75, true, 800, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefSetValue(VALUE_SCREEN_SIZE_X, c.width);
        PrefSetValue(VALUE_SCREEN_SIZE_Y, c.height);
        PrefSetValue(VALUE_REFRESH, c.rate);
        HGrDevice device = nullptr;
        ASSERT_TRUE(UiCreateDevice(&device, c.safe, nullptr));
        EXPECT_EQ(c.expectedWidth, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
        EXPECT_EQ(c.expectedHeight, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT));
        EXPECT_EQ(c.expectedRate, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
        HandleClose(reinterpret_cast<HandleRec*>(device));
    }
}

TEST_F(UiDeviceTest, TheOldBorderlessFlagBecomesTheBorderlessValueOnce) {
    PrefSetFlag(FLAG_WINDOWED, true);
    PrefSetFlag(FLAG_WINDOWED_FULLSCREEN, true);
    HGrDevice device = nullptr;
    ASSERT_TRUE(UiCreateDevice(&device, false, nullptr));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetStatus(device));
    EXPECT_EQ(2u, PrefGetValue(VALUE_SCREEN_BORDERLESS));
    // Clearing the flag is what limits the conversion to one start; if it stayed set, a later
    // start could overwrite a borderless value chosen since.
    EXPECT_FALSE(PrefGetFlag(FLAG_WINDOWED_FULLSCREEN));
    EXPECT_EQ(2u, GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    HandleClose(reinterpret_cast<HandleRec*>(device));
}

// A device that refuses modes: the saved full-screen mode first, then the window, then the
// fallback list in its order (multisampling off, any refresh rate); refusing them all fails.
TEST_F(UiDeviceTest, RefusedModesFallBackInTheirOrder) {
    struct Case {
        uint32_t refusals;
        bool created;
        uint32_t mode;
        uint32_t width, height, bits;
    };
    // The first number is how many validations fail before one passes. The saved mode, the window
    // and five fallback modes make seven attempts, so six refusals still reach 640 x 480 and seven
    // leave nothing. In the window row the size and bits are still those of the full-screen mode.
    const Case cases[] = {
        {0, true, GR_MODE_FULLSCREEN, 1024, 768, 24}, {1, true, GR_MODE_WINDOWED, 1024, 768, 24},
        {2, true, GR_MODE_FULLSCREEN, 1024, 768, 32}, {3, true, GR_MODE_FULLSCREEN, 1024, 768, 16},
        {4, true, GR_MODE_FULLSCREEN, 800, 600, 32},  {5, true, GR_MODE_FULLSCREEN, 800, 600, 16},
        {6, true, GR_MODE_FULLSCREEN, 640, 480, 16},  {7, false, 0, 0, 0, 0},
    };
    // Static storage lets the recorder's hook count down without capturing it.
    static uint32_t s_refusals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        PrefSetValue(VALUE_SCREEN_SIZE_X, 1024);
        PrefSetValue(VALUE_SCREEN_SIZE_Y, 768);
        PrefSetValue(VALUE_REFRESH, 75);
        // Set again for every case, so that each starts from full screen whatever the previous
        // creation left in the preferences.
        PrefSetFlag(FLAG_WINDOWED, false);
        s_refusals = c.refusals;
        m_recorder.failTypes.clear();
        if (s_refusals)
            m_recorder.failTypes[DDI_CMD_VALIDATE] = DDI_ERR_FAILED;
        // Validation fails until the countdown reaches 0. With two refusals the first attempt
        // leaves 1, the second leaves 0 and lifts the failure, and the third passes. Testing
        // s_refusals before the decrement keeps 0 from wrapping round to a huge count.
        m_recorder.onRecord = [this](uint32_t, const DdiRecord& record) {
            if (record.type == DDI_CMD_VALIDATE && s_refusals && --s_refusals == 0)
                m_recorder.failTypes.clear();
        };
        HGrDevice device = nullptr;
        // An expectation rather than an assertion, so that a mismatch still reaches the clean-up
        // at the end of the loop.
        EXPECT_EQ(c.created, UiCreateDevice(&device, false, nullptr));
        if (c.created) {
            EXPECT_EQ(c.mode, GrDeviceGetStatus(device));
            EXPECT_EQ(c.width, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
            EXPECT_EQ(c.height, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT));
            EXPECT_EQ(c.bits, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS));
            if (c.refusals >= 2) {
                EXPECT_EQ(0u, GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
            }
        }
        m_recorder.onRecord = nullptr;
        m_recorder.failTypes.clear();
        if (device)
            HandleClose(reinterpret_cast<HandleRec*>(device));
    }
}

// Adapters on the warning lists: those that draw wrongly are warned of at every start, those too
// weak once per adapter (the last one warned of is remembered); declining ends the start.
TEST_F(UiDeviceTest, ListedAdaptersAreWarnedOfAlwaysOrOncePerAdapter) {
    // The answer hook captures nothing, so the count and the answer it works with are static.
    static uint32_t s_asked;
    static uint32_t s_answer;
    AlertSetAnswerHook([](const char*, const char*, uint32_t) {
        ++s_asked;
        return s_answer;
    });
    m_recorder.window = nullptr;  // no window to minimise while asking
    struct Step {
        const char* what;
        uint32_t vendor, device;
        uint32_t answer;
        uint32_t asked;
        bool goesOn;
    };
    // The order matters, because a step's result depends on the adapter warned of before it:
    // 0x4337 is asked about once and then passed over, while 0x7125 is a different weak adapter
    // and is asked about again.
    const Step steps[] = {
        {"draws wrongly", 0x10DE, 0x0028, 1, 1, true},
        {"again at the next start", 0x10DE, 0x0028, 1, 1, true},
        {"too weak", 0x1002, 0x4337, 1, 1, true},
        {"the same weak adapter", 0x1002, 0x4337, 1, 0, true},
        {"another weak one", 0x8086, 0x7125, 1, 1, true},
        {"an adapter on no list", 0x10DE, 0x2000, 1, 0, true},
        {"declined", 0x10DE, 0x00A0, 0, 1, false},
    };
    PrefSetValue(12, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        HGrDevice device = nullptr;
        ASSERT_TRUE(UiCreateDevice(&device, false, nullptr));
        const uint32_t mode = GrDeviceGetStatus(device);
        // The identity is written over the metrics of the mode the device is actually in, which
        // lets one recorder stand for every adapter in the table.
        GrDeviceSetModeMetric(device, mode, 18, step.vendor);
        GrDeviceSetModeMetric(device, mode, 17, step.device);
        // Reset after the device is created, so that only questions from UiCheckAdapter are
        // counted.
        s_asked = 0;
        s_answer = step.answer;
        EXPECT_EQ(step.goesOn, UiCheckAdapter(device));
        EXPECT_EQ(step.asked, s_asked);
        HandleClose(reinterpret_cast<HandleRec*>(device));
    }
    AlertSetAnswerHook(nullptr);
}

// The root's debug key with its modifier turns the device's debug display on with the network
// traffic graph; a game master (the game server's rights message) also gets the ping graph. The
// key again takes both away; without the modifier it does nothing.
TEST_F(UiDeviceTest, TheDebugDisplayGraphsThePingForGameMastersOnly) {
    HGrDevice device = nullptr;
    ASSERT_TRUE(UiCreateDevice(&device, false, nullptr));
    // The root names the installation in its window's caption.
    Testing::TempDir dir;
    // Both directories point into the temporary one before InstallInit runs, which keeps the test
    // away from the user's own data and configuration.
    Testing::EnvScope data("XDG_DATA_HOME", dir.Path().c_str());
    Testing::EnvScope config("XDG_CONFIG_HOME", dir.File("config").c_str());
    InstallInit(INSTALL_STRINGS_ENGLISH, Guid{0x1234ABCD, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}});
    UiContextCreate();
    // Hands the rights record straight to its handler, as if it had arrived from the server; the
    // second word holds the rights bits.
    const auto rights = [](uint32_t bits) {
        const uint32_t record[2] = {366, bits};
        MissionCliRecvPlayerRights(record, nullptr);
    };
    struct Case {
        const char* what;
        uint32_t rights;
        bool ping;
    };
    for (const Case& c : {Case{"a player", 0, false}, Case{"a game master", 0x04, true}}) {
        SCOPED_TRACE(c.what);
        rights(c.rights);
        const HFrame root = FrameCreate(m_parent, 0, 0, UiRootProc, nullptr, u"Root");
        ASSERT_TRUE(root);
        // Sends the key directly to the root's procedure, so the result does not depend on which
        // frame has the focus.
        const auto press = [&](uint32_t modifiers) {
            FrameKeyMsg key = {UI_ROOT_KEY_DEBUG, 0, modifiers};
            FrameSendInternal(Frame::FromId(root), FRAME_MSG_KEY_DOWN, &key, nullptr);
        };
        press(0);
        EXPECT_FALSE(UiRootNetGraphShown());
        EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr));
        press(4);
        EXPECT_NE(0u, GrDeviceGetDebugMode(nullptr));
        EXPECT_TRUE(UiRootNetGraphShown());
        EXPECT_EQ(c.ping, UiRootPingGraphShown());
        press(4);
        EXPECT_EQ(0u, GrDeviceGetDebugMode(nullptr));
        FrameDestroy(root);
        // Carries out any deletes still queued, so that the root is gone before the graphs are
        // checked and before the next case makes another.
        FrameRunQueuedDeletes();
        EXPECT_FALSE(UiRootNetGraphShown()) << "the graphs go with the root";
        EXPECT_FALSE(UiRootPingGraphShown());
    }
    // The rights are cleared while the interface context still exists; the rest is then taken down
    // in the reverse order of its creation, the device last.
    rights(0);
    UiContextDestroy();
    InstallDestroy();
    HandleClose(reinterpret_cast<HandleRec*>(device));
}

}  // namespace
