// The guild client's roster, invitations, events, message of the day, own guild changes, the
// requests with their rank checks, and the guild message table. Every receive handler checks the
// guilds, ranks, kinds and table sizes it was sent before it changes anything; a message that fails
// logs one line and changes nothing.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace GuildClient {
namespace {

// Turns received guild messages into roster, invitation, event and text state in the shared
// context, and turns local calls into outgoing records. A handler reads a record at fixed offsets
// that follow its row in the message table, stores the result and tells the interface through
// Broadcast. Member changes take two stages: Recv297, Recv299, Recv300 and Recv301 gather parts in
// one pending update, and Recv298 applies it to the member it names. Requests test the rank or the
// invitation where one is needed, then send without touching the context. Member and invitation
// tables keep slot 0 null and reuse freed slots.
constexpr TextId TEXT_MOTD = 532;

// Zeroed at start, so addMessage is null until GuildCliSetHooks supplies one; Recv303 tests it
// before calling.
GuildCliHooks s_hooks;
CMsgConn* s_conn;

// Every request here leaves through this function, so one GuildCliSetConn call redirects them all.
void Out(const CCliRecord& record) {
    if (s_conn)
        record.SendOn(s_conn);
    else
        record.Send();
}

// Adding and finding a member must both hash through here with the same length bound, or a lookup
// would search for a different hash than the one the member was linked under.
uint32_t NameHash(const char16_t* name) {
    return StrHash(name, GUILD_MEMBER_NAME_CHARS);
}

// Different names can share a hash, so the comparison decides the match. Null when nobody on the
// roster has the name.
Member* MemberFind(const char16_t* name) {
    return Context()->members.membersByName.FindIf(NameHash(name), [name](const Member* member) {
        return !StrCmp(member->name, name, GUILD_MEMBER_NAME_CHARS);
    });
}

// A slot of a table with slot 0 reserved: the last freed, else the end.
template <typename T>
uint32_t TakeSlot(TArray<T*>& table, TArray<uint32_t>& freeSlots) {
    // Freed slots are reused last in, first out: after slots 3 and 7 are freed, the next two calls
    // return 7, then 3. The caller must store its pointer in the slot at once, since the slot is
    // no longer listed as free but still holds null.
    if (freeSlots.Count()) {
        const uint32_t slot = freeSlots.Top();
        freeSlots.DeleteRange(freeSlots.Count() - 1, 1);
        return slot;
    }
    // Add returns the index of the new null entry. With slot 0 already present, the first slot
    // handed out is 1.
    return table.Add(nullptr);
}

// Keeps the slot list, both counts and the name hash in step. The slot is copied out first because
// the closing broadcast needs it after the member is deleted; listeners get only the slot number
// and find it empty.
void MemberRemove(Member* member) {
    GuildMemberTable& table = Context()->members;
    const uint32_t slot = member->slot;
    table.freeSlots.Add(slot);
    table.members[slot] = nullptr;
    --table.memberCount;
    --table.rankCounts[member->rank];
    // The hash link lives inside the member, so it must be unlinked before the delete.
    table.membersByName.Unlink(member);
    delete member;
    BroadcastWords(UI_MSG_GUILD_MEMBER_REMOVED, slot);
}

// Empties the slot without moving the others, so callers may remove invitations while walking the
// table by index. With notice false the interface hears nothing of this removal.
void InviteRemove(uint32_t slot, bool notice) {
    GuildInviteTable& table = Context()->invites;
    Invite* invite = table.invites[slot];
    // The kind is read from the invitation, so the count must drop before the delete.
    --table.kindCounts[invite->kind];
    table.invites[slot] = nullptr;
    delete invite;
    table.freeSlots.Add(slot);
    if (notice)
        BroadcastWords(UI_MSG_GUILD_INVITE_REMOVED, slot);
}

// Starts a zeroed update on the first part received and returns the same one for later parts,
// until Recv298 or a reconnect frees it. A part sent twice overwrites its earlier value.
MemberUpdate& Update() {
    GuildCliContext* context = Context();
    if (!context->memberUpdate)
        context->memberUpdate = new MemberUpdate{};
    return *context->memberUpdate;
}

// What 281, 305 and the reconnect refresh share.
void LeaveGuild() {
    GuildCliContext* context = Context();
    std::memset(context->ownGuildKey, 0, GUILD_KEY_BYTES);
    context->ownGuildId = 0;
    context->hallMapId = GUILD_MAP_NONE;
    context->motd[0] = 0;
    context->motdAuthor[0] = 0;
    context->playerRank = 0;
    AllianceDrop();
    EventsClear();
    MembersClear();
}

// ---- Receive handlers ----

bool Recv280(const void* record, void*) {
    const uint32_t guildId = Word(record, 4);
    const uint32_t rank = Word(record, 24);
    if (rank >= GUILD_RANKS)
        return CliMsgBad(record, "rank past the ranks");
    // Id 0 needs its own test because GuildFind takes 0 as the own guild and could return the
    // present one. The guild's record must have arrived before this message.
    if (!guildId || !GuildFind(guildId))
        return CliMsgBad(record, "own guild not known");
    GuildCliContext* context = Context();
    context->ownGuildId = guildId;
    std::memcpy(context->ownGuildKey, Bytes(record, 8), GUILD_KEY_BYTES);
    context->playerRank = rank;
    GuildInviteTable& invites = context->invites;
    // Membership invitations are moot once the player has a guild, so they go without a UI message
    // each; alliance and guest invitations stay. The walk starts at 1 because slot 0 is reserved.
    for (uint32_t slot = 1; slot < invites.invites.Count(); ++slot)
        if (invites.invites[slot] && invites.invites[slot]->kind == GUILD_INVITE_MEMBER)
            InviteRemove(slot, false);
    PlayerNameRefresh();
    AllianceSetOwn(guildId);
    const Guild* guild = GuildFind(guildId);
    // The payload borrows the record's name and tag but copies the cape, so listeners must copy
    // the texts if they keep them past the broadcast.
    GuildUiJoined payload = {guild->name, guild->tag, {}};
    std::memcpy(payload.cape, guild->cape, sizeof(payload.cape));
    Broadcast(UI_MSG_GUILD_JOINED, &payload);
    return true;
}

bool Recv281(const void*, void*) {
    LeaveGuild();
    PlayerNameRefresh();
    Broadcast(UI_MSG_GUILD_LEFT, nullptr);
    return true;
}

// Goes further than Recv281 by also dropping the link value and all invitations; the interface
// gets the same message for both.
bool Recv305(const void*, void*) {
    LeaveGuild();
    Context()->linkValue = 0;
    InvitesClear();
    PlayerNameRefresh();
    Broadcast(UI_MSG_GUILD_LEFT, nullptr);
    return true;
}

bool Recv284(const void*, void*) {
    GuildCliContext* context = Context();
    // The login link is checked only for the first such message; the flag then holds until
    // GuildCliRefreshOnReconnect clears it. The interface is told every time.
    if (!context->errorQueried)
        GcCheckLoginLink();
    context->errorQueried = 1;
    Broadcast(UI_MSG_GUILD_ERROR_QUERY, nullptr);
    return true;
}

// Changes only the player's own rank, which the request checks use. The player's roster entry and
// its rank counts change through Recv301 and Recv298.
bool Recv285(const void* record, void*) {
    const uint32_t rank = Word(record, 4);
    if (rank >= GUILD_RANKS)
        return CliMsgBad(record, "rank past the ranks");
    Context()->playerRank = rank;
    BroadcastWords(UI_MSG_GUILD_RANK_CHANGED, rank);
    return true;
}

bool Recv287(const void* record, void*) {
    TArray<Event*>& events = Context()->events;
    if (events.Count() >= GUILD_EVENTS_MAX)
        return CliMsgBad(record, "event log past its limit");
    auto* event = new Event{};
    event->date = Word(record, 4);
    CliMsgWide(record, 8, GUILD_TEXT_CHARS, event->text, GUILD_TEXT_CHARS);
    // The index is the event's position. Events are never removed singly, so it stays valid until
    // EventsClear empties the log.
    event->index = events.Add(event);
    Broadcast(UI_MSG_GUILD_EVENT_ADDED, event);
    return true;
}

// Offsets follow the row for 291: key at 4, guild name at 20, tag at 84, inviter at 96, then date
// at 136, age at 140 and kind at 144.
bool Recv291(const void* record, void*) {
    const uint32_t kind = Word(record, 144);
    if (kind >= GUILD_INVITE_KINDS)
        return CliMsgBad(record, "invitation kind past the kinds");
    GuildInviteTable& table = Context()->invites;
    // Live invitations are all slots less the reserved one and the free ones: 6 slots with 2 free
    // give 6 - 1 - 2 = 3. Testing the slot count alone would count reusable slots against the
    // limit.
    if (table.invites.Count() - 1 - table.freeSlots.Count() >= GUILD_INVITES_MAX)
        return CliMsgBad(record, "invitations past their limit");
    auto* invite = new Invite{};
    std::memcpy(invite->guildKey, Bytes(record, 4), GUILD_KEY_BYTES);
    CliMsgName(record, 20, GUILD_NAME_CHARS, invite->guildName, GUILD_NAME_CHARS);
    // The record's tag field holds 6 characters but the invitation keeps 5, so source and
    // destination sizes differ here. The inviter's name goes the other way, from a 20-character
    // field into a 32-character buffer.
    CliMsgName(record, 84, GUILD_TAG_CHARS, invite->tag, GUILD_INVITE_TAG_CHARS);
    CliMsgName(record, 96, GUILD_MEMBER_NAME_CHARS, invite->inviterName, GUILD_NAME_CHARS);
    invite->date = Word(record, 136);
    invite->ageMinutes = Word(record, 140);
    invite->kind = kind;
    // The local arrival time is kept beside the age in minutes that the server sent.
    invite->time = TimeGetMs();
    invite->slot = TakeSlot(table.invites, table.freeSlots);
    table.invites[invite->slot] = invite;
    ++table.kindCounts[kind];
    Broadcast(UI_MSG_GUILD_INVITE_ADDED, invite);
    return true;
}

// Removes the first invitation that matches both guild key and kind, since one guild may have
// invitations of several kinds open. No match is not an error.
bool Recv292(const void* record, void*) {
    const uint32_t kind = Word(record, 20);
    if (kind >= GUILD_INVITE_KINDS)
        return CliMsgBad(record, "invitation kind past the kinds");
    const uint8_t* key = Bytes(record, 4);
    const TArray<Invite*>& invites = Context()->invites.invites;
    for (uint32_t slot = 1; slot < invites.Count(); ++slot) {
        const Invite* invite = invites[slot];
        if (invite && invite->kind == kind && !std::memcmp(invite->guildKey, key, GUILD_KEY_BYTES)) {
            InviteRemove(slot, true);
            break;
        }
    }
    return true;
}

// Adds a member or replaces the one with the same name. The three names start at 4, 44 and 84 and
// the text at 124, filling 128 bytes; the dword at 252 is not read, and the rest follow from 256
// to the rank at 268.
bool Recv295(const void* record, void*) {
    const uint32_t rank = Word(record, 268);
    if (rank >= GUILD_RANKS)
        return CliMsgBad(record, "rank past the ranks");
    char16_t name[GUILD_MEMBER_NAME_CHARS];
    CliMsgName(record, 4, GUILD_MEMBER_NAME_CHARS, name, GUILD_MEMBER_NAME_CHARS);
    GuildMemberTable& table = Context()->members;
    Member* old = MemberFind(name);
    // A replacement is accepted even with 1024 members, because the old entry leaves before the
    // new one enters.
    if (!old && table.memberCount >= GUILD_MEMBERS_MAX)
        return CliMsgBad(record, "roster past its limit");
    // The old member's slot becomes the last freed, so TakeSlot hands the same one to the
    // replacement. The interface sees a removal followed by an addition.
    if (old)
        MemberRemove(old);
    auto* member = new Member{};
    StrCopy(member->name, name, GUILD_MEMBER_NAME_CHARS);
    CliMsgName(record, 44, GUILD_MEMBER_NAME_CHARS, member->displayName, GUILD_MEMBER_NAME_CHARS);
    // An empty display name falls back to the member name, so a newly added member has one to show
    // whenever its name is not empty.
    if (!member->displayName[0])
        StrCopy(member->displayName, name, GUILD_MEMBER_NAME_CHARS);
    CliMsgName(record, 84, GUILD_MEMBER_NAME_CHARS, member->name3, GUILD_MEMBER_NAME_CHARS);
    CliMsgWide(record, 124, GUILD_TEXT_CHARS, member->text, GUILD_TEXT_CHARS);
    member->presenceMinutes = Word(record, 256);
    member->joinDate = Word(record, 260);
    member->presence = Word(record, 264);
    member->rank = rank;
    member->time = TimeGetMs();
    member->slot = TakeSlot(table.members, table.freeSlots);
    table.members[member->slot] = member;
    // The table is keyed by name, so the name must be set before this and must not change while
    // the member is linked. Recv298 changes other fields only.
    table.membersByName.Add(member, NameHash(member->name));
    ++table.memberCount;
    ++table.rankCounts[rank];
    const GuildUiMember payload = {member->name, NameHash(member->name)};
    Broadcast(UI_MSG_GUILD_MEMBER_ADDED, &payload);
    return true;
}

bool Recv296(const void* record, void*) {
    char16_t name[GUILD_MEMBER_NAME_CHARS];
    CliMsgName(record, 4, GUILD_MEMBER_NAME_CHARS, name, GUILD_MEMBER_NAME_CHARS);
    if (Member* member = MemberFind(name))
        MemberRemove(member);
    return true;
}

// The parts carry no usable member name of their own; Recv298 supplies it. Each part sets its bit
// in flags, so an empty text or a zero can be told from a part that never came.
bool Recv297(const void* record, void*) {
    MemberUpdate& update = Update();
    CliMsgName(record, 4, GUILD_MEMBER_NAME_CHARS, update.displayName, GUILD_MEMBER_NAME_CHARS);
    update.flags |= 1;
    return true;
}

bool Recv299(const void* record, void*) {
    MemberUpdate& update = Update();
    // The text starts at 8, after a dword that is not read.
    CliMsgWide(record, 8, GUILD_TEXT_CHARS, update.text, GUILD_TEXT_CHARS);
    update.flags |= 2;
    return true;
}

bool Recv300(const void* record, void*) {
    MemberUpdate& update = Update();
    update.presenceMinutes = Word(record, 4);
    update.presence = Word(record, 8);
    update.flags |= 4;
    return true;
}

// The rank is checked before Update is called, so a bad one neither starts an update nor marks it.
bool Recv301(const void* record, void*) {
    const uint32_t rank = Word(record, 4);
    if (rank >= GUILD_RANKS)
        return CliMsgBad(record, "rank past the ranks");
    MemberUpdate& update = Update();
    update.rank = rank;
    update.flags |= 8;
    return true;
}

// Applies only the parts whose bits are set: flags of 9 change the display name and the rank and
// leave text and presence as they were.
bool Recv298(const void* record, void*) {
    char16_t name[GUILD_MEMBER_NAME_CHARS];
    CliMsgName(record, 4, GUILD_MEMBER_NAME_CHARS, name, GUILD_MEMBER_NAME_CHARS);
    Member* member = MemberFind(name);
    if (!member)
        return true;  // the update stays pending
    GuildCliContext* context = Context();
    MemberUpdate* update = context->memberUpdate;
    if (!update)
        return CliMsgBad(record, "member update with none pending");
    // The old time and presence are captured before they are overwritten, so listeners can compare
    // them with the member's new values.
    const GuildUiMemberUpdated payload = {member->name, member->time, member->presence};
    if (update->flags & 1)
        StrCopy(member->displayName, update->displayName, GUILD_MEMBER_NAME_CHARS);
    if (update->flags & 2)
        StrCopy(member->text, update->text, GUILD_TEXT_CHARS);
    // Presence, its minutes and the local time change together, since the minutes are counted as
    // of this arrival.
    if (update->flags & 4) {
        member->presenceMinutes = update->presenceMinutes;
        member->presence = update->presence;
        member->time = TimeGetMs();
    }
    if (update->flags & 8) {
        // The old rank's count drops before the rank is overwritten and the new one's rises after.
        // Going from rank 2 to 4 moves one from rankCounts[2] to rankCounts[4].
        --context->members.rankCounts[member->rank];
        member->rank = update->rank;
        ++context->members.rankCounts[member->rank];
    }
    Broadcast(UI_MSG_GUILD_MEMBER_UPDATED, &payload);
    // The context owns the update, so the pointer must be cleared with the delete; otherwise the
    // next part would be written into freed memory.
    delete update;
    context->memberUpdate = nullptr;
    return true;
}

// An empty text clears the message and posts nothing to chat. The author is then still stored, but
// the payload and GuildCliGetMotdAuthor give an empty string in its place.
bool Recv303(const void* record, void*) {
    GuildCliContext* context = Context();
    char16_t text[GUILD_MOTD_CHARS];
    char16_t author[GUILD_MEMBER_NAME_CHARS];
    CliMsgWide(record, 4, GUILD_MOTD_CHARS, text, GUILD_MOTD_CHARS);
    // The author follows 256 characters of two bytes each, at 4 + 512 = 516.
    CliMsgName(record, 4 + 2 * GUILD_MOTD_CHARS, GUILD_MEMBER_NAME_CHARS, author, GUILD_MEMBER_NAME_CHARS);
    StrCopy(context->motd, text, GUILD_MOTD_CHARS);
    StrCopy(context->motdAuthor, author, GUILD_MEMBER_NAME_CHARS);
    if (text[0] && s_hooks.addMessage) {
        TArray<char16_t> line;
        TextEncodeToBuffer(&line, TEXT_MOTD, TEXT_PARAM_LITERAL1, context->motdAuthor, TEXT_PARAM_LITERAL2,
                           context->motd, TEXT_PARAM_END);
        s_hooks.addMessage(GUILD_CHAT_CHANNEL, line.Ptr());
    }
    const GuildUiMotd payload = {context->motd, context->motd[0] ? context->motdAuthor : u""};
    Broadcast(UI_MSG_GUILD_MOTD, &payload);
    return true;
}

// Passes a server answer on in the same form as a local refusal, request id then result code, so
// the interface handles both alike.
bool Recv306(const void* record, void*) {
    BroadcastWords(UI_MSG_GUILD_RESULT, Word(record, 4), Word(record, 8));
    return true;
}

bool Recv307(const void* record, void*) {
    const uint32_t value = Word(record, 4);
    uint32_t& link = Context()->linkValue;
    // The link value only rises, except that 0 resets it. From 5, a 3 leaves 5, a 9 makes it 9,
    // and a 0 makes it 0.
    link = value ? (value > link ? value : link) : 0;
    return true;
}

bool Recv308(const void*, void*) {
    Broadcast(UI_MSG_GUILD_CAPE_CHANGED, nullptr);
    return true;
}

// ---- Requests ----

bool RankOk(uint32_t needed, uint32_t id) {
    if (int32_t(Context()->playerRank) >= int32_t(needed))
        return true;
    BroadcastWords(UI_MSG_GUILD_RESULT, id, GUILD_RESULT_RANK);
    return false;
}

// A name cut to its field's capacity less one character.
void SendName(uint32_t msgId, uint32_t id, const char16_t* name, uint32_t capacity) {
    char16_t cut[GUILD_MOTD_CHARS];
    StrCopy(cut, name ? name : u"", capacity);
    CCliRecord record(msgId);
    record.Dword(id);
    record.Wide(cut, capacity);
    Out(record);
}

// The server is sent the guild key and kind, not the slot, which has meaning only locally. An
// empty, reserved or out-of-range slot is refused here. The invitation stays in the table after
// the answer is sent.
void SendInviteAnswer(uint32_t msgId, uint32_t slot, uint32_t id) {
    const Invite* invite = GuildCliGetInvite(slot);
    if (!invite) {
        BroadcastWords(UI_MSG_GUILD_RESULT, id, GUILD_RESULT_NO_INVITE);
        return;
    }
    CCliRecord record(msgId);
    record.Dword(id);
    record.Bytes(invite->guildKey, GUILD_KEY_BYTES);
    record.Dword(invite->kind);
    Out(record);
}

// ---- Table ----

constexpr MsgField B = MSG_BYTE;
// Bytes and words each fill a whole dword in a record, which is why handlers read them with Word
// and requests write them with Dword. Strings take two bytes a character.
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;
constexpr MsgField KEY = MsgBytes(GUILD_KEY_BYTES);
constexpr MsgField TAG = MsgWstr(GUILD_TAG_CHARS);
constexpr MsgField NAME20 = MsgWstr(GUILD_MEMBER_NAME_CHARS);
constexpr MsgField NAME32 = MsgWstr(GUILD_NAME_CHARS);
constexpr MsgField TEXT64 = MsgWstr(GUILD_TEXT_CHARS);
constexpr MsgField TEXT256 = MsgWstr(GUILD_MOTD_CHARS);

// A row starts with the message id and lists the fields in the order the request must write them
// after it.
constexpr MsgField kSend179[] = {179, D, NAME20};
constexpr MsgField kSend180[] = {180, D, NAME20};
constexpr MsgField kSend181[] = {181, D, NAME32, B};
constexpr MsgField kSend182[] = {182, D, KEY, B};
constexpr MsgField kSend183[] = {183, D, KEY, B};
constexpr MsgField kSend184[] = {184, D, NAME20};
constexpr MsgField kSend185[] = {185, D, W};
constexpr MsgField kSend186[] = {186, D, NAME20};
constexpr MsgField kSend187[] = {187, D};
constexpr MsgField kSend188[] = {188, D};
constexpr MsgField kSend189[] = {189, D, NAME20};
constexpr MsgField kSend190[] = {190, D, TEXT256};
constexpr MsgField kSend191[] = {191, D, B, NAME32};

#define SEND_ROW(fields) \
    { fields, arrsize(fields) }
// Rows are not in id order, 188 standing before 187, so a row's position cannot be worked out from
// its id.
constexpr MsgSendDef kSendRows[] = {
    SEND_ROW(kSend179), SEND_ROW(kSend180), SEND_ROW(kSend181), SEND_ROW(kSend182), SEND_ROW(kSend183),
    SEND_ROW(kSend184), SEND_ROW(kSend185), SEND_ROW(kSend186), SEND_ROW(kSend188), SEND_ROW(kSend187),
    SEND_ROW(kSend189), SEND_ROW(kSend190), SEND_ROW(kSend191),
};
#undef SEND_ROW
static_assert(arrsize(kSendRows) == 13);

// Seven fields, one for each of the GUILD_CAPE_WORDS; the sixth is a word and the others are
// bytes.
#define CAPE B, B, B, B, B, W, B
// The fields after the id start at offset 4 of the record. Adding, removing or resizing one moves
// the offset of every later field, so the handler must change with its row.
constexpr MsgField kRecv278[] = {278, W, KEY, B, D};
constexpr MsgField kRecv279[] = {279, KEY};
constexpr MsgField kRecv280[] = {280, W, KEY, B};
constexpr MsgField kRecv281[] = {281};
constexpr MsgField kRecv282[] = {282, W, B, B, D, NAME32, TAG, CAPE};
constexpr MsgField kRecv283[] = {283, D, B};
constexpr MsgField kRecv284[] = {284};
constexpr MsgField kRecv285[] = {285, B};
constexpr MsgField kRecv286[] = {286, W, D};
constexpr MsgField kRecv287[] = {287, D, TEXT64};
constexpr MsgField kRecv288[] = {288, W, KEY, NAME32, TAG, B, CAPE, B, D, B};
constexpr MsgField kRecv289[] = {289, W, KEY, NAME32, TAG, B, B, CAPE, B, D, D, D, D, B};
constexpr MsgField kRecv290[] = {290, W, B, D};
constexpr MsgField kRecv291[] = {291, KEY, NAME32, TAG, NAME20, D, D, B};
constexpr MsgField kRecv292[] = {292, KEY, B};
constexpr MsgField kRecv293[] = {293, W, D};
constexpr MsgField kRecv294[] = {294, W, B};
constexpr MsgField kRecv295[] = {295, NAME20, NAME20, NAME20, TEXT64, D, D, D, D, B};
constexpr MsgField kRecv296[] = {296, NAME20};
constexpr MsgField kRecv297[] = {297, NAME20};
constexpr MsgField kRecv298[] = {298, NAME20};
constexpr MsgField kRecv299[] = {299, D, TEXT64};
constexpr MsgField kRecv300[] = {300, D, D};
constexpr MsgField kRecv301[] = {301, B};
constexpr MsgField kRecv302[] = {302, W};
constexpr MsgField kRecv303[] = {303, TEXT256, NAME20};
constexpr MsgField kRecv304[] = {304, W, D};
constexpr MsgField kRecv305[] = {305};
constexpr MsgField kRecv306[] = {306, D, B};
constexpr MsgField kRecv307[] = {307, D};
constexpr MsgField kRecv308[] = {308};
#undef CAPE

#define RECV_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
// Pairs each row with its handler. As with the send rows, the order is not that of the ids.
constexpr MsgRecvDef kRecvRows[] = {
    RECV_ROW(kRecv278, Recv278), RECV_ROW(kRecv279, Recv279), RECV_ROW(kRecv282, Recv282),
    RECV_ROW(kRecv283, Recv283), RECV_ROW(kRecv285, Recv285), RECV_ROW(kRecv284, Recv284),
    RECV_ROW(kRecv287, Recv287), RECV_ROW(kRecv286, Recv286), RECV_ROW(kRecv280, Recv280),
    RECV_ROW(kRecv281, Recv281), RECV_ROW(kRecv288, Recv288), RECV_ROW(kRecv289, Recv289),
    RECV_ROW(kRecv290, Recv290), RECV_ROW(kRecv293, Recv293), RECV_ROW(kRecv294, Recv294),
    RECV_ROW(kRecv302, Recv302), RECV_ROW(kRecv304, Recv304), RECV_ROW(kRecv305, Recv305),
    RECV_ROW(kRecv308, Recv308), RECV_ROW(kRecv291, Recv291), RECV_ROW(kRecv292, Recv292),
    RECV_ROW(kRecv295, Recv295), RECV_ROW(kRecv296, Recv296), RECV_ROW(kRecv297, Recv297),
    RECV_ROW(kRecv298, Recv298), RECV_ROW(kRecv299, Recv299), RECV_ROW(kRecv300, Recv300),
    RECV_ROW(kRecv301, Recv301), RECV_ROW(kRecv303, Recv303), RECV_ROW(kRecv306, Recv306),
    RECV_ROW(kRecv307, Recv307),
};
#undef RECV_ROW
static_assert(arrsize(kRecvRows) == 31);

GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
// Initializing this bool registers the table during static initialization. The table has static
// storage, so its address stays valid while the program runs.
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

}  // namespace

// Empties the roster without a UI message for each member. Members are unlinked before deletion
// because the name table outlives them.
void MembersClear() {
    GuildMemberTable& table = Context()->members;
    for (Member* member : table.members) {
        if (member) {
            table.membersByName.Unlink(member);
            delete member;
        }
    }
    table.members.Clear();
    table.members.Add(nullptr);
    table.memberCount = 0;
    std::memset(table.rankCounts, 0, sizeof(table.rankCounts));
    // Free slots index the old table and must go with it. A leftover slot 9 would send the next
    // member to members[9] when only slot 0 exists.
    table.freeSlots.Destroy();
}

void InvitesClear() {
    GuildInviteTable& table = Context()->invites;
    for (Invite* invite : table.invites)
        delete invite;
    table.invites.Clear();
    // Slot 0 is put back at once, since TakeSlot and the limit test in Recv291 count on it.
    // Deleting the null entries above does nothing.
    table.invites.Add(nullptr);
    std::memset(table.kindCounts, 0, sizeof(table.kindCounts));
    table.freeSlots.Destroy();
}

// Events have no reserved slot, so the emptied log starts again at index 0.
void EventsClear() {
    TArray<Event*>& events = Context()->events;
    for (Event* event : events)
        delete event;
    events.Destroy();
}

void InvitesRemoveKind(uint32_t kind) {
    const TArray<Invite*>& invites = Context()->invites.invites;
    for (uint32_t slot = 1; slot < invites.Count(); ++slot)
        if (invites[slot] && invites[slot]->kind == kind)
            InviteRemove(slot, true);
}

}  // namespace GuildClient

using namespace GuildClient;

// The hooks are copied, so the caller's struct may go away afterwards. Null clears them.
void GuildCliSetHooks(const GuildCliHooks* hooks) {
    s_hooks = hooks ? *hooks : GuildCliHooks{};
}

// Only the pointer is kept, so the connection must outlive its use here or be reset with null
// first.
void GuildCliSetConn(CMsgConn* conn) {
    s_conn = conn;
}

// Null for slot 0, a freed slot or one past the end. The pointer lasts until that member is
// removed or replaced.
const Member* GuildCliGetMember(uint32_t slot) {
    const TArray<Member*>& members = Context()->members.members;
    return slot < members.Count() ? members[slot] : nullptr;
}

// Start the iterator at 0; null slots are skipped and it is left just past the member returned.
// Removing that member during the walk is fine, as slots do not shift, but one added into an
// earlier freed slot is missed.
const Member* GuildCliNextMember(uint32_t* iterator) {
    const TArray<Member*>& members = Context()->members.members;
    while (*iterator < members.Count())
        if (const Member* member = members[(*iterator)++])
            return member;
    return nullptr;
}

uint32_t GuildCliGetMemberCount() {
    return Context()->members.memberCount;
}

// Counts roster ranks 3 to 5, so it begins one below GUILD_RANK_OFFICER. Two members of rank 3,
// three of rank 4 and one leader give 6.
uint32_t GuildCliGetOfficerCount() {
    const uint32_t* counts = Context()->members.rankCounts;
    return counts[3] + counts[4] + counts[5];
}

const Invite* GuildCliGetInvite(uint32_t slot) {
    const TArray<Invite*>& invites = Context()->invites.invites;
    return slot < invites.Count() ? invites[slot] : nullptr;
}

// Walks like GuildCliNextMember, skipping the reserved and freed slots.
const Invite* GuildCliNextInvite(uint32_t* iterator) {
    const TArray<Invite*>& invites = Context()->invites.invites;
    while (*iterator < invites.Count())
        if (const Invite* invite = invites[(*iterator)++])
            return invite;
    return nullptr;
}

uint32_t GuildCliGetInviteCount(uint32_t kind) {
    return kind < GUILD_INVITE_KINDS ? Context()->invites.kindCounts[kind] : 0;
}

const uint8_t* GuildCliGetInviteKey(uint32_t slot) {
    const Invite* invite = GuildCliGetInvite(slot);
    return invite ? invite->guildKey : nullptr;
}

const Event* GuildCliGetEvent(uint32_t index) {
    const TArray<Event*>& events = Context()->events;
    return index < events.Count() ? events[index] : nullptr;
}

const char16_t* GuildCliGetMotd() {
    return Context()->motd;
}

// Unlike GuildCliGetMotd, which returns an empty string, this returns null when there is nothing
// to show, including for an unknown kind.
const char16_t* GuildCliGetText(uint32_t kind) {
    const GuildClient::Guild* own = GuildCliGetOwnGuildId() ? GuildFind(0) : nullptr;
    if (!own)
        return nullptr;
    const char16_t* text = nullptr;
    switch (kind) {
        case GUILD_TEXT_NAME:
            text = own->name;
            break;
        case GUILD_TEXT_TAG:
            text = own->tag;
            break;
        case GUILD_TEXT_MOTD:
            text = Context()->motd;
            break;
        default:
            return nullptr;
    }
    return text[0] ? text : nullptr;
}

// Without a message this returns the empty motd buffer itself, so the result is never null and a
// stored author without a text stays hidden.
const char16_t* GuildCliGetMotdAuthor() {
    GuildCliContext* context = Context();
    return context->motd[0] ? context->motdAuthor : context->motd;
}

uint32_t GuildCliGetLinkValue() {
    return Context()->linkValue;
}

uint32_t GuildCliGetErrorQueried() {
    return Context()->errorQueried;
}

// Drops everything tied to the old connection, so that the state can be built anew from the
// messages that follow. The interface is told last, when all of it is already empty.
void GuildCliRefreshOnReconnect() {
    GuildCliContext* context = Context();
    LeaveGuild();
    context->linkValue = 0;
    InvitesClear();
    context->playerName[0] = 0;
    context->errorQueried = 0;
    GuildsRelease();
    // Parts gathered before the reconnect must not be applied by the first Recv298 after it.
    delete context->memberUpdate;
    context->memberUpdate = nullptr;
    Broadcast(UI_MSG_GUILD_LEFT, nullptr);
}

void GuildCliRequest179(const char16_t* name, uint32_t id) {
    if (RankOk(5, id))
        SendName(179, id, name, GUILD_MEMBER_NAME_CHARS);
}

void GuildCliRequest180(const char16_t* name, uint32_t id) {
    // Ranks stay below GUILD_RANKS and the leader's is the highest, so this equality test gives
    // the same result as RankOk with 5.
    if (Context()->playerRank != GUILD_RANK_LEADER) {
        BroadcastWords(UI_MSG_GUILD_RESULT, id, GUILD_RESULT_RANK);
        return;
    }
    SendName(180, id, name, GUILD_MEMBER_NAME_CHARS);
}

void GuildCliInvite(const char16_t* name, uint32_t kind, uint32_t id) {
    // Alliance invitations need the leader; guest and member invitations need rank 4 or more. An
    // officer of rank 4 can invite a member but is refused for an alliance.
    if (!RankOk(kind == GUILD_INVITE_ALLIANCE ? 5 : 4, id))
        return;
    char16_t cut[GUILD_NAME_CHARS];
    StrCopy(cut, name ? name : u"", GUILD_NAME_CHARS);
    CCliRecord record(181);
    record.Dword(id);
    record.Wide(cut, GUILD_NAME_CHARS);
    record.Dword(kind);
    Out(record);
}

void GuildCliAcceptInvite(uint32_t slot, uint32_t id) {
    SendInviteAnswer(182, slot, id);
}

void GuildCliDeclineInvite(uint32_t slot, uint32_t id) {
    SendInviteAnswer(183, slot, id);
}

void GuildCliRequest184(const char16_t* name, uint32_t id) {
    if (RankOk(4, id))
        SendName(184, id, name, GUILD_MEMBER_NAME_CHARS);
}

void GuildCliRequest185(uint32_t guildId, uint32_t id) {
    if (!RankOk(5, id))
        return;
    CCliRecord record(185);
    record.Dword(id);
    // The id goes out as given, with no lookup and no change of 0 to the own guild.
    record.Dword(guildId);
    Out(record);
}

void GuildCliRequest186(const char16_t* name, uint32_t id) {
    if (RankOk(4, id))
        SendName(186, id, name, GUILD_MEMBER_NAME_CHARS);
}

// No local test is made, so this is sent at any rank.
void GuildCliRequest187(uint32_t id) {
    CCliRecord record(187);
    record.Dword(id);
    Out(record);
}

void GuildCliLeaveAlliance(uint32_t id) {
    // The alliance leader's own guild sends nothing, and unlike a rank refusal this gives the
    // interface no result for the id. Rank is not tested.
    if (GuildCliGetAllianceLeader() == Context()->ownGuildId)
        return;
    CCliRecord record(188);
    record.Dword(id);
    Out(record);
}

void GuildCliRequest189(const char16_t* name, uint32_t id) {
    if (RankOk(4, id))
        SendName(189, id, name, GUILD_MEMBER_NAME_CHARS);
}

void GuildCliSetMotd(const char16_t* text, uint32_t id) {
    if (RankOk(4, id))
        SendName(190, id, text, GUILD_MOTD_CHARS);
}

void GuildCliRequest191(const char16_t* name, uint32_t mode, uint32_t id) {
    if (!RankOk(4, id))
        return;
    char16_t cut[GUILD_NAME_CHARS];
    StrCopy(cut, name ? name : u"", GUILD_NAME_CHARS);
    CCliRecord record(191);
    record.Dword(id);
    // The mode comes before the name here, while request 181 puts its kind after the name; each
    // order follows its send row.
    record.Dword(mode);
    record.Wide(cut, GUILD_NAME_CHARS);
    Out(record);
}

const MsgSendDef* GuildCliSendRows(uint32_t* count) {
    *count = arrsize(kSendRows);
    return kSendRows;
}

const MsgRecvDef* GuildCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}

// Recounts the tables from their entries and compares the results with the stored counts. It
// changes nothing in the context and writes reason only on failure.
bool GuildCliCheckInvariants(const char** reason) {
    GuildCliContext* context = Context();
    const GuildMemberTable& members = context->members;
    uint32_t ranks[GUILD_RANKS] = {};
    uint32_t count = 0;
    if (!members.members.Count() || members.members[0]) {
        *reason = "member slot 0 not reserved";
        return false;
    }
    for (uint32_t slot = 1; slot < members.members.Count(); ++slot) {
        const Member* member = members.members[slot];
        if (!member)
            continue;
        // Looking the member up by name must lead back to this very entry, which exposes a lost
        // hash link or a second member of the same name. The rank test also guards the index into
        // ranks below.
        if (member->slot != slot || member->rank >= GUILD_RANKS || MemberFind(member->name) != member) {
            *reason = "member with a bad slot, rank or name";
            return false;
        }
        ++ranks[member->rank];
        ++count;
    }
    // Every slot is live, free or the reserved one: 3 members and 2 free slots need a table of 3 +
    // 1 + 2 = 6. A slot lost or freed twice breaks the sum.
    if (count != members.memberCount || std::memcmp(ranks, members.rankCounts, sizeof(ranks)) ||
        count + 1 + members.freeSlots.Count() != members.members.Count() || count > GUILD_MEMBERS_MAX) {
        *reason = "member counts differ from the roster";
        return false;
    }
    const GuildInviteTable& invites = context->invites;
    uint32_t kinds[GUILD_INVITE_KINDS] = {};
    uint32_t inviteCount = 0;
    for (uint32_t slot = 1; slot < invites.invites.Count(); ++slot) {
        const Invite* invite = invites.invites[slot];
        if (!invite)
            continue;
        if (invite->slot != slot || invite->kind >= GUILD_INVITE_KINDS) {
            *reason = "invitation with a bad slot or kind";
            return false;
        }
        ++kinds[invite->kind];
        ++inviteCount;
    }
    // The empty-table test comes first so that slot 0 is not read from a table without one.
    if (!invites.invites.Count() || invites.invites[0] ||
        std::memcmp(kinds, invites.kindCounts, sizeof(kinds)) ||
        inviteCount + 1 + invites.freeSlots.Count() != invites.invites.Count() ||
        inviteCount > GUILD_INVITES_MAX) {
        *reason = "invitation counts differ from the invitations";
        return false;
    }
    if (context->playerRank >= GUILD_RANKS || context->events.Count() > GUILD_EVENTS_MAX ||
        context->listing.entries.Count() > GUILD_LISTINGS_MAX ||
        context->alliance.Count() > GUILD_ALLIANCE_MAX) {
        *reason = "rank or a table past its limit";
        return false;
    }
    uint32_t listed[2] = {};
    // Only factions 0 and 1 have counts; an entry with another faction is left out of both.
    for (const Listing& entry : context->listing.entries)
        if (entry.faction < 2)
            ++listed[entry.faction];
    if (listed[0] != context->listing.factionCounts[0] || listed[1] != context->listing.factionCounts[1]) {
        *reason = "listing counts differ from the entries";
        return false;
    }
    // A missing own record counts as broken only while the own alliance entry still names a guild;
    // an own id alone does not fail here.
    if (context->ownGuildId && !GuildFind(context->ownGuildId) && context->ownAllianceEntry &&
        context->ownAllianceEntry->guildId) {
        *reason = "own guild record missing";
        return false;
    }
    return true;
}
