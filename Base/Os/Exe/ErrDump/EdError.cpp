// Assertion failures, fatal signals and thread snapshots: each writes one report to the crash
// log and a minidump. Assertions and faults then run the report dialog and end the program.
#include "Base/Os/Exe/ErrDump/EdInternal.h"
#include "Base/Os/Exe/ErrDump/ErrDialog.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsThreadNative.h"
#include "Base/Os/SigStack.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <cstring>

namespace {

// Turns failed assertions, fatal signals and deadlock checks into a text report, a minidump and a
// crash log entry. ErrInstall must run first, as it hooks up the signals and the assertion and
// thread reporters. An assertion or fault raises t_depth, arms the watchdog, fills one ErrReport,
// writes dump and log, disarms the watchdog and shows the dialog. Through s_current, the watchdog
// or a second fault can still save the unfinished text. A deadlock report instead stops the listed
// threads by signal, records them through s_slots, releases them and returns to its caller.
constexpr uint32_t WATCHDOG_SECONDS = 30;
constexpr uint32_t SECTION_LOCK_WAIT_MS = 500;
constexpr uint32_t SUSPEND_WAIT_MS = 1000;
// A stopped thread goes on by itself after about this long, so it is not held for good if the
// release never comes.
constexpr uint32_t SUSPEND_MAX_MS = 10000;
constexpr int EXCEPTION_LINE = 1769;

const int s_fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

char16_t s_dumpFolder[MAX_PATH];
// Set only after s_dumpFolder is complete, so a handler that sees true never reads half a path.
std::atomic<bool> s_dumpFolderSet{false};

// Guards s_sections, which any thread may extend while another is failing.
CCritSect s_sectionLock;
TArray<char> s_sections;

std::atomic<bool> s_testFault{false};

// The report being written, for the watchdog and for a fault inside the reporter, which end the
// program with what was written so far.
std::atomic<ErrReport*> s_current{nullptr};
// Initial-exec storage is reached at a fixed offset from the thread pointer. Other models may call
// into the loader and allocate on first use, which a signal handler cannot afford.
__attribute__((tls_model("initial-exec"))) thread_local uint32_t t_depth;
__attribute__((tls_model("initial-exec"))) thread_local ErrThreadSectionProc t_threadSection;

[[noreturn]] void EndWithWhatWasWritten() {
    // The exchange claims the report, so it is appended once at most. If the append itself faults,
    // the next entry finds null and goes straight to the exit.
    if (ErrReport* report = s_current.exchange(nullptr))
        ErrAppendLogFile(report);
    // _exit runs no exit handlers or static destructors, which could hang or fault in a broken
    // process.
    _exit(1);
}

void OnWatchdog(int) {
    EndWithWhatWasWritten();
}

void ArmWatchdog(uint32_t seconds) {
    if (seconds) {
        struct sigaction action = {};
        action.sa_handler = OnWatchdog;
        action.sa_flags = SA_ONSTACK;
        sigaction(SIGALRM, &action, nullptr);
    }
    // Zero cancels a pending alarm. The alarm belongs to the whole process, so arming replaces any
    // earlier one.
    alarm(seconds);
}

// A second failure on a thread that is already reporting (the reporter itself broke) ends the
// program at once.
void BeginReport() {
    // The old value is tested: the first report on a thread sees 0 and goes on, a nested one sees
    // 1 and ends the program.
    if (t_depth++)
        EndWithWhatWasWritten();
}

ErrReport* NewReport() {
    ErrReport* report = ErrReportCreate();
    s_current.store(report);
    return report;
}

void FreeReport(ErrReport* report) {
    // Cleared before the memory goes, or the watchdog could append a report that is no longer
    // mapped.
    s_current.store(nullptr);
    ErrReportFree(report);
}

void WriteExtraSections(ErrReport* report) {
    // Another thread may be adding a section as this one fails; the wait is bounded.
    for (uint32_t waited = 0; !s_sectionLock.TryEnter(); ++waited) {
        // After 500 tries with a sleep of 1 ms between them the report goes on without any extra
        // section, the thread's own included.
        if (waited >= SECTION_LOCK_WAIT_MS)
            return;
        ExeSleep(1);
    }
    if (s_sections.Count())
        ErrAppendRaw(report, s_sections.Ptr(), StrLenA(s_sections.Ptr()));
    s_sectionLock.Leave();
    if (const ErrThreadSectionProc proc = t_threadSection) {
        char title[64] = {};
        char text[512] = {};
        if (proc(title, sizeof(title), text, sizeof(text))) {
            // The format adds 14 characters and a terminator. The longest title and text give 63 +
            // 511 + 15 = 589 bytes, and the array holds 592.
            char section[sizeof(title) + sizeof(text) + 16];
            const int length = StrPrintfA(section, sizeof(section), "*--> %s <--*\r\n%s\r\n", title, text);
            if (length > 0)
                ErrAppendRaw(report, section, uint32_t(length));
        }
    }
}

// The common head of every report: the cause is written by the caller in between.
void WriteHead(ErrReport* report, char* dumpPath, uint32_t dumpBytes) {
    // The report names the dump before it exists; the caller passes the same path to
    // ErrWriteMinidump later.
    ErrGetDumpPath(dumpPath, dumpBytes);
    ErrWriteSystem(report, ErrFileNamePart(dumpPath));
    // During an assertion or exception report t_depth is already raised, so this fault leads
    // OnFatalSignal to save the text so far and exit.
    if (s_testFault.load())
        __asm__ volatile("movl $1, 0" ::: "memory");  // past the sanitizers, as a real fault would be
    ErrWriteDllList(report);
}

// ---- Thread snapshots ----

int SuspendSignal() {
    // SIGRTMIN is not a compile-time constant in glibc, so the number is worked out at each call.
    return SIGRTMIN + 3;
}

// Handshake between ErrReportDeadlock and one stopped thread. The reporter fills in thread and
// clears captured; the handler writes threadId and context and sets captured last, after which the
// reporter may read them.
struct SuspendSlot {
    pthread_t thread;
    std::atomic<bool> captured;
    uint32_t threadId;
    ErrContext context;
};
constexpr uint32_t MAX_SUSPENDED = 256;
// Shared by every deadlock report, so two of them must not overlap.
SuspendSlot s_slots[MAX_SUSPENDED];
std::atomic<uint32_t> s_slotCount{0};
std::atomic<bool> s_resume{false};

// Runs on the thread being looked at: it hands over its registers and waits to be let go.
void OnSuspend(int, siginfo_t*, void* ucontext) {
    const pthread_t self = pthread_self();
    const uint32_t count = s_slotCount.load();
    for (uint32_t i = 0; i < count; ++i) {
        SuspendSlot& slot = s_slots[i];
        // A captured slot is passed over, so a thread listed twice fills its second slot on the
        // second signal. A signal that arrives when the count is back at 0 finds no slot and
        // returns.
        if (!pthread_equal(slot.thread, self) || slot.captured.load())
            continue;
        ErrContextFromSignal(ucontext, &slot.context);
        slot.threadId = uint32_t(gettid());
        slot.captured.store(true);
        // One million nanoseconds, so each round waits about 1 ms.
        timespec pause = {0, 1000000};
        for (uint32_t waited = 0; !s_resume.load() && waited < SUSPEND_MAX_MS; ++waited)
            nanosleep(&pause, nullptr);
        return;
    }
}

// ---- Fatal signals ----

uint32_t ExceptionCode(int signal, const siginfo_t* info, const ErrContext& context) {
    switch (signal) {
        case SIGSEGV: {
            // With known bounds, the range runs from 1 MB below the stack's low end to one page
            // above it: for low 0x10000000 that is 0x0FF00000 to 0x10000FFF. Without them, the
            // address must lie within 64 KB of the stack pointer.
            uintptr_t low, high;
            const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
            const uintptr_t sp = uintptr_t(context.rsp);
            // A touch just below the stack's end, or within reach of the stack pointer in memory
            // that is not there, is the stack running out.
            if (OsThreadStackBounds(&low, &high) ? address < low + 4096 && address + 1024 * 1024 >= low
                                                 : address + 65536 >= sp && address < sp + 65536)
                return ERR_STACK_OVERFLOW;
            return ERR_ACCESS_VIOLATION;
        }
        case SIGBUS:
            return info->si_code == BUS_ADRALN ? ERR_DATATYPE_MISALIGNMENT : ERR_IN_PAGE_ERROR;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV:
                    return ERR_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return ERR_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return ERR_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return ERR_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return ERR_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return ERR_FLT_INEXACT_RESULT;
                case FPE_FLTSUB:
                    return ERR_ARRAY_BOUNDS_EXCEEDED;
                default:
                    return ERR_FLT_INVALID_OPERATION;
            }
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? ERR_PRIV_INSTRUCTION
                                                                              : ERR_ILLEGAL_INSTRUCTION;
        case SIGTRAP:
            return ERR_BREAKPOINT;
        default:
            // SIGABRT ends up here.
            return ERR_FATAL_APP_EXIT;
    }
}

void OnFatalSignal(int signal, siginfo_t* info, void* ucontext) {
    if (signal == SIGTRAP && info->si_code != SI_KERNEL && info->si_code != TRAP_BRKPT)
        return;  // raised, not an int3: nothing to step over
    // Only tested here; ErrReportException raises it through BeginReport. Nonzero means the
    // reporter itself faulted on this thread.
    if (t_depth)
        EndWithWhatWasWritten();

    ErrContext context;
    ErrContextFromSignal(ucontext, &context);
    ErrException exception = {};
    exception.code = ExceptionCode(signal, info, context);
    exception.threadId = uint32_t(gettid());
    exception.context = &context;
    exception.address = context.rip;
    if (signal == SIGTRAP) {
        // The report sees the breakpoint as the instruction that raised it, as the exception
        // model has it; the kernel has already passed it.
        context.rip -= 1;
        exception.address = context.rip;
    }
    if (signal == SIGSEGV || signal == SIGBUS) {
        const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
        // First whether it was a write, then the address; ErrReportException prints both for an
        // access violation.
        exception.numParameters = 2;
        exception.parameters[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;  // page fault on a write
        exception.parameters[1] = reinterpret_cast<uintptr_t>(info->si_addr);
    }
    // Negative means carry on, which happens for breakpoints. With int3 at 0x1000 the kernel
    // reports 0x1001, the step above makes it 0x1000, ErrReportException adds 1 again, and the
    // thread resumes at 0x1001 with no report written.
    if (ErrReportException(&exception) < 0) {
        ErrSetSignalIp(ucontext, context.rip);
        return;
    }
    _exit(1);
}

void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
    struct sigaction action = {};
    action.sa_sigaction = handler;
    // The alternate stack lets the handler run when the thread's own stack is used up.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | flags;
    // With nothing else masked, the watchdog's SIGALRM and other faults can still interrupt a
    // handler.
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void ReportAssertion(const char* expression, const char* file, int line, const AssertFrame& frame) {
    ErrReportAssertion(expression, file, line, frame);
}

}  // namespace

void ErrInstall() {
    ErrTimeInit();
    ErrProgramPath();
    // The alternate stack has to be there before a handler that asks for it can run.
    OsSignalStackInstall();
    // A fault inside the reporter must reach it again (to end the program), hence no deferral.
    for (int signal : s_fatalSignals)
        InstallHandler(signal, OnFatalSignal, SA_NODEFER);
    // SA_RESTART lets restartable system calls of a stopped thread continue instead of failing
    // with EINTR.
    InstallHandler(SuspendSignal(), OnSuspend, SA_RESTART);
    AssertSetReporter(ReportAssertion);
    ThreadSetReportProc(ErrReportDeadlock);
}

void ErrGetDumpPath(char* native, uint32_t bytes) {
    char16_t path[MAX_PATH];
    if (s_dumpFolderSet.load() && s_dumpFolder[0])
        PathCombine(path, s_dumpFolder, ERR_DUMP_FILE, MAX_PATH);
    else
        StrCopy(path, ERR_DUMP_FILE, MAX_PATH);
    // If the path cannot be converted, a plain name in the current directory still gives the dump
    // somewhere to go.
    if (!OsPathToNative(path, native, bytes))
        StrCopyA(native, "Crash.dmp", bytes);
}

void ErrReportAssertion(const char* expression, const char* file, int line, const AssertFrame& frame) {
    BeginReport();
    ArmWatchdog(WATCHDOG_SECONDS);
    ErrDumpThread thread;
    thread.threadId = uint32_t(gettid());
    ErrCaptureContext(&thread.context);
    // The capture describes this function; the asserting frame replaces its instruction, stack and
    // frame pointers so that the report starts at the failed assertion.
    thread.context.rip = frame.ip;
    thread.context.rsp = frame.sp;
    thread.context.rbp = frame.fp;
    if (!file)
        file = __FILE__;

    ErrReport* report = NewReport();
    // Without memory for a report there is no log, dump or dialog, but the program still ends
    // below.
    if (report) {
        ErrWriteSection(report, "Crash");
        ErrPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression ? expression : "", file, line);
        char dumpPath[MAX_PATH * 3];
        WriteHead(report, dumpPath, sizeof(dumpPath));
        ErrWriteThread(report, nullptr, thread.threadId, thread.context, true);
        ErrWriteErrorLogs(report);
        WriteExtraSections(report);
        ErrWriteMinidump(dumpPath, &thread, 1, nullptr, 0);
        ErrAppendLogFile(report);
        // The log is written by now, and the user may keep the dialog open longer than the
        // watchdog allows.
        ArmWatchdog(0);
        // Outside any signal handler the window system may be called: a full-screen window
        // would hide the dialog.
        OsHideTopmostPopup();
        char where[MAX_PATH * 3];
        ErrReportPlace(report, where, sizeof(where));
        ErrReportDialog(ErrFileNamePart(ErrProgramPath()), "Assertion", file, line, ERR_TEXT_BYTES,
                        report->text, where);
        FreeReport(report);
    }
    _exit(1);
}

// Returns -1 when execution should continue at the changed rip, and 1 once the failure has been
// dealt with; OnFatalSignal then ends the program.
int ErrReportException(ErrException* exception) {
    if (exception->code == ERR_BREAKPOINT) {
        exception->context->rip += 1;
        return -1;
    }
    BeginReport();
    ArmWatchdog(WATCHDOG_SECONDS);
    ErrReport* report = NewReport();
    if (!report) {
        --t_depth;
        return 1;
    }
    ErrWriteSection(report, "Crash");
    ErrPrintf(report, "%s: %08x %s\r\n", "Exception", exception->code, "");
    // Only this code prints the address. A stack overflow also arrives with both parameters but is
    // left without the line.
    if (exception->code == ERR_ACCESS_VIOLATION)
        ErrPrintf(report, "Memory at address %08I64x could not be %s\r\n", exception->parameters[1],
                  exception->parameters[0] ? "written" : "read");
    char dumpPath[MAX_PATH * 3];
    WriteHead(report, dumpPath, sizeof(dumpPath));
    // The memory around the registers is left out for a stack overflow.
    ErrWriteThread(report, nullptr, exception->threadId, *exception->context,
                   exception->code != ERR_STACK_OVERFLOW);
    ErrWriteErrorLogs(report);
    WriteExtraSections(report);
    ErrDumpThread thread;
    thread.threadId = exception->threadId;
    thread.context = *exception->context;
    ErrWriteMinidump(dumpPath, &thread, 1, exception, 0);
    ErrAppendLogFile(report);
    ArmWatchdog(0);
    char where[MAX_PATH * 3];
    ErrReportPlace(report, where, sizeof(where));
    // A fault has no source position of its own, so the dialog gets this file and a fixed line.
    ErrReportDialog(ErrFileNamePart(ErrProgramPath()), "Exception", __FILE__, EXCEPTION_LINE, ERR_TEXT_BYTES,
                    report->text, where);
    FreeReport(report);
    // Unlike an assertion this function returns, so the depth is given back; otherwise the
    // thread's next report would count as nested.
    --t_depth;
    return 1;
}

// Leaves the program running: no dialog and no exit. A thread that does not answer costs a bounded
// wait.
void ErrReportDeadlock(HExeThread* threads) {
    ErrReport* report = NewReport();
    if (!report)
        return;
    ErrWriteSection(report, "Crash");
    ErrPrintf(report, "%s\r\n", "Check Deadlock");
    char dumpPath[MAX_PATH * 3];
    // Written before any thread is stopped, since a lock held by a stopped thread stays held until
    // the release.
    WriteHead(report, dumpPath, sizeof(dumpPath));

    // Stop every listed thread, in list order, and take its registers.
    const pthread_t self = pthread_self();
    uint32_t count = 0;
    // Must be false before the first signal goes out, or the handlers would return without
    // waiting.
    s_resume.store(false);
    for (HExeThread* t = threads; t && count < MAX_SUSPENDED; t = t->next) {
        SuspendSlot& slot = s_slots[count++];
        slot.thread = OsThreadNative(t);
        slot.captured.store(false);
        slot.threadId = 0;
        memset(&slot.context, 0, sizeof(slot.context));
    }
    // Published once all slots are filled, because a handler searches up to this count.
    s_slotCount.store(count);
    uint32_t index = 0;
    for (HExeThread* t = threads; t && index < count; t = t->next, ++index) {
        SuspendSlot& slot = s_slots[index];
        // A signal to itself would leave this thread waiting in OnSuspend for a release that only
        // it can give.
        if (pthread_equal(OsThreadNative(t), self)) {
            ErrCaptureContext(&slot.context);
            slot.threadId = uint32_t(gettid());
            slot.captured.store(true);
            continue;
        }
        // A thread that cannot be signalled, or does not answer in time, keeps thread id 0 and
        // zeroed registers unless it answers later.
        if (pthread_kill(OsThreadNative(t), SuspendSignal()))
            continue;
        for (uint32_t waited = 0; !slot.captured.load() && waited < SUSPEND_WAIT_MS; ++waited)
            ExeSleep(1);
    }
    index = 0;
    // Walks the list in the same order as above, so index pairs each name with its slot. Threads
    // without an answer are listed too.
    for (HExeThread* t = threads; t && index < count; t = t->next, ++index)
        ErrWriteThread(report, t->name, s_slots[index].threadId, s_slots[index].context, true);

    // The dump holds the reporting thread too, then every thread that could be stopped.
    static ErrDumpThread s_dumpThreads[MAX_SUSPENDED + 1];
    uint32_t dumpCount = 0;
    s_dumpThreads[dumpCount].threadId = uint32_t(gettid());
    ErrCaptureContext(&s_dumpThreads[dumpCount++].context);
    for (uint32_t i = 0; i < count; ++i) {
        // This thread already has entry 0. With three listed threads, one of them this one and one
        // silent, the dump gets two entries.
        if (s_slots[i].captured.load() && !pthread_equal(s_slots[i].thread, self))
            s_dumpThreads[dumpCount++] = {s_slots[i].threadId, s_slots[i].context};
    }
    ErrWriteMinidump(dumpPath, s_dumpThreads, dumpCount, nullptr, 0);

    // Released only after the report and dump are written, as both describe the threads while they
    // stand still.
    s_resume.store(true);
    // Let every stopped thread see the release before the slots can be reused.
    for (uint32_t i = 0; i < count; ++i) {
        if (!pthread_equal(s_slots[i].thread, self))
            s_slots[i].captured.store(false);
    }
    s_slotCount.store(0);
    ErrAppendLogFile(report);
    FreeReport(report);
}

// Returns 1 to pass the exception on and -1 to resume after the breakpoint. The address must be
// that of the int3 itself.
int ErrFilterBreakpoint(ErrException* exception) {
    if (exception->code != ERR_BREAKPOINT)
        return 1;
    uint8_t bytes[2];
    // 0xCC is int3 and 0xC3 is ret. CC C3 or CC CC is passed on; int3 followed by other code, or
    // bytes that cannot be read, is stepped over.
    if (ErrSafeRead(bytes, uintptr_t(exception->address), sizeof(bytes)) && bytes[0] == 0xCC &&
        (bytes[1] == 0xC3 || bytes[1] == 0xCC))
        return 1;
    exception->context->rip += 1;
    return -1;
}

void ErrSetThreadSection(ErrThreadSectionProc proc) {
    // Holds for the calling thread only. The procedure runs during that thread's report, possibly
    // inside a signal handler; null removes it.
    t_threadSection = proc;
}

ErrThreadSectionProc ErrGetThreadSection() {
    return t_threadSection;
}

void ErrLogSection(const char* title, const char* text) {
    // One lock covers both appends, so sections from different threads do not mix and a report
    // does not catch a heading without its text.
    CCritSectScope scope(s_sectionLock);
    StrPrintfArrayA(&s_sections, "*--> %s <--*\r\n", title);
    StrPrintfArrayA(&s_sections, "%s\r\n", text);
}

uint32_t ErrCountSections(const char* title) {
    char head[256];
    // Searching for the whole heading keeps "Net" from matching a section titled "Network".
    StrPrintfA(head, sizeof(head), "*--> %s <--*\r\n", title);
    CCritSectScope scope(s_sectionLock);
    uint32_t count = 0;
    if (s_sections.Count())
        for (const char* at = strstr(s_sections.Ptr(), head); at; at = strstr(at + 1, head))
            ++count;
    return count;
}

namespace {
char s_reportAccount[ERR_REPORT_ACCOUNT_CHARS + 1];
}  // namespace

void MainSetReportAccount(const char* name) {
    uint32_t n = 0;
    // Longer names are cut to the limit, and null leaves an empty name.
    for (; name && name[n] && n < ERR_REPORT_ACCOUNT_CHARS; ++n)
        s_reportAccount[n] = name[n];
    s_reportAccount[n] = 0;
}

const char* MainGetReportAccount() {
    return s_reportAccount;
}

void ErrSetDumpFolder(const char16_t* path) {
    // The first accepted folder stays for the rest of the run. A path that fails to convert does
    // not set the flag, so a later call can still succeed.
    if (s_dumpFolderSet.load() || !path)
        return;
    char16_t folder[MAX_PATH];
    // Relative paths are taken from the program's folder, not the current directory, which may
    // change while the program runs.
    if (PathIsRelative(path)) {
        char16_t program[MAX_PATH];
        PathGetProgramDir(program, MAX_PATH);
        PathCombine(folder, program, path, MAX_PATH);
    } else if (!PathFromString(folder, path, MAX_PATH)) {
        return;
    }
    StrCopy(s_dumpFolder, folder, MAX_PATH);
    s_dumpFolderSet.store(true);
    PathCreateDirectory(s_dumpFolder, PATH_CREATE_PARENTS);
}

void ErrTestFaultInReporter(bool on) {
    s_testFault.store(on);
}
