// The game view's part in the mission pieces: it places the mission status panel in its container,
// queues the server's notifications, flashes a colour over the view, and makes the quest-complete
// overlay and the score summary when their first message arrives. The pieces themselves live in a
// library above this one and arrive through GmViewSetMissionOps.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"

namespace GmViewDetail {
namespace {

constexpr uint32_t CHILD_QUEST_COMPLETE = 8;
constexpr uint32_t CHILD_FLASH = 9;
constexpr uint32_t CHILD_MISSION_STATUS = 91;
constexpr uint32_t CHILD_NOTIFY = 108;
constexpr uint32_t FADE_FROM_SOURCE_AND_DESTROY = 5;
constexpr uint32_t MISSION_MSGS[] = {
    UI_MSG_SERVER_TEXT,    UI_MSG_AGENT_HIDDEN_DAMAGE, UI_MSG_QUEST_NOTICE_A,
    UI_MSG_QUEST_NOTICE_B, UI_MSG_QUEST_COMPLETE,      UI_MSG_QUEST_NOTICE_FLAGS,
    UI_MSG_LOCATION_TAG,   UI_MSG_TEXT_PAIR,           UI_MSG_MISSION_STATUS_JOIN};
constexpr uint32_t DIALOG_AUTO_TOURN = 9;
constexpr uint32_t AUTO_TOURN_MSG_SHOW = 86;

const GmViewMissionOps* s_gmViewMissionOps;

void QueueNotification(HFrame view, void* data) {
    const auto* text = static_cast<const MissionServerText*>(data);
    // An empty text would make a notification with nothing to read: it is left out.
    if (!text || !text->text || !text->text[0])
        return;
    const HFrame queue = FrameGetChild(view, CHILD_NOTIFY);
    if (!queue)
        return;
    UiPlacementItemCreate item = {0, 0, s_gmViewMissionOps->notifyText, data};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, nullptr);
}

void Flash(HFrame view, void* data) {
    if (!data)
        return;
    if (const HFrame old = FrameGetChild(view, CHILD_FLASH))
        FrameDestroy(old);
    uint32_t colour = *static_cast<const uint32_t*>(data);
    const HFrame flash = FrameCreate(view, 0x80, CHILD_FLASH, s_gmViewMissionOps->overlay, &colour, nullptr);
    if (!flash)
        AssertFailed("overlay", __FILE__, __LINE__);
    FrameSetSiblingLayer(flash, 1);
    FrameFadeOpacity(flash, 0.5f, 0.0f, 0.25f, FADE_FROM_SOURCE_AND_DESTROY);
}

void QuestComplete(HFrame view, uint32_t msgId, void* data) {
    if (FrameGetChild(view, CHILD_QUEST_COMPLETE))
        return;  // the overlay hears the message itself
    const HFrame overlay =
        FrameCreate(view, 0x80, CHILD_QUEST_COMPLETE, s_gmViewMissionOps->questComplete, nullptr, nullptr);
    FrameSetSiblingLayer(overlay, 6);
    FrameSendMsg(overlay, msgId, data, nullptr);
}

void Summary(HFrame view, void* data) {
    if (const HFrame summary = FrameGetChild(view, GM_VIEW_CHILD_SCORE)) {
        FrameSendMsg(summary, FRAME_MSG_EX, data, nullptr);
        return;
    }
    const HFrame summary =
        FrameCreate(view, 0x100, GM_VIEW_CHILD_SCORE, s_gmViewMissionOps->scoreSummary, data, nullptr);
    FrameSetSiblingLayer(summary, 3);
    FrameRelayout(view);
}

}  // namespace

void CreateMissionHud(HFrame frame) {
    if (!s_gmViewMissionOps)
        return;
    if (const HFrame container = FrameGetChild(frame, CHILD_MISSION_STATUS))
        UiPlacementContainerCreateItem(container, 0, 0, s_gmViewMissionOps->missionStatus, nullptr);
}

void CreateOneTimePanel(HFrame frame) {
    State& s = View();
    if (s.flags & GM_VIEW_FLAG_MISSION_PANEL)
        return;
    s.flags |= GM_VIEW_FLAG_MISSION_PANEL;
    if (s_gmViewMissionOps && s_gmViewMissionOps->matchShow)
        s_gmViewMissionOps->matchShow(frame);
}

void RegisterMissionMsgs(HFrame frame) {
    for (uint32_t msg : MISSION_MSGS)
        FrameRegisterMsg(frame, msg);
}

bool OnMissionMsg(HFrame frame, uint32_t msgId, void* data) {
    // A status line's join button opens the tournament window on the line's tournament.
    if (msgId == UI_MSG_MISSION_STATUS_JOIN) {
        if (data)
            if (const HFrame window = GmViewOpenDialog(frame, DIALOG_AUTO_TOURN, true, 0))
                FrameSendMsg(window, AUTO_TOURN_MSG_SHOW, data, nullptr);
        return true;
    }
    if (!s_gmViewMissionOps)
        return false;
    switch (msgId) {
        case UI_MSG_SERVER_TEXT:
            QueueNotification(frame, data);
            return true;
        case UI_MSG_AGENT_HIDDEN_DAMAGE:
            Flash(frame, data);
            return true;
        case UI_MSG_QUEST_NOTICE_A:
        case UI_MSG_QUEST_NOTICE_B:
        case UI_MSG_QUEST_COMPLETE:
        case UI_MSG_QUEST_NOTICE_FLAGS:
        case UI_MSG_LOCATION_TAG:
            QuestComplete(frame, msgId, data);
            return true;
        case UI_MSG_TEXT_PAIR:
            Summary(frame, data);
            return true;
        default:
            return false;
    }
}

}  // namespace GmViewDetail

void GmViewSetMissionOps(const GmViewMissionOps* ops) {
    GmViewDetail::s_gmViewMissionOps = ops;
}
