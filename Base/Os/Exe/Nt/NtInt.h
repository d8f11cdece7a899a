// Inside the I/O layer: the object and operation headers, the completion queue, the table of
// operations the public calls go through, and the hooks each part of the layer gives the others.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/List.h"

#include <atomic>
#include <cstdint>

// An assertion whose text names the check as the layer has always reported it.
#define NT_ASSERT(expr, text) \
    (static_cast<bool>(expr) ? static_cast<void>(0) : AssertFailed(text, __FILE__, __LINE__))

enum NtIoType : uint32_t {
    NT_FILE = 0,
    NT_SOCKET = 1,
    NT_SOCKET_DELETED = 2,
};

enum NtOpType : uint32_t {
    OP_SOCKET_CONNECT = 0,
    OP_SOCKET_WRITE = 1,
    OP_SOCKET_READ = 2,
    OP_FILE_READ = 3,
    OP_FILE_WRITE = 4,
    OP_PROC = 5,
    OP_FILE_NOTIFY = 6,  // this and the types after it start only when first in line
    OP_FILE_FLUSH = 7,
    OP_QUEUED_SOCKET_WRITE = 8,
    OP_QUEUED_FILE_WRITE = 9,
    OP_QUEUED_FILE_READ = 10,
};

// The byte count of a deferred operation dispatched because it became first in line.
constexpr uint32_t NT_BYTES_NONE = 0xFFFFFFFF;

// Set when an operation retires; the waiter and the operation each hold a reference.
struct NtCompleteEvent {
    std::atomic<uint32_t> refs{2};
    COsEvent event{true, false};
};
void NtCompleteEventRelease(NtCompleteEvent* signal);

struct NtConn;

// The header of every operation; the packet of the completion queue is the operation itself.
struct NtOp {
    virtual ~NtOp() = default;

    NtOp* portNext = nullptr;  // in the completion queue or the disk queue
    uint32_t portBytes = 0;    // the packet's byte count
    NtConn* conn = nullptr;    // the packet's key: the owning object, null for a posted procedure
    NtOpType opType = OP_PROC;
    uint32_t ioId = 0;
    uint32_t notify = 0;
    uint32_t pending = 1;  // not yet finished; cleared while it waits for earlier operations
    NtCompleteEvent* signalComplete = nullptr;
    TLink<NtOp> link;  // in the owner's opList
};

// The header shared by file and socket objects.
struct NtConn {
    virtual ~NtConn() = default;

    CCritSect critsect;
    NtIoType ioType = NT_FILE;
    int handle = -1;  // -1 once closed
    uintptr_t notifyParam = 0;
    TList<NtOp> opList{&NtOp::link};
    uint32_t completedIoId = 0;
    uint32_t issuedIoId = 0;
    std::atomic<int32_t> refs{1};  // the owner's, plus one per operation or read in flight
};

// Ids count from 1 and skip 0 when they wrap.
inline uint32_t NtNextIoId(uint32_t id) {
    return id == 0xFFFFFFFF ? 1 : id + 1;
}
// Under the object's lock.
inline uint32_t NtConnIssueIoId(NtConn* conn) {
    conn->issuedIoId = NtNextIoId(conn->issuedIoId);
    return conn->issuedIoId;
}
void NtConnIncRef(NtConn* conn);
void NtConnDecRef(NtConn* conn);
// Retires an operation, and the finished ones behind it, in issue order.
void NtConnCompleteOp(NtConn* conn, NtOp* op);

// The completion queue.
void NtPortPost(NtOp* op, uint32_t bytes);
bool NtIoRunning();

// ---- Hooks of the file layer (NtFile.cpp) ----
void NtFileInitialize();
void NtFileStop(uint32_t timeoutMs);  // waits for outstanding file work
void NtFileDeleteTimer();
// Dispatch on a worker; true when the operation is to be retired now.
bool NtFileDispatch(NtOp* op, uint32_t bytes);
void NtFileDestroy(NtConn* conn);

// ---- Hooks of the socket layer (NtSocket.cpp, NtListen.cpp) ----
void NtSocketInitialize();
void NtSocketStop(uint32_t timeoutMs);
void NtSocketDeleteTimer();
bool NtSocketDispatch(NtOp* op, uint32_t bytes);
void NtSocketDestroy(NtConn* conn);
bool NtConnHandlersEmpty();

// ---- The table of operations behind the public calls ----
struct NtApi {
    void (*quit)();
    void (*run)();
    void (*initialize)();
    void (*destroy)(uint32_t timeoutMs);
    void (*sleep)(uint32_t ms);
    void (*postProc)(ExePostProcFunc proc, void* param);
    void* (*pageAlloc)(size_t bytes);
    void (*pageFree)(void* pages);
    HIoFile (*fileOpen)(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                        uint32_t flags, uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime);
    HIoFile (*fileOpenAccess)(const char16_t* path, IoFileNotifyProc notifyProc, uint32_t* error,
                              uint32_t access, uint32_t creation, uint32_t share, uint32_t attributes,
                              uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime);
    void (*fileClose)(HIoFile file, uint64_t truncateSize);
    uint32_t (*fileRead)(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                         uintptr_t context);
    uint32_t (*fileWrite)(HIoFile file, uint64_t offset, const void* buffer, uint32_t bytes, uint32_t flags,
                          uintptr_t context);
    uint32_t (*fileFlush)(HIoFile file, uint64_t truncateSize, bool notify, uintptr_t context);
    uint32_t (*fileSectorSize)(HIoFile file);
    uint32_t (*fileWait)(HIoFile file, uint32_t ioId, uint32_t timeoutMs);
    uint32_t (*fileNotify)(HIoFile file, bool notify, uintptr_t context);
    void (*fileSetTime)(HIoFile file, uint64_t writeTime);
    void (*socketConnect)(uint32_t* cancelId, const NetAddr& remote, IoNotifyProc notifyProc,
                          uint32_t localAddr, uintptr_t userValue, const void* data, uint32_t bytes,
                          uint32_t timeoutMs, uint32_t localPort, uint32_t sendBufferBytes,
                          uint32_t receiveBufferBytes);
    void (*connectCancel)(IoNotifyProc notifyProc, uint32_t cancelId);
    uint32_t (*socketWrite)(HIoSocket sock, const void* data, uint32_t bytes);
    uint32_t (*socketWriteNotify)(HIoSocket sock, const void* buffer, uint32_t bytes, uintptr_t context);
    void (*disconnect)(HIoSocket sock);
    void (*deleteSocket)(HIoSocket sock);
    void (*setNotifyProc)(HIoSocket sock, IoNotifyProc notifyProc);
    void (*setWriteBlockSize)(HIoSocket sock, uint32_t bytes);
    void (*setCoalescing)(HIoSocket sock, bool enable);
    HIoListener (*listen)(uint32_t port, IoNotifyProc notifyProc, uint32_t sendBufferBytes,
                          uint32_t receiveBufferBytes, uint32_t localAddr);
    void (*stopListening)(HIoListener listener);
    void (*setListenerBuffers)(HIoListener listener, uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
};
extern const NtApi s_api;

// The implementations behind the table.
void NtQuit();
void NtRun();
void NtInitialize();
void NtDestroy(uint32_t timeoutMs);
void NtPostProc(ExePostProcFunc proc, void* param);
void* NtPageAlloc(size_t bytes);
void NtPageFree(void* pages);
HIoFile NtFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error, uint32_t flags,
                   uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime);
HIoFile NtFileOpenAccess(const char16_t* path, IoFileNotifyProc notifyProc, uint32_t* error, uint32_t access,
                         uint32_t creation, uint32_t share, uint32_t attributes, uintptr_t notifyParam,
                         uint64_t* size, uint64_t* writeTime);
void NtFileClose(HIoFile file, uint64_t truncateSize);
uint32_t NtFileRead(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                    uintptr_t context);
uint32_t NtFileWrite(HIoFile file, uint64_t offset, const void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t context);
bool NtFileReadCached(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes);
bool NtFileTakeWriteFailed(HIoFile file);
uint32_t NtFileGetWriteRefusal(HIoFile file);
uint32_t NtFileFlush(HIoFile file, uint64_t truncateSize, bool notify, uintptr_t context);
uint32_t NtFileSectorSize(HIoFile file);
uint32_t NtFileWait(HIoFile file, uint32_t ioId, uint32_t timeoutMs);
uint32_t NtFileNotify(HIoFile file, bool notify, uintptr_t context);
void NtFileSetTime(HIoFile file, uint64_t writeTime);
void NtSocketConnect(uint32_t* cancelId, const NetAddr& remote, IoNotifyProc notifyProc, uint32_t localAddr,
                     uintptr_t userValue, const void* data, uint32_t bytes, uint32_t timeoutMs,
                     uint32_t localPort, uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
void NtSocketConnectCancel(IoNotifyProc notifyProc, uint32_t cancelId);
uint32_t NtSocketWrite(HIoSocket sock, const void* data, uint32_t bytes);
uint32_t NtSocketWriteNotify(HIoSocket sock, const void* buffer, uint32_t bytes, uintptr_t context);
void NtSocketDisconnect(HIoSocket sock);
void NtSocketDelete(HIoSocket sock);
void NtSocketSetNotifyProc(HIoSocket sock, IoNotifyProc notifyProc);
void NtSocketSetWriteBlockSize(HIoSocket sock, uint32_t bytes);
void NtSocketSetNagle(HIoSocket sock, bool enable);
HIoListener NtListen(uint32_t port, IoNotifyProc notifyProc, uint32_t sendBufferBytes,
                     uint32_t receiveBufferBytes, uint32_t localAddr);
void NtListenStop(HIoListener listener);
void NtListenSetBuffers(HIoListener listener, uint32_t sendBufferBytes, uint32_t receiveBufferBytes);

// The portable I/O error of the errno left by a failed system call.
uint32_t ExeMapLastError();

// ---- Seams for tests ----
// The processor count that sizes the workers at the next initialisation (0: the system's).
void NtSetProcessorCount(uint32_t processors);
uint32_t NtWorkerCount();
// Holds the disk threads before their next transfer, so that operations stay outstanding.
void NtFileHoldDisk(bool hold);
// The connect time-out used when a connect gives none (10000 ms) and the time an accepted
// connection has to identify itself (10000 ms); 0 restores the default.
void NtSocketSetTimes(uint32_t connectMs, uint32_t identifyMs);

// ---- Server names given by the environment (VH_RESOLVE) ----
// Replaces the names the environment gave (null: read VH_RESOLVE again at the next lookup).
void NtResolveSetOverrides(const char* list);
// 1 with the address (network order) and port given for host, else 0.
uint32_t NtResolveOverride(const char* host, uint32_t* address, uint32_t* port);
