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

constexpr uint32_t LANGUAGE_MAX = 10;
constexpr uint32_t NAME_CHARS = 32;

GcAuthLink* s_loginLink;
uint32_t s_pendingCount;
TList<GcAuthLink> s_links(&GcAuthLink::link);
uint32_t s_language;

// The period is the single-precision value just above 120 seconds.
const float s_heartbeatSeconds = std::nextafter(120.0f, INFINITY);

// A caller's text held to a string field of N characters (terminator included).
template <uint32_t N>
struct CText {
    explicit CText(const char16_t* text) { StrCopy(chars, text ? text : u"", N); }
    uintptr_t Value() const { return reinterpret_cast<uintptr_t>(chars); }
    char16_t chars[N];
};

uintptr_t Ptr(const void* data) {
    return reinterpret_cast<uintptr_t>(data);
}

void Send(CMsgConn* conn, std::initializer_list<uintptr_t> values) {
    MsgConnSend(conn, values.begin(), uint32_t(values.size()));
}

// The login link's connection; null (logged) when there is none.
CMsgConn* LoginConn(const char* sender) {
    if (s_loginLink)
        return s_loginLink->conn;
    LogMsg(LOG_ERROR, "%s: no login link", sender);
    return nullptr;
}

void Uncount(GcAuthLink* link) {
    if (link->flags & GC_AUTH_LINK_PENDING) {
        link->flags &= ~GC_AUTH_LINK_PENDING;
        ASSERT(s_pendingCount);
        --s_pendingCount;
    }
}

void OnHeartbeat(const EvtHeader*, const void* payload) {
    const EvtTimerPayload* timer = static_cast<const EvtTimerPayload*>(payload);
    // A timer of a link that is no longer the login link runs out here.
    if (!s_loginLink || s_loginLink->linkId != timer->param)
        return;
    GcAuthSendHeartbeat(s_loginLink);
    EvtTimerAdd(s_heartbeatSeconds, OnHeartbeat, s_loginLink->linkId);
}

void ForgetIfLoginLink(GcAuthLink* link) {
    if (link == s_loginLink)
        GcAuthCmdForgetLoginLink();
}

// The link is gone or its data were refused.
void LinkLost(GcAuthLink* link) {
    Uncount(link);
    ForgetIfLoginLink(link);
    if (link->flags & GC_AUTH_LINK_LOGGED_IN) {
        link->flags &= ~GC_AUTH_LINK_LOGGED_IN;
        LogMsg(LOG_DEBUG, "Login server connection lost");
        GcPostRequestEnd();
    }
}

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
    char16_t user[NAME_CHARS] = {};
    char16_t computer[NAME_CHARS] = {};
    OsGetUserName(NAME_CHARS, user);
    OsGetComputerName(NAME_CHARS, computer);
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    Send(link->conn, {1, Ptr(user), Ptr(computer)});
    Send(link->conn, {2, GC_BUILD_ID, Ptr(machineId)});
    if (s_language)
        Send(link->conn, {22, s_language});
    MsgConnFlush(link->conn);
    MsgConnSetNagle(link->conn, false);
    MsgConnSetQueue(link->conn, GcGetMsgQueue());
    return true;
}

bool LinkConnected(const GcConnected& connected, void** slot) {
    if (s_loginLink)
        return false;
    uint32_t paramBytes = 0;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    CMsgConn* conn = MsgConnCreate(connected.socket, GC_PROTOCOL_LOGIN, OnReady, paramBytes, params,
                                   sizeof(connected.seed), connected.seed);
    if (!conn) {
        LogMsg(LOG_ERROR, "Login server link %u: no message connection", connected.serial);
        return false;
    }
    GcAuthLink* link = NEW(GcAuthLink);
    link->linkId = connected.serial;
    link->challenge = 0;
    link->socket = connected.socket;
    link->conn = conn;
    link->flags = GC_AUTH_LINK_PENDING;
    link->chunkOverflow = false;
    link->chunks.SetChunk(256);
    s_links.LinkTail(link);
    ++s_pendingCount;
    *slot = link;
    GcAuthCacheAddress(connected.address);
    return true;
}

// Send rows, in the protocol's table order. Field words as in the receive table; 0x1409 is a
// 20-byte digest.
constexpr MsgField SEND_0[] = {0, 0x404};
constexpr MsgField SEND_1[] = {1, 0x2017, 0x2017};
constexpr MsgField SEND_2[] = {2, 0x404, 0x1005};
constexpr MsgField SEND_56[] = {56, 0x404, 0x1005, 0x1005, 0x1417, 0x2017};
constexpr MsgField SEND_5[] = {5, 0x404, 0x404, 0x1409, 0x1409, 0x4017};
constexpr MsgField SEND_23[] = {23, 0x404};
constexpr MsgField SEND_24[] = {24, 0x404, 0x4017};
constexpr MsgField SEND_25[] = {25, 0x404, 0x404, 0x1409, 0x1409};
constexpr MsgField SEND_33[] = {33, 0x404, 0x404};
constexpr MsgField SEND_32[] = {32, 0x404, 0x2000B, 0x6};
constexpr MsgField SEND_6[] = {6, 0x404, 0x404};
constexpr MsgField SEND_38[] = {38, 0x104};
constexpr MsgField SEND_40[] = {40, 0x404, 0x1C17, 0x1C17, 0x2017, 0x2017, 0xC17, 0x1C17, 0x1C17};
constexpr MsgField SEND_34[] = {34, 0x404};
constexpr MsgField SEND_7[] = {7, 0x404, 0x1417};
constexpr MsgField SEND_8[] = {8, 0x404, 0x1417};
constexpr MsgField SEND_9[] = {9, 0x404, 0x1417, 0x400B, 0x6};
constexpr MsgField SEND_10[] = {10, 0x404, 0x1417};
constexpr MsgField SEND_42[] = {42, 0x404, 0x1417, 0x1417};
constexpr MsgField SEND_55[] = {55, 0x404, 0x1417, 0x1417};
constexpr MsgField SEND_49[] = {49, 0x404};
constexpr MsgField SEND_11[] = {11, 0x404, 0x404, 0x404, 0x404};
constexpr MsgField SEND_37[] = {37, 0x404, 0x404, 0x404, 0x404, 0x404, 0x1005};
constexpr MsgField SEND_41[] = {41, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404};
constexpr MsgField SEND_12[] = {12, 0x404, 0x404, 0x1005};
constexpr MsgField SEND_26[] = {26, 0x404, 0x404, 0x1417, 0x1417};
constexpr MsgField SEND_27[] = {27, 0x404, 0x1005, 0x1417};
constexpr MsgField SEND_46[] = {46};
constexpr MsgField SEND_13[] = {13, 0x404};
constexpr MsgField SEND_14[] = {14, 0x404};
constexpr MsgField SEND_17[] = {17, 0x10017};
constexpr MsgField SEND_22[] = {22, 0x404};
constexpr MsgField SEND_35[] = {35, 0x404};
constexpr MsgField SEND_16[] = {16, 0x404};
constexpr MsgField SEND_20[] = {20, 0x404, 0x404, 0x4017, 0x4017, 0x10017};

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
    ASSERT(slot);
    GcAuthLink* link = static_cast<GcAuthLink*>(*slot);
    switch (code) {
        case GC_LINK_CONNECT_FAILED:
            GcAuthCacheAddress(NetAddr{});
            return false;
        case GC_LINK_CONNECTED:
            ASSERT(data);
            return LinkConnected(*static_cast<const GcConnected*>(data), slot);
        case GC_LINK_DISCONNECTED:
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
            LinkLost(link);
            return false;
        default:
            ASSERT_NO_CASE(code);
    }
}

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
    ASSERT(error);
    if (error != NET_PENDING)
        LogMsg(LOG_DEBUG, "%s returned %u", "Gc::GcAuthCmdQueryServerError", error);
    return error;
}

bool GcAuthCmdIsLoggedIn() {
    return s_loginLink && (s_loginLink->flags & GC_AUTH_LINK_LOGGED_IN);
}

void GcAuthCmdForgetLoginLink() {
    if (!s_loginLink)
        return;
    EvtTimerRemove(OnHeartbeat, s_loginLink->linkId);
    // A late hello on the old link must not make it the login link again.
    s_loginLink->flags |= GC_AUTH_LINK_RETIRED;
    s_loginLink = nullptr;
}

void GcAuthCmdDisconnectLoginLink() {
    if (s_loginLink && s_loginLink->socket)
        IoSocketDisconnect(s_loginLink->socket);
}

GcAuthLink* GcAuthGetLoginLink() {
    return s_loginLink;
}

void GcAuthBecomeLoginLink(GcAuthLink* link) {
    s_loginLink = link;
    GcAuthSendHeartbeat(link);
    EvtTimerAdd(s_heartbeatSeconds, OnHeartbeat, link->linkId);
    GcAuthSendDataCrc(link);
    Uncount(link);
}

void GcAuthSendHeartbeat(GcAuthLink* link) {
    Send(link->conn, {0, OsGetTickMs() | 1});
}

void GcAuthSendDataCrc(GcAuthLink* link) {
    Send(link->conn, {35, GcAuthDataFileCrc()});
}

// ---- Requests ----

void GcAuthCmdSendLogin(uint32_t transId, const uint8_t (&userId)[16], const uint8_t (&token)[16],
                        const char16_t* characterName, const char16_t* provider) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendLogin"))
        Send(conn, {56, transId, Ptr(userId), Ptr(token), CText<20>(characterName).Value(),
                    CText<32>(provider).Value()});
}

// Proves the stored password to the login link with a fresh nonce; returns the nonce.
static uint32_t MakeProof(const uint8_t (&digest)[PASSWORD_DIGEST_BYTES],
                          uint8_t (&proof)[PASSWORD_DIGEST_BYTES]) {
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
    const uint32_t nonce = MakeProof(oldDigest, proof);
    Send(conn, {5, transId, nonce, Ptr(proof), Ptr(newDigest), CText<64>(newName).Value()});
}

void GcAuthCmdSendAccountChangePass(uint32_t transId, const uint8_t (&oldDigest)[20],
                                    const uint8_t (&newDigest)[20]) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountChangePass");
    CMsgConn* conn = LoginConn("GcAuthCmdSendAccountChangePass");
    if (!conn)
        return;
    uint8_t proof[PASSWORD_DIGEST_BYTES];
    const uint32_t nonce = MakeProof(oldDigest, proof);
    Send(conn, {25, transId, nonce, Ptr(proof), Ptr(newDigest)});
}

void GcAuthCmdSendAccountResendEmail(uint32_t transId) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountResendEmail");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendAccountResendEmail"))
        Send(conn, {23, transId});
}

void GcAuthCmdSendAccountResetPass(uint32_t transId, const char16_t* accountName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendAccountResetPass");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendAccountResetPass"))
        Send(conn, {24, transId, CText<64>(accountName).Value()});
}

void GcAuthCmdSendAccountData(uint32_t transId, uint32_t bytes, const void* data) {
    CMsgConn* conn = LoginConn("GcAuthCmdSendAccountData");
    if (!conn)
        return;
    ASSERT(data || !bytes);
    Send(conn, {33, transId, bytes});
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    for (uint32_t left = bytes; left;) {
        const uint32_t chunk = left < GC_AUTH_ACCOUNT_CHUNK_BYTES ? left : GC_AUTH_ACCOUNT_CHUNK_BYTES;
        Send(conn, {32, transId, chunk, Ptr(cursor)});
        cursor += chunk;
        left -= chunk;
    }
}

void GcAuthCmdSendCharacterDelete(uint32_t transId, const char16_t* name) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterDelete"))
        Send(conn, {7, transId, CText<20>(name).Value()});
}

void GcAuthCmdSendCharacterCreate(uint32_t transId, const char16_t* name, uint32_t summaryBytes,
                                  const void* summary) {
    CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterCreate");
    if (!conn)
        return;
    ASSERT(summaryBytes <= GC_CHARACTER_SUMMARY_BYTES);
    ASSERT(summary || !summaryBytes);
    static const uint8_t s_none = 0;
    Send(conn, {9, transId, CText<20>(name).Value(), summaryBytes, Ptr(summaryBytes ? summary : &s_none)});
}

void GcAuthCmdSendCharacterPlay(uint32_t transId, const char16_t* name) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterPlay"))
        Send(conn, {10, transId, CText<20>(name).Value()});
}

void GcAuthCmdSendCharacterRename(uint32_t transId, const char16_t* oldName, const char16_t* newName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendCharacterRename");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterRename"))
        Send(conn, {42, transId, CText<20>(oldName).Value(), CText<20>(newName).Value()});
}

void GcAuthCmdSendCharacterPaidRename(uint32_t transId, const char16_t* oldName, const char16_t* newName) {
    LogMsg(LOG_PERF, "%s", "Gc::GcAuthCmdSendCharacterPaidRename");
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendCharacterPaidRename"))
        Send(conn, {55, transId, CText<20>(oldName).Value(), CText<20>(newName).Value()});
}

void GcAuthCmdSendDistrictCounts(uint32_t transId, uint32_t a, uint32_t b, uint32_t c) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendDistrictCounts"))
        Send(conn, {11, transId, a, c, b});
}

void GcAuthCmdSendGameServer(uint32_t transId, uint32_t a, uint32_t b, uint32_t c, uint32_t territory,
                             const uint8_t (&secondId)[16], uint32_t value) {
    CMsgConn* conn = LoginConn("GcAuthCmdSendGameServer");
    if (!conn)
        return;
    if (int32_t(a) >= 0 && (a & 31) == 2)
        Send(conn, {37, transId, a, b, c, territory, Ptr(secondId)});
    else
        Send(conn, {41, transId, a, b, c, territory, value});
}

void GcAuthCmdSendFriendUpdate(uint32_t transId, uint32_t category, const uint8_t (&friendId)[16]) {
    Guid guid;
    GuidFromBytes(&guid, friendId);
    char16_t guidText[40];
    GuidToString(guid, arrsize(guidText), guidText);
    LogMsg(LOG_PERF, "GcAuthCmdSendFriendUpdate trans %u; user you; friend %S; new state %u", transId,
           guidText, category);
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendFriendUpdate"))
        Send(conn, {12, transId, category, Ptr(friendId)});
}

void GcAuthCmdSendFriendAdd(uint32_t transId, uint32_t category, const char16_t* ownName,
                            const char16_t* friendName) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendFriendAdd"))
        Send(conn, {26, transId, category, CText<20>(ownName).Value(), CText<20>(friendName).Value()});
}

void GcAuthCmdSendFriendGetName(uint32_t transId, const uint8_t (&friendId)[16], const char16_t* name) {
    if (CMsgConn* conn = LoginConn("GcAuthCmdSendFriendGetName"))
        Send(conn, {27, transId, Ptr(friendId), CText<20>(name).Value()});
}

void GcAuthCmdSendLogout() {
    if (!s_loginLink)
        return;
    Send(s_loginLink->conn, {13, 0});
    s_loginLink->flags &= ~GC_AUTH_LINK_LOGGED_IN;
}

// ---- Direct sends of the interface ----

void GcSetLanguage(uint32_t language) {
    if (language > LANGUAGE_MAX || language == s_language)
        return;
    s_language = language;
    if (s_loginLink)
        Send(s_loginLink->conn, {22, language});
}

void GcSetPlayerStatus(uint32_t status) {
    if (s_loginLink)
        Send(s_loginLink->conn, {14, status});
}

uint32_t GcSendClientOption(uint8_t option) {
    if (const uint32_t error = GcAuthCmdQueryServerError(nullptr))
        return error;
    Send(s_loginLink->conn, {38, option});
    return 0;
}

uint32_t GcSendReport(const char16_t* text) {
    if (const uint32_t error = GcAuthCmdQueryServerError(nullptr))
        return error;
    Send(s_loginLink->conn, {17, CText<256>(text).Value()});
    return 0;
}

#undef SEND_ROW
