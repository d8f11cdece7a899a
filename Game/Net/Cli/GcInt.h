// The seams between the parts of the game client: the connection layer (GcConn, GcSrv), the
// request machine and account state (GcTrans, GcApi), the login-server protocol (GcAuthCmd), the
// game-server link (GcGameCmd) and the set-up (Gc). Everything here runs on the main event loop's
// thread unless a comment says otherwise.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

class CEvtContext;
class CMsgConn;
struct MsgQueue;

// ---- Shared (GcCore.cpp) ----
// The main event context every result is posted to, and the client's message queue.
void GcSetContext(CEvtContext* context);
CEvtContext* GcGetContext();
void GcSetMsgQueue(MsgQueue* queue);
MsgQueue* GcGetMsgQueue();
// Posts code with its payload to the main event context, with no target.
void GcPost(uint32_t code, const void* data, uint32_t bytes);
// Posts code 46: two values and two texts (zero-padded to 512 characters each).
void GcPostServerMessage(uint32_t value1, uint32_t value2, const char16_t* text1, const char16_t* text2);

// A little-endian record written field by field over zeros: the payloads posted to the main
// context and the records sent whole on a link.
class CGcPayload : public TMsgRecordWriter<2056, CGcPayload> {
public:
    // A wide field from narrow text of at most textBytes bytes, each byte one character.
    CGcPayload& Widen(const char* text, uint32_t textBytes, uint32_t chars);
    // Checks the size against the code's before posting.
    void Post(uint32_t code);
};

constexpr uint32_t GC_PROTOCOL_GAME = 0;
constexpr uint32_t GC_PROTOCOL_LOGIN = 3;
constexpr uint32_t GC_BUILD_ID = 38222;
constexpr uint32_t GC_PROGRAM_ID = 1;
constexpr uint32_t GC_LOGIN_HEADER_BYTES = 16;
constexpr uint32_t GC_GAME_HEADER_BYTES = 64;

// Link errors besides the server's own codes.
enum : uint32_t {
    GC_ERR_CANCELLED = 1,
    GC_ERR_CONNECT_FAILED = 5,
    GC_ERR_LINK_LOST = 7,
    GC_ERR_REQUEST_END = 14,
    GC_ERR_NO_ADDRESS = 26,
    GC_ERR_NO_CONNECTION = 58,
};

// ---- Set-up, portal and store-platform logins (Gc.cpp) ----
// The posted id that carries a portal result from the thread that produced it to the main
// context, where it is acted on.
constexpr uint32_t GC_POSTED_PORTAL = 0x47430001;
// Posts a portal result of operation id operationId to context. A result whose operation id is
// no longer the portal's current one when the context reaches it is dropped.
void GcPortalPostResult(CEvtContext* context, uint32_t operationId, uint32_t operation, uint32_t bytes,
                        const void* result);

// ---- Connection layer, worker side (GcConn.cpp) ----
// Codes of a protocol handler.
enum : uint32_t {
    GC_LINK_CONNECT_FAILED = 0,
    GC_LINK_CONNECTED = 1,  // data: GcConnected
    GC_LINK_DISCONNECTED = 2,
    GC_LINK_CLOSED = 3,
    GC_LINK_DATA = 4,
};
struct GcConn;
// The payload of a connected socket (posted id 5).
struct GcConnected {
    HIoSocket socket;
    GcConn* conn;
    NetAddr address;
    uint32_t protocol;
    uint32_t serial;   // the link id
    uint8_t seed[20];  // the key-exchange seed
};
// False drops the connection. slot: the handler's own object for this link.
using GcProtocolProc = bool (*)(uint32_t code, HIoSocket socket, uint32_t bytes, const void* data,
                                void** slot);

void GcConnInit(uint32_t port);
// True when a new lookup generation began.
bool GcConnConnectLogin(uint32_t generation, const NetAddr& cachedAddress);
// The game server is reached on the module's port, or on the login server's where one was named
// with its port.
void GcConnConnectGame(uint32_t protocol, const NetAddr& server, const void* header, uint32_t headerBytes);
void GcConnDisconnect(uint32_t protocol);
uint32_t GcConnLoginStatus();
void GcConnRelease(GcConn* conn);
void GcConnShutdown();
void GcConnWait();
void GcConnMakeGameHeader(uint8_t (&header)[GC_GAME_HEADER_BYTES], uint32_t a, uint32_t b, uint32_t c,
                          const uint8_t (&accountId)[16], const uint8_t (&characterId)[16], uint32_t d,
                          uint32_t e);
// Posted ids of the connection events (the event side stops their dispatch).
enum : uint32_t {
    GC_CONN_FAILED = 4,     // no target; protocol (4 bytes)
    GC_CONN_CONNECTED = 5,  // no target; GcConnected
    GC_CONN_CLOSED = 6,     // target: the serial
    GC_CONN_UNLINK = 7,     // target: the serial; posted by the event side after 6
    GC_CONN_DATA = 8,       // target: the serial; the received bytes
    GC_CONN_LOOKUP_DONE = 9,
};
// The hash of both connection tables: the table hash over the key's four bytes.
uint32_t GcHashDword(uint32_t key);
// The event side takes over the connected event's reference for its link: conn when it is still
// the live record of serial with that reference untaken, else null (shut down meanwhile).
GcConn* GcConnClaim(uint32_t serial, GcConn* conn);
// Drops the references of connected events that no link took (their events were never handled).
void GcConnReleaseUnclaimed();
// Sets the serial counter; the next record takes the next free serial after value (tests of the
// wrap and of serials still in use).
void GcConnSetSerial(uint32_t value);

// ---- Connection layer, event side (GcSrv.cpp) ----
// Registers the connection-event handler (event 36, priority 1) on the current context.
void GcSrvInit();
// Every remaining link is closed (handler code 3) and freed.
void GcSrvShutdown();
// Disconnects every linked socket.
void GcSrvDisconnectAll();
// Replaces the protocol handler of a protocol (0 or 3) for tests; null restores the default.
void GcSrvSetProtocolProc(uint32_t protocol, GcProtocolProc proc);

// ---- Request machine (GcTrans.cpp) ----
void GcRunRequests();
void GcCancelRequests(uint32_t mask);
// Deletes every queued request without posting (shut-down).
void GcDeleteRequests();
bool GcTransComplete(uint32_t transId, uint32_t error);
void GcTransRecvText(uint32_t transId, const char16_t* text);
void GcTransRecvAddress(uint32_t transId, uint32_t value, const NetAddr& address, uint32_t error);
void GcTransCompleteValues(uint32_t transId, uint32_t value1, uint32_t value2, uint32_t error);
void GcPostRequestEnd();
// Sets the module-wide sequence counter (tests of its wrap).
void GcTransSetSequence(uint32_t value);
// The links as the request machine sees them. The real ones are the login-server protocol, the
// game link and the connection layer; tests put their own in place to drive requests without
// sockets. loginStatus and gameStatus are the link statuses of protocols 3 and 0.
struct GcTransLinks {
    uint32_t (*loginStatus)(uint32_t* linkId);
    uint32_t (*gameStatus)();
    bool (*connectLogin)(uint32_t generation, const NetAddr& cachedAddress);
    bool (*gameIsConnecting)();
    void (*gameConnect)(uint32_t transId, const NetAddr& server, const void* header, uint32_t headerBytes);
    void (*gameDisconnect)(uint32_t reason);
    bool (*isLoggedIn)();
    // When set, every request reports its kind and sequence id here in place of sending its
    // messages.
    void (*send)(uint32_t kind, uint32_t transId);
};
// null: the real links.
void GcTransSetLinks(const GcTransLinks* links);

// ---- Account state and results (GcApi.cpp) ----
// The receivers of the login-server protocol hand their data here; each checks the waiting
// request's kind and state itself.
// The account's character slot count of the login reply.
void GcApiRecvCharacterSlots(uint32_t transId, uint32_t slots);
void GcApiRecvAccount(uint32_t transId, uint32_t territory, uint32_t value, const uint8_t (&accountId)[16],
                      const uint8_t (&characterId)[16], uint8_t accountByte, uint32_t renameCount);
void GcApiRecvAccountStatus(uint32_t transId, uint32_t status);
void GcApiRecvAccountData(uint32_t transId, uint32_t bytes, const void* data);
void GcApiRecvCharacter(uint32_t transId, const uint8_t (&characterId)[16], uint32_t value,
                        const char16_t* name, uint32_t summaryBytes, const void* summary);
// pairs: count {index byte, count byte} items.
void GcApiRecvDistrictCounts(uint32_t transId, uint32_t count, const uint8_t* pairs);
void GcApiRecvGameServer(uint32_t transId, uint32_t a, uint32_t b, const NetAddr& address, uint32_t value);
void GcApiRecvFriendInfo(uint32_t transId, uint32_t value, const uint8_t (&friendId)[16],
                         const char16_t* name);
// Appends a message record; notify posts code 48 with its key.
void GcApiAddMessage(uint32_t value, uint32_t packedDate, const uint8_t (&key)[16], const char16_t* firstName,
                     const char16_t* secondName, const char16_t* text, bool notify);
void GcApiMessageListEnd(uint32_t value);
// Record the hello value (status 0) and the data-file status; the protocol posts codes 10 and 51.
void GcApiSetHello(uint32_t value);
void GcApiSetFileStatus(uint32_t status);
// Login set-up by the portal side: remembers provider, login name, password and the requested
// character (null: the current one, and the login goes without a character).
void GcApiBeginLogin(const char16_t* provider, const char16_t* loginName, const char16_t* password,
                     const char16_t* characterName);
// The login request (kind 1) for the portal's user id and one-time token; runs the queue.
void GcApiMakeLoginRequest(const uint8_t (&userId)[16], const uint8_t (&token)[16]);
// Posts code 14 for a login that failed before any request: error, the portal's error record
// (null: none) and, for errors 244 and 249, the account name in place of the login name.
void GcApiPostLoginFailure(uint32_t error, const uint16_t* portalError, const char16_t* accountName);
// Clears the account state (shut-down and tests).
void GcApiReset();

// ---- Login-server protocol (GcAuthCmd.cpp) ----
// The data-file status after a transfer that could not be stored.
constexpr uint32_t GC_AUTH_ERR_DATA_FILE = 257;
constexpr uint32_t GC_AUTH_DATA_FILE_ID = 10;
constexpr uint32_t GC_AUTH_DATA_FILE_MAX_BYTES = 0x8000;
// Size and CRC, then at most the compressed form of the largest file (never above its size).
constexpr uint32_t GC_AUTH_DATA_CHUNK_MAX_BYTES = 8 + GC_AUTH_DATA_FILE_MAX_BYTES;
// A cached login-server address older than this many seconds is not used.
constexpr uint32_t GC_AUTH_ADDRESS_MAX_AGE = 43199;
constexpr uint32_t GC_AUTH_ACCOUNT_CHUNK_BYTES = 512;
bool GcAuthCmdProtocolProc(uint32_t code, HIoSocket socket, uint32_t bytes, const void* data, void** slot);
// Registers protocol 3's tables and opens the data file; Unregister undoes both.
void GcAuthCmdRegister();
void GcAuthCmdUnregister();
// 0 and the link id with a login link; otherwise NET_PENDING or the connection layer's status.
uint32_t GcAuthCmdQueryServerError(uint32_t* linkId);
bool GcAuthCmdIsLoggedIn();
// Forgets the login link and its heartbeat timer (a new lookup generation began).
void GcAuthCmdForgetLoginLink();
void GcAuthCmdDisconnectLoginLink();
// The cached login-server address (24 zero bytes when none or too old).
const NetAddr& GcAuthCmdGetCachedAddress();
// The senders; each needs the login link up (the request machine sends only then).
void GcAuthCmdSendLogin(uint32_t transId, const uint8_t (&userId)[16], const uint8_t (&token)[16],
                        const char16_t* characterName, const char16_t* provider);
void GcAuthCmdSendAccountChangeName(uint32_t transId, const uint8_t (&oldDigest)[20],
                                    const uint8_t (&newDigest)[20], const char16_t* newName);
void GcAuthCmdSendAccountChangePass(uint32_t transId, const uint8_t (&oldDigest)[20],
                                    const uint8_t (&newDigest)[20]);
void GcAuthCmdSendAccountResendEmail(uint32_t transId);
void GcAuthCmdSendAccountResetPass(uint32_t transId, const char16_t* accountName);
void GcAuthCmdSendAccountData(uint32_t transId, uint32_t bytes, const void* data);
void GcAuthCmdSendCharacterDelete(uint32_t transId, const char16_t* name);
void GcAuthCmdSendCharacterCreate(uint32_t transId, const char16_t* name, uint32_t summaryBytes,
                                  const void* summary);
void GcAuthCmdSendCharacterPlay(uint32_t transId, const char16_t* name);
void GcAuthCmdSendCharacterRename(uint32_t transId, const char16_t* oldName, const char16_t* newName);
void GcAuthCmdSendCharacterPaidRename(uint32_t transId, const char16_t* oldName, const char16_t* newName);
void GcAuthCmdSendDistrictCounts(uint32_t transId, uint32_t a, uint32_t b, uint32_t c);
void GcAuthCmdSendGameServer(uint32_t transId, uint32_t a, uint32_t b, uint32_t c, uint32_t territory,
                             const uint8_t (&secondId)[16], uint32_t value);
void GcAuthCmdSendFriendUpdate(uint32_t transId, uint32_t category, const uint8_t (&friendId)[16]);
void GcAuthCmdSendFriendAdd(uint32_t transId, uint32_t category, const char16_t* ownName,
                            const char16_t* friendName);
void GcAuthCmdSendFriendGetName(uint32_t transId, const uint8_t (&friendId)[16], const char16_t* name);
// Logout (message 13) when the link is up; clears the logged-in flag.
void GcAuthCmdSendLogout();
// The protocol's tables as registered (for servers in tests).
struct MsgSendDef;
struct MsgRecvDef;
void GcAuthCmdGetTables(const MsgSendDef** send, uint32_t* sendCount, const MsgRecvDef** recv,
                        uint32_t* recvCount);
// Forgets what was read of the client records, so that the next use reads them again (tests).
void GcAuthCmdForgetRecords();

// ---- Game-server link (GcGameCmd.cpp) ----
bool GcGameCmdProtocolProc(uint32_t code, HIoSocket socket, uint32_t bytes, const void* data, void** slot);
void GcGameCmdRegister();
void GcGameCmdUnregister();
void GcGameCmdConnect(uint32_t transId, const NetAddr& server, const void* header, uint32_t headerBytes);
bool GcGameIsConnecting();
uint32_t GcGameGetEndCode();
void GcGameDisconnect(uint32_t reason);
void GcGameClearPings();
struct MsgSendDef;
struct MsgRecvDef;
// The rows this module registers for protocol 0 (with the least rows of messages 10 and 11),
// for a test server that mirrors them.
void GcGameCmdGetTables(const MsgSendDef** send, uint32_t* sendCount, const MsgRecvDef** recv,
                        uint32_t* recvCount);
// Where the system information of the first ready link comes from (null: the platform layer's
// OsGetSystemInfo, which times the processor's clock).
struct OsSystemInfo;
using GcSystemInfoProc = void (*)(OsSystemInfo* info);
void GcGameCmdSetSystemInfoProc(GcSystemInfoProc proc);
// Back to the state of a new run: no connect, no end code, no client GUID, no pings (tests; no
// link may be open).
void GcGameCmdReset();
