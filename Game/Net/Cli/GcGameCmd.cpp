// The game-server link: connect, ready, the link-level messages and the orderly close.
//
// Every connected game socket gets a link record of its own. Only the newest one is the game
// link: a new game connect replaces it while the old socket may still be closing (goodbye sent,
// close timer armed), and whatever the old socket does afterwards (its close timer, its loss, its
// close) touches that socket and its own record only; its late messages are not read.
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsGamepad.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsGuid.h"
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Net/Msg/Msg.h"

#include <cstring>

namespace {

constexpr float CLOSE_DELAY_SECONDS = 4.0f;
constexpr uint32_t PING_MAX_MS = 5000;
constexpr uint32_t PING_ENTRIES = 10;
constexpr uint32_t FRAME_COUNTER = 4;
constexpr uint32_t FRAME_PERIOD = 3;
constexpr uint32_t FRAME_MS_UNKNOWN = 40;

constexpr uint32_t SERVER_TEXT_RECV_CHARS = 256;

enum : uint32_t {
    SEND_GOODBYE = 8,
    SEND_FRAME_TIME = 9,
    SEND_SYSTEM_INFO = 10,
    SEND_CLIENT_INFO = 11,
};
enum : uint32_t {
    RECV_CONNECT_RESULT = 10,
    RECV_END_REASON = 11,
    RECV_FRAME_QUERY = 12,
    RECV_PING = 13,
    RECV_SERVER_TEXT = 14,
};

constexpr MsgField DWORD = MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 4);
constexpr MsgField WSTR(uint32_t chars) {
    return MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, chars);
}
constexpr MsgField BLOB(uint32_t bytes) {
    return MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, bytes);
}

constexpr uint32_t GUID_BYTES = 16;
constexpr uint32_t VENDOR_BYTES = 12;
constexpr uint32_t ADAPTER_CHARS = 64;
constexpr uint32_t ADAPTER_TEXT_CHARS = 20;
constexpr uint32_t LABEL_CHARS = 16;
constexpr uint32_t USER_AGENT_CHARS = 128;
constexpr uint32_t SYSTEM_INFO_BYTES = 240;
constexpr uint32_t CLIENT_INFO_BYTES = 324;

const MsgField kGoodbye[] = {SEND_GOODBYE};
const MsgField kFrameTime[] = {SEND_FRAME_TIME, DWORD, DWORD};
const MsgField kSystemInfo[] = {SEND_SYSTEM_INFO,
                                BLOB(GUID_BYTES),
                                DWORD,
                                DWORD,
                                DWORD,
                                BLOB(VENDOR_BYTES),
                                DWORD,
                                DWORD,
                                DWORD,
                                DWORD,
                                DWORD,
                                DWORD,
                                DWORD,
                                WSTR(ADAPTER_CHARS),
                                WSTR(ADAPTER_TEXT_CHARS)};
const MsgField kClientInfo[] = {SEND_CLIENT_INFO,  BLOB(GUID_BYTES),      DWORD, DWORD, DWORD, DWORD,
                                WSTR(LABEL_CHARS), WSTR(USER_AGENT_CHARS)};

const MsgField kConnectResult[] = {RECV_CONNECT_RESULT, DWORD, DWORD};
const MsgField kEndReason[] = {RECV_END_REASON, DWORD};
const MsgField kFrameQuery[] = {RECV_FRAME_QUERY};
const MsgField kPing[] = {RECV_PING, DWORD};
const MsgField kServerText[] = {RECV_SERVER_TEXT, DWORD, DWORD, WSTR(SERVER_TEXT_RECV_CHARS),
                                WSTR(SERVER_TEXT_RECV_CHARS)};

bool RecvConnectResult(const void* record, void* param);
bool RecvEndReason(const void* record, void* param);
bool RecvFrameQuery(const void* record, void* param);
bool RecvPing(const void* record, void* param);
bool RecvServerText(const void* record, void* param);

// Messages 10 and 11 belong to the game session's modules, which register the rest of this
// protocol; their rows live here until those modules exist.
const MsgSendDef kSendRows[] = {
    {kGoodbye, arrsize(kGoodbye)},
    {kFrameTime, arrsize(kFrameTime)},
    {kSystemInfo, arrsize(kSystemInfo)},
    {kClientInfo, arrsize(kClientInfo)},
};
const MsgRecvDef kRecvRows[] = {
    {kEndReason, arrsize(kEndReason), RecvEndReason},
    {kConnectResult, arrsize(kConnectResult), RecvConnectResult},
    {kServerText, arrsize(kServerText), RecvServerText},
    {kFrameQuery, arrsize(kFrameQuery), RecvFrameQuery},
    {kPing, arrsize(kPing), RecvPing},
};

struct GameLink {
    uint32_t linkId;  // the connection serial
    HIoSocket socket;
    CMsgConn* conn;
    bool ready;
    bool closeTimer;  // the 4-second close timer is armed for this link
    GameLink* next;
};

GameLink* s_link;       // the game link, or null
GameLink* s_gameLinks;  // every link record, the game link and the ones it replaced
uint32_t s_transId;
uint32_t s_endCode;
bool s_maySendGoodbye;
uint8_t s_clientGuid[GUID_BYTES];
uint32_t s_pings[PING_ENTRIES];
GcSystemInfoProc s_systemInfoProc = OsGetSystemInfo;

uint32_t RecordDword(const void* record, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + 4 * index, sizeof(value));
    return value;
}

// The link a message or callback came with: null when it was not a link's (a record handed in
// directly), which then counts as the game link's.
bool IsGameLink(const GameLink* link) {
    return !link || link == s_link;
}

void SetEndCode(uint32_t code) {
    if (!s_endCode)
        s_endCode = code;
}

GameLink* FindLink(uint32_t linkId) {
    for (GameLink* link = s_gameLinks; link; link = link->next)
        if (link->linkId == linkId)
            return link;
    return nullptr;
}

void FreeLink(GameLink* link) {
    for (GameLink** at = &s_gameLinks; *at; at = &(*at)->next) {
        if (*at == link) {
            *at = link->next;
            break;
        }
    }
    DEL(link);
}

void CloseLink(GameLink* link) {
    if (link->socket)
        IoSocketDisconnect(link->socket);
}

void OnCloseTimer(const EvtHeader*, const void* payload) {
    const EvtTimerPayload* timer = static_cast<const EvtTimerPayload*>(payload);
    GameLink* link = FindLink(timer->param);
    if (!link)
        return;
    link->closeTimer = false;
    CloseLink(link);
}

// A new connect takes over: the old link keeps only its own close. A ready old link is closed
// for the game from now on, so its end (closed by the client) is told here, before the new link's
// connect result: the game state of the old server must be left before the new server's arrives,
// and the old link's own close may come after that.
void ReplaceGameLink() {
    GameLink* old = s_link;
    s_link = nullptr;
    if (old->ready) {
        const uint32_t endCode = GC_ERR_CANCELLED;
        EvtPost(EvtContextGet(), nullptr, GC_EVT_GAME_LINK_CLOSED, &endCode, sizeof(endCode));
    }
    old->ready = false;
    s_maySendGoodbye = false;
    AgSetGameConn(nullptr);
    if (!old->closeTimer)
        CloseLink(old);
}

void SendSystemInfo(CMsgConn* conn, const OsSystemInfo& info) {
    CGcPayload w;
    w.Dword(SEND_SYSTEM_INFO);
    w.Bytes(s_clientGuid, GUID_BYTES);
    w.Dword(info.osMajor);
    w.Dword(info.osMinor);
    w.Dword(info.osBuild);
    w.Bytes(info.cpuVendor, VENDOR_BYTES);
    w.Dword(info.cpuSignature);
    w.Dword(info.processors);
    w.Dword(info.memoryMb);
    w.Dword(info.directXLevel);
    w.Dword(info.graphicsValue1);
    w.Dword(info.graphicsValue2);
    w.Dword(info.videoMemoryMb);
    w.Widen(info.graphicsDescription, sizeof(info.graphicsDescription), ADAPTER_CHARS);
    w.Widen(info.graphicsText, sizeof(info.graphicsText), ADAPTER_TEXT_CHARS);
    ASSERT(w.Size() == SYSTEM_INFO_BYTES);
    MsgConnSendData(conn, w.Size(), w.Data());
}

void SendClientInfo(CMsgConn* conn, const OsSystemInfo& info) {
    uint32_t gamepads = 0;
    for (uint32_t i = 0; i < OS_INPUT_MAX_GAMEPADS; ++i) {
        OsGamepadState state;
        gamepads += OsInputGetGamepad(i, &state) ? 1 : 0;
    }
    const bool steamDeck = GcPlatformIsSteamDeck();
    char16_t userAgent[USER_AGENT_CHARS];
    StrPrintf(userAgent, USER_AGENT_CHARS, u"%s/%u.0 (Win32)", AppGetProductName(), AppGetBuildId());

    CGcPayload w;
    w.Dword(SEND_CLIENT_INFO);
    w.Bytes(s_clientGuid, GUID_BYTES);
    w.Dword(steamDeck ? 1 : 0);
    w.Dword(gamepads);
    w.Dword(info.memoryMb);
    w.Dword(info.processors);
    w.Wide(steamDeck ? u"Steam Deck" : u"Windows", LABEL_CHARS);
    w.Wide(userAgent, USER_AGENT_CHARS);
    ASSERT(w.Size() == CLIENT_INFO_BYTES);
    MsgConnSendData(conn, w.Size(), w.Data());
}

// Messages 10 and 11 go out once per run, with the client GUID made for them.
void SendRunInfo(CMsgConn* conn) {
    static const uint8_t zero[GUID_BYTES] = {};
    if (std::memcmp(s_clientGuid, zero, GUID_BYTES))
        return;
    Guid guid;
    OsCreateGuid(&guid);
    GuidToBytes(guid, s_clientGuid);

    OsSystemInfo info;
    s_systemInfoProc(&info);
    SendSystemInfo(conn, info);
    SendClientInfo(conn, info);
}

// code 0: the key exchange finished; otherwise the server refused the client with that code.
bool GameOnReady(void* param, uint32_t code) {
    GameLink* link = static_cast<GameLink*>(param);
    if (!link || link != s_link)
        return false;
    const uint32_t transId = s_transId;
    // Answered either way: a new game connect may begin while this link lives.
    s_transId = 0;
    if (!GcTransComplete(transId, code))
        return false;
    MsgConnSetNagle(link->conn, false);
    MsgConnSetQueue(link->conn, GcGetMsgQueue());
    link->ready = true;
    s_maySendGoodbye = true;
    AgSetGameConn(link->conn);
    SendRunInfo(link->conn);
    return true;
}

bool OnConnected(HIoSocket socket, uint32_t bytes, const void* data, void** slot) {
    if (s_endCode || bytes != sizeof(GcConnected) || !data)
        return false;
    GcConnected connected;
    std::memcpy(&connected, data, sizeof(connected));
    uint32_t paramBytes;
    const uint8_t* params = MsgGetKeyExchangeParams(&paramBytes);
    CMsgConn* conn = MsgConnCreate(socket, GC_PROTOCOL_GAME, GameOnReady, paramBytes, params,
                                   sizeof(connected.seed), connected.seed);
    if (!conn)
        return false;
    if (s_link)
        ReplaceGameLink();
    GameLink* link = NEW(GameLink);
    link->linkId = connected.serial;
    link->socket = socket;
    link->conn = conn;
    link->ready = false;
    link->closeTimer = false;
    link->next = s_gameLinks;
    s_gameLinks = link;
    s_link = link;
    *slot = link;
    return true;
}

void OnDisconnected(GameLink* link) {
    if (!link || link != s_link)
        return;
    SetEndCode(GC_ERR_LINK_LOST);
    if (link->ready) {
        // Told once: a connect that replaces the link before its close does not tell it again.
        link->ready = false;
        const uint32_t endCode = s_endCode;
        EvtPost(EvtContextGet(), nullptr, GC_EVT_GAME_LINK_CLOSED, &endCode, sizeof(endCode));
    }
}

void OnClosed(GameLink* link, void** slot) {
    if (!link)
        return;
    MsgConnDestroy(link->conn, false, 0);
    if (link->closeTimer)
        EvtTimerRemove(OnCloseTimer, link->linkId);
    if (link == s_link) {
        s_link = nullptr;
        s_transId = 0;
        s_maySendGoodbye = false;
        AgSetGameConn(nullptr);
    }
    FreeLink(link);
    *slot = nullptr;
}

bool RecvConnectResult(const void* record, void*) {
    GcTransComplete(RecordDword(record, 1), RecordDword(record, 2));
    return true;
}

bool RecvEndReason(const void* record, void* param) {
    if (IsGameLink(static_cast<GameLink*>(param)))
        SetEndCode(RecordDword(record, 1));
    return true;
}

bool RecvFrameQuery(const void*, void* param) {
    GameLink* link = param ? static_cast<GameLink*>(param) : s_link;
    if (!link)
        return true;
    const uint32_t frames = GrPerfGetCounter(FRAME_COUNTER, FRAME_PERIOD);
    const uintptr_t values[] = {SEND_FRAME_TIME, frames ? 1000 / frames : FRAME_MS_UNKNOWN,
                                FrameIsGamepadMode() ? 1u : 0u};
    MsgConnSend(link->conn, values, arrsize(values));
    return true;
}

bool RecvPing(const void* record, void* param) {
    if (!IsGameLink(static_cast<GameLink*>(param)))
        return true;
    const uint32_t ms = RecordDword(record, 1);
    if (ms <= PING_MAX_MS) {
        std::memmove(s_pings + 1, s_pings, sizeof(s_pings) - sizeof(s_pings[0]));
        s_pings[0] = ms;
    }
    GcPost(GC_EVT_PING, nullptr, 0);
    return true;
}

bool RecvServerText(const void* record, void*) {
    // The record's texts are terminated within their 256-character slots.
    const char16_t* texts =
        reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + 3 * sizeof(uint32_t));
    GcPostServerMessage(RecordDword(record, 1), RecordDword(record, 2), texts,
                        texts + SERVER_TEXT_RECV_CHARS);
    return true;
}

}  // namespace

CMsgConn* GcGetGameConn() {
    return s_link ? s_link->conn : nullptr;
}

uint32_t GcGetPing(uint32_t* average) {
    uint32_t sum = 0;
    uint32_t count = 0;
    for (; count < PING_ENTRIES && s_pings[count]; ++count)
        sum += s_pings[count];
    if (average)
        *average = count ? sum / count : 0;
    return s_pings[0];
}

void GcGameClearPings() {
    std::memset(s_pings, 0, sizeof(s_pings));
}

bool GcGameCmdProtocolProc(uint32_t code, HIoSocket socket, uint32_t bytes, const void* data, void** slot) {
    GameLink* link = slot ? static_cast<GameLink*>(*slot) : nullptr;
    switch (code) {
        case GC_LINK_CONNECT_FAILED:
            SetEndCode(GC_ERR_CONNECT_FAILED);
            s_transId = 0;
            return false;
        case GC_LINK_CONNECTED:
            return slot && OnConnected(socket, bytes, data, slot);
        case GC_LINK_DISCONNECTED:
            OnDisconnected(link);
            return false;
        case GC_LINK_CLOSED:
            OnClosed(link, slot);
            return false;
        case GC_LINK_DATA:
            // A replaced link's game was left when the new connect began: what it still sends is
            // read no more, or the game left would fill the game modules again after they forgot
            // it (a travel under load). Its close still comes.
            if (link && link != s_link)
                return true;
            return link && MsgConnReceive(link->conn, data, bytes, link);
        default:
            ASSERT_NO_CASE(code);
    }
}

namespace {

// Plain pointers and flags, set before any constructor runs: initialisers of other modules add
// their tables before the program's entry.
GcGameMsgTable* s_gameTables;
bool s_gameRowsRegistered;

void RegisterGameTable(const GcGameMsgTable* table) {
    MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, table->sendRows, table->sendCount, table->recvRows,
                       table->recvCount);
}

}  // namespace

void GcGetGameClientGuid(uint8_t (&guid)[16]) {
    static_assert(sizeof(guid) == GUID_BYTES);
    std::memcpy(guid, s_clientGuid, GUID_BYTES);
}

void GcGameAddMsgTable(GcGameMsgTable* table) {
    ASSERT(table);
    for (const GcGameMsgTable* added = s_gameTables; added; added = added->next)
        ASSERT(added != table);
    table->next = s_gameTables;
    s_gameTables = table;
    if (s_gameRowsRegistered)
        RegisterGameTable(table);
}

void GcGameCmdRegister() {
    MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, kSendRows, arrsize(kSendRows), kRecvRows,
                       arrsize(kRecvRows));
    for (const GcGameMsgTable* table = s_gameTables; table; table = table->next)
        RegisterGameTable(table);
    s_gameRowsRegistered = true;
    // The agent model's rows share the game protocol.
    AgentRegisterMessages(GC_PROTOCOL_GAME);
}

void GcGameCmdUnregister() {
    MsgChannelUnregister(GC_PROTOCOL_GAME, nullptr);
    s_gameRowsRegistered = false;
}

void GcGameCmdGetTables(const MsgSendDef** send, uint32_t* sendCount, const MsgRecvDef** recv,
                        uint32_t* recvCount) {
    *send = kSendRows;
    *sendCount = arrsize(kSendRows);
    *recv = kRecvRows;
    *recvCount = arrsize(kRecvRows);
}

void GcGameCmdConnect(uint32_t transId, const NetAddr& server, const void* header, uint32_t headerBytes) {
    ASSERT(!s_transId);
    if (s_link)
        ReplaceGameLink();
    s_transId = transId;
    s_endCode = 0;
    GcConnConnectGame(GC_PROTOCOL_GAME, server, header, headerBytes);
}

bool GcGameIsConnecting() {
    return s_transId != 0;
}

uint32_t GcGameGetEndCode() {
    return s_endCode;
}

void GcGameDisconnect(uint32_t reason) {
    SetEndCode(reason ? GC_ERR_LINK_LOST : GC_ERR_CANCELLED);
    if (s_maySendGoodbye) {
        s_maySendGoodbye = false;
        if (!reason && s_link) {
            const uintptr_t goodbye[] = {SEND_GOODBYE};
            MsgConnSend(s_link->conn, goodbye, arrsize(goodbye));
            MsgConnFlush(s_link->conn);
        }
    }
    if (s_link && !reason) {
        if (!s_link->closeTimer) {
            s_link->closeTimer = true;
            EvtTimerAdd(CLOSE_DELAY_SECONDS, OnCloseTimer, s_link->linkId);
        }
    } else {
        GcConnDisconnect(GC_PROTOCOL_GAME);
    }
}

void GcGameCmdSetSystemInfoProc(GcSystemInfoProc proc) {
    s_systemInfoProc = proc ? proc : OsGetSystemInfo;
}

void GcGameCmdReset() {
    ASSERT(!s_gameLinks);
    s_transId = 0;
    s_endCode = 0;
    s_maySendGoodbye = false;
    std::memset(s_clientGuid, 0, sizeof(s_clientGuid));
    GcGameClearPings();
}
