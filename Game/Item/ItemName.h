// Item types and item names. Items carry no finished names: the composer builds an item's name,
// its single-count name and its description as coded texts from the base name words the server
// sent, the item's type, flags, quantity, unit value and price, and its code words, so that every
// language's string files render them.
#pragma once

#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCode.h"

#include <cstdint>

constexpr uint32_t ITEM_TYPES = 46;
constexpr uint32_t ITEM_SLOT_NONE = 9;
constexpr TextId ITEM_TEXT_NONE = TEXT_STRING_COUNT;  // the text id that stands for no text

// The equipment slot a type goes to (ITEM_SLOT_NONE for none and for types past the table).
uint32_t ItemTypeGetSlot(uint32_t type);
// 1 << slot; 0 for slot ITEM_SLOT_NONE and for types past the table.
uint32_t ItemTypeGetClassMask(uint32_t type);
// The type's name text; ITEM_TEXT_NONE for types past the table.
TextId ItemTypeGetName(uint32_t type);
// Which upgrade kinds a type accepts; 0 for types past the table.
uint32_t ItemTypeGetUpgradeMask(uint32_t type);
bool ItemTypeAcceptsUpgrade(uint32_t kind, uint32_t type);
bool ItemTypeAcceptsComponent(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict);

// A gold amount as thousands and the rest (a scratch coded text of the thread's text context).
CodedString ItemCliFormatGold(uint32_t amount, uint32_t flag);

// ItemNameCompose options.
constexpr uint32_t ITEM_NAME_OPT_COLOR = 0x1;
constexpr uint32_t ITEM_NAME_OPT_PRICE = 0x08;
constexpr uint32_t ITEM_NAME_OPT_CLOSING = 0x20;
constexpr uint32_t ITEM_NAME_OPT_TYPE_LINE = 0x40;
constexpr uint32_t ITEM_NAME_OPT_VALUE = 0x80;
constexpr uint32_t ITEM_NAME_OPT_NO_NAMING = 0x100;
constexpr uint32_t ITEM_NAME_OPT_ALT_RESTRICT = 0x200;
constexpr uint32_t ITEM_NAME_OPT_COUNTED = 0x400;
constexpr uint32_t ITEM_NAME_OPT_ALL = 0xFF;

// Composes the three texts of an item with the composer of the current property context. codes
// holds codeCount words (a terminator among them ends them); baseName must be a valid coded text.
// Every output may be null; what it receives stays valid until the context's next composition.
// The description is null when the item has none.
void ItemNameCompose(CodedString baseName, uint32_t quantity, uint32_t type, uint32_t value, uint32_t options,
                     uint32_t itemFlags, uint32_t unitValue, uint32_t price, uint32_t codeCount,
                     const ItemCode* codes, CodedString* outName, CodedString* outSingleName,
                     CodedString* outDescription);
