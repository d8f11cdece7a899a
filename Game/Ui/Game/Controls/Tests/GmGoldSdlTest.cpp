// The gold edit under real typing: keys and text pushed through SDL2 reach the platinum field
// through the window-message adapter and the event loop, and the edit's value follows them.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Tests/UiSdlFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GmGoldSdlTest : public UiTesting::UiSdlTest {
protected:
    GmGoldSdlTest() : UiSdlTest("gold") {}
    void Type(const char* digit, SDL_Scancode scancode, SDL_Keycode sym) {
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, scancode, sym));
        ASSERT_TRUE(Testing::PushSdlText(m_id, digit));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, scancode, sym));
        Pump();
    }
    static uint32_t Value(HFrame edit) {
        uint32_t value = 0;
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    static std::u16string Text(HFrame field) {
        char16_t text[16] = {};
        CtlEditGetText(field, text, 16);
        return text;
    }
};

TEST_F(GmGoldSdlTest, PlatinumTypedThroughSdlKeepsTheGoldPart) {
    const HFrame edit = FrameCreate(m_root, 0, 1, GmGoldEditProc, nullptr, nullptr);
    FrameSetRect(edit, {0, 0}, {300, 30});
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MAX, reinterpret_cast<void*>(uintptr_t(100000)), nullptr);
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(345)), nullptr);
    const HFrame plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_PLAT);
    FrameSetFocus(plat);
    CtlEditSetSelection(plat, 0, 1);  // the shown 0 is replaced
    Type("1", SDL_SCANCODE_1, SDLK_1);
    Type("2", SDL_SCANCODE_2, SDLK_2);
    EXPECT_EQ(12345u, Value(edit));
    EXPECT_EQ(u"12", Text(plat));
    // A third digit would pass the max: the field shows the platinum that stays.
    Type("9", SDL_SCANCODE_9, SDLK_9);
    EXPECT_EQ(12345u, Value(edit));
    EXPECT_EQ(u"12", Text(plat));
    FrameDestroy(edit);
}

}  // namespace
