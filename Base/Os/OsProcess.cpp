#include "Base/Os/OsProcess.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Os/Xdg.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <unistd.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

constexpr uint32_t INSTANCE_STEP_MS = 250;

std::atomic<OsInstanceWindowProc> s_windowProc{nullptr};
std::atomic<uint32_t> s_instanceWaitMs{60000};

// The instance locks this process holds, by lock file; kept open until the process ends.
CCritSect s_instanceLock;
struct HeldInstance {
    char path[512];
    char name[300];
    int fd;
};
TArray<HeldInstance>* s_held;
char16_t s_folderForTests[MAX_PATH];

void AppendArgument(TArray<char16_t>* line, const char* arg) {
    char16_t wide[4096];
    OsStrAnsiToWide(wide, arg, 4096);
    bool quote = !wide[0];
    for (const char16_t* c = wide; *c; ++c)
        quote = quote || *c == u' ' || *c == u'\t' || *c == u'"';
    if (!quote) {
        line->Append(wide, StrLen(wide));
        return;
    }
    // Backslashes are doubled only where a quote follows them, as the parser reads them back.
    line->Add(u'"');
    uint32_t backslashes = 0;
    for (const char16_t* c = wide;; ++c) {
        if (*c == u'\\') {
            ++backslashes;
            continue;
        }
        const uint32_t copies = (!*c || *c == u'"') ? 2 * backslashes : backslashes;
        for (uint32_t i = 0; i < copies; ++i)
            line->Add(u'\\');
        backslashes = 0;
        if (!*c)
            break;
        if (*c == u'"')
            line->Add(u'\\');
        line->Add(*c);
    }
    line->Add(u'"');
}

char16_t* ReadCommandLine() {
    const int fd = OsSysOpen("/proc/self/cmdline", O_RDONLY);
    static char bytes[65536];
    const int64_t count = fd >= 0 ? OsSysRead(fd, bytes, sizeof(bytes) - 1) : -1;
    if (fd >= 0)
        OsSysClose(fd);
    const bool ansi = count > 0;
    ASSERT(ansi);
    bytes[count] = 0;
    ASSERT(*bytes);
    const char* args[4096];
    uint32_t argCount = 0;
    for (int64_t i = 0; i < count && argCount < 4096; i += int64_t(StrLenA(bytes + i)) + 1)
        args[argCount++] = bytes + i;
    return OsJoinCommandLine(args, argCount);
}

// Fixed among the static initialisers, before the entry and any thread.
const char16_t* s_commandLine = ReadCommandLine();

}  // namespace

char16_t* OsJoinCommandLine(const char* const* args, uint32_t count) {
    TArray<char16_t> line;
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            line.Add(u' ');
        AppendArgument(&line, args[i]);
    }
    line.Add(0);
    return static_cast<char16_t*>(MemDup(line.Ptr(), line.Bytes(), 0, __FILE__, __LINE__));
}

const char16_t* OsGetCommandLine() {
    return s_commandLine;
}

void OsSetInstanceWindowProc(OsInstanceWindowProc proc) {
    s_windowProc.store(proc);
}

void OsSetInstanceWaitMs(uint32_t ms) {
    s_instanceWaitMs.store(ms);
}

void OsInstallationKey(const char16_t* folder, char* dst, uint32_t bytes) {
    ASSERT(dst && bytes);
    char16_t own[MAX_PATH];
    if (!folder) {
        if (s_folderForTests[0]) {
            StrCopy(own, s_folderForTests, MAX_PATH);
        } else {
            PathGetProgramDir(own, MAX_PATH);
        }
        folder = own;
    }
    // FNV-1a over the path as written, a trailing separator left out.
    uint32_t length = StrLen(folder);
    while (length > 1 && (folder[length - 1] == u'/' || folder[length - 1] == u'\\'))
        --length;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < length; ++i) {
        const char16_t c = folder[i] == u'\\' ? u'/' : folder[i];
        hash = (hash ^ uint8_t(c)) * 0x100000001B3ull;
        hash = (hash ^ uint8_t(c >> 8)) * 0x100000001B3ull;
    }
    StrPrintfA(dst, bytes, "%08x%08x", unsigned(hash >> 32), unsigned(hash));
}

void OsSetInstallationFolderForTests(const char16_t* folder) {
    StrCopy(s_folderForTests, folder ? folder : u"", MAX_PATH);
}

void OsInstanceLockName(const char16_t* instanceName, char* dst, uint32_t bytes) {
    ASSERT(instanceName);
    char narrow[257];
    OsStrWideToAnsi(narrow, instanceName, sizeof(narrow));
    for (char* c = narrow; *c; ++c) {
        if (*c == '/')
            *c = '_';
    }
    // The installation's key keeps copies in other folders apart.
    char key[24];
    OsInstallationKey(nullptr, key, sizeof(key));
    StrPrintfA(dst, bytes, "HL-Mutex-Window-%s-%s", narrow, key);
}

bool OsGetHeldInstanceName(char* dst, uint32_t bytes) {
    ASSERT(dst && bytes);
    CCritSectScope scope(s_instanceLock);
    if (!s_held || !s_held->Count())
        return false;
    StrCopyA(dst, (*s_held)[0].name, bytes);
    return true;
}

uint32_t OsAcquireInstanceMutex(const char16_t* instanceName, uint32_t* failed) {
    ASSERT(instanceName);
    ASSERT(failed);
    *failed = 0;
    // One lock file per instance name, in this user's runtime folder: another user's instance
    // neither sees nor blocks it.
    HeldInstance held;
    char* name = held.name;
    OsInstanceLockName(instanceName, name, sizeof(held.name));
    char dir[256];
    if (!OsXdgRuntimeDir(dir, sizeof(dir)) ||
        StrPrintfA(held.path, sizeof(held.path), "%s/%s.lock", dir, name) >= int(sizeof(held.path)) - 1) {
        LogMsg(LOG_ERROR, "CreateMutexA() failed with GetLastError() %x", OS_ERROR_PATH_NOT_FOUND);
        *failed = 1;
        return 1;
    }

    CCritSectScope scope(s_instanceLock);
    if (s_held) {
        for (const HeldInstance& h : *s_held) {
            if (!StrCmpA(h.path, held.path, sizeof(held.path)))
                return 0;  // this process holds it already
        }
    }
    held.fd = OsSysOpen(held.path, O_RDWR | O_CREAT, 0644);
    if (held.fd < 0) {
        LogMsg(LOG_ERROR, "CreateMutexA() failed with GetLastError() %x", OsErrorFromErrno(errno));
        held.fd = OsSysOpen(held.path, O_RDONLY);
        if (held.fd < 0) {
            LogMsg(LOG_ERROR, "OpenMutexA() failed with GetLastError() %x", OsErrorFromErrno(errno));
            *failed = 1;
            return 1;
        }
    }

    // The kernel drops the lock when its holder ends, however it ends; a holder that ended or let
    // go hands it over to us just as a first start would.
    const uint32_t waitMs = s_instanceWaitMs.load();
    for (uint32_t waited = 0;; waited += INSTANCE_STEP_MS) {
        if (!OsSysFlock(held.fd, LOCK_EX | LOCK_NB)) {
            if (!s_held)
                s_held = NEW(TArray<HeldInstance>);
            s_held->Add(held);
            return 0;
        }
        if (errno != EWOULDBLOCK)
            break;
        const OsInstanceWindowProc window = s_windowProc.load();
        if (window && window(instanceName)) {
            OsSysClose(held.fd);
            return 1;
        }
        if (waited >= waitMs)
            break;
        ExeSleep(INSTANCE_STEP_MS);
    }
    OsSysClose(held.fd);
    *failed = 1;
    return 1;
}

namespace {
// The read end of the pipe down which the launcher started last sends its exit status; -1 for none.
std::atomic<int> s_opener{-1};
}  // namespace

bool OsOpenInBrowser(const char* url) {
    // The launcher runs in a subshell that the shell leaves in the background: the system adopts it,
    // so no child is left for this process to reap, and its exit status comes back on a pipe.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogMsg(LOG_ERROR, "Url: cannot start the browser for %s: no pipe", url);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    char script[] = "( xdg-open \"$1\" >/dev/null 2>&1 </dev/null; echo $? >&3 ) &";
    char name[] = "sh";
    char* argv[] = {shell, flag, script, name, const_cast<char*>(url), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, shell, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        LogMsg(LOG_ERROR, "Url: cannot start the browser for %s", url);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int old = s_opener.exchange(fds[0]);
    if (old >= 0)
        close(old);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OsBrowserOpenFailed() {
    const int fd = s_opener.load();
    if (fd < 0)
        return false;
    char text[16] = {};
    const ssize_t got = read(fd, text, sizeof(text) - 1);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return false;  // still running
    if (s_opener.exchange(-1) == fd)
        close(fd);
    const int code = got > 0 ? atoi(text) : 0;
    if (code != 0)
        LogMsg(LOG_ERROR, "Url: the browser launcher ended with %d without opening the page", code);
    return code != 0;
}

uint32_t OsGetParentProcessId() {
    return uint32_t(getppid());
}
