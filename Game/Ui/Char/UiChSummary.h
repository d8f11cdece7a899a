// The character summary as the pre-game screens read it: the decoded form of the small record the
// login server keeps with each character (the byte codec lives with the mission client), with the
// defaults, resets and comparisons the screens and the summary upload rely on.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t UI_CH_SUMMARY_LOCATION_DEFAULT = 0x6E657762;
constexpr uint32_t UI_CH_SUMMARY_PARTS = 5;
// Maps of this flag in their client data never become a summary's location.
constexpr uint32_t UI_CH_SUMMARY_MAP_FLAG_NO_LOCATION = 0x400;

struct UiChSummaryPart {
    uint32_t compositeId;
    uint32_t color;
    uint32_t extra;
};

struct UiChSummary {
    uint32_t appearance = 0;
    uint32_t chapter = 1;
    uint32_t guildHall[4] = {};
    TArray<UiChSummaryPart> parts;
    uint32_t level = 0;
    uint32_t mapId = 0;
    uint32_t locationTag = UI_CH_SUMMARY_LOCATION_DEFAULT;
    uint32_t pvp = 0;
    uint32_t secondary = 0;
    uint32_t badge14 = 0;
    uint32_t badge15 = 0;
    uint32_t badge16 = 0;
    uint32_t badge17 = 0;
};

// The values UiChSummarySet compares and takes, in one record.
struct UiChSummaryValues {
    uint32_t pvp;
    uint32_t mapFlag;  // non-zero: map id, location tag and guild hall key count
    uint32_t mapId;
    uint32_t locationTag;
    uint32_t guildHall[4];
    uint32_t appearance;
    uint32_t chapter;
    uint32_t itemCount;
    uint32_t ids[UI_CH_SUMMARY_PARTS];
    uint32_t colors[UI_CH_SUMMARY_PARTS];
    uint32_t extras[UI_CH_SUMMARY_PARTS];
    uint32_t secondary;
    uint32_t level;
    uint32_t badge14;
    uint32_t badge15;
    uint32_t badge16;
    uint32_t badge17;
};

// 1 valid, 0 invalid (the object then holds its reset values). upgraded (may be null) tells that an
// older version was converted; a caller uses a summary only when the result is 1 and it is 0.
uint32_t UiChSummaryDecode(UiChSummary* summary, uint32_t length, const void* bytes, uint32_t* upgraded);
// The version-8 bytes of the object, appended.
void UiChSummaryEncode(const UiChSummary& summary, TArray<uint8_t>* bytes);
// 1 when something the login server keeps changed (and the object took it), 0 when all is the same.
uint32_t UiChSummarySet(UiChSummary* summary, const UiChSummaryValues& values);
uint32_t UiChSummaryGetPart(const UiChSummary& summary, uint32_t index, uint32_t* compositeId,
                            uint32_t* color, uint32_t* extra);
uint32_t UiChSummaryGetProfession(const UiChSummary& summary);
bool UiChSummaryHasGuildHall(const UiChSummary& summary);
// A usable summary: decodes, and needed no upgrade.
bool UiChSummaryUsable(UiChSummary* summary, uint32_t length, const void* bytes);
