// Shared by the files of the login-server protocol only: the login link record, the receive
// handlers and the client records kept in the data archive.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Game/Net/Cli/GcInt.h"
#include "Net/Msg/Msg.h"

// Link flags.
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
