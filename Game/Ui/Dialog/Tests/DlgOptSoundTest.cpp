// The sound page: sliders and checks reach the sound system and the preferences at once, the
// device and plug-in status show what the sound system reports, and restoring the defaults reads
// the restored settings back.
#include "Game/Mission/MissionCli.h"
#include "Game/Param/Param.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"

namespace {

class DlgOptSoundTest : public DlgTesting::DlgTest {
protected:
    void TearDown() override {
        DlgTest::TearDown();
        // Forgets a command line parsed by a test, such as -fmod, so that the next test starts
        // without it.
        ParamReset();
    }
    HFrame Page() {
        const HFrame page = FrameCreate(m_parent, 0, 7, DlgOptSoundProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {600, 700});
        Tick();
        return page;
    }
    int32_t Slider(HFrame page, uint32_t code) { return DlgSliderGetValue(FrameGetChild(page, code)); }
};

TEST_F(DlgOptSoundTest, VolumeSlidersSetTheirTypeAndStoreThePercentage) {
    const HFrame page = Page();
    // Slider, sound type and preference are numbered independently: slider 4 sets type 3 and is
    // stored in preference 26.
    struct Case {
        uint32_t slider;
        uint32_t type;
        uint32_t pref;
    } cases[] = {{4, 3, 26}, {6, 0, 23}, {8, 1, 25}, {10, 4, 24}, {12, 2, 27}};
    // The value grows by 7 for each slider (35, 42, 49, 56, 63), so a slider tied to another one's
    // type or preference cannot pass.
    int32_t value = 35;
    for (const Case& c : cases) {
        MoveSlider(page, c.slider, value);
        EXPECT_NEAR(float(value) / 100, SndGetTypeVolume(c.type), 0.005f) << c.slider;
        EXPECT_EQ(uint32_t(value), PrefGetValue(c.pref)) << c.slider;
        value += 7;
    }
    MoveSlider(page, 2, 64);
    EXPECT_EQ(64u, PrefGetValue(38));
    MoveSlider(page, 17, 4);
    EXPECT_EQ(4, SndGetQualityPreset());
    EXPECT_EQ(4u, PrefGetValue(19));
}

// The sound system keeps volumes in hundredths of a decibel; a page opened again shows the
// percentages that were set, not one less.
TEST_F(DlgOptSoundTest, EveryVolumeReadsBackAsSet) {
    // The second page has no memory of the first and must take its value from the stored settings.
    // Each page is destroyed before the next because both use child code 7.
    for (int32_t value = 0; value <= 100; ++value) {
        HFrame page = Page();
        MoveSlider(page, 10, value);
        FrameDestroy(page);
        page = Page();
        EXPECT_EQ(value, Slider(page, 10));
        FrameDestroy(page);
    }
}

TEST_F(DlgOptSoundTest, ChecksSetTheSoundSwitchesAndTheFocusCheckReadsInverted) {
    // Off in the background means the focus check is ticked. Preference 55 follows the sound
    // switch, not the check, so unticking the check stores true.
    SndSetPlayInBackground(false);
    HFrame page = Page();
    EXPECT_TRUE(DlgIsChecked(page, 13));
    Check(page, 13, false);
    EXPECT_TRUE(SndGetPlayInBackground());
    EXPECT_TRUE(PrefGetFlag(55));
    Check(page, 13, true);
    EXPECT_FALSE(SndGetPlayInBackground());
    EXPECT_FALSE(PrefGetFlag(55));
    Check(page, 18, true);
    EXPECT_TRUE(SndGetForceStereo());
    EXPECT_TRUE(PrefGetFlag(78));
    Check(page, 20, false);
    EXPECT_FALSE(SndGetOpenAL());
    EXPECT_FALSE(PrefGetFlag(106));
    // The mute device is kind 3.
    TArray<char16_t> device;
    // The inner text has its own buffer because it is still being read while the outer text is
    // built around it.
    TArray<char16_t> kind;
    EXPECT_EQ(std::u16string(TextEncodeToBuffer(&device, 83470, TEXT_PARAM_CODED1,
                                                TextEncodeIdToBuffer(&kind, 83474), TEXT_PARAM_END)),
              ChildText(page, 19));
}

TEST_F(DlgOptSoundTest, RestoringDefaultsStoresAndShowsTheSoundSystemsDefaults) {
    // The plain run comes first, because -fmod stays in force once parsed, until TearDown resets
    // it.
    for (const bool fmod : {false, true}) {
        SCOPED_TRACE(fmod);
        if (fmod)
            ParamParseCommandLine(u"-fmod");
        const HFrame page = Page();
        EXPECT_EQ(!fmod, FrameIsEnabled(FrameGetChild(page, 20)));
        // Moves the settings away from their defaults first, so that the restore has something to
        // change.
        MoveSlider(page, 2, 10);
        MoveSlider(page, 6, 10);
        MoveSlider(page, 17, 0);
        Check(page, 18, true);
        Click(page, 21);
        EXPECT_EQ(100, Slider(page, 2));
        EXPECT_EQ(100u, PrefGetValue(38));
        // All five volumes share one default, so type 0 serves as the expected value for each
        // slider. It is 80 percent, as preference 23 shows below.
        for (uint32_t code : {4u, 6u, 8u, 10u, 12u})
            EXPECT_EQ(int32_t(SndGetTypeVolume(0) * 100), Slider(page, code)) << code;
        EXPECT_EQ(80u, PrefGetValue(23));
        EXPECT_EQ(2, Slider(page, 17));
        EXPECT_EQ(2u, PrefGetValue(19));
        EXPECT_FALSE(DlgIsChecked(page, 18));
        EXPECT_FALSE(PrefGetFlag(78));
        // The default for OpenAL depends on the command line: on normally, off with -fmod, where
        // check 20 is also disabled.
        EXPECT_EQ(!fmod, SndGetOpenAL());
        EXPECT_EQ(!fmod, PrefGetFlag(106));
        EXPECT_EQ(!fmod, DlgIsChecked(page, 20));
        FrameDestroy(page);
    }
}

TEST_F(DlgOptSoundTest, AnUnknownPluginStatusLeavesTheStatusControlEmpty) {
    // State 0 is the premise of the test: the page has no status text to show for it.
    ASSERT_EQ(0u, SndGetMusicPluginState());
    const HFrame page = Page();
    const HFrame status = FrameGetChild(page, 22);
    ASSERT_TRUE(status);
    EXPECT_FALSE(FrameGetChild(status, 0));
    // An empty control must also measure zero, so that it takes no room in the layout.
    const Vec2 size = FrameMeasure(status, {100, 100});
    EXPECT_EQ(0, size.x);
    EXPECT_EQ(0, size.y);
}

TEST_F(DlgOptSoundTest, TheSwitchesStandBelowTheVolumesOrBesideThemOnTheMobileInterface) {
    const HFrame single = Page();
    const Rect quality = FrameGetFrameRect(FrameGetChild(single, 17));
    Rect software = FrameGetFrameRect(FrameGetChild(single, 20));
    // Y grows upwards, so a top edge at or under another frame's bottom edge means standing below
    // it.
    EXPECT_LE(software.y1, quality.y0);
    EXPECT_FLOAT_EQ(0, software.x0);
    EXPECT_LT(FrameGetFrameRect(FrameGetChild(single, 2)).y1,
              FrameGetFrameRect(FrameGetChild(single, 1)).y0 + 0.01f)
        << "each slider under its label";
    FrameDestroy(single);
    // Set before the page is created, since the layout is expected to differ from the start.
    MissionCliSetConfigValue("MobileHUD", 1);
    const HFrame mobile = Page();
    software = FrameGetFrameRect(FrameGetChild(mobile, 20));
    // The switches start at half of the page's 600 units, and the sliders end by 280, which leaves
    // a gap between the columns.
    EXPECT_FLOAT_EQ(300, software.x0);
    EXPECT_GT(software.y0, FrameGetFrameRect(FrameGetChild(mobile, 17)).y1);
    EXPECT_LE(FrameGetFrameRect(FrameGetChild(mobile, 2)).x1, 280.0f);
}

}  // namespace
