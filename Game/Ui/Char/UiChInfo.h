// The panel of the selected character: name, professions, PvP or roleplay, campaign, level, last
// place and badges, all read from the character's summary.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_CH_INFO_MSG_CHAPTER = 86,    // out: int32_t, -1 when the summary is not valid
    UI_CH_INFO_MSG_PVP = 87,        // out: int32_t
    UI_CH_INFO_MSG_PRIMARY = 88,    // out: int32_t, 11 for none
    UI_CH_INFO_MSG_SECONDARY = 89,  // out: int32_t, 11 for none
    UI_CH_INFO_MSG_VALID = 90,      // out: int32_t
    UI_CH_INFO_MSG_SHOW = 91,       // data: the character's name
};
enum : uint32_t {
    UI_CH_INFO_CHILD_CHAPTER = 0,
    UI_CH_INFO_CHILD_LEVEL = 1,
    UI_CH_INFO_CHILD_LOCATION = 2,
    UI_CH_INFO_CHILD_NAME = 3,
    UI_CH_INFO_CHILD_PROFESSIONS = 4,
    UI_CH_INFO_CHILD_INVALID = 5,
    UI_CH_INFO_CHILD_STYLE = 6,
    UI_CH_INFO_CHILD_BADGE0 = 7,
    UI_CH_INFO_BADGES = 4,
};
constexpr uint32_t UI_CH_INFO_PROFESSION_NONE = 11;

uint32_t UiChInfoProc(const FrameMsgHdr& hdr, void* data, void* out);
// The panel's backdrop, a class the select screen puts over the panel: the art reaches 36 units
// below the panel so that the badge row never sits on the bare scene.
constexpr uint32_t UI_CH_INFO_BACKGROUND_ART = 296984;
constexpr float UI_CH_INFO_BACKGROUND_DROP = 36;
uint32_t UiChInfoBackgroundProc(const FrameMsgHdr& hdr, void* data, void* out);
