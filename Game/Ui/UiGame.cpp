// The state driver "Game": which screens exist, and the state the interface answers from them.
#include "Game/Ui/UiGame.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Game/Download/Download.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Param/LoginInfo.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

const uint32_t UI_GAME_MESSAGE_IDS[UI_GAME_MESSAGES] = {
    UI_MSG_CHAR_CONTROL_RESET,    UI_MSG_CAMERA_MARKER,   UI_MSG_CINEMATIC_BEGIN,
    UI_MSG_TRAVEL_CANCEL_REQUEST, UI_MSG_MAP_READY,       UI_MSG_MAP_LOAD,
    UI_MSG_SUMMARY_REQUEST,       UI_MSG_GAME_LEAVE,      UI_MSG_GAME_LINK_CLOSED,
    UI_MSG_GAME_CONNECT_RESULT,   UI_MSG_GAME_CONNECTING, UI_MSG_SKILL_ICONS_PRELOAD,
    UI_MSG_PARTY_PROMPT,          UI_MSG_SERVER_DIALOG,   UI_MSG_GET_UI_STATE,
    UI_MSG_TRAVEL_TO_MAP_549,     UI_MSG_TRAVEL_TO_KEY,   UI_MSG_TRAVEL_TO_OWN_MAP,
    UI_MSG_TRAVEL_NO_MAP,         UI_MSG_DISTRICT_TRAVEL,
};

UiConnectTarget UiConnectTargetEmpty() {
    UiConnectTarget target = {};
    target.language = -1;
    target.mapId = UI_GAME_MAP_NONE;
    target.territory = -3;
    target.kind = UI_CONNECT_NONE;
    return target;
}

UiConnectTarget UiConnectTargetByMap(uint32_t mapId) {
    UiConnectTarget target = UiConnectTargetEmpty();
    target.kind = UI_CONNECT_BY_MAP;
    target.mapId = mapId;
    return target;
}

UiConnectTarget UiConnectTargetByDistrict(uint32_t mapId, uint32_t districtNumber, int32_t language,
                                          int32_t territory) {
    UiConnectTarget target = UiConnectTargetByMap(mapId);
    target.districtNumber = districtNumber;
    target.language = language;
    target.territory = territory;
    return target;
}

UiConnectTarget UiConnectTargetByKey(const uint8_t (&key)[16]) {
    UiConnectTarget target = UiConnectTargetEmpty();
    target.kind = UI_CONNECT_BY_KEY;
    memcpy(target.key, key, sizeof(target.key));
    return target;
}

namespace UiGameDetail {

uint32_t s_instance;
uint32_t s_flags;
uint32_t s_missionConnectFlags;
uint32_t s_downloadMode;
uint32_t s_downloadModeFrameCount;
UiConnectTarget s_lastTarget = UiConnectTargetEmpty();
UiGameScreens s_screens;

FrameProc Screen(FrameProc chosen) {
    return chosen ? chosen : FrameDefProc;
}

bool Alive(HFrame frame, uint32_t code) {
    const HFrame child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child);
}

void DestroyChild(HFrame frame, uint32_t code) {
    if (const HFrame child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

uint32_t State(HFrame frame) {
    if (Alive(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (Alive(frame, UI_GAME_CHILD_GAME_VIEW))
        return (s_flags & UI_GAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (Alive(frame, UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (Alive(frame, UI_GAME_CHILD_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_EDIT;
    if (Alive(frame, UI_GAME_CHILD_PREGAME)) {
        uint32_t state = UI_STATE_NONE;
        FrameSendMsg(FrameGetChild(frame, UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    return UI_STATE_NONE;
}

void SetDownloadMode(HFrame frame, uint32_t mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterMsg(frame, FRAME_MSG_UPDATE);
}

void OnUpdate(HFrame frame) {
    if (s_downloadModeFrameCount >= 2)
        AssertFailed("s_downloadModeFrameCount < 2", __FILE__, __LINE__);
    if (++s_downloadModeFrameCount < 2)
        return;
    DownloadSetBatchMode(s_downloadMode);
    if (s_downloadMode == UI_GAME_DOWNLOAD_PREGAME)
        DownloadCancelPending();
    FrameUnregisterMsg(frame, FRAME_MSG_UPDATE);
}

void OnCreate(HFrame frame) {
    if (s_instance++)
        AssertFailed("!s_instance++", __FILE__, __LINE__);
    FriendStartEvents();
    MissionCliStartGameEvents();
    for (uint32_t msg : UI_GAME_MESSAGE_IDS)
        FrameRegisterMsg(frame, msg);
    if (const LoginInfo* info = UiGetStartupRecord())
        MissionCliSetAccountName(info->email);
    UiGameShowPregame(frame);
}

void OnDestroy() {
    if (!s_instance || --s_instance)
        AssertFailed("!--s_instance", __FILE__, __LINE__);
    MissionCliStopGameEvents();
    FriendStopEvents();
}

}  // namespace UiGameDetail

void UiGameSetScreens(const UiGameScreens* screens) {
    UiGameDetail::s_screens = screens ? *screens : UiGameScreens{};
}

UiConnectTarget UiGameGetLastTarget() {
    return UiGameDetail::s_lastTarget;
}

uint32_t UiGameGetFlags() {
    return UiGameDetail::s_flags;
}

uint32_t UiGameGetConnectFlags() {
    return UiGameDetail::s_missionConnectFlags;
}

void UiGameShowPregame(HFrame frame) {
    using namespace UiGameDetail;
    s_flags = 0;
    SetDownloadMode(frame, UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(frame);
    const char16_t* account = MissionCliGetAccountName();
    const HFrame scene = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME,
                                     Screen(s_screens.pregame ? s_screens.pregame : UiPregameProc),
                                     const_cast<char16_t*>(account), u"Pregame");
    const LoginInfo* info = UiGetStartupRecord();
    if (scene && info && account && account[0] && info->password[0] && info->characterName[0]) {
        UiPregameAutoLogin login = {account, info->password, info->characterName};
        FrameSendMsg(scene, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
    }
    FrameBroadcastMsg(UI_MSG_LOGIN_SCREEN_SHOWN, nullptr, nullptr);
}

uint32_t UiGameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiGameDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(frame);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy();
            break;
        case FRAME_MSG_UPDATE:
            OnUpdate(frame);
            break;
        case UI_MSG_GET_UI_STATE:
            if (!out)
                AssertFailed("state", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = State(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
