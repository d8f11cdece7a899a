// The touch layout of the inventory: the item interactions panel (which buttons the focused item
// shows, which kit each kit button applies, what a press broadcasts, its height) and the inventory
// window's side-by-side layout with the docked tooltip.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace invinteractionstest {

using GmItemTesting::INV;

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t FORMULA = 7;  // any formula: the item takes kits

class InvInteractionsTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 20, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, 51, 20, 0}));
    }
    // An item in bag slot `bag` with its flags, use kind (0 none) and tool order.
    void Put(uint32_t id, uint32_t bag, uint32_t slot, uint32_t flags, uint32_t useKind, uint32_t order,
             const char16_t* name) {
        Make(id, flags, useKind, order, name);
        ASSERT_TRUE(m_items->Deliver({318, INV, id, 50 + bag, slot}));
    }
    void Make(uint32_t id, uint32_t flags, uint32_t useKind, uint32_t order, const char16_t* name) {
        ASSERT_TRUE(
            m_items->Deliver({350, id, GmItemTesting::ICON_FILE, 2, 0, 0, FORMULA + 1, 1, flags, 10}));
        std::vector<uintptr_t> details = {352, id, 5, 1, uintptr_t(name)};
        std::vector<uintptr_t> codes;
        if (useKind)
            codes.push_back(ItemCodeMake(606, useKind, 0));
        if (order)
            codes.push_back(ItemCodeMake(581, order >> 8, order & 0xFF));
        details.push_back(codes.size());
        details.insert(details.end(), codes.begin(), codes.end());
        ASSERT_TRUE(m_items->Deliver(details.data(), uint32_t(details.size())));
    }
    static std::vector<uint32_t> Shown(HFrame panel) {
        std::vector<uint32_t> shown;
        for (uint32_t b = 0; b < INV_ACTS_BUTTONS; ++b)
            if (FrameIsShown(FrameGetChild(panel, b)))
                shown.push_back(b);
        return shown;
    }
    void Focus(uint32_t item) {
        const uint32_t focus[2] = {1, item};
        FrameBroadcastMsg(UI_MSG_INV_ITEM_FOCUS, focus, nullptr);
        Tick();
    }
};

TEST_F(InvInteractionsTest, KitsByKindAndName) {
    const std::u16string kitA = TextEncodeId(1001), kitB = TextEncodeId(1002), kitC = TextEncodeId(1003),
                         kitD = TextEncodeId(1004);
    Put(80, 0, 0, 0, 2, 30, kitA.c_str());
    Put(81, 0, 1, 0, 2, 10, kitA.c_str());  // same name, smaller order: it wins
    Put(82, 1, 0, 0, 2, 5, kitB.c_str());
    Put(83, 1, 1, 0, 2, 5, kitC.c_str());
    Put(84, 1, 2, 0, 2, 1, kitD.c_str());  // a fourth kind of kit: no button, no fault
    Put(85, 0, 2, 0, 3, 9, kitA.c_str());
    Put(86, 0, 3, 0, 3, 9, kitA.c_str());  // a tie goes to the later
    Put(87, 0, 4, 0, 6, 0, kitA.c_str());
    Put(88, 0, 5, 0, 1, 0, kitA.c_str());
    Put(89, 0, 6, 0, 5, 0, kitA.c_str());  // kinds 4 and 5 are no tools here
    InvItemTools tools;
    InvItemToolsCollect(&tools);
    EXPECT_EQ(88u, tools.a);
    EXPECT_EQ(86u, tools.c);
    EXPECT_EQ(87u, tools.d);
    EXPECT_EQ((std::vector<uint32_t>{81, 82, 83}),
              (std::vector<uint32_t>{tools.b[0], tools.b[1], tools.b[2]}));
}

TEST_F(InvInteractionsTest, ButtonsFollowTheFocusedItemAndBroadcast) {
    const std::u16string kit = TextEncodeId(1001);
    Put(80, 0, 0, 0, 2, 0, kit.c_str());
    Put(88, 0, 1, 0, 1, 0, kit.c_str());
    Put(90, 1, 0, 0x1000000 | 0x800000, 0, 0, kit.c_str());  // usable, takes tools
    Put(91, 1, 1, 0, 0, 0, kit.c_str());
    const HFrame panel = Control(InvItemInteractionsProc, 0, {0, 0, 200, 400});
    EXPECT_TRUE(Shown(panel).empty());
    Vec2 size = {};
    FrameMeasureMsg measure = {200, 400, &size};
    Send(panel, FRAME_MSG_MEASURE, &measure);
    EXPECT_FLOAT_EQ(20, size.y);
    EXPECT_FLOAT_EQ(200 - 2 * 4, size.x);  // 2% of the width free at each side

    // Outside an explorable map nothing drops; an ordinary item may be destroyed.
    Focus(90);
    EXPECT_EQ((std::vector<uint32_t>{INV_ACTS_USE, INV_ACTS_APPLY, INV_ACTS_KIT_B1, INV_ACTS_DESTROY}),
              Shown(panel));
    Send(panel, FRAME_MSG_MEASURE, &measure);
    EXPECT_GE(size.y, InvItemInteractionsMinHeight(4));
    EXPECT_FLOAT_EQ(20 + 24 * 4 + 5 * 2, InvItemInteractionsMinHeight(4));
    EXPECT_FLOAT_EQ(20 + 24 * 2, InvItemInteractionsMinHeight(2));

    Testing::CFrameMsgSink sink;
    for (const uint32_t msg : {UI_MSG_INV_BEGIN_USE, UI_MSG_INV_DESTROY_ITEM, UI_MSG_INV_INTERACT})
        sink.Listen(msg, 1);
    for (const uint32_t msg : {UI_MSG_INV_APPLY_TOOL, UI_MSG_INV_SALVAGE_ITEM})
        sink.Listen(msg, 2);
    for (const uint32_t b : {INV_ACTS_USE, INV_ACTS_APPLY, INV_ACTS_KIT_B1, INV_ACTS_DESTROY})
        FrameNotify(FrameGetChild(panel, b), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_EQ(4u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_INV_BEGIN_USE, sink.Heard()[0].id);
    EXPECT_EQ(90u, sink.Heard()[0].words[0]);
    EXPECT_EQ((std::vector<uint32_t>{88, 90}),
              (std::vector<uint32_t>{sink.Heard()[1].words[0], sink.Heard()[1].words[1]}));
    EXPECT_EQ(UI_MSG_INV_SALVAGE_ITEM, sink.Heard()[2].id);
    EXPECT_EQ((std::vector<uint32_t>{80, 90}),
              (std::vector<uint32_t>{sink.Heard()[2].words[0], sink.Heard()[2].words[1]}));
    EXPECT_EQ(UI_MSG_INV_DESTROY_ITEM, sink.Heard()[3].id);

    // A plain item shows no use or apply button; an item that changes refreshes; focus -1 clears.
    Focus(91);
    EXPECT_EQ((std::vector<uint32_t>{INV_ACTS_KIT_B1, INV_ACTS_DESTROY}), Shown(panel));
    Make(91, 0x1000000, 0, 0, kit.c_str());
    const uint32_t changed = 91;
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &changed, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{INV_ACTS_USE, INV_ACTS_KIT_B1, INV_ACTS_DESTROY}), Shown(panel));
    Focus(NONE);
    EXPECT_TRUE(Shown(panel).empty());
}

class InvMobileTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        GmViewSetFeatureFlag(1);
        MakeItem(70, 0, 1, GmItemTesting::ICON_FILE, ITEM_TYPE_BAG);
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 6, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, 51, 4, 70}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, 60, 9, 0}));
        MakeItem(GmItemTesting::ITEM_A, 0, 1);
        ASSERT_TRUE(m_items->Deliver({318, INV, GmItemTesting::ITEM_A, 50, 0}));
    }
    void TearDown() override {
        GmViewSetFeatureFlag(0);
        ItemUiTest::TearDown();
    }
};

TEST_F(InvMobileTest, SideBySideWithTheDockedTooltip) {
    const HFrame view = Control(Testing::CFrameSpy::Proc(0), 0, {0, 0, 1200, 600});
    const HFrame inv = FrameCreate(view, 0, 36, InventoryProc, nullptr, nullptr);
    FrameSetRect(inv, {0, 0}, {1200, 600});
    Tick();
    const HFrame tip = FrameGetChild(inv, INV_CHILD_TIP);
    const HFrame actions = FrameGetChild(inv, INV_CHILD_ACTIONS);
    const HFrame gold = FrameGetChild(inv, INV_CHILD_GOLD);
    ASSERT_TRUE(tip && actions && gold);
    // Rectangles relative to the window's lower-left corner.
    const Rect w = FrameGetFrameRect(inv);
    const auto rel = [&](HFrame f) {
        const Rect r = FrameGetFrameRect(f);
        return Rect{r.x0 - w.x0, r.y0 - w.y0, r.x1 - w.x0, r.y1 - w.y0};
    };
    const Rect equip = rel(FrameGetChild(inv, INV_CHILD_EQUIPMENT));
    const Rect bar = rel(FrameGetChild(inv, INV_CHILD_BAG_BAR));
    EXPECT_FLOAT_EQ(600, equip.y1 - equip.y0);
    EXPECT_LE(equip.x1, bar.x0);
    EXPECT_FLOAT_EQ(600, bar.y1);
    const Rect t = rel(tip), a = rel(actions), g = rel(gold);
    EXPECT_GE(t.x0, bar.x1);
    EXPECT_FLOAT_EQ(300, t.y0);
    EXPECT_FLOAT_EQ(600, t.y1);
    EXPECT_FLOAT_EQ(0, g.y0);
    EXPECT_FLOAT_EQ(24, g.y1);
    EXPECT_FLOAT_EQ(24, a.y0);
    EXPECT_FLOAT_EQ(300, a.y1);
    EXPECT_FLOAT_EQ(1200, a.x1);

    // An item in focus from elsewhere docks its tooltip; the inventory's own focus does not.
    const uint32_t focus[2] = {1, GmItemTesting::ITEM_A};
    FrameBroadcastMsg(UI_MSG_INV_ITEM_FOCUS, focus, nullptr);
    Tick();
    EXPECT_NE(tip, FrameGetChild(inv, INV_CHILD_TIP));
    EXPECT_TRUE(FrameGetClassInstance(FrameGetChild(inv, INV_CHILD_TIP), GmTipItemProc));

    // A tooltip asked by a frame under the view is docked and the query marked handled.
    uint32_t handled = 0;
    GmTipItemParam param = {GmItemTesting::ITEM_A, 255};
    FrameTipQueryMsg query = {FrameGetChild(FrameGetChild(inv, INV_CHILD_BAG_BAR), 0), GmTipItemProc, &param,
                              &handled};
    Send(inv, FRAME_MSG_TIP_QUERY, &query);
    EXPECT_EQ(1u, handled);

    // The item's removal leaves an empty tip panel.
    const uint32_t removed[4] = {INV, GmItemTesting::ITEM_A, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, removed, nullptr);
    Tick();
    ASSERT_TRUE(FrameGetChild(inv, INV_CHILD_TIP));
    EXPECT_FALSE(FrameGetClassInstance(FrameGetChild(inv, INV_CHILD_TIP), GmTipItemProc));
}

}  // namespace invinteractionstest
