// The root frame "Root": the window buttons, the state driver's frame "Game", the in-game menu and
// the options window; the interface's global keys (network graph, interface on and off,
// screenshot, language), web pages, the chat log's feed, the play-time reminder and the rating
// notice, and the per-frame duties while no game view draws.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

uint32_t UiRootProc(const FrameMsgHdr& hdr, void* data, void* out);

// Root children by code.
enum : uint32_t {
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_MENU = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_MOCK_DEVICE = 3,
    UI_ROOT_CHILD_BTN_EXIT = 4,
    UI_ROOT_CHILD_BTN_RESTORE = 5,
    UI_ROOT_CHILD_BTN_MIN = 6,
    UI_ROOT_CHILD_RATING = 7,
    UI_ROOT_CHILD_URL_CONFIRM = 9,
    // The notice that a web page did not open (no browser answered).
    UI_ROOT_CHILD_NO_BROWSER = 10,
};

// The root's registered keys.
enum : uint32_t {
    UI_ROOT_KEY_SCREENSHOT = 174,
    UI_ROOT_KEY_LANGUAGE = 187,
    UI_ROOT_KEY_INTERFACE = 72,
    UI_ROOT_KEY_DEBUG = 41,
    UI_ROOT_KEY_MENU = 135,
    UI_ROOT_KEY_OPTIONS = 141,
    UI_ROOT_KEY_OPTIONS_IN_GAME = 193,
};

// The root's timers: the rating notice (0) and the play-time reminder (1).
constexpr uint32_t UI_ROOT_TIMER_RATING = 0;
constexpr uint32_t UI_ROOT_TIMER_REMINDER = 1;
// Asks the browser launcher, a few times a second for a few seconds, whether it opened the page.
constexpr uint32_t UI_ROOT_TIMER_OPENER = 2;
constexpr float UI_ROOT_OPENER_SECONDS = 0.25f;
constexpr uint32_t UI_ROOT_OPENER_ASKS = 20;
constexpr uint32_t UI_ROOT_REMINDER_SECONDS = 300;

// Opens the address at once or after the player confirms it, by the warning preference of its
// kind. Only http and https addresses are opened; any other is declined with a log line.
void UiRootOpenUrl(HFrame root, const char* url);
// The network graph runs (debug display on).
bool UiRootNetGraphShown();
// The ping graph runs beside it (a game master's debug display).
bool UiRootPingGraphShown();
// The message-queue flush interval the render duty gives the game client.
uint32_t UiRootMsgQueueFlushMs();
