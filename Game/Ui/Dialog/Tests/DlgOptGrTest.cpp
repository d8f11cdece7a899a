// The graphics page: display modes grouped by size with their refresh rates, the 15-second
// countdown that undoes an unkept full-screen change, refusals undone at once, anti-aliasing rows by
// the device's capabilities, and the overall quality level both ways.
#include "Engine/Dialog/Dlg.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc.h"
#include "Game/Alert/Alert.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Testing/EvtTestLoop.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Points at the running fixture's m_alerts between SetUp and TearDown, because the alert hook is a
// plain function and cannot carry the fixture with it. It is null otherwise, so RecordAlert may
// run only while the hook is installed.
std::vector<std::string>* s_alerts;

uint32_t RecordAlert(const char* message, const char*, uint32_t) {
    s_alerts->push_back(message);
    return 0;
}

// The refused undo asks the program to quit; once the fixture's contexts are gone (its base classes
// end before this one), the request is forgotten so that the next test's event loop runs.
class DlgQuitReset {
public:
    ~DlgQuitReset() {
        if (EvtQuitRequested() && !EvtContextCount()) {
            EvtTesting::CEvtTestLoop reset;
        }
    }
};

// The order of the bases matters: DlgQuitReset comes first and is therefore destroyed last, after
// DlgGrTest.
class DlgOptGrTest : private DlgQuitReset, public DlgTesting::DlgGrTest {
protected:
    void SetUp() override {
        // The modes are out of order on purpose. They hold one size below the offered ones, 800 x
        // 600 in both 16 and 32 bits, and 1024 x 768 at 60 twice, so the page has to sort, filter
        // and drop duplicates to pass.
        m_recorder.modes = {{640, 480, 32, 60}, {1024, 768, 32, 75},  {1024, 768, 32, 60},
                            {800, 600, 16, 60}, {1280, 1024, 32, 60}, {800, 600, 32, 60},
                            {1024, 768, 32, 60}};
        DlgGrTest::SetUp();
        // With these bits the anti-aliasing list holds items 0, 2 and 3. Item 1 depends on
        // post-processing instead, and 0x1000 adds item 4 in a later test.
        SetBoth(GR_METRIC_CAPS, 0x40000 | 0x400 | 0x800);
        MapSetPref(1, 1);
        MapSetPref(2, 2);
        s_alerts = &m_alerts;
        AlertSetAnswerHook(RecordAlert);
    }
    void TearDown() override {
        // The hook goes before the pointer it uses, so an alert raised during the rest of the
        // teardown cannot reach RecordAlert with a null s_alerts.
        AlertSetAnswerHook(nullptr);
        s_alerts = nullptr;
        PostProcShutdown();
        DlgGrTest::TearDown();
    }
    HFrame Page() {
        const HFrame page = FrameCreate(m_parent, 0, 1, DlgOptGrProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {600, 780});
        Tick();
        return page;
    }
    // Gives the item data in row order, so a comparison checks the order of the rows as well as
    // their contents.
    static std::vector<uint32_t> Data(HFrame page, uint32_t code) {
        const HFrame list = FrameGetChild(page, code);
        std::vector<uint32_t> data;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            data.push_back(CtlDropListGetItemData(list, i));
        return data;
    }
    // Returns the row, not its item data. The two differ when a list skips an item: with items 0,
    // 2 and 3, row 1 holds item 2.
    static uint32_t Selected(HFrame page, uint32_t code) {
        return DlgDropListSelection(FrameGetChild(page, code));
    }

    std::vector<std::string> m_alerts;
};

TEST_F(DlgOptGrTest, ModesAreGroupedBySizeWithTheirRatesAfterThreeWindowedKinds) {
    const HFrame page = Page();
    // Three windowed kinds, then 800 x 600, 1024 x 768, 1280 x 1024 (16-bit and small modes left out).
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Data(page, 11));
    EXPECT_EQ(0u, Selected(page, 11));
    EXPECT_EQ((std::vector<uint32_t>{0}), Data(page, 12));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 12)));
    // Rows 0 to 2 are the windowed kinds and row 3 is 800 x 600, so row 4 is 1024 x 768.
    DlgDropListSelect(FrameGetChild(page, 11), 4);
    Tell(page, 11, CTL_DROPLIST_NOTIFY_CHANGED, 4);
    // Item 0 stays in front of the real rates, which are sorted, and the doubled 60 appears once.
    EXPECT_EQ((std::vector<uint32_t>{0, 60, 75}), Data(page, 12));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 12)));
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(m_device));
    EXPECT_EQ(1024u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    EXPECT_EQ(768u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT));
    // Child 8 is the countdown, started here by the step from windowed to full-screen.
    EXPECT_TRUE(FrameGetChild(page, 8));
}

TEST_F(DlgOptGrTest, AnUnkeptFullScreenChangeIsUndoneAfterFifteenSeconds) {
    const HFrame page = Page();
    Choose(page, 11, 5);
    const HFrame countdown = FrameGetChild(page, 8);
    ASSERT_TRUE(countdown);
    // Fourteen seconds stay under the limit and the three below go past it, so the test does not
    // depend on the exact tick at which the countdown ends.
    for (uint32_t second = 0; second < 14; ++second)
        Tick(1.0f);
    EXPECT_TRUE(FrameIsValid(countdown));
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(m_device));
    for (uint32_t second = 0; second < 3; ++second)
        Tick(1.0f);
    EXPECT_FALSE(FrameIsValid(countdown));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(m_device));
    // The undo has to move the list back too, or the page would show a mode the device no longer
    // uses.
    EXPECT_EQ(0u, Selected(page, 11));
}

TEST_F(DlgOptGrTest, KeepingTheChangeRemembersIt) {
    const HFrame page = Page();
    Choose(page, 11, 3);
    const HFrame countdown = FrameGetChild(page, 8);
    ASSERT_TRUE(countdown);
    CtlBtnClick(FrameGetChild(countdown, DLG_MSG_CHILD_BTN_6));
    EXPECT_FALSE(FrameIsValid(countdown));
    // As many seconds as the undo test waits in all (14 + 3), so a countdown still running behind
    // the closed window would show here.
    for (uint32_t second = 0; second < 17; ++second)
        Tick(1.0f);
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(m_device));
    EXPECT_EQ(800u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
}

TEST_F(DlgOptGrTest, ARefusedSettingIsUndoneAtOnceAndARefusedUndoQuits) {
    const HFrame page = Page();
    // Refused once: undone, and a message box says so.
    uint32_t refusals = 1;
    m_recorder.failTypes[DDI_CMD_VALIDATE] = DDI_ERR_FAILED;
    // Counts down at each validate record and lifts the failure when the count reaches zero. With
    // a count of 1 the new setting is refused and the undo goes through. The test for a nonzero
    // count keeps the unsigned value from wrapping at later records.
    m_recorder.onRecord = [&](uint32_t, const DdiRecord& record) {
        if (record.type == DDI_CMD_VALIDATE && refusals && !--refusals)
            m_recorder.failTypes.erase(DDI_CMD_VALIDATE);
    };
    Choose(page, 13, 2);
    // Child 9 is the message box. No countdown may appear beside it, since the setting is already
    // undone.
    EXPECT_TRUE(FrameGetChild(page, 9));
    EXPECT_FALSE(FrameGetChild(page, 8));
    EXPECT_EQ(0u, Metric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE));
    EXPECT_TRUE(m_alerts.empty());
    // A device that refuses the undone settings too: the embedded alert, and the program ends.
    refusals = 1000;
    // The first part erased this entry, so it is set again. A count of 1000 outlasts the tries
    // made here, which makes the undo fail as well.
    m_recorder.failTypes[DDI_CMD_VALIDATE] = DDI_ERR_FAILED;
    Choose(page, 13, 1);
    ASSERT_EQ(1u, m_alerts.size());
    EXPECT_EQ(std::string(ConstTxtEmbGetRow(60)->text[0]), m_alerts[0]);
    EXPECT_TRUE(EvtQuitRequested());
    // The callback holds a reference to the local count, so it must not outlive this test body.
    m_recorder.onRecord = nullptr;
}

TEST_F(DlgOptGrTest, AntiAliasingRowsFollowTheCapabilitiesAndPostProcessing) {
    PrefSetFlag(PREF_FLAG_POST_PROCESS, false);
    HFrame page = Page();
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3}), Data(page, 13));
    FrameDestroy(page);
    PrefSetFlag(PREF_FLAG_POST_PROCESS, true);
    SetBoth(GR_METRIC_MULTISAMPLE, 2);
    page = Page();
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), Data(page, 13));
    // The item is not the multisample value: level 2 shows as item 3, and choosing item 2 below
    // stores level 1.
    EXPECT_EQ(3u, Selected(page, 13));
    Choose(page, 13, 2);
    EXPECT_EQ(1u, Metric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE));
    EXPECT_EQ(1u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE));
    EXPECT_EQ(1, PrefGetEnum(1));
}

TEST_F(DlgOptGrTest, ADeviceChangeRecordRebuildsTheAntiAliasingRows) {
    PrefSetFlag(PREF_FLAG_POST_PROCESS, false);
    const HFrame page = Page();
    // The capabilities change before either message is sent, so the first check shows that the
    // rows wait for the right message instead of following the device by themselves.
    SetBoth(GR_METRIC_CAPS, 0x400 | 0x800 | 0x1000);
    const uint32_t other[2] = {2, 0};
    Send(page, FRAME_MSG_IME_STATE_CHANGED, const_cast<uint32_t*>(other));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3}), Data(page, 13)) << "another kind of change";
    // The first word is the kind of change, and only kind 3 rebuilds the rows.
    const uint32_t device[2] = {3, 0};
    Send(page, FRAME_MSG_IME_STATE_CHANGED, const_cast<uint32_t*>(device));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4}), Data(page, 13));
}

TEST_F(DlgOptGrTest, TheRowsAreLaidOutAgainWhenALabelOrTheInterfaceScaleChanges) {
    const HFrame page = Page();
    const HFrame list = FrameGetChild(page, 11);
    const float left = FrameGetFrameRect(list).x0;
    // Moves the list to x = 500, where the page would not put it. A new layout brings it back to
    // the recorded left edge; without one it stays at 500.
    const auto displace = [&] { FrameSetRect(list, {500, 0}, {10, 10}); };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool relaid;
    } cases[] = {
        {"a label changed size", [&] { FrameRelayout(FrameGetChild(page, 1)); }, true},
        {"the interface scale changed", [] { FrameSetLanguage(TextGetLanguage(), 1); }, true},
        {"the list itself changed size", [&] { FrameRelayout(FrameGetChild(page, 13)); }, false},
        {"nothing changed", [] {}, false},
    };
    for (const Case& c : cases) {
        // Displaced anew for each case, so that a layout from an earlier case cannot count for a
        // later one.
        displace();
        c.change();
        Tick();
        Tick();
        EXPECT_FLOAT_EQ(c.relaid ? left : 500.0f, FrameGetFrameRect(list).x0) << c.what;
    }
}

// A level the device does not offer (from a stored preference or another device) shows the first
// row and stays as it is when something else is applied.
TEST_F(DlgOptGrTest, ALevelTheListLacksIsLeftUnchanged) {
    // The capabilities from SetUp give no row for level 4. Choosing windowed kind 1 below applies
    // the page, which must change the border setting and keep the 4.
    SetBoth(GR_METRIC_MULTISAMPLE, 4);
    const HFrame page = Page();
    Choose(page, 11, 1);
    EXPECT_EQ(4u, Metric(GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE));
    EXPECT_EQ(1u, Metric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    EXPECT_EQ(1u, PrefGetValue(37));
}

TEST(DlgOptGrQuality, LevelFromTheSettingsReadsTerrainOutsideTheLevelsAsItsNearest) {
    // Terrain 0 gives the same level as terrain 1, and 4 the same as 3. Post-processing can raise
    // the level by itself: terrain 1 with reflections 0 and shadow 1 is level 0 without it and
    // level 2 with it.
    struct Case {
        uint32_t terrain;
        bool post;
        uint32_t reflections, shadow, level;
    } cases[] = {
        {1, false, 0, 1, 0}, {1, true, 0, 1, 2},  {2, false, 1, 2, 1},
        {2, true, 1, 2, 2},  {3, false, 2, 3, 2}, {3, true, 3, 4, 3},
        {0, false, 0, 1, 0}, {4, false, 2, 3, 2}, {4, true, 3, 4, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, DlgOptGrQualityFromSettings(c.terrain, c.post, c.reflections, c.shadow))
            << c.terrain;
}

TEST_F(DlgOptGrTest, QualityLevelsSetTheirRow) {
    const HFrame page = Page();
    MoveSlider(page, 14, 3);
    EXPECT_EQ(3u, MapGetPref(2));
    EXPECT_EQ(3u, MapGetPref(1));
    EXPECT_EQ(3u, Metric(GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY));
    EXPECT_EQ(1u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_FILTER));
    EXPECT_EQ(4, PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_POST_PROCESS));
    EXPECT_TRUE(PrefGetFlag(82));
    // Going down from the top level shows that a level also clears what a higher one switched on.
    MoveSlider(page, 14, 0);
    EXPECT_EQ(1u, MapGetPref(2));
    EXPECT_EQ(0u, MapGetPref(1));
    EXPECT_EQ(1u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_DETAIL));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_POST_PROCESS));
    EXPECT_FALSE(PostProcIsInitialized());
    // The advanced page inside reads the new settings back.
    EXPECT_EQ(0u, Selected(FrameGetChild(page, 0), 18));
}

}  // namespace
