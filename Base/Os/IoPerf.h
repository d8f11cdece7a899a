// Statistics counters of the I/O layer: how many threads, connections, lookups and bytes are in
// flight. Any thread may read or change them.
#pragma once

#include <cstdint>

constexpr uint32_t NUM_IOPERF_COUNTERS = 17;

constexpr uint32_t IOPERF_THREADS_RUNNING = 1;
constexpr uint32_t IOPERF_THREADS_STARTED = 2;

int32_t IoPerfGet(uint32_t id);
void IoPerfAdd(uint32_t id, int32_t delta);
