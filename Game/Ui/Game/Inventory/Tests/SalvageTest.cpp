// The salvage window over the item client: the chance and explanation rules, the rows it lists,
// and every way out: a component, materials confirmed or not, a stack staying open, the close box
// cancelling and the kit's loss closing it.
#include "Engine/Controls/Ctl.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace salvagetest {

using GmItemTesting::INV;

TEST(SalvageRulesTest, ChanceAndTexts) {
    struct Row {
        uint32_t useKind, a, b, percent;
    };
    // Ranks 5 and 5 leave 20; an expert kit keeps nothing; ranks past 16 in sum floor at 0.
    const Row rows[] = {{2, 0, 0, 50}, {2, 5, 5, 20}, {6, 5, 5, 0}, {6, 0, 0, 0}, {2, 9, 8, 0}, {2, 8, 8, 2}};
    for (const Row& r : rows)
        EXPECT_EQ(r.percent, InvSalvageChance(r.useKind, r.a, r.b)) << r.useKind << " " << r.a << " " << r.b;
    EXPECT_EQ(50580u, InvSalvageTextId(true, true));
    EXPECT_EQ(38527u, InvSalvageTextId(false, true));
    EXPECT_EQ(51162u, InvSalvageTextId(false, false));
}

class SalvageTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 8, 0}));
        for (const uint32_t id : {80u, 81u, 83u})
            MakeItem(id, 0, 1);
        MakeItem(82, 0, 1);
        MakeItem(84, 0, 5);  // a stack
        ASSERT_TRUE(m_items->Deliver({318, INV, 82, 50, 0}));
        ASSERT_TRUE(m_items->Deliver({318, INV, 83, 50, 1}));
        ASSERT_TRUE(m_items->Deliver({318, INV, 84, 50, 2}));
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        m_sink->Listen(UI_MSG_INV_SALVAGE_STARTED, 2);
    }
    void TearDown() override {
        m_sink.reset();
        ItemUiTest::TearDown();
    }
    HFrame Window(InvSalvageParam param) {
        m_param = param;
        const HFrame w = Control(SalvageProc, 0, {0, 0, 300, 300}, &m_param);
        m_items->Sent();
        return w;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& m : m_items->Sent())
            ids.push_back(m.id);
        return ids;
    }
    static void Click(HFrame window, uint32_t code) {
        FrameNotify(FrameGetChild(window, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    InvSalvageParam m_param = {};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

TEST_F(SalvageTest, AComponentIsChosenAndTheWindowCloses) {
    const HFrame w = Window({82, {80, 0, 81}, 82, 83});
    const HFrame list = FrameGetChild(w, INV_SALVAGE_CHILD_LIST);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 0));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 1));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 2));
    // An item without a crafting model (1498) offers no materials row.
    EXPECT_EQ(ITEM_FORMULAS_NONE, ItemCliGetFormula(82));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, INV_SALVAGE_MATERIALS));
    FrameNotify(list, 9, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
    Click(w, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(std::vector<uint32_t>{123}, SentIds());
    EXPECT_FALSE(FrameIsValid(w));
    ASSERT_EQ(1u, m_sink->Heard().size());  // the slot's salvage state is over
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), m_sink->Heard()[0].words);
}

TEST_F(SalvageTest, MaterialsWithComponentsAskFirst) {
    const HFrame w = Window({82, {80, 0, 0}, 82, 83});
    FrameNotify(FrameGetChild(w, INV_SALVAGE_CHILD_LIST), 9,
                reinterpret_cast<void*>(uintptr_t(INV_SALVAGE_MATERIALS)), nullptr);
    Click(w, INV_SALVAGE_CHILD_SALVAGE);
    ASSERT_TRUE(FrameGetChild(w, INV_SALVAGE_CHILD_CONFIRM));
    EXPECT_FALSE(FrameIsEnabled(w));
    EXPECT_TRUE(SentIds().empty());
    FrameNotify(FrameGetChild(w, INV_SALVAGE_CHILD_CONFIRM), 10, nullptr, nullptr);  // no: back to choosing
    EXPECT_TRUE(FrameIsEnabled(w));
    EXPECT_TRUE(SentIds().empty());
    Click(w, INV_SALVAGE_CHILD_SALVAGE);
    FrameNotify(FrameGetChild(w, INV_SALVAGE_CHILD_CONFIRM), 12, nullptr, nullptr);
    EXPECT_EQ(std::vector<uint32_t>{122}, SentIds());
    EXPECT_FALSE(FrameIsValid(w));
}

// The salvage window: the explanation along the top; the cancel button in the lower right corner
// and the salvage button left of it, each 100 wide; the list over the full width half a text line
// under the explanation; the chance line under the list, never taller than seven half lines.
TEST_F(SalvageTest, WindowLayout) {
    const HFrame w = Window({82, {80, 0, 81}, 82, 83});
    FrameLayoutRun();
    auto rect = [w](uint32_t code) {
        Vec2 pos{0, 0}, size{0, 0};
        FrameGetGeometry(FrameGetChild(w, code), &pos, &size, nullptr, nullptr);
        return Rect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    const float h = FrameGetFontHeight(w) / 2;
    ASSERT_GT(h, 0);
    const Rect text = rect(INV_SALVAGE_CHILD_TEXT), cancel = rect(INV_SALVAGE_CHILD_CANCEL),
               salvage = rect(INV_SALVAGE_CHILD_SALVAGE), list = rect(INV_SALVAGE_CHILD_LIST);
    EXPECT_FLOAT_EQ(0, text.x0);
    EXPECT_FLOAT_EQ(300, text.y1);
    EXPECT_FLOAT_EQ(300, cancel.x1) << "cancel at the right edge";
    EXPECT_FLOAT_EQ(0, cancel.y0);
    EXPECT_FLOAT_EQ(100, cancel.x1 - cancel.x0);
    EXPECT_FLOAT_EQ(cancel.x0, salvage.x1) << "salvage beside cancel";
    EXPECT_FLOAT_EQ(0, salvage.y0);
    EXPECT_FLOAT_EQ(100, salvage.x1 - salvage.x0);
    EXPECT_FLOAT_EQ(0, list.x0);
    EXPECT_FLOAT_EQ(300, list.x1) << "the list over the full width";
    EXPECT_FLOAT_EQ(text.y0 - h, list.y1);
    if (const HFrame chance = FrameGetChild(w, INV_SALVAGE_CHILD_CHANCE); chance && FrameIsShown(chance)) {
        const Rect c = rect(INV_SALVAGE_CHILD_CHANCE);
        EXPECT_LE(c.y1 - c.y0, 7 * h + 0.001f);
        EXPECT_LE(c.y1, list.y0 - h + 0.001f);
    }
}

TEST_F(SalvageTest, AStackStaysOpenTheCloseBoxCancelsAndLosingTheKitCloses) {
    const HFrame stack = Window({84, {0, 0, 0}, 84, 83});
    Click(stack, INV_SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(std::vector<uint32_t>{122}, SentIds());
    EXPECT_TRUE(FrameIsValid(stack));
    EXPECT_TRUE(FrameIsEnabled(stack));
    Send(stack, FRAME_MSG_CLOSE);
    EXPECT_EQ(std::vector<uint32_t>{120}, SentIds());
    EXPECT_FALSE(FrameIsValid(stack));
    EXPECT_TRUE(m_sink->Heard().empty());  // a stack's salvage goes on

    const HFrame single = Window({82, {80, 0, 0}, 82, 83});
    ASSERT_TRUE(m_items->Deliver({333, INV, 83}));  // the kit is used up
    Tick();
    EXPECT_FALSE(FrameIsValid(single));
    EXPECT_TRUE(SentIds().empty());
}

}  // namespace salvagetest
