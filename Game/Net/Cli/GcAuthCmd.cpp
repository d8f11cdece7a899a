// The login-server protocol: the login link (the first connected login socket that receives the
// hello), its heartbeat, the send table and every message this client sends to the login server.
#include "Base/Os/Clock.h"
#include "Base/Os/Input/OsName.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Game/Net/Cli/GcAuthInt.h"
#include "Net/Msg/RandomPool.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Inclusive bound: GcSetLanguage accepts 10 and ignores 11.
constexpr uint32_t LANGUAGE_MAX = 10;
// Matches the MsgWstr(32) fields of SEND_1, which carry the two names OnReady reads into buffers
// of this size.
constexpr uint32_t NAME_CHARS = 32;

// Null until GcAuthBecomeLoginLink sets it. It does not own the link: LinkClosed deletes the
// object and clears this pointer first.
GcAuthLink* s_loginLink;
// Counts the links with GC_AUTH_LINK_PENDING set. LinkConnected raises it and Uncount lowers it,
// so flag and count have to change together.
uint32_t s_pendingCount;
// Holds a link from LinkConnected until LinkClosed, whether or not it became the login link.
TList<GcAuthLink> s_links(&GcAuthLink::link);
// Zero stands for no choice yet, in which case OnReady sends no language. The value outlives a
// link, so a later connection is told it again.
uint32_t s_language;

// The period is the single-precision value just above 120 seconds.
const float s_heartbeatSeconds = std::nextafter(120.0f, INFINITY);

// A caller's text held to a string field of N characters (terminator included).
template <uint32_t N>
struct CText {
    // A null text becomes an empty string. With N = 20 there is room for 19 characters and the
    // terminator.
    explicit CText(const char16_t* text) { StrCopy(chars, text ? text : u"", N); }
    // The address points into this object. The senders build CText as a temporary inside the Send
    // call, where it lives until the full expression ends; keeping the value any longer would
    // leave it dangling.
    uintptr_t Value() const { return reinterpret_cast<uintptr_t>(chars); }
    char16_t chars[N];
};

// Message values travel as an array of uintptr_t, so byte blocks and strings are handed over as
// addresses beside plain numbers.
uintptr_t Ptr(const void* data) {
    return reinterpret_cast<uintptr_t>(data);
}

// The first value is the command, and one value follows for each further field of its SEND_ row,
// in row order. The compiler cannot check this: swapping two values or leaving one out still
// builds, so a row and its sender must be edited together.
void Send(CMsgConn* conn, std::initializer_list<uintptr_t> values) {
    MsgConnSend(conn, values.begin(), uint32_t(values.size()));
}

// The login link's connection; null (logged) when there is none.
CMsgConn* LoginConn(const char* sender) {
    if (s_loginLink)
        return s_loginLink->conn;
    // The senders that come through here return void, so this log line is the one sign that a
    // request was dropped.
    LogMsg(LOG_ERROR, "%s: no login link", sender);
    return nullptr;
}

// The flag makes repeated calls harmless. A link may pass here on becoming the login link, again
// when lost and again when closed, yet it lowers the count once.
void Uncount(GcAuthLink* link) {
    if (link->flags & GC_AUTH_LINK_PENDING) {
        link->flags &= ~GC_AUTH_LINK_PENDING;
        // The count is unsigned, so lowering it from zero would wrap to a huge value and
        // GcAuthCmdQueryServerError would report NET_PENDING from then on.
        ASSERT(s_pendingCount);
        --s_pendingCount;
    }
}

// The timer carries the link's id rather than its address, because the link may have been deleted
// by the time the timer fires.
void OnHeartbeat(const EvtHeader*, const void* payload) {
    const EvtTimerPayload* timer = static_cast<const EvtTimerPayload*>(payload);
    // A timer of a link that is no longer the login link runs out here.
    if (!s_loginLink || s_loginLink->linkId != timer->param)
        return;
    GcAuthSendHeartbeat(s_loginLink);
    // Adds the next beat itself, so the chain ends as soon as one call returns early above.
    EvtTimerAdd(s_heartbeatSeconds, OnHeartbeat, s_loginLink->linkId);
}

// Several links can exist at once, and losing one of the others must leave the login link and its
// heartbeat alone.
void ForgetIfLoginLink(GcAuthLink* link) {
    if (link == s_loginLink)
        GcAuthCmdForgetLoginLink();
}

// The link is gone or its data were refused.
void LinkLost(GcAuthLink* link) {
    // Leaves the object allocated, since the slot still points to it until GC_LINK_CLOSED arrives.
    // The login link is forgotten before GcPostRequestEnd, so GcAuthCmdIsLoggedIn is already false
    // by then.
    Uncount(link);
    ForgetIfLoginLink(link);
    // Clearing the flag lets the request end be posted once per login, even when refused data is
    // followed by a disconnect. After GcAuthCmdSendLogout the flag is already clear and nothing is
    // posted.
    if (link->flags & GC_AUTH_LINK_LOGGED_IN) {
        link->flags &= ~GC_AUTH_LINK_LOGGED_IN;
        LogMsg(LOG_DEBUG, "Login server connection lost");
        GcPostRequestEnd();
    }
}

// Both steps that read the link's flags and id come before the delete, and it leaves s_links first
// so that the list keeps no dangling entry.
void LinkClosed(GcAuthLink* link) {
    Uncount(link);
    ForgetIfLoginLink(link);
    MsgConnDestroy(link->conn, false, 0);
    s_links.Unlink(link);
    DEL(link);
}

bool OnReady(void* param, uint32_t code) {
    if (code)
        return false;
    GcAuthLink* link = static_cast<GcAuthLink*>(param);
    // Zeroed first, so a name the system does not fill in goes out as an empty string.
    char16_t user[NAME_CHARS] = {};
    char16_t computer[NAME_CHARS] = {};
    OsGetUserName(NAME_CHARS, user);
    OsGetComputerName(NAME_CHARS, computer);
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    Send(link->conn, {AUTH_SEND_USER_AND_COMPUTER, Ptr(user), Ptr(computer)});
    Send(link->conn, {AUTH_SEND_BUILD_AND_MACHINE, GC_BUILD_ID, Ptr(machineId)});
    if (s_language)
        Send(link->conn, {AUTH_SEND_LANGUAGE, s_language});
    // Pushes out the opening messages before the connection changes its settings. With Nagle off,
    // TCP no longer holds back small packets to merge them, which suits short requests.
    MsgConnFlush(link->conn);
    MsgConnSetNagle(link->conn, false);
    MsgConnSetQueue(link->conn, GcGetMsgQueue());
    return true;
}

// Refuses a new socket once there is a login link. Until then several links may be pending side by
// side. On a false return the slot is untouched, and later events for that socket find it as it
// was.
bool LinkConnected(const GcConnected& connected, void** slot) {
    if (s_loginLink)
        return false;
    // Filled by the next call, which needs its own statement: C++ does not fix the order in which
    // arguments are evaluated, so nesting it in MsgConnCreate could pass the size while it is
    // still 0.
    uint32_t paramBytes = 0;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    CMsgConn* conn = MsgConnCreate(connected.socket, GC_PROTOCOL_LOGIN, OnReady, paramBytes, params,
                                   sizeof(connected.seed), connected.seed);
    if (!conn) {
        LogMsg(LOG_ERROR, "Login server link %u: no message connection", connected.serial);
        return false;
    }
    // Created after the connection exists, so the failure path above has nothing to free or
    // uncount.
    GcAuthLink* link = NEW(GcAuthLink);
    link->linkId = connected.serial;
    link->challenge = 0;
    link->socket = connected.socket;
    link->conn = conn;
    // Goes with the increment of s_pendingCount below; setting one without the other would break
    // Uncount.
    link->flags = GC_AUTH_LINK_PENDING;
    link->chunkOverflow = false;
    link->chunks.SetChunk(256);
    s_links.LinkTail(link);
    ++s_pendingCount;
    *slot = link;
    GcAuthCacheAddress(connected.address);
    return true;
}

// Send rows, in the protocol's table order; the first field of most is the request's sequence id.
constexpr MsgField SEND_0[] = {AUTH_SEND_HEARTBEAT, MSG_DWORD};
// The string sizes in these rows are the capacities the senders cut to, so MsgWstr(20) pairs with
// CText<20>. Change both sides together.
constexpr MsgField SEND_1[] = {AUTH_SEND_USER_AND_COMPUTER, MsgWstr(32), MsgWstr(32)};
constexpr MsgField SEND_2[] = {AUTH_SEND_BUILD_AND_MACHINE, MSG_DWORD, MsgBytes(16)};
constexpr MsgField SEND_56[] = {AUTH_SEND_LOGIN, MSG_DWORD,   MsgBytes(16),
                                MsgBytes(16),    MsgWstr(20), MsgWstr(32)};
constexpr MsgField SEND_5[] = {
    AUTH_SEND_ACCOUNT_CHANGE_NAME, MSG_DWORD, MSG_DWORD, AUTH_DIGEST, AUTH_DIGEST, MsgWstr(64)};
constexpr MsgField SEND_23[] = {AUTH_SEND_ACCOUNT_RESEND_EMAIL, MSG_DWORD};
constexpr MsgField SEND_24[] = {AUTH_SEND_ACCOUNT_RESET_PASS, MSG_DWORD, MsgWstr(64)};
constexpr MsgField SEND_25[] = {AUTH_SEND_ACCOUNT_CHANGE_PASS, MSG_DWORD, MSG_DWORD, AUTH_DIGEST,
                                AUTH_DIGEST};
constexpr MsgField SEND_33[] = {AUTH_SEND_ACCOUNT_DATA, MSG_DWORD, MSG_DWORD};
// The count field comes before the blob it measures, so the sender passes the length and then the
// address. GC_AUTH_ACCOUNT_CHUNK_BYTES has to stay within the 512 given here.
constexpr MsgField SEND_32[] = {AUTH_SEND_ACCOUNT_DATA_CHUNK, MSG_DWORD, MsgVarCount(512), MSG_VARBLOB};
constexpr MsgField SEND_6[] = {AUTH_SEND_UNUSED_6, MSG_DWORD, MSG_DWORD};
constexpr MsgField SEND_38[] = {AUTH_SEND_CLIENT_OPTION, MSG_BYTE};
constexpr MsgField SEND_40[] = {AUTH_SEND_UNUSED_40, MSG_DWORD,   MsgWstr(28), MsgWstr(28), MsgWstr(32),
                                MsgWstr(32),         MsgWstr(12), MsgWstr(28), MsgWstr(28)};
constexpr MsgField SEND_34[] = {AUTH_SEND_UNUSED_34, MSG_DWORD};
constexpr MsgField SEND_7[] = {AUTH_SEND_CHARACTER_DELETE, MSG_DWORD, MsgWstr(20)};
constexpr MsgField SEND_8[] = {AUTH_SEND_UNUSED_8, MSG_DWORD, MsgWstr(20)};
// The summary takes the same count-then-blob form, here with a limit of 64.
constexpr MsgField SEND_9[] = {AUTH_SEND_CHARACTER_CREATE, MSG_DWORD, MsgWstr(20), MsgVarCount(64),
                               MSG_VARBLOB};
constexpr MsgField SEND_10[] = {AUTH_SEND_CHARACTER_PLAY, MSG_DWORD, MsgWstr(20)};
constexpr MsgField SEND_42[] = {AUTH_SEND_CHARACTER_RENAME, MSG_DWORD, MsgWstr(20), MsgWstr(20)};
constexpr MsgField SEND_55[] = {AUTH_SEND_CHARACTER_PAID_RENAME, MSG_DWORD, MsgWstr(20), MsgWstr(20)};
constexpr MsgField SEND_49[] = {AUTH_SEND_UNUSED_49, MSG_DWORD};
constexpr MsgField SEND_11[] = {AUTH_SEND_DISTRICT_COUNTS, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD};
// Has the same first five values after the command as SEND_41. They differ in the last field: 16
// bytes here, a plain number there.
constexpr MsgField SEND_37[] = {
    AUTH_SEND_GAME_SERVER_BY_ID, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD, MsgBytes(16)};
constexpr MsgField SEND_41[] = {
    AUTH_SEND_GAME_SERVER, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD, MSG_DWORD};
constexpr MsgField SEND_12[] = {AUTH_SEND_FRIEND_UPDATE, MSG_DWORD, MSG_DWORD, MsgBytes(16)};
constexpr MsgField SEND_26[] = {AUTH_SEND_FRIEND_ADD, MSG_DWORD, MSG_DWORD, MsgWstr(20), MsgWstr(20)};
constexpr MsgField SEND_27[] = {AUTH_SEND_FRIEND_NAME, MSG_DWORD, MsgBytes(16), MsgWstr(20)};
constexpr MsgField SEND_46[] = {AUTH_SEND_UNUSED_46};
constexpr MsgField SEND_13[] = {AUTH_SEND_LOGOUT, MSG_DWORD};
constexpr MsgField SEND_14[] = {AUTH_SEND_PLAYER_STATUS, MSG_DWORD};
constexpr MsgField SEND_17[] = {AUTH_SEND_REPORT, MsgWstr(256)};
constexpr MsgField SEND_22[] = {AUTH_SEND_LANGUAGE, MSG_DWORD};
constexpr MsgField SEND_35[] = {AUTH_SEND_DATA_CRC, MSG_DWORD};
constexpr MsgField SEND_16[] = {AUTH_SEND_UNUSED_16, MSG_DWORD};
constexpr MsgField SEND_20[] = {AUTH_SEND_UNUSED_20, MSG_DWORD,   MSG_DWORD,
                                MsgWstr(64),         MsgWstr(64), MsgWstr(256)};

// Needs the array itself, not a pointer to it, because arrsize takes the length from the type.
#define SEND_ROW(cmds) \
    { cmds, arrsize(cmds) }

// Room is left for the rows of this protocol that this client does not send yet.
const MsgSendDef s_sendRows[] = {
    SEND_ROW(SEND_0),  SEND_ROW(SEND_1),  SEND_ROW(SEND_2),  SEND_ROW(SEND_56), SEND_ROW(SEND_5),
    SEND_ROW(SEND_23), SEND_ROW(SEND_24), SEND_ROW(SEND_25), SEND_ROW(SEND_33), SEND_ROW(SEND_32),
    SEND_ROW(SEND_6),  SEND_ROW(SEND_38), SEND_ROW(SEND_40), SEND_ROW(SEND_34), SEND_ROW(SEND_7),
    SEND_ROW(SEND_8),  SEND_ROW(SEND_9),  SEND_ROW(SEND_10), SEND_ROW(SEND_42), SEND_ROW(SEND_55),
    SEND_ROW(SEND_49), SEND_ROW(SEND_11), SEND_ROW(SEND_37), SEND_ROW(SEND_41), SEND_ROW(SEND_12),
    SEND_ROW(SEND_26), SEND_ROW(SEND_27), SEND_ROW(SEND_46), SEND_ROW(SEND_13), SEND_ROW(SEND_14),
    SEND_ROW(SEND_17), SEND_ROW(SEND_22), SEND_ROW(SEND_35), SEND_ROW(SEND_16), SEND_ROW(SEND_20),
};

}  // namespace

// ---- Tables and registration ----

void GcAuthCmdGetTables(const MsgSendDef** send, uint32_t* sendCount, const MsgRecvDef** recv,
                        uint32_t* recvCount) {
    *send = s_sendRows;
    *sendCount = arrsize(s_sendRows);
    *recv = GcAuthGetRecvRows(recvCount);
}

// The rows are static, so the pointers registered here stay valid after the locals are gone.
void GcAuthCmdRegister() {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    MsgChannelRegister(GC_PROTOCOL_LOGIN, nullptr, send, sendCount, recv, recvCount);
    GcAuthDataFileOpen();
}

void GcAuthCmdUnregister() {
    MsgChannelUnregister(GC_PROTOCOL_LOGIN, nullptr);
    GcAuthDataFileClose();
}

// ---- The login link ----

bool GcAuthCmdProtocolProc(uint32_t code, HIoSocket, uint32_t bytes, const void* data, void** slot) {
    // The slot is the link's place between calls: LinkConnected fills it and GC_LINK_CLOSED
    // empties it. A null link in the later cases means that no link was made for this socket.
    ASSERT(slot);
    GcAuthLink* link = static_cast<GcAuthLink*>(*slot);
    switch (code) {
        case GC_LINK_CONNECT_FAILED:
            // Replaces the cached address with an empty one, where a successful LinkConnected
            // stores the address it reached.
            GcAuthCacheAddress(NetAddr{});
            return false;
        case GC_LINK_CONNECTED:
            ASSERT(data);
            return LinkConnected(*static_cast<const GcConnected*>(data), slot);
        case GC_LINK_DISCONNECTED:
            // The slot keeps its pointer here, because the closing event still needs it to free
            // the link.
            if (link)
                LinkLost(link);
            return false;
        case GC_LINK_CLOSED:
            if (link) {
                LinkClosed(link);
                *slot = nullptr;
            }
            return false;
        case GC_LINK_DATA:
            if (!link)
                return false;
            if (MsgConnReceive(link->conn, data, bytes, link))
                return true;
            // Refused data end the link's role at once, but the object lives on until
            // GC_LINK_CLOSED.
            LinkLost(link);
            return false;
        default:
            ASSERT_NO_CASE(code);
    }
}

// Answers in order: 0 with a login link, NET_PENDING while any link still waits to become one,
// otherwise the status of the connection attempt. Callers take 0 as proof that s_loginLink is set
// and dereference it.
uint32_t GcAuthCmdQueryServerError(uint32_t* linkId) {
    if (s_loginLink) {
        if (linkId)
            *linkId = s_loginLink->linkId;
        return 0;
    }
    if (linkId)
        *linkId = 0;
    if (s_pendingCount)
        return NET_PENDING;
    const uint32_t error = GcConnLoginStatus();
    // A zero here would tell callers that a login link exists when there is none.
    ASSERT(error);
    // NET_PENDING is an ordinary answer while waiting, so it is left out of the log.
    if (error != NET_PENDING)
        LogMsg(LOG_DEBUG, "%s returned %u", "Gc::GcAuthCmdQueryServerError", error);
    return error;
}

// Both tests matter: after a logout the login link remains, but its flag is cleared.
bool GcAuthCmdIsLoggedIn() {
    return s_loginLink && (s_loginLink->flags & GC_AUTH_LINK_LOGGED_IN);
}

// Ends the link's role without closing its socket or freeing it. The timer is removed first
// because its key, the link id, is read through the pointer cleared at the end.
void GcAuthCmdForgetLoginLink() {
    if (!s_loginLink)
        return;
    EvtTimerRemove(OnHeartbeat, s_loginLink->linkId);
    // A late hello on the old link must not make it the login link again.
    s_loginLink->flags |= GC_AUTH_LINK_RETIRED;
    s_loginLink = nullptr;
}

// Asks for the disconnect and changes no state itself; the clean-up belongs to the link events in
// GcAuthCmdProtocolProc.
void GcAuthCmdDisconnectLoginLink() {
    if (s_loginLink && s_loginLink->socket)
        IoSocketDisconnect(s_loginLink->socket);
}

GcAuthLink* GcAuthGetLoginLink() {
    return s_loginLink;
}

// Overwrites the pointer without any test, so the caller must already have ruled out retired links
// and an existing login link. One heartbeat goes out at once and the timer brings the next.
// Uncount comes after the pointer is set, so a status query always finds either a pending link or
// the login link.
void GcAuthBecomeLoginLink(GcAuthLink* link) {
    s_loginLink = link;
    GcAuthSendHeartbeat(link);
    EvtTimerAdd(s_heartbeatSeconds, OnHeartbeat, link->linkId);
    GcAuthSendDataCrc(link);
    Uncount(link);
}

void GcAuthSendHeartbeat(GcAuthLink* link) {
    // The low bit is forced on, so the value sent is never zero: a tick of 5000 goes out as 5001,
    // and 0 as 1.
    Send(link->conn, {AUTH_SEND_HEARTBEAT, OsGetTickMs() | 1});
}

void GcAuthSendDataCrc(GcAuthLink* link) {
    Send(link->conn, {AUTH_SEND_DATA_CRC, GcAuthDataFileCrc()});
}

// ---- Requests ----

void GcAuthCmdSendLogin(uint32_t transId, const uint8_t (&userId)[16], const uint8_t (&token)[16],
                        const char16_t* characterName, const char16_t* provider) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendLogin"))
        Send(conn, {AUTH_SEND_LOGIN, transId, Ptr(userId), Ptr(token), CText<20>(characterName).Value(),
                    CText<32>(provider).Value()});
}

// Proves the stored password to the login link with a fresh nonce; returns the nonce.
static uint32_t MakeProof(const uint8_t (&digest)[PASSWORD_DIGEST_BYTES],
                          uint8_t (&proof)[PASSWORD_DIGEST_BYTES]) {
    // Reads the challenge through s_loginLink, so callers must have got a connection from
    // LoginConn first. The proof mixes nonce and challenge, which is why the nonce is returned: it
    // has to be sent beside the proof.
    uint32_t nonce = 0;
    RandomPoolFill(sizeof(nonce), &nonce);
    PasswordProof(nonce, s_loginLink->challenge, digest, proof);
    return nonce;
}

void GcAuthCmdSendAccountChangeName(uint32_t transId, const uint8_t (&oldDigest)[20],
                                    const uint8_t (&newDigest)[20], const char16_t* newName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountChangeName");
    CMsgConn* conn = LoginConn("GcAuthCmdSendAccountChangeName");
    if (!conn)
        return;
    uint8_t proof[PASSWORD_DIGEST_BYTES];
    // The old digest goes into the proof and is not sent itself, while the new digest is sent as
    // given.
    const uint32_t nonce = MakeProof(oldDigest, proof);
    Send(conn, {AUTH_SEND_ACCOUNT_CHANGE_NAME, transId, nonce, Ptr(proof), Ptr(newDigest),
                CText<64>(newName).Value()});
}

void GcAuthCmdSendAccountChangePass(uint32_t transId, const uint8_t (&oldDigest)[20],
                                    const uint8_t (&newDigest)[20]) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountChangePass");
    CMsgConn* conn = LoginConn("GcAuthCmdSendAccountChangePass");
    if (!conn)
        return;
    uint8_t proof[PASSWORD_DIGEST_BYTES];
    // The connection test above has to stay ahead of this call, which would otherwise dereference
    // a null login link.
    const uint32_t nonce = MakeProof(oldDigest, proof);
    Send(conn, {AUTH_SEND_ACCOUNT_CHANGE_PASS, transId, nonce, Ptr(proof), Ptr(newDigest)});
}

void GcAuthCmdSendAccountResendEmail(uint32_t transId) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountResendEmail");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendAccountResendEmail"))
        Send(conn, {AUTH_SEND_ACCOUNT_RESEND_EMAIL, transId});
}

void GcAuthCmdSendAccountResetPass(uint32_t transId, const char16_t* accountName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountResetPass");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendAccountResetPass"))
        Send(conn, {AUTH_SEND_ACCOUNT_RESET_PASS, transId, CText<64>(accountName).Value()});
}

// Announces the total size first, then sends the data in pieces under the same transId. With a
// chunk size of C, 2C + 5 bytes go out as C, C and 5; zero bytes send the announcement alone.
void GcAuthCmdSendAccountData(uint32_t transId, uint32_t bytes, const void* data) {
    CMsgConn* conn = LoginConn("GcAuthCmdSendAccountData");
    if (!conn)
        return;
    ASSERT(data || !bytes);
    Send(conn, {AUTH_SEND_ACCOUNT_DATA, transId, bytes});
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    for (uint32_t left = bytes; left;) {
        // The piece is at most what is left, so the unsigned subtraction below reaches exactly
        // zero and cannot wrap.
        const uint32_t chunk = left < GC_AUTH_ACCOUNT_CHUNK_BYTES ? left : GC_AUTH_ACCOUNT_CHUNK_BYTES;
        Send(conn, {AUTH_SEND_ACCOUNT_DATA_CHUNK, transId, chunk, Ptr(cursor)});
        cursor += chunk;
        left -= chunk;
    }
}

void GcAuthCmdSendCharacterDelete(uint32_t transId, const char16_t* name) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterDelete"))
        Send(conn, {AUTH_SEND_CHARACTER_DELETE, transId, CText<20>(name).Value()});
}

void GcAuthCmdSendCharacterCreate(uint32_t transId, const char16_t* name, uint32_t summaryBytes,
                                  const void* summary) {
    CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterCreate");
    if (!conn)
        return;
    ASSERT(summaryBytes <= GC_CHARACTER_SUMMARY_BYTES);
    ASSERT(summary || !summaryBytes);
    // Stands in for a summary of zero bytes, which may come with a null pointer, so the blob field
    // still gets a valid address.
    static const uint8_t s_none = 0;
    Send(conn, {AUTH_SEND_CHARACTER_CREATE, transId, CText<20>(name).Value(), summaryBytes,
                Ptr(summaryBytes ? summary : &s_none)});
}

void GcAuthCmdSendCharacterPlay(uint32_t transId, const char16_t* name) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterPlay"))
        Send(conn, {AUTH_SEND_CHARACTER_PLAY, transId, CText<20>(name).Value()});
}

// Old and new name have the same type and size, so a swapped pair would go unnoticed by the
// compiler and the row.
void GcAuthCmdSendCharacterRename(uint32_t transId, const char16_t* oldName, const char16_t* newName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendCharacterRename");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterRename"))
        Send(conn,
             {AUTH_SEND_CHARACTER_RENAME, transId, CText<20>(oldName).Value(), CText<20>(newName).Value()});
}

void GcAuthCmdSendCharacterPaidRename(uint32_t transId, const char16_t* oldName, const char16_t* newName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendCharacterPaidRename");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterPaidRename"))
        Send(conn, {AUTH_SEND_CHARACTER_PAID_RENAME, transId, CText<20>(oldName).Value(),
                    CText<20>(newName).Value()});
}

void GcAuthCmdSendDistrictCounts(uint32_t transId, uint32_t a, uint32_t b, uint32_t c) {
    // The last two counts change places on the wire: a call with a = 1, b = 2, c = 3 sends 1, 3,
    // 2.
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendDistrictCounts"))
        Send(conn, {AUTH_SEND_DISTRICT_COUNTS, transId, a, c, b});
}

void GcAuthCmdSendGameServer(uint32_t transId, uint32_t a, uint32_t b, uint32_t c, uint32_t territory,
                             const uint8_t (&secondId)[16], uint32_t value) {
    CMsgConn* conn = LoginConn("GcAuthCmdSendGameServer");
    if (!conn)
        return;
    // Picks the message by a: its top bit must be clear and its low five bits equal to 2. So 34
    // (32 + 2) sends secondId, while 33 and 0x80000002 send value. The argument not chosen is
    // ignored.
    if (int32_t(a) >= 0 && (a & 31) == 2)
        Send(conn, {AUTH_SEND_GAME_SERVER_BY_ID, transId, a, b, c, territory, Ptr(secondId)});
    else
        Send(conn, {AUTH_SEND_GAME_SERVER, transId, a, b, c, territory, value});
}

void GcAuthCmdSendFriendUpdate(uint32_t transId, uint32_t category, const uint8_t (&friendId)[16]) {
    Guid guid;
    GuidFromBytes(&guid, friendId);
    // A GUID in braces takes 38 characters plus the terminator, which fits in 40.
    char16_t guidText[40];
    GuidToString(guid, arrsize(guidText), guidText);
    // Logged ahead of the link test, so the line also appears for an update that is then dropped.
    LogMsg(LOG_PERF, "GcAuthCmdSendFriendUpdate trans %u; user you; friend %S; new state %u", transId,
           guidText, category);
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendFriendUpdate"))
        Send(conn, {AUTH_SEND_FRIEND_UPDATE, transId, category, Ptr(friendId)});
}

void GcAuthCmdSendFriendAdd(uint32_t transId, uint32_t category, const char16_t* ownName,
                            const char16_t* friendName) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendFriendAdd"))
        Send(conn, {AUTH_SEND_FRIEND_ADD, transId, category, CText<20>(ownName).Value(),
                    CText<20>(friendName).Value()});
}

void GcAuthCmdSendFriendGetName(uint32_t transId, const uint8_t (&friendId)[16], const char16_t* name) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendFriendGetName"))
        Send(conn, {AUTH_SEND_FRIEND_NAME, transId, Ptr(friendId), CText<20>(name).Value()});
}

// Returns silently without a login link, unlike the requests that go through LoginConn.
void GcAuthCmdSendLogout() {
    if (!s_loginLink)
        return;
    Send(s_loginLink->conn, {AUTH_SEND_LOGOUT, 0});
    // Cleared without waiting for an answer, so GcAuthCmdIsLoggedIn turns false at once while the
    // connection and its heartbeat carry on.
    s_loginLink->flags &= ~GC_AUTH_LINK_LOGGED_IN;
}

// ---- Direct sends of the interface ----

void GcSetLanguage(uint32_t language) {
    if (language > LANGUAGE_MAX || language == s_language)
        return;
    // Stored even without a login link, so that OnReady can send it on the next connection.
    s_language = language;
    if (s_loginLink)
        Send(s_loginLink->conn, {AUTH_SEND_LANGUAGE, language});
}

void GcSetPlayerStatus(uint32_t status) {
    // The status is not kept: without a login link it is dropped, and a later link does not
    // receive it.
    if (s_loginLink)
        Send(s_loginLink->conn, {AUTH_SEND_PLAYER_STATUS, status});
}

// A result of 0 means the option was handed to the connection, not that the server answered. While
// a link is pending, the caller gets NET_PENDING and nothing is sent.
uint32_t GcSendClientOption(uint8_t option) {
    if (const uint32_t error = GcAuthCmdQueryServerError(nullptr))
        return error;
    Send(s_loginLink->conn, {AUTH_SEND_CLIENT_OPTION, option});
    return 0;
}

uint32_t GcSendReport(const char16_t* text) {
    if (const uint32_t error = GcAuthCmdQueryServerError(nullptr))
        return error;
    // Matches the 256 characters of SEND_17, so at most 255 characters of the text are sent. A
    // null text sends an empty report.
    Send(s_loginLink->conn, {AUTH_SEND_REPORT, CText<256>(text).Value()});
    return 0;
}

#undef SEND_ROW
