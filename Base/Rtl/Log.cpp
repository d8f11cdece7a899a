// First cut: messages go to standard error until the sinks exist.
#include "Base/Rtl/Log.h"

#include "Base/Os/Assert.h"

#include <cstdio>

void LogMsg(int severity, const char* format, ...) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

void LogMsgW(int severity, const char16_t* format, ...) {
    ASSERT(format);
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
    for (const char16_t* c = format; *c; ++c)
        std::fputc(*c < 0x80 ? char(*c) : '?', stderr);
    std::fputc('\n', stderr);
}
