// Party search: the advertisements of the current map by search id, the own advertisement's id,
// and the links that start or end at the own entry.
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace PartyClient {
namespace {

// Byte offsets of the fields of 478 after its strings.
constexpr uint32_t OFS_478_TEXT = 32;
// Each string sits in the record at its full capacity, two bytes a character, so every offset here
// follows from the one before it. The text starts at byte 32, behind eight 4-byte words: word 0
// and the seven that Recv478 reads.
constexpr uint32_t OFS_478_NAME = OFS_478_TEXT + 2 * PARTY_SEARCH_TEXT_CHARS;
constexpr uint32_t OFS_478_AFTER = OFS_478_NAME + 2 * PARTY_NAME_CHARS;

CPartySearch& Search() {
    return Context()->search;
}

// Gives null both for an id past the table and for an empty slot, so callers need one test for
// either case.
PartySearchEntry* Entry(uint32_t searchId) {
    CPartySearch& search = Search();
    return searchId < search.entries.Count() ? search.entries[searchId] : nullptr;
}

// The payload is a local and only borrows the entry, so a listener has to copy what it wants to
// keep after the call.
void BroadcastEntry(uint32_t msgId, const PartySearchEntry* entry, uint32_t mask) {
    const PartyUiSearchEntry payload = {entry, mask};
    Broadcast(msgId, &payload);
}

// The entry an update names: an id past the table fails the message; an empty id is ignored.
bool UpdateTarget(const void* record, PartySearchEntry** entry) {
    // The result and the entry must both be tested. The entry is cleared first, so a refused id
    // leaves null there too.
    const uint32_t searchId = Word(record, 1);
    *entry = nullptr;
    if (searchId >= Search().entries.Count())
        return !CliMsgBad(record, "search id past the table");
    *entry = Entry(searchId);
    return true;
}

}  // namespace

// The table owns its entries, so they are deleted before the array of pointers goes. Without
// everything, the own id and both link sets outlive the entries they refer to.
void SearchReset(CPartySearch* search, bool everything) {
    for (PartySearchEntry* entry : search->entries)
        delete entry;
    search->entries.Destroy();
    if (everything) {
        search->linksIn.Destroy();
        search->linksOut.Destroy();
        search->ownSearchId = 0;
    }
}

bool Recv476(const void* record, void*) {
    CPartySearch& search = Search();
    // A link is kept only when one of its ends is the own entry. With own id 4, 4 to 6 sets bit 6
    // in linksOut, 7 to 4 sets bit 7 in linksIn, and 6 to 7 changes nothing.
    const uint32_t source = Word(record, 1), target = Word(record, 2);
    if (!Entry(source) || !Entry(target))
        return true;
    if (source == search.ownSearchId) {
        search.linksOut.SetBit(target);
        BroadcastWords(UI_MSG_PARTY_SEARCH_LINK_OUT, {target, target});
    } else if (target == search.ownSearchId) {
        search.linksIn.SetBit(source);
        BroadcastWords(UI_MSG_PARTY_SEARCH_LINK_IN, {source, target});
    }
    return true;
}

bool Recv477(const void* record, void*) {
    CPartySearch& search = Search();
    const uint32_t source = Word(record, 1), target = Word(record, 2);
    // A link with an unknown end is dropped without failing the message.
    if (!Entry(source) || !Entry(target))
        return true;
    if (source == search.ownSearchId) {
        search.linksOut.ClearBit(target);
        // The removal message carries just the far entry's id, so a listener can't tell from it
        // which direction ended.
        BroadcastWords(UI_MSG_PARTY_SEARCH_LINK_REMOVED, {target});
    } else if (target == search.ownSearchId) {
        search.linksIn.ClearBit(source);
        BroadcastWords(UI_MSG_PARTY_SEARCH_LINK_REMOVED, {source});
    }
    return true;
}

bool Recv478(const void* record, void*) {
    CPartySearch& search = Search();
    // The language is checked before the table grows, so a refused message leaves no empty slot or
    // half-filled entry behind.
    const uint32_t searchId = Word(record, 1);
    // The interface names the district's language from its table.
    if (Word(record, 3) >= LANGUAGES)
        return CliMsgBad(record, "district language past the language table");
    GrowToHold(search.entries, searchId);
    // An empty slot means a new entry. A taken one is overwritten in place, which keeps pointers
    // from PartyCliGetSearchEntry good across updates.
    PartySearchEntry* entry = search.entries[searchId];
    const bool added = !entry;
    if (added)
        entry = new PartySearchEntry();
    entry->searchId = searchId;
    entry->district = Word(record, 2);
    entry->language = Word(record, 3);
    entry->memberCount = Word(record, 4);
    entry->secondCount = Word(record, 5);
    entry->category = Word(record, 6);
    entry->flags = Word(record, 7);
    CliMsgWide(record, OFS_478_TEXT, PARTY_SEARCH_TEXT_CHARS, entry->text, PARTY_SEARCH_TEXT_CHARS);
    CliMsgName(record, OFS_478_NAME, PARTY_NAME_CHARS, entry->name, PARTY_NAME_CHARS);
    entry->value1 = CliMsgDword(record, OFS_478_AFTER);
    entry->value2 = CliMsgDword(record, OFS_478_AFTER + 4);
    entry->value3 = CliMsgDword(record, OFS_478_AFTER + 8);
    entry->value4 = CliMsgDword(record, OFS_478_AFTER + 12);
    search.entries[searchId] = entry;
    // Mask 0 goes with a whole record; 481 and 482 send a nonzero mask that names the changed
    // part.
    BroadcastEntry(added ? UI_MSG_PARTY_SEARCH_ADDED : UI_MSG_PARTY_SEARCH_CHANGED, entry, 0);
    return true;
}

bool Recv479(const void* record, void*) {
    CPartySearch& search = Search();
    // Links are kept relative to the own entry, so both sets are emptied whenever the id is set,
    // even to the same value.
    search.ownSearchId = Word(record, 1);
    search.linksIn.Clear();
    search.linksOut.Clear();
    BroadcastWords(UI_MSG_PARTY_SEARCH_OWN_ID, {search.ownSearchId});
    return true;
}

bool Recv480(const void* record, void*) {
    CPartySearch& search = Search();
    const uint32_t searchId = Word(record, 1);
    // Unlike the link messages, a removal must name an entry that exists.
    if (!Entry(searchId))
        return CliMsgBad(record, "unknown search entry");
    // An entry linked in both directions still gives one link message, and it goes out while the
    // entry is still in the table.
    if (search.linksIn.Test(searchId) || search.linksOut.Test(searchId)) {
        search.linksIn.ClearBit(searchId);
        search.linksOut.ClearBit(searchId);
        BroadcastWords(UI_MSG_PARTY_SEARCH_LINK_REMOVED, {searchId});
    }
    // The slot is emptied and not closed up, because the position is the search id. The broadcast
    // that follows carries the id alone, as the entry is gone.
    delete search.entries[searchId];
    search.entries[searchId] = nullptr;
    BroadcastWords(UI_MSG_PARTY_SEARCH_REMOVED, {searchId});
    return true;
}

bool Recv481(const void* record, void*) {
    PartySearchEntry* entry;
    if (!UpdateTarget(record, &entry) || !entry)
        return true;
    // The sizes are stored and told without a comparison, so equal values broadcast too.
    entry->memberCount = Word(record, 2);
    entry->secondCount = Word(record, 3);
    BroadcastEntry(UI_MSG_PARTY_SEARCH_CHANGED, entry, PARTY_SEARCH_CHANGED_SIZES);
    return true;
}

bool Recv482(const void* record, void*) {
    PartySearchEntry* entry;
    if (!UpdateTarget(record, &entry) || !entry)
        return true;
    // The mask has to be built before the fields are overwritten. Going from category 1, flags 1
    // to category 5, flags 1 sets the category bit alone; equal values broadcast nothing.
    uint32_t mask = 0;
    if (entry->category != Word(record, 2))
        mask |= PARTY_SEARCH_CHANGED_CATEGORY;
    if (entry->flags != Word(record, 3))
        mask |= PARTY_SEARCH_CHANGED_FLAGS;
    entry->category = Word(record, 2);
    entry->flags = Word(record, 3);
    if (mask)
        BroadcastEntry(UI_MSG_PARTY_SEARCH_CHANGED, entry, mask);
    return true;
}

}  // namespace PartyClient

using namespace PartyClient;

// The table keeps ownership; the pointer ends with the entry's removal or a reset.
const PartySearchEntry* PartyCliGetSearchEntry(uint32_t searchId) {
    return Entry(searchId);
}

const PartySearchEntry* PartyCliNextSearchEntry(uint32_t* iterator) {
    // The iterator is the next slot to look at and starts at 0. With entries at 4 and 6, the first
    // call returns 4 and leaves 5, and the second skips the empty slot 5 and returns 6.
    const TArray<PartySearchEntry*>& entries = Search().entries;
    while (*iterator < entries.Count())
        if (const PartySearchEntry* entry = entries[(*iterator)++])
            return entry;
    return nullptr;
}

uint32_t PartyCliGetSearchOwnId() {
    return Search().ownSearchId;
}

bool PartyCliHasSearch() {
    return Search().ownSearchId != 0;
}

bool PartyCliIsSearchLinkIn(uint32_t searchId) {
    return Search().linksIn.Test(searchId);
}

bool PartyCliIsSearchLinkOut(uint32_t searchId) {
    return Search().linksOut.Test(searchId);
}

void PartyCliSearchAdvertise(uint32_t category, const char16_t* text, uint32_t searchId) {
    if (!PartyCliIsLeaderFlag())
        return;
    // An id without an entry is sent as 0, so the server isn't given an id this client doesn't
    // know.
    Out(CCliRecord(170)
            .Dword(category)
            .Wide(text, PARTY_SEARCH_TEXT_CHARS)
            .Dword(Entry(searchId) ? searchId : 0));
}

void PartyCliSearchWithdraw() {
    if (PartyCliIsLeaderFlag())
        Out(CCliRecord(171));
}

void PartyCliSearchLink(uint32_t searchId) {
    if (Entry(searchId))
        Out(CCliRecord(172).Dword(searchId));
}

void PartyCliSearchUnlink(uint32_t searchId) {
    if (Entry(searchId))
        Out(CCliRecord(173).Dword(searchId));
}

void PartyCliSearchSetOption(uint32_t option) {
    // Needs an own advertisement, not the leader flag that advertising and withdrawing ask for.
    if (Search().ownSearchId)
        Out(CCliRecord(174).Dword(option));
}
