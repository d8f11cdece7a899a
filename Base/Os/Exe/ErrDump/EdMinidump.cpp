// The minidump writer: the public "MDMP" layout with system information, process information,
// the thread list with x86-64 contexts, the module list, the memory list (each thread's stack
// and, as the dump type asks, windows of memory that the stacks point into) and, for a fault,
// the exception stream. Every record is written field by field, little-endian.
#include "Base/Os/Exe/ErrDump/EdInternal.h"

#include "Base/Os/Assert.h"
#include "Base/Os/SigStack.h"
#include "Base/Os/SysInfo.h"
#include "Base/Rtl/Str.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t MDMP_SIGNATURE = 0x504D444D;  // "MDMP"
constexpr uint32_t MDMP_VERSION = 0xA793;
constexpr uint32_t HEADER_BYTES = 32;
constexpr uint32_t DIRECTORY_ENTRY_BYTES = 12;
// The record sizes must equal the sum of the fields that the writers put out, since the directory
// sizes are computed from them. For a thread: 4 + 3 * 4 + 8 + 16 + 8 = 48.
constexpr uint32_t THREAD_BYTES = 48;
constexpr uint32_t MODULE_BYTES = 108;
constexpr uint32_t MEMORY_DESCRIPTOR_BYTES = 16;
constexpr uint32_t CONTEXT_BYTES = 1232;
constexpr uint32_t SYSTEM_INFO_BYTES = 56;
constexpr uint32_t MISC_INFO_BYTES = 24;
// Holds when ERR_EXCEPTION_PARAMETERS is 15: 8 bytes for the thread, 32 for the record's head, 15
// * 8 for the parameters and 8 for the context's place make 168.
constexpr uint32_t EXCEPTION_STREAM_BYTES = 168;

enum : uint32_t {
    STREAM_THREAD_LIST = 3,
    STREAM_MODULE_LIST = 4,
    STREAM_MEMORY_LIST = 5,
    STREAM_EXCEPTION = 6,
    STREAM_SYSTEM_INFO = 7,
    STREAM_MISC_INFO = 15,
};
// Sizes the directory array and the room kept at the start of the file. Directory::Add has no
// bounds check, so a new stream type needs this raised.
constexpr uint32_t MAX_STREAMS = 6;

constexpr uint16_t ARCHITECTURE_AMD64 = 9;
constexpr uint32_t PLATFORM_LINUX = 0x8201;          // the value minidump readers know for Linux
constexpr uint32_t CONTEXT_AMD64_FULL = 0x00100007;  // control, integer, segments
constexpr uint32_t CONTEXT_AMD64_FLOATING_POINT = 0x00100008;

// The x86-64 System V ABI lets a leaf function keep data up to 128 bytes below the stack pointer,
// so a stack copy that began at rsp would miss it.
constexpr uint32_t STACK_RED_ZONE = 128;
constexpr uint32_t STACK_MAX_BYTES = 64 * 1024;
constexpr uint32_t WINDOW_BEFORE = 256;
constexpr uint32_t WINDOW_BYTES = 512;
constexpr uint32_t CODE_WINDOW_BEFORE = 128;
constexpr uint32_t CODE_WINDOW_BYTES = 256;
constexpr uint32_t MAX_THREADS = 256;
// More than WriteMemoryRanges can produce: 256 stacks, one code window and 256 pointer windows
// make 513. The value itself is never a valid index and so marks a thread without a saved stack.
constexpr uint32_t MAX_RANGES = 768;
constexpr uint32_t MAX_POINTERS = 256;
constexpr uint32_t PAGE = 4096;

// A run of memory in the dump: its address in the process, its length, and its place in the file
// (rva).
struct Range {
    uint64_t start;
    uint32_t bytes;
    uint32_t rva;
};

// Scratch of one dump, mapped from the system.
struct Scratch {
    ErrModule modules[ERR_MAX_MODULES];
    Range ranges[MAX_RANGES];
    uint64_t pointers[MAX_POINTERS];
    uint32_t contextRva[MAX_THREADS];
    uint32_t stackRange[MAX_THREADS];  // index into ranges, or MAX_RANGES
    uint32_t moduleNameRva[ERR_MAX_MODULES];
    uint8_t page[PAGE];
    uint8_t out[16384];
};

// Buffers sequential writes and keeps count of the file position, which the stream writers store
// as rva values. It has no destructor, so buffered bytes reach the file only through Flush,
// directly or from Put and PutAt.
class CDumpWriter {
public:
    explicit CDumpWriter(int fd, uint8_t* buffer, uint32_t bytes)
        : m_fd(fd), m_buffer(buffer), m_capacity(bytes) {}

    // Counts buffered bytes as well as written ones, so it is the file offset of the next byte
    // put, whether or not a Flush has happened.
    uint32_t Tell() const { return m_offset; }
    bool Failed() const { return m_failed; }

    void Put(const void* data, uint32_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        while (bytes) {
            if (m_fill == m_capacity)
                Flush();
            uint32_t n = m_capacity - m_fill;
            if (n > bytes)
                n = bytes;
            memcpy(m_buffer + m_fill, p, n);
            m_fill += n;
            m_offset += n;
            p += n;
            bytes -= n;
        }
    }
    void Zero(uint32_t bytes) {
        static const uint8_t zeros[64] = {};
        while (bytes) {
            const uint32_t n = bytes < sizeof(zeros) ? bytes : uint32_t(sizeof(zeros));
            Put(zeros, n);
            bytes -= n;
        }
    }
    void U8(uint8_t v) { Put(&v, 1); }
    void U16(uint16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    void U64(uint64_t v) { Put(&v, 8); }
    // At offset 13 this adds 3 zeros, at offset 12 none; the outer mask turns the 4 of the aligned
    // case into 0.
    void Align4() { Zero((4 - (m_offset & 3)) & 3); }

    // Overwrites bytes already written (the header and the directory).
    void PutAt(uint32_t offset, const void* data, uint32_t bytes) {
        // The range to overwrite may still sit in the buffer; flushed later, it would land on top
        // of the new bytes or beside them. pwrite leaves the file position alone, so sequential
        // writes can go on afterwards.
        Flush();
        if (pwrite(m_fd, data, bytes, off_t(offset)) != ssize_t(bytes))
            m_failed = true;
    }

    void Flush() {
        uint32_t done = 0;
        while (done < m_fill) {
            const ssize_t n = write(m_fd, m_buffer + done, m_fill - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true;
                break;
            }
            done += uint32_t(n);
        }
        // Emptied after a failure as well, so that Put finds room and its loop ends. The failure
        // is kept in m_failed, and ErrWriteMinidump reads it once at the end.
        m_fill = 0;
    }

private:
    int m_fd;
    uint8_t* m_buffer;
    uint32_t m_capacity;
    uint32_t m_fill = 0;
    uint32_t m_offset = 0;
    bool m_failed = false;
};

void PutLE32(uint8_t* p, uint32_t v) {
    // Copies the value in the machine's own byte order, which is little-endian on x86-64, as the
    // format wants.
    memcpy(p, &v, 4);
}

// Fills a CONTEXT record by byte offset. Fields that are not set, such as ds, es and the debug
// registers, stay zero.
void WriteContext(CDumpWriter& w, const ErrContext& c) {
    uint8_t b[CONTEXT_BYTES] = {};
    auto u16 = [&](uint32_t at, uint16_t v) { memcpy(b + at, &v, 2); };
    auto u32 = [&](uint32_t at, uint32_t v) { memcpy(b + at, &v, 4); };
    auto u64 = [&](uint32_t at, uint64_t v) { memcpy(b + at, &v, 8); };
    u32(0x30, c.hasFpu ? (CONTEXT_AMD64_FULL | CONTEXT_AMD64_FLOATING_POINT) : CONTEXT_AMD64_FULL);
    if (c.hasFpu) {
        uint32_t mxcsr;
        // The saved FPU area has the FXSAVE layout, with MXCSR at byte 24. The record holds it
        // twice: on its own at 0x34 and inside the copy at 0x100.
        memcpy(&mxcsr, c.fpu + 24, 4);
        u32(0x34, mxcsr);
        memcpy(b + 0x100, c.fpu, sizeof(c.fpu));
    }
    u16(0x38, c.cs);
    u16(0x3E, c.fs);
    u16(0x40, c.gs);
    u16(0x42, c.ss);
    u32(0x44, uint32_t(c.eflags));
    // The order is that of the record, not alphabetical: rcx and rdx come before rbx, and rsp and
    // rbp before rsi. The 17 values run from 0x78 to 0x100, with rip at 0x78 + 8 * 16 = 0xF8.
    const uint64_t integer[] = {c.rax, c.rcx, c.rdx, c.rbx, c.rsp, c.rbp, c.rsi, c.rdi, c.r8,
                                c.r9,  c.r10, c.r11, c.r12, c.r13, c.r14, c.r15, c.rip};
    for (uint32_t i = 0; i < arrsize(integer); ++i)
        u64(0x78 + 8 * i, integer[i]);
    w.Put(b, sizeof(b));
}

// Copies [start, start + bytes) page by page into the file; a page that cannot be read ends the
// range there. Returns the bytes written.
uint32_t WriteMemory(CDumpWriter& w, Scratch& s, uint64_t start, uint32_t bytes, bool scanPointers,
                     uint32_t* pointerCount) {
    uint32_t done = 0;
    while (done < bytes) {
        const uint64_t at = start + done;
        // The first piece runs only to the next page boundary. From 0x1FF0 with 0x40 bytes the
        // pieces are 16 and 48 bytes; if the second page is unreadable, the first 16 are still
        // kept.
        uint32_t n = PAGE - uint32_t(at & (PAGE - 1));
        if (n > bytes - done)
            n = bytes - done;
        // The bytes go through s.page so that unreadable memory shows up as a false return, and so
        // that the scan below sees exactly what was written to the file.
        if (!ErrSafeRead(s.page, uintptr_t(at), n))
            break;
        w.Put(s.page, n);
        if (scanPointers) {
            // Looks only at addresses that are multiples of 8. The pointer slots are shared by all
            // the stacks, so once they are full the later stacks are copied without being scanned.
            for (uint32_t i = (8 - uint32_t(at & 7)) & 7; i + 8 <= n && *pointerCount < MAX_POINTERS;
                 i += 8) {
                uint64_t value;
                memcpy(&value, s.page + i, 8);
                // Leaves out small integers and values outside the lower 47-bit half, where user
                // addresses lie. What remains may still not be a pointer; WriteMemoryRanges probes
                // it before use.
                if (value >= 0x10000 && value < 0x800000000000ull)
                    s.pointers[(*pointerCount)++] = value;
            }
        }
        done += n;
    }
    return done;
}

bool Overlaps(const Scratch& s, uint32_t rangeCount, uint64_t start, uint64_t end) {
    for (uint32_t i = 0; i < rangeCount; ++i) {
        // The ranges are half-open, so neighbours that only touch do not count: 0x1000 to 0x1200
        // and 0x1200 to 0x1400 can both be kept.
        if (start < s.ranges[i].start + s.ranges[i].bytes && s.ranges[i].start < end)
            return true;
    }
    return false;
}

void WriteString(CDumpWriter& w, const char* utf8) {
    char16_t wide[MAX_PATH * 2];
    const uint32_t chars = StrUtf8ToWide(wide, utf8 ? utf8 : "", arrsize(wide));
    w.Align4();
    // The length is in bytes and leaves out the closing zero written below. Two characters give 4,
    // then 4 bytes of text, then 2 bytes of zero.
    w.U32(chars * 2);
    w.Put(wide, chars * 2);
    w.U16(0);
}

void WriteSystemInfo(CDumpWriter& w, uint32_t* rva, uint32_t* bytes) {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    uint32_t vendor[3] = {};
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        // CPUID returns the vendor text in the order ebx, edx, ecx, so the registers are swapped
        // here to make it read straight through.
        vendor[0] = ebx;
        vendor[1] = edx;
        vendor[2] = ecx;
    }
    uint32_t version = 0, features = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        version = eax;
        features = edx;
    }
    uint32_t amdFeatures = 0;
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        amdFeatures = edx;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const OsVersionInfo os = OsGetVersion();

    // WriteString aligns too, but the place has to be taken after the padding, or csdRva would
    // point at the padding instead of the length.
    w.Align4();
    const uint32_t csdRva = w.Tell();
    WriteString(w, "");
    w.Align4();
    *rva = w.Tell();
    // The CPUID signature splits family and model over two fields each. 0x906EA gives family 6,
    // model 0xE | 9 << 4 = 0x9E and stepping 0xA, so the revision written is 0x9E0A.
    uint32_t family = (version >> 8) & 0xF;
    // The extended family counts only when the base field is 15: 0xA20F10 gives 15 + 10 = 25.
    if (family == 0xF)
        family += (version >> 20) & 0xFF;
    uint32_t model = (version >> 4) & 0xF;
    if (family >= 6)
        model |= ((version >> 16) & 0xF) << 4;
    w.U16(ARCHITECTURE_AMD64);
    w.U16(uint16_t(family));
    w.U16(uint16_t((model << 8) | (version & 0xF)));
    // The field is one byte, so 256 processors or more, and a failed count, are written as 255.
    w.U8(uint8_t(processors > 0 && processors < 256 ? processors : 255));
    w.U8(1);  // workstation
    w.U32(os.major);
    w.U32(os.minor);
    w.U32(os.build);
    w.U32(PLATFORM_LINUX);
    w.U32(csdRva);
    w.U16(0);
    w.U16(0);
    w.U32(vendor[0]);
    w.U32(vendor[1]);
    w.U32(vendor[2]);
    w.U32(version);
    w.U32(features);
    w.U32(amdFeatures);
    *bytes = SYSTEM_INFO_BYTES;
}

// The stream directory as it fills: type, size and place of each stream written.
struct Directory {
    uint8_t entries[MAX_STREAMS * DIRECTORY_ENTRY_BYTES] = {};
    uint32_t streams = 0;

    void Add(uint32_t type, uint32_t bytes, uint32_t rva) {
        // Entries are filled in the order of the calls, and streams ends as the count that
        // WriteHeader stores.
        uint8_t* entry = entries + streams++ * DIRECTORY_ENTRY_BYTES;
        PutLE32(entry, type);
        PutLE32(entry + 4, bytes);
        PutLE32(entry + 8, rva);
    }
};

// The memory the dump keeps: each thread's stack from just below its stack pointer (the red zone)
// upwards, the code around the faulting instruction, and windows around what the stacks point
// into. Returns the number of ranges written.
uint32_t WriteMemoryRanges(CDumpWriter& w, Scratch& s, const ErrDumpThread* threads, uint32_t count,
                           const ErrException* exception) {
    // The order sets what is kept when ranges collide: stacks first, then the code window, then
    // the pointer windows. A later range that overlaps an earlier one is dropped whole, not
    // trimmed.
    uint32_t ranges = 0;
    uint32_t pointerCount = 0;
    uintptr_t ownLow = 0, ownHigh = 0;
    const bool ownBounds = OsThreadStackBounds(&ownLow, &ownHigh);
    const uint32_t ownId = uint32_t(gettid());
    for (uint32_t i = 0; i < count; ++i) {
        // Set before the tests below, so a thread whose stack is skipped or unreadable keeps the
        // mark that WriteThreadList looks for.
        s.stackRange[i] = MAX_RANGES;
        const uint64_t start = (threads[i].context.rsp - STACK_RED_ZONE) & ~uint64_t(15);
        uint64_t bytes = STACK_MAX_BYTES;
        // For the thread writing the dump the top of the stack is known, and the copy stops there
        // instead of running into whatever is mapped above. The bounds are ignored if it runs on
        // another stack, such as a signal stack.
        if (ownBounds && threads[i].threadId == ownId && start < ownHigh && start >= ownLow &&
            ownHigh - start < bytes)
            bytes = ownHigh - start;
        if (ranges == MAX_RANGES || Overlaps(s, ranges, start, start + bytes))
            continue;
        const uint32_t rva = w.Tell();
        const uint32_t written = WriteMemory(w, s, start, uint32_t(bytes), true, &pointerCount);
        if (!written)
            continue;
        // The index is taken before ranges is raised on the next line; swapped, the thread would
        // refer to the following range.
        s.stackRange[i] = ranges;
        s.ranges[ranges++] = {start, written, rva};
    }
    if (exception && ranges < MAX_RANGES) {
        // Rounded down to 16 bytes: for an address of 0x401237 the window runs from 0x4011B0 to
        // 0x4012B0.
        const uint64_t start = (exception->address - CODE_WINDOW_BEFORE) & ~uint64_t(15);
        if (!Overlaps(s, ranges, start, start + CODE_WINDOW_BYTES)) {
            const uint32_t rva = w.Tell();
            if (const uint32_t written = WriteMemory(w, s, start, CODE_WINDOW_BYTES, false, nullptr))
                s.ranges[ranges++] = {start, written, rva};
        }
    }
    for (uint32_t i = 0; i < pointerCount && ranges < MAX_RANGES; ++i) {
        const uint64_t start = (s.pointers[i] - WINDOW_BEFORE) & ~uint64_t(15);
        if (Overlaps(s, ranges, start, start + WINDOW_BYTES))
            continue;
        // The window starts 256 bytes or more before the pointer, so it can be partly readable
        // when the pointer itself is not. The probe keeps such values from using up space.
        uint64_t probe;
        if (!ErrSafeRead(&probe, uintptr_t(s.pointers[i]), sizeof(probe)))
            continue;
        const uint32_t rva = w.Tell();
        if (const uint32_t written = WriteMemory(w, s, start, WINDOW_BYTES, false, nullptr))
            s.ranges[ranges++] = {start, written, rva};
    }
    return ranges;
}

// Needs contextRva and stackRange filled, so the contexts and the memory ranges must have been
// written before. The records refer to them by place and hold no copies.
void WriteThreadList(CDumpWriter& w, const Scratch& s, const ErrDumpThread* threads, uint32_t count,
                     Directory* directory) {
    w.Align4();
    const uint32_t rva = w.Tell();
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        w.U32(threads[i].threadId);
        w.U32(0);  // suspend count
        w.U32(0);  // priority class
        w.U32(0);  // priority
        w.U64(0);  // thread environment block
        if (s.stackRange[i] < MAX_RANGES) {
            const Range& stack = s.ranges[s.stackRange[i]];
            w.U64(stack.start);
            w.U32(stack.bytes);
            w.U32(stack.rva);
        } else {
            // Without a saved stack the record still gives the stack pointer, with a size and
            // place of zero.
            w.U64(threads[i].context.rsp);
            w.U32(0);
            w.U32(0);
        }
        w.U32(CONTEXT_BYTES);
        w.U32(s.contextRva[i]);
    }
    directory->Add(STREAM_THREAD_LIST, 4 + count * THREAD_BYTES, rva);
}

void WriteModuleList(CDumpWriter& w, Scratch& s, Directory* directory) {
    const uint32_t modules = ErrListModules(s.modules, ERR_MAX_MODULES);
    // The names go out ahead of the list, because each fixed-size record needs the place of its
    // name and the records must follow one another without gaps.
    for (uint32_t i = 0; i < modules; ++i) {
        // Without this, the place noted on the next line could be that of WriteString's padding: a
        // string ends with a 2-byte zero and may leave the offset off a multiple of four.
        w.Align4();
        s.moduleNameRva[i] = w.Tell();
        WriteString(w, s.modules[i].path);
    }
    w.Align4();
    const uint32_t rva = w.Tell();
    w.U32(modules);
    for (uint32_t i = 0; i < modules; ++i) {
        w.U64(s.modules[i].base);
        w.U32(s.modules[i].size);
        w.U32(0);  // checksum
        w.U32(0);  // time stamp
        w.U32(s.moduleNameRva[i]);
        w.Zero(52);  // version information: none
        w.Zero(8);   // CodeView record
        w.Zero(8);   // miscellaneous record
        w.Zero(16);  // reserved
    }
    directory->Add(STREAM_MODULE_LIST, 4 + modules * MODULE_BYTES, rva);
}

void WriteMemoryList(CDumpWriter& w, const Scratch& s, uint32_t ranges, Directory* directory) {
    // There is no Align4 here: the list follows the module list, whose 4 + n * 108 bytes end on a
    // multiple of four. Moving the call in ErrWriteMinidump could break that.
    const uint32_t rva = w.Tell();
    w.U32(ranges);
    for (uint32_t i = 0; i < ranges; ++i) {
        w.U64(s.ranges[i].start);
        w.U32(s.ranges[i].bytes);
        w.U32(s.ranges[i].rva);
    }
    directory->Add(STREAM_MEMORY_LIST, 4 + ranges * MEMORY_DESCRIPTOR_BYTES, rva);
}

void WriteMiscInfo(CDumpWriter& w, Directory* directory) {
    const uint32_t rva = w.Tell();
    w.U32(MISC_INFO_BYTES);
    w.U32(1);  // the process id is given
    w.U32(uint32_t(getpid()));
    w.Zero(12);
    directory->Add(STREAM_MISC_INFO, MISC_INFO_BYTES, rva);
}

void WriteException(CDumpWriter& w, const ErrException& exception, uint32_t contextRva,
                    Directory* directory) {
    const uint32_t rva = w.Tell();
    w.U32(exception.threadId);
    w.U32(0);
    w.U32(exception.code);
    w.U32(0);  // flags
    w.U64(0);  // nested record
    w.U64(exception.address);
    w.U32(exception.numParameters);
    // Padding that puts the 8-byte parameters on an 8-byte boundary within the record.
    w.U32(0);
    // The parameter array has a fixed length, so unused slots are written as zero.
    for (uint32_t i = 0; i < ERR_EXCEPTION_PARAMETERS; ++i)
        w.U64(i < exception.numParameters ? exception.parameters[i] : 0);
    w.U32(CONTEXT_BYTES);
    w.U32(contextRva);
    directory->Add(STREAM_EXCEPTION, EXCEPTION_STREAM_BYTES, rva);
}

// The header and the directory go last, into the room kept for them at the start.
void WriteHeader(CDumpWriter& w, const Directory& directory) {
    uint8_t header[HEADER_BYTES] = {};
    PutLE32(header, MDMP_SIGNATURE);
    PutLE32(header + 4, MDMP_VERSION);
    PutLE32(header + 8, directory.streams);
    PutLE32(header + 12, HEADER_BYTES);
    PutLE32(header + 16, 0);
    PutLE32(header + 20, uint32_t(time(nullptr)));
    const uint64_t type = ERR_DUMP_TYPE;
    memcpy(header + 24, &type, 8);
    w.PutAt(HEADER_BYTES, directory.entries, directory.streams * DIRECTORY_ENTRY_BYTES);
    // The signature goes in last. Until then the file starts with zeros, so a dump cut short is
    // not taken for a complete one.
    w.PutAt(0, header, sizeof(header));
}

}  // namespace

bool ErrWriteMinidump(const char* nativePath, const ErrDumpThread* threads, uint32_t count,
                      const ErrException* exception, uint32_t exceptionThread) {
    // The per-thread arrays in Scratch have MAX_THREADS entries; threads past that are left out of
    // the dump.
    if (count > MAX_THREADS)
        count = MAX_THREADS;
    // A mapping of its own keeps this large block off the stack and needs nothing from the heap,
    // which a crashed program may have left damaged or locked.
    void* block = mmap(nullptr, sizeof(Scratch), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    Scratch& s = *static_cast<Scratch*>(block);
    const int fd = open(nativePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        munmap(block, sizeof(Scratch));
        return false;
    }
    CDumpWriter w(fd, s.out, sizeof(s.out));
    // Must match the number of Add calls below: five, plus one for the exception. The room kept is
    // 32 + 6 * 12 = 104 bytes with an exception and 92 without.
    const uint32_t streamCount = exception ? MAX_STREAMS : MAX_STREAMS - 1;
    w.Zero(HEADER_BYTES + streamCount * DIRECTORY_ENTRY_BYTES);
    Directory directory;

    // The contexts come first, as both the thread list and the exception stream refer to them by
    // place.
    for (uint32_t i = 0; i < count; ++i) {
        s.contextRva[i] = w.Tell();
        WriteContext(w, threads[i].context);
    }
    const uint32_t ranges = WriteMemoryRanges(w, s, threads, count, exception);
    WriteThreadList(w, s, threads, count, &directory);
    WriteModuleList(w, s, &directory);
    WriteMemoryList(w, s, ranges, &directory);
    uint32_t systemRva = 0, systemBytes = 0;
    WriteSystemInfo(w, &systemRva, &systemBytes);
    directory.Add(STREAM_SYSTEM_INFO, systemBytes, systemRva);
    WriteMiscInfo(w, &directory);
    if (exception)
        WriteException(w, *exception, exceptionThread < count ? s.contextRva[exceptionThread] : 0,
                       &directory);
    WriteHeader(w, directory);
    // Read after WriteHeader, whose PutAt calls flush the last buffered bytes, so errors from
    // those writes count too. On failure the file stays on disk and only the result tells.
    const bool ok = !w.Failed();
    close(fd);
    munmap(block, sizeof(Scratch));
    return ok;
}
