// The reconnect dialog: shown when the link to a server is lost, it offers Yes and No and, when
// asked, keeps Yes disabled for a three-second countdown. It only reports the choice to its parent
// (notification 7 for Yes, 8 for No); the parent reconnects and destroys it. Also the countdown
// helpers other windows use to show durations.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// The dialog's create parameter (required).
struct DlgReconnectCreateParam {
    uint32_t countdown;       // non-zero: Yes stays disabled for three seconds
    const char16_t* message;  // the coded message
};
enum : uint32_t {
    DLG_RECONNECT_NOTIFY_YES = 7,
    DLG_RECONNECT_NOTIFY_NO = 8,
};
// Child codes.
enum : uint32_t {
    DLG_RECONNECT_ICON = 0,
    DLG_RECONNECT_MESSAGE = 1,
    DLG_RECONNECT_TIMER = 2,
    DLG_RECONNECT_YES = 3,
    DLG_RECONNECT_NO = 4,
};
uint32_t DlgReconnectProc(const FrameMsgHdr& hdr, void* data, void* out);

// A countdown is a float of seconds, negative while counting.
void UiTimerSet(float* timer, int32_t wholeSeconds);
// Adds the seconds; changed is 1 when the floor of the value moved, else 0.
void UiTimerAdvance(float* timer, float seconds, uint32_t* changed);
int32_t UiTimerWholeSeconds(const float* timer);
// Text 1130 with the minutes and seconds of |floor(timer)|, each as two digits.
CodedString UiFormatMinutesSeconds(const float* timer);
