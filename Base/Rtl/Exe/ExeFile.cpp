#include "Base/Compress/Compress.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ExeFileInt.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Str.h"

#include <new>

struct ExeStandaloneFile : ExeFileObject {
    ~ExeStandaloneFile() override;
    void OnNotify(uint32_t code) override;

    struct PendingOp {
        uint64_t offset;
        uint32_t bytes;
        bool flushBeforeIssue;
        ExeFileBuffer* buffer;  // null: truncate to offset
    };
    ExeFileBuffer* buffer = nullptr;
    uint32_t flushCount = 0;
    uint32_t writeCount = 0;
    TArray<PendingOp> queue;
    uint64_t size = 0;
    uint64_t knownSize = 0;
};

namespace {

constexpr uint32_t KIND_STANDALONE = 0;
constexpr uint32_t KIND_ARCHIVE = 1;
constexpr uint32_t TRAILER_SIZE_RECORD_BYTES = 8;
constexpr uint64_t STANDALONE_MAX_BYTES = 0xFFFFFFFFull;

// Guarded by the file lock.
TArray<ExeFileObject*> s_openFiles;
uint64_t s_bytesInFlight;
uint64_t s_throttle;

// ---- Buffers ----

uint8_t* BufferData(ExeFileBuffer* buffer) {
    return reinterpret_cast<uint8_t*>(buffer) + BUFFER_HEAD_BYTES;
}

ExeFileBuffer* BufferFromData(const void* data) {
    return reinterpret_cast<ExeFileBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) -
                                            BUFFER_HEAD_BYTES);
}

// Room for capacity bytes; totalBytes starts equal to it.
ExeFileBuffer* BufferNew(uint32_t capacity) {
    void* block = ALLOC(BUFFER_HEAD_BYTES + size_t(capacity) + 2);
    ExeFileBuffer* buffer = new (block) ExeFileBuffer{};
    buffer->refCount = 1;
    buffer->totalBytes = capacity;
    BufferData(buffer)[capacity] = 0;
    BufferData(buffer)[capacity + 1] = 0;
    return buffer;
}

void BufferSetBytes(ExeFileBuffer* buffer, uint32_t bytes) {
    buffer->totalBytes = bytes;
    BufferData(buffer)[bytes] = 0;
    BufferData(buffer)[bytes + 1] = 0;
}

void BufferAddRef(ExeFileBuffer* buffer) {
    buffer->refCount.fetch_add(1);
}

void BufferRelease(ExeFileBuffer* buffer) {
    if (buffer->refCount.fetch_sub(1) == 1) {
        buffer->~ExeFileBuffer();
        FREE(buffer);
    }
}

void BufferHold(ExeFileBuffer* buffer) {
    if (buffer->lockCount++ == 0)
        BufferAddRef(buffer);
}

void BufferUnhold(ExeFileBuffer* buffer) {
    ASSERT(buffer->lockCount);
    if (--buffer->lockCount == 0)
        BufferRelease(buffer);
}

// A new buffer whose only reference is one reader's hold.
ExeFileBuffer* BufferNewHeld(uint32_t bytes) {
    ExeFileBuffer* buffer = BufferNew(bytes);
    buffer->lockCount = 1;
    return buffer;
}

void Throttle() {
    for (uint32_t round = 0; s_throttle && s_bytesInFlight >= s_throttle; ++round) {
        ExeFileLock().Leave();
        ExeSleep(round ? 1 : 0);
        ExeFileLock().Enter();
    }
}

void IssueRead(ExeFileObject* owner, ExeFileBuffer* buffer, uint64_t offset, uint32_t bytes) {
    ASSERT(buffer->op == OP_READY);
    ASSERT(bytes == buffer->totalBytes);
    BufferAddRef(buffer);
    ++owner->ioCount;
    s_bytesInFlight += bytes;
    buffer->corrupt = 0;
    buffer->op = OP_READING;
    buffer->opBytes = bytes;
    buffer->file = owner->conn;
    buffer->ioId = IoFileRead(owner->conn, offset, BufferData(buffer), bytes, IO_FILE_RW_NOTIFY, 0);
    owner->lastIoId = buffer->ioId;
}

void IssueWrite(ExeFileObject* owner, ExeFileBuffer* buffer, uint64_t offset, uint32_t bytes,
                uintptr_t context) {
    ASSERT(buffer->op == OP_READY);
    ASSERT(bytes <= buffer->totalBytes);
    ASSERT(!buffer->crc);
    BufferAddRef(buffer);
    ++owner->ioCount;
    s_bytesInFlight += bytes;
    buffer->op = OP_WRITING;
    buffer->opBytes = bytes;
    buffer->file = owner->conn;
    buffer->ioId = IoFileWrite(owner->conn, offset, BufferData(buffer), bytes, IO_FILE_RW_NOTIFY, context);
    owner->lastIoId = buffer->ioId;
}

// Bytes that do not give the CRC the archive keeps for them read as an empty, corrupt buffer.
void CheckRead(ExeFileBuffer* buffer) {
    if (buffer->crc && Crc32(0, BufferData(buffer), buffer->totalBytes) != buffer->crc) {
        buffer->extraBytes = 0;
        BufferSetBytes(buffer, 0);
        buffer->corrupt = 1;
    }
    buffer->crc = 0;
}

void CompleteBuffer(ExeFileBuffer* buffer, uint32_t code, bool refused) {
    buffer->op = OP_READY;
    buffer->refused = refused;
    s_bytesInFlight -= buffer->opBytes;
    if (code == IO_FILE_NOTIFY_READ)
        CheckRead(buffer);
    buffer->crc = 0;
    BufferRelease(buffer);
}

void NotifyProc(HIoFile, uint32_t code, const void* record, uintptr_t* notifyParam) {
    CCritSectScope scope(ExeFileLock());
    ExeFileObject* object = reinterpret_cast<ExeFileObject*>(*notifyParam);
    // Every completion record begins with the operation's context.
    uintptr_t context;
    MemCopy(&context, record, sizeof(context));
    bool refused = false;
    bool staged = false;
    if (code == IO_FILE_NOTIFY_WRITE) {
        const IoFileRwRecord* rw = static_cast<const IoFileRwRecord*>(record);
        refused = rw->refused != 0;
        staged = BufferFromData(rw->buffer)->staged != 0;
    } else if (code == IO_FILE_NOTIFY_FLUSH) {
        refused = static_cast<const IoFileFlushRecord*>(record)->error != 0;
    }
    if (refused && !staged)
        object->OnWriteRefused();
    if (context)
        reinterpret_cast<ExeFileObject*>(context)->OnNotify(code);
    if (code == IO_FILE_NOTIFY_READ || code == IO_FILE_NOTIFY_WRITE)
        CompleteBuffer(BufferFromData(static_cast<const IoFileRwRecord*>(record)->buffer), code, refused);
    ASSERT(object->ioCount);
    --object->ioCount;
}

// Waits, with the lock released, until a held buffer's transfer op (OP_READING or OP_WRITING)
// has completed.
void WaitOp(ExeFileBuffer* buffer, uint32_t op) {
    for (uint32_t round = 0; buffer->op == op; ++round) {
        HIoFile file = buffer->file;
        const uint32_t ioId = buffer->ioId;
        ExeFileLock().Leave();
        // The operation retires just before its completion reaches the notify procedure, which
        // is then only a lock away: yield a while before sleeping.
        if (!round)
            IoFileWait(file, ioId, OS_WAIT_INFINITE);
        else
            ExeSleep(round < 1000 ? 0 : 1);
        ExeFileLock().Enter();
    }
}

void WaitRead(ExeFileBuffer* buffer) {
    WaitOp(buffer, OP_READING);
}

void WaitIdle(ExeFileObject* object) {
    while (object->ioCount) {
        ExeFileLock().Leave();
        ExeSleep(1);
        ExeFileLock().Enter();
    }
}

// Before a close: every operation retired, so the platform file goes with the close.
void WaitRetired(ExeFileObject* object) {
    WaitIdle(object);
    if (object->conn && object->lastIoId) {
        ExeFileLock().Leave();
        IoFileWait(object->conn, object->lastIoId, OS_WAIT_INFINITE);
        ExeFileLock().Enter();
    }
}

ExeFileObject* FindOpen(const char16_t* path) {
    // Linux file names differ by case, so paths compare exactly.
    for (uint32_t i = 0; i < s_openFiles.Count(); ++i)
        if (!StrCmp(s_openFiles[i]->path, path, 0xFFFFFFFF))
            return s_openFiles[i];
    return nullptr;
}

void ForgetOpen(ExeFileObject* object) {
    for (uint32_t i = 0; i < s_openFiles.Count(); ++i)
        if (s_openFiles[i] == object) {
            s_openFiles.DeleteUnordered(i);
            return;
        }
}

// Under the lock. Destruction waits for operations in flight with the lock released, so the object
// leaves the table first and no open can revive it.
void ObjectRelease(ExeFileObject* object) {
    if (object->refCount.fetch_sub(1) != 1)
        return;
    ForgetOpen(object);
    WaitRetired(object);
    delete object;
}

// Opening by path, common to both kinds. Returns an existing object (referenced), or null with
// *error, or null with *error 0 and *conn set when a new object is to be made.
ExeFileObject* OpenShared(const char16_t* path, uint32_t kind, uint32_t flags, uint32_t* error) {
    ExeFileObject* found = FindOpen(path);
    if (!found)
        return nullptr;
    if (found->kind != kind) {
        *error = FILE_ERROR_OPEN;
        return nullptr;
    }
    if ((flags & FILE_OPEN_WRITE) && found->openStatus) {
        *error = found->openStatus;
        return nullptr;
    }
    found->refCount.fetch_add(1);
    return found;
}

bool OpenConn(ExeFileObject* object, const char16_t* path, uint32_t flags, uint32_t* error, uint64_t* size) {
    uint32_t ioFlags = (flags & FILE_OPEN_WRITE) ? IO_FILE_OPEN_CREATE : 0;
    ioFlags |= flags & FILE_OPEN_READ_ONLY;
    uint32_t status = 0;
    object->conn = IoFileOpen(path, NotifyProc, &status, ioFlags, reinterpret_cast<uintptr_t>(object), size,
                              &object->writeTime);
    if (!object->conn) {
        *error = status;
        return false;
    }
    object->openStatus = status;
    object->path = StrDup(path);
    return true;
}

// ---- Archive file callbacks ----

ExeArchiveFile* ArchiveOf(void* userData) {
    return static_cast<ExeArchiveFile*>(userData);
}

// A synchronous transfer retires on an I/O worker, and the workers' completion procedures take the
// file lock: waiting for one while holding the lock deadlocks once every worker is waiting for the
// lock. While an archive is being opened no other thread can reach it, so the lock is released
// around the wait.
class OpeningTransferScope {
public:
    explicit OpeningTransferScope(const ExeArchiveFile* archive) : m_released(archive->opening) {
        if (m_released)
            ExeFileLock().Leave();
    }
    ~OpeningTransferScope() {
        if (m_released)
            ExeFileLock().Enter();
    }
    OpeningTransferScope(const OpeningTransferScope&) = delete;
    OpeningTransferScope& operator=(const OpeningTransferScope&) = delete;

private:
    bool m_released;
};

bool OnArchiveRead(void* userData, uint64_t offset, void* buffer, uint32_t bytes) {
    ExeArchiveFile* archive = ArchiveOf(userData);
    OpeningTransferScope unlocked(archive);
    archive->lastIoId = IoFileRead(archive->conn, offset, buffer, bytes, IO_FILE_RW_SYNC, 0);
    return true;
}

void OnArchiveReadBuffer(void* userData, uint64_t offset, void* data, uint32_t bytes) {
    ExeArchiveFile* archive = ArchiveOf(userData);
    ASSERT(archive->activeFile);
    ExeFileBuffer* buffer = archive->activeFile->buffer;
    ASSERT(data == BufferData(buffer));
    // A member the system holds in memory is copied at once: handing the copy to the I/O threads
    // and waiting for their notification would cost more than the copy itself.
    if (IoFileReadCached(archive->conn, offset, data, bytes))
        return;
    IssueRead(archive, buffer, offset, bytes);
}

void OnArchiveWriteSync(void* userData, uint64_t offset, const void* data, uint32_t bytes) {
    ExeArchiveFile* archive = ArchiveOf(userData);
    OpeningTransferScope unlocked(archive);
    archive->lastIoId = IoFileWrite(archive->conn, offset, data, bytes, IO_FILE_RW_SYNC, 0);
}

void OnArchiveWriteAsync(void* userData, uint64_t offset, const void* data, uint32_t bytes) {
    ExeArchiveFile* archive = ArchiveOf(userData);
    if (archive->activeFile && data == BufferData(archive->activeFile->buffer)) {
        IssueWrite(archive, archive->activeFile->buffer, offset, bytes, 0);
        archive->lastWriteId = archive->activeFile->buffer->ioId;
        return;
    }
    ExeFileBuffer* copy = BufferNew(bytes);
    MemCopy(BufferData(copy), data, bytes);
    IssueWrite(archive, copy, offset, bytes, 0);
    archive->lastWriteId = copy->ioId;
    BufferRelease(copy);
}

// Operations of one file retire in issue order but may run in any order, so a read of a stream
// written a moment ago could see the old bytes: it waits until every earlier write has retired.
void WaitWrites(ExeArchiveFile* archive) {
    while (const uint32_t ioId = archive->lastWriteId) {
        HIoFile conn = archive->conn;
        ExeFileLock().Leave();
        IoFileWait(conn, ioId, OS_WAIT_INFINITE);
        ExeFileLock().Enter();
        if (archive->lastWriteId == ioId)
            archive->lastWriteId = 0;
    }
}

void OnArchiveFlush(void* userData) {
    ExeArchiveFile* archive = ArchiveOf(userData);
    ++archive->ioCount;
    archive->lastIoId =
        IoFileFlush(archive->conn, IO_FILE_DONT_TRUNCATE, true, reinterpret_cast<uintptr_t>(archive));
}

void OnArchiveNotify(void* userData) {
    ExeArchiveFile* archive = ArchiveOf(userData);
    ++archive->ioCount;
    archive->lastIoId = IoFileNotify(archive->conn, true, reinterpret_cast<uintptr_t>(archive));
}

ExeArchiveMember* FindMember(ExeArchiveFile* archive, uint32_t key) {
    for (uint32_t i = 0; i < archive->members.Count(); ++i)
        if (archive->members[i]->key == key)
            return archive->members[i];
    return nullptr;
}

void MemberRelease(ExeArchiveMember* member) {
    if (--member->refCount)
        return;
    ExeArchiveFile* archive = member->owner;
    for (uint32_t i = 0; i < archive->members.Count(); ++i)
        if (archive->members[i] == member) {
            archive->members.DeleteUnordered(i);
            break;
        }
    BufferRelease(member->buffer);
    FREE(member);
    ObjectRelease(archive);
}

// Hands the caller replacement in place of the buffer it held, and makes it the member's buffer
// unless another reader replaced that meanwhile.
void* MemberReplace(ExeArchiveMember* member, ExeFileBuffer* held, ExeFileBuffer* replacement,
                    uint32_t* bytes) {
    BufferUnhold(held);
    if (member->buffer == held) {
        BufferRelease(held);
        member->buffer = replacement;
        BufferHold(replacement);
    } else {
        replacement->lockCount = 1;
    }
    *bytes = replacement->totalBytes;
    return BufferData(replacement);
}

void* MemberEmpty(ExeArchiveMember* member, ExeFileBuffer* held, bool corrupt, uint32_t* bytes) {
    ExeFileBuffer* empty = BufferNew(0);
    empty->corrupt = corrupt ? 1 : 0;
    return MemberReplace(member, held, empty, bytes);
}

// The uncompressed size from a stream trailer: 0 when none is given, false when the trailer is
// damaged.
bool ParseTrailer(const uint8_t* trailer, uint32_t extraBytes, uint32_t* uncompressed) {
    *uncompressed = 0;
    uint32_t pos = 0;
    while (extraBytes - pos >= 4) {
        uint16_t length;
        uint16_t tag;
        MemCopy(&length, trailer + pos, 2);
        MemCopy(&tag, trailer + pos + 2, 2);
        if (length < 4 || length > extraBytes - pos)
            return false;
        if (tag == TRAILER_TAG_UNCOMPRESSED_SIZE) {
            if (length != TRAILER_SIZE_RECORD_BYTES)
                return false;
            MemCopy(uncompressed, trailer + pos + 4, 4);
        } else if (tag & TRAILER_TAG_MUST_UNDERSTAND) {
            return false;
        }
        pos += length;
    }
    return pos == extraBytes;
}

}  // namespace

CCritSect& ExeFileLock() {
    static CCritSect s_lock;
    return s_lock;
}

ExeFileObject::~ExeFileObject() {
    FREE(path);
}

void ExeFileObject::OnNotify(uint32_t) {}

void ExeFileObject::OnWriteRefused() {}

void ExeFileSetThrottle(uint64_t bytes) {
    CCritSectScope scope(ExeFileLock());
    s_throttle = bytes;
}

uint64_t ExeFileGetThrottle() {
    CCritSectScope scope(ExeFileLock());
    return s_throttle;
}

uint64_t ExeFileGetBytesInFlight() {
    CCritSectScope scope(ExeFileLock());
    return s_bytesInFlight;
}

// ---- Archive files ----

ExeArchiveFile::~ExeArchiveFile() {
    if (members.Count()) {
        TArray<char> lines;
        for (uint32_t i = 0; i < members.Count(); ++i)
            StrPrintfArrayA(&lines, "File 0x%x:0x%x\n", members[i]->fileId, unsigned(members[i]->stream));
        ErrLogSection("Open files", lines.Ptr());
    }
    ASSERT(!members.Count());
    uint64_t end = 0;
    if (archiveMgr)
        ArchiveMgrClose(archiveMgr, &end);
    if (conn)
        IoFileClose(conn, modified ? end : IO_FILE_DONT_TRUNCATE);
}

void ExeArchiveFile::OnNotify(uint32_t code) {
    ArchiveMgrOnIoComplete(archiveMgr, code);
}

void ExeArchiveFile::OnWriteRefused() {
    // Refused writes of a file opened for reading only cannot exist; the manager is there once
    // the open has made it, and nothing is written before.
    if (archiveMgr && writable)
        ArchiveMgrOnWriteRefused(archiveMgr);
}

ExeStandaloneFile::~ExeStandaloneFile() {
    ASSERT(!queue.Count());
    if (buffer)
        BufferRelease(buffer);
    if (conn)
        IoFileClose(conn, IO_FILE_DONT_TRUNCATE);
}

void ExeArchiveAddRef(ExeArchiveFile* archive) {
    archive->refCount.fetch_add(1);
}

ExeArchiveFile* ExeArchiveOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error,
                               ArchiveProgressFn progress) {
    ASSERT(fullPath && *fullPath);
    uint32_t ignored;
    if (!error)
        error = &ignored;
    *error = FILE_SUCCESS;
    flags |= FILE_OPEN_READ;
    CCritSectScope scope(ExeFileLock());
    if (ExeFileObject* found = OpenShared(fullPath, KIND_ARCHIVE, flags, error))
        return static_cast<ExeArchiveFile*>(found);
    if (*error)
        return nullptr;
    ExeArchiveFile* archive = new ExeArchiveFile;
    archive->kind = KIND_ARCHIVE;
    uint64_t size = 0;
    if (!OpenConn(archive, fullPath, flags, error, &size)) {
        delete archive;
        return nullptr;
    }
    archive->writable = (flags & FILE_OPEN_WRITE) && !archive->openStatus;
    ArchiveCallbacks callbacks{OnArchiveRead, OnArchiveReadBuffer, nullptr, nullptr, nullptr, nullptr};
    if (archive->writable) {
        callbacks.writeSync = OnArchiveWriteSync;
        callbacks.writeAsync = OnArchiveWriteAsync;
        callbacks.flush = OnArchiveFlush;
        callbacks.notify = OnArchiveNotify;
    }
    // Shared with other openers only once it is whole (see OpeningTransferScope).
    archive->opening = true;
    const bool opened =
        ArchiveMgrOpen(size, archive->writable, callbacks, progress, archive, &archive->archiveMgr);
    archive->opening = false;
    if (!opened) {
        *error = FILE_ERROR_NO_ARCHIVE;
        ObjectRelease(archive);
        return nullptr;
    }
    if (ExeFileObject* found = OpenShared(fullPath, KIND_ARCHIVE, flags, error)) {
        // Another thread opened the same archive while this one read it: both share the first.
        ObjectRelease(archive);
        return static_cast<ExeArchiveFile*>(found);
    }
    if (*error) {
        ObjectRelease(archive);
        return nullptr;
    }
    s_openFiles.Add(archive);
    return archive;
}

void ExeArchiveClose(ExeArchiveFile* archive) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    ObjectRelease(archive);
}

bool ExeArchiveIsWritable(ExeArchiveFile* archive) {
    return archive->writable;
}

uint32_t ExeArchiveGetDamage(ExeArchiveFile* archive) {
    CCritSectScope scope(ExeFileLock());
    return archive->archiveMgr ? ArchiveMgrGetDamage(archive->archiveMgr) : 0;
}

uint32_t ExeArchiveGetWriteRefusal(ExeArchiveFile* archive) {
    ASSERT(archive);
    return archive->conn ? IoFileGetWriteRefusal(archive->conn) : 0;
}

uint64_t ExeArchiveGetWriteTime(ExeArchiveFile* archive) {
    CCritSectScope scope(ExeFileLock());
    return archive->writeTime;
}

bool ExeArchiveFileFind(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream) {
    ASSERT(archive);
    ASSERT(fileId);
    CCritSectScope scope(ExeFileLock());
    uint32_t index;
    return ArchiveMgrFindStream(archive->archiveMgr, fileId, stream, &index);
}

bool ExeArchiveFileOpen(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, uint32_t flags,
                        ExeArchiveMember** opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened && !*opened);
    CCritSectScope scope(ExeFileLock());
    uint32_t key;
    if (!(flags & FILE_OPEN_READ))
        return ArchiveMgrFindStream(archive->archiveMgr, fileId, stream, &key) || (flags & FILE_OPEN_WRITE);
    Throttle();
    uint32_t storedBytes;
    uint32_t extraBytes;
    if (!ArchiveMgrGetStreamInfo(archive->archiveMgr, fileId, stream, &key, &storedBytes, &extraBytes))
        return (flags & FILE_OPEN_WRITE) != 0;
    if (ExeArchiveMember* member = FindMember(archive, key)) {
        ++member->refCount;
        *opened = member;
        return true;
    }
    WaitWrites(archive);
    // The wait released the lock: the stream may have changed or another reader opened it.
    if (!ArchiveMgrGetStreamInfo(archive->archiveMgr, fileId, stream, &key, &storedBytes, &extraBytes))
        return (flags & FILE_OPEN_WRITE) != 0;
    if (ExeArchiveMember* member = FindMember(archive, key)) {
        ++member->refCount;
        *opened = member;
        return true;
    }
    ExeArchiveMember* member = static_cast<ExeArchiveMember*>(ALLOC(sizeof(ExeArchiveMember)));
    *member = ExeArchiveMember{1, key, archive, fileId, stream, BufferNew(storedBytes)};
    ExeArchiveAddRef(archive);
    archive->members.Add(member);
    member->buffer->extraBytes = extraBytes;
    if (storedBytes) {
        archive->activeFile = member;
        uint32_t crc = 0;
        ArchiveMgrReadStream(archive->archiveMgr, key, BufferData(member->buffer), &crc);
        archive->activeFile = nullptr;
        // The completion needs the file lock, so it cannot have run yet; a read from the cache
        // is complete already and is checked here.
        member->buffer->crc = crc;
        if (member->buffer->op == OP_READY)
            CheckRead(member->buffer);
    }
    *opened = member;
    return true;
}

bool ExeArchiveFileIsReady(ExeArchiveFile* archive, ExeArchiveMember* member) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    return !member || member->buffer->op != OP_READING;
}

void* ExeArchiveFileRead(ExeArchiveFile* archive, ExeArchiveMember* member, uint32_t* bytes) {
    ASSERT(archive);
    ASSERT(bytes);
    CCritSectScope scope(ExeFileLock());
    if (!member) {
        // Opened for reading and writing before the member existed.
        *bytes = 0;
        return BufferData(BufferNewHeld(0));
    }
    ExeFileBuffer* buffer;
    for (;;) {
        buffer = member->buffer;
        BufferHold(buffer);
        WaitRead(buffer);
        if (member->buffer == buffer)
            break;
        BufferUnhold(buffer);
    }
    uint32_t key;
    if (!ArchiveMgrFindStream(archive->archiveMgr, member->fileId, member->stream, &key) ||
        key != member->key) {
        LogMsg(LOG_ERROR, "File 0x%x stream 0x%x deleted while open for reading", member->fileId,
               unsigned(member->stream));
        return MemberEmpty(member, buffer, false, bytes);
    }
    if (!buffer->corrupt && !buffer->extraBytes) {
        *bytes = buffer->totalBytes;
        return BufferData(buffer);
    }
    bool corrupt = buffer->corrupt != 0;
    const uint32_t payload = buffer->totalBytes - buffer->extraBytes;
    uint32_t uncompressed = 0;
    if (!corrupt)
        corrupt = !ParseTrailer(BufferData(buffer) + payload, buffer->extraBytes, &uncompressed);
    // The decoder would take a payload longer than its output for a broken invariant; a size
    // beyond what the payload can decode to is a damaged trailer, found before allocating it.
    if (!corrupt && uncompressed && (payload > uncompressed || uncompressed > CmpDecodedBytesMax(payload))) {
        LogMsg(LOG_ERROR, "File 0x%x stream 0x%x: size %u does not fit its %u stored bytes", member->fileId,
               unsigned(member->stream), uncompressed, payload);
        corrupt = true;
    }
    if (!corrupt) {
        // Without a size the payload is plain; it moves to a buffer of its own so that it is
        // terminated (the stored one may still be being written).
        const uint32_t size = uncompressed ? uncompressed : payload;
        ExeFileBuffer* decoded = BufferNew(size);
        if (!uncompressed)
            MemCopy(BufferData(decoded), BufferData(buffer), payload);
        if (!uncompressed ||
            CmpDecompress(BufferData(decoded), uncompressed, BufferData(buffer), payload, nullptr, 0)) {
            return MemberReplace(member, buffer, decoded, bytes);
        }
        BufferRelease(decoded);
    }
    LogMsg(LOG_ERROR, "File 0x%x stream 0x%x is corrupt", member->fileId, unsigned(member->stream));
    if (archive->writable)
        ArchiveMgrMarkForVerify(archive->archiveMgr);
    return MemberEmpty(member, buffer, true, bytes);
}

void* ExeArchiveFileReadStored(ExeArchiveFile* archive, ExeArchiveMember* member, uint32_t* bytes,
                               uint32_t* extraBytes) {
    ASSERT(archive);
    ASSERT(member);
    CCritSectScope scope(ExeFileLock());
    ExeFileBuffer* buffer = member->buffer;
    BufferHold(buffer);
    WaitRead(buffer);
    *bytes = buffer->corrupt ? 0 : buffer->totalBytes;
    *extraBytes = buffer->corrupt ? 0 : buffer->extraBytes;
    return BufferData(buffer);
}

// The stored form of a member's data: the data itself, or its compressed form with the trailer
// that gives the uncompressed size. Touches nothing shared, so it runs before the file lock is
// taken: the I/O workers finishing other files' writes need that lock meanwhile.
namespace {

ExeFileBuffer* EncodeStored(const void* data, uint32_t bytes, uint32_t flags) {
    ExeFileBuffer* stored = BufferNew(bytes + TRAILER_SIZE_RECORD_BYTES);
    uint32_t storedBytes = bytes;
    uint32_t extraBytes = 0;
    if ((flags & EXE_WRITE_UNCOMPRESSED) || !bytes) {
        MemCopy(BufferData(stored), data, bytes);
    } else {
        uint32_t output = bytes;
        CmpCompress(BufferData(stored), &output, data, bytes, nullptr, 0, 0);
        if (output < bytes && bytes - output < TRAILER_SIZE_RECORD_BYTES)
            MemCopy(BufferData(stored), data, bytes);
        if (output < bytes && bytes - output >= TRAILER_SIZE_RECORD_BYTES) {
            uint8_t* trailer = BufferData(stored) + output;
            const uint16_t length = TRAILER_SIZE_RECORD_BYTES;
            const uint16_t tag = TRAILER_TAG_UNCOMPRESSED_SIZE;
            MemCopy(trailer, &length, 2);
            MemCopy(trailer + 2, &tag, 2);
            MemCopy(trailer + 4, &bytes, 4);
            storedBytes = output + TRAILER_SIZE_RECORD_BYTES;
            extraBytes = TRAILER_SIZE_RECORD_BYTES;
        }
    }
    BufferSetBytes(stored, storedBytes);
    stored->extraBytes = extraBytes;
    return stored;
}

}  // namespace

ExeArchiveEncoded* ExeArchiveEncode(const void* data, uint32_t bytes, uint32_t flags) {
    ASSERT(data || !bytes);
    return EncodeStored(data, bytes, flags);
}

void ExeArchiveEncodedFree(ExeArchiveEncoded* encoded) {
    if (encoded)
        BufferRelease(encoded);
}

void ExeArchiveFileWrite(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, const void* data,
                         uint32_t bytes, uint32_t flags, ExeArchiveMember** opened) {
    ASSERT(data || !bytes);
    ExeArchiveFileWriteEncoded(archive, fileId, stream, EncodeStored(data, bytes, flags), opened);
}

namespace {

// The member of fileId's stream that takes new data: the open one, or a new one (isNew).
ExeArchiveMember* MemberForWrite(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, bool* isNew) {
    uint32_t key;
    ExeArchiveMember* member = nullptr;
    if (ArchiveMgrFindStream(archive->archiveMgr, fileId, stream, &key))
        member = FindMember(archive, key);
    *isNew = !member;
    if (*isNew) {
        member = static_cast<ExeArchiveMember*>(ALLOC(sizeof(ExeArchiveMember)));
        *member = ExeArchiveMember{0, 0, archive, fileId, stream, nullptr};
        ExeArchiveAddRef(archive);
    } else {
        BufferRelease(member->buffer);
    }
    return member;
}

// After a write that gave member its data and the stream its table index key: a new member joins
// the archive's, and the caller's handle holds it.
void MemberWritten(ExeArchiveFile* archive, ExeArchiveMember* member, bool isNew, uint32_t key,
                   ExeArchiveMember** opened) {
    if (isNew) {
        member->key = key;
        archive->members.Add(member);
    } else {
        ASSERT(key == member->key);
    }
    if (!*opened) {
        ++member->refCount;
        *opened = member;
    } else if (isNew) {
        // The caller's member names data that has gone; the new one lives only for this write.
        ++member->refCount;
        MemberRelease(member);
    }
}

// Stores an encoding as the stream and keeps the caller's member on it.
void StoreMember(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, ExeArchiveEncoded* stored,
                 ExeArchiveMember** opened) {
    archive->modified = true;
    bool isNew = false;
    ExeArchiveMember* member = MemberForWrite(archive, fileId, stream, &isNew);
    member->buffer = stored;
    archive->activeFile = member;
    const uint32_t key = ArchiveMgrWriteStream(archive->archiveMgr, fileId, stream, BufferData(stored),
                                               stored->totalBytes, stored->extraBytes);
    archive->activeFile = nullptr;
    MemberWritten(archive, member, isNew, key, opened);
}

// Waits, with the lock released, until the commit that carries save has ended.
void WaitSaveSettled(const ArchiveSave& save) {
    while (!save.settled) {
        ExeFileLock().Leave();
        ExeSleep(1);
        ExeFileLock().Enter();
    }
}

}  // namespace

void ExeArchiveFileWriteEncoded(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream,
                                ExeArchiveEncoded* stored, ExeArchiveMember** opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(stored);
    ASSERT(opened);
    CCritSectScope scope(ExeFileLock());
    Throttle();
    ASSERT(archive->writable);
    StoreMember(archive, fileId, stream, stored, opened);
}

bool ExeArchiveFileSave(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, const void* data,
                        uint32_t bytes, uint32_t flags, ExeArchiveMember** opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(data || !bytes);
    ExeArchiveEncoded* stored = EncodeStored(data, bytes, flags);
    const uint32_t storedBytes = stored->totalBytes;
    CCritSectScope scope(ExeFileLock());
    Throttle();
    ASSERT(archive->writable);
    // Even a save that fails may leave the file longer than the archive: the close cuts it.
    archive->modified = true;
    ArchiveSave save;
    save.fileId = fileId;
    save.stream = stream;
    save.offset = ArchiveMgrStageData(archive->archiveMgr, storedBytes);
    save.storedBytes = storedBytes;
    save.extraBytes = stored->extraBytes;
    save.crc = Crc32(0, BufferData(stored), storedBytes);
    if (storedBytes) {
        stored->staged = 1;
        IssueWrite(archive, stored, save.offset, storedBytes, 0);
        WaitOp(stored, OP_WRITING);
        stored->staged = 0;
        if (stored->refused) {
            ArchiveMgrDropStaged(archive->archiveMgr, save.offset, storedBytes);
            BufferRelease(stored);
            LogMsg(LOG_ERROR,
                   "File 0x%x stream 0x%x not saved: the disk refused its data, the version before stays",
                   fileId, unsigned(stream));
            return false;
        }
    }
    ArchiveMgrSaveStaged(archive->archiveMgr, &save);
    WaitSaveSettled(save);
    if (!ArchiveMgrSaveEnd(archive->archiveMgr, &save)) {
        BufferRelease(stored);
        LogMsg(LOG_ERROR,
               "File 0x%x stream 0x%x not saved: the disk refused the archive's table, the version before "
               "stays",
               fileId, unsigned(stream));
        return false;
    }
    // The stream's member takes the saved data, unless another write replaced the stream meanwhile
    // (its own member took that one's).
    if (!ArchiveMgrStreamIs(archive->archiveMgr, fileId, stream, save.offset, storedBytes, save.crc)) {
        BufferRelease(stored);
        return true;
    }
    bool isNew = false;
    ExeArchiveMember* member = MemberForWrite(archive, fileId, stream, &isNew);
    member->buffer = stored;
    MemberWritten(archive, member, isNew, save.mftIndex, opened);
    return true;
}

void ExeArchiveFileWriteStored(ExeArchiveFile* archive, uint32_t fileId, uint8_t stream, const void* data,
                               uint32_t storedBytes, uint32_t extraBytes) {
    ASSERT(archive);
    ASSERT(fileId);
    CCritSectScope scope(ExeFileLock());
    Throttle();
    ASSERT(archive->writable);
    archive->modified = true;
    uint32_t key;
    ASSERT(!ArchiveMgrFindStream(archive->archiveMgr, fileId, stream, &key) || !FindMember(archive, key));
    ArchiveMgrWriteStream(archive->archiveMgr, fileId, stream, data, storedBytes, extraBytes);
}

void ExeArchiveFileClose(ExeArchiveFile* archive, ExeArchiveMember** opened) {
    ASSERT(archive);
    ASSERT(opened);
    CCritSectScope scope(ExeFileLock());
    if (*opened)
        MemberRelease(*opened);
    *opened = nullptr;
}

bool ExeArchiveFileLink(ExeArchiveFile* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    if (!archive->writable)
        return false;
    archive->modified = true;
    return ArchiveMgrLinkFile(archive->archiveMgr, linkFileId, existingFileId);
}

bool ExeArchiveFileDelete(ExeArchiveFile* archive, uint32_t fileId) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    if (!archive->writable) {
        LogMsg(LOG_ERROR, "File 0x%x not deleted: the archive is read-only", fileId);
        return false;
    }
    archive->modified = true;
    return ArchiveMgrDeleteFile(archive->archiveMgr, fileId);
}

bool ExeArchiveFileGetIdRange(ExeArchiveFile* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    return ArchiveMgrGetIdRange(archive->archiveMgr, fileId, lowest, highest);
}

void ExeArchiveSetFlush(ExeArchiveFile* archive, uint32_t value) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    if (archive->writable)
        ArchiveMgrSetFlush(archive->archiveMgr, value);
}

void ExeArchiveEnumFiles(ExeArchiveFile* archive, TArray<ArchiveFileRecord>* records) {
    ASSERT(archive);
    CCritSectScope scope(ExeFileLock());
    ArchiveMgrEnumFiles(archive->archiveMgr, records);
}

// ---- Buffers ----

void ExeFileFreeBuffer(void* data) {
    ASSERT(data);
    CCritSectScope scope(ExeFileLock());
    BufferUnhold(BufferFromData(data));
}

void* ExeFileConvertText(void* data, uint32_t bytes, uint32_t* bytesOut) {
    ASSERT(data);
    ASSERT(bytesOut);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (bytes >= 2 && !(bytes & 1) && in[0] == 0xFF && in[1] == 0xFE) {
        *bytesOut = bytes;
        return data;
    }
    uint32_t textBytes = 0;
    char16_t* text = TextToWide(data, bytes, &textBytes);
    ExeFileBuffer* converted = BufferNewHeld(textBytes);
    MemCopy(BufferData(converted), text, textBytes);
    FREE(text);
    ExeFileFreeBuffer(data);
    *bytesOut = textBytes;
    return BufferData(converted);
}

// ---- Standalone files ----

namespace {

void StandaloneIssue(ExeStandaloneFile* file, const ExeStandaloneFile::PendingOp& op) {
    const uintptr_t context = reinterpret_cast<uintptr_t>(file);
    if (!op.buffer) {
        ++file->flushCount;
        ++file->ioCount;
        file->size = op.offset;
        file->lastIoId = IoFileFlush(file->conn, op.offset, true, context);
        return;
    }
    file->writeCount = 1;
    if (op.offset + op.bytes > file->size)
        file->size = op.offset + op.bytes;
    IssueWrite(file, op.buffer, op.offset, op.bytes, context);
}

void StandaloneFlush(ExeStandaloneFile* file) {
    ++file->flushCount;
    ++file->ioCount;
    file->lastIoId = IoFileFlush(file->conn, IO_FILE_DONT_TRUNCATE, true, reinterpret_cast<uintptr_t>(file));
}

// Starts the queue's head when nothing is in flight.
void StandaloneAdvance(ExeStandaloneFile* file) {
    if (file->writeCount || file->flushCount || !file->queue.Count())
        return;
    ExeStandaloneFile::PendingOp& head = file->queue[0];
    if (head.flushBeforeIssue) {
        head.flushBeforeIssue = false;
        StandaloneFlush(file);
        return;
    }
    const ExeStandaloneFile::PendingOp op = head;
    file->queue.DeleteOrdered(0);
    StandaloneIssue(file, op);
    if (op.buffer)
        BufferRelease(op.buffer);
}

void StandaloneQueue(ExeStandaloneFile* file, uint64_t offset, uint32_t bytes, bool flushBeforeIssue,
                     ExeFileBuffer* buffer) {
    const ExeStandaloneFile::PendingOp op{offset, bytes, flushBeforeIssue, buffer};
    if (!file->writeCount && !file->flushCount && !file->queue.Count() && !flushBeforeIssue) {
        StandaloneIssue(file, op);
        return;
    }
    if (buffer)
        BufferAddRef(buffer);
    file->queue.Add(op);
    StandaloneAdvance(file);
}

}  // namespace

void ExeStandaloneFile::OnNotify(uint32_t code) {
    if (code == IO_FILE_NOTIFY_FLUSH) {
        ASSERT(flushCount);
        --flushCount;
    } else if (code == IO_FILE_NOTIFY_WRITE) {
        ASSERT(writeCount);
        --writeCount;
    } else {
        return;
    }
    StandaloneAdvance(this);
}

ExeStandaloneFile* ExeStandaloneFileOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error) {
    ASSERT(fullPath && *fullPath);
    uint32_t ignored;
    if (!error)
        error = &ignored;
    *error = FILE_SUCCESS;
    CCritSectScope scope(ExeFileLock());
    if (ExeFileObject* found = OpenShared(fullPath, KIND_STANDALONE, flags, error))
        return static_cast<ExeStandaloneFile*>(found);
    if (*error)
        return nullptr;
    ExeStandaloneFile* file = new ExeStandaloneFile;
    uint64_t size = 0;
    if (!OpenConn(file, fullPath, flags, error, &size)) {
        delete file;
        return nullptr;
    }
    if (size > STANDALONE_MAX_BYTES) {
        LogMsg(LOG_ERROR, "ExeStandaloneFileOpen: '%S' is too large (%llu bytes)", fullPath,
               static_cast<unsigned long long>(size));
        *error = FILE_ERROR_TOO_LARGE;
        delete file;
        return nullptr;
    }
    file->size = file->knownSize = size;
    s_openFiles.Add(file);
    if (flags & FILE_OPEN_READ) {
        file->buffer = BufferNew(uint32_t(size));
        if (size)
            IssueRead(file, file->buffer, 0, uint32_t(size));
    }
    return file;
}

void ExeStandaloneFileClose(ExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectScope scope(ExeFileLock());
    ObjectRelease(file);
}

bool ExeStandaloneFileIsReady(ExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectScope scope(ExeFileLock());
    return !file->buffer || file->buffer->op != OP_READING;
}

void* ExeStandaloneFileRead(ExeStandaloneFile* file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    CCritSectScope scope(ExeFileLock());
    if (!file->buffer)
        file->buffer = BufferNew(0);
    ExeFileBuffer* buffer = file->buffer;
    BufferHold(buffer);
    WaitRead(buffer);
    *bytes = buffer->totalBytes;
    return BufferData(buffer);
}

void ExeStandaloneFileWrite(ExeStandaloneFile* file, const void* data, uint32_t bytes, bool replace) {
    ASSERT(file);
    ASSERT(data || !bytes);
    CCritSectScope scope(ExeFileLock());
    Throttle();
    ExeFileBuffer* buffer = BufferNew(bytes);
    MemCopy(BufferData(buffer), data, bytes);
    if (file->buffer)
        BufferRelease(file->buffer);
    file->buffer = buffer;
    const uint64_t known = file->knownSize;
    if (!replace || bytes == known) {
        if (bytes)
            StandaloneQueue(file, 0, bytes, false, buffer);
    } else if (bytes > known) {
        // The new tail first and durable before the head changes: a crash leaves the old head.
        const uint32_t tailBytes = bytes - uint32_t(known);
        ExeFileBuffer* tail = BufferNew(tailBytes);
        MemCopy(BufferData(tail), BufferData(buffer) + known, tailBytes);
        StandaloneQueue(file, known, tailBytes, false, tail);
        BufferRelease(tail);
        if (known)
            StandaloneQueue(file, 0, uint32_t(known), true, buffer);
    } else {
        if (bytes)
            StandaloneQueue(file, 0, bytes, false, buffer);
        StandaloneQueue(file, bytes, 0, false, nullptr);
    }
    file->knownSize = bytes;
}

namespace {

bool WaitWritten(ExeFileObject* object) {
    CCritSectScope scope(ExeFileLock());
    WaitRetired(object);
    return !(object->conn && IoFileTakeWriteFailed(object->conn));
}

}  // namespace

bool ExeFileWaitWritten(ExeStandaloneFile* file) {
    ASSERT(file);
    return WaitWritten(file);
}

bool ExeFileWaitWritten(ExeArchiveFile* archive) {
    ASSERT(archive);
    return WaitWritten(archive);
}

void ExeStandaloneFileWaitIdle(ExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectScope scope(ExeFileLock());
    WaitIdle(file);
}

bool ExeStandaloneFileDelete(const char16_t* fullPath, uint32_t* error) {
    ASSERT(fullPath);
    uint32_t ignored;
    if (!error)
        error = &ignored;
    CCritSectScope scope(ExeFileLock());
    if (FindOpen(fullPath)) {
        *error = FILE_ERROR_OPEN;
        return false;
    }
    if (!IoFileDelete(fullPath)) {
        *error = FILE_ERROR_DELETE;
        return false;
    }
    *error = FILE_SUCCESS;
    return true;
}

uint64_t ExeStandaloneFileGetWriteTime(ExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectScope scope(ExeFileLock());
    return file->writeTime;
}
