// The player-to-player trade window (the game view's "DlgTrade" dialog) and its two carts: the
// window mirrors the trade client's record, sends the player's steps one at a time and follows the
// trade through the trade client's broadcasts; a cart is one side's row of seven item slots with a
// summary line.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// ---- Trade cart ----
constexpr uint32_t GM_TRADE_CART_SLOTS = 7;
constexpr uint32_t GM_TRADE_CART_STYLE_DISABLED = 0x1000;
enum : uint32_t {
    GM_TRADE_CART_CHILD_SUMMARY = 0,
    GM_TRADE_CART_CHILD_SLOTS = 1,
    GM_TRADE_CART_CHILD_SPLIT = 2,
};
enum : uint32_t {
    GM_TRADE_CART_MSG_ADD = 86,           // data: const uint32_t[2] {item, quantity}, not as the player
    GM_TRADE_CART_MSG_KEEP = 87,          // the player's adds were taken: clears flag 0x1
    GM_TRADE_CART_MSG_CLEAR = 88,         // clears every slot
    GM_TRADE_CART_MSG_DROP_LAST = 89,     // clears the last filled slot without notification
    GM_TRADE_CART_MSG_SET_DISABLED = 90,  // the flag in place of the pointer
    GM_TRADE_CART_MSG_SET_LOCKED = 91,    // the flag in place of the pointer
};
enum : uint32_t {
    GM_TRADE_CART_NOTIFY_ADDED = 7,    // data: const uint32_t[2] {item, quantity}
    GM_TRADE_CART_NOTIFY_REMOVED = 8,  // data: const uint32_t[2] {item, count}
};
constexpr uint32_t GM_TRADE_CART_FLAG_PLAYER_ADDED = 0x1;
constexpr uint32_t GM_TRADE_CART_FLAG_LOCKED = 0x2;
constexpr uint32_t GM_TRADE_DRAG_CART = 7;
constexpr uint32_t GM_TRADE_QUANTITY_MAX = 250;
constexpr TextId GM_TRADE_CART_TEXT_ONE = 75295;
constexpr TextId GM_TRADE_SPLIT_TEXT_OK = 1097;
constexpr TextId GM_TRADE_SPLIT_TEXT_PROMPT = 1098;
uint32_t GmTradeCartProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmTradeCartSlotProc(const FrameMsgHdr& hdr, void* data, void* out);
// Whether a drag of that kind and item may land on the cart (the slot's own check).
bool GmTradeCartAcceptsDrop(HFrame cart, uint32_t dragKind, uint32_t itemId);
// What a test reads: the filled slots' items and counts, the flags, and whether it is disabled.
uint32_t GmTradeCartGetItems(HFrame cart, uint32_t* items, uint32_t* counts, uint32_t max);
uint32_t GmTradeCartGetFlags(HFrame cart);
bool GmTradeCartIsDisabled(HFrame cart);

// ---- Trade window ----
enum : uint32_t {
    GM_TRADE_STATE_NONE = 0,
    GM_TRADE_STATE_EDIT = 1,
    GM_TRADE_STATE_OFFERED = 2,
    GM_TRADE_STATE_ACCEPTED = 3,
    GM_TRADE_STATE_FINAL = 4,
    GM_TRADE_STATE_CLOSING = 5,
};
enum : uint32_t {
    GM_TRADE_TRANSACT_NONE = 0,
    GM_TRADE_TRANSACT_CANCEL = 1,
    GM_TRADE_TRANSACT_ACCEPT = 2,
    GM_TRADE_TRANSACT_UNACCEPT = 3,
    GM_TRADE_TRANSACT_ADD_ITEM = 4,
    GM_TRADE_TRANSACT_REMOVE_ITEM = 5,
    GM_TRADE_TRANSACT_OFFER = 6,
    GM_TRADE_TRANSACT_UNOFFER = 7,
};
enum : uint32_t {
    GM_TRADE_CHILD_MODIFY = 0,
    GM_TRADE_CHILD_CANCEL = 1,
    GM_TRADE_CHILD_ACCEPT = 2,
    GM_TRADE_CHILD_PARTNER_TEXT = 3,
    GM_TRADE_CHILD_PARTNER_STATUS = 4,
    GM_TRADE_CHILD_WARN_MODIFIED = 5,
    GM_TRADE_CHILD_PLAYER_TEXT = 6,
    GM_TRADE_CHILD_CART_PARTNER = 7,
    GM_TRADE_CHILD_CART_PLAYER = 8,
    GM_TRADE_CHILD_GOLD_PARTNER = 9,
    GM_TRADE_CHILD_GOLD_PLAYER = 10,
    GM_TRADE_CHILD_CONFIRM = 11,
    GM_TRADE_CHILD_PROMPT = 12,
    GM_TRADE_CHILD_DECLINE = 13,
    GM_TRADE_CHILD_VIEW = 14,
};
// Create parameter: {request flag, partner player id}.
struct GmTradeCreate {
    uint32_t request;
    uint32_t partner;
};
enum : uint32_t {
    GM_TRADE_MSG_VIEW = 86,     // acts as a click on View
    GM_TRADE_MSG_BUSY = 87,     // out: 1 outside the prompt
    GM_TRADE_MSG_PARTNER = 88,  // out: the partner's player id
};
constexpr uint32_t GM_TRADE_NOTIFY_VIEWED = 8;
constexpr uint32_t GM_TRADE_NOTIFY_CLOSED = 7;
constexpr uint32_t GM_TRADE_CHAT_CHANNEL = 10;
constexpr uint32_t GM_TRADE_PARTNER_OFFERED = 0x2;
constexpr uint32_t GM_TRADE_PARTNER_CHANGED = 0x1;
constexpr uint32_t GM_TRADE_ITEM_FLAG_CONFIRM = 0x40000000;
uint32_t DlgTradeProc(const FrameMsgHdr& hdr, void* data, void* out);
// The Modify button's text in a state.
TextId GmTradeModifyText(uint32_t state);
// The state a transaction's success leaves (transactions 4 and 5 leave the state as it is).
uint32_t GmTradeStateAfter(uint32_t state, uint32_t transaction);
// What a test reads of the window.
struct GmTradeView {
    uint32_t state;
    uint32_t transaction;
    uint32_t partnerFlags;
    uint32_t queued;
};
bool GmTradeGetView(HFrame window, GmTradeView* view);
// Replaces the sound player (tests; null: the interface's).
void GmTradeSetSoundProc(void (*proc)(uint32_t fileId));
