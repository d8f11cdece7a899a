// The program's log: messages at four severities handed to the registered sinks.
#pragma once

#include <cstdarg>

enum LogType : int {
    LOG_DEBUG = 0,
    LOG_PERF = 1,
    LOG_ERROR = 2,
    LOG_FATAL = 3,
    LOG_NUM_LOGTYPES = 4,
};

// Narrow format, in the project's own formatter's conventions (%s narrow, %S wide).
void LogMsg(int severity, const char* format, ...);
// Wide format (%s wide, %S narrow).
void LogMsgW(int severity, const char16_t* format, ...);
