// One side of a trade: seven item slots filled from the first, a summary line below them, the
// player's drops (stacks ask for a quantity), and the cart kept in step with the item client.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

constexpr uint32_t CART_ITEM_FLAG_NO_TRADE = 0x100;
constexpr uint32_t CART_DISPLAY_FLAGS = 0x20;
constexpr uint32_t CART_DISPLAY_DROP = 0x800;
constexpr uint32_t CART_DISPLAY_DRAGGED = 0x1000;
// Both bits live in a slot's drag field. A press arms the slot, and the running bit is added once
// the pointer has travelled far enough, so later moves of the same press cannot start a second
// drag.
constexpr uint32_t CART_DRAG_ARMED = 0x1;
constexpr uint32_t CART_DRAG_RUNNING = 0x2;
constexpr uint32_t CART_DROP_ACCEPT = 3;
constexpr uint32_t CART_DRAG_GONE = 5;
constexpr uint32_t CART_BAG_KIND_DATA = 21;
constexpr TextId CART_TEXT_EMPTY = 1;
constexpr TextId CART_TEXT_LITERAL = 8;
constexpr float CART_SLOT_W = 52;
constexpr float CART_SLOT_H = 64;
constexpr GrColor CART_DISABLED_COLOR = 0x80FFFFFF;
constexpr uint32_t CART_DISABLED_LAYER = 8;
// The slots' notifications to the cart (relayed by the slot list).
enum : uint32_t {
    SLOT_NOTIFY_DISABLED = 7,  // out: uint32_t
    SLOT_NOTIFY_FREE = 8,      // data: item / out: uint32_t 1 when no slot holds it
    SLOT_NOTIFY_SET = 9,       // data: item to add, or 0 to empty the slot
};

// The state of one cart. The filled slots are 0 to count - 1, so count is also the index the next
// item goes to. The two blocks differ: isDisabled refuses the player's own adds and removals but
// lets the window's messages through, while GM_TRADE_CART_FLAG_LOCKED stops slots from being
// emptied, whoever asks, and does not stop adds.
struct GmTradeCartObj {
    uint32_t flags;
    uint32_t capacity;
    HFrame frame;
    bool isDisabled;
    uint32_t count;
};

GmTradeCartObj* CartOf(HFrame cart) {
    return cart ? static_cast<GmTradeCartObj*>(FrameGetClassInstance(cart, GmTradeCartProc)) : nullptr;
}

// The list's items were created with codes 0 to capacity - 1, so a slot's index here is the same
// number that comes back as childCode in its notifications.
HFrame CartSlot(const GmTradeCartObj* c, uint32_t index) {
    return CtlFrameListGetItemFrameId(FrameGetChild(c->frame, GM_TRADE_CART_CHILD_SLOTS), index);
}

uint32_t SlotItem(HFrame slot) {
    uint32_t item = 0;
    if (slot)
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, &item);
    return item;
}

uint32_t SlotCount(HFrame slot) {
    uint32_t count = 0;
    if (slot)
        FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
    return count;
}

// Writes the item before its count. Item 0 empties the slot, and the count argument is then
// ignored in favour of uint32_t(-1). This touches only the image; keeping c->count right is the
// caller's job.
void SlotSet(HFrame slot, uint32_t item, uint32_t count) {
    GmCtlItemImageItem set = {0, item, 0};
    FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &set, nullptr);
    FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, AsData(item ? count : uint32_t(-1)), nullptr);
}

int32_t CartFind(const GmTradeCartObj* c, uint32_t item) {
    for (uint32_t i = 0; i < c->count; ++i)
        if (SlotItem(CartSlot(c, i)) == item)
            return int32_t(i);
    return -1;
}

// Rebuilds the whole line from the slots, so it has to run after each change to them. An item
// whose details are not loaded yet is left out; a later item message for it comes through
// CartRecheck, which builds the line again. It ends with a relayout because the text's height
// decides how the cart is divided.
void CartSummary(GmTradeCartObj* c) {
    TArray<char16_t> text;
    TextEncodeIdToBuffer(&text, CART_TEXT_EMPTY);
    for (uint32_t i = 0; i < c->count; ++i) {
        const HFrame slot = CartSlot(c, i);
        const uint32_t item = SlotItem(slot), count = SlotCount(slot);
        if (!item || !ItemCliValidate(item) || !ItemCliIsDetailLoaded(item))
            continue;
        if (i)
            TextAppendToBuffer(&text, CART_TEXT_LITERAL, TEXT_PARAM_LITERAL1, u". ", TEXT_PARAM_END);
        TArray<char16_t> name, desc;
        ItemCliGetNameEx(item, 255, count, 0, &name, &desc);
        if (!name.Count())
            continue;
        // The name is built for the count in the slot, and a single item is additionally wrapped
        // in its own text. Larger stacks use the name as it was returned.
        if (count == 1)
            TextAppendToBuffer(&text, GM_TRADE_CART_TEXT_ONE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
        else
            TextAppendCodedToBuffer(&text, name.Ptr());
    }
    if (const HFrame summary = FrameGetChild(c->frame, GM_TRADE_CART_CHILD_SUMMARY))
        CtlTextMlSetCodedText(summary, text.Ptr());
    FrameRelayout(c->frame);
}

// Empties one slot without closing the gap, so it suits the last filled slot, a sweep over all
// slots, or CartRemove, which moves the rest down afterwards. A locked cart or an empty slot is
// left alone, without a notification.
void CartClearSlot(GmTradeCartObj* c, uint32_t index, bool notify) {
    if (c->flags & GM_TRADE_CART_FLAG_LOCKED)
        return;
    const HFrame slot = CartSlot(c, index);
    const uint32_t item = SlotItem(slot);
    if (!item)
        return;
    // The count has to be read before SlotSet wipes it, since the notification reports it. The
    // slot is emptied and c->count lowered before anyone is told, so a listener finds the item
    // already gone.
    const uint32_t count = SlotCount(slot);
    SlotSet(slot, 0, 0);
    if (c->count)
        --c->count;
    if (notify) {
        const uint32_t removed[2] = {item, count};
        FrameNotify(c->frame, GM_TRADE_CART_NOTIFY_REMOVED, const_cast<uint32_t*>(removed), nullptr);
    }
    CartSummary(c);
}

// Takes the slot out and moves the later items down, so that the filled slots stay contiguous.
// A locked cart keeps its slots until it is unlocked (see the unlock below).
void CartRemove(GmTradeCartObj* c, uint32_t index) {
    if (c->flags & GM_TRADE_CART_FLAG_LOCKED)
        return;
    CartClearSlot(c, index, true);
    // With items A, B, C and index 0 removed, the slots stand at empty, B, C while the
    // notification runs, and c->count is already 2. The loop then copies B to slot 0 and C to slot
    // 1, leaving slot 2 empty. The first empty slot ends it, which relies on the filled slots
    // being contiguous. The moves notify nobody, as nothing else left the cart.
    for (uint32_t i = index + 1; i < c->capacity; ++i) {
        const HFrame from = CartSlot(c, i);
        const uint32_t item = SlotItem(from);
        if (!item)
            break;
        const uint32_t count = SlotCount(from);
        if (!count)
            AssertFailed("stackCount", __FILE__, __LINE__);
        SlotSet(CartSlot(c, i - 1), item, count);
        SlotSet(from, 0, 0);
    }
    CartSummary(c);
}

// Going from the last slot down keeps the remaining items contiguous at each step, so nothing has
// to be moved. Each filled slot sends its own removal notification, and a locked cart stays as it
// is.
void CartClearAll(GmTradeCartObj* c) {
    for (uint32_t i = c->capacity; i-- > 0;)
        CartClearSlot(c, i, true);
}

void CartLayout(HFrame frame, float width, float height);

// The player's stack asks how many first; the dialog's answer comes back as the player's add.
void CartAskQuantity(GmTradeCartObj* c, uint32_t item) {
    // At most one quantity dialog exists per cart: asking for another item replaces the open one,
    // whose question is dropped without an add.
    if (const HFrame old = FrameGetChild(c->frame, GM_TRADE_CART_CHILD_SPLIT))
        FrameDestroy(old);
    TArray<char16_t> ok, prompt;
    // The parameter takes its texts from the buffers ok and prompt, which are local, so both must
    // stay alive until the dialog has been created.
    GmItemSplitParam param = {item, TextEncodeIdToBuffer(&ok, GM_TRADE_SPLIT_TEXT_OK),
                              TextEncodeIdToBuffer(&prompt, GM_TRADE_SPLIT_TEXT_PROMPT)};
    const HFrame split =
        FrameCreate(c->frame, 0, GM_TRADE_CART_CHILD_SPLIT, GmItemSplitProc, &param, nullptr);
    FrameSubclass(split, UiCtlDlgProc, 0);
    // The cart's own size has not changed, so the layout is run by hand with the current size to
    // put the new dialog in place.
    Vec2 at = {}, size = {};
    FrameGetGeometry(c->frame, &at, &size, nullptr, nullptr);
    CartLayout(c->frame, size.x, size.y);
}

// Puts an item in the first free slot. With player false the item comes from the window's message:
// it ignores isDisabled, sets no flag and sends no notification. With player true a quantity of 0
// means "not chosen yet", and a stack then opens the dialog and returns with nothing added. The
// dialog's answer calls this again with at least 1, so it cannot ask twice.
void CartAdd(GmTradeCartObj* c, uint32_t item, uint32_t quantity, bool player) {
    if (player && c->isDisabled) {
        // A quantity answered after the cart was disabled (the trade moved on meanwhile).
        LogMsg(LOG_ERROR, "Trade cart: item %u added to a disabled cart; ignored", item);
        return;
    }
    // A full cart or item 0 changes nothing and notifies nobody.
    if (c->count >= c->capacity || !item)
        return;
    // For example, 0 becomes 1 and 300 becomes 250.
    if (!player) {
        // The partner's quantities come from the server: what one slot cannot show is clamped.
        quantity = std::clamp(quantity, 1u, GM_TRADE_QUANTITY_MAX);
    } else if (quantity == 0) {
        const uint32_t stack = ItemCliValidate(item) ? ItemCliGetQuantity(item) : 1;
        if (stack > 1) {
            CartAskQuantity(c, item);
            return;
        }
        quantity = 1;
    }
    quantity = std::min(quantity, GM_TRADE_QUANTITY_MAX);
    // The flag goes up before the notification below, so a listener already sees it. It stays up
    // until GM_TRADE_CART_MSG_KEEP arrives.
    if (player)
        c->flags |= GM_TRADE_CART_FLAG_PLAYER_ADDED;
    // Adds go to index c->count, so the newest item is the last filled one. That is why
    // GM_TRADE_CART_MSG_DROP_LAST can take back the latest add.
    const HFrame slot = CartSlot(c, c->count);
    if (!slot)
        AssertFailed("slot", __FILE__, __LINE__);
    SlotSet(slot, item, quantity);
    ++c->count;
    if (player) {
        const uint32_t added[2] = {item, quantity};
        FrameNotify(c->frame, GM_TRADE_CART_NOTIFY_ADDED, const_cast<uint32_t*>(added), nullptr);
    }
    CartSummary(c);
}

// Handles a change to an item the cart holds. An item that no longer validates or is now placed is
// removed; on a locked cart that removal does nothing and the slot stays. Otherwise the same item
// and count are sent to the slot again to refresh its image. SlotCount is evaluated before SlotSet
// starts writing, so the count survives.
void CartRecheck(GmTradeCartObj* c, uint32_t index) {
    const uint32_t item = SlotItem(CartSlot(c, index));
    if (!item || !ItemCliValidate(item) || ItemCliIsPlaced(item)) {
        CartRemove(c, index);
        return;
    }
    const HFrame slot = CartSlot(c, index);
    SlotSet(slot, item, SlotCount(slot));
    CartSummary(c);
}

// Unlocking lets the removals that came while locked take effect: slots whose item left the
// player's bags, or whose item is gone, are removed now.
void CartUnlock(GmTradeCartObj* c) {
    // The flag must be cleared first, because CartRemove returns at once on a locked cart.
    c->flags &= ~GM_TRADE_CART_FLAG_LOCKED;
    // Running backwards matters because CartRemove moves later items down: those have been checked
    // already, so none is skipped. With slots A, B, C where B and C are gone, C is removed at
    // index 2 and then B at index 1.
    for (uint32_t i = c->count; i-- > 0;) {
        const uint32_t item = SlotItem(CartSlot(c, i));
        if (!item || !ItemCliValidate(item))
            CartRemove(c, i);
    }
}

// Places the slots side by side from the left, at x = 0, 52, 104 and so on up to 312 for the
// seventh. The y is held at 0 when the list is lower than a slot.
void CartRowLayout(TArray<HFrame>* items, const FrameSizeMsg* size) {
    float x = 0;
    for (uint32_t i = 0; i < items->Count(); ++i) {
        FrameSetRect((*items)[i], {x, std::max(0.0f, size->height - CART_SLOT_H)},
                     {CART_SLOT_W, CART_SLOT_H});
        x += CART_SLOT_W;
    }
}

void CartRowMeasure(TArray<HFrame>* items, FrameMeasureMsg* measure) {
    *measure->result = {CART_SLOT_W * float(items->Count()), CART_SLOT_H};
}

void CartCreate(const FrameMsgHdr& hdr) {
    auto* c = GmCtlObjNew<GmTradeCartObj>(hdr, "!*hdr.param");
    *c = {0, GM_TRADE_CART_SLOTS, hdr.frameId,
          FrameTestStyles(hdr.frameId, GM_TRADE_CART_STYLE_DISABLED) != 0, 0};
    const HFrame summary =
        FrameCreate(hdr.frameId, 0x300, GM_TRADE_CART_CHILD_SUMMARY, CtlTextMlProc, nullptr, nullptr);
    FrameSetSiblingLayer(summary, 21);
    const HFrame list =
        FrameCreate(hdr.frameId, 0x300, GM_TRADE_CART_CHILD_SLOTS, CtlFrameListProc, nullptr, nullptr);
    // Both functions are handed over as plain integers, so the compiler cannot check their
    // signatures against what the list calls. Changing a parameter of either one needs the same
    // care as changing an interface.
    CtlMsgSend98(list, reinterpret_cast<uintptr_t>(&CartRowLayout));
    CtlMsgSend99(list, reinterpret_cast<uintptr_t>(&CartRowMeasure));
    // The slots are created once and stay for the life of the cart; adding and removing items only
    // changes what they show.
    for (uint32_t i = 0; i < GM_TRADE_CART_SLOTS; ++i)
        CtlFrameListAddItem(list, 0, i, GmTradeCartSlotProc, nullptr);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_ICON_CHANGED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_CHANGED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_REMOVED);
    CartClearAll(c);
}

// Answers the slots' questions and carries out their requests. The slots know nothing of the
// cart's object, so its state reaches them only through slot.out.
void CartSlotNotify(GmTradeCartObj* c, const CtlFrameListNotify& slot) {
    switch (slot.notifyId) {
        case SLOT_NOTIFY_DISABLED:
            if (slot.out)
                *static_cast<uint32_t*>(slot.out) = c->isDisabled ? 1 : 0;
            break;
        case SLOT_NOTIFY_FREE:
            if (slot.out)
                *static_cast<uint32_t*>(slot.out) = CartFind(c, Value(slot.data)) < 0 ? 1 : 0;
            break;
        case SLOT_NOTIFY_SET:
            if (c->isDisabled)
                break;
            // The slot that took the drop does not decide the position: CartAdd uses the first
            // free slot. A removal does go by the slot, through childCode. Quantity 0 lets CartAdd
            // ask about stacks.
            if (const uint32_t item = Value(slot.data))
                CartAdd(c, item, 0, true);
            else
                CartRemove(c, slot.childCode);
            break;
        default:
            break;
    }
}

void CartNotify(GmTradeCartObj* c, const FrameNotifyData& notify) {
    if (notify.childCode == GM_TRADE_CART_CHILD_SPLIT && notify.notifyId == GM_ITEM_SPLIT_NOTIFY_COUNT) {
        // The floor of 1 keeps an answer of 0 from being read by CartAdd as "not chosen yet",
        // which would open the dialog again.
        if (const auto* choice = static_cast<const GmItemSplitChoice*>(notify.data))
            CartAdd(c, choice->itemId, std::max(choice->count, 1u), true);
    } else if (notify.childCode == GM_TRADE_CART_CHILD_SLOTS &&
               notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        if (const auto* slot = static_cast<const CtlFrameListNotify*>(notify.data))
            CartSlotNotify(c, *slot);
    }
}

// Works from the full height towards 0: the slot row first, then the summary in what remains. With
// a font height of 16 the margin m is 8; at height 120 the row takes y 48 to 112, and the summary
// may take up to y 8 to 40. Longer text is held to that space.
void CartLayout(HFrame frame, float width, float height) {
    const float m = FrameGetFontHeight(frame) * 0.5f;
    const HFrame summary = FrameGetChild(frame, GM_TRADE_CART_CHILD_SUMMARY);
    const HFrame list = FrameGetChild(frame, GM_TRADE_CART_CHILD_SLOTS);
    const float inner = std::max(0.0f, width - 2 * m);
    float top = height - m;
    if (list) {
        FrameSetRect(list, {m, std::max(0.0f, top - CART_SLOT_H)}, {inner, CART_SLOT_H});
        top -= CART_SLOT_H + m;
    }
    if (summary) {
        const float h = std::max(0.0f, std::min(FrameMeasure(summary, {inner, 0}).y, top - m));
        FrameSetRect(summary, {m, top - h}, {inner, h});
    }
    // The quantity dialog stands over the middle of the cart at its form's size, so that its
    // field and buttons are where the player can reach them.
    if (const HFrame split = FrameGetChild(frame, GM_TRADE_CART_CHILD_SPLIT)) {
        Vec2 size = FrameGetDefSize(split);
        if (size.x <= 0 || size.y <= 0)
            size = FrameMeasureUnbounded(split);
        const float w = std::min(size.x, width), h = std::min(size.y, height);
        FrameSetRect(split, {(width - w) / 2, (height - h) / 2}, {w, h});
    }
}

// The mirror of CartLayout, with three margins in the height and two in the width; change them
// together. Seven slots give 364, so with m = 8 the width is 380, and a summary 32 high gives 32 +
// 64 + 24 = 120.
Vec2 CartMeasure(HFrame frame, float width, float height) {
    const float m = FrameGetFontHeight(frame) * 0.5f;
    const Vec2 l = FrameMeasure(FrameGetChild(frame, GM_TRADE_CART_CHILD_SLOTS), {width, height});
    const Vec2 s = FrameMeasure(FrameGetChild(frame, GM_TRADE_CART_CHILD_SUMMARY), {l.x, height});
    return {l.x + 2 * m, s.y + l.y + 3 * m};
}

void CartDisabledLook(const GmTradeCartObj* c, const FrameContentParams& p) {
    if (!(p.layers & 0x100) || !c->isDisabled)
        return;
    const float m = FrameGetFontHeight(c->frame) * 0.5f;
    const Vec2 s =
        FrameMeasure(FrameGetChild(c->frame, GM_TRADE_CART_CHILD_SUMMARY), {p.width - 2 * m, p.height});
    const HGrMaterial material = FrameColorMaterial(CART_DISABLED_COLOR);
    // The rectangle leaves out the summary's height and one margin. At height 120 with a summary
    // of 32 and m = 8 it is 80 high, which is the 64 of the row plus a margin on either side.
    HGrModel model =
        FrameModelRect({0, 0, p.width, std::max(0.0f, p.height - (s.y + m))}, {0, 0}, {1, 1}, material);
    // The material's handle is released as soon as the model has been made, before the check, so
    // that it is also released when no model came back.
    HandleClose(reinterpret_cast<HandleRec*>(material));
    if (model)
        FrameContentAddModels(c->frame, 1, &model, CART_DISABLED_LAYER, true);
}

}  // namespace

uint32_t GmTradeCartProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            CartCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            if (!*hdr.param)
                AssertFailed("obj", __FILE__, __LINE__);
            GmCtlObjFree<GmTradeCartObj>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            CartDisabledLook(GmCtlObjOf<GmTradeCartObj>(hdr), *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_NOTIFY:
            // Only notifications from other frames are handled here. One that carries the cart's
            // own id, or no data, goes on to FrameDefProc.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                CartNotify(GmCtlObjOf<GmTradeCartObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            CartLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = CartMeasure(hdr.frameId, msg->width, msg->height);
            return 0;
        }
        case GM_TRADE_CART_MSG_ADD:
            if (const auto* words = static_cast<const uint32_t*>(data))
                CartAdd(GmCtlObjOf<GmTradeCartObj>(hdr), words[0], words[1], false);
            return 0;
        case GM_TRADE_CART_MSG_KEEP: {
            GmTradeCartObj* c = GmCtlObjOf<GmTradeCartObj>(hdr);
            // An empty cart keeps the flag as it is.
            if (c->count)
                c->flags &= ~GM_TRADE_CART_FLAG_PLAYER_ADDED;
            return 0;
        }
        case GM_TRADE_CART_MSG_CLEAR:
            CartClearAll(GmCtlObjOf<GmTradeCartObj>(hdr));
            return 0;
        case GM_TRADE_CART_MSG_DROP_LAST: {
            GmTradeCartObj* c = GmCtlObjOf<GmTradeCartObj>(hdr);
            if (c->count)
                CartClearSlot(c, c->count - 1, false);
            return 0;
        }
        case GM_TRADE_CART_MSG_SET_DISABLED: {
            GmTradeCartObj* c = GmCtlObjOf<GmTradeCartObj>(hdr);
            const bool disabled = Value(data) != 0;
            // The content is rebuilt only on a real change, since CartDisabledLook draws from
            // isDisabled when the content is built.
            if (disabled != c->isDisabled) {
                c->isDisabled = disabled;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        }
        case GM_TRADE_CART_MSG_SET_LOCKED: {
            GmTradeCartObj* c = GmCtlObjOf<GmTradeCartObj>(hdr);
            if (Value(data))
                c->flags |= GM_TRADE_CART_FLAG_LOCKED;
            else if (c->flags & GM_TRADE_CART_FLAG_LOCKED)
                CartUnlock(c);
            return 0;
        }
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_ICON_CHANGED: {
            GmTradeCartObj* c = GmCtlObjOf<GmTradeCartObj>(hdr);
            const auto* words = static_cast<const uint32_t*>(data);
            // The three messages carry the item differently: second word, first word, or the value
            // in place of the pointer. A null pointer gives item 0, which is never looked up, so
            // an empty slot cannot match.
            const uint32_t item = hdr.msgId == UI_MSG_ITEM_REMOVED   ? (words ? words[1] : 0)
                                  : hdr.msgId == UI_MSG_ITEM_CHANGED ? (words ? words[0] : 0)
                                                                     : Value(data);
            const int32_t index = item ? CartFind(c, item) : -1;
            if (index >= 0) {
                if (hdr.msgId == UI_MSG_ITEM_REMOVED)
                    CartRemove(c, uint32_t(index));
                else
                    CartRecheck(c, uint32_t(index));
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Slots ----

namespace {

// What a slot keeps for the mouse: where the button went down, the drag bits, and the display
// flags last sent to the image. The item and count are held by the image itself.
struct GmTradeCartSlotInst {
    Vec2 press;
    uint32_t drag;
    uint32_t display;
};

bool SlotCartDisabled(HFrame slot) {
    // Starts at 1, so a slot whose question gets no answer counts as disabled.
    uint32_t disabled = 1;
    FrameNotify(slot, SLOT_NOTIFY_DISABLED, nullptr, &disabled);
    return disabled != 0;
}

// Sends the complete set of flags each time, so s->display has to remember the ones not being
// changed. A bit in both set and clear ends up cleared.
void SlotDisplay(HFrame slot, GmTradeCartSlotInst* s, uint32_t set, uint32_t clear) {
    s->display = (s->display | set) & ~clear;
    FrameSendMsg(slot, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, AsData(s->display), nullptr);
}

// Decides whether a dragged item may join the cart. The tests run from the cheapest up, and the
// last asks the cart whether a slot already holds the item; free starts at 0, so no answer means
// refusal. It changes nothing, so hovering, dropping and GmTradeCartAcceptsDrop can share it.
bool SlotAccepts(HFrame slot, uint32_t kind, uint32_t item) {
    if (kind != 5 && kind != 6)
        return false;
    if (!item || !ItemCliValidate(item) || SlotCartDisabled(slot))
        return false;
    if (!ItemCliIsInventoryBagKind(ItemCliGetContainerKind(item)))
        return false;
    const ItemData* itemData = ItemCliGetData(item);
    if (!itemData || (itemData->flags & CART_ITEM_FLAG_NO_TRADE))
        return false;
    if (kind == 6) {
        uint32_t bagSlot = 0, count = 0;
        ItemCliGetKindData(item, &bagSlot, &count);
        if (bagSlot != CART_BAG_KIND_DATA)
            return false;
    }
    uint32_t free = 0;
    FrameNotify(slot, SLOT_NOTIFY_FREE, AsData(item), &free);
    return free != 0;
}

void SlotMouseMove(HFrame slot, GmTradeCartSlotInst* s, const FrameMouseMsg& mouse) {
    if (!(s->drag & CART_DRAG_ARMED) || (s->drag & CART_DRAG_RUNNING))
        return;
    const float dx = mouse.x - s->press.x, dy = mouse.y - s->press.y;
    const uint32_t item = SlotItem(slot);
    // The drag begins at a distance of 3, compared as squares: a move of (2, 2) gives 8 and is
    // still a click, while (3, 0) gives 9 and starts it. An empty slot never starts one.
    if (dx * dx + dy * dy < 9 || !item)
        return;
    GmCtlItemImageCreateParam image = {42, 0, item, 0};
    // The offsets 19.5 and 24 are half of 39 and 48, the size of the dragged image.
    const HFrame cursor = FrameBeginDragFrame(0, GmCtlItemImageProc, &image, 39, 48, 19.5f, 24);
    if (cursor)
        FrameSendMsg(cursor, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, AsData(SlotCount(slot)), nullptr);
    FrameDragStart(slot, 0, 1, GM_TRADE_DRAG_CART, &item, sizeof item);
    SlotDisplay(slot, s, CART_DISPLAY_DRAGGED, 0);
    s->drag |= CART_DRAG_RUNNING;
}

}  // namespace

uint32_t GmTradeCartSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = GmCtlItemImageProc;
            return 0;
        case FRAME_MSG_CREATE: {
            auto* s = GmCtlObjNew<GmTradeCartSlotInst>(hdr, "!*hdr.param");
            *s = {{0, 0}, 0, CART_DISPLAY_FLAGS};
            FrameSetMouseFlags(hdr.frameId, 0x8, 0);
            // The object is filled in before the base class handles the creation, and the display
            // flags are sent only afterwards, when the image exists to receive them.
            const uint32_t result = FrameDefProc(hdr, data, out);
            SlotDisplay(hdr.frameId, s, 0, 0);
            return result;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GmTradeCartSlotInst>(hdr);
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (!mouse || mouse->button != 0 || SlotCartDisabled(hdr.frameId))
                return 1;
            GmTradeCartSlotInst* s = GmCtlObjOf<GmTradeCartSlotInst>(hdr);
            if (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE) {
                // A double click asks for the slot to be emptied: null data reads as item 0 in
                // CartSlotNotify.
                FrameNotify(hdr.frameId, SLOT_NOTIFY_SET, nullptr, nullptr);
                return 1;
            }
            s->press = {mouse->x, mouse->y};
            s->drag |= CART_DRAG_ARMED;
            return 1;
        }
        case FRAME_MSG_MOUSE_MOVE:
            if (data)
                SlotMouseMove(hdr.frameId, GmCtlObjOf<GmTradeCartSlotInst>(hdr),
                              *static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_UP:
            GmCtlObjOf<GmTradeCartSlotInst>(hdr)->drag &= ~(CART_DRAG_ARMED | CART_DRAG_RUNNING);
            break;
        case FRAME_MSG_DRAG_END: {
            GmTradeCartSlotInst* s = GmCtlObjOf<GmTradeCartSlotInst>(hdr);
            FrameEndDragFrame();
            FrameSetCursorFile(hdr.frameId, nullptr, 0, 0);
            const auto* drag = static_cast<const FrameDragSourceMsg*>(data);
            // The notification can lead to this frame's destruction, so the id is copied
            // beforehand and s is touched again only after FrameIsValid confirms the frame.
            const HFrame self = hdr.frameId;
            if (drag && drag->accept == int32_t(CART_DRAG_GONE))
                FrameNotify(self, SLOT_NOTIFY_SET, nullptr, nullptr);
            if (FrameIsValid(self)) {
                SlotDisplay(self, s, 0, CART_DISPLAY_DRAGGED);
                s->drag &= ~CART_DRAG_RUNNING;
            }
            return 0;
        }
        case FRAME_MSG_DRAG_HOVER: {
            GmTradeCartSlotInst* s = GmCtlObjOf<GmTradeCartSlotInst>(hdr);
            // Null data takes the highlight off, as does a disabled cart.
            const bool on = data != nullptr && !SlotCartDisabled(hdr.frameId);
            SlotDisplay(hdr.frameId, s, on ? CART_DISPLAY_DROP : 0, on ? 0 : CART_DISPLAY_DROP);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            const uint32_t item = drag && drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
            // The accept value is written only for an item that may land; otherwise it keeps what
            // the sender put there.
            if (drag && SlotAccepts(hdr.frameId, drag->type, item))
                *drag->accept = int32_t(CART_DROP_ACCEPT);
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            const uint32_t item = drag && drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
            const HFrame self = hdr.frameId;
            // The check is repeated at the drop itself, because the cart may have changed since
            // the last hover.
            if (drag && SlotAccepts(self, drag->type, item) && item != SlotItem(self))
                FrameNotify(self, SLOT_NOTIFY_SET, AsData(item), nullptr);
            if (FrameIsValid(self))
                SlotDisplay(self, GmCtlObjOf<GmTradeCartSlotInst>(hdr), 0, CART_DISPLAY_DROP);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {CART_SLOT_W, CART_SLOT_H};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

bool GmTradeCartAcceptsDrop(HFrame cart, uint32_t dragKind, uint32_t itemId) {
    const GmTradeCartObj* c = CartOf(cart);
    // Any slot would give the same answer, since SlotAccepts depends on the item and the cart and
    // not on the slot's position; slot 0 stands for all.
    const HFrame slot = c ? CartSlot(c, 0) : 0;
    return slot && SlotAccepts(slot, dragKind, itemId);
}

// Copies at most max entries in slot order and returns how many were written. counts may be null,
// items may not when there is something to copy. A frame that is not a cart gives 0.
uint32_t GmTradeCartGetItems(HFrame cart, uint32_t* items, uint32_t* counts, uint32_t max) {
    const GmTradeCartObj* c = CartOf(cart);
    if (!c)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < c->count && n < max; ++i, ++n) {
        const HFrame slot = CartSlot(c, i);
        items[n] = SlotItem(slot);
        if (counts)
            counts[n] = SlotCount(slot);
    }
    return n;
}

uint32_t GmTradeCartGetFlags(HFrame cart) {
    const GmTradeCartObj* c = CartOf(cart);
    return c ? c->flags : 0;
}

bool GmTradeCartIsDisabled(HFrame cart) {
    const GmTradeCartObj* c = CartOf(cart);
    return c && c->isDisabled;
}
