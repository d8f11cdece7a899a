#include "Base/Rtl/Memory.h"

#include "Base/Os/Mem.h"

#include <new>

int MemCompare(const void* a, const void* b, size_t bytes) {
    if (!bytes)
        return 0;
    const int result = std::memcmp(a, b, bytes);
    return (result > 0) - (result < 0);
}

// Every object allocation of the program goes through the one allocator, so that running out of
// memory is reported the same way wherever it happens. Every ordinary form is replaced together:
// a form left to the run-time library would pair its own bookkeeping with ours.
void* operator new(size_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
void* operator new[](size_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
void operator delete(void* block) noexcept {
    MemFree(block);
}
void operator delete[](void* block) noexcept {
    MemFree(block);
}
void operator delete(void* block, size_t) noexcept {
    MemFree(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    MemFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MemFree(block);
}
