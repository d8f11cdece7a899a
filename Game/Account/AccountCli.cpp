// The account client's context and its share of the game-server protocol: eleven messages from the
// server (16 to 29) that keep the account unlock flags, the unlocked skills and the PvP unlocks
// with their item codes.
//
// A server is not trusted with the unlock tables: ids outside the tables are refused, and a batch
// of PvP unlocks that repeats an id or comes out of order is sorted at its commit (the last entry
// of an id wins), so that every owned unlock has exactly one entry.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCliInt.h"
#include "Game/Cli/Cli.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace AccountCliDetail {

// Null until a naming function is set; ComposeName() then uses DefaultName().
AccountPvpUnlockNameProc s_nameProc;

void* Create() {
    return new AcctCliContext();
}

void Destroy(void* value) {
    auto* context = static_cast<AcctCliContext*>(value);
    // The templates live inside the context and have to be released while it still exists.
    AcctCliTemplateDestroy(&context->templates);
    delete context;
}

// The initializer does the work: both registrations run while the program's statics are set up,
// and the variable exists only to hold the result.
[[maybe_unused]] const unsigned s_registered =
    (PropRegisterCreate(PROP_SLOT_ACCOUNT, Create), PropRegisterDestroy(PROP_SLOT_ACCOUNT, Destroy));

AcctCliUnlock& Unlocks() {
    return AccountCliGetContext()->unlock;
}

void Broadcast(uint32_t msgId, const void* payload) {
    FrameBroadcastMsg(msgId, payload, nullptr);
}

const AccountUnlockEntry* FindEntry(const AcctCliUnlock& unlock, uint32_t id) {
    // The cast is there because the search is called on a non-const array; nothing is changed. The
    // entries must be sorted by unlock id, and null means that the id has no entry.
    return const_cast<TArray<AccountUnlockEntry>&>(unlock.entries).FindSorted(id, nullptr);
}

// The table's own code words of an unlock.
const uint32_t* TableCode(uint32_t id, uint32_t* count) {
    return ConstItemPvpGetUnlockCode(id, count);
}

// Rewrites the word array with only the words that entries point at.
void Compact(AcctCliUnlock* unlock) {
    TArray<uint32_t> words(unlock->words.Chunk());
    for (AccountUnlockEntry& entry : unlock->entries) {
        // The new offset is taken before the append, and entry.offset is overwritten only after
        // the old words have been copied through it. Entries at offsets 0 and 5 with 2 words and 1
        // word end up at 0 and 2, in an array of 3 words.
        const uint32_t offset = words.Count();
        words.Append(unlock->words.Ptr() + entry.offset, entry.count);
        entry.offset = offset;
    }
    // Pointers into the old words, such as those from AccountCliPvpUnlockGetCode(), no longer hold
    // after this.
    unlock->words = std::move(words);
    unlock->deadWords = 0;
}

uint32_t DefaultName(uint32_t unlock, uint32_t, uint32_t, const uint32_t*, TArray<char16_t>* name,
                     TArray<char16_t>*) {
    // The name is the table's text id in encoded form; the flags, the code words and the
    // description are left unused.
    TextEncodeIdToBuffer(name, ConstItemPvpGetUnlock(unlock)->text);
    return 1;
}

uint32_t ComposeName(uint32_t unlock, uint32_t flags, TArray<char16_t>* name, TArray<char16_t>* description) {
    const AcctCliUnlock& state = Unlocks();
    uint32_t count = 0;
    const uint32_t* words = nullptr;
    // An owned unlock is named from the code the server sent for it, any other one from the
    // table's code. An owned unlock with no entry is logged and still gets a name from the table.
    if (state.bits.Test(unlock)) {
        if (const AccountUnlockEntry* entry = FindEntry(state, unlock)) {
            count = entry->count;
            words = state.words.Ptr() + entry->offset;
        } else {
            LogMsg(LOG_ERROR, "Account: owned PvP unlock %u has no code; named from the table", unlock);
            words = TableCode(unlock, &count);
        }
    } else {
        words = TableCode(unlock, &count);
    }
    return (s_nameProc ? s_nameProc : DefaultName)(unlock, flags, count, words, name, description);
}

// The words of a received {uint32}[0..64] group: its count at offset, the words after it.
uint32_t GroupWords(const void* record, uint32_t offset, uint32_t (&words)[ACCOUNT_UNLOCK_CODE_WORDS]) {
    // The count is capped at the size of the array, so the copy can't run past words whatever the
    // record says.
    const uint32_t count = std::min(CliMsgDword(record, offset), ACCOUNT_UNLOCK_CODE_WORDS);
    std::memcpy(words, static_cast<const uint8_t*>(record) + offset + 4, count * sizeof(uint32_t));
    return count;
}

// ---- Handlers ----

bool RecvFlagClear(const void* record, void*) {
    const uint32_t id = CliMsgDword(record, 4);
    Unlocks().flags.ClearBit(id);
    const uint32_t payload[] = {id};
    Broadcast(UI_MSG_ACCOUNT_FLAG_CLEARED, payload);
    return true;
}

// The pending batch forgets an unlock; its words stay unused until the commit lays them out anew.
void DropPending(AcctCliUnlock* unlock, uint32_t id) {
    // The bit is set for each id in the batch, which makes this a quick way out before the linear
    // search.
    if (!unlock->pendingBits.Test(id))
        return;
    unlock->pendingBits.ClearBit(id);
    // Runs backwards so that a deletion does not shift entries still to be visited, and does not
    // stop at the first hit because a batch may repeat an id. The order of the rest is kept, as
    // the commit lets the last entry of an id win.
    for (uint32_t i = unlock->pendingEntries.Count(); i-- > 0;)
        if (unlock->pendingEntries[i].unlock == id)
            unlock->pendingEntries.DeleteOrdered(i);
}

bool RecvPvpUnlockRemove(const void* record, void*) {
    const uint32_t id = CliMsgDword(record, 4);
    if (id >= ITEM_PVP_UNLOCK_COUNT)
        return CliMsgBad(record, "PvP unlock id outside the table");
    AcctCliUnlock& unlock = Unlocks();
    // A removal during a batch holds for the batch too.
    DropPending(&unlock, id);
    // Nothing is broadcast for an unlock that was not owned, though the pending batch has already
    // dropped it.
    if (!unlock.bits.Test(id))
        return true;
    unlock.bits.ClearBit(id);
    uint32_t index;
    if (const AccountUnlockEntry* entry = unlock.entries.FindSorted(id, &index)) {
        // The words stay in the array and are only counted as dead; RecvPvpUnlockAdd() decides
        // when to compact. The count must be read before the deletion, which overwrites the entry.
        unlock.deadWords += entry->count;
        unlock.entries.DeleteOrdered(index);
    } else {
        LogMsg(LOG_ERROR, "Account: owned PvP unlock %u had no entry", id);
    }
    const uint32_t payload[] = {id};
    Broadcast(UI_MSG_PVP_UNLOCK_REMOVED, payload);
    return true;
}

bool RecvSkillLock(const void* record, void*) {
    const uint32_t skill = CliMsgDword(record, 4);
    if (skill >= SKILL_COUNT)
        return CliMsgBad(record, "skill id outside the table");
    // Clearing the bit of a skill that is not unlocked changes nothing, but the message below goes
    // out all the same.
    Unlocks().skills.ClearBit(skill);
    const uint32_t payload[] = {skill};
    Broadcast(UI_MSG_SKILL_LOCKED, payload);
    return true;
}

bool RecvText(const void* record, void*) {
    char16_t text[ACCOUNT_TEXT_CHARS];
    CliMsgWide(record, 4, ACCOUNT_TEXT_CHARS, text, ACCOUNT_TEXT_CHARS);
    // The payload is a local array, so the pointer is valid only until this handler returns.
    Broadcast(UI_MSG_ACCOUNT_TEXT, text);
    return true;
}

bool RecvFlagSet(const void* record, void*) {
    const uint32_t id = CliMsgDword(record, 4);
    Unlocks().flags.SetBit(id);
    // A nonzero last field sets the flag silently: the bit is stored either way and only the
    // message is held back.
    if (!CliMsgDword(record, 20)) {
        const uint32_t payload[] = {id, CliMsgDword(record, 8), CliMsgDword(record, 12),
                                    CliMsgDword(record, 16)};
        Broadcast(UI_MSG_ACCOUNT_FLAG_SET, payload);
    }
    return true;
}

bool RecvFlagsReplace(const void* record, void*) {
    const uint32_t count = CliMsgDword(record, 4);
    // The count is in 32-bit words and SetBytes() takes bytes: 2 words are 8 bytes and carry 64
    // flags.
    Unlocks().flags.SetBytes(static_cast<const uint8_t*>(record) + 8, count * 4);
    Broadcast(UI_MSG_ACCOUNT_FLAGS_REPLACED, nullptr);
    return true;
}

bool RecvPvpUnlockAdd(const void* record, void*) {
    const uint32_t id = CliMsgDword(record, 4);
    if (id >= ITEM_PVP_UNLOCK_COUNT)
        return CliMsgBad(record, "PvP unlock id outside the table");
    // Silent holds back only the notice at the end; the tables are updated in the same way.
    const bool silent = CliMsgDword(record, 8) != 0;
    uint32_t words[ACCOUNT_UNLOCK_CODE_WORDS];
    const uint32_t count = GroupWords(record, 12, words);
    AcctCliUnlock& unlock = Unlocks();
    unlock.bits.SetBit(id);
    // An unlock won while a batch is on its way belongs to the account the batch describes: the
    // commit would otherwise replace it with the batch's older view.
    if (unlock.batchOpen) {
        // Older pending entries of the id go first, so that the batch holds it once and the commit
        // does not report it as repeated.
        DropPending(&unlock, id);
        unlock.pendingBits.SetBit(id);
        // The offset is the array's length before the append, which is where the first new word
        // will land. The two lines must stay in this order.
        unlock.pendingEntries.Add({id, unlock.pendingWords.Count(), count});
        unlock.pendingWords.Append(words, count);
    }
    // Receives the place where the id belongs when it is not found, so the insertion below keeps
    // the entries sorted for FindSorted().
    uint32_t index;
    if (AccountUnlockEntry* entry = unlock.entries.FindSorted(id, &index)) {
        // A code of the same length overwrites the old one in place. Any other length goes to the
        // end of the array, and the old words are counted as dead.
        if (entry->count == count) {
            std::copy(words, words + count, unlock.words.Ptr() + entry->offset);
        } else {
            unlock.deadWords += entry->count;
            entry->offset = unlock.words.Append(words, count);
            entry->count = count;
        }
    } else {
        unlock.entries.Insert(index, {id, unlock.words.Count(), count});
        unlock.words.Append(words, count);
    }
    // Compacts once more than half of the words are dead: with 10 words, 5 dead ones are left
    // alone (5 > 5 fails) and 6 trigger it (6 > 4). This bounds the waste without copying the
    // array on every change.
    if (unlock.deadWords > unlock.words.Count() - unlock.deadWords)
        Compact(&unlock);
    if (!silent) {
        TArray<char16_t> name, description;
        // Runs after the entry is stored, because ComposeName() reads the code of an owned unlock
        // from the live table.
        ComposeName(id, 1, &name, &description);
        // The notice passes bare pointers without lengths, so both texts need a terminating zero.
        name.Add(0);
        description.Add(0);
        // Points into the two local arrays, so a receiver can use the texts only while the
        // broadcast runs.
        const AccountPvpUnlockNotice notice = {id, name.Ptr(), description.Ptr(),
                                               ConstItemPvpGetUnlock(id)->id};
        Broadcast(UI_MSG_PVP_UNLOCK_ADDED, &notice);
    }
    return true;
}

bool RecvPvpUnlockPending(const void* record, void*) {
    const uint32_t id = CliMsgDword(record, 4);
    if (id >= ITEM_PVP_UNLOCK_COUNT)
        return CliMsgBad(record, "PvP unlock id outside the table");
    uint32_t words[ACCOUNT_UNLOCK_CODE_WORDS];
    const uint32_t count = GroupWords(record, 8, words);
    AcctCliUnlock& unlock = Unlocks();
    // The first entry opens the batch. From here until the commit the live tables keep answering
    // queries, and additions and removals are applied to both sides.
    unlock.batchOpen = true;
    unlock.pendingBits.SetBit(id);
    // A repeated id is simply added again; sorting out duplicates is left to the commit.
    unlock.pendingEntries.Add({id, unlock.pendingWords.Count(), count});
    unlock.pendingWords.Append(words, count);
    return true;
}

bool RecvPvpUnlockCommit(const void*, void*) {
    AcctCliUnlock& unlock = Unlocks();
    // Sorted by id, the last of an id kept, and the words laid out afresh in that order.
    std::stable_sort(
        unlock.pendingEntries.begin(), unlock.pendingEntries.end(),
        [](const AccountUnlockEntry& a, const AccountUnlockEntry& b) { return a.unlock < b.unlock; });
    // The batch replaces the whole set. A commit with nothing pending therefore leaves the account
    // with no PvP unlocks.
    unlock.entries.Clear();
    unlock.words.Clear();
    const uint32_t pending = unlock.pendingEntries.Count();
    for (uint32_t i = 0; i < pending; ++i) {
        const AccountUnlockEntry& entry = unlock.pendingEntries[i];
        // The stable sort keeps equal ids in order of arrival, so the last of a run is the newest.
        // Ids received as 7, 3, 7 sort to 3, 7, 7; the first 7 is skipped and the second one kept,
        // and the log reports 1.
        if (i + 1 < pending && unlock.pendingEntries[i + 1].unlock == entry.unlock)
            continue;
        unlock.entries.Add({entry.unlock, unlock.words.Count(), entry.count});
        unlock.words.Append(unlock.pendingWords.Ptr() + entry.offset, entry.count);
    }
    if (unlock.entries.Count() != pending)
        LogMsg(LOG_ERROR, "Account: a PvP unlock batch named %u unlocks more than once",
               pending - unlock.entries.Count());
    unlock.bits = std::move(unlock.pendingBits);
    // A moved-from array has no state to rely on, so the next batch starts from a fresh one.
    unlock.pendingBits = TBitArray();
    unlock.batchOpen = false;
    unlock.pendingEntries.Clear();
    unlock.pendingWords.Clear();
    // Only words of kept entries were laid out, so none are dead, whatever was counted before.
    unlock.deadWords = 0;
    // Stays set through later batches and AccountCliResetGame(); AccountCliContextReset() clears
    // it with the rest of the unlock state.
    unlock.state |= ACCOUNT_UNLOCK_STATE_LOADED;
    Broadcast(UI_MSG_PVP_UNLOCKS_COMMITTED, nullptr);
    return true;
}

bool RecvSkillUnlock(const void* record, void*) {
    const uint32_t skill = CliMsgDword(record, 4);
    if (skill >= SKILL_COUNT)
        return CliMsgBad(record, "skill id outside the table");
    Unlocks().skills.SetBit(skill);
    // A nonzero second field stores the unlock without announcing it.
    if (!CliMsgDword(record, 8)) {
        const uint32_t payload[] = {skill, 0};
        Broadcast(UI_MSG_SKILL_UNLOCKED, payload);
    }
    return true;
}

bool RecvSkillsReplace(const void* record, void*) {
    const uint32_t count = CliMsgDword(record, 4);
    Unlocks().skills.SetBytes(static_cast<const uint8_t*>(record) + 8, count * 4);
    Broadcast(UI_MSG_SKILLS_UNLOCKED_REPLACED, nullptr);
    return true;
}

constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;

// Each list starts with the message's number and goes on with its fields. The handlers read every
// simple field as a 4-byte value, starting at offset 4, even one declared as a byte or a word: the
// five fields of message 23 are read at 4, 8, 12, 16 and 20. Changing a list means changing the
// offsets in its handler.
constexpr MsgField kRecv16[] = {16, B};
constexpr MsgField kRecv17[] = {17, W};
constexpr MsgField kRecv18[] = {18, W};
constexpr MsgField kRecv22[] = {22, MsgWstr(ACCOUNT_TEXT_CHARS)};
constexpr MsgField kRecv23[] = {23, B, B, D, D, B};
constexpr MsgField kRecv24[] = {24, MsgVarCount(ACCOUNT_UNLOCK_FLAGS / 32, 2), MSG_VARBLOB};
// The id is read at 4 and the silent field at 8; the group's count follows at 12 and its words
// from 16 on.
constexpr MsgField kRecv25[] = {25, W, B, MsgStruct(ACCOUNT_UNLOCK_CODE_WORDS), D};
constexpr MsgField kRecv26[] = {26, W, MsgStruct(ACCOUNT_UNLOCK_CODE_WORDS), D};
constexpr MsgField kRecv27[] = {27};
constexpr MsgField kRecv28[] = {28, W, B};
constexpr MsgField kRecv29[] = {29, MsgVarCount(ACCOUNT_SKILL_SET_WORDS, 2), MSG_VARBLOB};

#define ACCOUNT_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
constexpr MsgRecvDef kRecvRows[] = {
    ACCOUNT_ROW(kRecv16, RecvFlagClear),       ACCOUNT_ROW(kRecv17, RecvPvpUnlockRemove),
    ACCOUNT_ROW(kRecv18, RecvSkillLock),       ACCOUNT_ROW(kRecv22, RecvText),
    ACCOUNT_ROW(kRecv23, RecvFlagSet),         ACCOUNT_ROW(kRecv24, RecvFlagsReplace),
    ACCOUNT_ROW(kRecv25, RecvPvpUnlockAdd),    ACCOUNT_ROW(kRecv26, RecvPvpUnlockPending),
    ACCOUNT_ROW(kRecv27, RecvPvpUnlockCommit), ACCOUNT_ROW(kRecv28, RecvSkillUnlock),
    ACCOUNT_ROW(kRecv29, RecvSkillsReplace),
};
#undef ACCOUNT_ROW
static_assert(arrsize(kRecvRows) == 11);

// The table is registered by address, so it has to be a static that outlives the registration.
GcGameMsgTable s_table = {nullptr, 0, kRecvRows, arrsize(kRecvRows), nullptr};
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

}  // namespace AccountCliDetail

using namespace AccountCliDetail;

AcctCliContext* AccountCliGetContext() {
    auto* context = static_cast<AcctCliContext*>(PropGet(PROP_SLOT_ACCOUNT));
    // The context must already exist in its slot; a call before its creation or after its
    // destruction fails here.
    ASSERT(context);
    return context;
}

void AccountCliContextReset() {
    AcctCliContext* context = AccountCliGetContext();
    for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
        AccountCliTemplateUnload(type);
    // Assigning a fresh value drops everything at once: flags, skills, unlocks, an open batch and
    // the loaded state. AccountCliResetGame() is the narrower reset, which drops the batch alone.
    context->unlock = AcctCliUnlock();
}

const MsgRecvDef* AccountCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}

// This and the two getters below return references into the context: they show later messages
// without a new call and must not be kept beyond the context's life.
const TBitArray& AccountCliSkillUnlockGetBits() {
    return Unlocks().skills;
}

const TBitArray& AccountCliPvpUnlockGetBits() {
    return Unlocks().bits;
}

const TBitArray& AccountCliFlagGetBits() {
    return Unlocks().flags;
}

uint32_t AccountCliPvpUnlocksLoaded() {
    // The result is the masked bit, so test it for nonzero rather than comparing it with 1.
    return Unlocks().state & ACCOUNT_UNLOCK_STATE_LOADED;
}

uint32_t AccountCliPvpUnlockGetName(uint32_t unlock, uint32_t flags, TArray<char16_t>* name,
                                    TArray<char16_t>* description) {
    ASSERT(name);
    ASSERT(description);
    // Both outputs are emptied before the id is checked, so a caller that gets 0 for an id outside
    // the table does not see old text.
    name->Clear();
    description->Clear();
    if (unlock >= ITEM_PVP_UNLOCK_COUNT)
        return 0;
    return ComposeName(unlock, flags, name, description);
}

const uint32_t* AccountCliPvpUnlockGetCode(uint32_t unlock, uint32_t* count) {
    ASSERT(count);
    const AcctCliUnlock& state = Unlocks();
    *count = 0;
    // Unlike ComposeName(), this never falls back to the table: an unlock that is not owned, or
    // has no entry, yields null and a count of 0.
    if (!state.bits.Test(unlock))
        return nullptr;
    const AccountUnlockEntry* entry = FindEntry(state, unlock);
    if (!entry)
        return nullptr;
    *count = entry->count;
    // Points straight into the shared word array; the next addition or commit may move or
    // overwrite the words, so copy them if they are needed for longer.
    return state.words.Ptr() + entry->offset;
}

void AccountCliResetGame() {
    AcctCliUnlock& unlock = Unlocks();
    // Discards a batch that was not committed, so that its entries can't mix with those of the
    // next one. The committed unlocks, flags and skills stay.
    unlock.pendingWords.Clear();
    unlock.pendingEntries.Clear();
    unlock.pendingBits.Clear();
    // Left open, it would make RecvPvpUnlockAdd() go on recording additions for a batch that has
    // been dropped.
    unlock.batchOpen = false;
}

uint32_t AccountCliFeatureGetAvailable(uint32_t) {
    // The answer is 0 for every feature; the argument is not looked at.
    return 0;
}

void AccountCliSetPvpUnlockNameProc(AccountPvpUnlockNameProc proc) {
    // Passing null brings back the default naming from the table's text.
    s_nameProc = proc;
}
