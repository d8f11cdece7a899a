// The party client's share of the game protocol: 27 messages to the server (152 to 178) and 52
// from it (434 to 486 without 474), the state flags, the membership lock, invitations, battle
// entries, selection lists, result code texts and the requests with their local checks. Every
// receive handler checks the parties, players, slots and list states it was sent before it
// changes anything; a message that fails logs one line and changes nothing.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace PartyClient {
namespace {

// Short names for the wire types, so that the message rows below stay readable as one line each.
constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;
constexpr MsgField NAME = MsgWstr(PARTY_NAME_CHARS);
constexpr MsgField TEXT32 = MsgWstr(PARTY_SEARCH_TEXT_CHARS);
constexpr MsgField TEXT64 = MsgWstr(PARTY_JOIN_TEXT_CHARS);
constexpr MsgField TEXT122 = MsgWstr(122);
constexpr uint32_t TEXT122_CHARS = 122;

// Byte offsets of the fields that follow strings or lists.
constexpr uint32_t OFS_435_NAME = 12;
// The name takes 2 bytes a character: 12 + 2 * 32 = 76, so value1 is read at 76, value2 at 80 and
// the tournament id at 84. The row's TEXT32 must keep the same length as PARTY_BATTLE_NAME_CHARS,
// or these reads shift.
constexpr uint32_t OFS_435_AFTER = OFS_435_NAME + 2 * PARTY_BATTLE_NAME_CHARS;
constexpr uint32_t OFS_447_NAME = 12;
// 12 + 2 * 20 = 52: value1 is read at 52 and value2 at 56.
constexpr uint32_t OFS_447_AFTER = OFS_447_NAME + 2 * PARTY_NAME_CHARS;
constexpr uint32_t OFS_471_IDS = 8;
// The id area is read as holding its full 16 entries of 2 bytes, however many were sent, so the
// group count is at 8 + 32 = 40 and the first group at 44.
constexpr uint32_t OFS_471_GROUPS = OFS_471_IDS + 2 * PARTY_SELECT_MAX;

// Marks a table entry that has no text of its own. Code 2 (PARTY_CODE_BUSY) is one: it gets no
// chat line and PARTY_TEXT_NONE as its payload text.
constexpr TextId TEXTSTRS = 100298;
constexpr TextId TEXT_CODE_71_NESTED = 82779;

// Code c at entry c, notice n at entry 81 + n.
constexpr TextId kCodeText[PARTY_CODE_TEXTS] = {
    59896, 63117, 100298, 2582,   2583,  2584,  100298, 62668, 55090,  55091, 2585,  2587,  2588,
    2589,  62670, 2590,   2591,   59836, 59837, 61676,  59897, 64065,  64066, 64067, 61677, 59898,
    59838, 59899, 61678,  59900,  64903, 68607, 80958,  2592,  100298, 2593,  2594,  2595,  2596,
    2597,  2598,  100298, 100298, 2599,  2600,  75274,  77637, 2601,   2602,  2603,  2604,  2605,
    2606,  2607,  2608,   2609,   2610,  2611,  2612,   2613,  2614,   2615,  57807, 57808, 2616,
    51802, 2617,  51803,  2618,   57809, 2619,  82876,  83575, 83576,  85987, 88098, 88099, 89153,
    89154, 89155, 89156,  33746,  2620,  2621,  2622,   2623,  2624,   2625,  51804,
};

// Points into the record itself, so the result is good only while the record is, and nothing may
// keep it past the handler.
const char16_t* Text(const void* record, uint32_t offset) {
    return reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + offset);
}

// A server text: empty, or a coded string that validates.
bool TextOk(const char16_t* text) {
    // The empty string is tested first because it is a legal "no text" and need not pass as a
    // coded string.
    return !text[0] || TextValidateCoded(text);
}

bool HasCodeText(uint32_t code) {
    // The bound is tested before the table is read, so any code a server sends may be passed in.
    return code < PARTY_CODE_TEXTS && kCodeText[code] != TEXTSTRS;
}

// Turns a notice index, not a code, into text: index 0 reads entry 81 and index 7 entry 88. A
// larger index, or an entry marked TEXTSTRS, gives PARTY_TEXT_NONE.
const char16_t* NoticeText(uint32_t index, TArray<char16_t>* buffer) {
    buffer->Clear();
    const TextId text = index < PARTY_NOTICES ? kCodeText[PARTY_NOTICE_FIRST + index] : TEXTSTRS;
    return TextEncodeIdToBuffer(buffer, text == TEXTSTRS ? PARTY_TEXT_NONE : text);
}

// The chat line (where the code has a text) and the notice of a refused or failed request of the
// enter, invitation or leave group; also the server's results of those groups.
void CodeResult(uint32_t msgId, uint32_t code) {
    // Both the chat hook and the payload get a pointer into this buffer, so it has to live until
    // the broadcast has returned.
    TArray<char16_t> text;
    PartyCliCodeText(code, &text);
    // A code without a text still reaches the interface through the broadcast, but posts no line
    // to the chat.
    if (HasCodeText(code) && Hooks().addMessage)
        Hooks().addMessage(PARTY_CHAT_CHANNEL, text.Ptr());
    const PartyUiCodeText payload = {code, text.Ptr()};
    Broadcast(msgId, &payload);
}

// The common end of a battle, map or redirect request, whether the server answered it or a local
// check refused it.
void RequestResult(uint32_t code, const char16_t* text) {
    // Cleared before the broadcast, so a listener that sends its next request from the message
    // does not find this one still pending.
    State().flags &= ~PARTY_FLAG_REQUEST_PENDING;
    const PartyUiRequestResult payload = {code, PARTY_REQUEST_RESULT_KIND, text};
    Broadcast(UI_MSG_PARTY_REQUEST_RESULT, &payload);
}

// Used both by the local checks and by message 483, so a refusal looks the same to the interface
// wherever it came from.
void RequestRefused(uint32_t code) {
    TArray<char16_t> text;
    RequestResult(code, PartyCliCodeText(code, &text));
}

// An absent own party is a broken precondition of the caller, not a refusal: it asserts instead of
// sending the interface a code.
Party* NeedOwnParty() {
    Party* own = State().m_partyClient;
    if (!own)
        AssertFailed("m_partyClient", __FILE__, __LINE__);
    return own;
}

bool IsLeader() {
    return (State().flags & PARTY_FLAG_LEADER) != 0;
}

void SendId(uint32_t msgId, uint32_t value) {
    Out(CCliRecord(msgId).Dword(value));
}

// A party that the message needs (logged when absent).
Party* NeedParty(const void* record, Party* party) {
    // Callers that get null return true, so a message about an unknown party is logged here once
    // and then counts as handled.
    if (!party)
        CliMsgBad(record, "unknown party");
    return party;
}

// Adds and removals in a party still being built are stored without broadcasts or marker
// refreshes, and the handlers test this to tell the two cases apart.
bool IsBuilding(const Party* party) {
    return party == State().m_partyBuilding;
}

// A repeated add from the server is dropped: the rows that show a party key their frames by the
// member, so a second copy would double one or collide with it. One line per kind is enough.
bool s_partyMsgRepeatPlayerLogged;
bool s_partyMsgRepeatHeroLogged;
bool s_partyMsgHeroSlotsLogged;
bool s_partyMsgInviteOwnLogged;

// The flags are file statics rather than part of the context, so a kind of repeat stays quiet
// until RepeatLogsReset. The answer is true even on the first, logged occurrence: a repeat is
// dropped, not treated as a failed message.
bool IgnoreOnce(const void* record, bool* logged, const char* reason) {
    if (!*logged) {
        *logged = true;
        CliMsgBad(record, reason);
    }
    return true;
}

// The payload holds the address of the member inside the party's own array. The next add or delete
// in that array can move it, so a listener must not keep the pointer.
void BroadcastMember(uint32_t msgId, Party* party, const void* member) {
    const PartyUiMember payload = {UiPartyId(party), member};
    Broadcast(msgId, &payload);
}

// ---- Own party, battle entries, entering and results ----

bool Recv434(const void* record, void*) {
    CPartyCli& state = State();
    const uint32_t partyId = Word(record, 1);
    // Id 0 keeps the current own party, so such a message only renews the leader flag and ends
    // pending requests.
    Party* own = partyId ? PartyFind(partyId) : state.m_partyClient;
    if (!own)
        return CliMsgBad(record, "the assignment leaves no own party");
    // An assignment settles whatever was under way: the enter, leave and request flags go
    // together, and the checks for PARTY_FLAGS_BUSY pass again.
    state.flags &= ~PARTY_FLAGS_BUSY;
    Party* old = state.m_partyClient;
    // Set before the targets are handled, because targetOrder holds indexes into the players of
    // the party named here.
    state.m_partyClient = own;
    if (old != own) {
        // The targets follow their players into the new own party; the old record keeps none.
        const TArray<Player> oldPlayers = old ? old->players : TArray<Player>();
        // oldPlayers was copied before this loop, so the targets zeroed here are still there for
        // TargetsPlayersReplaced to carry over.
        if (old)
            for (Player& player : old->players)
                player.target = 0;
        // Cleared before the carry-over, so that no target the new party's records held from
        // before stays beside the ones brought along.
        for (Player& player : own->players)
            player.target = 0;
        TargetsPlayersReplaced(oldPlayers);
    }
    if (Word(record, 2)) {
        state.flags |= PARTY_FLAG_LEADER;
        // This carries the id as the server sent it. UiPartyId would give 0 here, since the party
        // is already the own one.
        BroadcastWords(UI_MSG_PARTY_ASSIGNED, {partyId});
        Broadcast(UI_MSG_PARTY_LEADER_CHANGED, nullptr);
    } else {
        state.flags &= ~PARTY_FLAG_LEADER;
        BroadcastWords(UI_MSG_PARTY_ASSIGNED, {partyId});
    }
    // A change of own party can touch the marker of many agents at once, so all are refreshed
    // instead of picking out the members of both parties.
    RefreshAll();
    return true;
}

// Stores one battle entry for 435 and 437, which differ only in whether the interface is told.
bool BattleAdd(const void* record, bool broadcast) {
    CPartyCli& state = State();
    // Count is the length of the table, null slots included, not the number of entries in it. Past
    // the cap the message is dropped without a log line.
    if (state.battleEntries.Count() >= PARTY_BATTLE_ENTRIES_MAX)
        return true;
    // The table grows to the slot, so the slot too must stay under the cap.
    if (Word(record, 1) >= PARTY_BATTLE_ENTRIES_MAX)
        return CliMsgBad(record, "battle slot past the table's cap");
    auto* entry = new BattleEntry();
    entry->slot = Word(record, 1);
    entry->type = Word(record, 2);
    CliMsgName(record, OFS_435_NAME, PARTY_BATTLE_NAME_CHARS, entry->name, PARTY_BATTLE_NAME_CHARS);
    entry->value1 = CliMsgDword(record, OFS_435_AFTER);
    entry->value2 = CliMsgDword(record, OFS_435_AFTER + 4);
    entry->tournamentId = CliMsgDword(record, OFS_435_AFTER + 8);
    // An entry lives at the index of its slot. An entry for slot 5 in an empty table makes it 6
    // long, with slots 0 to 4 null, so readers must expect null entries.
    GrowToHold(state.battleEntries, entry->slot);
    // The slot may already hold an entry, which the new one replaces. On a slot that was just
    // added this deletes null, which does nothing.
    delete state.battleEntries[entry->slot];
    state.battleEntries[entry->slot] = entry;
    // An entry of type 6 is stored like the others but does not announce itself, even when it
    // comes with 435.
    if (broadcast && entry->type != 6)
        Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED, nullptr);
    return true;
}

bool Recv435(const void* record, void*) {
    return BattleAdd(record, true);
}

// Adds without a broadcast, so a run of these can be closed by a single 438, which does nothing
// but announce the list.
bool Recv437(const void* record, void*) {
    return BattleAdd(record, false);
}

bool Recv436(const void*, void*) {
    BattleEntriesClear(State());
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED, nullptr);
    return true;
}

bool Recv438(const void*, void*) {
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED, nullptr);
    return true;
}

bool Recv439(const void* record, void*) {
    CPartyCli& state = State();
    const uint32_t slot = Word(record, 1);
    // Compared with the table's present length, not with the cap, because the slot is used as an
    // index right below. A slot that is in range but empty passes and is simply cleared again.
    if (slot >= state.battleEntries.Count())
        return CliMsgBad(record, "battle slot past the table");
    delete state.battleEntries[slot];
    // The slot is set to null and the table keeps its length, so the other entries stay at the
    // index that equals their slot.
    state.battleEntries[slot] = nullptr;
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED, nullptr);
    return true;
}

bool Recv440(const void* record, void*) {
    // Both the enter (152) and the cancel request (153) set this flag, so this one result ends
    // either.
    State().flags &= ~PARTY_FLAG_ENTER_PENDING;
    CodeResult(UI_MSG_PARTY_ENTER_RESULT, Word(record, 1));
    return true;
}

bool Recv441(const void*, void*) {
    CPartyCli& state = State();
    state.flags = (state.flags & ~PARTY_FLAG_ENTER_PENDING) | PARTY_FLAG_ENTERING;
    // Entering holds the membership lock until 442 releases it. The flag is set first, so a
    // listener to the lock message already finds PartyCliIsEntering true.
    LockTake();
    BroadcastWords(UI_MSG_PARTY_ENTERING, {1});
    return true;
}

bool Recv442(const void* record, void*) {
    CPartyCli& state = State();
    // LockRelease asserts on a count of 0. The test here turns an unmatched message from the
    // server into a log line, before anything is changed.
    if (!state.m_membershipLockRefCount)
        return CliMsgBad(record, "entering ends without a membership lock");
    // The battle entries belong to the entering state: a join needs PARTY_FLAG_ENTERING, so the
    // list goes when entering ends.
    BattleEntriesClear(state);
    state.flags &= ~(PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_ENTERING);
    BroadcastWords(UI_MSG_PARTY_ENTERING, {0});
    // Released last, so a listener to the lock message sees the entries gone and the entering flag
    // down. The lock may stay held if a lock reason has a hold of its own.
    LockRelease();
    return true;
}

bool Recv443(const void* record, void*) {
    const char16_t* text = Text(record, 12);
    if (!TextOk(text))
        return CliMsgBad(record, "notice text is not a valid coded string");
    // The payload's order is not the order on the wire: the flag is the second word of the message
    // and the value the first.
    const PartyUiNoticeText payload = {text, Word(record, 2), Word(record, 1)};
    Broadcast(UI_MSG_PARTY_NOTICE_TEXT, &payload);
    return true;
}

bool Recv444(const void* record, void*) {
    CodeResult(UI_MSG_PARTY_NOTICE, Word(record, 1));
    return true;
}

bool Recv445(const void* record, void*) {
    // PartyCliTestHold reads bit 0 of this word, so it is stored before the refresh that follows.
    State().serverFlags = Word(record, 1);
    MissionCliRefreshTournamentNotice();
    return true;
}

bool Recv446(const void* record, void*) {
    CPartyCli& state = State();
    // Reduced to 0 or 1, so the interface gets a plain switch whatever non-zero byte was sent.
    const uint32_t on = Word(record, 1) ? 1 : 0;
    state.flags = on ? state.flags | PARTY_FLAG_READY : state.flags & ~PARTY_FLAG_READY;
    BroadcastWords(UI_MSG_PARTY_READY_CHANGED, {on});
    return true;
}

// ---- Members ----

bool Recv447(const void* record, void*) {
    // Looks at the party being built first, so members that arrive between the start and end of a
    // party go into the new record.
    Party* party = NeedParty(record, PartyFindBuilding(Word(record, 1)));
    if (!party)
        return true;
    const uint32_t agentId = Word(record, 2);
    // A henchman is known by its agent id. A second add for the same agent is dropped without a
    // log line and leaves the first name and values in place.
    for (const Henchman& henchman : party->henchmen)
        if (henchman.agentId == agentId)
            return true;
    // The flattened roster is not changed here. The flag marks it as out of date, and every change
    // to the henchmen, heroes or players must set it.
    party->rosterDirty = 1;
    Henchman henchman = {};
    henchman.agentId = agentId;
    CliMsgName(record, OFS_447_NAME, PARTY_NAME_CHARS, henchman.name, PARTY_NAME_CHARS);
    henchman.value1 = CliMsgDword(record, OFS_447_AFTER);
    henchman.value2 = CliMsgDword(record, OFS_447_AFTER + 4);
    // The broadcast takes the address from the array after the add, since adding may move the
    // elements and the local copy dies with this call.
    const uint32_t index = party->henchmen.Add(henchman);
    if (!IsBuilding(party)) {
        BroadcastMember(UI_MSG_PARTY_HENCHMAN_ADDED, party, &party->henchmen[index]);
        RefreshAgent(agentId);
    }
    return true;
}

bool Recv448(const void* record, void*) {
    Party* party = PartyFindBuilding(Word(record, 1));
    const uint32_t agentId = Word(record, 2);
    // Removing from an unknown party is quietly accepted, unlike an add: there is nothing left to
    // take away.
    if (!party)
        return true;
    for (uint32_t i = 0; i < party->henchmen.Count(); ++i) {
        if (party->henchmen[i].agentId != agentId)
            continue;
        // The ordered delete keeps the remaining henchmen in sequence for callers that go by
        // index. The loop stops after it, because an agent is listed at most once.
        party->henchmen.DeleteOrdered(i);
        party->rosterDirty = 1;
        if (!IsBuilding(party)) {
            BroadcastWords(UI_MSG_PARTY_HENCHMAN_REMOVED, {UiPartyId(party), agentId});
            RefreshAgent(agentId);
        }
        break;
    }
    return true;
}

bool Recv449(const void* record, void*) {
    Party* party = PartyFind(Word(record, 1));
    if (!party)
        return true;
    party->henchmen.Clear();
    party->rosterDirty = 1;
    BroadcastWords(UI_MSG_PARTY_HENCHMEN_CLEARED, {UiPartyId(party)});
    // The agent ids went with the list, so the markers are refreshed all together instead of one
    // by one.
    RefreshAll();
    return true;
}

bool Recv450(const void* record, void*) {
    const uint32_t heroId = Word(record, 4);
    // Tested before the party is looked up, so an id above 38 is refused even for an unknown
    // party.
    if (heroId > PARTY_HERO_ID_MAX)
        return CliMsgBad(record, "hero id past the hero table");
    Party* party = NeedParty(record, PartyFindBuilding(Word(record, 1)));
    if (!party)
        return true;
    // One pass does both checks: it looks for the same agent in the whole party and counts the
    // heroes this player already leads.
    uint32_t owned = 0;
    for (const Hero& held : party->heroes) {
        if (held.agentId == Word(record, 3))
            return IgnoreOnce(record, &s_partyMsgRepeatHeroLogged, "the hero is already in the party");
        owned += held.ownerPlayerId == Word(record, 2) ? 1 : 0;
    }
    // With 7 heroes counted for the owner an eighth is dropped, while another player's hero still
    // gets in, because the count is per owner.
    if (owned >= PARTY_HEROES_PER_PLAYER)
        return IgnoreOnce(record, &s_partyMsgHeroSlotsLogged, "the player already leads every hero he may");
    party->rosterDirty = 1;
    // The record's order differs from the wire: the agent id is word 3 and comes first, the owner
    // is word 2 and comes second. Swapping them would break the duplicate test and the count
    // above.
    const Hero hero = {Word(record, 3), Word(record, 2), heroId, {0, 0}, Word(record, 5)};
    const uint32_t index = party->heroes.Add(hero);
    if (!IsBuilding(party)) {
        BroadcastMember(UI_MSG_PARTY_HERO_ADDED, party, &party->heroes[index]);
        RefreshAgent(hero.agentId);
    }
    return true;
}

bool Recv451(const void* record, void*) {
    Party* party = PartyFindBuilding(Word(record, 1));
    if (!party)
        return true;
    const uint32_t owner = Word(record, 2), agentId = Word(record, 3);
    // Stays 0 when no hero has this agent id, which the broadcast below takes as "nothing to
    // announce".
    uint32_t heroId = 0;
    for (uint32_t i = 0; i < party->heroes.Count(); ++i)
        if (party->heroes[i].agentId == agentId) {
            heroId = party->heroes[i].heroId;
            party->heroes.DeleteOrdered(i);
            break;
        }
    party->rosterDirty = 1;
    if (IsBuilding(party))
        return true;
    // The id was saved before the delete because the message carries it. The marker is refreshed
    // even when no hero was found.
    if (heroId)
        BroadcastWords(UI_MSG_PARTY_HERO_REMOVED, {UiPartyId(party), agentId, owner, heroId});
    RefreshAgent(agentId);
    return true;
}

// ---- Invitations ----

bool InviteAdd(const void* record, PartyList list, uint32_t msgId) {
    Party* party = NeedParty(record, PartyFind(Word(record, 1)));
    if (!party)
        return true;
    // The interface names the own party 0, which no invitation row can stand for.
    if (!UiPartyId(party))
        return IgnoreOnce(record, &s_partyMsgInviteOwnLogged, "an invitation names the own party");
    // A party has a single `list` field, so it can be on one list at a time. A second add, even to
    // the same list, is refused before either list is touched.
    if (party->list != LIST_NONE)
        return CliMsgBad(record, "the party is already on an invitation list");
    CPartyCli& state = State();
    (list == LIST_RECEIVED ? state.invitesReceived : state.invitesSent).Add(party);
    // The list and this field change together: InviteRemove goes by the field alone to decide
    // whether the party is on the named list.
    party->list = list;
    BroadcastWords(msgId, {UiPartyId(party)});
    return true;
}

// The code only goes on to the interface, which can tell the four removals apart by it: 1 from
// 454, 0 from 455, 2 from 456 and 3 from 457.
bool InviteRemove(const void* record, PartyList list, uint32_t code) {
    Party* party = NeedParty(record, PartyFind(Word(record, 1)));
    if (!party)
        return true;
    // The message says which list it means. A 455 for a party on the sent list fails here and
    // leaves that invitation standing.
    if (party->list != list)
        return CliMsgBad(record, "the party is not on that invitation list");
    PartyUnlink(party);
    BroadcastWords(UI_MSG_PARTY_INVITE_REMOVED, {UiPartyId(party), code});
    return true;
}

bool Recv452(const void* record, void*) {
    return InviteAdd(record, LIST_SENT, UI_MSG_PARTY_INVITE_SENT);
}
bool Recv453(const void* record, void*) {
    return InviteAdd(record, LIST_RECEIVED, UI_MSG_PARTY_INVITE_RECEIVED);
}
bool Recv454(const void* record, void*) {
    return InviteRemove(record, LIST_SENT, 1);
}
bool Recv455(const void* record, void*) {
    return InviteRemove(record, LIST_RECEIVED, 0);
}
bool Recv456(const void* record, void*) {
    return InviteRemove(record, LIST_RECEIVED, 2);
}
bool Recv457(const void* record, void*) {
    return InviteRemove(record, LIST_SENT, 3);
}

bool Recv458(const void* record, void*) {
    CPartyCli& state = State();
    // Unlike 434, this changes the leader flag alone: the own party, its targets and the pending
    // requests stay as they are.
    state.flags = Word(record, 1) ? state.flags | PARTY_FLAG_LEADER : state.flags & ~PARTY_FLAG_LEADER;
    Broadcast(UI_MSG_PARTY_LEADER_CHANGED, nullptr);
    return true;
}

// ---- Players ----

bool Recv459(const void* record, void*) {
    Party* party = NeedParty(record, PartyFindBuilding(Word(record, 1)));
    if (!party)
        return true;
    // Players are told apart by player id. A repeat is dropped before the roster is marked, and
    // the stored flags and target are kept.
    if (FindPlayer(party, Word(record, 2), nullptr))
        return IgnoreOnce(record, &s_partyMsgRepeatPlayerLogged, "the player is already in the party");
    party->rosterDirty = 1;
    // A new player has no target, and only flags 1 and 2 are taken over: a sent 7 is stored as 3.
    // Flag 4 can only be set later, by message 461.
    const uint32_t index = party->players.Add({Word(record, 2), 0, Word(record, 3) & 0x3});
    if (!IsBuilding(party))
        BroadcastMember(UI_MSG_PARTY_PLAYER_ADDED, party, &party->players[index]);
    return true;
}

// A player flag change: set (or clear) bit on the player and broadcast msgId.
bool PlayerFlag(const void* record, uint32_t bit, bool on, uint32_t msgId, bool absentPartySilent) {
    Party* party = PartyFind(Word(record, 1));
    // Only 463 passes true for absentPartySilent; for the other flag messages an unknown party is
    // an error that is logged.
    if (!party)
        return absentPartySilent ? true : CliMsgBad(record, "unknown party");
    Player* player = FindPlayer(party, Word(record, 2), nullptr);
    if (!player)
        return CliMsgBad(record, "unknown player");
    player->flags = on ? player->flags | bit : player->flags & ~bit;
    BroadcastMember(msgId, party, player);
    return true;
}

bool Recv460(const void* record, void*) {
    return PlayerFlag(record, PARTY_PLAYER_FLAG_4, false, UI_MSG_PARTY_PLAYER_FLAG4_CLEARED, false);
}
bool Recv461(const void* record, void*) {
    return PlayerFlag(record, PARTY_PLAYER_FLAG_4, true, UI_MSG_PARTY_PLAYER_FLAG4_SET, false);
}
bool Recv462(const void* record, void*) {
    return PlayerFlag(record, PARTY_PLAYER_FLAG_1, true, UI_MSG_PARTY_PLAYER_FLAG1_SET, false);
}
bool Recv463(const void* record, void*) {
    return PlayerFlag(record, PARTY_PLAYER_FLAG_1, false, UI_MSG_PARTY_PLAYER_FLAG1_CLEARED, true);
}
// The direction of flag 2 is in the message's third word, while flags 1 and 4 have one message for
// setting and one for clearing.
bool Recv465(const void* record, void*) {
    return PlayerFlag(record, PARTY_PLAYER_FLAG_2, Word(record, 3) != 0, UI_MSG_PARTY_PLAYER_FLAG2_CHANGED,
                      false);
}

bool Recv464(const void* record, void*) {
    Party* party = PartyFind(Word(record, 1));
    if (!party)
        return true;
    const uint32_t playerId = Word(record, 2);
    uint32_t index = 0;
    // The index is needed as well as the player, both for the delete and to put targetOrder right
    // afterwards.
    if (!FindPlayer(party, playerId, &index))
        return CliMsgBad(record, "unknown player");
    party->players.DeleteOrdered(index);
    party->rosterDirty = 1;
    // targetOrder holds indexes into this array, and the ordered delete moves the later players
    // down: with player 1 gone, the old index 2 is now 1. Only the own party has targets to
    // follow.
    if (party == State().m_partyClient)
        TargetsPlayerRemoved(index);
    BroadcastWords(UI_MSG_PARTY_PLAYER_REMOVED, {UiPartyId(party), playerId});
    // A player may have no agent at the moment; the id is then 0 and no marker needs a refresh.
    if (const AgentId agent = CharCliPlayerGetAgent(playerId))
        RefreshAgent(agent);
    return true;
}

// The member code logs its own refusals, so its result is not passed on and the message counts as
// handled.
bool Recv466(const void* record, void*) {
    MemberBeginParty(record, Word(record, 1));
    return true;
}

bool Recv467(const void* record, void*) {
    MemberEndParty(record, Word(record, 1));
    return true;
}

bool Recv469(const void*, void*) {
    State().flags |= PARTY_FLAG_OBSERVED;
    Broadcast(UI_MSG_PARTY_OBSERVED, nullptr);
    return true;
}

bool Recv470(const void* record, void*) {
    // Ends the wait that PartyCliLeaveParty began, before the result goes out, so a listener may
    // ask to leave again at once.
    State().flags &= ~PARTY_FLAG_LEAVE_PENDING;
    CodeResult(UI_MSG_PARTY_LEAVE_RESULT, Word(record, 1));
    return true;
}

bool Recv471(const void* record, void*) {
    PartyCliContext* context = Context();
    const uint32_t idCount = Word(record, 1);
    const uint32_t groupCount = CliMsgDword(record, OFS_471_GROUPS);
    // Both counts are tested before anything is stored, because the loops below read as many
    // entries from areas that hold 16 each.
    if (idCount > PARTY_SELECT_MAX || groupCount > PARTY_SELECT_MAX)
        return CliMsgBad(record, "selection list past 16 entries");
    // Marks the lists as held, so PartyCliRequestSelectList answers from them and does not ask the
    // server again.
    context->selectListFlags |= 1;
    context->selectIds.SetCount(idCount);
    const auto* bytes = static_cast<const uint8_t*>(record);
    // The ids are packed as 16-bit values, low byte first, and are put together byte by byte: 0x34
    // followed by 0x12 becomes 0x1234.
    for (uint32_t i = 0; i < idCount; ++i)
        context->selectIds[i] =
            uint32_t(bytes[OFS_471_IDS + 2 * i]) | uint32_t(bytes[OFS_471_IDS + 2 * i + 1]) << 8;
    context->selectRecords.SetCount(groupCount);
    // Each group is three 32-bit words behind the 4-byte count. Word 2 of group 1 is at 40 + 4 +
    // 12 + 8 = 64.
    for (uint32_t i = 0; i < groupCount; ++i)
        for (uint32_t w = 0; w < 3; ++w)
            context->selectRecords[i].word[w] = CliMsgDword(record, OFS_471_GROUPS + 4 + 12 * i + 4 * w);
    // The payload points at the context's own lists, not at copies, so a listener that needs them
    // later must copy them.
    const PartyUiSelectLists payload = {&context->selectIds, &context->selectRecords};
    Broadcast(UI_MSG_PARTY_SELECT_LIST, &payload);
    return true;
}

bool Recv472(const void*, void*) {
    State().flags |= PARTY_FLAG_REDIRECT_OFFERED;
    Broadcast(UI_MSG_PARTY_REDIRECT_OFFERED, nullptr);
    return true;
}

bool Recv473(const void* record, void*) {
    CPartyCli& state = State();
    const uint32_t reason = Word(record, 1);
    const char16_t* text = Text(record, 12);
    if (!TextOk(text))
        return CliMsgBad(record, "lock text is not a valid coded string");
    // The reason's hold may already be gone (an end of entering released the last one): the
    // server cannot release it twice.
    if (!reason && state.lockReason && !state.m_membershipLockRefCount)
        return CliMsgBad(record, "lock reason cleared without a membership lock");
    // Done even when the reason is unchanged: the message ends a pending leave or request in any
    // case, but not a pending enter.
    state.flags &= ~(PARTY_FLAG_LEAVE_PENDING | PARTY_FLAG_REQUEST_PENDING);
    if (reason == state.lockReason)
        return true;
    // The lock is held once for having a reason at all, not once per reason. Reasons 0, 3, 5, 0 in
    // turn take it at 3, only store the 5 and release it at the last 0.
    if (reason && !state.lockReason) {
        LockTake();
        BroadcastWords(UI_MSG_PARTY_LOCK_REASON_CHANGED, {1});
        if (text[0]) {
            const PartyUiNoticeText payload = {text, Word(record, 2), 0};
            Broadcast(UI_MSG_PARTY_NOTICE_TEXT, &payload);
        }
    } else if (!reason) {
        BroadcastWords(UI_MSG_PARTY_LOCK_REASON_CHANGED, {0});
        LockRelease();
    }
    // Stored for every change, including from one reason to another, and before the refresh, so
    // PartyCliTestHold already answers for the new reason.
    state.lockReason = reason;
    MissionCliRefreshTournamentNotice();
    return true;
}

bool Recv475(const void* record, void*) {
    Party* party = PartyFind(Word(record, 1));
    if (!party)
        return true;
    party->extraMembers = Word(record, 2);
    BroadcastWords(UI_MSG_PARTY_EXTRA_CHANGED, {UiPartyId(party), party->extraMembers});
    return true;
}

bool Recv483(const void* record, void*) {
    RequestRefused(Word(record, 1));
    return true;
}

bool Recv484(const void* record, void*) {
    // The text is the first field after the id, so it starts at byte 4 and not at 12 as in 443 and
    // 473.
    const char16_t* text = Text(record, 4);
    if (!TextOk(text))
        return CliMsgBad(record, "result text is not a valid coded string");
    RequestResult(PARTY_CODE_OK, text);
    return true;
}

bool Recv485(const void* record, void*) {
    TArray<char16_t> text;
    // The byte is a notice index that picks only the text. The code given to the interface is
    // PARTY_CODE_OK whatever the index is.
    RequestResult(PARTY_CODE_OK, NoticeText(Word(record, 1), &text));
    return true;
}

bool Recv486(const void* record, void*) {
    TArray<char16_t> text;
    const uint32_t index = Word(record, 1);
    // The index is passed on as sent, not as code 81 + index, and an index past the notices still
    // goes out with the PARTY_TEXT_NONE text.
    const PartyUiCodeText payload = {index, NoticeText(index, &text)};
    Broadcast(UI_MSG_PARTY_PROMPT, &payload);
    return true;
}

// ---- Tables ----

constexpr MsgField kSend152[] = {152};
// In each row the first element is the message id and the rest are the field types in wire order.
// A request must append its values in that same order.
constexpr MsgField kSend153[] = {153};
constexpr MsgField kSend154[] = {154};
constexpr MsgField kSend155[] = {155, B};
constexpr MsgField kSend156[] = {156, W};
constexpr MsgField kSend157[] = {157, W};
constexpr MsgField kSend158[] = {158, W};
constexpr MsgField kSend159[] = {159, W};
constexpr MsgField kSend160[] = {160, W};
constexpr MsgField kSend161[] = {161, NAME};
constexpr MsgField kSend162[] = {162};
constexpr MsgField kSend163[] = {163};
constexpr MsgField kSend164[] = {164, B, TEXT64};
constexpr MsgField kSend165[] = {165, B};
// The order is map, value, option, as PartyCliRequestMap appends them. Each is given as a 32-bit
// value there, while this row sets the width sent.
constexpr MsgField kSend166[] = {166, W, D, B};
constexpr MsgField kSend167[] = {167};
constexpr MsgField kSend168[] = {168, W};
constexpr MsgField kSend169[] = {169, W};
constexpr MsgField kSend170[] = {170, B, TEXT32, W};
constexpr MsgField kSend171[] = {171};
constexpr MsgField kSend172[] = {172, W};
constexpr MsgField kSend173[] = {173, W};
constexpr MsgField kSend174[] = {174, B};
constexpr MsgField kSend175[] = {175, B};
constexpr MsgField kSend176[] = {176, MsgBytes(16), B};
constexpr MsgField kSend177[] = {177, W, B, W, B, B};
constexpr MsgField kSend178[] = {178, B};

// Takes the length from the array itself, so a row cannot disagree with its field list when a
// field is added.
#define SEND_ROW(fields) \
    { fields, arrsize(fields) }
constexpr MsgSendDef kSendRows[] = {
    SEND_ROW(kSend152), SEND_ROW(kSend153), SEND_ROW(kSend154), SEND_ROW(kSend155), SEND_ROW(kSend156),
    SEND_ROW(kSend157), SEND_ROW(kSend158), SEND_ROW(kSend159), SEND_ROW(kSend160), SEND_ROW(kSend161),
    SEND_ROW(kSend162), SEND_ROW(kSend163), SEND_ROW(kSend164), SEND_ROW(kSend165), SEND_ROW(kSend166),
    SEND_ROW(kSend167), SEND_ROW(kSend168), SEND_ROW(kSend169), SEND_ROW(kSend170), SEND_ROW(kSend171),
    SEND_ROW(kSend172), SEND_ROW(kSend173), SEND_ROW(kSend174), SEND_ROW(kSend175), SEND_ROW(kSend176),
    SEND_ROW(kSend177), SEND_ROW(kSend178),
};
#undef SEND_ROW
// The ids 152 to 178 make 27 rows; a row that is declared but left out of the table stops the
// build here.
static_assert(arrsize(kSendRows) == 27);

// A handler reads bytes and words alike as 32-bit words, so field n of a row without text in front
// of it is Word(record, n).
constexpr MsgField kRecv434[] = {434, W, B};
constexpr MsgField kRecv435[] = {435, B, B, TEXT32, D, B, D};
constexpr MsgField kRecv436[] = {436};
constexpr MsgField kRecv437[] = {437, B, B, TEXT32, D, B, D};
constexpr MsgField kRecv438[] = {438};
constexpr MsgField kRecv439[] = {439, B};
constexpr MsgField kRecv440[] = {440, B};
constexpr MsgField kRecv441[] = {441};
constexpr MsgField kRecv442[] = {442};
constexpr MsgField kRecv443[] = {443, W, B, TEXT122};
constexpr MsgField kRecv444[] = {444, B};
constexpr MsgField kRecv445[] = {445, D};
constexpr MsgField kRecv446[] = {446, B};
constexpr MsgField kRecv447[] = {447, W, W, NAME, B, B};
constexpr MsgField kRecv448[] = {448, W, W};
constexpr MsgField kRecv449[] = {449, W};
constexpr MsgField kRecv450[] = {450, W, W, W, B, B};
constexpr MsgField kRecv451[] = {451, W, W, W};
constexpr MsgField kRecv452[] = {452, W};
constexpr MsgField kRecv453[] = {453, W};
constexpr MsgField kRecv454[] = {454, W};
constexpr MsgField kRecv455[] = {455, W};
constexpr MsgField kRecv456[] = {456, W};
constexpr MsgField kRecv457[] = {457, W};
constexpr MsgField kRecv458[] = {458, B};
constexpr MsgField kRecv459[] = {459, W, W, B};
constexpr MsgField kRecv460[] = {460, W, W};
constexpr MsgField kRecv461[] = {461, W, W};
constexpr MsgField kRecv462[] = {462, W, W};
constexpr MsgField kRecv463[] = {463, W, W};
constexpr MsgField kRecv464[] = {464, W, W};
constexpr MsgField kRecv465[] = {465, W, W, B};
constexpr MsgField kRecv466[] = {466, W};
constexpr MsgField kRecv467[] = {467, W};
// The one row in this table whose handler belongs to the mission client.
constexpr MsgField kRecv468[] = {468, TEXT122};
constexpr MsgField kRecv469[] = {469};
constexpr MsgField kRecv470[] = {470, B};
// Two lists, each with a limit of 16: the packed 16-bit ids, then groups of three 32-bit words.
// Recv471 relies on both limits for its offsets.
constexpr MsgField kRecv471[] = {
    471, MsgVarCount(PARTY_SELECT_MAX, 1), MSG_VARBLOB, MsgStruct(PARTY_SELECT_MAX), D, D, D};
constexpr MsgField kRecv472[] = {472};
constexpr MsgField kRecv473[] = {473, B, B, TEXT122};
constexpr MsgField kRecv475[] = {475, W, B};
constexpr MsgField kRecv476[] = {476, W, W};
constexpr MsgField kRecv477[] = {477, W, W};
constexpr MsgField kRecv478[] = {478, W, W, B, B, B, B, B, TEXT32, NAME, B, B, B, D};
constexpr MsgField kRecv479[] = {479, W};
constexpr MsgField kRecv480[] = {480, W};
constexpr MsgField kRecv481[] = {481, W, B, B};
constexpr MsgField kRecv482[] = {482, W, B, B};
constexpr MsgField kRecv483[] = {483, B};
constexpr MsgField kRecv484[] = {484, TEXT122};
constexpr MsgField kRecv485[] = {485, B};
constexpr MsgField kRecv486[] = {486, B};

#define RECV_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
constexpr MsgRecvDef kRecvRows[] = {
    RECV_ROW(kRecv434, Recv434),
    RECV_ROW(kRecv435, Recv435),
    RECV_ROW(kRecv436, Recv436),
    RECV_ROW(kRecv437, Recv437),
    RECV_ROW(kRecv438, Recv438),
    RECV_ROW(kRecv439, Recv439),
    RECV_ROW(kRecv440, Recv440),
    RECV_ROW(kRecv441, Recv441),
    RECV_ROW(kRecv442, Recv442),
    RECV_ROW(kRecv443, Recv443),
    RECV_ROW(kRecv444, Recv444),
    RECV_ROW(kRecv445, Recv445),
    RECV_ROW(kRecv446, Recv446),
    RECV_ROW(kRecv447, Recv447),
    RECV_ROW(kRecv448, Recv448),
    RECV_ROW(kRecv449, Recv449),
    RECV_ROW(kRecv450, Recv450),
    RECV_ROW(kRecv451, Recv451),
    RECV_ROW(kRecv453, Recv453),
    RECV_ROW(kRecv452, Recv452),
    RECV_ROW(kRecv455, Recv455),
    RECV_ROW(kRecv454, Recv454),
    RECV_ROW(kRecv457, Recv457),
    RECV_ROW(kRecv456, Recv456),
    RECV_ROW(kRecv458, Recv458),
    RECV_ROW(kRecv462, Recv462),
    RECV_ROW(kRecv463, Recv463),
    RECV_ROW(kRecv459, Recv459),
    RECV_ROW(kRecv460, Recv460),
    RECV_ROW(kRecv461, Recv461),
    RECV_ROW(kRecv464, Recv464),
    RECV_ROW(kRecv465, Recv465),
    RECV_ROW(kRecv466, Recv466),
    RECV_ROW(kRecv467, Recv467),
    RECV_ROW(kRecv468, MissionCliRecvServerDialog),
    RECV_ROW(kRecv469, Recv469),
    RECV_ROW(kRecv472, Recv472),
    RECV_ROW(kRecv470, Recv470),
    RECV_ROW(kRecv471, Recv471),
    RECV_ROW(kRecv473, Recv473),
    RECV_ROW(kRecv475, Recv475),
    RECV_ROW(kRecv476, Recv476),
    RECV_ROW(kRecv477, Recv477),
    RECV_ROW(kRecv478, Recv478),
    RECV_ROW(kRecv479, Recv479),
    RECV_ROW(kRecv480, Recv480),
    RECV_ROW(kRecv481, Recv481),
    RECV_ROW(kRecv482, Recv482),
    RECV_ROW(kRecv483, Recv483),
    RECV_ROW(kRecv484, Recv484),
    RECV_ROW(kRecv485, Recv485),
    RECV_ROW(kRecv486, Recv486),
};
#undef RECV_ROW
// 434 to 486 are 53 ids, less 474. The rows are not in id order: entry 18 is 453, not 452, so a
// row has to be found by its id and not by counting from 434.
static_assert(arrsize(kRecvRows) == 52);

GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
// The table is registered while the program's static objects are set up. The comma expression only
// gives the call a value to initialise with, and nothing reads the constant.
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

CMsgConn* s_conn;

}  // namespace

void RepeatLogsReset() {
    s_partyMsgRepeatPlayerLogged = s_partyMsgRepeatHeroLogged = false;
    s_partyMsgHeroSlotsLogged = s_partyMsgInviteOwnLogged = false;
}

// The requests below go out through here, so setting one connection redirects them all without any
// of them knowing.
void Out(const CCliRecord& record) {
    if (s_conn)
        record.SendOn(s_conn);
    else
        record.Send();
}

// Counts holds and broadcasts only on the step from 0 to 1. Entering and a lock reason can each
// hold the lock, and the interface hears of it once.
void LockTake() {
    if (!State().m_membershipLockRefCount++)
        BroadcastWords(UI_MSG_PARTY_LOCK_CHANGED, {1});
}

void LockRelease() {
    CPartyCli& state = State();
    // The count is unsigned, so a release without a hold would wrap to a huge value and leave the
    // lock on. Handlers of server messages test for this before they call.
    if (!state.m_membershipLockRefCount)
        AssertFailed("m_membershipLockRefCount > 0", __FILE__, __LINE__);
    // With entering and a lock reason both holding, the first release takes the count from 2 to 1
    // in silence and the second announces the unlock.
    if (!--state.m_membershipLockRefCount)
        BroadcastWords(UI_MSG_PARTY_LOCK_CHANGED, {0});
}

// Works on the state it is given and not on the current context, so it can clear a context that is
// not the current one.
void BattleEntriesClear(CPartyCli& state) {
    for (BattleEntry* entry : state.battleEntries)
        delete entry;
    // The table owns its entries, so the pointers are dropped along with them and none is left to
    // an entry already deleted.
    state.battleEntries.Destroy();
}

}  // namespace PartyClient

using namespace PartyClient;

void PartyCliSetConn(CMsgConn* conn) {
    s_conn = conn;
}

const MsgSendDef* PartyCliSendRows(uint32_t* count) {
    *count = arrsize(kSendRows);
    return kSendRows;
}

const MsgRecvDef* PartyCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}

// ---- State ----

uint32_t PartyCliGetFlags() {
    return State().flags;
}
bool PartyCliIsLeaderFlag() {
    return (State().flags & PARTY_FLAG_LEADER) != 0;
}
bool PartyCliIsReady() {
    return (State().flags & PARTY_FLAG_READY) != 0;
}
bool PartyCliIsEntering() {
    return (State().flags & PARTY_FLAG_ENTERING) != 0;
}
bool PartyCliIsObserved() {
    return (State().flags & PARTY_FLAG_OBSERVED) != 0;
}
bool PartyCliIsMembershipLocked() {
    return State().m_membershipLockRefCount > 0;
}
bool PartyCliHasLockReason() {
    return State().lockReason != 0;
}
bool PartyCliTestHold() {
    return State().lockReason == 3 || (State().serverFlags & 1);
}

const BattleEntry* PartyCliGetBattleEntry(uint32_t slot) {
    const TArray<BattleEntry*>& entries = State().battleEntries;
    // Null stands both for a slot past the table and for an empty one, so callers need only one
    // test.
    return slot < entries.Count() ? entries[slot] : nullptr;
}

const BattleEntry* PartyCliNextBattleEntry(uint32_t* iterator) {
    const TArray<BattleEntry*>& entries = State().battleEntries;
    while (*iterator < entries.Count()) {
        // The iterator is the next slot to look at and moves on before the tests, so a skipped
        // entry is not met again. The caller starts it at 0 and leaves it alone.
        const BattleEntry* entry = entries[(*iterator)++];
        if (!entry)
            continue;
        const bool known = entry->tournamentId && MissionCliGetTournament(entry->tournamentId);
        // An entry that names a tournament the mission client does not have is left out for now;
        // it stays in the table and is listed once the tournament is known.
        if (entry->tournamentId && !known)
            continue;
        // Types 6 to 8 need a known tournament, so one with tournament id 0 is skipped. Entries of
        // other types may have no tournament at all.
        if (entry->type >= 6 && entry->type <= 8) {
            if (!known)
                continue;
            const bool kindZero = MissionCliGetTournamentKind(entry->tournamentId) == 0;
            // Type 6 is listed only for a tournament of kind 0, types 7 and 8 only for another
            // kind. A type 7 entry with kind 0 gives true != true for neither side but false !=
            // true, so it is skipped.
            if ((entry->type == 6) != kindZero)
                continue;
        }
        return entry;
    }
    return nullptr;
}

const char16_t* PartyCliCodeText(uint32_t code, TArray<char16_t>* buffer) {
    buffer->Clear();
    if (!HasCodeText(code))
        return TextEncodeIdToBuffer(buffer, PARTY_TEXT_NONE);
    const TextId text = kCodeText[code];
    // These three codes have texts with numbers in them and cannot be encoded from the id alone.
    if (code == 47 || code == 48 || code == 69) {
        // The map's numbers; without a map they are 0.
        const uint32_t map = MissionCliGetMapId();
        // The map id is checked against the table before the row is fetched; the null row then
        // gives zeros in both branches.
        const ConstMission* row = map < MISSIONS ? ConstMissionGetClientData(map) : nullptr;
        if (code == 69)
            return TextEncodeToBuffer(buffer, text, TEXT_PARAM_NUM1, row ? row->value7 - row->value8 : 0u,
                                      TEXT_PARAM_END);
        return TextEncodeToBuffer(buffer, text, TEXT_PARAM_NUM1, row ? row->infoNumber1 : 0u, TEXT_PARAM_NUM2,
                                  row ? row->infoNumber2 : 0u, TEXT_PARAM_END);
    }
    if (code == 71) {
        // The inner text is encoded into a buffer of its own first, since it goes into the outer
        // one as a parameter and must live through that call.
        TArray<char16_t> nested;
        TextEncodeIdToBuffer(&nested, TEXT_CODE_71_NESTED);
        return TextEncodeToBuffer(buffer, text, TEXT_PARAM_CODED1, nested.Ptr(), TEXT_PARAM_END);
    }
    return TextEncodeIdToBuffer(buffer, text);
}

// ---- Requests ----

void PartyCliEnterMission() {
    NeedOwnParty();
    const uint32_t flags = State().flags;
    // The first test that holds picks the code, so the order matters: a member who is not the
    // leader gets 43 while entering is under way, and 56 only when it is not.
    const uint32_t code = (flags & PARTY_FLAGS_BUSY)      ? PARTY_CODE_BUSY
                          : (flags & PARTY_FLAG_ENTERING) ? PARTY_CODE_NOT_ALLOWED
                          : !IsLeader()                   ? PARTY_CODE_NOT_LEADER
                                                          : PARTY_CODE_OK;
    if (code != PARTY_CODE_OK)
        return CodeResult(UI_MSG_PARTY_NOTICE, code);
    Out(CCliRecord(152));
    // Blocks further requests until 440 or 441 clears it; without it a second click would send the
    // request again.
    State().flags |= PARTY_FLAG_ENTER_PENDING;
}

void PartyCliCancelEnterMission() {
    NeedOwnParty();
    const uint32_t flags = State().flags;
    // The mirror of the enter check: cancelling needs PARTY_FLAG_ENTERING, where entering is
    // refused because of it.
    const uint32_t code = (flags & PARTY_FLAGS_BUSY)       ? PARTY_CODE_BUSY
                          : !(flags & PARTY_FLAG_ENTERING) ? PARTY_CODE_NOT_ALLOWED
                          : !IsLeader()                    ? PARTY_CODE_NOT_LEADER
                                                           : PARTY_CODE_OK;
    if (code != PARTY_CODE_OK)
        return CodeResult(UI_MSG_PARTY_NOTICE, code);
    Out(CCliRecord(153));
    State().flags |= PARTY_FLAG_ENTER_PENDING;
}

void PartyCliRequestSelectList() {
    PartyCliContext* context = Context();
    // Once 471 has delivered the lists, the request is answered at once with the same broadcast
    // that the server's message causes, so the interface has one path for both.
    if (context->selectListFlags & 1) {
        const PartyUiSelectLists payload = {&context->selectIds, &context->selectRecords};
        Broadcast(UI_MSG_PARTY_SELECT_LIST, &payload);
        return;
    }
    Out(CCliRecord(154));
}

void PartyCliSetReady(uint32_t on) {
    NeedOwnParty();
    Out(CCliRecord(155).Dword(on));
    CPartyCli& state = State();
    // Changed at once, without waiting for the server and without a broadcast. A later 446 sets
    // the flag to the server's view and does announce it.
    state.flags = on ? state.flags | PARTY_FLAG_READY : state.flags & ~PARTY_FLAG_READY;
}

namespace {
void InviteAnswer(uint32_t msgId, uint32_t partyId, bool received) {
    NeedOwnParty();
    // A member who is not the leader gets no notice here, unlike with the enter and battle
    // requests; the call simply does nothing.
    if (!IsLeader())
        return;
    CPartyCli& state = State();
    const TArray<Party*>& list = received ? state.invitesReceived : state.invitesSent;
    Party* party = PartyFind(partyId);
    // The party must be on the list the answer is meant for. An id from anywhere else is a mistake
    // of the caller, so it asserts and is not refused with a code.
    if (!party || std::find(list.begin(), list.end(), party) == list.end())
        AssertFailed("found", __FILE__, __LINE__);
    SendId(msgId, partyId);
}

// For requests of a single value that only the leader may make; for other members nothing is sent
// and nothing reported.
void LeaderSend(uint32_t msgId, uint32_t value) {
    NeedOwnParty();
    if (IsLeader())
        SendId(msgId, value);
}
}  // namespace

void PartyCliAcceptInvite(uint32_t partyId) {
    InviteAnswer(156, partyId, true);
}
// Searches the sent list, while accepting and declining search the received one.
void PartyCliCancelInvite(uint32_t partyId) {
    InviteAnswer(157, partyId, false);
}
void PartyCliDeclineInvite(uint32_t partyId) {
    InviteAnswer(158, partyId, true);
}
void PartyCliInviteAgent(AgentId agentId) {
    LeaderSend(159, agentId);
}
void PartyCliInvitePlayer(uint32_t playerId) {
    LeaderSend(160, playerId);
}
void PartyCliInviteName(const char16_t* name) {
    NeedOwnParty();
    if (IsLeader())
        Out(CCliRecord(161).Wide(name, PARTY_NAME_CHARS));
}

void PartyCliDismissAll() {
    Party* own = NeedOwnParty();
    // A lone player has nobody to dismiss, so nothing is sent. One player with one henchman makes
    // 2 and goes through; minions are not counted.
    if (own->players.Count() + own->henchmen.Count() + own->heroes.Count() < 2)
        return;
    Out(CCliRecord(162));
}

void PartyCliLeaveParty() {
    // Only a pending leave or request stands in the way. A pending enter does not, so this tests
    // two of the three PARTY_FLAGS_BUSY bits.
    if (State().flags & (PARTY_FLAG_LEAVE_PENDING | PARTY_FLAG_REQUEST_PENDING))
        return CodeResult(UI_MSG_PARTY_NOTICE, PARTY_CODE_NOT_ALLOWED);
    NeedOwnParty();
    Out(CCliRecord(163));
    State().flags |= PARTY_FLAG_LEAVE_PENDING;
}

void PartyCliJoinBattle(uint32_t slot, const char16_t* text) {
    NeedOwnParty();
    CPartyCli& state = State();
    const uint32_t flags = state.flags;
    // The tests run in order and the first that fails sets the code. Joining needs entering under
    // way and no lock reason, and slot 0 is refused even if the table has an entry there.
    uint32_t code = PARTY_CODE_OK;
    if (flags & PARTY_FLAGS_BUSY)
        code = PARTY_CODE_BUSY;
    else if (!(flags & PARTY_FLAG_ENTERING) || state.lockReason)
        code = PARTY_CODE_NOT_ALLOWED;
    else if (!IsLeader())
        code = PARTY_CODE_NOT_LEADER;
    else if (!slot || !PartyCliGetBattleEntry(slot))
        code = PARTY_CODE_NOT_ALLOWED;
    if (code != PARTY_CODE_OK)
        return RequestRefused(code);
    Out(CCliRecord(164).Dword(slot).Wide(text, PARTY_JOIN_TEXT_CHARS));
    // Set only after the request was sent. The results 483, 484 and 485 clear it, as do 473 and a
    // new assignment.
    state.flags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliJoinBattleByTournament(uint32_t tournamentId) {
    uint32_t iterator = 0, slot = 0;
    // Searches only what PartyCliNextBattleEntry lists, so an entry hidden there cannot be joined
    // this way. With no match the slot stays 0, which PartyCliJoinBattle refuses.
    while (const BattleEntry* entry = PartyCliNextBattleEntry(&iterator))
        if (entry->tournamentId == tournamentId) {
            slot = entry->slot;
            break;
        }
    PartyCliJoinBattle(slot, u"");
}

void PartyCliRequestMap(uint32_t mapId, uint32_t value, uint32_t option) {
    CPartyCli& state = State();
    // Unlike joining a battle, this does not ask whether entering is under way; a lock reason
    // refuses both.
    const uint32_t code = (state.flags & PARTY_FLAGS_BUSY) ? PARTY_CODE_BUSY
                          : state.lockReason               ? PARTY_CODE_NOT_ALLOWED
                          : !IsLeader()                    ? PARTY_CODE_NOT_LEADER
                                                           : PARTY_CODE_OK;
    if (code != PARTY_CODE_OK)
        return RequestRefused(code);
    NeedOwnParty();
    // PARTY_MAP_NONE is not sent as a map id: it selects the shorter message 165, which carries
    // the option alone, and value is then not used.
    if (mapId == PARTY_MAP_NONE)
        Out(CCliRecord(165).Dword(option));
    else
        Out(CCliRecord(166).Dword(mapId).Dword(value).Dword(option));
    state.flags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliRedirect() {
    CPartyCli& state = State();
    // Every failed condition ends the call in silence. An offer from message 472 is needed first,
    // and then the leader may answer it when nothing is pending and no lock reason is set.
    if (!IsLeader() || !(state.flags & PARTY_FLAG_REDIRECT_OFFERED) || (state.flags & PARTY_FLAGS_BUSY) ||
        state.lockReason)
        return;
    Out(CCliRecord(167));
    state.flags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliKickAgent(AgentId agentId) {
    LeaderSend(168, agentId);
}
void PartyCliKickPlayer(uint32_t playerId) {
    LeaderSend(169, playerId);
}
// Open to every member, not just the leader. Nothing changes locally; the stored flag follows when
// the server sends 465.
void PartyCliSetPlayerFlag2(uint32_t on) {
    NeedOwnParty();
    SendId(175, on);
}

// The travel requests have no local checks and set no pending flag. Taking the target as a
// reference to an array fixes its size at the 16 bytes that are sent.
void PartyCliTravelJoin(const uint8_t (&target)[16], uint32_t viaParty) {
    Out(CCliRecord(176).Bytes(target, 16).Dword(viaParty));
}
void PartyCliTravelMap(uint32_t mapId, uint32_t territory, uint32_t district, uint32_t language,
                       uint32_t viaParty) {
    // The order has to match row 177: map, territory, district, language, via party. Territory,
    // language and via party are sent as bytes, map and district as words.
    Out(CCliRecord(177).Dword(mapId).Dword(territory).Dword(district).Dword(language).Dword(viaParty));
}
void PartyCliTravelEnter(uint32_t viaParty) {
    SendId(178, viaParty);
}
