// The collector's page: a number of trophies of one kind for one reward of the player's choice.
// The page follows the player's trophy stacks as the bags change and gives exactly the number
// needed, from the smallest stacks first.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <vector>

using namespace VnUi;

namespace {

// Trades a set number of one trophy for a reward picked from a list, or gives the reward for
// nothing when the notice names no trophy. Creation works out the trophy's kind and the number
// needed, then gathers matching stacks from the inventory. Item messages keep that stack list
// current, and each recount updates the shortfall line and the Collect button. The chosen reward
// lives in the detail panel, which both the button state and the request read. Collecting picks
// stacks, sends one transaction and leaves the reply to the shared vendor handling.
constexpr TextId VN_COLLECT_TEXT_NUMBER = 4;
constexpr TextId VN_COLLECT_TEXT_SHORT = 969;
constexpr TextId VN_COLLECT_TEXT_COLLECT = 970;
constexpr TextId VN_COLLECT_TEXT_TAKE = 971;
constexpr uint32_t VN_COLLECT_FLAG_ENOUGH = 1;
// When this bit is set in the trophy's item data, kinds are compared by loot definition instead of
// item definition.
constexpr uint32_t VN_COLLECT_ITEM_FLAG_LOOT_DEF = 0x40;

// State of one page, freed on FRAME_MSG_DESTROY. The stacks hold item ids in ascending order
// without repeats, which FindSorted relies on. Quantities are not stored but read from the client
// when needed, so a changed stack size cannot go stale here.
struct VnCollectObj {
    HFrame frame;
    bool enough;
    bool pending;
    bool byLoot;
    bool hasTrophy;
    bool matchable;  // false: the trophy has no definition, so nothing is of its kind
    uint32_t countNeeded;
    uint32_t trophyDef;
    uint32_t trophyItemId;
    TArray<uint32_t> stacks{64};
};

constexpr VnReplyRules VN_COLLECT_RULES = {VN_SERVICE_COLLECT, VN_COLLECT_CHILD_ERROR, VN_SOUND_CRAFT};

// Item 0 gives false, and the definition is zeroed first, so it is never left unset.
bool VnCollectDef(bool byLoot, uint32_t item, uint32_t* def) {
    *def = 0;
    return item && (byLoot ? ItemCliGetLootDef(item, def) : ItemCliGetItemDef(item, def));
}

bool VnCollectOfKind(const VnCollectObj* page, uint32_t item) {
    uint32_t def = 0;
    // matchable is tested first because trophyDef means something just when the trophy's
    // definition was found.
    return page->matchable && VnCollectDef(page->byLoot, item, &def) && def == page->trophyDef;
}

// Collect needs both a reward in the detail panel and enough trophies. Call it after either one
// changes.
void VnCollectUpdateButton(VnCollectObj* page) {
    const uint32_t reward = VnItemGetItemId(FrameGetChild(page->frame, VN_COLLECT_CHILD_DETAIL));
    EnableChild(page->frame, VN_COLLECT_CHILD_COLLECT, reward && page->enough);
}

// Recounts the held trophies against the number needed, then updates the shortfall line and the
// button. With 5 needed and stacks of 1 and 2, remaining ends at 2, the line shows 2 and Collect
// is disabled.
void VnCollectUpdate(VnCollectObj* page) {
    uint32_t remaining = page->countNeeded;
    for (uint32_t i = 0; i < page->stacks.Count() && remaining; ++i) {
        const uint32_t item = page->stacks[i];
        const uint32_t quantity = ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
        // Capping at remaining keeps the unsigned value from wrapping: 5 needed with stacks of 3
        // and 4 goes 5, 2, 0. The loop then stops early. Items the client no longer knows count as
        // 0.
        remaining -= std::min(remaining, quantity);
    }
    page->enough = remaining == 0;
    if (const HFrame shortfall = FrameGetChild(page->frame, VN_COLLECT_CHILD_SHORTFALL)) {
        // Read before FrameShow changes it. VnCollectLayout gives the line room just while it is
        // shown, so the page is invalidated when the visibility flips, but not when merely the
        // number changes.
        const bool was = FrameIsShown(shortfall);
        if (remaining) {
            TArray<char16_t> coded;
            const uint32_t trophy = page->trophyItemId;
            if (Nameable(trophy))
                TextEncodeToBuffer(&coded, VN_COLLECT_TEXT_SHORT, TEXT_PARAM_NUM1, remaining,
                                   TEXT_PARAM_CODED1, ItemCliGetName(trophy, 0, 1), TEXT_PARAM_END);
            else
                TextEncodeToBuffer(&coded, VN_COLLECT_TEXT_SHORT, TEXT_PARAM_NUM1, remaining, TEXT_PARAM_END);
            SetCoded(shortfall, coded.Ptr());
        }
        FrameShow(shortfall, remaining != 0);
        if (was != (remaining != 0))
            FrameInvalidate(page->frame);
    }
    VnCollectUpdateButton(page);
}

// Rebuilds the stack list from the whole inventory. It ends in an update even without a trophy:
// countNeeded is then 0, so enough becomes true and the button depends on the reward alone.
void VnCollectGather(VnCollectObj* page) {
    page->stacks.Clear();
    if (page->hasTrophy && ItemCliHasInventory()) {
        uint32_t ids[VN_INVENTORY_MAX_ITEMS];
        uint32_t count = 0;
        ItemCliGetInventoryItems(ItemCliGetInventoryId(), VN_INVENTORY_MAX_ITEMS, ids, &count);
        // The reported count is capped to the array's size, so the loop never reads past the ids.
        for (uint32_t i = 0; i < std::min(count, VN_INVENTORY_MAX_ITEMS); ++i)
            if (VnCollectOfKind(page, ids[i]))
                page->stacks.Add(ids[i]);
        // Ascending item ids are what FindSorted and Insert in VnCollectItemMsg depend on.
        std::sort(page->stacks.begin(), page->stacks.end());
    }
    VnCollectUpdate(page);
}

// Reads the vendor notice: last is the trophy item or 0, values and count are the rewards, and
// text is the description. The trophy children exist just when there is a trophy, so code that
// looks them up has to accept a missing child.
void VnCollectCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_COLLECT)
        AssertFailed("collect.service == CHAR_TRANSACTION_COLLECT", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnCollectObj>(hdr, "!*hdr.param");
    page->frame = hdr.frameId;
    page->enough = page->pending = page->byLoot = page->matchable = false;
    page->countNeeded = page->trophyDef = 0;
    page->trophyItemId = record->last;
    page->hasTrophy = record->last != 0;
    const HFrame self = hdr.frameId;
    if (page->hasTrophy) {
        const uint32_t trophy = page->trophyItemId;
        const ItemData* itemData = ItemCliValidate(trophy) ? ItemCliGetData(trophy) : nullptr;
        // Chosen once from the trophy and then used for each inventory item, so both sides of a
        // comparison are definitions of the same sort.
        page->byLoot = itemData && (itemData->flags & VN_COLLECT_ITEM_FLAG_LOOT_DEF);
        // A trophy the client cannot define matches nothing: the player can never give it.
        page->matchable = VnCollectDef(page->byLoot, trophy, &page->trophyDef);
        if (!page->matchable)
            LogMsg(LOG_ERROR, "Vendor: the collector's trophy %u has no definition", trophy);
        // The trophy item's own quantity is the price: a trophy stack of 5 means that 5 are
        // needed.
        page->countNeeded = ItemCliValidate(trophy) ? ItemCliGetQuantity(trophy) : 0;
        // The icon draws from the item's record: a trophy the client does not know shows none.
        if (ItemCliValidate(trophy)) {
            GmCtlItemImageCreateParam image = {2, 0, trophy, 0};
            FrameCreate(self, 0x100, VN_COLLECT_CHILD_TROPHY, GmCtlItemImageProc, &image, nullptr);
        }
        const HFrame count =
            FrameCreate(self, 0x28100, VN_COLLECT_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(count, 9);
        TArray<char16_t> coded;
        SetCoded(count, TextEncodeToBuffer(&coded, VN_COLLECT_TEXT_NUMBER, TEXT_PARAM_NUM1, page->countNeeded,
                                           TEXT_PARAM_END));
        const HFrame shortfall =
            FrameCreate(self, 0x18100, VN_COLLECT_CHILD_SHORTFALL, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(shortfall, 2);
        FrameShow(shortfall, false);
    }
    const HFrame desc = FrameCreate(self, 0x100, VN_COLLECT_CHILD_DESC, CtlTextMlProc, nullptr, nullptr);
    if (record->text && TextValidateCoded(record->text))
        CtlTextMlSetCodedText(desc, record->text);
    MakeButton(self, 0x40100, VN_COLLECT_CHILD_COLLECT,
               page->hasTrophy ? VN_COLLECT_TEXT_COLLECT : VN_COLLECT_TEXT_TAKE);
    EnableChild(self, VN_COLLECT_CHILD_COLLECT, false);
    MakeButton(self, 0x40100, VN_COLLECT_CHILD_EXIT, VN_TEXT_EXIT);
    FrameCreate(self, 0x3100, VN_COLLECT_CHILD_DETAIL, VnItemProc, nullptr, nullptr);
    // The rewards scroll in their view: a collector may offer more than the page shows at once.
    const HFrame list = MakeListView(self, 0x20100, VN_COLLECT_CHILD_LIST, 0x18100, nullptr);
    // A notice without a values array is treated as offering no rewards, whatever its count says.
    const uint32_t count = record->values ? record->count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t reward = record->values[i];
        if (!reward || !ItemCliValidate(reward)) {
            LogMsg(LOG_ERROR, "Vendor: the collector offers unknown item %u; skipped", reward);
            continue;
        }
        // The reward's item id serves as its list code, so an item offered twice is added once.
        if (!CtlFrameListGetItemFrameId(list, reward))
            CtlFrameListAddItem(list, 0x2000, reward, VnItemProc, &reward);
    }
    // Comes after all children are created, because the recount looks up the shortfall line, the
    // detail panel and the button.
    VnCollectGather(page);
    FrameRegisterMsg(self, UI_MSG_VENDOR_RESULT);
    FrameRegisterMsg(self, UI_MSG_VENDOR_KIND);
    // Without a trophy no item change can affect the page, so it does not listen for any.
    if (page->hasTrophy)
        for (uint32_t msg :
             {UI_MSG_ITEM_PLACED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_CHANGED, UI_MSG_ITEM_ICON_CHANGED})
            FrameRegisterMsg(self, msg);
}

// Sends the request for the reward in the detail panel; with no reward it does nothing. Without a
// trophy count stays 0 and the request carries no items.
void VnCollectNow(VnCollectObj* page) {
    const HFrame self = page->frame;
    uint32_t reward = VnItemGetItemId(FrameGetChild(self, VN_COLLECT_CHILD_DETAIL));
    if (!reward)
        return;
    uint32_t items[VN_MAX_TRANSACT_ITEMS], quantities[VN_MAX_TRANSACT_ITEMS], count = 0;
    if (page->hasTrophy) {
        std::vector<VnCollectStack> stacks;
        // Quantities are read at this moment. A stack the client no longer knows goes in with 0,
        // and VnCollectPick passes over it.
        for (uint32_t item : page->stacks)
            stacks.push_back({item, ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0});
        if (!VnCollectPick(stacks.data(), uint32_t(stacks.size()), page->countNeeded, items, quantities,
                           VN_MAX_TRANSACT_ITEMS, &count)) {
            // Only more stacks than one request takes get here: the button waits for enough.
            if (const HFrame old = FrameGetChild(self, VN_COLLECT_CHILD_ERROR))
                FrameDestroy(old);
            UiErrorDialogCreate(self, VN_COLLECT_CHILD_ERROR, TextEncodeId(VN_CRAFT_TOO_MANY_STACKS), false,
                                false);
            return;
        }
    }
    // Whole stacks go without quantities.
    bool whole = true;
    // With 5 needed, stacks of 2 and 3 are both used up and no quantities are sent. Stacks of 2
    // and 4 give 2 and 3, and since the second is partial, quantities are sent for both.
    for (uint32_t i = 0; i < count; ++i)
        whole = whole && ItemCliValidate(items[i]) && quantities[i] == ItemCliGetQuantity(items[i]);
    CharCliVendorTransact(VN_SERVICE_COLLECT, 0, count, items, whole ? nullptr : quantities, 0, 1, &reward,
                          nullptr);
    page->pending = true;
}

// Keeps the stack list in step with the bags. The layout of words depends on the message: icon and
// quantity changes have the item in words[0], while placed and removed have it in words[1] and the
// bag kind in words[2]. Changes in bags that are not inventory bags are ignored.
void VnCollectItemMsg(VnCollectObj* page, uint32_t msgId, const uint32_t* words) {
    if (!words)
        return;
    if (msgId == UI_MSG_ITEM_ICON_CHANGED) {
        if (words[0] == page->trophyItemId)
            FrameInvalidateContent(FrameGetChild(page->frame, VN_COLLECT_CHILD_TROPHY));
        return;
    }
    if (msgId == UI_MSG_ITEM_CHANGED) {
        uint32_t index = 0;
        // A quantity change matters just for stacks already in the list; other items cannot alter
        // the count.
        if (page->stacks.FindSorted(words[0], &index))
            VnCollectUpdate(page);
        return;
    }
    const uint32_t item = words[1];
    if (!ItemCliIsInventoryBagKind(words[2]))
        return;
    uint32_t index = 0;
    const bool held = page->stacks.FindSorted(item, &index) != nullptr;
    if (msgId == UI_MSG_ITEM_PLACED) {
        // A stack moved between bags is already counted.
        if (held || !VnCollectOfKind(page, item))
            return;
        // The failed search left in index the place where the item belongs, so inserting there
        // keeps the order without sorting again.
        page->stacks.Insert(index, item);
        // One more stack cannot undo enough, so the recount is skipped, but the stack is still
        // recorded for a later pick.
        if (!page->enough)
            VnCollectUpdate(page);
        return;
    }
    if (held) {
        // The ordered delete moves no other entry out of sequence, and the recount follows because
        // the trophies may now fall short.
        page->stacks.DeleteOrdered(index);
        VnCollectUpdate(page);
    }
}

void VnCollectNotify(VnCollectObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    switch (notify.childCode) {
        case VN_COLLECT_CHILD_LIST: {
            const HFrame detail = FrameGetChild(self, VN_COLLECT_CHILD_DETAIL);
            if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The selection's code is the reward's item id, as set when the entry was added;
                // the entry is then asked for its item, which goes to the detail panel.
                if (const HFrame entry = CtlFrameListGetItemFrameId(notify.childId, Value(notify.data)))
                    VnItemSetItem(detail, VnItemGetItemId(entry));
                FrameRelayout(self);
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
                VnItemClear(detail);
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                const auto* entry = static_cast<const CtlFrameListNotify*>(notify.data);
                if (entry && entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) {
                    // A double click acts as a press of Collect, and just when that is enabled, so
                    // it cannot bypass the trophy and reward checks.
                    const HFrame collect = FrameGetChild(self, VN_COLLECT_CHILD_COLLECT);
                    if (collect && FrameIsEnabled(collect))
                        CtlBtnClick(collect);
                }
                break;
            }
            VnCollectUpdateButton(page);
            break;
        }
        case VN_COLLECT_CHILD_COLLECT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnCollectNow(page);
            break;
        case VN_COLLECT_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        default:
            break;
    }
}

// Positions count from the bottom edge, with top and bottom tracking the space used from each end.
// At 360 by 420 without a shortfall line, top is 48 and bottom 28; the detail panel covers 28 to
// 132 and the list starts at 136 with height 232. A shown shortfall line takes 20 from the list.
void VnCollectLayout(HFrame frame, float width, float height) {
    const float band = 48, button = 24, line = 20, gap = 4, detailH = 104;
    float top = 0;
    if (const HFrame icon = FrameGetChild(frame, VN_COLLECT_CHILD_TROPHY))
        FrameSetRect(icon, {0, height - band}, {39, band});
    if (const HFrame count = FrameGetChild(frame, VN_COLLECT_CHILD_COUNT))
        FrameSetRect(count, {40, height - band}, {40, band});
    if (const HFrame desc = FrameGetChild(frame, VN_COLLECT_CHILD_DESC))
        FrameSetRect(desc, {84, height - band}, {std::max(0.0f, width - 84), band});
    top += band;
    const HFrame shortfall = FrameGetChild(frame, VN_COLLECT_CHILD_SHORTFALL);
    if (shortfall && FrameIsShown(shortfall)) {
        FrameSetRect(shortfall, {0, height - top - line}, {width, line});
        top += line;
    }
    if (const HFrame collect = FrameGetChild(frame, VN_COLLECT_CHILD_COLLECT))
        FrameSetRect(collect, {std::max(0.0f, width - 204), 0}, {100, button});
    if (const HFrame exit = FrameGetChild(frame, VN_COLLECT_CHILD_EXIT))
        FrameSetRect(exit, {std::max(0.0f, width - 100), 0}, {100, button});
    float bottom = button + gap;
    const float rest = height - top - bottom - gap;
    const HFrame detail = FrameGetChild(frame, VN_COLLECT_CHILD_DETAIL);
    // The detail panel is shown if at least 90 remain for the list, which without the shortfall
    // line means a page height of 278 or more. Hiding it does not clear it, so the chosen reward
    // still counts for the button.
    const bool showDetail = rest - detailH - gap >= 90;
    if (detail) {
        FrameShow(detail, showDetail);
        if (showDetail) {
            FrameSetRect(detail, {0, bottom}, {width, detailH});
            bottom += detailH + gap;
        }
    }
    if (const HFrame list = FrameGetChild(frame, VN_COLLECT_CHILD_LIST))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, height - top - gap - bottom)});
}

}  // namespace

// Fills items and quantities with the stacks to give, smallest first. With 5 needed and stacks of
// 4, 0 and 2, it skips the 0, takes the 2 whole and then 3 of the 4. It returns false if the
// stacks run out or max entries are used up before the need is met; the outputs are then partly
// filled and not to be used.
bool VnCollectPick(const VnCollectStack* stacks, uint32_t stackCount, uint32_t need, uint32_t* items,
                   uint32_t* quantities, uint32_t max, uint32_t* count) {
    *count = 0;
    std::vector<VnCollectStack> order(stacks, stacks + stackCount);
    // Sorts a copy, so the caller's array keeps its order; stacks of equal quantity stay in the
    // order given.
    std::stable_sort(order.begin(), order.end(), [](const VnCollectStack& a, const VnCollectStack& b) {
        return a.quantity < b.quantity;
    });
    for (const VnCollectStack& s : order) {
        // Tested before the limit below, so a pick that needs exactly max stacks succeeds even
        // when more stacks follow.
        if (!need)
            break;
        if (!s.quantity)
            continue;
        if (*count >= max)
            return false;
        const uint32_t take = std::min(need, s.quantity);
        items[*count] = s.itemId;
        quantities[*count] = take;
        ++*count;
        need -= take;
    }
    return need == 0;
}

// Copies up to max of the tracked stacks in item id order, not in the order they would be given. A
// frame that is not a collector page yields 0.
uint32_t VnCollectGetStacks(HFrame page, uint32_t* items, uint32_t max) {
    const auto* obj = static_cast<const VnCollectObj*>(FrameGetClassInstance(page, VnCollectPageProc));
    if (!obj)
        return 0;
    const uint32_t n = std::min(max, const_cast<VnCollectObj*>(obj)->stacks.Count());
    for (uint32_t i = 0; i < n; ++i)
        items[i] = const_cast<VnCollectObj*>(obj)->stacks[i];
    return n;
}

uint32_t VnCollectPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnCollectCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnCollectObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND: {
            VnCollectObj* page = GmCtlObjOf<VnCollectObj>(hdr);
            VnTransactionReply(hdr.frameId, hdr.msgId, data, VN_COLLECT_RULES, &page->pending);
            // Refreshes the button once the shared reply handling has run, from the reward and
            // trophy count as they stand then.
            VnCollectUpdateButton(page);
            return 0;
        }
        case UI_MSG_ITEM_PLACED:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_ICON_CHANGED:
            if (hdr.msgId == UI_MSG_ITEM_ICON_CHANGED) {
                // This message carries the item id in the data pointer's value itself, while the
                // other three point to an array. Putting it in a local lets VnCollectItemMsg read
                // words[0] for it as well.
                const uint32_t item = Value(data);
                VnCollectItemMsg(GmCtlObjOf<VnCollectObj>(hdr), hdr.msgId, &item);
            } else {
                VnCollectItemMsg(GmCtlObjOf<VnCollectObj>(hdr), hdr.msgId,
                                 static_cast<const uint32_t*>(data));
            }
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnCollectNotify(GmCtlObjOf<VnCollectObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnCollectLayout(hdr.frameId, size->width, size->height);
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
