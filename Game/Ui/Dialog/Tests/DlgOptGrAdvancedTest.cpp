// The advanced graphics page: settings applied in order, device settings only when changed, gamma
// as a 16.16 value both ways, post-processing switches, automatic detection, and stored values a
// list does not offer left alone.
#include "Engine/Controls/Ctl.h"
#include "Engine/Map/Map.h"
#include "Engine/Services/PostProc.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"

namespace {

class DlgOptGrAdvancedTest : public DlgTesting::DlgGrTest {
protected:
    explicit DlgOptGrAdvancedTest(uint32_t interfaceId = GR_INTERFACE_DX9) : DlgGrTest(interfaceId) {}
    void SetUp() override {
        DlgGrTest::SetUp();
        MapSetPref(1, 1);
        MapSetPref(2, 2);
    }
    void TearDown() override {
        PostProcShutdown();
        DlgGrTest::TearDown();
    }
    HFrame Page() {
        const HFrame page = FrameCreate(m_parent, 0, 0, DlgOptGrAdvancedProc, nullptr, nullptr);
        FrameSetRect(page, {0, 0}, {500, 700});
        Tick();
        return page;
    }
};

TEST(DlgOptGrGamma, SliderAndFixedPointBothWaysKeepTheirFloors) {
    EXPECT_EQ(32768u, DlgOptGrGammaFromSlider(0));
    EXPECT_EQ(229376u, DlgOptGrGammaFromSlider(1000));
    EXPECT_EQ(166u, DlgOptGrGammaToSlider(0));  // unset reads as gamma 1.0
    EXPECT_EQ(0u, DlgOptGrGammaToSlider(32768));
    EXPECT_EQ(1000u, DlgOptGrGammaToSlider(229376));
    EXPECT_EQ(165u, DlgOptGrGammaToSlider(DlgOptGrGammaFromSlider(166)));
    // Values no slider makes (a stored gamma out of range) show at the ends.
    EXPECT_EQ(0u, DlgOptGrGammaToSlider(1));
    EXPECT_EQ(1000u, DlgOptGrGammaToSlider(0xFFFFFFFFu));
}

TEST_F(DlgOptGrAdvancedTest, ChangingOneListLeavesTheDeviceSettingsAlone) {
    SetBoth(GR_METRIC_SHADER_QUALITY, 2);
    SetBoth(GR_METRIC_DETAIL, 1);
    const HFrame page = Page();
    // Behind the page's back the device changes; an unrelated apply must not undo it.
    SetBoth(GR_METRIC_SHADER_QUALITY, 3);
    SetBoth(GR_METRIC_DETAIL, 0);
    SetBoth(GR_METRIC_VSYNC, 1);
    SetBoth(GR_METRIC_GAMMA, 70000);
    Choose(page, 21, 3);  // shadows
    EXPECT_EQ(3, PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    EXPECT_EQ(3u, Metric(GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY));
    EXPECT_EQ(0u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_DETAIL));
    EXPECT_EQ(1u, Metric(GR_MODE_WINDOWED, GR_METRIC_VSYNC));
    EXPECT_EQ(70000u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
    // Choosing the shader list writes it to both modes.
    Choose(page, 22, 0);
    EXPECT_EQ(1u, Metric(GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY));
    EXPECT_EQ(1u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_SHADER_QUALITY));
    EXPECT_EQ(1, PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    Choose(page, 20, 0);  // the lowest texture quality is the highest reduction
    EXPECT_EQ(2u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_DETAIL));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_TEXTURE_LOD));
    Choose(page, 18, 2);
    EXPECT_EQ(3u, MapGetPref(2));
    EXPECT_EQ(3, PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
}

// The shadow list is the characters' shadow setting: a choice changes their shadows at once as
// well as the stored preference, and the list shows the setting in force.
TEST_F(DlgOptGrAdvancedTest, TheShadowListSetsTheCharactersShadowsAtOnce) {
    const uint32_t before = AvPrefsGet(0);
    AvPrefsSet(0, 2);
    const HFrame page = Page();
    const HFrame list = FrameGetChild(page, 21);
    EXPECT_EQ(2u, CtlDropListGetItemData(list, DlgDropListSelection(list))) << "the setting in force";
    for (const uint32_t item : {4u, 0u, 3u}) {
        Choose(page, 21, item);
        EXPECT_EQ(item, AvPrefsGet(0)) << "item " << item;
        EXPECT_EQ(int32_t(item), PrefGetEnum(PREF_ENUM_SHADOW_QUALITY)) << "item " << item;
    }
    AvPrefsSet(0, before);
}

TEST_F(DlgOptGrAdvancedTest, GammaSliderStoresTheFixedPointValueInBothModes) {
    const HFrame page = Page();
    EXPECT_EQ(166, DlgSliderGetValue(FrameGetChild(page, 24)));
    for (const auto& [slider, fixed] : {std::pair{0, 32768u}, std::pair{1000, 229376u}}) {
        MoveSlider(page, 24, slider);
        EXPECT_EQ(fixed, Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
        EXPECT_EQ(fixed, Metric(GR_MODE_WINDOWED, GR_METRIC_GAMMA));
        EXPECT_EQ(fixed, PrefGetValue(8));
    }
    SendValue(page, DLG_OPT_GR_ADVANCED_MSG_REFRESH, 0);
    EXPECT_EQ(1000, DlgSliderGetValue(FrameGetChild(page, 24)));
}

TEST_F(DlgOptGrAdvancedTest, BloomAndOcclusionFollowPostProcessing) {
    PrefSetFlag(PREF_FLAG_POST_PROC_BLOOM_HD, true);
    PrefSetFlag(PREF_FLAG_POST_PROC_SSAO, false);
    const HFrame page = Page();
    ASSERT_FALSE(PostProcIsInitialized());
    EXPECT_FALSE(DlgIsChecked(page, 10));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 11)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 12)));
    // With post-processing off the two checks are not written.
    DlgSetChecked(page, 11, false);
    Check(page, 12, true);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_POST_PROC_SSAO));
    Check(page, 10, true);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_POST_PROCESS));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 11)));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_POST_PROC_BLOOM_HD));
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_POST_PROC_SSAO));
    Check(page, 10, false);
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_POST_PROCESS));
    EXPECT_FALSE(PostProcIsInitialized());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 12)));
}

TEST_F(DlgOptGrAdvancedTest, AutoDetectionSetsTheFixedChecksAndEveryDeviceSetting) {
    SetBoth(GR_METRIC_VSYNC, 0);
    PrefSetFlag(82, true);
    PrefSetFlag(84, true);
    PrefSetFlag(97, false);
    const HFrame page = Page();
    MoveSlider(page, 24, 900);
    Click(page, 17);
    EXPECT_TRUE(DlgIsChecked(page, 13));
    EXPECT_TRUE(DlgIsChecked(page, 9));
    EXPECT_FALSE(DlgIsChecked(page, 14));
    EXPECT_FALSE(DlgIsChecked(page, 15));
    EXPECT_EQ(1u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_VSYNC));
    EXPECT_TRUE(PrefGetFlag(65));
    EXPECT_TRUE(PrefGetFlag(97));
    EXPECT_FALSE(PrefGetFlag(82));
    EXPECT_FALSE(PrefGetFlag(84));
    EXPECT_EQ(DlgOptGrGammaFromSlider(166), Metric(GR_MODE_WINDOWED, GR_METRIC_GAMMA));
    PrefGraphicsDefaults d;
    PrefGetGraphicsDefaults(true, &d);
    EXPECT_EQ(d.shadow, PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    EXPECT_EQ(uint32_t(d.terrain), MapGetPref(2));
    EXPECT_EQ(d.textureLod, Metric(GR_MODE_FULLSCREEN, GR_METRIC_DETAIL));
}

// A terrain quality of 0 or 4 is a valid stored choice that the list does not offer: an apply
// leaves the setting as it was until the player picks a terrain quality.
TEST_F(DlgOptGrAdvancedTest, AStoredValueTheListLacksIsLeftUnchanged) {
    for (const uint32_t terrain : {0u, 4u}) {
        MapSetPref(2, terrain);
        PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, int32_t(terrain));
        const HFrame page = Page();
        Choose(page, 21, 1);
        EXPECT_EQ(terrain, MapGetPref(2));
        EXPECT_EQ(int32_t(terrain), PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
        Choose(page, 18, 0);
        EXPECT_EQ(1u, MapGetPref(2));
        EXPECT_EQ(1, PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
        FrameDestroy(page);
    }
}

TEST_F(DlgOptGrAdvancedTest, TheInterfaceTextShowsOnlyOnTheFirstInterface) {
    const HFrame page = Page();
    EXPECT_TRUE(FrameGetChild(page, 16));
}

class DlgOptGrAdvancedGlTest : public DlgOptGrAdvancedTest {
protected:
    DlgOptGrAdvancedGlTest() : DlgOptGrAdvancedTest(GR_INTERFACE_GL) {}
};

TEST_F(DlgOptGrAdvancedGlTest, WithoutTheFirstInterfaceThereIsNoInterfaceText) {
    const HFrame page = Page();
    EXPECT_FALSE(FrameGetChild(page, 16));
    EXPECT_TRUE(FrameGetChild(page, 17));
}

}  // namespace
