// The character's numeric standing: fifteen stats, four faction values, the visibility flags and
// the titles with their tiers. A gain is shown on the character at once, but the new numbers are
// announced only when the character view has played the actions queued before it, so that they
// change when the player sees the deed.
#include "Base/Os/Assert.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Ui/UiMsg.h"

namespace {

constexpr uint32_t STAT_CHAT = 9;
// Must agree with the `block[9]` parameter of `CharCliRecvTitle` and with the nine words
// `CharCliTitleGet` spreads out by hand.
constexpr uint32_t TITLE_BLOCK_WORDS = 9;
// The stats that are the available points of factions 0 to 3.
constexpr uint32_t kFactionStats[CHAR_FACTIONS] = {1, 3, 11, 5};
// Indexed by faction, in the same order as `kFactionStats`.
constexpr uint32_t kFactionMsgs[CHAR_FACTIONS] = {UI_MSG_FACTION_0, UI_MSG_FACTION_1, UI_MSG_FACTION_2,
                                                  UI_MSG_FACTION_3};

// Gains go into `pending`, while the getters read `shown`. The two differ only between a gain and
// its announcement.
struct CharStat {
    uint32_t pending;
    uint32_t shown;
};

// Word 1 of the block holds the title's points. `CharCliRecvTitlePoints` rewrites that word alone,
// and `CharCliTitleEnum` treats zero there as a title to skip.
struct CharTitleRecord {
    uint32_t block[TITLE_BLOCK_WORDS]{};
    CCharString name;
    CCharString format;
};

struct CharTierRecord {
    uint32_t flags = 0;
    uint32_t value = 0;
    CCharString name;
};

struct CharStatsState {
    CharStat stat[CHAR_STATS]{};
    uint32_t factionValue[CHAR_FACTIONS]{};
    uint32_t statVisFlags = 0;
    // Either 0 or 1: whether an `AnnounceStats` call is outstanding, not how many gains it will
    // cover.
    uint32_t pendingStat = 0;
    TArray<CharTitleRecord> titleArray{5};
    TArray<CharTierRecord> titleTierArray{21};
};

// The tiers name ranks of every title and stay; the character's own numbers go.
void StatsReset(CharCliContext*, CharStatsState* state) {
    for (CharStat& stat : state->stat)
        stat = {};
    for (uint32_t& value : state->factionValue)
        value = 0;
    state->statVisFlags = 0;
    state->pendingStat = 0;
    state->titleArray.Clear();
}
using StatsPart = TCharCliPart<CharStatsState, CHAR_PART_STATS, StatsReset>;
[[maybe_unused]] const bool s_statsRegistered = StatsPart::Register();

void BroadcastStat(uint32_t stat) {
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, reinterpret_cast<void*>(uintptr_t(stat)), nullptr);
}

// The deferred announcement. One that runs after the game was left finds nothing outstanding (the
// reset cleared it) and does nothing.
void AnnounceStats() {
    CharStatsState* context = StatsPart::Get();
    if (!context->pendingStat)
        return;
    // Dropped before any broadcast, so a gain that arrives while the messages go out can schedule
    // an announcement of its own.
    --context->pendingStat;
    ASSERT(!context->pendingStat);
    uint32_t changed[CHAR_STATS];
    uint32_t count = 0;
    // All changed stats are moved to `shown` before the first message is sent. A handler that
    // reads another stat through `CharCliStatGet` therefore sees the whole new set, not a mix of
    // old and new.
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        if (context->stat[i].pending != context->stat[i].shown) {
            context->stat[i].shown = context->stat[i].pending;
            changed[count++] = i;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        BroadcastStat(changed[i]);
        if (changed[i] != STAT_CHAT)
            continue;
        const uint32_t value = context->stat[STAT_CHAT].shown;
        // The second number in the chat line goes by bands: below 11 it is 5, from 11 to 15 it is
        // 10, and from 16 on it is 15. A value of 12 thus gives 10.
        const uint32_t cap = value >= 16 ? 15 : value < 11 ? 5 : 10;
        const CodedString line =
            TextEncode(CHAR_TEXT_STAT9, TEXT_PARAM_NUM1, value, TEXT_PARAM_NUM2, cap, TEXT_PARAM_END);
        if (CharCliLookup().commAddMessage)
            CharCliLookup().commAddMessage(CHAR_COMM_TYPE_SERVER, line);
    }
}

// The checked lookup for callers that must already know the id is in range. The reference points
// into `titleArray`, which a reset clears, so it must not be kept.
const CharTitleRecord& Title(uint32_t titleId) {
    const TArray<CharTitleRecord>& titles = StatsPart::Get()->titleArray;
    if (titleId >= titles.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    return titles[titleId];
}

}  // namespace

// Returns the announced number. A gain already received but still waiting for the view is not
// included.
uint32_t CharCliStatGet(uint32_t stat) {
    CharStatsState* context = StatsPart::Get();
    ASSERT(stat < arrsize(context->stat));
    return context->stat[stat].shown;
}

uint32_t CharCliStatPending() {
    return StatsPart::Get()->pendingStat;
}

uint32_t CharCliGetFactionValue(uint32_t faction) {
    ASSERT(faction < CHAR_FACTIONS);
    return StatsPart::Get()->factionValue[faction];
}

// Weighs the available points of factions 0 and 1 only. The result is the faction with more, or 4
// on a tie: 200 against 300 gives 1.
uint32_t CharCliFactionCompare() {
    const uint32_t first = CharCliStatGet(kFactionStats[0]);
    const uint32_t second = CharCliStatGet(kFactionStats[1]);
    if (first == second)
        return 4;
    return second > first ? 1 : 0;
}

uint32_t CharCliGetCharFlags() {
    return StatsPart::Get()->statVisFlags;
}

uint32_t CharCliStatVisGet(uint32_t vis) {
    ASSERT(vis < CHAR_STATS_VIS);
    return (StatsPart::Get()->statVisFlags >> vis) & 1;
}

CharTitle CharCliTitleGet(uint32_t titleId) {
    const CharTitleRecord& title = Title(titleId);
    const uint32_t* b = title.block;
    return CharTitle{
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], title.name.Get(), title.format.Get()};
}

// `index` is the caller's cursor: start it at 0 and pass it back unchanged. It is left one past
// the returned id, so with points only in titles 2 and 5 the calls return 2, then 5, then
// `CHAR_CHALLENGE_NONE`.
uint32_t CharCliTitleEnum(uint32_t* index) {
    const TArray<CharTitleRecord>& titles = StatsPart::Get()->titleArray;
    while (*index < titles.Count()) {
        const uint32_t id = (*index)++;
        if (titles[id].block[1])
            return id;
    }
    return CHAR_CHALLENGE_NONE;
}

const char16_t* CharCliTitleGetName(uint32_t titleId) {
    return Title(titleId).name.Get();
}

const char16_t* CharCliTitleGetFormat(uint32_t titleId) {
    return Title(titleId).format.Get();
}

// Unlike the other title getters, this accepts an id past the array and answers 0.
uint32_t CharCliTitleGetPoints(uint32_t titleId) {
    const TArray<CharTitleRecord>& titles = StatsPart::Get()->titleArray;
    return titleId < titles.Count() ? titles[titleId].block[1] : 0;
}

CharTitleTier CharCliTitleTierGet(uint32_t tier) {
    const TArray<CharTierRecord>& tiers = StatsPart::Get()->titleTierArray;
    if (tier >= tiers.Count())
        AssertFailed("index < m_count", __FILE__, __LINE__);
    return CharTitleTier{tiers[tier].flags, tiers[tier].value, tiers[tier].name.Get()};
}

// The tolerant form of `CharCliTitleTierGet`: an unknown tier yields false, and `out` is still
// overwritten with zeros and a null name.
bool CharCliTitleTierFind(uint32_t tier, CharTitleTier* out) {
    const TArray<CharTierRecord>& tiers = StatsPart::Get()->titleTierArray;
    if (tier >= tiers.Count()) {
        *out = CharTitleTier{0, 0, nullptr};
        return false;
    }
    *out = CharTitleTier{tiers[tier].flags, tiers[tier].value, tiers[tier].name.Get()};
    return true;
}

uint32_t CharCliTitleTierCount() {
    return StatsPart::Get()->titleTierArray.Count();
}

// Bit 0 of the flags means the value is counted in tenths. 125 is then passed as 12 and 5, and
// without the bit as plain 125.
CodedString CharCliTitleFormatValue(uint32_t flags, uint32_t value) {
    if (flags & 1)
        return TextEncode(CHAR_TEXT_TITLE_DECIMAL, TEXT_PARAM_NUM1, value / 10, TEXT_PARAM_NUM2, value % 10,
                          TEXT_PARAM_END);
    return TextEncode(CHAR_TEXT_NUMBER, TEXT_PARAM_NUM1, value, TEXT_PARAM_END);
}

CodedString CharCliTitleTierGetName(uint32_t tier, uint32_t flag, uint32_t withValue) {
    const CharTitleTier record = CharCliTitleTierGet(tier);
    // The name is the server's: one that is no coded text names nothing.
    const CodedString name =
        record.name && TextValidateCoded(record.name) ? record.name : TextEncodeId(TEXT_ID_EMPTY);
    if (!withValue)
        return name;
    return TextConcat(TextEncodeId(flag ? CHAR_TEXT_SENDER_MARKED : CHAR_TEXT_SENDER_PLAIN),
                      CHAR_TEXT_TITLE_TIER, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED2,
                      CharCliTitleFormatValue(record.flags, record.value), TEXT_PARAM_END);
}

bool CharCliRecvStatGain(uint32_t stat, int32_t amount) {
    if (stat >= CHAR_STATS)
        return CharCliFail(238, "stat past the table");
    CharStatsState* context = StatsPart::Get();
    // The cast lets a negative amount subtract through unsigned wraparound: 100 pending with an
    // amount of -30 becomes 70.
    context->stat[stat].pending += uint32_t(amount);
    const AgentId controlled = CharCliAgentGetControlled();
    // Losses, and gains while no agent is controlled, skip the display on the character but still
    // reach the announcement below.
    if (controlled && amount >= 0) {
        if (stat == 0)
            CharCliViewCall("AvCharShowGain", controlled, {CharViewWord(uint32_t(amount))});
        for (uint32_t faction = 0; faction < CHAR_FACTIONS; ++faction)
            if (stat == kFactionStats[faction])
                CharCliViewCall("AvCharShowFactionGain", controlled,
                                {CharViewWord(faction), CharViewWord(uint32_t(amount))});
    }
    // One outstanding announcement serves every gain that arrives before it runs, because it
    // compares totals: gains of 50 and 20 show up as a single change of 70.
    if (!context->pendingStat) {
        // Set before the call, since `AnnounceStats` returns at once when it finds zero here. That
        // matters most when there is no `defer` and it runs immediately.
        context->pendingStat = 1;
        if (CharCliView().defer)
            CharCliView().defer(AnnounceStats);
        else
            AnnounceStats();
    }
    return true;
}

// The values are absolute and replace both numbers, so a gain still waiting is overwritten and its
// announcement finds no difference for that stat.
bool CharCliRecvStats(const uint32_t values[CHAR_STATS]) {
    CharStatsState* context = StatsPart::Get();
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        const uint32_t old = context->stat[i].shown;
        context->stat[i] = {values[i], values[i]};
        // A stat that stood at zero is filled in silently, so the first full set after a reset
        // sends no change messages.
        if (old && old != values[i])
            BroadcastStat(i);
    }
    return true;
}

bool CharCliRecvFactionValue(uint32_t faction, uint32_t value) {
    ASSERT(faction < CHAR_FACTIONS);
    StatsPart::Get()->factionValue[faction] = value;
    FrameBroadcastMsg(kFactionMsgs[faction], nullptr, nullptr);
    return true;
}

bool CharCliRecvStatVisFlags(uint32_t setBits, uint32_t mask) {
    CharStatsState* context = StatsPart::Get();
    // Bits outside the mask keep their state. With flags 0110, mask 0011 and set bits 0001, the
    // result is 0101.
    context->statVisFlags = setBits | (context->statVisFlags & ~mask);
    // Listeners get the mask first, then the complete resulting flags, not the bits that were
    // sent.
    const uint32_t words[2] = {mask, context->statVisFlags};
    FrameBroadcastMsg(UI_MSG_STAT_VIS_FLAGS, words, nullptr);
    return true;
}

bool CharCliRecvTitle(uint32_t titleId, const uint32_t block[9], const char16_t* name,
                      const char16_t* format) {
    if (titleId >= CHAR_MAX_TITLE_ID)
        return CharCliFail(246, "title id past the limit");
    TArray<CharTitleRecord>& titles = StatsPart::Get()->titleArray;
    // Titles are stored at their own id, so a high id grows the array past ids not yet received.
    // The limit check above bounds that growth.
    if (titles.Count() <= titleId)
        titles.SetCount(titleId + 1);
    CharTitleRecord& title = titles[titleId];
    for (uint32_t i = 0; i < TITLE_BLOCK_WORDS; ++i)
        title.block[i] = block[i];
    title.name.Set(name);
    title.format.Set(format);
    FrameBroadcastMsg(UI_MSG_TITLE_CHANGED, reinterpret_cast<void*>(uintptr_t(titleId)), nullptr);
    return true;
}

bool CharCliRecvTitlePoints(uint32_t titleId, uint32_t points) {
    TArray<CharTitleRecord>& titles = StatsPart::Get()->titleArray;
    // Points for a title that has no format text are dropped, yet the message still counts as
    // handled.
    if (titleId >= titles.Count() || !titles[titleId].format.Get())
        return true;
    titles[titleId].block[1] = points;
    FrameBroadcastMsg(UI_MSG_TITLE_CHANGED, reinterpret_cast<void*>(uintptr_t(titleId)), nullptr);
    return true;
}

// Tiers are stored by index like titles, but no message is broadcast, so readers see a change only
// when they next ask.
bool CharCliRecvTitleTier(uint32_t tier, const uint32_t pair[2], const char16_t* name) {
    if (tier >= CHAR_MAX_TITLE_TIER)
        return CharCliFail(243, "title tier past the limit");
    TArray<CharTierRecord>& tiers = StatsPart::Get()->titleTierArray;
    if (tiers.Count() <= tier)
        tiers.SetCount(tier + 1);
    tiers[tier].flags = pair[0];
    tiers[tier].value = pair[1];
    tiers[tier].name.Set(name);
    return true;
}
