// The damage monitor: a column of lines, one per skill that recently hurt the player's character,
// with the skill's icon, name and hit count; repeated hits of one skill merge, and a line fades a
// few seconds after its last hit.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_DMG_MONITOR_CHILD_LIST = 0,
};
uint32_t GmDmgMonitorProc(const FrameMsgHdr& hdr, void* data, void* out);

// A line's record.
struct GmDmgMonitorRecord {
    int32_t amount;
    uint32_t skillId;  // 0: a free line
};
enum : uint32_t {
    GM_DMG_LINE_MSG_RESET = 86,
    GM_DMG_LINE_MSG_AGE = 87,     // out: float
    GM_DMG_LINE_MSG_RECORD = 88,  // out: GmDmgMonitorRecord
    GM_DMG_LINE_MSG_HIT = 89,
    GM_DMG_LINE_MSG_SET = 90,  // data: GmDmgMonitorRecord
};
enum : uint32_t {
    GM_DMG_LINE_CHILD_ICON = 0,
    GM_DMG_LINE_CHILD_NAME = 1,
    GM_DMG_LINE_CHILD_COUNT = 2,
};
constexpr float GM_DMG_LINE_FADE_AFTER = 4.75f;
uint32_t GmDmgMonitorLineProc(const FrameMsgHdr& hdr, void* data, void* out);
// A line's height for the monitor's font height.
float GmDmgMonitorLineHeight(float fontHeight);
