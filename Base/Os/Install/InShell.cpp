/*
 * Starts other programs through posix_spawn and collects their results. InShellExecute turns a
 * verb, a file and a command line into one null-terminated argument list, led by a helper found
 * with InFindProgram when the verb or the file needs one, and hands it to Spawn. InRunForOutput
 * also goes through Spawn, but ties the child's standard output to a pipe and waits for the child
 * to end. The strings in the built list are heap copies that the list owns until InFreeArguments
 * releases them.
 */
#include "Base/Os/Install/InShell.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

// One UTF-16 unit takes at most three bytes of UTF-8, so a converted path of MAX_PATH units fits.
constexpr uint32_t INSHELL_NATIVE_BYTES = MAX_PATH * 3;

// The wide text needs no terminator, since one is added to a copy. The byte count leaves the
// narrow terminator out, hence the extra one. The caller releases the result with FREE.
char* DupNarrow(const char16_t* wide, uint32_t chars) {
    TArray<char16_t> text;
    text.Assign(wide, chars);
    text.Add(0);
    const uint32_t bytes = OsStrWideToAnsiBytes(text.Ptr()) + 1;
    char* narrow = static_cast<char*>(ALLOC(bytes));
    OsStrWideToAnsi(narrow, text.Ptr(), bytes);
    return narrow;
}

// Folders usually carry the execute bit too, so the test for a regular file keeps a folder with a
// program's name from matching.
bool IsExecutableFile(const char* path) {
    struct stat info;
    return !OsSysStat(path, &info) && S_ISREG(info.st_mode) && !access(path, X_OK);
}

// Spawns args (null-terminated) in directory (null: this process's); the process id, or 0.
pid_t Spawn(char* const* args, const char* directory, posix_spawn_file_actions_t* actions) {
    if (directory)
        posix_spawn_file_actions_addchdir_np(actions, directory);
    pid_t pid = 0;
    // posix_spawn takes args[0] as a path without searching PATH. It returns its error instead of
    // setting errno, so the code is copied there for callers that see 0.
    const int error = posix_spawn(&pid, args[0], actions, nullptr, args, environ);
    if (error) {
        errno = error;
        return 0;
    }
    return pid;
}

}  // namespace

// Appends to args and keeps what is already there, which lets InShellExecute put the program in
// front. Null text adds nothing.
void InSplitCommandLine(const char16_t* text, TArray<char*>* args) {
    ASSERT(args);
    const char16_t* p = text ? text : u"";
    TArray<char16_t> arg;
    for (;;) {
        while (*p == u' ' || *p == u'\t')
            ++p;
        if (!*p)
            return;
        arg.Clear();
        bool quoted = false;
        for (;;) {
            uint32_t backslashes = 0;
            while (*p == u'\\') {
                ++backslashes;
                ++p;
            }
            // Three backslashes and a quote: 3 / 2 adds one backslash, and the odd one left makes
            // the quote literal. With two backslashes, one is added and the quote switches quoting
            // on or off.
            if (*p == u'"') {
                for (uint32_t i = 0; i < backslashes / 2; ++i)
                    arg.Add(u'\\');
                if (backslashes % 2) {
                    arg.Add(u'"');
                } else if (quoted && p[1] == u'"') {
                    arg.Add(u'"');  // "" inside quotes stands for one quote
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
                continue;
            }
            // No quote follows, so the backslashes are ordinary text and a path such as C:\a\b
            // keeps its own.
            for (uint32_t i = 0; i < backslashes; ++i)
                arg.Add(u'\\');
            if (!*p || (!quoted && (*p == u' ' || *p == u'\t')))
                break;
            arg.Add(*p++);
        }
        // A bare "" arrives here with no characters and still becomes an empty argument. An
        // unclosed quote ends with the text.
        args->Add(DupNarrow(arg.Ptr(), arg.Count()));
    }
}

void InFreeArguments(TArray<char*>* args) {
    for (char* arg : *args)
        FREE(arg);
    args->Clear();
}

// Tries the entries of PATH in order and stops at the first match. dst holds each candidate in
// turn, so it is emptied again when none fits.
bool InFindProgram(const char* name, char* dst, uint32_t bytes) {
    ASSERT(name && dst && bytes);
    dst[0] = 0;
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    for (const char* start = path;;) {
        const char* end = StrChrA(start, ':', 0xFFFFFFFF);
        // For "/usr/bin::/bin" the lengths are 8, 0 and 4; the last entry has no colon after it
        // and runs to the end.
        const uint32_t length = end ? uint32_t(end - start) : StrLenA(start);
        // An empty entry is the current folder, which a program search must not trust.
        if (length && StrPrintfA(dst, bytes, "%.*s/%s", int(length), start, name) < int(bytes) - 1 &&
            IsExecutableFile(dst))
            return true;
        if (!end)
            break;
        start = end + 1;
    }
    dst[0] = 0;
    return false;
}

bool InShellExecute(InShellExecuteInfo* cmd) {
    ASSERT(cmd);
    ASSERT(cmd->verb);
    ASSERT(cmd->file);
    cmd->process = 0;
    char file[INSHELL_NATIVE_BYTES];
    char directory[INSHELL_NATIVE_BYTES];
    char helper[INSHELL_NATIVE_BYTES];
    const bool hasDirectory = cmd->directory && cmd->directory[0];
    // Both paths are converted before any argument is allocated, so this return has nothing to
    // release.
    if (!OsPathToNative(cmd->file, file, sizeof(file)) ||
        (hasDirectory && !OsPathToNative(cmd->directory, directory, sizeof(directory)))) {
        LogMsgW(LOG_ERROR, u"ShellExecuteEx(%s) failed [%u]", cmd->file, OS_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }

    TArray<char*> args;
    if (!StrCmp(cmd->verb, u"runas", 0xFFFFFFFF)) {
        if (!InFindProgram("pkexec", helper, sizeof(helper))) {
            LogMsgW(LOG_ERROR, u"ShellExecuteEx(%s) failed: no pkexec", cmd->file);
            return false;
        }
        args.Add(StrDupA(helper));
        // pkexec clears the environment: the display and its key go along, so that the
        // elevated program can show its window.
        bool wrapped = false;
        for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
            const char* value = std::getenv(name);
            if (!value || !value[0])
                continue;
            // The env program is inserted once, before the first variable. With both set the list
            // reads pkexec, env, DISPLAY=..., XAUTHORITY=..., file; with neither set, pkexec is
            // followed directly by the file.
            if (!wrapped) {
                char env[NATIVE_BYTES];
                args.Add(StrDupA(InFindProgram("env", env, sizeof(env)) ? env : "/usr/bin/env"));
                wrapped = true;
            }
            TArray<char> assignment;
            assignment.Append(name, StrLenA(name));
            assignment.Add('=');
            // The extra byte copies the terminator, which StrDupA needs to find the end.
            assignment.Append(value, StrLenA(value) + 1);
            args.Add(StrDupA(assignment.Ptr()));
        }
        args.Add(StrDupA(file));
    } else if (!StrCmp(cmd->verb, u"open", 0xFFFFFFFF)) {
        if (!IsExecutableFile(file)) {
            // Documents and addresses open in the program the desktop chose for them.
            if (!InFindProgram("xdg-open", helper, sizeof(helper))) {
                LogMsgW(LOG_ERROR, u"ShellExecuteEx(%s) failed: no xdg-open", cmd->file);
                return false;
            }
            args.Add(StrDupA(helper));
        }
        args.Add(StrDupA(file));
    } else {
        LogMsgW(LOG_ERROR, u"ShellExecuteEx(%s) failed: unknown verb '%s'", cmd->file, cmd->verb);
        return false;
    }
    InSplitCommandLine(cmd->parameters, &args);
    args.Add(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cmd->show == SW_HIDE) {
        // Hidden: nothing to read from or write to this process's terminal.
        for (int fd = 0; fd < 3; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    const pid_t pid = Spawn(args.Ptr(), hasDirectory ? directory : nullptr, &actions);
    // Saved at once, because the cleanup calls below may change errno before the log line uses it.
    const int error = errno;
    posix_spawn_file_actions_destroy(&actions);
    // Takes the closing null off again, so that the list holds just the allocated strings when
    // they are freed.
    args.SetCount(args.Count() - 1);
    InFreeArguments(&args);
    if (!pid) {
        LogMsgW(LOG_ERROR, u"ShellExecuteEx(%s) failed [%u]", cmd->file, OsErrorFromErrno(error));
        return false;
    }
    if (cmd->mask & SEE_MASK_NOCLOSEPROCESS)
        cmd->process = int32_t(pid);
    return true;
}

// The pipe is close-on-exec, so the child keeps just the copy that dup2 makes on descriptor 1.
// Output is appended to what the array already holds.
int32_t InRunForOutput(const char* const* args, TArray<char>* output) {
    ASSERT(args && args[0]);
    ASSERT(output);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const pid_t pid = Spawn(const_cast<char* const*>(args), nullptr, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before reading starts; while it stays open, the read loop
    // would wait forever for the end of the output.
    OsSysClose(fds[1]);
    if (!pid) {
        OsSysClose(fds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const int64_t n = OsSysRead(fds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        output->Append(buffer, uint32_t(n));
    }
    OsSysClose(fds[0]);
    // Waiting comes after reading, since a child that fills the pipe cannot end until someone
    // empties it. The starting value -1 does not count as a normal exit, so a failed wait returns
    // -1.
    int status = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
