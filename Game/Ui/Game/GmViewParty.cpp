// The game view's share of the party windows: the mission panel beside the party window, the
// redirect panel, the mission select and kick vote dialogs the party messages open, the battle
// guide, and the party context menu that asks the party window's questions and carries back the
// answer. The windows themselves live in the party library and arrive through
// GmViewSetPartyMissionProcs.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace GmViewDetail {
namespace {

constexpr uint32_t CHILD_PARTY_MISSION = 100;
constexpr uint32_t CHILD_REDIRECT = 101;
constexpr uint32_t PARTY_WINDOW_MSG_CONFIRMED = 87;
constexpr uint32_t SELECT_MISSION_NOTIFY_CLOSED = 3;
constexpr uint32_t SELECT_MISSION_NOTIFY_CHOSEN = 7;
constexpr uint32_t PARTY_CONTEXT_NOTIFY_ACCEPTED = 7;
constexpr uint32_t PARTY_WINDOW_NOTIFY_CONFIRM = 9;
constexpr TextId TEXT_MISSION_PANEL = 31437;
constexpr uint32_t PARTY_MSGS[] = {UI_MSG_PARTY_TRAVEL_FORWARD,   UI_MSG_NAME_VALUE,
                                   UI_MSG_PARTY_REDIRECT_OFFERED, UI_MSG_BATTLE_GUIDE_SHOW,
                                   UI_MSG_PARTY_SEARCH_TOGGLE,    UI_MSG_PARTY_BUTTON_2};

GmViewPartyMissionProcs s_gmViewPartyMission;

void Redirect(HFrame view) {
    if (!s_gmViewPartyMission.redirect)
        return;
    if (const HFrame old = FrameGetChild(view, CHILD_REDIRECT))
        FrameDestroy(old);
    const HFrame panel =
        FrameCreate(view, 0, CHILD_REDIRECT, s_gmViewPartyMission.redirect, nullptr, u"DlgRedirect");
    FrameSubclass(panel, UiCtlTipProc, 0);
    FrameSetSiblingLayer(panel, 2);
    FrameApplyForm(view, u"GmView-Popup");
}

void BattleGuide(HFrame view, const void* data) {
    if (!PartyCliIsLeaderFlag())
        return;
    const bool open = data && *static_cast<const uint32_t*>(data);
    GmViewOpenDialog(view, GM_DLG_BATTLE_GUIDE, open, 0);
}

}  // namespace

void RegisterPartyMsgs(HFrame view) {
    for (uint32_t msg : PARTY_MSGS)
        FrameRegisterMsg(view, msg);
}

bool OnPartyMsg(HFrame view, uint32_t msgId, void* data) {
    switch (msgId) {
        case UI_MSG_PARTY_TRAVEL_FORWARD:
            GmViewOpenDialog(view, GM_DLG_SELECT_MISSION, true, reinterpret_cast<uintptr_t>(data));
            return true;
        case UI_MSG_NAME_VALUE:
            // The record {leech allowed, name} lives during the broadcast; the window copies the name.
            if (data && static_cast<const GmViewNameValue*>(data)->name)
                GmViewOpenDialog(view, GM_DLG_VOTE, true, reinterpret_cast<uintptr_t>(data));
            return true;
        case UI_MSG_PARTY_REDIRECT_OFFERED:
            Redirect(view);
            return true;
        case UI_MSG_BATTLE_GUIDE_SHOW:
            BattleGuide(view, data);
            return true;
        case UI_MSG_PARTY_SEARCH_TOGGLE:
            GmViewToggleDialog(view, GM_DLG_PARTY_SEARCH, 0);
            return true;
        case UI_MSG_PARTY_BUTTON_2:
            // The third party button's press is the game view's to hear; it opens nothing of its
            // own, so the press ends here.
            return true;
        default:
            return false;
    }
}

void CreatePartyMission(HFrame view, bool mobileHud) {
    if (!s_gmViewPartyMission.mission || FrameGetChild(view, CHILD_PARTY_MISSION))
        return;
    const HFrame panel =
        FrameCreate(view, mobileHud ? 0x1000 : 0, CHILD_PARTY_MISSION, s_gmViewPartyMission.mission, nullptr,
                    mobileHud ? nullptr : u"PartyMission");
    FrameSetSiblingLayer(panel, 4);
    TArray<char16_t> title;
    FrameSetTitle(panel, TextEncodeIdToBuffer(&title, TEXT_MISSION_PANEL));
}

}  // namespace GmViewDetail

void GmViewSetPartyMissionProcs(const GmViewPartyMissionProcs* procs) {
    GmViewDetail::s_gmViewPartyMission = procs ? *procs : GmViewPartyMissionProcs{};
}

bool GmViewOnPartyDialogNotify(HFrame view, const FrameNotifyData& notify) {
    using namespace GmViewDetail;
    const uint32_t first = GM_VIEW_CHILD_DIALOG_FIRST;
    if (notify.childCode == CHILD_PARTY && notify.notifyId == PARTY_WINDOW_NOTIFY_CONFIRM) {
        // The request {question, confirm label, cancel label, kind, member type, id} is the context
        // menu's create record; a newer question replaces an open one.
        if (notify.data)
            GmViewOpenDialog(view, GM_DLG_PARTY_CONTEXT, true, reinterpret_cast<uintptr_t>(notify.data));
        return true;
    }
    if (notify.childCode == first + GM_DLG_PARTY_CONTEXT &&
        notify.notifyId == PARTY_CONTEXT_NOTIFY_ACCEPTED) {
        const auto* values = static_cast<const uint32_t*>(notify.data);
        const HFrame party = FrameGetChild(view, CHILD_PARTY);
        if (party && values && values[0] && values[2])
            FrameSendMsg(party, PARTY_WINDOW_MSG_CONFIRMED, notify.data, nullptr);
        GmViewOpenDialog(view, GM_DLG_PARTY_CONTEXT, false, 0);
        return true;
    }
    if (notify.childCode == first + GM_DLG_SELECT_MISSION &&
        notify.notifyId == SELECT_MISSION_NOTIFY_CLOSED) {
        const uint32_t busy = 0;
        FrameBroadcastMsg(UI_MSG_MISSION_BUTTON_BUSY, &busy, nullptr);
        return true;
    }
    if (notify.childCode == first + GM_DLG_SELECT_MISSION &&
        notify.notifyId == SELECT_MISSION_NOTIFY_CHOSEN) {
        if (notify.data) {
            uint32_t choice[2];
            std::memcpy(choice, notify.data, sizeof(choice));
            FrameBroadcastMsg(UI_MSG_MISSION_SELECT, choice, nullptr);
        }
        return true;
    }
    return false;
}
