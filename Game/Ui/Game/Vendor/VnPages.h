// The vendor window's pages for traders (quoted prices), crafters (with the material cache that
// tells how much of each element the player carries), collectors, hero and item unlocks and the
// account name. VnPagesRegister puts them into the window's page table.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

void VnPagesRegister();
void VnPagesUnregister();

// ---- Trader quote pages ----
enum : uint32_t {
    VN_TRADE_INITIAL = 0,
    VN_TRADE_IDLE = 1,
    VN_TRADE_REQUESTING_QUOTE = 2,
    VN_TRADE_HAVE_QUOTE = 3,
    VN_TRADE_TRANSACTING = 4,
};
enum : uint32_t {
    VN_TRADE_BUY_CHILD_BACKGROUND = 0,
    VN_TRADE_BUY_CHILD_BUY = 1,
    VN_TRADE_BUY_CHILD_EXIT = 2,
    VN_TRADE_BUY_CHILD_PROF_FIRST = 3,  // 3 to 13: "profBtn0" to "profBtn10"
    VN_TRADE_BUY_CHILD_REQUEST = 14,
    VN_TRADE_BUY_CHILD_ERROR = 15,
    VN_TRADE_BUY_CHILD_GOLD = 16,
    VN_TRADE_BUY_CHILD_DETAIL = 17,
    VN_TRADE_BUY_CHILD_LIST = 18,
    VN_TRADE_BUY_CHILD_GOLD_LABEL = 19,
    VN_TRADE_BUY_CHILD_HELP = 20,
    VN_TRADE_BUY_CHILD_HELP_QUOTE = 21,
};
enum : uint32_t {
    VN_TRADE_SELL_CHILD_BACKGROUND = 0,
    VN_TRADE_SELL_CHILD_EXIT = 1,
    VN_TRADE_SELL_CHILD_REQUEST = 2,
    VN_TRADE_SELL_CHILD_SELL = 3,
    VN_TRADE_SELL_CHILD_ERROR = 4,
    VN_TRADE_SELL_CHILD_DETAIL = 5,
    VN_TRADE_SELL_CHILD_INVENTORY = 6,
    VN_TRADE_SELL_CHILD_HELP = 7,
    VN_TRADE_SELL_CHILD_HELP_QUOTE = 8,
};
enum : uint32_t {
    VN_TRADE_ITEM_CHILD_GOLD = 4,
    VN_TRADE_ITEM_CHILD_GOLD_LABEL = 5,
    VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN = 6,
    VN_TRADE_ITEM_CHILD_QUANTITY = 7,
};
constexpr uint32_t VN_TRADE_ITEM_MSG_PRICE = 93;
constexpr uint32_t VN_TRADE_ITEM_MSG_LOT = 94;
constexpr uint32_t VN_TRADE_KIND_PROFESSIONS = 257;
constexpr uint32_t VN_TRADE_PRICE_CHECK_BATCH = 16;
constexpr uint32_t VN_TRADE_ERROR_GONE = 10;
uint32_t VnTradeBuyPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnTradeSellPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnTradeBuyItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnTradeSellItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// Non-zero hides the item from a trader of that kind.
uint32_t VnTradeSellFilter(uint32_t itemId, uintptr_t traderKind);
// The profession of a buy page's button index 0 to 10.
uint32_t VnTradeProfessionOfButton(uint32_t index);
// A page's quote state and the item it is about.
uint32_t VnTradeGetState(HFrame page);
uint32_t VnTradeGetQuoteItem(HFrame page);
// Whole units of a stack at a lot size (a lot of 0 counts as 1).
uint32_t VnTradeUnits(uint32_t quantity, uint32_t lot);

// ---- Material cache ----
constexpr uint32_t VN_ELEMENTS = 41;
constexpr uint32_t VN_ELEMENT_ANY = 41;
constexpr uint32_t VN_MATERIAL_TYPE = 11;
constexpr uint32_t VN_INVENTORY_MAX_ITEMS = 89;
// The cache is shared by every crafter page open at once: each Create takes a reference, each
// Destroy drops one, the last frees the table. Create builds it from the player's inventory.
void VnElementCacheCreate();
void VnElementCacheDestroy();
bool VnElementCacheExists();
// By item (the item client's fields): added only for type-11 items with an element below 41.
bool VnElementCacheAdd(uint32_t itemId);
bool VnElementCacheRemove(uint32_t itemId);
bool VnElementCacheUpdate(uint32_t itemId);
uint32_t VnElementCacheGetTotal(uint32_t element);
// The next item of the element, smallest stack first; start with *cursor 0; 0 at the end.
uint32_t VnElementCacheNext(uint32_t element, int32_t* cursor);
// The same table by explicit values (what the item forms call, and what tests check against a
// plain sorted model).
bool VnElementCacheAddValues(uint32_t itemId, uint32_t element, uint32_t quantity);
bool VnElementCacheRemoveValues(uint32_t itemId);
bool VnElementCacheUpdateValues(uint32_t itemId, uint32_t element, uint32_t quantity);
// The pool node that holds the item (0 none): freed nodes are reused, the last freed first.
uint32_t VnElementCacheNodeOf(uint32_t itemId);

// ---- Crafter page ----
enum : uint32_t {
    VN_CRAFT_CHILD_CRAFT = 0,
    VN_CRAFT_CHILD_EXIT = 1,
    VN_CRAFT_CHILD_LIST = 2,
    VN_CRAFT_CHILD_GOLD = 3,
    VN_CRAFT_CHILD_DETAIL = 4,
    VN_CRAFT_CHILD_HELP = 5,
    VN_CRAFT_CHILD_GOLD_LABEL = 6,
    VN_CRAFT_CHILD_ERROR = 7,
};
enum : uint32_t {
    VN_CRAFT_ITEM_CHILD_FORMULA = 4,
    VN_CRAFT_ITEM_CHILD_GOLD = 5,
    VN_CRAFT_ITEM_CHILD_QUANTITY = 6,
    VN_CRAFT_ITEM_CHILD_SKILL = 7,
};
constexpr uint32_t VN_CRAFT_ITEM_MSG_RECHECK = 94;  // the element in place of the pointer
constexpr uint32_t VN_CRAFT_NOTIFY_AFFORDABLE = 10;
constexpr uint32_t VN_CRAFT_STAT_POINTS = 13;
constexpr uint32_t VN_CRAFT_TOO_MANY_STACKS = 976;
constexpr uint32_t VN_MAX_TRANSACT_ITEMS = 16;
struct VnCraftRequirement {
    uint32_t element;
    uint32_t count;
};
struct VnCraftFormula {
    uint32_t gold;
    uint32_t points;
    uint32_t requirementCount;
    VnCraftRequirement requirements[4];
};
// The item's formula and scale; false for an item without one (no formula, scale 0, or a
// requirement of count 0), which cannot be crafted.
bool VnCraftGetFormula(uint32_t itemId, VnCraftFormula* formula, uint32_t* scale);
// Tests give items formulas of their own (null: the formula table's).
void VnCraftSetFormulaSource(bool (*source)(uint32_t formulaIndex, VnCraftFormula* formula));
// How many the player can make: gold, points and every requirement's total, then the item's cap.
uint32_t VnCraftMaxQuantity(const VnCraftFormula& formula, uint32_t scale, uint32_t itemFlags, uint64_t gold,
                            uint32_t points, const uint32_t totals[VN_ELEMENTS]);
// The stacks a craft of quantity gives, smallest first per requirement, until each need is met;
// false when more than max stacks would go (nothing is written past max).
bool VnCraftPickStacks(const VnCraftFormula& formula, uint32_t scale, uint32_t quantity, uint32_t* items,
                       uint32_t max, uint32_t* count);
// The image of an element (38 and 40 exchange theirs); past 40 none (VN_ELEMENTS).
uint32_t VnCraftElementImage(uint32_t element);
uint32_t VnCraftPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnCraftItemProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Collector page ----
enum : uint32_t {
    VN_COLLECT_CHILD_COUNT = 0,
    VN_COLLECT_CHILD_SHORTFALL = 1,
    VN_COLLECT_CHILD_DESC = 2,
    VN_COLLECT_CHILD_TROPHY = 3,
    VN_COLLECT_CHILD_LIST = 4,
    VN_COLLECT_CHILD_DETAIL = 5,
    VN_COLLECT_CHILD_COLLECT = 6,
    VN_COLLECT_CHILD_EXIT = 7,
    VN_COLLECT_CHILD_ERROR = 8,
};
// What a collect gives: from the stacks ordered by quantity, smallest first, min(need, stack)
// each until the need is met; false when the stacks cannot cover it or more than max would go.
struct VnCollectStack {
    uint32_t itemId;
    uint32_t quantity;
};
bool VnCollectPick(const VnCollectStack* stacks, uint32_t stackCount, uint32_t need, uint32_t* items,
                   uint32_t* quantities, uint32_t max, uint32_t* count);
uint32_t VnCollectPageProc(const FrameMsgHdr& hdr, void* data, void* out);
// The player's trophy stacks the page follows, in item id order.
uint32_t VnCollectGetStacks(HFrame page, uint32_t* items, uint32_t max);

// ---- Hero unlock page ----
enum : uint32_t {
    VN_HERO_CHILD_INTRO = 0,
    VN_HERO_CHILD_POINTS = 1,
    VN_HERO_CHILD_COST = 2,
    VN_HERO_CHILD_LIST = 3,
    VN_HERO_CHILD_UNLOCK = 4,
    VN_HERO_CHILD_EXIT = 5,
    VN_HERO_CHILD_ERROR = 6,
};
enum : uint32_t {
    VN_HERO_LIST_CHILD_DETAIL = 0,
    VN_HERO_LIST_CHILD_ROWS = 1,
};
constexpr uint32_t VN_HERO_FIRST = 1;
constexpr uint32_t VN_HERO_LAST = 37;
constexpr uint32_t VN_HERO_DIALOG = 0x0E000000;
constexpr uint32_t VN_HERO_FLAG_UNLOCKED = 0x2;
uint32_t VnUnlockHeroPageProc(const FrameMsgHdr& hdr, void* data, void* out);
// The hero's cost in points (the hero table's second word; 0 for ids outside 1 to 37).
uint32_t VnUnlockHeroCost(uint32_t heroId);
bool VnUnlockHeroIsUnlocked(HFrame page, uint32_t heroId);
// The procedure of the hero detail's doll (null: the game's doll), for watching what the detail
// tells it.
void VnUnlockHeroSetDollProc(FrameProc proc);

// ---- Item unlock page ----
enum : uint32_t {
    VN_ITEMUL_CHILD_UNLOCK = 1,
    VN_ITEMUL_CHILD_EXIT = 2,
    VN_ITEMUL_CHILD_ERROR = 3,
    VN_ITEMUL_CHILD_DETAIL = 4,
    VN_ITEMUL_CHILD_LIST = 5,
    VN_ITEMUL_CHILD_BALANCE = 6,
    VN_ITEMUL_CHILD_COST = 7,
    VN_ITEMUL_CHILD_INTRO = 8,
    VN_ITEMUL_CHILD_FILTER_FIRST = 9,  // 9 to 20
};
enum : uint32_t {
    VN_ITEMUL_GROUP_CHILD_HEADER = 0,
    VN_ITEMUL_GROUP_CHILD_LIST = 1,
};
constexpr uint32_t VN_ITEMUL_DIALOG = 0x0F000000;
constexpr uint32_t VN_ITEMUL_FILTERS = 12;
constexpr uint32_t VN_ITEM_TYPE_COMPONENT = 8;
// The item type of filter button code 9 to 20.
uint32_t VnUnlockItemTypeOfButton(uint32_t code);
// The filter button's picture on its sheet (the next one while pushed); 0xFFFFFFFF for a type that
// has none.
uint32_t VnUnlockItemTypePicture(uint32_t itemType, bool pushed);
// The filter buttons' art: the sheet (24 pictures of 32 x 32), the check and the highlight.
constexpr uint32_t VN_ITEMUL_FILTER_ART = 120004;
constexpr uint32_t VN_ITEMUL_FILTER_CHECK_ART = 120005;
constexpr uint32_t VN_ITEMUL_FILTER_HIGHLIGHT_ART = 120006;
// The filter button's tooltip texts (100298 for none): {a, b}.
void VnUnlockItemTypeTexts(uint32_t itemType, uint32_t texts[2]);
// The cost kind of an item with a non-zero unlock cost (0 plain component, 1 modifier, 4 other).
uint32_t VnUnlockItemCostKind(uint32_t itemId);
uint32_t VnUnlockItemPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnUnlockItemEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnUnlockItemSelected(HFrame page);

// ---- Account name page ----
enum : uint32_t {
    VN_ACCT_CHILD_TEXT = 0,
    VN_ACCT_CHILD_LIST = 1,
    VN_ACCT_CHILD_EXIT = 2,
    VN_ACCT_CHILD_SET = 3,
    VN_ACCT_CHILD_CONFIRM = 4,
    VN_ACCT_CHILD_ERROR = 5,
};
enum : uint32_t {
    VN_ACCT_CONFIRM_CHILD_TEXT = 0,
    VN_ACCT_CONFIRM_CHILD_EDIT = 1,
    VN_ACCT_CONFIRM_CHILD_OK = 2,
    VN_ACCT_CONFIRM_CHILD_CANCEL = 3,
};
constexpr uint32_t VN_ACCT_NAME_CHARS = 20;
constexpr uint32_t VN_ACCT_CHAT_TYPE = 10;
// The names offered: the login records' whose first field is 0, then the current character's
// when the records lack it (none without one); sorted by name, each with its child code (the
// record's index, or the record count for the current character) and the account marker.
struct VnAcctLoginRecord {
    uint32_t firstField;
    const char16_t* name;
};
struct VnAcctNameRow {
    uint32_t code;
    bool isAccount;
    char16_t name[VN_ACCT_NAME_CHARS];
};
uint32_t VnAcctNameBuild(const VnAcctLoginRecord* records, uint32_t count, const char16_t* current,
                         const char16_t* account, VnAcctNameRow* rows, uint32_t max);
uint32_t VnAcctNameSetPageProc(const FrameMsgHdr& hdr, void* data, void* out);
// The names listed, in order, and which carries the account marker (-1 none); the selected one.
uint32_t VnAcctNameGetNames(HFrame page, char16_t (*names)[VN_ACCT_NAME_CHARS], uint32_t max,
                            int32_t* marked);
bool VnAcctNameGetSelected(HFrame page, char16_t name[VN_ACCT_NAME_CHARS]);
