// Bag windows under real pointer input: mouse events pushed through SDL2 (dummy video driver) drag
// an item from one bag's slot to another bag's slot, and a stored material out of the materials
// pane; the drop asks for the move, and the server's answer moves the slots.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Item/ItemName.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/InvSdlFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <cstring>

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

// A type of item that is worn (or not): dyeing the one asks the dye window, the other the server.
uint32_t TypeWithSlot(bool slot) {
    for (uint32_t type = 1; type < 64; ++type)
        if (type != 3 && type != 10 && type != 29 && (ItemCliGetSlotForType(type) != 9) == slot)
            return type;
    return 0;
}

// A dye, a salvage kit and an upgrade, double-clicked in the bag, ride the pointer as use drags; the
// press over another slot drops them there when that slot's item takes them: the dye asks the
// server at once for a carried item and the dye window for a worn one; the kit tells the windows and
// asks the server to salvage; the upgrade tells the windows its target. Over the dye itself, an
// empty slot or an item the kit or upgrade cannot take, the press drops nothing.
TEST_F(InvBagSdlTest, DyeSalvageAndUpgradeDragsDropWhereTheHoveredItemTakesThem) {
    constexpr uint32_t DYE = 42, KIT = 43, ARMOUR = 44, PLAIN = 45, STONE = 46, UPGRADE = 47, FITTING = 48;
    constexpr uint32_t SALVAGEABLE = 0x10000, USE_MODE = 0x1000000, INSCRIPTION = 0x10000;
    const uint32_t plain = TypeWithSlot(false), armour = TypeWithSlot(true);
    ASSERT_TRUE(plain && armour);
    // A type that takes upgrades of the inscription kind, which the plain items' type does not.
    uint32_t upgradable = 1;
    while (upgradable < 64 &&
           (!(ItemTypeGetUpgradeMask(upgradable) & 0x80) || upgradable == plain || upgradable == 3 ||
            upgradable == ITEM_TYPE_UPGRADE || upgradable == 10 || upgradable == 29))
        ++upgradable;
    ASSERT_LT(upgradable, 64u);
    ASSERT_FALSE(ItemTypeGetUpgradeMask(plain) & 0x80);
    ASSERT_NO_FATAL_FAILURE(Controlled());
    InEvents([&] {
        const uint32_t items[][4] = {{DYE, 10, USE_MODE, 0},
                                     {KIT, 29, USE_MODE, 3},
                                     {ARMOUR, armour, SALVAGEABLE, 0},
                                     {PLAIN, plain, SALVAGEABLE, 0},
                                     {STONE, plain, 0, 0}};
        for (const auto& item : items) {
            ASSERT_TRUE(m_items->Deliver({350, item[0], 0x2F0001, item[1], 0, 0, 0, 0, item[2], 10}));
            if (item[3])
                ASSERT_TRUE(m_items->Deliver(
                    {352, item[0], 5, 1, uintptr_t(m_name.c_str()), 1, ItemCodeMake(606, item[3], 0)}));
            else
                ASSERT_TRUE(m_items->Deliver({352, item[0], 5, 1, uintptr_t(m_name.c_str()), 0}));
        }
        ASSERT_TRUE(m_items->Deliver({318, INV, DYE, 50, 1}));
        ASSERT_TRUE(m_items->Deliver({318, INV, KIT, 50, 2}));
        ASSERT_TRUE(m_items->Deliver({318, INV, ARMOUR, 51, 0}));
        ASSERT_TRUE(m_items->Deliver({318, INV, PLAIN, 51, 1}));
        ASSERT_TRUE(m_items->Deliver({318, INV, STONE, 51, 2}));
        // The upgrade names the type it fits (code 603).
        ASSERT_TRUE(m_items->Deliver(
            {350, UPGRADE, 0x2F0001, ITEM_TYPE_UPGRADE, 0, 0, 0, 0, USE_MODE | INSCRIPTION, 10}));
        ASSERT_TRUE(m_items->Deliver(
            {352, UPGRADE, 5, 1, uintptr_t(m_name.c_str()), 1, ItemCodeMake(603, upgradable, 0)}));
        ASSERT_TRUE(m_items->Deliver({350, FITTING, 0x2F0001, upgradable, 0, 0, 0, 0, 0, 10}));
        ASSERT_TRUE(m_items->Deliver({352, FITTING, 5, 1, uintptr_t(m_name.c_str()), 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 2, 52, 4, 0}));
        ASSERT_TRUE(m_items->Deliver({318, INV, UPGRADE, 50, 3}));
        ASSERT_TRUE(m_items->Deliver({318, INV, FITTING, 52, 0}));
    });
    const HFrame first = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 0, {100, 300, 320, 360});
    const HFrame second = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 1, {100, 100, 320, 160});
    const HFrame third = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 2, {500, 100, 720, 160});
    auto slot = [](HFrame bag, uint32_t index) {
        return FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + index);
    };
    ASSERT_EQ(DYE, InvSlotGetState(slot(first, 1)).itemId);
    ASSERT_EQ(STONE, InvSlotGetState(slot(second, 2)).itemId);

    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_INV_DYE_EQUIPMENT, 2);
    sink.Listen(UI_MSG_INV_SALVAGE_STARTED, 2);
    sink.Listen(UI_MSG_INV_APPLY_UPGRADE, 4);
    struct Case {
        uint32_t source;  // slot of the first bag
        HFrame target;
        std::vector<uint32_t> sent;                // request ids, then the request's first words
        std::vector<std::vector<uint32_t>> heard;  // windows told
    };
    const Case cases[] = {
        {1, slot(second, 1), {106, PLAIN, 1, DYE}, {}},
        {1, slot(second, 0), {}, {{DYE, ARMOUR}}},
        {1, slot(second, 3), {}, {}},  // empty
        {1, slot(first, 1), {}, {}},   // the dye itself
        {2, slot(second, 1), {119, INV, KIT, PLAIN}, {{PLAIN, KIT}}},
        {2, slot(second, 2), {}, {}},  // nothing to salvage from it
        {3, slot(third, 0), {}, {{0, 0, FITTING, UPGRADE}}},
        {3, slot(second, 2), {}, {}},  // a type the upgrade does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " target " << c.target);
        sink.Clear();
        InEvents([&] { m_items->Sent(); });
        const HFrame source = slot(first, c.source);
        const Vec2 a = Centre(source), b = Centre(c.target);
        Motion(Px(a.x), Py(a.y));
        for (uint8_t clicks : {1, 2}) {
            Button(true, Px(a.x), Py(a.y), clicks);
            Button(false, Px(a.x), Py(a.y), clicks);
        }
        ASSERT_TRUE(FrameDragRunning()) << "a double click starts the use drag";
        Motion(Px(b.x), Py(b.y));
        EXPECT_EQ(c.target, FrameGetDragTarget());
        Button(true, Px(b.x), Py(b.y));
        Button(false, Px(b.x), Py(b.y));
        FrameCancelDrag();
        std::vector<uint32_t> sent;
        InEvents([&] {
            for (const Testing::MsgPeerMessage& m : m_items->Sent()) {
                sent.push_back(m.id);
                for (size_t at = 4; at + 4 <= m.record.size() && sent.size() < 4; at += 4) {
                    uint32_t word = 0;
                    std::memcpy(&word, m.record.data() + at, 4);
                    sent.push_back(word);
                }
            }
        });
        EXPECT_EQ(c.sent, sent);
        std::vector<std::vector<uint32_t>> heard;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            heard.push_back(h.words);
        EXPECT_EQ(c.heard, heard);
    }
}

}  // namespace InvBagSdlTestLocal
