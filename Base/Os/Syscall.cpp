/*
 * Carries out the platform layer's system calls on Linux and lets tests force failures into them.
 * A wrapper with an entry in the fault table first asks OsSyscallFault, which counts the call and
 * may give an error; the wrapper then sets errno and returns its failure value without entering
 * the kernel. Otherwise the call's own result and errno reach the caller, who must pass errno to
 * OsErrorFromErrno before another call overwrites it. Fault plans, counters, write limit and
 * connect hook are process-wide atomics.
 */
#include "Base/Os/Syscall.h"

#include "Base/Os/Assert.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

struct Fault {
    std::atomic<uint32_t> countdown;  // calls left until the failing one; 0: no fault
    std::atomic<int> error;
    std::atomic<bool> every;
};
Fault s_faults[NUM_OS_SYSCALLS];
// Running totals for the life of the process. OsSyscallReset leaves them alone, so a test compares
// the count before and after the step it checks.
std::atomic<uint32_t> s_calls[NUM_OS_SYSCALLS];
std::atomic<uint64_t> s_writeLimit;

}  // namespace

void OsSyscallFailNth(OsSyscall call, uint32_t nth, int error, bool every) {
    ASSERT(call < NUM_OS_SYSCALLS);
    s_faults[call].error.store(error);
    s_faults[call].every.store(every);
    // Stored last, since a nonzero countdown is what arms the fault.
    s_faults[call].countdown.store(nth);
}

void OsSyscallReset() {
    for (Fault& fault : s_faults) {
        fault.countdown.store(0);
        fault.every.store(false);
    }
    s_writeLimit.store(0);
}

// Only OsSysPwrite obeys the limit; OsSysWrite and OsSysFtruncate can still grow a file past it.
void OsSyscallLimitWrites(uint64_t limit) {
    s_writeLimit.store(limit);
}

// With nth 3 the countdown goes 3, 2, 1, 0: the first two calls get 0 and go ahead, the third
// takes the last count and gets the error, and later calls find 0 and go ahead again.
int OsSyscallFault(OsSyscall call) {
    s_calls[call].fetch_add(1, std::memory_order_relaxed);
    Fault& fault = s_faults[call];
    uint32_t left = fault.countdown.load(std::memory_order_relaxed);
    while (left) {
        // A lasting fault stays at 1 and is not counted down, so later calls fail too, until a new
        // plan or OsSyscallReset.
        if (left == 1 && fault.every.load())
            return fault.error.load();
        // A failed exchange reloads left and tries again, so threads calling at once each take a
        // different count and just one of them takes the last.
        if (fault.countdown.compare_exchange_weak(left, left - 1))
            return left == 1 ? fault.error.load() : 0;
    }
    return 0;
}

uint32_t OsSyscallCount(OsSyscall call) {
    ASSERT(call < NUM_OS_SYSCALLS);
    return s_calls[call].load();
}

// Returns from the wrapper that uses it, so it must stand before the real call. A planned error of
// 0 reads as no fault: the count is used up but the call goes ahead.
#define HV_SYSCALL_FAULT(call, failed)               \
    if (const int hvError_ = OsSyscallFault(call)) { \
        errno = hvError_;                            \
        return failed;                               \
    }

namespace {

// Loops over partial transfers and interruptions; move(done) transfers the next part. A transfer
// that moves nothing ends a read (the end of the file) and fails a write.
template <class Move>
int64_t WholeTransfer(size_t bytes, bool reading, Move move) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = move(done);
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some parts have moved still gives -1, so the caller cannot tell how much
        // was transferred.
        if (n < 0 || (n == 0 && !reading))
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

}  // namespace

// O_CLOEXEC is added to the caller's flags, so programs started by OsSysSpawn do not inherit the
// file. The fault is asked for once per call, not once per retry.
int OsSysOpen(const char* path, int flags, uint32_t mode) {
    HV_SYSCALL_FAULT(OS_SYSCALL_OPEN, -1);
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC, mode_t(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit one that another thread has just been given. A planned fault returns before close, so the
// descriptor stays open.
int OsSysClose(int fd) {
    HV_SYSCALL_FAULT(OS_SYSCALL_CLOSE, -1);
    return close(fd);
}

int64_t OsSysRead(int fd, void* buffer, size_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_READ, -1);
    return WholeTransfer(
        bytes, true, [&](size_t done) { return read(fd, static_cast<char*>(buffer) + done, bytes - done); });
}

int64_t OsSysWrite(int fd, const void* buffer, size_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_WRITE, -1);
    return WholeTransfer(bytes, false, [&](size_t done) {
        return write(fd, static_cast<const char*>(buffer) + done, bytes - done);
    });
}

int OsSysFsync(int fd) {
    HV_SYSCALL_FAULT(OS_SYSCALL_FSYNC, -1);
    return fsync(fd);
}

int OsSysFlock(int fd, int operation) {
    HV_SYSCALL_FAULT(OS_SYSCALL_FLOCK, -1);
    int rc;
    do
        rc = flock(fd, operation);
    while (rc && errno == EINTR);
    return rc;
}

int OsSysStat(const char* path, struct stat* info) {
    HV_SYSCALL_FAULT(OS_SYSCALL_STAT, -1);
    return stat(path, info);
}

int OsSysLstat(const char* path, struct stat* info) {
    HV_SYSCALL_FAULT(OS_SYSCALL_LSTAT, -1);
    return lstat(path, info);
}

int OsSysMkdir(const char* path, uint32_t mode) {
    HV_SYSCALL_FAULT(OS_SYSCALL_MKDIR, -1);
    return mkdir(path, mode_t(mode));
}

int OsSysRmdir(const char* path) {
    HV_SYSCALL_FAULT(OS_SYSCALL_RMDIR, -1);
    return rmdir(path);
}

int OsSysUnlink(const char* path) {
    HV_SYSCALL_FAULT(OS_SYSCALL_UNLINK, -1);
    return unlink(path);
}

int OsSysRename(const char* from, const char* to) {
    HV_SYSCALL_FAULT(OS_SYSCALL_RENAME, -1);
    return rename(from, to);
}

int OsSysChmod(const char* path, uint32_t mode) {
    HV_SYSCALL_FAULT(OS_SYSCALL_CHMOD, -1);
    return chmod(path, mode_t(mode));
}

char* OsSysGetcwd(char* buffer, size_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_GETCWD, nullptr);
    return getcwd(buffer, bytes);
}

int OsSysChdir(const char* path) {
    HV_SYSCALL_FAULT(OS_SYSCALL_CHDIR, -1);
    return chdir(path);
}

int64_t OsSysReadlink(const char* path, char* buffer, size_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_READLINK, -1);
    return readlink(path, buffer, bytes);
}

DIR* OsSysOpendir(const char* path) {
    HV_SYSCALL_FAULT(OS_SYSCALL_OPENDIR, nullptr);
    return opendir(path);
}

// Null means the end of the directory or an error; only a caller that clears errno first can tell
// them apart.
dirent* OsSysReaddir(DIR* dir) {
    return readdir(dir);
}

int OsSysClosedir(DIR* dir) {
    return closedir(dir);
}

int OsSysMkostemps(char* pathTemplate, int suffixBytes, int flags) {
    return mkostemps(pathTemplate, suffixBytes, flags);
}

uint32_t OsSysGeteuid() {
    return uint32_t(geteuid());
}

int OsSysGetrandom(void* buffer, size_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_GETRANDOM, -1);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = getrandom(static_cast<char*>(buffer) + done, bytes - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        done += size_t(n);
    }
    return 0;
}

int64_t OsSysPread(int fd, void* buffer, size_t bytes, uint64_t offset) {
    HV_SYSCALL_FAULT(OS_SYSCALL_PREAD, -1);
    return WholeTransfer(bytes, true, [&](size_t done) {
        return pread(fd, static_cast<char*>(buffer) + done, bytes - done, off_t(offset + done));
    });
}

// Example: of 8192 bytes only the first 4096 are in memory. The first part moves 4096, the next
// fails with EAGAIN, and the result is -1, although the buffer already holds the first part.
int64_t OsSysPreadCached(int fd, void* buffer, size_t bytes, uint64_t offset) {
    HV_SYSCALL_FAULT(OS_SYSCALL_PREAD_CACHED, -1);
    const int64_t moved = WholeTransfer(bytes, true, [&](size_t done) {
        iovec part = {static_cast<char*>(buffer) + done, bytes - done};
        return preadv2(fd, &part, 1, off_t(offset + done), RWF_NOWAIT);
    });
    // A kernel without preadv2 reports ENOSYS; callers get the same code for that as for a file
    // system that refuses RWF_NOWAIT.
    if (moved < 0 && errno == ENOSYS)
        errno = EOPNOTSUPP;
    return moved;
}

int64_t OsSysPwrite(int fd, const void* buffer, size_t bytes, uint64_t offset) {
    HV_SYSCALL_FAULT(OS_SYSCALL_PWRITE, -1);
    size_t fits = bytes;
    const uint64_t limit = s_writeLimit.load();
    // With limit 100, 20 bytes at offset 90 leave fits at 10; at offset 100 or beyond it is 0 and
    // nothing is written. A write that ends exactly at 100 is whole.
    if (limit && offset + bytes > limit)
        fits = offset < limit ? size_t(limit - offset) : 0;
    const int64_t moved = WholeTransfer(fits, false, [&](size_t done) {
        return pwrite(fd, static_cast<const char*>(buffer) + done, fits - done, off_t(offset + done));
    });
    if (moved < 0 || fits == bytes)
        return moved;
    errno = ENOSPC;
    return -1;
}

int OsSysFtruncate(int fd, uint64_t size) {
    HV_SYSCALL_FAULT(OS_SYSCALL_FTRUNCATE, -1);
    return ftruncate(fd, off_t(size));
}

int OsSysFstat(int fd, struct stat* info) {
    HV_SYSCALL_FAULT(OS_SYSCALL_FSTAT, -1);
    return fstat(fd, info);
}

int OsSysFutimens(int fd, const struct timespec* times) {
    HV_SYSCALL_FAULT(OS_SYSCALL_FUTIMENS, -1);
    return futimens(fd, times);
}

int OsSysSocket(int domain, int type, int protocol) {
    HV_SYSCALL_FAULT(OS_SYSCALL_SOCKET, -1);
    return socket(domain, type | SOCK_CLOEXEC, protocol);
}

int OsSysSetsockopt(int fd, int level, int name, const void* value, uint32_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_SETSOCKOPT, -1);
    return setsockopt(fd, level, name, value, socklen_t(bytes));
}

int OsSysBind(int fd, const struct sockaddr* addr, uint32_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_BIND, -1);
    return bind(fd, addr, socklen_t(bytes));
}

int OsSysListen(int fd, int backlog) {
    HV_SYSCALL_FAULT(OS_SYSCALL_LISTEN, -1);
    return listen(fd, backlog);
}

// A caller that does not want the peer's address passes null for addr and bytes. Otherwise bytes
// holds the buffer's size on entry and the address's size on return, which is larger than the
// buffer when the address was cut.
int OsSysAccept(int fd, struct sockaddr* addr, uint32_t* bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_ACCEPT, -1);
    socklen_t length = bytes ? socklen_t(*bytes) : 0;
    int accepted;
    do
        accepted = accept4(fd, addr, bytes ? &length : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (accepted < 0 && errno == EINTR);
    if (bytes)
        *bytes = uint32_t(length);
    return accepted;
}

namespace {
std::atomic<OsConnectHook> s_connectHook{nullptr};
}  // namespace

void OsSysSetConnectHook(OsConnectHook hook) {
    s_connectHook.store(hook);
}

// Not repeated after EINTR: the kernel goes on connecting, and a second connect could report
// EALREADY instead of the outcome.
int OsSysConnect(int fd, const struct sockaddr* addr, uint32_t bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_CONNECT, -1);
    // The hook works on a copy because addr is const and belongs to the caller. An address too
    // long for the copy goes out unchanged, without the hook.
    if (const OsConnectHook hook = s_connectHook.load(); hook && bytes <= sizeof(sockaddr_storage)) {
        sockaddr_storage copy;
        memcpy(&copy, addr, bytes);
        hook(reinterpret_cast<sockaddr*>(&copy), bytes);
        return connect(fd, reinterpret_cast<const sockaddr*>(&copy), socklen_t(bytes));
    }
    return connect(fd, addr, socklen_t(bytes));
}

int64_t OsSysSend(int fd, const void* buffer, size_t bytes, int flags) {
    HV_SYSCALL_FAULT(OS_SYSCALL_SEND, -1);
    ssize_t n;
    do
        n = send(fd, buffer, bytes, flags | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
}

int64_t OsSysRecv(int fd, void* buffer, size_t bytes, int flags) {
    HV_SYSCALL_FAULT(OS_SYSCALL_RECV, -1);
    ssize_t n;
    do
        n = recv(fd, buffer, bytes, flags);
    while (n < 0 && errno == EINTR);
    return n;
}

int OsSysGetsockname(int fd, struct sockaddr* addr, uint32_t* bytes) {
    HV_SYSCALL_FAULT(OS_SYSCALL_GETSOCKNAME, -1);
    socklen_t length = socklen_t(*bytes);
    const int rc = getsockname(fd, addr, &length);
    *bytes = uint32_t(length);
    return rc;
}

uint32_t OsErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return OS_ERROR_SUCCESS;
        case ENOENT:
            return OS_ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return OS_ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return OS_ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
            return OS_ERROR_ACCESS_DENIED;
        case EBADF:
            return OS_ERROR_INVALID_HANDLE;
        case ENOMEM:
            return OS_ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return OS_ERROR_WRITE_PROTECT;
        case EBUSY:
        case ETXTBSY:
        // On Linux EAGAIN has the same value, so a socket that is not ready or an OsSysPreadCached
        // miss also maps to a sharing violation.
        case EWOULDBLOCK:
            return OS_ERROR_SHARING_VIOLATION;
        case EEXIST:
            return OS_ERROR_ALREADY_EXISTS;
        case EINVAL:
            return OS_ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT:
            return OS_ERROR_DISK_FULL;
        case ENOTEMPTY:
            return OS_ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG:
            return OS_ERROR_FILENAME_EXCED_RANGE;
        case EISDIR:
            return OS_ERROR_DIRECTORY;
        default:
            return OS_ERROR_GEN_FAILURE;
    }
}

// Adds no flags of its own, unlike OsSysOpen: the caller passes O_CLOEXEC to keep the ends out of
// programs it starts.
int OsSysPipe2(int fds[2], int flags) {
    return pipe2(fds, flags);
}

// posix_spawn returns the error number itself, not -1 with errno. The path is used as given,
// without a search through PATH.
int OsSysSpawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[]) {
    return posix_spawn(pid, path, actions, attributes, argv, environ);
}

pid_t OsSysWaitpid(pid_t pid, int* status, int options) {
    return waitpid(pid, status, options);
}

int OsSysKill(pid_t pid, int signal) {
    return kill(pid, signal);
}

int OsSysPoll(pollfd* fds, uint32_t count, int timeoutMs) {
    return poll(fds, nfds_t(count), timeoutMs);
}

int OsSysGetsockopt(int fd, int level, int name, void* value, uint32_t* bytes) {
    socklen_t length = *bytes;
    const int result = getsockopt(fd, level, name, value, &length);
    *bytes = uint32_t(length);
    return result;
}

void OsSysKernelName(char (&name)[65], char (&release)[65], char (&version)[65], char (&machine)[65]) {
    utsname info{};
    if (uname(&info) != 0)
        memset(&info, 0, sizeof(info));
    auto copy = [](char(&dst)[65], const char* src) {
        // Takes at most 64 characters, so the terminator fits in the 65 bytes.
        const size_t length = strnlen(src, sizeof(dst) - 1);
        memcpy(dst, src, length);
        dst[length] = 0;
    };
    copy(name, info.sysname);
    copy(release, info.release);
    copy(version, info.version);
    copy(machine, info.machine);
}
#undef HV_SYSCALL_FAULT
