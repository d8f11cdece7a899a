// The trade client: its context, the requests with their local conditions, the answers of the game
// server and the partner's offer. Every receive handler checks the result, status and offer size
// it was sent before it changes anything; a message that fails logs one line and changes nothing.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Trade/TradeCliInt.h"
#include "Game/Ui/UiMsg.h"

namespace TradeClient {
namespace {

// Keeps one trade session per property context and brings it into step with the game server. The
// public calls refuse while a request is pending; otherwise they go through Request, which records
// the kind and arguments in the session and sends the message. The server's answer reaches
// RecvResult, which applies the remembered arguments to the own offer or takes back a flag set at
// sending. The partner's side changes only through its own receive handlers. Changes are announced
// by broadcasts, which carry at most two words, so listeners read the offers through the
// accessors.
void* CreateContext() {
    return new TradeSession();
}

void DestroyContext(void* value) {
    delete static_cast<TradeSession*>(value);
}

[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_TRADE, CreateContext),
                                                PropRegisterDestroy(PROP_SLOT_TRADE, DestroyContext));

// Kept outside the session, so it serves every property context and survives TradeCliReset. The
// pointer is borrowed: nothing here frees it, and its owner must set it back to null before the
// connection goes away.
CMsgConn* s_conn;

void Out(const CCliRecord& record) {
    if (s_conn)
        record.SendOn(s_conn);
    else
        record.Send();
}

void Broadcast(uint32_t msgId) {
    FrameBroadcastMsg(msgId, nullptr, nullptr);
}

// The payload is a local array, so a listener must copy the words it wants to keep. Two words go
// out even when the event has one; the second is then 0.
void BroadcastWords(uint32_t msgId, uint32_t word0, uint32_t word1 = 0) {
    uint32_t payload[2] = {word0, word1};
    FrameBroadcastMsg(msgId, payload, nullptr);
}

void OfferClear(TradeOffer& offer) {
    offer.gold = 0;
    offer.items.Destroy();
}

// Kind and arguments are written together, so clearing with kind 0 also zeroes the arguments, a
// rule that CheckInvariants tests.
void RequestSet(TradeSession& session, uint32_t request, uint32_t arg1 = 0, uint32_t arg2 = 0) {
    session.request = request;
    session.requestArg1 = arg1;
    session.requestArg2 = arg2;
}

// The trade ended (completed or cancelled): every own item leaves the window, then the end's
// message, then everything but the partner's name is cleared.
void TradeEnd(uint32_t endMsg) {
    TradeSession& session = Session();
    // Broadcast from a copy: a listener may start a new request, which must not change the walk.
    TArray<TradeItem> items(session.ownOffer.items);
    for (const TradeItem& item : items)
        BroadcastWords(UI_MSG_TRADE_ITEM_REMOVED, item.itemId);
    // Sent before the reset, so listeners of the end message can still read both offers and the
    // flags.
    Broadcast(endMsg);
    TradeCliReset();
}

// Applies the pending request from its remembered arguments, since the answer carries only a
// result and does not say what was asked.
void RequestAccepted(TradeSession& session) {
    const uint32_t arg1 = session.requestArg1;
    const uint32_t arg2 = session.requestArg2;
    const uint32_t request = session.request;
    // Cleared before the broadcasts below: a listener may send its next request from inside one,
    // and it would be refused if this request still counted as pending. That is why the kind and
    // arguments are copied out first.
    RequestSet(session, 0);
    switch (request) {
        case TRADE_REQUEST_ADD_ITEM:
            session.ownOffer.items.Add({arg1, arg2});
            BroadcastWords(UI_MSG_TRADE_ITEM_ADDED, arg1);
            break;
        case TRADE_REQUEST_ACCEPT:
            // The trade stays active: flags 0x07 become 0x01, and the session lasts until a
            // completed or cancelled message ends it.
            session.flags &= ~(TRADE_FLAG_GOLD | TRADE_FLAG_SUBMITTED);
            break;
        case TRADE_REQUEST_REMOVE_ITEM: {
            TArray<TradeItem>& items = session.ownOffer.items;
            for (uint32_t i = 0; i < items.Count(); ++i) {
                // Both id and quantity must match, because the same item id can stand in the offer
                // more than once. With entries {7, 1} and {7, 3}, an accepted removal of 7 and 3
                // deletes the second.
                if (items[i].itemId == arg1 && items[i].quantity == arg2) {
                    items.DeleteRange(i, 1);
                    BroadcastWords(UI_MSG_TRADE_ITEM_REMOVED, arg1);
                    // Leaves the loop after one deletion, so one accepted request removes one
                    // entry even when duplicates match.
                    break;
                }
            }
            break;
        }
        case TRADE_REQUEST_REMOVE_GOLD:
            session.flags &= ~TRADE_FLAG_GOLD;
            break;
        case TRADE_REQUEST_SET_GOLD:
            session.ownOffer.gold = arg1;
            break;
        // An accepted submit needs no change, as its flag was set at sending. An accepted close
        // leaves the trade open until an end message arrives.
        default:
            break;
    }
    Broadcast(UI_MSG_TRADE_REQUEST_ACCEPTED);
}

// Takes back the flag that TradeCliSubmit or TradeCliSetGold set before the answer was known. The
// other kinds change nothing at sending, so clearing the request is enough for them.
void RequestRejected(TradeSession& session) {
    const uint32_t request = session.request;
    RequestSet(session, 0);
    if (request == TRADE_REQUEST_SUBMIT)
        session.flags &= ~TRADE_FLAG_SUBMITTED;
    else if (request == TRADE_REQUEST_SET_GOLD)
        session.flags &= ~TRADE_FLAG_GOLD;
    Broadcast(UI_MSG_TRADE_REQUEST_REJECTED);
}

// ---- Receive handlers ----

uint32_t Word(const void* record, uint32_t index) {
    // Fields are read as 32-bit words, bytes included, with the first field at index 1. In the
    // partner item message {4, D, B} the quantity is word 2, at byte offset 8.
    return CliMsgDword(record, index * 4);
}

bool RecvOpenedByPartner(const void* record, void*) {
    const uint32_t playerId = Word(record, 1);
    Session().flags |= TRADE_FLAG_ACTIVE;
    CCliRecord answer(0);
    answer.Dword(playerId);
    Out(answer);
    // The first word tells listeners who opened the trade: 1 here, 0 in RecvOpened. Only this path
    // sends an answer, message 0 with the partner's id.
    BroadcastWords(UI_MSG_TRADE_OPENED, 1, playerId);
    return true;
}

bool RecvResult(const void* record, void*) {
    const uint32_t result = Word(record, 1);
    if (result > TRADE_RESULT_3)
        return CliMsgBad(record, "trade result past 3");
    TradeSession& session = Session();
    if (!(session.flags & TRADE_FLAG_ACTIVE))
        return true;  // no trade open: the request stays pending
    switch (result) {
        case TRADE_RESULT_ACCEPTED:
        case TRADE_RESULT_REJECTED:
            // Only accepted and rejected answer a request. A cancelled result may come unasked, so
            // it is handled without this check.
            if (!session.request)
                return CliMsgBad(record, "trade answer with no request pending");
            if (result == TRADE_RESULT_ACCEPTED)
                RequestAccepted(session);
            else
                RequestRejected(session);
            break;
        case TRADE_RESULT_CANCELED:
            TradeEnd(UI_MSG_TRADE_CANCELED);
            break;
        default:
            // Result 3 is only announced: the offers, the flags and a pending request stay as they
            // are.
            Broadcast(UI_MSG_TRADE_RESULT_3);
            break;
    }
    return true;
}

bool RecvOfferCount(const void* record, void*) {
    if (Word(record, 1) != TRADE_STATUS_OFFER_COUNT)
        return CliMsgBad(record, "trade status other than the offer count");
    BroadcastWords(UI_MSG_TRADE_OFFER_COUNT, Word(record, 2));
    return true;
}

// Replaces the gold amount and announces the offer. RecvPartnerItem adds its items without a
// broadcast, so listeners learn of them from this message or a later one.
bool RecvPartnerOffered(const void* record, void*) {
    Session().partnerOffer.gold = Word(record, 1);
    Broadcast(UI_MSG_TRADE_PARTNER_OFFERED);
    return true;
}

bool RecvPartnerItem(const void* record, void*) {
    TArray<TradeItem>& items = Session().partnerOffer.items;
    // Tested before adding: with 64 items held the next one is refused and the list keeps its 64.
    if (items.Count() >= TRADE_OFFER_ITEMS_MAX)
        return CliMsgBad(record, "partner offer past its item limit");
    items.Add({Word(record, 1), Word(record, 2)});
    return true;
}

bool RecvOpened(const void* record, void*) {
    Session().flags |= TRADE_FLAG_ACTIVE;
    BroadcastWords(UI_MSG_TRADE_OPENED, 0, Word(record, 1));
    return true;
}

bool RecvPartnerNotice(const void*, void*) {
    Broadcast(UI_MSG_TRADE_PARTNER_NOTICE);
    return true;
}

bool RecvPartnerWithdrawn(const void*, void*) {
    TradeSession& session = Session();
    OfferClear(session.partnerOffer);
    // Without the submitted flag TradeCliAccept refuses, so the player must submit again after the
    // partner withdraws. RecvPartnerCleared empties the same offer but leaves the flag alone.
    session.flags &= ~TRADE_FLAG_SUBMITTED;
    Broadcast(UI_MSG_TRADE_PARTNER_OFFER_CLEARED);
    return true;
}

bool RecvPartnerCleared(const void*, void*) {
    OfferClear(Session().partnerOffer);
    Broadcast(UI_MSG_TRADE_PARTNER_OFFER_CLEARED);
    return true;
}

bool RecvCompleted(const void*, void*) {
    TradeEnd(UI_MSG_TRADE_COMPLETED);
    return true;
}

// ---- Tables ----

constexpr MsgField B = MSG_BYTE;
constexpr MsgField D = MSG_DWORD;

// A row holds the message id, then its field types. The Dword calls made for a message must match
// the fields after the id: Request passes 2 for messages 2 and 5, 1 for message 3, and none for 1,
// 4, 6 and 7.
constexpr MsgField kSend0[] = {0, D};
constexpr MsgField kSend1[] = {1};
constexpr MsgField kSend2[] = {2, D, B};
constexpr MsgField kSend3[] = {3, D};
constexpr MsgField kSend4[] = {4};
constexpr MsgField kSend5[] = {5, D, B};
constexpr MsgField kSend6[] = {6};
constexpr MsgField kSend7[] = {7};

#define SEND_ROW(fields) \
    { fields, arrsize(fields) }
// A row's position is not its message id: row 0 describes message 1 and row 2 describes message 7.
constexpr MsgSendDef kSendRows[] = {
    SEND_ROW(kSend1), SEND_ROW(kSend0), SEND_ROW(kSend7), SEND_ROW(kSend2),
    SEND_ROW(kSend4), SEND_ROW(kSend5), SEND_ROW(kSend6), SEND_ROW(kSend3),
};
#undef SEND_ROW

constexpr MsgField kRecv0[] = {0, D};
constexpr MsgField kRecv1[] = {1, B};
constexpr MsgField kRecv2[] = {2, B, D};
constexpr MsgField kRecv3[] = {3, D};
constexpr MsgField kRecv4[] = {4, D, B};
constexpr MsgField kRecv5[] = {5, D};
constexpr MsgField kRecv6[] = {6};
constexpr MsgField kRecv7[] = {7};
constexpr MsgField kRecv8[] = {8};
constexpr MsgField kRecv9[] = {9};

#define RECV_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
constexpr MsgRecvDef kRecvRows[] = {
    RECV_ROW(kRecv1, RecvResult),          RECV_ROW(kRecv9, RecvCompleted),
    RECV_ROW(kRecv3, RecvPartnerOffered),  RECV_ROW(kRecv4, RecvPartnerItem),
    RECV_ROW(kRecv0, RecvOpenedByPartner), RECV_ROW(kRecv5, RecvOpened),
    RECV_ROW(kRecv6, RecvPartnerNotice),   RECV_ROW(kRecv7, RecvPartnerWithdrawn),
    RECV_ROW(kRecv8, RecvPartnerCleared),  RECV_ROW(kRecv2, RecvOfferCount),
};
#undef RECV_ROW
// A row added or dropped without changing these counts stops the build.
static_assert(arrsize(kSendRows) == 8 && arrsize(kRecvRows) == 10);

GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

// Sends a request of no fields or of the given words, and marks it pending.
bool Request(uint32_t request, uint32_t msgId, uint32_t arg1 = 0, uint32_t arg2 = 0, uint32_t fields = 0) {
    TradeSession& session = Session();
    RequestSet(session, request, arg1, arg2);
    CCliRecord record(msgId);
    if (fields >= 1)
        record.Dword(arg1);
    if (fields >= 2)
        record.Dword(arg2);
    Out(record);
    return true;
}

}  // namespace

TradeSession::~TradeSession() {
    MemFree(partnerName);
}

TradeSession& Session() {
    auto* session = static_cast<TradeSession*>(PropGet(PROP_SLOT_TRADE));
    if (!session) {
        // Contexts made without their creators still get one on first use.
        session = new TradeSession();
        // Without this store every call would make a fresh session and lose the state of the one
        // before.
        PropSet(PROP_SLOT_TRADE, session);
    }
    return *session;
}

// Reports the first rule that fails, in the order tested, and writes the reason only then; on
// success the caller's pointer is untouched.
bool CheckInvariants(const char** reason) {
    const TradeSession& session = Session();
    if (session.flags & ~TRADE_FLAGS_ALL)
        *reason = "flags past the trade flags";
    else if (session.request > TRADE_REQUEST_SET_GOLD)
        *reason = "request kind past the table";
    else if (!session.request && (session.requestArg1 || session.requestArg2))
        *reason = "arguments without a request";
    else if (session.partnerOffer.items.Count() > TRADE_OFFER_ITEMS_MAX)
        *reason = "partner offer past its item limit";
    else
        return true;
    return false;
}

}  // namespace TradeClient

using namespace TradeClient;

// With no trade open there is nothing to close, so it returns true without sending. A pending
// request is tested first and gives false even then.
bool TradeCliClose() {
    TradeSession& session = Session();
    if (session.request)
        return false;
    if (!(session.flags & TRADE_FLAG_ACTIVE))
        return true;
    return Request(TRADE_REQUEST_CLOSE, 1);
}

bool TradeCliSubmit() {
    TradeSession& session = Session();
    if (session.request)
        return false;
    session.flags |= TRADE_FLAG_SUBMITTED;
    return Request(TRADE_REQUEST_SUBMIT, 7);
}

// The own offer does not change here; RequestAccepted adds the pair once the server agrees. A
// quantity of 255 passes, while 256 needs a ninth bit and is refused.
bool TradeCliAddItem(uint32_t itemId, uint32_t quantity) {
    // A quantity that does not fit its byte would reach the server as another quantity.
    if (Session().request || quantity > TRADE_QUANTITY_MAX)
        return false;
    return Request(TRADE_REQUEST_ADD_ITEM, 2, itemId, quantity, 2);
}

bool TradeCliAccept() {
    TradeSession& session = Session();
    if (session.request || !(session.flags & TRADE_FLAG_SUBMITTED))
        return false;
    return Request(TRADE_REQUEST_ACCEPT, 4);
}

// The caller names only the item; the quantity comes from the first own entry with that id, so the
// server and RequestAccepted both identify the same entry. An id that is not in the own offer
// gives false and sends nothing.
bool TradeCliRemoveItem(uint32_t itemId) {
    TradeSession& session = Session();
    if (session.request)
        return false;
    for (const TradeItem& item : session.ownOffer.items)
        if (item.itemId == itemId)
            return Request(TRADE_REQUEST_REMOVE_ITEM, 5, itemId, item.quantity, 2);
    return false;
}

bool TradeCliRemoveGold() {
    TradeSession& session = Session();
    if (session.request || !(session.flags & TRADE_FLAG_GOLD))
        return false;
    return Request(TRADE_REQUEST_REMOVE_GOLD, 6);
}

// The gold flag goes up at once and bars a second amount while this one is in the offer or under
// way. To change the amount, the gold must first be removed. The amount itself is stored only on
// acceptance.
bool TradeCliSetGold(uint32_t amount) {
    TradeSession& session = Session();
    if (session.request || (session.flags & TRADE_FLAG_GOLD))
        return false;
    session.flags |= TRADE_FLAG_GOLD;
    return Request(TRADE_REQUEST_SET_GOLD, 3, amount, 0, 1);
}

// The item pointer leads into the session's own array, so it must not be kept across a change of
// the offer or a reset.
void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeItem** items) {
    const TradeOffer& offer = Session().ownOffer;
    *gold = offer.gold;
    *count = offer.items.Count();
    *items = offer.items.Ptr();
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeItem** items) {
    const TradeOffer& offer = Session().partnerOffer;
    *gold = offer.gold;
    *count = offer.items.Count();
    *items = offer.items.Ptr();
}

bool TradeCliIsRequestPending() {
    return Session().request != 0;
}

uint32_t TradeCliGetFlags() {
    return Session().flags;
}

void TradeCliSetPartnerName(const char16_t* name) {
    TradeSession& session = Session();
    // Copied before the old name is freed, so passing the stored name itself still works.
    char16_t* copy = name ? StrDup(name) : nullptr;
    MemFree(session.partnerName);
    session.partnerName = copy;
}

bool TradeCliIsPartnerName(const char16_t* name) {
    const char16_t* stored = Session().partnerName;
    // With no stored name, or a null argument, the answer is false, even when both are null.
    return stored && name && StrCmp(stored, name, UINT32_MAX) == 0;
}

void TradeCliReset() {
    TradeSession& session = Session();
    OfferClear(session.ownOffer);
    OfferClear(session.partnerOffer);
    session.flags = 0;
    RequestSet(session, 0);
}

void TradeCliSetConn(CMsgConn* conn) {
    s_conn = conn;
}

const MsgSendDef* TradeCliSendRows(uint32_t* count) {
    *count = arrsize(kSendRows);
    return kSendRows;
}

const MsgRecvDef* TradeCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}
