// The skill monitor (the skills the selected agent activates and uses: a bar while a skill warms
// up, a short-lived picture for each one used at once) and the warm-up bar (the controlled
// character's own activations of 1.5 seconds or longer). Both are made of skill progress controls
// that fade in, and fade out and go a while after their skill's time has passed.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t CHILD_MONITOR_FIRST = 0x1000000;
constexpr uint32_t CHILD_MONITOR_TERM = 0x1FFFFFF;
constexpr uint32_t CHILD_FAST_BOOST_FIRST = 0x1000000;
constexpr uint32_t CHILD_FAST_BOOST_TERM = 0x1FFFFFF;
constexpr uint32_t CHILD_WARMUP_FIRST = 0x2000000;
constexpr uint32_t CHILD_WARMUP_TERM = 0x2FFFFFF;
// How long an entry stays after its activation time, and its fade out.
constexpr float GM_SK_MONITOR_LINGER_SECONDS = 5;
constexpr float GM_SK_MONITOR_FADE_SECONDS = 1;
// The shortest activation the warm-up bar shows.
constexpr float GM_SK_WARMUP_MIN_SECONDS = 1.5f;

// The next code of a range, wrapping at its term.
uint32_t GmSkMonitorNextCode(uint32_t code, uint32_t first, uint32_t term);
// The warm-up bar's desired height for an available size.
float GmSkWarmupHeight(float width, float height);

uint32_t GmSkMonitorProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmSkAgentMonitorProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmSkWarmupProc(const FrameMsgHdr& hdr, void* data, void* out);
