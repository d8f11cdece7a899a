// The merchant's two pages: buying from the merchant's stock at the merchant's price factor, and
// selling the player's items at their value. One transaction per click.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace VnUi;

namespace {

// An equip slot other than this one makes VnSellNeedsConfirm ask before the sale.
constexpr uint32_t VN_MERCHANT_NOT_EQUIPPED = 9;
// Upper limits of one purchase, applied by VnBuyMaxQuantity however much gold the player has.
constexpr uint32_t VN_BUY_MAX_STACK = 250;
constexpr uint32_t VN_BUY_MAX_OTHER = 10;
constexpr TextId VN_TEXT_BUY = 964;
constexpr TextId VN_TEXT_BUY_HELP = 965;
constexpr TextId VN_TEXT_GOLD = 1043;
constexpr TextId VN_TEXT_QUANTITY = 1044;
constexpr TextId VN_TEXT_SELL = 1045;
constexpr TextId VN_TEXT_SELL_HELP = 1046;
constexpr uint32_t VN_CONFIRM_STYLE = 0x254000;
constexpr uint32_t VN_CONFIRM_YES = 12;
constexpr uint32_t VN_CONFIRM_NO = 10;

// An id of 0, an id that fails validation and an item without data all give 0, so callers need no
// check of their own. On the sell side 0 means the item has no price.
uint32_t VnItemValue(uint32_t item) {
    const ItemData* data = item && ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    return data ? data->value : 0;
}

bool VnItemStackable(uint32_t item) {
    const ItemData* data = item && ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    return data && (data->flags & VN_ITEM_FLAG_STACKABLE);
}

// Gold amounts shown: a product past 32 bits shows the largest amount rather than a wrapped one.
uint32_t VnGoldOf(uint64_t amount) {
    return amount > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(amount);
}

// Takes 64 bits so that callers can pass a full price times quantity and leave the clamping to
// VnGoldOf. A parent without the gold child is skipped.
void VnSetGold(HFrame parent, uint32_t code, uint64_t amount) {
    if (const HFrame gold = FrameGetChild(parent, code))
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(VnGoldOf(amount)), nullptr);
}

// ---- Buy entry ----

class CVnBuyItem : public CVnItem {
public:
    void Refresh(bool first) override;
    uint32_t MaxQuantity(bool first);
    void PriceUpdate(bool first, uint32_t quantity);
    bool UnitPrice(uint32_t* price);

    // The last answer sent to the page, 0 or 1. PriceUpdate compares against it so that the page
    // is told only of changes after the first refresh.
    uint32_t m_affordable = 0;
};

// The entry does not hold the price factor: it asks its parent, which writes the answer through
// the pointer during the notification. A row's request reaches the page wrapped by the list, the
// detail's reaches it directly, so the page answers in two places. Without an answer the factor
// stays 1.
bool CVnBuyItem::UnitPrice(uint32_t* price) {
    float factor = 1.0f;
    FrameNotify(m_frameId, VN_BUY_NOTIFY_FACTOR, &factor, nullptr);
    return VnBuyUnitPrice(VnItemValue(m_itemId), factor, price);
}

// Sends the quantity child its new maximum and returns the quantity to price. A first refresh
// resets the choice to 1; later ones read it back after the maximum has been sent, so the price
// follows what the control then holds.
uint32_t CVnBuyItem::MaxQuantity(bool first) {
    uint32_t price = 0;
    const bool can = UnitPrice(&price);
    // Without a valid price the maximum is 1, which also hides the quantity child below.
    const uint32_t maximum = can ? VnBuyMaxQuantity(ItemCliGetGold(), price, VnItemStackable(m_itemId)) : 1;
    const HFrame quantity = FrameGetChild(m_frameId, VN_BUY_ITEM_CHILD_QUANTITY);
    if (!quantity)
        return 1;
    FrameSendMsg(quantity, VN_QUANTITY_MSG_SET_MAX, AsData(maximum), nullptr);
    FrameShow(quantity, maximum > 1);
    if (first) {
        FrameSendMsg(quantity, VN_QUANTITY_MSG_SET, AsData(1), nullptr);
        return 1;
    }
    return VnQuantityGet(quantity);
}

// Shows the total for the quantity. The detail also tells the page whether Buy may be enabled;
// rows in the list never do, since they are not what a click buys.
void CVnBuyItem::PriceUpdate(bool first, uint32_t quantity) {
    uint32_t price = 0;
    const bool can = UnitPrice(&price);
    if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL)) {
        const uint32_t affordable = can && m_itemId && VnCanAfford(ItemCliGetGold(), price, quantity) ? 1 : 0;
        // The field starts at 0, so without the test of first an initial answer of 0 would never
        // be sent.
        if (first || affordable != m_affordable) {
            m_affordable = affordable;
            FrameNotify(m_frameId, VN_BUY_NOTIFY_AFFORDABLE, AsData(affordable), nullptr);
        }
    }
    // Multiplied in 64 bits and clamped for display only: 3,000,000,000 times 2 shows as
    // 4,294,967,295. An item without a valid price shows 0.
    VnSetGold(m_frameId, VN_BUY_ITEM_CHILD_GOLD, can ? uint64_t(price) * quantity : 0);
}

// The maximum must be settled before the price, because MaxQuantity returns the quantity that is
// priced. A row in the list has no quantity to choose and shows the price of one.
void CVnBuyItem::Refresh(bool first) {
    CVnItem::Refresh(first);
    const uint32_t quantity = FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) ? MaxQuantity(first) : 1;
    PriceUpdate(first, quantity);
}

// Valid only for frames created through VnBuyItemProc, because the downcast from CVnItem is
// unchecked.
CVnBuyItem* VnBuyItemOf(const FrameMsgHdr& hdr) {
    if (!*hdr.param)
        AssertFailed("*hdr.param", __FILE__, __LINE__);
    return static_cast<CVnBuyItem*>(static_cast<CVnItem*>(*hdr.param));
}

// ---- Buy page ----

struct VnBuyObj {
    HFrame frame;
    // Set once a transaction has been sent; VnTransactionReply gets its address when a vendor
    // message arrives.
    bool pending;
    // Taken from the vendor notice when the page is created. The prices shown and the price sent
    // both come from it, so they agree.
    float factor;
};

constexpr VnReplyRules VN_BUY_RULES = {VN_SERVICE_BUY, VN_BUY_CHILD_ERROR, VN_SOUND_BUY};

// Builds the page from the vendor notice, whose values are the ids of the items on sale and whose
// f is the price factor.
void VnBuyCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_BUY)
        AssertFailed("service.service == CHAR_TRANSACTION_BUY", __FILE__, __LINE__);
    // The page object must exist before any entry is created: an entry prices itself while it is
    // being created and asks the page for the factor, which is read from this object.
    auto* page = GmCtlObjNew<VnBuyObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, false, record->f};
    const HFrame self = hdr.frameId;
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
    MakeButton(self, 0x40002, VN_BUY_CHILD_BUY, VN_TEXT_BUY);
    // Stays disabled until the detail reports that its item can be paid for.
    EnableChild(self, VN_BUY_CHILD_BUY, false);
    MakeButton(self, 0x40000, VN_BUY_CHILD_EXIT, VN_TEXT_EXIT);
    const HFrame list = MakeListView(self, 0x20000, VN_BUY_CHILD_LIST, 0x18000, u"ListItems");
    FrameCreate(self, 0xc000, VN_BUY_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    const HFrame detail = FrameCreate(self, 0x1001, VN_BUY_CHILD_DETAIL, VnBuyItemProc, nullptr, u"Detail");
    FrameShow(detail, false);
    MakeText(self, 0x40000, VN_BUY_CHILD_HELP, VN_TEXT_BUY_HELP);
    const HFrame label = MakeText(self, 0x28000, VN_BUY_CHILD_GOLD_LABEL, VN_TEXT_GOLD);
    FrameSendMsg(label, 90, AsData(VN_COLOR_TEXT), nullptr);
    // A notice without a value array counts as an empty stock, whatever its count says.
    const uint32_t count = record->values ? record->count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t item = record->values[i];
        // The list is keyed by item id, so zeros and repeats are left out: 5, 0, 5, 7 adds entries
        // for 5 and 7. The id's address is the create parameter, which VnEntryProc reads to set
        // the entry's item.
        if (item && !CtlFrameListGetItemFrameId(list, item))
            CtlFrameListAddItem(list, 0, item, VnBuyItemProc, &item);
    }
    FrameApplyForm(self, u"VnBuy");
}

// Buys what the detail holds, in the quantity chosen there. The price is worked out again from the
// item's value and the page's factor, not read back from the gold shown.
void VnBuyClick(VnBuyObj* page) {
    const HFrame detail = FrameGetChild(page->frame, VN_BUY_CHILD_DETAIL);
    // Buy is enabled only after the detail reports an affordable item, and it never reports one
    // without an item id, so an id of 0 here is a broken invariant.
    const uint32_t item = VnItemGetItemId(detail);
    if (!item)
        AssertFailed("itemId", __FILE__, __LINE__);
    uint32_t quantity = 1;
    FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    uint32_t price = 0;
    // The transaction takes a 32-bit total, so a larger one is refused rather than wrapped or
    // clamped as it is for display: 2,200,000,000 times 2 is not bought.
    if (!VnBuyUnitPrice(VnItemValue(item), page->factor, &price) ||
        uint64_t(price) * quantity > 0xFFFFFFFFu) {
        LogMsg(LOG_ERROR, "Vendor: item %u has no price at factor %g; not bought", item,
               double(page->factor));
        return;
    }
    // The player's side comes first: the gold paid and no items. The merchant's side follows: no
    // gold and one item with its quantity. VnSellNow fills the same call the other way round.
    CharCliVendorTransact(VN_SERVICE_BUY, price * quantity, 0, nullptr, nullptr, 0, 1, &item, &quantity);
    page->pending = true;
}

void VnBuyListNotify(VnBuyObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    const HFrame detail = FrameGetChild(self, VN_BUY_CHILD_DETAIL);
    switch (notify.notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            // The notification carries the list key, which is the item id; the entry's frame is
            // looked up from it and asked for its item.
            const HFrame entry = CtlFrameListGetItemFrameId(notify.childId, Value(notify.data));
            if (!entry)
                AssertFailed("itemFrame", __FILE__, __LINE__);
            uint32_t item = 0;
            FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, &item);
            // Setting the item refreshes the detail, and that refresh reports whether the item is
            // affordable, which is how Buy becomes enabled after a selection.
            VnItemSetItem(detail, item);
            FrameShow(detail, true);
            FrameRelayout(self);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            VnItemClear(detail);
            FrameShow(detail, false);
            // Done after the detail is cleared, so that nothing reported while clearing can leave
            // the button enabled.
            EnableChild(self, VN_BUY_CHILD_BUY, false);
            break;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // The list passes on its entries' notifications in this wrapper, so the inner id and
            // data are the ones to test.
            const auto* entry = static_cast<const CtlFrameListNotify*>(notify.data);
            if (!entry)
                break;
            // A double click goes through the Buy button, and a disabled button blocks it just as
            // it blocks a click. What is bought is the detail's item, not an item named by this
            // notification.
            if (entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) {
                const HFrame buy = FrameGetChild(self, VN_BUY_CHILD_BUY);
                if (buy && FrameIsEnabled(buy))
                    CtlBtnClick(buy);
            } else if (entry->notifyId == VN_BUY_NOTIFY_FACTOR && entry->data) {
                *static_cast<float*>(entry->data) = page->factor;
            }
            break;
        }
        default:
            break;
    }
}

void VnBuyNotify(VnBuyObj* page, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case VN_BUY_CHILD_BUY:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnBuyClick(page);
            break;
        case VN_BUY_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_BUY_CHILD_LIST:
            VnBuyListNotify(page, notify);
            break;
        case VN_BUY_CHILD_DETAIL:
            // The detail decides whether Buy is enabled, on a change of item, quantity or gold.
            if (notify.notifyId == VN_BUY_NOTIFY_AFFORDABLE)
                EnableChild(page->frame, VN_BUY_CHILD_BUY, Value(notify.data) != 0);
            else if (notify.notifyId == VN_BUY_NOTIFY_FACTOR && notify.data)
                *static_cast<float*>(notify.data) = page->factor;
            break;
        default:
            break;
    }
}

// The top row holds the gold label, the gold, Exit and Buy; below it come the detail, the list and
// the help line. At 360 by 420 the gold is 70 wide and ends at 150, before Exit at 156, and the
// list starts at 192 with a height of 204. Sizes that would turn negative in a small frame become
// 0.
void VnBuyLayout(HFrame frame, float width, float height) {
    const float button = 24, line = 20, gap = 4;
    if (const HFrame buy = FrameGetChild(frame, VN_BUY_CHILD_BUY))
        FrameSetRect(buy, {width - 100, 0}, {100, button});
    if (const HFrame exit = FrameGetChild(frame, VN_BUY_CHILD_EXIT))
        FrameSetRect(exit, {width - 204, 0}, {100, button});
    if (const HFrame label = FrameGetChild(frame, VN_BUY_CHILD_GOLD_LABEL))
        FrameSetRect(label, {0, 0}, {80, button});
    if (const HFrame gold = FrameGetChild(frame, VN_BUY_CHILD_GOLD))
        FrameSetRect(gold, {80, 0}, {std::max(0.0f, width - 290), button});
    const float detailH = 160;
    float y = button + gap;
    if (const HFrame detail = FrameGetChild(frame, VN_BUY_CHILD_DETAIL))
        FrameSetRect(detail, {0, y}, {width, detailH});
    y += detailH + gap;
    if (const HFrame help = FrameGetChild(frame, VN_BUY_CHILD_HELP))
        FrameSetRect(help, {0, height - line}, {width, line});
    if (const HFrame list = FrameGetChild(frame, VN_BUY_CHILD_LIST))
        FrameSetRect(list, {0, y}, {width, std::max(0.0f, height - line - gap - y)});
}

// ---- Sell entry ----

class CVnSellItem : public CVnItem {
public:
    void Refresh(bool first) override;
    void ShowPrice(uint32_t quantity);
};

// The result of VnSellUnitPrice can be ignored because it writes the price in either case; an item
// without value shows 0.
void CVnSellItem::ShowPrice(uint32_t quantity) {
    uint32_t price = 0;
    VnSellUnitPrice(VnItemValue(m_itemId), &price);
    VnSetGold(m_frameId, VN_SELL_ITEM_CHILD_GOLD, uint64_t(price) * quantity);
}

void CVnSellItem::Refresh(bool first) {
    CVnItem::Refresh(first);
    // No item, or one that fails validation, counts as a stack of 0.
    const uint32_t stack = m_itemId && ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
    if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL)) {
        const HFrame quantity = FrameGetChild(m_frameId, VN_SELL_ITEM_CHILD_QUANTITY);
        if (!quantity)
            return;
        // The maximum never drops below 1, even for an empty detail, while the control itself
        // appears only for a stack of two or more.
        FrameSendMsg(quantity, VN_QUANTITY_MSG_SET_MAX, AsData(std::max(stack, 1u)), nullptr);
        // Selling starts with the whole stack chosen, whereas buying starts with one. Later
        // refreshes leave the player's choice alone.
        if (first)
            FrameSendMsg(quantity, VN_QUANTITY_MSG_SET, AsData(std::max(stack, 1u)), nullptr);
        FrameShow(quantity, stack > 1);
        // Priced by the chosen quantity, which can be less than the stack.
        ShowPrice(VnQuantityGet(quantity));
        return;
    }
    if (const HFrame text = FrameGetChild(m_frameId, VN_SELL_ITEM_CHILD_QUANTITY_TEXT)) {
        FrameShow(text, stack > 1);
        if (stack > 1) {
            TArray<char16_t> coded;
            SetCoded(text,
                     TextEncodeToBuffer(&coded, VN_TEXT_QUANTITY, TEXT_PARAM_NUM1, stack, TEXT_PARAM_END));
        }
    }
    // A row in the inventory shows the price of its whole stack: 20 items of value 5 show 100.
    ShowPrice(stack);
}

// ---- Sell page ----

struct VnSellObj {
    HFrame frame;
    bool pending;
    // The item that Sell and the confirmation act on, or 0 when nothing is chosen. Only
    // VnSellSelected changes it after creation, together with the detail and the Sell button.
    uint32_t selectedItemId;
};

constexpr VnReplyRules VN_SELL_RULES = {VN_SERVICE_SELL, VN_SELL_CHILD_ERROR, VN_SOUND_SELL};

void VnSellCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_SELL)
        AssertFailed("service.service == CHAR_TRANSACTION_SELL", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnSellObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, false, 0};
    const HFrame self = hdr.frameId;
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
    MakeButton(self, 0x40000, VN_SELL_CHILD_EXIT, VN_TEXT_EXIT);
    MakeButton(self, 0x40002, VN_SELL_CHILD_SELL, VN_TEXT_SELL);
    EnableChild(self, VN_SELL_CHILD_SELL, false);
    const HFrame detail =
        FrameCreate(self, 0x1001, VN_SELL_CHILD_DETAIL, VnSellItemProc, nullptr, u"ItemDetail");
    FrameShow(detail, false);
    // The inventory is given the same entry procedure as the detail. VN_ITEM_STYLE_DETAIL tells
    // the two apart, in VnEntryProc when the children are made and in CVnSellItem::Refresh when
    // they are filled.
    VnPlayerInventoryParam browser = {0, nullptr, 0, VnSellItemProc};
    FrameCreate(self, 0, VN_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, &browser, u"PlayerInventory");
    MakeText(self, 0x40000, VN_SELL_CHILD_HELP, VN_TEXT_SELL_HELP);
    FrameApplyForm(self, u"VnSell");
}

// Sends the sale without asking. It is reached straight from the Sell button or after a Yes, so it
// reads the selection, quantity and price at that moment instead of relying on values from the
// click.
void VnSellNow(VnSellObj* page) {
    const uint32_t item = page->selectedItemId;
    if (!item)
        AssertFailed("m_selectedItemId", __FILE__, __LINE__);
    uint32_t quantity = 1;
    FrameSendMsg(FrameGetChild(page->frame, VN_SELL_CHILD_DETAIL), VN_ITEM_MSG_GET_QUANTITY, nullptr,
                 &quantity);
    uint32_t price = 0;
    // An item of value 0 cannot be sold, and a total that does not fit the 32-bit gold argument is
    // refused rather than wrapped.
    if (!VnSellUnitPrice(VnItemValue(item), &price) || uint64_t(price) * quantity > 0xFFFFFFFFu) {
        LogMsg(LOG_ERROR, "Vendor: item %u has no price; not sold", item);
        return;
    }
    // The reverse of the buy call: the player gives one item and no gold, and receives gold and no
    // items.
    CharCliVendorTransact(VN_SERVICE_SELL, 0, 1, &item, &quantity, price * quantity, 0, nullptr, nullptr);
    page->pending = true;
}

void VnSellClick(VnSellObj* page) {
    const uint32_t item = page->selectedItemId;
    if (!item)
        AssertFailed("m_selectedItemId", __FILE__, __LINE__);
    // The confirmation is a child frame, not a blocking call. The sale then continues in
    // VnSellNotify when the answer arrives.
    if (!VnSellNeedsConfirm(item)) {
        VnSellNow(page);
        return;
    }
    // Removes a question still open from an earlier click, so that only one exists under this
    // child code.
    if (const HFrame old = FrameGetChild(page->frame, VN_SELL_CHILD_CONFIRM))
        FrameDestroy(old);
    TArray<char16_t> coded;
    // The item's name is put into the question only when Nameable accepts the item; otherwise the
    // text is encoded without a parameter.
    if (Nameable(item))
        TextEncodeToBuffer(&coded, VN_SELL_CONFIRM_TEXT, TEXT_PARAM_CODED1, ItemCliGetName(item, 255, 0),
                           TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&coded, VN_SELL_CONFIRM_TEXT);
    MakeConfirm(page->frame, VN_CONFIRM_STYLE, VN_SELL_CHILD_CONFIRM, coded.Ptr());
}

void VnSellSelected(VnSellObj* page, const uint32_t* info) {
    const HFrame self = page->frame;
    // An open question belongs to the earlier selection. VnSellNow sells whatever is selected when
    // Yes arrives, so a question left open could sell the newly chosen item instead.
    if (const HFrame confirm = FrameGetChild(self, VN_SELL_CHILD_CONFIRM))
        FrameDestroy(confirm);
    const HFrame detail = FrameGetChild(self, VN_SELL_CHILD_DETAIL);
    // A null pointer and an id of 0 both mean that nothing is selected, and lead to the clearing
    // below.
    if (info && *info) {
        page->selectedItemId = *info;
        uint32_t price = 0;
        // Sell is enabled exactly when the item has a value other than 0, the same test VnSellNow
        // repeats before sending.
        EnableChild(self, VN_SELL_CHILD_SELL, VnSellUnitPrice(VnItemValue(*info), &price));
        FrameShow(detail, true);
        VnItemSetItem(detail, *info);
        FrameRelayout(self);
        return;
    }
    VnItemClear(detail);
    FrameShow(detail, false);
    page->selectedItemId = 0;
    EnableChild(self, VN_SELL_CHILD_SELL, false);
}

void VnSellNotify(VnSellObj* page, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case VN_SELL_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_SELL_CHILD_SELL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnSellClick(page);
            break;
        case VN_SELL_CHILD_INVENTORY:
            // Selecting an item and activating it arrive separately. An activation counts as a
            // click on Sell only for the item already selected and only while the button is
            // enabled, so it can still lead to the confirmation.
            if (notify.notifyId == VN_INV_NOTIFY_SELECTED) {
                VnSellSelected(page, static_cast<const uint32_t*>(notify.data));
            } else if (notify.notifyId == VN_INV_NOTIFY_ACTIVATE &&
                       Value(notify.data) == page->selectedItemId) {
                const HFrame sell = FrameGetChild(page->frame, VN_SELL_CHILD_SELL);
                if (sell && FrameIsEnabled(sell))
                    CtlBtnClick(sell);
            }
            break;
        case VN_SELL_CHILD_CONFIRM:
            if (notify.notifyId == VN_CONFIRM_YES || notify.notifyId == VN_CONFIRM_NO) {
                // Either answer closes the question, and it is closed before the sale is sent. The
                // selection is tested again because VnSellNow asserts on an id of 0.
                FrameDestroy(notify.childId);
                if (notify.notifyId == VN_CONFIRM_YES && page->selectedItemId)
                    VnSellNow(page);
            }
            break;
        default:
            break;
    }
}

void VnSellLayout(HFrame frame, float width, float height) {
    // The detail holds the chosen item's line and its quantity: its height is theirs, and the
    // inventory above it shows as many rows as the rest leaves.
    const float button = 24, gap = 4, line = 20, detailH = 60;
    if (const HFrame sell = FrameGetChild(frame, VN_SELL_CHILD_SELL))
        FrameSetRect(sell, {width - 100, 0}, {100, button});
    if (const HFrame exit = FrameGetChild(frame, VN_SELL_CHILD_EXIT))
        FrameSetRect(exit, {width - 204, 0}, {100, button});
    // At a height of 460 the detail takes 28 to 88, the inventory starts at 92 and is 344 high,
    // and the help line fills the last 20.
    float y = button + gap;
    if (const HFrame detail = FrameGetChild(frame, VN_SELL_CHILD_DETAIL))
        FrameSetRect(detail, {0, y}, {width, detailH});
    y += detailH + gap;
    if (const HFrame help = FrameGetChild(frame, VN_SELL_CHILD_HELP))
        FrameSetRect(help, {0, height - line}, {width, line});
    if (const HFrame browser = FrameGetChild(frame, VN_SELL_CHILD_INVENTORY))
        FrameSetRect(browser, {0, y}, {width, std::max(0.0f, height - line - gap - y)});
}

// The entries' common end: the item messages, the quantity child and the rest of the base.
template <class T>
uint32_t VnEntryProc(const FrameMsgHdr& hdr, void* data, void* out, uint32_t quantityCode) {
    // Shared by both entry types. The type T decides which object and children are made, and
    // quantityCode is the child code under which that type looks for its quantity control.
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* item = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
            item->m_frameId = hdr.frameId;
            const bool detail = FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL) != 0;
            // The page's children come before the item is set, so that the first refresh fills them.
            const uint32_t* itemId = static_cast<const uint32_t*>(CreateParam(data));
            // The base is given no create parameter, so the item is not set here but at the end,
            // once the children exist.
            VnItemCreate(hdr, nullptr, item);
            // Both types create the gold child under the buy code, while CVnSellItem::ShowPrice
            // looks it up by the sell code, so those two constants have to stay equal.
            FrameCreate(hdr.frameId, std::is_same_v<T, CVnBuyItem> ? 0x20000 : 0, VN_BUY_ITEM_CHILD_GOLD,
                        GmGoldProc, nullptr, u"Gold");
            // Only the detail gets a quantity control. It starts hidden, and Refresh shows it when
            // more than one can be chosen.
            if (detail) {
                const HFrame quantity = FrameCreate(hdr.frameId, std::is_same_v<T, CVnBuyItem> ? 1 : 0,
                                                    quantityCode, VnQuantityProc, nullptr, u"QuantityEdit");
                FrameShow(quantity, false);
            } else if (!std::is_same_v<T, CVnBuyItem>) {
                // Only sell rows get a stack count; a buy row has neither a count nor a quantity
                // control.
                const HFrame text = FrameCreate(hdr.frameId, 0x20000, VN_SELL_ITEM_CHILD_QUANTITY_TEXT,
                                                CtlTextProc, nullptr, u"TxtQuantity");
                FrameSendMsg(text, 91, AsData(16), nullptr);
                FrameShow(text, false);
            }
            if (std::is_same_v<T, CVnBuyItem>)
                FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_GOLD_CHANGED);
            if (itemId)
                VnItemSetItem(hdr.frameId, *itemId);
            return FrameDefProc(hdr, data, out);
        }
        // An entry without a quantity control, such as a row in a list, answers 1.
        case VN_ITEM_MSG_GET_QUANTITY: {
            const HFrame quantity = FrameGetChild(hdr.frameId, quantityCode);
            if (out)
                *static_cast<uint32_t*>(out) = quantity ? VnQuantityGet(quantity) : 1;
            return 0;
        }
        default:
            break;
    }
    return VnItemProc(hdr, data, out);
}

}  // namespace

bool VnBuyUnitPrice(uint32_t value, float factor, uint32_t* price) {
    *price = 0;
    // The factor comes from the server: what cannot make a price makes the item unbuyable.
    if (!std::isfinite(factor) || factor < 0)
        return false;
    // The merchant charges twice the item's value times the factor, rounded to a whole number:
    // value 50 at factor 1.5 costs 150. A value of 0 gives a valid price of 0, not a failure.
    const float unit = 2.0f * float(value) * factor;
    // The product can overflow to infinity even when the factor is finite, hence the second test.
    // The limit is the largest float below 2^32, so whatever passes fits in 32 bits when rounded.
    if (!std::isfinite(unit) || unit >= 4294967040.0f)
        return false;
    *price = MathRoundToUnsigned(unit);
    return true;
}

// With 1000 gold and a price of 30, 33 are affordable: a stackable item allows 33, another only
// 10. The result is at least 1 even when the gold is short, because whether the purchase can be
// paid is decided separately by VnCanAfford. A price of 0 skips the division and leaves only the
// limits.
uint32_t VnBuyMaxQuantity(uint64_t gold, uint32_t unitPrice, bool stackable) {
    const uint64_t affordable = unitPrice ? std::max<uint64_t>(gold / unitPrice, 1) : 0xFFFFFFFFu;
    return uint32_t(std::min<uint64_t>(affordable, stackable ? VN_BUY_MAX_STACK : VN_BUY_MAX_OTHER));
}

bool VnCanAfford(uint64_t gold, uint32_t unitPrice, uint32_t quantity) {
    // Widened before multiplying: 3,000,000,000 times 2 would wrap to 1,705,032,704 in 32 bits and
    // look affordable with far too little gold.
    return gold >= uint64_t(unitPrice) * quantity;
}

// Items sell at exactly their value, with no factor. The price is written even when the result is
// false.
bool VnSellUnitPrice(uint32_t value, uint32_t* price) {
    *price = value;
    return value != 0;
}

// One reason is enough to ask: the item is customized, equipped, has a set mask or carries one of
// the confirm flags. An invalid item gives false, and VnSellNow then refuses it because its value
// is 0.
bool VnSellNeedsConfirm(uint32_t itemId) {
    if (!itemId || !ItemCliValidate(itemId))
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    return ItemCliIsCustomized(itemId) || ItemCliGetEquipSlot(itemId) != VN_MERCHANT_NOT_EQUIPPED ||
           ItemCliGetSetMask(itemId) || (data && (data->flags & VN_SELL_ITEM_FLAGS_CONFIRM));
}

uint32_t VnBuyPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnBuyCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnBuyObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTransactionReply(hdr.frameId, hdr.msgId, data, VN_BUY_RULES,
                               &GmCtlObjOf<VnBuyObj>(hdr)->pending);
            return 0;
        case FRAME_MSG_NOTIFY:
            // Only notifications from children are handled here; one that names the page itself as
            // childId goes on to FrameDefProc.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnBuyNotify(GmCtlObjOf<VnBuyObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnBuyLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 360.0f), 420};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnBuyItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_GOLD_CHANGED: {
            CVnBuyItem* item = VnBuyItemOf(hdr);
            // Gold changes only what can be afforded, so rows, which show the price of one, need
            // no update. Passing false keeps the quantity the player has chosen.
            if (FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL) && item->m_itemId) {
                const uint32_t quantity = item->MaxQuantity(false);
                item->PriceUpdate(false, quantity);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode == VN_BUY_ITEM_CHILD_QUANTITY && notify->childId != hdr.frameId &&
                notify->notifyId == VN_QUANTITY_NOTIFY_CHANGED) {
                // The new quantity comes with the notification. The maximum is not recomputed,
                // since it depends on gold and price and not on the quantity chosen.
                VnBuyItemOf(hdr)->PriceUpdate(false, Value(notify->data));
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return VnEntryProc<CVnBuyItem>(hdr, data, out, VN_BUY_ITEM_CHILD_QUANTITY);
}

uint32_t VnSellPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnSellCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnSellObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTransactionReply(hdr.frameId, hdr.msgId, data, VN_SELL_RULES,
                               &GmCtlObjOf<VnSellObj>(hdr)->pending);
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnSellNotify(GmCtlObjOf<VnSellObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnSellLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 360.0f), 460};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnSellItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify && notify->childCode == VN_SELL_ITEM_CHILD_QUANTITY && notify->childId != hdr.frameId &&
            notify->notifyId == VN_QUANTITY_NOTIFY_CHANGED) {
            // Only the total changes with the quantity; Sell stays as it is because it depends on
            // the item's value alone.
            static_cast<CVnSellItem*>(static_cast<CVnItem*>(*hdr.param))->ShowPrice(Value(notify->data));
            return 0;
        }
    }
    return VnEntryProc<CVnSellItem>(hdr, data, out, VN_SELL_ITEM_CHILD_QUANTITY);
}
