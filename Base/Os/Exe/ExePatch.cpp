#include "Base/Os/Exe/ExePatch.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExeInterrupt.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsProcess.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace {

constexpr uint32_t PIECE_BYTES = 65536;
constexpr uint32_t MOVE_ASIDE_NAMES = 100;
constexpr uint32_t PATCH_NAMES = 1000;
constexpr uint32_t CLEANUP_NAMES = 100;
constexpr uint32_t FINISH_WAIT_MS = 2000;
constexpr uint32_t COMMAND_LINE_CHARS = 520;
constexpr uint32_t EXECUTABLE_MODE = 0755;

int s_lockFd = -1;

// The program that takes this process's place when it ends.
struct HandOver {
    char path[MAX_PATH * 3];
    char arguments[32768];
    char* argv[256];
};
HandOver s_handOver;

bool Native(const char16_t* path, char* native, uint32_t bytes) {
    return OsPathToNative(path, native, bytes);
}

void NumberedName(char16_t* dst, const char16_t* path, uint32_t number) {
    char16_t ext[8];
    StrPrintf(ext, arrsize(ext), u".%03u", number);
    PathSetExtension(dst, path, ext, MAX_PATH);
}

bool Exists(const char16_t* path) {
    char native[MAX_PATH * 3];
    struct stat info;
    return Native(path, native, sizeof(native)) && OsSysStat(native, &info) == 0;
}

bool DeleteFile(const char16_t* path) {
    char native[MAX_PATH * 3];
    return Native(path, native, sizeof(native)) && OsSysUnlink(native) == 0;
}

bool MoveFile(const char16_t* from, const char16_t* to) {
    char a[MAX_PATH * 3], b[MAX_PATH * 3];
    return Native(from, a, sizeof(a)) && Native(to, b, sizeof(b)) && OsSysRename(a, b) == 0;
}

bool IsSharingError(int error) {
    return OsErrorFromErrno(error) == OS_ERROR_SHARING_VIOLATION;
}

// The temporary image's extension: ".tmp" or three digits.
bool IsImageExtension(const char16_t* ext) {
    if (!StrCmpI(ext, u".tmp", 0xFFFFFFFF))
        return true;
    return ext[0] == u'.' && ext[1] >= u'0' && ext[1] <= u'9' && ext[2] >= u'0' && ext[2] <= u'9' &&
           ext[3] >= u'0' && ext[3] <= u'9' && !ext[4];
}

// This process's arguments as the system passed them, each one terminated.
uint32_t ReadArguments(char* buffer, uint32_t bytes) {
    const int fd = OsSysOpen("/proc/self/cmdline", O_RDONLY);
    if (fd < 0)
        return 0;
    const int64_t n = OsSysRead(fd, buffer, bytes - 1);
    OsSysClose(fd);
    if (n <= 0)
        return 0;
    buffer[n] = 0;
    return uint32_t(n);
}

bool ReadWholeFile(const char16_t* path, uint8_t** data, uint32_t* bytes) {
    const int fd = OsPatchOpenFile(path, false, 0);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && info.st_size < 0x7FFFFFFF;
    if (ok) {
        *bytes = uint32_t(info.st_size);
        *data = static_cast<uint8_t*>(ALLOC(*bytes + 1));
        ok = OsSysRead(fd, *data, *bytes) == int64_t(*bytes);
        if (!ok)
            FREE(*data);
    }
    OsSysClose(fd);
    return ok;
}

}  // namespace

// The patch lock of the installation whose program is program (null: this program's own): a
// patch in one folder never waits for a copy that runs in another.
static bool PatchLock(const char16_t* program) {
    if (s_lockFd >= 0)
        return true;
    char key[24];
    if (program) {
        char16_t folder[MAX_PATH];
        PathGetDirectory(folder, program, MAX_PATH);
        OsInstallationKey(folder, key, sizeof(key));
    } else {
        OsInstallationKey(nullptr, key, sizeof(key));
    }
    char dir[256];
    char path[320];
    if (OsXdgRuntimeDir(dir, sizeof(dir)))
        StrPrintfA(path, sizeof(path), "%s/HL-Mutex-OsPatch-%s.lock", dir, key);
    else
        path[0] = 0;
    // Closed on exec, so a started program never holds it by inheritance; released by the system
    // when the holder ends, which is how a hand-over waits for the process before it.
    const int fd = path[0] ? OsSysOpen(path, O_RDWR | O_CREAT, 0600) : -1;
    if (fd < 0) {
        LogMsg(LOG_ERROR, "CreateMutexA() failed with GetLastError() %x", OsErrorFromErrno(errno));
        AssertFailed("s_mutex", __FILE__, __LINE__);
    }
    // Another copy may hold it for as long as it runs: the wait is told once and ends when the
    // player asks the program to end.
    bool told = false;
    while (OsSysFlock(fd, LOCK_EX | LOCK_NB)) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            OsSysClose(fd);
            AssertFailed("s_mutex", __FILE__, __LINE__);
        }
        if (!told) {
            LogMsg(LOG_DEBUG, "OsPatch: another copy of the program holds the update lock; waiting for it");
            told = true;
        }
        if (OsWindowIsEndRequested()) {
            OsSysClose(fd);
            return false;
        }
        ExeSleep(50);
    }
    s_lockFd = fd;
    return true;
}

void OsPatchCommandLine(char16_t* dst, uint32_t dstChars, const char16_t* path, const char16_t* commandLine,
                        bool image) {
    // The program name is a quoted first token up to its closing quote, else everything before
    // the first blank; the rest starts at its first blank.
    const char16_t* rest = commandLine ? commandLine : u"";
    if (*rest == u'"') {
        const char16_t* close = StrChr(rest + 1, u'"', 0xFFFFFFFF);
        rest = close ? close + 1 : rest + StrLen(rest);
    }
    const char16_t* blank = StrChr(rest, u' ', 0xFFFFFFFF);
    rest = blank ? blank : u"";
    StrPrintf(dst, dstChars, u"\"%s\"%s%s", path, rest, image ? u" -image" : u"");
}

bool OsRunProgram(const char16_t* path, bool image) {
    ASSERT(path);
    char16_t commandLine[COMMAND_LINE_CHARS];
    OsPatchCommandLine(commandLine, arrsize(commandLine), path, OsGetCommandLine(), image);

    HandOver& next = s_handOver;
    if (!Native(path, next.path, sizeof(next.path))) {
        LogMsgW(LOG_ERROR, u"CreateProcess(%s) failed [%u]", commandLine, OS_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // What would keep the program from starting is found now, while this one can still say so.
    struct stat info;
    const bool found = OsSysStat(next.path, &info) == 0;
    if (!found || !S_ISREG(info.st_mode) || !(info.st_mode & 0111)) {
        LogMsgW(LOG_ERROR, u"CreateProcess(%s) failed [%u]", commandLine,
                OsErrorFromErrno(found ? EACCES : errno));
        next.path[0] = 0;
        return false;
    }
    const uint32_t argumentBytes = ReadArguments(next.arguments, sizeof(next.arguments));
    uint32_t argc = 0;
    next.argv[argc++] = next.path;
    // The first argument is this program's own name.
    for (uint32_t at = argumentBytes ? StrLenA(next.arguments) + 1 : 0;
         at < argumentBytes && argc < arrsize(next.argv) - 2; at += StrLenA(next.arguments + at) + 1)
        next.argv[argc++] = next.arguments + at;
    static char s_image[] = "-image";
    if (image)
        next.argv[argc++] = s_image;
    next.argv[argc] = nullptr;
    LogMsgW(LOG_DEBUG, u"Handing over to %s once this program has ended", commandLine);
    return true;
}

bool OsHandOverPending() {
    return s_handOver.path[0] != 0;
}

void OsHandOverCancel() {
    s_handOver.path[0] = 0;
}

void OsHandOver() {
    HandOver& next = s_handOver;
    if (!next.path[0])
        return;
    // Ctrl+C (or a termination) while this program was ending asked for an end, not for the program
    // that was to follow: a restart or an update waiting for this end would run on unasked.
    if (ExeInterruptRequested()) {
        LogMsg(LOG_DEBUG, "Hand-over: %s is not started; the program was asked to end", next.path);
        next.path[0] = 0;
        return;
    }
    // The program starts as a new one would: nothing blocked, the stopping signals at their
    // defaults (a handled one is reset by the system, an ignored one would stay ignored).
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(signal, SIG_DFL);
    execve(next.path, next.argv, environ);
    LogMsg(LOG_ERROR, "Hand-over: %s cannot be started [%u]", next.path, OsErrorFromErrno(errno));
    next.path[0] = 0;
}

bool OsRestartProgram() {
    char16_t program[MAX_PATH];
    PathGetProgramFile(program, MAX_PATH);
    return OsRunProgram(program, false);
}

bool OsPatchLock() {
    return PatchLock(nullptr);
}

bool OsPatchWriteAndRun(const void* data, uint32_t bytes, const char16_t* target, bool image) {
    char16_t path[MAX_PATH];
    if (!target || !PathFromString(path, target, MAX_PATH))
        PathGetProgramFile(path, MAX_PATH);
    if (!PatchLock(path))
        return false;

    if (bytes) {
        char16_t base[MAX_PATH];
        StrCopy(base, path, MAX_PATH);
        PathSetExtension(path, base, u".tmp", MAX_PATH);
        for (uint32_t tried = 0; !OsPatchWriteFile(path, data, bytes, 0);) {
            if (!Exists(path) || tried >= PATCH_NAMES) {
                static char s_text[MAX_PATH * 3 + 64];
                StrPrintfA(s_text, sizeof(s_text), "Unable to write patch file '%S'", path);
                AssertFailed(s_text, __FILE__, __LINE__);
            }
            NumberedName(path, base, tried++);
        }
    }
    if (!OsRunProgram(path, image)) {
        static char s_text[MAX_PATH * 3 + 64];
        StrPrintfA(s_text, sizeof(s_text), "Unable to execute patch file '%S'", path);
        AssertFailed(s_text, __FILE__, __LINE__);
    }
    return true;
}

bool OsPatchFinish() {
    // Ended while waiting: this process goes as a hand-over would.
    if (!OsPatchLock())
        return false;
    char16_t program[MAX_PATH];
    PathGetProgramFile(program, MAX_PATH);

    if (IsImageExtension(PathFindExtension(program))) {
        // The temporary image: copy it over the real executable and hand over to that.
        char16_t real[MAX_PATH];
        PathRemoveExtension(real, program, MAX_PATH);
        uint8_t* data = nullptr;
        uint32_t bytes = 0;
        if (ReadWholeFile(program, &data, &bytes)) {
            const bool written = OsPatchWriteFile(real, data, bytes, FINISH_WAIT_MS);
            FREE(data);
            if (written && OsRunProgram(real, false))
                return false;
        }
    } else {
        // No patch is pending: the image of the last one goes. Where it cannot be removed it is
        // emptied, so that no stale program stays runnable beside the real one.
        char16_t tmp[MAX_PATH];
        PathSetExtension(tmp, program, u".tmp", MAX_PATH);
        if (!DeleteFile(tmp) && errno != ENOENT)
            OsPatchWriteFile(tmp, nullptr, 0, 0);
        for (uint32_t i = 0; i < CLEANUP_NAMES; ++i) {
            char16_t numbered[MAX_PATH];
            NumberedName(numbered, program, i);
            if (!DeleteFile(numbered))
                break;
        }
    }

    if (OsSysFlock(s_lockFd, LOCK_UN))
        AssertFailed("result", __FILE__, __LINE__);
    OsSysClose(s_lockFd);
    s_lockFd = -1;
    return true;
}

int OsPatchOpenFile(const char16_t* path, bool write, uint32_t waitMs) {
    char native[MAX_PATH * 3];
    if (!Native(path, native, sizeof(native)))
        return -1;
    const int flags = write ? O_WRONLY | O_CREAT : O_RDONLY;
    int fd = OsSysOpen(native, flags, EXECUTABLE_MODE);
    if (fd >= 0)
        return fd;

    // First failure: move the file out of the way. A running program can be renamed, though not
    // written.
    for (uint32_t i = 0; i < MOVE_ASIDE_NAMES; ++i) {
        char16_t numbered[MAX_PATH];
        NumberedName(numbered, path, i);
        DeleteFile(numbered);
        if (MoveFile(path, numbered))
            break;
    }
    for (;;) {
        fd = OsSysOpen(native, flags, EXECUTABLE_MODE);
        if (fd >= 0 || !IsSharingError(errno) || !waitMs)
            return fd;
        const uint32_t pause = waitMs < 50 ? waitMs : 50;
        ExeSleep(pause);
        waitMs -= pause;
    }
}

bool OsPatchWriteFile(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs) {
    char native[MAX_PATH * 3];
    if (!Native(path, native, sizeof(native)))
        return false;
    struct stat info;
    if (OsSysStat(native, &info) == 0 && !(info.st_mode & S_IWUSR))
        OsSysChmod(native, (info.st_mode & 07777) | S_IWUSR);
    const int fd = OsPatchOpenFile(path, true, waitMs);
    if (fd < 0)
        return false;

    bool complete = true;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t position = 0;
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t piece = bytes - done < PIECE_BYTES ? bytes - done : PIECE_BYTES;
        const int64_t n = OsSysWrite(fd, p + done, piece);
        if (n != int64_t(piece)) {
            LogMsg(LOG_ERROR, "OsPatch: write failed [%u]", OsErrorFromErrno(errno));
            complete = false;
            break;
        }
        done += piece;
        position = done;
    }
    // The file ends where the data ends, so writing nothing empties it.
    if (ftruncate(fd, off_t(position)))
        complete = false;
    fchmod(fd, EXECUTABLE_MODE);
    if (OsSysClose(fd))
        LogMsg(LOG_ERROR, "OsPatch: close failed [%u]", OsErrorFromErrno(errno));
    OsFileSetOpenSecurity(path);
    return complete;
}

void OsFileSetOpenSecurity(const char16_t* path) {
    char native[MAX_PATH * 3];
    struct stat info;
    if (!Native(path, native, sizeof(native)) || OsSysStat(native, &info))
        return;
    // Every account may read (and run) it; only its owner may change it.
    const uint32_t mode =
        ((info.st_mode & 07777) | S_IRUSR | S_IRGRP | S_IROTH) & ~uint32_t(S_IWGRP | S_IWOTH);
    if (mode != (info.st_mode & 07777))
        OsSysChmod(native, mode);
}
