// The storage window (the storage panes as pages, the stored gold, deposit and withdraw) and the
// auxiliary bag's window.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Pane n shows bag slot 7 + n, so pane 2 is bag slot 9. InvAccountCreate relies on this fixed
// mapping both for the bag and for the caption from INV_ACCOUNT_TEXT_PANES.
constexpr uint32_t INV_ACCOUNT_FIRST_BAG = 7;
constexpr uint32_t INV_ACCOUNT_PAGE_PLAIN = 0;
constexpr uint32_t INV_ACCOUNT_PAGE_NO_TITLE = 4096;
constexpr uint32_t INV_ACCOUNT_PAGE_SHOW = 93;
constexpr uint32_t INV_ACCOUNT_PAGE_ADD = 86;
constexpr TextId INV_ACCOUNT_TEXT_PANE = 18434;
constexpr TextId INV_ACCOUNT_TEXT_MATERIALS = 18435;
constexpr TextId INV_ACCOUNT_TEXT_DEPOSIT = 796;
constexpr TextId INV_ACCOUNT_TEXT_DEPOSIT_PROMPT = 797;
constexpr TextId INV_ACCOUNT_TEXT_DEPOSIT_OK = 798;
constexpr TextId INV_ACCOUNT_TEXT_WITHDRAW = 799;
constexpr TextId INV_ACCOUNT_TEXT_WITHDRAW_PROMPT = 800;
constexpr TextId INV_ACCOUNT_TEXT_WITHDRAW_OK = 801;
constexpr TextId INV_ACCOUNT_TEXT_PANES[INV_ACCOUNT_PANES] = {
    47760, 47761, 47762, 47763, 87534, 87535, 87536, 87537, 87538, 100282, 100283, 100284, 100285, 100279};
constexpr uint32_t INV_ACCOUNT_DRAG_GOLD = 3;
constexpr int32_t INV_ACCOUNT_DROP_ACCEPT = 5;
constexpr float INV_ACCOUNT_BUTTON_WIDTH = 120;
constexpr float INV_ACCOUNT_GOLD_HEIGHT = 24;
constexpr float INV_ACCOUNT_LINE = 14;

// The gold totals are not kept here. Handlers ask the item client for them again each time, so
// they act on the current amounts.
struct InvAccountObj {
    HFrame frame;
};

// The code given here comes back as childCode when the button is clicked, which is how
// InvAccountNotify tells the two buttons apart.
HFrame InvAccountButton(HFrame frame, uint32_t code, TextId text) {
    const HFrame button = FrameCreate(frame, 0x40300, code, UiCtlBtnProc, nullptr, nullptr);
    TArray<char16_t> label;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&label, text));
    return button;
}

// Without an inventory both totals count as 0, and both tests then fail, so the two buttons go off
// together.
void InvAccountRefreshButtons(HFrame frame) {
    const uint32_t carried = ItemCliHasInventory() ? ItemCliGetGold() : 0;
    const uint32_t stored = ItemCliHasInventory() ? ItemCliGetStorageGold() : 0;
    FrameEnable(FrameGetChild(frame, INV_ACCOUNT_CHILD_DEPOSIT), InvAccountCanDeposit(carried, stored));
    FrameEnable(FrameGetChild(frame, INV_ACCOUNT_CHILD_WITHDRAW), InvAccountCanWithdraw(carried, stored));
}

void InvAccountCreate(const FrameMsgHdr& hdr, void* data) {
    // The object is freed again in the FRAME_MSG_DESTROY case of InvAccountProc.
    auto* account = GmCtlObjNew<InvAccountObj>(hdr, "!*hdr.param");
    account->frame = hdr.frameId;
    // The storage agent's record; opened without one, the window shows the carried bags' panes only.
    const auto* param = data ? static_cast<const uint32_t*>(*static_cast<void**>(data)) : nullptr;
    // The second word of the record decides whether the materials page is added. With no record
    // there is none.
    const bool materials = param && param[1];
    // Zero bags when there is no inventory also keeps the pane loop below from asking for bag
    // sizes.
    const uint32_t storageBags = ItemCliHasInventory() ? ItemCliGetStorageBagCount() : 0;
    const uint32_t style = InvAccountPageStyle(materials, storageBags);
    const HFrame pages = FrameCreate(hdr.frameId, 0x22300 | CTL_PAGE_STYLE_PAGE_HEIGHT,
                                     INV_ACCOUNT_CHILD_PAGES, InvAccountPagesProc, nullptr, nullptr);
    // No storage bag yet (a new account): the window opens without panes.
    for (uint32_t pane = 0; pane < INV_ACCOUNT_PANES && storageBags; ++pane) {
        // The pane number, not the position among the added pages, becomes the page's code. If bag
        // slots 7 and 9 have a size and 8 has none, the pages get codes 0 and 2, so the remembered
        // value keeps meaning the same bag.
        const uint32_t bagSlot = INV_ACCOUNT_FIRST_BAG + pane;
        if (!ItemCliGetBagSize(int32_t(bagSlot)))
            continue;
        TArray<char16_t> label;
        // A single storage page gets the common caption. As soon as there are several bags or a
        // materials page, each pane gets its own.
        TextEncodeIdToBuffer(
            &label, style == INV_ACCOUNT_PAGE_PLAIN ? INV_ACCOUNT_TEXT_PANE : INV_ACCOUNT_TEXT_PANES[pane]);
        // The bag slot number itself travels in the pointer argument; it is a value, not an
        // address to read from.
        CtlPageAddPage(pages, label.Ptr(),
                       style == INV_ACCOUNT_PAGE_NO_TITLE ? uint32_t(INV_BAG_STYLE_NO_PANEL) : 0u, pane,
                       InvBagProc, reinterpret_cast<void*>(uintptr_t(bagSlot)));
    }
    if (materials) {
        TArray<char16_t> label;
        CtlPageAddPage(pages, TextEncodeIdToBuffer(&label, INV_ACCOUNT_TEXT_MATERIALS),
                       INV_ACCOUNT_PAGE_NO_TITLE, INV_ACCOUNT_PAGE_MATERIALS, InvElementBagProc,
                       reinterpret_cast<void*>(uintptr_t(INV_BAG_SLOT_MATERIALS)));
    }
    // This has to follow the adding of pages, because the remembered code is looked up among them.
    // If it names a pane that was not added, say 3 when only panes 0 and 1 exist, the message is
    // not sent and the page control keeps its own choice.
    const uint32_t remembered = PrefGetValue(INV_ACCOUNT_PREF_PANE);
    if (FrameGetChild(pages, remembered))
        FrameSendMsg(pages, INV_ACCOUNT_PAGE_SHOW, reinterpret_cast<void*>(uintptr_t(remembered)), nullptr);
    FrameCreate(hdr.frameId, GM_GOLD_STYLE_STORAGE | 0x300, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, nullptr,
                nullptr);
    InvAccountButton(hdr.frameId, INV_ACCOUNT_CHILD_DEPOSIT, INV_ACCOUNT_TEXT_DEPOSIT);
    InvAccountButton(hdr.frameId, INV_ACCOUNT_CHILD_WITHDRAW, INV_ACCOUNT_TEXT_WITHDRAW);
    // Lets gold be dropped on the window; the drag and drop cases of InvAccountProc answer it.
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_GOLD_CHANGED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_STORAGE_GOLD_CHANGED);
    // Sets the first state of the buttons, which later follows the two gold messages. Both buttons
    // must exist by now, since they are fetched by child code.
    InvAccountRefreshButtons(hdr.frameId);
}

// Opens the dialog and returns at once. The chosen amount arrives later in InvAccountNotify under
// the same child code. A dialog already open under that code is destroyed first, so there is at
// most one for each direction.
void InvAccountAskAmount(HFrame frame, uint32_t code, uint32_t style, TextId prompt, TextId ok) {
    if (const HFrame old = FrameGetChild(frame, code))
        FrameDestroy(old);
    TArray<char16_t> promptText, okText;
    // The param points into text buffers that end with this call, so it must not be used after the
    // return.
    GmGoldSplitParam param = {TextEncodeIdToBuffer(&promptText, prompt), TextEncodeIdToBuffer(&okText, ok)};
    const HFrame dialog = FrameCreate(frame, style, code, GmGoldSplitProc, &param, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// Reached from the button and from a gold drop. A drop does not pass through the button's enabled
// state, so the zero test matters here too.
void InvAccountDeposit(HFrame frame) {
    const uint32_t carried = ItemCliGetGold(), stored = ItemCliGetStorageGold();
    const uint32_t most = GmGoldDepositable(carried, stored);
    if (!most)
        return;  // the button is off then
    // With one coin to move there is nothing to ask. ItemCliSetGold takes the two new totals, not
    // a difference: carried 1 and stored 50 become 0 and 51.
    if (most == 1)
        ItemCliSetGold(carried - 1, stored + 1);
    else
        InvAccountAskAmount(frame, INV_ACCOUNT_CHILD_DEPOSIT_AMOUNT, 4096, INV_ACCOUNT_TEXT_DEPOSIT_PROMPT,
                            INV_ACCOUNT_TEXT_DEPOSIT_OK);
}

// The counterpart of InvAccountDeposit, reached from its button and from the end of a drag that
// began on the gold line. It also moves a single coin without asking.
void InvAccountWithdraw(HFrame frame) {
    const uint32_t carried = ItemCliGetGold(), stored = ItemCliGetStorageGold();
    const uint32_t most = GmGoldWithdrawable(carried, stored);
    if (!most)
        return;
    if (most == 1)
        ItemCliSetGold(carried + 1, stored - 1);
    else
        InvAccountAskAmount(frame, INV_ACCOUNT_CHILD_WITHDRAW_AMOUNT, 8192, INV_ACCOUNT_TEXT_WITHDRAW_PROMPT,
                            INV_ACCOUNT_TEXT_WITHDRAW_OK);
}

void InvAccountNotify(HFrame frame, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case INV_ACCOUNT_CHILD_PAGES:
            // The data field holds the page code itself. It is saved here and read back by
            // InvAccountCreate when the window is next opened.
            if (notify.notifyId == CTL_PAGE_NOTIFY_CHOSEN)
                PrefSetValue(INV_ACCOUNT_PREF_PANE, uint32_t(uintptr_t(notify.data)));
            break;
        case INV_ACCOUNT_CHILD_GOLD:
            if (notify.notifyId == GM_GOLD_NOTIFY_DRAG_ENDED)
                InvAccountWithdraw(frame);
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                InvAccountDeposit(frame);
            break;
        case INV_ACCOUNT_CHILD_WITHDRAW:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                InvAccountWithdraw(frame);
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT_AMOUNT:
        case INV_ACCOUNT_CHILD_WITHDRAW_AMOUNT:
            if (notify.notifyId == GM_GOLD_SPLIT_NOTIFY_AMOUNT && notify.data) {
                const uint32_t carried = ItemCliGetGold(), stored = ItemCliGetStorageGold();
                const bool deposit = notify.childCode == INV_ACCOUNT_CHILD_DEPOSIT_AMOUNT;
                // The amount was chosen against the totals then; the totals may have moved since.
                const uint32_t most =
                    deposit ? GmGoldDepositable(carried, stored) : GmGoldWithdrawable(carried, stored);
                // The cap also keeps the unsigned subtraction below from wrapping. If 500 was
                // entered but only 300 can still be moved, 300 is moved; if nothing can, no call
                // is made.
                const uint32_t amount = std::min(*static_cast<const uint32_t*>(notify.data), most);
                if (amount)
                    ItemCliSetGold(deposit ? carried - amount : carried + amount,
                                   deposit ? stored + amount : stored - amount);
            }
            break;
        default:
            break;
    }
}

// Places the children from the top edge down, with y growing upwards, so each one sits at top
// minus its own height. In a window 400 by 500 the gold line is at y 476, the buttons at y 445,
// and the pages end at y 431.
void InvAccountLayout(HFrame frame, float width, float height) {
    float top = height;
    FrameSetRect(FrameGetChild(frame, INV_ACCOUNT_CHILD_GOLD), {0, top - INV_ACCOUNT_GOLD_HEIGHT},
                 {width, INV_ACCOUNT_GOLD_HEIGHT});
    top -= INV_ACCOUNT_GOLD_HEIGHT + INV_ACCOUNT_LINE / 2;
    // The two buttons touch at the middle: at width 400 they start at x 80 and x 200.
    const float buttons = 2 * INV_ACCOUNT_BUTTON_WIDTH;
    FrameSetRect(FrameGetChild(frame, INV_ACCOUNT_CHILD_DEPOSIT), {(width - buttons) / 2, top - 24},
                 {INV_ACCOUNT_BUTTON_WIDTH, 24});
    FrameSetRect(FrameGetChild(frame, INV_ACCOUNT_CHILD_WITHDRAW), {width / 2, top - 24},
                 {INV_ACCOUNT_BUTTON_WIDTH, 24});
    top -= 24 + INV_ACCOUNT_LINE;
    const HFrame pages = FrameGetChild(frame, INV_ACCOUNT_CHILD_PAGES);
    // In a window lower than the 69 units used above the pages, top is negative, so the height
    // offered is held at 0.
    const Vec2 size = FrameMeasure(pages, {width, std::max(0.0f, top)});
    // Pages narrower than the window are centred; wider ones are cut to its width.
    const float w = std::min(size.x, width);
    FrameSetRect(pages, {(width - w) / 2, top - size.y}, {w, size.y});
}

// ---- Auxiliary window ----

struct InvAuxObj {
    HFrame frame;
    // Counts the items still to leave the bag; the window closes when a removal finds it at 0.
    uint32_t remaining;
    // Entry n belongs to the child INV_AUX_CHILD_FIRST_SLOT + n. A removed item's entry becomes 0
    // and the array keeps its length, so the other slots hold their places.
    TArray<uint32_t> slotItems;
};

void InvAuxCreate(const FrameMsgHdr& hdr) {
    auto* aux = GmCtlObjNew<InvAuxObj>(hdr, "!*hdr.param");
    aux->frame = hdr.frameId;
    aux->remaining = ItemCliHasInventory() ? ItemCliGetBagItemCount(int32_t(INV_BAG_SLOT_AUXILIARY)) : 0;
    if (ItemCliHasInventory())
        ItemCliGetBagItems(int32_t(INV_BAG_SLOT_AUXILIARY), &aux->slotItems);
    for (uint32_t n = 0; n < aux->slotItems.Count(); ++n) {
        const HFrame slot =
            FrameCreate(hdr.frameId, 0, INV_AUX_CHILD_FIRST_SLOT + n, InvSlotProc, nullptr, nullptr);
        InvSlotSetItem(slot, aux->slotItems[n]);
        InvSlotSetFlags(slot, INV_SLOT_FLAG_STACK_COUNT);
    }
    const HFrame accept =
        FrameCreate(hdr.frameId, 0x40000, INV_AUX_CHILD_ACCEPT, UiCtlBtnProc, nullptr, u"AcceptAll");
    TArray<char16_t> label;
    CtlBtnSetCodedText(accept, TextEncodeIdToBuffer(&label, 803));
    FrameApplyForm(hdr.frameId, u"Inventory-Aux");
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_REMOVED);
}

// The message carries the inventory id, the item and the bag slot, in that order. Removals from
// another inventory or bag are ignored.
void InvAuxRemoved(InvAuxObj* aux, const uint32_t* w) {
    if (!w || w[0] != ItemCliGetInventoryId() || w[2] != INV_BAG_SLOT_AUXILIARY)
        return;
    // Only an item the window listed counts down what is left.
    bool listed = false;
    // Entries already cleared are skipped, so an item id of 0 can't match them. With items 11 and
    // 12, removing 11 leaves 0 and 12 and one remaining; a repeated message for 11 changes
    // nothing, and removing 12 closes the window.
    for (uint32_t n = 0; n < aux->slotItems.Count(); ++n)
        if (aux->slotItems[n] && aux->slotItems[n] == w[1]) {
            aux->slotItems[n] = 0;
            InvSlotSetItem(FrameGetChild(aux->frame, INV_AUX_CHILD_FIRST_SLOT + n), 0);
            listed = true;
        }
    if (listed && aux->remaining)
        --aux->remaining;
    // Destroying the frame leads to FRAME_MSG_DESTROY, which frees aux, so nothing may touch aux
    // after this.
    if (!aux->remaining)
        FrameDestroy(aux->frame);
}

}  // namespace

// Needs something to move and room to receive it: with the storage at GM_GOLD_STORAGE_MAX the
// answer is false however much is carried.
bool InvAccountCanDeposit(uint32_t carried, uint32_t stored) {
    return carried && stored < GM_GOLD_STORAGE_MAX;
}

bool InvAccountCanWithdraw(uint32_t carried, uint32_t stored) {
    return stored && carried < GM_GOLD_CARRY_MAX;
}

// One storage bag without materials gives the plain style. Two bags, or materials with any number
// of bags, give the untitled one.
uint32_t InvAccountPageStyle(bool materials, uint32_t storageBags) {
    return materials || storageBags > 1 ? INV_ACCOUNT_PAGE_NO_TITLE : INV_ACCOUNT_PAGE_PLAIN;
}

// Cases that break go on to FrameDefProc after their own work; those that return 0 end the message
// here.
uint32_t InvAccountProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvAccountCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvAccountObj>(hdr);
            break;
        case UI_MSG_ITEM_GOLD_CHANGED:
        case UI_MSG_ITEM_STORAGE_GOLD_CHANGED:
            InvAccountRefreshButtons(hdr.frameId);
            return 0;
        case FRAME_MSG_NOTIFY:
            // A notification naming this window itself as the child does not come from one of its
            // children, so it is left to FrameDefProc.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                InvAccountNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            if (drag && drag->type == INV_ACCOUNT_DRAG_GOLD && drag->accept) {
                *drag->accept = GmGoldGetDepositable() ? INV_ACCOUNT_DROP_ACCEPT : 0;
                return 0;
            }
            break;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            if (drag && drag->type == INV_ACCOUNT_DRAG_GOLD) {
                InvAccountDeposit(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            InvAccountLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // The height must match what InvAccountLayout uses: 24 + 7 + 24 + 14 is 69, plus the
            // pages. Pages of 300 by 400 offered a width of 500 give 300 by 469. The width is at
            // least the 240 of both buttons, unless less is offered.
            const Vec2 pages =
                FrameMeasure(FrameGetChild(hdr.frameId, INV_ACCOUNT_CHILD_PAGES), {msg->width, msg->height});
            *msg->result = {std::min(msg->width, std::max(pages.x, 2 * INV_ACCOUNT_BUTTON_WIDTH)),
                            INV_ACCOUNT_GOLD_HEIGHT + INV_ACCOUNT_LINE / 2 + 24 + INV_ACCOUNT_LINE + pages.y};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InvAuxiliaryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvAuxCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvAuxObj>(hdr);
            break;
        case UI_MSG_ITEM_REMOVED:
            InvAuxRemoved(GmCtlObjOf<InvAuxObj>(hdr), static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode == INV_AUX_CHILD_ACCEPT &&
                notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // Only sends the request. The slots empty and the window closes as the
                // UI_MSG_ITEM_REMOVED messages come in.
                if (GmCtlObjOf<InvAuxObj>(hdr)->remaining)
                    ItemCliSend115(INV_BAG_SLOT_AUXILIARY);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const InvAuxObj* aux = GmCtlObjOf<InvAuxObj>(hdr);
            // Fills rows of four from the top left, using whole-number division for the row. Slot
            // 5 is in column 1 of row 1, at x 41 and y height - 98.
            for (uint32_t n = 0; n < aux->slotItems.Count(); ++n)
                FrameSetRect(FrameGetChild(hdr.frameId, INV_AUX_CHILD_FIRST_SLOT + n),
                             {(n % 4) * 41.0f, size->height - 48 - (n / 4) * 50.0f}, {39, 48});
            FrameApplyForm(hdr.frameId, u"Inventory-Aux");
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
