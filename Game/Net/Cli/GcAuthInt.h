// Shared by the files of the login-server protocol only: the login link record, the receive
// handlers and the client records kept in the data archive.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Game/Net/Cli/GcInt.h"
#include "Net/Msg/Msg.h"

// Link flags.
// Message ids of the login-server protocol, client to server (the unused ones are registered
// so that the table keeps its rows, but this client never sends them).
enum GcAuthSendId : uint32_t {
    AUTH_SEND_HEARTBEAT = 0,
    AUTH_SEND_USER_AND_COMPUTER = 1,
    AUTH_SEND_BUILD_AND_MACHINE = 2,
    AUTH_SEND_ACCOUNT_CHANGE_NAME = 5,
    AUTH_SEND_UNUSED_6 = 6,
    AUTH_SEND_CHARACTER_DELETE = 7,
    AUTH_SEND_UNUSED_8 = 8,
    AUTH_SEND_CHARACTER_CREATE = 9,
    AUTH_SEND_CHARACTER_PLAY = 10,
    AUTH_SEND_DISTRICT_COUNTS = 11,
    AUTH_SEND_FRIEND_UPDATE = 12,
    AUTH_SEND_LOGOUT = 13,
    AUTH_SEND_PLAYER_STATUS = 14,
    AUTH_SEND_UNUSED_16 = 16,
    AUTH_SEND_REPORT = 17,
    AUTH_SEND_UNUSED_20 = 20,
    AUTH_SEND_LANGUAGE = 22,
    AUTH_SEND_ACCOUNT_RESEND_EMAIL = 23,
    AUTH_SEND_ACCOUNT_RESET_PASS = 24,
    AUTH_SEND_ACCOUNT_CHANGE_PASS = 25,
    AUTH_SEND_FRIEND_ADD = 26,
    AUTH_SEND_FRIEND_NAME = 27,
    AUTH_SEND_ACCOUNT_DATA_CHUNK = 32,
    AUTH_SEND_ACCOUNT_DATA = 33,
    AUTH_SEND_UNUSED_34 = 34,
    AUTH_SEND_DATA_CRC = 35,
    AUTH_SEND_GAME_SERVER_BY_ID = 37,
    AUTH_SEND_CLIENT_OPTION = 38,
    AUTH_SEND_UNUSED_40 = 40,
    AUTH_SEND_GAME_SERVER = 41,
    AUTH_SEND_CHARACTER_RENAME = 42,
    AUTH_SEND_UNUSED_46 = 46,
    AUTH_SEND_UNUSED_49 = 49,
    AUTH_SEND_CHARACTER_PAID_RENAME = 55,
    AUTH_SEND_LOGIN = 56,
};

// Message ids of the login-server protocol, server to client.
enum GcAuthRecvId : uint32_t {
    AUTH_RECV_HEARTBEAT = 0,
    AUTH_RECV_HELLO = 1,
    AUTH_RECV_BETA_INVITE_COUNT = 2,
    AUTH_RECV_COMPLETE = 3,
    AUTH_RECV_TEXT = 4,
    AUTH_RECV_CHARACTER = 7,
    AUTH_RECV_ADDRESS = 8,
    AUTH_RECV_GAME_SERVER = 9,
    AUTH_RECV_FRIEND_INFO = 10,
    AUTH_RECV_FRIEND_STATUS = 11,
    AUTH_RECV_FRIEND_MESSAGE = 12,
    AUTH_RECV_SERVER_MESSAGE = 13,
    AUTH_RECV_MESSAGE = 16,
    AUTH_RECV_ACCOUNT = 17,
    AUTH_RECV_NEW_MESSAGE = 18,
    AUTH_RECV_MESSAGE_LIST_END = 19,
    AUTH_RECV_ACCOUNT_STATUS = 20,
    AUTH_RECV_ACCOUNT_DATA = 22,
    AUTH_RECV_DATA_FILE_CHUNK = 23,
    AUTH_RECV_RIGHTS_UPDATED = 24,
    AUTH_RECV_DISTRICT_COUNTS = 26,
    AUTH_RECV_COMPLETE_VALUES = 27,
    AUTH_RECV_FRIEND_NOTICE = 32,
    AUTH_RECV_FRIEND_NOTICE_2 = 33,
};

// A password digest as the protocol carries it.
constexpr MsgField AUTH_DIGEST = MsgBytesAlt(20);

constexpr uint32_t GC_AUTH_LINK_PENDING = 0x1;    // made, hello not received yet
constexpr uint32_t GC_AUTH_LINK_RETIRED = 0x2;    // was the login link of an older generation
constexpr uint32_t GC_AUTH_LINK_LOGGED_IN = 0x4;  // set by the account reply

// One connected login socket.
struct GcAuthLink {
    uint32_t linkId;
    uint32_t challenge;
    TLink<GcAuthLink> link;
    HIoSocket socket;
    CMsgConn* conn;
    uint32_t flags;
    bool chunkOverflow;      // the current data-file transfer outgrew its buffer
    TArray<uint8_t> chunks;  // data-file chunks of the current transfer
};

// ---- GcAuthCmd.cpp ----
// The login link, or null.
GcAuthLink* GcAuthGetLoginLink();
void GcAuthSendHeartbeat(GcAuthLink* link);
// Message 35 with the data file's CRC.
void GcAuthSendDataCrc(GcAuthLink* link);
// This link becomes the login link: heartbeat now and every period, data file CRC, uncounted.
void GcAuthBecomeLoginLink(GcAuthLink* link);

// ---- GcAuthRecv.cpp ----
// The receive rows; the count is what the table holds so far.
const MsgRecvDef* GcAuthGetRecvRows(uint32_t* count);

// ---- GcAuthStore.cpp ----
// The cached login-server address becomes address; the record is rewritten when it changed.
void GcAuthCacheAddress(const NetAddr& address);
// Opens the data file for the CRC of the hello; Close drops it (shut-down).
void GcAuthDataFileOpen();
void GcAuthDataFileClose();
// The data file's CRC-32: read from the file the first time, else the one kept.
uint32_t GcAuthDataFileCrc();
// One data-file chunk of the link (empty: the transfer's end).
void GcAuthDataFileChunk(GcAuthLink* link, uint32_t bytes, const uint8_t* data);
