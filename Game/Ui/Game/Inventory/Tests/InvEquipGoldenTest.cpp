// What the equipment part draws, as the graphics core records it, for the player's own character
// and for one of his heroes: where the form places each child, which children show, each slot's
// background and icon, and the picture behind the doll, against golden tables.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace invequipgoldentest {

using GmItemTesting::INV;

constexpr uint32_t HERO_INV = INV + 1;
constexpr AgentId HERO_AGENT = 70;
constexpr uint32_t PLAYER_EQUIP_BAG = 60, HERO_EQUIP_BAG = 61;

// A rectangle in the window's coordinates; {0, 0, 0, 0} where nothing is. Coordinates agree to a
// thousandth of a unit.
struct Box {
    float x0, y0, x1, y1;
    bool operator!=(const Box& o) const { return !(*this == o); }
    bool operator==(const Box& o) const {
        return std::fabs(x0 - o.x0) < 1e-3f && std::fabs(y0 - o.y0) < 1e-3f && std::fabs(x1 - o.x1) < 1e-3f &&
               std::fabs(y1 - o.y1) < 1e-3f;
    }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{" << b.x0 << ", " << b.y0 << ", " << b.x1 << ", " << b.y1 << "}";
}
constexpr Box NOTHING = {0, 0, 0, 0};

// One slot of the equipment part: whether it shows, where it lies, the union of what it draws on
// the slot picture's layer (4) and on the item icon's (2), and the item, kind and flags it holds.
struct Part {
    uint32_t code;
    bool shown;
    Box place, picture, icon;
    uint32_t item, kind, flags;
    bool operator==(const Part&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Part& c) {
    return os << "{" << c.code << ", " << c.shown << ", " << c.place << ", " << c.picture << ", " << c.icon
              << ", " << c.item << ", " << c.kind << ", 0x" << std::hex << c.flags << std::dec << "}";
}

// The form's place of a 52 x 64 slot (left, top from the top left of the 300 x 356 part) in the
// window's coordinates, whose y grows upwards.
constexpr Box P(float left, float top) {
    return {left, 356 - top - 64, left + 52, 356 - top};
}
// The slot's picture at its lower left corner, keeping its art's proportions (48 high, 39 1/6 wide)
// at the slot's height.
constexpr Box S(float left, float top) {
    return {left, 356 - top - 64, left + 64 * (39 + 1.0f / 6) / 48, 356 - top};
}
// The stand-in item icon at the slot's height, 57 7/9 wide.
constexpr Box I(float left, float top) {
    return {left, 356 - top - 64, left + 52 * 10.0f / 9, 356 - top};
}
constexpr uint32_t EQUIPPED = INV_SLOT_KIND_EQUIPPED;

class InvEquipGoldenTest : public GmItemTesting::ItemUiTest {
protected:
    static void SetUpTestSuite() {
        ItemUiTest::SetUpTestSuite();
        s_archive->Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    }
    void SetUp() override {
        ItemUiTest::SetUp();
        char16_t forms[3];
        MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, forms);
        FrameLoadFormFile(forms);
        // The player wears a chest piece and holds a weapon; the hero wears the same kinds of thing.
        ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, PLAYER_EQUIP_BAG, 9, 0}));
        MakeItem(40, 0, 1, GmItemTesting::ICON_FILE, 2);
        MakeItem(41, 0, 1, GmItemTesting::ICON_FILE, 2);
        ASSERT_TRUE(m_items->Deliver({318, INV, 40, PLAYER_EQUIP_BAG, 2}));
        ASSERT_TRUE(m_items->Deliver({318, INV, 41, PLAYER_EQUIP_BAG, 0}));
        ASSERT_TRUE(m_items->Deliver({324, HERO_INV, 1}));  // not the player's own
        ASSERT_TRUE(m_items->Deliver({319, HERO_INV, 2, 0, HERO_EQUIP_BAG, 9, 0}));
        MakeItem(42, 0, 1, GmItemTesting::ICON_FILE, 2);
        MakeItem(43, 0, 1, GmItemTesting::ICON_FILE, 2);
        ASSERT_TRUE(m_items->Deliver({318, HERO_INV, 42, HERO_EQUIP_BAG, 2}));
        ASSERT_TRUE(m_items->Deliver({318, HERO_INV, 43, HERO_EQUIP_BAG, 4}));
        CharHeroData hero{};
        hero.hero = 3;
        hero.level = 10;
        hero.profession = 2;
        ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
        ASSERT_TRUE(CharCliHeroActivate(3, HERO_AGENT, HERO_INV, 1));
    }
    void TearDown() override {
        CharCliContextReset();
        ItemUiTest::TearDown();
        // The forms go after the frames that were laid out by them.
        FrameFormsReset();
    }
    // The equipment part at its form's size, showing an agent (0: the player), drawn.
    HFrame Equipment(AgentId agent) {
        const HFrame equip = Control(InvEquipmentProc, 0, {0, 0, 300, 356});
        SendValue(equip, INV_EQUIP_MSG_SHOW_AGENT, agent);
        Tick();
        return equip;
    }
    Box Relative(HFrame window, const Rect& r) {
        const Rect origin = FrameGetFrameRect(window);
        return {r.x0 - origin.x0, r.y0 - origin.y0, r.x1 - origin.x0, r.y1 - origin.y0};
    }
    // The union of the models a child draws on a layer, in the window's coordinates.
    Box Drawn(HFrame window, HFrame child, uint32_t layer) {
        const std::vector<UiTesting::Drawn> models = Layer(child, layer);
        if (models.empty())
            return NOTHING;
        const Rect at = FrameGetFrameRect(child);
        Rect b = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const UiTesting::Drawn& d : models)
            b = {std::min(b.x0, d.rect.x0 + at.x0), std::min(b.y0, d.rect.y0 + at.y0),
                 std::max(b.x1, d.rect.x1 + at.x0), std::max(b.y1, d.rect.y1 + at.y0)};
        return Relative(window, b);
    }
    // The slot children (equipment slots and the cape) as the part shows them.
    std::vector<Part> Slots(HFrame equip) {
        std::vector<Part> out;
        for (uint32_t code = INV_EQUIP_CHILD_FIRST_SLOT; code <= INV_EQUIP_CHILD_CAPE; ++code) {
            const HFrame child = FrameGetChild(equip, code);
            if (!child || code == INV_EQUIP_CHILD_GOLD || code == INV_EQUIP_CHILD_PVP)
                continue;
            const InvSlotState state = InvSlotGetState(child);
            out.push_back({code, FrameIsShown(child), Relative(equip, FrameGetFrameRect(child)),
                           Drawn(equip, child, 4), Drawn(equip, child, 2), state.itemId, state.kind,
                           state.flags});
        }
        return out;
    }
    // Whether the other children show: the background, the sets button, the doll, the gold, the
    // PvP button, the template menu and the four visibility menus (false for one never made).
    std::vector<bool> OthersShown(HFrame equip) {
        std::vector<bool> out;
        for (const uint32_t code : {0u, 1u, 2u, 13u, 14u, 16u, 17u, 18u, 19u, 20u}) {
            const HFrame child = FrameGetChild(equip, code);
            out.push_back(child && FrameIsShown(child));
        }
        return out;
    }
    GrColor BackgroundTexel(HFrame equip) {
        const std::vector<GrColor> t = Texels(FrameGetChild(equip, INV_EQUIP_CHILD_BACKGROUND), 5);
        return t.size() == 1 ? t[0] & 0xFFFFFF : 0;
    }
};

// The player's own: every slot shows its picture, the worn chest piece and weapon their icons; the
// hands place their tooltips beside them; the cape slot has the plain cape's look (no guild), and of
// the visibility menus only the cape's is hidden.
TEST_F(InvEquipGoldenTest, ThePlayersOwnEquipment) {
    const HFrame equip = Equipment(0);
    EXPECT_EQ(UiArt::CellColor(INV_EQUIP_ART_OWN, 0) & 0xFFFFFF, BackgroundTexel(equip));
    const std::vector<Part> golden = {
        {3, true, P(240, 0), S(240, 0), I(240, 0), 41, EQUIPPED, 0x80},
        {4, true, P(240, 64), S(240, 64), NOTHING, 0, 7, 0x80},
        {5, true, P(8, 64), S(8, 64), I(8, 64), 40, EQUIPPED, 0},
        {6, true, P(8, 192), S(8, 192), NOTHING, 0, 3, 0},
        {7, true, P(8, 0), S(8, 0), NOTHING, 0, 0, 0},
        {8, true, P(8, 256), S(8, 256), NOTHING, 0, 5, 0},
        {9, true, P(8, 128), S(8, 128), NOTHING, 0, 2, 0},
        {10, true, P(240, 192), S(240, 192), NOTHING, 0, 14, 0},
        {11, true, P(240, 256), S(240, 256), NOTHING, 0, 9, 0},
        {15, true, P(240, 128), S(240, 128), NOTHING, 0, 17, 0},
    };
    EXPECT_EQ(golden, Slots(equip));
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false, false, false, true, true, true}),
              OthersShown(equip));
}

// A hero's: anyone else's background; the costume and cape slots and the player's own controls are
// hidden; the armour slots keep the hero's items where they are (no dragging out, no drop).
TEST_F(InvEquipGoldenTest, AHerosEquipment) {
    const HFrame equip = Equipment(HERO_AGENT);
    EXPECT_EQ(UiArt::CellColor(INV_EQUIP_ART_OTHER, 0) & 0xFFFFFF, BackgroundTexel(equip));
    const std::vector<Part> golden = {
        {3, true, P(240, 0), S(240, 0), NOTHING, 0, 6, 0x80},
        {4, true, P(240, 64), S(240, 64), NOTHING, 0, 7, 0x80},
        {5, true, P(8, 64), S(8, 64), I(8, 64), 42, EQUIPPED, 0x100},
        {6, true, P(8, 192), S(8, 192), NOTHING, 0, 3, 0x100},
        {7, true, P(8, 0), S(8, 0), I(8, 0), 43, EQUIPPED, 0x100},
        {8, true, P(8, 256), S(8, 256), NOTHING, 0, 5, 0x100},
        {9, true, P(8, 128), S(8, 128), NOTHING, 0, 2, 0x100},
        {10, false, P(240, 192), NOTHING, NOTHING, 0, 14, 0x100},
        {11, false, P(240, 256), NOTHING, NOTHING, 0, 9, 0x100},
        {15, false, P(240, 128), NOTHING, NOTHING, 0, 17, 0},
    };
    EXPECT_EQ(golden, Slots(equip));
    EXPECT_EQ((std::vector<bool>{true, false, true, false, false, false, false, false, false, false}),
              OthersShown(equip));

    // Back to the player: his own background and controls again.
    SendValue(equip, INV_EQUIP_MSG_SHOW_AGENT, 0);
    Tick();
    EXPECT_EQ(UiArt::CellColor(INV_EQUIP_ART_OWN, 0) & 0xFFFFFF, BackgroundTexel(equip));
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false, false, false, true, true, true}),
              OthersShown(equip));
}

// A hero wearing the armour the local server dresses its characters in, delivered as the server's
// records give it (composite items of the catalogue, flag 4): breastplate, greaves, bracers and
// boots in their equipment slots 5, 3, 6 and 2, each drawn with its icon where the form puts the
// slot; the hands and the rest stay empty.
TEST_F(InvEquipGoldenTest, AHeroWearingTheServedArmour) {
    constexpr uint32_t SERVED_INV = INV + 2, SERVED_BAG = 62;
    constexpr AgentId SERVED_AGENT = 71;
    ASSERT_TRUE(m_items->Deliver({324, SERVED_INV, 1}));
    ASSERT_TRUE(m_items->Deliver({319, SERVED_INV, 2, 0, SERVED_BAG, 9, 0}));
    struct Piece {
        uint32_t item, type, slot;
    };
    const Piece pieces[] = {{11, 4, 5}, {12, 19, 3}, {13, 13, 6}, {14, 7, 2}};
    for (uint32_t piece = 0; piece < 4; ++piece) {
        const Piece& p = pieces[piece];
        ASSERT_TRUE(m_items->Deliver(
            {350, p.item, VhServerArmourCompositeId(1, piece), p.type, 0, 57400, 0, 0, 4, 25}));
        ASSERT_TRUE(m_items->Deliver({352, p.item, 104, 1, uintptr_t(m_name.c_str()), 0}));
        ASSERT_TRUE(m_items->Deliver({318, SERVED_INV, p.item, SERVED_BAG, p.slot}));
    }
    CharHeroData hero{};
    hero.hero = 4;
    hero.level = 20;
    hero.profession = 1;
    ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
    ASSERT_TRUE(CharCliHeroActivate(4, SERVED_AGENT, SERVED_INV, 1));

    const HFrame equip = Equipment(SERVED_AGENT);
    EXPECT_EQ(UiArt::CellColor(INV_EQUIP_ART_OTHER, 0) & 0xFFFFFF, BackgroundTexel(equip));
    const std::vector<Part> golden = {
        {3, true, P(240, 0), S(240, 0), NOTHING, 0, 6, 0x80},
        {4, true, P(240, 64), S(240, 64), NOTHING, 0, 7, 0x80},
        {5, true, P(8, 64), S(8, 64), I(8, 64), 14, EQUIPPED, 0x100},
        {6, true, P(8, 192), S(8, 192), I(8, 192), 12, EQUIPPED, 0x100},
        {7, true, P(8, 0), S(8, 0), NOTHING, 0, 0, 0x100},
        {8, true, P(8, 256), S(8, 256), I(8, 256), 11, EQUIPPED, 0x100},
        {9, true, P(8, 128), S(8, 128), I(8, 128), 13, EQUIPPED, 0x100},
        {10, false, P(240, 192), NOTHING, NOTHING, 0, 14, 0x100},
        {11, false, P(240, 256), NOTHING, NOTHING, 0, 9, 0x100},
        {15, false, P(240, 128), NOTHING, NOTHING, 0, 17, 0},
    };
    EXPECT_EQ(golden, Slots(equip));
    EXPECT_EQ((std::vector<bool>{true, false, true, false, false, false, false, false, false, false}),
              OthersShown(equip));
}

}  // namespace invequipgoldentest
