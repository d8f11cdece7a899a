// The NPC window drawn on a GL ES device on llvmpipe: in a window 600 wide the options stand in a
// column 250 wide in the middle, on their backgrounds, and the bottom-row buttons at the right
// (their places: how a game button looks is its control's own).
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiMsg.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

namespace gmnpcmesatest {

class NpcMesaTest : public UiTesting::UiArtMesaTest {};

TEST_F(NpcMesaTest, OptionsCentredAndBottomButtonsAtTheRight) {
    Start(320, 200);
    Background(0xFF000000);
    const Vec2 screen = FrameGetScreenRect();
    ASSERT_GE(screen.x, 600.0f);
    // Type 2: a dialogue that answers nothing, so no character client is needed.
    const CharDialogNotice notice{2, 0, TextEncodeId(1)};
    const HFrame window =
        FrameCreate(0, 0, 25, NpcInteractProc, const_cast<CharDialogNotice*>(&notice), nullptr);
    FrameSetRect(window, {0, 0}, {600, screen.y});
    const CharGadgetNotice option{0, TextEncodeId(1), 41, 0};
    FrameBroadcastMsg(UI_MSG_GADGET_NOTICE, const_cast<CharGadgetNotice*>(&option), nullptr);
    const CharGadgetNotice bottom{NPC_OPTION_TYPE_BOTTOM, TextEncodeId(1), 42, 0};
    FrameBroadcastMsg(UI_MSG_GADGET_NOTICE, const_cast<CharGadgetNotice*>(&bottom), nullptr);
    for (int i = 0; i < 4; ++i)
        DrawFrame();

    const HFrame page = CtlViewGetPage(FrameGetChild(window, NPC_CHILD_VIEW));
    const HFrame button = FrameGetChild(page, NPC_PAGE_CHILD_OPTION);
    ASSERT_TRUE(button);
    const Rect placed = FrameGetFrameRect(button);
    EXPECT_FLOAT_EQ(175.0f, placed.x0);
    EXPECT_FLOAT_EQ(425.0f, placed.x1);
    // Its background fills the column, and nothing is drawn beside it.
    const float y = (placed.y0 + placed.y1) / 2;
    const uint32_t back = UiArt::CellColor(NPC_OPTION_BACK_ART, 0) & 0xFFFFFF;
    EXPECT_EQ(back, AtPoint(300, y) & 0xFFFFFF);
    EXPECT_EQ(back, AtPoint(placed.x1 - 2, y) & 0xFFFFFF);
    EXPECT_EQ(0u, AtPoint(150, y) & 0xFFFFFF);
    EXPECT_EQ(0u, AtPoint(450, y) & 0xFFFFFF);
    // The bottom-row button: 100 wide against the right edge, under the view.
    const Rect row = FrameGetFrameRect(FrameGetChild(window, NPC_CHILD_BUTTON));
    EXPECT_FLOAT_EQ(500.0f, row.x0);
    EXPECT_FLOAT_EQ(600.0f, row.x1);
    EXPECT_LE(row.y1, placed.y0);
    FrameDestroy(window);
}

}  // namespace gmnpcmesatest
