// Item code words: the 32-bit words that describe an item's properties, as the game server sends
// them. An item's array of words is ended by ITEM_CODE_TERMINATOR.
#pragma once

#include <cstdint>

using ItemCode = uint32_t;

constexpr ItemCode ITEM_CODE_TERMINATOR = 0xC0000000;

// Word classes (bits 30-31): class 3 marks the terminator and words that naming skips; class 2
// selects an alternative wording for some codes.
constexpr uint32_t ITEM_CODE_CLASS_ALT = 2;
constexpr uint32_t ITEM_CODE_CLASS_SKIP = 3;

constexpr uint32_t ITEM_CODE_BIT_GROUP_END = 1u << 19;
constexpr uint32_t ITEM_CODE_BIT_HIDDEN = 1u << 18;
constexpr uint32_t ITEM_CODE_BIT_SIGN = 1u << 17;

inline uint32_t ItemCodeClass(ItemCode word) {
    return word >> 30;
}
inline uint32_t ItemCodeId(ItemCode word) {
    return (word >> 20) & 0x3FF;
}
inline bool ItemCodeIsGroupEnd(ItemCode word) {
    return (word & ITEM_CODE_BIT_GROUP_END) != 0;
}
inline bool ItemCodeIsHidden(ItemCode word) {
    return (word & ITEM_CODE_BIT_HIDDEN) != 0;
}
// First parameter (bits 8-17): an attribute, damage type, kind, item type or count, by code.
inline uint32_t ItemCodeP(ItemCode word) {
    return (word >> 8) & 0x3FF;
}
// Second parameter (bits 0-7): a small amount or level.
inline uint32_t ItemCodeB(ItemCode word) {
    return word & 0xFF;
}
// Wide value (bits 0-17), read instead of the two parameters by some codes.
inline uint32_t ItemCodeV(ItemCode word) {
    return word & 0x3FFFF;
}
// P and V as signed numbers; bit 17 is the sign of both.
inline int32_t ItemCodeSP(ItemCode word) {
    return int32_t(ItemCodeP(word)) - ((word & ITEM_CODE_BIT_SIGN) ? 1024 : 0);
}
inline int32_t ItemCodeSV(ItemCode word) {
    return int32_t(ItemCodeV(word)) - ((word & ITEM_CODE_BIT_SIGN) ? 0x40000 : 0);
}

// A word from its fields (P and B, or V through p = V >> 8, b = V & 0xFF).
constexpr ItemCode ItemCodeMake(uint32_t id, uint32_t p, uint32_t b, bool groupEnd = false,
                                uint32_t cls = 0) {
    return (cls << 30) | ((id & 0x3FF) << 20) | (groupEnd ? ITEM_CODE_BIT_GROUP_END : 0) |
           ((p & 0x3FF) << 8) | (b & 0xFF);
}
