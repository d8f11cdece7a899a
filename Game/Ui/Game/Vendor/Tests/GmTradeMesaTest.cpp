// The trade window drawn on a GL ES device on llvmpipe: the partner's cart above the player's, the
// partner's greyed (it takes no input) where the player's is not, and the buttons at the bottom
// right, Accept last (their places: how a game button looks is its control's own).
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

namespace gmtrademesatest {

class GmTradeMesaTest : public UiTesting::UiArtMesaTest {};

TEST_F(GmTradeMesaTest, PartnerCartAboveOwnCartButtonsBottomRight) {
    Start(320, 240);
    Background(0xFF000000);
    const Vec2 screen = FrameGetScreenRect();
    HFrame window = 0;
    {
        // The test body runs outside the loop's property context: the window reads the character
        // and trade clients in one of its own while it is made.
        Testing::PropScope props;
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> rows;
        Testing::CCliMsgHarness items(0x76, rows.send, rows.sendCount, rows.recv, rows.recvCount);
        ItemCliSetConn(items.Conn());
        ASSERT_TRUE(items.Deliver({324, 12, 0}));  // the player's inventory, which the gold entry reads
        GmTradeCreate create = {0, 4242};
        window = FrameCreate(0, 0, 54, DlgTradeProc, &create, nullptr);
        FrameSetRect(window, {0, 0}, {screen.x, screen.y});
        FrameBroadcastMsg(UI_MSG_TRADE_PARTNER_OFFERED, nullptr, nullptr);
        ItemCliSetConn(nullptr);
    }
    for (int i = 0; i < 4; ++i)
        DrawFrame();

    const Rect partner = FrameGetFrameRect(FrameGetChild(window, GM_TRADE_CHILD_CART_PARTNER));
    const Rect own = FrameGetFrameRect(FrameGetChild(window, GM_TRADE_CHILD_CART_PLAYER));
    EXPECT_GE(partner.y0, own.y1);
    // The partner's cart is greyed over its item row; the player's is not.
    const float x = screen.x - 20;
    const float partnerY = partner.y1 - 20, ownY = own.y1 - 20;
    const uint32_t grey = AtPoint(x, partnerY) & 0xFFFFFF;
    EXPECT_NE(0u, grey);
    EXPECT_EQ((grey & 0xFF), (grey >> 8) & 0xFF) << std::hex << grey;
    EXPECT_EQ(0u, AtPoint(x, ownY) & 0xFFFFFF);
    // The buttons: at the bottom, Accept against the right edge, Modify and Cancel to its left.
    const Rect accept = FrameGetFrameRect(FrameGetChild(window, GM_TRADE_CHILD_ACCEPT));
    const Rect modify = FrameGetFrameRect(FrameGetChild(window, GM_TRADE_CHILD_MODIFY));
    const Rect cancel = FrameGetFrameRect(FrameGetChild(window, GM_TRADE_CHILD_CANCEL));
    EXPECT_FLOAT_EQ(screen.x, accept.x1);
    EXPECT_FLOAT_EQ(0.0f, accept.y0);
    EXPECT_LT(modify.x1, accept.x0 + 0.5f);
    EXPECT_LT(cancel.x1, modify.x0 + 0.5f);
    EXPECT_LE(accept.y1, own.y0);
    FrameDestroy(window);
}

}  // namespace gmtrademesatest
