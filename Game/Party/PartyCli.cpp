// The party client's context, its party records and their members, the flattened roster, the
// targets of the own party's players, minions, the reset and the invariant walk.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace PartyClient {
namespace {

// Held by value and empty until PartyCliSetHooks fills it; RefreshAgent and RefreshAll test each
// pointer before calling it.
PartyCliHooks s_hooks;

void* CreateContext() {
    return new PartyCliContext();
}

void DestroyContext(void* value) {
    delete static_cast<PartyCliContext*>(value);
}

// The comma expression runs both registrations while the program's static objects are set up,
// creator first; the variable exists to give them a place to run.
[[maybe_unused]] const unsigned s_registered = (PropRegisterCreate(PROP_SLOT_PARTY, CreateContext),
                                                PropRegisterDestroy(PROP_SLOT_PARTY, DestroyContext));

// Rebuilds the flat member list when rosterDirty is set, so code that changes players, heroes,
// henchmen or minions must set that flag. Each player is followed by the heroes they own, then
// come henchmen, then minions. Players 7 and 9, hero 20 owned by 7 and henchman 30 give 7, 20, 9,
// 30 at indexes 0 to 3.
void RosterBuild(Party* party) {
    if (!party->rosterDirty)
        return;
    party->roster.Clear();
    party->rosterAgents.Clear();
    party->rosterPlayers.Clear();
    auto addAgent = [party](uint32_t agentId) {
        const uint32_t index = party->roster.Count();
        party->roster.Add({index, ROSTER_KIND_AGENT, agentId});
        party->rosterAgents.Add({agentId, index});
    };
    for (const Player& player : party->players) {
        const uint32_t index = party->roster.Count();
        party->roster.Add({index, ROSTER_KIND_PLAYER, player.playerId});
        party->rosterPlayers.Add({player.playerId, index});
        // Heroes are reached through their owner, so a hero whose owner is not among the players
        // gets no roster entry.
        for (const Hero& hero : party->heroes)
            if (hero.ownerPlayerId == player.playerId)
                addAgent(hero.agentId);
    }
    for (const Henchman& henchman : party->henchmen)
        addAgent(henchman.agentId);
    for (uint32_t minion : party->minions)
        addAgent(minion);
    // The two key arrays are sorted for the binary search in RosterFind. The roster itself keeps
    // its member order, and each key carries the index that leads back to it.
    auto byKey = [](const RosterKey& a, const RosterKey& b) { return a.key < b.key; };
    std::sort(party->rosterAgents.begin(), party->rosterAgents.end(), byKey);
    std::sort(party->rosterPlayers.begin(), party->rosterPlayers.end(), byKey);
    party->rosterDirty = 0;
}

// Agent and player ids are separate number spaces, hence two key arrays and the flag that picks
// one. The returned pointer leads into the party's roster and holds until the roster is rebuilt or
// the party is deleted.
const RosterEntry* RosterFind(uint32_t partyId, uint32_t key, bool agents) {
    Party* party = PartyFind(partyId);
    if (!party)
        return nullptr;
    RosterBuild(party);
    TArray<RosterKey>& keys = agents ? party->rosterAgents : party->rosterPlayers;
    const RosterKey* found = std::lower_bound(keys.begin(), keys.end(), key,
                                              [](const RosterKey& a, uint32_t k) { return a.key < k; });
    // lower_bound gives the first key not below the wanted one: searching 8 among 7 and 9 lands on
    // 9, so equality must still be checked.
    if (found == keys.end() || found->key != key)
        return nullptr;
    return &party->roster[found->index];
}

// The count of one member array of a party, and one member; none for an absent party.
template <typename T>
uint32_t MemberCount(uint32_t partyId, TArray<T> Party::*members) {
    Party* party = PartyFind(partyId);
    return party ? (party->*members).Count() : 0;
}
template <typename T>
const T* MemberAt(uint32_t partyId, TArray<T> Party::*members, uint32_t index) {
    Party* party = PartyFind(partyId);
    return party && index < (party->*members).Count() ? &(party->*members)[index] : nullptr;
}

// Frees the parties and empties the lists but leaves battle entries and search to the caller. The
// party table owns its records; the invite lists and m_partyClient merely point at them and are
// dropped without a delete. A party under construction is not in the table yet and is freed on its
// own.
void ReleaseAll(PartyCliContext* context) {
    CPartyCli& state = context->party;
    state.invitesReceived.Destroy();
    state.invitesSent.Destroy();
    delete state.m_partyBuilding;
    state.m_partyBuilding = nullptr;
    for (Party* party : state.parties)
        delete party;
    state.parties.Destroy();
    state.flags = 0;
    state.lockReason = 0;
    state.m_membershipLockRefCount = 0;
    state.m_partyClient = nullptr;
    state.targetOrder.Destroy();
    context->selectIds.Destroy();
    context->selectRecords.Destroy();
    context->selectListFlags = 0;
}

}  // namespace

PartyCliContext::~PartyCliContext() {
    ReleaseAll(this);
    BattleEntriesClear(party);
    SearchReset(&search, true);
}

// Stores a context it makes in the property slot, so later calls find the same one; the result is
// never null.
PartyCliContext* Context() {
    auto* context = static_cast<PartyCliContext*>(PropGet(PROP_SLOT_PARTY));
    if (!context) {
        // Contexts made without their creators still get one on first use.
        context = new PartyCliContext();
        PropSet(PROP_SLOT_PARTY, context);
    }
    return context;
}

CPartyCli& State() {
    return Context()->party;
}

void Broadcast(uint32_t msgId, const void* payload) {
    FrameBroadcastMsg(msgId, payload, nullptr);
}

// Unused words are sent as zero. The size check must come before the copy, which would otherwise
// run past the eight-word payload.
void BroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    uint32_t payload[8] = {};
    ASSERT(words.size() <= 8);
    std::copy(words.begin(), words.end(), payload);
    Broadcast(msgId, payload);
}

const PartyCliHooks& Hooks() {
    return s_hooks;
}

void RefreshAgent(AgentId agent) {
    if (s_hooks.refreshAgent)
        s_hooks.refreshAgent(agent);
}

void RefreshAll() {
    if (s_hooks.refreshAll)
        s_hooks.refreshAll();
}

// The own party goes out to the interface as id 0, the same alias that PartyFind resolves on the
// way in.
uint32_t UiPartyId(const Party* party) {
    return party == State().m_partyClient ? 0 : party->partyId;
}

// Id 0 means the own party, not slot 0 of the table. Other ids index the table directly, and both
// a gap and an id past the end give null.
Party* PartyFind(uint32_t partyId) {
    CPartyCli& state = State();
    if (!partyId)
        return state.m_partyClient;
    return partyId < state.parties.Count() ? state.parties[partyId] : nullptr;
}

// While a party is being built its id resolves to the unfinished record, even if the table already
// holds a party with that id.
Party* PartyFindBuilding(uint32_t partyId) {
    CPartyCli& state = State();
    if (state.m_partyBuilding && state.m_partyBuilding->partyId == partyId)
        return state.m_partyBuilding;
    return PartyFind(partyId);
}

// The new record is in no table or list; the caller must store or delete it.
Party* PartyNew(uint32_t partyId) {
    Party* party = new Party();
    party->partyId = partyId;
    return party;
}

// Takes the party off its invite list before freeing it, so the list keeps no dangling pointer.
// The table slot and m_partyClient are left alone, so they must not still name the party when the
// caller goes on.
void PartyDelete(Party* party) {
    PartyUnlink(party);
    delete party;
}

// The party's own list tag says which invite list to search. The tag is cleared in every case, and
// the order of the remaining invites is kept.
void PartyUnlink(Party* party) {
    CPartyCli& state = State();
    TArray<Party*>* list = party->list == LIST_RECEIVED ? &state.invitesReceived
                           : party->list == LIST_SENT   ? &state.invitesSent
                                                        : nullptr;
    party->list = LIST_NONE;
    if (!list)
        return;
    for (uint32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i] == party) {
            list->DeleteOrdered(i);
            return;
        }
}

// On a miss the index is left unwritten, so callers that read it must check the result or preset
// it.
Player* FindPlayer(Party* party, uint32_t playerId, uint32_t* index) {
    for (uint32_t i = 0; i < party->players.Count(); ++i)
        if (party->players[i].playerId == playerId) {
            if (index)
                *index = i;
            return &party->players[i];
        }
    return nullptr;
}

// targetOrder holds positions in the own party's player array, so removing a player shifts the
// later positions down by one. With order 2, 0, 1 and player 1 removed, it becomes 1, 0. Walking
// from the end keeps a deletion from skipping an entry.
void TargetsPlayerRemoved(uint32_t index) {
    TArray<uint32_t>& order = State().targetOrder;
    for (uint32_t i = order.Count(); i-- > 0;) {
        if (order[i] == index)
            order.DeleteOrdered(i);
        else if (order[i] > index)
            --order[i];
    }
}

// Carries targets over to a replaced player array by player id, in the old order of targeting.
// With old players 5, 6, 7, order 2, 0 and new players 7, 5, the order becomes 0, 1. Players who
// are gone drop out.
void TargetsPlayersReplaced(const TArray<Player>& oldPlayers) {
    CPartyCli& state = State();
    TArray<uint32_t> order(64);
    if (state.m_partyClient) {
        TArray<Player>& players = state.m_partyClient->players;
        for (uint32_t oldIndex : state.targetOrder) {
            if (oldIndex >= oldPlayers.Count())
                continue;
            const Player& old = oldPlayers[oldIndex];
            for (uint32_t j = 0; j < players.Count(); ++j) {
                // A position already taken is passed over, so repeated player ids are matched to
                // separate players and no position enters the order twice.
                if (players[j].playerId != old.playerId ||
                    std::find(order.begin(), order.end(), j) != order.end())
                    continue;
                players[j].target = old.target;
                order.Add(j);
                break;
            }
        }
    }
    state.targetOrder = order;
}

// Forgets the order alone; the target stored in each player stays as it is.
void TargetsClear() {
    State().targetOrder.Clear();
}

// One party can be under construction at a time, so a begin must be closed by MemberEndParty
// before the next one is accepted.
bool MemberBeginParty(const void* record, uint32_t partyId) {
    CPartyCli& state = State();
    if (state.m_partyBuilding)
        return !CliMsgBad(record, "a party is already being built");
    state.m_partyBuilding = PartyNew(partyId);
    return true;
}

// Puts the built party into use. A party that exists keeps its record and takes over the new
// players, henchmen and heroes, so pointers to it from the table, the invite lists and
// m_partyClient stay valid. Its minions and extra members are not touched. Otherwise the built
// record itself becomes the table entry.
bool MemberEndParty(const void* record, uint32_t partyId) {
    CPartyCli& state = State();
    Party* building = state.m_partyBuilding;
    if (!building || building->partyId != partyId)
        return !CliMsgBad(record, "no party of that id is being built");
    Party* existing = PartyFind(partyId);
    if (existing) {
        const bool own = existing == state.m_partyClient;
        // Copied before the overwrite, because targetOrder still refers to positions in the old
        // array and needs it to find the player ids.
        TArray<Player> oldPlayers = existing->players;
        existing->players = building->players;
        existing->henchmen = building->henchmen;
        existing->heroes = building->heroes;
        existing->rosterDirty = 1;
        PartyDelete(building);
        if (own)
            TargetsPlayersReplaced(oldPlayers);
    } else {
        // The table must reach slot partyId before the record is stored there.
        GrowToHold(state.parties, partyId);
        building->rosterDirty = 1;
        state.parties[partyId] = building;
    }
    // By now the record is either freed or owned by the table. Leaving the pointer set would block
    // the next build and make ReleaseAll delete the record again.
    state.m_partyBuilding = nullptr;
    RefreshAll();
    return true;
}

// Writes the reason on failure alone, naming the first broken rule. It is not a pure read: Context
// may create the context, and rosters marked dirty are rebuilt.
bool CheckInvariants(const char** reason) {
    PartyCliContext* context = Context();
    CPartyCli& state = context->party;
    auto fail = [reason](const char* text) {
        *reason = text;
        return false;
    };
    // A party's id is its slot number; empty slots are allowed.
    for (uint32_t i = 0; i < state.parties.Count(); ++i)
        if (state.parties[i] && state.parties[i]->partyId != i)
            return fail("a party is not at its id");
    const TArray<Party*>* lists[] = {&state.invitesReceived, &state.invitesSent};
    for (uint32_t l = 0; l < 2; ++l)
        for (Party* party : *lists[l]) {
            if (party->list != (l ? LIST_SENT : LIST_RECEIVED))
                return fail("a listed party names another list");
            if (party->partyId >= state.parties.Count() || state.parties[party->partyId] != party)
                return fail("a listed party is not in the party table");
        }
    for (Party* party : state.invitesReceived)
        if (std::count(state.invitesReceived.begin(), state.invitesReceived.end(), party) != 1)
            return fail("a party is twice on the received list");
    for (Party* party : state.invitesSent)
        if (std::count(state.invitesSent.begin(), state.invitesSent.end(), party) != 1)
            return fail("a party is twice on the sent list");
    for (Party* party : state.parties) {
        if (!party)
            continue;
        const TArray<Party*>* list = party->list == LIST_RECEIVED ? &state.invitesReceived
                                     : party->list == LIST_SENT   ? &state.invitesSent
                                                                  : nullptr;
        // The reverse of the check above: a party whose tag names a list must really be on it, or
        // PartyUnlink would search in vain.
        if (list && std::find(list->begin(), list->end(), party) == list->end())
            return fail("a party names a list it is not on");
    }
    if (state.m_partyClient) {
        Party* own = state.m_partyClient;
        if (own->partyId >= state.parties.Count() || state.parties[own->partyId] != own)
            return fail("the own party is not in the party table");
    }
    // Without an own party the count is 0, so every index fails and the target order has to be
    // empty.
    const uint32_t players = state.m_partyClient ? state.m_partyClient->players.Count() : 0;
    for (uint32_t index : state.targetOrder)
        if (index >= players)
            return fail("a target index lies past the own party's players");
    for (uint32_t partyId = 0; partyId < state.parties.Count(); ++partyId) {
        Party* party = state.parties[partyId];
        if (!party)
            continue;
        // A dirty roster is brought up to date first. What fails below is a roster believed
        // current although a member was removed without rosterDirty being set.
        RosterBuild(party);
        for (const RosterEntry& entry : party->roster) {
            bool live = false;
            if (entry.kind == ROSTER_KIND_PLAYER) {
                live = FindPlayer(party, entry.id, nullptr) != nullptr;
            } else {
                for (const Hero& hero : party->heroes)
                    live = live || hero.agentId == entry.id;
                for (const Henchman& henchman : party->henchmen)
                    live = live || henchman.agentId == entry.id;
                for (uint32_t minion : party->minions)
                    live = live || minion == entry.id;
            }
            if (!live)
                return fail("the roster names a member that is gone");
        }
    }
    if (state.battleEntries.Count() > PARTY_BATTLE_ENTRIES_MAX)
        return fail("the battle table is past its cap");
    return true;
}

}  // namespace PartyClient

using namespace PartyClient;

// The hooks are copied, so the caller's structure need not live on; null clears them all.
void PartyCliSetHooks(const PartyCliHooks* hooks) {
    s_hooks = hooks ? *hooks : PartyCliHooks{};
}

// ---- Accessors ----

uint32_t PartyCliGetOwnPartyId() {
    Party* own = State().m_partyClient;
    return own ? own->partyId : 0;
}

uint32_t PartyCliGetMemberCount(uint32_t partyId) {
    return MemberCount(partyId, &Party::players);
}

const Player* PartyCliGetMember(uint32_t partyId, uint32_t index) {
    return MemberAt(partyId, &Party::players, index);
}

// The index is 0 on a miss as well as for the first player, so the returned bool has to tell them
// apart.
bool PartyCliFindMember(uint32_t partyId, uint32_t playerId, uint32_t* index) {
    *index = 0;
    Party* party = PartyFind(partyId);
    return party && FindPlayer(party, playerId, index);
}

// An absent party answers true, while a player missing from an existing party is an assertion:
// callers must pass an id that is in the party.
bool PartyCliIsPlayerFlag2(uint32_t partyId, uint32_t playerId) {
    Party* party = PartyFind(partyId);
    if (!party)
        return true;
    Player* player = FindPlayer(party, playerId, nullptr);
    if (!player)
        AssertFailed("player != term", __FILE__, __LINE__);
    return (player->flags & PARTY_PLAYER_FLAG_2) != 0;
}

uint32_t PartyCliGetHenchmanCount(uint32_t partyId) {
    return MemberCount(partyId, &Party::henchmen);
}

const Henchman* PartyCliGetHenchman(uint32_t partyId, uint32_t index) {
    return MemberAt(partyId, &Party::henchmen, index);
}

// The index is written on a hit alone, unlike in PartyCliFindMember, which sets it to 0 first.
bool PartyCliFindHenchman(uint32_t partyId, uint32_t agentId, uint32_t* index) {
    Party* party = PartyFind(partyId);
    if (!party)
        return false;
    for (uint32_t i = 0; i < party->henchmen.Count(); ++i)
        if (party->henchmen[i].agentId == agentId) {
            *index = i;
            return true;
        }
    return false;
}

uint32_t PartyCliGetHeroCount(uint32_t partyId) {
    return MemberCount(partyId, &Party::heroes);
}

const Hero* PartyCliGetHero(uint32_t partyId, uint32_t index) {
    return MemberAt(partyId, &Party::heroes, index);
}

bool PartyCliFindHero(uint32_t partyId, uint32_t agentId, uint32_t* ownerPlayerId) {
    *ownerPlayerId = 0;
    Party* party = PartyFind(partyId);
    if (!party)
        return false;
    for (const Hero& hero : party->heroes)
        if (hero.agentId == agentId) {
            *ownerPlayerId = hero.ownerPlayerId;
            return true;
        }
    return false;
}

// The key packs the owner's player id above the agent id: owner 3 and agent 18 give 3 * 65536 + 18
// = 196626. All parties are searched without stopping at the first match, and the result tells
// whether some hero took the value. The roster holds no values, so it need not be rebuilt.
bool PartyCliSetMemberValue(uint32_t key, uint32_t value) {
    CPartyCli& state = State();
    bool found = false;
    auto set = [&](Party* party) {
        if (!party)
            return;
        for (Hero& hero : party->heroes)
            if (((hero.ownerPlayerId << 16) | hero.agentId) == key) {
                hero.value = value;
                found = true;
            }
    };
    set(state.m_partyClient);
    // The own party was handled just before, so its table entry is skipped here.
    for (Party* party : state.parties)
        if (party != state.m_partyClient)
            set(party);
    return found;
}

uint32_t PartyCliGetMinionCount(uint32_t partyId) {
    return MemberCount(partyId, &Party::minions);
}

const uint32_t* PartyCliGetMinion(uint32_t partyId, uint32_t index) {
    return MemberAt(partyId, &Party::minions, index);
}

uint32_t PartyCliGetExtraMembers(uint32_t partyId) {
    Party* party = PartyFind(partyId);
    return party ? party->extraMembers : 0;
}

// The roster is brought up to date before the index is tested, so an index saved before a member
// change may name another member now.
const RosterEntry* PartyCliGetRosterEntry(uint32_t partyId, uint32_t index) {
    Party* party = PartyFind(partyId);
    if (!party)
        return nullptr;
    RosterBuild(party);
    return index < party->roster.Count() ? &party->roster[index] : nullptr;
}

const RosterEntry* PartyCliFindRosterAgent(uint32_t partyId, uint32_t agentId) {
    return RosterFind(partyId, agentId, true);
}

const RosterEntry* PartyCliFindRosterPlayer(uint32_t partyId, uint32_t playerId) {
    return RosterFind(partyId, playerId, false);
}

// Index 0 is the player who set a target last, counting back from the end of the order. With order
// 2, 0, 1, index 0 gives player position 1 and index 2 gives position 2.
const Player* PartyCliGetTargetingPlayer(uint32_t index) {
    CPartyCli& state = State();
    const TArray<uint32_t>& order = state.targetOrder;
    if (index >= order.Count() || !state.m_partyClient)
        return nullptr;
    return &state.m_partyClient->players[order[order.Count() - 1 - index]];
}

bool PartyCliIsPlayerInvited(uint32_t playerId) {
    for (Party* party : State().invitesSent)
        if (FindPlayer(party, playerId, nullptr))
            return true;
    return false;
}

// Ids are appended and the array is not cleared, so a caller who wants just these invites passes
// an empty one.
void PartyCliGetInvitesReceived(TArray<uint32_t>* partyIds) {
    const TArray<Party*>& list = State().invitesReceived;
    partyIds->ReserveAdd(list.Count());
    for (Party* party : list)
        partyIds->Add(party->partyId);
}

void PartyCliGetInvitesSent(TArray<uint32_t>* partyIds) {
    const TArray<Party*>& list = State().invitesSent;
    partyIds->ReserveAdd(list.Count());
    for (Party* party : list)
        partyIds->Add(party->partyId);
}

bool PartyCliOwnPartyHasPlayer(uint32_t playerId) {
    return PartyCliFindRosterPlayer(0, playerId) != nullptr;
}

// Agents in the roster are heroes, henchmen and minions; players are entered by player id and are
// found through PartyCliOwnPartyHasPlayer instead.
bool PartyCliOwnPartyHasAgent(AgentId agent) {
    return PartyCliFindRosterAgent(0, agent) != nullptr;
}

// ---- Character client ----

void PartyCliSetPlayerTarget(uint32_t playerId, uint32_t target) {
    CPartyCli& state = State();
    Party* own = state.m_partyClient;
    uint32_t k = 0;
    Player* player = own ? FindPlayer(own, playerId, &k) : nullptr;
    if (!player)
        return;
    const uint32_t old = player->target;
    player->target = target;
    TArray<uint32_t>& order = state.targetOrder;
    bool wasLast = false;
    // An old target of 0 means the player has no entry to remove. Whether the entry was last is
    // noted before the deletion, since it decides what a cleared target has to announce.
    if (old) {
        for (uint32_t i = 0; i < order.Count(); ++i)
            if (order[i] == k) {
                wasLast = i + 1 == order.Count();
                order.DeleteOrdered(i);
                break;
            }
    }
    // The words are the player now targeting, that player's target, and the player whose target
    // was cleared.
    uint32_t payload[3];
    if (target) {
        order.Add(k);
        payload[0] = playerId;
        payload[1] = target;
        payload[2] = 0;
    } else {
        payload[0] = 0;
        payload[1] = 0;
        payload[2] = playerId;
        // When the latest targeter clears, the one before takes over. With order 1, 0 and player
        // position 0 clearing, the message carries the id and target of position 1 and then the id
        // of position 0. If an earlier entry was cleared, the latest has not changed and the first
        // two words stay 0.
        if (wasLast && order.Count()) {
            const Player& latest = own->players[order.Top()];
            payload[0] = latest.playerId;
            payload[1] = latest.target;
        }
    }
    Broadcast(UI_MSG_PARTY_TARGET_CHANGED, payload);
}

// Makes the party record if there is none, so a minion may arrive before the rest of its party.
void PartyCliAddMinion(uint32_t partyId, AgentId agentId) {
    CPartyCli& state = State();
    Party* party = PartyFind(partyId);
    if (!party && partyId < state.parties.Count())
        party = state.parties[partyId];  // id 0 without an own party: the record made at slot 0
    if (!party) {
        GrowToHold(state.parties, partyId);
        party = PartyNew(partyId);
        state.parties[partyId] = party;
    }
    // An agent already listed is left as it is, with no second message and no refresh.
    if (std::find(party->minions.begin(), party->minions.end(), agentId) != party->minions.end())
        return;
    party->rosterDirty = 1;
    const uint32_t index = party->minions.Add(agentId);
    // The payload points into the minion array, taken after the add because growing may move the
    // storage. Receivers must not keep the pointer past the broadcast.
    const PartyUiMember payload = {UiPartyId(party), &party->minions[index]};
    Broadcast(UI_MSG_PARTY_MINION_ADDED, &payload);
    RefreshAgent(agentId);
}

void PartyCliRemoveMinion(uint32_t partyId, AgentId agentId) {
    Party* party = PartyFind(partyId);
    if (!party)
        return;
    for (uint32_t i = 0; i < party->minions.Count(); ++i)
        if (party->minions[i] == agentId) {
            party->minions.DeleteOrdered(i);
            party->rosterDirty = 1;
            BroadcastWords(UI_MSG_PARTY_MINION_REMOVED, {UiPartyId(party), agentId});
            break;
        }
    // Runs even when the agent was not on the list; an absent party alone skips it.
    RefreshAgent(agentId);
}

// Empties the party state while the context object itself and the hooks stay in place, so the
// client can go on with the same context. Party pointers obtained earlier are no longer valid
// afterwards.
void PartyCliReset() {
    PartyCliContext* context = Context();
    ReleaseAll(context);
    BattleEntriesClear(context->party);
    SearchReset(&context->search, false);
    RepeatLogsReset();
}
