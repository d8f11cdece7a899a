// The least pre-game scene: its screen state, the automatic login hand-over and the relay of its
// children's notifications. The scene's models, camera and chapter come with its own work.
#include "Game/Ui/Pregame/UiPregame.h"

#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Ui.h"

namespace UiPregameDetail {

struct Relay {
    uint32_t childCode;
    uint32_t notifyCode;
    uint32_t parentCode;
};
// What the scene passes on unchanged to the state driver; the rest it handles itself.
constexpr Relay RELAYS[] = {
    {UI_PREGAME_CHILD_LOGIN, 7, UI_PREGAME_NOTIFY_LOGGED_IN},
    {UI_PREGAME_CHILD_LOGIN, 8, UI_PREGAME_NOTIFY_ACCOUNT_CREATE},
    {UI_PREGAME_CHILD_LOGIN, 9, UI_PREGAME_NOTIFY_ACCOUNT_EDIT_2000},
    {UI_PREGAME_CHILD_LIST, 7, UI_PREGAME_NOTIFY_ACCOUNT_EDIT},
    {UI_PREGAME_CHILD_LIST, 13, UI_PREGAME_NOTIFY_11},
    {UI_PREGAME_CHILD_LIST, 15, UI_PREGAME_NOTIFY_PLAY},
    {UI_PREGAME_CHILD_LIST, 17, UI_PREGAME_NOTIFY_ACCOUNT_NAME},
    {UI_PREGAME_CHILD_PLAY_STYLE, 8, UI_PREGAME_NOTIFY_CREATE},
};

bool Alive(HFrame frame, uint32_t code) {
    const HFrame child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child);
}

uint32_t ScreenState(HFrame frame) {
    if (Alive(frame, UI_PREGAME_CHILD_PLAY_STYLE))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (Alive(frame, UI_PREGAME_CHILD_LIST))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (Alive(frame, UI_PREGAME_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

void OpenList(HFrame frame) {
    if (const HFrame login = FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN))
        FrameDestroy(login);
    if (!FrameGetChild(frame, UI_PREGAME_CHILD_LIST))
        FrameCreate(frame, FRAME_STYLE_FILL_PARENT | 0x80, UI_PREGAME_CHILD_LIST, UiChSelectProc, nullptr,
                    u"CharList");
}

void OnCreate(HFrame frame, void* data) {
    const void* param = data ? *static_cast<void* const*>(data) : nullptr;
    if (param)
        FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc,
                    const_cast<void*>(param), u"ActFrLogin");
    else
        OpenList(frame);
}

void OnAutoLogin(HFrame frame, const UiPregameAutoLogin* login) {
    if (!login)
        return;
    const HFrame screen = FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN);
    if (const HFrame field = screen ? FrameGetChild(screen, UI_PREGAME_LOGIN_CHILD_PASSWORD) : 0)
        FrameSendMsg(field, UI_PREGAME_LOGIN_MSG_AUTO, const_cast<char16_t*>(login->password), nullptr);
}

void OnNotify(HFrame frame, const FrameNotifyData& notify) {
    if (const uint32_t code = UiPregameRelayCode(notify.childCode, notify.notifyId))
        FrameNotify(frame, code, notify.data, notify.out);
}

}  // namespace UiPregameDetail

uint32_t UiPregameRelayCode(uint32_t childCode, uint32_t notifyCode) {
    for (const auto& relay : UiPregameDetail::RELAYS) {
        if (relay.childCode == childCode && relay.notifyCode == notifyCode)
            return relay.parentCode;
    }
    return 0;
}

uint32_t UiPregameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiPregameDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(frame, data);
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(frame, *static_cast<const FrameNotifyData*>(data));
            return 0;
        case UI_PREGAME_MSG_GET_STATE:
            if (out)
                *static_cast<uint32_t*>(out) = ScreenState(frame);
            return 0;
        case UI_PREGAME_MSG_AUTO_LOGIN:
            OnAutoLogin(frame, static_cast<const UiPregameAutoLogin*>(data));
            return 0;
        case UI_PREGAME_MSG_LOGGED_IN:
            OpenList(frame);
            return 0;
        case UI_PREGAME_MSG_LEAVE_CREATION:
            if (const HFrame page = FrameGetChild(frame, UI_PREGAME_CHILD_PLAY_STYLE))
                FrameDestroy(page);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
