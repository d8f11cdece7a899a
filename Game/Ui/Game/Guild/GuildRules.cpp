// The guild window's tables and decisions, kept apart from the frames that show them.
#include "Game/Ui/Game/Guild/GuildRules.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <iterator>

namespace {

// Rows are found by position alone, so their order must follow the transaction numbering: type 1
// reads {595, 1836}. A type inserted in the middle needs its row at the same index, or each later
// type takes its neighbour's texts.
struct GuildRulesTypeRow {
    uint32_t nameText;
    uint32_t successText;
};
// Indexed by type; row 0 is TRANSACTION_NONE.
constexpr GuildRulesTypeRow s_guildRulesTypes[TRANSACTIONS] = {
    {GUILD_TEXT_NONE, GUILD_TEXT_NONE},
    {595, 1836},
    {596, 1837},
    {605, 27934},
    {593, 1846},
    {592, 1845},
    {599, 27935},
    {594, 27932},
    {607, 27933},
    {598, 1840},
    {600, 1841},
    {602, 1847},
    {603, 1848},
    {604, 1849},
    {610, 27936},
    {624, 27937},
    {606, 1851},
    {27532, 27938},
    {27533, 27939},
};

// Maps a type and code pair to a text. Pairs missing here fall to the general rules in
// GuildTransactionErrorText, so a row is needed only where the text differs from those.
struct GuildRulesError {
    uint8_t type;
    uint8_t code;
    uint32_t text;
};
// Type 3's "every other code" is its own rule below.
constexpr GuildRulesError s_guildRulesErrors[] = {
    {1, 25, 619},    {1, 26, 620},    {1, 29, 621},   {2, 25, 622},    {2, 26, 623},    {3, 10, 1852},
    {3, 19, 643},    {4, 3, 34372},   {4, 17, 642},   {7, 3, 34372},   {7, 17, 642},    {5, 17, 1835},
    {8, 17, 1835},   {6, 3, 1842},    {6, 4, 32230},  {6, 5, 1843},    {6, 6, 32926},   {6, 7, 28236},
    {6, 13, 28234},  {6, 15, 28235},  {6, 22, 31698}, {6, 23, 28237},  {6, 25, 632},    {9, 12, 629},
    {9, 14, 625},    {9, 15, 626},    {9, 16, 628},   {9, 18, 627},    {9, 21, 630},    {9, 23, 631},
    {9, 25, 632},    {9, 26, 633},    {10, 12, 629},  {10, 14, 625},   {10, 15, 626},   {10, 16, 628},
    {10, 18, 627},   {10, 21, 630},   {10, 23, 631},  {10, 25, 632},   {10, 26, 633},   {11, 19, 643},
    {11, 25, 634},   {11, 26, 635},   {13, 19, 643},  {13, 25, 634},   {13, 26, 635},   {12, 13, 28239},
    {12, 25, 28238}, {14, 20, 28240}, {15, 19, 643},  {15, 20, 28241}, {16, 25, 637},   {16, 26, 638},
    {16, 29, 639},   {17, 17, 1838},  {17, 25, 1839}, {18, 17, 27928}, {18, 25, 27929},
};

// A null name compares as an empty string, so rows without a name can still be sorted. The length
// limit is the largest uint32_t, which keeps long names from being cut short.
int32_t GuildRulesCompareNames(const char16_t* a, const char16_t* b) {
    return StrCmp(a ? a : u"", b ? b : u"", uint32_t(-1));
}

}  // namespace

// The bound check comes before the index, so an unknown type yields GUILD_TEXT_NONE, the same
// answer as type 0.
uint32_t GuildTransactionNameText(uint32_t type) {
    return type < TRANSACTIONS ? s_guildRulesTypes[type].nameText : GUILD_TEXT_NONE;
}

uint32_t GuildTransactionSuccessText(uint32_t type) {
    return type < TRANSACTIONS ? s_guildRulesTypes[type].successText : GUILD_TEXT_NONE;
}

// The table is searched first and the first match wins, so specific pairs override the general
// rules. For disband, code 10 gives 1852 and code 19 gives 643, while any other code gives 641.
uint32_t GuildTransactionErrorText(uint32_t type, uint32_t code) {
    for (const GuildRulesError& row : s_guildRulesErrors)
        if (row.type == type && row.code == code)
            return row.text;
    // This must stay ahead of the code 11 test, since disband answers 641 for code 11 too.
    if (type == TRANSACTION_DISBAND)
        return 641;
    return code == 11 ? GUILD_TEXT_FAILURE_11 : GUILD_TEXT_FAILURE;
}

// Turns a rank into a sort position, highest rank first, except that rank 1 comes before rank 2.
// Unknown ranks, 0 included, go last.
uint32_t GuildCategoryOrder(uint32_t rank) {
    switch (rank) {
        case 5:
            return 0;
        case 4:
            return 1;
        case 3:
            return 2;
        case 1:
            return 3;
        case 2:
            return 4;
        default:
            return 5;
    }
}

uint32_t GuildRankTitle(uint32_t rank) {
    static constexpr uint32_t TITLES[] = {GUILD_TEXT_NONE, 35881, 36692, 36696, 36699, 36697};
    return rank < std::size(TITLES) ? TITLES[rank] : GUILD_TEXT_NONE;
}

uint32_t GuildMemberPresenceText(uint32_t presence) {
    static constexpr uint32_t TEXTS[] = {493, 494, 492, 491};
    return presence < std::size(TEXTS) ? TEXTS[presence] : GUILD_TEXT_NONE;
}

// Adds the milliseconds passed since the stamp to the offline minutes: 2 minutes, stamp 5000 and
// now 65000 give 60 + 120 = 180 seconds. The unsigned subtraction stays right across one wrap of
// the 32-bit clock. The sum is 64-bit because minutes times 60 can exceed 32 bits, and is then
// capped.
uint32_t GuildMemberElapsedSeconds(uint32_t minutesOffline, uint32_t stamp, uint32_t now) {
    const int64_t seconds = int64_t(uint32_t(now - stamp) / 1000) + int64_t(minutesOffline) * 60;
    return uint32_t(std::min<int64_t>(seconds, UINT32_MAX));
}

TimeSplit GuildMemberElapsed(uint32_t minutesOffline, uint32_t stamp, uint32_t now) {
    TimeSplit split = {};
    TimeSplitSeconds(GuildMemberElapsedSeconds(minutesOffline, stamp, now), &split);
    return split;
}

// Answers whether a belongs below b: online members first, then offline ones with a known time,
// then offline ones whose minutes are 0, with names breaking ties. Equal keys give false in both
// directions, as a sort needs. Use one value of now for a whole sort, or the order may contradict
// itself.
bool GuildMemberGoesAfter(const GuildMemberOrderKey& a, const GuildMemberOrderKey& b, uint32_t now) {
    const bool aOnline = a.presence != 0, bOnline = b.presence != 0;
    if (aOnline != bOnline)
        return !aOnline;
    if (!aOnline) {
        const bool aGiven = a.minutesOffline != 0, bGiven = b.minutesOffline != 0;
        if (aGiven != bGiven)
            return !aGiven;
        // The split unit and count are compared instead of raw seconds, so two members whose
        // splits are equal are ordered by name even if their seconds differ.
        if (aGiven) {
            const TimeSplit x = GuildMemberElapsed(a.minutesOffline, a.stamp, now);
            const TimeSplit y = GuildMemberElapsed(b.minutesOffline, b.stamp, now);
            if (x.unit != y.unit)
                return x.unit > y.unit;
            if (x.count != y.count)
                return x.count > y.count;
        }
    }
    return GuildRulesCompareNames(a.name, b.name) > 0;
}

// The third value tells how many of the numbers in braces are in use. Rank 4 with 2 online of 7
// gives {35880, 36699, 2, {2, 7}}; an empty group, rank 5 or an unknown rank gets its bare title.
GuildHeaderText GuildMemberHeader(uint32_t rank, uint32_t online, uint32_t total) {
    const uint32_t title = GuildRankTitle(rank);
    if (total == 0 || rank == 5 || rank == 0 || rank > 5)
        return {title, title, 0, {0, 0}};
    if (rank == GUILD_RANK_INVITED)
        return {33692, title, 1, {total, 0}};
    return {35880, title, 2, {online, total}};
}

// The number is added only from two entries up; 0 and 1 both give the bare title. Any kind other
// than 2 or 3 takes title 506.
GuildHeaderText GuildAllianceHeader(uint32_t kind, uint32_t count) {
    const uint32_t title = kind == 3 ? 504 : kind == 2 ? 505 : 506;
    if (count > 1)
        return {33692, title, 1, {count, 0}};
    return {title, title, 0, {0, 0}};
}

// Fills out from the front and returns how many entries were written; the rest are left untouched.
// Nothing checks the capacity while adding, so a new entry must keep the longest path within
// GUILD_MENU_ENTRIES_MAX.
uint32_t GuildMemberMenu(const GuildMenuInput& in, GuildMenuEntry out[GUILD_MENU_ENTRIES_MAX]) {
    uint32_t n = 0;
    auto add = [&](uint32_t section, uint32_t code, uint32_t text, bool enabled, bool name) {
        out[n++] = {section, code, text, enabled, name};
    };
    if (in.ownRow) {
        if (in.playerRank == 5) {
            // The alliance test comes first, so it blocks disbanding even with fewer than two full
            // members. The disabled entries reuse 1852 and 641, the texts
            // GuildTransactionErrorText gives for a failed disband.
            if (in.leadsAllianceWithOthers)
                add(GUILD_MENU_SECTION_OWN, TRANSACTION_DISBAND, 1852, false, true);
            else if (in.fullMembers < 2)
                add(GUILD_MENU_SECTION_OWN, TRANSACTION_DISBAND, 567, true, false);
            else
                add(GUILD_MENU_SECTION_OWN, TRANSACTION_DISBAND, 641, false, true);
        } else if (in.playerRank == 3 || in.playerRank == 4) {
            add(GUILD_MENU_SECTION_OWN, TRANSACTION_LEAVE, 564, true, true);
        }
        return n;
    }
    if (in.memberOnline)
        add(GUILD_MENU_SECTION_CHAT, GUILD_MENU_CHAT, 443, true, true);
    // Returning here keeps invited rows away from the promote, remove and leader entries below.
    if (in.memberRank == GUILD_RANK_INVITED) {
        if (in.playerRank >= 4)
            add(GUILD_MENU_SECTION_INVITE, TRANSACTION_CANCEL_MEMBER_INVITE, 548, true, true);
        return n;
    }
    if (in.playerRank < 4)
        return n;
    if (in.memberRank == GUILD_RANK_MEMBER)
        add(GUILD_MENU_SECTION_RANK, TRANSACTION_PROMOTE, 568, true, true);
    // The comparison is strict, so a rank 4 player gets no kick entry for another rank 4 member.
    if (in.memberRank < in.playerRank) {
        if (in.memberRank == GUILD_RANK_GUEST)
            add(GUILD_MENU_SECTION_RANK, TRANSACTION_REMOVE_GUEST, 563, true, true);
        else if (in.memberRank == 3 || in.memberRank == 4)
            add(GUILD_MENU_SECTION_RANK, TRANSACTION_KICK, 562, true, true);
    }
    if (in.playerRank == 5 && in.memberRank > 2) {
        add(GUILD_MENU_SECTION_RANK, TRANSACTION_MAKE_LEADER, 561, true, true);
        if (in.memberRank == 4)
            add(GUILD_MENU_SECTION_RANK, TRANSACTION_DEMOTE, 560, true, true);
    }
    return n;
}

// The flag is written for every code, even those that return GUILD_TEXT_NONE, so nameParam must
// not be null. Disband and leave concern the player's own guild and take no name.
uint32_t GuildMenuConfirmText(uint32_t code, bool* nameParam) {
    *nameParam = code != TRANSACTION_DISBAND && code != TRANSACTION_LEAVE;
    switch (code) {
        case TRANSACTION_DEMOTE:
            return 608;
        case TRANSACTION_MAKE_LEADER:
            return 609;
        case TRANSACTION_DISBAND:
            return 640;
        case TRANSACTION_REMOVE_GUEST:
            return 611;
        case TRANSACTION_KICK:
            return 613;
        case TRANSACTION_LEAVE:
            return 614;
        case TRANSACTION_PROMOTE:
            return 615;
        case TRANSACTION_CANCEL_MEMBER_INVITE:
            return 616;
        default:
            return GUILD_TEXT_NONE;
    }
}

// Online opens the menu for chat, a higher rank for the rank entries, and the own row for leave or
// disband. A rank 4 player facing an offline rank 4 member gets false.
bool GuildMemberMenuEnabled(bool online, uint32_t playerRank, uint32_t memberRank, bool ownRow) {
    return online || (playerRank >= 4 && memberRank < playerRank) || ownRow;
}

// In each pair the second value repeats the first's conditions and adds others, so it is never
// true alone. Keep that when changing a first condition.
void GuildAllianceButtons(const GuildAllianceState& s, GuildButtonState out[GUILD_ALLIANCE_BTNS]) {
    const bool o = s.selected != 0 && s.own;
    const bool p = s.kind == 1;
    // Required by every second value: an entry is selected and nothing is pending.
    const bool f = !s.pending && s.selected != 0;
    const bool ownHall = o && s.hallButton;
    // Travel gives way to the hall button on the player's own entry, so the first values of these
    // two pairs are never both true.
    out[GUILD_ALLIANCE_BTN_TRAVEL] = {s.travelButton && !ownHall,
                                      s.travelButton && f && !ownHall && s.status >= 40 && !p};
    // Kind 1 separates this from withdraw: a leader gets one or the other for a given entry, not
    // both.
    out[GUILD_ALLIANCE_BTN_EXPEL] = {s.leader && !o && !p, f && s.leader && !o && !p};
    // For kind 3 the first value can still be true while the second stays false.
    out[GUILD_ALLIANCE_BTN_LEAVE] = {o && s.rank == 5, f && o && s.rank == 5 && s.kind != 3};
    out[GUILD_ALLIANCE_BTN_HALL] = {s.hallButton && o, s.hallButton && f && o};
    out[GUILD_ALLIANCE_BTN_WITHDRAW] = {s.leader && p, f && s.leader && p};
}

// Whole minutes since arrival are added to the age already reached: age 10 with 150000 ms passed
// counts as 12 used. The signed 64-bit difference may go below zero, which returns 0 instead of
// wrapping to a huge value.
uint32_t GuildGuestMinutesLeft(uint32_t ageMinutes, uint32_t arrival, uint32_t now) {
    const int64_t left =
        int64_t(GUILD_GUEST_MINUTES) - (int64_t(ageMinutes) + int64_t(uint32_t(now - arrival) / 60000));
    return left > 0 ? uint32_t(left) : 0;
}

// From 60 minutes up the value is in hours, rounded up: 60 gives 1 and 61 gives 2, while 59 stays
// as 59 minutes.
GuildGuestTime GuildGuestTimeText(uint32_t minutesLeft) {
    if (minutesLeft >= 60)
        return {519, (minutesLeft + 59) / 60};
    return {520, minutesLeft};
}

// The kind is the index into the table, so row order matters. The result points into static
// storage: callers must not free it, and must expect null for a kind of 3 or more.
const GuildInviteDef* GuildInviteGetDef(uint32_t kind) {
    static constexpr GuildInviteDef DEFS[] = {
        {1000, 28231, 32, GUILD_TEXT_NONE, TRANSACTION_INVITE_GUILD, 523},
        {100, 28232, 20, GUILD_TEXT_NONE, TRANSACTION_INVITE_GUEST, 524},
        {100, 28233, 20, GUILD_TEXT_NONE, TRANSACTION_INVITE_MEMBER, 525},
    };
    return kind < std::size(DEFS) ? &DEFS[kind] : nullptr;
}
