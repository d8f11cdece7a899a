// The equipment part over the item client: the kinds, flags and items its slots show for the
// player's equipment, a drop equipping through the game view's use message (none for the item
// already shown), the cape's look by guild status, and the equipment-set window's preferences.
#include "Engine/Controls/Ctl.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"

#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <vector>

namespace invequipmenttest {

using GmItemTesting::INV;

TEST(InvEquipRulesTest, EmptyKindsAndSlotFlags) {
    std::vector<uint32_t> kinds;
    for (uint32_t slot = 0; slot < INV_EQUIP_SLOTS; ++slot)
        kinds.push_back(InvEquipEmptyKind(slot));
    EXPECT_EQ((std::vector<uint32_t>{6, 7, 1, 3, 0, 5, 2, 14, 9}), kinds);
    struct Row {
        uint32_t slot;
        bool active, hero;
        uint32_t flags;
    };
    // Hands place their tooltip beside them; a hero's armour and costume cannot be dragged.
    const Row rows[] = {{0, true, false, 0x80}, {1, false, false, 0x88}, {0, true, true, 0x80},
                        {2, true, true, 0x100}, {8, false, true, 0x108}, {4, true, false, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(r.flags, InvEquipSlotFlags(r.slot, r.active, r.hero)) << r.slot;
}

class InvEquipmentTest : public GmItemTesting::ItemUiTest {
protected:
    static constexpr uint32_t EQUIP_BAG = 60;
    void SetUp() override {
        ItemUiTest::SetUp();
        ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, EQUIP_BAG, 9, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 5, 0}));
    }
    HFrame Equipment() {
        const HFrame equip = Control(InvEquipmentProc, 0, {0, 0, 300, 300});
        Send(equip, INV_EQUIP_MSG_SHOW_AGENT, nullptr);
        return equip;
    }
    InvSlotState Slot(HFrame equip, uint32_t code) { return InvSlotGetState(FrameGetChild(equip, code)); }
};

TEST_F(InvEquipmentTest, SlotsShowTheEquipmentAndADropEquipsOnce) {
    MakeItem(40, 0, 1, GmItemTesting::ICON_FILE, 2);
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, EQUIP_BAG, 2}));
    const HFrame equip = Equipment();
    struct Row {
        uint32_t code, item, kind, flags, classes;
    };
    const Row rows[] = {{3, 0, 6, 0x80, 0x1},
                        {4, 0, 7, 0x80, 0x2},
                        {5, 40, INV_SLOT_KIND_EQUIPPED, 0, 0x4},
                        {7, 0, 0, 0, 0x10},
                        {11, 0, 9, 0, 0x100}};
    for (const Row& r : rows) {
        const InvSlotState s = Slot(equip, r.code);
        EXPECT_EQ((std::vector<uint32_t>{r.item, r.kind, r.flags, r.classes}),
                  (std::vector<uint32_t>{s.itemId, s.kind, s.flags, s.classes}))
            << r.code;
    }
    // Unequipped, the slot shows its empty picture again.
    ASSERT_TRUE(m_items->Deliver({331, INV, 40, 50, 0}));
    EXPECT_EQ((std::vector<uint32_t>{0, 1}),
              (std::vector<uint32_t>{Slot(equip, 5).itemId, Slot(equip, 5).kind}));

    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_USE_ON_AGENT, 2);
    FrameNotify(FrameGetChild(equip, 5), INV_SLOT_NOTIFY_USE, reinterpret_cast<void*>(uintptr_t(40)),
                nullptr);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(40u, sink.Heard()[0].words[0]);
    ASSERT_TRUE(m_items->Deliver({331, INV, 40, EQUIP_BAG, 2}));
    FrameNotify(FrameGetChild(equip, 5), INV_SLOT_NOTIFY_USE, reinterpret_cast<void*>(uintptr_t(40)),
                nullptr);
    EXPECT_EQ(1u, sink.Heard().size());  // already worn there

    // Whoever asks for the shown agent hears it.
    AgentId agent = 12345;
    FrameBroadcastMsg(UI_MSG_INV_GET_SELECTED_AGENT, nullptr, &agent);
    EXPECT_EQ(0u, agent);
}

// A window opened before the inventory arrives follows it when it does: the equipment that arrives
// with it and what is equipped later show in their slots.
TEST_F(InvEquipmentTest, APartShownBeforeTheInventoryArrivesShowsItOnceItHas) {
    ItemCliReset();
    ASSERT_FALSE(ItemCliHasInventory());
    const HFrame equip = Equipment();
    EXPECT_EQ(0u, Slot(equip, 5).itemId);
    ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 5, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, EQUIP_BAG, 9, 0}));
    MakeItem(40, 0, 1, GmItemTesting::ICON_FILE, 2);
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, EQUIP_BAG, 2}));
    MakeItem(41, 0, 1, GmItemTesting::ICON_FILE, 2);
    ASSERT_TRUE(m_items->Deliver({318, INV, 41, 50, 0}));
    const InvSlotState worn = Slot(equip, 5);
    EXPECT_EQ((std::vector<uint32_t>{40, INV_SLOT_KIND_EQUIPPED}),
              (std::vector<uint32_t>{worn.itemId, worn.kind}));
    // Equipped later, from the bag.
    ASSERT_TRUE(m_items->Deliver({331, INV, 41, EQUIP_BAG, 4}));
    EXPECT_EQ(41u, Slot(equip, 7).itemId);
    ASSERT_TRUE(m_items->Deliver({331, INV, 40, 50, 1}));
    EXPECT_EQ(0u, Slot(equip, 5).itemId);
}

// The doll stands on the player's own background.
TEST_F(InvEquipmentTest, OwnBackground) {
    const HFrame equip = Equipment();
    const auto texel = [&] {
        Tick();
        const std::vector<GrColor> t = Texels(FrameGetChild(equip, INV_EQUIP_CHILD_BACKGROUND), 5);
        return t.size() == 1 ? t[0] & 0xFFFFFF : 0;
    };
    EXPECT_EQ(UiArt::CellColor(INV_EQUIP_ART_OWN, 0) & 0xFFFFFF, texel());
}

TEST_F(InvEquipmentTest, CapeWithoutAGuildHidesItsToggle) {
    const HFrame equip = Equipment();
    EXPECT_EQ(17u, Slot(equip, INV_EQUIP_CHILD_CAPE).kind);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(equip, INV_EQUIP_CHILD_FIRST_VIS)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(equip, INV_EQUIP_CHILD_FIRST_VIS + 1)));
}

TEST_F(InvEquipmentTest, EquipSetBoxesKeepTheirPreferences) {
    for (uint32_t n = 0; n < 4; ++n)
        PrefSetFlag(INV_EQUIP_SET_PREF_FIRST + n, n == 1);
    const HFrame window = Control(InvEquipSetProc, 0, {0, 0, 200, 200});
    EXPECT_FALSE(CtlBtnIsChecked(FrameGetChild(window, 1)));
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(window, 2)));
    FrameNotify(FrameGetChild(window, 4), CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    FrameNotify(FrameGetChild(window, 2), CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}),
              (std::vector<bool>{PrefGetFlag(13), PrefGetFlag(14), PrefGetFlag(15), PrefGetFlag(16)}));
}

}  // namespace invequipmenttest
