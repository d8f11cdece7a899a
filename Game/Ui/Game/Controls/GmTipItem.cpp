// The item tooltips: which composer names the item, the children that show the texts, and the
// layout of name over description.
#include "Game/Ui/Game/Controls/GmTipItem.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Shows tooltips for items, PvP rows, item pairs, stacks, lots and elements through one shared
// window procedure. Each public procedure only adds its kind, and the kind decides how the create
// parameter is read, which text children exist and who composes the texts. Create stores the
// parameter in a TipItem, makes the children and then calls Fill, which can run again whenever a
// watched item or its owner's level changes. Measure and Layout work from the same children and
// must agree on the gaps between them.
enum class TipKind : uint32_t { ITEM, PVP_ITEM, PVP_UNLOCK, PAIR, STACK, COUNT, ELEMENT };

constexpr float TIP_GAP = 5.0f;
constexpr uint32_t TIP_CHILD_STYLE = 0x300;
constexpr uint32_t TIP_TEXT_EMPTY = 1;

// What a tip needs to compose its texts again at any time after creation, when the create
// parameter is no longer at hand. The kind decides how first and second are read, so they must not
// be compared or passed on without checking it.
struct TipItem {
    HFrame frameId = 0;
    TipKind kind = TipKind::ITEM;
    uint32_t first = 0;   // item id, PvP row, unlock row or element
    uint32_t second = 0;  // second item, quantity or lot size
    uint32_t flags = 0;
    // The frame's creation styles, kept because Fill tests the owner view bit again on each
    // refresh.
    uint32_t styles = 0;
};

HFrame Child(const TipItem* tip, uint32_t code) {
    return FrameGetChild(tip->frameId, code);
}

// With mouse false the text's mouse flags are changed right after creation. Only the lot line of a
// COUNT tip is made with true and keeps the flags it was created with.
HFrame MakeText(const TipItem* tip, uint32_t code, uint32_t styles, bool mouse) {
    const HFrame text = FrameCreate(tip->frameId, styles, code, CtlTextMlProc, nullptr, nullptr);
    if (!mouse)
        FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

// Fills a name child and a description child; a missing description reads as the empty text.
void SetPair(const TipItem* tip, uint32_t nameCode, uint32_t descriptionCode, const TArray<char16_t>& name,
             const TArray<char16_t>& description) {
    // A child that was not made for this kind is skipped.
    if (const HFrame child = Child(tip, nameCode)) {
        CtlTextMlSetCodedText(child, name.Count() ? name.Ptr() : u"");
        FrameSetTextStyle(child, GM_TIP_ITEM_NAME_STYLE);
    }
    if (const HFrame child = Child(tip, descriptionCode)) {
        // The count is tested first because an empty array has no first character to read. An
        // array holding only a terminator also counts as missing.
        if (description.Count() && description[0]) {
            CtlTextMlSetCodedText(child, description.Ptr());
        } else {
            TArray<char16_t> empty;
            CtlTextMlSetCodedText(child, TextEncodeIdToBuffer(&empty, TIP_TEXT_EMPTY));
        }
    }
}

// The value of the owner's character view, for a tip that shows the item as its owner has it (the
// player's character or the hero whose inventory holds it); false when there is no such view.
bool OwnerViewValue(uint32_t itemId, uint32_t* value) {
    // An item that does not validate yields inventory 0, then owner 0, and so false. The chain
    // never asks about an item the client does not have.
    const uint32_t inventoryId = ItemCliValidate(itemId) ? ItemCliGetItemInventoryId(itemId) : 0;
    const AgentId owner = inventoryId ? GmItemInventoryAgent(inventoryId) : 0;
    if (!owner || !AvHasCharView(owner))
        return false;
    *value = AvGetItemValue(owner);
    return true;
}

// True when the item exists and its details have arrived. The order matters: the detail query is
// made only for an id that validates.
bool Known(uint32_t itemId) {
    return ItemCliValidate(itemId) && ItemCliIsDetailLoaded(itemId);
}

// An item the client has not described yet has no texts; the tip fills itself again when the
// item's change arrives.
void NameOf(uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t view, TArray<char16_t>* name,
            TArray<char16_t>* description) {
    // Otherwise both arrays stay as they were, which in Fill means empty, and SetPair then shows
    // its substitutes.
    if (Known(itemId))
        ItemCliGetNameEx(itemId, flags, quantity, view, name, description);
}

// Composes the texts for the tip's kind and writes them into the children, which must exist by
// then. It keeps nothing between calls, so it can be repeated after any change. Most branches only
// set name and description and leave the writing to the last line; PAIR and COUNT also write their
// extra children themselves.
void Fill(TipItem* tip) {
    TArray<char16_t> name, description;
    switch (tip->kind) {
        case TipKind::ITEM: {
            uint32_t view = 0;
            // The view stays 0 unless the style asks for it and the owner has a character view.
            if (!((tip->styles & GM_TIP_ITEM_STYLE_OWNER_VIEW) && OwnerViewValue(tip->first, &view)))
                view = 0;
            NameOf(tip->first, tip->flags, 0, view, &name, &description);
            break;
        }
        case TipKind::PVP_ITEM:
            ItemCliGetPvpItemName(tip->first, tip->flags, &name, &description);
            break;
        case TipKind::PVP_UNLOCK:
            AccountCliPvpUnlockGetName(tip->first, tip->flags, &name, &description);
            break;
        case TipKind::PAIR: {
            NameOf(tip->first, tip->flags, 0, 0, &name, &description);
            TArray<char16_t> name2, description2;
            NameOf(tip->second, tip->flags, 0, 0, &name2, &description2);
            // The second item is written here, while the first one goes through the common call at
            // the end.
            SetPair(tip, GM_TIP_ITEM_CHILD_SECOND_NAME, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION, name2,
                    description2);
            break;
        }
        case TipKind::STACK:
            // The only kind that hands a quantity to the composer, so the texts speak of the given
            // number and not of the real stack.
            NameOf(tip->first, tip->flags, tip->second, 0, &name, &description);
            break;
        case TipKind::COUNT: {
            NameOf(tip->first, tip->flags, 0, 0, &name, &description);
            const bool known = Known(tip->first);
            // Whole lots only: 250 items in lots of 100 give 2, and 60 give 0. The division relies
            // on the lot size not being 0, which Create asserts.
            const uint32_t lots = known ? ItemCliGetQuantity(tip->first) / tip->second : 0;
            TArray<char16_t> line;
            const CodedString itemName = known ? ItemCliGetName(tip->first, tip->flags, 0) : u"";
            // With at least one full lot the line names the number of lots and the lot size. With
            // none, or while the item is still unknown, it names only the lot size.
            if (lots)
                TextEncodeToBuffer(&line, GM_TIP_ITEM_TEXT_LOTS, TEXT_PARAM_CODED1, itemName, TEXT_PARAM_NUM1,
                                   lots, TEXT_PARAM_NUM2, tip->second, TEXT_PARAM_END);
            else
                TextEncodeToBuffer(&line, GM_TIP_ITEM_TEXT_LOT, TEXT_PARAM_CODED1, itemName, TEXT_PARAM_NUM1,
                                   tip->second, TEXT_PARAM_END);
            CtlTextMlSetCodedText(Child(tip, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION), line.Ptr());
            break;
        }
        case TipKind::ELEMENT: {
            TextEncodeIdToBuffer(&name, ItemCliGetElementName(tip->first));
            const ConstItemElement* element = ConstItemGetElement(tip->first);
            // The lowest bit of the element's kind picks between the two descriptions.
            TextEncodeIdToBuffer(
                &description, (element->kind & 1) ? GM_TIP_ITEM_TEXT_ELEMENT_ALT : GM_TIP_ITEM_TEXT_ELEMENT);
            break;
        }
    }
    SetPair(tip, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESCRIPTION, name, description);
}

// Reads the create parameter according to the kind, makes the children, fills them and then
// registers for the messages that can make the texts stale. The order is fixed: Fill needs both
// the stored values and the children.
void Create(const FrameMsgHdr& hdr, void* data, TipKind kind) {
    const void* param = data ? *static_cast<void* const*>(data) : nullptr;
    // An element tip carries its number in the pointer itself, so a null pointer there simply
    // means element 0.
    if (kind != TipKind::ELEMENT && !param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    auto* tip = GmCtlObjNew<TipItem>(hdr, "!obj");
    tip->frameId = hdr.frameId;
    tip->kind = kind;
    tip->styles = hdr.styles;
    switch (kind) {
        case TipKind::PAIR: {
            const auto* p = static_cast<const GmTipItemPairParam*>(param);
            *tip = {hdr.frameId, kind, p->firstItemId, p->secondItemId, p->flags, hdr.styles};
            break;
        }
        case TipKind::STACK:
        case TipKind::COUNT: {
            const auto* p = static_cast<const GmTipItemStackParam*>(param);
            *tip = {hdr.frameId, kind, p->itemId, p->count, p->flags, hdr.styles};
            // Fill divides by this number, so a lot size of 0 is caught here.
            if (kind == TipKind::COUNT && !tip->second)
                AssertFailed("m_stackSize", __FILE__, __LINE__);
            break;
        }
        case TipKind::ELEMENT:
            tip->first = uint32_t(uintptr_t(param));
            // The number is used as an index into the element table each time the tip is filled.
            if (tip->first >= ITEM_ELEMENTS)
                AssertFailed("elementId < ITEM_ELEMENTS", __FILE__, __LINE__);
            break;
        // ITEM, PVP_ITEM and PVP_UNLOCK share one parameter type; its itemId holds the row for the
        // two PvP kinds.
        default: {
            const auto* p = static_cast<const GmTipItemParam*>(param);
            tip->first = p->itemId;
            tip->flags = p->flags;
            break;
        }
    }
    // 0 is no valid id for items and rows, but it is a valid element.
    if (kind != TipKind::ELEMENT && !tip->first)
        AssertFailed("itemId", __FILE__, __LINE__);
    MakeText(tip, GM_TIP_ITEM_CHILD_NAME, TIP_CHILD_STYLE, false);
    MakeText(tip, GM_TIP_ITEM_CHILD_DESCRIPTION, TIP_CHILD_STYLE, false);
    if (kind == TipKind::PAIR) {
        MakeText(tip, GM_TIP_ITEM_CHILD_SECOND_NAME, TIP_CHILD_STYLE, false);
        MakeText(tip, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION, TIP_CHILD_STYLE, false);
    } else if (kind == TipKind::COUNT) {
        // The lot line reuses the code of a pair's second description. The two kinds never meet in
        // one tip, and no second name is made here.
        MakeText(tip, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION, 0, true);
    }
    Fill(tip);
    // PvP rows and elements are no items of the client: another item's change says nothing of them.
    if (kind == TipKind::ITEM || kind == TipKind::PAIR || kind == TipKind::STACK || kind == TipKind::COUNT)
        FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_CHANGED);
    // The owner's view of the item follows the owner's level.
    if (kind == TipKind::ITEM && (tip->styles & GM_TIP_ITEM_STYLE_OWNER_VIEW))
        FrameRegisterMsg(hdr.frameId, UI_MSG_AGENT_LEVEL);
    if (kind == TipKind::ITEM) {
        // Announces which frame shows which item. It is sent last, when the tip is already filled
        // and registered.
        const uint32_t shown[2] = {hdr.frameId, tip->first};
        FrameBroadcastMsg(UI_MSG_INV_ITEM_FOCUS, shown, nullptr);
    }
}

// Height of a child within the given space, where a missing child or a negative measure counts as
// 0.
float Height(HFrame child, float width, float height) {
    return child ? std::max(0.0f, FrameMeasure(child, {width, height}).y) : 0.0f;
}

// A name over its description within (w, h): the size they take.
Vec2 MeasurePair(HFrame name, HFrame description, float w, float h) {
    // The description gets only the height the name leaves, and the gap is added only if there is
    // a description. With 200 by 300 available, a name of 120 by 14 and a description of 180 by 40
    // give 180 by 59 (14 + 5 + 40); without the description it is 120 by 14.
    const Vec2 n = name ? FrameMeasure(name, {w, h}) : Vec2{0, 0};
    float width = std::min(std::max(0.0f, n.x), w);
    float height = std::min(n.y, h);
    const Vec2 d = description ? FrameMeasure(description, {w, h - height}) : Vec2{0, 0};
    if (d.y != 0)
        height += TIP_GAP;
    width = std::min(std::max(width, d.x), w);
    height = std::min(height + d.y, h);
    return {width, height};
}

// Reports the size the tip wants. The width is capped first, so long texts are measured at the
// width they will wrap to.
Vec2 Measure(const TipItem* tip, float w, float h) {
    w = std::min(w, float(GM_TIP_ITEM_WIDTH_MAX));
    Vec2 size =
        MeasurePair(Child(tip, GM_TIP_ITEM_CHILD_NAME), Child(tip, GM_TIP_ITEM_CHILD_DESCRIPTION), w, h);
    const float font = FrameGetFontHeight(tip->frameId);
    if (tip->kind == TipKind::PAIR) {
        const Vec2 second = MeasurePair(Child(tip, GM_TIP_ITEM_CHILD_SECOND_NAME),
                                        Child(tip, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION), w, h);
        // The two pairs are stacked with half a font height between them: heights of 59 and 33
        // with a font of 12 give 98.
        size = {std::max(size.x, second.x), size.y + second.y + font / 2};
    } else if (tip->kind == TipKind::COUNT) {
        const HFrame line = Child(tip, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION);
        const Vec2 l = FrameMeasure(line, {w, h});
        // The lot line sits a full font height below the pair, the same distance Layout uses.
        size = {std::min(std::max(size.x, l.x), w), std::min(size.y + font + l.y, h)};
    }
    return size;
}

// Children from the top down, each across the full width.
void Layout(const TipItem* tip, float w, float h) {
    // Vertical positions grow upwards, so placing starts at the full height and works down to 0.
    float top = h;
    const auto place = [&](uint32_t code, float gapBefore) {
        const HFrame child = Child(tip, code);
        if (!child)
            return;
        const float height = Height(child, w, h);
        // An empty child takes no gap, so its neighbours close up. In a height of 59, a name of 14
        // lands at 45, and a description of 40 after its gap of 5 lands at 0.
        if (height > 0)
            top -= gapBefore;
        top -= height;
        FrameSetRect(child, {0, top}, {w, height});
    };
    const float font = FrameGetFontHeight(tip->frameId);
    place(GM_TIP_ITEM_CHILD_NAME, 0);
    place(GM_TIP_ITEM_CHILD_DESCRIPTION, TIP_GAP);
    if (tip->kind == TipKind::PAIR) {
        // These gaps must match those in Measure, or the last child would miss the bottom edge of
        // the tip.
        place(GM_TIP_ITEM_CHILD_SECOND_NAME, font / 2);
        place(GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION, TIP_GAP);
    } else if (tip->kind == TipKind::COUNT) {
        place(GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION, font);
    }
}

// The second value is compared only for a pair. In the stack kinds it is a number of items and
// could equal some other item's id by chance.
bool Names(const TipItem* tip, uint32_t itemId) {
    return itemId == tip->first || (tip->kind == TipKind::PAIR && itemId == tip->second);
}

// Handles the messages of all kinds. Apart from measuring, each case also goes on to the default
// procedure.
uint32_t TipProc(const FrameMsgHdr& hdr, void* data, void* out, TipKind kind) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Builds on the game's tooltip class, which receives the messages passed on below.
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE:
            Create(hdr, data, kind);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<TipItem>(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Layout(GmCtlObjOf<TipItem>(hdr), size->width, size->height);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = Measure(GmCtlObjOf<TipItem>(hdr), measure->width, measure->height);
            return 1;
        }
        case UI_MSG_AGENT_LEVEL: {
            TipItem* tip = GmCtlObjOf<TipItem>(hdr);
            // The inventory is looked up anew for each message, since the item may have moved to
            // another owner after the tip was made. An item that is gone or in no inventory is
            // ignored.
            const uint32_t inventoryId =
                ItemCliValidate(tip->first) ? ItemCliGetItemInventoryId(tip->first) : 0;
            if (data && inventoryId &&
                *static_cast<const uint32_t*>(data) == GmItemInventoryAgent(inventoryId)) {
                Fill(tip);
                // New texts can have another size, so the frame must be measured and laid out
                // again after each refill.
                FrameRelayout(hdr.frameId);
            }
            break;
        }
        case UI_MSG_ITEM_CHANGED: {
            TipItem* tip = GmCtlObjOf<TipItem>(hdr);
            // This is also how a tip opened before the item's details arrived gets its texts.
            if (data && Names(tip, *static_cast<const uint32_t*>(data))) {
                Fill(tip);
                FrameRelayout(hdr.frameId);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace

// The kind is fixed by the procedure, so an owner chooses it by the procedure it creates the frame
// with. The create parameter must be the type Create expects for that kind.
uint32_t GmTipItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::ITEM);
}
uint32_t GmTipPvpItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::PVP_ITEM);
}
uint32_t GmTipPvpUnlockProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::PVP_UNLOCK);
}
// Expects a GmTipItemPairParam with two items; both get the same flags.
uint32_t GmTipItemPairProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::PAIR);
}
uint32_t GmTipItemStackProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::STACK);
}
// Takes the same parameter type as the stack tip, but reads its count as the lot size.
uint32_t GmTipItemCountProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::COUNT);
}
// Expects the element number itself in place of a parameter pointer.
uint32_t GmTipElementProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return TipProc(hdr, data, out, TipKind::ELEMENT);
}
