// "DnStat", the 16 x 16 status icon of the pre-game screens and the game view: the game link's
// quality by round-trip time (three pictures), a spinner while content downloads, and a tooltip
// with the frame rate, the round-trip times, the game server's address and the amount downloaded.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

uint32_t DnStatProc(const FrameMsgHdr& hdr, void* data, void* out);
// Switches download tracking on or off; off ends a running tracking.
void DnStatEnable(bool on);

// The picture for the round-trip times: 0 good below 250 ms, 1 below 750 ms, 2 poor, 3 none when
// both times are 0.
constexpr uint32_t DNSTAT_IMAGE_NONE = 3;
uint32_t DnStatImageForPing(uint32_t current, uint32_t average);
// The downloaded amount's text: 47336 {kilobytes} below 1,024,000 bytes, else 47337 {megabytes,
// tenths}; the text id and its two numbers.
struct DnStatAmount {
    uint32_t textId;
    uint32_t value1;
    uint32_t value2;
};
DnStatAmount DnStatAmountFor(uint32_t bytes);
// Seconds the spinner stays after the progress last changed.
constexpr float DNSTAT_SPINNER_SECONDS = 3.0f;
