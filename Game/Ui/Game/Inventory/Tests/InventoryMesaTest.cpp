// The desktop inventory window drawn on a GL ES device on llvmpipe over the placeholder art: from
// the top down the roster's eight places, the equipment part on the player's own background, the
// bag bar and the open bag at the bottom, each drawn where its frames lie.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace inventorymesatest {

constexpr uint32_t INV = 12;
constexpr uint32_t PLAYER = 9;
constexpr AgentId OWN = 5;

// The roster's doll needs the composite catalogue and a device of its own: it draws nothing here,
// so the doll's place shows the roster's background for the selected agent.
uint32_t InventoryMesaDollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class InventoryMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // The clients ask for their contexts; every loop frame leaves the test's thread without one.
    void Props() { PropContextSet(m_scope->Context()); }
    void TearDown() override {
        if (m_scope) {
            Props();
            FrameInputStop();
            UiIconItemCache()->Clear();
            ItemCliReset();
            ItemCliSetConn(nullptr);
            CharCliContextReset();
            MissionCliReset();
            m_items.reset();
            m_chars.reset();
            m_mission.reset();
            m_scope.reset();
        }
        GmAgentDollSetDollProc(nullptr);
        FrameFormsReset();
        UiArtMesaTest::TearDown();
    }
    uint32_t Pixel(float x, float y) const { return AtPoint(x, y) & 0xFFFFFF; }

    std::unique_ptr<Testing::PropScope> m_scope;
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_itemRows;
    Testing::CliRows<CharMsgSendRows, CharMsgRecvRows> m_charRows;
    Testing::CliRows<MissionCliSendRows, MissionCliRecvRows> m_missionRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items, m_chars, m_mission;
};

TEST_F(InventoryMesaTest, RosterOnTopOpenBagAtTheBottom) {
    Start(1280, 720);
    const Vec2 screen = FrameGetScreenRect();
    Background(0xFF000000);
    m_scope = std::make_unique<Testing::PropScope>();
    TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    GmAgentDollSetDollProc(InventoryMesaDollProc);
    m_items = std::make_unique<Testing::CCliMsgHarness>(0x76, m_itemRows.send, m_itemRows.sendCount,
                                                        m_itemRows.recv, m_itemRows.recvCount);
    m_chars = std::make_unique<Testing::CCliMsgHarness>(0x72, m_charRows.send, m_charRows.sendCount,
                                                        m_charRows.recv, m_charRows.recvCount);
    m_mission = std::make_unique<Testing::CCliMsgHarness>(0x73, m_missionRows.send, m_missionRows.sendCount,
                                                          m_missionRows.recv, m_missionRows.recvCount);
    ItemCliSetConn(m_items->Conn());
    // The player controls agent 5 on a game map.
    ASSERT_TRUE(m_mission->Deliver({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0}));
    ASSERT_TRUE(m_chars->Deliver({89, PLAYER, OWN, 0, 0, 0, 0, uintptr_t(u"Hero")}));
    ASSERT_EQ(OWN, CharCliAgentGetControlled());
    // The backpack of seven slots, a second bag and the equipment.
    ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 7, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, 60, 9, 0}));
    PrefSetValue(INV_PREF_OPEN_BAG, 1);  // the backpack was open last time
    // The forms that place the equipment part's children, as the interface loads them at start.
    m_archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t forms[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, forms);
    FrameLoadFormFile(forms);

    const HFrame inv = FrameCreate(0, 0, 36, InventoryProc, nullptr, nullptr);
    FrameSetRect(inv, {0, 0}, FrameMeasure(inv, {screen.x, screen.y}));
    for (int i = 0; i < 16; ++i) {
        DrawFrame();
        Props();
    }

    const Rect window = FrameGetFrameRect(inv);
    const HFrame roster = FrameGetChild(inv, INV_CHILD_ROSTER);
    const HFrame equipment = FrameGetChild(inv, INV_CHILD_EQUIPMENT);
    const HFrame bar = FrameGetChild(inv, INV_CHILD_BAG_BAR);
    const HFrame bag = FrameGetChild(inv, 0);
    ASSERT_TRUE(roster && equipment && bar && bag);
    const Rect rosterRect = FrameGetFrameRect(roster), equipRect = FrameGetFrameRect(equipment);
    const Rect barRect = FrameGetFrameRect(bar), bagRect = FrameGetFrameRect(bag);

    // From the top edge down: the roster, the equipment part, the bar and the open bag, each
    // below the one before.
    EXPECT_FLOAT_EQ(window.y1, rosterRect.y1);
    EXPECT_LE(equipRect.y1, rosterRect.y0);
    EXPECT_LE(barRect.y1, equipRect.y0);
    EXPECT_LE(bagRect.y1, barRect.y0);
    EXPECT_FLOAT_EQ(window.y0, bagRect.y0);

    // The roster's eight places are drawn across the top, the player's doll first.
    const HFrame doll = FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + OWN);
    ASSERT_TRUE(doll);
    EXPECT_FLOAT_EQ(rosterRect.x0, FrameGetFrameRect(doll).x0);
    const float place = (rosterRect.x1 - rosterRect.x0) / 8;
    // Each place's frame is a rim round it: drawn at its left edge.
    for (uint32_t n = 0; n < 8; ++n)
        EXPECT_NE(0u, Pixel(rosterRect.x0 + place * float(n) + 1.5f, (rosterRect.y0 + rosterRect.y1) / 2))
            << "roster place " << n;

    // The equipment part shows the player's own background in its top left corner, left of the
    // helm's slot.
    EXPECT_EQ(UiArt::CellColor(INV_EQUIP_ART_OWN, 0) & 0xFFFFFF, Pixel(equipRect.x0 + 3, equipRect.y1 - 3));

    // Every slot of the bar and the bag draws its frame, and inside it the slot background of
    // its kind (the bar's places and the bag's empty slots).
    auto ring = [&](HFrame slot) {
        const Rect r = FrameGetFrameRect(slot);
        return Pixel(r.x0 + 2.5f, (r.y0 + r.y1) / 2);
    };
    auto inside = [&](HFrame slot) {
        const Rect r = FrameGetFrameRect(slot);
        return Pixel((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    };
    const uint32_t frameColour = ring(FrameGetChild(bar, 0));
    EXPECT_NE(0u, frameColour);
    for (uint32_t n = 0; n < INV_CARRIED_BAGS; ++n) {
        EXPECT_EQ(frameColour, ring(FrameGetChild(bar, n))) << "bar place " << n;
        EXPECT_NE(0u, inside(FrameGetChild(bar, n))) << "bar place " << n;
        EXPECT_NE(frameColour, inside(FrameGetChild(bar, n))) << "bar place " << n;
    }
    const uint32_t empty = inside(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT));
    EXPECT_NE(0u, empty);
    EXPECT_NE(frameColour, empty);
    for (uint32_t n = 0; n < 7; ++n) {
        const HFrame slot = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + n);
        ASSERT_TRUE(slot);
        EXPECT_EQ(frameColour, ring(slot)) << "bag slot " << n;
        EXPECT_EQ(empty, inside(slot)) << "bag slot " << n;
    }
    // The bag's border shows between its slots and below them.
    EXPECT_EQ(UiArt::CellColor(GmArtFileId(0x1129, 0x0102), 0) & 0xFFFFFF,
              Pixel(bagRect.x0 + 2, bagRect.y0 + 2));
    Props();
    FrameDestroy(inv);
}

}  // namespace inventorymesatest
