// The I/O layer: one completion queue served by the worker threads ("NtWorker", two per processor,
// at most 32). Every file and socket completion, posted procedure and idle procedure runs on a
// worker, and a worker may never block outside an idle procedure (AssertCanWait). Operations of
// one file or socket retire in the order they were issued, whatever order they finish in.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"

#include <cstddef>
#include <cstdint>

// ---- Run, quit, posted and idle procedures ----

// Creates the queue, the quit event and the workers; later calls do nothing until ExeIoDestroy.
// The first call registers ExeIoDestroy to run at process exit.
void ExeIoInitialize();
// Stops files (one still open is fatal), sockets, the workers, the timer thread (no timer and no
// idle procedure may remain), the lookup thread and the thread watch.
void ExeIoDestroy();

// The processors the layer serves (the system's, or the count a test set): helpers of other modules
// that run beside the workers size themselves by it.
uint32_t ExeIoProcessorCount();

// Wakes every worker once, then returns when ExeQuit has been called (at once when it already
// was, or when the layer was never initialised).
void ExeRun();
void ExeQuit();

using ExePostProcFunc = void (*)(void* param);
// A worker later calls proc(param).
void ExePostProc(ExePostProcFunc proc, void* param);

// Whole pages, committed read-write.
void* ExePageAlloc(size_t bytes);
void ExePageFree(void* pages);

// Called on a worker with the worker's precise clock and its number (1..N); returns the
// milliseconds until it wants to run again (0: as soon as the queue is empty). At most half of
// the workers run idle procedures at once, and idle procedures may wait.
using ExeIdleProc = uint32_t (*)(uint32_t nowMs, uint32_t workerNumber);
constexpr uint32_t EXE_IDLE_NO_WISH = 0xFFFFFFFF;
void ExeIdleProcAdd(ExeIdleProc proc);
void ExeIdleProcRemove(ExeIdleProc proc);

// ---- Files ----

struct NtFile;
using HIoFile = NtFile*;

// Results of opening and of flushes.
constexpr uint32_t IO_ERROR_SUCCESS = 0;
constexpr uint32_t IO_ERROR_NOT_FOUND = 2;       // or not a disk file
constexpr uint32_t IO_ERROR_PATH_NOT_FOUND = 3;  // or unreachable, or an unexpected system error
constexpr uint32_t IO_ERROR_ACCESS_DENIED = 4;   // or already exists
constexpr uint32_t IO_ERROR_SHARING = 5;         // another open holds the file

// IoFileOpen flags.
constexpr uint32_t IO_FILE_OPEN_CREATE = 1;
constexpr uint32_t IO_FILE_OPEN_UNBUFFERED = 2;  // sector-aligned transfers, random access
constexpr uint32_t IO_FILE_OPEN_NO_CREATE = 4;   // with IO_FILE_OPEN_CREATE: do not create after all
constexpr uint32_t IO_FILE_OPEN_READ_ONLY = 8;

// IoFileRead and IoFileWrite flags (not both).
constexpr uint32_t IO_FILE_RW_NOTIFY = 1;  // call the notify procedure when the transfer is done
constexpr uint32_t IO_FILE_RW_SYNC = 2;    // return only when the transfer is done

constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~uint64_t(0);

// Notification codes and their records.
constexpr uint32_t IO_FILE_NOTIFY_FLUSH = 0;
constexpr uint32_t IO_FILE_NOTIFY_READ = 1;
constexpr uint32_t IO_FILE_NOTIFY_NOTIFY = 2;
constexpr uint32_t IO_FILE_NOTIFY_WRITE = 3;
struct IoFileFlushRecord {
    uintptr_t context;
    uint32_t ioId;
    uint32_t error;
};
struct IoFileRwRecord {
    uintptr_t context;
    uint32_t ioId;
    uint64_t offset;
    void* buffer;
    uint32_t bytes;
    uint32_t refused;  // a write the disk did not take whole (full, or the file made read-only)
};
struct IoFileNotifyRecord {
    uintptr_t context;
    uint32_t ioId;
};
// Called on a worker. Read and write notifications come as each transfer finishes, so two of one
// file may run at once; notify and flush ones only after every earlier operation has retired.
using IoFileNotifyProc = void (*)(HIoFile file, uint32_t code, const void* record, uintptr_t* notifyParam);

// fullPath must be a full path. Unless read-only, the file is opened for reading and writing and
// held exclusively; when that fails or is not asked for (without IO_FILE_OPEN_CREATE), it is
// opened for reading, shared with other readers, and *error keeps why it is read-only. Returns
// null with *error on failure. size and writeTime (FILETIME) may be null.
HIoFile IoFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error, uint32_t flags,
                   uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime);

// The open with explicit access, creation and sharing; no fallback.
constexpr uint32_t IO_ACCESS_READ = 1;
constexpr uint32_t IO_ACCESS_WRITE = 2;
constexpr uint32_t IO_CREATE_NEW = 1;
constexpr uint32_t IO_CREATE_ALWAYS = 2;
constexpr uint32_t IO_OPEN_EXISTING = 3;
constexpr uint32_t IO_OPEN_ALWAYS = 4;
constexpr uint32_t IO_TRUNCATE_EXISTING = 5;
constexpr uint32_t IO_SHARE_READ = 1;
constexpr uint32_t IO_SHARE_WRITE = 2;
constexpr uint32_t IO_ATTR_UNBUFFERED = 1;
HIoFile IoFileOpenAccess(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                         uint32_t access, uint32_t creation, uint32_t share, uint32_t attributes,
                         uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime);

// The object goes when its last operation has retired. No notifying operation may be pending.
void IoFileClose(HIoFile file, uint64_t truncateSize);
// Return the operation's id (never 0). Unbuffered files need sector-aligned offset, size and buffer.
uint32_t IoFileRead(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                    uintptr_t context);
uint32_t IoFileWrite(HIoFile file, uint64_t offset, const void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t context);
// The whole read done at once on the calling thread when the system holds every byte of it in
// memory (true); false, with the buffer's contents undefined, when it would wait for the disk,
// reach past the end or is large. No operation is made: nothing is notified and no id is used.
// Like a read issued at the same moment, it may or may not see a write still in flight.
bool IoFileReadCached(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes);
// Whether a write of the file failed (logged once) since the last call; a failed write completes
// like any other, so its owner asks here once its writes are retired.
bool IoFileTakeWriteFailed(HIoFile file);
// The system's error (OS_ERROR_*) of the last write of the file the disk refused (a write it took
// only in part counts as refused for want of space), 0 while none was; it stays once set.
uint32_t IoFileGetWriteRefusal(HIoFile file);
// Runs once every earlier operation has retired; writes issued after it wait for it.
uint32_t IoFileFlush(HIoFile file, uint64_t truncateSize, bool notify, uintptr_t context);
// Runs (and notifies, when asked) once every earlier operation has retired.
uint32_t IoFileNotify(HIoFile file, bool notify, uintptr_t context);
// 1 when the operation has retired, 0 when not within timeoutMs.
uint32_t IoFileWait(HIoFile file, uint32_t ioId, uint32_t timeoutMs);
// Unbuffered files only.
uint32_t IoFileSectorSize(HIoFile file);
void IoFileSetTime(HIoFile file, uint64_t writeTime);
bool IoFileDelete(const char16_t* path);

// ---- Sockets ----

struct NtSocket;
using HIoSocket = NtSocket*;

// Notification codes.
constexpr uint32_t IO_NOTIFY_CONNECT_FAILED = 0;  // socket null, IoConnectRecord
constexpr uint32_t IO_NOTIFY_CONNECTED = 1;       // IoConnectRecord; non-zero: start reading
constexpr uint32_t IO_NOTIFY_CLOSED = 2;          // no record; the owner then calls IoSocketDelete
constexpr uint32_t IO_NOTIFY_ACCEPTED = 3;        // IoAcceptRecord; non-zero: go on reading
constexpr uint32_t IO_NOTIFY_READ = 4;            // IoReadRecord; non-zero: go on reading
constexpr uint32_t IO_NOTIFY_WRITE = 5;           // IoWriteRecord; zero: disconnect

struct IoConnectRecord {
    uintptr_t userValue;
    uint32_t zero;
    NetAddr localAddr;  // all zero
    NetAddr remoteAddr;
    uint32_t protocol;
};
// The owner sets consumed to the bytes it used; the rest stays at the start of the buffer.
struct IoReadRecord {
    uint32_t zero[2];
    const uint8_t* buffer;
    uint32_t available;
    uint32_t consumed;
};
struct IoWriteRecord {
    uintptr_t context;
    uint32_t ioId;
    const void* data;
    uint32_t bytes;
    uint32_t bytesDone;  // 0 when the write could not be started
};
struct IoAcceptRecord {
    uint32_t zero[2];
    NetAddr localAddr;  // all zero
    NetAddr peerAddr;
    uint32_t protocol;
    uint32_t type;
    uint32_t value;
    uint32_t listenPort;
    const uint8_t* data;  // the bytes after the identifying header
    uint32_t bytes;
    uint32_t consumed;  // set by the handler
};

// Called on a worker (the accept notification of a listener's own procedure on the listen
// thread). notifyParam points at the socket's parameter, which the owner may set.
using IoNotifyProc = uint32_t (*)(HIoSocket sock, uint32_t code, void* record, uintptr_t* notifyParam);

constexpr uint32_t IO_SOCKET_READ_BYTES = 1460;

// Starts one connect attempt, sending data with it; the result comes as code 0 or 1. A time-out
// of 0 means 10000 ms. Buffer sizes of 0 leave the system's. *cancelId is odd.
void IoSocketConnect(uint32_t* cancelId, const NetAddr& remote, IoNotifyProc notifyProc, uint32_t localAddr,
                     uintptr_t userValue, const void* data, uint32_t bytes, uint32_t timeoutMs,
                     uint32_t localPort, uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
// Aborts the pending connects of notifyProc (and of cancelId, when not 0); they fail with code 0.
// A connect that has already finished is no longer pending: its code 1 still comes.
void IoSocketConnectCancel(IoNotifyProc notifyProc, uint32_t cancelId);
// Tests only: called on the worker thread once a connect has finished and can no longer be
// cancelled, just before its notification, with the connect's user value; null removes it.
using IoConnectDoneHook = void (*)(uintptr_t userValue);
void IoSetConnectDoneHook(IoConnectDoneHook hook);
// 1 when sent or queued, 0 when the socket is closed or failed (or dropped for a write backlog).
uint32_t IoSocketWrite(HIoSocket sock, const void* data, uint32_t bytes);
// Sends the caller's buffer, which must stay valid until the code 5 notification.
uint32_t IoSocketWriteNotify(HIoSocket sock, const void* buffer, uint32_t bytes, uintptr_t context);
// Closes the connection now (abortively: the peer sees a reset); code 2 follows.
void IoSocketDisconnect(HIoSocket sock);
void IoSocketDelete(HIoSocket sock);
void IoSocketSetNotifyProc(HIoSocket sock, IoNotifyProc notifyProc);
// The smallest capacity of a block of queued writes.
void IoSocketSetWriteBlockSize(HIoSocket sock, uint32_t bytes);
void IoSocketSetNagle(HIoSocket sock, bool enable);

// ---- Listening sockets ----

struct NtListener;
using HIoListener = NtListener*;

// Port 0 lets the system choose. With a notify procedure every accepted connection is reported
// to it (code 3, on the listen thread); without one a connection must identify itself by its
// first bytes within 10000 ms, selecting a handler added with IoConnHandlerAdd.
HIoListener IoSocketListen(uint32_t port, IoNotifyProc notifyProc, uint32_t sendBufferBytes,
                           uint32_t receiveBufferBytes, uint32_t localAddr);
void IoSocketListenStop(HIoListener listener);  // null is ignored
void IoSocketListenSetBuffers(HIoListener listener, uint32_t sendBufferBytes, uint32_t receiveBufferBytes);
uint32_t IoSocketListenPort(HIoListener listener);

// Connection-protocol handlers. A connection's header is its first byte (a non-zero protocol), or
// 0, protocol, 16-bit header length (12 or more), 32-bit type and 32-bit value, little endian.
// A handler of type 0 takes every type unless IO_CONN_EXACT_TYPE is given.
constexpr uint32_t IO_CONN_EXACT_TYPE = 2;
void IoConnHandlerAdd(uint8_t protocol, uint32_t type, uint32_t value, uint32_t flags, IoNotifyProc handler);
void IoConnHandlerRemove(uint8_t protocol, uint32_t type, uint32_t value);
