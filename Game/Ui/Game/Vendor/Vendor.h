// The vendor window (the game view's "Vendor" and "NPCInteract" dialogs): one tabbed page per
// service a non-player character offers, the item entries and quantity control the pages share,
// the player's inventory browser, the merchant's buy and sell pages, the reward points control and
// the price text; and the player-to-player trade window with its carts.
//
// A page is a frame procedure that receives the service record (CharVendorNotice) as its create
// parameter, sends its transaction with CharCliVendorTransact and follows the replies through
// VnTransactionReply. Pages of other windows' issues plug in with VnPageRegister.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

struct CharVendorNotice;
template <typename T>
class TArray;

// ---- Services and the page table ----
enum : uint32_t {
    VN_SERVICE_ACCT_NAME_SET = 0,
    VN_SERVICE_BUY = 1,
    VN_SERVICE_COLLECT = 2,
    VN_SERVICE_CRAFT = 3,
    VN_SERVICE_CUSTOMIZE = 4,
    VN_SERVICE_GUILD_ADD_SERVICE = 5,
    VN_SERVICE_GUILD_ADJUST_FACTION = 6,
    VN_SERVICE_NONE_7 = 7,
    VN_SERVICE_GUILD_REGISTER = 8,
    VN_SERVICE_GUILD_TABARD = 9,
    VN_SERVICE_LEARN_SKILL = 10,
    VN_SERVICE_SELL = 11,
    VN_SERVICE_TRADE_BUY = 12,
    VN_SERVICE_TRADE_SELL = 13,
    VN_SERVICE_UNLOCK_HERO = 14,
    VN_SERVICE_UNLOCK_ITEM = 15,
    VN_SERVICE_UNLOCK_SKILL = 16,
    VN_SERVICES = 17,
};
// The tab's text of a service (100298, no text, for the row without a page and past the table).
TextId VnPageTabText(uint32_t service);
// Puts a page procedure into the service's row (null takes it out); false for service 7 and
// services past the table. The merchant's buy and sell pages are there from the start.
bool VnPageRegister(uint32_t service, FrameProc proc);
FrameProc VnPageGetProc(uint32_t service);

// ---- The window ----
constexpr uint32_t VN_FRAME_CHILD_PAGES = 0;  // the paged control
constexpr uint32_t VN_FRAME_MSG_ADD =
    86;  // data: const CharVendorNotice*; without data to a page: tab picked
constexpr uint32_t VN_PAGE_NOTIFY_CLOSE = 7;  // a page asks to close the window
constexpr uint32_t VN_PAGE_STYLE = 0x2280;
uint32_t VnFrameProc(const FrameMsgHdr& hdr, void* data, void* out);
// How many pages the window holds.
uint32_t VnFrameGetPageCount(HFrame window);
// The page of that page code (0 when none).
HFrame VnFrameGetPage(HFrame window, uint32_t pageCode);

// ---- Transactions ----
// The text shown for a failed transaction of the service.
TextId VnTransactionErrorText(uint32_t service, uint32_t code);
// A page's reply handling: for UI_MSG_VENDOR_KIND (done) and UI_MSG_VENDOR_RESULT (failed) of the
// page's service while *pending is set: clears it, then plays the sound or opens the error dialog
// as child errorChild of the page. True when the message was such a reply (handled or ignored).
struct VnReplyRules {
    uint32_t service;
    uint32_t errorChild;
    const char16_t* sound;
};
bool VnTransactionReply(HFrame page, uint32_t msgId, const void* data, const VnReplyRules& rules,
                        bool* pending);
// The success sounds (interface sound file names).
extern const char16_t VN_SOUND_BUY[3];
extern const char16_t VN_SOUND_CRAFT[3];
extern const char16_t VN_SOUND_SELL[3];
extern const char16_t VN_SOUND_CUSTOMIZE[3];
// Replaces the sound player (tests; null: the interface's).
void VnSetSoundProc(void (*proc)(const char16_t* name));
void VnPlaySound(const char16_t* name);

// ---- Item entries ----
enum : uint32_t {
    VN_ITEM_STYLE_DETAIL = 0x1000,
    VN_ITEM_STYLE_BASE_FORMS = 0x2000,
};
enum : uint32_t {
    VN_ITEM_CHILD_IMAGE = 0,
    VN_ITEM_CHILD_SELECTION = 1,
    VN_ITEM_CHILD_DESC = 2,
    VN_ITEM_CHILD_NAME = 3,
};
enum : uint32_t {
    VN_ITEM_MSG_DESELECT = 86,
    VN_ITEM_MSG_SELECT = 87,
    VN_ITEM_MSG_CLEAR = 88,
    VN_ITEM_MSG_GET_INFO = 89,  // out: uint32_t item
    VN_ITEM_MSG_GET_ITEM = 90,  // out: uint32_t item
    VN_ITEM_MSG_SET_ITEM = 91,  // data: const uint32_t* item
    VN_ITEM_MSG_SET_NAME_VALUE = 92,
    VN_ITEM_MSG_GET_QUANTITY = 93,  // out: uint32_t (the pages' entries)
};
constexpr uint32_t VN_ITEM_NOTIFY_CLICK = 8;
constexpr uint32_t VN_ITEM_NOTIFY_DOUBLE_CLICK = 9;
// The text page inside a detail entry's description view (0 in the list form).
HFrame VnItemDescText(HFrame entry);
// The icon's flags: placed items that are equipped or in a set carry corner marker A.
uint32_t VnItemImageFlags(bool placed, bool equippedOrInSet);
constexpr uint32_t VN_ITEM_NAME_FLAGS = 77;
constexpr uint32_t VN_ITEM_NAME_FLAGS_VALUE = 79;

// The entry's instance: pages derive from it and override the three operations.
class CVnItem {
public:
    virtual ~CVnItem() = default;
    virtual void AdjustNameFlags(uint32_t* flags);
    virtual void Refresh(bool first);
    virtual void SetTooltip();

    HFrame m_frameId = 0;
    uint32_t m_itemId = 0;
    uint32_t m_nameValue = 0;
};
// An entry procedure's creation: the instance (made by the page's procedure) goes into the frame's
// slot, the children are made and the item of the create parameter (const uint32_t*) is set.
void VnItemCreate(const FrameMsgHdr& hdr, void* data, CVnItem* item);
uint32_t VnItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnItemGetItemId(HFrame entry);
void VnItemSetItem(HFrame entry, uint32_t itemId);
void VnItemClear(HFrame entry);

// ---- Quantity control ----
enum : uint32_t {
    VN_QUANTITY_CHILD_EDIT = 0,
    VN_QUANTITY_CHILD_SPINNER = 1,
    VN_QUANTITY_CHILD_LABEL = 2,
};
enum : uint32_t {
    VN_QUANTITY_MSG_GET = 86,       // out: uint32_t
    VN_QUANTITY_MSG_SET_STEP = 87,  // the step in place of the pointer
    VN_QUANTITY_MSG_SET_MAX = 88,   // the maximum in place of the pointer
    VN_QUANTITY_MSG_SET = 89,       // the value in place of the pointer
};
constexpr uint32_t VN_QUANTITY_NOTIFY_CHANGED = 7;  // data: the value in place of the pointer
struct VnQuantityParam {
    uint32_t step;
    uint32_t maximum;
    uint32_t value;
};
// The clamp of the control (a step of 0 counts as 1), the arrows' steps, and a typed number (past
// 32 bits it saturates; anything but digits ends it).
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum);
uint32_t VnQuantityUp(uint32_t value, uint32_t step, uint32_t maximum);
uint32_t VnQuantityDown(uint32_t value, uint32_t step, uint32_t maximum);
uint32_t VnQuantityParse(const char16_t* text);
uint32_t VnQuantityProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnQuantityGet(HFrame control);

// ---- Player inventory browser ----
constexpr uint32_t VN_BAG_EQUIPPED = 21;
enum : uint32_t {
    VN_INV_CHILD_BAG_SELECT = 0,
    VN_INV_CHILD_GOLD = 1,
    VN_INV_CHILD_LIST = 2,  // a scrolled view; its page holds the headers and sections
    VN_INV_CHILD_GOLD_LABEL = 3,
};
enum : uint32_t {
    VN_INV_MSG_FIND = 86,      // data: item id / out HFrame
    VN_INV_MSG_IS_SHOWN = 87,  // data: item id / out uint32_t
};
enum : uint32_t {
    VN_INV_NOTIFY_ACTIVATE = 7,  // data: the item id
    VN_INV_NOTIFY_ADDED = 8,     // data: the item id
    VN_INV_NOTIFY_SELECTED = 9,  // data: const uint32_t* the item, or null
};
using VnInvFilter = uint32_t (*)(uint32_t itemId, uintptr_t userData);
struct VnPlayerInventoryParam {
    uint32_t bagSelectStyle;
    VnInvFilter filter;
    uintptr_t userData;
    FrameProc entryProc;
};
constexpr uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;
uint32_t VnPlayerInventoryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnBagSelectProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnBagSelectButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
// The bag buttons' art: 20 images of 32 x 32 (a column per bag kind, four states) and the highlight
// drawn over a button under the mouse.
constexpr uint32_t VN_BAG_BUTTON_ART = 116978;
constexpr uint32_t VN_BAG_BUTTON_HIGHLIGHT_ART = 134700;
// The image of a bag button: state (1 disabled; else 3 pushed and checked, 1 pushed, 2 checked, 0)
// plus 4 x the column (0 for bags 0 and 4, 1 to 3 for bags 1 to 3, 4 for the equipped items); -1
// for keys that draw nothing.
int32_t VnBagButtonImage(uint32_t bagKey, bool enabled, bool pushed, bool checked);
// The flag preference that remembers whether the bag is shown (PREF_FLAGS for any other key).
uint32_t VnBagPref(uint32_t bagKey);
// What the browser holds: the selected bag (-1 none) and item, and a section's shown items in
// order.
int32_t VnPlayerInventorySelectedBag(HFrame browser);
uint32_t VnPlayerInventorySelectedItem(HFrame browser);
uint32_t VnPlayerInventoryShownItems(HFrame browser, uint32_t bagKey, uint32_t* items, uint32_t max);
// The section order and its neighbours (21, 0, 1, 2, 3, 4, going round).
uint32_t VnBagNext(uint32_t bagKey);
uint32_t VnBagPrev(uint32_t bagKey);

// ---- Merchant pages ----
enum : uint32_t {
    VN_BUY_CHILD_BUY = 0,
    VN_BUY_CHILD_EXIT = 1,
    VN_BUY_CHILD_LIST = 2,
    VN_BUY_CHILD_GOLD = 3,
    VN_BUY_CHILD_DETAIL = 4,
    VN_BUY_CHILD_HELP = 5,
    VN_BUY_CHILD_GOLD_LABEL = 6,
    VN_BUY_CHILD_ERROR = 7,
};
enum : uint32_t {
    VN_SELL_CHILD_EXIT = 0,
    VN_SELL_CHILD_SELL = 1,
    VN_SELL_CHILD_DETAIL = 2,
    VN_SELL_CHILD_INVENTORY = 3,
    VN_SELL_CHILD_HELP = 4,
    VN_SELL_CHILD_ERROR = 5,
    VN_SELL_CHILD_CONFIRM = 6,
};
enum : uint32_t {
    VN_BUY_ITEM_CHILD_GOLD = 4,
    VN_BUY_ITEM_CHILD_QUANTITY = 5,
    VN_SELL_ITEM_CHILD_GOLD = 4,
    VN_SELL_ITEM_CHILD_QUANTITY_TEXT = 5,
    VN_SELL_ITEM_CHILD_QUANTITY = 6,
};
constexpr uint32_t VN_BUY_NOTIFY_AFFORDABLE = 10;
constexpr uint32_t VN_BUY_NOTIFY_FACTOR = 11;
constexpr uint32_t VN_SELL_CONFIRM_TEXT = 36303;
constexpr uint32_t VN_SELL_ITEM_FLAGS_CONFIRM = 0x20010;
constexpr uint32_t VN_ITEM_FLAG_STACKABLE = 0x80000;
// A unit's price for buying: 2 x value x factor rounded in 32-bit floats; false (the item cannot
// be bought) for a factor that is not finite or negative, or a price past 32 bits.
bool VnBuyUnitPrice(uint32_t value, float factor, uint32_t* price);
// How many units the player may buy: gold / price, at least 1, every amount at price 0, then at
// most 250 for stackable items and 10 for others.
uint32_t VnBuyMaxQuantity(uint64_t gold, uint32_t unitPrice, bool stackable);
// Whether quantity units can be paid, counted in 64 bits.
bool VnCanAfford(uint64_t gold, uint32_t unitPrice, uint32_t quantity);
// A unit's price for selling: the value; false for an item the merchant cannot take.
bool VnSellUnitPrice(uint32_t value, uint32_t* price);
uint32_t VnBuyPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnBuyItemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnSellPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnSellItemProc(const FrameMsgHdr& hdr, void* data, void* out);
// Whether selling the item asks first (customised, equipped, in a set, or flagged).
bool VnSellNeedsConfirm(uint32_t itemId);

// ---- Reward points ----
enum : uint32_t {
    VN_REWARD_STYLE_AFFORD_COLOR = 0x1000,
    VN_REWARD_STYLE_SHOW_POINTS_AVAIL = 0x2000,
};
enum : uint32_t {
    VN_REWARD_MSG_CAN_AFFORD = 86,  // out: uint32_t
    VN_REWARD_MSG_SET_PRICE = 87,   // the price in place of the pointer
    VN_REWARD_MSG_SET_KIND = 88,    // the kind in place of the pointer
};
constexpr uint32_t VN_REWARD_KIND_NONE = 4;
constexpr uint32_t VN_REWARD_STAT = 11;
constexpr uint32_t VN_COLOR_TEXT = 0xFFFFEAB8;
constexpr uint32_t VN_COLOR_WARNING = 0xFFFC423B;
uint32_t VnRewardPointsProc(const FrameMsgHdr& hdr, void* data, void* out);
// The control's text and colour rules.
TextId VnRewardPointsTextId(bool showAvailable, uint32_t kind);
bool VnRewardPointsAffordable(uint32_t kind, uint32_t price, uint32_t points);

// ---- Price text ----
constexpr uint32_t VN_PRICE_STAT = 13;
// Appends the price (an optional stat-13 cost, then gold) to a coded buffer; true when the player
// can pay both. With warn, what the player cannot pay shows in the warning colour.
bool VnAppendPriceText(TArray<char16_t>* buffer, uint32_t goldPrice, uint32_t statPrice, bool warn);

// ---- Registration ----
// Hands the game view the vendor and trade dialogs.
void VnUiRegister();
void VnUiUnregister();
