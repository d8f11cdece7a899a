// The character list as the select screen orders it: listed characters by name, an empty entry per
// free slot, and the three card orders (the player's saved slots, by name, PvP first). Pure data,
// so that the orders can be checked and fed any records.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Net/Cli/Gc.h"

#include <cstdint>

struct UiChListEntry {
    int32_t index;  // the display slot, -1 while unassigned
    GcCharacterInfo info;
};

enum : uint32_t {
    UI_CH_SORT_SAVED = 0,
    UI_CH_SORT_BUILT = 1,
    UI_CH_SORT_PVP = 2,
};
// More slots than this are not shown: a saved slot is one signed byte.
constexpr uint32_t UI_CH_LIST_MAX_SLOTS = 120;
constexpr uint32_t UI_CH_NAME_CHARS = 20;

bool UiChListIsEmpty(const UiChListEntry& entry);
// Ordinal comparison of two names of at most UI_CH_NAME_CHARS units.
int32_t UiChNameCompare(const char16_t* a, const char16_t* b);

// Appends the listed records (deletion 0) to what the list holds, sorts the characters by name and
// fills with empty entries up to slotCount. Returns the characters appended.
uint32_t UiChListBuild(TArray<UiChListEntry>* list, const GcCharacterInfo* records, uint32_t count,
                       uint32_t slotCount);
// Gives each entry its slot from the saved bytes and the lowest free slot to the rest. False when
// a byte was refused (a slot twice or outside the list).
bool UiChListApplyOrder(TArray<UiChListEntry>* list, const uint8_t* bytes, uint32_t length);
// The bytes that keep the list's slots: (n + (n & 1) + 2) bytes, zero after the last character.
void UiChListSaveOrder(const TArray<UiChListEntry>& list, TArray<uint8_t>* bytes);
// Orders a built list. Mode 0 takes the saved bytes; *resave tells they were unusable and the
// repaired order (in *bytes) must be stored. Unknown modes are mode 0.
void UiChListSort(TArray<UiChListEntry>* list, uint32_t mode, TArray<uint8_t>* bytes, bool* resave);

// The saved order as the string preference keeps it: two bytes to a unit, zero-terminated.
void UiChOrderFromString(const char16_t* text, TArray<uint8_t>* bytes);
void UiChOrderToString(const TArray<uint8_t>& bytes, TArray<char16_t>* text);
