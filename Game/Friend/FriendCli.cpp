// The friend table: records by friend id with released ids reused last first, per-category
// counts, the lookups by friend name, character name and account id, the requests, and the
// notifications of the login server.
#include "Game/Friend/FriendCli.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace {

// Byte offsets of the notifications' fields.
constexpr uint32_t NAME_BYTES = 2 * FRIEND_NAME_CHARS;
// Each offset is the sum of the fields before it: 4 + 4 + 16 account bytes puts the character name
// at 24, its 40 bytes put the friend name at 64, and another 40 end the layout at 104.
constexpr uint32_t UPDATE_ERROR = 0, UPDATE_CATEGORY = 4, UPDATE_ACCOUNT = 8, UPDATE_CHARACTER = 24,
                   UPDATE_FRIEND = 64, UPDATE_BYTES = 104;
// Two fields come before the name: 4 bytes of error and 16 of account, so the name starts at 20
// and ends at 60.
constexpr uint32_t RENAME_ERROR = 0, RENAME_ACCOUNT = 4, RENAME_NAME = 20, RENAME_BYTES = 60;
constexpr uint32_t VALUE_FRIEND = 0, VALUE_VALUE = 40, VALUE_BYTES = 44;
// The account comes first here and the friend name precedes the character name, the reverse of the
// update layout: 16 + 40 + 40 + 4 = 100.
constexpr uint32_t STATUS_ACCOUNT = 0, STATUS_FRIEND = 16, STATUS_CHARACTER = 56, STATUS_STATUS = 96,
                   STATUS_BYTES = 100;

// Slots of m_array own the records, and the slot index is the friend id. The three hash tables
// only thread through links inside the same records, so a record must leave them before it is
// deleted. Slots are emptied but not erased, which keeps the other ids valid; m_freeId is a stack
// of the emptied ones.
struct FriendTable {
    TArray<FriendRec*> m_array;
    TArray<uint32_t> m_freeId;
    // Kept in step by AddEntry, SetCategory and RemoveEntry; writing a record's category directly
    // would break the counts.
    uint32_t m_categoryCount[FRIEND_CATEGORIES] = {};
    THashTable<FriendRec> m_characterTable{&FriendRec::characterLink};
    THashTable<FriendRec> m_friendTable{&FriendRec::friendLink};
    // Holds only records with a nonzero account id, so a record may be absent here while it is in
    // the other two tables.
    THashTable<FriendRec> m_friendUserGuidTable{&FriendRec::guidLink};
    uint32_t playerStatus = FRIEND_STATUS_UNKNOWN;
};

FriendTable* s_table;
FriendHooks s_hooks;
// Null selects kGcOps, see Ops().
const FriendRequestOps* s_ops;

const FriendRequestOps kGcOps = {GcFriendAdd, GcFriendUpdate, GcFriendGetName, GcSetPlayerStatus};

// Creates the table on first use, so a query before FriendTableInit or after FriendTableDestroy
// works on a new, empty table.
FriendTable& Table() {
    if (!s_table)
        FriendTableInit();
    return *s_table;
}

const FriendRequestOps& Ops() {
    return s_ops ? *s_ops : kGcOps;
}

// Entries in these two categories are added and removed without a server answer; FriendAdd,
// FriendRemove and FriendChangeCategory branch on this.
bool IsClientOnly(uint32_t category) {
    return category == 3 || category == 4;
}

// Categories as the login server knows them.
uint32_t ServerCategory(uint32_t category) {
    // Anything above the ignored category is sent as 3: 2 stays 2, while 4 and 9 both become 3.
    return category <= FRIEND_CATEGORY_IGNORED ? category : 3;
}

bool GuidIsZero(const uint8_t (&id)[16]) {
    static const uint8_t zero[16] = {};
    return !std::memcmp(id, zero, 16);
}

// Adding and looking up must hash alike, so both go through here, with the same length limit as
// the name fields.
uint32_t NameHash(const char16_t* name) {
    return StrHash(name, FRIEND_NAME_CHARS);
}

uint32_t GuidHash(const uint8_t (&id)[16]) {
    return HashBytes(id, 16);
}

// The hash only picks candidates; the comparison settles the match, since different names can
// share a hash. Friend names are unique in the table, so at most one record fits.
FriendRec* FindByFriendName(const char16_t* name) {
    return Table().m_friendTable.FindIf(NameHash(name), [name](const FriendRec* rec) {
        return !StrCmp(rec->friendName, name, FRIEND_NAME_CHARS);
    });
}

// Character names are not unique: several entries may carry the same one, and this returns just
// one of them.
FriendRec* FindByCharacterName(const char16_t* name) {
    return Table().m_characterTable.FindIf(NameHash(name), [name](const FriendRec* rec) {
        return !StrCmp(rec->characterName, name, FRIEND_NAME_CHARS);
    });
}

// A zero id finds nothing, because SetGuid does not file records without an account.
FriendRec* FindByGuid(const uint8_t (&id)[16]) {
    return Table().m_friendUserGuidTable.FindIf(
        GuidHash(id), [&id](const FriendRec* rec) { return !std::memcmp(rec->accountId, id, 16); });
}

// For ids that must name a live entry. Id 0, a released id and one past the end all fail an
// assertion.
FriendRec& Data(uint32_t friendId) {
    FriendTable& table = Table();
    ASSERT(friendId < table.m_array.Count());
    FriendRec* data = table.m_array[friendId];
    ASSERT(data);
    return *data;
}

void Broadcast(uint32_t msgId, const void* payload) {
    FrameBroadcastMsg(msgId, payload, nullptr);
}

// Call it after the change: the record shows the new state, and the caller passes the category and
// status it saved beforehand. The payload is a local, so a listener must copy what it wants to
// keep.
void BroadcastChanged(const FriendRec& rec, uint32_t oldCategory, uint32_t oldStatus) {
    const FriendUiChanged payload = {&rec, oldCategory, oldStatus};
    Broadcast(UI_MSG_FRIEND_CHANGED, &payload);
}

// The record is filed under the hash of its present name, so it is unlinked before the name
// changes and filed again under the new hash. Changing characterName without this would leave it
// where lookups by the new name do not search.
void SetCharacterName(FriendRec& rec, const char16_t* name) {
    FriendTable& table = Table();
    table.m_characterTable.Unlink(&rec);
    StrCopy(rec.characterName, name, FRIEND_NAME_CHARS);
    table.m_characterTable.Add(&rec, NameHash(rec.characterName));
}

void SetFriendName(FriendRec& rec, const char16_t* name) {
    FriendTable& table = Table();
    table.m_friendTable.Unlink(&rec);
    StrCopy(rec.friendName, name, FRIEND_NAME_CHARS);
    table.m_friendTable.Add(&rec, NameHash(rec.friendName));
}

// Unlinks only when linked, since a record without an account was not filed. A zero id then leaves
// it unfiled; otherwise all entries without an account would match one another.
void SetGuid(FriendRec& rec, const uint8_t (&id)[16]) {
    FriendTable& table = Table();
    if (rec.guidLink.IsLinked())
        table.m_friendUserGuidTable.Unlink(&rec);
    std::memcpy(rec.accountId, id, 16);
    if (!GuidIsZero(rec.accountId))
        table.m_friendUserGuidTable.Add(&rec, GuidHash(rec.accountId));
}

void SetCategory(FriendRec& rec, uint32_t category) {
    FriendTable& table = Table();
    // The old category's count must drop before rec.category is overwritten. Setting the same
    // category again leaves the count unchanged.
    --table.m_categoryCount[rec.category];
    rec.category = category;
    ++table.m_categoryCount[category];
}

// Releases the id and frees the record without telling the interface. The id, category and links
// are all read from the record, so the delete comes last.
void RemoveEntry(FriendRec* rec) {
    FriendTable& table = Table();
    table.m_freeId.Add(rec->friendId);
    table.m_array[rec->friendId] = nullptr;
    --table.m_categoryCount[rec->category];
    table.m_friendTable.Unlink(rec);
    table.m_characterTable.Unlink(rec);
    if (rec->guidLink.IsLinked())
        table.m_friendUserGuidTable.Unlink(rec);
    delete rec;
}

void RemoveAndTell(FriendRec* rec) {
    // The id is copied first because the record is already gone when the message goes out;
    // listeners receive only the number.
    const uint32_t friendId = rec->friendId;
    RemoveEntry(rec);
    Broadcast(UI_MSG_FRIEND_REMOVED, &friendId);
}

uint32_t EntryCount() {
    const FriendTable& table = Table();
    // Slot 0 and the released ids hold no entry: with 5 slots and 1 released id, 5 - 1 - 1 = 3
    // entries.
    return table.m_array.Count() - 1 - table.m_freeId.Count();
}

// Builds a record, gives it an id and files it in the lookup tables. It neither checks
// FRIEND_ENTRIES_MAX nor broadcasts the new entry; both are left to the caller.
FriendRec* AddEntry(uint32_t category, uint32_t status, const uint8_t (&accountId)[16],
                    const char16_t* friendName, const char16_t* characterName) {
    ASSERT(category < FRIEND_CATEGORIES);
    // Keeps friend names unique, which FindByFriendName and FriendCheckInvariants rely on.
    if (FriendRec* old = FindByFriendName(friendName))
        RemoveAndTell(old);
    FriendTable& table = Table();
    auto* rec = new FriendRec{};
    rec->category = category;
    rec->status = status;
    // The last released id is taken first. With none released, the table grows by one slot; in a
    // new table, which has only slot 0, the first entry gets id 1.
    if (table.m_freeId.Count()) {
        rec->friendId = table.m_freeId.Top();
        table.m_freeId.DeleteRange(table.m_freeId.Count() - 1, 1);
    } else {
        rec->friendId = table.m_array.Count();
        table.m_array.Add(nullptr);
    }
    table.m_array[rec->friendId] = rec;
    ++table.m_categoryCount[category];
    StrCopy(rec->friendName, friendName, FRIEND_NAME_CHARS);
    // An entry with no character name is filed under its friend name, so the character table holds
    // every entry.
    StrCopy(rec->characterName, characterName && characterName[0] ? characterName : friendName,
            FRIEND_NAME_CHARS);
    table.m_friendTable.Add(rec, NameHash(rec->friendName));
    table.m_characterTable.Add(rec, NameHash(rec->characterName));
    // Runs on a fresh record whose guidLink is not linked yet, so SetGuid only copies the id and
    // files it if it is nonzero.
    SetGuid(*rec, accountId);
    return rec;
}

// ---- Reading notifications ----

uint32_t DwordAt(const void* data, uint32_t offset) {
    // Copied bytewise because the payload pointer need not be aligned for a uint32_t.
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, 4);
    return value;
}

void GuidAt(const void* data, uint32_t offset, uint8_t (&id)[16]) {
    std::memcpy(id, static_cast<const uint8_t*>(data) + offset, 16);
}

// A name field copied out; false when it has no terminator inside its field.
bool NameAt(const void* data, uint32_t offset, char16_t (&name)[FRIEND_NAME_CHARS]) {
    // The whole field is copied before the scan, so callers work on their own copy and must not
    // use it when this returns false.
    std::memcpy(name, static_cast<const uint8_t*>(data) + offset, NAME_BYTES);
    for (char16_t c : name)
        if (!c)
            return true;
    return false;
}

// Returns false so that a handler can log and refuse in one statement.
bool Refuse(uint32_t code, const char* reason) {
    LogMsg(LOG_ERROR, "Friend notification %u rejected: %s", code, reason);
    return false;
}

// A notice names the entry's character and account as they are now: an empty name or a zero account
// leaves the one held.
void TakeNewNames(FriendRec* rec, const char16_t* characterName, const uint8_t (&accountId)[16]) {
    if (characterName[0] && StrCmp(characterName, rec->characterName, FRIEND_NAME_CHARS))
        SetCharacterName(*rec, characterName);
    if (!GuidIsZero(accountId) && std::memcmp(accountId, rec->accountId, 16))
        SetGuid(*rec, accountId);
}

// Handles the three outcomes of an update: an error is only reported, an unknown friend name may
// add an entry, and a known one is changed or removed. The fields are read and checked before
// anything is touched.
bool OnUpdate(const void* data) {
    const uint32_t error = DwordAt(data, UPDATE_ERROR);
    const uint32_t category = DwordAt(data, UPDATE_CATEGORY);
    uint8_t accountId[16];
    GuidAt(data, UPDATE_ACCOUNT, accountId);
    char16_t characterName[FRIEND_NAME_CHARS];
    char16_t friendName[FRIEND_NAME_CHARS];
    if (!NameAt(data, UPDATE_CHARACTER, characterName) || !NameAt(data, UPDATE_FRIEND, friendName))
        return Refuse(FRIEND_NOTIFY_UPDATE, "name without a terminator");
    if (error) {
        // The chat line needs both hooks, but the error message to the interface goes out either
        // way. The table stays as it was.
        if (s_hooks.addMessage && s_hooks.errorTextId) {
            TArray<char16_t> text;
            TextEncodeToBuffer(&text, s_hooks.errorTextId(error), TEXT_PARAM_LITERAL1, friendName,
                               TEXT_PARAM_END);
            s_hooks.addMessage(FRIEND_CHAT_CHANNEL, text.Ptr());
        }
        Broadcast(UI_MSG_FRIEND_ERROR, nullptr);
        return true;
    }
    FriendRec* rec = friendName[0] ? FindByFriendName(friendName) : nullptr;
    if (!rec) {
        // Only the two server-kept categories create an entry. Any other category for an absent
        // name is accepted without effect, and this comes before the empty-name check, so such a
        // notice is not logged as refused.
        if (category != FRIEND_CATEGORY_FRIEND && category != FRIEND_CATEGORY_IGNORED)
            return true;
        if (!friendName[0])
            return Refuse(FRIEND_NOTIFY_UPDATE, "entry without a friend name");
        if (EntryCount() >= FRIEND_ENTRIES_MAX)
            return Refuse(FRIEND_NOTIFY_UPDATE, "friend table full");
        rec = AddEntry(category, FRIEND_STATUS_UNKNOWN, accountId, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADDED, rec);
        return true;
    }
    // Saved before the changes below, because the broadcast reports the old values next to the
    // updated record.
    const uint32_t oldCategory = rec->category;
    const uint32_t oldStatus = rec->status;
    TakeNewNames(rec, characterName, accountId);
    if (category == FRIEND_CATEGORY_NONE) {
        RemoveAndTell(rec);
        return true;
    }
    // Other nonzero categories keep the entry where it is, yet the names taken above still count
    // and the change is still broadcast.
    if (category == FRIEND_CATEGORY_FRIEND || category == FRIEND_CATEGORY_IGNORED) {
        if (category == FRIEND_CATEGORY_IGNORED)
            rec->value = 0;
        SetCategory(*rec, category);
    }
    BroadcastChanged(*rec, oldCategory, oldStatus);
    return true;
}

// Finds the entry by account, since the notice carries only the new name. The result is broadcast
// even for an error, an unknown account or a refused name; only an unterminated name returns
// earlier.
bool OnRename(const void* data) {
    const uint32_t error = DwordAt(data, RENAME_ERROR);
    uint8_t accountId[16];
    GuidAt(data, RENAME_ACCOUNT, accountId);
    char16_t name[FRIEND_NAME_CHARS];
    if (!NameAt(data, RENAME_NAME, name))
        return Refuse(FRIEND_NOTIFY_RENAME, "name without a terminator");
    bool ok = true;
    FriendRec* rec = !error && !GuidIsZero(accountId) ? FindByGuid(accountId) : nullptr;
    if (rec) {
        const FriendRec* holder = name[0] ? FindByFriendName(name) : nullptr;
        // A holder that is the entry itself is allowed, so a rename to the name it already has
        // passes.
        if (!name[0] || (holder && holder != rec)) {
            ok = Refuse(FRIEND_NOTIFY_RENAME, "new name empty or held by another entry");
        } else {
            SetFriendName(*rec, name);
            BroadcastChanged(*rec, rec->category, rec->status);
        }
    }
    const FriendUiRename payload = {name, error};
    Broadcast(UI_MSG_FRIEND_RENAME_RESULT, &payload);
    return ok;
}

bool OnValue(const void* data) {
    char16_t friendName[FRIEND_NAME_CHARS];
    if (!NameAt(data, VALUE_FRIEND, friendName))
        return Refuse(FRIEND_NOTIFY_VALUE, "name without a terminator");
    // The friend name is the only key in this layout; a value for an unknown name is accepted and
    // dropped.
    FriendRec* rec = FindByFriendName(friendName);
    if (!rec)
        return true;
    rec->value = DwordAt(data, VALUE_VALUE);
    BroadcastChanged(*rec, rec->category, rec->status);
    return true;
}

bool OnStatus(const void* data) {
    uint8_t accountId[16];
    GuidAt(data, STATUS_ACCOUNT, accountId);
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    if (!NameAt(data, STATUS_FRIEND, friendName) || !NameAt(data, STATUS_CHARACTER, characterName))
        return Refuse(FRIEND_NOTIFY_STATUS, "name without a terminator");
    FriendRec* rec = FindByFriendName(friendName);
    if (!rec)
        return true;
    const uint32_t oldCategory = rec->category;
    const uint32_t oldStatus = rec->status;
    const uint32_t status = DwordAt(data, STATUS_STATUS);
    // Values from 4 up are stored as FRIEND_STATUS_UNKNOWN, so a 7 becomes 4 and the status stays
    // within what FriendCheckInvariants accepts.
    rec->status = status < FRIEND_STATUSES ? status : FRIEND_STATUS_UNKNOWN;
    TakeNewNames(rec, characterName, accountId);
    BroadcastChanged(*rec, oldCategory, oldStatus);
    return true;
}

void OnPosted(const EvtHeader* header, const void* payload) {
    // This size check must come before the subtraction below, which is unsigned and would wrap to
    // a huge number for a shorter event.
    if (header->id != EVENT_POSTED || header->bytes < sizeof(EvtPosted))
        return;
    EvtPosted posted;
    std::memcpy(&posted, payload, sizeof(posted));
    if (posted.bytes > header->bytes - sizeof(EvtPosted))
        return;
    FriendOnNotify(posted.postedId, static_cast<const uint8_t*>(payload) + sizeof(EvtPosted), posted.bytes);
}

}  // namespace

void FriendSetHooks(const FriendHooks* hooks) {
    // The hooks are copied, so the caller's struct may go away; null clears them all.
    s_hooks = hooks ? *hooks : FriendHooks{};
}

void FriendSetRequestOps(const FriendRequestOps* ops) {
    // Only the pointer is kept, so the struct must outlive its use here.
    s_ops = ops;
}

// ---- Requests ----

void FriendAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category) {
    ASSERT(characterName && *characterName);
    ASSERT(friendName && *friendName);
    // For server-kept categories nothing is entered locally: the entry appears when the update
    // notification arrives.
    if (!IsClientOnly(category)) {
        Ops().add(characterName, friendName, ServerCategory(category));
        return;
    }
    // A taken name or a full table ends the request silently, so a client-only add does not
    // replace an existing entry.
    if (FindByFriendName(friendName) || EntryCount() >= FRIEND_ENTRIES_MAX)
        return;
    static const uint8_t zero[16] = {};
    const FriendRec* rec = AddEntry(category, 1, zero, friendName, characterName);
    Broadcast(UI_MSG_FRIEND_ADDED, rec);
}

// A server-kept entry stays in the table until an update with category 0 comes back; a client-only
// one goes at once.
void FriendRemove(uint32_t friendId) {
    FriendRec& rec = Data(friendId);
    if (IsClientOnly(rec.category))
        RemoveAndTell(&rec);
    else
        Ops().setCategory(rec.accountId, rec.friendName, FRIEND_CATEGORY_NONE);
}

void FriendRename(uint32_t friendId, const char16_t* newName) {
    FriendRec& rec = Data(friendId);
    // Client-only entries are left alone, because a rename request identifies the entry by its
    // account.
    if (rec.category == FRIEND_CATEGORY_FRIEND || rec.category == FRIEND_CATEGORY_IGNORED)
        Ops().rename(rec.accountId, newName);
}

void FriendChangeCategory(uint32_t friendId, uint32_t category) {
    FriendRec& rec = Data(friendId);
    if (category == FRIEND_CATEGORY_IGNORED)
        rec.value = 0;
    if (IsClientOnly(rec.category)) {
        // The request reads its names from the record, so it must go out before RemoveAndTell
        // deletes it. The entry returns only through a later update notification, with a newly
        // assigned id.
        Ops().add(rec.characterName, rec.friendName, ServerCategory(category));
        RemoveAndTell(&rec);
    } else {
        Ops().setCategory(rec.accountId, rec.friendName, ServerCategory(category));
    }
}

void FriendSetPlayerStatus(uint32_t status) {
    ASSERT(status < FRIEND_STATUSES);
    // Stored at once, without waiting for an answer from the server.
    Table().playerStatus = status;
    Ops().setPlayerStatus(status);
}

// ---- Queries ----

uint32_t FriendGetPlayerStatus() {
    return Table().playerStatus;
}

const FriendRec* FriendGetByIndex(uint32_t friendId) {
    return &Data(friendId);
}

const FriendRec* FriendEnum(uint32_t* iterator) {
    const TArray<FriendRec*>& array = Table().m_array;
    while (*iterator < array.Count()) {
        // The iterator moves past the slot before returning, and empty slots, including slot 0,
        // are skipped. Slots do not shift on removal, so the entry just returned may be removed
        // during the walk.
        if (const FriendRec* rec = array[(*iterator)++])
            return rec;
    }
    return nullptr;
}

const FriendRec* FriendFindByName(const char16_t* name) {
    return FindByFriendName(name);
}

const FriendRec* FriendFindByCharacter(const char16_t* name) {
    return FindByCharacterName(name);
}

const FriendRec* FriendFindByGuid(const uint8_t (&accountId)[16]) {
    return FindByGuid(accountId);
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    ASSERT(category < FRIEND_CATEGORIES);
    return Table().m_categoryCount[category];
}

bool FriendIsIgnored(const char16_t* characterName) {
    const char16_t* name = characterName;
    return Table().m_characterTable.FindIf(NameHash(name), [name](const FriendRec* rec) {
        // The category is part of the match because entries can share a character name: stopping
        // at the first name match could hit a friend entry and miss the ignored one.
        return rec->category == FRIEND_CATEGORY_IGNORED &&
               !StrCmp(rec->characterName, name, FRIEND_NAME_CHARS);
    }) != nullptr;
}

// Checks the size for the code once, so the handlers can read at fixed offsets. Codes not handled
// here return true, and a payload longer than its layout is accepted with the extra bytes unread.
bool FriendOnNotify(uint32_t code, const void* data, uint32_t bytes) {
    uint32_t need = 0;
    switch (code) {
        case FRIEND_NOTIFY_UPDATE:
            need = UPDATE_BYTES;
            break;
        case FRIEND_NOTIFY_RENAME:
            need = RENAME_BYTES;
            break;
        case FRIEND_NOTIFY_VALUE:
            need = VALUE_BYTES;
            break;
        case FRIEND_NOTIFY_STATUS:
            need = STATUS_BYTES;
            break;
        default:
            return true;
    }
    if (bytes < need || !data)
        return Refuse(code, "payload shorter than its layout");
    switch (code) {
        case FRIEND_NOTIFY_UPDATE:
            return OnUpdate(data);
        case FRIEND_NOTIFY_RENAME:
            return OnRename(data);
        case FRIEND_NOTIFY_VALUE:
            return OnValue(data);
        default:
            return OnStatus(data);
    }
}

// ---- Life cycle ----

void FriendTableInit() {
    if (s_table)
        return;
    s_table = new FriendTable();
    s_table->m_array.Add(nullptr);  // friend id 0 stays empty
}

void FriendStartEvents() {
    // Starts with no entries and an unknown player status before the first notification can
    // arrive.
    FriendClear();
    EvtRegister(EVENT_POSTED, OnPosted, 0);
}

// Sends status 0, then unregisters before clearing, so no posted event can refill the table. The
// local status ends as FRIEND_STATUS_UNKNOWN, not 0, because FriendClear sets it.
void FriendStopEvents() {
    Table().playerStatus = 0;
    Ops().setPlayerStatus(0);
    EvtUnregister(EVENT_POSTED, OnPosted);
    FriendClear();
}

// Removes entries without broadcasts. RemoveEntry empties slots without changing the array's
// length, so the loop stays valid. Ids are released in ascending order: after clearing 1, 2 and 3,
// the next entry gets 3.
void FriendClear() {
    FriendTable& table = Table();
    for (FriendRec* rec : table.m_array)
        if (rec)
            RemoveEntry(rec);
    table.playerStatus = FRIEND_STATUS_UNKNOWN;
}

void FriendTableDestroy() {
    if (!s_table)
        return;
    FriendClear();
    FriendTable& table = *s_table;
    // After the clear only slot 0 and released ids remain: a table that grew to 5 slots must hold
    // 4 released ids.
    ASSERT(table.m_array.Count() == (1 + table.m_freeId.Count()));
    ASSERT(!table.m_characterTable.Head());
    ASSERT(!table.m_friendTable.Head());
    ASSERT(!table.m_friendUserGuidTable.Head());
    for (uint32_t index = 0; index < FRIEND_CATEGORIES; ++index)
        ASSERT(!table.m_categoryCount[index]);
    delete s_table;
    s_table = nullptr;
}

bool FriendCheckInvariants(const char** reason) {
    FriendTable& table = Table();
    uint32_t counts[FRIEND_CATEGORIES] = {};
    uint32_t entries = 0, guids = 0;
    for (uint32_t id = 0; id < table.m_array.Count(); ++id) {
        const FriendRec* rec = table.m_array[id];
        if (!rec)
            continue;
        ++entries;
        if (rec->friendId != id || rec->category >= FRIEND_CATEGORIES ||
            rec->status > FRIEND_STATUS_UNKNOWN) {
            *reason = "entry with a bad id, category or status";
            return false;
        }
        ++counts[rec->category];
        guids += !GuidIsZero(rec->accountId);
        // Looking each entry up by its own name must lead back to it; a duplicate name or an entry
        // filed under the wrong hash fails here.
        if (FindByFriendName(rec->friendName) != rec) {
            *reason = "two entries share a friend name";
            return false;
        }
    }
    if (table.m_array.Count() && table.m_array[0]) {
        *reason = "friend id 0 in use";
        return false;
    }
    // Each slot is slot 0, a live entry or a released id, so the three must add up to the array's
    // length.
    if (entries + 1 + table.m_freeId.Count() != table.m_array.Count() || entries > FRIEND_ENTRIES_MAX) {
        *reason = "entries and released ids do not fill the table";
        return false;
    }
    for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category) {
        if (counts[category] != table.m_categoryCount[category]) {
            *reason = "category count differs from the entries";
            return false;
        }
    }
    uint32_t linked[3] = {};
    for (const FriendRec* rec = table.m_friendTable.Head(); rec; rec = table.m_friendTable.Next(rec))
        ++linked[0];
    for (const FriendRec* rec = table.m_characterTable.Head(); rec; rec = table.m_characterTable.Next(rec))
        ++linked[1];
    for (const FriendRec* rec = table.m_friendUserGuidTable.Head(); rec;
         rec = table.m_friendUserGuidTable.Next(rec))
        ++linked[2];
    // The name tables must hold every entry, the account table only those with a nonzero account.
    if (linked[0] != entries || linked[1] != entries || linked[2] != guids) {
        *reason = "lookup tables differ from the entries";
        return false;
    }
    return true;
}
