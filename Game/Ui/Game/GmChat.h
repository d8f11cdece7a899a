// The in-game chat window: a strip of six channel tabs, the message line, the whisper-name line,
// the channel filters, the state button and the log. It composes what the player types into one
// line for the server, runs the slash commands the client handles itself, keeps the line legal
// for the account's territory while it is typed, and keeps its state, tab and unsent text across
// its own re-creation.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The window's own messages.
enum : uint32_t {
    GMCHAT_MSG_CLOSE_INPUT = 86,
    GMCHAT_MSG_FOCUS = 87,
    GMCHAT_MSG_IS_CLOSED = 88,  // out: uint32_t
    GMCHAT_MSG_OPEN = 89,
    GMCHAT_MSG_OPEN_QUICK = 90,
    GMCHAT_MSG_WHISPER = 91,  // data: name
};

enum : uint32_t {
    GMCHAT_CHILD_STATE_BTN = 0,
    GMCHAT_CHILD_MESSAGE = 1,
    GMCHAT_CHILD_NAME = 2,
    GMCHAT_CHILD_FILTERS = 3,
    GMCHAT_CHILD_LOG = 4,
    GMCHAT_CHILD_TABS = 5,
    GMCHAT_CHILD_WARNING = 0x1000000,  // the message line's warning bubble
};

// The window's notifications from its edit lines.
enum : uint32_t {
    GMCHAT_NOTIFY_COLOR = 13,  // out: uint32_t colour
    GMCHAT_NOTIFY_KEY = 14,    // data: FrameKeyMsg
};

constexpr uint32_t GMCHAT_KEY_COMMAND = 192;  // opens the line with "/"
constexpr uint32_t GMCHAT_KEY_CALL = 148;     // held: a click becomes a call-out

uint32_t GmChatProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatEditProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatFiltersProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatWarningProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatPassiveClassProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatActiveClassProc(const FrameMsgHdr& hdr, void* data, void* out);

// False while observing a match; else whether any key mapped to the call action is down.
bool GmChatIsCallKeyDown();

// The window's state (0 log only, 1 full input, 2 quick input) and tab, for tests and the view.
uint32_t GmChatGetState(HFrame chat);
uint32_t GmChatGetTab(HFrame chat);
uint32_t GmChatGetFailureFlags(HFrame chat);
