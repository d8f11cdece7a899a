// The effect monitor: one agent's lasting skill effects (or, in its upkeep form, the effects the
// agent maintains on others) as a row or column of icons in a fixed order of groups, with the
// mission, agent counter and morale icons in front. Icons arrive with a short animation, count
// down and blink before their effect ends, show a tooltip, and turn clicks into target choices or
// call-outs to the party.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// Monitor styles.
constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000;    // takes the offered size, no measuring of its own
constexpr uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;  // shows the maintained effects
constexpr uint32_t GM_EFFECT_STYLE_LARGE = 0x4000;   // icons with the larger activation and plain texts
// Icon style of the larger activation.
constexpr uint32_t GM_EFFECT_ICON_STYLE_LARGE = 0x1000;

// Monitor messages.
enum : uint32_t {
    GM_EFFECT_MSG_AGENT = 86,      // data: agent id
    GM_EFFECT_MSG_ICON_SIZE = 87,  // data: the float's bits
    GM_EFFECT_MSG_OVERRIDE = 88,   // data: 0 automatic, 1 towards the origin, 2 away from it
};
// Icon messages.
enum : uint32_t {
    GM_EFFECT_ICON_MSG_ANIMATE = 86,
    GM_EFFECT_ICON_MSG_DIRECTION = 87,  // data: direction flags
    GM_EFFECT_ICON_MSG_ADD_BUFF = 88,   // data: const CharBuffTarget* (skill icons)
    GM_EFFECT_ICON_MSG_STATE = 89,      // out: GmEffectSkillIconState (skill icons, tests)
};
// What icons tell their monitor.
enum : uint32_t {
    GM_EFFECT_NOTIFY_ACTIVATE = 7,
    GM_EFFECT_NOTIFY_REMOVE = 8,
};
// Child codes of the monitor.
enum : uint32_t {
    CTL_EFFECT_MISSION = 1,
    CTL_EFFECT_COUNTER = 2,
    CTL_EFFECT_MORALE = 3,
    CTL_EFFECT_SKILL_FIRST = 4,
    CTL_EFFECT_SKILL_TERM = 0x1000004,
    CTL_EFFECT_UPKEEP_FIRST = 0x1000004,
    CTL_EFFECT_UPKEEP_TERM = 0x2000004,
};
// Skill and buff ids of an icon stay below this.
constexpr uint32_t GM_EFFECT_ID_LIMIT = 0xffffff;
// The user data of an icon not yet sorted, and the group of skills of types without a group.
constexpr uint32_t GM_EFFECT_GROUP_UNSORTED = 14;
// The skill that stands for the mission's status.
constexpr uint32_t GM_EFFECT_MISSION_SKILL = 1912;
// Direction flags.
enum : uint32_t {
    GM_EFFECT_DIR_LEFTWARDS = 0x1,
    GM_EFFECT_DIR_DOWNWARDS = 0x2,
    GM_EFFECT_DIR_VERTICAL = 0x4,
};
// Children of the icons: the skill icon's picture and its animation; the others' the other way
// round, and their texts.
enum : uint32_t {
    GM_EFFECT_SKILL_CHILD_IMAGE = 0,
    GM_EFFECT_SKILL_CHILD_ANIMATION = 1,
    GM_EFFECT_ICON_CHILD_ANIMATION = 0,
    GM_EFFECT_ICON_CHILD_IMAGE = 1,
    GM_EFFECT_ICON_CHILD_TEXT = 2,  // counter and morale
    GM_EFFECT_MISSION_CHILD_PROGRESS = 2,
    GM_EFFECT_MISSION_CHILD_TEXT = 3,
};

uint32_t GmEffectProc(const FrameMsgHdr& hdr, void* data, void* out);
// The largest icon edge a monitor starts with; the game view reads it.
float GmEffectGetDefaultIconSize();

// Skill icon: create parameter const GmEffectSkillIconCreate*.
struct GmEffectSkillIconCreate {
    uint32_t agentId;
    uint32_t skillId;
};
uint32_t GmEffectSkillIconProc(const FrameMsgHdr& hdr, void* data, void* out);
// Upkeep icon: create parameter const GmEffectUpkeepIconCreate*.
struct CharBuffSource;
struct GmEffectUpkeepIconCreate {
    uint32_t agentId;
    const CharBuffSource* upkeep;
};
uint32_t GmEffectUpkeepIconProc(const FrameMsgHdr& hdr, void* data, void* out);
// Status icons: create parameter the agent id as the pointer's value (0 for the mission icon).
uint32_t GmEffectMissionIconProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmEffectCounterIconProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmEffectMoraleIconProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- The rules, for the monitor and its tests ----
// The sort group of a skill type (GM_EFFECT_GROUP_UNSORTED for types without one).
uint32_t GmEffectSkillTypeGroup(uint32_t skillType);
// Seconds before the end at which a countdown of the given length starts blinking.
float GmEffectBlinkLead(float seconds);
// The time to the next blink, the countdown ending at end and the last blink at blinkAt.
float GmEffectBlinkStep(float end, float blinkAt);
// Direction flags of a monitor of the given size whose centre lies at the given place of a root of
// the given size (y up).
uint32_t GmEffectDirectionFlags(Vec2 centre, Vec2 root, Vec2 size, uint32_t directionOverride);
// The tooltip placement and anchor for direction flags.
void GmEffectTipPlacement(uint32_t directionFlags, uint32_t* placement, uint32_t* anchor);
// The size a monitor asks for, offered {w, h}, with icons of at most iconSize.
Vec2 GmEffectMeasure(float iconSize, uint32_t icons, float w, float h);
// The mission icon's state: false when the map's kind cannot be completed.
struct GmEffectMissionState {
    bool canBeCompleted;
    bool usesMedals;
    bool isComplete;
};
GmEffectMissionState GmEffectGetMissionState();
bool GmEffectMissionDone();
TextId GmEffectMissionTipTextId();

// A skill icon's entries and timer (tests).
struct GmEffectSkillIconState {
    uint32_t entries;
    uint32_t shownLevel;
    float total;
    float elapsed;
    float end;
    float blinkAt;
    bool timing;
};
bool GmEffectSkillIconGetState(HFrame icon, GmEffectSkillIconState* out);
