// The character summary as the screens read it. The bytes go through the mission client's codec;
// this side keeps the short forms the login server still sends, the reset of an invalid record
// and the comparison that decides whether the server needs a new one.
#include "Game/Ui/Char/UiChSummary.h"

#include "Base/Os/Assert.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"

#include <cstring>

namespace UiChSummaryDetail {

constexpr uint32_t APPEARANCE_ONLY_BYTES = 8;
constexpr uint32_t PROFESSION_SHIFT = 20;
constexpr uint32_t PROFESSION_MASK = 0xF;

void ResetLocation(UiChSummary* summary) {
    summary->mapId = 0;
    summary->locationTag = UI_CH_SUMMARY_LOCATION_DEFAULT;
    memset(summary->guildHall, 0, sizeof(summary->guildHall));
}

// PvP, the badges and the parts stay: an invalid record tells nothing about them.
uint32_t Invalid(UiChSummary* summary) {
    summary->appearance = 0;
    summary->chapter = 1;
    summary->level = 0;
    summary->secondary = 0;
    ResetLocation(summary);
    return 0;
}

bool MapKeepsLocation(uint32_t mapId) {
    if (mapId >= MISSIONS)
        return false;
    const ConstMission* row = ConstMissionGetClientData(mapId);
    return row && (row->flags & UI_CH_SUMMARY_MAP_FLAG_NO_LOCATION);
}

bool SameParts(const UiChSummary& summary, const UiChSummaryValues& values) {
    if (values.itemCount != summary.parts.Count())
        return false;
    for (uint32_t i = 0; i < values.itemCount; ++i) {
        const UiChSummaryPart& part = summary.parts[i];
        if (part.compositeId != values.ids[i] || part.color != values.colors[i] ||
            part.extra != values.extras[i])
            return false;
    }
    return true;
}

bool Same(const UiChSummary& summary, const UiChSummaryValues& values) {
    if (summary.pvp != values.pvp || summary.appearance != values.appearance ||
        summary.level != values.level || summary.chapter != values.chapter ||
        summary.secondary != values.secondary)
        return false;
    if (values.mapFlag && (memcmp(summary.guildHall, values.guildHall, sizeof(values.guildHall)) != 0 ||
                           summary.mapId != values.mapId || summary.locationTag != values.locationTag))
        return false;
    return summary.badge15 == values.badge15 && summary.badge16 == values.badge16 &&
           summary.badge17 == values.badge17 && SameParts(summary, values);
}

}  // namespace UiChSummaryDetail

uint32_t UiChSummaryDecode(UiChSummary* summary, uint32_t length, const void* bytes, uint32_t* upgraded) {
    using namespace UiChSummaryDetail;
    ASSERT(summary);
    if (upgraded)
        *upgraded = 0;
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (length && !data)
        return Invalid(summary);
    // Older servers keep only the appearance word, or a single zero byte for none.
    if (length == APPEARANCE_ONLY_BYTES) {
        summary->appearance =
            uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        ResetLocation(summary);
        return 1;
    }
    if (length == 1 && data[0] == 0) {
        summary->appearance = 0;
        ResetLocation(summary);
        return 1;
    }
    MissionSummary decoded;
    bool converted = false;
    const bool valid = MissionCliDecodeSummary(length, data, &decoded, &converted);
    if (upgraded)
        *upgraded = converted ? 1 : 0;
    if (!valid)
        return Invalid(summary);
    summary->appearance = decoded.appearance;
    summary->chapter = decoded.chapter;
    memcpy(summary->guildHall, decoded.guild, sizeof(summary->guildHall));
    summary->parts.Clear();
    for (uint32_t i = 0; i < decoded.itemCount && i < UI_CH_SUMMARY_PARTS; ++i)
        summary->parts.Add({decoded.itemId[i], decoded.itemValue[i], decoded.itemByte[i]});
    summary->level = decoded.level;
    summary->mapId = decoded.mapId;
    summary->locationTag = decoded.summaryValue;
    summary->pvp = decoded.pvp;
    summary->secondary = decoded.secondary;
    summary->badge14 = decoded.flag14;
    summary->badge15 = decoded.flag15;
    summary->badge16 = decoded.flag16;
    summary->badge17 = decoded.flag17;
    return 1;
}

void UiChSummaryEncode(const UiChSummary& summary, TArray<uint8_t>* bytes) {
    ASSERT(bytes);
    MissionSummary out = {};
    out.appearance = summary.appearance;
    out.chapter = summary.chapter;
    memcpy(out.guild, summary.guildHall, sizeof(out.guild));
    out.itemCount = summary.parts.Count() < UI_CH_SUMMARY_PARTS ? summary.parts.Count() : UI_CH_SUMMARY_PARTS;
    for (uint32_t i = 0; i < out.itemCount; ++i) {
        out.itemId[i] = summary.parts[i].compositeId;
        out.itemValue[i] = summary.parts[i].color;
        out.itemByte[i] = summary.parts[i].extra;
    }
    out.level = summary.level;
    out.mapId = summary.mapId;
    out.summaryValue = summary.locationTag;
    out.pvp = summary.pvp;
    out.secondary = summary.secondary;
    out.flag14 = summary.badge14;
    out.flag15 = summary.badge15;
    out.flag16 = summary.badge16;
    out.flag17 = summary.badge17;
    MissionCliEncodeSummary(out, bytes);
}

uint32_t UiChSummarySet(UiChSummary* summary, const UiChSummaryValues& values) {
    using namespace UiChSummaryDetail;
    ASSERT(summary);
    ASSERT(values.itemCount <= UI_CH_SUMMARY_PARTS);
    if (Same(*summary, values))
        return 0;
    if (values.mapFlag && !MapKeepsLocation(values.mapId)) {
        memcpy(summary->guildHall, values.guildHall, sizeof(summary->guildHall));
        summary->mapId = values.mapId;
        summary->locationTag = values.locationTag;
    }
    summary->pvp = values.pvp;
    summary->appearance = values.appearance;
    summary->level = values.level;
    // A PvP character belongs to no campaign.
    summary->chapter = values.pvp && values.chapter == 1 ? 0 : values.chapter;
    summary->secondary = values.secondary;
    summary->badge14 = values.badge14;
    summary->badge15 = values.badge15;
    summary->badge16 = values.badge16;
    summary->badge17 = values.badge17;
    summary->parts.Clear();
    for (uint32_t i = 0; i < values.itemCount; ++i)
        summary->parts.Add({values.ids[i], values.colors[i], values.extras[i]});
    return 1;
}

uint32_t UiChSummaryGetPart(const UiChSummary& summary, uint32_t index, uint32_t* compositeId,
                            uint32_t* color, uint32_t* extra) {
    ASSERT(compositeId);
    ASSERT(color);
    if (index >= summary.parts.Count()) {
        *compositeId = *color = 0;
        if (extra)
            *extra = 0;
        return 0;
    }
    *compositeId = summary.parts[index].compositeId;
    *color = summary.parts[index].color;
    if (extra)
        *extra = summary.parts[index].extra;
    return 1;
}

uint32_t UiChSummaryGetProfession(const UiChSummary& summary) {
    using namespace UiChSummaryDetail;
    return (summary.appearance >> PROFESSION_SHIFT) & PROFESSION_MASK;
}

bool UiChSummaryHasGuildHall(const UiChSummary& summary) {
    return summary.guildHall[0] || summary.guildHall[1] || summary.guildHall[2] || summary.guildHall[3];
}

bool UiChSummaryUsable(UiChSummary* summary, uint32_t length, const void* bytes) {
    uint32_t upgraded = 0;
    return UiChSummaryDecode(summary, length, bytes, &upgraded) == 1 && !upgraded;
}
