// Counts every allocation of the process, for benchmarks that pin "no allocation on this path".
// Replaces the C library's allocation entry points, so include it in exactly one file per program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" void* __libc_malloc(size_t bytes);
extern "C" void* __libc_calloc(size_t count, size_t bytes);
extern "C" void* __libc_realloc(void* block, size_t bytes);
extern "C" void __libc_free(void* block);

inline std::atomic<uint64_t> g_benchAllocations{0};

// Allocations made so far by the whole process.
inline uint64_t BenchAllocationCount() {
    return g_benchAllocations.load();
}

extern "C" void* malloc(size_t bytes) {
    g_benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}
extern "C" void* calloc(size_t count, size_t bytes) {
    g_benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, bytes);
}
extern "C" void* realloc(void* block, size_t bytes) {
    g_benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, bytes);
}
extern "C" void free(void* block) {
    __libc_free(block);
}
