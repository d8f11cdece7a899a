// The vendor item entry (a list row or the page's detail frame) and the quantity control the
// details use to choose how many items a transaction takes.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

// The equip slot value that VnItemSetImage takes to mean the item is not worn; a valid item with
// another slot counts as marked.
constexpr uint32_t VN_ITEM_NOT_EQUIPPED = 9;
// Passed to be set when a row gets an item and to be taken away by VN_ITEM_MSG_CLEAR, so both
// places must use the same bits.
constexpr uint32_t VN_ITEM_GAMEPAD_FLAGS = 48;
// Stands in for a name that can't be had yet as well as for an empty description.
constexpr TextId VN_ITEM_NO_DESC = 1;
constexpr float VN_ITEM_ICON_W = 39;
constexpr float VN_ITEM_ICON_H = 48;

bool VnItemIsDetail(HFrame frame) {
    return FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) != 0;
}

// Asks only that the item is valid, not that its details are loaded as Nameable does, so the
// picture's flags can be right while the name is still the placeholder.
void VnItemSetImage(CVnItem* item) {
    const uint32_t id = item->m_itemId;
    const bool known = id && ItemCliValidate(id);
    // An item of any set, or in an equipment slot, is marked. With set mask 0 and slot 9 it is
    // not, and VnItemImageFlags then gives 2 whether it is placed or not.
    const bool marked = known && (ItemCliGetSetMask(id) || ItemCliGetEquipSlot(id) != VN_ITEM_NOT_EQUIPPED);
    if (const HFrame image = FrameGetChild(item->m_frameId, VN_ITEM_CHILD_IMAGE))
        GmCtlItemImageSetFlags(image, VnItemImageFlags(known && ItemCliIsPlaced(id), marked));
}

// The id is stored first because SetTooltip and Refresh both read m_itemId. An id of 0 is accepted
// and ends with the placeholder name.
void VnItemSet(CVnItem* item, uint32_t itemId) {
    item->m_itemId = itemId;
    if (const HFrame image = FrameGetChild(item->m_frameId, VN_ITEM_CHILD_IMAGE)) {
        GmCtlItemImageItem set = {0, itemId, 0};
        FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &set, nullptr);
    }
    // Only rows get a tooltip; a detail has the description as a child of its own.
    if (!VnItemIsDetail(item->m_frameId)) {
        item->SetTooltip();
        FrameSetGamepadFlags(item->m_frameId, VN_ITEM_GAMEPAD_FLAGS, 0);
    }
    item->Refresh(true);
}

// The pages' children (gold, quantity, labels) stand at the right of the name, one under the
// other from the top, each a line of its own height: a price box 32 high keeps the quantity
// below it, not over it.
constexpr uint32_t VN_ITEM_FIRST_PAGE_CHILD = 4;
// One past the last code: the loops visit codes 4 to 7.
constexpr uint32_t VN_ITEM_END_PAGE_CHILD = 8;

// Used for both measuring and layout, so that the two agree. Half the text width wins over the
// least width of 40: with w 60 and a measured width of 25, the child is raised to 40 and then cut
// to 30.
Vec2 VnItemPageChildSize(HFrame child, float w) {
    const Vec2 size = FrameMeasure(child, {w, 0});
    return {std::min(std::max(size.x, 40.0f), w / 2), std::max(size.y, 16.0f)};
}

// The height the pages' children take together at the entry's text width.
float VnItemPageChildrenHeight(HFrame frame, float w) {
    // Hidden children take no room, just as VnItemLayout skips them; the two loops must keep the
    // same test or a row's height won't fit its contents.
    float height = 0;
    for (uint32_t code = VN_ITEM_FIRST_PAGE_CHILD; code < VN_ITEM_END_PAGE_CHILD; ++code)
        if (const HFrame child = FrameGetChild(frame, code); child && FrameIsShown(child))
            height += VnItemPageChildSize(child, w).y;
    return height;
}

// The y axis runs upwards, so things hang from the top by subtracting their height: in an entry 52
// high the 48 high icon starts at y 4.
void VnItemLayout(HFrame frame, float width, float height) {
    const float top = height;
    if (const HFrame image = FrameGetChild(frame, VN_ITEM_CHILD_IMAGE))
        FrameSetRect(image, {0, top - VN_ITEM_ICON_H}, {VN_ITEM_ICON_W, VN_ITEM_ICON_H});
    if (const HFrame selection = FrameGetChild(frame, VN_ITEM_CHILD_SELECTION))
        FrameSetRect(selection, {0, 0}, {width, height});
    const float x = VN_ITEM_ICON_W + 4;
    // What remains beside the icon and its gap of 4: an entry 300 wide has x 43 and w 257.
    const float w = std::max(0.0f, width - x);
    float below = 0;
    for (uint32_t code = VN_ITEM_FIRST_PAGE_CHILD; code < VN_ITEM_END_PAGE_CHILD; ++code) {
        const HFrame child = FrameGetChild(frame, code);
        if (!child || !FrameIsShown(child))
            continue;
        const Vec2 size = VnItemPageChildSize(child, w);
        // Added before the child is placed, since a rectangle starts at its lower edge. With top
        // 100 and heights 32 and 16, the children start at y 68 and y 52.
        below += size.y;
        FrameSetRect(child, {x + w - size.x, top - below}, size);
    }
    // Leaves 100 units free at the right of the name. VnItemMeasure must take off the same amount,
    // or names would wrap differently from what was measured.
    const float nameW = std::max(0.0f, w - 100);
    float nameH = 16;
    if (const HFrame name = FrameGetChild(frame, VN_ITEM_CHILD_NAME)) {
        // At least a line of 16, but never more than the entry's height, which keeps the name's
        // lower edge from going below 0.
        nameH = std::min(top, std::max(16.0f, FrameMeasure(name, {nameW, 0}).y));
        FrameSetRect(name, {x, top - nameH}, {nameW, nameH});
    }
    // The description lies beside the icon, under the name and left of the children at the right,
    // so that a detail as tall as its icon still shows its lines (a longer one scrolls in its view).
    if (const HFrame desc = FrameGetChild(frame, VN_ITEM_CHILD_DESC)) {
        // The widest shown child has to be known before the description can be given its width,
        // hence this second pass.
        float right = 0;
        for (uint32_t code = VN_ITEM_FIRST_PAGE_CHILD; code < VN_ITEM_END_PAGE_CHILD; ++code)
            if (const HFrame child = FrameGetChild(frame, code); child && FrameIsShown(child))
                right = std::max(right, VnItemPageChildSize(child, w).x);
        // With w 257, a widest child of 100, a height of 160 and a name of 16, the description
        // gets 153 by 142. Both sides stop at 0 in a small entry.
        FrameSetRect(desc, {x, 0}, {std::max(0.0f, w - right - 4), std::max(0.0f, top - nameH - 2)});
    }
}

Vec2 VnItemMeasure(HFrame frame, float width) {
    // A detail has a fixed height however long its description is, because that scrolls in its
    // view.
    if (VnItemIsDetail(frame))
        return {width, 160};
    const HFrame name = FrameGetChild(frame, VN_ITEM_CHILD_NAME);
    // The name's width as in VnItemLayout: 300 - 39 - 104 is 157, the same as 257 - 100 there.
    const float h = name ? FrameMeasure(name, {std::max(0.0f, width - VN_ITEM_ICON_W - 104), 0}).y : 0;
    const float children = VnItemPageChildrenHeight(frame, std::max(0.0f, width - VN_ITEM_ICON_W - 4));
    // The tallest of the three decides: an icon of 48, a name of 32 and children of 64 make a row
    // of 68.
    return {width, std::max({VN_ITEM_ICON_H, h, children}) + 4};
}

}  // namespace

// Rows have no description child, so this returns 0 for them as well as for a null entry; callers
// must check it.
HFrame VnItemDescText(HFrame entry) {
    const HFrame view = entry ? FrameGetChild(entry, VN_ITEM_CHILD_DESC) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

// Bit 0x40 needs both conditions: an item that is only placed, or only equipped or in a set, gets
// plain 2.
uint32_t VnItemImageFlags(bool placed, bool equippedOrInSet) {
    return placed && equippedOrInSet ? 0x42 : 2;
}

// Leaves the flags as they came. Refresh compares them with its base flags afterwards, so
// unchanged flags spare it the second name query.
void CVnItem::AdjustNameFlags(uint32_t* flags) {
    if (!flags)
        AssertFailed("itemShowFlags", __FILE__, __LINE__);
}

// Brings picture flags, name and, on a detail, description in line with m_itemId and m_nameValue.
// The argument has no effect here.
void CVnItem::Refresh(bool) {
    VnItemSetImage(this);
    const uint32_t base = m_nameValue ? VN_ITEM_NAME_FLAGS_VALUE : VN_ITEM_NAME_FLAGS;
    uint32_t flags = base;
    AdjustNameFlags(&flags);
    // While this is false the item client isn't asked, both arrays stay empty and the placeholder
    // text is shown.
    const bool known = Nameable(m_itemId);
    TArray<char16_t> name, desc;
    if (known)
        ItemCliGetNameShort(m_itemId, flags, m_nameValue, &name, &desc);
    if (const HFrame text = FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME))
        CtlTextMlSetCodedText(text, name.Count() ? name.Ptr() : TextEncodeId(VN_ITEM_NO_DESC));
    if (!VnItemIsDetail(m_frameId))
        return;
    // The name is to follow the adjusted flags but the description the base ones, so it is fetched
    // again; the name that comes with it is dropped, as the right one is already shown.
    if (known && flags != base) {
        TArray<char16_t> unused;
        desc.Clear();
        ItemCliGetNameShort(m_itemId, base, m_nameValue, &unused, &desc);
    }
    // An array can hold nothing but its terminator, so the first character is tested besides the
    // count.
    if (const HFrame text = VnItemDescText(m_frameId))
        CtlTextMlSetCodedText(text, desc.Count() && desc[0] ? desc.Ptr() : TextEncodeId(VN_ITEM_NO_DESC));
}

// The parameter carries the id of this moment, so VnItemSet calls this again whenever a row gets
// an item.
void CVnItem::SetTooltip() {
    const GmTipItemParam tip = {m_itemId, 255};
    FrameSetTooltip(m_frameId, 0, GmTipItemProc, &tip, sizeof(tip));
}

// The caller constructs the item; from here the frame's param slot owns it until
// FRAME_MSG_DESTROY. The frame id must be stored before VnItemSet, which finds the children
// through it.
void VnItemCreate(const FrameMsgHdr& hdr, void* data, CVnItem* item) {
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    *hdr.param = item;
    item->m_frameId = hdr.frameId;
    const HFrame self = hdr.frameId;
    const bool detail = VnItemIsDetail(self);
    GmCtlItemImageCreateParam image = {2, 0, 0, 0};
    FrameCreate(self, 0x300, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, &image, u"ImgItem");
    const HFrame selection =
        FrameCreate(self, 0x300, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
    FrameSetSiblingLayer(selection, -1);
    // A long description scrolls inside its view rather than running past the detail.
    if (detail)
        CtlViewSetPage(FrameCreate(self, 0x20000, VN_ITEM_CHILD_DESC, UiCtlViewProc, nullptr, u"TxtDesc"),
                       0x40000, CtlTextMlProc, nullptr);
    const HFrame name = FrameCreate(self, 0x300, VN_ITEM_CHILD_NAME, CtlTextMlProc, nullptr, u"TxtName");
    // Turns off the name's own mouse flags; presses are dealt with in the entry's
    // FRAME_MSG_MOUSE_DOWN.
    FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
    CtlMsgSend96(name, 0x10);
    if (detail)
        FrameSetTextStyle(name, 7);
    FrameRegisterMsg(self, UI_MSG_ITEM_CHANGED);
    FrameRegisterMsg(self, UI_MSG_ITEM_ICON_CHANGED);
    // Comes last because VnItemSet fills the children made above. The creation parameter points to
    // an id; without one the entry waits for VN_ITEM_MSG_SET_ITEM.
    if (const auto* itemId = static_cast<const uint32_t*>(CreateParam(data)))
        VnItemSet(item, *itemId);
}

// Creation and destruction are handled first, as they make and end the CVnItem; the second switch
// can then rely on having one.
uint32_t VnItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The collector's entries are base entries.
            VnItemCreate(hdr, data, new (MemAlloc(sizeof(CVnItem), 0, __FILE__, __LINE__)) CVnItem);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_DESTROY:
            if (auto* item = static_cast<CVnItem*>(*hdr.param)) {
                // The item was built with placement new in MemAlloc's memory, so the destructor is
                // called by hand before MemFree. Emptying the slot sends later messages to the
                // check below instead of to freed memory.
                item->~CVnItem();
                MemFree(item);
                *hdr.param = nullptr;
            }
            return FrameDefProc(hdr, data, out);
        default:
            break;
    }
    if (!hdr.param || !*hdr.param) {
        // The frame system's own messages may come before creation and after destruction.
        if (hdr.msgId >= VN_ITEM_MSG_DESELECT && hdr.msgId <= VN_ITEM_MSG_SET_NAME_VALUE)
            AssertFailed("*hdr.param", __FILE__, __LINE__);
        return FrameDefProc(hdr, data, out);
    }
    CVnItem* item = static_cast<CVnItem*>(*hdr.param);
    switch (hdr.msgId) {
        // One message to the selection child serves both, with 1 as its data to select and 0 to
        // deselect.
        case VN_ITEM_MSG_DESELECT:
        case VN_ITEM_MSG_SELECT:
            if (const HFrame selection = FrameGetChild(hdr.frameId, VN_ITEM_CHILD_SELECTION))
                FrameSendMsg(selection, 87, AsData(hdr.msgId == VN_ITEM_MSG_SELECT), nullptr);
            return 0;
        case VN_ITEM_MSG_CLEAR:
            // Forgets only the id and the gamepad flags; picture, name and tooltip stay until the
            // next item is set. With id 0 the item change messages no longer match this entry.
            item->m_itemId = 0;
            FrameSetGamepadFlags(hdr.frameId, 0, VN_ITEM_GAMEPAD_FLAGS);
            return 0;
        case VN_ITEM_MSG_GET_INFO:
            if (!out)
                AssertFailed("itemInfo", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = item->m_itemId;
            return 0;
        case VN_ITEM_MSG_GET_ITEM:
            if (!out)
                AssertFailed("itemId", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = item->m_itemId;
            return 0;
        case VN_ITEM_MSG_SET_ITEM:
            // The data points to the id here, while VN_ITEM_MSG_SET_NAME_VALUE carries its number
            // in the pointer itself.
            if (data)
                VnItemSet(item, *static_cast<const uint32_t*>(data));
            return 0;
        case VN_ITEM_MSG_SET_NAME_VALUE:
            // A value other than 0 makes Refresh use VN_ITEM_NAME_FLAGS_VALUE; an unchanged one
            // costs no new name query.
            if (item->m_nameValue != Value(data)) {
                item->m_nameValue = Value(data);
                item->Refresh(false);
            }
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Other presses fall through to FrameDefProc. The notification carries the item id, so
            // the parent needn't ask the entry for it.
            if (mouse && mouse->button == 0 && mouse->primary) {
                FrameNotify(hdr.frameId,
                            (mouse->flags & 1) ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK,
                            AsData(item->m_itemId), nullptr);
                return 1;
            }
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            // Rows pass the pointer's coming and going on to their selection child; a detail does
            // not react to it.
            if (!VnItemIsDetail(hdr.frameId))
                if (const HFrame selection = FrameGetChild(hdr.frameId, VN_ITEM_CHILD_SELECTION))
                    FrameSendMsg(selection, 86, data, nullptr);
            break;
        case FRAME_MSG_MOVE: {
            // The tooltip's placement depends on the half of the screen the entry's centre is in,
            // so it is chosen anew on each move. On a screen 1920 wide a centre at 1200 is past
            // 960 and gives 3 and 12.
            const Rect rect = FrameGetRect(hdr.frameId);
            const Vec2 centre =
                FrameMapPoint(hdr.frameId, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, 0);
            const bool right = centre.x > FrameGetScreenRect().x / 2;
            FrameSetTooltipPlacement(hdr.frameId, right ? 3 : 5, right ? 12 : 10, {0, 0});
            break;
        }
        case UI_MSG_ITEM_CHANGED:
            // The test for 0 keeps an empty entry from answering a message about id 0.
            if (data && *static_cast<const uint32_t*>(data) == item->m_itemId && item->m_itemId)
                item->Refresh(false);
            return 0;
        case UI_MSG_ITEM_ICON_CHANGED:
            // This message carries the id as a value, not a pointer to it. Only the picture is
            // brought up to date; the texts stay.
            if (Value(data) == item->m_itemId && item->m_itemId) {
                VnItemSetImage(item);
                FrameInvalidateContent(FrameGetChild(hdr.frameId, VN_ITEM_CHILD_IMAGE));
            }
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnItemLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = VnItemMeasure(hdr.frameId, msg->width);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Returns 0 for a null entry as well as for one without an item.
uint32_t VnItemGetItemId(HFrame entry) {
    uint32_t item = 0;
    if (entry)
        FrameSendMsg(entry, VN_ITEM_MSG_GET_ITEM, nullptr, &item);
    return item;
}

// The message carries the address of this parameter, so the receiver must read the id during the
// call, as VnItemProc does.
void VnItemSetItem(HFrame entry, uint32_t itemId) {
    if (entry)
        FrameSendMsg(entry, VN_ITEM_MSG_SET_ITEM, &itemId, nullptr);
}

void VnItemClear(HFrame entry) {
    if (entry)
        FrameSendMsg(entry, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
}

// ---- Quantity control ----

namespace {

// Enough for the largest 32-bit number, 4294967295; buffers add one for the terminator.
constexpr uint32_t VN_QUANTITY_EDIT_CHARS = 10;
constexpr TextId VN_QUANTITY_TEXT_LABEL = 1044;

// The value never exceeds the maximum. When last clamped it was a whole number of steps or the
// maximum itself. A step of 0 may be stored, as VnQuantityClamp counts it as 1.
struct VnQuantityObj {
    HFrame frame;
    uint32_t step;
    uint32_t maximum;
    uint32_t value;
};

void VnQuantityWrite(VnQuantityObj* q) {
    char16_t text[VN_QUANTITY_EDIT_CHARS + 1] = {};
    StrPrintf(text, VN_QUANTITY_EDIT_CHARS + 1, u"%u", q->value);
    if (const HFrame edit = FrameGetChild(q->frame, VN_QUANTITY_CHILD_EDIT))
        CtlEditSetText(edit, text);
}

// The player's change: stored and told to the parent when it changed; the arrows also rewrite.
void VnQuantityPlayerSet(VnQuantityObj* q, uint32_t value, bool rewrite) {
    // Also ends the matter when the text changes but the number doesn't, such as 5 retyped as 05,
    // so the parent hears only of real changes.
    if (value == q->value)
        return;
    // Stored before the field is written and the parent told, so that a parent asking with
    // VnQuantityGet in answer gets the new number.
    q->value = value;
    if (rewrite)
        VnQuantityWrite(q);
    FrameNotify(q->frame, VN_QUANTITY_NOTIFY_CHANGED, AsData(value), nullptr);
}

void VnQuantityCreate(const FrameMsgHdr& hdr, void* data) {
    // Without a creation parameter the control starts as one item of at most one, in steps of one.
    auto* q = GmCtlObjNew<VnQuantityObj>(hdr, "!*hdr.param");
    *q = {hdr.frameId, 1, 1, 1};
    const HFrame edit =
        FrameCreate(hdr.frameId, 0x800000, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, nullptr, u"Edit");
    CtlMsgSend90(edit, VN_QUANTITY_EDIT_CHARS + 1);
    const HFrame spinner =
        FrameCreate(hdr.frameId, 0x8000, VN_QUANTITY_CHILD_SPINNER, UiCtlSpinProc, nullptr, u"Spinner");
    // The spinner's range is not the quantity's: only its up and down notifications are used, and
    // the counting is done in VnQuantityNotify.
    uint32_t range[2] = {0, 1};
    FrameSendMsg(spinner, UI_CTL_SPIN_MSG_RANGE, range, nullptr);
    MakeText(hdr.frameId, 0x28000, VN_QUANTITY_CHILD_LABEL, VN_QUANTITY_TEXT_LABEL);
    if (const auto* param = static_cast<const VnQuantityParam*>(CreateParam(data))) {
        q->step = param->step;
        q->maximum = param->maximum;
        // Step and maximum must be in place first, as the starting value is fitted to them.
        q->value = VnQuantityClamp(param->value, q->step, q->maximum);
    }
    VnQuantityWrite(q);
}

void VnQuantityNotify(VnQuantityObj* q, const FrameNotifyData& notify) {
    if (notify.childCode == VN_QUANTITY_CHILD_SPINNER) {
        if (notify.notifyId == UI_CTL_SPIN_NOTIFY_UP)
            VnQuantityPlayerSet(q, VnQuantityUp(q->value, q->step, q->maximum), true);
        else if (notify.notifyId == UI_CTL_SPIN_NOTIFY_DOWN)
            VnQuantityPlayerSet(q, VnQuantityDown(q->value, q->step, q->maximum), true);
        return;
    }
    if (notify.childCode != VN_QUANTITY_CHILD_EDIT)
        return;
    switch (notify.notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED: {
            const HFrame edit = notify.childId;
            TArray<char16_t> text;
            // Room for the terminator, at which VnQuantityParse stops.
            text.SetCount(CtlEditGetTextLength(edit) + 1);
            CtlEditGetText(edit, text.Ptr(), text.Count());
            // The field isn't rewritten while the player types. With step 5 and maximum 50, typing
            // 12 stores 5 after the first digit and 10 after the second, while the field goes on
            // showing 12.
            VnQuantityPlayerSet(q, VnQuantityClamp(VnQuantityParse(text.Ptr()), q->step, q->maximum), false);
            break;
        }
        // Now the field is made to show the stored number: the 12 typed above becomes 10.
        case CTL_EDIT_NOTIFY_BLUR:
            VnQuantityWrite(q);
            break;
        // These keys only give up the focus. The number was stored as it was typed, so Enter has
        // nothing left to commit and Escape does not bring back an earlier one.
        case CTL_EDIT_NOTIFY_ENTER:
        case CTL_EDIT_NOTIFY_ESCAPE:
        case CTL_EDIT_NOTIFY_TAB:
            FrameSetFocus(0);
            break;
        default:
            break;
    }
}

// The number's field with its arrows takes 60 units; its label stands before it, so that the
// player reads that the field asks how many.
constexpr float VN_QUANTITY_FIELD_W = 60;
constexpr float VN_QUANTITY_LABEL_GAP = 6;

// Measured with ample width so that the label isn't wrapped. The callers take 0 to mean there is
// no label.
float VnQuantityLabelWidth(HFrame frame, float height) {
    const HFrame label = FrameGetChild(frame, VN_QUANTITY_CHILD_LABEL);
    return label ? FrameMeasure(label, {1000, height}).x : 0;
}

void VnQuantityLayout(HFrame frame, float width, float height) {
    const float labelW = VnQuantityLabelWidth(frame, height);
    // A control too narrow for both shows the field alone.
    const bool labelled = labelW > 0 && width >= labelW + VN_QUANTITY_LABEL_GAP + VN_QUANTITY_FIELD_W;
    // With a label of 50 the control needs 116. At 140 the field starts at x 56 and is 84 wide, 16
    // of it arrows; at 100 the label is hidden and the field takes it all.
    const float x = labelled ? labelW + VN_QUANTITY_LABEL_GAP : 0;
    const float field = std::max(0.0f, width - x);
    // Below a field width of 48 the arrows shrink to a third, so that the number keeps the larger
    // part.
    const float spin = std::min(16.0f, field / 3);
    if (const HFrame label = FrameGetChild(frame, VN_QUANTITY_CHILD_LABEL)) {
        FrameShow(label, labelled);
        if (labelled)
            FrameSetRect(label, {0, 0}, {labelW, height});
    }
    if (const HFrame edit = FrameGetChild(frame, VN_QUANTITY_CHILD_EDIT))
        FrameSetRect(edit, {x, 0}, {std::max(0.0f, field - spin), height});
    if (const HFrame spinner = FrameGetChild(frame, VN_QUANTITY_CHILD_SPINNER))
        FrameSetRect(spinner, {x + field - spin, 0}, {spin, height});
}

}  // namespace

// Rounds down to whole steps within the maximum, but not below one step: with step 5 and maximum
// 50, 17 gives 15 and 3 gives 5. The result is 0 only when the maximum is 0.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum) {
    // Trader lots may come as 0 from the server: one item a step then.
    const uint32_t s = step ? step : 1;
    // The maximum is returned unrounded, so a whole stack can be chosen even if it isn't a
    // multiple of the step: 60 with step 5 and maximum 52 gives 52.
    if (value > maximum)
        return maximum;
    // A maximum below the step (a stack smaller than a lot) keeps the value at the maximum.
    if (value < s)
        return s < maximum ? s : maximum;
    return value - value % s;
}

uint32_t VnQuantityUp(uint32_t value, uint32_t step, uint32_t maximum) {
    const uint32_t s = step ? step : 1;
    // An unsigned sum that wraps comes out smaller than the value: 0xFFFFFFFE + 5 is 3. That case
    // goes to the maximum instead of back to the start.
    const uint32_t up = value + s < value ? maximum : value + s;
    return VnQuantityClamp(up, step, maximum);
}

uint32_t VnQuantityDown(uint32_t value, uint32_t step, uint32_t maximum) {
    const uint32_t s = step ? step : 1;
    // A value below the step would wrap when subtracting, so it goes to one step. With step 5, 15
    // becomes 10, and 5 becomes 0, which the clamp lifts back to 5.
    const uint32_t down = value < s ? s : value - s;
    return VnQuantityClamp(down, step, maximum);
}

// Reads the leading digits only: 12a gives 12, and null, empty or other text gives 0, which
// VnQuantityClamp then raises to a step.
uint32_t VnQuantityParse(const char16_t* text) {
    uint64_t n = 0;
    for (const char16_t* p = text; p && *p >= u'0' && *p <= u'9'; ++p) {
        n = n * 10 + uint64_t(*p - u'0');
        // Checked after each digit, so the 64-bit sum can't overflow however long the text is; too
        // large a number becomes the largest 32-bit one.
        if (n > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return uint32_t(n);
}

// Messages that set the quantity from outside rewrite the field themselves and send no
// VN_QUANTITY_NOTIFY_CHANGED; that is sent from VnQuantityPlayerSet.
uint32_t VnQuantityProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnQuantityCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnQuantityObj>(hdr);
            break;
        case VN_QUANTITY_MSG_GET:
            if (out)
                *static_cast<uint32_t*>(out) = GmCtlObjOf<VnQuantityObj>(hdr)->value;
            return 0;
        case VN_QUANTITY_MSG_SET_STEP:
            // Stores the step without touching the value. Send it before the maximum or the value,
            // whose messages then round by the new step.
            GmCtlObjOf<VnQuantityObj>(hdr)->step = Value(data);
            return 0;
        case VN_QUANTITY_MSG_SET_MAX: {
            VnQuantityObj* q = GmCtlObjOf<VnQuantityObj>(hdr);
            q->maximum = Value(data);
            // Clamping anew can raise the value too: after a maximum of 0 the value is 0, and a
            // new maximum of 20 with step 5 brings it to 5.
            const uint32_t value =
                q->maximum < q->value ? q->maximum : VnQuantityClamp(q->value, q->step, q->maximum);
            if (value != q->value) {
                q->value = value;
                VnQuantityWrite(q);
            }
            return 0;
        }
        case VN_QUANTITY_MSG_SET: {
            VnQuantityObj* q = GmCtlObjOf<VnQuantityObj>(hdr);
            // The number kept may differ from the one sent: 7 with step 5 is stored as 5.
            const uint32_t value = VnQuantityClamp(Value(data), q->step, q->maximum);
            if (value != q->value) {
                q->value = value;
                VnQuantityWrite(q);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            // A notification in the control's own name is not a child's and goes on to
            // FrameDefProc.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnQuantityNotify(GmCtlObjOf<VnQuantityObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnQuantityLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Asks for just the width at which VnQuantityLayout shows the label: 60 + 50 + 6 is
            // 116 for a label of 50.
            const float labelW = VnQuantityLabelWidth(hdr.frameId, 20);
            *msg->result = {VN_QUANTITY_FIELD_W + (labelW > 0 ? labelW + VN_QUANTITY_LABEL_GAP : 0), 20};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Returns 0 without a control, the same as for a control whose maximum is 0.
uint32_t VnQuantityGet(HFrame control) {
    uint32_t value = 0;
    if (control)
        FrameSendMsg(control, VN_QUANTITY_MSG_GET, nullptr, &value);
    return value;
}
