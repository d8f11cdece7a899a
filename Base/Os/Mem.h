// Process-wide allocation calls. Every allocation names its caller's source position, which is
// reported only when memory runs out; running out of memory never returns to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

// Allocation flags.
constexpr uint32_t MEM_FLAG_IN_PLACE = 1;  // MemRealloc only: resize without moving, or return null
constexpr uint32_t MEM_FLAG_ZERO = 2;      // zero-fill a new block

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line);
void* MemDup(const void* source, size_t bytes, uint32_t flags, const char* file, int line);
void MemFree(void* block);
void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line);
size_t MemSize(const void* block);
[[noreturn]] void MemOutOfMemory(const char* file, int line);
void MemSkipLeakReport();
// MemAlloc and MemRealloc calls made by the calling thread so far (tests of allocation-free paths).
uint64_t MemGetThreadAllocCount();

// Zeroes bytes one by one, for wiping secrets: the compiler may not drop it as a dead store.
void OsMemZero(void* buffer, size_t bytes);

struct OsMemoryStatus {
    uint32_t totalPhysMb;
    uint32_t availPhysMb;
    uint32_t totalPageFileMb;
    uint32_t availPageFileMb;
    uint32_t totalVirtualMb;
    uint32_t availVirtualMb;
    uint32_t memoryLoad;  // percent
};
void OsGetMemoryStatus(OsMemoryStatus* status);

#define ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define ALLOCZERO(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
#define REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
#define FREE(block) MemFree(block)

// Placement of objects in MemAlloc'd storage, so object allocations carry their position too.
#include <new>
#include <utility>
template <class T, class... Args>
T* MemNew(const char* file, int line, Args&&... args) {
    void* p = MemAlloc(sizeof(T), 0, file, line);
    return new (p) T(std::forward<Args>(args)...);
}
template <class T>
void MemDelete(T* object) {
    if (!object)
        return;
    object->~T();
    MemFree(object);
}
#define NEW(T, ...) MemNew<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define DEL(p) MemDelete(p)
