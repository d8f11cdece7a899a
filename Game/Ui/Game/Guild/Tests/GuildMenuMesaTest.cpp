// The roster's member menu button drawn on a GL ES device on llvmpipe: the first picture of its
// art while the menu can open, the third while it is disabled, at its own size.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include <gtest/gtest.h>

namespace guildmenumesatest {

class GuildMenuMesaTest : public UiTesting::UiArtMesaTest {};

TEST_F(GuildMenuMesaTest, TheMemberMenuButtonShowsItsArtAndItsDisabledPicture) {
    Start(128, 96);
    Background(0xFF000000);
    UiCtlDropMenuCreateParam param = {GuildMemberMenuButtonProc, nullptr};
    const HFrame open = FrameCreate(0, 0x300, 1, UiCtlDropMenuProc, &param, nullptr);
    const HFrame closed = FrameCreate(0, 0x300, 2, UiCtlDropMenuProc, &param, nullptr);
    FrameSetRect(open, {8, 56}, {32, 16});
    FrameSetRect(closed, {8, 16}, {32, 16});
    FrameEnable(closed, false);
    HFrame button = 0;
    FrameSendMsg(open, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    EXPECT_EQ(32.0f, FrameMeasureUnbounded(button).x);
    EXPECT_EQ(16.0f, FrameMeasureUnbounded(button).y);
    // The art loads in the background: frames are drawn until both buttons show it (a bounded
    // wait, for a loaded machine).
    const uint32_t normal = UiArt::CellColor(GUILD_MEMBER_MENU_ART, 0);
    const uint32_t disabled = UiArt::CellColor(GUILD_MEMBER_MENU_ART, 2);
    const auto drawn = [&] { return AtPoint(24, 64) == normal && AtPoint(24, 24) == disabled; };
    DrawFrame();
    for (int i = 0; i < 300 && !drawn(); ++i)
        DrawFrame();
    ExpectRectangle({8, 56, 40, 72}, normal, 0xFF000000, {0, 40, 128, 96});
    ExpectRectangle({8, 16, 40, 32}, disabled, 0xFF000000, {0, 0, 128, 40});
    FrameDestroy(open);
    FrameDestroy(closed);
}

}  // namespace guildmenumesatest
