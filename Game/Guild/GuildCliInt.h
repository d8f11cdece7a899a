// The guild client's context, shared by its records and its message table.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Guild/GuildCli.h"

namespace GuildClient {

struct MemberUpdate {
    uint32_t flags;  // 1 display name, 2 text, 4 presence, 8 rank
    char16_t displayName[GUILD_MEMBER_NAME_CHARS];
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t presenceMinutes;
    uint32_t rank;
    uint32_t presence;
};

struct GuildTable {
    uint32_t flaggedGuildId = 0;
    TArray<Guild*> guilds{64};
    THashTable<Guild> guildsByKey{&Guild::hashLink};
};

struct GuildListingTable {
    TArray<Listing> entries{2};
    uint32_t factionCounts[2] = {};
    uint32_t listingByte = 0;
    uint32_t complete = 1;
    uint32_t listingValue = 0;
};

struct GuildMemberTable {
    TArray<Member*> members{64};
    uint32_t memberCount = 0;
    uint32_t rankCounts[GUILD_RANKS] = {};
    TArray<uint32_t> freeSlots{64};
    THashTable<Member> membersByName{&Member::hashLink};
};

struct GuildInviteTable {
    TArray<Invite*> invites{64};
    uint32_t kindCounts[GUILD_INVITE_KINDS] = {};
    TArray<uint32_t> freeSlots{64};
};

struct GuildCliContext {
    GuildCliContext();
    GuildCliContext(const GuildCliContext&) = delete;
    GuildCliContext& operator=(const GuildCliContext&) = delete;
    ~GuildCliContext();

    AllianceEntry* ownAllianceEntry = nullptr;
    // The alliance, leader first.
    TArray<AllianceEntry*> alliance{8};
    char16_t playerName[GUILD_MEMBER_NAME_CHARS] = {};
    uint32_t errorQueried = 0;
    uint32_t ownGuildId = 0;
    uint8_t ownGuildKey[GUILD_KEY_BYTES] = {};
    uint32_t hallMapId = GUILD_MAP_NONE;
    char16_t motd[GUILD_MOTD_CHARS] = {};
    char16_t motdAuthor[GUILD_MEMBER_NAME_CHARS] = {};
    uint32_t playerRank = 0;
    uint32_t linkValue = 0;
    GuildListingTable listing;
    TArray<Event*> events{64};
    GuildTable table;
    GuildInviteTable invites;
    GuildMemberTable members;
    MemberUpdate* memberUpdate = nullptr;
};

// The 32-bit word and the bytes at a byte offset of a received record.
inline uint32_t Word(const void* record, uint32_t offset) {
    return CliMsgDword(record, offset);
}
inline const uint8_t* Bytes(const void* record, uint32_t offset) {
    return static_cast<const uint8_t*>(record) + offset;
}

GuildCliContext* Context();
uint32_t KeyHash(const uint8_t* key);
// The guild of an id (0: the own guild), or null.
Guild* GuildFind(uint32_t guildId);
void Broadcast(uint32_t msgId, const void* payload);
void BroadcastWords(uint32_t msgId, uint32_t word0, uint32_t word1 = 0);
void PlayerNameRefresh();
// Deletes every alliance entry and the own one, with UI_MSG_GUILD_ALLIANCE_CLEARED.
void AllianceDrop();
// Remakes the own alliance entry for the own guild (0: none).
void AllianceSetOwn(uint32_t guildId);
void GuildsRelease();
void MembersClear();
void InvitesClear();
void EventsClear();
// Removes every invitation of a kind, each with its UI message.
void InvitesRemoveKind(uint32_t kind);

// ---- Receive handlers of the records (GuildCli.cpp) ----
bool Recv278(const void* record, void*);
bool Recv279(const void* record, void*);
bool Recv282(const void* record, void*);
bool Recv283(const void* record, void*);
bool Recv286(const void* record, void*);
bool Recv288(const void* record, void*);
bool Recv289(const void* record, void*);
bool Recv290(const void* record, void*);
bool Recv293(const void* record, void*);
bool Recv294(const void* record, void*);
bool Recv302(const void* record, void*);
bool Recv304(const void* record, void*);

}  // namespace GuildClient
