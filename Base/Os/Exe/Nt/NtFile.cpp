// File objects: transfers at 64-bit offsets done by a small pool of disk threads (pread, pwrite,
// fsync) and retired on the workers in issue order; flushes, notifications and waits. Sharing is
// kept with flock, as another process sees it: a writer holds the file exclusively, readers share.
#include "Base/Os/Assert.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/NtInt.h"
#include "Base/Os/IoPerf.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <cstring>

struct NtFile : NtConn {
    IoFileNotifyProc notifyProc = nullptr;
    TLink<NtFile> openLink;
    TLink<NtFile> pendLink;    // a queued transfer of this file waits for the retry timer
    uint32_t queueWrites = 0;  // flushes issued and not yet run; writes wait behind them
    uint32_t sectorSizeMask = 0;
    // The descriptor stays open until the object goes, so that a transfer still in flight after
    // the close never reaches a descriptor the system has handed out again.
    int osFd = -1;
    // For the log lines about the file: in the system's form, as the player finds the file.
    char16_t path[MAX_PATH] = {};
    // A write the disk refused since the owner last asked (a full disk, a file made read-only):
    // the owner reports the save that it was part of as failed.
    std::atomic<bool> writeFailed{false};
    // The system's error (OS_ERROR_*) of the last write the disk refused, kept: a file that cannot
    // be written (a full disk) is told apart from one whose writes merely failed once and were
    // collected.
    std::atomic<uint32_t> refusal{0};
};

namespace {

constexpr uint32_t PIECE_BYTES = 0x400000;
constexpr uint32_t DISK_THREADS = 4;
// The largest read that the calling thread copies from the system's cache itself.
constexpr uint32_t CACHED_READ_MAX_BYTES = 0x40000;
constexpr int32_t RETRY_MS = 10;
constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;

// A read or write, or one piece of one that the system refused whole.
struct NtFileOp : NtOp {
    NtFileOp* parent = nullptr;  // the transfer this piece was cut from
    uintptr_t context = 0;
    uint64_t offset = 0;  // of the whole transfer
    uint8_t* buffer = nullptr;
    uint32_t totalBytes = 0;
    uint64_t pieceOffset = 0;
    uint8_t* pieceBuffer = nullptr;
    uint32_t pieceBytes = 0;
    uint32_t children = 0;  // pieces cut from this transfer and not yet finished
    bool split = false;
    bool finished = false;  // the first piece is done while others are outstanding
    COsEvent* syncEvent = nullptr;
    int error = 0;                     // the system's error of a failed transfer
    std::atomic<bool> refused{false};  // a write of this piece, or of one cut from it, the disk did not take
};

struct NtNotifyOp : NtOp {
    uintptr_t context = 0;
};

enum FlushState : uint32_t { FLUSH_WAITING, FLUSH_ON_DISK, FLUSH_DONE };

struct NtFlushOp : NtOp {
    uintptr_t context = 0;
    uint32_t error = 0;
    uint64_t truncateSize = IO_FILE_DONT_TRUNCATE;
    FlushState state = FLUSH_WAITING;
};

// The disk threads' queue of transfers and flushes.
class CDiskQueue {
public:
    CDiskQueue() {
        pthread_mutex_init(&m_mutex, nullptr);
        pthread_cond_init(&m_cond, nullptr);
    }
    ~CDiskQueue() {
        pthread_cond_destroy(&m_cond);
        pthread_mutex_destroy(&m_mutex);
    }
    void Push(NtOp* op) {
        op->portNext = nullptr;
        pthread_mutex_lock(&m_mutex);
        (m_tail ? m_tail->portNext : m_head) = op;
        m_tail = op;
        pthread_mutex_unlock(&m_mutex);
        pthread_cond_signal(&m_cond);
    }
    // Null once stopped.
    NtOp* Pop() {
        pthread_mutex_lock(&m_mutex);
        while ((!m_head || m_hold) && !m_stop)
            pthread_cond_wait(&m_cond, &m_mutex);
        NtOp* op = m_stop ? nullptr : m_head;
        if (op) {
            m_head = op->portNext;
            if (!m_head)
                m_tail = nullptr;
        }
        pthread_mutex_unlock(&m_mutex);
        return op;
    }
    void SetStop(bool stop) {
        pthread_mutex_lock(&m_mutex);
        m_stop = stop;
        pthread_mutex_unlock(&m_mutex);
        pthread_cond_broadcast(&m_cond);
    }
    void SetHold(bool hold) {
        pthread_mutex_lock(&m_mutex);
        m_hold = hold;
        m_held.store(hold);
        pthread_mutex_unlock(&m_mutex);
        pthread_cond_broadcast(&m_cond);
    }
    bool Held() const { return m_held.load(std::memory_order_relaxed); }

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    NtOp* m_head = nullptr;
    NtOp* m_tail = nullptr;
    bool m_stop = false;
    bool m_hold = false;
    std::atomic<bool> m_held{false};  // m_hold, read without the lock
};

CCritSect s_fileLock;  // the open and pending lists
TList<NtFile> s_openFiles(&NtFile::openLink);
TList<NtFile> s_pendingFiles(&NtFile::pendLink);
std::atomic<int32_t> s_pendingOps{0};  // notify and flush operations not yet run
ExeTimer* s_retryTimer;
CDiskQueue s_disk;
HThread s_diskThreads[DISK_THREADS];
std::atomic<bool> s_cachedReads{true};  // cleared when the system cannot read from its cache alone

NtFile* FileOf(NtOp* op) {
    return static_cast<NtFile*>(op->conn);
}

void CheckFile(HIoFile file) {
    NT_ASSERT(file->ioType == NT_FILE, "file->ioType == NT_FILE");
}

void CheckHandle(HIoFile file) {
    CheckFile(file);
    NT_ASSERT(file->handle != -1, "file->fileHandle != INVALID_HANDLE_VALUE");
}

bool IsResourceError(int error) {
    return error == ENOMEM || error == ENOBUFS || error == EAGAIN;
}

bool IsSync(const NtFileOp* op) {
    return op->syncEvent || (op->parent && op->parent->syncEvent);
}

uint32_t CounterOf(const NtOp* op) {
    return op->opType == OP_FILE_READ || op->opType == OP_QUEUED_FILE_READ ? IOPERF_FILE_BYTES_READING
                                                                           : IOPERF_FILE_BYTES_WRITING;
}

void StartTransfer(NtFileOp* op) {
    {
        CCritSectScope scope(FileOf(op)->critsect);
        if (op->opType == OP_QUEUED_FILE_READ)
            op->opType = OP_FILE_READ;
        else if (op->opType == OP_QUEUED_FILE_WRITE)
            op->opType = OP_FILE_WRITE;
    }
    s_disk.Push(op);
}

// Under the file's lock: cuts a transfer into pieces of at most 4 MiB, each placed just before it
// in the operation list so that it retires last, and issues them all.
void Split(NtFile* file, NtFileOp* op) {
    uint64_t offset = op->pieceOffset + PIECE_BYTES;
    uint8_t* buffer = op->pieceBuffer + PIECE_BYTES;
    uint32_t left = op->pieceBytes - PIECE_BYTES;
    op->pieceBytes = PIECE_BYTES;
    op->split = true;
    s_disk.Push(op);
    while (left) {
        NtFileOp* child = NEW(NtFileOp);
        child->conn = file;
        child->opType = op->opType;
        child->parent = op;
        child->pieceOffset = offset;
        child->pieceBuffer = buffer;
        child->pieceBytes = left < PIECE_BYTES ? left : PIECE_BYTES;
        offset += child->pieceBytes;
        buffer += child->pieceBytes;
        left -= child->pieceBytes;
        NtConnIncRef(file);
        file->opList.Link(child, LIST_LINK_BEFORE, op);
        ++op->children;
        s_disk.Push(child);
    }
}

// A transfer the system refused for lack of resources: cut it when it is large, otherwise leave
// it queued for the retry timer. False for a synchronous one, which its thread retries itself.
bool Refused(NtFileOp* op) {
    NtFile* file = FileOf(op);
    bool first;
    {
        CCritSectScope scope(file->critsect);
        if (!op->parent && !op->split && op->pieceBytes > PIECE_BYTES) {
            Split(file, op);
            return true;
        }
        if (IsSync(op))
            return false;
        op->opType = op->opType == OP_FILE_READ ? OP_QUEUED_FILE_READ : OP_QUEUED_FILE_WRITE;
        // When not first, retiring the operations before it starts it again.
        first = file->opList.Head() == op;
    }
    if (first) {
        CCritSectScope scope(s_fileLock);
        s_pendingFiles.LinkTail(file);
        ExeTimerSet(s_retryTimer, RETRY_MS, EXE_TIMER_SET_KEEP_EARLIER);
    }
    return true;
}

void RunOnDisk(NtOp* op) {
    NtFile* file = FileOf(op);
    if (op->opType == OP_FILE_FLUSH) {
        NtFlushOp* flush = static_cast<NtFlushOp*>(op);
        flush->error = OsSysFsync(file->osFd) ? ExeMapLastError() : IO_ERROR_SUCCESS;
        if (!flush->error && flush->truncateSize != IO_FILE_DONT_TRUNCATE &&
            OsSysFtruncate(file->osFd, flush->truncateSize))
            flush->error = ExeMapLastError();
        flush->state = FLUSH_DONE;
        NtPortPost(op, 0);
        return;
    }
    NtFileOp* transfer = static_cast<NtFileOp*>(op);
    for (;;) {
        const int64_t moved =
            op->opType == OP_FILE_READ
                ? OsSysPread(file->osFd, transfer->pieceBuffer, transfer->pieceBytes, transfer->pieceOffset)
                : OsSysPwrite(file->osFd, transfer->pieceBuffer, transfer->pieceBytes, transfer->pieceOffset);
        if (moved >= 0) {
            NtPortPost(op, uint32_t(moved));
            return;
        }
        const int error = errno;
        if (!IsResourceError(error)) {
            transfer->error = error;
            NtPortPost(op, 0);
            return;
        }
        if (Refused(transfer))
            return;
        ExeSleep(RETRY_MS);
    }
}

uint32_t DiskThreadProc(HExeThread*) {
    while (NtOp* op = s_disk.Pop())
        RunOnDisk(op);
    return 0;
}

int32_t RetryTimerProc(uintptr_t) {
    if (!s_fileLock.TryEnter())
        return RETRY_MS;
    NtFile* file = s_pendingFiles.Head();
    if (!file) {
        s_fileLock.Leave();
        return EXE_TIMER_OFF;
    }
    s_pendingFiles.Unlink(file);
    NtOp* head;
    {
        CCritSectScope scope(file->critsect);
        head = file->opList.Head();
        NT_ASSERT(head, "file->opList.Head()");
        NT_ASSERT(head->opType == OP_QUEUED_FILE_READ || head->opType == OP_QUEUED_FILE_WRITE,
                  "(file->opList.Head()->opType == OP_QUEUED_FILE_READ) || "
                  "(file->opList.Head()->opType == OP_QUEUED_FILE_WRITE)");
    }
    s_fileLock.Leave();
    StartTransfer(static_cast<NtFileOp*>(head));
    return 0;
}

// A finished piece on a worker; false while other pieces of a split transfer are outstanding.
bool TransferDone(NtFileOp* op, uint32_t bytes) {
    NtFile* file = FileOf(op);
    const bool read = op->opType == OP_FILE_READ;
    if (!read && (op->error || bytes != op->pieceBytes)) {
        op->refused = true;
        // A write the disk took only in part failed for want of space.
        file->refusal.store(OsErrorFromErrno(op->error ? op->error : ENOSPC));
        if (!file->writeFailed.exchange(true))
            LogMsg(LOG_ERROR, "Disk write failed: '%S' %u of %u bytes at %llu, error %u", file->path,
                   unsigned(bytes), unsigned(op->pieceBytes),
                   static_cast<unsigned long long>(op->pieceOffset), unsigned(op->error));
    } else if (op->error) {
        ExeFatal("Disk %s failed %u", "read", unsigned(op->error));
    } else if (bytes != op->pieceBytes) {
        // The end of the file: the rest of the piece reads as zeros. A buffered read asked for
        // bytes the file does not have, so the caller's own checks (a stream's CRC) reject them.
        memset(op->pieceBuffer + bytes, 0, op->pieceBytes - bytes);
        if (!file->sectorSizeMask)
            LogMsg(LOG_ERROR, "Disk read short: '%S' %u of %u bytes at %llu", file->path, unsigned(bytes),
                   unsigned(op->pieceBytes), static_cast<unsigned long long>(op->pieceOffset));
    }
    if (NtFileOp* parent = op->parent) {
        bool post;
        {
            CCritSectScope scope(file->critsect);
            if (op->refused)
                parent->refused = true;
            post = !--parent->children && parent->finished;
        }
        if (post)
            NtPortPost(parent, parent->pieceBytes);
        IoPerfAdd(CounterOf(op), -int32_t(op->pieceBytes));
        return true;
    }
    if (op->split) {
        CCritSectScope scope(file->critsect);
        if (op->children) {
            op->finished = true;
            return false;
        }
    }
    if (op->syncEvent)
        op->syncEvent->Set();
    if (op->notify && file->notifyProc) {
        const IoFileRwRecord record = {op->context, op->ioId,       op->offset,
                                       op->buffer,  op->totalBytes, uint32_t(op->refused)};
        file->notifyProc(file, read ? IO_FILE_NOTIFY_READ : IO_FILE_NOTIFY_WRITE, &record,
                         &file->notifyParam);
    }
    IoPerfAdd(CounterOf(op), -int32_t(op->pieceBytes));
    return true;
}

bool FlushRun(NtFlushOp* op) {
    if (op->state == FLUSH_WAITING) {
        op->state = FLUSH_ON_DISK;
        s_disk.Push(op);
        return false;
    }
    NtFile* file = FileOf(op);
    // Notified before the writes queued behind it start, so their notifications come after.
    if (op->notify && file->notifyProc) {
        const IoFileFlushRecord record = {op->context, op->ioId, op->error};
        file->notifyProc(file, IO_FILE_NOTIFY_FLUSH, &record, &file->notifyParam);
    }
    {
        CCritSectScope scope(file->critsect);
        --file->queueWrites;
        for (NtOp* next = file->opList.Next(op); next && next->opType != OP_FILE_FLUSH;
             next = file->opList.Next(next)) {
            if (next->opType == OP_QUEUED_FILE_WRITE)
                StartTransfer(static_cast<NtFileOp*>(next));
        }
    }
    s_pendingOps.fetch_sub(1);
    return true;
}

bool NotifyRun(NtNotifyOp* op) {
    NtFile* file = FileOf(op);
    if (op->notify && file->notifyProc) {
        const IoFileNotifyRecord record = {op->context, op->ioId};
        file->notifyProc(file, IO_FILE_NOTIFY_NOTIFY, &record, &file->notifyParam);
    }
    s_pendingOps.fetch_sub(1);
    return true;
}

// Appends a notify or flush operation; it runs at once when nothing is before it.
uint32_t IssueDeferred(NtFile* file, NtOp* op, bool notify) {
    op->conn = file;
    op->notify = notify;
    s_pendingOps.fetch_add(1);
    NtConnIncRef(file);
    bool first;
    uint32_t ioId;
    {
        CCritSectScope scope(file->critsect);
        op->ioId = ioId = NtConnIssueIoId(file);
        if (op->opType == OP_FILE_FLUSH)
            ++file->queueWrites;
        first = file->opList.Empty();
        file->opList.LinkTail(op);
    }
    if (first)
        NtPortPost(op, 0);
    return ioId;
}

uint32_t IssueTransfer(HIoFile file, NtOpType type, uint64_t offset, void* buffer, uint32_t bytes,
                       uint32_t flags, uintptr_t context) {
    CheckHandle(file);
    if (file->sectorSizeMask) {
        ASSERT(!(offset & file->sectorSizeMask));
        ASSERT(!(bytes & file->sectorSizeMask));
        ASSERT(!(reinterpret_cast<uintptr_t>(buffer) & file->sectorSizeMask));
    }
    COsEvent done(false, false);
    NtFileOp* op = NEW(NtFileOp);
    op->conn = file;
    op->opType = type;
    op->notify = (flags & IO_FILE_RW_NOTIFY) != 0;
    op->context = context;
    op->offset = op->pieceOffset = offset;
    op->buffer = op->pieceBuffer = static_cast<uint8_t*>(buffer);
    op->totalBytes = op->pieceBytes = bytes;
    if (flags & IO_FILE_RW_SYNC) {
        AssertCanWait();
        op->syncEvent = &done;
    }
    NtConnIncRef(file);
    IoPerfAdd(CounterOf(op), int32_t(bytes));
    bool start = true;
    uint32_t ioId;
    {
        CCritSectScope scope(file->critsect);
        op->ioId = ioId = NtConnIssueIoId(file);
        file->opList.LinkTail(op);
        if (type == OP_FILE_WRITE && file->queueWrites) {
            NT_ASSERT(!op->syncEvent, "!file->queueWrites || !op->overlapped.hEvent");
            op->opType = OP_QUEUED_FILE_WRITE;
            start = false;
        }
    }
    if (start)
        s_disk.Push(op);
    if (flags & IO_FILE_RW_SYNC)
        done.Wait(OS_WAIT_INFINITE);
    return ioId;
}

uint64_t FileTimeFromStat(const struct stat& info) {
    return uint64_t(info.st_mtim.tv_sec) * 10000000 + uint64_t(info.st_mtim.tv_nsec) / 100 +
           FILETIME_UNIX_EPOCH;
}

// The system reports a missing file and a missing folder alike; the layer tells them apart.
bool ParentExists(const char* native) {
    char parent[4 * MAX_PATH];
    StrCopyA(parent, native, sizeof(parent));
    char* slash = const_cast<char*>(StrRChrA(parent, '/'));
    if (!slash)
        return true;
    slash[slash == parent ? 1 : 0] = 0;
    struct stat info;
    return !OsSysStat(parent, &info) && S_ISDIR(info.st_mode);
}

// Opens the descriptor with Windows-style access, creation and sharing; returns an I/O error.
uint32_t OpenHandle(const char* native, uint32_t access, uint32_t creation, uint32_t share, int* fd,
                    struct stat* info) {
    const bool write = access & IO_ACCESS_WRITE;
    int flags = write ? ((access & IO_ACCESS_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (creation == IO_CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (creation == IO_CREATE_ALWAYS || creation == IO_OPEN_ALWAYS)
        flags |= O_CREAT;
    *fd = OsSysOpen(native, flags, 0644);
    if (*fd < 0)
        return errno == ENOENT && !ParentExists(native) ? IO_ERROR_PATH_NOT_FOUND : ExeMapLastError();

    uint32_t error = IO_ERROR_SUCCESS;
    if (OsSysFstat(*fd, info)) {
        error = ExeMapLastError();
    } else if (!S_ISREG(info->st_mode)) {
        error = IO_ERROR_NOT_FOUND;
    } else if (write && !(info->st_mode & 0222)) {
        // The read-only attribute holds for every account, the system's administrator included.
        error = IO_ERROR_ACCESS_DENIED;
    } else if (!(share & IO_SHARE_WRITE) && OsSysFlock(*fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB)) {
        error = ExeMapLastError();
    } else if ((creation == IO_CREATE_ALWAYS || creation == IO_TRUNCATE_EXISTING) && OsSysFtruncate(*fd, 0)) {
        error = ExeMapLastError();
    } else if (OsSysFstat(*fd, info)) {
        error = ExeMapLastError();
    }
    if (error) {
        OsSysClose(*fd);
        *fd = -1;
    }
    return error;
}

HIoFile MakeFile(const char16_t* path, int fd, const struct stat& info, bool unbuffered,
                 IoFileNotifyProc notifyProc, uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime) {
    NtFile* file = NEW(NtFile);
    file->ioType = NT_FILE;
    file->handle = file->osFd = fd;
    file->notifyProc = notifyProc;
    file->notifyParam = notifyParam;
    OsPathForDisplay(path, file->path, arrsize(file->path));
    if (unbuffered) {
        const uint32_t sectorSize = uint32_t(info.st_blksize);
        NT_ASSERT(sectorSize && !(sectorSize & (sectorSize - 1)), "MathIsPow2(sectorSize)");
        file->sectorSizeMask = sectorSize - 1;
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    }
    IoPerfAdd(IOPERF_FILES_OPEN, 1);
    {
        CCritSectScope scope(s_fileLock);
        s_openFiles.LinkTail(file);
    }
    if (size)
        *size = uint64_t(info.st_size);
    if (writeTime)
        *writeTime = FileTimeFromStat(info);
    return file;
}

}  // namespace

uint32_t ExeMapLastError() {
    const int error = errno;
    switch (error) {
        case 0:
            return IO_ERROR_SUCCESS;
        case ENOENT:
            return IO_ERROR_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENODEV:
        case ENXIO:
            return IO_ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EEXIST:
        case EISDIR:
            return IO_ERROR_ACCESS_DENIED;
        case EWOULDBLOCK:
        case EBUSY:
        case ETXTBSY:
            return IO_ERROR_SHARING;
        default:
            LogMsg(LOG_PERF, "Unexpected Win32 error [%#x]", unsigned(error));
            return IO_ERROR_PATH_NOT_FOUND;
    }
}

void NtFileInitialize() {
    s_disk.SetStop(false);
    s_cachedReads.store(true);
    for (HThread& thread : s_diskThreads)
        thread = ThreadCreate(DiskThreadProc, 0, u"NtDisk");
    ExeTimerCreate(&s_retryTimer, RetryTimerProc, EXE_TIMER_OFF, 0, EXE_TIMER_NO_CONTEXT);
}

void NtFileStop(uint32_t timeoutMs) {
    for (;;) {
        {
            CCritSectScope scope(s_fileLock);
            if (!s_pendingOps.load() && !IoPerfGet(IOPERF_FILE_BYTES_READING) &&
                !IoPerfGet(IOPERF_FILE_BYTES_WRITING) && s_pendingFiles.Empty())
                break;
        }
        ExeSleep(10);
    }
    {
        CCritSectScope scope(s_fileLock);
        if (NtFile* file = s_openFiles.Head())
            ExeFatal("Error: file '%S' still open", file->path);
    }
    s_disk.SetStop(true);
    for (HThread& thread : s_diskThreads) {
        ThreadWait(thread, timeoutMs);
        thread = nullptr;
    }
}

void NtFileHoldDisk(bool hold) {
    s_disk.SetHold(hold);
}

void NtFileDeleteTimer() {
    ExeTimerDelete(s_retryTimer, EXE_TIMER_DELETE_WAIT);
    s_retryTimer = nullptr;
}

bool NtFileDispatch(NtOp* op, uint32_t bytes) {
    switch (op->opType) {
        case OP_FILE_READ:
        case OP_FILE_WRITE:
            return TransferDone(static_cast<NtFileOp*>(op), bytes);
        case OP_FILE_NOTIFY:
            return NotifyRun(static_cast<NtNotifyOp*>(op));
        case OP_FILE_FLUSH:
            return FlushRun(static_cast<NtFlushOp*>(op));
        default:  // a queued transfer that is first in line now
            StartTransfer(static_cast<NtFileOp*>(op));
            return false;
    }
}

void NtFileDestroy(NtConn* conn) {
    NtFile* file = static_cast<NtFile*>(conn);
    if (file->osFd >= 0)
        OsSysClose(file->osFd);
    IoPerfAdd(IOPERF_FILES_OPEN, -1);
    DEL(file);
}

HIoFile NtFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error, uint32_t flags,
                   uintptr_t notifyParam, uint64_t* size, uint64_t* writeTime) {
    char native[4 * MAX_PATH];
    if (!OsPathToNative(fullPath, native, sizeof(native))) {
        *error = IO_ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    int fd = -1;
    struct stat info;
    uint32_t first = IO_ERROR_SHARING;  // read only: why the file is not writable
    if (!(flags & IO_FILE_OPEN_READ_ONLY)) {
        const bool create = (flags & IO_FILE_OPEN_CREATE) && !(flags & IO_FILE_OPEN_NO_CREATE);
        first = OpenHandle(native, IO_ACCESS_READ | IO_ACCESS_WRITE,
                           create ? IO_OPEN_ALWAYS : IO_OPEN_EXISTING, 0, &fd, &info);
    }
    if (first) {
        if (flags & IO_FILE_OPEN_CREATE) {
            *error = first;
            return nullptr;
        }
        const uint32_t second =
            OpenHandle(native, IO_ACCESS_READ, IO_OPEN_EXISTING, IO_SHARE_READ, &fd, &info);
        if (second) {
            *error = second;
            return nullptr;
        }
    }
    *error = first;
    return MakeFile(fullPath, fd, info, flags & IO_FILE_OPEN_UNBUFFERED, notifyProc, notifyParam, size,
                    writeTime);
}

HIoFile NtFileOpenAccess(const char16_t* path, IoFileNotifyProc notifyProc, uint32_t* error, uint32_t access,
                         uint32_t creation, uint32_t share, uint32_t attributes, uintptr_t notifyParam,
                         uint64_t* size, uint64_t* writeTime) {
    char native[4 * MAX_PATH];
    if (!OsPathToNative(path, native, sizeof(native))) {
        *error = IO_ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    int fd;
    struct stat info;
    *error = OpenHandle(native, access, creation, share, &fd, &info);
    if (*error)
        return nullptr;
    return MakeFile(path, fd, info, attributes & IO_ATTR_UNBUFFERED, notifyProc, notifyParam, size,
                    writeTime);
}

void NtFileClose(HIoFile file, uint64_t truncateSize) {
    CheckFile(file);
    {
        CCritSectScope scope(file->critsect);
        NT_ASSERT(!file->pendLink.IsLinked(), "!file->pendLink.IsLinked()");
        for (NtOp* op = file->opList.Head(); op; op = file->opList.Next(op)) {
            if (op->notify && op->pending)
                ExeFatal("IoFileClose");
        }
        NT_ASSERT(file->handle != -1, "file->fileHandle != INVALID_HANDLE_VALUE");
        if (truncateSize != IO_FILE_DONT_TRUNCATE && OsSysFtruncate(file->osFd, truncateSize))
            LogMsg(LOG_ERROR, "IoFileClose: truncating '%S' failed (%u)", file->path, unsigned(errno));
        // The sharing lock goes with the last close, not with the descriptor (which stays until the
        // transfers still in flight retire): a reopen right after the close finds the file free.
        OsSysFlock(file->osFd, LOCK_UN);
        file->handle = -1;
    }
    {
        CCritSectScope scope(s_fileLock);
        s_openFiles.Unlink(file);
    }
    NtConnDecRef(file);
}

uint32_t NtFileRead(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                    uintptr_t context) {
    return IssueTransfer(file, OP_FILE_READ, offset, buffer, bytes, flags, context);
}

uint32_t NtFileWrite(HIoFile file, uint64_t offset, const void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t context) {
    return IssueTransfer(file, OP_FILE_WRITE, offset, const_cast<void*>(buffer), bytes, flags, context);
}

uint32_t NtFileFlush(HIoFile file, uint64_t truncateSize, bool notify, uintptr_t context) {
    CheckHandle(file);
    ASSERT(truncateSize == IO_FILE_DONT_TRUNCATE || !(truncateSize & file->sectorSizeMask));
    NtFlushOp* op = NEW(NtFlushOp);
    op->opType = OP_FILE_FLUSH;
    op->context = context;
    op->truncateSize = truncateSize;
    return IssueDeferred(file, op, notify);
}

uint32_t NtFileNotify(HIoFile file, bool notify, uintptr_t context) {
    CheckFile(file);
    NtNotifyOp* op = NEW(NtNotifyOp);
    op->opType = OP_FILE_NOTIFY;
    op->context = context;
    return IssueDeferred(file, op, notify);
}

bool NtFileTakeWriteFailed(HIoFile file) {
    CheckHandle(file);
    return file->writeFailed.exchange(false);
}

uint32_t NtFileGetWriteRefusal(HIoFile file) {
    CheckHandle(file);
    return file->refusal.load();
}

bool NtFileReadCached(HIoFile file, uint64_t offset, void* buffer, uint32_t bytes) {
    CheckHandle(file);
    // Held transfers stand for a disk that does not answer: nothing comes from it, not even this.
    if (file->sectorSizeMask || bytes > CACHED_READ_MAX_BYTES || s_disk.Held() ||
        !s_cachedReads.load(std::memory_order_relaxed))
        return false;
    const int64_t moved = OsSysPreadCached(file->osFd, buffer, bytes, offset);
    if (moved == int64_t(bytes))
        return true;
    if (moved < 0 && errno == EOPNOTSUPP)
        s_cachedReads.store(false);
    return false;
}

uint32_t NtFileSectorSize(HIoFile file) {
    CheckFile(file);
    NT_ASSERT(file->sectorSizeMask, "file->sectorSizeMask");
    return file->sectorSizeMask + 1;
}

uint32_t NtFileWait(HIoFile file, uint32_t ioId, uint32_t timeoutMs) {
    AssertCanWait();
    ASSERT(ioId);
    CheckFile(file);
    NtCompleteEvent* signal = nullptr;
    {
        CCritSectScope scope(file->critsect);
        if (int32_t(file->completedIoId - ioId) >= 0)
            return 1;
        if (!timeoutMs)
            return 0;
        NtOp* op = file->opList.Head();
        while (op && op->ioId != ioId)
            op = file->opList.Next(op);
        if (!op)
            return 1;
        if (op->signalComplete) {
            signal = op->signalComplete;
            signal->refs.fetch_add(1);
        } else {
            signal = op->signalComplete = NEW(NtCompleteEvent);
        }
    }
    const bool done = signal->event.Wait(timeoutMs);
    NtCompleteEventRelease(signal);
    return done ? 1 : 0;
}

void NtFileSetTime(HIoFile file, uint64_t writeTime) {
    CheckHandle(file);
    const uint64_t units = writeTime > FILETIME_UNIX_EPOCH ? writeTime - FILETIME_UNIX_EPOCH : 0;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(units / 10000000);
    times[1].tv_nsec = long(units % 10000000) * 100;
    if (OsSysFutimens(file->osFd, times))
        LogMsg(LOG_ERROR, "IoFileSetTime: '%S' failed (%u)", file->path, unsigned(errno));
}
