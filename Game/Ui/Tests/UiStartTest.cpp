// The interface's start-up services: the frame-rate limit, the tuning profile, the mock device,
// the small lookups, the status icon's figures and the web-page requests' broadcast.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Game/Download/DlFileCliOps.h"
#include "Game/Download/Download.h"
#include "Game/Download/Tests/DlTrackTesting.h"
#include "Game/Param/Param.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/DnStat.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiApi.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Must equal ENUM_FPS_LIMIT in Ui.cpp, which UiFrameRateFor reads; with another number the cases
// below would set a preference that has no effect on the rate.
constexpr uint32_t ENUM_FPS_LIMIT = 7;
constexpr uint32_t VALUE_GAMEPAD_CURSOR_SPEED = 41;

class UiStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefs.Start();
        ParamParseCommandLine(u"");
    }
    void TearDown() override {
        ParamReset();
        m_prefs.Stop();
    }
    UiTesting::PrefScope m_prefs;
};

// No device here: the display's rate counts as 60 and vertical sync never unpaces.
TEST_F(UiStartTest, FrameRateFollowsTheRequestTheCapAndTheBounds) {
    struct Case {
        uint32_t fps;
        int32_t fpsLimit;
        uint32_t expected;
    };
    // The columns are the request, the limit preference and the rate. A request of 0 turns into
    // 400 and limit 1 then cuts it to 30; 5 is raised to the minimum of 15, 1000 is lowered to
    // 400, and limit 3 takes the display's rate, which counts as 60 here.
    const Case cases[] = {
        {0, 0, 400}, {0, 1, 30}, {0, 2, 60}, {0, 3, 60}, {5, 0, 15}, {1000, 0, 400}, {60, 0, 60}, {45, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " with FpsLimit " << c.fpsLimit);
        PrefSetEnum(ENUM_FPS_LIMIT, c.fpsLimit);
        EXPECT_EQ(c.expected, UiFrameRateFor(c.fps));
    }
    // The switch wins over everything.
    ParamReset();
    // The switch is read after the cap and the bounds, so 25 comes out both for 0 and for 1000,
    // which limit 1 alone would turn into 30.
    ParamParseCommandLine(u"-fps 25");
    PrefSetEnum(ENUM_FPS_LIMIT, 1);
    EXPECT_EQ(25u, UiFrameRateFor(0));
    EXPECT_EQ(25u, UiFrameRateFor(1000));
}

class UiTuningTest : public UiStartTest {
protected:
    // A profile file as the tuning tool writes it: UTF-16 with its mark.
    std::u16string Write(const std::u16string& text) {
        // The two mark bytes announce little-endian text, so the loop puts the low byte first:
        // u'G', 0x0047, is written as 47 00.
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        m_dir.Write("tuning.ini", bytes);
        return Testing::Wide(m_dir.File("tuning.ini"));
    }
    Testing::TempDir m_dir;
};

TEST_F(UiTuningTest, DefaultsFillWhatTheProfileLacks) {
    UiLoadTuning(
        Write(u"GamepadCursorDiameter = 50\r\nGameViewSwipeZoneUnitConfig = 1, 2, 3, 4\r\n").c_str());
    const UiTuning* t = UiGetTuning();
    EXPECT_EQ(50u, t->cursorDiameter);
    EXPECT_EQ(14u, t->cursorOverlaySize);
    EXPECT_FLOAT_EQ(std::cos(45.0f * 3.1415927f / 180.0f), t->autorunCancelCos);
    EXPECT_FLOAT_EQ(1.0f, t->cursorSpeeds[2]);
    EXPECT_FLOAT_EQ(0.05f, t->cursorDeadZoneY);
    EXPECT_FLOAT_EQ(0.8f, t->missionStartGlowMax);
    EXPECT_FLOAT_EQ(3.0f, t->tapDragDistance);
    // Four swipe values are not a configuration: the five defaults stand.
    const float defaults[] = {3, 0.75f, 6, 1.25f, 1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(defaults[i], t->swipeZone[i]) << i;
    // SwipeConfigOf moves the last value to the front, so the defaults 3, 0.75, 6, 1.25, 1 are
    // read here as 1, 3, 0.75, 6, 1.25.
    UiSwipeConfig config;
    UiGetSwipeZoneConfig(&config);
    EXPECT_FLOAT_EQ(1.0f, config.values[0]);
    EXPECT_FLOAT_EQ(3.0f, config.values[1]);
    EXPECT_EQ(1u, config.present);
}

TEST_F(UiTuningTest, FiveValuesAreTakenAndTheViewsConfigurationIsPassedOnRotated) {
    UiLoadTuning(Write(u"GameViewSwipeZoneUnitConfig = 1, 2, 3, 4, 5\r\n"
                       u"CtlViewSwipeUnitConfig = 10, 11, 12, 13, 14\r\n"
                       u"GameViewTapHoldTime = 0.5\r\nGameViewTapDragDistance = 7\r\n"
                       u"GamepadFlickTimeout = nan\r\nGamepadCursorAccelerationTime = inf\r\n")
                     .c_str());
    const UiTuning* t = UiGetTuning();
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(float(i + 1), t->swipeZone[i]) << i;
    // Values that are no finite number count as missing.
    EXPECT_FLOAT_EQ(0.3f, t->flickTimeout);
    EXPECT_FLOAT_EQ(0.5f, t->cursorAccelerationTime);
    // UiLoadTuning hands this configuration to the view control only when the key holds five
    // finite values. The control gives it back with the fifth in front, and the returned 1 is the
    // present mark that went in with it.
    float values[5];
    EXPECT_EQ(1u, CtlViewGetSwipeConfig(values));
    const float rotated[] = {14, 10, 11, 12, 13};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(rotated[i], values[i]) << i;
    float hold = 0, drag = 0;
    CtlViewGetTapTuning(&hold, &drag);
    EXPECT_FLOAT_EQ(0.5f, hold);
    EXPECT_FLOAT_EQ(7.0f, drag);
}

TEST_F(UiTuningTest, AMissingProfileIsLoggedAndLeavesTheRecordZeroAndTheSettingsAlone) {
    // A good profile goes first, so that the record is not zero before the failure. The 9s then
    // overwrite the tap settings which that profile handed on; they must outlive both failed
    // loads, while the record must go back to zero.
    UiLoadTuning(Write(u"GameViewTapHoldTime = 0.25\r\n").c_str());
    Testing::LogCapture log;
    CtlViewSetTapTuning(9, 9);
    char16_t path[3];
    // A path made from an archive id is logged as that id, not as text: 382125 is 0x5d4ad, padded
    // to six digits. The second failing path is a plain file name and is logged as written.
    MakeArchiveFilePath(382125, path);
    UiLoadTuning(path);
    UiLoadTuning(Testing::Wide(m_dir.File("missing.ini")).c_str());
    EXPECT_TRUE(log.Contains("Frame: Failed to load form file 0x05d4ad"))
        << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_TRUE(log.Contains("Frame: Failed to load form file " + m_dir.File("missing.ini")));
    const UiTuning* t = UiGetTuning();
    EXPECT_EQ(0u, t->cursorDiameter);
    EXPECT_EQ(0.0f, t->swipeZone[0]);
    EXPECT_EQ(0.0f, t->tapHoldTime);
    float hold = 0, drag = 0;
    CtlViewGetTapTuning(&hold, &drag);
    EXPECT_EQ(9.0f, hold) << "nothing is handed on from a missing profile";
}

TEST_F(UiTuningTest, TheStoredCursorSpeedReplacesTheProfilesDefault) {
    EXPECT_EQ(151u, UiCursorSpeedToPref(1.5f));
    EXPECT_FLOAT_EQ(1.5f, UiCursorSpeedFromPref(151));
    // 201 stands for a speed of 2. It goes to the pad's timing and does not touch the record, so
    // UiGetDefaultCursorSpeed still answers with the second of the profile's three speeds.
    PrefSetValue(VALUE_GAMEPAD_CURSOR_SPEED, 201);
    UiLoadTuning(Write(u"GamepadCursorSpeeds = 1, 3, 5\r\n").c_str());
    EXPECT_FLOAT_EQ(3.0f, UiGetDefaultCursorSpeed());
}

TEST(UiLookupTest, MockDevicesAnchorsAndTerritoryNames) {
    // Names compare without regard to case but in full, so "Steam" finds nothing. The first check
    // is an ASSERT because the next line reads through the pointer.
    ASSERT_NE(nullptr, UiFindMockDevice(u"steamdeck"));
    EXPECT_EQ(1280u, UiFindMockDevice(u"STEAMDECK")->windowedWidth);
    EXPECT_EQ(nullptr, UiFindMockDevice(u"Steam"));
    EXPECT_EQ(nullptr, UiFindMockDevice(u""));
    EXPECT_EQ(nullptr, UiFindMockDevice(nullptr));

    const float container[2] = {100, 100};
    struct Case {
        float x, y, w, h;
        bool noCentre;
        uint32_t expected;
    };
    // On x the flags are 2 for near and 8 for far, on y 4 and 16, and 0 is centred. For 80, 10 the
    // x gaps are 80 and 10, with the centre 35 away, which gives 8; the y gaps are 10 and 80,
    // which gives 4. With the centre barred, equal gaps of 45 go to the near side.
    const Case cases[] = {
        {45, 45, 10, 10, false, 0},  // exactly centred
        {45, 45, 10, 10, true, 2 | 4},   {0, 0, 10, 10, false, 2 | 4},
        {90, 90, 10, 10, false, 8 | 16}, {80, 10, 10, 10, false, 8 | 4},
    };
    for (const Case& c : cases) {
        const float position[2] = {c.x, c.y};
        const float size[2] = {c.w, c.h};
        EXPECT_EQ(c.expected, UiGetNearestAnchor(position, size, container, c.noCentre)) << c.x << "," << c.y;
    }

    const std::pair<int32_t, uint32_t> names[] = {{0, 2576}, {1, 2580}, {2, 2578},  {3, 2581},  {4, 2579},
                                                  {5, 2577}, {6, 2577}, {-2, 2575}, {7, 100298}};
    for (const auto& [territory, text] : names)
        EXPECT_EQ(text, UiGetTextIdForType(territory)) << territory;
    EXPECT_TRUE(UiIsWikiUrl("https://wiki.example.org/Main_Page"));
    EXPECT_FALSE(UiIsWikiUrl("https://www.example.org/"));
}

TEST(DnStatTest, PingPicturesAndDownloadedAmounts) {
    // The pairs stand on both sides of the limits 250 and 750. An average of 100 does not pull a
    // ping of 749 down to picture 0.
    EXPECT_EQ(0u, DnStatImageForPing(249, 0));
    EXPECT_EQ(1u, DnStatImageForPing(250, 0));
    EXPECT_EQ(1u, DnStatImageForPing(749, 100));
    EXPECT_EQ(2u, DnStatImageForPing(750, 0));
    EXPECT_EQ(0u, DnStatImageForPing(0, 40)) << "an average alone still counts";
    EXPECT_EQ(DNSTAT_IMAGE_NONE, DnStatImageForPing(0, 0));

    // A kilobyte is 1024 bytes and the figure is cut off, not rounded: 1023999 is one byte short
    // of 1000 kilobytes and shows 999. 1536000 bytes are 1500 kilobytes and show as 1 and 5 in the
    // next unit.
    const DnStatAmount kb = DnStatAmountFor(1023999);
    EXPECT_EQ(47336u, kb.textId);
    EXPECT_EQ(999u, kb.value1);
    const DnStatAmount mb = DnStatAmountFor(1536000);
    EXPECT_EQ(47337u, mb.textId);
    EXPECT_EQ(1u, mb.value1);
    EXPECT_EQ(5u, mb.value2);
}

// The status icon's spinner shows its texture's picture over the icon once shown.
class DnStatFrameTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The download's progress and the ping are read against the context's clock.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    }
};

TEST_F(DnStatFrameTest, TheSpinnerShowsItsTexture) {
    const HFrame icon = Control(DnStatProc, 0, {10, 10, 26, 26});
    const HFrame spinner = FrameGetChild(icon, 0);
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(FrameIsShown(spinner)) << "hidden until the download is busy";
    FrameShow(spinner, true);
    Tick();
    const std::vector<UiTesting::Drawn> drawn = Layer(spinner, 5);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(UiArt::CellColor(8976, 0), drawn[0].texel);
    EXPECT_FLOAT_EQ(16, drawn[0].rect.x1 - drawn[0].rect.x0);
}

// The download as the status icon polls it: a recording file client whose progress the test sets.
FileCliProgress s_dlProgress;
// The lambdas fill the table by position, so their order must follow the members of DlFileCliOps.
// The progress entry copies from the file-level record above, which lets a test change the figures
// between two updates.
const DlFileCliOps s_dlOps = {
    [](const uint32_t*, uint32_t, uint32_t) { return 1u; },
    [](uint32_t) { return FILECLI_STATE_CONNECTED; },
    [](uint32_t) {},
    [](FileCliProgress* progress) {
        *progress = s_dlProgress;
        return FILECLI_STATE_CONNECTED;
    },
    [] { return false; },
    [](uint32_t) {},
};

// The spinner shows while files are asked for and for 3 s after the last change of the amount
// received, then hides, and the icon stops tracking the download.
class DnStatTrackTest : public DnStatFrameTest {
protected:
    void SetUp() override {
        DnStatFrameTest::SetUp();
        // The recording client goes in before the icon is enabled and comes out after the icon and
        // the download are switched off, so what they ask while stopping still goes to this table.
        DlSetFileCliOps(&s_dlOps);
        DnStatEnable(true);
    }
    void TearDown() override {
        DnStatEnable(false);
        DownloadEnable(false);  // forgets the requests
        DownloadEnable(true);
        DlSetFileCliOps(nullptr);
        DnStatFrameTest::TearDown();
    }
};

TEST_F(DnStatTrackTest, TheSpinnerStaysThreeSecondsAfterTheLastChange) {
    s_dlProgress = {};
    s_dlProgress.totalFileCount = 1;
    const HFrame icon = Control(DnStatProc, 0, {10, 10, 26, 26});
    const HFrame spinner = FrameGetChild(icon, 0);
    // The update message carries the seconds that have passed, so the test moves the spinner's
    // time on without waiting.
    const auto update = [&](float seconds) { Send(icon, FRAME_MSG_UPDATE, &seconds); };
    update(5);
    EXPECT_FALSE(FrameIsShown(spinner)) << "nothing asked for";

    // The recorder starts after the idle update, so its list holds the values from the request
    // onwards: 0 when tracking starts and 1 when it ends.
    const DlTrackTesting::FlushRecorder tracking;
    const uint32_t file = 1234;
    DownloadRequest(1, &file, 0);
    update(0.1f);
    EXPECT_TRUE(FrameIsShown(spinner));
    EXPECT_EQ(std::vector<uint32_t>{0}, tracking.Values()) << "tracking the download";
    // The file arrives: the request is over, the amount changed just now.
    s_dlProgress.downloadIndex = 1;
    s_dlProgress.bytesReceived = 4096;
    update(0.1f);
    EXPECT_EQ(0u, DownloadHasRequested());
    // 2.9 s after the update that saw the change the spinner still shows; another 0.2 s makes 3.1
    // and hides it.
    update(2.9f);
    EXPECT_TRUE(FrameIsShown(spinner)) << "3 s after the last change";
    update(0.2f);
    EXPECT_FALSE(FrameIsShown(spinner));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), tracking.Values()) << "the tracking ended with the spinner";
}

// The web-page requests reach the root as one broadcast with the address.
class UiOpenUrlTest : public UiTesting::UiTest {
protected:
    std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        for (const std::string& url : m_urls)
            heard.push_back(url);
        return heard;
    }
    // The frame registers for the message before the broadcasts are made. The address is copied
    // into a string because the data pointer belongs to the sender.
    void Listen() {
        const HFrame root = Make(m_root, 1);
        FrameRegisterMsg(root, UI_MSG_OPEN_URL);
        spy.On(root, UI_MSG_OPEN_URL, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_urls.push_back(static_cast<const char*>(data));
            return true;
        });
    }
    std::vector<std::string> m_urls;
};

TEST_F(UiOpenUrlTest, EachFormReachesTheRootWithItsAddress) {
    Listen();
    UiOpenUrlString("https://example.org/a");
    UiOpenUrlWide(u"https://example.org/\u00e9");
    // The lookup by id runs under a fixed language, and the former one is put back because the
    // setting outlives this test.
    const int language = UrlGetLanguage();
    UrlSetLanguage(0);
    UiOpenUrl(3);
    UrlSetLanguage(language);
    ASSERT_EQ(3u, m_urls.size());
    EXPECT_EQ("https://example.org/a", m_urls[0]);
    EXPECT_EQ("https://example.org/\xc3\xa9", m_urls[1]);
    EXPECT_NE(std::string::npos, m_urls[2].find("List_of_fansites")) << m_urls[2];
}

// 0 is refused as the number for no address and 52 as past the table. A null address stops at the
// check of the pointer, before its first character is read.
TEST_F(UiOpenUrlTest, EmptyAddressesAndIdsOutsideTheTableAssert) {
    EXPECT_ASSERT(UiOpenUrl(0), "urlId != URL_ID_NONE");
    EXPECT_ASSERT(UiOpenUrl(52), "urlId < URL_IDS");
    EXPECT_ASSERT(UiOpenUrlString(""), "url[0]");
    EXPECT_ASSERT(UiOpenUrlString(nullptr), "url");
    EXPECT_ASSERT(UiOpenUrlWide(u""), "url[0]");
}

}  // namespace
