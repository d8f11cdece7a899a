// The item type table, the type helpers and the gold amount text.
#include "Game/Item/ItemNameInt.h"

#include <iterator>

#include <array>

namespace {

// slot is a bit position for ItemTypeGetClassMask, name a text id or TYPE_NONE. In upgradeMask,
// ItemTypeAcceptsUpgrade tests bits 0 to 5 and ItemTypeAcceptsComponent bits 6 to 9. For example
// 489 is 256+128+64+32+8+1, so bits 0, 3, 5, 6, 7 and 8 are set.
struct ItemTypeRow {
    uint8_t slot;
    TextId name;
    uint16_t upgradeMask;
};

constexpr TextId TYPE_NONE = ITEM_TEXT_NONE;

// Every row starts as "no slot, no name, accepts nothing"; the rows below are written over that.
constexpr std::array<ItemTypeRow, ITEM_TYPES> ItemTypeBuildTable() {
    std::array<ItemTypeRow, ITEM_TYPES> table{};
    // The zeroes from table{} are not enough, because slot 0 is a real slot that types such as 2
    // and 5 use.
    for (ItemTypeRow& row : table)
        row = {uint8_t(ITEM_SLOT_NONE), TYPE_NONE, 0};
    // Each row carries its own type number, so a row's place in the list does not matter; if a
    // type were listed twice, the later row would win.
    constexpr struct {
        uint8_t type;
        ItemTypeRow row;
    } rows[] = {
        {0, {2, 37284, 0}},        {1, {0, TYPE_NONE, 1024}},  {2, {0, 37285, 489}},
        {3, {9, TYPE_NONE, 0}},    {4, {5, 37287, 386}},       {5, {0, 37288, 489}},
        {6, {0, TYPE_NONE, 1024}}, {7, {2, 37289, 386}},       {8, {9, 37290, 0}},
        {9, {9, 37291, 0}},        {10, {9, 37292, 0}},        {11, {9, 37293, 0}},
        {12, {1, 37294, 849}},     {13, {6, 37295, 386}},      {14, {9, TYPE_NONE, 0}},
        {15, {0, 37297, 489}},     {16, {4, 37308, 386}},      {17, {9, 37309, 0}},
        {18, {9, 37310, 0}},       {19, {3, 37311, 386}},      {20, {9, 37312, 0}},
        {21, {9, 37313, 0}},       {22, {0, 37314, 869}},      {23, {9, TYPE_NONE, 0}},
        {24, {1, 37316, 849}},     {25, {2, TYPE_NONE, 1024}}, {26, {0, 37317, 485}},
        {27, {0, 37318, 489}},     {28, {0, 37319, 1024}},     {29, {9, 37320, 0}},
        {30, {9, 37322, 0}},       {31, {9, 37379, 0}},        {32, {0, 37380, 489}},
        {33, {9, TYPE_NONE, 0}},   {34, {9, 37381, 0}},        {35, {0, 37382, 489}},
        {36, {0, 37383, 489}},     {37, {9, 37395, 1024}},     {38, {9, 37384, 1024}},
        {39, {9, 37403, 1024}},    {40, {9, 37397, 1024}},     {41, {9, 56061, 1024}},
        {42, {0, 57908, 1024}},    {43, {9, 69414, 0}},        {44, {7, 89031, 2}},
        {45, {8, 89032, 2}},
    };
    for (const auto& r : rows)
        table[r.type] = r.row;
    return table;
}

// Being constexpr, the table is built by the compiler, and a row whose type lies past ITEM_TYPES
// stops the build instead of writing out of bounds.
constexpr std::array<ItemTypeRow, ITEM_TYPES> s_itemTypeTable = ItemTypeBuildTable();

// The index is the restriction value itself, so entries must keep their places; TYPE_NONE fills
// the values that have no text, such as 0, 13 and 17.
constexpr TextId s_typeRestrictText[] = {
    TYPE_NONE, 34036, 931,       956,       948,   946, 950,   936,       940,       32224,
    960,       32222, 952,       TYPE_NONE, 911,   944, 942,   TYPE_NONE, TYPE_NONE, 923,
    938,       958,   TYPE_NONE, 32219,     32220, 954, 38863, 36382,     18450,     51773,
};

}  // namespace

uint32_t ItemTypeGetSlot(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypeTable[type].slot : ITEM_SLOT_NONE;
}

uint32_t ItemTypeGetClassMask(uint32_t type) {
    const uint32_t slot = ItemTypeGetSlot(type);
    // Type 16 has slot 4 and gives 1 << 4 = 16. A type without a slot gives an empty mask, so it
    // matches no class.
    return slot == ITEM_SLOT_NONE ? 0 : 1u << slot;
}

TextId ItemTypeGetName(uint32_t type) {
    // Code 603 names type 46 for "any type", so types past the table are expected here.
    return type < ITEM_TYPES ? s_itemTypeTable[type].name : ITEM_TEXT_NONE;
}

uint32_t ItemTypeGetUpgradeMask(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypeTable[type].upgradeMask : 0;
}

bool ItemTypeAcceptsUpgrade(uint32_t kind, uint32_t type) {
    // This comes before the table is read, so equal numbers match even for a type whose mask is 0
    // or that lies past the table.
    if (kind == type)
        return true;
    uint32_t bit;
    switch (kind) {
        case 40:
            bit = 0;
            break;
        case 0:
            bit = 1;
            break;
        case 41:
            bit = 2;
            break;
        case 38:
            bit = 3;
            break;
        case 39:
            bit = 4;
            break;
        case 37:
            bit = 5;
            break;
        default:
            return false;
    }
    // For type 2 with mask 489, kind 38 reads bit 3 and is accepted, while kind 0 reads bit 1 and
    // is refused.
    return (ItemTypeGetUpgradeMask(type) >> bit) & 1;
}

bool ItemTypeAcceptsComponent(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict) {
    // Keeping the three kind flags together lets the switch match only when exactly one of them is
    // set.
    const uint32_t kinds = componentFlags & (0x4000000 | 0x10000 | 0x100000);
    const uint32_t mask = ItemTypeGetUpgradeMask(baseType);
    switch (kinds) {
        case 0x4000000:
            return (baseFlags & 0x8000000) && (mask & (1u << 6));
        case 0x10000:
            // Strict mode refuses a base that has both 0x40 and 0x2 but not 0x400: flags 0x42 are
            // refused, 0x442 pass on to the next test.
            if (strict && (baseFlags & 0x442) == 0x42)
                return false;
            if (baseFlags & 0x4000)
                return false;
            return mask & (1u << 7);
        case 0x100000:
            // Bit 9 in the mask, as in 849 and 869, makes strict mode ask for flag 0x400 on the
            // base; without strict the bit has no effect here.
            if (strict && (mask & (1u << 9)) && !(baseFlags & 0x400))
                return false;
            if (baseFlags & 0x8000)
                return false;
            return mask & (1u << 8);
        default:
            return false;  // none, or more than one kind
    }
}

TextId ItemTypeGetRestrictionText(uint32_t value) {
    return value < std::size(s_typeRestrictText) ? s_typeRestrictText[value] : ITEM_TEXT_NONE;
}

CodedString ItemCliFormatGold(uint32_t amount, uint32_t flag) {
    using namespace ItemNameDetail;
    const uint32_t thousands = amount / 1000;
    const uint32_t rest = amount % 1000;
    // Amounts from 0 to 999 end here, so zero still produces a text with the number 0.
    if (!thousands)
        return TextEncode(2498, N1, rest, uint32_t(TEXT_PARAM_END));
    if (!rest)
        return TextEncode(2499, N1, thousands, uint32_t(TEXT_PARAM_END));
    // 12345 passes 12 and 345, and 1005 passes 1 and 5 without padding. The flag matters only
    // here, when both parts are nonzero.
    return TextEncode(flag ? 2500 : 2501, N1, thousands, N2, rest, uint32_t(TEXT_PARAM_END));
}
