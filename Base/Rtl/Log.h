// The program's log: any thread formats a message at one of four severities and hands it to the
// registered sinks. Two sinks exist: the log queues, which hold messages in memory until every
// reader has taken them, and the log files, which write each message as one text line.
#pragma once

#include <cstdarg>
#include <cstdint>

enum LogType : int {
    LOG_DEBUG = 0,
    LOG_PERF = 1,
    LOG_ERROR = 2,
    LOG_FATAL = 3,
    LOG_NUM_LOGTYPES = 4,
};

// Messages longer than this many characters, terminator included, are cut.
constexpr uint32_t LOG_MAX_CHARS = 1024;

// Narrow format, in the project's own formatter's conventions (%s narrow, %S wide).
void LogMsg(int severity, const char* format, ...);
// Wide format (%s wide, %S narrow).
void LogMsgW(int severity, const char16_t* format, ...);
void LogMsgV(int severity, const char16_t* format, va_list argListPtr);

// Drops a message that the same source position (file compared by address) logged with the same
// text within the last 10 seconds; a message repeating without pause gets through once every 10 s.
void LogMsgThrottled(int severity, const char* file, int line, const char* format, ...);
void LogMsgThrottledW(int severity, const char* file, int line, const char16_t* format, ...);
#define LOG_THROTTLED(severity, format, ...) \
    LogMsgThrottled((severity), __FILE__, __LINE__, (format)__VA_OPT__(, ) __VA_ARGS__)

// A reader of the messages held in memory.
struct LogQueue;
// LogQueueCreate flag: also see every message still held for other readers, not only later ones.
constexpr uint32_t LOG_QUEUE_FROM_HEAD = 1;
LogQueue* LogQueueCreate(uint32_t flags);
// The next message for this reader and its severity, or null with severity LOG_NUM_LOGTYPES when
// none is waiting. The text stays valid until the next read on the same queue or its destruction.
const char16_t* LogQueueRead(LogQueue* logQ, int* severity);
void LogQueueDestroy(LogQueue* logQ);

// Visits the messages held in memory, oldest first, as a queue created with LOG_QUEUE_FROM_HEAD
// would read them, for the crash reporter: the log lock is only tried for, at most waitMs, and
// nothing is allocated. False, without visiting, when the lock could not be had in time.
using LogVisitProc = void (*)(int severity, const char16_t* text, void* param);
bool LogVisitHeld(uint32_t waitMs, LogVisitProc proc, void* param);

// Opens (creates or truncates) a log file; returns its index from 1, or 0 when it cannot be
// opened. An index stays the file's own until it is closed, and is then free for a later open.
uint32_t LogFileOpen(const char16_t* path);
// Indexes of no open file are ignored.
void LogFileClose(uint32_t index);
