// The selection frame: the player's current target over the game view, as a status control on a
// backdrop tinted by the target's colour, with a close button that drops the target.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr uint32_t CLOSE_ART = 0x1047d9a;
// Sent by the close button to itself while it draws; the answer comes back through the out
// pointer.
constexpr uint32_t BTN_MSG_IS_PUSHED = 89;
constexpr uint32_t MAP_FLAG_TEAMS = 0x20000;
constexpr uint32_t STYLE_TIGHT = 0x1000;

// One image list shared by all close buttons. It can be null, so drawing tests it first.
HFrameImageList s_selectionCloseImages;

// Brings all three children in line with the current target. The status control is given the
// target even when it is 0, before the choice between showing and hiding. A target that was not
// set manually hides the panel too.
void SelectionRefresh(HFrame frame) {
    const AgentId target = AvGetTarget();
    const HFrame status = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_STATUS);
    const HFrame backdrop = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_BACKDROP);
    const HFrame close = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_CLOSE);
    FrameSendMsg(status, GM_AGENT_STATUS_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(target)), nullptr);
    if (!target || !AvGetManualTarget()) {
        for (HFrame child : {status, backdrop, close})
            FrameShow(child, false);
        return;
    }
    // This must be asked before the children are shown below. A status that is already visible is
    // changing targets and fades from 0.65 to full opacity, while a newly shown one starts at full
    // opacity.
    if (FrameIsShown(status))
        FrameFadeOpacity(status, 0.65f, 1.0f, 0.25f, 0);
    else
        FrameSetOpacity(status, 1.0f);
    // The colour travels in the pointer value itself, so 0, meaning no tint, arrives as a null
    // pointer.
    FrameSendMsg(backdrop, UI_CTL_TIP_MSG_SET_COLOR,
                 reinterpret_cast<void*>(uintptr_t(GmAgentSelectionTint(target))), nullptr);
    for (HFrame child : {status, backdrop, close})
        FrameShow(child, true);
}

void SelectionCreate(HFrame frame) {
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
    FrameCreate(frame, AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100, GM_AGENT_SELECTION_CHILD_STATUS,
                GmAgentStatusProc, nullptr, nullptr);
    const HFrame backdrop =
        FrameCreate(frame, 0x80, GM_AGENT_SELECTION_CHILD_BACKDROP, UiCtlTipProc, nullptr, nullptr);
    // The backdrop goes to layer -1 and the close button to layer 1, leaving the status control
    // between them.
    FrameSetSiblingLayer(backdrop, -1);
    const HFrame close =
        FrameCreate(frame, 0x100, GM_AGENT_SELECTION_CHILD_CLOSE, AgentSelectionCloseProc, nullptr, nullptr);
    FrameSetSiblingLayer(close, 1);
    // Runs after all three children exist because it looks them up by code. It also covers a
    // target chosen before this frame was made, for which no change message would come.
    SelectionRefresh(frame);
    FrameRegisterMsg(frame, UI_MSG_TARGET_CHANGED);
}

void SelectionLayout(HFrame frame, const FrameSizeMsg& size) {
    Rect margins = {0, 0, size.width, size.height};
    // The backdrop lies under the whole panel.
    if (const HFrame backdrop = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_BACKDROP))
        FrameSetRect(backdrop, Vec2{0, 0}, Vec2{size.width, size.height});
    const bool tight = FrameTestStyles(frame, STYLE_TIGHT);
    FrameMarginsInset(7, FRAME_MARGIN_LEFT | FRAME_MARGIN_RIGHT, &margins);
    // The sides lose 7 each, and top and bottom 9, or 3 with the tight style. A 200 by 37 panel
    // leaves 7 to 193 across and 9 to 28 down, or 3 to 34 when tight.
    FrameMarginsInset(tight ? 3.0f : 9.0f, FRAME_MARGIN_TOP | FRAME_MARGIN_BOTTOM, &margins);
    FrameMarginsParams params = {};
    if (const HFrame close = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_CLOSE))
        FramePlaceInMargins(close, 0x8a, &margins, &params);
    // The parameters are cleared so that nothing from the close button's placement carries into
    // the status control's. The margins are shared by both calls and not reset.
    params = {};
    if (const HFrame status = FrameGetChild(frame, GM_AGENT_SELECTION_CHILD_STATUS))
        FramePlaceInMargins(status, 0x60, &margins, &params);
}

}  // namespace

// Returns 0 for no tint. A real tint has its top byte set, so even black comes out as 0x80000000
// and cannot be mistaken for 0.
uint32_t GmAgentSelectionTint(AgentId target) {
    // Outposts, and the time before a map is known, show no tint.
    if (MissionCliGetMap() != MISSION_MAP_GAME || !target)
        return 0;
    const GmAgentStatusSource& source = GmAgentStatusGetSource();
    // The id is validated before anything else is asked about the agent, and agents that are not
    // characters get no tint.
    if (!source.validate(target) || source.viewType(target) != AV_VIEW_CHAR)
        return 0;
    // On maps with the teams flag only agents of allegiance 3 go on to be tinted; on other maps
    // allegiance is not looked at.
    if ((MissionCliGetMapFlags() & MAP_FLAG_TEAMS) && source.allegiance(target) != 3)
        return 0;
    if (ConstCharIsNoneKey(source.teamToken(target)))
        return 0;
    // The colour's own top byte is replaced by 0x80, so 0xFF3366CC becomes 0x803366CC.
    return (source.agentColour(target) & 0x00FFFFFFu) | 0x80000000u;
}

uint32_t GmAgentSelectionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SelectionCreate(hdr.frameId);
            break;
        case UI_MSG_TARGET_CHANGED:
            SelectionRefresh(hdr.frameId);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify && notify->childCode == GM_AGENT_SELECTION_CHILD_CLOSE &&
                notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // Only the target is cleared here. The children are hidden when
                // UI_MSG_TARGET_CHANGED reaches SelectionRefresh.
                AvSetTarget(0);
                return 0;
            }
            break;
        }
        // These insets of 2 and 1 are the 3 that the measure case subtracts, so the two must
        // change together.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 2, 0, 1};
            return 0;
        case FRAME_MSG_SIZE:
            SelectionLayout(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        // Height is a fifth of the width less the border, limited to the height offered and never
        // negative. A width of 200 gives 37 if that much is offered; a width of 10 gives -1, which
        // becomes 0.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // The panel's height includes its border of 1 + 2.
            *msg->result = {msg->width, std::max(std::min(0.2f * msg->width - 3.0f, msg->height), 0.0f)};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t AgentSelectionCloseProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The image list helper sees every message first, and a true result ends it. It must return
    // false for FRAME_MSG_CLASS_CREATE, or the button base below would not be set.
    if (GmCtlClassImageList(hdr.msgId, &s_selectionCloseImages,
                            {17, 7, 18, {16, 16}, {64, 16}, CLOSE_ART, 3}))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Basing the class on CtlBtnProc gives it button behaviour, including the click that
            // GmAgentSelectionProc waits for; only drawing and size are handled here.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            // Starts at 0, so an unanswered query counts as not pushed.
            uint32_t pushed = 0;
            FrameSendMsg(hdr.frameId, BTN_MSG_IS_PUSHED, nullptr, &pushed);
            // Pushed takes precedence over mouse focus: image 2 when pushed, 1 when only under the
            // mouse, 0 otherwise.
            const uint32_t index = pushed ? 2 : FrameHasMouseFocus(hdr.frameId) ? 1 : 0;
            if (s_selectionCloseImages)
                FrameSetLayerImage(hdr.frameId, {0, 0, params->width, params->height}, s_selectionCloseImages,
                                   index, 0, nullptr);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        // The button asks for the same 16 by 16 size as one cell of its image list, whatever space
        // is offered.
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {16, 16};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
