// The animation monitor: a diagnostic window ("Animation Monitor") with one row per monitored
// agent showing its id, name, sequence and animation. The game view makes it, hidden, at the first
// update and forwards the updates; closing only hides it.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// UI_MSG_ANIM_MONITOR_UPDATE's record.
struct GmAnimMonitorUpdate {
    uint32_t agentId;
    const char16_t* name;  // coded texts
    const char16_t* sequence;
    const char16_t* animation;
};
enum : uint32_t {
    GM_ANIM_CHILD_HEADER_FIRST = 0,  // 0..3
    GM_ANIM_CHILD_DIVIDER = 4,
    GM_ANIM_CHILD_ROWS = 5,
};
enum : uint32_t {
    GM_ANIM_ROW_CHILD_AGENT = 0,
    GM_ANIM_ROW_CHILD_NAME = 1,
    GM_ANIM_ROW_CHILD_SEQUENCE = 2,
    GM_ANIM_ROW_CHILD_ANIMATION = 3,
};
// The columns' x as fractions of the width.
constexpr float GM_ANIM_COLUMN_X[4] = {0.0f, 0.1f, 0.45f, 0.625f};
constexpr float GM_ANIM_COLUMN_W[4] = {0.085f, 0.335f, 0.16f, 0.39f};
uint32_t GmAnimMonitorProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmAnimMonitorRowProc(const FrameMsgHdr& hdr, void* data, void* out);
// The rows list (the view's page).
HFrame GmAnimMonitorRows(HFrame monitor);
