#include "Base/Os/Mem.h"

#include "Base/Os/Assert.h"

#include <malloc.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<uint32_t> s_outOfMemory{0};
std::atomic<bool> s_skipLeakReport{false};
}  // namespace

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line) {
    ASSERT(bytes < MAX_ALLOC);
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
    // Only the first thread to run out reports; the others end quietly.
    if (s_outOfMemory.exchange(1))
        _exit(1);
    AssertFailed("Out of memory", file, line);
}

void MemSkipLeakReport() {
    s_skipLeakReport.store(true);
}

void OsGetMemoryStatus(OsMemoryStatus* status) {
    ASSERT(status);
    struct sysinfo info {};
    sysinfo(&info);
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const uint64_t totalRam = uint64_t(info.totalram) * unit;
    const uint64_t freeRam = (uint64_t(info.freeram) + info.bufferram) * unit;
    const uint64_t totalSwap = uint64_t(info.totalswap) * unit;
    const uint64_t freeSwap = uint64_t(info.freeswap) * unit;
    status->totalPhysMb = uint32_t(totalRam >> 20);
    status->availPhysMb = uint32_t(freeRam >> 20);
    status->totalPageFileMb = uint32_t((totalRam + totalSwap) >> 20);
    status->availPageFileMb = uint32_t((freeRam + freeSwap) >> 20);
    status->totalVirtualMb = uint32_t((uint64_t(1) << 47) >> 20);
    status->availVirtualMb = status->totalVirtualMb;
    status->memoryLoad = totalRam ? uint32_t(100 - freeRam * 100 / totalRam) : 0;
}
