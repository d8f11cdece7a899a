/*
 * Formats the message on the stack and hands it to AssertFailed with a null file.
 */
#include "Base/Os/Exe/Exe.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"

#include <cstdarg>

void ExeFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StrPrintfAV(text, arrsize(text), format, args);
    va_end(args);
    AssertFailed(text, nullptr, 0);
}
