// The parties of a game map: their teams, numbers and names, the account or guild each stands
// for, and the server's team notices shown as coloured chat lines.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>
#include <memory>

namespace MissionTeamsDetail {

constexpr uint32_t NAME_CHARS = MISSION_PLAYER_NAME_CHARS;
constexpr uint32_t GUILD_NAME_CHARS = 32;
constexpr uint32_t TAG_FIELD_CHARS = 6;
constexpr uint32_t TAG_CHARS = 5;  // four characters and the terminator are kept

constexpr uint32_t TEXT_UNKNOWN = 3;
constexpr uint32_t TEXT_ACCOUNT_PARTY = 8;
constexpr uint32_t TEXT_GUILD_PARTY = 2654;
constexpr uint32_t TEXT_PARTY = 2656;
constexpr uint32_t TEXT_NOTICE_NUMBER = 2652;

// Colours have alpha in the top byte, then red, green and blue.
constexpr uint32_t GREEN = 0xFF00FF00;
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// Sent separately from the party itself; the two numbers are stored and handed out without being
// interpreted here.
struct AccountInfo {
    uint32_t first;
    uint32_t second;
    char16_t name[NAME_CHARS];
};

struct GuildInfo {
    uint32_t first;
    uint32_t second;
    uint32_t cape[MISSION_GUILD_CAPE_WORDS];
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[TAG_CHARS];
};

// Created by the party-add message; the account or guild details come in later messages and their
// pointers stay null until then. The flags decide which details are accepted. Party ids are
// unique, while parties with the same team token belong to the same team.
struct Party {
    uint32_t teamToken;
    uint32_t partyId;
    uint32_t flags;
    // Picks the team's colour and colour name; 0 means that it has none.
    uint32_t number;
    uint32_t team;
    char16_t name[NAME_CHARS];
    std::unique_ptr<AccountInfo> account;
    std::unique_ptr<GuildInfo> guild;
};

// Owns the parties through raw pointers. The receive functions fill the table, and the accessors
// further down read it.
struct Teams {
    // In arrival order, which is also the order of the team tokens.
    TArray<Party*> parties;

    // The parties are deleted before the array is dropped, as the array frees its pointers but not
    // what they point to.
    void Reset() {
        for (Party* party : parties)
            delete party;
        parties.Destroy();
    }
    ~Teams() { Reset(); }
};

[[maybe_unused]] const unsigned s_teamsPart = MissionCliAddPart<Teams, MISSION_PART_TEAMS>();

// Supplies the player's own party id. While it is null no party counts as the player's own, so a
// notice is chosen as for another team.
uint32_t (*s_ownPartyProc)();

Teams& Get() {
    return MissionCliPart<Teams, MISSION_PART_TEAMS>();
}

// Null when the id is not in the table. It does not assert a game map, so the message handlers can
// use it directly.
Party* Find(uint32_t partyId) {
    for (Party* party : Get().parties)
        if (party->partyId == partyId)
            return party;
    return nullptr;
}

// Finds the n-th party of a team, counted from 0 in arrival order. The counter goes down on a
// token match alone, because && skips it otherwise: with tokens 5, 7, 5, asking for token 5 and n
// = 1 gives the third party.
Party* FindByToken(uint32_t token, uint32_t n) {
    for (Party* party : Get().parties)
        if (party->teamToken == token && n-- == 0)
            return party;
    return nullptr;
}

// The accessors' rule: the table means something only in a game map.
void AssertGameMap() {
    const MissionCliContext* context = MissionCliGetContext();
    ASSERT(context->map == MISSION_MAP_GAME);
}

Party* GameParty(uint32_t partyId) {
    AssertGameMap();
    return Find(partyId);
}

// ---- Team notices ----

enum NoticeColor : uint8_t {
    COLOR_TEAM,  // the team's colour for an observer, else own or observed green, other red
    COLOR_RED,
    COLOR_WHITE,
    COLOR_TEAM_IF_OBSERVING,       // the team rule while observing, else red
    COLOR_RED_OWN_OBSERVER_WHITE,  // own team red; else white for an observer, green otherwise
};

// Text ids by viewer: 0 shows nothing. Names mark the texts that take the team's name.
struct NoticeRow {
    uint32_t observer;
    bool observerName;
    uint32_t observerOwn;  // in place of observer when the observed party is of the own team
    uint32_t own;
    uint32_t other;
    bool otherName;
    NoticeColor color;
    uint32_t second;       // a second text for every viewer
    bool ownNumberSecond;  // the own team's second text quotes the notice number
};

// Indexed by the notice type in the message, so rows must keep their positions. For type 2 an
// observer reads text 2632 with the team's name, the team itself 2630 and others 2631. Type 13 has
// no text and shows nothing.
constexpr NoticeRow kNotices[] = {
    {0, false, 0, 2628, 0, false, COLOR_RED, 0, false},                              // 0
    {0, false, 0, 2629, 0, false, COLOR_RED, 0, false},                              // 1
    {2632, true, 0, 2630, 2631, false, COLOR_TEAM, 0, false},                        // 2
    {54520, true, 0, 37712, 54519, false, COLOR_TEAM, 0, false},                     // 3
    {2638, true, 2636, 2636, 2638, true, COLOR_TEAM, 0, false},                      // 4
    {2635, true, 0, 2633, 2634, false, COLOR_TEAM, 0, false},                        // 5
    {2640, true, 0, 2639, 0, false, COLOR_TEAM_IF_OBSERVING, 0, false},              // 6
    {2641, false, 0, 2641, 2641, false, COLOR_WHITE, 0, false},                      // 7
    {2642, false, 0, 2642, 2642, false, COLOR_WHITE, 0, false},                      // 8
    {2645, true, 0, 2643, 2644, false, COLOR_TEAM, 0, false},                        // 9
    {28139, false, 0, 28139, 28139, false, COLOR_TEAM, 0, false},                    // 10
    {54747, true, 0, 54746, 54745, false, COLOR_RED_OWN_OBSERVER_WHITE, 0, false},   // 11
    {58608, false, 0, 58608, 58608, false, COLOR_RED_OWN_OBSERVER_WHITE, 0, false},  // 12
    {0, false, 0, 0, 0, false, COLOR_WHITE, 0, false},                               // 13
    {2646, false, 0, 2646, 2646, false, COLOR_WHITE, 2653, false},                   // 14
    {2647, false, 0, 2647, 2647, false, COLOR_WHITE, 0, false},                      // 15
    {2649, true, 0, 2648, 0, false, COLOR_TEAM, 0, true},                            // 16
    {2651, true, 0, 2650, 0, false, COLOR_TEAM, 0, true},                            // 17
};

// Maps of these types give no notice number.
bool NoNoticeNumber() {
    // Without a valid map id the type is not asked for and the number is allowed.
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId >= MISSIONS)
        return false;
    const uint32_t type = MissionCliGetMapType();
    return type == 0 || type == 3 || type == 16;
}

// An observer sees the colour of the party's number, or green if it has none. A player sees own
// green and other red. In a notice without a party an observer gets green and a player red.
uint32_t TeamColor(const Party* party, bool observer, bool ownTeam) {
    if (observer && party) {
        uint32_t color = GREEN;
        if (party->number)
            ConstColorGetSecondary(&color, party->number);
        return color;
    }
    return ownTeam || observer ? GREEN : RED;
}

uint32_t NoticeColorOf(NoticeColor rule, const Party* party, bool observer, bool ownTeam) {
    switch (rule) {
        case COLOR_TEAM:
            return TeamColor(party, observer, ownTeam);
        case COLOR_RED:
            return RED;
        case COLOR_WHITE:
            return WHITE;
        case COLOR_TEAM_IF_OBSERVING:
            // The observer argument is true whenever TeamColor is reached here.
            return observer ? TeamColor(party, observer, ownTeam) : RED;
        case COLOR_RED_OWN_OBSERVER_WHITE:
            // Own team is tested first, so an observer watching the own team also gets red.
            return ownTeam ? RED : observer ? WHITE : GREEN;
    }
    return WHITE;
}

}  // namespace MissionTeamsDetail

// Adds a party to the end of the table, which keeps arrival order. Both refusals come before the
// allocation, so a bad message leaves nothing to free.
bool MissionCliRecvPartyAdd(const void* record, void*) {
    using namespace MissionTeamsDetail;
    const uint32_t partyId = CliMsgDword(record, 4);
    // Refusing duplicates is what lets Find stop at the first match.
    if (Find(partyId))
        return CliMsgBad(record, "party id in use");
    Teams& teams = Get();
    if (teams.parties.Count() >= MISSION_TEAM_PARTIES_MAX)
        return CliMsgBad(record, "too many parties");
    auto* party = new Party{};
    party->partyId = partyId;
    party->teamToken = CliMsgDword(record, 8);
    party->flags = CliMsgDword(record, 12);
    party->number = CliMsgDword(record, 16);
    party->team = CliMsgDword(record, 20);
    CliMsgName(record, 24, NAME_CHARS, party->name, NAME_CHARS);
    // From here the table owns the party, and Reset deletes it.
    teams.parties.Add(party);
    return true;
}

// The party must have been added before, with the account flag set; otherwise the message is bad.
bool MissionCliRecvPartyAccount(const void* record, void*) {
    using namespace MissionTeamsDetail;
    Party* party = Find(CliMsgDword(record, 4));
    if (!party)
        return CliMsgBad(record, "no party of that id");
    if (!(party->flags & TEAM_PARTY_FLAG_ACCOUNT))
        return CliMsgBad(record, "account details for a party that stands for no account");
    // A repeated message overwrites the existing details instead of allocating new ones.
    if (!party->account)
        party->account.reset(new AccountInfo{});
    party->account->first = CliMsgDword(record, 8);
    party->account->second = CliMsgDword(record, 12);
    CliMsgName(record, 16, NAME_CHARS, party->account->name, NAME_CHARS);
    return true;
}

// Works like the account message, but for parties with the guild flag.
bool MissionCliRecvPartyGuild(const void* record, void*) {
    using namespace MissionTeamsDetail;
    Party* party = Find(CliMsgDword(record, 4));
    if (!party)
        return CliMsgBad(record, "no party of that id");
    if (!(party->flags & TEAM_PARTY_FLAG_GUILD))
        return CliMsgBad(record, "guild details for a party that stands for no guild");
    if (!party->guild)
        party->guild.reset(new GuildInfo{});
    GuildInfo& guild = *party->guild;
    // The cape words start at byte 8 and the next field at 36, which leaves room for seven words.
    for (uint32_t word = 0; word < MISSION_GUILD_CAPE_WORDS; ++word)
        guild.cape[word] = CliMsgDword(record, 8 + word * 4);
    guild.first = CliMsgDword(record, 36);
    guild.second = CliMsgDword(record, 40);
    CliMsgName(record, 44, GUILD_NAME_CHARS, guild.name, GUILD_NAME_CHARS);
    // The name takes 32 two-byte characters, so the tag starts at 44 + 64 = 108. Its field is six
    // characters wide, one more than the array keeps.
    CliMsgName(record, 44 + GUILD_NAME_CHARS * 2, TAG_FIELD_CHARS, guild.tag, TAG_CHARS);
    return true;
}

// Turns a notice into one chat line, chosen by who is looking: an observer, a member of the team
// concerned, or another player. An unknown team or type drops the notice without calling the
// message bad.
bool MissionCliRecvTeamNotice(const void* record, void*) {
    using namespace MissionTeamsDetail;
    const uint32_t type = CliMsgDword(record, 4);
    const uint32_t token = CliMsgDword(record, 8);
    const Party* party = nullptr;
    // Token 0 is a notice about no particular team. Otherwise the team's first party stands for it
    // and gives the name and colour.
    if (token) {
        party = FindByToken(token, 0);
        if (!party)
            return true;
    }
    // Must come before the table is indexed with a number from the message.
    if (type >= arrsize(kNotices))
        return true;
    MissionCliContext* context = MissionCliGetContext();
    const bool observer = context->playerFlags & PLAYER_FLAG_OBSERVER;
    const Party* own = s_ownPartyProc ? Find(s_ownPartyProc()) : nullptr;
    // Teams are compared by token, so another party of the player's team counts as own.
    const bool ownTeam = party && own && own->teamToken == party->teamToken;

    const NoticeRow& row = kNotices[type];
    uint32_t textId;
    bool withName;
    if (observer) {
        // The special text for an observer of the own team replaces the general one and takes no
        // name. In row 4 such an observer gets 2636, and other observers get 2638 with the name.
        textId = ownTeam && row.observerOwn ? row.observerOwn : row.observer;
        withName = row.observerName && !(ownTeam && row.observerOwn);
    } else if (ownTeam) {
        textId = row.own;
        withName = false;
    } else {
        textId = row.other;
        withName = row.otherName;
    }
    if (!textId)
        return true;

    // The notice below holds pointers into these buffers, so they must live until the broadcast
    // returns.
    TArray<char16_t> teamName, text, second;
    if (withName) {
        // A team without a number is named by the unknown text.
        const TextId nameId = party && party->number ? ConstColorGetName(party->number) : TEXT_UNKNOWN;
        TextEncodeIdToBuffer(&teamName, nameId);
        // The name is itself an encoded text, hence a coded parameter and not a literal one.
        TextEncodeToBuffer(&text, textId, TEXT_PARAM_CODED1, teamName.Ptr(), TEXT_PARAM_END);
    } else {
        TextEncodeIdToBuffer(&text, textId);
    }
    // Stays null when there is no second text. A row's fixed second text goes to every viewer who
    // got the first; the numbered one goes to players of the team concerned, and not on maps
    // without a notice number.
    const char16_t* secondText = nullptr;
    if (row.second)
        secondText = TextEncodeIdToBuffer(&second, row.second);
    else if (row.ownNumberSecond && !observer && ownTeam && !NoNoticeNumber())
        secondText = TextEncodeToBuffer(&second, TEXT_NOTICE_NUMBER, TEXT_PARAM_NUM1, context->noticeNumber,
                                        TEXT_PARAM_END);
    const MissionChatNotice notice = {text.Ptr(), secondText, 0, -1.0f,
                                      NoticeColorOf(row.color, party, observer, ownTeam)};
    FrameBroadcastMsg(UI_MSG_CHAT_NOTICE, &notice, nullptr);
    return true;
}

uint32_t MissionCliGetParties() {
    MissionTeamsDetail::AssertGameMap();
    return MissionTeamsDetail::Get().parties.Count();
}

// Prefers the account name, then the guild's name and tag, then the party's own name. An unknown
// id gives the unknown text.
const char16_t* MissionCliGetPartyDisplayName(uint32_t partyId, TArray<char16_t>* buffer) {
    using namespace MissionTeamsDetail;
    ASSERT(buffer);
    const Party* party = GameParty(partyId);
    if (!party)
        return TextEncodeIdToBuffer(buffer, TEXT_UNKNOWN);
    // The flag can be set before the details arrive; until then the choice falls through to the
    // next name.
    if ((party->flags & TEAM_PARTY_FLAG_ACCOUNT) && party->account)
        return TextEncodeToBuffer(buffer, TEXT_ACCOUNT_PARTY, TEXT_PARAM_LITERAL1, party->account->name,
                                  TEXT_PARAM_END);
    if ((party->flags & TEAM_PARTY_FLAG_GUILD) && party->guild)
        return TextEncodeToBuffer(buffer, TEXT_GUILD_PARTY, TEXT_PARAM_LITERAL1, party->guild->name,
                                  TEXT_PARAM_LITERAL2, party->guild->tag, TEXT_PARAM_END);
    return TextEncodeToBuffer(buffer, TEXT_PARTY, TEXT_PARAM_LITERAL1, party->name, TEXT_PARAM_END);
}

// An unknown party reads as 0, the same as one without a number.
uint32_t MissionCliGetPartyNumber(uint32_t partyId) {
    const MissionTeamsDetail::Party* party = MissionTeamsDetail::GameParty(partyId);
    return party ? party->number : 0;
}

// Details that have not arrived yet read as 0.
uint32_t MissionCliGetPartyInfoFirst(uint32_t partyId) {
    const MissionTeamsDetail::Party* party = MissionTeamsDetail::GameParty(partyId);
    if (!party)
        return 0;
    // The account flag settles the answer even while its details are missing: a party with both
    // flags gives 0 then, and not the guild's value.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return party->account ? party->account->first : 0;
    if (party->flags & TEAM_PARTY_FLAG_GUILD)
        return party->guild ? party->guild->first : 0;
    return 0;
}

// Follows the same choice as MissionCliGetPartyInfoFirst, for the second number.
uint32_t MissionCliGetPartyInfoSecond(uint32_t partyId) {
    const MissionTeamsDetail::Party* party = MissionTeamsDetail::GameParty(partyId);
    if (!party)
        return 0;
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return party->account ? party->account->second : 0;
    if (party->flags & TEAM_PARTY_FLAG_GUILD)
        return party->guild ? party->guild->second : 0;
    return 0;
}

// Needs the cape flag besides the guild details. The pointer leads into the party's own data, so a
// later guild message changes the words behind it and a reset ends its life.
const uint32_t* MissionCliGetPartyGuildCape(uint32_t partyId) {
    const MissionTeamsDetail::Party* party = MissionTeamsDetail::GameParty(partyId);
    if (!party || !(party->flags & TEAM_PARTY_FLAG_CAPE) || !party->guild)
        return nullptr;
    return party->guild->cape;
}

// An unknown party gives MISSION_TEAM_NONE, not 0.
uint32_t MissionCliGetPartyTeam(uint32_t partyId) {
    const MissionTeamsDetail::Party* party = MissionTeamsDetail::GameParty(partyId);
    return party ? party->team : MISSION_TEAM_NONE;
}

// Counting n up from 0 walks a team's parties; a result of 0 marks the end.
uint32_t MissionCliFindPartyByKey(uint32_t teamToken, uint32_t n) {
    MissionTeamsDetail::AssertGameMap();
    const MissionTeamsDetail::Party* party = MissionTeamsDetail::FindByToken(teamToken, n);
    return party ? party->partyId : 0;
}

// Appends one token per party, so a team with two parties is listed twice.
void MissionCliGetTeamIds(TArray<uint32_t>* tokens) {
    ASSERT(tokens);
    MissionTeamsDetail::AssertGameMap();
    for (const MissionTeamsDetail::Party* party : MissionTeamsDetail::Get().parties)
        tokens->Add(party->teamToken);
}

// True when some party has the token. Unlike the accessors above it does not assert a game map.
bool MissionCliValidateTeam(uint32_t teamToken) {
    return MissionTeamsDetail::FindByToken(teamToken, 0) != nullptr;
}

// Null is accepted and takes the player's own party away again; the notice handler tests for it.
void MissionCliSetOwnPartyProc(uint32_t (*proc)()) {
    MissionTeamsDetail::s_ownPartyProc = proc;
}
