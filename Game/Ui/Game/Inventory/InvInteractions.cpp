// The item interactions panel of the touch layout: for the item in focus, buttons that use it,
// apply the best tool or kit the carried bags hold, drop it or destroy it, where a pointer would
// drag the tool onto the item.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Each panel frame owns one object with the item in focus and the tools found at the last refresh.
// A focus message, or a change to that item, runs the refresh, which gathers the tools again,
// relabels and shows or hides the buttons, and asks for a new layout. Size and measure messages
// then share one arranging pass over the shown buttons. A click is turned into a broadcast
// carrying item ids, so the panel changes no item itself. The tool collection and the name hash at
// the end hold no panel state.
constexpr TextId INV_ACTS_TEXT_USE = 79884;
constexpr TextId INV_ACTS_TEXT_APPLY = 79885;
constexpr TextId INV_ACTS_TEXT_SALVAGE = 79890;
constexpr TextId INV_ACTS_TEXT_DROP = 79891;
constexpr TextId INV_ACTS_TEXT_DESTROY = 79892;
// Used in place of the salvage text while a kit button has no tool whose name can be read.
constexpr TextId INV_ACTS_TEXT_PENDING = 1;
constexpr uint32_t INV_ACTS_BUTTON_STYLE = 0x40000;
constexpr uint32_t INV_ACTS_ITEM_FLAG_USABLE = 0x1000000;
constexpr uint32_t INV_ACTS_ITEM_FLAG_TOOL_TARGET = 0x800000;
// Means both "no item in focus" and "empty tool slot". Item id 0 is a separate case that
// InvActsLive also turns away.
constexpr uint32_t INV_ACTS_NONE = 0xFFFFFFFFu;
constexpr float INV_ACTS_GAP = 5;
constexpr float INV_ACTS_GAP_DESTROY = 10;
constexpr float INV_ACTS_MARGIN_SHARE = 0.02f;
constexpr float INV_ACTS_MARGIN_FROM_WIDTH = 100;

// Holds ids, not pointers, so the item may have gone since it was stored and is validated again at
// each use. The tools are those of the last refresh, not a live view.
struct InvActsObj {
    HFrame frame;
    uint32_t item;
    InvItemTools tools;
};

// The two cheap tests come first, so neither the marker nor 0 reaches ItemCliValidate.
bool InvActsLive(uint32_t item) {
    return item != INV_ACTS_NONE && item && ItemCliValidate(item);
}

// A kit applies when the item takes it as a tool or as a salvage kit.
bool InvActsKitApplies(uint32_t tool, uint32_t item) {
    // An empty slot is turned away before the rules are asked. Mind the order of arguments: this
    // function takes the tool first, GmItemCanUseOn takes the item first.
    if (tool == INV_ACTS_NONE || !InvActsLive(item))
        return false;
    const uint32_t use = GmItemCanUseOn(item, tool);
    return use == GM_ITEM_USE_APPLIES || use == GM_ITEM_USE_APPLIES_KIT;
}

// Which buttons the item in focus shows.
bool InvActsShown(const InvActsObj* acts, uint32_t button) {
    const uint32_t item = acts->item;
    if (!InvActsLive(item))
        return false;
    const InvItemTools& t = acts->tools;
    switch (button) {
        case INV_ACTS_USE:
            return (ItemCliGetData(item)->flags & INV_ACTS_ITEM_FLAG_USABLE) != 0;
        case INV_ACTS_APPLY:
            // Only the item's flag and a filled slot a decide here; the kits below ask
            // GmItemCanUseOn about the pair instead.
            return (ItemCliGetData(item)->flags & INV_ACTS_ITEM_FLAG_TOOL_TARGET) && t.a != INV_ACTS_NONE;
        case INV_ACTS_KIT_C:
            return InvActsKitApplies(t.c, item);
        // The three b buttons have consecutive numbers, so the distance from INV_ACTS_KIT_B1 is
        // the index into t.b.
        case INV_ACTS_KIT_B1:
        case INV_ACTS_KIT_B1 + 1:
        case INV_ACTS_KIT_B1 + 2:
            return InvActsKitApplies(t.b[button - INV_ACTS_KIT_B1], item);
        case INV_ACTS_KIT_D:
            return InvActsKitApplies(t.d, item);
        case INV_ACTS_DROP:
            // Dropping a bag or an item asks the same of the map and the item.
            return GmItemCanUseInMap(item);
        case INV_ACTS_DESTROY:
            return GmItemIsRemovable(item);
        default:
            return false;
    }
}

// Gives a tool for the kit buttons only. The apply button gets INV_ACTS_NONE although it uses slot
// a, so the refresh leaves its label alone and the press handles it in a case of its own.
uint32_t InvActsToolOf(const InvActsObj* acts, uint32_t button) {
    const InvItemTools& t = acts->tools;
    if (button == INV_ACTS_KIT_C)
        return t.c;
    if (button == INV_ACTS_KIT_D)
        return t.d;
    if (button >= INV_ACTS_KIT_B1 && button < INV_ACTS_KIT_B1 + INV_ITEM_TOOLS_PER_NAME)
        return t.b[button - INV_ACTS_KIT_B1];
    return INV_ACTS_NONE;
}

void InvActsSetLabel(HFrame button, TextId text, uint32_t tool) {
    TArray<char16_t> label;
    // The name goes into the text only when the tool still exists and its details are loaded.
    // Otherwise the salvage text gives way to the pending one, and other texts are encoded without
    // a parameter.
    if (tool != INV_ACTS_NONE && ItemCliValidate(tool) && ItemCliIsDetailLoaded(tool))
        TextEncodeToBuffer(&label, text, TEXT_PARAM_CODED1, ItemCliGetName(tool, 1, 0), TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&label, text == INV_ACTS_TEXT_SALVAGE ? INV_ACTS_TEXT_PENDING : text);
    CtlBtnSetCodedText(button, label.Ptr());
}

void InvActsRefresh(InvActsObj* acts, uint32_t item) {
    // The item and the tools must both be stored before the loop, because InvActsToolOf and
    // InvActsShown read them from the object.
    acts->item = item;
    InvItemToolsCollect(&acts->tools);
    for (uint32_t b = 0; b < INV_ACTS_BUTTONS; ++b) {
        const HFrame button = FrameGetChild(acts->frame, b);
        const uint32_t tool = InvActsToolOf(acts, b);
        // A kit button whose slot is now empty keeps its old label; that label is not seen, since
        // InvActsShown refuses an empty slot.
        if (tool != INV_ACTS_NONE)
            InvActsSetLabel(button, INV_ACTS_TEXT_SALVAGE, tool);
        FrameShowIfValid(button, InvActsShown(acts, b));
    }
    FrameRelayout(acts->frame);
    // The set of shown buttons decides the height this panel measures, so the frame two levels up
    // is laid out again too. Either ancestor may be absent.
    if (const HFrame parent = FrameGetParent(acts->frame))
        if (const HFrame grand = FrameGetParent(parent))
            FrameRelayout(grand);
}

void InvActsCreate(const FrameMsgHdr& hdr) {
    auto* acts = GmCtlObjNew<InvActsObj>(hdr, "!obj");
    acts->frame = hdr.frameId;
    acts->item = INV_ACTS_NONE;
    // Indexed by button number, so the order must follow the INV_ACTS_ button numbers: use, apply,
    // five kits, drop, destroy.
    static constexpr TextId labels[INV_ACTS_BUTTONS] = {
        INV_ACTS_TEXT_USE,     INV_ACTS_TEXT_APPLY,   INV_ACTS_TEXT_SALVAGE,
        INV_ACTS_TEXT_SALVAGE, INV_ACTS_TEXT_SALVAGE, INV_ACTS_TEXT_SALVAGE,
        INV_ACTS_TEXT_SALVAGE, INV_ACTS_TEXT_DROP,    INV_ACTS_TEXT_DESTROY};
    // The button number becomes the child code, by which FrameGetChild finds the button later and
    // click notifications name it.
    for (uint32_t b = 0; b < INV_ACTS_BUTTONS; ++b)
        InvActsSetLabel(FrameCreate(hdr.frameId, INV_ACTS_BUTTON_STYLE, b, UiCtlBtnProc, nullptr, nullptr),
                        labels[b], INV_ACTS_NONE);
    FrameRegisterMsg(hdr.frameId, UI_MSG_ITEM_CHANGED);
    FrameRegisterMsg(hdr.frameId, UI_MSG_INV_ITEM_FOCUS);
    // With no item in focus InvActsShown refuses each button, so the panel starts with none
    // showing. This also gives the tools their first values.
    InvActsRefresh(acts, INV_ACTS_NONE);
}

void InvActsPress(const InvActsObj* acts, uint32_t button) {
    const uint32_t item = acts->item;
    // The item can vanish between the refresh and the click, so it is checked again here.
    if (!InvActsLive(item))
        return;
    switch (button) {
        case INV_ACTS_USE:
            FrameBroadcastMsg(UI_MSG_INV_BEGIN_USE, &item, nullptr);
            break;
        case INV_ACTS_APPLY: {
            // The tool goes first and the target second, as in the salvage pair below.
            const uint32_t pair[2] = {acts->tools.a, item};
            FrameBroadcastMsg(UI_MSG_INV_APPLY_TOOL, pair, nullptr);
            break;
        }
        case INV_ACTS_DROP:
            FrameBroadcastMsg(UI_MSG_INV_INTERACT, &item, nullptr);
            break;
        case INV_ACTS_DESTROY:
            FrameBroadcastMsg(UI_MSG_INV_DESTROY_ITEM, &item, nullptr);
            break;
        default:
            // The kit buttons all end up here; a number without a tool sends nothing.
            if (const uint32_t tool = InvActsToolOf(acts, button); tool != INV_ACTS_NONE) {
                const uint32_t pair[2] = {tool, item};
                FrameBroadcastMsg(UI_MSG_INV_SALVAGE_ITEM, pair, nullptr);
            }
            break;
    }
}

// Margin on each side: a width of 200 gives 4, a width of 100 or less gives 0.
float InvActsMargin(float width) {
    return width > INV_ACTS_MARGIN_FROM_WIDTH ? width * INV_ACTS_MARGIN_SHARE : 0;
}

// Shown buttons from the top down at full width; returns the height they take.
float InvActsArrange(const InvActsObj* acts, float width, float height, bool place) {
    const float margin = InvActsMargin(width);
    const float inner = std::max(0.0f, width - 2 * margin);
    // Heights count upward, so top starts at the full height and falls. With height 100 and two
    // buttons 24 high, the first sits at 76 and the second at 76 - 5 - 24 = 47, and used is 53.
    float top = height, used = 0;
    bool first = true;
    for (uint32_t b = 0; b < INV_ACTS_BUTTONS; ++b) {
        const HFrame button = FrameGetChild(acts->frame, b);
        // A hidden button takes neither height nor gap, so the ones below it close up.
        if (!button || !FrameIsShown(button))
            continue;
        // The first shown button has no gap, even if it is the destroy button; elsewhere destroy
        // stands further off than the rest.
        const float gap = first ? 0 : (b == INV_ACTS_DESTROY ? INV_ACTS_GAP_DESTROY : INV_ACTS_GAP);
        first = false;
        // Only the height offered to the button is held at zero. top itself may go negative, so
        // used reports the full need even when the space is too small.
        const float h = FrameMeasure(button, {inner, std::max(0.0f, top - gap)}).y;
        top -= gap + h;
        used += gap + h;
        if (place)
            FrameSetRect(button, {margin, top}, {inner, h});
    }
    return used;
}

uint32_t InvActsShownCount(const InvActsObj* acts) {
    uint32_t n = 0;
    for (uint32_t b = 0; b < INV_ACTS_BUTTONS; ++b)
        if (const HFrame button = FrameGetChild(acts->frame, b); button && FrameIsShown(button))
            ++n;
    return n;
}

}  // namespace

// Starts at 20 with 24 per button, and from the third on adds 5 each: 1 gives 44, 3 give 97, 4
// give 126.
float InvItemInteractionsMinHeight(uint32_t shown) {
    return 20.0f + 24.0f * float(shown) + (shown >= 3 ? 5.0f * float(shown - 2) : 0.0f);
}

// Cases that break go on to FrameDefProc, so the base class set at class creation also sees
// creation and destruction; cases that return 0 end here.
uint32_t InvItemInteractionsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE:
            InvActsCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvActsObj>(hdr);
            break;
        case UI_MSG_INV_ITEM_FOCUS:
            // The item is the second word of the message, so the sender must supply at least two.
            if (const auto* w = static_cast<const uint32_t*>(data))
                InvActsRefresh(GmCtlObjOf<InvActsObj>(hdr), w[1]);
            return 0;
        case UI_MSG_ITEM_CHANGED: {
            InvActsObj* acts = GmCtlObjOf<InvActsObj>(hdr);
            // Changes to other items are ignored. Refreshing with the same id repeats the live
            // check, which hides the buttons if the item is gone.
            if (data && *static_cast<const uint32_t*>(data) == acts->item)
                InvActsRefresh(acts, acts->item);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            // Only clicks from a child with a known button number count; other notifications fall
            // through to FrameDefProc.
            if (const auto* notify = static_cast<const FrameNotifyData*>(data);
                notify && notify->notifyId == CTL_BTN_NOTIFY_CLICKED && notify->childId != hdr.frameId &&
                notify->childCode < INV_ACTS_BUTTONS) {
                InvActsPress(GmCtlObjOf<InvActsObj>(hdr), notify->childCode);
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            InvActsArrange(GmCtlObjOf<InvActsObj>(hdr), size->width, size->height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            if (!msg || !msg->result)
                AssertFailed("size", __FILE__, __LINE__);
            const InvActsObj* acts = GmCtlObjOf<InvActsObj>(hdr);
            // A dry run: place is false, so no button moves. The result leaves out both margins
            // (width 200 gives 192) and its height never drops below the minimum for the shown
            // count.
            const float used = InvActsArrange(acts, msg->width, msg->height, false);
            *msg->result = {std::max(0.0f, msg->width - 2 * InvActsMargin(msg->width)),
                            std::max(used, InvItemInteractionsMinHeight(InvActsShownCount(acts)))};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

void InvItemToolsCollect(InvItemTools* tools) {
    *tools = {INV_ACTS_NONE, INV_ACTS_NONE, INV_ACTS_NONE, {INV_ACTS_NONE, INV_ACTS_NONE, INV_ACTS_NONE}, {}};
    if (!ItemCliHasInventory())
        return;
    // A slot keeps its tool while the tool's order value is below the newcomer's.
    const auto offer = [](uint32_t* slot, uint32_t item) {
        // A lower order value wins and a tie goes to the newcomer: with orders 5, 3, 3 the third
        // item ends up in the slot.
        if (*slot == INV_ACTS_NONE || ItemCliGetToolOrder(*slot) >= ItemCliGetToolOrder(item))
            *slot = item;
    };
    TArray<uint32_t> items;
    for (uint32_t bag = 0; bag < INV_CARRIED_BAGS; ++bag) {
        items.Clear();
        ItemCliGetBagItems(int32_t(bag), &items);
        for (uint32_t i = 0; i < items.Count(); ++i) {
            const uint32_t item = items[i];
            // The details must be loaded before the use kind and the name are read, so an item
            // still waiting for them is left out until a later collection.
            if (!item || !ItemCliValidate(item) || !ItemCliIsDetailLoaded(item))
                continue;
            switch (ItemCliGetUseKind(item)) {
                case 1:
                    offer(&tools->a, item);
                    break;
                case 3:
                    offer(&tools->c, item);
                    break;
                case 6:
                    offer(&tools->d, item);
                    break;
                case 2: {
                    const uint32_t hash = InvItemToolNameHash(ItemCliGetName(item, 1, 0));
                    uint32_t k = 0;
                    // Kits of one name share a slot, and slots fill in the order names are met.
                    // For names X, Y, X the first takes b[0], the second b[1], and the third
                    // competes for b[0]. The empty test comes before the hash test because an
                    // unused slot's hash means nothing.
                    while (k < INV_ITEM_TOOLS_PER_NAME && tools->b[k] != INV_ACTS_NONE &&
                           tools->bName[k] != hash)
                        ++k;
                    // Three kinds of kit have buttons; a fourth has none.
                    if (k == INV_ITEM_TOOLS_PER_NAME) {
                        LogMsg(LOG_DEBUG, "InvItemInteractions: kit %u is a fourth kind; no button", item);
                        break;
                    }
                    tools->bName[k] = hash;
                    offer(&tools->b[k], item);
                    break;
                }
                default:
                    break;
            }
        }
    }
}

// Hashes 16-bit units in the manner of FNV-1a, with the unsigned product wrapping. A null or empty
// name yields the starting value, and names with equal hashes would share a slot.
uint32_t InvItemToolNameHash(const char16_t* name) {
    uint32_t hash = 2166136261u;
    for (const char16_t* p = name; p && *p; ++p) {
        hash ^= uint32_t(*p);
        hash *= 16777619u;
    }
    return hash;
}
