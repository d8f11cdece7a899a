// The dye window, its dye slots and its preview.
#include "Game/Ui/Game/Npc/GmDye.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Color.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Game/Npc/GmNpcInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace {

constexpr uint32_t DYE_TEXT_APPLY = 56283;
constexpr uint32_t DYE_TEXT_CANCEL = 24;
constexpr uint32_t DYE_TEXT_JOIN = 9;
constexpr uint32_t DYE_WARNING_COLOR = 0xFFFC423B;
constexpr uint32_t DYE_IMAGE_FLAGS = 0x400;
constexpr uint32_t DYE_IMAGE_FLAG_HOVER = 0x800;
constexpr uint32_t DYE_ACCEPT = 3;
constexpr uint32_t DYE_TINT_NONE = 0xFF808080;
// Also sizes the rgb buffer in GmDyeTint, three bytes for each colour.
constexpr uint32_t DYE_TINT_COLOURS = 4;
// Also serves as the "no slot" result of DyeItemSlot, one past the last valid slot.
constexpr uint32_t DYE_EQUIP_SLOTS = 9;
constexpr uint32_t DYE_CHAR_FLAG_SLOT_7 = 0x20;
constexpr uint32_t DYE_CHAR_FLAG_SLOT_8 = 0x80;
// Indexed by equipment slot. Slot 7 shares view 9 with slot 2, and slot 8 shares view 11 with slot
// 4.
constexpr uint32_t DYE_VIEWS[DYE_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};

// Carries a 32-bit value in a message's pointer argument. Receivers cast it back and must not
// dereference it.
void* DyeWord(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// Returns null for id 0 and for an id that no longer validates, so the callers need only the one
// test.
const ItemData* DyeData(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr;
}

// Gives 0 for an empty slot or an id that no longer validates, which GmDyeMix and GmDyeWarning
// treat as no dye.
uint32_t DyeComponents(uint32_t dyeId) {
    uint32_t components = 0;
    if (dyeId && ItemCliValidate(dyeId))
        ItemCliGetComponents(dyeId, &components);
    return components;
}

// A dye the slots take: a dye item whose component value names colours of the table.
bool DyeIsDye(uint32_t itemId) {
    const ItemData* data = DyeData(itemId);
    uint32_t count = 0, colors[8];
    // GmDyeColors succeeds on a value of 0 too, so the count is tested as well to rule out a dye
    // without colours.
    return data && data->type == DYE_ITEM_TYPE_DYE && GmDyeColors(DyeComponents(itemId), &count, colors) &&
           count;
}

uint32_t DyeDraggedItem(const FrameDragTargetMsg* drag) {
    return drag && drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
}

uint32_t DyeItemSlot(uint32_t itemId) {
    const ItemData* data = DyeData(itemId);
    return data ? ItemCliGetSlotForType(data->type) : DYE_EQUIP_SLOTS;
}

// ---- Dye slot ----

struct DyeSlot {
    HFrame frameId = 0;
    uint32_t imageFlags = DYE_IMAGE_FLAGS;
    uint32_t dyeId = 0;
};

// Brings the image, its flags and the tooltip in line with dyeId. The old tooltip is cleared
// before the early return, so an emptied slot does not keep the names of its former dye.
void DyeSlotShow(DyeSlot* s) {
    const HFrame id = s->frameId;
    const GmCtlItemImageItem item{0, s->dyeId, GM_CTL_ITEM_TYPE_INVENTORY};
    FrameSendMsg(id, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<GmCtlItemImageItem*>(&item), nullptr);
    FrameSendMsg(id, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, DyeWord(s->imageFlags), nullptr);
    FrameClearTooltip(id);
    uint32_t count = 0, colors[8];
    if (!s->dyeId || !GmDyeColors(DyeComponents(s->dyeId), &count, colors) || !count)
        return;
    TArray<char16_t> text;
    for (uint32_t i = 0; i < count; ++i) {
        // The joining text goes between names only, so a dye with one colour shows just its name.
        if (i)
            TextAppendIdToBuffer(&text, DYE_TEXT_JOIN);
        TextAppendIdToBuffer(&text, ConstItemGetColor(colors[i]));
    }
    // The size is in bytes and includes the terminating zero.
    FrameSetTooltip(id, 0, UiTipTextProc, text.Ptr(), uint32_t(StrLen(text.Ptr()) + 1) * sizeof(char16_t));
    FrameSetTooltipPlacement(id, 12, 3, {-20, -20});
}

// Changes the slot without notifying the window. Callers that act for the user send DYE_NOTIFY_DYE
// themselves; creation and DYE_SLOT_MSG_EMPTY do not, as the window already knows.
void DyeSlotSet(DyeSlot* s, uint32_t dyeId) {
    s->dyeId = dyeId;
    DyeSlotShow(s);
}

void DyeSlotSetHover(DyeSlot* s, bool on) {
    s->imageFlags = on ? s->imageFlags | DYE_IMAGE_FLAG_HOVER : s->imageFlags & ~DYE_IMAGE_FLAG_HOVER;
    FrameSendMsg(s->frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, DyeWord(s->imageFlags), nullptr);
}

uint32_t DyeSlotOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    DyeSlot* s = GmCtlObjOf<DyeSlot>(hdr);
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            // Accepts a dye dragged as an item as well as one pulled out of a dye slot. Anything
            // else leaves accept as it was.
            if ((drag->type == DYE_DRAG_ITEM || drag->type == DYE_DRAG_DYE) &&
                DyeIsDye(DyeDraggedItem(drag))) {
                if (drag->accept)
                    *drag->accept = DYE_ACCEPT;
                DyeSlotSetHover(s, true);
            }
            return 0;
        }
        case FRAME_MSG_DRAG_HOVER:
            DyeSlotSetHover(s, false);
            return 0;
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            const uint32_t dye = DyeDraggedItem(drag);
            // The highlight is cleared before the dye is checked, so a refused drop does not leave
            // the slot lit.
            DyeSlotSetHover(s, false);
            if (!DyeIsDye(dye))
                return 0;
            DyeSlotSet(s, dye);
            FrameNotify(id, DYE_NOTIFY_DYE, DyeWord(dye), nullptr);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            if (static_cast<const FrameMouseMsg*>(data)->button != 0 || !s->dyeId)
                return 0;
            // The drag image is built while dyeId is still set, because the slot is emptied
            // further down.
            GmCtlItemImageCreateParam image{10, 0, s->dyeId, 0};
            FrameBeginDragFrame(0, GmCtlItemImageProc, &image, 52, 64, 26, 32);
            // The id is copied because DyeSlotSet clears the field while the id is the drag's
            // payload.
            const uint32_t dye = s->dyeId;
            FrameDragStart(id, 0, 1, DYE_DRAG_DYE, &dye, sizeof dye);
            DyeSlotSet(s, 0);
            // Picking a dye up takes it out of the mix at once. If it is dropped on another slot,
            // that slot reports it again; if it is dropped elsewhere, the slot stays empty.
            FrameNotify(id, DYE_NOTIFY_DYE, DyeWord(0), nullptr);
            return 0;
        }
        case FRAME_MSG_DRAG_END:
            FrameEndDragFrame();
            return 0;
        case DYE_SLOT_MSG_EMPTY:
            // No notification here: this message comes from DyeOnChoose, which has already cleared
            // the entry in its own list and remixes afterwards.
            DyeSlotSet(s, 0);
            return 0;
        case UI_MSG_ITEM_REMOVED: {
            const auto* words = static_cast<const uint32_t*>(data);
            // The second word is compared as the removed item's id. The test for a held dye keeps
            // an empty slot from matching an id of 0.
            if (words && s->dyeId && words[1] == s->dyeId) {
                DyeSlotSet(s, 0);
                FrameNotify(id, DYE_NOTIFY_DYE, DyeWord(0), nullptr);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Preview ----

struct DyePreview {
    HFrame frameId = 0;
    uint32_t mix = 0;
    uint32_t itemId = 0;
};

// Dresses the doll in what the character wears, apart from the slot of the item being dyed. When
// the item changes to one of another slot, this also puts the worn piece back into the old slot.
// Without an item, own is DYE_EQUIP_SLOTS and matches no slot, so none is left out on its account.
void DyePreviewDress(DyePreview* v) {
    const uint32_t own = DyeItemSlot(v->itemId);
    const uint32_t flags = CharCliGetCharFlags();
    for (uint32_t slot = 0; slot < DYE_EQUIP_SLOTS; ++slot) {
        // Slots 7 and 8 are worn only when their character flag is set.
        if (slot == own || (slot == 7 && !(flags & DYE_CHAR_FLAG_SLOT_7)) ||
            (slot == 8 && !(flags & DYE_CHAR_FLAG_SLOT_8)))
            continue;
        const GmDollEquip equip{NpcEquippedItem(slot), slot, 0};
        NpcDollSend(v->frameId, DOLL_MSG_EQUIP, &equip);
    }
}

// Puts the item on the doll in the current mix and turns the view to its slot. Without an item, or
// with one that has no slot, the doll stays as DyePreviewDress left it.
void DyePreviewShowItem(DyePreview* v) {
    const uint32_t slot = DyeItemSlot(v->itemId);
    if (!v->itemId || slot >= DYE_EQUIP_SLOTS)
        return;
    const GmDollEquip equip{v->itemId, slot, v->mix};
    NpcDollSend(v->frameId, DOLL_MSG_EQUIP, &equip);
    const uint32_t view = GmDyeView(slot);
    const GmDollView look{1, 1, view};
    NpcDollSend(v->frameId, DOLL_MSG_VIEW, &look);
    const GmDollPreset preset{view, 0};
    NpcDollSend(v->frameId, DOLL_MSG_PRESET, &preset);
}

// The worn pieces go on first and the item after them. The notification comes last and lets the
// window check the new item; an itemId of 0 clears the preview.
void DyePreviewSetItem(DyePreview* v, uint32_t itemId) {
    v->itemId = itemId;
    DyePreviewDress(v);
    DyePreviewShowItem(v);
    FrameNotify(v->frameId, DYE_NOTIFY_ITEM, DyeWord(itemId), nullptr);
}

// The preview takes items it can show on the character.
bool DyePreviewTakes(uint32_t itemId) {
    return GmDyeCanDyeItem(itemId) && DyeItemSlot(itemId) < DYE_EQUIP_SLOTS;
}

uint32_t DyePreviewOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    DyePreview* v = GmCtlObjOf<DyePreview>(hdr);
    switch (hdr.msgId) {
        case DYE_PREVIEW_MSG_MIX: {
            v->mix = uint32_t(reinterpret_cast<uintptr_t>(data));
            DyePreviewShowItem(v);
            // The background takes the average of the mixed colours, and this happens even when
            // there is no item to show.
            const GmDollBackground tint{GmDyeTint(v->mix), 0};
            NpcDollSend(v->frameId, DOLL_MSG_BACKGROUND, &tint);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            if (drag->type == DYE_DRAG_ITEM && DyePreviewTakes(DyeDraggedItem(drag)) && drag->accept)
                *drag->accept = DYE_ACCEPT;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
            const uint32_t item = DyeDraggedItem(drag);
            if (drag->type == DYE_DRAG_ITEM && DyePreviewTakes(item))
                DyePreviewSetItem(v, item);
            return 0;
        }
        case UI_MSG_ITEM_REMOVED: {
            const auto* words = static_cast<const uint32_t*>(data);
            if (words && v->itemId && words[1] == v->itemId)
                DyePreviewSetItem(v, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Window ----

struct DyeWindow {
    HFrame frameId = 0;
    uint32_t mix = 0;
    uint32_t dyeId[DYE_SLOTS] = {};
    uint32_t itemId = 0;
};

// Shows the current warning and enables the apply button only when there is none. It must run
// after each change of a dye or the item, as DyeApply relies on the button's state.
void DyeValidate(DyeWindow* w) {
    uint32_t components[DYE_SLOTS];
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        components[i] = DyeComponents(w->dyeId[i]);
    const ItemData* item = DyeData(w->itemId);
    const uint32_t warning =
        GmDyeWarning(item != nullptr, item ? item->flags : 0, item ? item->dye : 0, components);
    TArray<char16_t> coded;
    CtlTextSetCodedText(FrameGetChild(w->frameId, DYE_CHILD_WARNING), TextEncodeIdToBuffer(&coded, warning));
    FrameEnable(FrameGetChild(w->frameId, DYE_CHILD_APPLY), warning == DYE_WARN_NONE);
}

// Recomputes the mix after a change of dyes, recolours the preview and validates. The preview,
// warning and apply children must exist by then, so DyeCreate calls it last.
void DyeRemix(DyeWindow* w) {
    uint32_t components[DYE_SLOTS];
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        components[i] = DyeComponents(w->dyeId[i]);
    w->mix = GmDyeMix(components);
    FrameSendMsg(FrameGetChild(w->frameId, DYE_CHILD_PREVIEW), DYE_PREVIEW_MSG_MIX, DyeWord(w->mix), nullptr);
    DyeValidate(w);
}

// Takes over a dye that a slot reports. The reporting slot already shows it, so only slots that
// lose theirs get a message.
void DyeOnChoose(DyeWindow* w, uint32_t slot, uint32_t dyeId) {
    if (w->dyeId[slot] == dyeId)
        return;
    // The quantity limits how many slots may hold the same dye, since one dye is used up for each
    // slot.
    const uint32_t quantity = dyeId && ItemCliValidate(dyeId) ? ItemCliGetQuantity(dyeId) : 0;
    bool emptied[DYE_SLOTS] = {};
    GmDyeChoose(w->dyeId, quantity, slot, dyeId, emptied);
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        if (emptied[i])
            FrameSendMsg(FrameGetChild(w->frameId, DYE_CHILD_SLOT_FIRST + i), DYE_SLOT_MSG_EMPTY, nullptr,
                         nullptr);
    DyeRemix(w);
}

void DyeApply(DyeWindow* w) {
    if (!w->itemId)
        AssertFailed("m_itemId", __FILE__, __LINE__);
    uint32_t ids[DYE_SLOTS] = {};
    uint32_t count = 0;
    // Closes the gaps between used slots: dyes {5, 0, 7, 0} are sent as {5, 7} with a count of 2.
    for (const uint32_t dye : w->dyeId)
        if (dye)
            ids[count++] = dye;
    ItemCliDyeItem(w->itemId, count, ids);
    char16_t path[3];
    MakeArchiveFilePath(DYE_SOUND, path);
    SndPlay(path, 0x41);
    // The window and its state end here, so callers must not use w after this.
    FrameDestroy(w->frameId);
}

void DyeCreate(const FrameMsgHdr& hdr, void* createParam) {
    const auto* create = static_cast<const GmDyeCreate*>(createParam);
    DyeWindow* w = GmCtlObjNew<DyeWindow>(hdr, "!obj");
    const HFrame id = hdr.frameId;
    w->frameId = id;
    // Without a creation record the window opens with no dye and no item.
    const GmDyeCreate param = create ? *create : GmDyeCreate{0, 0};
    const struct {
        uint32_t code;
        const char16_t* name;
        uint32_t text;
    } buttons[] = {{DYE_CHILD_APPLY, u"Apply", DYE_TEXT_APPLY},
                   {DYE_CHILD_CANCEL, u"Cancel", DYE_TEXT_CANCEL}};
    for (const auto& b : buttons)
        NpcButton(id, 0x40000, b.code, b.name, b.text);
    const char16_t* slotNames[DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3", u"Dye4"};
    // A first dye the window cannot use starts it empty.
    const uint32_t first = DyeIsDye(param.dyeId) ? param.dyeId : 0;
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        FrameCreate(id, 0, DYE_CHILD_SLOT_FIRST + i, DyeSlotProc, DyeWord(i == 0 ? first : 0), slotNames[i]);
    // The slots are created with their dye and do not report it, so the window records the first
    // one itself. The item below is handled in the same way.
    w->dyeId[0] = first;
    const uint32_t item = DyePreviewTakes(param.itemId) ? param.itemId : 0;
    w->itemId = item;
    const HFrame preview =
        FrameCreate(id, 0x1040, DYE_CHILD_PREVIEW, DyePreviewProc, DyeWord(item), u"Preview");
    FrameSubclass(preview, UiCtlSelectionLookProc, 0);
    const HFrame warning = FrameCreate(id, 0, DYE_CHILD_WARNING, CtlTextProc, nullptr, u"MixWarning");
    FrameSendMsg(warning, 90, DyeWord(DYE_WARNING_COLOR), nullptr);
    FrameApplyForm(id, u"GmView-Dye");
    FrameSetSizeHint(id, 400, 600);
    // Gives the new preview its colours, and the warning and apply button their first state.
    DyeRemix(w);
}

void DyeOnNotify(DyeWindow* w, const FrameNotifyData* n) {
    const uint32_t code = n->childCode;
    // Slot codes are consecutive from DYE_CHILD_SLOT_FIRST, so the difference is the index into
    // dyeId.
    if (code >= DYE_CHILD_SLOT_FIRST && code < DYE_CHILD_SLOT_FIRST + DYE_SLOTS) {
        if (n->notifyId == DYE_NOTIFY_DYE)
            DyeOnChoose(w, code - DYE_CHILD_SLOT_FIRST, uint32_t(reinterpret_cast<uintptr_t>(n->data)));
        return;
    }
    if (code == DYE_CHILD_PREVIEW && n->notifyId == DYE_NOTIFY_ITEM) {
        w->itemId = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        DyeValidate(w);
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (code == DYE_CHILD_APPLY)
        DyeApply(w);
    else if (code == DYE_CHILD_CANCEL)
        FrameDestroy(w->frameId);
}

}  // namespace

// An item can be dyed when it exists, is not flagged against it, is not a dye itself and lies in
// an inventory of the controlled character. Items outside an inventory or owned by another agent
// give 0.
uint32_t GmDyeCanDyeItem(uint32_t itemId) {
    const ItemData* data = DyeData(itemId);
    if (!data || (data->flags & DYE_ITEM_FLAG_NOT_DYEABLE) || data->type == DYE_ITEM_TYPE_DYE)
        return 0;
    const uint32_t inventory = ItemCliGetItemInventoryId(itemId);
    if (!inventory)
        return 0;
    const AgentId owner = GmItemInventoryAgent(inventory);
    return owner && owner == CharCliAgentGetControlled() ? 1 : 0;
}

// Splits a value into colour numbers. A value of 0 succeeds with a count of 0. A number outside
// the table fails and resets the count, though colors may already hold earlier entries.
bool GmDyeColors(uint32_t components, uint32_t* count, uint32_t colors[8]) {
    *count = 0;
    // Four bits per colour, lowest first: 0x32 gives {2, 3}. The loop stops when only zero bits
    // remain, so colour 0 is seen only below another colour. A 32-bit value holds at most eight,
    // which is the size callers must give colors.
    for (uint32_t value = components; value; value >>= 4) {
        const uint32_t color = value & 0xF;
        if (color >= ITEM_COLORS) {
            *count = 0;
            return false;
        }
        colors[(*count)++] = color;
    }
    return true;
}

// Joins the colours of the slots in slot order into one value. Each new colour enters at the low
// end, so components {0x32, 0, 0x4, 0} go through 0x2 and 0x23 to 0x234. Empty or unreadable slots
// add nothing, and with more than eight colours the earliest are shifted out.
uint32_t GmDyeMix(const uint32_t components[DYE_SLOTS]) {
    uint32_t mix = 0;
    for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot) {
        uint32_t count = 0, colors[8];
        if (!GmDyeColors(components[slot], &count, colors))
            continue;
        for (uint32_t i = 0; i < count; ++i)
            mix = (mix << 4) | colors[i];
    }
    return mix;
}

// Packs how often each colour occurs into two bits per colour, so two values can be compared
// regardless of order. The eight positions are all counted, unused ones as colour 0: 0x234 and
// 0x432 both have one each of 2, 3 and 4 and five zeros. A counter wraps to 0 at four, so those
// five zeros are stored as 1.
uint32_t GmDyeColorCounts(uint32_t value) {
    uint32_t counts = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t c = (value >> (4 * i)) & 0xF;
        const uint32_t shift = 2 * c;
        const uint32_t counter = ((counts >> shift) + 1) & 3;
        counts = (counts & ~(3u << shift)) | (counter << shift);
    }
    return counts;
}

// Returns the first warning that applies, or DYE_WARN_NONE when the mix can be used. The order
// matters: the later tests need an item and a mix that is not zero.
uint32_t GmDyeWarning(bool hasItem, uint32_t itemFlags, uint32_t itemColor,
                      const uint32_t components[DYE_SLOTS]) {
    if (!hasItem)
        return DYE_WARN_NO_ITEM;
    const uint32_t mix = GmDyeMix(components);
    if (!mix)
        return DYE_WARN_NO_DYE;
    // Dyes of one colour and dyes of several may not be combined: components {0x2, 0x34} set both
    // flags and give DYE_WARN_MIXED_KINDS.
    bool single = false, several = false;
    for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot) {
        uint32_t count = 0, colors[8];
        if (!components[slot] || !GmDyeColors(components[slot], &count, colors))
            continue;
        (count == 1 ? single : several) = true;
    }
    if (single && several)
        return DYE_WARN_MIXED_KINDS;
    uint32_t count = 0, colors[8];
    GmDyeColors(mix, &count, colors);
    // Two dyes of colour 2 mix to 0x22 and are refused, while a single 0x2 has a count of 1 and
    // passes.
    if (count >= 2 && std::all_of(colors, colors + count, [&](uint32_t c) { return c == colors[0]; }))
        return DYE_WARN_ONE_COLOUR;
    // An item that is already coloured must get a different set of colours. Order does not count:
    // an item with 0x432 refuses a mix of 0x234. Only the item's low 16 bits, four colours, are
    // compared.
    if ((itemFlags & DYE_ITEM_FLAG_COLOURED) && GmDyeColorCounts(itemColor & 0xFFFF) == GmDyeColorCounts(mix))
        return DYE_WARN_SAME_COLOURS;
    return DYE_WARN_NONE;
}

// Puts a dye into a slot and empties other slots that would need more of it than the quantity
// allows. The caller must pass emptied cleared, as only true is written here. A dyeId of 0 just
// clears the slot.
void GmDyeChoose(uint32_t slots[DYE_SLOTS], uint32_t quantity, uint32_t slot, uint32_t dyeId,
                 bool emptied[DYE_SLOTS]) {
    if (dyeId) {
        // Starts at 1 for the slot now being filled. With a quantity of 2 and the dye already in
        // slots 0 and 1, choosing it for slot 2 keeps slot 0 and empties slot 1. The chosen slot
        // must not hold the dye beforehand, which DyeOnChoose ensures.
        uint32_t counter = 1;
        for (uint32_t i = 0; i < DYE_SLOTS; ++i) {
            if (slots[i] != dyeId)
                continue;
            if (counter >= quantity) {
                slots[i] = 0;
                emptied[i] = true;
            }
            ++counter;
        }
    }
    slots[slot] = dyeId;
}

// Averages the colours of a mix into one opaque tint, and falls back to the neutral one when there
// is no usable colour.
uint32_t GmDyeTint(uint32_t mix) {
    if (!mix)
        return DYE_TINT_NONE;
    uint8_t rgb[DYE_TINT_COLOURS * 3];
    uint32_t count = 0;
    // The four lowest colours of a longer mix tint it.
    for (uint32_t value = mix; value && count < DYE_TINT_COLOURS; value >>= 4) {
        const uint32_t color = value & 0xF;
        if (color >= ITEM_COLORS)
            continue;
        uint8_t bgr[3];
        ConstItemColorToRgb(ConstItemGetMaterialColor(color, 0), bgr);
        // ConstItemColorToRgb fills its bytes in blue, green, red order here, so they are swapped
        // for the average.
        rgb[count * 3] = bgr[2];
        rgb[count * 3 + 1] = bgr[1];
        rgb[count * 3 + 2] = bgr[0];
        ++count;
    }
    if (!count)
        return DYE_TINT_NONE;
    uint8_t average[3];
    ColorAverage(count, rgb, average);
    // Alpha in the top byte, then red, green and blue: an average of {0x10, 0x20, 0x30} gives
    // 0xFF102030.
    return 0xFF000000u | uint32_t(average[0]) << 16 | uint32_t(average[1]) << 8 | average[2];
}

// A slot outside the table gives view 0, so the table is not read past its end.
uint32_t GmDyeView(uint32_t equipSlot) {
    return equipSlot < DYE_EQUIP_SLOTS ? DYE_VIEWS[equipSlot] : 0;
}

// Creation goes to DyeCreate and child notifications to DyeOnNotify, both working on the DyeWindow
// state.
uint32_t DyeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return NpcWindowProc<DyeWindow>(hdr, data, out, DyeCreate, DyeOnNotify);
}

// The frame procedure of a dye slot. It lies over the item image control, handles drags and drops
// in DyeSlotOnMsg, and leaves the remaining messages to the image.
uint32_t DyeSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = GmCtlItemImageProc;
            // The slot's parameter is a dye id, not the item image's parameter record: the image
            // starts empty and the slot shows its dye through the image's messages.
            create->baseCreateParam = nullptr;
            break;
        }
        case FRAME_MSG_CREATE: {
            // The image is created before the slot's state, since DyeSlotSet sends messages to it
            // straight away. It is passed null because the slot's parameter is not the record it
            // expects.
            const uint32_t result = FrameDefProc(hdr, nullptr, out);
            DyeSlot* s = GmCtlObjNew<DyeSlot>(hdr, "!obj");
            s->frameId = hdr.frameId;
            FrameSetMouseFlags(hdr.frameId, 25, 0);
            // Lets the slot drop a dye that leaves the inventory while it is being shown.
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_REMOVED);
            DyeSlotSet(s, uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr)));
            return result;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<DyeSlot>(hdr);
            break;
        default:
            if (hdr.param && *hdr.param)
                return DyeSlotOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The frame procedure of the preview, layered on the doll. As with the slots, the base is created
// first and without the parameter, which here is an item id.
uint32_t DyePreviewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = GmNpcDollProc();
            break;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, nullptr, out);
            DyePreview* v = GmCtlObjNew<DyePreview>(hdr, "!obj");
            v->frameId = hdr.frameId;
            v->itemId = uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
            FrameSetMouseFlags(hdr.frameId, 9, 0);
            CompositeSummary summary{};
            CompositeGetSummary(nullptr, &summary);
            // The doll gets an appearance first, and then the equipment is put on it.
            NpcDollSend(hdr.frameId, DOLL_MSG_APPEARANCE, &summary.appearance);
            // Done by the two steps rather than DyePreviewSetItem, so that no notification is sent
            // during creation; DyeCreate records the item itself.
            DyePreviewDress(v);
            DyePreviewShowItem(v);
            FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_REMOVED);
            return result;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<DyePreview>(hdr);
            break;
        default:
            if (hdr.param && *hdr.param)
                return DyePreviewOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}
