// The inventory window: the posse roster, the equipment part of the shown agent, the bag bar with
// the trash, and the one open bag; the bag bar opens bags, swaps them and takes drops.
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <iterator>

namespace {

// Bar position to bag slot. InvBagsCreate loads bagItems by position through this map, while the
// item messages index bagItems by bag slot directly, so the two agree only while the map is the
// identity.
constexpr uint32_t INV_BAG_MAP[INV_CARRIED_BAGS] = {0, 1, 2, 3, 4};
// The kind a bar slot shows while its bag is not the open one. InvBagsKind reads this table by bag
// slot, and the open bag gets INV_SLOT_KIND_OPEN_BAG instead.
constexpr uint32_t INV_BAR_KINDS[INV_CARRIED_BAGS] = {10, 12, 11, 11, 12};
constexpr const char16_t* INV_BAR_NAMES[INV_CARRIED_BAGS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4",
                                                             u"Slot5"};
constexpr uint32_t INV_BAR_SLOT_FLAGS = 7;
constexpr uint32_t INV_ROSTER_MSG_CURRENT = 86;
constexpr uint32_t INV_ROSTER_NOTIFY_SELECTED = 7;
constexpr TextId INV_TEXT_TITLE = 849;
constexpr TextId INV_TEXT_TITLE_AGENT = 51772;
constexpr uint32_t INV_DRAG_REFUSED_KIND = 4;
// The value written back through accept when a drag of type INV_DRAG_REFUSED_KIND is over the
// window itself.
constexpr int32_t INV_DROP_ACCEPT = 5;
constexpr float INV_GAP_ROSTER = 2;
constexpr float INV_GAP_BAR = 5;
constexpr float INV_GAP_BAG = 8;
constexpr uint32_t INV_TIP_STYLE = 256;
constexpr uint32_t INV_ACTS_VIEW_STYLE = 0x20000;
constexpr uint32_t INV_ACTS_PAGE_STYLE = 256;
constexpr uint32_t INV_GOLD_STYLE = 0x9000;
constexpr uint32_t INV_DIVIDER_STYLE_MOBILE = 0x4300;
constexpr float INV_MOBILE_GAP = 10;
// The share of the width right of the roster column that the equipment part takes in the touch
// layout.
constexpr float INV_MOBILE_EQUIP_SHARE = 0.333f;
constexpr float INV_MOBILE_GOLD_HEIGHT = 24;

// Positions outside the table raise an assertion, so callers pass a bar child index below
// INV_CARRIED_BAGS.
uint32_t InvBagMap(uint32_t position) {
    if (position >= std::size(INV_BAG_MAP))
        AssertFailed("bagIndex < arrsize(s_bagMap)", __FILE__, __LINE__);
    return INV_BAG_MAP[position];
}

// A bag slot holds a bag when the client knows a bag there, with or without a bag item.
bool InvHasBag(uint32_t bagSlot) {
    return ItemCliHasInventory() && ItemCliGetBagOfSlot(int32_t(bagSlot)) != 0;
}

// ---- Bag bar ----

struct InvBagsObj {
    HFrame frame;
    // The item id of the bag in each slot, or 0 for none. This is the bar's own copy: it is filled
    // once at creation, after which the three bag messages keep it current.
    uint32_t bagItems[INV_CARRIED_BAGS];
};

// Pushes the stored item id into the slot control. The child code of a bar slot equals its
// position, so the same number finds both the frame and the bagItems entry. Any change to bagItems
// needs this call to become visible.
void InvBagsRefreshSlot(InvBagsObj* bar, uint32_t position) {
    const HFrame slot = FrameGetChild(bar->frame, position);
    InvSlotSetItem(slot, bar->bagItems[position]);
    InvSlotSetFlags(slot, INV_BAR_SLOT_FLAGS);
}

// Gives each bar slot the first key bound to its action. It runs at creation and again when the
// keys are remapped, so a slot whose binding was removed is reset to 0.
void InvBagsSetKeys(const InvBagsObj* bar) {
    for (uint32_t i = 0; i < INV_CARRIED_BAGS; ++i) {
        uint32_t cursor = 0, key = 0;
        if (!FrameEnumKeys(INV_KEY_BAG_FIRST + i, &cursor, &key))
            key = 0;
        FrameSendMsg(FrameGetChild(bar->frame, i), INV_SLOT_MSG_SET_KEY,
                     reinterpret_cast<void*>(uintptr_t(key)), nullptr);
    }
}

// The children have to exist before the form is applied and before items, kinds and keys are sent
// to them. The messages are registered last, once bagItems is filled.
void InvBagsCreate(const FrameMsgHdr& hdr) {
    auto* bar = GmCtlObjNew<InvBagsObj>(hdr, "!*hdr.param");
    *bar = {};
    bar->frame = hdr.frameId;
    for (uint32_t i = 0; i < INV_CARRIED_BAGS; ++i)
        FrameCreate(hdr.frameId, 0, i, InvSlotProc, nullptr, INV_BAR_NAMES[i]);
    FrameCreate(hdr.frameId, 0, INV_BAGS_CHILD_TRASH, InvTrashProc, nullptr, u"Trash");
    FrameApplyForm(hdr.frameId, u"Inventory-Bags");
    for (uint32_t i = 0; i < INV_CARRIED_BAGS; ++i) {
        // Without a client inventory each slot starts at 0, and UI_MSG_ITEM_BAG_ADDED fills it in
        // later.
        bar->bagItems[i] = ItemCliHasInventory() ? ItemCliGetBagItemId(int32_t(InvBagMap(i))) : 0;
        InvBagsRefreshSlot(bar, i);
        FrameSendMsg(FrameGetChild(hdr.frameId, i), INV_SLOT_MSG_SET_KIND,
                     reinterpret_cast<void*>(uintptr_t(InvBagsKind(i, false))), nullptr);
    }
    InvBagsSetKeys(bar);
    for (const uint32_t msg : {UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_BAG_SLOTS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED})
        FrameRegisterMsg(hdr.frameId, msg);
}

// Carries out what InvBagsDropRule decided. The meaning of a and b depends on the kind: for
// MOVE_BAG they are the source and target bag slots, for UNEQUIP the equipment slot and the target
// bag, and for the other kinds that act a is the target bag.
void InvBagsDrop(const InvSlotMove& move, uint32_t barSlot) {
    const InvBarDrop drop = InvBagsDropRule(move.itemId, barSlot);
    switch (drop.kind) {
        case INV_BAR_DROP_MOVE_BAG:
            ItemCliMoveBag(int32_t(drop.a), int32_t(drop.b));
            break;
        case INV_BAR_DROP_EQUIP_BAG:
            ItemCliEquipBag(move.itemId, int32_t(drop.a), drop.b);
            break;
        case INV_BAR_DROP_PUT_BAG:
            ItemCliUseBag(move.itemId, drop.a);
            break;
        case INV_BAR_DROP_UNEQUIP:
            GmItemUnequipToBag(GmItemInventoryAgent(ItemCliGetItemInventoryId(move.itemId)), drop.a, drop.b,
                               INV_SLOT_ANY);
            break;
        case INV_BAR_DROP_MOVE_ITEM:
            // A nonzero split is passed on as a flag, and INV_SLOT_ANY leaves the place inside the
            // bag open.
            InvRequestMove(move.itemId, drop.a, INV_SLOT_ANY, move.split != 0);
            break;
        case INV_BAR_DROP_REFUSED:
            LogMsg(LOG_ERROR, "InvBags: bag item %u holds items and fills no bag slot; not moved",
                   move.itemId);
            break;
        default:
            break;
    }
}

// Turns notifications of the slot controls into notifications of the bar. Clicks and hovers go up
// to the window with the bag slot as the data value, while drops are handled here.
void InvBagsNotify(InvBagsObj* bar, const FrameNotifyData& notify) {
    const uint32_t k = notify.childCode;
    // Children past the bag slots, such as the trash, are ignored here.
    if (k >= INV_CARRIED_BAGS)
        return;
    switch (notify.notifyId) {
        case INV_SLOT_NOTIFY_CLICKED:
            FrameNotify(bar->frame, INV_BAGS_NOTIFY_CLICKED, reinterpret_cast<void*>(uintptr_t(InvBagMap(k))),
                        nullptr);
            break;
        case INV_SLOT_NOTIFY_HOVERED:
            FrameNotify(bar->frame, INV_BAGS_NOTIFY_HOVERED, reinterpret_cast<void*>(uintptr_t(InvBagMap(k))),
                        nullptr);
            break;
        case INV_SLOT_NOTIFY_MOVE:
            if (notify.data)
                InvBagsDrop(*static_cast<const InvSlotMove*>(notify.data), k);
            break;
        // The data points to words whose first one is an item id. Only the first bar slot takes
        // such a drop, and the id must still validate, since it comes with the record and not from
        // a live slot.
        case INV_SLOT_NOTIFY_RECORD_DROPPED: {
            const auto* words = static_cast<const uint32_t*>(notify.data);
            if (k == 0 && words && words[0] && ItemCliValidate(words[0]))
                ItemCliUseBag(words[0], 0);
            break;
        }
        default:
            break;
    }
}

// Keeps bagItems in step with the client. w[0] is the inventory id, and messages for other
// inventories are left alone. w[1] is a bag slot, and w[2] is the new item id for an added bag or
// the second slot for a swap. Slots beyond the bar count as handled but change nothing.
bool InvBagsOnItemMsg(InvBagsObj* bar, uint32_t msgId, const uint32_t* w) {
    if (!w || w[0] != ItemCliGetInventoryId())
        return false;
    switch (msgId) {
        case UI_MSG_ITEM_BAG_ADDED:
            if (w[1] < INV_CARRIED_BAGS) {
                bar->bagItems[w[1]] = w[2];
                InvBagsRefreshSlot(bar, w[1]);
            }
            return true;
        case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
            if (w[1] < INV_CARRIED_BAGS && w[2] < INV_CARRIED_BAGS) {
                // The swap is done on the stored ids, so both slots must be refreshed after it.
                // With ids 70 and 0 in slots 1 and 3, slot 1 ends up with 0 and slot 3 with 70.
                std::swap(bar->bagItems[w[1]], bar->bagItems[w[2]]);
                InvBagsRefreshSlot(bar, w[1]);
                InvBagsRefreshSlot(bar, w[2]);
            }
            return true;
        case UI_MSG_ITEM_BAG_REMOVED:
            if (w[1] < INV_CARRIED_BAGS) {
                bar->bagItems[w[1]] = 0;
                InvBagsRefreshSlot(bar, w[1]);
            }
            return true;
        default:
            return false;
    }
}

// ---- Inventory window ----

struct InventoryObj {
    HFrame frame;
    // Taken from the first word of the create parameter. It stops clicks on the bag bar and the
    // bag keys from changing the bag; hovers and the INV_MSG messages do not look at it.
    bool locked;
    // Read once at creation. It decides which children exist as well as which layout runs, so it
    // must not change during the window's life.
    bool mobile;
    // The slot of the open bag, or INV_BAG_SLOT_NONE. It is also the child code of that bag's
    // frame, and the layouts place only this one bag, so other bag children may exist as long as
    // they are hidden.
    uint32_t openSlot;
};

// The touch layout docks tooltips in child 10: an empty tip panel until an item or a tooltip
// takes its place.
void InvDockTip(InventoryObj* inv, FrameProc proc, void* param) {
    // The old tip has to go first because the new one takes the same child code.
    if (const HFrame old = FrameGetChild(inv->frame, INV_CHILD_TIP))
        FrameDestroy(old);
    // A null proc docks the empty panel. param may point to a local of the caller, as in
    // InvOnItemFocus, so a tip proc can rely on it only while it is being created.
    FrameCreate(inv->frame, INV_TIP_STYLE, INV_CHILD_TIP, proc ? proc : UiCtlTipProc, param, nullptr);
    FrameRelayout(inv->frame);
}

// Announces that no item has the focus. The window receives this message too, but InvOnItemFocus
// drops it both for the sender and for the 0xFFFFFFFF item, so the broadcast does not dock another
// tip.
void InvBroadcastNoFocus(const InventoryObj* inv) {
    const uint32_t focus[2] = {inv->frame, 0xFFFFFFFFu};
    FrameBroadcastMsg(UI_MSG_INV_ITEM_FOCUS, focus, nullptr);
}

// These three children fill the right column in InvArrangeMobile. The desktop layout does not
// create them, so code that looks them up has to cope with a null frame.
void InvCreateMobileChildren(InventoryObj* inv) {
    FrameCreate(inv->frame, INV_TIP_STYLE, INV_CHILD_TIP, UiCtlTipProc, nullptr, nullptr);
    const HFrame view =
        FrameCreate(inv->frame, INV_ACTS_VIEW_STYLE, INV_CHILD_ACTIONS, CtlViewProc, nullptr, nullptr);
    CtlViewSetPage(view, INV_ACTS_PAGE_STYLE, InvItemInteractionsProc, nullptr);
    FrameCreate(inv->frame, INV_GOLD_STYLE, INV_CHILD_GOLD, GmGoldProc, nullptr, nullptr);
}

// In the touch layout the docked tip is destroyed and the focus cleared before the icon is
// released, so no tip for the removed item remains at that point. The empty panel is docked only
// afterwards. On the desktop just the icon is released.
void InvOnItemRemoved(InventoryObj* inv, const uint32_t* w) {
    if (!w)
        return;
    if (inv->mobile) {
        if (const HFrame tip = FrameGetChild(inv->frame, INV_CHILD_TIP))
            FrameDestroy(tip);
        InvBroadcastNoFocus(inv);
    }
    UiIconRelease(w[1]);
    if (inv->mobile)
        InvDockTip(inv, nullptr, nullptr);
}

// Docks the item tip for a newly focused item, in the touch layout only. The window's own
// broadcasts, missing items and messages sent by the docked tip are skipped; answering the tip
// would destroy the very frame that sent the message.
void InvOnItemFocus(InventoryObj* inv, const uint32_t* w) {
    if (!inv->mobile || !w || w[0] == inv->frame || w[1] == 0xFFFFFFFFu || !w[1] ||
        w[0] == FrameGetChild(inv->frame, INV_CHILD_TIP))
        return;
    GmTipItemParam param = {w[1], 255};
    InvDockTip(inv, GmTipItemProc, &param);
}

// Takes over tooltips in the touch layout: the asked-for tip is created in the dock and handled is
// set to 1. Queries without a proc or a parameter are left unanswered.
void InvOnTipQuery(InventoryObj* inv, const FrameTipQueryMsg* q) {
    if (!inv->mobile || !q || !q->proc || !q->createParam)
        return;
    const HFrame parent = FrameGetParent(inv->frame);
    // The test starts at the window's parent, so tips of frames beside the inventory are docked
    // too, while owners elsewhere are left alone.
    if (!parent || !FrameIsAncestorOf(parent, q->owner))
        return;
    InvDockTip(inv, q->proc, q->createParam);
    InvBroadcastNoFocus(inv);
    if (q->handled)
        *q->handled = 1;
}

// Asks whoever listens to the window whether it may change bags freely. The answer starts at 0, so
// no reply means no veto.
uint32_t InvAskVeto(const InventoryObj* inv) {
    uint32_t answer = 0;
    FrameNotify(inv->frame, INV_NOTIFY_QUERY_VETO, nullptr, &answer);
    return answer;
}

// The open bag changes the height that InvArrange reports, so the parent has to lay out again as
// well as the window.
void InvRelayout(const InventoryObj* inv) {
    FrameInvalidate(inv->frame);
    FrameRelayout(inv->frame);
    if (const HFrame parent = FrameGetParent(inv->frame))
        FrameRelayout(parent);
}

// Opens a bag or, when given the slot that is already open, closes it. Callers that only want to
// open must compare with openSlot first. With bag 2 open, a call with 2 destroys child 2 and
// leaves nothing open, and a second call creates it again.
void InvOpenBag(InventoryObj* inv, uint32_t bagSlot) {
    if (inv->openSlot < INV_CARRIED_BAGS)
        if (const HFrame open = FrameGetChild(inv->frame, inv->openSlot))
            FrameDestroy(open);
    const HFrame bar = FrameGetChild(inv->frame, INV_CHILD_BAG_BAR);
    // A slot out of range or without a bag also ends here, so such a request closes whatever was
    // open. The preference is left untouched, which lets INV_MSG_REOPEN bring the last bag back.
    if (bagSlot == inv->openSlot || bagSlot >= INV_CARRIED_BAGS || !InvHasBag(bagSlot)) {
        inv->openSlot = INV_BAG_SLOT_NONE;
        FrameSendMsg(bar, INV_BAGS_MSG_OPEN_SLOT, reinterpret_cast<void*>(uintptr_t(INV_BAG_SLOT_NONE)),
                     nullptr);
        InvRelayout(inv);
        return;
    }
    // Set before InvRelayout, because the layouts place only the child whose code is openSlot.
    inv->openSlot = bagSlot;
    FrameSendMsg(bar, INV_BAGS_MSG_OPEN_SLOT, reinterpret_cast<void*>(uintptr_t(bagSlot)), nullptr);
    // A bag hidden by a hover is still alive and is shown again with its state kept. Otherwise a
    // new one is created, with the slot itself as its parameter.
    if (const HFrame existing = FrameGetChild(inv->frame, bagSlot))
        FrameShow(existing, true);
    else
        FrameCreate(inv->frame, 0x300, bagSlot, InvBagProc, reinterpret_cast<void*>(uintptr_t(bagSlot)),
                    nullptr);
    InvRelayout(inv);
    FrameNotify(inv->frame, INV_NOTIFY_BAG_OPENED, reinterpret_cast<void*>(uintptr_t(bagSlot)), nullptr);
    // Stored one higher than the slot so that 0 can mean that nothing is remembered: slot 0 is
    // saved as 1 and slot 4 as 5.
    PrefSetValue(INV_PREF_OPEN_BAG, bagSlot + 1);
}

// Keeps the equipment part and the window title on the same agent. Agent 0 is sent to the
// equipment part as well, and the title then falls back to the plain text without a name.
void InvShowAgent(InventoryObj* inv, AgentId agent) {
    FrameSendMsg(FrameGetChild(inv->frame, INV_CHILD_EQUIPMENT), INV_EQUIP_MSG_SHOW_AGENT,
                 reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    // base holds the encoded inner title that is nested into title, so it has to live until the
    // outer encode is done.
    TArray<char16_t> title, base;
    if (agent)
        TextEncodeToBuffer(&title, INV_TEXT_TITLE_AGENT, TEXT_PARAM_CODED1,
                           TextEncodeIdToBuffer(&base, INV_TEXT_TITLE), TEXT_PARAM_CODED2,
                           CharCliAgentGetName(agent), TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&title, INV_TEXT_TITLE);
    FrameSetTitle(inv->frame, title.Ptr());
}

// The bag bar and the equipment part are created first, because InvOpenBag and InvShowAgent send
// messages to them further down.
void InvCreate(const FrameMsgHdr& hdr, void* data) {
    auto* inv = GmCtlObjNew<InventoryObj>(hdr, "!*hdr.param");
    inv->frame = hdr.frameId;
    // data points to the create parameter pointer, not to the parameter itself, hence the double
    // step. Either may be null, and the window is then not locked.
    const auto* param = data ? static_cast<const uint32_t*>(*static_cast<void**>(data)) : nullptr;
    inv->locked = param && param[0];
    inv->mobile = GmViewGetFeatureFlag() != 0;
    inv->openSlot = INV_BAG_SLOT_NONE;
    FrameSetGamepadFlags(hdr.frameId, 8, 0);
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    FrameCreate(hdr.frameId, 0x300, INV_CHILD_BAG_BAR, InvBagsProc, nullptr, nullptr);
    FrameCreate(hdr.frameId, 0x300, INV_CHILD_EQUIPMENT, InvEquipmentProc, nullptr, nullptr);
    FrameCreate(hdr.frameId, inv->mobile ? INV_DIVIDER_STYLE_MOBILE : 0x300, INV_CHILD_DIVIDER,
                UiCtlDividerProc, nullptr, nullptr);
    // The roster follows the controlled character's posse; before there is one it has nobody to show.
    if (CharCliAgentGetControlled())
        FrameCreate(hdr.frameId, 0x300, INV_CHILD_ROSTER, GmPosseRosterProc, nullptr, nullptr);
    if (inv->mobile)
        InvCreateMobileChildren(inv);
    const uint32_t remembered = PrefGetValue(INV_PREF_OPEN_BAG);
    // Rejects 0 for nothing remembered and values above the number of bar slots, so that
    // remembered - 1 is a usable slot.
    const bool valid = remembered && remembered <= INV_CARRIED_BAGS;
    // Without a veto the remembered bag opens. With a veto the usables bag opens instead, whatever
    // was remembered. With no veto and nothing remembered, no bag is opened.
    if (valid && !InvAskVeto(inv)) {
        if (remembered - 1 != inv->openSlot)
            InvOpenBag(inv, remembered - 1);
    } else if (InvAskVeto(inv) && inv->openSlot != INV_BAG_SLOT_USABLES) {
        InvOpenBag(inv, INV_BAG_SLOT_USABLES);
    }
    // The roster writes its current agent here. Without a roster it stays 0, and the title has no
    // name.
    AgentId agent = 0;
    if (const HFrame roster = FrameGetChild(hdr.frameId, INV_CHILD_ROSTER))
        FrameSendMsg(roster, INV_ROSTER_MSG_CURRENT, nullptr, &agent);
    InvShowAgent(inv, agent);
    // Four consecutive keys stand for bag slots 0 to 3. InvKey tests the same range, so the two
    // have to change together.
    for (uint32_t key = INV_KEY_BAG_FIRST; key < INV_KEY_BAG_FIRST + 4; ++key)
        FrameRegisterKey(hdr.frameId, key, 4);
    for (const uint32_t msg : {UI_MSG_ITEM_BAG_SLOTS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED, UI_MSG_ITEM_REMOVED,
                               uint32_t(FRAME_MSG_TIP_QUERY), UI_MSG_INV_ITEM_FOCUS})
        FrameRegisterMsg(hdr.frameId, msg);
}

// Sorts notifications by the child they came from. Codes below INV_CARRIED_BAGS are bag frames,
// since a bag's child code is its slot.
void InvChildNotify(InventoryObj* inv, const FrameNotifyData& notify) {
    const uint32_t code = notify.childCode;
    // The data is the value itself, not a pointer: a bag slot from the bar or an agent id from the
    // roster.
    const auto slot = uint32_t(uintptr_t(notify.data));
    if (code < INV_CARRIED_BAGS) {
        if (notify.notifyId == INV_BAG_NOTIFY_DRAG_ENDED) {
            // Cleans up after hovers: bags that were hidden during the drag are destroyed now, and
            // only the open one stays.
            for (uint32_t s = 0; s < INV_CARRIED_BAGS; ++s)
                if (s != inv->openSlot)
                    if (const HFrame other = FrameGetChild(inv->frame, s))
                        FrameDestroy(other);
        } else if (notify.notifyId == INV_BAG_NOTIFY_RESIZED) {
            InvRelayout(inv);
        }
    } else if (code == INV_CHILD_BAG_BAR) {
        // Clicking the open bag's slot does not close it, because equal slots never reach
        // InvOpenBag. Clicking a slot without a bag does close the open one.
        if (notify.notifyId == INV_BAGS_NOTIFY_CLICKED && !inv->locked) {
            if (slot != INV_BAG_SLOT_USABLES)
                FrameNotify(inv->frame, INV_NOTIFY_BAG_OPENING, nullptr, nullptr);
            if (slot != inv->openSlot)
                InvOpenBag(inv, slot);
        } else if (notify.notifyId == INV_BAGS_NOTIFY_HOVERED && slot != inv->openSlot && InvHasBag(slot)) {
            if (InvAskVeto(inv))
                return;
            // The old bag is hidden, not destroyed, so that it outlives a drag that may have
            // started in it. Dragging from bag 0 over slot 2 hides child 0 and creates child 2;
            // going back over slot 0 hides child 2 and shows child 0 again.
            if (inv->openSlot < INV_CARRIED_BAGS)
                FrameShowIfValid(FrameGetChild(inv->frame, inv->openSlot), false);
            // Clearing openSlot keeps InvOpenBag from destroying the bag that was just hidden.
            inv->openSlot = INV_BAG_SLOT_NONE;
            InvRelayout(inv);
            InvOpenBag(inv, slot);
        }
    } else if (code == INV_CHILD_EQUIPMENT) {
        if (notify.notifyId == INV_EQUIP_NOTIFY_SETS)
            FrameNotify(inv->frame, INV_NOTIFY_EQUIP_SETS, nullptr, nullptr);
        else if (notify.notifyId == INV_EQUIP_NOTIFY_PVP)
            FrameNotify(inv->frame, INV_NOTIFY_PVP_ITEM, nullptr, nullptr);
    } else if (code == INV_CHILD_ROSTER && notify.notifyId == INV_ROSTER_NOTIFY_SELECTED) {
        InvShowAgent(inv, AgentId(slot));
    }
}

// Opens a bag by key. A key for a slot without a bag is ignored here, so it leaves the open bag
// alone, unlike a click on such a slot. The key of the open bag does not close it either.
void InvKey(InventoryObj* inv, uint32_t key) {
    if (inv->locked || key < INV_KEY_BAG_FIRST || key >= INV_KEY_BAG_FIRST + 4)
        return;
    const uint32_t slot = key - INV_KEY_BAG_FIRST;
    if (!InvHasBag(slot))
        return;
    FrameNotify(inv->frame, INV_NOTIFY_BAG_OPENING, nullptr, nullptr);
    if (slot != inv->openSlot)
        InvOpenBag(inv, slot);
}

// Desktop layout: from the top edge down, the roster, the divider, the equipment part, the bag bar
// and the open bag.
struct InvPart {
    uint32_t code;
    // Space above the part. It is dropped together with the part when that is absent or hidden.
    float gapBefore;
    bool centred;
};
constexpr InvPart INV_PARTS[] = {
    {INV_CHILD_ROSTER, 0, true},
    {INV_CHILD_DIVIDER, INV_GAP_ROSTER, false},
    {INV_CHILD_EQUIPMENT, 0, false},
    {INV_CHILD_BAG_BAR, INV_GAP_BAR, false},
};

// Stacks the children downward from the top edge, with y counted from the bottom, and returns the
// size used. The measure and size messages share this code with place off and on, so the reported
// size follows the same steps as the real layout.
Vec2 InvArrange(const InventoryObj* inv, float width, float height, bool place) {
    // The common width is that of the widest of the bag bar, the equipment part and the divider,
    // capped at the width given. The roster and the bag are centred and do not count towards it.
    float usable = 0;
    for (const uint32_t code : {INV_CHILD_BAG_BAR, INV_CHILD_EQUIPMENT, INV_CHILD_DIVIDER})
        usable = std::max(usable, FrameMeasure(FrameGetChild(inv->frame, code), {width, height}).x);
    usable = std::min(usable, width);
    // top is the lower edge of what has been stacked so far. With height 500 and parts of 60, 4,
    // 200, 52 and 100, the gaps of 2, 5 and 8 bring it to 69, so the height returned is 431.
    float top = height, widest = usable;
    const auto placeChild = [&](HFrame child, float gap, bool centred) {
        if (!child || !FrameIsShown(child))
            return;
        top -= gap;
        const Vec2 size = FrameMeasure(child, {usable, std::max(0.0f, top)});
        const float w = centred ? std::min(size.x, usable) : usable;
        // A child that measures wider than the common width still widens the reported size, up to
        // the width given.
        widest = std::max(widest, std::min(size.x, width));
        if (place)
            FrameSetRect(child, {centred ? (width - w) / 2 : 0, top - size.y}, {w, size.y});
        top -= size.y;
    };
    for (const InvPart& part : INV_PARTS)
        placeChild(FrameGetChild(inv->frame, part.code), part.gapBefore, part.centred);
    // The bag comes last and is not in INV_PARTS because its child code varies with the open slot.
    if (inv->openSlot < INV_CARRIED_BAGS)
        placeChild(FrameGetChild(inv->frame, inv->openSlot), INV_GAP_BAG, true);
    return {std::min(widest, width), height - top};
}

// Touch layout, side by side: the roster and the divider in a left column, the equipment part in a
// third of the rest at full height, the bag bar with the open bag below it, and on the right the
// docked tooltip over the interactions with the gold at the bottom.
void InvArrangeMobile(const InventoryObj* inv, float width, float height) {
    const HFrame roster = FrameGetChild(inv->frame, INV_CHILD_ROSTER);
    const HFrame divider = FrameGetChild(inv->frame, INV_CHILD_DIVIDER);
    const Vec2 rosterSize = roster ? FrameMeasure(roster, {width, height}) : Vec2{0, 0};
    // The roster sets the column width. Without one the column is 0 wide, and the divider gets no
    // width either.
    const float column = std::min(width, rosterSize.x);
    float top = height;
    if (roster) {
        FrameSetRect(roster, {0, top - rosterSize.y}, {column, rosterSize.y});
        top -= rosterSize.y + INV_GAP_ROSTER;
    }
    FrameSetRect(divider, {0, 0}, {column, std::max(0.0f, top)});
    // For width 1000 and a roster 90 wide, rest is 900 and the equipment part starts at x 100 with
    // a width of 299.7. The bag bar then starts at 409.7.
    const float rest = std::max(0.0f, width - column - INV_MOBILE_GAP);
    const float equipWidth = rest * INV_MOBILE_EQUIP_SHARE;
    float x = width - rest;
    FrameSetRect(FrameGetChild(inv->frame, INV_CHILD_EQUIPMENT), {x, 0}, {equipWidth, height});
    x += equipWidth + INV_MOBILE_GAP;
    const HFrame bar = FrameGetChild(inv->frame, INV_CHILD_BAG_BAR);
    const Vec2 barSize = FrameMeasure(bar, {std::max(0.0f, width - x), height});
    FrameSetRect(bar, {x, height - barSize.y}, barSize);
    // The middle column is as wide as the wider of the bar and the open bag, which decides where
    // the right column starts.
    float middle = barSize.x;
    if (inv->openSlot < INV_CARRIED_BAGS)
        if (const HFrame bag = FrameGetChild(inv->frame, inv->openSlot)) {
            // The upper edge of the bag, one gap under the bar. At height 500 and a bar 52 high
            // this is 440: a bag 200 high sits at y 240, and one 600 high is cut to 440 and sits
            // at y 0.
            const float below = std::max(0.0f, height - barSize.y - INV_GAP_BAG);
            const Vec2 bagSize = FrameMeasure(bag, {std::max(0.0f, width - x), below});
            FrameSetRect(bag, {x, below - std::min(bagSize.y, below)},
                         {bagSize.x, std::min(bagSize.y, below)});
            middle = std::max(middle, bagSize.x);
        }
    x += middle + INV_MOBILE_GAP;
    const float right = std::max(0.0f, width - x);
    // upper and lower bound what is left for the interactions. At height 500 with tip and gold
    // shown, the tip takes 250 to 500, the gold 0 to 24 and the interactions the 226 between. A
    // hidden tip or gold gives its space to them.
    float upper = height;
    if (const HFrame tip = FrameGetChild(inv->frame, INV_CHILD_TIP); tip && FrameIsShown(tip)) {
        FrameSetRect(tip, {x, height / 2}, {right, height / 2});
        upper = height / 2;
    }
    float lower = 0;
    if (const HFrame gold = FrameGetChild(inv->frame, INV_CHILD_GOLD); gold && FrameIsShown(gold)) {
        FrameSetRect(gold, {x, 0}, {right, INV_MOBILE_GOLD_HEIGHT});
        lower = INV_MOBILE_GOLD_HEIGHT;
    }
    if (const HFrame view = FrameGetChild(inv->frame, INV_CHILD_ACTIONS))
        FrameSetRect(view, {x, lower}, {right, std::max(0.0f, upper - lower)});
}

}  // namespace

// The open state wins over the slot's own kind. A slot out of range falls back to the kind of slot
// 0 instead of reading past the table.
uint32_t InvBagsKind(uint32_t bagSlot, bool open) {
    return open ? INV_SLOT_KIND_OPEN_BAG : INV_BAR_KINDS[bagSlot < INV_CARRIED_BAGS ? bagSlot : 0];
}

// Decides what a drop on a bar slot means without changing anything; InvBagsDrop acts on the
// answer. An item id that is 0 or no longer valid gives NONE.
InvBarDrop InvBagsDropRule(uint32_t itemId, uint32_t barSlot) {
    if (!itemId || !ItemCliValidate(itemId))
        return {INV_BAR_DROP_NONE, 0, 0};
    const uint32_t k = InvBagMap(barSlot);
    const bool barEmpty = !InvHasBag(k);
    if (ItemCliGetData(itemId)->type == ITEM_TYPE_BAG) {
        // bagSlot starts as none, and after the query a value other than none marks a bag that
        // sits in a bag slot. count is the number of items it holds.
        uint32_t bagSlot = INV_BAG_SLOT_NONE, count = 0;
        ItemCliGetKindData(itemId, &bagSlot, &count);
        if (bagSlot != INV_BAG_SLOT_NONE) {
            // A bag from slot 1 with 3 items dropped on slot 2 gives MOVE_BAG from 1 to 2, and so
            // does an empty one if slot 2 has no bag. An empty bag dropped on a filled slot 2
            // gives EQUIP_BAG with 2 instead.
            if (count || barEmpty)
                return {INV_BAR_DROP_MOVE_BAG, bagSlot, k};
            return {INV_BAR_DROP_EQUIP_BAG, k, INV_SLOT_ANY};
        }
        // A bag that holds items cannot be emptied into another's place from here.
        if (count)
            return {INV_BAR_DROP_REFUSED, 0, 0};
        // An empty loose bag fills an empty bar slot. If the slot already has a bag, the case
        // falls through to MOVE_ITEM and the bag is moved like any other item.
        if (barEmpty)
            return {INV_BAR_DROP_PUT_BAG, k, 0};
    } else if (const uint32_t equipSlot = ItemCliGetEquipSlot(itemId); equipSlot != GM_ITEM_NOT_EQUIPPED) {
        return {INV_BAR_DROP_UNEQUIP, equipSlot, k};
    }
    return {INV_BAR_DROP_MOVE_ITEM, k, 0};
}

uint32_t InvBagsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvBagsCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvBagsObj>(hdr);
            break;
        // data is the slot number itself. INV_BAG_SLOT_NONE matches no slot, so it puts the whole
        // bar back to the closed kinds.
        case INV_BAGS_MSG_OPEN_SLOT: {
            const auto open = uint32_t(uintptr_t(data));
            for (uint32_t i = 0; i < INV_CARRIED_BAGS; ++i)
                FrameSendMsg(FrameGetChild(hdr.frameId, i), INV_SLOT_MSG_SET_KIND,
                             reinterpret_cast<void*>(uintptr_t(InvBagsKind(i, InvBagMap(i) == open))),
                             nullptr);
            return 0;
        }
        case UI_MSG_ITEM_BAG_ADDED:
        case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED:
            InvBagsOnItemMsg(GmCtlObjOf<InvBagsObj>(hdr), hdr.msgId, static_cast<const uint32_t*>(data));
            return 0;
        // This goes on to FrameDefProc after the slots have their new keys, unlike the bag
        // messages.
        case FRAME_MSG_KEYS_REMAPPED:
            InvBagsSetKeys(GmCtlObjOf<InvBagsObj>(hdr));
            break;
        case FRAME_MSG_NOTIFY:
            if (data) {
                InvBagsNotify(GmCtlObjOf<InvBagsObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_MEASURE: {
            // Without a form: five slots and the trash in a row.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {6 * 45.0f, 52.0f};
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // At the measured 270 by 52 the pitch is 45: slot i starts at i * 45 + 3 and y 2, and
            // the trash at x 231.5 and y 10.
            const float pitch = size->width / 6;
            for (uint32_t i = 0; i <= INV_BAGS_CHILD_TRASH; ++i) {
                const HFrame child = FrameGetChild(hdr.frameId, i);
                const bool trash = i == INV_BAGS_CHILD_TRASH;
                FrameSetRect(
                    child,
                    {i * pitch + (pitch - (trash ? 32 : 39)) / 2, (size->height - (trash ? 32 : 48)) / 2},
                    {trash ? 32.0f : 39.0f, trash ? 32.0f : 48.0f});
            }
            // Applied after the computed rectangles, so that whatever the form places takes
            // precedence over them.
            FrameApplyForm(hdr.frameId, u"Inventory-Bags");
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InventoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Only valid to read for messages whose data is a pointer to words. INV_MSG_OPEN_BAG and
    // INV_MSG_TOGGLE_BAG carry the slot in the pointer value itself.
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InventoryObj>(hdr);
            break;
        case INV_MSG_OPEN_USABLES: {
            InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
            // Switches only when another bag is open. With no bag open it stays that way, and the
            // usables bag is not toggled shut.
            if (inv->openSlot != INV_BAG_SLOT_NONE && inv->openSlot != INV_BAG_SLOT_USABLES)
                InvOpenBag(inv, INV_BAG_SLOT_USABLES);
            return 0;
        }
        case INV_MSG_REOPEN: {
            InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
            const uint32_t remembered = PrefGetValue(INV_PREF_OPEN_BAG);
            // The comparison with openSlot matters: InvOpenBag would close the remembered bag if
            // it were already open.
            if (remembered && remembered <= INV_CARRIED_BAGS && remembered - 1 != inv->openSlot)
                InvOpenBag(inv, remembered - 1);
            return 0;
        }
        case INV_MSG_OPEN_BAG:
        case INV_MSG_TOGGLE_BAG: {
            InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
            const auto slot = uint32_t(uintptr_t(data));
            // The two messages differ only for the bag that is already open: toggling closes it,
            // while opening leaves it as it is. A veto blocks both.
            if (!InvAskVeto(inv) && (hdr.msgId == INV_MSG_TOGGLE_BAG || slot != inv->openSlot))
                InvOpenBag(inv, slot);
            return 0;
        }
        case INV_MSG_GET_OPEN_BAG:
            if (out)
                *static_cast<uint32_t*>(out) = GmCtlObjOf<InventoryObj>(hdr)->openSlot;
            return 0;
        case UI_MSG_ITEM_BAG_SLOTS_SWAPPED: {
            InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
            // When the open slot takes part in a swap, its frame stands for a bag that has moved.
            // Passing the open slot to InvOpenBag takes the closing branch, so the bag closes and
            // the preference keeps its value.
            if (words && words[0] == ItemCliGetInventoryId() &&
                (words[1] == inv->openSlot || words[2] == inv->openSlot))
                InvOpenBag(inv, inv->openSlot);
            return 0;
        }
        case UI_MSG_ITEM_BAG_REMOVED: {
            InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
            // As with a swap, calling with the open slot closes the bag, here because it is gone.
            if (words && words[0] == ItemCliGetInventoryId() && words[1] == inv->openSlot)
                InvOpenBag(inv, inv->openSlot);
            return 0;
        }
        case UI_MSG_ITEM_REMOVED:
            InvOnItemRemoved(GmCtlObjOf<InventoryObj>(hdr), words);
            return 0;
        case UI_MSG_INV_ITEM_FOCUS:
            InvOnItemFocus(GmCtlObjOf<InventoryObj>(hdr), words);
            return 0;
        case FRAME_MSG_TIP_QUERY:
            InvOnTipQuery(GmCtlObjOf<InventoryObj>(hdr), static_cast<const FrameTipQueryMsg*>(data));
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (data)
                InvKey(GmCtlObjOf<InventoryObj>(hdr), static_cast<const FrameKeyMsg*>(data)->key);
            return 0;
        case FRAME_MSG_NOTIFY:
            if (data) {
                const auto* notify = static_cast<const FrameNotifyData*>(data);
                // Notifications that name this window as the child, and those with ids below
                // FRAME_NOTIFY_EX, go on to FrameDefProc. The rest are taken as coming from the
                // parts.
                if (notify->notifyId >= FRAME_NOTIFY_EX && notify->childId != hdr.frameId) {
                    InvChildNotify(GmCtlObjOf<InventoryObj>(hdr), *notify);
                    return 0;
                }
            }
            break;
        case FRAME_MSG_GAMEPAD_QUERY:
            if (auto* q = static_cast<FrameGamepadQuery*>(out)) {
                const InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
                // The gamepad is sent to the open bag, or to the bag bar when no bag is open or
                // its frame is absent.
                const HFrame bag =
                    inv->openSlot < INV_CARRIED_BAGS ? FrameGetChild(hdr.frameId, inv->openSlot) : 0;
                q->redirect = bag ? bag : FrameGetChild(hdr.frameId, INV_CHILD_BAG_BAR);
            }
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            // Only this drag type is answered here, and only if there is a place for the answer.
            // Other drags go on to FrameDefProc.
            if (drag && drag->type == INV_DRAG_REFUSED_KIND && drag->accept) {
                *drag->accept = INV_DROP_ACCEPT;
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const InventoryObj* inv = GmCtlObjOf<InventoryObj>(hdr);
            if (inv->mobile)
                InvArrangeMobile(inv, size->width, size->height);
            else
                InvArrange(inv, size->width, size->height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = InvArrange(GmCtlObjOf<InventoryObj>(hdr), msg->width, msg->height, false);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
