/*
 * Checks the lookups that answer by item type, the upgrade rules built on them, and the text for
 * an amount of gold. One table lists the expected slot, name and upgrade mask for the types. The
 * upgrade cases draw on the same masks, so a changed mask in the table can also turn their
 * results.
 */
#include "Game/Item/ItemName.h"
#include "Testing/CodedTree.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

namespace {

constexpr TextId NONE = ITEM_TEXT_NONE;

// Slot 9 stands for no slot, NONE for no name, and mask 0 for a type without mask bits.
struct TypeRow {
    uint32_t type;
    uint32_t slot;
    TextId name;
    uint32_t mask;
};

// The whole table, row by row: a transcription slip shows as one failing row.
constexpr TypeRow kTypes[] = {
    {0, 2, 37284, 0},     {1, 0, NONE, 1024},   {2, 0, 37285, 489},   {3, 9, NONE, 0},
    {4, 5, 37287, 386},   {5, 0, 37288, 489},   {6, 0, NONE, 1024},   {7, 2, 37289, 386},
    {8, 9, 37290, 0},     {9, 9, 37291, 0},     {10, 9, 37292, 0},    {11, 9, 37293, 0},
    {12, 1, 37294, 849},  {13, 6, 37295, 386},  {14, 9, NONE, 0},     {15, 0, 37297, 489},
    {16, 4, 37308, 386},  {17, 9, 37309, 0},    {18, 9, 37310, 0},    {19, 3, 37311, 386},
    {20, 9, 37312, 0},    {21, 9, 37313, 0},    {22, 0, 37314, 869},  {23, 9, NONE, 0},
    {24, 1, 37316, 849},  {25, 2, NONE, 1024},  {26, 0, 37317, 485},  {27, 0, 37318, 489},
    {28, 0, 37319, 1024}, {29, 9, 37320, 0},    {30, 9, 37322, 0},    {31, 9, 37379, 0},
    {32, 0, 37380, 489},  {33, 9, NONE, 0},     {34, 9, 37381, 0},    {35, 0, 37382, 489},
    {36, 0, 37383, 489},  {37, 9, 37395, 1024}, {38, 9, 37384, 1024}, {39, 9, 37403, 1024},
    {40, 9, 37397, 1024}, {41, 9, 56061, 1024}, {42, 0, 57908, 1024}, {43, 9, 69414, 0},
    {44, 7, 89031, 2},    {45, 8, 89032, 2},
};
// Types run from 0 to 45, so a new type stops the build until its row is added here.
static_assert(std::size(kTypes) == ITEM_TYPES);

TEST(ItemTypeTable, EveryRowHasItsSlotNameMaskAndClassMask) {
    for (const TypeRow& row : kTypes) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(row.slot, ItemTypeGetSlot(row.type));
        EXPECT_EQ(row.name, ItemTypeGetName(row.type));
        EXPECT_EQ(row.mask, ItemTypeGetUpgradeMask(row.type));
        // The class mask follows from the slot: type 4 has slot 5 and gives 1 << 5 = 32, while
        // slot 9 gives 0.
        EXPECT_EQ(row.slot == 9 ? 0u : 1u << row.slot, ItemTypeGetClassMask(row.type));
    }
}

TEST(ItemTypeTable, TypesPastTheTableAnswerNone) {
    // 46 is the first number past the table; 0xFFFFFFFF would become -1 in a signed comparison and
    // pass an upper bound.
    for (uint32_t type : {46u, 47u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(9u, ItemTypeGetSlot(type));
        EXPECT_EQ(0u, ItemTypeGetClassMask(type));
        EXPECT_EQ(NONE, ItemTypeGetName(type));
        EXPECT_EQ(0u, ItemTypeGetUpgradeMask(type));
        EXPECT_FALSE(ItemTypeAcceptsComponent(0x10000, type, 0, false));
    }
}

// Type 8 has mask 0 and still takes kind 8, because equality is enough. Otherwise the kind needs
// its own bit: kind 0 looks for bit 1, which 386 (type 4) has and 489 (type 2) lacks.
TEST(ItemTypeUpgrade, KindEqualToTypeOrTheKindsMaskBit) {
    struct Case {
        uint32_t kind, type;
        bool accepts;
    } cases[] = {
        {8, 8, true},    {45, 45, true},   // same type, whatever the mask
        {40, 1, false},  {40, 2, true},    // 489 = bits 0, 3, 5, 6, 7, 8
        {0, 4, true},    {0, 2, false},    // 386 = bits 1, 7, 8
        {41, 26, true},  {41, 2, false},   // 485 = bits 0, 2, 5, 6, 7, 8
        {38, 2, true},   {38, 4, false},   //
        {39, 12, true},  {39, 2, false},   // 849 = bits 0, 4, 6, 8, 9
        {37, 2, true},   {37, 12, false},  //
        {1, 2, false},   {42, 1, false},   // kinds outside the six never match a mask bit
        {40, 46, false}, {0, 44, true},    // past the table; 44 has bit 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepts, ItemTypeAcceptsUpgrade(c.kind, c.type)) << c.kind << " on " << c.type;
}

// A component needs exactly one of the kind bits 0x10000, 0x100000 and 0x4000000, matched by mask
// bit 7, 8 or 6. The base flags then decide: 0x4000 blocks the first kind, 0x8000 blocks the
// second, and the third needs 0x8000000.
TEST(ItemTypeUpgrade, ComponentRules) {
    struct Case {
        uint32_t component, type, baseFlags;
        bool strict, accepts;
    } cases[] = {
        {0, 2, 0, false, false},                            // no kind
        {0x4000000 | 0x10000, 2, 0x8000000, false, false},  // two kinds
        {0x10000 | 0x100000, 2, 0, false, false},
        {0x4000000, 2, 0x8000000, false, true},   // 489 has bit 6
        {0x4000000, 2, 0, false, false},          // base lacks 0x8000000
        {0x4000000, 4, 0x8000000, false, false},  // 386 lacks bit 6
        {0x10000, 2, 0, true, true},              // bit 7
        {0x10000, 2, 0x42, true, false},          // strict rule
        {0x10000, 2, 0x42, false, true},          // not strict
        {0x10000, 2, 0x442, true, true},          // 0x400 lifts the strict rule
        {0x10000, 2, 0x4000, false, false},
        {0x10000, 12, 0, false, false},  // 849 lacks bit 7
        {0x100000, 2, 0, false, true},   // bit 8
        {0x100000, 12, 0, true, false},  // 849 has bit 9: strict needs 0x400
        {0x100000, 12, 0x400, true, true},
        {0x100000, 12, 0, false, true},
        {0x100000, 2, 0x8000, false, false},
        {0x100000, 0, 0, false, false},       // mask 0
        {0x100000 | 0x1, 2, 0, false, true},  // other bits do not count as kinds
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepts, ItemTypeAcceptsComponent(c.component, c.type, c.baseFlags, c.strict))
            << std::hex << c.component << " on " << std::dec << c.type << " flags " << std::hex
            << c.baseFlags;
}

// The parts amount / 1000 and amount % 1000 pick the text: 999 has only a rest, 1000 only
// thousands, 1500 both. With both, flag 1 gives 2500 and flag 0 gives 2501.
TEST(ItemGold, ThousandsAndRest) {
    Testing::PropScope scope;
    struct Case {
        uint32_t amount, flag;
        const char* tree;
    } cases[] = {
        {0, 1, "2498(#0)"},
        {999, 1, "2498(#999)"},
        {1000, 1, "2499(#1)"},
        {1500, 1, "2500(#1, #2:500)"},
        {1500, 0, "2501(#1, #2:500)"},
        {100000, 0, "2499(#100)"},
        {4294967295u, 1, "2500(#4294967, #2:295)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tree, Testing::CodedTree(ItemCliFormatGold(c.amount, c.flag))) << c.amount;
}

}  // namespace
