// The login server's messages: the receive table and its handlers. Each handler turns one
// unpacked record into a change of a waiting request, the account state, or a posted event, and
// keeps the connection (whatever a record holds, it is the server's word, never a broken link).
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcAuthInt.h"

#include <cstring>

namespace {

// Reads the slots of an unpacked record in field order.
class CRecord {
public:
    // The first 4 bytes of a record are the slot of its message id, so reading starts behind it,
    // at the first field after the id in the message's row.
    explicit CRecord(const void* record) : m_cursor(static_cast<const uint8_t*>(record) + 4) {}

    // A number fills a 4-byte slot whatever its type in the row, so MSG_WORD and MSG_BYTE fields
    // are read with this as well. The copy through memcpy works at any alignment of the cursor.
    uint32_t Dword() {
        uint32_t value;
        std::memcpy(&value, m_cursor, 4);
        m_cursor += 4;
        return value;
    }
    // Returns a pointer into the record, not a copy, so it is good only as long as the record is.
    // The cursor moves by the slot's full size, not by the part in use: a 64-byte blob holding 10
    // bytes still takes 64. Reads must therefore follow the row's order and sizes, and a row and
    // its handler change together.
    const uint8_t* Bytes(uint32_t bytes) {
        const uint8_t* at = m_cursor;
        m_cursor += bytes;
        return at;
    }
    // Like Bytes, but the length stays in the type, which lets a 16-byte id go on as an array
    // reference.
    template <uint32_t N>
    const uint8_t (&Array())[N] {
        return *reinterpret_cast<const uint8_t(*)[N]>(Bytes(N));
    }
    // Every string slot starts at an even offset of the record and holds a terminator.
    const char16_t* Str(uint32_t chars) { return reinterpret_cast<const char16_t*>(Bytes(chars * 2)); }
    // Takes 24 bytes: family (2), port (2), address (4), zero (16). These are the same offsets
    // AddressToBytes uses for the cached record.
    NetAddr Address() {
        NetAddr address;
        std::memcpy(&address.family, m_cursor, 2);
        std::memcpy(&address.port, m_cursor + 2, 2);
        std::memcpy(&address.address, m_cursor + 4, 4);
        std::memcpy(address.zero, m_cursor + 8, 16);
        m_cursor += 24;
        return address;
    }

private:
    // The next unread slot. It only moves forward, so a field nobody needs must still be read or
    // skipped to reach the ones behind it.
    const uint8_t* m_cursor;
};

// The receive parameter is the link the message came in on. Handlers use it only where they change
// state kept per link: the hello, the account reply and the data-file chunks.
GcAuthLink* Link(void* param) {
    return static_cast<GcAuthLink*>(param);
}

// A heartbeat needs no reply and no state change; the handler gives the id a row of its own.
bool RecvHeartbeat(const void*, void*) {
    return true;
}

// The challenge is stored on the link before anything else, so it is already there when
// GcAuthBecomeLoginLink starts using the link.
bool RecvHello(const void* record, void* param) {
    CRecord r(record);
    GcAuthLink* link = Link(param);
    link->challenge = r.Dword();
    const uint32_t value = r.Dword();
    // The first link to say hello takes the login role. A hello on a further link, or on one
    // retired with an older generation, still sets the hello value and posts the event but leaves
    // the role where it is.
    if (!GcAuthGetLoginLink() && !(link->flags & GC_AUTH_LINK_RETIRED))
        GcAuthBecomeLoginLink(link);
    // Set before the event is posted, so that a listener of GC_EVT_HELLO finds the new value in
    // place.
    GcApiSetHello(value);
    GcPost(GC_EVT_HELLO, &value, sizeof(value));
    return true;
}

bool RecvComplete(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    // The transaction id was read in a statement of its own because C++ does not fix the order in
    // which arguments are evaluated: two reads in one call could swap the fields. The handlers
    // here keep to one read per argument list for that reason.
    GcTransComplete(transId, r.Dword());
    return true;
}

bool RecvText(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    // The text goes on as a pointer into the record; its slot holds 2048 characters, terminator
    // included.
    GcTransRecvText(transId, r.Str(2048));
    return true;
}

// One reply feeds two calls under the same transaction id, first the account data and then the
// number of character slots, and marks the link as logged in.
bool RecvAccount(const void* record, void* param) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t territory = r.Dword();
    const uint32_t value = r.Dword();
    r.Bytes(16);  // two 8-byte fields this client does not use
    const uint8_t(&accountId)[16] = r.Array<16>();
    const uint8_t(&characterId)[16] = r.Array<16>();
    const uint32_t characterSlots = r.Dword();
    // The count of the variable blob; with the 200 bytes of the next line it is skipped whole.
    // Skipping only the bytes in use would make the next two reads land inside the blob.
    r.Dword();
    r.Bytes(200);
    // A MSG_BYTE field: the slot is 4 bytes wide and the value is narrowed after the read.
    const uint8_t accountByte = uint8_t(r.Dword());
    const uint32_t renameCount = r.Dword();
    GcApiRecvAccount(transId, territory, value, accountId, characterId, accountByte, renameCount);
    GcApiRecvCharacterSlots(transId, characterSlots);
    // Set for every account reply, without asking whether a request still waits for this
    // transaction id.
    Link(param)->flags |= GC_AUTH_LINK_LOGGED_IN;
    return true;
}

// Reports a status for the transaction only; unlike RecvAccount it leaves the link's flags alone.
bool RecvAccountStatus(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    GcApiRecvAccountStatus(transId, r.Dword());
    return true;
}

bool RecvAccountData(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t bytes = r.Dword();
    // The pointer spans the whole 2048-byte slot, of which only the first `bytes` bytes are data.
    GcApiRecvAccountData(transId, bytes, r.Bytes(2048));
    return true;
}

// The record's fields are not read and the event carries no data: it only tells listeners that
// something changed.
bool RecvRightsUpdated(const void*, void*) {
    LogMsg(LOG_PERF, "%s", "Gc::RecvAuthSrv_AccountRightsUpdated");
    GcPost(GC_EVT_RIGHTS_CHANGED, nullptr, 0);
    return true;
}

bool RecvCharacter(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint8_t(&characterId)[16] = r.Array<16>();
    const uint32_t value = r.Dword();
    const char16_t* name = r.Str(20);
    const uint32_t summaryBytes = r.Dword();
    // summaryBytes says how much of the 64-byte blob is filled, so both are handed on together.
    GcApiRecvCharacter(transId, characterId, value, name, summaryBytes, r.Bytes(64));
    return true;
}

bool RecvFriendInfo(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t value = r.Dword();
    const uint8_t(&friendId)[16] = r.Array<16>();
    GcApiRecvFriendInfo(transId, value, friendId, r.Str(20));
    return true;
}

// The record has no transaction id, so it becomes an event instead of the answer to a waiting
// request.
bool RecvFriendStatus(const void* record, void*) {
    CRecord r(record);
    // First in the record but last in the event: it is held here while the 16-byte id and the two
    // names go into the payload.
    const uint32_t status = r.Dword();
    CGcPayload out;
    out.Bytes(r.Bytes(16), 16);
    out.Wide(r.Str(20), 20);
    out.Wide(r.Str(20), 20);
    out.Dword(status);
    out.Post(GC_EVT_FRIEND_STATUS);
    return true;
}

// Serves both friend notices, whose rows have the same fields; only the event code differs. The
// record ends with the name, while the event starts with it.
void PostFriendNotice(const void* record, uint32_t code) {
    CRecord r(record);
    // A braced list is evaluated from left to right, so the values keep their field order, which
    // function arguments would not guarantee. The word and the two bytes arrive widened to 4
    // bytes.
    const uint32_t values[4] = {r.Dword(), r.Dword(), r.Dword(), r.Dword()};
    CGcPayload out;
    out.Wide(r.Str(20), 20);
    for (uint32_t value : values)
        out.Dword(value);
    out.Post(code);
}

bool RecvFriendNotice(const void* record, void*) {
    PostFriendNotice(record, GC_EVT_FRIEND_NOTICE);
    return true;
}

bool RecvFriendNotice2(const void* record, void*) {
    PostFriendNotice(record, GC_EVT_FRIEND_NOTICE_2);
    return true;
}

bool RecvDistrictCounts(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t count = r.Dword();
    // The unpacker held the count to the structure's maximum.
    uint8_t pairs[11 * 2];
    // Bounded by the size of `pairs` as well as by the count. A count of 2 fills pairs[0] to
    // pairs[3]: both bytes of the first entry, then both of the second.
    for (uint32_t i = 0; i < count && i < 11; ++i) {
        pairs[i * 2] = uint8_t(r.Dword());
        pairs[i * 2 + 1] = uint8_t(r.Dword());
    }
    // The same limit as the loop's, so the count passed on never covers entries that were not
    // filled.
    GcApiRecvDistrictCounts(transId, count < 11 ? count : 11, pairs);
    return true;
}

bool RecvGameServer(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t a = r.Dword();
    const uint32_t b = r.Dword();
    const NetAddr address = r.Address();
    GcApiRecvGameServer(transId, a, b, address, r.Dword());
    return true;
}

bool RecvFriendMessage(const void* record, void*) {
    CRecord r(record);
    const uint32_t value = r.Dword();
    const char16_t* name = r.Str(20);
    const char16_t* text = r.Str(256);
    // Only the used part of the text is posted, with its terminator: 5 characters give (5 + 1) * 2
    // = 12 bytes instead of the slot's 512. The name keeps its fixed 20 characters.
    const uint32_t textBytes = (StrLen(text) + 1) * 2;
    CGcPayload out;
    out.Dword(value);
    out.Wide(name, 20);
    out.Bytes(text, textBytes);
    out.Skip(2);
    out.Post(GC_EVT_FRIEND_MESSAGE);
    return true;
}

bool RecvServerMessage(const void* record, void*) {
    CRecord r(record);
    const uint32_t value1 = r.Dword();
    const uint32_t value2 = r.Dword();
    const char16_t* text1 = r.Str(256);
    GcPostServerMessage(value1, value2, text1, r.Str(256));
    return true;
}

// Messages 16 and 18 share this because their rows hold the same fields; a change to one row must
// be made to the other. `notify` is all that tells a newly arrived message from a listed one.
void AddMessage(const void* record, bool notify) {
    CRecord r(record);
    const uint32_t value = r.Dword();
    const uint32_t packedDate = r.Dword();
    const uint8_t(&key)[16] = r.Array<16>();
    const char16_t* firstName = r.Str(20);
    const char16_t* secondName = r.Str(20);
    GcApiAddMessage(value, packedDate, key, firstName, secondName, r.Str(256), notify);
}

bool RecvMessage(const void* record, void*) {
    AddMessage(record, false);
    return true;
}

bool RecvNewMessage(const void* record, void*) {
    AddMessage(record, true);
    return true;
}

bool RecvMessageListEnd(const void* record, void*) {
    CRecord r(record);
    GcApiMessageListEnd(r.Dword());
    return true;
}

// The address goes to the waiting transaction only; this handler does not touch the cached
// login-server address.
bool RecvAddress(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t value = r.Dword();
    const NetAddr address = r.Address();
    GcTransRecvAddress(transId, value, address, r.Dword());
    return true;
}

// Ends a transaction as RecvComplete does, but with three values instead of one.
bool RecvCompleteValues(const void* record, void*) {
    CRecord r(record);
    const uint32_t transId = r.Dword();
    const uint32_t value1 = r.Dword();
    const uint32_t value2 = r.Dword();
    GcTransCompleteValues(transId, value1, value2, r.Dword());
    return true;
}

bool RecvDataFileChunk(const void* record, void* param) {
    CRecord r(record);
    const uint32_t bytes = r.Dword();
    // Chunks carry no transaction id or position: they belong to the link they came in on and are
    // joined in order of arrival. A chunk of 0 bytes ends the transfer.
    GcAuthDataFileChunk(Link(param), bytes, r.Bytes(4096));
    return true;
}

bool RecvBetaInviteCount(const void*, void*) {
    // No request of this client waits for it.
    LogMsg(LOG_PERF, "%s", "Gc::RecvAuthSrv_BetaInviteCount");
    return true;
}

// Receive rows, in the protocol's table order.
constexpr MsgField RECV_0[] = {AUTH_RECV_HEARTBEAT, MSG_DWORD};
// A row is the message id followed by the fields in the order in which the handler reads their
// slots.
constexpr MsgField RECV_1[] = {AUTH_RECV_HELLO, MSG_DWORD, MSG_DWORD};
constexpr MsgField RECV_3[] = {AUTH_RECV_COMPLETE, MSG_DWORD, MSG_DWORD};
constexpr MsgField RECV_4[] = {AUTH_RECV_TEXT, MSG_DWORD, MsgWstr(2048)};
// MsgVarCount and MSG_VARBLOB make two slots, a 4-byte count and then the bytes at their maximum
// size, so the handler needs two reads for them.
constexpr MsgField RECV_17[] = {AUTH_RECV_ACCOUNT, MSG_DWORD,    MSG_DWORD,    MSG_DWORD, MsgBytes(8),
                                MsgBytes(8),       MsgBytes(16), MsgBytes(16), MSG_DWORD, MsgVarCount(200),
                                MSG_VARBLOB,       MSG_BYTE,     MSG_DWORD};
constexpr MsgField RECV_20[] = {AUTH_RECV_ACCOUNT_STATUS, MSG_DWORD, MSG_DWORD};
constexpr MsgField RECV_22[] = {AUTH_RECV_ACCOUNT_DATA, MSG_DWORD, MsgVarCount(2048), MSG_VARBLOB};
constexpr MsgField RECV_24[] = {AUTH_RECV_RIGHTS_UPDATED, MSG_DWORD,  MsgBytes(8), MsgBytes(8),
                                MsgVarCount(200),         MSG_VARBLOB};
constexpr MsgField RECV_7[] = {AUTH_RECV_CHARACTER, MSG_DWORD,       MsgBytes(16), MSG_DWORD,
                               MsgWstr(20),         MsgVarCount(64), MSG_VARBLOB};
constexpr MsgField RECV_10[] = {AUTH_RECV_FRIEND_INFO, MSG_DWORD, MSG_DWORD, MsgBytes(16), MsgWstr(20)};
constexpr MsgField RECV_11[] = {AUTH_RECV_FRIEND_STATUS, MSG_DWORD, MsgBytes(16), MsgWstr(20), MsgWstr(20)};
constexpr MsgField RECV_32[] = {
    AUTH_RECV_FRIEND_NOTICE, MSG_DWORD, MSG_WORD, MSG_BYTE, MSG_BYTE, MsgWstr(20)};
constexpr MsgField RECV_33[] = {
    AUTH_RECV_FRIEND_NOTICE_2, MSG_DWORD, MSG_WORD, MSG_BYTE, MSG_BYTE, MsgWstr(20)};
// MsgStruct(11) gives a count slot and then up to 11 repeats of the two byte fields behind it.
constexpr MsgField RECV_26[] = {AUTH_RECV_DISTRICT_COUNTS, MSG_DWORD, MsgStruct(11), MSG_BYTE, MSG_BYTE};
constexpr MsgField RECV_9[] = {AUTH_RECV_GAME_SERVER, MSG_DWORD, MSG_DWORD, MSG_DWORD,
                               MsgBytes(24),          MSG_DWORD};
constexpr MsgField RECV_12[] = {AUTH_RECV_FRIEND_MESSAGE, MSG_DWORD, MsgWstr(20), MsgWstr(256)};
constexpr MsgField RECV_13[] = {AUTH_RECV_SERVER_MESSAGE, MSG_DWORD, MSG_DWORD, MsgWstr(256), MsgWstr(256)};
constexpr MsgField RECV_16[] = {AUTH_RECV_MESSAGE, MSG_DWORD,   MSG_DWORD,   MsgBytes(16),
                                MsgWstr(20),       MsgWstr(20), MsgWstr(256)};
constexpr MsgField RECV_19[] = {AUTH_RECV_MESSAGE_LIST_END, MSG_DWORD};
constexpr MsgField RECV_18[] = {AUTH_RECV_NEW_MESSAGE, MSG_DWORD,   MSG_DWORD,   MsgBytes(16),
                                MsgWstr(20),           MsgWstr(20), MsgWstr(256)};
constexpr MsgField RECV_8[] = {AUTH_RECV_ADDRESS, MSG_DWORD, MSG_DWORD, MsgBytes(24), MSG_DWORD};
constexpr MsgField RECV_27[] = {AUTH_RECV_COMPLETE_VALUES, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD};
// The maximum here must equal the size RecvDataFileChunk passes to Bytes.
constexpr MsgField RECV_23[] = {AUTH_RECV_DATA_FILE_CHUNK, MsgVarCount(4096), MSG_VARBLOB};
constexpr MsgField RECV_2[] = {AUTH_RECV_BETA_INVITE_COUNT, MSG_DWORD, MSG_DWORD};

// Takes the length from the array itself, so adding a field to a row cannot leave a stale count in
// the table.
#define RECV_ROW(cmds, proc) \
    { cmds, arrsize(cmds), proc }

// Room is left for the rows of this protocol that no handler of this client needs yet.
const MsgRecvDef s_recvRows[] = {
    RECV_ROW(RECV_0, RecvHeartbeat),       RECV_ROW(RECV_1, RecvHello),
    RECV_ROW(RECV_3, RecvComplete),        RECV_ROW(RECV_4, RecvText),
    RECV_ROW(RECV_17, RecvAccount),        RECV_ROW(RECV_20, RecvAccountStatus),
    RECV_ROW(RECV_22, RecvAccountData),    RECV_ROW(RECV_24, RecvRightsUpdated),
    RECV_ROW(RECV_7, RecvCharacter),       RECV_ROW(RECV_10, RecvFriendInfo),
    RECV_ROW(RECV_11, RecvFriendStatus),   RECV_ROW(RECV_32, RecvFriendNotice),
    RECV_ROW(RECV_33, RecvFriendNotice2),  RECV_ROW(RECV_26, RecvDistrictCounts),
    RECV_ROW(RECV_9, RecvGameServer),      RECV_ROW(RECV_12, RecvFriendMessage),
    RECV_ROW(RECV_13, RecvServerMessage),  RECV_ROW(RECV_16, RecvMessage),
    RECV_ROW(RECV_19, RecvMessageListEnd), RECV_ROW(RECV_18, RecvNewMessage),
    RECV_ROW(RECV_8, RecvAddress),         RECV_ROW(RECV_27, RecvCompleteValues),
    RECV_ROW(RECV_23, RecvDataFileChunk),  RECV_ROW(RECV_2, RecvBetaInviteCount),
};

}  // namespace

// The table has static storage, so the pointer stays valid; the count follows the table when a row
// is added.
const MsgRecvDef* GcAuthGetRecvRows(uint32_t* count) {
    *count = arrsize(s_recvRows);
    return s_recvRows;
}

#undef RECV_ROW
