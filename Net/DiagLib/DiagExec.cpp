/*
 * Runs a shell command as a child process and gathers its output into a log shared between
 * threads. DiagExecRun connects three pipes to the child, then starts one reader thread for
 * standard output and one for standard error, while its own thread polls for the child's end or a
 * cancel. Both readers append under the log's lock, and they are joined before the exit code is
 * logged. DiagExecStart does the same work on a separate thread, which frees its own parameters.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include <cstdarg>

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Str.h"
#include "Net/DiagLib/Diag.h"

void DiagLogPrintf(DiagLog* log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CCritSectScope scope(log->lock);
    StrPrintfArrayAV(&log->text, format, args);
    va_end(args);
}

void DiagLogAppend(DiagLog* log, const char* text, uint32_t bytes) {
    CCritSectScope scope(log->lock);
    // The old terminator goes first so the text stays one string: "ab" NUL plus "cd" becomes
    // "abcd" NUL.
    if (log->text.Count() && !log->text.Back())
        log->text.SetCount(log->text.Count() - 1);
    log->text.Append(text, bytes);
    log->text.Add(0);
}

namespace {

constexpr uint32_t READER_BYTES = 8192;
constexpr uint32_t EXEC_POLL_MS = 20;

void LogFailure(DiagLog* log, const char* call, int error) {
    char message[128];
    StrCopyA(message, strerror(error), arrsize(message));
    DiagLogPrintf(log, "%s() failed %u\n%s", call, uint32_t(error), message);
}

struct ReaderParam {
    int fd;
    DiagLog* log;
};

// Appends the child's text a line at a time, so that lines of standard output and standard
// error do not interleave mid-line.
uint32_t DiagExecReader(HExeThread* thread) {
    const ReaderParam* param = reinterpret_cast<const ReaderParam*>(thread->param);
    char buffer[READER_BYTES];
    uint32_t kept = 0;
    for (;;) {
        const int64_t got = OsSysRead(param->fd, buffer + kept, READER_BYTES - kept);
        // An interrupted read is retried; any other error ends the loop just as end of file does.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        kept += uint32_t(got);
        // Only text up to the last line feed is logged. With "one\ntw" in the buffer, end is 4,
        // and "tw" moves to the front to wait for its rest.
        uint32_t end = kept;
        while (end && buffer[end - 1] != '\n')
            --end;
        // A line that fills the buffer is logged in pieces; otherwise the next read would ask for
        // 0 bytes and its 0 would pass for end of file.
        if (!end && kept == READER_BYTES)
            end = kept;
        if (end) {
            DiagLogAppend(param->log, buffer, end);
            memmove(buffer, buffer + end, kept - end);
            kept -= end;
        }
    }
    if (kept)
        DiagLogAppend(param->log, buffer, kept);
    return 0;
}

void ClosePipe(int (&fds)[2]) {
    for (int& fd : fds) {
        // A negative descriptor was never opened, so a partly created set of pipes can be closed
        // too.
        if (fd >= 0)
            OsSysClose(fd);
        fd = -1;
    }
}

}  // namespace

bool DiagExecRun(const char* command, DiagLog* log, COsEvent* cancel) {
    ASSERT(command);
    ASSERT(log);
    DiagLogPrintf(log, "*--> %s <--*\n", command);

    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    for (auto& p : pipes) {
        if (OsSysPipe2(p, O_CLOEXEC)) {
            LogFailure(log, "CreatePipe", errno);
            for (auto& q : pipes)
                ClosePipe(q);
            return false;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
    // The child leads a process group of its own, so that terminating it ends the whole command.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    TArray<char> line;
    StrPrintfArrayA(&line, "%s", command);
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, line.Ptr(), nullptr};
    pid_t pid = 0;
    const int spawned = OsSysSpawn(&pid, shell, &actions, &attributes, argv);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    OsSysClose(pipes[0][0]);
    OsSysClose(pipes[0][1]);  // the child sees the end of its input at once
    // The parent's copies of the write ends must go, or the readers would never see end of file.
    OsSysClose(pipes[1][1]);
    OsSysClose(pipes[2][1]);
    if (spawned) {
        LogFailure(log, "Exec", spawned);
        OsSysClose(pipes[1][0]);
        OsSysClose(pipes[2][0]);
        return false;
    }

    // These live on this stack frame, so both readers must be joined before the function returns.
    ReaderParam out{pipes[1][0], log}, err{pipes[2][0], log};
    HThread readers[2] = {ThreadCreate(DiagExecReader, uintptr_t(&out), u"Reader"),
                          ThreadCreate(DiagExecReader, uintptr_t(&err), u"Reader")};

    int status = 0;
    bool ended = false, canceled = false;
    for (;;) {
        const pid_t done = OsSysWaitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        // The wait on cancel doubles as the pause between polls.
        if (cancel && cancel->Wait(EXEC_POLL_MS)) {
            canceled = true;
            break;
        }
        if (!cancel)
            ExeSleep(EXEC_POLL_MS);
    }
    if (!ended) {
        if (!canceled)
            DiagLogPrintf(log, "'%s' failed to end\n", command);
        // The negative pid signals the whole process group, whose id is the child's pid.
        OsSysKill(-pid, SIGKILL);
        while (OsSysWaitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Joining first puts all the output ahead of the exit-code line and keeps the descriptors open
    // while they are read.
    for (HThread reader : readers)
        ThreadWait(reader);
    OsSysClose(pipes[1][0]);
    OsSysClose(pipes[2][0]);
    if (ended) {
        // Death by a signal is reported as 128 plus its number, so signal 9 gives 137.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (code)
            DiagLogPrintf(log, "'%s' exit code %d", command, code);
    }
    return true;
}

namespace {
struct ExecParam {
    char* command;
    DiagLog* log;
    COsEvent* cancel;
};

uint32_t DiagExecThread(HExeThread* thread) {
    ExecParam* param = reinterpret_cast<ExecParam*>(thread->param);
    DiagExecRun(param->command, param->log, param->cancel);
    FREE(param->command);
    DEL(param);
    return 0;
}
}  // namespace

HThread DiagExecStart(const char* command, DiagLog* log, COsEvent* cancel) {
    // The thread owns the parameters and the command's copy; log and cancel are borrowed and must
    // outlive it.
    ExecParam* param = NEW(ExecParam, ExecParam{StrDupA(command), log, cancel});
    return ThreadCreate(DiagExecThread, uintptr_t(param), u"Exec");
}
