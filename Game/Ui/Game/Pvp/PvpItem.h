// The PvP item creation window (the game view's "PvpItemCreate" dialog) and its lists: the player
// picks the agent (the character or a hero), a category tab, an item of the game's PvP item table
// that fits the tab and the agent's profession, up to three upgrades the account has unlocked and
// a colour; the window sends one creation request to the item client, which may put the new item
// straight into its equip slot. The lists filter and order the PvP item and unlock tables.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t PVP_ITEM_TABS = 8;
constexpr uint32_t PVP_ITEM_TAB_NONE = 8;
constexpr uint32_t PVP_ITEM_TYPE_NONE = 46;
constexpr uint32_t PVP_ITEM_SLOT_NONE = 9;
constexpr uint32_t PVP_ITEM_PROFESSION_ANY = 11;
constexpr uint32_t PVP_ITEM_COLORS = 8;
constexpr uint32_t PVP_ITEM_UPGRADE_LISTS = 3;
// Item flags: a PvP-created item carries both.
constexpr uint32_t PVP_ITEM_FLAGS_CREATED = 0x10000010;
constexpr uint32_t PVP_ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t PVP_ITEM_FLAG_NOTICE = 0x10;

// ---- Rules ----
// The item types a tab lists; a tab above 7 asserts.
bool PvpItemTypeInTab(uint32_t tab, uint32_t type);
uint32_t PvpItemTabSlot(uint32_t tab);
uint32_t PvpItemTabText(uint32_t tab);
// The item type an equipment entry without a PvP item stands for in its slot.
uint32_t PvpItemDefaultType(uint32_t slot);
// The request's colour value of a picker index.
uint32_t PvpItemColorValue(uint32_t index);
const uint32_t* PvpItemColorTable();
// Whether an unlock row of item type rowType may upgrade an item of type listType.
bool PvpItemUpgradeFits(uint32_t listType, uint32_t rowType);
// A profession word as the lists take it: anything from 11 up is "none known".
uint32_t PvpItemProfessionOf(uint32_t word);
// The agent's profession: the controlled character's primary, a hero's, else 11.
uint32_t PvpItemAgentGetProfession(uint32_t agent);
// The colour picker is shown for the character on every tab and for a hero on the weapon tabs,
// never on the helmet tab for professions 6 and 9.
bool PvpItemPickerShown(bool controlled, uint32_t tab, uint32_t profession);
// The tab to open with: the type of the item in slot 0, else in slot 1 (46: none) picks tab 0-2.
uint32_t PvpItemStartTab(uint32_t typeSlot0, uint32_t typeSlot1);
// True when the account lacks the unlock (asserts an index past the table).
bool PvpItemUnlockIsLocked(uint32_t unlock);

// The list's filter of one table row.
struct PvpItemListFilter {
    uint32_t kind;  // 0 items, 1 upgrades
    uint32_t mask;  // the list's row mask
    uint32_t profession;
    uint32_t slot;
    uint32_t tab;
    uint32_t itemType;     // upgrades: the type of the item they are for
    uint32_t accessMaskB;  // the account's second content access mask
    bool heroArmour;       // an item list on tab 3 or up whose agent is not the character
};
bool PvpItemRowListed(const PvpItemListFilter& filter, uint32_t row);
// The rows a list takes, in table order.
uint32_t PvpItemListRows(const PvpItemListFilter& filter, uint32_t* rows, uint32_t max);

// A page's selection: the PvP item (0 none or the equipped one), the upgrades of lists 5, 6 and 3,
// and the colour value (0 without the picker).
struct PvpItemSelection {
    uint32_t pvpItem;
    uint32_t upgrade[PVP_ITEM_UPGRADE_LISTS];
    uint32_t color;
};
enum : uint32_t {
    PVP_ITEM_CREATE_SEND = 0,
    PVP_ITEM_CREATE_CONFIRM = 1,  // equipping would replace an item that is not PvP-created
    PVP_ITEM_CREATE_NOTICE = 2,   // the slot's item does not take a PvP item over it
};
struct PvpItemCreatePlan {
    uint32_t action;
    uint32_t slot;
    uint32_t equipValue;
    uint32_t count;
    uint32_t upgrades[PVP_ITEM_UPGRADE_LISTS];
};
// What a creation does: equip mode uses the tab's slot and 0, else slot 9 and 255; an unconfirmed
// equip over an item asks or stops; the upgrades are packed without gaps.
PvpItemCreatePlan PvpItemPlanCreation(const PvpItemSelection& selection, uint32_t tab, bool equipMode,
                                      bool slotHasItem, uint32_t equippedFlags, bool confirmed);

// ---- Frames ----
// The window's children.
enum : uint32_t {
    PVP_ITEM_CHILD_ROSTER = 0,
    PVP_ITEM_CHILD_CREATE = 1,
    PVP_ITEM_CHILD_EQUIP = 2,
    PVP_ITEM_CHILD_TABS = 3,
    PVP_ITEM_CHILD_NOTE = 4,
    PVP_ITEM_CHILD_NOTICE = 6,
    PVP_ITEM_CHILD_CONFIRM = 7,
};
// A page's children.
enum : uint32_t {
    PVP_ITEM_PAGE_PICKER = 0,
    PVP_ITEM_PAGE_LABEL = 2,
    PVP_ITEM_PAGE_UPGRADE3 = 3,
    PVP_ITEM_PAGE_ITEMS = 4,
    PVP_ITEM_PAGE_UPGRADE1 = 5,
    PVP_ITEM_PAGE_UPGRADE2 = 6,
};
// Page messages.
enum : uint32_t {
    PVP_ITEM_PAGE_MSG_PRESET = 86,
    PVP_ITEM_PAGE_MSG_SELECTION = 87,  // out: PvpItemSelection*
    PVP_ITEM_PAGE_MSG_AGENT = 88,      // data: the agent
    PVP_ITEM_PAGE_MSG_COLOR = 89,      // data: the picker index
};
// List messages.
enum : uint32_t {
    PVP_ITEM_LIST_MSG_SELECTION = 86,    // out: int32_t* row (-1 none)
    PVP_ITEM_LIST_MSG_HAS_ENTRIES = 87,  // out: uint32_t*
    PVP_ITEM_LIST_MSG_SELECT = 88,       // data: the row, without notifying
    PVP_ITEM_LIST_MSG_CONFIGURE = 89,    // data: const PvpItemListConfig*
    PVP_ITEM_LIST_MSG_REFRESH = 90,
};
struct PvpItemListCreateParam {
    uint32_t agent;
    uint32_t mask;
    uint32_t kind;
};
struct PvpItemListConfig {
    uint32_t agent;
    uint32_t tab;
    uint32_t itemType;
    uint32_t profession;
    uint32_t slot;
};
enum : uint32_t {
    PVP_ITEM_LIST_TITLE = 0,
    PVP_ITEM_LIST_VIEW = 1,
};
enum : uint32_t {
    PVP_ITEM_ENTRY_IMAGE = 0,
    PVP_ITEM_ENTRY_NAME = 1,
    PVP_ITEM_ENTRY_DESCRIPTION = 2,
};
constexpr float PVP_ITEM_LIST_SCROLL_SECONDS = 0.25f;
constexpr uint32_t PVP_ITEM_NOTIFY_CHOSEN = 7;
constexpr uint32_t PVP_ITEM_NOTIFY_CHANGED = 8;

uint32_t PvpItemCreateProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PvpItemPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PvpItemListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PvpItemListItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PvpItemListUpgradeProc(const FrameMsgHdr& hdr, void* data, void* out);

// What tests and the window read of a list: its rows in shown order, and the page of a tab.
uint32_t PvpItemListGetRows(HFrame list, uint32_t* rows, uint32_t max, bool shownOnly);
HFrame PvpItemListGetEntry(HFrame list, uint32_t row);
HFrame PvpItemCreateGetPage(HFrame window, uint32_t tab);

// Registers the window with the game view.
void PvpItemUiRegister();
