// The title label of the head-up display: a large title with a smaller line below, centred in its
// parent, fading in line by line, staying a while and fading out. One label is live at a time.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

struct GmLabelRequest {
    const char16_t* title;     // coded; null shows an empty line
    const char16_t* subtitle;  // coded or null
    uint32_t emphasis;         // the subtitle takes the emphasised style
    float seconds;             // display time; 0 or less means 4
    uint32_t color;            // both lines
};

// The label frame's create parameter.
struct GmLabelCreate {
    const char16_t* title;
    const char16_t* subtitle;
    int32_t subtitleStyle;
    uint32_t color;
    float delay;    // until the title starts to fade in
    float display;  // from the title's fade-in to the fade-out
    float fade;
};

enum : uint32_t {
    GMLABEL_CHILD_TITLE = 0,
    GMLABEL_CHILD_SUBTITLE = 1,
    GMLABEL_TIMER_TITLE = 0,
    GMLABEL_TIMER_SUBTITLE = 1,
    GMLABEL_TIMER_FADE_OUT = 2,
};
constexpr int32_t GMLABEL_STYLE_TITLE = 10;
constexpr int32_t GMLABEL_STYLE_EMPHASIS = 8;
constexpr int32_t GMLABEL_STYLE_SUBTITLE = 9;
constexpr uint32_t GMLABEL_MAP_NONE = 646;  // the map that never shows its name

uint32_t GmLabelProc(const FrameMsgHdr& hdr, void* data, void* out);
// Hides every live label and shows this one as the parent's child.
HFrame GmLabelShow(HFrame parent, uint32_t childCode, const GmLabelRequest& request);
HFrame GmLabelShowWith(HFrame parent, uint32_t childCode, const GmLabelCreate& create);
// Every live label fades out over a second; the live list empties.
void GmLabelHideAll();
// The current map's name label (child code 0), when the map's kind shows one.
HFrame GmLabelShowMapName(HFrame parent);
// The label's packed display and fade seconds.
uint32_t GmLabelGetControlWord(HFrame label);
uint32_t GmLabelLiveCount();

// What the map name label reads of the game state, given by the world map's library (the program
// registers it); without it no map name shows.
struct GmLabelMapInfo {
    uint32_t mapId;
    uint32_t mapKind;
    bool outpost;
    uint32_t nameTextId;
    bool holderFlag;
    uint32_t hallGuildId;  // the guild of a guild hall, 0 until its record arrives
    const char16_t* guildName;
    const char16_t* guildTag;
    const char16_t* holderName;  // null when nobody holds the map
    const char16_t* holderTag;
};
using GmLabelMapInfoProc = bool (*)(GmLabelMapInfo* info);
void GmLabelSetMapInfoProc(GmLabelMapInfoProc proc);
