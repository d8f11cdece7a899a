// The public calls of the I/O layer: each checks its arguments and goes through the table.
#include "Base/Os/Assert.h"
#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Str.h"

// Entries match the members of NtApi by position, so the two orders must change together. Entries
// called with the same arguments, such as disconnect and delete, are the easiest to swap
// unnoticed.
const NtApi s_api = {
    NtQuit,
    NtRun,
    NtInitialize,
    NtDestroy,
    ExeSleep,
    NtPostProc,
    NtPageAlloc,
    NtPageFree,
    NtFileOpen,
    NtFileOpenAccess,
    NtFileClose,
    NtFileRead,
    NtFileWrite,
    NtFileFlush,
    NtFileSectorSize,
    NtFileWait,
    NtFileNotify,
    NtFileSetTime,
    NtSocketConnect,
    NtSocketConnectCancel,
    NtSocketWrite,
    NtSocketWriteNotify,
    NtSocketDisconnect,
    NtSocketDelete,
    NtSocketSetNotifyProc,
    NtSocketSetWriteBlockSize,
    NtSocketSetNagle,
    NtListen,
    NtListenStop,
    NtListenSetBuffers,
};

// Does not start the layer; that is left to the calls that need workers, such as opening,
// connecting, listening and posting.
void ExeRun() {
    s_api.run();
}

void ExeQuit() {
    s_api.quit();
}

void ExePostProc(ExePostProcFunc proc, void* param) {
    ASSERT(proc);
    // Starts the layer on demand, so a procedure may be posted before anything else has used it.
    // param is handed on as it is and must stay valid until the worker has called proc.
    if (!NtIoRunning())
        ExeIoInitialize();
    s_api.postProc(proc, param);
}

void* ExePageAlloc(size_t bytes) {
    return s_api.pageAlloc(bytes);
}

// Takes no size, so pages must be the pointer that ExePageAlloc returned.
void ExePageFree(void* pages) {
    s_api.pageFree(pages);
}

namespace {

// A path counts as full when PathFromString gives it back unchanged apart from case. The converted
// copy serves the comparison only; the callers pass on the original string.
void CheckFullPath(const char16_t* fullPath) {
    char16_t temp[MAX_PATH];
    ASSERT(PathFromString(temp, fullPath, arrsize(temp)));
    NT_ASSERT(!StrCmpI(fullPath, temp, MAX_PATH), "!StrCmpI(fullPath, temp)");
}

}  // namespace

HIoFile IoFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error, uint32_t flags,
                   uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    CheckFullPath(fullPath);
    constexpr uint32_t FLAGS = IO_FILE_OPEN_CREATE | IO_FILE_OPEN_READ_ONLY;
    // Refuses only the two flags together: 9 (create and read-only) fails, while 1, 8 or 5 (create
    // with no-create) passes.
    ASSERT((flags & FLAGS) != FLAGS);
    // The workers must exist before the file does, since its completions run on them. Repeated
    // calls cost nothing, so there is no test first.
    ExeIoInitialize();
    return s_api.fileOpen(fullPath, notifyProc, error, flags, notifyParam, size, writeTime);
}

HIoFile IoFileOpenAccess(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                         uint32_t access, uint32_t creation, uint32_t share, uint32_t attributes,
                         uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime) {
    // A null notifyProc passes here, whereas IoFileOpen insists on one.
    ASSERT(fullPath);
    ASSERT(error);
    CheckFullPath(fullPath);
    ExeIoInitialize();
    return s_api.fileOpenAccess(fullPath, notifyProc, error, access, creation, share, attributes, notifyParam,
                                size, writeTime);
}

// IO_FILE_DONT_TRUNCATE keeps the length; 0 is a real size and not a way to say "unchanged".
void IoFileClose(HIoFile file, uint64_t truncateSize) {
    ASSERT(file);
    s_api.fileClose(file, truncateSize);
}

uint32_t IoFileRead(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                    uintptr_t context) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    // Flags 0, 1 and 2 pass and 3 fails. With 0 the caller learns of the end through IoFileWait
    // and the returned id; unless the read is synchronous, the buffer must stay valid until it has
    // finished.
    ASSERT((flags & (IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC)) != (IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC));
    return s_api.fileRead(file, offset, buffer, bytes, flags, context);
}

bool IoFileReadCached(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    // Called directly, as the table has no entry for it. On false the caller falls back to
    // IoFileRead for the whole range.
    return NtFileReadCached(file, offset, buffer, bytes);
}

bool IoFileTakeWriteFailed(HIoFile file) {
    ASSERT(file);
    // Asking clears the mark, so a file should have one place that asks; IoFileGetWriteRefusal can
    // be asked repeatedly.
    return NtFileTakeWriteFailed(file);
}

uint32_t IoFileGetWriteRefusal(HIoFile file) {
    ASSERT(file);
    return NtFileGetWriteRefusal(file);
}

uint32_t IoFileWrite(HIoFile file, uint64_t offset, const void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t context) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    ASSERT((flags & (IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC)) != (IO_FILE_RW_NOTIFY | IO_FILE_RW_SYNC));
    return s_api.fileWrite(file, offset, buffer, bytes, flags, context);
}

uint32_t IoFileFlush(HIoFile file, uint64_t truncateSize, bool notify, uintptr_t context) {
    ASSERT(file);
    return s_api.fileFlush(file, truncateSize, notify, context);
}

// Moves no data and only marks a place in the file's order. With notify false, the returned id
// given to IoFileWait makes it a barrier for everything issued before.
uint32_t IoFileNotify(HIoFile file, bool notify, uintptr_t context) {
    ASSERT(file);
    return s_api.fileNotify(file, notify, context);
}

// A result of 0 means only that the time ran out: the operation is still pending and its buffer
// still in use.
uint32_t IoFileWait(HIoFile file, uint32_t ioId, uint32_t timeoutMs) {
    ASSERT(file);
    return s_api.fileWait(file, ioId, timeoutMs);
}

uint32_t IoFileSectorSize(HIoFile file) {
    ASSERT(file);
    return s_api.fileSectorSize(file);
}

void IoFileSetTime(HIoFile file, uint64_t writeTime) {
    ASSERT(file);
    s_api.fileSetTime(file, writeTime);
}

// Works on a path alone: it neither starts the layer nor requires a full path.
bool IoFileDelete(const char16_t* path) {
    ASSERT(path);
    return PathDeleteFile(path);
}

void IoSocketConnect(uint32_t* cancelId, const NetAddr& remote, IoNotifyProc notifyProc, uint32_t localAddr,
                     uintptr_t userValue, const void* data, uint32_t bytes, uint32_t timeoutMs,
                     uint32_t localPort, uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    ASSERT(cancelId);
    ASSERT(notifyProc);
    // Null data is accepted only with 0 bytes, which connects without sending anything.
    ASSERT(data || !bytes);
    ExeIoInitialize();
    s_api.socketConnect(cancelId, remote, notifyProc, localAddr, userValue, data, bytes, timeoutMs, localPort,
                        sendBufferBytes, receiveBufferBytes);
}

// Connect ids are odd, so 0 can stand for every pending connect of notifyProc.
void IoSocketConnectCancel(IoNotifyProc notifyProc, uint32_t cancelId) {
    s_api.connectCancel(notifyProc, cancelId);
}

uint32_t IoSocketWrite(HIoSocket sock, const void* data, uint32_t bytes) {
    ASSERT(sock);
    ASSERT(data);
    // An empty write is refused, unlike in IoSocketConnect, where 0 bytes is a valid choice.
    ASSERT(bytes);
    return s_api.socketWrite(sock, data, bytes);
}

uint32_t IoSocketWriteNotify(HIoSocket sock, const void* buffer, uint32_t bytes, uintptr_t context) {
    ASSERT(sock);
    ASSERT(buffer);
    ASSERT(bytes);
    return s_api.socketWriteNotify(sock, buffer, bytes, context);
}

// Ends the connection but not the object: sock stays valid until the owner, told by code 2, calls
// IoSocketDelete.
void IoSocketDisconnect(HIoSocket sock) {
    ASSERT(sock);
    s_api.disconnect(sock);
}

void IoSocketDelete(HIoSocket sock) {
    ASSERT(sock);
    s_api.deleteSocket(sock);
}

void IoSocketSetNotifyProc(HIoSocket sock, IoNotifyProc notifyProc) {
    ASSERT(sock);
    s_api.setNotifyProc(sock, notifyProc);
}

void IoSocketSetWriteBlockSize(HIoSocket sock, uint32_t bytes) {
    ASSERT(sock);
    s_api.setWriteBlockSize(sock, bytes);
}

// Nagle's algorithm holds small segments back while earlier data is unacknowledged; turning it off
// trades more packets for less delay.
void IoSocketSetNagle(HIoSocket sock, bool enable) {
    ASSERT(sock);
    s_api.setCoalescing(sock, enable);
}

// notifyProc is not asserted because null is a valid choice: connections then select their handler
// by their first bytes.
HIoListener IoSocketListen(uint32_t port, IoNotifyProc notifyProc, uint32_t sendBufferBytes,
                           uint32_t receiveBufferBytes, uint32_t localAddr) {
    ExeIoInitialize();
    return s_api.listen(port, notifyProc, sendBufferBytes, receiveBufferBytes, localAddr);
}

// No assertion here, so a caller can pass a listener it never got; IoSocketListenSetBuffers does
// require one.
void IoSocketListenStop(HIoListener listener) {
    s_api.stopListening(listener);
}

void IoSocketListenSetBuffers(HIoListener listener, uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
    ASSERT(listener);
    s_api.setListenerBuffers(listener, sendBufferBytes, receiveBufferBytes);
}
