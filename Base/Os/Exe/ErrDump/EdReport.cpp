// The report text: its buffer, its formatted writes and the sections every report shares.
#include "Base/Os/Exe/ErrDump/EdInternal.h"

#include "Base/Os/Clock.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsTime.h"
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/LogRaw.h"
#include "Base/Rtl/Str.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Set by ErrTimeInit and read when a report is written. Until then times come out in UTC with one
// processor. Working the offset out at crash time would need localtime_r, which is not safe in a
// signal handler.
std::atomic<int64_t> s_localOffsetSeconds{0};
std::atomic<uint32_t> s_processors{1};

// Rows of memory are printed with their bytes as text: printable ASCII as it is, the rest as '.'.
void PrintableBytes(char (&dst)[17], const uint8_t* bytes) {
    for (int i = 0; i < 16; ++i)
        dst[i] = bytes[i] >= 0x20 && bytes[i] <= 0x7E ? char(bytes[i]) : '.';
    dst[16] = 0;
}

uint32_t Dword(const uint8_t* bytes) {
    // memcpy, because the rows are byte arrays with no promise of alignment for a 32-bit read.
    uint32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

// Dotted IPv4 addresses of the machine's interfaces, loopback left out, separated by one blank.
// The interface list comes from the kernel: no name lookup.
void LocalAddresses(char* dst, uint32_t bytes) {
    dst[0] = 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ifreq requests[32];
    ifconf conf = {};
    conf.ifc_len = sizeof(requests);
    conf.ifc_req = requests;
    if (ioctl(fd, SIOCGIFCONF, &conf) == 0) {
        uint32_t used = 0;
        // The kernel sets ifc_len to the bytes it filled in, which gives the number of entries;
        // the array has room for 32.
        for (uint32_t i = 0; i < uint32_t(conf.ifc_len) / sizeof(ifreq); ++i) {
            if (requests[i].ifr_addr.sa_family != AF_INET)
                continue;
            sockaddr_in address;
            memcpy(&address, &requests[i].ifr_addr, sizeof(address));
            const uint32_t host = ntohl(address.sin_addr.s_addr);
            if ((host >> 24) == 127)
                continue;
            used += StrPrintfA(dst + used, bytes - used, "%s%u.%u.%u.%u", used ? " " : "", host >> 24,
                               (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
        }
    }
    close(fd);
}

}  // namespace

// Call it in normal running, before a report is needed. The offset is fixed at that moment, so a
// later change to or from daylight saving time is not followed.
void ErrTimeInit() {
    time_t now = time(nullptr);
    tm local;
    if (localtime_r(&now, &local))
        s_localOffsetSeconds.store(local.tm_gmtoff);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    s_processors.store(processors > 0 ? uint32_t(processors) : 1);
}

ErrReport* ErrReportCreate() {
    void* block =
        mmap(nullptr, sizeof(ErrReport), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // A fresh anonymous mapping is all zeros, so used is 0 and the text is empty without further
    // setup. It must be given back with ErrReportFree, not delete.
    ErrReport* report = static_cast<ErrReport*>(block);
    char16_t folder[MAX_PATH];
    OsGetProgramFolder(MAX_PATH, folder);
    PathCombine(report->logPath, folder, ERR_LOG_FILE, MAX_PATH);
    return report;
}

void ErrReportFree(ErrReport* report) {
    if (report)
        munmap(report, sizeof(ErrReport));
}

void ErrPrintfV(ErrReport* report, const char* format, va_list args) {
    const uint32_t start = report->used;
    report->used += uint32_t(StrPrintfAV(report->text + start, ERR_TEXT_BYTES - start, format, args));
    // Only CR LF ends a line in the crash log.
    for (uint32_t i = start; i < report->used; ++i) {
        if (report->text[i] == '\n' && (i == 0 || report->text[i - 1] != '\r'))
            report->text[i] = ' ';
    }
}

void ErrPrintf(ErrReport* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrPrintfV(report, format, args);
    va_end(args);
}

// Adds bytes without formatting and without the line-end pass of ErrPrintfV. Text that does not
// fit is cut off, and the closing zero is kept within the buffer.
void ErrAppendRaw(ErrReport* report, const char* text, uint32_t bytes) {
    // Relies on used being at most ERR_TEXT_BYTES - 1; beyond that the unsigned subtraction would
    // wrap to a huge room.
    const uint32_t room = ERR_TEXT_BYTES - 1 - report->used;
    if (bytes > room)
        bytes = room;
    memcpy(report->text + report->used, text, bytes);
    report->used += bytes;
    report->text[report->used] = 0;
}

void ErrWriteSection(ErrReport* report, const char* title) {
    ErrPrintf(report, "*--> %s <--*\r\n", title);
}

// Accepts both separators and returns a pointer into path, not a copy. A path that ends in a
// separator gives an empty name.
const char* ErrFileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

void ErrWriteSystem(ErrReport* report, const char* dumpName) {
    OsTimeDesc when = {};
    // The clock counts units of 100 ns, ten million to the second, so one hour adds 36000000000.
    // An offset west of UTC is negative; the unsigned sum wraps and still comes out right.
    OsTimeToDesc(OsGetFileTime() + uint64_t(s_localOffsetSeconds.load() * 10000000), &when);
    char16_t dumpWide[MAX_PATH];
    // The format prints the name with %S, which takes 16-bit text.
    StrUtf8ToWide(dumpWide, dumpName, MAX_PATH);
    ErrPrintf(report,
              "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d "
              "%02d:%02d:%02d\r\nFlags: %#x\r\nDumpFile: %S\r\n\r\n",
              ErrFileNamePart(ErrProgramPath()), reinterpret_cast<void*>(ErrProgramBase()), AppGetProgramId(),
              AppGetBuildId(), when.month, when.day, when.year, when.hour, when.minute, when.second, 0u,
              dumpWide);

    char name[128];
    if (gethostname(name, sizeof(name)))
        StrCopyA(name, "*unknown*", sizeof(name));
    // gethostname may leave a name that was cut short without a closing zero.
    name[sizeof(name) - 1] = 0;
    char addresses[256];
    LocalAddresses(addresses, sizeof(addresses));
    uint16_t features = 0;
    uint16_t signature = 0;
    // Twelve characters with no closing zero, so the format below limits the text to 12.
    char vendor[12];
    OsGetCpuInfo(&features, vendor, &signature);
    const OsVersionInfo version = OsGetVersion();
    ErrWriteSection(report, "System");
    // The three numbers after the vendor are four-bit fields of the signature: 0x6EA prints as
    // 6:14:10.
    ErrPrintf(report,
              "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
              name, addresses, s_processors.load(), 12, vendor, (signature >> 8) & 15, (signature >> 4) & 15,
              signature & 15, version.major, version.minor, sizeof(void*) == 8 ? "64" : "32");
}

void ErrWriteDllList(ErrReport* report) {
    // The module records live in their own mapping: a thousand of them would crowd the signal
    // stack.
    void* block = mmap(nullptr, sizeof(ErrModule) * ERR_MAX_MODULES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    ErrModule* modules = static_cast<ErrModule*>(block);
    const uint32_t count = ErrListModules(modules, ERR_MAX_MODULES);
    // With no modules the title is left out as well, so the report has no empty section.
    if (count) {
        ErrWriteSection(report, "DllList");
        for (uint32_t i = 0; i < count; ++i) {
            void* base = reinterpret_cast<void*>(modules[i].base);
            if (modules[i].path && modules[i].path[0])
                ErrPrintf(report, "%p - %s\r\n", base, modules[i].path);
            else
                ErrPrintf(report, "(unnamed module %p\r\n)", base);
        }
        ErrPrintf(report, "\r\n");
    }
    munmap(block, sizeof(ErrModule) * ERR_MAX_MODULES);
}

namespace {

void WriteRegisterMemory(ErrReport* report, const char* name, uint64_t value) {
    // Rounded down to 4 bytes, so that the printed words line up with 32-bit values in memory.
    const uintptr_t base = uintptr_t(value) & ~uintptr_t(3);
    // Six rows, from 32 bytes before the address to 64 after it. They are read one by one, so a
    // pointer near the edge of a mapping still shows its readable side, and a register that holds
    // a small number normally prints nothing.
    for (int offset = -32; offset <= 48; offset += 16) {
        uint8_t row[16];
        const uintptr_t address = base + uintptr_t(intptr_t(offset));
        if (!ErrSafeRead(row, address, sizeof(row)))
            continue;
        ErrPrintf(report, "%s%+ 3d %p  %08x %08x %08x %08x ", name, offset, reinterpret_cast<void*>(address),
                  Dword(row), Dword(row + 4), Dword(row + 8), Dword(row + 12));
        ErrPrintf(report, "\r\n");
    }
}

// The frame-pointer chain: each frame holds the caller's frame pointer, then the return address.
void WriteTrace(ErrReport* report, const ErrContext& context) {
    ErrWriteSection(report, "Trace");
    uintptr_t pc = uintptr_t(context.rip);
    uintptr_t frame = uintptr_t(context.rbp);
    // The walk stops at 100 frames, at a null frame pointer, or at one that is not a multiple of
    // 8. rbp may hold anything in code built without frame pointers, so the reads go through
    // ErrSafeRead.
    for (int i = 0; i < 100 && frame && !(frame & 7); ++i) {
        uint64_t words[2];
        uint8_t args[16];
        if (!ErrSafeRead(words, frame, sizeof(words)))
            break;
        // These are the words above the return address, where arguments passed on the stack begin.
        // If they cannot be read, zeros are printed, so the frame's line is not lost.
        if (!ErrSafeRead(args, frame + 16, sizeof(args)))
            memset(args, 0, sizeof(args));
        ErrPrintf(report, "Pc:%p Fr:%p Rt:%p Arg:%08x %08x %08x %08x \r\n", reinterpret_cast<void*>(pc),
                  reinterpret_cast<void*>(frame), reinterpret_cast<void*>(words[1]), Dword(args),
                  Dword(args + 4), Dword(args + 8), Dword(args + 12));
        // A caller's frame lies above its callee's; anything else ends the walk.
        if (words[0] <= frame || !words[1])
            break;
        // The return address becomes the pc of the caller's line, paired with the caller's frame.
        pc = uintptr_t(words[1]);
        frame = uintptr_t(words[0]);
    }
    ErrPrintf(report, "\r\n");
}

}  // namespace

void ErrWriteThread(ErrReport* report, const char16_t* name, uint32_t handle, const ErrContext& c,
                    bool registerMemory) {
    ErrPrintf(report,
              "*--> %SThread %#x <--*\r\n"
              "rax=%016I64x rbx=%016I64x rcx=%016I64x rdx=%016I64x\r\n"
              "rsi=%016I64x rdi=%016I64x r8=%016I64x r9=%016I64x\r\n"
              "r10=%016I64x r11=%016I64x r12=%016I64x r13=%016I64x\r\n"
              "r14=%016I64x r15=%016I64x\r\n"
              "rip=%016I64x rsp=%016I64x rbp=%016I64x\r\n"
              "cs=%04x ss=%04x fs=%04x gs=%04x efl=%08x\r\n\r\n",
              name ? name : u"", handle, c.rax, c.rbx, c.rcx, c.rdx, c.rsi, c.rdi, c.r8, c.r9, c.r10, c.r11,
              c.r12, c.r13, c.r14, c.r15, c.rip, c.rsp, c.rbp, unsigned(c.cs), unsigned(c.ss), unsigned(c.fs),
              unsigned(c.gs), unsigned(c.eflags));
    // Only these six registers get memory rows; rip and rsp are covered by the Code and Stack
    // sections below.
    if (registerMemory) {
        WriteRegisterMemory(report, "rax", c.rax);
        WriteRegisterMemory(report, "rbx", c.rbx);
        WriteRegisterMemory(report, "rcx", c.rcx);
        WriteRegisterMemory(report, "rdx", c.rdx);
        WriteRegisterMemory(report, "rsi", c.rsi);
        WriteRegisterMemory(report, "rdi", c.rdi);
    }
    ErrPrintf(report, "\r\n");

    ErrWriteSection(report, "Code");
    // Shows 96 bytes, with the third row starting exactly at rip. For a call through a null
    // pointer rip is 0, the subtraction wraps, the loop condition fails at once and the section
    // stays empty.
    const uintptr_t code = uintptr_t(c.rip) - 32;
    for (uintptr_t row = code; row < code + 6 * 16; row += 16) {
        uint8_t b[16];
        if (!ErrSafeRead(b, row, sizeof(b)))
            continue;
        ErrPrintf(report, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                  reinterpret_cast<void*>(row), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                  b[10], b[11], b[12], b[13], b[14], b[15]);
        // The text column goes in whole or not at all: 16 characters and the closing zero have to
        // fit.
        if (report->used + 16 < ERR_TEXT_BYTES) {
            char text[17];
            PrintableBytes(text, b);
            ErrAppendRaw(report, text, 16);
        }
        ErrPrintf(report, "\r\n");
    }
    ErrPrintf(report, "\r\n");

    WriteTrace(report, c);

    ErrWriteSection(report, "Stack");
    // At most 64 rows, 1024 bytes upwards from rsp. Unlike the code rows, the first unreadable row
    // ends the loop, as the end of the stack has been reached.
    for (uint32_t i = 0; i < 64; ++i) {
        const uintptr_t row = uintptr_t(c.rsp) + i * 16;
        uint8_t b[16];
        if (!ErrSafeRead(b, row, sizeof(b)))
            break;
        char text[17];
        PrintableBytes(text, b);
        ErrPrintf(report, "%p  %08x %08x %08x %08x %s\r\n", reinterpret_cast<void*>(row), Dword(b),
                  Dword(b + 4), Dword(b + 8), Dword(b + 12), text);
    }
    ErrPrintf(report, "\r\n");
}

namespace {

// The last four messages printed; a repeat of any of them is left out.
struct ErrLogRing {
    ErrReport* report;
    // Pointers to the messages, not copies, so the texts must stay valid until the visit is over.
    const char16_t* recent[4];
    uint32_t next;
};

void PrintLogMessage(int severity, const char16_t* text, void* param) {
    ErrLogRing* ring = static_cast<ErrLogRing*>(param);
    for (const char16_t* seen : ring->recent) {
        // After A, B, A only two lines are printed. After A, B, C, D, E the slot of A has been
        // reused, and another A is printed again.
        if (!StrCmp(text, seen, 0xFFFFFFFF))
            return;
    }
    ErrPrintf(ring->report, "(%u) %S\r\n", unsigned(severity), text);
    ring->recent[ring->next] = text;
    ring->next = (ring->next + 1) % 4;
}

}  // namespace

void ErrWriteErrorLogs(ErrReport* report) {
    ErrWriteSection(report, "Error Logs");
    // All four slots need a valid text from the start, as PrintLogMessage compares against each of
    // them without a null test.
    ErrLogRing ring = {report, {u"", u"", u"", u""}, 0};
    // A thread that holds the log lock may be the one that stopped: wait only so long.
    LogVisitHeld(500, PrintLogMessage, &ring);
    ErrPrintf(report, "\r\n");
}

void ErrReportPlace(const ErrReport* report, char* dst, uint32_t bytes) {
    // An empty result means there is no usable place; ErrAppendLogFile tests the first character
    // for this.
    if (!report->logPath[0] || !OsPathToNative(report->logPath, dst, bytes))
        dst[0] = 0;
}

void ErrAppendLogFile(const ErrReport* report) {
    // Three bytes for each 16-bit unit is the most that UTF-8 needs.
    char native[MAX_PATH * 3];
    ErrReportPlace(report, native, sizeof(native));
    // The running log gets the crash's lines too, where the player reads first, with the place of
    // the whole report; the lock is only tried for, as a thread that holds it may have stopped.
    char head[MAX_PATH * 3 + 64];
    const int headBytes = StrPrintfA(head, sizeof(head), "Fatal: a crash report follows%s%s\r\n",
                                     native[0] ? "; it is kept in " : "", native);
    // The report is tried only if the heading went in, so a log lock that cannot be had costs one
    // wait, not two.
    if (headBytes > 0 && LogFilesAppendRaw(head, uint32_t(headBytes), ERR_RUNNING_LOG_WAIT_MS))
        LogFilesAppendRaw(report->text, report->used, ERR_RUNNING_LOG_WAIT_MS);
    if (!native[0])
        return;
    // O_APPEND puts the report after earlier ones in the same file.
    const int fd = open(native, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    uint32_t done = 0;
    while (done < report->used) {
        const ssize_t n = write(fd, report->text + done, report->used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    close(fd);
}

// Reads memory that may not be mapped, without faulting. The result is all or nothing: on false,
// dst may still have been partly overwritten and must not be used.
bool ErrSafeRead(void* dst, uintptr_t src, uint32_t bytes) {
    if (!src)
        return false;
    iovec local = {dst, bytes};
    iovec remote = {reinterpret_cast<void*>(src), bytes};
    // The process reads from itself through the kernel, which answers a bad address with an error
    // or a short count where a plain copy would raise SIGSEGV.
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == ssize_t(bytes))
        return true;
    // Only a call that is missing or forbidden leads on to the pipe. A short count or another
    // error means that the memory itself could not be read.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM))
        return false;
    // Without cross-process reads: the kernel still refuses to copy unreadable memory into a pipe.
    int fds[2];
    // Non-blocking, because nobody empties the pipe during the write: a request larger than the
    // pipe holds comes back short and fails, where a blocking write would hang.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK))
        return false;
    const bool ok =
        write(fds[1], remote.iov_base, bytes) == ssize_t(bytes) && read(fds[0], dst, bytes) == ssize_t(bytes);
    close(fds[0]);
    close(fds[1]);
    return ok;
}
