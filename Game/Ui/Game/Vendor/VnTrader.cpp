// The trader's two pages: the server sets the price at the moment of the deal, so the player asks
// for a quote, and may accept it while it is held. Both pages run the same quote cycle; a quote
// the page drops is cancelled so that the server does not keep it.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

// Runs the quote cycle as a state machine on each page: INITIAL while it is built, IDLE,
// REQUESTING_QUOTE, HAVE_QUOTE, TRANSACTING, and back to IDLE through the page's reset function.
// The page procs hand game messages to the stock, quote and reply functions, which ignore an
// answer that does not fit the current state or the quoted item. A click sends a request and moves
// the state; the answer fills a detail entry and enables the deal button. Both pages list items
// with one entry proc, VnTradeEntryProc, and share the basic layout and measuring.
constexpr TextId VN_TRADE_TEXT_BUY = 964;
constexpr TextId VN_TRADE_TEXT_SELL = 1045;
constexpr TextId VN_TRADE_TEXT_GOLD = 1043;
constexpr TextId VN_TRADE_TEXT_QUANTITY = 1044;
constexpr TextId VN_TRADE_TEXT_BUY_QUOTE = 1050;
constexpr TextId VN_TRADE_TEXT_BUY_HELP = 1051;
constexpr TextId VN_TRADE_TEXT_BUY_HELP_RUNES = 99907;
constexpr TextId VN_TRADE_TEXT_BUY_HELP_QUOTE = 1052;
constexpr TextId VN_TRADE_TEXT_BUY_GOLD_LABEL = 1053;
constexpr TextId VN_TRADE_TEXT_BUY_GOLD_UNKNOWN = 1054;
constexpr TextId VN_TRADE_TEXT_SELL_QUOTE = 1057;
constexpr TextId VN_TRADE_TEXT_SELL_HELP = 1058;
constexpr TextId VN_TRADE_TEXT_SELL_HELP_QUOTE = 1059;
constexpr TextId VN_TRADE_TEXT_SELL_GOLD_LABEL = 1062;
constexpr TextId VN_TRADE_TEXT_SELL_GOLD_UNKNOWN = 1063;
// Compared with the first word of the trader's record; it selects another help text on the buy
// page.
constexpr uint32_t VN_TRADE_KIND_RUNES = 14;
constexpr uint32_t VN_TRADE_COLOR_GREY = 0xFFA0A0A0;
// Ten professions and one button for profession 0, which stands for items of no particular
// profession.
constexpr uint32_t VN_TRADE_PROF_BUTTONS = 11;
// Means no profession. It equals the button count by value alone; the two are used for different
// things.
constexpr uint32_t VN_TRADE_PROF_NONE = 11;
// Items with this bit are hidden from the sell list for trader kinds 10, 11 and 258.
constexpr uint32_t VN_TRADE_ITEM_FLAG_NOT_TRADED = 0x100;

// The lot size is a byte of the trader's record; 0 would divide, so it counts as 1.
uint32_t VnTradeLot(const CharVendorNotice& record) {
    // The bytes above the lowest are dropped: a word of 0x30A gives a lot of 10.
    const uint32_t lot = record.words[1] & 0xFF;
    return lot ? lot : 1;
}

// These are the states in which dropping the quote must be told to the server. TRANSACTING is not
// among them, so a reset after a deal was sent cancels nothing.
bool VnTradeHoldsQuote(uint32_t state) {
    return state == VN_TRADE_REQUESTING_QUOTE || state == VN_TRADE_HAVE_QUOTE;
}

// ---- Profession buttons (the skill unlock page's: a radio button that carries its profession) ----

uint32_t VnTradeProfOf(HFrame button) {
    // Stays at no profession when there is no button or it gives no answer.
    uint32_t profession = VN_TRADE_PROF_NONE;
    if (button)
        FrameSendMsg(button, VN_PROFESSION_MSG_GET, nullptr, &profession);
    return profession;
}

// ---- Entries ----

void VnTradeEntryPrice(HFrame entry, uint32_t price) {
    // Shows a price in an entry. The amount goes to the gold child in both forms of entry, before
    // the detail form returns.
    const HFrame gold = FrameGetChild(entry, VN_TRADE_ITEM_CHILD_GOLD);
    if (gold)
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(price), nullptr);
    // The detail form has no text for an unknown price, so there is nothing to switch between.
    if (FrameTestStyles(entry, VN_ITEM_STYLE_DETAIL))
        return;
    // A price of 0 means unknown: the amount is hidden and the text that shares its place appears.
    FrameShow(gold, price != 0);
    ShowChild(entry, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN, price == 0);
}

// An entry of the sell list that adds how many whole lots the player's stack holds, and colours
// that number when there is not even one.
class CVnTradeSellItem : public CVnItem {
public:
    void Refresh(bool first) override;
    void SetTooltip() override;

    // Replaced by VN_TRADE_ITEM_MSG_LOT, which keeps it at 1 or more; VnTradeUnits divides by it.
    uint32_t m_lot = 1;
};

// Runs the base refresh first, then brings the lot count up to date. Entries without the quantity
// text, such as the detail form, stop after the base part.
void CVnTradeSellItem::Refresh(bool first) {
    CVnItem::Refresh(first);
    const HFrame text = FrameGetChild(m_frameId, VN_TRADE_ITEM_CHILD_QUANTITY);
    if (!text)
        return;
    // An empty entry or an item that is no longer valid counts as a quantity of 0, so the item's
    // data is not asked for.
    const uint32_t quantity = m_itemId && ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
    const uint32_t units = VnTradeUnits(quantity, m_lot);
    // Hidden when the lot is 1 and there are fewer than two units. A lot of 1 with 5 items shows
    // 5; a lot of 10 with 7 items shows 0, in the warning colour.
    const bool shown = !(m_lot < 2 && units < 2);
    FrameShow(text, shown);
    if (!shown)
        return;
    TArray<char16_t> coded;
    SetCoded(text,
             TextEncodeToBuffer(&coded, VN_TRADE_TEXT_QUANTITY, TEXT_PARAM_NUM1, units, TEXT_PARAM_END));
    FrameSendMsg(text, 90, AsData(quantity < m_lot ? VN_COLOR_WARNING : VN_COLOR_TEXT), nullptr);
}

// With a lot of 2 or more, the tooltip is given the lot size as its count and not the size of the
// player's stack.
void CVnTradeSellItem::SetTooltip() {
    if (m_lot < 2) {
        CVnItem::SetTooltip();
        return;
    }
    const GmTipItemStackParam tip = {m_itemId, m_lot, 255};
    FrameSetTooltip(m_frameId, 0, GmTipItemCountProc, &tip, sizeof(tip));
}

// Handles entries of both lists and both detail frames, and leaves other messages to VnItemProc.
// The flag and the type must agree: with sell true, the lot message casts the item to
// CVnTradeSellItem.
template <class T>
uint32_t VnTradeEntryProc(const FrameMsgHdr& hdr, void* data, void* out, bool sell) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The object is built here and handed to VnItemCreate, so the frame can hold a derived
            // item class.
            auto* item = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
            item->m_frameId = hdr.frameId;
            const HFrame self = hdr.frameId;
            const uint32_t* itemId = static_cast<const uint32_t*>(CreateParam(data));
            VnItemCreate(hdr, nullptr, item);
            // A detail entry gets the gold child alone; its labels, unknown-price text and
            // quantity are left out.
            const bool detail = FrameTestStyles(self, VN_ITEM_STYLE_DETAIL) != 0;
            const HFrame gold = FrameCreate(self, detail ? 0x20000 : 0, VN_TRADE_ITEM_CHILD_GOLD, GmGoldProc,
                                            nullptr, u"Gold");
            if (!detail) {
                // A new entry has no price yet. VnTradeEntryPrice shows the amount once a price
                // other than 0 comes in.
                FrameShow(gold, false);
                const HFrame label =
                    MakeText(self, 0x8000, VN_TRADE_ITEM_CHILD_GOLD_LABEL,
                             sell ? VN_TRADE_TEXT_SELL_GOLD_LABEL : VN_TRADE_TEXT_BUY_GOLD_LABEL);
                FrameSendMsg(label, 90, AsData(VN_TRADE_COLOR_GREY), nullptr);
                MakeText(self, 0x8000, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN,
                         sell ? VN_TRADE_TEXT_SELL_GOLD_UNKNOWN : VN_TRADE_TEXT_BUY_GOLD_UNKNOWN);
                if (sell) {
                    const HFrame quantity = FrameCreate(self, 0x20000, VN_TRADE_ITEM_CHILD_QUANTITY,
                                                        CtlTextProc, nullptr, u"TxtQuantity");
                    FrameSendMsg(quantity, 91, AsData(16), nullptr);
                    FrameShow(quantity, false);
                }
            }
            // Set after the children exist, because Refresh looks the quantity text up by its
            // child code. The detail frames are created without an item and stay empty until a
            // quote arrives.
            if (itemId)
                VnItemSetItem(self, *itemId);
            // Goes straight to the default proc, not through VnItemProc, since VnItemCreate has
            // already run for this message.
            return FrameDefProc(hdr, data, out);
        }
        case VN_TRADE_ITEM_MSG_PRICE:
            VnTradeEntryPrice(hdr.frameId, Value(data));
            return 0;
        case VN_TRADE_ITEM_MSG_LOT:
            // Buy entries take no lot, and a frame without an object yet is left alone.
            if (sell && *hdr.param) {
                auto* item = static_cast<CVnTradeSellItem*>(static_cast<CVnItem*>(*hdr.param));
                item->m_lot = std::max(Value(data), 1u);
                // An empty entry just remembers the lot. One with an item must rebuild both its
                // tooltip and its count, as both depend on the lot.
                if (item->m_itemId) {
                    item->SetTooltip();
                    item->Refresh(false);
                }
            }
            return 0;
        case FRAME_MSG_SIZE: {
            // The base places its own parts first; the children added here are then placed, and
            // the base's result is returned.
            const uint32_t result = VnItemProc(hdr, data, out);
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const float w = 90, h = 16;
            // Amount and unknown-price text share one rectangle because VnTradeEntryPrice shows
            // one of them at a time. In an entry 200 wide they start at 110 and the label at 20.
            for (uint32_t code : {VN_TRADE_ITEM_CHILD_GOLD, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN})
                if (const HFrame child = FrameGetChild(hdr.frameId, code))
                    FrameSetRect(child, {std::max(0.0f, size->width - w), size->height - h}, {w, h});
            if (const HFrame label = FrameGetChild(hdr.frameId, VN_TRADE_ITEM_CHILD_GOLD_LABEL))
                FrameSetRect(label, {std::max(0.0f, size->width - 2 * w), size->height - h}, {w, h});
            if (const HFrame quantity = FrameGetChild(hdr.frameId, VN_TRADE_ITEM_CHILD_QUANTITY))
                FrameSetRect(quantity, {std::max(0.0f, size->width - w), 0}, {w, h});
            return result;
        }
        default:
            break;
    }
    return VnItemProc(hdr, data, out);
}

// ---- Buy page ----

struct VnTradeBuyObj {
    HFrame frame;
    // The item the current request, quote or deal is about, which may differ from the list's
    // selection. It is 0 when the page is idle.
    uint32_t quoteItemId;
    // The price from the quote, valid while a quote is held or being accepted. The purchase is
    // sent with this value.
    uint32_t price;
    // True for the trader kind that sells by profession; the page then has the profession buttons
    // and filters its stock.
    bool professionMode;
    uint32_t lot;
    // Begins as INITIAL and leaves it at the end of creation, when the first reset makes it IDLE.
    uint32_t state;
};

HFrame VnTradeBuyList(const VnTradeBuyObj* page) {
    return ListOf(page->frame, VN_TRADE_BUY_CHILD_LIST);
}

// Gives the selected item's id, as the list uses item ids for its codes, or 0 when nothing is
// selected.
uint32_t VnTradeBuySelection(const VnTradeBuyObj* page) {
    uint32_t code = 0;
    return CtlFrameListGetSelection(VnTradeBuyList(page), &code) ? code : 0;
}

// The one way back to IDLE. It cancels a held quote, forgets the item and price, and returns the
// buttons, detail and help text to how they look without a quote. Calling it on an idle page just
// refreshes the controls.
void VnTradeBuyReset(VnTradeBuyObj* page) {
    // Must come before the state is overwritten, as the state tells whether there is a quote to
    // cancel.
    if (VnTradeHoldsQuote(page->state))
        CharCliSend75(VN_SERVICE_TRADE_BUY);
    if (page->state != VN_TRADE_IDLE) {
        page->state = VN_TRADE_IDLE;
        page->quoteItemId = 0;
        page->price = 0;
    }
    const HFrame self = page->frame;
    EnableChild(self, VN_TRADE_BUY_CHILD_BUY, false);
    ShowChild(self, VN_TRADE_BUY_CHILD_REQUEST, true);
    // The selection outlives a dropped quote, so the player can ask again for the same item at
    // once.
    EnableChild(self, VN_TRADE_BUY_CHILD_REQUEST, VnTradeBuySelection(page) != 0);
    const HFrame detail = FrameGetChild(self, VN_TRADE_BUY_CHILD_DETAIL);
    VnItemClear(detail);
    FrameShow(detail, false);
    ShowChild(self, VN_TRADE_BUY_CHILD_HELP_QUOTE, true);
}

// Shows the entries of one profession and hides the rest. Entries stay in the list, so changing
// the profession needs no new stock from the server.
void VnTradeBuyFilter(VnTradeBuyObj* page, uint32_t profession) {
    const HFrame list = VnTradeBuyList(page);
    uint32_t code = 0;
    for (HFrame entry = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); entry;
         entry = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code)) {
        // An item that cannot be named counts as having no profession, so it appears under the
        // button for 0.
        const uint32_t own = Nameable(code) ? ItemCliGetProfession(code) : VN_TRADE_PROF_NONE;
        // Profession 5 shows items of profession 5 alone; profession 0 shows those marked 0 and
        // those marked as having none.
        const bool shown = profession ? own == profession : (own == 0 || own == VN_TRADE_PROF_NONE);
        CtlFrameListShowItem(list, code, shown);
    }
}

// Builds the page from the trader's record, whose first word is the kind and second the lot. A
// missing record or another service's record trips an assertion.
void VnTradeBuyCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_TRADE_BUY)
        AssertFailed("CHAR_TRANSACTION_TRADE_BUY == createParam.service", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnTradeBuyObj>(hdr, "!*hdr.param");
    const uint32_t kind = record->words[0];
    *page = {hdr.frameId, 0, 0, kind == VN_TRADE_KIND_PROFESSIONS, VnTradeLot(*record), VN_TRADE_INITIAL};
    const HFrame self = hdr.frameId;
    const HFrame background =
        FrameCreate(self, 0, VN_TRADE_BUY_CHILD_BACKGROUND, UiCtlFrameProc, nullptr, u"QuoteBackground");
    FrameSetClassFlags(background, UiCtlFrameProc, UI_CTL_FRAME_STYLE_LOOK_2, 0);
    // Puts the background behind its siblings, since the detail entry is laid over the same area.
    FrameSetSiblingLayer(background, -1);
    MakeButton(self, 0x40000, VN_TRADE_BUY_CHILD_BUY, VN_TRADE_TEXT_BUY);
    MakeButton(self, 0x40000, VN_TRADE_BUY_CHILD_EXIT, VN_TEXT_EXIT);
    // Counts down from the last button, which alone gets the extra style bit 0x100000, as on the
    // skill unlock page.
    if (page->professionMode)
        for (uint32_t i = VN_TRADE_PROF_BUTTONS; i-- > 0;) {
            const uint32_t style = i == VN_TRADE_PROF_BUTTONS - 1 ? 0x180100 : 0x80100;
            const HFrame button = FrameCreate(self, style, VN_TRADE_BUY_CHILD_PROF_FIRST + i,
                                              VnProfessionButtonProc, nullptr, nullptr);
            FrameSendMsg(button, VN_PROFESSION_MSG_SET, AsData(VnTradeProfessionOfButton(i)), nullptr);
        }
    MakeButton(self, 0x40000, VN_TRADE_BUY_CHILD_REQUEST, VN_TRADE_TEXT_BUY_QUOTE);
    FrameCreate(self, 0xc000, VN_TRADE_BUY_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    FrameCreate(self, 0x1000, VN_TRADE_BUY_CHILD_DETAIL, VnTradeBuyItemProc, nullptr, u"ItemDetail");
    MakeListView(self, 0x20000, VN_TRADE_BUY_CHILD_LIST, 0x18000, u"ListItems");
    const HFrame label = MakeText(self, 0x28000, VN_TRADE_BUY_CHILD_GOLD_LABEL, VN_TRADE_TEXT_GOLD);
    FrameSendMsg(label, 90, AsData(VN_COLOR_TEXT), nullptr);
    MakeText(self, 0, VN_TRADE_BUY_CHILD_HELP,
             kind == VN_TRADE_KIND_RUNES ? VN_TRADE_TEXT_BUY_HELP_RUNES : VN_TRADE_TEXT_BUY_HELP);
    MakeText(self, 0, VN_TRADE_BUY_CHILD_HELP_QUOTE, VN_TRADE_TEXT_BUY_HELP_QUOTE);
    // Applied after the children exist, so the form finds the frames it names.
    FrameApplyForm(self, u"VnTradeBuy");
    // Turns INITIAL into IDLE. No cancel goes out, as INITIAL holds no quote.
    VnTradeBuyReset(page);
    // These match the game messages handled in VnTradeBuyPageProc; a new case there must be
    // registered here.
    for (uint32_t msg : {UI_MSG_VENDOR_RESULT, UI_MSG_LISTS_PAIRS, UI_MSG_VENDOR_KIND, UI_MSG_VENDOR_QUOTE,
                         UI_MSG_ITEM_GOLD_CHANGED})
        FrameRegisterMsg(self, msg);
}

// Refills the list from the trader's stock, given as item ids with their prices in a second array
// of the same order.
void VnTradeBuyStock(VnTradeBuyObj* page, const CharListsNotice* notice) {
    if (!notice || notice->kind != VN_SERVICE_TRADE_BUY)
        return;
    // A held quote belongs to the old stock, so it is cancelled before the list is filled anew.
    VnTradeBuyReset(page);
    const HFrame list = VnTradeBuyList(page);
    CtlMsgSignal86(list);
    // Items and prices are read in pairs, so the shorter array sets the count: 5 items with 3
    // prices give 3 entries. A missing array gives none.
    const uint32_t count = notice->values0 && notice->values1 ? std::min(notice->count0, notice->count1) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t item = notice->values0[i];
        // An unknown item is logged and left out; the remaining stock is still listed.
        if (!item || !ItemCliValidate(item)) {
            LogMsg(LOG_ERROR, "Vendor: trader's stock names unknown item %u; skipped", item);
            continue;
        }
        // The item id serves as the entry's code, so a repeated item is skipped and the first
        // price stands.
        if (CtlFrameListGetItemFrameId(list, item))
            continue;
        const HFrame entry = CtlFrameListAddItem(list, 0, item, VnTradeBuyItemProc, &item);
        FrameSendMsg(entry, VN_ITEM_MSG_SET_NAME_VALUE, AsData(page->lot), nullptr);
        FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, AsData(notice->values1[i]), nullptr);
    }
    if (!page->professionMode)
        return;
    // A fresh stock starts on the player's own profession. The filter is called directly here as
    // well, so the new entries are filtered without waiting for a notification from the button.
    const uint32_t primary = CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled());
    for (uint32_t i = 0; i < VN_TRADE_PROF_BUTTONS; ++i)
        if (VnTradeProfessionOfButton(i) == primary) {
            CtlBtnSetChecked(FrameGetChild(page->frame, VN_TRADE_BUY_CHILD_PROF_FIRST + i), true);
            VnTradeBuyFilter(page, primary);
        }
}

// Takes the server's price and offers it to the player.
void VnTradeBuyQuote(VnTradeBuyObj* page, const uint32_t* words) {
    // An answer counts while one is awaited and when it names the item asked about. This drops
    // late answers to a request the page has already cancelled.
    if (!words || page->state != VN_TRADE_REQUESTING_QUOTE || words[0] != page->quoteItemId)
        return;
    const HFrame self = page->frame;
    // The entry may have left the list since the request. The state is still REQUESTING_QUOTE
    // here, so the reset also cancels the quote at the server.
    if (!CtlFrameListGetItemFrameId(VnTradeBuyList(page), page->quoteItemId)) {
        VnTradeBuyReset(page);
        return;
    }
    page->state = VN_TRADE_HAVE_QUOTE;
    page->price = words[1];
    const HFrame detail = FrameGetChild(self, VN_TRADE_BUY_CHILD_DETAIL);
    VnItemSetItem(detail, page->quoteItemId);
    FrameSendMsg(detail, VN_ITEM_MSG_SET_NAME_VALUE, AsData(page->lot), nullptr);
    FrameSendMsg(detail, VN_TRADE_ITEM_MSG_PRICE, AsData(page->price), nullptr);
    // The Request button and the quote help give way to the detail entry, which appears in the
    // area the help text used.
    ShowChild(self, VN_TRADE_BUY_CHILD_REQUEST, false);
    ShowChild(self, VN_TRADE_BUY_CHILD_HELP_QUOTE, false);
    FrameShow(detail, true);
    // Gold equal to the price is enough: with 500 gold a price of 500 enables Buy and 501 does
    // not. A later change of gold repeats this test in the page proc.
    EnableChild(self, VN_TRADE_BUY_CHILD_BUY, ItemCliGetGold() >= page->price);
    FrameRelayout(self);
}

// Handles the end of a step: UI_MSG_VENDOR_KIND reports a purchase that went through, the other
// message a refusal.
void VnTradeBuyReply(VnTradeBuyObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != VN_SERVICE_TRADE_BUY)
        return;
    const HFrame self = page->frame;
    if (msgId == UI_MSG_VENDOR_KIND) {
        if (page->state != VN_TRADE_TRANSACTING)
            return;
        // The entry takes on the price just paid. This must precede the reset, which clears both
        // the item and the price.
        if (const HFrame entry = CtlFrameListGetItemFrameId(VnTradeBuyList(page), page->quoteItemId))
            FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, AsData(page->price), nullptr);
        VnTradeBuyReset(page);
        VnPlaySound(VN_SOUND_BUY);
        return;
    }
    // A refusal matters while an answer is awaited; in other states it is ignored.
    if (page->state != VN_TRADE_TRANSACTING && page->state != VN_TRADE_REQUESTING_QUOTE)
        return;
    // A new dialog takes the same child code, so one left from an earlier refusal is destroyed
    // first.
    if (const HFrame old = FrameGetChild(self, VN_TRADE_BUY_CHILD_ERROR))
        FrameDestroy(old);
    // The item is gone from the trader's stock only when the quote itself was refused; a refused
    // purchase keeps it.
    if (words[1] == VN_TRADE_ERROR_GONE && page->state == VN_TRADE_REQUESTING_QUOTE && page->quoteItemId)
        CtlMsgSend88(VnTradeBuyList(page), page->quoteItemId);
    UiErrorDialogCreate(self, VN_TRADE_BUY_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_TRADE_BUY, words[1])), false, false);
    // The player can try again from IDLE. If the quote itself was refused, the state is still
    // REQUESTING_QUOTE and the reset sends a cancel as well.
    VnTradeBuyReset(page);
}

// Turns clicks and selections into steps of the quote cycle. Each button checks the state again
// for itself, so a click that comes at the wrong moment does nothing.
void VnTradeBuyNotify(VnTradeBuyObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    const uint32_t code = notify.childCode;
    if (code >= VN_TRADE_BUY_CHILD_PROF_FIRST &&
        code < VN_TRADE_BUY_CHILD_PROF_FIRST + VN_TRADE_PROF_BUTTONS) {
        // Acts on the button gaining the check, so a change of profession filters the list once
        // and not again for the button that lost it.
        if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED)
            VnTradeBuyFilter(page, VnTradeProfOf(notify.childId));
        return;
    }
    switch (code) {
        case VN_TRADE_BUY_CHILD_REQUEST: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
                break;
            uint32_t item = VnTradeBuySelection(page);
            if (page->state != VN_TRADE_IDLE || !item)
                break;
            CharCliSend76(VN_SERVICE_TRADE_BUY, 0, 0, 0, nullptr, 0, 1, &item);
            EnableChild(self, VN_TRADE_BUY_CHILD_REQUEST, false);
            page->state = VN_TRADE_REQUESTING_QUOTE;
            // Kept so that VnTradeBuyQuote can match the answer to this request even if the
            // selection has moved on.
            page->quoteItemId = item;
            break;
        }
        case VN_TRADE_BUY_CHILD_BUY: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || page->state != VN_TRADE_HAVE_QUOTE ||
                !page->quoteItemId)
                break;
            // Buys the quoted item and not the current selection, so item and price belong
            // together.
            uint32_t item = page->quoteItemId;
            CharCliVendorTransact(VN_SERVICE_TRADE_BUY, page->price, 0, nullptr, nullptr, 0, 1, &item,
                                  nullptr);
            // Until the reply arrives, selecting or clearing in the list no longer resets the
            // page, since the deal is already on its way.
            page->state = VN_TRADE_TRANSACTING;
            EnableChild(self, VN_TRADE_BUY_CHILD_BUY, false);
            break;
        }
        case VN_TRADE_BUY_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_TRADE_BUY_CHILD_LIST:
            // With nothing selected a quote has no item on view, so it is dropped, unless the deal
            // has already been sent.
            if (notify.notifyId == CTL_FRAMELIST_NOTIFY_CLEARED && page->state != VN_TRADE_TRANSACTING) {
                VnTradeBuyReset(page);
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                if (page->state == VN_TRADE_TRANSACTING)
                    break;
                // Choosing another item cancels the quote; choosing the quoted one again keeps it.
                if (VnTradeHoldsQuote(page->state) && Value(notify.data) != page->quoteItemId)
                    VnTradeBuyReset(page);
                // Reached either because the page was idle or because the reset just made it so.
                // With a quote kept above, the Request button stays as it is.
                if (page->state == VN_TRADE_IDLE)
                    EnableChild(self, VN_TRADE_BUY_CHILD_REQUEST, true);
            }
            break;
        default:
            break;
    }
}

// Places what the two pages have in common; the caller passes its own child codes and button
// order.
void VnTradeLayout(HFrame frame, float width, float height, uint32_t listCode, uint32_t detailCode,
                   const uint32_t* buttons, uint32_t buttonCount, uint32_t helpCode, uint32_t helpQuoteCode) {
    const float button = 24, line = 20, gap = 4, detailH = 110;
    float x = width;
    for (uint32_t i = 0; i < buttonCount; ++i)
        if (const HFrame b = FrameGetChild(frame, buttons[i])) {
            // Buttons run from the right edge leftwards: at width 500 the first starts at 400, the
            // second at 296, the third at 192. An absent button leaves no hole, as x moves just
            // for those found.
            x -= 100;
            FrameSetRect(b, {std::max(0.0f, x), 0}, {100, button});
            x -= gap;
        }
    float y = button + gap;
    // The detail entry and the quote help share an origin because one is hidden while the other is
    // shown.
    for (uint32_t code : {detailCode, helpQuoteCode, uint32_t(VN_TRADE_SELL_CHILD_BACKGROUND)})
        if (const HFrame child = FrameGetChild(frame, code))
            FrameSetRect(child, {0, y}, {width, code == helpQuoteCode ? line : detailH});
    y += detailH + gap;
    if (const HFrame help = FrameGetChild(frame, helpCode))
        FrameSetRect(help, {0, height - line}, {width, line});
    // The list takes what is left between the detail area and the help line: at height 460 it
    // starts at 28 + 110 + 4 = 142 and is 460 - 20 - 4 - 142 = 294 high.
    if (const HFrame list = FrameGetChild(frame, listCode))
        FrameSetRect(list, {0, y}, {width, std::max(0.0f, height - line - gap - y)});
}

void VnTradeBuyLayout(HFrame frame, float width, float height) {
    static constexpr uint32_t BUTTONS[] = {VN_TRADE_BUY_CHILD_BUY, VN_TRADE_BUY_CHILD_REQUEST,
                                           VN_TRADE_BUY_CHILD_EXIT};
    VnTradeLayout(frame, width, height, VN_TRADE_BUY_CHILD_LIST, VN_TRADE_BUY_CHILD_DETAIL, BUTTONS, 3,
                  VN_TRADE_BUY_CHILD_HELP, VN_TRADE_BUY_CHILD_HELP_QUOTE);
    // The player's gold fills the row from its label's words to the buttons: a narrow page never
    // lays the amount over "Gold:".
    const float button = 24, gap = 4;
    // Counts three buttons with three gaps, the last of which keeps the gold off them: at width
    // 500 this is 188, while the leftmost button starts at 192.
    const float buttonsLeft = std::max(0.0f, width - 3 * 100 - 3 * gap);
    float goldLeft = 0;
    if (const HFrame label = FrameGetChild(frame, VN_TRADE_BUY_CHILD_GOLD_LABEL)) {
        // The label is as wide as its words but at most 60, so a long translation cannot push the
        // amount out of the row.
        const float labelW = std::min(60.0f, FrameMeasure(label, {60, button}).x);
        FrameSetRect(label, {0, 0}, {labelW, button});
        goldLeft = labelW + gap;
    }
    if (const HFrame gold = FrameGetChild(frame, VN_TRADE_BUY_CHILD_GOLD))
        FrameSetRect(gold, {goldLeft, 0}, {std::max(0.0f, buttonsLeft - goldLeft), button});
    // The profession buttons share the help line's row, from the left.
    for (uint32_t i = 0; i < VN_TRADE_PROF_BUTTONS; ++i)
        if (const HFrame b = FrameGetChild(frame, VN_TRADE_BUY_CHILD_PROF_FIRST + i))
            FrameSetRect(b, {float(i) * 34, height - 20}, {32, 20});
}

// ---- Sell page ----

struct VnTradeSellObj {
    HFrame frame;
    // The item being quoted or sold. It is separate from the selection, which may change while a
    // sale is under way.
    uint32_t quoteItemId;
    uint32_t price;
    // Items whose prices are still to be asked for. It fills up while the page is being built and
    // is emptied by VnTradeSellSendRequests.
    TArray<uint32_t> requests{32};
    // Follows the inventory's selection through its notifications; 0 means nothing is selected.
    uint32_t selectedItemId;
    uint32_t lot;
    uint32_t state;
};

// Asks the inventory for the item's entry. The result is 0 when the inventory child is absent or
// does not show a matching entry.
HFrame VnTradeSellEntry(const VnTradeSellObj* page, uint32_t item) {
    HFrame entry = 0;
    if (const HFrame browser = FrameGetChild(page->frame, VN_TRADE_SELL_CHILD_INVENTORY))
        FrameSendMsg(browser, VN_INV_MSG_FIND, AsData(item), &entry);
    return entry;
}

// A quote can be asked for when the page is idle and the selected item exists with at least one
// full lot: with a lot of 10, a stack of 9 is refused.
bool VnTradeSellCanAsk(const VnTradeSellObj* page) {
    const uint32_t item = page->selectedItemId;
    return page->state == VN_TRADE_IDLE && item && ItemCliValidate(item) &&
           ItemCliGetQuantity(item) >= page->lot;
}

// Does for selling what VnTradeBuyReset does for buying: cancels a held quote, forgets item and
// price, and restores the controls.
void VnTradeSellReset(VnTradeSellObj* page) {
    if (VnTradeHoldsQuote(page->state))
        CharCliSend75(VN_SERVICE_TRADE_SELL);
    // The state has to become IDLE before the Request button is set below, because
    // VnTradeSellCanAsk refuses in any other state.
    if (page->state != VN_TRADE_IDLE) {
        page->state = VN_TRADE_IDLE;
        page->quoteItemId = 0;
        page->price = 0;
    }
    const HFrame self = page->frame;
    EnableChild(self, VN_TRADE_SELL_CHILD_SELL, false);
    ShowChild(self, VN_TRADE_SELL_CHILD_REQUEST, true);
    EnableChild(self, VN_TRADE_SELL_CHILD_REQUEST, VnTradeSellCanAsk(page));
    const HFrame detail = FrameGetChild(self, VN_TRADE_SELL_CHILD_DETAIL);
    VnItemClear(detail);
    FrameShow(detail, false);
    ShowChild(self, VN_TRADE_SELL_CHILD_HELP_QUOTE, true);
}

// Empties the queue in batches taken from its end. With 25 items waiting and a batch of 10, the
// last ten go first, then the ten before them, then the remaining five.
void VnTradeSellSendRequests(VnTradeSellObj* page) {
    while (page->requests.Count()) {
        const uint32_t n = std::min(page->requests.Count(), VN_TRADE_PRICE_CHECK_BATCH);
        const uint32_t first = page->requests.Count() - n;
        // The second argument is 1 for these list prices and 0 when the player asks for a quote.
        CharCliSend76(VN_SERVICE_TRADE_SELL, 1, 0, n, page->requests.Ptr() + first, 0, 0, nullptr);
        // Shortened after sending, because the message is built from a pointer into this array.
        page->requests.SetCount(first);
    }
}

// Prepares an entry the inventory has just added and queues its item for a price. Items the
// inventory does not show are given their lot but no price request.
void VnTradeSellAdded(VnTradeSellObj* page, uint32_t item) {
    const HFrame entry = VnTradeSellEntry(page, item);
    if (!entry)
        return;
    FrameSendMsg(entry, VN_ITEM_MSG_SET_NAME_VALUE, AsData(page->lot), nullptr);
    FrameSendMsg(entry, VN_TRADE_ITEM_MSG_LOT, AsData(page->lot), nullptr);
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(page->frame, VN_TRADE_SELL_CHILD_INVENTORY), VN_INV_MSG_IS_SHOWN, AsData(item),
                 &shown);
    if (!shown)
        return;
    page->requests.Add(item);
    // While the page is being built the queue just grows and creation sends it in batches.
    // Afterwards a new item is asked about at once.
    if (page->state != VN_TRADE_INITIAL)
        VnTradeSellSendRequests(page);
}

// Builds the sell page. The order matters more than on the buy page, because the inventory can
// report items and a selection while it is being created.
void VnTradeSellCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_TRADE_SELL)
        AssertFailed("CHAR_TRANSACTION_TRADE_SELL == createParam.service", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnTradeSellObj>(hdr, "!*hdr.param");
    page->frame = hdr.frameId;
    page->quoteItemId = page->price = page->selectedItemId = 0;
    page->lot = VnTradeLot(*record);
    // Must be set before the inventory exists: VnTradeSellAdded and the selection handling both
    // test for INITIAL to hold back until the page is complete.
    page->state = VN_TRADE_INITIAL;
    const HFrame self = hdr.frameId;
    const HFrame background =
        FrameCreate(self, 0, VN_TRADE_SELL_CHILD_BACKGROUND, UiCtlFrameProc, nullptr, u"QuoteBackground");
    FrameSetClassFlags(background, UiCtlFrameProc, UI_CTL_FRAME_STYLE_LOOK_2, 0);
    FrameSetSiblingLayer(background, -1);
    MakeButton(self, 0x40000, VN_TRADE_SELL_CHILD_EXIT, VN_TEXT_EXIT);
    MakeButton(self, 0x40000, VN_TRADE_SELL_CHILD_REQUEST, VN_TRADE_TEXT_SELL_QUOTE);
    MakeButton(self, 0x40000, VN_TRADE_SELL_CHILD_SELL, VN_TRADE_TEXT_SELL);
    FrameCreate(self, 0x1000, VN_TRADE_SELL_CHILD_DETAIL, VnTradeSellItemProc, nullptr, u"ItemDetail");
    // The inventory filters by VnTradeSellFilter with the trader's kind from the record, and
    // builds its entries with the sell entry proc so that they understand lots and prices.
    VnPlayerInventoryParam browser = {0, VnTradeSellFilter, record->words[0], VnTradeSellItemProc};
    FrameCreate(self, 0, VN_TRADE_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, &browser, u"PlayerInventory");
    MakeText(self, 0, VN_TRADE_SELL_CHILD_HELP, VN_TRADE_TEXT_SELL_HELP);
    MakeText(self, 0, VN_TRADE_SELL_CHILD_HELP_QUOTE, VN_TRADE_TEXT_SELL_HELP_QUOTE);
    FrameApplyForm(self, u"VnTradeSell");
    // Sends the price requests gathered while the inventory was filling.
    VnTradeSellSendRequests(page);
    // Read before the reset, which uses the selection to decide whether Request is enabled.
    page->selectedItemId = VnPlayerInventorySelectedItem(FrameGetChild(self, VN_TRADE_SELL_CHILD_INVENTORY));
    VnTradeSellReset(page);
    // These match the game messages VnTradeSellPageProc handles. Item changes are needed here
    // because the goods are the player's own and can shrink or vanish.
    for (uint32_t msg : {UI_MSG_VENDOR_RESULT, UI_MSG_LISTS_PAIRS, UI_MSG_VENDOR_KIND, UI_MSG_VENDOR_QUOTE,
                         UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_CHANGED})
        FrameRegisterMsg(self, msg);
}

// Accepts the price the trader offers, under the same conditions as VnTradeBuyQuote: an answer is
// awaited and it names the requested item.
void VnTradeSellQuote(VnTradeSellObj* page, const uint32_t* words) {
    if (!words || page->state != VN_TRADE_REQUESTING_QUOTE || words[0] != page->quoteItemId)
        return;
    const HFrame self = page->frame;
    // The item may have left the inventory since the request; the reset then cancels the quote.
    if (!VnTradeSellEntry(page, page->quoteItemId)) {
        VnTradeSellReset(page);
        return;
    }
    page->state = VN_TRADE_HAVE_QUOTE;
    page->price = words[1];
    const HFrame detail = FrameGetChild(self, VN_TRADE_SELL_CHILD_DETAIL);
    VnItemSetItem(detail, page->quoteItemId);
    FrameSendMsg(detail, VN_ITEM_MSG_SET_NAME_VALUE, AsData(page->lot), nullptr);
    FrameSendMsg(detail, VN_TRADE_ITEM_MSG_PRICE, AsData(page->price), nullptr);
    ShowChild(self, VN_TRADE_SELL_CHILD_REQUEST, false);
    ShowChild(self, VN_TRADE_SELL_CHILD_HELP_QUOTE, false);
    FrameShow(detail, true);
    // Selling takes no gold from the player, so unlike Buy the button needs no further test.
    EnableChild(self, VN_TRADE_SELL_CHILD_SELL, true);
    FrameRelayout(self);
}

// Ends a request or a sale, with success and refusal told apart by the message as on the buy page.
// A refused item stays in the inventory list.
void VnTradeSellReply(VnTradeSellObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != VN_SERVICE_TRADE_SELL)
        return;
    // Counts while a sale is under way. If VnTradeSellItemMsg has already ended the sale, the page
    // is idle and the sound is not played a second time.
    if (msgId == UI_MSG_VENDOR_KIND) {
        if (page->state != VN_TRADE_TRANSACTING)
            return;
        // The sold item's entry may still exist when part of the stack is left; it then shows the
        // price just received.
        if (const HFrame entry = VnTradeSellEntry(page, page->quoteItemId))
            FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, AsData(page->price), nullptr);
        VnTradeSellReset(page);
        VnPlaySound(VN_SOUND_BUY);
        return;
    }
    if (page->state != VN_TRADE_TRANSACTING && page->state != VN_TRADE_REQUESTING_QUOTE)
        return;
    if (const HFrame old = FrameGetChild(page->frame, VN_TRADE_SELL_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_TRADE_SELL_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_TRADE_SELL, words[1])), false, false);
    VnTradeSellReset(page);
}

// The quoted item left the inventory or fell below the lot: the quote is void; while selling that
// is the sale going through.
void VnTradeSellItemMsg(VnTradeSellObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words)
        return;
    // The two messages put the item in different places: the second word for a removal, the first
    // word for a change.
    if (msgId == UI_MSG_ITEM_REMOVED) {
        const uint32_t item = words[1];
        if (item && item == page->quoteItemId) {
            // Noted before the reset, which would overwrite the state that tells a finished sale
            // from a lost quote.
            const bool selling = page->state == VN_TRADE_TRANSACTING;
            if (selling || VnTradeHoldsQuote(page->state)) {
                VnTradeSellReset(page);
                if (selling)
                    VnPlaySound(VN_SOUND_BUY);
            }
        }
        // An item that is gone must not be priced later, so its waiting request is taken out too.
        // One match is removed and the order of the others is kept.
        for (uint32_t i = 0; i < page->requests.Count(); ++i)
            if (page->requests[i] == item) {
                page->requests.DeleteOrdered(i);
                break;
            }
        return;
    }
    const uint32_t item = words[0];
    // Without a quote, a new quantity can matter just for the selected item: it may cross the lot
    // size and turn Request on or off.
    if (page->state == VN_TRADE_IDLE) {
        if (item && item == page->selectedItemId)
            EnableChild(page->frame, VN_TRADE_SELL_CHILD_REQUEST, VnTradeSellCanAsk(page));
        return;
    }
    if (!item || item != page->quoteItemId || page->state == VN_TRADE_INITIAL)
        return;
    // With a lot of 10, a stack falling from 30 to 20 keeps the quote, and one falling from 12 to
    // 2 voids it.
    const bool below = !ItemCliValidate(item) || ItemCliGetQuantity(item) < page->lot;
    if (!below)
        return;
    const bool selling = page->state == VN_TRADE_TRANSACTING;
    VnTradeSellReset(page);
    if (selling)
        VnPlaySound(VN_SOUND_BUY);
}

// Feeds the inventory's reports and the three buttons into the quote cycle.
void VnTradeSellNotify(VnTradeSellObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    switch (notify.childCode) {
        case VN_TRADE_SELL_CHILD_INVENTORY:
            if (notify.notifyId == VN_INV_NOTIFY_ADDED) {
                VnTradeSellAdded(page, Value(notify.data));
            } else if (notify.notifyId == VN_INV_NOTIFY_SELECTED) {
                const auto* info = static_cast<const uint32_t*>(notify.data);
                // The selection is remembered in every state, so the reset after a sale sets
                // Request for the item selected by then.
                page->selectedItemId = info ? *info : 0;
                // Held back in two states: a sale under way must run to its reply, and a page
                // still being built does its own reset at the end. Otherwise a selection drops the
                // quote, even when the same item is reported again.
                if (page->state != VN_TRADE_TRANSACTING && page->state != VN_TRADE_INITIAL)
                    VnTradeSellReset(page);
            }
            break;
        case VN_TRADE_SELL_CHILD_REQUEST: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || !VnTradeSellCanAsk(page))
                break;
            uint32_t item = page->selectedItemId;
            CharCliSend76(VN_SERVICE_TRADE_SELL, 0, 0, 1, &item, 0, 0, nullptr);
            EnableChild(self, VN_TRADE_SELL_CHILD_REQUEST, false);
            // State and item are set together, since VnTradeSellQuote needs both to accept the
            // answer.
            page->state = VN_TRADE_REQUESTING_QUOTE;
            page->quoteItemId = item;
            break;
        }
        case VN_TRADE_SELL_CHILD_SELL: {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || !page->quoteItemId ||
                page->state != VN_TRADE_HAVE_QUOTE)
                break;
            // Sells the item the price was given for, whatever is selected now.
            uint32_t item = page->quoteItemId;
            // Mirrors the purchase call: here the item fills the first item list and the price
            // stands after it, while a purchase puts the price first and the item in the second
            // list.
            CharCliVendorTransact(VN_SERVICE_TRADE_SELL, 0, 1, &item, nullptr, page->price, 0, nullptr,
                                  nullptr);
            page->state = VN_TRADE_TRANSACTING;
            EnableChild(self, VN_TRADE_SELL_CHILD_SELL, false);
            break;
        }
        case VN_TRADE_SELL_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        default:
            break;
    }
}

// Uses the shared layout as it is, with the inventory in the place of the buy page's list.
void VnTradeSellLayout(HFrame frame, float width, float height) {
    static constexpr uint32_t BUTTONS[] = {VN_TRADE_SELL_CHILD_SELL, VN_TRADE_SELL_CHILD_REQUEST,
                                           VN_TRADE_SELL_CHILD_EXIT};
    VnTradeLayout(frame, width, height, VN_TRADE_SELL_CHILD_INVENTORY, VN_TRADE_SELL_CHILD_DETAIL, BUTTONS, 3,
                  VN_TRADE_SELL_CHILD_HELP, VN_TRADE_SELL_CHILD_HELP_QUOTE);
}

// Both pages ask for a height of 460 and the offered width, but no less than 400 wide.
uint32_t VnTradeMeasure(void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    *msg->result = {std::max(msg->width, 400.0f), 460};
    return 0;
}

}  // namespace

// Counts whole lots and drops the rest: 27 items with a lot of 10 make 2 units. A lot of 0 is
// taken as 1 to avoid dividing by zero.
uint32_t VnTradeUnits(uint32_t quantity, uint32_t lot) {
    return quantity / (lot ? lot : 1);
}

// Index 8 is profession 10, index 9 is profession 9, and index 10 is 0, the button for items
// without a profession. Higher indexes give no profession.
uint32_t VnTradeProfessionOfButton(uint32_t index) {
    static constexpr uint32_t PROFESSIONS[VN_TRADE_PROF_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
    return index < VN_TRADE_PROF_BUTTONS ? PROFESSIONS[index] : VN_TRADE_PROF_NONE;
}

// Decides which items the sell list offers to a kind of trader. The result is inverted: 0 keeps an
// item and 1 hides it, so items that cannot be named or have no data are hidden.
uint32_t VnTradeSellFilter(uint32_t itemId, uintptr_t traderKind) {
    if (!Nameable(itemId))
        return 1;
    const ItemData* data = ItemCliGetData(itemId);
    if (!data)
        return 1;
    const uint32_t type = data->type, flags = data->flags;
    bool shown = false;
    switch (traderKind) {
        case 10: {
            uint32_t components = 0;
            // The item type alone is not enough for this kind: items whose component value is 0, 1
            // or 14 are hidden too.
            const uint32_t value = ItemCliGetComponents(itemId, &components);
            shown = type == 10 && !(flags & VN_TRADE_ITEM_FLAG_NOT_TRADED) && value != 0 && value != 1 &&
                    value != 14;
            break;
        }
        // Type 11 is divided between two trader kinds by the flag 0x20: this one takes items with
        // it, kind 258 takes those without it and without 0x20000.
        case 11:
            shown = type == 11 && !(flags & VN_TRADE_ITEM_FLAG_NOT_TRADED) && (flags & 0x20);
            break;
        case 14:
            shown = type == 14;
            break;
        case 31:
            shown = type == 31;
            break;
        case VN_TRADE_KIND_PROFESSIONS:
            shown = type == 8 && ItemCliGetTypeModifier(itemId) == 0 && !(flags & 0x800000);
            break;
        case 258:
            shown = type == 11 && !(flags & (VN_TRADE_ITEM_FLAG_NOT_TRADED | 0x20 | 0x20000));
            break;
        // A kind not listed above buys nothing, so its sell list stays empty.
        default:
            break;
    }
    return shown ? 0 : 1;
}

// Works for either page by asking for the frame's instance of each class in turn. A frame that is
// neither page reads as INITIAL.
uint32_t VnTradeGetState(HFrame page) {
    if (const auto* buy = static_cast<const VnTradeBuyObj*>(FrameGetClassInstance(page, VnTradeBuyPageProc)))
        return buy->state;
    if (const auto* sell =
            static_cast<const VnTradeSellObj*>(FrameGetClassInstance(page, VnTradeSellPageProc)))
        return sell->state;
    return VN_TRADE_INITIAL;
}

// Gives 0 both for a page without a quote in progress and for a frame that is neither page.
uint32_t VnTradeGetQuoteItem(HFrame page) {
    if (const auto* buy = static_cast<const VnTradeBuyObj*>(FrameGetClassInstance(page, VnTradeBuyPageProc)))
        return buy->quoteItemId;
    if (const auto* sell =
            static_cast<const VnTradeSellObj*>(FrameGetClassInstance(page, VnTradeSellPageProc)))
        return sell->quoteItemId;
    return 0;
}

// Creation, destruction and unhandled messages end in the default proc; the page's own messages
// return 0 here.
uint32_t VnTradeBuyPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnTradeBuyCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            // A page closed with a quote open must still cancel it, and the state has to be read
            // before the object is freed.
            if (auto* page = static_cast<VnTradeBuyObj*>(*hdr.param))
                if (VnTradeHoldsQuote(page->state))
                    CharCliSend75(VN_SERVICE_TRADE_BUY);
            GmCtlObjFree<VnTradeBuyObj>(hdr);
            break;
        // Returns the page to IDLE, cancelling a quote it still holds.
        case VN_FRAME_MSG_ADD:
            VnTradeBuyReset(GmCtlObjOf<VnTradeBuyObj>(hdr));
            return 0;
        case UI_MSG_LISTS_PAIRS:
            VnTradeBuyStock(GmCtlObjOf<VnTradeBuyObj>(hdr), static_cast<const CharListsNotice*>(data));
            return 0;
        case UI_MSG_VENDOR_QUOTE:
            VnTradeBuyQuote(GmCtlObjOf<VnTradeBuyObj>(hdr), static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTradeBuyReply(GmCtlObjOf<VnTradeBuyObj>(hdr), hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_ITEM_GOLD_CHANGED: {
            VnTradeBuyObj* page = GmCtlObjOf<VnTradeBuyObj>(hdr);
            // The gold matters just while a quote is on offer; in the other states Buy has to stay
            // disabled whatever the player owns.
            if (page->state == VN_TRADE_HAVE_QUOTE)
                EnableChild(hdr.frameId, VN_TRADE_BUY_CHILD_BUY, ItemCliGetGold() >= page->price);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnTradeBuyNotify(GmCtlObjOf<VnTradeBuyObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnTradeBuyLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            return VnTradeMeasure(data);
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The sell page's counterpart, with item changes in place of the gold message.
uint32_t VnTradeSellPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnTradeSellCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            // Read before the object is freed, so that an open quote is cancelled with the page.
            if (auto* page = static_cast<VnTradeSellObj*>(*hdr.param))
                if (VnTradeHoldsQuote(page->state))
                    CharCliSend75(VN_SERVICE_TRADE_SELL);
            GmCtlObjFree<VnTradeSellObj>(hdr);
            break;
        case VN_FRAME_MSG_ADD:
            VnTradeSellReset(GmCtlObjOf<VnTradeSellObj>(hdr));
            return 0;
        case UI_MSG_LISTS_PAIRS: {
            const auto* notice = static_cast<const CharListsNotice*>(data);
            // Price lists are used when they belong to this service and bring both arrays.
            if (!notice || notice->kind != VN_SERVICE_TRADE_SELL || !notice->values0 || !notice->values1)
                return 0;
            const VnTradeSellObj* page = GmCtlObjOf<VnTradeSellObj>(hdr);
            // These prices answer the batched requests. One whose item has left the inventory
            // finds no entry and is dropped; the quote cycle is not touched.
            for (uint32_t i = 0; i < std::min(notice->count0, notice->count1); ++i)
                if (const HFrame entry = VnTradeSellEntry(page, notice->values0[i]))
                    FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, AsData(notice->values1[i]), nullptr);
            return 0;
        }
        case UI_MSG_VENDOR_QUOTE:
            VnTradeSellQuote(GmCtlObjOf<VnTradeSellObj>(hdr), static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTradeSellReply(GmCtlObjOf<VnTradeSellObj>(hdr), hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED:
            VnTradeSellItemMsg(GmCtlObjOf<VnTradeSellObj>(hdr), hdr.msgId,
                               static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnTradeSellNotify(GmCtlObjOf<VnTradeSellObj>(hdr),
                                  *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnTradeSellLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            return VnTradeMeasure(data);
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Pairs the plain item class with sell false, so a lot message has no effect on these entries.
uint32_t VnTradeBuyItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return VnTradeEntryProc<CVnItem>(hdr, data, out, false);
}

// Here sell is true, which is why the type has to be CVnTradeSellItem: the lot message casts to
// it.
uint32_t VnTradeSellItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return VnTradeEntryProc<CVnTradeSellItem>(hdr, data, out, true);
}
