#include "Base/Rtl/Log.h"
#include "Base/Rtl/LogFile.h"
#include "Base/Rtl/LogRaw.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <new>

namespace {

using LogSinkProc = void (*)(int severity, const char16_t* text);
constexpr unsigned LOG_SINKS = 4;
constexpr int LOG_QUEUE_MARKER = LOG_NUM_LOGTYPES;
constexpr uint32_t THROTTLE_MS = 10000;

const char* const s_types[] = {"Debug", "Perf", "Error", "Fatal"};
static_assert(arrsize(s_types) == LOG_NUM_LOGTYPES);

// Messages and queue markers share one list, told apart by their severity.
struct LogNode {
    TLink<LogNode> m_link;
    int m_severity;
};

// The text follows the node in the same allocation.
struct LogMessage : LogNode {
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

}  // namespace

struct LogQueue : LogNode {
    // Set while the message right after the marker is the one the last read returned.
    bool m_returnedNext;
};

namespace {

// A message recently let through by the throttle; the text follows in the same allocation.
struct LogRecent {
    TLink<LogRecent> m_link;
    const char* m_file;
    int m_line;
    uint32_t m_timeMs;
    char16_t* Text() { return reinterpret_cast<char16_t*>(this + 1); }
};

// Everything below is guarded by m_lock, except that the sink slots are read without it.
struct LogState {
    CCritSect m_lock;
    std::atomic<LogSinkProc> m_sinks[LOG_SINKS] = {};
    TList<LogNode> m_messages{&LogNode::m_link};
    uint32_t m_queueCount = 0;
    TArray<int> m_files;  // descriptors, -1 where a file was closed, so other indexes stay put
    uint32_t m_fileCount = 0;
    TList<LogRecent> m_recent{&LogRecent::m_link};
};

// Built on first use and never destroyed: static initialisers and destructors may log.
LogState& State() {
    alignas(LogState) static unsigned char s_storage[sizeof(LogState)];
    static LogState* s_state = new (s_storage) LogState;
    return *s_state;
}

void AddSink(LogSinkProc sink) {
    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    for (auto& slot : state.m_sinks) {
        if (!slot.load()) {
            slot.store(sink);
            return;
        }
    }
}

void RemoveSink(LogSinkProc sink) {
    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    for (auto& slot : state.m_sinks) {
        if (slot.load() == sink)
            slot.store(nullptr);
    }
}

void Dispatch(int severity, const char16_t* text) {
    for (auto& slot : State().m_sinks) {
        if (LogSinkProc sink = slot.load())
            sink(severity, text);
    }
}

void CheckSeverity(int severity) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

// Narrow text reaches the log through the platform layer's narrow-to-wide step, as every other
// narrow text of the system does.
void FormatNarrow(char16_t* wide, const char* format, va_list args) {
    char text[LOG_MAX_CHARS];
    StrPrintfAV(text, arrsize(text), format, args);
    OsStrAnsiToWide(wide, text, LOG_MAX_CHARS);
}

// ---- Queues ----

bool IsMarker(const LogNode* node) {
    return node->m_severity == LOG_QUEUE_MARKER;
}

// Frees the messages ahead of the first marker: no reader will ask for them again.
void FreeUnreadable(LogState& state) {
    while (LogNode* head = state.m_messages.Head()) {
        if (IsMarker(head))
            break;
        state.m_messages.Unlink(head);
        head->~LogNode();
        FREE(head);
    }
}

void QueueSink(int severity, const char16_t* text) {
    const uint32_t chars = StrLen(text) + 1;
    auto* message = new (ALLOC(sizeof(LogMessage) + chars * sizeof(char16_t))) LogMessage;
    message->m_severity = severity;
    MemCopy(message->Text(), text, chars * sizeof(char16_t));

    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    state.m_messages.LinkTail(message);
    // The last queue may have gone since this sink was looked up.
    if (!state.m_queueCount)
        FreeUnreadable(state);
}

// ---- Files ----

// Room for every character as three UTF-8 bytes, the name and the line end.
constexpr uint32_t FILE_LINE_BYTES = LOG_MAX_CHARS * 3 + 16;

void FormatFileLine(char (&line)[FILE_LINE_BYTES], int severity, const char16_t* text) {
    ASSERT(severity < int(arrsize(s_types)));
    StrPrintfA(line, arrsize(line), "%s: %S\r\n", s_types[severity], text);
}

// One line whole or none of it: a disk that takes only part of a line (a full disk) has that part
// taken back, so that the log never ends in a cut line and the next line that fits starts where a
// line starts. Every line goes out in one write at the file's end, after any other writer's.
void AppendLine(int fd, const char* line) {
    const size_t bytes = StrLenA(line);
    struct stat before;
    if (OsSysFstat(fd, &before))
        return;
    if (OsSysWrite(fd, line, bytes) == int64_t(bytes))
        return;
    struct stat after;
    if (!OsSysFstat(fd, &after) && after.st_size > before.st_size &&
        uint64_t(after.st_size - before.st_size) < bytes)
        OsSysFtruncate(fd, uint64_t(before.st_size));
}

void FileSink(int severity, const char16_t* text) {
    char line[FILE_LINE_BYTES];
    FormatFileLine(line, severity, text);

    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    for (const int fd : state.m_files) {
        if (fd >= 0)
            AppendLine(fd, line);
    }
}

// ---- Throttle ----

// Under the lock: true when the same position logged the same text within the last 10 seconds,
// else remembers this one.
bool ThrottleDrops(LogState& state, const char* file, int line, const char16_t* text) {
    const uint32_t now = TimeGetMs();
    while (LogRecent* oldest = state.m_recent.Head()) {
        if (now - oldest->m_timeMs < THROTTLE_MS)
            break;
        state.m_recent.Unlink(oldest);
        oldest->~LogRecent();
        FREE(oldest);
    }
    for (LogRecent* recent = state.m_recent.Tail(); recent; recent = state.m_recent.Prev(recent)) {
        if (recent->m_file == file && recent->m_line == line && !StrCmp(recent->Text(), text, LOG_MAX_CHARS))
            return true;
    }
    const uint32_t chars = StrLen(text) + 1;
    auto* recent = new (ALLOC(sizeof(LogRecent) + chars * sizeof(char16_t))) LogRecent;
    recent->m_file = file;
    recent->m_line = line;
    recent->m_timeMs = now;
    MemCopy(recent->Text(), text, chars * sizeof(char16_t));
    state.m_recent.LinkTail(recent);
    return false;
}

void ThrottledDispatch(int severity, const char* file, int line, const char16_t* text) {
    LogState& state = State();
    {
        CCritSectScope scope(state.m_lock);
        if (ThrottleDrops(state, file, line, text))
            return;
    }
    Dispatch(severity, text);
}

}  // namespace

void LogMsg(int severity, const char* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    char16_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    FormatNarrow(text, format, args);
    va_end(args);
    Dispatch(severity, text);
}

void LogMsgW(int severity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgV(int severity, const char16_t* format, va_list argListPtr) {
    ASSERT(format);
    ASSERT(argListPtr);
    CheckSeverity(severity);
    char16_t text[LOG_MAX_CHARS];
    StrPrintfV(text, arrsize(text), format, argListPtr);
    Dispatch(severity, text);
}

void LogMsgThrottled(int severity, const char* file, int line, const char* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    char16_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    FormatNarrow(text, format, args);
    va_end(args);
    ThrottledDispatch(severity, file, line, text);
}

void LogMsgThrottledW(int severity, const char* file, int line, const char16_t* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    char16_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, arrsize(text), format, args);
    va_end(args);
    ThrottledDispatch(severity, file, line, text);
}

LogQueue* LogQueueCreate(uint32_t flags) {
    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    auto* logQ = new (ALLOC(sizeof(LogQueue))) LogQueue;
    logQ->m_severity = LOG_QUEUE_MARKER;
    logQ->m_returnedNext = false;
    if (flags & LOG_QUEUE_FROM_HEAD)
        state.m_messages.LinkHead(logQ);
    else
        state.m_messages.LinkTail(logQ);
    if (++state.m_queueCount == 1)
        AddSink(QueueSink);
    return logQ;
}

const char16_t* LogQueueRead(LogQueue* logQ, int* severity) {
    ASSERT(logQ);
    ASSERT(severity);
    LogState& state = State();
    CCritSectScope scope(state.m_lock);

    bool skip = logQ->m_returnedNext;
    LogNode* result = state.m_messages.Next(logQ);
    for (; result; result = state.m_messages.Next(result)) {
        if (IsMarker(result))
            continue;
        if (!skip)
            break;
        skip = false;
    }
    state.m_messages.Link(logQ, LIST_LINK_BEFORE, result);
    FreeUnreadable(state);

    logQ->m_returnedNext = result != nullptr;
    if (!result) {
        *severity = LOG_QUEUE_MARKER;
        return nullptr;
    }
    *severity = result->m_severity;
    return static_cast<LogMessage*>(result)->Text();
}

void LogQueueDestroy(LogQueue* logQ) {
    ASSERT(logQ);
    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    state.m_messages.Unlink(logQ);
    logQ->~LogQueue();
    FREE(logQ);
    FreeUnreadable(state);
    ASSERT(state.m_queueCount);
    if (!--state.m_queueCount)
        RemoveSink(QueueSink);
}

// Takes the log's lock within waitMs milliseconds: a caller that cannot block (a crash handler's
// thread, a watchdog) gives up rather than wait on a writer that may never let go.
static bool LockWithin(LogState& state, uint32_t waitMs) {
    for (uint32_t waited = 0; !state.m_lock.TryEnter(); ++waited) {
        if (waited >= waitMs)
            return false;
        ExeSleep(1);
    }
    return true;
}

bool LogVisitHeld(uint32_t waitMs, LogVisitProc proc, void* param) {
    ASSERT(proc);
    LogState& state = State();
    if (!LockWithin(state, waitMs))
        return false;
    for (LogNode* node = state.m_messages.Head(); node; node = state.m_messages.Next(node)) {
        if (!IsMarker(node))
            proc(node->m_severity, static_cast<LogMessage*>(node)->Text(), param);
    }
    state.m_lock.Leave();
    return true;
}

bool LogFilesAppendRaw(const char* text, uint32_t bytes, uint32_t waitMs) {
    ASSERT(text || !bytes);
    LogState& state = State();
    if (!LockWithin(state, waitMs))
        return false;
    // Every line went out as it was written: nothing waits in a buffer, and each write goes to
    // the file's end.
    bool any = false;
    for (const int fd : state.m_files) {
        if (fd < 0)
            continue;
        any = true;
        for (uint32_t done = 0; done < bytes;) {
            const int64_t n = OsSysWrite(fd, text + done, bytes - done);
            if (n <= 0)
                break;
            done += uint32_t(n);
        }
    }
    state.m_lock.Leave();
    return any;
}

uint32_t LogFileOpen(const char16_t* path) {
    return LogFileOpenEx(path, LOG_FILE_TRUNCATE);
}

uint32_t LogFileOpenEx(const char16_t* path, uint32_t flags) {
    ASSERT(path);
    // The host's path: UTF-8 with '/' separators.
    char hostPath[MAX_PATH * 3];
    if (StrUtf8Bytes(path, 0xFFFFFFFF) > arrsize(hostPath))
        return 0;
    StrWideToUtf8(hostPath, path, arrsize(hostPath));
    for (char* c = hostPath; *c; ++c) {
        if (*c == '\\')
            *c = '/';
    }
    // Appending: a line of another writer of the same file (a second copy of the program that
    // tells why it ends) goes after this one's, never over it.
    const int fd = OsSysOpen(
        hostPath, O_WRONLY | O_CREAT | O_APPEND | ((flags & LOG_FILE_TRUNCATE) ? O_TRUNC : 0), 0644);
    if (fd < 0)
        return 0;

    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    if (flags & LOG_FILE_WITH_HELD) {
        // Under the lock: no message falls between the held ones and the file's sink.
        char line[FILE_LINE_BYTES];
        for (LogNode* node = state.m_messages.Head(); node; node = state.m_messages.Next(node)) {
            if (IsMarker(node))
                continue;
            FormatFileLine(line, node->m_severity, static_cast<LogMessage*>(node)->Text());
            AppendLine(fd, line);
        }
    }
    uint32_t index = 0;
    while (index < state.m_files.Count() && state.m_files[index] >= 0)
        ++index;
    if (index == state.m_files.Count())
        state.m_files.Add(fd);
    else
        state.m_files[index] = fd;
    if (++state.m_fileCount == 1)
        AddSink(FileSink);
    return index + 1;
}

void LogFileClose(uint32_t index) {
    LogState& state = State();
    CCritSectScope scope(state.m_lock);
    if (index < 1 || index > state.m_files.Count() || state.m_files[index - 1] < 0)
        return;
    OsSysClose(state.m_files[index - 1]);
    state.m_files[index - 1] = -1;
    if (!--state.m_fileCount)
        RemoveSink(FileSink);
}
