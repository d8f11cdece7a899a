/*
 * Keeps one process-wide array of atomic counters; relaxed ordering keeps each sum exact but
 * orders no other memory between threads.
 */
#include "Base/Os/IoPerf.h"

#include "Base/Os/Assert.h"

#include <atomic>

namespace {
std::atomic<int32_t> s_counters[NUM_IOPERF_COUNTERS];
}

int32_t IoPerfGet(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_counters[id].load(std::memory_order_relaxed);
}

void IoPerfAdd(uint32_t id, int32_t delta) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_counters[id].fetch_add(delta, std::memory_order_relaxed);
}
