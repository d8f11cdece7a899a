// The player's inventory as the vendor pages that take the player's items show it: the gold, a
// row of bag buttons and one list with a section per bag (the equipped items first), one selected
// item that moves to a neighbour when it leaves.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

using namespace VnUi;

namespace {

// This order is both the order of the sections in the list and the order the forward search for a
// new selection follows. VnInvKeyIndex has to agree with it.
constexpr uint32_t VN_INV_KEYS[] = {VN_BAG_EQUIPPED, 0, 1, 2, 3, 4};
constexpr uint32_t VN_INV_KEY_COUNT = 6;
constexpr uint32_t VN_INV_BAG_SLOTS = 5;
constexpr uint32_t VN_INV_EQUIP_SLOTS = 9;
constexpr uint32_t VN_INV_ITEM_TYPE_HIDDEN = 6;
constexpr TextId VN_INV_TEXT_EQUIPPED = 1042;
constexpr TextId VN_INV_TEXT_EMPTY = 1041;
constexpr TextId VN_INV_TEXT_GOLD = 1043;
constexpr uint32_t VN_INV_PREF_NONE = 109;
constexpr float VN_BAG_BUTTON = 32;

// The browser's state. selectedBag holds a bag key, with -1 for no selection. selectedItem is 0
// whenever selectedBag is -1, so the two change together.
struct VnInvObj {
    HFrame frame;
    VnInvFilter filter;
    uintptr_t userData;
    FrameProc entryProc;
    int32_t selectedBag;
    uint32_t selectedItem;
};

// Gives the position of a key in VN_INV_KEYS: the equipped key is 0 and bag 2 is 3.
uint32_t VnInvKeyIndex(uint32_t key) {
    return key == VN_BAG_EQUIPPED ? 0 : key + 1;
}

// Headers and sections live in the same list, so their child codes must not meet. Headers take 0
// to 5 and sections 7 to 12; bag 2, for example, has header 3 and section 10.
uint32_t VnInvHeaderCode(uint32_t key) {
    return key == VN_BAG_EQUIPPED ? 0 : key + 1;
}

uint32_t VnInvSectionCode(uint32_t key) {
    return key == VN_BAG_EQUIPPED ? 7 : key + 8;
}

HFrame VnInvList(const VnInvObj* inv) {
    return CtlViewGetPage(FrameGetChild(inv->frame, VN_INV_CHILD_LIST));
}

HFrame VnInvSection(const VnInvObj* inv, uint32_t key) {
    return CtlFrameListGetItemFrameId(VnInvList(inv), VnInvSectionCode(key));
}

HFrame VnInvHeader(const VnInvObj* inv, uint32_t key) {
    return CtlFrameListGetItemFrameId(VnInvList(inv), VnInvHeaderCode(key));
}

// The bag selector holds the answer: message 86 reads the checked state of the button for this
// key. The browser keeps no copy, so a button must change before the browser is told about it.
bool VnInvBagShown(const VnInvObj* inv, uint32_t key) {
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(inv->frame, VN_INV_CHILD_BAG_SELECT), 86, AsData(key), &shown);
    return shown != 0;
}

// For messages whose first word is an inventory id. UI_MSG_ITEM_CHANGED starts with an item id
// instead and must not be tested this way.
bool VnInvIsMine(const void* data) {
    return data && static_cast<const uint32_t*>(data)[0] == ItemCliGetInventoryId();
}

// Rewrites a bag's heading from the current content of its section, so it has to run after an
// entry is added, removed, shown or hidden. A bag without a nameable item keeps the heading it
// had.
void VnInvWriteHeader(VnInvObj* inv, uint32_t key) {
    const HFrame header = VnInvHeader(inv, key);
    if (!header)
        return;
    TArray<char16_t> name;
    if (key == VN_BAG_EQUIPPED) {
        TextEncodeIdToBuffer(&name, VN_INV_TEXT_EQUIPPED);
    } else {
        const uint32_t bag = ItemCliGetBagItemId(int32_t(key));
        if (!Nameable(bag))
            return;
        TextAppendCodedToBuffer(&name, ItemCliGetName(bag, 2, 0));
    }
    const HFrame section = VnInvSection(inv, key);
    // The test looks for shown entries, so a bag whose items are all hidden by the filter gets the
    // empty text too.
    if (section && !CtlFrameListGetRelativeShownItem(section, CTL_FRAMELIST_FIRST, 0, nullptr)) {
        TArray<char16_t> empty;
        SetCoded(header, TextEncodeToBuffer(&empty, VN_INV_TEXT_EMPTY, TEXT_PARAM_CODED1, name.Ptr(),
                                            TEXT_PARAM_END));
    } else {
        SetCoded(header, name.Ptr());
    }
}

// The one place that moves the selection and tells the owner. An item of 0 clears it, whatever the
// key. Choosing the current item again, or clearing when nothing is selected, returns early and
// sends no notification.
void VnInvSelect(VnInvObj* inv, uint32_t key, uint32_t item) {
    if (item && inv->selectedItem == item && inv->selectedBag == int32_t(key))
        return;
    if (!item && inv->selectedBag < 0)
        return;
    // The old entry is told before the fields change, because they are what finds it. It may
    // already be gone from its section, in which case there is nothing to tell.
    if (inv->selectedItem && inv->selectedBag >= 0)
        if (const HFrame section = VnInvSection(inv, uint32_t(inv->selectedBag)))
            if (const HFrame old = CtlFrameListGetItemFrameId(section, inv->selectedItem))
                FrameSendMsg(old, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
    if (!item) {
        inv->selectedBag = -1;
        inv->selectedItem = 0;
        // A cleared selection is announced with null data, while a real one carries a pointer to
        // the entry's info word.
        FrameNotify(inv->frame, VN_INV_NOTIFY_SELECTED, nullptr, nullptr);
        return;
    }
    inv->selectedBag = int32_t(key);
    inv->selectedItem = item;
    const HFrame entry = CtlFrameListGetItemFrameId(VnInvSection(inv, key), item);
    // The info stays 0 when the entry's frame is not found. The owner gets the address of this
    // local, so the value must be read during the notification.
    uint32_t info = 0;
    if (entry) {
        FrameSendMsg(entry, VN_ITEM_MSG_SELECT, nullptr, nullptr);
        FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, &info);
    }
    FrameNotify(inv->frame, VN_INV_NOTIFY_SELECTED, &info, nullptr);
}

// The first shown entry of a bag's section in the relation, 0 when none (or the bag is hidden).
uint32_t VnInvShownEntry(const VnInvObj* inv, uint32_t key, uint32_t relation, uint32_t sibling) {
    // The selection must not land in a bag the player has switched off, even though its section
    // still holds entries.
    if (!VnInvBagShown(inv, key))
        return 0;
    const HFrame section = VnInvSection(inv, key);
    uint32_t code = 0;
    if (!section || !CtlFrameListGetRelativeShownItem(section, relation, sibling, &code))
        return 0;
    return code;
}

// Moves the selection to the closest shown entry, looking forward first. From an item in bag 2 it
// tries the entries after it, then the first of bags 3 and 4, then the entry before it, then the
// last of bags 1, 0, the equipped items, 4 and 3. If all fail the selection is cleared. The
// current item is never a candidate.
void VnInvSelectNearest(VnInvObj* inv) {
    const bool had = inv->selectedBag >= 0;
    const uint32_t start = had ? uint32_t(inv->selectedBag) : VN_BAG_EQUIPPED;
    // Forward, from the selection (or the first section) to the last bag.
    for (uint32_t i = VnInvKeyIndex(start); i < VN_INV_KEY_COUNT; ++i) {
        const uint32_t key = VN_INV_KEYS[i];
        // In the selection's own bag the search goes on from the selected entry; in a later bag it
        // takes the first shown one. Without a selection no bag counts as its own.
        const bool own = had && key == start;
        const uint32_t item = VnInvShownEntry(inv, key, own ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_FIRST,
                                              own ? inv->selectedItem : 0);
        if (item) {
            VnInvSelect(inv, key, item);
            return;
        }
    }
    // With nothing selected the forward pass started at the first section and has covered all six,
    // so there is nothing left to search or to clear.
    if (!had)
        return;
    // Backward, going round, until the search is back at the selection.
    if (const uint32_t item = VnInvShownEntry(inv, start, CTL_FRAMELIST_BEFORE, inv->selectedItem)) {
        VnInvSelect(inv, start, item);
        return;
    }
    // VnBagPrev runs through the six keys in a ring, so the loop ends when it is back at the
    // start, after the other five.
    for (uint32_t key = VnBagPrev(start); key != start; key = VnBagPrev(key))
        if (const uint32_t item = VnInvShownEntry(inv, key, CTL_FRAMELIST_LAST, 0)) {
            VnInvSelect(inv, key, item);
            return;
        }
    VnInvSelect(inv, 0, 0);
}

// Puts an item into a bag's section, replacing an entry it already has there. Items that no longer
// validate, or whose type is VN_INV_ITEM_TYPE_HIDDEN, get no entry at all. An item the filter
// rejects does get one, but hidden, so that a later change can show it.
void VnInvAdd(VnInvObj* inv, uint32_t key, uint32_t item) {
    if (!item || !ItemCliValidate(item))
        return;
    const ItemData* itemData = ItemCliGetData(item);
    if (itemData && itemData->type == VN_INV_ITEM_TYPE_HIDDEN)
        return;
    const HFrame section = VnInvSection(inv, key);
    if (!section)
        return;
    if (CtlFrameListGetItemFrameId(section, item)) {
        // The fields are cleared directly, without a notification, because the entry is about to
        // be rebuilt. With selectedBag at -1 the check further down selects the new entry, which
        // then receives its own select message.
        if (inv->selectedItem == item && inv->selectedBag == int32_t(key)) {
            inv->selectedBag = -1;
            inv->selectedItem = 0;
        }
        CtlMsgSend88(section, item);
    }
    // The entry procedure is handed the address of this local, which is gone once the function
    // returns, so it must copy the id while it is being created.
    uint32_t id = item;
    const HFrame entry = CtlFrameListAddItem(section, 0, item, inv->entryProc, &id);
    const bool hidden = inv->filter && inv->filter(item, inv->userData);
    if (hidden)
        CtlFrameListShowItem(section, item, false);
    VnInvWriteHeader(inv, key);
    // The first visible item to arrive while nothing is selected becomes the selection. That is
    // also how the browser gets its initial selection while it fills.
    if (inv->selectedBag < 0 && entry && !hidden && VnInvBagShown(inv, key))
        VnInvSelect(inv, key, item);
    FrameNotify(inv->frame, VN_INV_NOTIFY_ADDED, AsData(item), nullptr);
}

// Takes an item out of a bag's section; an item without an entry there is ignored.
void VnInvRemove(VnInvObj* inv, uint32_t key, uint32_t item) {
    const HFrame section = VnInvSection(inv, key);
    if (!section || !CtlFrameListGetItemFrameId(section, item))
        return;
    // The selection moves before the entry is removed, because the search for a neighbour starts
    // from the position of the leaving entry.
    if (inv->selectedItem == item && inv->selectedBag == int32_t(key))
        VnInvSelectNearest(inv);
    // The nearest search found nothing but the item itself only when it was the last one.
    if (inv->selectedItem == item && inv->selectedBag == int32_t(key))
        VnInvSelect(inv, 0, 0);
    CtlMsgSend88(section, item);
    // Comes after the removal, so that a bag that lost its last shown entry gets the empty
    // heading.
    VnInvWriteHeader(inv, key);
}

// Shows or hides a bag's heading and section together and keeps the selection in a visible bag.
// The selector's button must already have its new state, since the neighbour search asks it which
// bags are shown.
void VnInvShowBag(VnInvObj* inv, uint32_t key, bool shown) {
    const HFrame list = VnInvList(inv);
    CtlFrameListShowItem(list, VnInvHeaderCode(key), shown);
    CtlFrameListShowItem(list, VnInvSectionCode(key), shown);
    if (shown) {
        VnInvWriteHeader(inv, key);
        if (inv->selectedBag < 0)
            VnInvSelectNearest(inv);
    } else if (inv->selectedBag == int32_t(key)) {
        VnInvSelectNearest(inv);
    }
}

// Builds the browser in a fixed order: the selector first, because it decides which bags are
// shown, then the list with its twelve children, then the items. The owner can get added and
// selected notifications while this is still running.
void VnInvCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* param = static_cast<const VnPlayerInventoryParam*>(CreateParam(data));
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    auto* inv = GmCtlObjNew<VnInvObj>(hdr, "!*hdr.param");
    *inv = {hdr.frameId, param->filter, param->userData, param->entryProc, -1, 0};
    for (uint32_t msg : {UI_MSG_ITEM_PLACED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_REMOVED,
                         UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_CHANGED})
        FrameRegisterMsg(hdr.frameId, msg);
    const HFrame label = MakeText(hdr.frameId, 0x10000, VN_INV_CHILD_GOLD_LABEL, VN_INV_TEXT_GOLD);
    FrameSendMsg(label, 90, AsData(VN_COLOR_TEXT), nullptr);
    FrameCreate(hdr.frameId, 0xc000, VN_INV_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    FrameCreate(hdr.frameId, param->bagSelectStyle, VN_INV_CHILD_BAG_SELECT, VnBagSelectProc, nullptr,
                u"BagSelect");
    // The sections scroll: a player's goods outgrow the page long before the bags are full.
    const HFrame view = FrameCreate(hdr.frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, VN_INV_CHILD_LIST,
                                    CtlViewProc, nullptr, u"ListItems");
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    const HFrame list = CtlViewGetPage(view);
    // Adds a heading followed by its section for each key. Each section is a frame list of its
    // own, whose child codes are item ids, so an item is found by section and id.
    for (uint32_t key : VN_INV_KEYS) {
        CtlFrameListAddItem(list, 0xA4000, VnInvHeaderCode(key), UiCtlTextProc, nullptr);
        CtlFrameListAddItem(list, 0, VnInvSectionCode(key), CtlFrameListProc, nullptr);
    }
    for (uint32_t key : VN_INV_KEYS)
        VnInvShowBag(inv, key, VnInvBagShown(inv, key));
    // Until the server sends the player's inventory the sections stay empty; its items arrive
    // through the placement messages the browser follows.
    const uint32_t own = ItemCliHasInventory() ? ItemCliGetInventoryId() : 0;
    // The loop does not run when own is 0, since there is no inventory to ask for equipped items.
    for (uint32_t slot = 0; own && slot < VN_INV_EQUIP_SLOTS; ++slot) {
        bool active = false;
        if (const uint32_t item = ItemCliGetEquippedItem(own, slot, &active))
            VnInvAdd(inv, VN_BAG_EQUIPPED, item);
    }
    for (uint32_t bag = 0; bag < VN_INV_BAG_SLOTS; ++bag) {
        TArray<uint32_t> items;
        ItemCliGetBagItems(int32_t(bag), &items);
        for (uint32_t i = 0; i < items.Count(); ++i)
            if (items[i])
                VnInvAdd(inv, bag, items[i]);
    }
    FrameApplyForm(hdr.frameId, u"VnPlayerInventory");
}

// The reverse of VnInvSectionCode, meaningful for codes 7 to 12 only; the caller checks that range
// first.
uint32_t VnInvSectionKey(uint32_t sectionCode) {
    return sectionCode == 7 ? VN_BAG_EQUIPPED : sectionCode - 8;
}

// Handles what the selector and the list report. List notifications are nested: the outer one
// names the section, its data names the entry. A click on item 500 in bag 1 arrives with outer
// code 9 and inner code 500 and becomes VnInvSelect(inv, 1, 500).
void VnInvNotify(VnInvObj* inv, const FrameNotifyData& notify) {
    if (notify.childCode == VN_INV_CHILD_BAG_SELECT) {
        const uint32_t key = Value(notify.data);
        // The selector sends 7 for a bag switched on and 8 for one switched off, with the bag key
        // as data.
        if (notify.notifyId == 7 || notify.notifyId == 8)
            VnInvShowBag(inv, key, notify.notifyId == 7);
        return;
    }
    if (notify.childCode != VN_INV_CHILD_LIST || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    // A section's notification: its entry's click (the section selects) or double click.
    const auto* sectionNotify = static_cast<const CtlFrameListNotify*>(notify.data);
    // Drops what comes from the headings, whose codes are 0 to 5.
    if (!sectionNotify || sectionNotify->childCode < 7 || sectionNotify->childCode > 12)
        return;
    const uint32_t key = VnInvSectionKey(sectionNotify->childCode);
    const auto* entry = static_cast<const CtlFrameListNotify*>(sectionNotify->data);
    if (sectionNotify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !entry)
        return;
    if (entry->notifyId == VN_ITEM_NOTIFY_CLICK)
        VnInvSelect(inv, key, entry->childCode);
    else if (entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
        FrameNotify(inv->frame, VN_INV_NOTIFY_ACTIVATE, AsData(entry->childCode), nullptr);
}

// Keeps the sections in step with the inventory. Placed and removed carry the inventory id, the
// item and the bag kind, which serves directly as the bag key. Equipped and unequipped use the
// first two words, and changed has the item in its first word.
void VnInvItemMsg(VnInvObj* inv, uint32_t msgId, const void* data) {
    const auto* w = static_cast<const uint32_t*>(data);
    if (!w)
        return;
    switch (msgId) {
        case UI_MSG_ITEM_PLACED:
            if (VnInvIsMine(data) && ItemCliIsInventoryBagKind(w[2]))
                VnInvAdd(inv, w[2], w[1]);
            break;
        case UI_MSG_ITEM_EQUIPPED:
            if (VnInvIsMine(data))
                VnInvAdd(inv, VN_BAG_EQUIPPED, w[1]);
            break;
        case UI_MSG_ITEM_REMOVED:
            if (VnInvIsMine(data) && ItemCliIsInventoryBagKind(w[2]))
                VnInvRemove(inv, w[2], w[1]);
            break;
        case UI_MSG_ITEM_UNEQUIPPED:
            if (VnInvIsMine(data))
                VnInvRemove(inv, VN_BAG_EQUIPPED, w[1]);
            break;
        case UI_MSG_ITEM_CHANGED: {
            const uint32_t item = w[0];
            if (!item || !ItemCliValidate(item))
                break;
            const uint32_t kind = ItemCliGetContainerKind(item);
            if (!ItemCliIsInventoryBagKind(kind))
                break;
            const HFrame section = VnInvSection(inv, kind);
            // A changed item is not checked against the player's inventory id; having an entry
            // here is what qualifies it.
            if (section && CtlFrameListGetItemFrameId(section, item)) {
                // The filter is asked again because a change to the item can change its answer.
                CtlFrameListShowItem(section, item, !(inv->filter && inv->filter(item, inv->userData)));
                VnInvWriteHeader(inv, kind);
            }
            break;
        }
        default:
            break;
    }
}

// Finds an item's entry through the container it is in now. The result is 0 when the item no
// longer validates, its container is not an inventory bag kind, or it has no entry there. An item
// id of 0 is a caller's error.
HFrame VnInvFind(const VnInvObj* inv, uint32_t item) {
    if (!item)
        AssertFailed("itemId", __FILE__, __LINE__);
    if (!ItemCliValidate(item))
        return 0;
    const uint32_t kind = ItemCliGetContainerKind(item);
    const HFrame section = ItemCliIsInventoryBagKind(kind) ? VnInvSection(inv, kind) : 0;
    return section ? CtlFrameListGetItemFrameId(section, item) : 0;
}

// Vertical positions count from the bottom: gold at 0, the bag buttons at the top, the list
// between. At 300 by 300 the buttons start at 268 and are 246 wide, and the list starts at 24 and
// is 240 high.
void VnInvLayout(HFrame frame, float width, float height) {
    const float line = 20;
    float top = height;
    if (const HFrame select = FrameGetChild(frame, VN_INV_CHILD_BAG_SELECT))
        FrameSetRect(select, {0, top - VN_BAG_BUTTON},
                     {std::min(width, 6 * (VN_BAG_BUTTON + 9)), VN_BAG_BUTTON});
    top -= VN_BAG_BUTTON + 4;
    if (const HFrame label = FrameGetChild(frame, VN_INV_CHILD_GOLD_LABEL))
        FrameSetRect(label, {0, 0}, {width / 2, line});
    if (const HFrame gold = FrameGetChild(frame, VN_INV_CHILD_GOLD))
        FrameSetRect(gold, {width / 2, 0}, {width / 2, line});
    // Below a height of 60 the fixed rows leave no room, and the clamp keeps the list's height
    // from going negative.
    if (const HFrame list = FrameGetChild(frame, VN_INV_CHILD_LIST))
        FrameSetRect(list, {0, line + 4}, {width, std::max(0.0f, top - line - 4)});
}

}  // namespace

// Steps through the ring equipped, 0, 1, 2, 3, 4 and back to equipped. VnBagPrev walks the same
// ring the other way.
uint32_t VnBagNext(uint32_t bagKey) {
    return bagKey == VN_BAG_EQUIPPED ? 0 : bagKey >= 4 ? VN_BAG_EQUIPPED : bagKey + 1;
}

uint32_t VnBagPrev(uint32_t bagKey) {
    return bagKey == VN_BAG_EQUIPPED ? 4 : bagKey == 0 ? VN_BAG_EQUIPPED : bagKey - 1;
}

// The preference flag that remembers whether a bag is shown. The equipped items have none and get
// VN_INV_PREF_NONE, which must not be passed on to the preference calls.
uint32_t VnBagPref(uint32_t bagKey) {
    static constexpr uint32_t PREFS[] = {61, 62, 63, 64, 79};
    return bagKey < 5 ? PREFS[bagKey] : VN_INV_PREF_NONE;
}

uint32_t VnPlayerInventoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnInvCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnInvObj>(hdr);
            break;
        case VN_INV_MSG_FIND: {
            const HFrame entry = VnInvFind(GmCtlObjOf<VnInvObj>(hdr), Value(data));
            if (!out)
                AssertFailed("itemFrame", __FILE__, __LINE__);
            *static_cast<HFrame*>(out) = entry;
            return 0;
        }
        // Answers 1 only when the item has an entry and that entry is shown, so a filtered item
        // gives 0 although VN_INV_MSG_FIND still finds it.
        case VN_INV_MSG_IS_SHOWN: {
            const VnInvObj* inv = GmCtlObjOf<VnInvObj>(hdr);
            const uint32_t item = Value(data);
            const HFrame entry = VnInvFind(inv, item);
            if (!out)
                AssertFailed("itemIsShown", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = entry && FrameIsShown(entry) ? 1 : 0;
            return 0;
        }
        case UI_MSG_ITEM_PLACED:
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_ITEM_CHANGED:
            VnInvItemMsg(GmCtlObjOf<VnInvObj>(hdr), hdr.msgId, data);
            return 0;
        case FRAME_MSG_NOTIFY:
            // Notifications under the browser's own id are not from its children and go on to the
            // default handling.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnInvNotify(GmCtlObjOf<VnInvObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnInvLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 240.0f), 300};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Gives -1 both for no selection and for a frame that has no browser instance.
int32_t VnPlayerInventorySelectedBag(HFrame browser) {
    const auto* inv = static_cast<const VnInvObj*>(FrameGetClassInstance(browser, VnPlayerInventoryProc));
    return inv ? inv->selectedBag : -1;
}

uint32_t VnPlayerInventorySelectedItem(HFrame browser) {
    const auto* inv = static_cast<const VnInvObj*>(FrameGetClassInstance(browser, VnPlayerInventoryProc));
    return inv ? inv->selectedItem : 0;
}

// Writes the item ids of a bag's shown entries in list order, at most max of them, and returns how
// many were written. A hidden bag gives 0.
uint32_t VnPlayerInventoryShownItems(HFrame browser, uint32_t bagKey, uint32_t* items, uint32_t max) {
    const auto* inv = static_cast<const VnInvObj*>(FrameGetClassInstance(browser, VnPlayerInventoryProc));
    const HFrame section = inv ? VnInvSection(inv, bagKey) : 0;
    if (!section || !FrameIsShown(section))
        return 0;
    uint32_t count = 0, code = 0;
    // Each step asks for the entry after the last code found, so no position has to be kept
    // between calls.
    for (bool ok = CtlFrameListGetRelativeShownItem(section, CTL_FRAMELIST_FIRST, 0, &code) != 0;
         ok && count < max;
         ok = CtlFrameListGetRelativeShownItem(section, CTL_FRAMELIST_AFTER, code, &code) != 0)
        items[count++] = code;
    return count;
}

// ---- Bag selector ----

namespace {

// The selector keeps no list of chosen bags; the checked state of its buttons is that record.
struct VnBagSelectObj {
    HFrame frame;
};

// Creates a button with the key both as its child code, for lookups and notifications, and as its
// user data, which the drawing uses to pick the picture.
void VnBagSelectMakeButton(HFrame selector, uint32_t key) {
    const HFrame button = FrameCreate(selector, 0x10000, key, VnBagSelectButtonProc, nullptr, nullptr);
    FrameSetUserData(button, key);
    TArray<char16_t> tip;
    if (key == VN_BAG_EQUIPPED) {
        TextEncodeIdToBuffer(&tip, VN_INV_TEXT_EQUIPPED);
    } else if (const uint32_t bag = ItemCliGetBagItemId(int32_t(key)); Nameable(bag)) {
        TextAppendCodedToBuffer(&tip, ItemCliGetName(bag, 2, 0));
    }
    if (tip.Count()) {
        FrameSetTooltip(button, 0, UiTipTextProc, tip.Ptr(), uint32_t(tip.Count() * sizeof(char16_t)));
        FrameSetTooltipPlacement(button, 10, 3, {0, 0});
    }
    if (key == VN_BAG_EQUIPPED) {
        // The equipped button starts from the selector's style, not from a preference, and stays
        // enabled.
        CtlBtnSetChecked(button, FrameTestStyles(selector, VN_BAG_SELECT_STYLE_EQUIPPED) != 0);
        return;
    }
    // An empty bag slot gives a disabled, unchecked button even if its preference is set; the
    // preference itself is left alone.
    const bool present = ItemCliGetBagItemId(int32_t(key)) != 0;
    FrameEnable(button, present);
    CtlBtnSetChecked(button, present && PrefGetFlag(VnBagPref(key)));
}

// Follows a bag being put into or taken out of a slot, with the slot in the second word. An added
// bag is switched on at once, whatever its preference says.
void VnBagSelectItemMsg(HFrame selector, uint32_t msgId, const uint32_t* w) {
    if (!w || w[1] >= VN_INV_BAG_SLOTS)
        return;
    const HFrame button = FrameGetChild(selector, w[1]);
    if (!button)
        AssertFailed("buttonFrame", __FILE__, __LINE__);
    if (msgId == UI_MSG_ITEM_BAG_ADDED) {
        FrameEnable(button, true);
        CtlBtnSetChecked(button, true);
        FrameNotify(selector, 7, AsData(w[1]), nullptr);
        return;
    }
    FrameEnable(button, false);
    if (CtlBtnIsChecked(button)) {
        // The button is unchecked before the browser hears of it. Otherwise the browser's search
        // would still see this bag as shown and could keep the selection in it.
        CtlBtnSetChecked(button, false);
        FrameNotify(selector, 8, AsData(w[1]), nullptr);
    }
}

}  // namespace

uint32_t VnBagSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            GmCtlObjNew<VnBagSelectObj>(hdr, "!*hdr.param")->frame = hdr.frameId;
            for (uint32_t key : VN_INV_KEYS)
                VnBagSelectMakeButton(hdr.frameId, key);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_BAG_ADDED);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_BAG_REMOVED);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnBagSelectObj>(hdr);
            break;
        case 86: {
            if (!out)
                AssertFailed("isSelected", __FILE__, __LINE__);
            const HFrame button = FrameGetChild(hdr.frameId, Value(data));
            if (!button)
                AssertFailed("buttonFrame", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = CtlBtnIsChecked(button) ? 1 : 0;
            return 0;
        }
        case UI_MSG_ITEM_BAG_ADDED:
        case UI_MSG_ITEM_BAG_REMOVED:
            VnBagSelectItemMsg(hdr.frameId, hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (!notify || notify->childId == hdr.frameId)
                break;
            const uint32_t key = notify->childCode;
            if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                const bool on = notify->notifyId == CTL_BTN_NOTIFY_CHECKED;
                // The equipped key has no preference flag, so its state is announced but not
                // stored.
                if (key != VN_BAG_EQUIPPED) {
                    const uint32_t pref = VnBagPref(key);
                    if (pref == VN_INV_PREF_NONE)
                        AssertFailed("flag != PREF_FLAGS", __FILE__, __LINE__);
                    PrefSetFlag(pref, on);
                }
                FrameNotify(hdr.frameId, on ? 7 : 8, AsData(key), nullptr);
            }
            return 0;
        }
        // Buttons stand 41 apart, at 0, 41, 82, 123, 164 and 205. The measured width of 246 counts
        // the gap after the last one as well.
        case FRAME_MSG_SIZE: {
            float x = 0;
            for (uint32_t key : VN_INV_KEYS) {
                if (const HFrame button = FrameGetChild(hdr.frameId, key))
                    FrameSetRect(button, {x, 0}, {VN_BAG_BUTTON, VN_BAG_BUTTON});
                x += VN_BAG_BUTTON + 9;
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {VN_INV_KEY_COUNT * (VN_BAG_BUTTON + 9), VN_BAG_BUTTON};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// One image list shared by all the bag buttons. It exists from the registration of the button
// class to its unregistration.
HFrameImageList s_vnBagImages;

void VnBagButtonDraw(HFrame button, const FrameAddMsg& add) {
    const int32_t image = VnBagButtonImage(FrameGetUserData(button), FrameIsEnabled(button),
                                           CtlBtnIsPushed(button), CtlBtnIsChecked(button));
    if (image < 0 || !s_vnBagImages)
        return;
    FrameSetLayerImage(button, add.rect, s_vnBagImages, uint32_t(image), add.layer, add.model);
    // The highlight goes into the same layer after the picture and appears only under the mouse.
    if (FrameHasMouseFocus(button))
        UiCtlArt::Art(button, add.rect, VN_BAG_BUTTON_HIGHLIGHT_ART, 32, 32, 14, 0x100000, add.layer);
}

}  // namespace

// Picks the picture as state plus four times the column. Bags 0 and 4 share column 0, bags 1 to 3
// have their own and the equipped items use column 4; an unknown key gives -1. Bag 2, enabled and
// checked but not pushed, is 2 + 4 * 2 = 10.
int32_t VnBagButtonImage(uint32_t bagKey, bool enabled, bool pushed, bool checked) {
    uint32_t column;
    if (bagKey == 0 || bagKey == 4)
        column = 0;
    else if (bagKey <= 3)
        column = bagKey;
    else if (bagKey == VN_BAG_EQUIPPED)
        column = 4;
    else
        return -1;
    // Disabled wins over everything else and shares its picture with pushed but unchecked.
    const uint32_t state = !enabled ? 1 : pushed && checked ? 3 : pushed ? 1 : checked ? 2 : 0;
    return int32_t(state + 4 * column);
}

// A checkable button that replaces the look and size of UiCtlBtnProc, its base class; messages not
// handled here go on through FrameDefProc.
uint32_t VnBagSelectButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_vnBagImages)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            s_vnBagImages = FrameImageListCreateFromArt(17, 7, 18, {32, 32}, {256, 128},
                                                        UiCtlArt::CPath(VN_BAG_BUTTON_ART), 20);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_vnBagImages)
                FrameImageListClose(s_vnBagImages);
            // Resetting the pointer lets the class be registered again, since registration asserts
            // that it is null.
            s_vnBagImages = nullptr;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // Only the kind 1 layer is drawn here; other kinds are left to the default handling.
            if (add && add->kind == 1) {
                VnBagButtonDraw(hdr.frameId, *add);
                return 0;
            }
            break;
        }
        case 96:
            if (!out)
                AssertFailed("metrics", __FILE__, __LINE__);
            static_cast<CtlBtnMetrics*>(out)->boxHeight = VN_BAG_BUTTON;
            static_cast<CtlBtnMetrics*>(out)->boxWidth = VN_BAG_BUTTON;
            return 0;
        case 97:
            FrameSetUserData(hdr.frameId, Value(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {VN_BAG_BUTTON, VN_BAG_BUTTON};
            return 0;
        }
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlBtnProc;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
