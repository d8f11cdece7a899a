// The re-authentication prompt: fills the friends list window while the login connection is not
// linked. A text and a button; the button opens the authentication dialog and stays disabled until
// that dialog reports back, so it cannot be pressed twice.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_AUTH = 2,  // the authentication host, while it runs
};
constexpr uint32_t UI_REAUTH_TEXT_BUTTON = 485;
constexpr uint32_t UI_REAUTH_TEXT_MESSAGE = 484;
constexpr uint32_t UI_REAUTH_BUTTON_STYLES = 0x644000;
constexpr uint32_t UI_REAUTH_TEXT_STYLES = 0x24000;

// One prompt at a time (asserts on a second).
uint32_t UiReauthProc(const FrameMsgHdr& hdr, void* data, void* out);
