// The party client's context and records, shared by its records, its message table and its
// search.
#pragma once

#include "Base/Rtl/BitArray.h"
#include "Game/Party/PartyCli.h"

namespace PartyClient {

// Which invitation list a party is on.
enum PartyList : uint32_t { LIST_NONE, LIST_RECEIVED, LIST_SENT };

struct RosterKey {
    uint32_t key;
    uint32_t index;
};

struct Party {
    uint32_t partyId = 0;
    TArray<Player> players{21};
    TArray<Henchman> henchmen{4};
    TArray<Hero> heroes{10};
    TArray<uint32_t> minions{64};
    TArray<RosterEntry> roster{21};
    TArray<RosterKey> rosterAgents{32};
    TArray<RosterKey> rosterPlayers{32};
    uint32_t extraMembers = 0;
    uint32_t rosterDirty = 0;
    PartyList list = LIST_NONE;
};

class CPartyCli {
public:
    TArray<BattleEntry*> battleEntries{64};
    uint32_t flags = 0;
    uint32_t serverFlags = 0;
    // The invitation lists in list order; a party's `list` says which one holds it.
    TArray<Party*> invitesReceived{64};
    TArray<Party*> invitesSent{64};
    uint32_t m_membershipLockRefCount = 0;
    TArray<Party*> parties{64};
    Party* m_partyBuilding = nullptr;
    Party* m_partyClient = nullptr;
    uint32_t lockReason = 0;
    // Indexes into the own party's players of those whose target is set, oldest first.
    TArray<uint32_t> targetOrder{64};
};

class CPartySearch {
public:
    uint32_t ownSearchId = 0;
    TBitArray linksOut{64};
    TBitArray linksIn{64};
    TArray<PartySearchEntry*> entries{64};
};

struct PartyCliContext {
    PartyCliContext() = default;
    PartyCliContext(const PartyCliContext&) = delete;
    PartyCliContext& operator=(const PartyCliContext&) = delete;
    ~PartyCliContext();

    uint32_t selectListFlags = 0;
    CPartyCli party;
    TArray<uint32_t> selectIds{64};
    TArray<SelectRecord> selectRecords{21};
    CPartySearch search;
};

// The index-th 32-bit word of a received record (0 is the id).
inline uint32_t Word(const void* record, uint32_t index) {
    return CliMsgDword(record, index * 4);
}

// Grows a table of pointers to hold index, the new slots null.
template <typename T>
void GrowToHold(TArray<T*>& table, uint32_t index) {
    const uint32_t old = table.Count();
    if (old > index)
        return;
    table.SetCount(index + 1);
    for (uint32_t i = old; i <= index; ++i)
        table[i] = nullptr;
}

PartyCliContext* Context();
CPartyCli& State();
void Broadcast(uint32_t msgId, const void* payload);
void BroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words);
const PartyCliHooks& Hooks();
void RefreshAgent(AgentId agent);
void RefreshAll();
// The party id as interface messages carry it (0 for the own party).
uint32_t UiPartyId(const Party* party);
// The party of an id (0: the own party), or null.
Party* PartyFind(uint32_t partyId);
// As PartyFind, but the party being built when its id matches.
Party* PartyFindBuilding(uint32_t partyId);
Party* PartyNew(uint32_t partyId);
void PartyDelete(Party* party);
// Takes a party off the invitation list it is on.
void PartyUnlink(Party* party);
Player* FindPlayer(Party* party, uint32_t playerId, uint32_t* index);
// Follows targetOrder when the own party's players change: the player at index went.
void TargetsPlayerRemoved(uint32_t index);
// Re-points targetOrder at the players of a new player array (by player id, first match).
void TargetsPlayersReplaced(const TArray<Player>& oldPlayers);
void TargetsClear();

// Each kind of repeated add the server sends is logged once until the client is reset.
void RepeatLogsReset();

// ---- Member operations of the receive handlers (false: refused, logged) ----
bool MemberBeginParty(const void* record, uint32_t partyId);
bool MemberEndParty(const void* record, uint32_t partyId);

// ---- Party-level state ----
void LockTake();
void LockRelease();
void BattleEntriesClear(CPartyCli& state);
void SearchReset(CPartySearch* search, bool everything);
void Out(const CCliRecord& record);

// ---- Receive handlers of the search messages ----
bool Recv476(const void* record, void*);
bool Recv477(const void* record, void*);
bool Recv478(const void* record, void*);
bool Recv479(const void* record, void*);
bool Recv480(const void* record, void*);
bool Recv481(const void* record, void*);
bool Recv482(const void* record, void*);

// Walks the context; false and the broken rule when an invariant does not hold.
bool CheckInvariants(const char** reason);

}  // namespace PartyClient
