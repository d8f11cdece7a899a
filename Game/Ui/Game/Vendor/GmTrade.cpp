// The trade window: a view of the trade client's record. The player's steps go out one at a time
// (the controls are locked meanwhile); items and gold taken back from a submitted offer first
// return the offer to editing; the server's broadcasts move the state.
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemName.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

// Runs the trade window's frame procedure and the small state machine behind it. A step that needs
// the server goes through TradeStart, which sends one request, records it in the window's object
// and locks the controls. The accepted or rejected message then reaches TradeFinish, which moves
// the state and either sends the next queued take-back or unlocks. Messages about the partner
// arrive outside that cycle and change flags and state directly. A window opened by a request
// shows only a prompt until View builds the full controls. The object lives only as long as its
// frame, so nothing may touch it after the frame is destroyed.
constexpr TextId TRADE_TEXT_NONE = 3;
constexpr TextId TRADE_TEXT_SEPARATOR = 2;
constexpr TextId TRADE_TEXT_LIST_SEPARATOR = 9;
constexpr TextId TRADE_TEXT_DECLINE = 19;
constexpr TextId TRADE_TEXT_CANCEL = 24;
constexpr TextId TRADE_TEXT_LITERAL = 8;
constexpr TextId TRADE_TEXT_ACCEPT = 35;
constexpr TextId TRADE_TEXT_STATUS = 73528;
constexpr TextId TRADE_TEXT_WARN_MODIFIED = 40466;
constexpr TextId TRADE_TEXT_TITLE = 1099;
constexpr TextId TRADE_TEXT_PARTNER_GAVE = 1100;
constexpr TextId TRADE_TEXT_PLAYER_GAVE = 1101;
constexpr TextId TRADE_TEXT_MODIFY_SUBMITTED = 1102;
constexpr TextId TRADE_TEXT_NOTICE = 1103;
constexpr TextId TRADE_TEXT_PARTNER_OFFER = 1104;
constexpr TextId TRADE_TEXT_STATUS_CHANGED = 1105;
constexpr TextId TRADE_TEXT_PLAYER_OFFER = 1106;
constexpr TextId TRADE_TEXT_MODIFY_EDIT = 1107;
constexpr TextId TRADE_TEXT_PROMPT = 1108;
constexpr TextId TRADE_TEXT_VIEW = 1109;
constexpr TextId TRADE_TEXT_CONFIRM_CUSTOM = 1110;
constexpr TextId TRADE_TEXT_CLOSED = 1113;
constexpr TextId TRADE_TEXT_CONFIRM_FLAGGED = 77619;
constexpr TextId TRADE_TEXT_CONFIRM_END = 77620;
constexpr TextId TRADE_TEXT_MODIFY_NONE = 100298;
constexpr uint32_t TRADE_SOUND_COMPLETED = 0x10211fc;
constexpr uint32_t TRADE_SOUND_CLOSED = 0x10211fa;
constexpr uint32_t TRADE_CONFIRM_STYLE = 0x294030;
// The confirmation box answers with one of these two notify ids. TradeNotify ignores its other
// notifications and leaves the box standing.
constexpr uint32_t TRADE_CONFIRM_YES = 12;
constexpr uint32_t TRADE_CONFIRM_NO = 10;
// Tested against ItemData::flags in TradeOfferList, where it decides whether the quantity is
// passed to the item's name.
constexpr uint32_t TRADE_ITEM_STACKABLE = 0x80000;
constexpr uint32_t TRADE_COLOR_WARNING = 0xFFFC423B;

// When set, it receives the file id and nothing is played. Null, the initial value, keeps normal
// playback.
void (*s_gmTradeSoundProc)(uint32_t) = nullptr;

void TradeSound(uint32_t fileId) {
    if (s_gmTradeSoundProc) {
        s_gmTradeSoundProc(fileId);
        return;
    }
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    UiPlaySound(path, false);
}

// One object per window, made in TradeCreate and freed on FRAME_MSG_DESTROY. The offers themselves
// are not kept here; they are read from the trade client whenever they are needed.
struct TradeObj {
    HFrame frame;
    // GM_TRADE_PARTNER_OFFERED comes and goes with the partner's offer. GM_TRADE_PARTNER_CHANGED
    // is set the first time an offer is cleared and then stays for the life of the window, so a
    // later offer appears with the warning.
    uint32_t partnerFlags;
    uint32_t offerCount;
    uint32_t partner;
    // Item ids waiting to be taken back, oldest first. An entry of 0 names no item: it marks a
    // lowered gold amount and only serves to bring the offer back to editing.
    TArray<uint32_t> revokeQueue{64};
    uint32_t state;
    // The one request still waiting for its reply, or GM_TRADE_TRANSACT_NONE. Replies are not
    // matched to requests in any other way, so a second request must not go out while this is set.
    uint32_t transaction;
};

// The partner's name as a text parameter: a player past the table has none, and reads as text 3.
const char16_t* TradeWithName(TArray<char16_t>* buffer, TextId id, uint32_t partner, bool count = false,
                              uint32_t offerCount = 0) {
    const char16_t* name = CharCliPlayerGetCharName(partner);
    TArray<char16_t> none;
    if (name && *name) {
        if (count)
            return TextEncodeToBuffer(buffer, id, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_NUM1, offerCount,
                                      TEXT_PARAM_END);
        return TextEncodeToBuffer(buffer, id, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
    }
    // Text 3 is already encoded and so goes in as a coded parameter, while a real name is plain
    // text and goes in as a literal. Swapping the two parameter kinds would misread the string.
    TextEncodeIdToBuffer(&none, TRADE_TEXT_NONE);
    if (count)
        return TextEncodeToBuffer(buffer, id, TEXT_PARAM_CODED1, none.Ptr(), TEXT_PARAM_NUM1, offerCount,
                                  TEXT_PARAM_END);
    return TextEncodeToBuffer(buffer, id, TEXT_PARAM_CODED1, none.Ptr(), TEXT_PARAM_END);
}

// Called once the full controls exist, not while the prompt is up. TradeClose and TradeCompleted
// undo it by passing nullptr.
void TradeStorePartnerName(const TradeObj* t) {
    const char16_t* name = CharCliPlayerGetCharName(t->partner);
    TradeCliSetPartnerName(name && *name ? name : u"");
}

HFrame TradeChild(const TradeObj* t, uint32_t code) {
    return FrameGetChild(t->frame, code);
}

void TradeSetText(const TradeObj* t, uint32_t code, const char16_t* coded) {
    SetCoded(TradeChild(t, code), coded);
}

// ---- Controls ----

void TradeStatusLine(TradeObj* t) {
    // Only writes the text. Whether the line is visible is decided by TradeRefreshPartner, so a
    // change of the partner flags needs both calls.
    TArray<char16_t> coded;
    const TextId id =
        (t->partnerFlags & GM_TRADE_PARTNER_CHANGED) ? TRADE_TEXT_STATUS_CHANGED : TRADE_TEXT_STATUS;
    TradeSetText(t, GM_TRADE_CHILD_PARTNER_STATUS,
                 TradeWithName(&coded, id, t->partner, true, t->offerCount));
}

// Brings the partner's half of the window in line with the flags and the trade client's record. It
// addresses the children by code, so the controls must be built first, and it asserts that the
// window has left the prompt.
void TradeRefreshPartner(TradeObj* t) {
    if (t->state == GM_TRADE_STATE_NONE)
        AssertFailed("m_tradeState != TRADE_STATE_NONE", __FILE__, __LINE__);
    // The partner's header, gold and cart share their space with the status line, so exactly one
    // of the two groups is shown: the offer once it is submitted, the status line before that or
    // after it is cleared.
    const bool offered = (t->partnerFlags & GM_TRADE_PARTNER_OFFERED) != 0;
    for (uint32_t code :
         {GM_TRADE_CHILD_PARTNER_TEXT, GM_TRADE_CHILD_GOLD_PARTNER, GM_TRADE_CHILD_CART_PARTNER})
        ShowChild(t->frame, code, offered);
    ShowChild(t->frame, GM_TRADE_CHILD_PARTNER_STATUS, !offered);
    ShowChild(t->frame, GM_TRADE_CHILD_WARN_MODIFIED,
              (t->partnerFlags & (GM_TRADE_PARTNER_OFFERED | GM_TRADE_PARTNER_CHANGED)) ==
                  (GM_TRADE_PARTNER_OFFERED | GM_TRADE_PARTNER_CHANGED));
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    if (const HFrame goldFrame = TradeChild(t, GM_TRADE_CHILD_GOLD_PARTNER))
        FrameSendMsg(goldFrame, GM_GOLD_MSG_SET_AMOUNT, AsData(gold), nullptr);
    if (const HFrame cart = TradeChild(t, GM_TRADE_CHILD_CART_PARTNER)) {
        // The cart is emptied and refilled from the record each time, so calling this again with
        // the same offer does not double its items.
        FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t i = 0; items && i < count; ++i) {
            const uint32_t add[2] = {items[i].itemId, items[i].quantity};
            FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, const_cast<uint32_t*>(add), nullptr);
        }
    }
    FrameRelayout(t->frame);
}

// Both sides must have submitted: the player's own state is OFFERED and the partner's offer is
// present. In ACCEPTED it is false again, which keeps Accept from being pressed twice.
bool TradeAcceptable(const TradeObj* t) {
    return t->state == GM_TRADE_STATE_OFFERED && (t->partnerFlags & GM_TRADE_PARTNER_OFFERED);
}

// The caller must set the state to something other than NONE first, because the Modify label is
// taken from it and TradeRefreshPartner asserts it. Flags and the offer count may already hold
// news that came while the prompt was up.
void TradeBuildControls(TradeObj* t) {
    const HFrame self = t->frame;
    MakeButton(self, 0x40300, GM_TRADE_CHILD_MODIFY, GmTradeModifyText(t->state));
    MakeButton(self, 0, GM_TRADE_CHILD_CANCEL, TRADE_TEXT_CANCEL);
    MakeButton(self, 0, GM_TRADE_CHILD_ACCEPT, TRADE_TEXT_ACCEPT);
    TArray<char16_t> coded;
    const HFrame partnerText =
        FrameCreate(self, 0x20300, GM_TRADE_CHILD_PARTNER_TEXT, CtlTextProc, nullptr, u"TxtPartnerOffer");
    CtlTextSetCodedText(partnerText, TradeWithName(&coded, TRADE_TEXT_PARTNER_OFFER, t->partner));
    FrameCreate(self, 0x80300, GM_TRADE_CHILD_GOLD_PARTNER, GmGoldProc, nullptr, u"GoldPartner");
    FrameCreate(self, 0x24300, GM_TRADE_CHILD_PARTNER_STATUS, CtlTextMlProc, nullptr, u"TxtPartnerModifying");
    const HFrame warn = MakeText(self, 0x24300, GM_TRADE_CHILD_WARN_MODIFIED, TRADE_TEXT_WARN_MODIFIED);
    FrameSendMsg(warn, 90, AsData(TRADE_COLOR_WARNING), nullptr);
    // TradeLayout gives the warning the same rectangle as the partner's cart, which is created
    // after it, so the stacking is set by layer and not left to creation order.
    FrameSetSiblingLayer(warn, 1);
    MakeText(self, 0x20300, GM_TRADE_CHILD_PLAYER_TEXT, TRADE_TEXT_PLAYER_OFFER);
    FrameCreate(self, 0x4300, GM_TRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, nullptr, u"GoldEditPlayer");
    FrameCreate(self, 0x1300, GM_TRADE_CHILD_CART_PARTNER, GmTradeCartProc, nullptr, u"CartPartner");
    FrameCreate(self, 0x300, GM_TRADE_CHILD_CART_PLAYER, GmTradeCartProc, nullptr, u"CartPlayer");
    EnableChild(self, GM_TRADE_CHILD_ACCEPT, TradeAcceptable(t));
    // Runs last because it shows, hides and fills children that must exist by now. The status text
    // follows only when there is no offer, as the line is hidden otherwise.
    TradeRefreshPartner(t);
    if (!(t->partnerFlags & GM_TRADE_PARTNER_OFFERED))
        TradeStatusLine(t);
}

// Builds the small form of the window: a question with View and Decline. TradeView destroys these
// three children before it builds the trade controls.
void TradeBuildPrompt(TradeObj* t) {
    TArray<char16_t> coded;
    const HFrame prompt =
        FrameCreate(t->frame, 0x40300, GM_TRADE_CHILD_PROMPT, CtlTextMlProc, nullptr, u"TxtPrompt");
    CtlTextMlSetCodedText(prompt, TradeWithName(&coded, TRADE_TEXT_PROMPT, t->partner));
    MakeButton(t->frame, 0, GM_TRADE_CHILD_VIEW, TRADE_TEXT_VIEW);
    MakeButton(t->frame, 0, GM_TRADE_CHILD_DECLINE, TRADE_TEXT_DECLINE);
}

// ---- Transactions ----

bool TradeSend(uint32_t transaction, uint32_t item, uint32_t quantity) {
    // Returns whether the trade client took the request; the server's answer comes later as a
    // message. For OFFER the item argument carries the gold amount, not an item id.
    switch (transaction) {
        case GM_TRADE_TRANSACT_CANCEL:
            return TradeCliClose();
        case GM_TRADE_TRANSACT_ACCEPT:
            return TradeCliSubmit();
        case GM_TRADE_TRANSACT_UNACCEPT:
            return TradeCliAccept();
        case GM_TRADE_TRANSACT_ADD_ITEM:
            return TradeCliAddItem(item, quantity);
        case GM_TRADE_TRANSACT_REMOVE_ITEM:
            return TradeCliRemoveItem(item);
        case GM_TRADE_TRANSACT_OFFER:
            return TradeCliSetGold(item);
        case GM_TRADE_TRANSACT_UNOFFER:
            return TradeCliRemoveGold();
        default:
            return false;
    }
}

// Which children exist depends on the state: View and Decline in the prompt, the trade controls
// afterwards. The partner's side is not touched, since the player sends nothing from it.
void TradeLockControls(TradeObj* t) {
    if (t->state == GM_TRADE_STATE_NONE) {
        EnableChild(t->frame, GM_TRADE_CHILD_VIEW, false);
        EnableChild(t->frame, GM_TRADE_CHILD_DECLINE, false);
        return;
    }
    if (const HFrame cart = TradeChild(t, GM_TRADE_CHILD_CART_PLAYER))
        FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_DISABLED, AsData(1), nullptr);
    for (uint32_t code :
         {GM_TRADE_CHILD_GOLD_PLAYER, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_CANCEL, GM_TRADE_CHILD_MODIFY})
        EnableChild(t->frame, code, false);
}

// Works out each control from the current state instead of restoring what was enabled before the
// lock, so the state must be updated before this is called. The cart and the gold field open only
// in EDIT; Accept follows TradeAcceptable.
void TradeUnlockControls(TradeObj* t) {
    if (t->state == GM_TRADE_STATE_NONE) {
        EnableChild(t->frame, GM_TRADE_CHILD_VIEW, true);
        EnableChild(t->frame, GM_TRADE_CHILD_DECLINE, true);
        return;
    }
    SetButtonText(TradeChild(t, GM_TRADE_CHILD_MODIFY), GmTradeModifyText(t->state));
    const bool editing = t->state == GM_TRADE_STATE_EDIT;
    if (const HFrame cart = TradeChild(t, GM_TRADE_CHILD_CART_PLAYER))
        FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_DISABLED, AsData(editing ? 0 : 1), nullptr);
    EnableChild(t->frame, GM_TRADE_CHILD_GOLD_PLAYER, editing);
    EnableChild(t->frame, GM_TRADE_CHILD_CANCEL, true);
    EnableChild(t->frame, GM_TRADE_CHILD_MODIFY, true);
    EnableChild(t->frame, GM_TRADE_CHILD_ACCEPT, TradeAcceptable(t));
}

// One request at a time: a request the trade client refuses (its record moved on meanwhile) is
// logged and leaves the window as it was.
bool TradeStart(TradeObj* t, uint32_t transaction, uint32_t item = 0, uint32_t quantity = 0) {
    // Every caller tests for a pending request before coming here, so a failure means a new call
    // path skipped that test.
    if (t->transaction != GM_TRADE_TRANSACT_NONE)
        AssertFailed("m_tradeTransaction == TRADE_TRANSACT_NONE", __FILE__, __LINE__);
    if (!TradeSend(transaction, item, quantity)) {
        LogMsg(LOG_ERROR, "Trade: request %u refused by the trade client in state %u", transaction, t->state);
        return false;
    }
    // Recorded only after the send succeeds, so a refused request leaves nothing pending. The
    // reply has to arrive after the send has returned: TradeFinish drops a reply that finds no
    // transaction recorded.
    t->transaction = transaction;
    TradeLockControls(t);
    return true;
}

// Takes back what the queue holds; true when a request went out.
bool TradeContinueQueue(TradeObj* t) {
    // With a request pending the queue simply waits, and TradeFinish calls this again when the
    // reply comes. With items 5 and 7 queued in ACCEPTED, the requests are UNACCEPT, which leads
    // to EDIT, then REMOVE_ITEM 5, then REMOVE_ITEM 7.
    if (!t->revokeQueue.Count() || t->transaction != GM_TRADE_TRANSACT_NONE)
        return false;
    switch (t->state) {
        case GM_TRADE_STATE_EDIT:
            // Once the offer is back in editing a gold marker has done its work, so leading zeros
            // are dropped without a request. A queue of 0 and 7 therefore goes straight to
            // removing item 7.
            while (t->revokeQueue.Count() && t->revokeQueue[0] == 0)
                t->revokeQueue.DeleteRange(0, 1);
            if (!t->revokeQueue.Count())
                return false;
            // The entry stays at the front until the server accepts the removal; TradeFinish
            // deletes it then.
            if (TradeStart(t, GM_TRADE_TRANSACT_REMOVE_ITEM, t->revokeQueue[0]))
                return true;
            // The trade client holds no such item any more: nothing to take back.
            t->revokeQueue.DeleteRange(0, 1);
            // Each call made here has one entry fewer than the last, so the recursion ends at the
            // latest when the queue is empty.
            return TradeContinueQueue(t);
        // Items can't be removed from a submitted offer, so this request only withdraws it. The
        // queue is left as it is and carried on in EDIT after the reply.
        case GM_TRADE_STATE_OFFERED:
            return TradeStart(t, GM_TRADE_TRANSACT_UNOFFER);
        case GM_TRADE_STATE_ACCEPTED:
            return TradeStart(t, GM_TRADE_TRANSACT_UNACCEPT);
        default:
            return false;
    }
}

// The frame handle is copied first because the notification may lead the parent to destroy the
// window, and the object goes with it. After FrameNotify only the copy is used, and its validity
// is tested before it is destroyed here.
void TradeClose(TradeObj* t) {
    const HFrame self = t->frame;
    // A window still at its prompt has stored no partner name and has not announced itself as
    // viewed, so there is nothing to take back or report.
    if (t->state != GM_TRADE_STATE_NONE) {
        TradeCliSetPartnerName(nullptr);
        FrameNotify(self, GM_TRADE_NOTIFY_CLOSED, nullptr, nullptr);
    }
    CommCliAddMessage(GM_TRADE_CHAT_CHANNEL, TextEncodeId(TRADE_TEXT_CLOSED));
    if (FrameIsValid(self))
        FrameDestroy(self);
    TradeSound(TRADE_SOUND_CLOSED);
}

void TradeFinish(TradeObj* t, bool success) {
    // A reply with no request pending is ignored, so it can't move the state.
    if (t->transaction == GM_TRADE_TRANSACT_NONE)
        return;
    // Kept in a local because the field is read again below, after the state has already moved on.
    const uint32_t transaction = t->transaction;
    const HFrame cart = TradeChild(t, GM_TRADE_CHILD_CART_PLAYER);
    if (success) {
        // The new state comes first, since both the queue and the unlocking below choose by it.
        t->state = GmTradeStateAfter(t->state, transaction);
        if (transaction == GM_TRADE_TRANSACT_ADD_ITEM && cart)
            FrameSendMsg(cart, GM_TRADE_CART_MSG_KEEP, nullptr, nullptr);
        if (transaction == GM_TRADE_TRANSACT_REMOVE_ITEM && t->revokeQueue.Count())
            t->revokeQueue.DeleteRange(0, 1);
    } else if (transaction == GM_TRADE_TRANSACT_ADD_ITEM && cart) {
        // The cart already shows an item when it reports it as added, so a rejected request has to
        // take that entry out again.
        FrameSendMsg(cart, GM_TRADE_CART_MSG_DROP_LAST, nullptr, nullptr);
    }
    // Must be cleared before the queue goes on, because TradeContinueQueue does nothing while a
    // request is recorded.
    t->transaction = GM_TRADE_TRANSACT_NONE;
    if (t->state == GM_TRADE_STATE_CLOSING) {
        TradeClose(t);
        return;
    }
    // When another request went out the controls stay locked; unlocking them here would let the
    // player act in the middle of a series.
    if (!TradeContinueQueue(t))
        TradeUnlockControls(t);
}

// ---- Completion ----

void TradeOfferList(TArray<char16_t>* list, uint32_t gold, uint32_t count, const TradeItem* items) {
    // Remembers whether something has been written, so that a separator stands only between
    // entries. With a skipped item, two named items and 100 gold the list reads: name, separator,
    // name, separator, gold.
    bool any = false;
    for (uint32_t i = 0; items && i < count; ++i) {
        const uint32_t item = items[i].itemId;
        if (!item || !ItemCliValidate(item) || !ItemCliIsDetailLoaded(item))
            continue;
        if (any)
            TextAppendIdToBuffer(list, TRADE_TEXT_LIST_SEPARATOR);
        const ItemData* data = ItemCliGetData(item);
        // Only a stackable item passes its quantity to the name; for others it is 0. Without item
        // data the item counts as not stackable.
        const bool stack = data && (data->flags & TRADE_ITEM_STACKABLE);
        TextAppendCodedToBuffer(list, ItemCliGetName(item, stack ? 1027 : 1, stack ? items[i].quantity : 0));
        any = true;
    }
    if (gold) {
        if (any)
            TextAppendIdToBuffer(list, TRADE_TEXT_LIST_SEPARATOR);
        TextAppendCodedToBuffer(list, ItemCliFormatGold(gold, 1));
    }
}

void TradeReportOffer(const TradeObj* t, TextId id, uint32_t gold, uint32_t count, const TradeItem* items) {
    // A side that gave nothing gets no line in the chat.
    if (!gold && !count)
        return;
    TArray<char16_t> list, name, line;
    TradeOfferList(&list, gold, count, items);
    // The line takes its name as a coded parameter, so the plain name is first wrapped in an
    // encoded text, and text 3 takes its place when there is none.
    const char16_t* partner = CharCliPlayerGetCharName(t->partner);
    if (partner && *partner)
        TextEncodeToBuffer(&name, TRADE_TEXT_LITERAL, TEXT_PARAM_LITERAL1, partner, TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&name, TRADE_TEXT_NONE);
    // The list can be empty even though the count is not, when each item was skipped as invalid or
    // not loaded. Text 1 then fills the parameter.
    TextEncodeToBuffer(&line, id, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2,
                       list.Count() ? list.Ptr() : TextEncodeId(1), TEXT_PARAM_END);
    CommCliAddMessage(GM_TRADE_CHAT_CHANNEL, line.Ptr());
}

void TradeCompleted(TradeObj* t) {
    // Both offers are reported before the partner name is cleared and the parent is told, while
    // the object and the record are still there to read. The three variables are reused for the
    // second offer.
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    TradeReportOffer(t, TRADE_TEXT_PARTNER_GAVE, gold, count, items);
    TradeCliGetOwnOffer(&gold, &count, &items);
    TradeReportOffer(t, TRADE_TEXT_PLAYER_GAVE, gold, count, items);
    TradeCliSetPartnerName(nullptr);
    // The same precaution as in TradeClose: the notification may end the window, so only the
    // copied handle is used after it.
    const HFrame self = t->frame;
    FrameNotify(self, GM_TRADE_NOTIFY_CLOSED, nullptr, nullptr);
    if (FrameIsValid(self))
        FrameDestroy(self);
    TradeSound(TRADE_SOUND_COMPLETED);
}

// ---- The player's steps ----

void TradeAcceptClicked(TradeObj* t) {
    if (t->transaction != GM_TRADE_TRANSACT_NONE)
        return;
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    // Looks through what the partner gives, not the player's own items, for things worth a
    // question before accepting.
    TradeCliGetPartnerOffer(&gold, &count, &items);
    TArray<char16_t> custom, flagged;
    for (uint32_t i = 0; items && i < count; ++i) {
        const uint32_t item = items[i].itemId;
        if (!item || !ItemCliValidate(item) || !ItemCliIsDetailLoaded(item))
            continue;
        const ItemData* data = ItemCliGetData(item);
        // An item lands in one list at most, and the confirm flag wins: an item that is both
        // flagged and customized is named only among the flagged ones.
        TArray<char16_t>* list = data && (data->flags & GM_TRADE_ITEM_FLAG_CONFIRM) ? &flagged
                                 : ItemCliIsCustomized(item)                        ? &custom
                                                                                    : nullptr;
        if (!list)
            continue;
        TextAppendCodedToBuffer(list, ItemCliGetName(item, 1, 0));
        if (i + 1 < count)
            TextAppendIdToBuffer(list, TRADE_TEXT_SEPARATOR);
    }
    if (!custom.Count() && !flagged.Count()) {
        TradeStart(t, GM_TRADE_TRANSACT_ACCEPT);
        return;
    }
    TArray<char16_t> text;
    TextEncodeIdToBuffer(&text, TRADE_TEXT_CONFIRM_CUSTOM);
    // Adds a list, if it has entries, with two separators after it, and then the text that follows
    // in either case. With one flagged item and no customized one the result is 1110, 77619, the
    // item's name, two separators, 77620.
    const auto append = [&](const TArray<char16_t>& list, TextId after) {
        if (list.Count()) {
            TextAppendCodedToBuffer(&text, list.Ptr());
            TextAppendIdToBuffer(&text, TRADE_TEXT_SEPARATOR);
            TextAppendIdToBuffer(&text, TRADE_TEXT_SEPARATOR);
        }
        TextAppendIdToBuffer(&text, after);
    };
    append(custom, TRADE_TEXT_CONFIRM_FLAGGED);
    append(flagged, TRADE_TEXT_CONFIRM_END);
    // The new box uses the same child code, so an older one still open is removed first; otherwise
    // lookups by that code would be ambiguous.
    if (const HFrame old = TradeChild(t, GM_TRADE_CHILD_CONFIRM))
        FrameDestroy(old);
    MakeConfirm(t->frame, TRADE_CONFIRM_STYLE, GM_TRADE_CHILD_CONFIRM, text.Ptr());
}

// One button both submits and withdraws. In EDIT it sends the offer, in the two later states it
// takes it back, matching the labels from GmTradeModifyText.
void TradeModifyClicked(TradeObj* t) {
    if (t->transaction != GM_TRADE_TRANSACT_NONE)
        return;
    switch (t->state) {
        case GM_TRADE_STATE_EDIT: {
            // The gold is read from the field only now, so amounts typed during editing cause no
            // requests. Without the field the offer goes out with 0 gold.
            uint32_t gold = 0;
            if (const HFrame edit = TradeChild(t, GM_TRADE_CHILD_GOLD_PLAYER))
                FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &gold);
            TradeStart(t, GM_TRADE_TRANSACT_OFFER, gold);
            break;
        }
        case GM_TRADE_STATE_OFFERED:
            TradeStart(t, GM_TRADE_TRANSACT_UNOFFER);
            break;
        case GM_TRADE_STATE_ACCEPTED:
            TradeStart(t, GM_TRADE_TRANSACT_UNACCEPT);
            break;
        default:
            break;
    }
}

void TradeView(TradeObj* t) {
    if (t->state != GM_TRADE_STATE_NONE)
        AssertFailed("m_tradeState == TRADE_STATE_NONE", __FILE__, __LINE__);
    // Set before anything is built, because TradeBuildControls and TradeRefreshPartner depend on
    // it.
    t->state = GM_TRADE_STATE_EDIT;
    for (uint32_t code : {GM_TRADE_CHILD_PROMPT, GM_TRADE_CHILD_DECLINE, GM_TRADE_CHILD_VIEW})
        if (const HFrame child = TradeChild(t, code))
            FrameDestroy(child);
    TradeBuildControls(t);
    TradeStorePartnerName(t);
    FrameNotify(t->frame, GM_TRADE_NOTIFY_VIEWED, nullptr, nullptr);
    // The two forms of the window have different children, and the new ones get their places only
    // from a layout pass.
    FrameRelayout(t->frame);
}

void TradeNotify(TradeObj* t, const FrameNotifyData& notify) {
    const bool click = notify.notifyId == CTL_BTN_NOTIFY_CLICKED;
    switch (notify.childCode) {
        case GM_TRADE_CHILD_MODIFY:
            if (click)
                TradeModifyClicked(t);
            break;
        case GM_TRADE_CHILD_CANCEL:
        case GM_TRADE_CHILD_DECLINE:
            // Both buttons go through the frame's close message, so they share the cancel request
            // with other ways of closing the window.
            if (click)
                FrameClose(t->frame);
            break;
        case GM_TRADE_CHILD_VIEW:
            if (click)
                TradeView(t);
            break;
        case GM_TRADE_CHILD_ACCEPT:
            if (click)
                TradeAcceptClicked(t);
            break;
        case GM_TRADE_CHILD_CONFIRM:
            if (notify.notifyId == TRADE_CONFIRM_YES || notify.notifyId == TRADE_CONFIRM_NO) {
                FrameDestroy(notify.childId);
                // The box may have been open for a while, so a request can have started since; the
                // answer is then dropped instead of running into the assertion in TradeStart.
                if (notify.notifyId == TRADE_CONFIRM_YES && t->transaction == GM_TRADE_TRANSACT_NONE)
                    TradeStart(t, GM_TRADE_TRANSACT_ACCEPT);
            }
            break;
        case GM_TRADE_CHILD_CART_PLAYER: {
            // For this cart the first word is the item id and the second, read only for an added
            // item, is the quantity.
            const auto* words = static_cast<const uint32_t*>(notify.data);
            if (!words)
                break;
            if (notify.notifyId == GM_TRADE_CART_NOTIFY_ADDED) {
                // If the request can't go out at all, no reply will come to undo the cart's entry,
                // so it is dropped at once.
                if (t->transaction != GM_TRADE_TRANSACT_NONE ||
                    !TradeStart(t, GM_TRADE_TRANSACT_ADD_ITEM, words[0], words[1]))
                    FrameSendMsg(notify.childId, GM_TRADE_CART_MSG_DROP_LAST, nullptr, nullptr);
            } else if (notify.notifyId == GM_TRADE_CART_NOTIFY_REMOVED && t->state != GM_TRADE_STATE_FINAL) {
                // Queued even while a request is pending; TradeContinueQueue then returns without
                // sending, and the item is taken back after the reply.
                t->revokeQueue.Add(words[0]);
                TradeContinueQueue(t);
            }
            break;
        }
        case GM_TRADE_CHILD_GOLD_PLAYER:
            // In EDIT a changed amount needs no action, as it is read on submitting. A non-empty
            // queue is already leading back to editing, so no further marker is added.
            if (notify.notifyId == GM_GOLD_EDIT_NOTIFY_VALUE && t->state != GM_TRADE_STATE_FINAL &&
                t->state != GM_TRADE_STATE_EDIT && !t->revokeQueue.Count()) {
                uint32_t gold = 0, count = 0;
                const TradeItem* items = nullptr;
                TradeCliGetOwnOffer(&gold, &count, &items);
                const uint32_t amount = notify.data ? *static_cast<const uint32_t*>(notify.data) : 0;
                // Only lowering the amount withdraws the offer. With 500 submitted, typing 300
                // queues a 0 and starts the way back to EDIT, while typing 600 does nothing here.
                // The new amount is sent when the player submits again.
                if (amount < gold) {
                    t->revokeQueue.Add(0);
                    TradeContinueQueue(t);
                }
            }
            break;
        default:
            break;
    }
}

void TradeCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* param = static_cast<const GmTradeCreate*>(CreateParam(data));
    auto* t = GmCtlObjNew<TradeObj>(hdr, "!*hdr.param");
    t->frame = hdr.frameId;
    t->partnerFlags = 0;
    t->offerCount = 0;
    // Without parameters the partner is 0, and the window opens straight into editing.
    t->partner = param ? param->partner : 0;
    LogMsg(LOG_DEBUG, "Trade: the window opens with player %u", t->partner);
    t->transaction = GM_TRADE_TRANSACT_NONE;
    // These are the same ids that TradeGameMsg handles; a new case there needs its id registered
    // here as well.
    for (uint32_t msg :
         {UI_MSG_TRADE_CANCELED, UI_MSG_TRADE_PARTNER_OFFERED, UI_MSG_TRADE_COMPLETED,
          UI_MSG_TRADE_PARTNER_NOTICE, UI_MSG_TRADE_PARTNER_OFFER_CLEARED, UI_MSG_TRADE_RESULT_3,
          UI_MSG_TRADE_OFFER_COUNT, UI_MSG_TRADE_REQUEST_REJECTED, UI_MSG_TRADE_REQUEST_ACCEPTED})
        FrameRegisterMsg(hdr.frameId, msg);
    // The state is set before either set of controls is built, since the build functions read it.
    // A request from another player begins at the prompt; otherwise the trade starts in EDIT.
    if (param && param->request) {
        t->state = GM_TRADE_STATE_NONE;
        TradeBuildPrompt(t);
    } else {
        t->state = GM_TRADE_STATE_EDIT;
        TradeBuildControls(t);
        TradeStorePartnerName(t);
    }
    TArray<char16_t> title;
    FrameSetTitle(hdr.frameId, TradeWithName(&title, TRADE_TEXT_TITLE, t->partner));
}

// Returns true for a message it has dealt with. Cancelling, completing or an accepted close can
// destroy the window and free the object, so the caller must not use it afterwards.
bool TradeGameMsg(TradeObj* t, uint32_t msgId, const void* data) {
    switch (msgId) {
        case UI_MSG_TRADE_CANCELED:
            TradeClose(t);
            return true;
        case UI_MSG_TRADE_PARTNER_OFFERED:
            // Recorded even while the prompt is up, so that the controls built by TradeView show
            // the offer at once.
            t->partnerFlags |= GM_TRADE_PARTNER_OFFERED;
            if (t->state != GM_TRADE_STATE_NONE) {
                TradeRefreshPartner(t);
                // During a pending request the button stays locked, and TradeUnlockControls works
                // it out again from the same flags.
                if (t->transaction == GM_TRADE_TRANSACT_NONE)
                    EnableChild(t->frame, GM_TRADE_CHILD_ACCEPT, TradeAcceptable(t));
            }
            return true;
        case UI_MSG_TRADE_COMPLETED:
            TradeCompleted(t);
            return true;
        case UI_MSG_TRADE_PARTNER_NOTICE: {
            TArray<char16_t> line;
            CommCliAddMessage(GM_TRADE_CHAT_CHANNEL, TradeWithName(&line, TRADE_TEXT_NOTICE, t->partner));
            return true;
        }
        case UI_MSG_TRADE_PARTNER_OFFER_CLEARED:
            // Clearing one flag and setting the other in one step means a partner who submits
            // again has both, which is what makes TradeRefreshPartner show the warning.
            t->partnerFlags = (t->partnerFlags | GM_TRADE_PARTNER_CHANGED) & ~GM_TRADE_PARTNER_OFFERED;
            // The player had accepted an offer that no longer exists, so the acceptance falls back
            // while the player's own offer stays submitted.
            if (t->state == GM_TRADE_STATE_ACCEPTED)
                t->state = GM_TRADE_STATE_OFFERED;
            if (t->state != GM_TRADE_STATE_NONE) {
                TradeRefreshPartner(t);
                TradeStatusLine(t);
                // The state may just have changed, so label and buttons are worked out anew,
                // unless a reply is still due, which will do it.
                if (t->transaction == GM_TRADE_TRANSACT_NONE)
                    TradeUnlockControls(t);
            }
            return true;
        case UI_MSG_TRADE_RESULT_3:
            // From here the cart and gold notifications in TradeNotify start no take-backs, and
            // TradeContinueQueue sends nothing in this state.
            t->state = GM_TRADE_STATE_FINAL;
            if (const HFrame cart = TradeChild(t, GM_TRADE_CHILD_CART_PLAYER))
                FrameSendMsg(cart, GM_TRADE_CART_MSG_SET_LOCKED, AsData(1), nullptr);
            if (const HFrame gold = TradeChild(t, GM_TRADE_CHILD_GOLD_PLAYER))
                FrameSendMsg(gold, GM_GOLD_EDIT_MSG_FOLLOW, nullptr, nullptr);
            return true;
        case UI_MSG_TRADE_OFFER_COUNT:
            t->offerCount = data ? static_cast<const uint32_t*>(data)[0] : 0;
            // The count appears only in the status line, which is hidden while an offer stands and
            // does not exist at the prompt. The value is kept for later in both cases.
            if (t->state != GM_TRADE_STATE_NONE && !(t->partnerFlags & GM_TRADE_PARTNER_OFFERED))
                TradeStatusLine(t);
            return true;
        case UI_MSG_TRADE_REQUEST_REJECTED:
        case UI_MSG_TRADE_REQUEST_ACCEPTED:
            TradeFinish(t, msgId == UI_MSG_TRADE_REQUEST_ACCEPTED);
            return true;
        default:
            return false;
    }
}

// Top to bottom: the partner's header and cart, the player's header and cart, the buttons at the
// bottom right.
void TradeLayout(const TradeObj* t, float width, float height) {
    // Y grows upwards from the bottom edge: the buttons sit at 0 and the rest is stacked down from
    // the full height. With height 360 and a gap of 8, each cart is (360 - 24 - 32 - 40) / 2 = 132
    // high. The headers start at 340 and 172 and the carts at 200 and 32, so the lower cart ends
    // one gap above the buttons.
    const HFrame self = t->frame;
    const float h = std::max(2.0f, FrameGetFontHeight(self) * 0.5f);
    const float button = 24, buttonW = 100, line = 20;
    const auto place = [&](uint32_t code, float x, float y, float w, float hh) {
        // Children that don't exist are skipped, and sizes are held at 0 or more, so a window too
        // small for its contents yields no negative rectangles.
        if (const HFrame child = FrameGetChild(self, code))
            FrameSetRect(child, {x, y}, {std::max(0.0f, w), std::max(0.0f, hh)});
    };
    if (t->state == GM_TRADE_STATE_NONE) {
        place(GM_TRADE_CHILD_PROMPT, 0, button + h, width, height - button - h);
        place(GM_TRADE_CHILD_VIEW, width - 2 * buttonW - h, 0, buttonW, button);
        place(GM_TRADE_CHILD_DECLINE, width - buttonW, 0, buttonW, button);
        return;
    }
    place(GM_TRADE_CHILD_ACCEPT, width - buttonW, 0, buttonW, button);
    place(GM_TRADE_CHILD_MODIFY, width - 2 * buttonW - h, 0, buttonW, button);
    place(GM_TRADE_CHILD_CANCEL, width - 3 * buttonW - 2 * h, 0, buttonW, button);
    const float cartH = std::max(0.0f, (height - button - 4 * h - 2 * line) / 2);
    float top = height;
    place(GM_TRADE_CHILD_PARTNER_TEXT, 0, top - line, width / 2, line);
    place(GM_TRADE_CHILD_GOLD_PARTNER, width / 2, top - line, width / 2, line);
    // Shares its row with the partner's header and gold; TradeRefreshPartner shows one or the
    // other.
    place(GM_TRADE_CHILD_PARTNER_STATUS, 0, top - line, width, line);
    top -= line + h;
    place(GM_TRADE_CHILD_CART_PARTNER, 0, top - cartH, width, cartH);
    place(GM_TRADE_CHILD_WARN_MODIFIED, 0, top - cartH, width, cartH);
    top -= cartH + h;
    place(GM_TRADE_CHILD_PLAYER_TEXT, 0, top - line, width / 2, line);
    place(GM_TRADE_CHILD_GOLD_PLAYER, width / 2, top - line, width / 2, line);
    top -= line + h;
    place(GM_TRADE_CHILD_CART_PLAYER, 0, top - cartH, width, cartH);
}

}  // namespace

// OFFERED and ACCEPTED share a label because pressing the button leads back to editing from both.
TextId GmTradeModifyText(uint32_t state) {
    switch (state) {
        case GM_TRADE_STATE_EDIT:
            return TRADE_TEXT_MODIFY_EDIT;
        case GM_TRADE_STATE_OFFERED:
        case GM_TRADE_STATE_ACCEPTED:
            return TRADE_TEXT_MODIFY_SUBMITTED;
        default:
            return TRADE_TEXT_MODIFY_NONE;
    }
}

// Gives the state after a request has been accepted. The current state matters only for requests
// that don't change it, such as adding or removing an item. A rejected request must not be passed
// through here.
uint32_t GmTradeStateAfter(uint32_t state, uint32_t transaction) {
    switch (transaction) {
        case GM_TRADE_TRANSACT_CANCEL:
            return GM_TRADE_STATE_CLOSING;
        case GM_TRADE_TRANSACT_ACCEPT:
            return GM_TRADE_STATE_ACCEPTED;
        case GM_TRADE_TRANSACT_UNACCEPT:
        case GM_TRADE_TRANSACT_UNOFFER:
            return GM_TRADE_STATE_EDIT;
        case GM_TRADE_TRANSACT_OFFER:
            return GM_TRADE_STATE_OFFERED;
        default:
            return state;
    }
}

// Cases that return have dealt with the message themselves; those that break, creation and
// destruction among them, go on to FrameDefProc.
uint32_t DlgTradeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            TradeCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<TradeObj>(hdr);
            break;
        case FRAME_MSG_CLOSE: {
            // Closing is the server's to confirm: the window asks to cancel and stays meanwhile.
            TradeObj* t = GmCtlObjOf<TradeObj>(hdr);
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            // With another request pending the close is dropped, not queued, so it has to be asked
            // for again after the reply.
            if (t->transaction == GM_TRADE_TRANSACT_NONE)
                TradeStart(t, GM_TRADE_TRANSACT_CANCEL);
            return 0;
        }
        // Presses the button instead of calling TradeView, so it takes the same path as the
        // player's click. Once the trade is in view the button is gone and the message does
        // nothing.
        case GM_TRADE_MSG_VIEW:
            if (const HFrame view = FrameGetChild(hdr.frameId, GM_TRADE_CHILD_VIEW))
                CtlBtnClick(view);
            return 0;
        // Reports 1 as soon as the window has left the prompt, whether or not a request is
        // pending.
        case GM_TRADE_MSG_BUSY:
            if (out)
                *static_cast<uint32_t*>(out) =
                    GmCtlObjOf<TradeObj>(hdr)->state != GM_TRADE_STATE_NONE ? 1 : 0;
            return 0;
        case GM_TRADE_MSG_PARTNER:
            if (out)
                *static_cast<uint32_t*>(out) = GmCtlObjOf<TradeObj>(hdr)->partner;
            return 0;
        case FRAME_MSG_NOTIFY:
            // A notification that carries the window's own id does not come from one of its
            // controls and is left to the default handling.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                TradeNotify(GmCtlObjOf<TradeObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            TradeLayout(GmCtlObjOf<TradeObj>(hdr), size->width, size->height);
            return 0;
        }
        // At least 420 wide, and 360 high for the trade or 120 for the prompt. The state is used
        // as a truth value, so this relies on GM_TRADE_STATE_NONE being 0.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 420.0f), GmCtlObjOf<TradeObj>(hdr)->state ? 360.0f : 120.0f};
            return 0;
        }
        default:
            // Messages can come while no object is attached to the frame; the slot is tested
            // before TradeGameMsg gets to use it.
            if (hdr.param && *hdr.param && TradeGameMsg(GmCtlObjOf<TradeObj>(hdr), hdr.msgId, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Copies out the state, the pending request, the partner flags and the queue length. For a null
// window, or one without a trade object, it returns false and leaves the view untouched.
bool GmTradeGetView(HFrame window, GmTradeView* view) {
    const auto* t =
        window ? static_cast<const TradeObj*>(FrameGetClassInstance(window, DlgTradeProc)) : nullptr;
    if (!t)
        return false;
    *view = {t->state, t->transaction, t->partnerFlags, t->revokeQueue.Count()};
    return true;
}

// The hook is shared by all trade windows; passing null brings normal playback back.
void GmTradeSetSoundProc(void (*proc)(uint32_t fileId)) {
    s_gmTradeSoundProc = proc;
}
