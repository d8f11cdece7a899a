// Tournaments: the list the player can see (replaced in batches into a second table), the
// player's entrant records, the brackets of each tournament, and one upcoming-match notice.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>
#include <memory>

namespace MissionTournDetail {

constexpr uint32_t NOTICE_SHOWN = 0x02;
// Bit n admits role n: the value has bits 1, 4 and 6 to 12 set. The notice skips entrants of other
// roles.
constexpr uint32_t ROLE_MASK = 0x1FD2;
constexpr uint32_t ENTRANT_NAME_CHARS = 32;
constexpr uint32_t ENTRANT_FIELD_CHARS = 64;
constexpr uint32_t SEND_BRACKET = 150;
// Kind 1 tournaments are announced on maps of type 4, and kind 0 on maps of type 15.
constexpr uint32_t MAP_TYPE_KIND_1 = 4;
constexpr uint32_t MAP_TYPE_KIND_0 = 15;

// One bracket of a tournament; it owns its entries. The time is the tick of the last commit or
// refresh request and limits how often a refresh is sent. The value comes with a commit and goes
// back to the server in the next refresh.
struct Slot {
    uint32_t time = 0;
    uint32_t value = 0;
    TArray<MissionBracketEntry*> entries{64};
    // Drops the entries but keeps time and value, so a commit can refill the slot.
    void Free() {
        for (MissionBracketEntry* entry : entries)
            delete entry;
        entries.Destroy();
    }
    ~Slot() { Free(); }
};

// A tournament with its brackets, which are indexed by slot number. Slots not committed yet are
// null, which both delete and FindSlot allow for.
struct Tourn {
    MissionTournament record;
    TArray<Slot*> brackets{64};
    void FreeBrackets() {
        for (Slot* slot : brackets)
            delete slot;
        brackets.Destroy();
    }
    ~Tourn() { FreeBrackets(); }
};

// Kept in id order.
struct Table {
    TArray<Tourn*> tourns;
    // Returns null for an id that is not listed. Store keeps ids unique, so the first match is the
    // right one.
    Tourn* Find(uint32_t id) const {
        for (Tourn* tourn : tourns)
            if (tourn->record.id == id)
                return tourn;
        return nullptr;
    }
    void Remove(uint32_t id) {
        for (uint32_t i = 0; i < tourns.Count(); ++i)
            if (tourns[i]->record.id == id) {
                // The object goes before its pointer is taken out, and the loop must stop there
                // because DeleteRange shifts the rest down.
                delete tourns[i];
                tourns.DeleteRange(i, 1);
                return;
            }
    }
    void Empty() {
        for (Tourn* tourn : tourns)
            delete tourn;
        tourns.Destroy();
    }
};

// The player's entry in a tournament. Kind and role decide what the notice shows and what
// MissionCliGetTournamentKind returns.
struct Entrant {
    uint32_t tournamentId;
    uint32_t kind;
    uint32_t role;
    char16_t name[ENTRANT_NAME_CHARS];
};

// Readers use readTable and messages change writeTable. Outside a batch both point to the same
// table; a batch points writeTable at the other one, so the list shown stays whole until the batch
// ends. Entrants and pending bracket entries have no second copy.
struct Tournaments {
    Table tableA, tableB;
    Table* readTable = &tableA;
    Table* writeTable = &tableA;
    uint32_t noticeFlags = 0;
    TArray<Entrant> entrants{64};
    // Bracket entries received so far, owned here until a commit hands them to a slot.
    TArray<MissionBracketEntry*> pending{64};

    bool IsBatching() const { return readTable != writeTable; }
    void FreePending() {
        for (MissionBracketEntry* entry : pending)
            delete entry;
        pending.Destroy();
    }
    // Pointing both tables at tableA again also closes an open batch.
    void Reset() {
        tableA.Empty();
        tableB.Empty();
        readTable = writeTable = &tableA;
        noticeFlags = 0;
        entrants.Destroy();
        FreePending();
    }
    ~Tournaments() { Reset(); }
};

[[maybe_unused]] const unsigned s_tournPart = MissionCliAddPart<Tournaments, MISSION_PART_TOURNAMENTS>();

// Supplied from outside; while they are null the notice treats both answers as false.
bool (*s_partyHold)();
bool (*s_partyLockLeader)();

Tournaments& Get() {
    return MissionCliPart<Tournaments, MISSION_PART_TOURNAMENTS>();
}

void Broadcast(uint32_t msg) {
    FrameBroadcastMsg(msg, nullptr, nullptr);
}

// The first entrant record of a tournament (of a kind, 0: any); its index or -1.
int32_t FindEntrant(uint32_t tournamentId, uint32_t kind) {
    const TArray<Entrant>& entrants = Get().entrants;
    for (uint32_t i = 0; i < entrants.Count(); ++i)
        if (entrants[i].tournamentId == tournamentId && (!kind || entrants[i].kind == kind))
            return int32_t(i);
    return -1;
}

// The last record takes the removed one's place.
bool RemoveEntrant(uint32_t tournamentId, uint32_t kind) {
    const int32_t at = FindEntrant(tournamentId, kind);
    if (at < 0)
        return false;
    TArray<Entrant>& entrants = Get().entrants;
    // If the removed record is the last one, it is copied onto itself and then cut off.
    entrants[uint32_t(at)] = entrants[entrants.Count() - 1];
    entrants.SetCount(entrants.Count() - 1);
    return true;
}

// Returns a new object that the caller owns until Store accepts it.
Tourn* MakeTourn(const void* record) {
    auto* tourn = new Tourn;
    MissionTournament& t = tourn->record;
    // Takes a word index, so word 5 lies at byte 20 of the record.
    const auto f = [record](uint32_t n) { return CliMsgDword(record, 4 * n); };
    // The order here is that of the struct's members, not of the message. Word 21 comes before
    // word 20, and word 5 comes last as the present Unix time minus its value: 100 received at
    // time 1000 is stored as 900.
    t = {f(1),
         f(2),
         f(3),
         f(4),
         f(6),
         f(7),
         f(8),
         f(9),
         f(10),
         f(11),
         f(12),
         f(13),
         f(14),
         f(15),
         f(16),
         f(17),
         f(18),
         f(19),
         f(21),
         f(20),
         f(22),
         f(23),
         TimeGetUnix() - f(5)};
    return tourn;
}

// Stores a tournament in the table being written, in id order; false when the table is full.
bool Store(Tourn* tourn) {
    // On success the table owns the tournament; on failure it still belongs to the caller.
    Table& table = *Get().writeTable;
    // A known id keeps its place and takes the new object. This comes before the limit, so a full
    // table can still be updated.
    if (Tourn* old = table.Find(tourn->record.id)) {
        for (Tourn*& slot : table.tourns)
            if (slot == old)
                slot = tourn;
        delete old;
        return true;
    }
    if (table.tourns.Count() >= MISSION_TOURNAMENTS_MAX)
        return false;
    // With ids 3 and 7 in the table, id 5 gets position 1: an empty place is appended, 7 moves up
    // to position 2 and 5 is set at 1.
    uint32_t at = 0;
    while (at < table.tourns.Count() && table.tourns[at]->record.id < tourn->record.id)
        ++at;
    table.tourns.Add(nullptr);
    for (uint32_t i = table.tourns.Count() - 1; i > at; --i)
        table.tourns[i] = table.tourns[i - 1];
    table.tourns[at] = tourn;
    return true;
}

// The fallback equals neither of the two map types that carry a notice.
uint32_t CurrentMapType() {
    return MissionCliGetMapId() < MISSIONS ? MissionCliGetMapType() : 0xFFFFFFFF;
}

// Looks in the read table. Null covers an unknown tournament, a slot beyond the array and a slot
// not filled yet.
Slot* FindSlot(uint32_t tournamentId, uint32_t slot) {
    const Tourn* tourn = Get().readTable->Find(tournamentId);
    if (!tourn || slot >= tourn->brackets.Count())
        return nullptr;
    return tourn->brackets[slot];
}

}  // namespace MissionTournDetail

// Opens a batch on the table that readers are not using. The entrants are cleared at once, so
// readers find none until entrant messages add them again.
bool MissionCliRecvTournBatchBegin(const void* record, void*) {
    using namespace MissionTournDetail;
    Tournaments& t = Get();
    if (t.IsBatching())
        return CliMsgBad(record, "tournament batch already open");
    t.writeTable = t.readTable == &t.tableA ? &t.tableB : &t.tableA;
    t.writeTable->Empty();
    t.entrants.Destroy();
    return true;
}

// Makes the new table the visible one. The old table is freed, so tournament pointers taken from
// it end here.
bool MissionCliRecvTournBatchEnd(const void* record, void*) {
    using namespace MissionTournDetail;
    Tournaments& t = Get();
    if (!t.IsBatching())
        return CliMsgBad(record, "no tournament batch open");
    t.readTable->Empty();
    // The switch must come before the broadcasts so that listeners read the new list, and before
    // the refresh, which does nothing while a batch is open.
    t.readTable = t.writeTable;
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED);
    Broadcast(UI_MSG_TOURNAMENTS_CHANGED);
    MissionCliRefreshTournamentNotice();
    return true;
}

// Adds a tournament, or replaces the one of the same id together with its brackets.
bool MissionCliRecvTournAdd(const void* record, void*) {
    using namespace MissionTournDetail;
    Tourn* tourn = MakeTourn(record);
    if (!Store(tourn)) {
        delete tourn;
        return CliMsgBad(record, "too many tournaments");
    }
    // Inside a batch the visible list has not changed, so the announcement waits for the batch
    // end.
    if (!Get().IsBatching())
        Broadcast(UI_MSG_TOURNAMENTS_CHANGED);
    MissionCliRefreshTournamentNotice();
    return true;
}

// The old object and its brackets go first, then the same record is added under its id. The
// removal has made room, so the limit cannot refuse it. Entrant records stay.
bool MissionCliRecvTournReplace(const void* record, void* param) {
    using namespace MissionTournDetail;
    const uint32_t id = CliMsgDword(record, 4);
    if (!Get().writeTable->Find(id))
        return CliMsgBad(record, "no tournament of that id");
    Get().writeTable->Remove(id);
    return MissionCliRecvTournAdd(record, param);
}

// Works on the table being written, so inside a batch the visible list keeps the tournament until
// the end.
bool MissionCliRecvTournRemove(const void* record, void*) {
    using namespace MissionTournDetail;
    const uint32_t id = CliMsgDword(record, 4);
    if (!Get().writeTable->Find(id))
        return CliMsgBad(record, "no tournament of that id");
    RemoveEntrant(id, 0);
    Get().writeTable->Remove(id);
    if (!Get().IsBatching())
        Broadcast(UI_MSG_TOURNAMENTS_CHANGED);
    // A notice naming the removed tournament must not outlive it: its button opens that id.
    MissionCliRefreshTournamentNotice();
    return true;
}

// The tournament stays listed but loses its brackets and the player's entrant record.
bool MissionCliRecvTournClear(const void* record, void*) {
    using namespace MissionTournDetail;
    const uint32_t id = CliMsgDword(record, 4);
    Tourn* tourn = Get().writeTable->Find(id);
    if (!tourn)
        return CliMsgBad(record, "no tournament of that id");
    tourn->FreeBrackets();
    RemoveEntrant(id, 0);
    if (!Get().IsBatching())
        Broadcast(UI_MSG_TOURNAMENTS_CHANGED);
    MissionCliRefreshTournamentNotice();
    return true;
}

namespace MissionTournDetail {
void ReadEntrant(const void* record, Entrant* entrant) {
    entrant->tournamentId = CliMsgDword(record, 4);
    entrant->kind = CliMsgDword(record, 8);
    entrant->role = CliMsgDword(record, 12);
    // The field in the message holds 64 characters, of which the array has room for 32.
    CliMsgName(record, 16, ENTRANT_FIELD_CHARS, entrant->name, ENTRANT_NAME_CHARS);
}
}  // namespace MissionTournDetail

// Entrants are outside the batch tables, so their change is announced even while a batch is open.
bool MissionCliRecvEntrantAdd(const void* record, void*) {
    using namespace MissionTournDetail;
    TArray<Entrant>& entrants = Get().entrants;
    if (entrants.Count() >= MISSION_TOURNAMENT_ENTRANTS_MAX)
        return CliMsgBad(record, "too many entrant records");
    Entrant entrant;
    ReadEntrant(record, &entrant);
    entrants.Add(entrant);
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED);
    MissionCliRefreshTournamentNotice();
    return true;
}

// A record that is not there is ignored and not treated as a bad message. Kind 0 matches whichever
// kind is found first.
bool MissionCliRecvEntrantRemove(const void* record, void*) {
    using namespace MissionTournDetail;
    if (!RemoveEntrant(CliMsgDword(record, 4), CliMsgDword(record, 8)))
        return true;
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED);
    MissionCliRefreshTournamentNotice();
    return true;
}

bool MissionCliRecvEntrantUpdate(const void* record, void*) {
    using namespace MissionTournDetail;
    // Found by tournament alone, because the update may bring a new kind.
    const int32_t at = FindEntrant(CliMsgDword(record, 4), 0);
    if (at < 0)
        return true;
    ReadEntrant(record, &Get().entrants[uint32_t(at)]);
    Broadcast(UI_MSG_PARTY_BATTLE_LIST_CHANGED);
    MissionCliRefreshTournamentNotice();
    return true;
}

// Collects one bracket entry. It names no tournament or slot; the commit that follows decides
// where the collected entries go.
bool MissionCliRecvBracketEntry(const void* record, void*) {
    using namespace MissionTournDetail;
    TArray<MissionBracketEntry*>& pending = Get().pending;
    if (pending.Count() >= MISSION_BRACKET_ENTRIES_MAX)
        return CliMsgBad(record, "too many bracket entries");
    auto* entry = new MissionBracketEntry{};
    const auto f = [record](uint32_t offset) { return CliMsgDword(record, offset); };
    entry->f1 = f(4);
    // 64 two-byte characters from byte 8 end at 136, where the tag starts; its six end at 148.
    CliMsgName(record, 8, 64, entry->name, arrsize(entry->name));
    CliMsgName(record, 136, 6, entry->tag, arrsize(entry->tag));
    // The 16-bit none value is widened, so that the cast in MissionBracketEntryGetParty gives -1
    // and not 65535.
    entry->f4 = f(148) == 0xFFFF ? 0xFFFFFFFF : f(148);
    entry->f5 = f(152);
    entry->f6 = f(156);
    entry->f7 = f(160);
    entry->f8 = f(164);
    entry->f9 = f(168);
    entry->f10 = f(172);
    entry->f11 = f(176);
    entry->f12 = f(180);
    entry->f13 = f(184);
    entry->f14 = f(188);
    entry->f15 = f(192);
    entry->f16 = f(196);
    entry->f17 = f(200);
    entry->f18 = f(204);
    entry->f19 = f(208);
    entry->f20 = f(212);
    pending.Add(entry);
    return true;
}

// Moves the collected entries into a slot of the tournament being written, replacing what the slot
// held.
bool MissionCliRecvBracketCommit(const void* record, void*) {
    using namespace MissionTournDetail;
    Tournaments& t = Get();
    const uint32_t id = CliMsgDword(record, 4);
    const uint32_t slotIndex = CliMsgDword(record, 8);
    Tourn* tourn = t.writeTable->Find(id);
    // The entries are dropped here, or they would end up in the next bracket committed.
    if (!tourn || slotIndex >= MISSION_BRACKET_SLOTS_MAX) {
        t.FreePending();
        return true;
    }
    // Slots skipped over are set to null. Going from 2 slots to index 4 makes 5 and clears 2, 3
    // and 4.
    if (slotIndex >= tourn->brackets.Count()) {
        const uint32_t from = tourn->brackets.Count();
        tourn->brackets.SetCount(slotIndex + 1);
        for (uint32_t i = from; i <= slotIndex; ++i)
            tourn->brackets[i] = nullptr;
    }
    // A reference into the array, so that a new slot is stored there too.
    Slot*& slot = tourn->brackets[slotIndex];
    if (!slot)
        slot = new Slot;
    slot->time = TimeGetMs();
    slot->value = CliMsgDword(record, 12);
    slot->Free();
    uint32_t order = 0;
    for (MissionBracketEntry* entry : t.pending) {
        // The order counts from 1 as received, so the entry at index 0 has order 1.
        entry->order = ++order;
        slot->entries.Add(entry);
    }
    // The slot owns the entries now, so the array alone is dropped; FreePending would delete them
    // under it.
    t.pending.Destroy();
    const uint32_t payload[2] = {id, slotIndex};
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_BRACKET_CHANGED, payload, nullptr);
    return true;
}

// The pointer leads into the visible table and lasts until that tournament is removed or replaced
// or the batch end frees the table.
const MissionTournament* MissionCliGetTournament(uint32_t id) {
    const MissionTournDetail::Tourn* tourn = MissionTournDetail::Get().readTable->Find(id);
    return tourn ? &tourn->record : nullptr;
}

// The iterator is a position in the id-ordered table, so the largest id cannot wrap it.
const MissionTournament* MissionCliNextTournament(uint32_t* iterator) {
    ASSERT(iterator);
    const TArray<MissionTournDetail::Tourn*>& tourns = MissionTournDetail::Get().readTable->tourns;
    if (*iterator >= tourns.Count())
        return nullptr;
    // Start the iterator at 0; it moves on by one with each tournament returned.
    return &tourns[(*iterator)++]->record;
}

uint32_t MissionCliGetTournamentCount() {
    return MissionTournDetail::Get().readTable->tourns.Count();
}

// 0 when the player has no entrant record for the tournament.
uint32_t MissionCliGetTournamentKind(uint32_t tournamentId) {
    const int32_t at = MissionTournDetail::FindEntrant(tournamentId, 0);
    return at < 0 ? 0 : MissionTournDetail::Get().entrants[uint32_t(at)].kind;
}

const MissionBracketEntry* MissionCliGetBracketEntry(uint32_t tournamentId, uint32_t slot, uint32_t index) {
    const MissionTournDetail::Slot* found = MissionTournDetail::FindSlot(tournamentId, slot);
    return found && index < found->entries.Count() ? found->entries[index] : nullptr;
}

uint32_t MissionCliGetBracketEntryCount(uint32_t tournamentId, uint32_t slot) {
    const MissionTournDetail::Slot* found = MissionTournDetail::FindSlot(tournamentId, slot);
    return found ? found->entries.Count() : 0;
}

// Asks the server for a bracket unless that was done, or the bracket arrived, too recently. A
// nonzero result is the milliseconds since then and means that no request went out. An unknown
// tournament gives 0 without a request.
uint32_t MissionCliRefreshBracket(uint32_t tournamentId, uint32_t slot) {
    using namespace MissionTournDetail;
    if (!Get().readTable->Find(tournamentId))
        return 0;
    uint32_t value = 0;
    if (Slot* found = FindSlot(tournamentId, slot)) {
        const uint32_t now = TimeGetMs();
        if (found->time) {
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 it gives 32.
            const uint32_t since = now - found->time;
            if (since < MISSION_BRACKET_REFRESH_MIN_MS)
                return since;
            // After the stale limit the slot's value is not sent back; 0 goes in its place.
            value = since > MISSION_BRACKET_REFRESH_STALE_MS ? 0 : found->value;
        } else {
            value = found->value;
        }
        // Stamped when asking and not just on arrival, so repeated calls are held off while the
        // answer is on its way.
        found->time = now;
    }
    CCliRecord message(SEND_BRACKET);
    message.Dword(tournamentId);
    message.Dword(slot);
    message.Dword(value);
    MissionCliSend(message);
    return 0;
}

// Chooses, among the tournaments the player has entered and that suit the map, the one that starts
// soonest, and broadcasts its notice. The handlers above call it after changes to tournaments or
// entrants.
void MissionCliRefreshTournamentNotice() {
    using namespace MissionTournDetail;
    Tournaments& t = Get();
    // With no tournament left the loop finds none and a shown notice is withdrawn.
    if (t.IsBatching())
        return;
    // On other map types it returns before the search, so a notice already shown is not withdrawn
    // here.
    const uint32_t mapType = CurrentMapType();
    if (mapType != MAP_TYPE_KIND_1 && mapType != MAP_TYPE_KIND_0)
        return;
    const uint32_t now = TimeGetUnix();
    uint32_t bestSeconds = 0xFFFFFFFF;
    const MissionTournament* best = nullptr;
    const Entrant* bestEntrant = nullptr;
    for (const Tourn* tourn : t.readTable->tourns) {
        const MissionTournament& r = tourn->record;
        const int32_t at = FindEntrant(r.id, 0);
        if (at < 0)
            continue;
        // A kind other than 0 or 1 passes on both map types.
        if ((r.kind == 1 && mapType != MAP_TYPE_KIND_1) || (r.kind == 0 && mapType != MAP_TYPE_KIND_0))
            continue;
        const uint32_t start = r.timeBase + r.startOffset;
        // A start in the past counts as 0 seconds; the subtraction would otherwise wrap to a huge
        // wait.
        const uint32_t seconds = start > now ? start - now : 0;
        const Entrant& entrant = t.entrants[uint32_t(at)];
        // On equal times the earlier one stays, which is the lower id. The role must be tested
        // against 32 before the shift, since a 32-bit value cannot be shifted that far.
        if (seconds >= bestSeconds || entrant.role >= 32 || !((ROLE_MASK >> entrant.role) & 1))
            continue;
        if (r.state < 1 || r.state > 3)
            continue;
        best = &r;
        bestEntrant = &entrant;
        bestSeconds = seconds;
    }
    if (!best) {
        // The flag makes the withdrawal, an all-zero notice, go out once and not on each refresh.
        if (t.noticeFlags & NOTICE_SHOWN) {
            const MissionTournamentNotice zero = {};
            FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &zero, nullptr);
            t.noticeFlags &= ~NOTICE_SHOWN;
        }
        return;
    }
    TArray<char16_t> name, format, text;
    TextEncodeIdToBuffer(&name, best->nameTextId);
    const std::u16string formatText = ConstTournamentFormatText({best->kind, best->f11, best->f13});
    // State 2 can change this: 5 without a party hold, 6 with a hold and the leader locked. Role 1
    // and the other states keep 4.
    uint32_t kind = 4;
    if (best->state == 2) {
        uint32_t textId;
        if (bestEntrant->role == 1) {
            textId = 63053;
        } else if (s_partyHold && s_partyHold()) {
            textId = 59885;
            kind = s_partyLockLeader && s_partyLockLeader() ? 6 : 4;
        } else {
            textId = 61782;
            kind = 5;
        }
        // The three possible texts of state 2 share one set of parameters.
        TextEncodeToBuffer(&text, textId, TEXT_PARAM_NUM1, best->f11, TEXT_PARAM_NUM2, best->f13,
                           TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_LITERAL2, bestEntrant->name,
                           TEXT_PARAM_CODED3, formatText.c_str(), TEXT_PARAM_END);
    } else if (best->state == 3) {
        TextEncodeToBuffer(&text, 59901, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED3, formatText.c_str(),
                           TEXT_PARAM_NUM1, best->f11, TEXT_PARAM_NUM2, best->f13, TEXT_PARAM_END);
    } else {
        TextEncodeToBuffer(&text, 59884, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
    }
    // The text points into a local buffer, so a receiver that keeps it must copy it.
    const MissionTournamentNotice notice = {text.Ptr(), kind, best->id, bestSeconds};
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
    t.noticeFlags |= NOTICE_SHOWN;
}

void MissionCliSetTournamentPartyProcs(bool (*hold)(), bool (*lockLeader)()) {
    MissionTournDetail::s_partyHold = hold;
    MissionTournDetail::s_partyLockLeader = lockLeader;
}

// Seconds from 1970 to 2001.
constexpr uint32_t MISSION_UNIX_2001 = 978307200;

// Hands the record out in another field order, with the start counted from 2001: Unix time
// 978307300 becomes 100.
MissionTournamentInfo MissionTournamentGetInfo(const MissionTournament& r) {
    return {r.id,  r.f19, r.nameTextId, r.f4,  r.timeBase + r.startOffset - MISSION_UNIX_2001,
            r.f6,  r.f7,  r.f9,         r.f10, r.f11,
            r.f12, r.f13, r.f14,        r.f15, r.f16,
            r.f17};
}

// The same value as the kind of the player's entrant record, or 0 without one.
uint32_t MissionCliGetTournamentOwnInstance(uint32_t tournamentId) {
    return MissionCliGetTournamentKind(tournamentId);
}

// Splits the twelve values f6 to f17 into two groups of six and turns the widened none value of f4
// into -1.
MissionTournamentParty MissionBracketEntryGetParty(const MissionBracketEntry& e) {
    return {e.name,
            e.tag,
            int32_t(e.f4),
            e.f5,
            {{e.f6, e.f7, e.f8, e.f9, e.f10, e.f11}, {e.f12, e.f13, e.f14, e.f15, e.f16, e.f17}},
            e.f18,
            e.f19,
            e.f20};
}
