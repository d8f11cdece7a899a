// Inside the crash reporter: the report buffer and its writers, safe memory reads, the module
// list and the minidump writer. Everything here runs inside a signal handler too: no heap, no
// unbounded lock, nothing but system calls and the project's formatter.
#pragma once

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Path.h"

#include <cstdarg>
#include <cstdint>

constexpr uint32_t ERR_TEXT_BYTES = 0x80000;

// One report; mapped from the system, never from the program's heap.
struct ErrReport {
    uint32_t used;
    char16_t logPath[MAX_PATH];
    char text[ERR_TEXT_BYTES];
    char terminator;  // stays zero, so the text is terminated when full
};

ErrReport* ErrReportCreate();
void ErrReportFree(ErrReport* report);
void ErrPrintf(ErrReport* report, const char* format, ...);
void ErrPrintfV(ErrReport* report, const char* format, va_list args);
// Raw text, cut to the space left.
void ErrAppendRaw(ErrReport* report, const char* text, uint32_t bytes);
void ErrWriteSection(ErrReport* report, const char* title);
void ErrWriteSystem(ErrReport* report, const char* dumpName);
void ErrWriteDllList(ErrReport* report);
// name: UTF-16, null for the current thread.
void ErrWriteThread(ErrReport* report, const char16_t* name, uint32_t handle, const ErrContext& context,
                    bool registerMemory);
void ErrWriteErrorLogs(ErrReport* report);
// Appends the report to the crash log and to the running log files (Log.h), with a line that
// names the crash log.
void ErrAppendLogFile(const ErrReport* report);
// The crash log's path as the system writes it, empty when there is none.
void ErrReportPlace(const ErrReport* report, char* dst, uint32_t bytes);
// How long the running log's lock is tried for.
constexpr uint32_t ERR_RUNNING_LOG_WAIT_MS = 500;

// The paths of the current report, native.
void ErrGetDumpPath(char* native, uint32_t bytes);
const char* ErrFileNamePart(const char* path);

// Copies bytes from the process's own memory without faulting; false when any of it cannot be
// read.
bool ErrSafeRead(void* dst, uintptr_t src, uint32_t bytes);

// The loaded modules, as the dynamic loader lists them.
struct ErrModule {
    uintptr_t base;
    uint32_t size;
    const char* path;  // native; the program's own path for the program
};
constexpr uint32_t ERR_MAX_MODULES = 1024;
// Fills at most max records; returns the count.
uint32_t ErrListModules(ErrModule* modules, uint32_t max);
// The program's own file, native, and its load address.
const char* ErrProgramPath();
uintptr_t ErrProgramBase();

// Threads of a minidump.
struct ErrDumpThread {
    uint32_t threadId;
    ErrContext context;
};
// MiniDumpWithIndirectlyReferencedMemory.
constexpr uint64_t ERR_DUMP_TYPE = 0x40;
// Writes the minidump anew; exception (of the thread at exceptionThread) may be null.
bool ErrWriteMinidump(const char* nativePath, const ErrDumpThread* threads, uint32_t count,
                      const ErrException* exception, uint32_t exceptionThread);

// Fills a context from the caller's own registers (for assertions and snapshots of the calling
// thread).
void ErrCaptureContext(ErrContext* context);
// From a signal handler's third argument, and the instruction pointer back into it.
void ErrContextFromSignal(const void* ucontext, ErrContext* context);
void ErrSetSignalIp(void* ucontext, uint64_t ip);

// The system's local-time offset, kept at installation so that a handler needs no time-zone
// lookup.
void ErrTimeInit();
