// A program that fails in the way its second argument names, with the crash reporter installed
// by the program's entry; the tests read the crash log and minidump it leaves in the folder of
// its first argument.
//   CrashProbe <folder> assert | assert-null-file | segv-read | segv-write | divide | overflow |
//              breakpoint | illegal | abort | thread-segv | thread-overflow | big-section | fault-in-reporter
//              | logs | deadlock | running-log
#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/ErrDump/ErrDialog.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* s_mode = "";
char** s_argv;
COsEvent s_never(true, false);

__attribute__((noinline)) void WriteThrough(volatile int* p) {
    std::printf("fault-ip-near %p\n", reinterpret_cast<void*>(&WriteThrough));
    std::fflush(stdout);
    *p = 1;
}

volatile int s_stopDepth = -1;  // never reached: the stack runs out first

__attribute__((noinline)) int Recurse(int depth) {
    volatile char pad[256];
    pad[0] = char(depth);
    if (depth == s_stopDepth)
        return 0;
    return Recurse(depth + 1) + pad[0];
}

uint32_t FaultThread(HExeThread*) {
    if (!strcmp(s_mode, "thread-overflow"))
        Recurse(0);
    WriteThrough(reinterpret_cast<volatile int*>(48));
    return 0;
}

uint32_t BlockedThread(HExeThread*) {
    s_never.Wait(OS_WAIT_INFINITE);
    return 0;
}

void Fail() {
    const char* m = s_mode;
    if (!strcmp(m, "assert"))
        AssertFailed("probe < limit", "Game/Probe/Probe.cpp", 42);
    if (!strcmp(m, "assert-null-file"))
        AssertFailed("probe", nullptr, -7);
    if (!strcmp(m, "segv-read"))
        std::printf("%d\n", *reinterpret_cast<volatile int*>(16));
    if (!strcmp(m, "segv-write"))
        WriteThrough(reinterpret_cast<volatile int*>(32));
    if (!strcmp(m, "divide")) {
        // In the instruction itself: the sanitizers would stop a division in the language first.
        int quotient = 1;
        __asm__ volatile("xorl %%ecx, %%ecx\n\tcltd\n\tidivl %%ecx" : "+a"(quotient) : : "ecx", "edx");
        std::printf("%d\n", quotient);
    }
    if (!strcmp(m, "overflow"))
        std::printf("%d\n", Recurse(0));
    if (!strcmp(m, "breakpoint")) {
        __asm__ volatile("int3\n\tnop");
        std::printf("continued after the breakpoint\n");
        return;
    }
    if (!strcmp(m, "illegal"))
        __builtin_trap();
    if (!strcmp(m, "abort"))
        abort();
    if (!strcmp(m, "thread-segv") || !strcmp(m, "thread-overflow")) {
        ThreadWait(ThreadCreate(FaultThread, 0, u"ProbeWorker"));
        return;
    }
    if (!strcmp(m, "big-section")) {
        const uint32_t bytes = 600 * 1024;
        char* text = static_cast<char*>(ALLOC(bytes + 1));
        for (uint32_t i = 0; i < bytes; ++i)
            text[i] = char('a' + i % 26);
        text[bytes] = 0;
        ErrLogSection("Big", text);
        AssertFailed("after a big section", "Probe.cpp", 1);
    }
    if (!strcmp(m, "fault-in-reporter")) {
        ErrTestFaultInReporter(true);
        AssertFailed("reporter faults", "Probe.cpp", 2);
    }
    if (!strcmp(m, "logs")) {
        LogQueue* keep = LogQueueCreate(0);  // messages stay in memory while a reader exists
        const char* messages[] = {"A", "A", "B", "A", "C", "D", "E", "A", "bare\nfeed"};
        for (const char* text : messages)
            LogMsg(LOG_ERROR, "%s", text);
        ErrLogSection("Probe Context", "line one\r\nline two");
        AssertFailed("after the logs", "Probe.cpp", 3);
        LogQueueDestroy(keep);
    }
    if (!strcmp(m, "running-log")) {
        // A running log as the program keeps one, then a fault.
        char16_t path[MAX_PATH];
        char native[MAX_PATH * 3];
        StrPrintfA(native, sizeof(native), "%s/Running.log", s_argv[1]);
        OsPathFromNative(native, path, MAX_PATH);
        LogFileOpen(path);
        LogMsg(LOG_DEBUG, "before the fault");
        WriteThrough(reinterpret_cast<volatile int*>(40));
    }
    if (!strcmp(m, "deadlock")) {
        ThreadCreate(BlockedThread, 0, u"Stuck1");
        ThreadCreate(BlockedThread, 0, u"Stuck2");
        ThreadSetWatchTimes(50, 100);
        ExeThreadDestroy(100);
        std::printf("continued after the snapshot\n");
        s_never.Set();
        return;
    }
}

void Initialize() {
    char16_t folder[MAX_PATH];
    OsPathFromNative(s_argv[1], folder, MAX_PATH);
    OsSetProgramFolder(folder);
    ErrSetDumpFolder(folder);
    if (const char* server = getenv("HV_PROBE_MAIL_SERVER"))
        ErrSetMailServer(server, "reports@example.test");
    ErrSetReplyAddress(u"player@example.test");
    Fail();
}

}  // namespace

int main(int argc, char** argv) {
    s_argv = argv;
    if (argc >= 3)
        s_mode = argv[2];
    if (argc < 3 && !(argc >= 2 && !strcmp(argv[1], "-crashdialog"))) {
        std::fprintf(stderr, "usage: CrashProbe <folder> <how>\n");
        return 2;
    }
    return ExeMain(argc, argv, {Initialize, nullptr, nullptr});
}
