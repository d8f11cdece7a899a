// The storage window's pages and their tabs: each tab shows its pane's icon and name, takes an item
// dropped on it into its pane, and opens its pane when an item hovers over it for a moment.
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Inventory/InvInt.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>

namespace {

constexpr uint32_t INV_TAB_ICON_ART = GmArtFileId(0x3F9C, 0x0104);
// InvAccountTabIcon also returns this count for a pane it does not know: the icons run from 0 to
// 17, so 18 stands for no icon.
constexpr uint32_t INV_TAB_ICONS = 18;
// Indexed by pane number up to and including INV_ACCOUNT_PANES, hence the extra element, and an
// index must be checked against that bound first. The icons do not follow pane order: pane 4 takes
// icon 8 and pane 8 takes icon 4.
constexpr uint32_t INV_TAB_ICON_OF_PANE[INV_ACCOUNT_PANES + 1] = {0, 1, 2, 3, 8,  9,  10, 11,
                                                                  4, 5, 6, 7, 12, 16, 17};
// Runs parallel to the icon table, so a pane added or moved in one must be added or moved in the
// other.
constexpr TextId INV_TAB_TEXT_OF_PANE[INV_ACCOUNT_PANES + 1] = {47760,  47761,  47762,  47763,  87534,
                                                                87535,  87536,  87537,  87538,  100282,
                                                                100283, 100284, 100285, 100279, 18435};
constexpr uint32_t INV_TAB_TIMER = 1;
constexpr float INV_TAB_HOVER_SECONDS = 0.5f;
constexpr uint32_t INV_TAB_TIP_PLACEMENT = 10;
constexpr uint32_t INV_TAB_TIP_ANCHOR = 5;
constexpr uint32_t INV_TAB_ICON_LAYER = 5;
constexpr float INV_TAB_WIDTH = 43;
constexpr float INV_TAB_HEIGHT = 32;
constexpr uint32_t INV_PAGES_MSG_METRICS = 94;
constexpr uint32_t INV_PAGE_MSG_MOVE_IN = 86;  // the bag window's and the materials pane's
constexpr int32_t INV_TAB_DROP_ACCEPT = 5;

HFrameImageList s_invTabIcons;

// The tab is a skin the paged control may swap: it keeps nothing of its own and asks the paged
// control for its pane each time.
uint32_t InvTabPane(HFrame tab) {
    // The starting value is one past the last valid pane. If the notification goes unanswered it
    // comes back unchanged, and InvTabSetTip and InvTabContent then do nothing instead of reading
    // beyond their tables.
    uint32_t pane = INV_ACCOUNT_PANES + 1;
    FrameNotify(tab, INV_ACCOUNT_TAB_NOTIFY_PANE, nullptr, &pane);
    return pane;
}

void InvTabSetTip(HFrame tab) {
    const uint32_t pane = InvTabPane(tab);
    if (pane > INV_ACCOUNT_PANES)
        return;
    TArray<char16_t> text;
    TextEncodeIdToBuffer(&text, INV_TAB_TEXT_OF_PANE[pane]);
    // The size is given in bytes, not characters: a count of 12 makes 24.
    FrameSetTooltip(tab, 0, UiTipTextProc, text.Ptr(), uint32_t(text.Count() * sizeof(char16_t)));
    FrameSetTooltipPlacement(tab, INV_TAB_TIP_PLACEMENT, INV_TAB_TIP_ANCHOR, {0, 0});
}

// Sends what a clicked button sends, so a hovering item or a split drop opens the pane as a click
// would. InvAccountPagesProc has no case of its own for it and passes it to the base page control.
void InvTabClick(HFrame tab) {
    FrameNotify(tab, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
}

// Answers by writing through drag->accept. An early return leaves that value as the sender set it,
// so refusing an item means not touching it.
void InvTabDragOver(HFrame tab, const FrameDragTargetMsg* drag) {
    if (!drag || drag->type != INV_DRAG_ITEM || !drag->data || !drag->accept)
        return;
    // The materials pane takes only what has a material element.
    if (InvTabPane(tab) == INV_ACCOUNT_PAGE_MATERIALS &&
        InvElementOfItem(*static_cast<const uint32_t*>(drag->data)) == INV_ELEMENT_NONE)
        return;
    *drag->accept = INV_TAB_DROP_ACCEPT;
}

void InvTabDrop(HFrame tab, const FrameDragTargetMsg* drag) {
    if (!drag || drag->type != INV_DRAG_ITEM || !drag->data)
        return;
    // The struct lives on the stack, which is enough because the notification is handled before
    // FrameNotify returns. Split is stored as 1 or 0, whatever the modifier bit's own value.
    InvSlotMove move = {*static_cast<const uint32_t*>(drag->data),
                        (drag->modifiers & INV_DROP_SPLIT_MODIFIER) ? 1u : 0u};
    // The quantity asked for a split belongs beside the pane it goes to.
    if (move.split)
        InvTabClick(tab);
    // The click above runs the paged control's handlers, which may leave the tab destroyed, so the
    // handle is tested again before it is used.
    if (FrameIsValid(tab))
        FrameNotify(tab, INV_ACCOUNT_TAB_NOTIFY_DROP, &move, nullptr);
}

void InvTabContent(HFrame tab, const FrameContentParams& p) {
    const uint32_t pane = InvTabPane(tab);
    if (!s_invTabIcons || pane > INV_ACCOUNT_PANES)
        return;
    const GrRect& c = p.clientRect;
    // The icon is a square on the shorter side of the client area, shifted 10 right and 4 past y1.
    // For a 43 by 32 tab at the origin side is 32, left is 10 and top is 36, giving the rectangle
    // {10, 4, 42, 36}.
    const float side = std::min(c.x1 - c.x0, c.y1 - c.y0);
    const float left = c.x0 + 10, top = c.y1 + 4;
    FrameSetLayerImage(tab, {left, top - side, left + side, top}, s_invTabIcons, INV_TAB_ICON_OF_PANE[pane],
                       INV_TAB_ICON_LAYER, nullptr);
}

}  // namespace

// Gives code outside the tabs the same icon number a tab would draw: pane 8 gives 4, and a pane
// above INV_ACCOUNT_PANES gives 18.
uint32_t InvAccountTabIcon(uint32_t pane) {
    return pane <= INV_ACCOUNT_PANES ? INV_TAB_ICON_OF_PANE[pane] : INV_TAB_ICONS;
}

uint32_t InvAccountTabProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // One image list serves all tabs of the class, and the test keeps a repeated
            // registration from replacing a list that is still open.
            if (!s_invTabIcons)
                s_invTabIcons = FrameImageListCreateFromArt(2, 7, 18, {32, 32}, {256, 256},
                                                            UiCtlArt::CPath(INV_TAB_ICON_ART), INV_TAB_ICONS);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_invTabIcons)
                FrameImageListClose(s_invTabIcons);
            // Clearing the handle lets a later registration build the list again and makes
            // InvTabContent skip drawing until then.
            s_invTabIcons = nullptr;
            return 0;
        case FRAME_MSG_CREATE:
            InvTabSetTip(hdr.frameId);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {INV_TAB_WIDTH, INV_TAB_HEIGHT};
            return 0;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            // The default content is built first and the icon added after it; the default's result
            // is still what the caller gets.
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (data)
                InvTabContent(hdr.frameId, *static_cast<const FrameContentParams*>(data));
            return result;
        }
        case FRAME_MSG_DRAG_OVER:
            InvTabDragOver(hdr.frameId, static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        // Data is set while an item rests here and null when it no longer does, so leaving within
        // half a second kills the timer and the pane stays closed.
        case FRAME_MSG_DRAG_HOVER:
            // An item resting over the tab opens its pane.
            if (data)
                FrameSetTimer(hdr.frameId, INV_TAB_TIMER, INV_TAB_HOVER_SECONDS);
            else
                FrameKillTimer(hdr.frameId, INV_TAB_TIMER);
            break;
        case FRAME_MSG_TIMER:
            // Timers with another id go on to the default handling.
            if (const auto* timer = static_cast<const FrameTimerMsg*>(data);
                timer && timer->timerId == INV_TAB_TIMER) {
                InvTabClick(hdr.frameId);
                return 0;
            }
            break;
        case FRAME_MSG_DROP:
            InvTabDrop(hdr.frameId, static_cast<const FrameDragTargetMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t InvAccountPagesProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Messages this procedure does not finish itself reach CtlPageProc through
            // FrameDefProc.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlPageProc;
            break;
        case INV_PAGES_MSG_METRICS: {
            // The base control fills in its metrics first; setting tabProc before that call would
            // let the base overwrite it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (out)
                static_cast<CtlPageMetrics*>(out)->tabProc = InvAccountTabProc;
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Tabs carry the complement of their page's code.
            if (!notify || int32_t(notify->childCode) >= 0)
                break;
            // Page 3 has a tab with code 0xFFFFFFFC, which is -4 as a signed number, and the
            // complement turns it back into 3. Page 0 pairs with 0xFFFFFFFF, so the sign alone
            // tells tabs from pages.
            const uint32_t page = ~notify->childCode;
            if (notify->notifyId == INV_ACCOUNT_TAB_NOTIFY_PANE) {
                if (notify->out)
                    *static_cast<uint32_t*>(notify->out) = page;
                return 0;
            }
            if (notify->notifyId == INV_ACCOUNT_TAB_NOTIFY_DROP) {
                // The pane is the child whose code is the page number. The InvSlotMove built in
                // InvTabDrop is handed on unchanged; a drop for a page that has no frame is
                // swallowed.
                if (const HFrame pane = FrameGetChild(hdr.frameId, page); pane && notify->data)
                    FrameSendMsg(pane, INV_PAGE_MSG_MOVE_IN, notify->data, nullptr);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
