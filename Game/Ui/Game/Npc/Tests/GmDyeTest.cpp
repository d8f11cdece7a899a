// The dye window's rules in tables: the dyes' colours and their mix, the warnings in their order,
// the walk that keeps one dye stack from filling more slots than its quantity, the preview's tint
// and view.
#include "Game/Ui/Game/Npc/GmDye.h"

#include "Base/Rtl/Color.h"
#include "Game/Const/Const.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace gmdyetest {

using Slots = std::array<uint32_t, DYE_SLOTS>;

TEST(DyeRulesTest, ColoursAndTheirMix) {
    uint32_t count = 0, colors[8];
    EXPECT_TRUE(GmDyeColors(0x32, &count, colors));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(2u, colors[0]) << "the lowest nibble first";
    EXPECT_EQ(3u, colors[1]);
    // Nibbles 14 and 15 lie past the colour table: no dye has them.
    for (uint32_t bad : {0xEu, 0xFu, 0x2E1u, 0xF0000001u}) {
        EXPECT_FALSE(GmDyeColors(bad, &count, colors)) << bad;
        EXPECT_EQ(0u, count);
    }
    struct MixCase {
        Slots components;
        uint32_t mix;
    };
    const MixCase cases[] = {
        {{0, 0, 0, 0}, 0},
        {{5, 0, 0, 0}, 0x5},
        {{5, 0, 7, 0}, 0x57},      // the latest colour lowest
        {{0x21, 3, 0, 0}, 0x123},  // a dye's colours from its lowest nibble up
        {{0xE, 4, 0, 0}, 0x4},     // a refused dye adds nothing
        {{0x21, 0x43, 0, 0}, 0x1234},
    };
    for (const MixCase& c : cases)
        EXPECT_EQ(c.mix, GmDyeMix(c.components.data())) << std::hex << c.mix;
}

TEST(DyeRulesTest, WarningsInTheirOrder) {
    struct WarnCase {
        bool hasItem;
        uint32_t flags;
        uint32_t color;
        Slots components;
        uint32_t warning;
    };
    const WarnCase cases[] = {
        {false, 0, 0, {0, 0, 0, 0}, DYE_WARN_NO_ITEM},
        {false, 0, 0, {5, 5, 0, 0}, DYE_WARN_NO_ITEM},
        {true, 0, 0, {0, 0, 0, 0}, DYE_WARN_NO_DYE},
        {true, 0, 0, {5, 0x21, 0, 0}, DYE_WARN_MIXED_KINDS},
        {true, 0, 0, {5, 5, 0, 0}, DYE_WARN_ONE_COLOUR},  // two of the same colour
        {true, 0, 0, {5, 0, 0, 5}, DYE_WARN_ONE_COLOUR},
        {true, 0, 0, {5, 6, 0, 0}, DYE_WARN_NONE},           // red and blue
        {true, 0, 0, {5, 0, 0, 0}, DYE_WARN_NONE},           // one colour alone
        {true, 0, 0, {0x55, 0, 0, 0}, DYE_WARN_ONE_COLOUR},  // one dye of the same colour twice
        // Re-dyeing with the colours the item has, in any order.
        {true, DYE_ITEM_FLAG_COLOURED, 0x56, {5, 6, 0, 0}, DYE_WARN_SAME_COLOURS},
        {true, DYE_ITEM_FLAG_COLOURED, 0x65, {5, 6, 0, 0}, DYE_WARN_SAME_COLOURS},
        {true, DYE_ITEM_FLAG_COLOURED, 0x56, {5, 7, 0, 0}, DYE_WARN_NONE},
        {true, DYE_ITEM_FLAG_COLOURED, 0x566, {5, 6, 0, 0}, DYE_WARN_NONE},
        {true, 0, 0x56, {5, 6, 0, 0}, DYE_WARN_NONE},  // an item never coloured
    };
    for (const WarnCase& c : cases)
        EXPECT_EQ(c.warning, GmDyeWarning(c.hasItem, c.flags, c.color, c.components.data()))
            << c.hasItem << " " << std::hex << c.flags << " " << c.color;
}

TEST(DyeRulesTest, ColourCountsWrapAtFour) {
    EXPECT_EQ(GmDyeColorCounts(0x12), GmDyeColorCounts(0x21));
    EXPECT_NE(GmDyeColorCounts(0x12), GmDyeColorCounts(0x11));
    // Zero nibbles count too, so a 16-bit colour word and a mix of the same colours agree.
    EXPECT_EQ(GmDyeColorCounts(0x0000123), GmDyeColorCounts(0x321));
    EXPECT_EQ(GmDyeColorCounts(0x1111), GmDyeColorCounts(0)) << "four of one colour wrap to none";
}

TEST(DyeRulesTest, OneStackNeverFillsMoreSlotsThanItsQuantity) {
    struct WalkCase {
        Slots before;
        uint32_t quantity, slot, dye;
        Slots after;
    };
    const WalkCase cases[] = {
        {{7, 0, 0, 0}, 1, 1, 7, {0, 7, 0, 0}},  // a stack of one moves
        {{7, 0, 0, 0}, 2, 1, 7, {7, 7, 0, 0}},
        {{7, 7, 0, 0}, 2, 2, 7, {7, 0, 7, 0}},  // the second one met is emptied
        {{7, 7, 7, 0}, 3, 3, 7, {7, 7, 0, 7}},
        {{7, 8, 0, 0}, 1, 2, 8, {7, 0, 8, 0}},
        {{7, 8, 0, 0}, 5, 0, 0, {0, 8, 0, 0}},  // emptying a slot
        {{7, 0, 0, 0}, 0, 1, 7, {0, 7, 0, 0}},
    };
    for (const WalkCase& c : cases) {
        Slots slots = c.before;
        bool emptied[DYE_SLOTS] = {};
        GmDyeChoose(slots.data(), c.quantity, c.slot, c.dye, emptied);
        EXPECT_EQ(c.after, slots) << c.quantity << " into " << c.slot;
    }
}

TEST(DyeRulesTest, TintAveragesTheFourLowestColours) {
    EXPECT_EQ(0xFF808080u, GmDyeTint(0));
    auto rgb = [](uint32_t color) {
        uint8_t bgr[3];
        ConstItemColorToRgb(ConstItemGetMaterialColor(color, 0), bgr);
        return std::array<uint8_t, 3>{bgr[2], bgr[1], bgr[0]};
    };
    auto average = [&](const std::vector<uint32_t>& colors) {
        std::vector<uint8_t> triples;
        for (uint32_t c : colors)
            for (uint8_t v : rgb(c))
                triples.push_back(v);
        uint8_t out[3];
        ColorAverage(uint32_t(colors.size()), triples.data(), out);
        return 0xFF000000u | uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2];
    };
    EXPECT_EQ(average({5}), GmDyeTint(0x5));
    EXPECT_EQ(average({3, 2}), GmDyeTint(0x23));
    EXPECT_EQ(average({5, 4, 3, 2}), GmDyeTint(0x12345)) << "a fifth colour does not tint";
}

TEST(DyeRulesTest, ViewsByEquipSlot) {
    const uint32_t views[] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    for (uint32_t slot = 0; slot < 9; ++slot)
        EXPECT_EQ(views[slot], GmDyeView(slot)) << slot;
    EXPECT_EQ(0u, GmDyeView(9));
    EXPECT_EQ(0u, GmDyeView(0xFFFFFFFF));
    EXPECT_EQ(0u, GmDyeCanDyeItem(0));
}

}  // namespace gmdyetest
