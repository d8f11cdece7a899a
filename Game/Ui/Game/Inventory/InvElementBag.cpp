// The materials pane: the element bag, one fixed slot per material showing its stored quantity;
// an item dropped on the pane goes to its element's slot.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Tested against the kind field of an element's constant row in InvElementPosition; an element
// with this bit gets no slot in the pane.
constexpr uint32_t INV_ELEMENT_FLAG_HIDDEN = 0x4;
constexpr uint32_t INV_ELEMENT_COLUMNS = 3;
// A slot is 60 by 16 on a pitch of 70 by 20, which leaves gaps of 10 across and 4 down. Three
// columns need 4 + 2 * 70 + 60 + 4 = 208, the pane width below, so these values have to change
// together.
constexpr float INV_ELEMENT_SLOT_W = 60;
constexpr float INV_ELEMENT_SLOT_H = 16;
constexpr float INV_ELEMENT_PITCH_X = 70;
constexpr float INV_ELEMENT_PITCH_Y = 20;
constexpr float INV_ELEMENT_PANE_W = 208;
constexpr uint32_t INV_ELEMENT_BORDER_ART = GmArtFileId(0x1129, 0x0102);
constexpr uint32_t INV_ELEMENT_COLOR_HIGHLIGHT = 0xFFFFFFFF;
constexpr uint32_t INV_ELEMENT_COLOR_STORED = 0xFFFFEAB8;
constexpr uint32_t INV_ELEMENT_COLOR_NONE = 0xFFA0A0A0;
// The data pointer is a plain on/off flag: null turns the highlight off, non-null turns it on.
constexpr uint32_t INV_ELEMENT_SLOT_MSG_HIGHLIGHT = 87;
// The data pointer carries the item id itself, with 0 for an empty slot, so the receiver must not
// dereference it.
constexpr uint32_t INV_ELEMENT_SLOT_MSG_ITEM = 88;
constexpr uint32_t INV_ELEMENT_TEXT_NUMBER = 4;
constexpr uint32_t INV_ELEMENT_SLOT_ART = GmArtFileId(0x0E90, 0x0103);
constexpr uint32_t INV_ELEMENT_ICON_ART = GmArtFileId(0x31B2, 0x0102);
constexpr uint32_t INV_ELEMENT_ICON_SIDE = 16;
constexpr uint32_t INV_ELEMENT_ICONS_A_ROW = 8;
constexpr uint32_t INV_ELEMENT_IMAGE_LAYER = 8;
constexpr uint32_t INV_ELEMENT_NOTIFY_CLICKED = 7;
constexpr uint32_t INV_ELEMENT_NOTIFY_DRAG_ENDED = 10;
constexpr uint32_t INV_ELEMENT_PANE_NOTIFY_DRAG_ENDED = 7;
constexpr uint32_t INV_ELEMENT_SLOT_DRAGGING = 0x1000;
constexpr uint32_t INV_ELEMENT_TIP_FLAG_DOCKED = 1;

// The slots' three looks of each element's icon on the slot picture, made by the first slot and
// released by the last.
HFrameImageList s_invElementLists[INV_ELEMENT_LISTS];
// Count of live element slots sharing the lists above. The lists are built when it leaves 0 and
// closed when it returns to 0, so every increment needs its matching decrement.
uint32_t s_invElementSlots;

// State of the pane. Its list mirrors the bag, and changes reach the slot frames as messages:
// InvElementReadItems refills the list, InvElementSendItems pushes it out, and InvElementOnItemMsg
// patches single entries.
struct InvElementBagObj {
    HFrame frame;
    uint32_t bagSlot;
    // Item ids indexed by the slot within the bag, which is also the element number; 0 marks an
    // empty entry. The count comes from the last full read and bounds later single updates.
    TArray<uint32_t> items;
    // Element whose slot is lit during a drag, or INV_ELEMENT_NONE. It holds an element number,
    // not a display position.
    uint32_t highlighted;
};

// Child codes are the display position plus 1, not the element number. An element whose row gives
// position 4 is child 5. The result is 0 for an element without a position, so callers test it
// before sending.
HFrame InvElementSlotFrame(const InvElementBagObj* pane, uint32_t element) {
    const uint32_t position = InvElementPosition(element);
    return position == INV_ELEMENT_NONE ? 0 : FrameGetChild(pane->frame, position + 1);
}

void InvElementReadItems(InvElementBagObj* pane) {
    // Clearing first means that without an inventory the list ends up empty instead of keeping ids
    // from an earlier read.
    pane->items.SetCount(0);
    if (ItemCliHasInventory())
        ItemCliGetBagItems(int32_t(pane->bagSlot), &pane->items);
}

// Sends the stored ids to the slot frames, treating the list index as the element. The loop stops
// at the shorter of the list and ITEM_ELEMENTS, and entries of elements without a slot are passed
// over.
void InvElementSendItems(InvElementBagObj* pane) {
    for (uint32_t e = 0; e < pane->items.Count() && e < ITEM_ELEMENTS; ++e)
        if (const HFrame slot = InvElementSlotFrame(pane, e))
            FrameSendMsg(slot, INV_ELEMENT_SLOT_MSG_ITEM, reinterpret_cast<void*>(uintptr_t(pane->items[e])),
                         nullptr);
}

// Moves the highlight from one element to another, so that at most one slot is lit. Passing
// INV_ELEMENT_NONE just clears it. Drag-over messages for the element already lit return at once,
// without redrawing.
void InvElementHighlight(InvElementBagObj* pane, uint32_t element) {
    if (element == pane->highlighted)
        return;
    if (const HFrame old = InvElementSlotFrame(pane, pane->highlighted))
        FrameSendMsg(old, INV_ELEMENT_SLOT_MSG_HIGHLIGHT, nullptr, nullptr);
    if (const HFrame now = InvElementSlotFrame(pane, element))
        FrameSendMsg(now, INV_ELEMENT_SLOT_MSG_HIGHLIGHT, reinterpret_cast<void*>(1), nullptr);
    // An element without a slot is stored as INV_ELEMENT_NONE, because nothing was lit for it and
    // there is nothing to switch off later.
    pane->highlighted = InvElementPosition(element) == INV_ELEMENT_NONE ? INV_ELEMENT_NONE : element;
    FrameInvalidate(pane->frame);
}

// Asks for the item to go to the bag slot numbered like its element, wherever on the pane it was
// dropped. The pane's own list is not touched here; it follows the item messages handled in
// InvElementOnItemMsg. An item with no visible element causes no request, and the highlight is
// cleared either way.
void InvElementMove(InvElementBagObj* pane, uint32_t item, bool split) {
    const uint32_t element = InvElementOfItem(item);
    if (InvElementPosition(element) != INV_ELEMENT_NONE) {
        InvElementHighlight(pane, INV_ELEMENT_NONE);
        InvRequestMove(item, pane->bagSlot, element, split);
    }
    InvElementHighlight(pane, INV_ELEMENT_NONE);
}

void InvElementCreate(const FrameMsgHdr& hdr, void* data) {
    auto* pane = GmCtlObjNew<InvElementBagObj>(hdr, "!*hdr.param");
    pane->frame = hdr.frameId;
    // The creation parameter is reached through a pointer, so the default applies when data itself
    // is null; a parameter of 0 is taken as bag slot 0.
    pane->bagSlot = data ? uint32_t(uintptr_t(*static_cast<void**>(data))) : INV_BAG_SLOT_MATERIALS;
    pane->highlighted = INV_ELEMENT_NONE;
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    InvElementReadItems(pane);
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        const uint32_t position = InvElementPosition(e);
        // Two elements whose rows name the same position share one child code, so the first one
        // gets the slot and the second is skipped.
        if (position != INV_ELEMENT_NONE && !FrameGetChild(hdr.frameId, position + 1))
            FrameCreate(hdr.frameId, 0, position + 1, InvElementSlotProc,
                        reinterpret_cast<void*>(uintptr_t(e)), nullptr);
    }
    // The slots are looked up as children, so they must all have been created before the ids are
    // sent.
    InvElementSendItems(pane);
    for (const uint32_t msg :
         {UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_PLACED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_CHANGED})
        FrameRegisterMsg(hdr.frameId, msg);
}

// Keeps the list and the slots in step with the inventory. After the inventory id in w[0], a
// compacted message has the bag in w[1], while placed and removed messages have the bag in w[2]
// and the slot in w[3]. A placed message also has the item in w[1].
void InvElementOnItemMsg(InvElementBagObj* pane, uint32_t msgId, const uint32_t* w) {
    if (!w)
        return;
    // This message must be handled before the inventory test: its first word is an item id, as
    // InvEquipmentProc also reads it, not an inventory id. The whole bag is read again whatever
    // item it names.
    if (msgId == UI_MSG_ITEM_CHANGED) {
        InvElementReadItems(pane);
        InvElementSendItems(pane);
        return;
    }
    if (w[0] != ItemCliGetInventoryId())
        return;
    if (msgId == UI_MSG_ITEM_BAG_COMPACTED) {
        if (w[1] == pane->bagSlot) {
            InvElementReadItems(pane);
            InvElementSendItems(pane);
        }
        return;
    }
    if (w[2] != pane->bagSlot)
        return;
    // The list is as long as the last read made it, so an index beyond it is logged and dropped
    // rather than written out of bounds.
    if (w[3] >= pane->items.Count()) {
        LogMsg(LOG_ERROR, "InvElementBag: slot %u past the element bag's %u", w[3], pane->items.Count());
        return;
    }
    // Placing item 412 in slot 3 sets entry 3 to 412; removing it sets the entry to 0. The same
    // value then goes to element 3's slot alone, with no need to read the bag again.
    pane->items[w[3]] = msgId == UI_MSG_ITEM_PLACED ? w[1] : 0;
    if (const HFrame slot = InvElementSlotFrame(pane, w[3]))
        FrameSendMsg(slot, INV_ELEMENT_SLOT_MSG_ITEM, reinterpret_cast<void*>(uintptr_t(pane->items[w[3]])),
                     nullptr);
}

// Counts the slots that exist, trying every possible child code, because hidden elements can leave
// gaps in the positions.
uint32_t InvElementSlotCount(HFrame frame) {
    uint32_t n = 0;
    for (uint32_t p = 0; p < ITEM_ELEMENTS; ++p)
        if (FrameGetChild(frame, p + 1))
            ++n;
    return n;
}

// ---- Element slot ----

struct InvElementSlotObj {
    // State of one slot. The pane sets item and highlight by message, and each such change runs
    // InvElementSlotRefresh, which rebuilds text, color, tooltip and cursor from these fields. The
    // mouse fields tell a click from a drag.
    HFrame frame;
    // Fixed at creation. It selects the icon in the image list and the tooltip shown while the
    // slot is empty.
    uint32_t element;
    uint32_t item;
    bool highlight;
    uint32_t state;  // INV_ELEMENT_SLOT_DRAGGING while its item is dragged
    // A press goes 0 to 1 on button down and 1 to 5 when the drag starts; InvElementSlotDragEnded
    // resets it to 0. Comparing with exactly 1 therefore means pressed and not yet dragged.
    uint32_t press;  // bit 0 pressed, bit 2 dragging
    // Where the button went down, in the coordinates of the mouse messages; the drag distance is
    // measured from here.
    Vec2 pressAt;
};

// Builds one look's list, with the slot picture below and the element's icon above it in each
// image. A picture that fails to load is left out, and the list is still returned with whatever
// could be drawn.
HFrameImageList InvElementMakeList(uint32_t look) {
    // Rows are indexed by the INV_ELEMENT_LIST_ values, so their order must follow those
    // constants. The plain look's row is not applied.
    static constexpr float adjust[INV_ELEMENT_LISTS][5] = {
        {0, 1, 0, 1, 1.25f}, {0, 1, 0, 1, 1}, {0, 1, 0, 0.3f, 0.8f}};
    const HFrameImageList list = FrameImageListCreate(
        GR_FORMAT_ARGB_8888, 7, 18, {INV_ELEMENT_ICON_SIDE, INV_ELEMENT_ICON_SIDE}, INV_ELEMENT_IMAGES);
    FrameImageListAddLayer(list, GR_FORMAT_ARGB_8888, 7, 18);
    // Modification has to be enabled at loading, because GrTextureAdjustColor below changes the
    // loaded picture.
    const HGrTexture slot =
        GrTextureCreateFromFile(UiCtlArt::CPath(INV_ELEMENT_SLOT_ART), 0x10 | GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture icons =
        GrTextureCreateFromFile(UiCtlArt::CPath(INV_ELEMENT_ICON_ART), 0x10 | GR_TEXTURE_ENABLE_MODIFICATION);
    // The plain look leaves the pictures as they are.
    if (look != INV_ELEMENT_LIST_PLAIN)
        for (const HGrTexture t : {slot, icons})
            if (t)
                GrTextureAdjustColor(t, adjust[look][0], adjust[look][1], adjust[look][2], adjust[look][3],
                                     adjust[look][4]);
    for (uint32_t j = 0; j < INV_ELEMENT_IMAGES; ++j) {
        // InvElementSlotContent uses the element number as the image index, so the images must be
        // allocated in element order.
        const uint32_t index = FrameImageListAllocIndex(list);
        if (slot)
            FrameImageListSetImage(list, index, slot, {0, 0}, 0, 0);
        // The icon sheet holds 8 icons of 16 by 16 a row. Icon 11 is in column 3 of row 1, so it
        // is cut from x 48 to 64 and y 16 to 32.
        const uint32_t x = (j % INV_ELEMENT_ICONS_A_ROW) * INV_ELEMENT_ICON_SIDE;
        const uint32_t y = (j / INV_ELEMENT_ICONS_A_ROW) * INV_ELEMENT_ICON_SIDE;
        if (icons)
            FrameImageListSetImageEx(list, index, {0, 0}, icons,
                                     {x, y, x + INV_ELEMENT_ICON_SIDE, y + INV_ELEMENT_ICON_SIDE}, 0, 2);
    }
    for (const HGrTexture t : {slot, icons})
        if (t)
            GrTextureClose(t);
    return list;
}

// Called once for each slot created. The post-increment lets the first slot alone, which sees 0,
// build the lists; later slots just add to the count.
void InvElementListsAddRef() {
    if (s_invElementSlots++)
        return;
    for (uint32_t look = 0; look < INV_ELEMENT_LISTS; ++look)
        s_invElementLists[look] = InvElementMakeList(look);
}

void InvElementListsRelease() {
    // The first test keeps the count from wrapping below 0; the second leaves while other slots
    // still use the lists.
    if (!s_invElementSlots || --s_invElementSlots)
        return;
    for (HFrameImageList& list : s_invElementLists) {
        if (list)
            FrameImageListClose(list);
        list = nullptr;
    }
}

void InvElementSlotHoverCursor(const InvElementSlotObj* slot) {
    if (slot->item)
        FrameSetCursorFile(slot->frame, UiCtlArt::CPath(InvArt::CURSOR_HOVER), 7, 14);
    else
        FrameClearCursor(slot->frame);
}

// An id the item client no longer validates counts as 0, so a slot with a stale id shows as empty
// instead of asking for a missing item's quantity.
uint32_t InvElementSlotQuantity(const InvElementSlotObj* slot) {
    return slot->item && ItemCliValidate(slot->item) ? ItemCliGetQuantity(slot->item) : 0;
}

void InvElementSlotContent(const InvElementSlotObj* slot, const FrameContentParams& p) {
    const uint32_t look = InvElementSlotLook(slot->highlight, InvElementSlotQuantity(slot));
    const HFrameImageList list = s_invElementLists[look];
    // A slot created without an element holds INV_ELEMENT_NONE, and the bound keeps any number
    // without an image from being used as an index.
    if (!list || slot->element >= INV_ELEMENT_IMAGES)
        return;
    // The icon is a square as high as the slot, at its left edge: 16 by 16 in a 60 by 16 slot. The
    // number beside it starts at x 23.
    const float side = p.height;
    FrameSetLayerImage(slot->frame, {0, 0, side, side}, list, slot->element, INV_ELEMENT_IMAGE_LAYER,
                       nullptr);
}

void InvElementSlotDown(InvElementSlotObj* slot, const FrameMouseMsg& mouse) {
    if (mouse.button != 0)
        return;
    slot->pressAt = {mouse.x, mouse.y};
    slot->press = 1;
}

// Turns a held press into a drag once the pointer has gone far enough. An empty slot has nothing
// to drag, and a drag already under way has press 5, so it cannot start twice.
void InvElementSlotMove(InvElementSlotObj* slot, const FrameMouseMsg& mouse) {
    if (slot->press != 1 || !slot->item)
        return;
    const float dx = mouse.x - slot->pressAt.x, dy = mouse.y - slot->pressAt.y;
    // Comparing squares avoids a square root. Shorter movements leave press at 1, so letting go
    // still counts as a click.
    if (dx * dx + dy * dy < INV_SLOT_DRAG_DISTANCE_SQUARED)
        return;
    GmCtlItemImageCreateParam image = {INV_SLOT_DRAG_IMAGE_FLAGS, 0, slot->item, GM_CTL_ITEM_TYPE_INVENTORY};
    FrameBeginDragFrame(0, GmCtlItemImageProc, &image, INV_SLOT_DRAG_WIDTH, INV_SLOT_DRAG_HEIGHT,
                        INV_SLOT_DRAG_WIDTH / 2, INV_SLOT_DRAG_HEIGHT / 2);
    // The id is validated before its data is read, since the type is taken straight through the
    // returned pointer.
    const bool bag = ItemCliValidate(slot->item) && ItemCliGetData(slot->item)->type == ITEM_TYPE_BAG;
    // The payload is the item id itself, which the pane's drag-over and drop cases read back as a
    // uint32_t.
    FrameDragStart(slot->frame, 0, 1, bag ? INV_DRAG_BAG : INV_DRAG_ITEM, &slot->item, sizeof slot->item);
    slot->press |= 4;
    slot->state |= INV_ELEMENT_SLOT_DRAGGING;
}

// Reports a click if the press did not become a drag. The pressed bit is cleared in both cases,
// but the dragging bit stays until InvElementSlotDragEnded. An empty slot reports clicks too.
void InvElementSlotUp(InvElementSlotObj* slot, const FrameMouseMsg& mouse) {
    if (mouse.button != 0)
        return;
    const bool click = slot->press == 1;
    slot->press &= ~1u;
    if (!click)
        return;
    // The point is converted to the parent's coordinates, because the notification's receiver does
    // not share the slot's own.
    Vec2 point = FrameMapPoint(slot->frame, {mouse.x, mouse.y}, FrameGetParent(slot->frame));
    FrameNotify(slot->frame, INV_ELEMENT_NOTIFY_CLICKED, &point, nullptr);
}

void InvElementSlotDragEnded(InvElementSlotObj* slot) {
    slot->press = 0;
    slot->state &= ~INV_ELEMENT_SLOT_DRAGGING;
    FrameEndDragFrame();
    // The drag replaced the cursor with drop feedback, so the slot's normal one is put back
    // according to whether it still has an item.
    InvElementSlotHoverCursor(slot);
    FrameNotify(slot->frame, INV_ELEMENT_NOTIFY_DRAG_ENDED, nullptr, nullptr);
}

void InvElementSlotFeedback(const InvElementSlotObj* slot, const FrameDragSourceMsg& drag) {
    // Only items leave an element slot.
    if (drag.type != INV_DRAG_ITEM && drag.type != INV_DRAG_BAG)
        return;
    FrameSetCursorFile(slot->frame,
                       UiCtlArt::CPath(drag.accept > 0 ? InvArt::CURSOR_DROP : InvArt::CURSOR_NO_DROP), 0, 0);
}

// Rebuilds everything the slot shows from its fields. It runs at creation and after each highlight
// or item message, so those handlers need only set the field and call it.
void InvElementSlotRefresh(InvElementSlotObj* slot) {
    // The number is child 1. It is made on the first call, at creation, and reused afterwards; the
    // slot's size case relies on it being there.
    HFrame text = FrameGetChild(slot->frame, 1);
    if (!text)
        text = FrameCreate(slot->frame, 0x28000, 1, CtlTextProc, nullptr, nullptr);
    const uint32_t quantity = InvElementSlotQuantity(slot);
    TArray<char16_t> coded;
    CtlTextSetCodedText(
        text, TextEncodeToBuffer(&coded, INV_ELEMENT_TEXT_NUMBER, TEXT_PARAM_NUM1, quantity, TEXT_PARAM_END));
    // The highlight outranks the quantity, in the same order as InvElementSlotLook, so the number
    // and the icon change together.
    const uint32_t color = slot->highlight ? INV_ELEMENT_COLOR_HIGHLIGHT
                           : quantity      ? INV_ELEMENT_COLOR_STORED
                                           : INV_ELEMENT_COLOR_NONE;
    FrameSendMsg(text, 94, reinterpret_cast<void*>(uintptr_t(color)), nullptr);
    if (slot->item) {
        const GmTipItemParam tip = {slot->item, 255};
        FrameSetTooltip(slot->frame, 0, GmTipItemProc, &tip, sizeof(tip));
    } else {
        // An empty slot passes its element number in place of a pointer, with size 0, whereas the
        // item tip above passes a structure and its size.
        FrameSetTooltip(slot->frame, 0, GmTipElementProc, reinterpret_cast<void*>(uintptr_t(slot->element)),
                        0);
    }
    if (slot->state & INV_ELEMENT_TIP_FLAG_DOCKED)
        FrameSetTooltipPlacement(slot->frame, 10, 5, {0, 0});
    else
        FrameSetTooltipPlacement(slot->frame, FRAME_TIP_PLACEMENT_DEFAULT, FRAME_TIP_ANCHOR_DEFAULT, {0, 0});
    InvElementSlotHoverCursor(slot);
    FrameInvalidateContent(slot->frame);
    FrameInvalidate(slot->frame);
}

}  // namespace

// Picks the image list for a slot, the highlight first: a lit slot is bright even at quantity 0,
// an unlit one with 250 stored is plain, and an unlit one with 0 is dim.
uint32_t InvElementSlotLook(bool highlight, uint32_t quantity) {
    return highlight ? INV_ELEMENT_LIST_BRIGHT : quantity ? INV_ELEMENT_LIST_PLAIN : INV_ELEMENT_LIST_DIM;
}

uint32_t InvElementOf(uint32_t element) {
    return element < ITEM_ELEMENTS ? element : INV_ELEMENT_NONE;
}

// Gives INV_ELEMENT_NONE for id 0, an invalid item, one whose details are not loaded yet, or an
// element out of range. The checks run in that order, so the element is read from a valid, loaded
// item.
uint32_t InvElementOfItem(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliIsDetailLoaded(item)
               ? InvElementOf(ItemCliGetElement(item))
               : INV_ELEMENT_NONE;
}

// Maps an element to its place in the display, taken from the value field of its constant row.
// Missing rows, hidden elements and values out of range all give INV_ELEMENT_NONE, so any other
// result is below ITEM_ELEMENTS.
uint32_t InvElementPosition(uint32_t element) {
    if (element >= ITEM_ELEMENTS)
        return INV_ELEMENT_NONE;
    const ConstItemElement* row = ConstItemGetElement(element);
    if (!row || (row->kind & INV_ELEMENT_FLAG_HIDDEN) || row->value >= ITEM_ELEMENTS)
        return INV_ELEMENT_NONE;
    return row->value;
}

Vec2 InvElementPaneSize(uint32_t slots) {
    // Rounds up, so that a partly filled row gets its full height: 11 slots make (11 + 2) / 3 = 4
    // rows and a height of 4 * 20 + 4 = 84.
    const uint32_t rows = (slots + INV_ELEMENT_COLUMNS - 1) / INV_ELEMENT_COLUMNS;
    return {INV_ELEMENT_PANE_W, INV_ELEMENT_PITCH_Y * rows + 4};
}

Rect InvElementSlotRect(uint32_t index, float height) {
    const float x = 4 + INV_ELEMENT_PITCH_X * (index % INV_ELEMENT_COLUMNS);
    // The first row has the highest y and later rows count down from it. In a pane 84 high, index
    // 0 starts at y 64, and index 4, in column 1 of row 1, at x 74 and y 44. The fourth row starts
    // at y 4.
    const float y = height - INV_ELEMENT_PITCH_Y - INV_ELEMENT_PITCH_Y * (index / INV_ELEMENT_COLUMNS);
    return {x, y, x + INV_ELEMENT_SLOT_W, y + INV_ELEMENT_SLOT_H};
}

uint32_t InvElementBagProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvElementCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvElementBagObj>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const Rect r = FrameGetRect(hdr.frameId);
            UiCtlArt::Grid(hdr.frameId, {0, 0, r.x1 - r.x0, r.y1 - r.y0}, INV_ELEMENT_BORDER_ART, 32, 32, 5);
            break;
        }
        case INV_ELEMENT_MSG_MOVE_IN:
            if (const auto* move = static_cast<const InvSlotMove*>(data))
                InvElementMove(GmCtlObjOf<InvElementBagObj>(hdr), move->itemId, move->split != 0);
            return 0;
        case UI_MSG_ITEM_BAG_COMPACTED:
        case UI_MSG_ITEM_PLACED:
        case UI_MSG_ITEM_REMOVED:
        case UI_MSG_ITEM_CHANGED:
            InvElementOnItemMsg(GmCtlObjOf<InvElementBagObj>(hdr), hdr.msgId,
                                static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            if (!drag || drag->type != INV_DRAG_ITEM || !drag->data)
                break;
            InvElementBagObj* pane = GmCtlObjOf<InvElementBagObj>(hdr);
            const uint32_t element = InvElementOfItem(*static_cast<const uint32_t*>(drag->data));
            // The move is accepted only for an element that has a slot here. For others the accept
            // value is left alone, and the highlight call below puts out whichever slot was lit.
            if (InvElementPosition(element) != INV_ELEMENT_NONE && drag->accept)
                *drag->accept = INV_EFFECT_MOVE;
            InvElementHighlight(pane, element);
            return 0;
        }
        case FRAME_MSG_DRAG_HOVER:
            // A hover message without data clears the highlight a previous drag-over set; the
            // message then still goes to FrameDefProc.
            if (!data)
                InvElementHighlight(GmCtlObjOf<InvElementBagObj>(hdr), INV_ELEMENT_NONE);
            break;
        case FRAME_MSG_DROP: {
            // Only items reach the pane; anything else dropped here is left alone.
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            if (drag && drag->type == INV_DRAG_ITEM && drag->data)
                InvElementMove(GmCtlObjOf<InvElementBagObj>(hdr), *static_cast<const uint32_t*>(drag->data),
                               (drag->modifiers & INV_DROP_SPLIT_MODIFIER) != 0);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            uint32_t index = 0;
            for (uint32_t p = 0; p < ITEM_ELEMENTS; ++p)
                if (const HFrame slot = FrameGetChild(hdr.frameId, p + 1)) {
                    // The index counts existing slots, not positions, so gaps close up: children
                    // 1, 2 and 4 get places 0, 1 and 2. The measure case counts the same children,
                    // so the size and the layout agree.
                    const Rect r = InvElementSlotRect(index++, size->height);
                    FrameSetRect(slot, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
                }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = InvElementPaneSize(InvElementSlotCount(hdr.frameId));
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InvElementSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* slot = GmCtlObjNew<InvElementSlotObj>(hdr, "!*hdr.param");
            *slot = {hdr.frameId, data ? uint32_t(uintptr_t(*static_cast<void**>(data))) : INV_ELEMENT_NONE,
                     0,           false,
                     0,           0,
                     {0, 0}};
            // Balanced by the release in the destroy case, which runs when GmCtlObjFree reports
            // that an object was freed.
            InvElementListsAddRef();
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_ICON_CHANGED);
            InvElementSlotRefresh(slot);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (GmCtlObjFree<InvElementSlotObj>(hdr))
                InvElementListsRelease();
            break;
        case FRAME_MSG_BUILD_CONTENT:
            if (data)
                InvElementSlotContent(GmCtlObjOf<InvElementSlotObj>(hdr),
                                      *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_MOUSE_DOWN:
            InvElementSlotDown(GmCtlObjOf<InvElementSlotObj>(hdr), *static_cast<const FrameMouseMsg*>(data));
            return 1;
        case FRAME_MSG_MOUSE_MOVE:
            InvElementSlotMove(GmCtlObjOf<InvElementSlotObj>(hdr), *static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_UP:
            InvElementSlotUp(GmCtlObjOf<InvElementSlotObj>(hdr), *static_cast<const FrameMouseMsg*>(data));
            return 1;
        case FRAME_MSG_DRAG_END:
            InvElementSlotDragEnded(GmCtlObjOf<InvElementSlotObj>(hdr));
            return 0;
        case FRAME_MSG_DRAG_MOVE:
            InvElementSlotFeedback(GmCtlObjOf<InvElementSlotObj>(hdr),
                                   *static_cast<const FrameDragSourceMsg*>(data));
            return 0;
        case INV_ELEMENT_SLOT_MSG_HIGHLIGHT: {
            InvElementSlotObj* slot = GmCtlObjOf<InvElementSlotObj>(hdr);
            slot->highlight = data != nullptr;
            InvElementSlotRefresh(slot);
            return 0;
        }
        case INV_ELEMENT_SLOT_MSG_ITEM: {
            InvElementSlotObj* slot = GmCtlObjOf<InvElementSlotObj>(hdr);
            slot->item = uint32_t(uintptr_t(data));
            InvElementSlotRefresh(slot);
            return 0;
        }
        case UI_MSG_ITEM_ICON_CHANGED: {
            // The item travels as the value in place of the pointer.
            const uint32_t item = uint32_t(uintptr_t(data));
            // Other slots' items are filtered out, and so is 0, which would otherwise match every
            // empty slot.
            if (item && item == GmCtlObjOf<InvElementSlotObj>(hdr)->item)
                FrameInvalidate(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The number takes what is left to the right of the icon: 60 - 23 = 37 wide in a full
            // slot. The max keeps the width from going negative in a very narrow one.
            FrameSetRect(FrameGetChild(hdr.frameId, 1), {23, -3},
                         {std::max(0.0f, size->width - 23), size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
