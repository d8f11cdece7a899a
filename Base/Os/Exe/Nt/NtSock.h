// Inside the socket layer: the socket object, the connect operation, and what the socket calls
// (NtSocket.cpp) and the listen thread with its listeners (NtListen.cpp) give each other.
//
// The listen thread ("NtListen") also watches every socket through epoll, edge-triggered: when a
// socket turns readable or writable it moves the bytes of the operation outstanding on it and
// posts that operation to the completion queue, as the system would finish it. Everything it
// looks at is guarded by the socket's lock, and objects are freed only on the thread's next round,
// so a readiness event never reaches freed memory.
#pragma once

#include "Base/Os/Exe/Nt/NtInt.h"

struct NtWriteOp;
struct NtConnectOp;

struct NtSocket : NtConn {
    TLink<NtSocket> acceptLink;  // awaiting identification
    uint32_t protocol = 0;
    IoNotifyProc notifyProc = nullptr;
    uint32_t buffered = 0;
    NtOp opRead;  // the one read, reused
    IoReadRecord readRecord = {};
    uint32_t writeBlockSize = 0;
    uint32_t startTime = 0;
    NetAddr peer = {};  // of an accepted socket
    uint8_t buffer[IO_SOCKET_READ_BYTES];

    // What the listen thread finishes when the socket is ready (under the socket's lock).
    bool readPending = false;
    NtWriteOp* writeOp = nullptr;  // the started write
    uint32_t writeSent = 0;
    NtConnectOp* connectOp = nullptr;  // the connect, not yet posted
    uint32_t connectSent = 0;          // of its first data
    NtSocket* graveNext = nullptr;
};

// A queued write: a copy of the data follows the record, or, for a notified write, the record
// points at the caller's buffer.
struct NtWriteOp : NtOp {
    uint32_t timeQueued = 0;
    uint32_t capacity = 0;
    bool copying = false;
    IoWriteRecord record = {};
};

struct NtConnectOp : NtOp {
    TLink<NtConnectOp> connectLink;  // the connect list, in deadline order
    uint32_t cancelId = 0;
    NetAddr remote = {};
    IoNotifyProc notifyProc = nullptr;
    uintptr_t userValue = 0;
    uint32_t deadline = 0;
    const uint8_t* data = nullptr;  // a copy of the first data
    uint32_t bytes = 0;
    bool established = false;  // the system connected; the first data may still be going out
    bool connected = false;    // and the first data went out
    NtSocket* sock = nullptr;
};

// ---- NtSocket.cpp ----
NtSocket* NtSocketNew();
// Under the socket's lock: takes the socket out of the object and closes it abortively (the peer
// sees a reset); the operations outstanding on it complete with 0 bytes.
void NtSocketCloseLocked(NtSocket* sock);
void NtSocketStartRead(NtSocket* sock);
// The listen thread: the socket turned ready (epoll events).
void NtSocketReady(NtSocket* sock, uint32_t events);
void NtSocketSetBuffers(int fd, uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
void NtSocketAbortiveClose(int fd);

// ---- NtListen.cpp ----
extern CCritSect s_socketLock;  // the connect list, the listeners and the listen thread
extern TList<NtConnectOp> s_connectList;
// Under s_socketLock.
void NtListenStartThread();
// Wakes the listen thread to look at the connect list again.
void NtListenWake();
// Adds a socket to the listen thread's watch; false when the system refuses.
bool NtListenWatch(NtSocket* sock);
// Frees a socket object once the listen thread can hold no event of it any more.
void NtListenBury(NtSocket* sock);
uint32_t NtListenConnectTimeout();
// A read on a socket without a notify procedure: identifies the connection by its first bytes.
uint32_t NtListenIdentify(NtSocket* sock, IoReadRecord* record);
void NtListenUnaccept(NtSocket* sock);
int32_t NtListenIdentifyTimerProc(uintptr_t param);
