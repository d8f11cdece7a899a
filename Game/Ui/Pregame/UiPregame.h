// The pre-game scene: the frame that fills the screen before the player is in the game. It hosts
// the login screen (child 0), the character list (child 1) and the play-style page that opens
// character creation (child 2), shows the account's characters as animated models standing in the
// chosen campaign chapter scene, flies the camera, plays the pre-game background sound, answers its
// screen state and passes its children's notifications on to the state driver. One exists at a time.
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
    UI_PREGAME_MSG_LEAVE_CREATION = 86,     // leave the creation preview
    UI_PREGAME_MSG_ENTER_CREATION = 87,     // enter the creation preview
    UI_PREGAME_MSG_CREATION_HEIGHT = 88,    // out: float, the creation model's height
    UI_PREGAME_MSG_CREATION_BAND = 89,      // out: float[2], the creation model's screen band
    UI_PREGAME_MSG_SET_COMPOSITE = 90,      // data: the appearance word in place of the pointer
    UI_PREGAME_MSG_SET_EQUIPMENT = 91,      // data: const UiPregameEquipment*
    UI_PREGAME_MSG_PRESENT_CREATION = 92,   // data: the flag in place of the pointer
    UI_PREGAME_MSG_GET_CREATION_SLOT = 93,  // out: uint32_t
    UI_PREGAME_MSG_GET_STATE = 94,          // out: uint32_t, one of UI_STATE_PREGAME_*
    UI_PREGAME_MSG_AUTO_LOGIN = 95,         // data: const UiPregameAutoLogin*
    UI_PREGAME_MSG_LOGGED_IN = 96,          // data: the login reply; opens the character list
    UI_PREGAME_MSG_CAMERA_STATE = 97,       // data: the camera state in place of the pointer
    UI_PREGAME_MSG_LIST_REFRESH = 98,       // passes message 89 on to the character list
    UI_PREGAME_MSG_SHOW = 99,  // data: the value in place of the pointer; 1 shows the scene's screen again
};
struct UiPregameEquipment {
    uint32_t item;
    uint32_t slot;
};
// The background sound the scene downloads and plays once it is in the archive, and the sound it
// plays meanwhile.
constexpr uint32_t UI_PREGAME_SOUND_BACKGROUND = 134812;
constexpr uint32_t UI_PREGAME_SOUND_START = 96693;
// The idle sequence the characters stand in.
constexpr uint32_t UI_PREGAME_SEQ_IDLE = 0x8985FC38;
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
// Whether a pre-game scene exists, and then whether its camera has come to rest at its targets
// (an idling login camera turns on but counts as at rest).
bool UiPregameCameraAtRest(bool* atRest);
// A child's notification as the scene relays it: the code the parent gets, 0 when the scene
// keeps it to itself.
uint32_t UiPregameRelayCode(uint32_t childCode, uint32_t notifyCode);
