// The dye window under real pointer input: mouse events pushed through SDL2 (dummy video driver)
// drag the player's armour from his bag onto the preview and his dyes onto the slots, and press
// Apply or Cancel. The items come from the item client's server messages; what the window asks of
// the server leaves through the item client's connection.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/InvSdlFixture.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Game/Npc/GmDye.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace GmDyeSdlTestLocal {

using InvSdlTesting::INV;
constexpr uint32_t ARMOUR = 40, RED = 41, BLUE = 42;
constexpr uint32_t RED_COLOUR = 3, BLUE_COLOUR = 5;

class GmDyeSdlTest : public InvSdlTesting::InvSdlTest {
protected:
    GmDyeSdlTest() : InvSdlTest("dye") {}
    void SetUp() override {
        InvSdlTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Controlled());
        uint32_t armour = 1;
        while (armour < 64 && (ItemCliGetSlotForType(armour) == 9 || armour == 3 || armour == 10))
            ++armour;
        ASSERT_LT(armour, 64u);
        m_slot = ItemCliGetSlotForType(armour);
        InEvents([&] {
            ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 4, 0}));
            ASSERT_TRUE(m_items->Deliver({350, ARMOUR, 0x2F0001, armour, 0, 0, 0, 0, 0, 10}));
            ASSERT_TRUE(m_items->Deliver({352, ARMOUR, 5, 1, uintptr_t(m_name.c_str()), 0}));
            // Two dyes of one colour each (a one-dye stack each).
            const uint32_t dyes[][2] = {{RED, RED_COLOUR}, {BLUE, BLUE_COLOUR}};
            for (const auto& dye : dyes) {
                ASSERT_TRUE(m_items->Deliver({350, dye[0], 0x2F0001, 10, 0, 0, 0, 0, 0, 10}));
                ASSERT_TRUE(m_items->Deliver(
                    {352, dye[0], 5, 1, uintptr_t(m_name.c_str()), 1, ItemCodeMake(590, 0, dye[1])}));
            }
            ASSERT_TRUE(m_items->Deliver({318, INV, ARMOUR, 50, 0}));
            ASSERT_TRUE(m_items->Deliver({318, INV, RED, 50, 1}));
            ASSERT_TRUE(m_items->Deliver({318, INV, BLUE, 50, 2}));
        });
        m_bag = Window(InvBagProc, INV_BAG_STYLE_NO_PANEL, 0, {20, 300, 240, 360}, {});
        // The dye window as the game view opens it for a dye dropped on worn armour: the dye in the
        // first slot, nothing to dye yet. Its children where its form puts them, at 400 x 480.
        GmDyeCreate create = {RED, 0};
        m_dye = Window(DyeProc, 0, 0, {500, 10, 900, 490},
                       {{DYE_CHILD_PREVIEW, {20, 180, 380, 460}},
                        {DYE_CHILD_SLOT_FIRST, {24, 100, 88, 164}},
                        {DYE_CHILD_SLOT_FIRST + 1, {112, 100, 176, 164}},
                        {DYE_CHILD_SLOT_FIRST + 2, {200, 100, 264, 164}},
                        {DYE_CHILD_SLOT_FIRST + 3, {288, 100, 352, 164}},
                        {DYE_CHILD_WARNING, {20, 40, 380, 90}},
                        {DYE_CHILD_APPLY, {60, 4, 180, 32}},
                        {DYE_CHILD_CANCEL, {220, 4, 340, 32}}},
                       &create);
        InEvents([&] { m_items->Sent(); });
    }
    HFrame Slot(uint32_t i) const { return FrameGetChild(m_dye, DYE_CHILD_SLOT_FIRST + i); }
    HFrame BagSlot(uint32_t i) const { return FrameGetChild(m_bag, INV_BAG_CHILD_FIRST_SLOT + i); }
    // What the preview doll wears in the armour's slot.
    uint32_t PreviewWears() {
        GmDollState state{};
        EXPECT_TRUE(GmDollGetState(FrameGetChild(m_dye, DYE_CHILD_PREVIEW), &state));
        return state.items[m_slot];
    }
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> out;
        InEvents([&] {
            for (const Testing::MsgPeerMessage& m : m_items->Sent()) {
                std::vector<uint32_t> words(m.record.size() / 4);
                std::memcpy(words.data(), m.record.data(), words.size() * 4);
                out.push_back(words);
            }
        });
        return out;
    }

    uint32_t m_slot = 0;
    HFrame m_bag = 0, m_dye = 0;
};

// The armour dragged from the bag onto the preview is what the window dyes and what the preview
// wears; the second dye dragged into the second slot joins the mix; Apply asks the server to dye
// the armour with both dyes in slot order and closes the window.
TEST_F(GmDyeSdlTest, DraggedArmourAndDyesAreAppliedInSlotOrder) {
    const HFrame apply = FrameGetChild(m_dye, DYE_CHILD_APPLY);
    EXPECT_FALSE(FrameIsEnabled(apply)) << "nothing to dye yet";
    EXPECT_EQ(0u, PreviewWears());

    Drag(BagSlot(0), FrameGetChild(m_dye, DYE_CHILD_PREVIEW), true);
    EXPECT_EQ(ARMOUR, PreviewWears());
    EXPECT_TRUE(FrameIsEnabled(apply)) << "one dye, one item";
    Drag(BagSlot(2), Slot(1), true);
    EXPECT_TRUE(FrameIsEnabled(apply)) << "two single colours that differ";
    EXPECT_TRUE(Sent().empty()) << "nothing leaves before Apply";

    Click(apply);
    EXPECT_FALSE(FrameIsValid(m_dye));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{106, ARMOUR, 2, RED, BLUE, 0, 0}}), Sent());
}

// Cancel closes the window and sends nothing; the armour keeps its look.
TEST_F(GmDyeSdlTest, CancelSendsNothing) {
    Drag(BagSlot(0), FrameGetChild(m_dye, DYE_CHILD_PREVIEW), true);
    Drag(BagSlot(2), Slot(2), true);
    Click(FrameGetChild(m_dye, DYE_CHILD_CANCEL));
    EXPECT_FALSE(FrameIsValid(m_dye));
    EXPECT_TRUE(Sent().empty());
    InEvents([&] { EXPECT_EQ(0u, ItemCliGetData(ARMOUR)->dye); });
}

}  // namespace GmDyeSdlTestLocal
