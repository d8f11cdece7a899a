// Three controls that present one skill: the skill card (icon, name, figures and description; a
// drag source), the skill statistic (one figure: icon, value and tooltip) and the skill progress
// (icon and a timed bar with flashes for completion and interruption).
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// ---- Skill statistic ----
constexpr uint32_t GM_CTL_SKILL_STAT_TYPES = 10;
enum : uint32_t {
    GM_SK_STAT_NONE = 0,
    GM_SK_STAT_ADRENALINE = 1,
    GM_SK_STAT_FIVE = 2,
    GM_SK_STAT_ENERGY = 3,
    GM_SK_STAT_SACRIFICE = 4,
    GM_SK_STAT_ACTIVATION = 5,
    GM_SK_STAT_RECHARGE = 6,
    GM_SK_STAT_UPKEEP = 7,
    GM_SK_STAT_BLANK = 8,
    GM_SK_STAT_COST_MARK = 9,
};
struct GmCtlSkStatCreate {
    uint32_t skillId;
    uint32_t kind;
};
// One row of the kinds: the icon image, the tooltip text.
struct GmCtlSkStatKindDef {
    uint32_t image;
    TextId tipText;
};
const GmCtlSkStatKindDef& GmCtlSkStatKind(uint32_t kind);
// The value text a kind shows for a skill.
CodedString GmCtlSkStatValueText(uint32_t skillId, uint32_t kind);
// The icons: 11 images of 16 x 16 cut from a 128 x 32 art.
constexpr uint32_t GM_CTL_SK_STAT_ICON_ART = 118000;
uint32_t GmCtlSkStatProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Skill progress ----
constexpr uint32_t GM_CTL_SK_PROGRESS_STYLE_COMPACT = 0x1000;
enum : uint32_t {
    GM_CTL_SK_PROGRESS_MSG_FINISHED = 86,
    GM_CTL_SK_PROGRESS_MSG_NO_DURATION = 87,
    GM_CTL_SK_PROGRESS_MSG_INTERRUPTED = 88,
    GM_CTL_SK_PROGRESS_MSG_GET_SKILL = 89,  // out uint32_t
    GM_CTL_SK_PROGRESS_MSG_SET_SKILL = 90,  // skill id by value
    GM_CTL_SK_PROGRESS_MSG_START = 91,      // const float* seconds
};
enum : uint32_t {
    GM_CTL_SK_PROGRESS_CHILD_ICON = 0,
    GM_CTL_SK_PROGRESS_CHILD_FLASH_DONE = 1,
    GM_CTL_SK_PROGRESS_CHILD_FLASH_SHORT = 2,
    GM_CTL_SK_PROGRESS_CHILD_FLASH_LONG = 3,
    GM_CTL_SK_PROGRESS_CHILD_BAR = 4,
};
// The flashes' art.
constexpr uint32_t GM_CTL_SK_FLASH_ART_DONE = 118001;
constexpr uint32_t GM_CTL_SK_FLASH_ART_SHORT = 118002;
constexpr uint32_t GM_CTL_SK_FLASH_ART_LONG = 118003;
struct GmCtlSkFlashCreate {
    const uint32_t* artworkStaticFilename;
    float cellSize[2];
    float insets[4];
    float fadeInSeconds;
    float opacity;
    float fadeOutSeconds;
};
// The three flashes' timing: completion, short and long interruption.
const GmCtlSkFlashCreate& GmCtlSkFlashDef(uint32_t child);
// The bar beside the icon from this width-to-height ratio on.
constexpr float GM_CTL_SK_PROGRESS_WIDE = 1.2f;
uint32_t GmCtlSkProgressProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmCtlSkProgressFlashProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Skill card ----
enum : uint32_t {
    GM_CTL_SK_CARD_MSG_AGENT = 86,  // agent id by value
    GM_CTL_SK_CARD_MSG_FLAGS = 87,  // flags by value
    GM_CTL_SK_CARD_MSG_SKILL = 88,  // skill id by value
};
enum : uint32_t {
    GM_CTL_SK_CARD_CHILD_ICON = 0,
    GM_CTL_SK_CARD_CHILD_COST = 1,
    GM_CTL_SK_CARD_CHILD_ACTIVATION = 2,
    GM_CTL_SK_CARD_CHILD_RECHARGE = 3,
    GM_CTL_SK_CARD_CHILD_EXTRA = 4,
    GM_CTL_SK_CARD_CHILD_DESCRIPTION = 5,
    GM_CTL_SK_CARD_CHILD_TAG = 6,
    GM_CTL_SK_CARD_CHILD_NAME = 7,
};
// The figures a card shows for a skill: the kind of children 1 to 4 (GM_CTL_SKILL_STAT_TYPES: none).
void GmCtlSkCardFigures(uint32_t skillId, uint32_t kinds[4]);
uint32_t GmCtlSkCardProc(const FrameMsgHdr& hdr, void* data, void* out);
