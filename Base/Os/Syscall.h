// The system calls of the platform layer, each through one wrapper so that tests can make a
// chosen call fail with a chosen error (errno) and reach the failure paths that a healthy
// machine never takes. Paths are native (UTF-8, '/').
#pragma once

#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <cstdint>

enum OsSyscall : uint32_t {
    OS_SYSCALL_OPEN,
    OS_SYSCALL_CLOSE,
    OS_SYSCALL_READ,
    OS_SYSCALL_WRITE,
    OS_SYSCALL_FSYNC,
    OS_SYSCALL_FLOCK,
    OS_SYSCALL_STAT,
    OS_SYSCALL_LSTAT,
    OS_SYSCALL_MKDIR,
    OS_SYSCALL_RMDIR,
    OS_SYSCALL_UNLINK,
    OS_SYSCALL_RENAME,
    OS_SYSCALL_CHMOD,
    OS_SYSCALL_GETCWD,
    OS_SYSCALL_CHDIR,
    OS_SYSCALL_READLINK,
    OS_SYSCALL_OPENDIR,
    OS_SYSCALL_GETRANDOM,
    OS_SYSCALL_THREAD_CREATE,
    OS_SYSCALL_PREAD,
    OS_SYSCALL_PWRITE,
    OS_SYSCALL_FTRUNCATE,
    OS_SYSCALL_FSTAT,
    OS_SYSCALL_FUTIMENS,
    OS_SYSCALL_SOCKET,
    OS_SYSCALL_SETSOCKOPT,
    OS_SYSCALL_BIND,
    OS_SYSCALL_LISTEN,
    OS_SYSCALL_ACCEPT,
    OS_SYSCALL_CONNECT,
    OS_SYSCALL_SEND,
    OS_SYSCALL_RECV,
    OS_SYSCALL_GETSOCKNAME,
    OS_SYSCALL_PREAD_CACHED,
    NUM_OS_SYSCALLS
};

// Makes the nth next call (1: the very next) of one system call fail with error; with every,
// that call and all later ones fail. nth 0 clears the fault.
void OsSyscallFailNth(OsSyscall call, uint32_t nth, int error, bool every = false);
void OsSyscallReset();
// A disk that holds files up to limit bytes, as a full file system does: a positioned write that
// reaches past it writes what fits and fails with ENOSPC. 0 lifts the limit (so does
// OsSyscallReset).
void OsSyscallLimitWrites(uint64_t limit);
// The error to fail the current call with, or 0 to make it. Used by the wrappers, which also
// count every call (failed ones included) so that tests can see how often a call was made.
int OsSyscallFault(OsSyscall call);
uint32_t OsSyscallCount(OsSyscall call);

int OsSysOpen(const char* path, int flags, uint32_t mode = 0);
int OsSysClose(int fd);
// Whole transfers: loops over partial reads and writes and interruptions. Returns the bytes moved
// (short only at the end of a file) or -1.
int64_t OsSysRead(int fd, void* buffer, size_t bytes);
int64_t OsSysWrite(int fd, const void* buffer, size_t bytes);
int OsSysFsync(int fd);
int OsSysFlock(int fd, int operation);
int OsSysStat(const char* path, struct stat* info);
int OsSysLstat(const char* path, struct stat* info);
int OsSysMkdir(const char* path, uint32_t mode);
int OsSysRmdir(const char* path);
int OsSysUnlink(const char* path);
int OsSysRename(const char* from, const char* to);
int OsSysChmod(const char* path, uint32_t mode);
char* OsSysGetcwd(char* buffer, size_t bytes);
int OsSysChdir(const char* path);
int64_t OsSysReadlink(const char* path, char* buffer, size_t bytes);
DIR* OsSysOpendir(const char* path);
// Not in the table: the entries of an open directory, its close, a unique temporary file made
// from a template, and the effective user.
dirent* OsSysReaddir(DIR* dir);
int OsSysClosedir(DIR* dir);
int OsSysMkostemps(char* pathTemplate, int suffixBytes, int flags);
uint32_t OsSysGeteuid();
// Nor these: pipes, child processes and readiness of several descriptors.
int OsSysPipe2(int fds[2], int flags);
int OsSysSpawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[]);  // this process's environment
pid_t OsSysWaitpid(pid_t pid, int* status, int options);
int OsSysKill(pid_t pid, int signal);
int OsSysPoll(pollfd* fds, uint32_t count, int timeoutMs);
int OsSysGetsockopt(int fd, int level, int name, void* value, uint32_t* bytes);
// The kernel's name, release, version and machine, each terminated (empty when unknown).
void OsSysKernelName(char (&name)[65], char (&release)[65], char (&version)[65], char (&machine)[65]);
int OsSysGetrandom(void* buffer, size_t bytes);

// Positioned whole transfers, short only at the end of a file.
int64_t OsSysPread(int fd, void* buffer, size_t bytes, uint64_t offset);
int64_t OsSysPwrite(int fd, const void* buffer, size_t bytes, uint64_t offset);
// A positioned whole read that only copies what the system already holds in memory: -1 with
// EAGAIN when any part of it would wait for the disk, with EOPNOTSUPP where the system cannot
// read that way.
int64_t OsSysPreadCached(int fd, void* buffer, size_t bytes, uint64_t offset);
int OsSysFtruncate(int fd, uint64_t size);
int OsSysFstat(int fd, struct stat* info);
int OsSysFutimens(int fd, const struct timespec* times);

// Sockets. Every socket is made close-on-exec; accepted ones non-blocking as well. Send never
// raises SIGPIPE (a reset peer is an error result, not the end of the process); send and receive
// make one attempt each, as non-blocking sockets want.
struct sockaddr;
int OsSysSocket(int domain, int type, int protocol);
int OsSysSetsockopt(int fd, int level, int name, const void* value, uint32_t bytes);
int OsSysBind(int fd, const struct sockaddr* addr, uint32_t bytes);
int OsSysListen(int fd, int backlog);
int OsSysAccept(int fd, struct sockaddr* addr, uint32_t* bytes);
int OsSysConnect(int fd, const struct sockaddr* addr, uint32_t bytes);
// Rewrites the address of every later connect before it is made (tests move fixed server ports
// onto listeners of their own); null removes the hook. The hook gets a copy it may change.
using OsConnectHook = void (*)(struct sockaddr* addr, uint32_t bytes);
void OsSysSetConnectHook(OsConnectHook hook);
int64_t OsSysSend(int fd, const void* buffer, size_t bytes, int flags);
int64_t OsSysRecv(int fd, void* buffer, size_t bytes, int flags);
int OsSysGetsockname(int fd, struct sockaddr* addr, uint32_t* bytes);

// Win32-style error codes, the platform layer's portable results for system errors.
constexpr uint32_t OS_ERROR_SUCCESS = 0;
constexpr uint32_t OS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t OS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t OS_ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t OS_ERROR_ACCESS_DENIED = 5;
constexpr uint32_t OS_ERROR_INVALID_HANDLE = 6;
constexpr uint32_t OS_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t OS_ERROR_WRITE_PROTECT = 19;
constexpr uint32_t OS_ERROR_GEN_FAILURE = 31;
constexpr uint32_t OS_ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t OS_ERROR_FILE_EXISTS = 80;
constexpr uint32_t OS_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t OS_ERROR_DISK_FULL = 112;
constexpr uint32_t OS_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t OS_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t OS_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t OS_ERROR_MORE_DATA = 234;
constexpr uint32_t OS_ERROR_DIRECTORY = 267;

// The portable code of a system error number.
uint32_t OsErrorFromErrno(int error);
