#include "Base/Os/Mem.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Syscall.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// The heap keeps what it got from the system. A renderer that allocates and frees a scene's worth
// of small blocks every frame (the software rasteriser does, tens of MiB) otherwise hands the top
// of the heap back at each free and faults it in again page by page in the next frame, and
// buffers of a few MiB that come and go (a received file) were mapped and unmapped each time.
// Blocks below 32 MiB come from the heap; up to 64 MiB of free heap top is kept.
constexpr int HEAP_MAP_THRESHOLD_BYTES = 32 << 20;
constexpr int HEAP_TOP_PAD_BYTES = 64 << 20;
struct CHeapPolicy {
    CHeapPolicy() {
        mallopt(M_MMAP_THRESHOLD, HEAP_MAP_THRESHOLD_BYTES);
        mallopt(M_TOP_PAD, HEAP_TOP_PAD_BYTES);
    }
} s_heapPolicy;

std::atomic<uint32_t> s_outOfMemory{0};
std::atomic<bool> s_skipLeakReport{false};
thread_local uint64_t t_allocCount = 0;
}  // namespace

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line) {
    ASSERT(bytes < MAX_ALLOC);
    ++t_allocCount;
    // malloc(0) may return null; a zero-byte request still gets a real, freeable block.
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO)
        std::memset(block, 0, bytes);
    return block;
}

void* MemDup(const void* source, size_t bytes, uint32_t flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    if (bytes)
        std::memcpy(block, source, bytes);
    return block;
}

void MemFree(void* block) {
    std::free(block);
}

void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line) {
    ASSERT(bytes < MAX_ALLOC);
    if (!block)
        return MemAlloc(bytes, flags, file, line);
    ++t_allocCount;
    if (flags & MEM_FLAG_IN_PLACE)
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    void* grown = std::realloc(block, bytes ? bytes : 1);
    if (!grown)
        MemOutOfMemory(file, line);
    return grown;
}

size_t MemSize(const void* block) {
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

void MemOutOfMemory(const char* file, int line) {
    // Only the first thread to run out reports. The report ends the process, so the others stop
    // where they are and wait for that instead of racing it to the exit.
    if (s_outOfMemory.exchange(1)) {
        for (;;)
            pause();
    }
    AssertFailed("Out of memory", file, line);
}

void OsMemZero(void* buffer, size_t bytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(buffer);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = 0;
}

uint64_t MemGetThreadAllocCount() {
    return t_allocCount;
}

void MemSkipLeakReport() {
    s_skipLeakReport.store(true);
}

namespace {

// Reads "Name: value kB" lines of a /proc file; the values in bytes, 0 for a missing name.
void ReadProcKb(const char* path, const char* const* names, uint64_t* values, int count) {
    for (int i = 0; i < count; ++i)
        values[i] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[8192];
    const int64_t n = OsSysRead(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0)
        return;
    text[n] = 0;
    for (int i = 0; i < count; ++i) {
        const size_t length = std::strlen(names[i]);
        for (const char* line = text; line && *line;) {
            if (!std::strncmp(line, names[i], length) && line[length] == ':') {
                uint64_t kb = 0;
                for (const char* c = line + length + 1; *c && *c != '\n'; ++c) {
                    if (*c >= '0' && *c <= '9')
                        kb = kb * 10 + uint64_t(*c - '0');
                }
                values[i] = kb * 1024;
                break;
            }
            line = std::strchr(line, '\n');
            if (line)
                ++line;
        }
    }
}

uint32_t ToMb(uint64_t bytes) {
    const uint64_t mb = bytes >> 20;
    return mb > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(mb);
}

}  // namespace

void OsGetMemoryStatus(OsMemoryStatus* status) {
    ASSERT(status);
    static const char* const MEMINFO[] = {"MemTotal", "MemAvailable", "SwapTotal", "SwapFree"};
    uint64_t mem[4];
    ReadProcKb("/proc/meminfo", MEMINFO, mem, 4);
    if (!mem[0]) {
        struct sysinfo info {};
        sysinfo(&info);
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        mem[0] = uint64_t(info.totalram) * unit;
        mem[1] = (uint64_t(info.freeram) + info.bufferram) * unit;
        mem[2] = uint64_t(info.totalswap) * unit;
        mem[3] = uint64_t(info.freeswap) * unit;
    }
    const uint64_t totalRam = mem[0];
    const uint64_t availRam = mem[1] < totalRam ? mem[1] : totalRam;

    // The address space: the process's limit where one is set, else the 47-bit user half.
    uint64_t totalVirtual = uint64_t(1) << 47;
    rlimit limit;
    if (!getrlimit(RLIMIT_AS, &limit) && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < totalVirtual)
        totalVirtual = limit.rlim_cur;
    static const char* const STATUS[] = {"VmSize"};
    uint64_t used;
    ReadProcKb("/proc/self/status", STATUS, &used, 1);

    status->totalPhysMb = ToMb(totalRam);
    status->availPhysMb = ToMb(availRam);
    status->totalPageFileMb = ToMb(totalRam + mem[2]);
    status->availPageFileMb = ToMb(availRam + mem[3]);
    status->totalVirtualMb = ToMb(totalVirtual);
    status->availVirtualMb = ToMb(used < totalVirtual ? totalVirtual - used : 0);
    status->memoryLoad = totalRam ? uint32_t(100 - availRam * 100 / totalRam) : 0;
}
