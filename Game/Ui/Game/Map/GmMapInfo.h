// The map info and travel panel: opens on the world map for a clicked tag and shows the map's
// picture, name and description, the district to travel to (or, for the passage to other worlds,
// the list of their ports) and the guild that holds a contested place. It does not travel by
// itself: Travel notifies the world map, which reads the destination (message 86).
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Create parameter (a pointer to it): the map and the callout's target in the parent's frame.
struct GmMapInfoCreate {
    uint32_t mapId;
    float anchorX;
    float anchorY;
};
// Message 86's answer.
struct GmMapInfoDestination {
    uint32_t language;  // 18: none
    int32_t district;   // 0: any; -1: none
    uint32_t mapId;     // 883: none
    int32_t territory;  // 7: none
};
constexpr uint32_t GM_MAP_INFO_MSG_GET_DESTINATION = 86;  // out: GmMapInfoDestination*
constexpr uint32_t GM_MAP_INFO_NOTIFY_TRAVEL = 7;

enum : uint32_t {
    GM_MAP_INFO_CHILD_BORDER_THUMB = 0,
    GM_MAP_INFO_CHILD_CANCEL = 1,
    GM_MAP_INFO_CHILD_TRAVEL = 2,
    GM_MAP_INFO_CHILD_DISTRICT = 3,
    GM_MAP_INFO_CHILD_GAP_PORTS = 4,
    GM_MAP_INFO_CHILD_PORTS = 5,
    GM_MAP_INFO_CHILD_THUMB = 6,
    GM_MAP_INFO_CHILD_TABARD = 7,
    GM_MAP_INFO_CHILD_DESCRIPTION = 8,
    GM_MAP_INFO_CHILD_PORTS_TITLE = 9,
    GM_MAP_INFO_CHILD_TITLE = 10,
};
constexpr uint32_t GM_MAP_INFO_TABARD_ART = 175175;

uint32_t GmMapInfoProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmMapInfoTabardProc(const FrameMsgHdr& hdr, void* data, void* out);
// The ports of other worlds the passage of a map lists (empty when none: the world map then opens
// no panel for it).
uint32_t GmMapInfoCountPorts(uint32_t mapId);
// The form the panel of a map wears.
const char16_t* GmMapInfoFormName(uint32_t mapId);
