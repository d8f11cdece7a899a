// The game client's single entry to its servers. Every operation runs on the main event loop's
// thread; every outcome reaches the caller as an event posted to the main event context (the codes
// and payloads are in GcEvents.h).
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"

#include <cstdint>

class CMsgConn;
struct MsgSendDef;
struct MsgRecvDef;

// A link status or request result that is not known yet.
constexpr uint32_t NET_PENDING = 0xFFFFFFFF;

// ---- Set-up and shut-down ----
// False ends the program's start. port: the server port of the file-server client.
bool GcInit(uint32_t port);
void GcDestroy();
// The login server's address from the command line: a dotted IPv4 address, optionally with a port.
void GcConnSetLoginServer(const char16_t* server);

// ---- Login and account ----
// Null name and password resume the portal session; a null character name means the current one
// and logs in without a character.
void GcLoginPortal(const char16_t* loginName, const char16_t* password, const char16_t* characterName);
void GcLoginPlatform(bool flag, const char16_t* loginName);
void GcLogout();
void GcCancelRequest(uint32_t kind);
void GcAccountChangeName(const char16_t* newName, const char16_t* password);
void GcAccountChangePass(const char16_t* oldPassword, const char16_t* newPassword);
void GcAccountResendEmail();
void GcAccountResetPass(const char16_t* accountName);
// The account's preference blob (at most 2048 bytes): 1 when stored or unchanged, 0 while the
// account data is not known or the login link is not logged in.
uint32_t GcAccountSetData(uint32_t bytes, const void* data);
// Copies the stored account data; *bytes is the capacity on entry and the size on return.
void GcAccountGetData(void* data, uint32_t* bytes);

// ---- Characters ----
constexpr uint32_t GC_CHARACTER_SUMMARY_BYTES = 64;
struct GcCharacterInfo {
    uint32_t deletion;  // 0, or 3600 once a delete succeeded
    uint32_t summaryBytes;
    uint8_t id[16];
    char16_t name[20];
    uint8_t summary[GC_CHARACTER_SUMMARY_BYTES];
    uint32_t value;
};
void GcCharacterCreate(const char16_t* name, const uint8_t (&characterId)[16], uint32_t summaryBytes,
                       const void* summary);
void GcCharacterDelete(const char16_t* name);
void GcCharacterPlay(const char16_t* name);
void GcCharacterRename(const char16_t* oldName, const char16_t* newName);
void GcCharacterPaidRename(const char16_t* oldName, const char16_t* newName);
// False and a zeroed record past the end.
bool GcGetCharacterByIndex(uint32_t index, GcCharacterInfo* info);
// Null name: the current character. False and a zeroed record when unknown.
bool GcGetCharacterInfo(const char16_t* name, GcCharacterInfo* info);
// The account's character slots of the last login, at least GC_CHARACTER_SLOTS_MIN.
constexpr uint32_t GC_CHARACTER_SLOTS_MIN = 2;
uint32_t GcGetCharacterSlotCount();

// ---- Friends and messages ----
void GcFriendAdd(const char16_t* ownCharacterName, const char16_t* friendName, uint32_t category);
void GcFriendUpdate(const uint8_t (&friendId)[16], const char16_t* friendName, uint32_t category);
void GcFriendGetName(const uint8_t (&friendId)[16], const char16_t* name);
struct GcMessageInfo {
    uint8_t key[16];
    uint32_t value;
    char16_t firstName[20];
    char16_t secondName[20];
    uint64_t time;  // 100 ns since 1601
    char16_t text[256];
};
bool GcGetMessageInfo(const uint8_t (&key)[16], GcMessageInfo* info);

// ---- Game servers ----
constexpr uint32_t GC_TERRITORY_CURRENT = 0xFFFFFFFD;  // -3
void GcDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
void GcGameRequestServer(uint32_t a, uint32_t b, uint32_t c, uint32_t territory,
                         const char16_t* characterName, const uint8_t (&characterId)[16],
                         const uint8_t (&secondId)[16], uint32_t value);
void GcGameRequestDefaultServer();
// Ends the game link (reason 1: the program resumed from a suspend).
void GcGameDisconnect(uint32_t reason);
void GcGameConnect(uint32_t a, uint32_t b, const NetAddr& server, uint32_t c, uint32_t d, uint32_t e);
CMsgConn* GcGetGameConn();

// One module's rows of the game-server protocol. The end of the game client (GcDestroy) drops
// the protocol's whole channel, so the game link registers every added table again, beside its
// own rows, each time it starts (GcInit); a table added while the client runs is registered at
// once. The table and its rows live as long as the program.
struct GcGameMsgTable {
    const MsgSendDef* sendRows;
    uint32_t sendCount;
    const MsgRecvDef* recvRows;
    uint32_t recvCount;
    GcGameMsgTable* next;  // the game link's list
};
// Start-up initialisers may call it before the program's entry.
void GcGameAddMsgTable(GcGameMsgTable* table);

// ---- Portal helpers ----
struct GcAccountAliases {
    const char16_t* const* aliases;
    uint32_t count;
};
void GcSelectAccountAlias(const char16_t* alias);
void GcGetAccountAliases(GcAccountAliases* aliases);
void GcPortalSendOtp(const char16_t* code, bool allowlist);

// ---- Direct sends on the login link ----
void GcSetLanguage(uint32_t language);
void GcSetPlayerStatus(uint32_t status);
// 0, or the login link's error when it is not up.
uint32_t GcSendClientOption(uint8_t option);
uint32_t GcSendReport(const char16_t* text);

// ---- Queries ----
uint32_t GcGetLoginKind();  // 0 none, 1 portal, 2 another provider
uint32_t GcGetTerritory();
uint32_t GcGetCurrentTerritory();
void GcSetCurrentTerritory(uint32_t territory);
void GcGetAccountName(char16_t* buffer, uint32_t chars);
// How the last login went: 0 none yet, 1 through the portal's own accounts, 2 through another
// provider (the store platform).
uint32_t GcGetLoginMethod();
// The login link's error, or the hello status; *value the hello value.
uint32_t GcGetHelloValue(uint32_t* value);
uint32_t GcGetFileStatus();
// The newest round-trip time; *average over the entries before the first zero (0 when none).
uint32_t GcGetPing(uint32_t* average);
void GcGetNetStats(float* value, uint32_t* count);
void GcSetNetStats(float value, uint32_t count);
uint32_t GcGetRenameCount();
void GcAddRenameCount();
void GcGetMachineId(uint8_t* guid);
// The game link's own client id of this run (zeros before the first ready link), as messages 10
// and 11 carried it.
void GcGetGameClientGuid(uint8_t (&guid)[16]);
uint32_t GcIsCharacterReady();
uint32_t GcCheckLoginLink();
void GcSetSendInterval(uint32_t ms);

// ---- The remembered login ----
void GcCredentialRead();
void GcCredentialWrite(const char16_t* userName, const char16_t* password);
void GcCredentialDelete();
