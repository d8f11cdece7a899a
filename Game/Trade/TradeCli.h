// The trade client: one player-to-player trade at a time, with the player's own offer (items with
// quantities and gold), the partner's offer, the trade flags and at most one pending request of
// the player. A change of the own offer is a request that the game server accepts or rejects; the
// client applies it only when accepted. Its context lives in the trade slot of each property
// context; its messages are the first ids of the game protocol (send 0 to 7, receive 0 to 9).
//
// A server is not trusted with results or statuses: a result past 3, an answer when no request is
// pending, an offer-count status other than 0, or a partner offer past TRADE_OFFER_ITEMS_MAX items
// fails with one log line and changes nothing.
#pragma once

#include "Game/Cli/Cli.h"

#include <cstdint>

// ---- Flags ----
constexpr uint32_t TRADE_FLAG_ACTIVE = 0x01;     // a trade is open
constexpr uint32_t TRADE_FLAG_GOLD = 0x02;       // the player has put gold in or is putting it in
constexpr uint32_t TRADE_FLAG_SUBMITTED = 0x04;  // the player has submitted the offer
constexpr uint32_t TRADE_FLAGS_ALL = 0x07;

// ---- Pending request kinds (0: none) ----
constexpr uint32_t TRADE_REQUEST_CLOSE = 1;
constexpr uint32_t TRADE_REQUEST_SUBMIT = 2;
constexpr uint32_t TRADE_REQUEST_ADD_ITEM = 3;
constexpr uint32_t TRADE_REQUEST_ACCEPT = 4;
constexpr uint32_t TRADE_REQUEST_REMOVE_ITEM = 5;
constexpr uint32_t TRADE_REQUEST_REMOVE_GOLD = 6;
constexpr uint32_t TRADE_REQUEST_SET_GOLD = 7;

// ---- Request results of message 1 ----
constexpr uint32_t TRADE_RESULT_ACCEPTED = 0;
constexpr uint32_t TRADE_RESULT_REJECTED = 1;
constexpr uint32_t TRADE_RESULT_CANCELED = 2;
constexpr uint32_t TRADE_RESULT_3 = 3;

// The only status of message 2.
constexpr uint32_t TRADE_STATUS_OFFER_COUNT = 0;

// The partner's items of one offer: the server adds them one message at a time, so their number is
// bounded here rather than by the server.
constexpr uint32_t TRADE_OFFER_ITEMS_MAX = 64;
// Quantities travel as one byte.
constexpr uint32_t TRADE_QUANTITY_MAX = 0xFF;

struct TradeItem {
    uint32_t itemId;
    uint32_t quantity;
};

// ---- Requests (true when sent; nothing is sent while a request is pending) ----
bool TradeCliClose();
bool TradeCliSubmit();
bool TradeCliAddItem(uint32_t itemId, uint32_t quantity);
bool TradeCliAccept();
bool TradeCliRemoveItem(uint32_t itemId);
bool TradeCliRemoveGold();
bool TradeCliSetGold(uint32_t amount);

// ---- Accessors ----
void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeItem** items);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeItem** items);
bool TradeCliIsRequestPending();
uint32_t TradeCliGetFlags();
// Stores a heap copy of the partner's name (null frees it).
void TradeCliSetPartnerName(const char16_t* name);
// Whether a partner name is stored and equals name code unit by code unit.
bool TradeCliIsPartnerName(const char16_t* name);
// Clears both offers, the flags and the pending request; the partner name stays.
void TradeCliReset();

// Requests go out on this connection instead of the game connection (null: the game connection).
void TradeCliSetConn(CMsgConn* conn);

// ---- Protocol rows (registered with the game link at start-up) ----
const MsgSendDef* TradeCliSendRows(uint32_t* count);
const MsgRecvDef* TradeCliRecvRows(uint32_t* count);
