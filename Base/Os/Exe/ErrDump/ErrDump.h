// The crash reporter: assertion failures, fatal signals and thread snapshots become a plain-text
// report appended to the crash log "Halvane.log" in the program's folder and a minidump
// "Crash.dmp" in the public minidump format; assertions and faults then show the report dialog
// (in a child process of its own) and end the program with exit code 1.
#pragma once

#include <cstdint>

struct HExeThread;
struct AssertFrame;

// Exception codes that faults are reported under.
constexpr uint32_t ERR_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t ERR_IN_PAGE_ERROR = 0xC0000006;
constexpr uint32_t ERR_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t ERR_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
constexpr uint32_t ERR_FLT_DENORMAL_OPERAND = 0xC000008D;
constexpr uint32_t ERR_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t ERR_FLT_INEXACT_RESULT = 0xC000008F;
constexpr uint32_t ERR_FLT_INVALID_OPERATION = 0xC0000090;
constexpr uint32_t ERR_FLT_OVERFLOW = 0xC0000091;
constexpr uint32_t ERR_FLT_UNDERFLOW = 0xC0000093;
constexpr uint32_t ERR_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t ERR_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t ERR_PRIV_INSTRUCTION = 0xC0000096;
constexpr uint32_t ERR_STACK_OVERFLOW = 0xC00000FD;
constexpr uint32_t ERR_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr uint32_t ERR_BREAKPOINT = 0x80000003;
constexpr uint32_t ERR_FATAL_APP_EXIT = 0x40000015;  // abort

// A thread's registers (x86-64).
struct ErrContext {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, fs, gs, ss;
    bool hasFpu;
    uint8_t fpu[512];  // the FXSAVE area
};

constexpr uint32_t ERR_EXCEPTION_PARAMETERS = 15;
struct ErrException {
    uint32_t code;
    uint32_t threadId;  // the system's thread id
    uint64_t address;   // of the faulting instruction
    uint32_t numParameters;
    // Access violation: [0] 1 for a write, 0 for a read; [1] the address that was touched.
    uint64_t parameters[ERR_EXCEPTION_PARAMETERS];
    ErrContext* context;
};

// Installs the assertion reporter and the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and
// SIGABRT, run on the thread's signal stack (installed here for the calling thread; the platform
// layer's threads get theirs as they start), and the thread reporter of the thread watch.
void ErrInstall();

// What AssertFailed calls once installed. Never returns.
[[noreturn]] void ErrReportAssertion(const char* expression, const char* file, int line,
                                     const AssertFrame& frame);
// -1 (continue) for a breakpoint, after stepping over it; otherwise writes the report, runs the
// dialog and answers 1: the caller ends the program.
int ErrReportException(ErrException* exception);
// A snapshot of the listed threads (stopped while their registers are read), without dialog;
// called under the thread list's lock. The program goes on.
void ErrReportDeadlock(HExeThread* threads);
// For callers with a filter of their own: 1 for anything but a stray breakpoint; a stray
// breakpoint (not int3 followed by ret or int3) is stepped over and answers -1.
int ErrFilterBreakpoint(ErrException* exception);

// Context left for a later report: "*--> title <--*" and the text, copied into every assertion
// and fault report.
void ErrLogSection(const char* title, const char* text);
// Counts the sections logged with this title so far.
uint32_t ErrCountSections(const char* title);
// Context of the calling thread's current work, asked for when a report is written on that
// thread: the procedure fills a title and a text and answers true to add "*--> title <--*" and
// the text to the report. Null removes it.
using ErrThreadSectionProc = bool (*)(char* title, uint32_t titleBytes, char* text, uint32_t textBytes);
void ErrSetThreadSection(ErrThreadSectionProc proc);
ErrThreadSectionProc ErrGetThreadSection();

// Only the first call counts; a relative path is taken below the program's folder.
void ErrSetDumpFolder(const char16_t* path);

// The account name a crash report names (UTF-8, at most 128 characters kept; null clears it).
constexpr uint32_t ERR_REPORT_ACCOUNT_CHARS = 128;
void MainSetReportAccount(const char* name);
const char* MainGetReportAccount();

// For tests of the reporter's own failure: it faults right after writing the System section.
void ErrTestFaultInReporter(bool on);

// The crash log's file name and the minidump's.
constexpr const char16_t* ERR_LOG_FILE = u"Halvane.log";
constexpr const char16_t* ERR_DUMP_FILE = u"Crash.dmp";
