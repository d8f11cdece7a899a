// The party client: the player's own party and every party the game server shows it (inviting,
// invited, on the same map), with players, heroes, henchmen and minions and the flattened roster;
// the party's state flags, membership lock, invitations, battle entries and selection lists; the
// requests the interface makes, tested locally before they are sent; and the party-search table.
// Its context lives in the party slot of each property context.
//
// Party id 0 in every call means the player's own party, and every interface message carries 0
// for the own party. A server is not trusted with ids or list states: a message that names an
// absent party or player where one is needed, a slot past the battle table, a hero id past the
// hero table, or an invitation change of a party that is not in the named list fails with one log
// line and changes nothing.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Game/Cli/Cli.h"

#include <cstdint>

// ---- State flags ----
constexpr uint32_t PARTY_FLAG_ENTER_PENDING = 0x01;
constexpr uint32_t PARTY_FLAG_LEAVE_PENDING = 0x02;
constexpr uint32_t PARTY_FLAG_REQUEST_PENDING = 0x04;
constexpr uint32_t PARTY_FLAGS_BUSY = 0x07;
constexpr uint32_t PARTY_FLAG_READY = 0x10;
constexpr uint32_t PARTY_FLAG_REDIRECT_OFFERED = 0x20;
constexpr uint32_t PARTY_FLAG_ENTERING = 0x40;
constexpr uint32_t PARTY_FLAG_LEADER = 0x80;
constexpr uint32_t PARTY_FLAG_OBSERVED = 0x100;

constexpr uint32_t PARTY_PLAYER_FLAG_1 = 0x1;
constexpr uint32_t PARTY_PLAYER_FLAG_2 = 0x2;
constexpr uint32_t PARTY_PLAYER_FLAG_4 = 0x4;

// ---- Result codes ----
constexpr uint32_t PARTY_CODE_BUSY = 2;
constexpr uint32_t PARTY_CODE_NOT_ALLOWED = 43;
constexpr uint32_t PARTY_CODE_NOT_LEADER = 56;
constexpr uint32_t PARTY_CODE_OK = 81;
// Entries of the code text table: codes 0 to 88, notice n at PARTY_NOTICE_FIRST + n.
constexpr uint32_t PARTY_CODE_TEXTS = 89;
constexpr uint32_t PARTY_NOTICE_FIRST = 81;
constexpr uint32_t PARTY_NOTICES = 8;
// The text of a code that has none.
constexpr TextId PARTY_TEXT_NONE = 2599;
// The chat channel of refusal lines.
constexpr uint32_t PARTY_CHAT_CHANNEL = 10;
// The second word of UI_MSG_PARTY_REQUEST_RESULT.
constexpr uint32_t PARTY_REQUEST_RESULT_KIND = 8;

constexpr uint32_t PARTY_BATTLE_ENTRIES_MAX = 20;
constexpr uint32_t PARTY_HERO_ID_MAX = 38;
// The heroes one player may lead in a party.
constexpr uint32_t PARTY_HEROES_PER_PLAYER = 7;
constexpr uint32_t PARTY_SELECT_MAX = 16;
constexpr uint32_t PARTY_MAP_NONE = 883;

constexpr uint32_t PARTY_NAME_CHARS = 20;
constexpr uint32_t PARTY_BATTLE_NAME_CHARS = 32;
constexpr uint32_t PARTY_SEARCH_TEXT_CHARS = 32;
constexpr uint32_t PARTY_JOIN_TEXT_CHARS = 64;

namespace PartyClient {

struct Player {
    uint32_t playerId;
    uint32_t target;  // agent id, 0 = none
    uint32_t flags;   // PARTY_PLAYER_FLAG_
};
struct Henchman {
    uint32_t agentId;
    char16_t name[PARTY_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};
struct Hero {
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t heroId;
    uint32_t zero[2];
    uint32_t value;
};
constexpr uint32_t ROSTER_KIND_PLAYER = 0;
constexpr uint32_t ROSTER_KIND_AGENT = 1;
struct RosterEntry {
    uint32_t index;
    uint32_t kind;
    uint32_t id;  // player id for a player, agent id otherwise
};
struct BattleEntry {
    uint32_t slot;
    uint32_t type;
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentId;  // 0 = none
};
struct SelectRecord {
    uint32_t word[3];
};

}  // namespace PartyClient

struct PartySearchEntry {
    uint32_t searchId;
    uint32_t category;
    uint32_t flags;
    uint32_t district;
    uint32_t language;
    uint32_t memberCount;
    uint32_t secondCount;
    char16_t text[PARTY_SEARCH_TEXT_CHARS];
    char16_t name[PARTY_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
};

// ---- Interface message payloads with addresses ----
// {partyId', member}: the player, henchman, hero or minion agent id the message names.
struct PartyUiMember {
    uint32_t partyId;
    const void* member;
};
// {code, text}: results, notices and prompts (text valid during the broadcast).
struct PartyUiCodeText {
    uint32_t code;
    const char16_t* text;
};
// {code, PARTY_REQUEST_RESULT_KIND, text}.
struct PartyUiRequestResult {
    uint32_t code;
    uint32_t kind;
    const char16_t* text;
};
// {text, flag, value}.
struct PartyUiNoticeText {
    const char16_t* text;
    uint32_t flag;
    uint32_t value;
};
// The selection lists of UI_MSG_PARTY_SELECT_LIST.
struct PartyUiSelectLists {
    const TArray<uint32_t>* ids;
    const TArray<PartyClient::SelectRecord>* records;
};
// {entry, change mask}: UI_MSG_PARTY_SEARCH_ADDED (mask 0) and UI_MSG_PARTY_SEARCH_CHANGED.
struct PartyUiSearchEntry {
    const PartySearchEntry* entry;
    uint32_t mask;
};
constexpr uint32_t PARTY_SEARCH_CHANGED_SIZES = 1;
constexpr uint32_t PARTY_SEARCH_CHANGED_FLAGS = 2;
constexpr uint32_t PARTY_SEARCH_CHANGED_CATEGORY = 4;

// ---- Seams to modules that call back into the world view and the chat ----
// The agent view's party markers and the chat log. Unset entries do nothing.
struct PartyCliHooks {
    void (*refreshAgent)(AgentId agent);
    void (*refreshAll)();
    // Posts a coded line to the chat log on a channel.
    void (*addMessage)(uint32_t channel, const char16_t* codedText);
};
void PartyCliSetHooks(const PartyCliHooks* hooks);
// Requests go out on this connection instead of the game connection (null: the game connection).
void PartyCliSetConn(CMsgConn* conn);

// ---- Records and roster ----
uint32_t PartyCliGetOwnPartyId();
uint32_t PartyCliGetMemberCount(uint32_t partyId);
const PartyClient::Player* PartyCliGetMember(uint32_t partyId, uint32_t index);
bool PartyCliFindMember(uint32_t partyId, uint32_t playerId, uint32_t* index);
bool PartyCliIsPlayerFlag2(uint32_t partyId, uint32_t playerId);
uint32_t PartyCliGetHenchmanCount(uint32_t partyId);
const PartyClient::Henchman* PartyCliGetHenchman(uint32_t partyId, uint32_t index);
bool PartyCliFindHenchman(uint32_t partyId, uint32_t agentId, uint32_t* index);
uint32_t PartyCliGetHeroCount(uint32_t partyId);
const PartyClient::Hero* PartyCliGetHero(uint32_t partyId, uint32_t index);
bool PartyCliFindHero(uint32_t partyId, uint32_t agentId, uint32_t* ownerPlayerId);
// Sets the value of the hero whose key (owner player id << 16 | agent id) this is, in whichever
// party holds it; false when none does.
bool PartyCliSetMemberValue(uint32_t key, uint32_t value);
uint32_t PartyCliGetMinionCount(uint32_t partyId);
const uint32_t* PartyCliGetMinion(uint32_t partyId, uint32_t index);
uint32_t PartyCliGetExtraMembers(uint32_t partyId);
const PartyClient::RosterEntry* PartyCliGetRosterEntry(uint32_t partyId, uint32_t index);
const PartyClient::RosterEntry* PartyCliFindRosterAgent(uint32_t partyId, uint32_t agentId);
const PartyClient::RosterEntry* PartyCliFindRosterPlayer(uint32_t partyId, uint32_t playerId);
// The own party's player whose target was set index-th most recently (0: the latest).
const PartyClient::Player* PartyCliGetTargetingPlayer(uint32_t index);
bool PartyCliIsPlayerInvited(uint32_t playerId);
void PartyCliGetInvitesReceived(TArray<uint32_t>* partyIds);
void PartyCliGetInvitesSent(TArray<uint32_t>* partyIds);

// Called by the character client.
void PartyCliSetPlayerTarget(uint32_t playerId, uint32_t target);
void PartyCliAddMinion(uint32_t partyId, AgentId agentId);
void PartyCliRemoveMinion(uint32_t partyId, AgentId agentId);
// Whether the own party holds the player / the agent (roster).
bool PartyCliOwnPartyHasPlayer(uint32_t playerId);
bool PartyCliOwnPartyHasAgent(AgentId agent);
// Releases every party and empties the tables; the own search id and search links stay.
void PartyCliReset();

// ---- State ----
uint32_t PartyCliGetFlags();
bool PartyCliIsLeaderFlag();
bool PartyCliIsReady();
bool PartyCliIsEntering();
bool PartyCliIsObserved();
bool PartyCliIsMembershipLocked();
bool PartyCliHasLockReason();
bool PartyCliTestHold();
const PartyClient::BattleEntry* PartyCliGetBattleEntry(uint32_t slot);
// Start with *iterator 0; each call gives the next listed entry, then null.
const PartyClient::BattleEntry* PartyCliNextBattleEntry(uint32_t* iterator);
// The coded text of a result code into buffer (PARTY_TEXT_NONE where the code has none).
const char16_t* PartyCliCodeText(uint32_t code, TArray<char16_t>* buffer);

// ---- Requests (refusals are answered at once through the interface; nothing is sent) ----
void PartyCliEnterMission();
void PartyCliCancelEnterMission();
void PartyCliRequestSelectList();
void PartyCliSetReady(uint32_t on);
void PartyCliAcceptInvite(uint32_t partyId);
void PartyCliCancelInvite(uint32_t partyId);
void PartyCliDeclineInvite(uint32_t partyId);
void PartyCliInviteAgent(AgentId agentId);
void PartyCliInvitePlayer(uint32_t playerId);
void PartyCliInviteName(const char16_t* name);
void PartyCliDismissAll();
void PartyCliLeaveParty();
void PartyCliJoinBattle(uint32_t slot, const char16_t* text);
void PartyCliJoinBattleByTournament(uint32_t tournamentId);
void PartyCliRequestMap(uint32_t mapId, uint32_t value, uint32_t option);
void PartyCliRedirect();
void PartyCliKickAgent(AgentId agentId);
void PartyCliKickPlayer(uint32_t playerId);
void PartyCliSetPlayerFlag2(uint32_t on);
void PartyCliTravelJoin(const uint8_t (&target)[16], uint32_t viaParty);
void PartyCliTravelMap(uint32_t mapId, uint32_t territory, uint32_t district, uint32_t language,
                       uint32_t viaParty);
void PartyCliTravelEnter(uint32_t viaParty);

// ---- Party search ----
const PartySearchEntry* PartyCliGetSearchEntry(uint32_t searchId);
const PartySearchEntry* PartyCliNextSearchEntry(uint32_t* iterator);
uint32_t PartyCliGetSearchOwnId();
// Whether the player has an advertisement of its own (own search id not 0).
bool PartyCliHasSearch();
bool PartyCliIsSearchLinkIn(uint32_t searchId);
bool PartyCliIsSearchLinkOut(uint32_t searchId);
void PartyCliSearchAdvertise(uint32_t category, const char16_t* text, uint32_t searchId);
void PartyCliSearchWithdraw();
void PartyCliSearchLink(uint32_t searchId);
void PartyCliSearchUnlink(uint32_t searchId);
void PartyCliSearchSetOption(uint32_t option);

// ---- Protocol rows (registered with the game link at start-up) ----
const MsgSendDef* PartyCliSendRows(uint32_t* count);
const MsgRecvDef* PartyCliRecvRows(uint32_t* count);
