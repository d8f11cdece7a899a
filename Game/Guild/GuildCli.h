// The guild client: the player's own guild and rank, every guild the client has heard of, the own
// guild's alliance, the listing of the maps that guilds hold, the own guild's roster, the guild
// invitations the player has received, the guild event log and message of the day, and the guild
// requests, each tested locally against the player's rank. Its context lives in the guild slot of
// each property context.
//
// Guild id 0 in every accessor means the own guild. A server is not trusted with ids, ranks or
// kinds: a single-value or own-guild message for an absent guild, a rank of GUILD_RANKS or more,
// an invitation kind of GUILD_INVITE_KINDS or more, a member update applied with none pending, or
// a table grown past its limit fails with one log line and changes nothing.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Game/Cli/Cli.h"

#include <cstdint>

constexpr uint32_t GUILD_RANKS = 6;
constexpr uint32_t GUILD_RANK_LEADER = 5;
constexpr uint32_t GUILD_RANK_OFFICER = 4;
constexpr uint32_t GUILD_INVITE_ALLIANCE = 0;
constexpr uint32_t GUILD_INVITE_GUEST = 1;
constexpr uint32_t GUILD_INVITE_MEMBER = 2;
constexpr uint32_t GUILD_INVITE_KINDS = 3;
constexpr uint32_t GUILD_ALLIANCE_LEADER = 3;

constexpr uint32_t GUILD_FLAG_ALLIED = 0x1;
constexpr uint32_t GUILD_FLAG_FULL_INFO = 0x2;
constexpr uint32_t GUILD_FLAG_4 = 0x4;
constexpr uint32_t GUILD_FLAG_8 = 0x8;

constexpr uint32_t GUILD_FACTION_NONE = 4;
constexpr uint32_t GUILD_TERRITORY_NONE = 7;
constexpr uint32_t GUILD_MAP_NONE = 883;
constexpr uint32_t GUILD_STATUS_CAPE = 20;
constexpr uint32_t GUILD_STATUS_HALL = 40;

// Local refusals of requests.
constexpr uint32_t GUILD_RESULT_RANK = 25;
constexpr uint32_t GUILD_RESULT_NO_INVITE = 17;
constexpr uint32_t GUILD_CHAT_CHANNEL = 10;

constexpr uint32_t GUILD_KEY_BYTES = 16;
constexpr uint32_t GUILD_CAPE_WORDS = 7;
constexpr uint32_t GUILD_NAME_CHARS = 32;
constexpr uint32_t GUILD_TAG_CHARS = 6;
constexpr uint32_t GUILD_INVITE_TAG_CHARS = 5;
constexpr uint32_t GUILD_MEMBER_NAME_CHARS = 20;
constexpr uint32_t GUILD_TEXT_CHARS = 64;
constexpr uint32_t GUILD_MOTD_CHARS = 256;

// Tables that the server grows one message at a time stop here.
constexpr uint32_t GUILD_MEMBERS_MAX = 1024;
constexpr uint32_t GUILD_INVITES_MAX = 256;
constexpr uint32_t GUILD_EVENTS_MAX = 1024;
constexpr uint32_t GUILD_LISTINGS_MAX = 1024;
constexpr uint32_t GUILD_ALLIANCE_MAX = 64;

namespace GuildClient {

struct Guild {
    uint8_t key[GUILD_KEY_BYTES];
    THashLink<Guild> hashLink;
    uint32_t guildId;
    uint32_t infoValue1;
    uint32_t status;
    char16_t name[GUILD_NAME_CHARS];
    uint32_t infoValue2;
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t infoValue3;
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t flags;
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t territory;
};

struct AllianceEntry {
    uint32_t guildId;
    uint32_t joinDate;
    uint32_t kind;
    uint8_t key[GUILD_KEY_BYTES];
};

struct Listing {
    uint32_t value;
    uint32_t faction;
    uint32_t number;
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t key;  // map id
};

struct Member {
    char16_t name[GUILD_MEMBER_NAME_CHARS];
    char16_t displayName[GUILD_MEMBER_NAME_CHARS];
    char16_t name3[GUILD_MEMBER_NAME_CHARS];
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t presenceMinutes;
    uint32_t time;
    uint32_t joinDate;
    uint32_t rank;
    uint32_t presence;
    uint32_t slot;
    THashLink<Member> hashLink;
};

struct Invite {
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t tag[GUILD_INVITE_TAG_CHARS];
    char16_t inviterName[GUILD_NAME_CHARS];
    uint32_t ageMinutes;
    uint32_t time;
    uint32_t date;
    uint32_t slot;
    uint32_t kind;
    uint8_t guildKey[GUILD_KEY_BYTES];
};

struct Event {
    uint32_t date;
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t index;
};

}  // namespace GuildClient

// ---- Interface message payloads with addresses ----
struct GuildUiGuild {
    uint32_t guildId;
    const GuildClient::Guild* guild;
};
struct GuildUiJoined {
    const char16_t* name;
    const char16_t* tag;
    uint32_t cape[GUILD_CAPE_WORDS];
};
struct GuildUiMember {
    const char16_t* name;
    uint32_t hash;
};
struct GuildUiMemberUpdated {
    const char16_t* name;
    uint32_t oldTime;
    uint32_t oldPresence;
};
struct GuildUiMotd {
    const char16_t* text;
    const char16_t* author;
};

// ---- Seams ----
struct GuildCliHooks {
    // Posts a coded line to the chat log on a channel.
    void (*addMessage)(uint32_t channel, const char16_t* codedText);
};
void GuildCliSetHooks(const GuildCliHooks* hooks);
// Requests go out on this connection instead of the game connection (null: the game connection).
void GuildCliSetConn(CMsgConn* conn);

// ---- Records, alliance and listing ----
uint32_t GuildCliGetOwnGuildId();
const uint8_t* GuildCliGetOwnGuildData();
uint32_t GuildCliGetPlayerRank();
const char16_t* GuildCliGetPlayerName();
const char16_t* GuildCliGetGuildName(uint32_t guildId);
const char16_t* GuildCliGetGuildTag(uint32_t guildId);
uint32_t GuildCliGetGuildStatus(uint32_t guildId);
const uint32_t* GuildCliGetGuildCape(uint32_t guildId);
void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* points);
uint32_t GuildCliGetGuildInfoValue1(uint32_t guildId);
uint32_t GuildCliGetGuildInfoValue2(uint32_t guildId);
uint32_t GuildCliGetGuildInfoValue3(uint32_t guildId);
uint32_t GuildCliGetGuildTerritory(uint32_t guildId);
bool GuildCliIsGuildAllied(uint32_t guildId);
bool GuildCliIsGuildFlag4(uint32_t guildId);
uint32_t GuildCliGetHallMapId();
uint32_t GuildCliGetFlaggedGuild();
// The guild whose hall the player stands in: the one the hall's record flags; 0 until it arrives.
uint32_t GuildCliGetHallGuildId();
uint32_t GuildCliGetAllianceLeader();
bool GuildCliIsAllianceLeader();
const uint8_t* GuildCliGetAllianceKey(uint32_t guildId);
uint32_t GuildCliGetAllianceKind(uint32_t guildId);
const GuildClient::AllianceEntry* GuildCliNextAllianceEntry(const GuildClient::AllianceEntry* entry);
// The names of the guild records held, one a call (iterator starts at 0); null after the last.
const char16_t* GuildCliEnumGuildNames(uint32_t* iterator);
void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* points);
const GuildClient::Listing* GuildCliFindListing(uint32_t mapId);
uint32_t GuildCliGetListingByte();
uint32_t GuildCliGetListingCount(uint32_t faction);
void GuildCliReset();
void GuildCliOnGameLinkUp();

// ---- Roster, invitations, events, message of the day ----
const GuildClient::Member* GuildCliGetMember(uint32_t slot);
const GuildClient::Member* GuildCliNextMember(uint32_t* iterator);
uint32_t GuildCliGetMemberCount();
uint32_t GuildCliGetOfficerCount();
const GuildClient::Invite* GuildCliGetInvite(uint32_t slot);
const GuildClient::Invite* GuildCliNextInvite(uint32_t* iterator);
uint32_t GuildCliGetInviteCount(uint32_t kind);
const uint8_t* GuildCliGetInviteKey(uint32_t slot);
const GuildClient::Event* GuildCliGetEvent(uint32_t index);
const char16_t* GuildCliGetMotd();
const char16_t* GuildCliGetMotdAuthor();
// The own guild's texts by kind; null without an own guild or when that text is empty.
constexpr uint32_t GUILD_TEXT_NAME = 0;
constexpr uint32_t GUILD_TEXT_TAG = 1;
constexpr uint32_t GUILD_TEXT_MOTD = 2;
const char16_t* GuildCliGetText(uint32_t kind);
uint32_t GuildCliGetLinkValue();
uint32_t GuildCliGetErrorQueried();
void GuildCliRefreshOnReconnect();

// ---- Requests (refusals are answered at once through UI_MSG_GUILD_RESULT; nothing is sent) ----
void GuildCliRequest179(const char16_t* name, uint32_t id);
void GuildCliRequest180(const char16_t* name, uint32_t id);
void GuildCliInvite(const char16_t* name, uint32_t kind, uint32_t id);
void GuildCliAcceptInvite(uint32_t slot, uint32_t id);
void GuildCliDeclineInvite(uint32_t slot, uint32_t id);
void GuildCliRequest184(const char16_t* name, uint32_t id);
void GuildCliRequest185(uint32_t guildId, uint32_t id);
void GuildCliRequest186(const char16_t* name, uint32_t id);
void GuildCliRequest187(uint32_t id);
void GuildCliLeaveAlliance(uint32_t id);
void GuildCliRequest189(const char16_t* name, uint32_t id);
void GuildCliSetMotd(const char16_t* text, uint32_t id);
void GuildCliRequest191(const char16_t* name, uint32_t mode, uint32_t id);

// ---- Protocol rows (registered with the game link at start-up) ----
const MsgSendDef* GuildCliSendRows(uint32_t* count);
const MsgRecvDef* GuildCliRecvRows(uint32_t* count);

// Walks the context; false and the broken rule when an invariant does not hold.
bool GuildCliCheckInvariants(const char** reason);
