// The weapon bar over the item client's weapon sets: a slot pictures its set's items over the
// background, and the call key names a set's weapons to the party.
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Controls/Tests/GmSkOwnerFixture.h"
#include "Game/Ui/UiIcon.h"

#include <cstring>
#include <vector>

namespace {

using GmItemTesting::INV;
using GmItemTesting::ITEM_A;
using GmItemTesting::ITEM_B;
using GmSkOwnerTesting::ME;

class GmWeaponBarItemsTest : public GmSkOwnerTesting::GmSkOwnerTest {
protected:
    void SetUp() override {
        GmSkOwnerTest::SetUp();
        if (HasFatalFailure())
            return;
        for (uint32_t set = 0; set < 4; ++set)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, true);
        // Set 1 holds a weapon and an off-hand item.
        MakeItem(ITEM_A, 0, 1, GmItemTesting::ICON_FILE, 2);
        MakeItem(ITEM_B, 0, 1, GmItemTesting::ICON_FILE, 12);
        ASSERT_TRUE(m_items->Deliver({327, INV, 1, ITEM_A, ITEM_B}));
        m_bar = Control(GmWeaponBarProc, 0, {0, 0, 200, 40});
        Tick();
    }
    HFrame Slot(uint32_t set) { return FrameGetChild(m_bar, GmWeaponBarChildCode(set)); }

    HFrame m_bar = 0;
};

TEST_F(GmWeaponBarItemsTest, ASlotPicturesItsSetsItemsOverTheBackground) {
    uint32_t pair[2] = {};
    ItemCliGetWeaponSet(1, pair);
    ASSERT_EQ(ITEM_A, pair[0]);
    ASSERT_EQ(ITEM_B, pair[1]);
    const std::vector<UiTesting::Drawn> full = Layer(Slot(1), 4);
    const std::vector<UiTesting::Drawn> empty = Layer(Slot(2), 4);
    ASSERT_EQ(3u, full.size()) << "background, off-hand, weapon";
    ASSERT_EQ(1u, empty.size()) << "the background alone";
    EXPECT_EQ(empty[0].texel, full[0].texel);
    EXPECT_NE(full[0].texel, full[2].texel);
    // Each icon covers the picture's square.
    for (const UiTesting::Drawn& d : full) {
        EXPECT_FLOAT_EQ(full[0].rect.x0, d.rect.x0);
        EXPECT_FLOAT_EQ(full[0].rect.x1, d.rect.x1);
    }
    // A changed icon of one of the set's items rebuilds the picture.
    UiIconInvalidateItem(ITEM_A);
    FrameBroadcastMsg(UI_MSG_ITEM_ICON_CHANGED, reinterpret_cast<void*>(uintptr_t(ITEM_A)), nullptr);
    Tick();
    EXPECT_EQ(3u, Layer(Slot(1), 4).size());
}

TEST_F(GmWeaponBarItemsTest, TheCallKeyOnASetNamesItsWeapons) {
    m_char->Sent();
    const auto hold = gmskbartest::HoldCallKey();
    SendValue(m_bar, GM_WEAPON_BAR_MSG_SELECT, 1);
    std::vector<uint32_t> ids;
    std::vector<uint32_t> named;
    for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
        ids.push_back(m.id);
        if (m.id == 37) {
            named.resize(3);
            ASSERT_GE(m.record.size(), 16u);
            std::memcpy(named.data(), m.record.data() + 4, 12);
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{50, 37}), ids);
    EXPECT_EQ((std::vector<uint32_t>{ME, ITEM_A, ITEM_B}), named);
    // A set without items names nothing.
    FrameBroadcastMsg(UI_MSG_ITEM_EQUIP_SET_RESYNC, std::vector<uint32_t>{0, 0}.data(), nullptr);
    SendValue(m_bar, GM_WEAPON_BAR_MSG_SELECT, 2);
    ids.clear();
    for (const Testing::MsgPeerMessage& m : m_char->Sent())
        ids.push_back(m.id);
    EXPECT_EQ((std::vector<uint32_t>{50}), ids);
}

}  // namespace
