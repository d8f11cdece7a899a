// The materials pane: which elements have a slot, the pane's grid, element codes past the table,
// and the pane following the element bag's placements.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace invelementbagtest {

using GmItemTesting::INV;

TEST(InvElementRulesTest, GridAndElementsPastTheTable) {
    struct Row {
        uint32_t slots;
        float height;
    };
    for (const Row r : {Row{0, 4}, Row{1, 24}, Row{3, 24}, Row{4, 44}, Row{36, 244}}) {
        const Vec2 size = InvElementPaneSize(r.slots);
        EXPECT_FLOAT_EQ(208, size.x);
        EXPECT_FLOAT_EQ(r.height, size.y) << r.slots;
    }
    const Rect first = InvElementSlotRect(0, 100), fifth = InvElementSlotRect(4, 100);
    EXPECT_EQ((std::vector<float>{4, 80, 64, 96}),
              (std::vector<float>{first.x0, first.y0, first.x1, first.y1}));
    EXPECT_EQ((std::vector<float>{74, 60}), (std::vector<float>{fifth.x0, fifth.y0}));
    // An item code may name any element: 41 and beyond are "none", with no slot and no move.
    for (const uint32_t element : {41u, 42u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(INV_ELEMENT_NONE, InvElementOf(element)) << element;
        EXPECT_EQ(INV_ELEMENT_NONE, InvElementPosition(element)) << element;
    }
    // Hidden elements and elements without a position have no slot.
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        const ConstItemElement* row = ConstItemGetElement(e);
        if ((row->kind & 0x4) || row->value >= ITEM_ELEMENTS)
            EXPECT_EQ(INV_ELEMENT_NONE, InvElementPosition(e)) << e;
        else
            EXPECT_EQ(row->value, InvElementPosition(e)) << e;
    }
}

class InvElementBagTest : public GmItemTesting::ItemUiTest {};

TEST_F(InvElementBagTest, SlotsPerShownElementFollowTheBag) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 5, 0, 55, ITEM_ELEMENTS, 0}));  // the element bag
    // One slot per shown position (the first element holding a position owns it).
    std::set<uint32_t> positions;
    uint32_t first = INV_ELEMENT_NONE;
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
        if (InvElementPosition(e) != INV_ELEMENT_NONE) {
            positions.insert(InvElementPosition(e));
            if (first == INV_ELEMENT_NONE)
                first = e;
        }
    const uint32_t shown = uint32_t(positions.size());
    const HFrame pane =
        Control(InvElementBagProc, 0, {0, 0, 208, 300}, reinterpret_cast<void*>(uintptr_t(5)));
    const Vec2 size = FrameMeasure(pane, {400, 400});
    EXPECT_FLOAT_EQ(InvElementPaneSize(shown).y, size.y);
    if (first == INV_ELEMENT_NONE)
        return;
    MakeItem(40, 0, 12);
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, 55, first}));
    EXPECT_TRUE(FrameGetChild(pane, InvElementPosition(first) + 1));
}

// An empty slot shows its icon dimmed, a stored material plain, the slot under a dragged material
// brightened.
TEST_F(InvElementBagTest, SlotLooks) {
    EXPECT_EQ(INV_ELEMENT_LIST_DIM, InvElementSlotLook(false, 0));
    EXPECT_EQ(INV_ELEMENT_LIST_PLAIN, InvElementSlotLook(false, 3));
    EXPECT_EQ(INV_ELEMENT_LIST_BRIGHT, InvElementSlotLook(true, 0));
    ASSERT_TRUE(m_items->Deliver({319, INV, 5, 0, 55, ITEM_ELEMENTS, 0}));
    uint32_t element = 0;
    while (element < ITEM_ELEMENTS && InvElementPosition(element) == INV_ELEMENT_NONE)
        ++element;
    ASSERT_LT(element, ITEM_ELEMENTS);
    const HFrame pane =
        Control(InvElementBagProc, 0, {0, 0, 208, 300}, reinterpret_cast<void*>(uintptr_t(5)));
    const HFrame slot = FrameGetChild(pane, InvElementPosition(element) + 1);
    ASSERT_TRUE(slot);
    const auto luma = [this](HFrame frame) {
        Tick();
        const std::vector<GrColor> texels = Texels(frame, 8);
        if (texels.size() != 1)
            return -1;
        const GrColor c = texels[0];
        return int(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
    };
    const int dim = luma(slot);
    MakeItem(40, 0, 12);
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, 55, element}));
    const int plain = luma(slot);
    FrameSendMsg(slot, 87, reinterpret_cast<void*>(1), nullptr);
    const int bright = luma(slot);
    EXPECT_LT(0, dim);
    EXPECT_LT(dim, plain);
    EXPECT_LT(plain, bright);
}

}  // namespace invelementbagtest
