// The carried bags in one window, and the upgrade confirmation.
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The bag slots 0 to 3 double as the child codes of the bag frames, which is how the fill, the
// layout and the resize notification find them.
constexpr uint32_t INV_AGGREGATE_BAGS = 4;
constexpr float INV_AGGREGATE_GAP = 4;
// In one grid, a bag that fits wholly into the row begun before it measures 1 high in
// InvBagGridOf, unless the mobile extra is added. The limit sits just above 1 so that such a bag
// counts as flat.
constexpr float INV_AGGREGATE_FLAT = 1.0001f;

bool InvAggregateContinuous() {
    return PrefGetFlag(INV_AGGREGATE_PREF_CONTINUOUS);
}

// Throws the bag frames away and makes them anew from the item client's present state. It can be
// called at any time: a child that is already gone is skipped, and so is a slot without a bag.
void InvAggregateFill(HFrame frame) {
    for (uint32_t s = 0; s < INV_AGGREGATE_BAGS; ++s)
        if (const HFrame bag = FrameGetChild(frame, s))
            FrameDestroy(bag);
    // One continuous grid drops the panel around each bag; both forms let the number of columns
    // follow the width.
    const uint32_t style = InvAggregateContinuous()
                               ? INV_BAG_STYLE_NO_PANEL | INV_BAG_STYLE_FIT | INV_BAG_STYLE_CONTINUOUS
                               : INV_BAG_STYLE_FIT;
    // The slot number travels inside the pointer parameter, and InvBagCreate turns it back into a
    // number. It is not an address and must not be dereferenced.
    for (uint32_t s = 0; s < INV_AGGREGATE_BAGS; ++s)
        if (ItemCliHasInventory() && ItemCliGetBagOfSlot(int32_t(s)))
            FrameCreate(frame, style, s, InvBagProc, reinterpret_cast<void*>(uintptr_t(s)), nullptr);
    FrameRelayout(frame);
}

// Stacks the bags from the top down and returns the space they take. Measuring and placing share
// this one pass, so the size reported and the layout made cannot drift apart; place decides
// whether frames are moved.
Vec2 InvAggregateArrange(HFrame frame, float width, float height, bool place) {
    const bool continuous = InvAggregateContinuous();
    // The y axis points up, so top starts at height and falls. It may go below zero when the
    // height offered is too small, and height - top is still the space used.
    float top = height, widest = 0;
    uint32_t bags = 0;
    for (uint32_t s = 0; s < INV_AGGREGATE_BAGS; ++s) {
        const HFrame bag = FrameGetChild(frame, s);
        if (!bag)
            continue;
        const Vec2 size = FrameMeasure(bag, {width, height});
        widest = std::max(widest, size.x);
        if (place)
            FrameSetRect(bag, {0, top - size.y}, {std::min(size.x, width), size.y});
        // In one grid a bag that added no row of its own does not move the next one.
        if (!continuous || size.y > INV_AGGREGATE_FLAT)
            top -= size.y;
        if (!continuous)
            top -= INV_AGGREGATE_GAP;
        ++bags;
    }
    // Takes back the gap added after the last bag. Two bags of 106 and 56 give 106 + 4 + 56 = 166;
    // without a bag there is no gap to take back.
    if (!continuous && bags)
        top += INV_AGGREGATE_GAP;
    return {std::min(widest, width), std::max(0.0f, height - top)};
}

// The window's texts are laid out by what they measure, and their words arrive after the window is
// first laid out: a text that changes size lays the window out again, or the texts under it would
// keep the places of an empty one.
constexpr uint32_t INV_UPGRADE_TEXT_STYLE =
    FRAME_STYLE_PARENT_LAYOUT_PENDING | FRAME_STYLE_PARENT_LAYOUT_FIRST;

struct InvUpgradeObj {
    HFrame frame;
    // A copy, so the creator's parameter need not outlive the window. It stays all zero when none
    // was given, which leaves the names empty.
    InvUpgradeParam param;
    // Set once the upgrade has been confirmed or cancelled, so that the item client hears one
    // answer per window.
    bool answered;
};

// Gives an empty text for no item, an invalid item or one whose details have not arrived. The
// tests run in that order because the later calls need a valid item.
CodedString InvUpgradeName(uint32_t item, uint32_t options) {
    return item && ItemCliValidate(item) && ItemCliIsDetailLoaded(item) ? ItemCliGetName(item, options, 0)
                                                                        : u"";
}

void InvUpgradeCreate(const FrameMsgHdr& hdr, void* data) {
    auto* up = GmCtlObjNew<InvUpgradeObj>(hdr, "!*hdr.param");
    *up = {};
    up->frame = hdr.frameId;
    // Data points at the creation parameter, which is itself a pointer, so both levels are tested
    // before the copy.
    if (const auto* param = data ? static_cast<const InvUpgradeParam*>(*static_cast<void**>(data)) : nullptr)
        up->param = *param;
    TArray<char16_t> text;
    // InvUpgradeLayout finds the children by their codes: 2 is the explanation, 3 the description,
    // 4 the picture and 5 the name.
    const HFrame explanation =
        FrameCreate(hdr.frameId, INV_UPGRADE_TEXT_STYLE, 2, CtlTextMlProc, nullptr, nullptr);
    // Names are composed in one buffer of the item client: the first is copied before the second.
    const std::u16string upgradeName = InvUpgradeName(up->param.upgrade, 1);
    CtlTextMlSetCodedText(
        explanation,
        TextEncodeToBuffer(&text, 52391, TEXT_PARAM_CODED1, upgradeName.c_str(), TEXT_PARAM_CODED2,
                           InvUpgradeName(up->param.itemA, 65), TEXT_PARAM_END));
    GmCtlItemImageCreateParam image = {0, 0, up->param.target, 0};
    FrameCreate(hdr.frameId, 0, 4, GmCtlItemImageProc, &image, nullptr);
    const HFrame name = FrameCreate(hdr.frameId, INV_UPGRADE_TEXT_STYLE, 5, CtlTextMlProc, nullptr, nullptr);
    FrameSetTextStyle(name, 7);
    CtlTextMlSetCodedText(name, InvUpgradeName(up->param.target, 65));
    const HFrame description =
        FrameCreate(hdr.frameId, INV_UPGRADE_TEXT_STYLE, 3, CtlTextMlProc, nullptr, nullptr);
    if (up->param.target && ItemCliValidate(up->param.target) && ItemCliIsDetailLoaded(up->param.target)) {
        TArray<char16_t> desc;
        ItemCliGetDisplayName(up->param.target, 69, 0, &desc);
        // Without a composed description the control is left empty rather than handed the pointer
        // of an empty array.
        if (desc.Count())
            CtlTextMlSetCodedText(description, desc.Ptr());
    }
    for (const auto& [code, textId] : {std::pair<uint32_t, TextId>{INV_UPGRADE_CHILD_CANCEL, 24},
                                       std::pair<uint32_t, TextId>{INV_UPGRADE_CHILD_APPLY, 39909}}) {
        const HFrame button = FrameCreate(hdr.frameId, 0x40000, code, UiCtlBtnProc, nullptr, nullptr);
        TArray<char16_t> label;
        CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&label, textId));
    }
}

// Places the children one after another in m, the space still free, which is handed on by pointer
// from step to step. The order is therefore part of the layout: moving a step changes the space
// left for those after it.
void InvUpgradeLayout(HFrame frame, float width, float height) {
    const float h = FrameGetFontHeight(frame) / 2;
    Rect m = {0, 0, width, height};
    auto place = [&m](HFrame child, uint32_t flags, FrameMarginsParams params) {
        FramePlaceInMargins(child, flags, &m, &params);
    };
    // The explanation along the top, half a line clear of what follows.
    place(FrameGetChild(frame, 2), 0x114, {});
    FrameMarginsInset(h, 0x10, &m);
    // The two buttons in the lower right corner, half a line apart.
    place(FrameGetChild(frame, INV_UPGRADE_CHILD_CANCEL), 0x89, {});
    FrameMarginsInset(h, 0x8, &m);
    place(FrameGetChild(frame, INV_UPGRADE_CHILD_APPLY), 0x109, {});
    // The target: its picture, its name beside it, its description under the name.
    FrameMarginsInset(h, 0x10 | 0x1 | 0x4, &m);
    // The picture keeps exactly 52 by 64 whatever the window's size.
    const uint32_t exact = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
    place(FrameGetChild(frame, 4), 0x94, {exact, 52, 64, 0, 0, 0, 0});
    FrameMarginsInset(h, 0x4, &m);
    place(FrameGetChild(frame, 5), 0x114, {});
    FrameMarginsInset(h, 0x10, &m);
    place(FrameGetChild(frame, 3), 0x14, {});
}

}  // namespace

uint32_t InvAggregateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
            FrameSetGamepadFlags(hdr.frameId, 8, 0);
            FrameSetDefSize(hdr.frameId, 240, 200);
            FrameSetSizeHint(hdr.frameId, 665, 765);
            // These broadcasts must be registered to arrive here; each has its case below.
            for (const uint32_t msg :
                 {UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_BAG_SLOTS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED,
                  UI_MSG_ITEM_BAG_UPDATED, UI_MSG_PREF_FLAG_CHANGED})
                FrameRegisterMsg(hdr.frameId, msg);
            InvAggregateFill(hdr.frameId);
            break;
        case UI_MSG_ITEM_BAG_ADDED:
        case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
        case UI_MSG_ITEM_BAG_REMOVED:
        case UI_MSG_ITEM_BAG_UPDATED:
            // A swapped or removed bag frame also destroys itself in InvBagOnItemMsg. Either order
            // works, as the fill skips missing children.
            InvAggregateFill(hdr.frameId);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (words && words[0] == INV_AGGREGATE_PREF_CONTINUOUS)
                InvAggregateFill(hdr.frameId);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // A bag's new size shifts where the later bags start in a continuous grid, so the
            // whole window is filled again, not just the sender.
            if (notify && notify->childCode < INV_AGGREGATE_BAGS &&
                notify->notifyId == INV_BAG_NOTIFY_RESIZED) {
                InvAggregateFill(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            InvAggregateArrange(hdr.frameId, size->width, size->height, true);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = InvAggregateArrange(hdr.frameId, msg->width, msg->height, false);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InvUpgradeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            InvUpgradeCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<InvUpgradeObj>(hdr);
            break;
        // Closing without an answer counts as a cancel. The case then breaks, so the default
        // handling still does the closing.
        case FRAME_MSG_CLOSE: {
            InvUpgradeObj* up = GmCtlObjOf<InvUpgradeObj>(hdr);
            if (!up->answered) {
                up->answered = true;
                ItemCliUpgradeCancel();
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (!notify || notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
                break;
            InvUpgradeObj* up = GmCtlObjOf<InvUpgradeObj>(hdr);
            if (notify->childCode == INV_UPGRADE_CHILD_APPLY && !up->answered) {
                // Set before the request goes out, so a close that arrives during the confirmation
                // or the destruction sends no cancel after it.
                up->answered = true;
                ItemCliUpgradeConfirm();
                FrameDestroy(hdr.frameId);
                return 0;
            }
            if (notify->childCode == INV_UPGRADE_CHILD_CANCEL) {
                // No cancel is sent here: the close case sends it, the same way as for a window
                // closed by other means.
                FrameClose(hdr.frameId);
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            InvUpgradeLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
