// Bag windows under real pointer input: mouse events pushed through SDL2 (dummy video driver) drag
// an item from one bag's slot to another bag's slot, and a stored material out of the materials
// pane; the drop asks for the move, and the server's answer moves the slots.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/InvSdlFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace InvBagSdlTestLocal {

using InvSdlTesting::INV;
constexpr uint32_t ITEM = 40;
constexpr uint32_t MATERIAL = 41;

class InvBagSdlTest : public InvSdlTesting::InvSdlTest {
protected:
    InvBagSdlTest() : InvSdlTest("bags") {}
    void SetUp() override {
        InvSdlTest::SetUp();
        InEvents([&] {
            ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 4, 0}));
            ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, 51, 4, 0}));
            ASSERT_TRUE(m_items->Deliver({319, INV, 5, 0, 55, ITEM_ELEMENTS, 0}));
            ASSERT_TRUE(m_items->Deliver({350, ITEM, 0x2F0001, 2, 0, 0, 0, 0, 0, 10}));
            ASSERT_TRUE(m_items->Deliver({352, ITEM, 5, 3, uintptr_t(m_name.c_str()), 0}));
            ASSERT_TRUE(m_items->Deliver({318, INV, ITEM, 50, 0}));
        });
    }
    // A window of the procedure at a place in UI units; it and its children are hit by their laid
    // out rectangles.
    HFrame Window(FrameProc proc, uint32_t styles, uint32_t param, Rect rect) {
        HFrame id = 0;
        InEvents([&] {
            id =
                FrameCreate(m_owner, styles, param, proc, reinterpret_cast<void*>(uintptr_t(param)), nullptr);
            FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
            FrameLayoutRun();
        });
        Hit(id, rect);
        for (HFrame child = FrameGetRelative(id, 1, 0); child; child = FrameGetRelative(id, 5, child)) {
            const Rect r = FrameGetFrameRect(child);
            const Rect w = FrameGetFrameRect(id);
            Hit(child,
                {rect.x0 + r.x0 - w.x0, rect.y0 + r.y0 - w.y0, rect.x0 + r.x1 - w.x0, rect.y0 + r.y1 - w.y0});
        }
        return id;
    }
    static void Hit(HFrame id, Rect rect) {
        FrameInputTesting::s_rects[Frame::FromId(id)] = rect;
        FrameInputTesting::s_order.push_back(id);
    }
    // The pixel of a UI point (320 x 240 pixels over 1000 x 500 units, y down).
    static int32_t Px(float x) { return int32_t(x * 320 / 1000); }
    static int32_t Py(float y) { return int32_t((500 - y) * 240 / 500); }
    static Vec2 Centre(HFrame id) {
        const Rect& r = FrameInputTesting::s_rects[Frame::FromId(id)];
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    void Drag(HFrame from, HFrame to) {
        const Vec2 a = Centre(from), b = Centre(to);
        Motion(Px(a.x), Py(a.y));
        Button(true, Px(a.x), Py(a.y));
        Motion(Px(a.x) + 2, Py(a.y));
        ASSERT_TRUE(FrameDragRunning());
        Motion(Px(b.x), Py(b.y));
        Button(false, Px(b.x), Py(b.y));
        EXPECT_FALSE(FrameDragRunning());
    }
};

TEST_F(InvBagSdlTest, AnItemDraggedIntoAnotherBagMovesThere) {
    const HFrame first = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 0, {100, 300, 320, 360});
    const HFrame second = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 1, {100, 100, 320, 160});
    const HFrame from = FrameGetChild(first, INV_BAG_CHILD_FIRST_SLOT);
    const HFrame to = FrameGetChild(second, INV_BAG_CHILD_FIRST_SLOT + 2);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(ITEM, InvSlotGetState(from).itemId);

    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_MOVE_REQUEST, 4);
    Drag(from, to);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{ITEM, 1, 2, 0}), sink.Heard()[0].words);

    // The server moves it: the slots follow.
    InEvents([&] { ASSERT_TRUE(m_items->Deliver({331, INV, ITEM, 51, 2})); });
    EXPECT_EQ(0u, InvSlotGetState(from).itemId);
    EXPECT_EQ(ITEM, InvSlotGetState(to).itemId);
}

TEST_F(InvBagSdlTest, AStoredMaterialDragsOutOfItsSlot) {
    uint32_t element = 0;
    while (element < ITEM_ELEMENTS && InvElementPosition(element) == INV_ELEMENT_NONE)
        ++element;
    ASSERT_LT(element, ITEM_ELEMENTS);
    InEvents([&] {
        ASSERT_TRUE(m_items->Deliver({350, MATERIAL, 0x2F0001, 2, 0, 0, 0, 0, 0, 10}));
        ASSERT_TRUE(m_items->Deliver(
            {352, MATERIAL, 5, 7, uintptr_t(m_name.c_str()), 1, ItemCodeMake(592, element, 0)}));
        ASSERT_TRUE(m_items->Deliver({318, INV, MATERIAL, 55, element}));
    });
    const HFrame pane =
        Window(InvElementBagProc, INV_BAG_STYLE_NO_PANEL, INV_BAG_SLOT_MATERIALS, {100, 300, 308, 400});
    const HFrame bag = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 1, {100, 100, 320, 160});
    const HFrame from = FrameGetChild(pane, InvElementPosition(element) + 1);
    const HFrame to = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 1);
    ASSERT_TRUE(from && to);

    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_MOVE_REQUEST, 4);
    Drag(from, to);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{MATERIAL, 1, 1, 0}), sink.Heard()[0].words);
}

}  // namespace InvBagSdlTestLocal
