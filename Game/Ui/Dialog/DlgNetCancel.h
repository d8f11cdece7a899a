// The network wait dialog: a message box with one cancel button that a window makes its child
// while it waits for a server reply. It stays hidden for its first three seconds, so a quick reply
// (the owner destroys it) never shows it. Any child code; the owner treats the button's
// notification (UI_ERROR_NOTIFY_ACCEPTED's value, 8) as a cancel.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The styles the dialog gives itself on class create.
constexpr uint32_t DLG_NET_CANCEL_STYLES = 0x101001;
constexpr uint32_t DLG_NET_CANCEL_TIMER = 0;
constexpr float DLG_NET_CANCEL_SHOW_SECONDS = 3.0f;
constexpr uint32_t DLG_NET_CANCEL_TEXT_BUTTON = 24;
constexpr uint32_t DLG_NET_CANCEL_TEXT_MESSAGE = 342;
// The cancel button's notification to the owner.
constexpr uint32_t DLG_NET_CANCEL_NOTIFY_CANCEL = 8;

uint32_t DlgNetCancelProc(const FrameMsgHdr& hdr, void* data, void* out);
