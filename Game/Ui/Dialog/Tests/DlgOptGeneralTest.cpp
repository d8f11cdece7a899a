// The general page: checks show their flags (three inverted), lists and sliders their values
// within range, and each change is stored at once.
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiMsg.h"

namespace {

class DlgOptGeneralTest : public DlgTesting::DlgTest {
protected:
    HFrame Page(void* createParam = nullptr) {
        const HFrame page = FrameCreate(m_parent, 0, 0, DlgOptGeneralProc, createParam, nullptr);
        FrameSetRect(page, {0, 0}, {600, 1400});
        Tick();
        return page;
    }
};

TEST_F(DlgOptGeneralTest, ChecksShowAndStoreTheirFlagsWithThreeInverted) {
    struct Case {
        uint32_t code, flag;
        bool inverted;
    } cases[] = {{9, 21, true}, {10, 23, true}, {25, 60, true}, {11, 22, false}, {30, 105, false}};
    for (const Case& c : cases)
        PrefSetFlag(c.flag, true);
    const HFrame page = Page();
    for (const Case& c : cases) {
        EXPECT_EQ(!c.inverted, DlgIsChecked(page, c.code)) << c.code;
        Check(page, c.code, true);
        EXPECT_EQ(!c.inverted, PrefGetFlag(c.flag)) << c.code;
        Check(page, c.code, false);
        EXPECT_EQ(c.inverted, PrefGetFlag(c.flag)) << c.code;
    }
    // The rating check exists only for one territory; the test account has none.
    EXPECT_FALSE(FrameGetChild(page, 12));
    uint32_t checks = 0;
    for (uint32_t code = 7; code <= 30; ++code)
        checks += FrameGetChild(page, code) && FrameHasClass(FrameGetChild(page, code), UiCtlBtnProc);
    EXPECT_EQ(23u, checks);
}

TEST_F(DlgOptGeneralTest, ListsAndSlidersStoreTheirValues) {
    const HFrame page = Page();
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 35)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 36)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, 37)));
    std::vector<uint32_t> filtered;
    const HFrame listener = Make(m_parent);
    spy.On(listener, UI_MSG_CHAT_FILTER_CHANGED, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        filtered.push_back(*static_cast<const uint32_t*>(data));
        return false;
    });
    FrameRegisterMsg(listener, UI_MSG_CHAT_FILTER_CHANGED);
    Choose(page, 37, 2);
    EXPECT_EQ(2u, PrefGetChatFilterLevel());
    EXPECT_EQ(std::vector<uint32_t>{2}, filtered);
    Choose(page, 4, 1);
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_CLOCK_MODE));
    Choose(page, 6, 3);
    EXPECT_EQ(3u, PrefGetValue(PREF_VALUE_PREGAME_SCENE));
    // Sliders store when released.
    DlgSliderSetValue(FrameGetChild(page, 39), 60);
    Tell(page, 39, CTL_SLIDER_NOTIFY_CHANGED, 60);
    EXPECT_NE(60u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    Tell(page, 39, CTL_SLIDER_NOTIFY_RELEASED, 60);
    EXPECT_EQ(60u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    EXPECT_EQ(60.0f, GmCamGetFov()) << "the camera takes it at once";
    Tell(page, 40, CTL_SLIDER_NOTIFY_RELEASED, 150);
    EXPECT_EQ(150u, PrefGetValue(36));
    EXPECT_EQ(1.5f, GmCamGetRotationSpeed());
    FrameDestroy(page);
    // A create parameter keeps the filter list from changing.
    const HFrame locked = Page(reinterpret_cast<void*>(uintptr_t(1)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(locked, 37)));
}

}  // namespace
