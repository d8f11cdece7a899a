// The pre-game scene: the frame that fills the screen before the player is in the game. It hosts
// the login screen (child 0) and the character list (child 1), answers its screen state and passes
// its children's notifications on to the state driver.
//
// Create parameter: the account name (a wide string) to open the login screen with it; null opens
// the character list at once (the player is still logged in).
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_LIST = 1,
    UI_PREGAME_CHILD_PLAY_STYLE = 2,
    UI_PREGAME_CHILD_DNSTAT = 3,
};
// The login screen's child that takes an automatic login's password.
constexpr uint32_t UI_PREGAME_LOGIN_CHILD_PASSWORD = 11;

// Messages the scene takes.
enum : uint32_t {
    UI_PREGAME_MSG_LEAVE_CREATION = 86,  // leave the creation preview
    UI_PREGAME_MSG_ENTER_CREATION = 87,  // enter the creation preview
    UI_PREGAME_MSG_GET_STATE = 94,       // out: uint32_t, one of UI_STATE_PREGAME_*
    UI_PREGAME_MSG_AUTO_LOGIN = 95,      // data: const UiPregameAutoLogin*
    UI_PREGAME_MSG_LOGGED_IN = 96,       // data: the login reply; opens the character list
    UI_PREGAME_MSG_SHOW = 99,  // data: the value in place of the pointer; 1 shows the scene's screen again
};
// The login screen's child 11 receives message 86 with the password.
constexpr uint32_t UI_PREGAME_LOGIN_MSG_AUTO = 86;

struct UiPregameAutoLogin {
    const char16_t* accountName;
    const char16_t* password;
    const char16_t* characterName;
};

// What the scene tells the state driver (the data of its children's notifications passes on).
enum : uint32_t {
    UI_PREGAME_NOTIFY_ACCOUNT_CREATE = 7,
    UI_PREGAME_NOTIFY_ACCOUNT_EDIT = 8,
    UI_PREGAME_NOTIFY_ACCOUNT_CREATE_NEW = 9,
    UI_PREGAME_NOTIFY_ACCOUNT_EDIT_2000 = 10,
    UI_PREGAME_NOTIFY_11 = 11,
    UI_PREGAME_NOTIFY_LOGGED_IN = 12,
    UI_PREGAME_NOTIFY_PLAY = 13,
    UI_PREGAME_NOTIFY_ACCOUNT_NAME = 14,
    UI_PREGAME_NOTIFY_CREATE = 15,
};

uint32_t UiPregameProc(const FrameMsgHdr& hdr, void* data, void* out);
// A child's notification as the scene relays it: the code the parent gets, 0 when the scene
// keeps it to itself.
uint32_t UiPregameRelayCode(uint32_t childCode, uint32_t notifyCode);
