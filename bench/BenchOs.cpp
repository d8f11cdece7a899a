// The platform layer against its peers: allocation against malloc, the reader lock's read side
// against std::shared_mutex (1 and 8 threads), the precise clock against clock_gettime.
#include "Base/Os/Clock.h"
#include "Base/Os/Lock.h"
#include "Base/Os/Mem.h"
#include "BenchRatio.h"

#include <time.h>
#include <cstdlib>
#include <shared_mutex>

namespace {

// A mix of small sizes, as containers and strings ask for them.
constexpr size_t SIZES[8] = {16, 24, 40, 64, 100, 256, 512, 1000};

// The 64 slots cycle through the eight sizes, so each size is live eight times and a round asks
// for 8 * 2012 = 16,096 bytes. All blocks are live at once before the first is freed, which keeps
// the allocator from handing one block back and forth.
void BM_Alloc_Ours(benchmark::State& state) {
    void* blocks[64];
    for (auto _ : state) {
        for (size_t i = 0; i < 64; ++i)
            blocks[i] = MemAlloc(SIZES[i & 7], 0, __FILE__, __LINE__);
        for (void* block : blocks)
            MemFree(block);
        // Makes the compiler assume that memory was read and written, so the pairs of calls cannot
        // be dropped as unused work.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Alloc_Ours);

void BM_Alloc_Peer(benchmark::State& state) {
    void* blocks[64];
    for (auto _ : state) {
        for (size_t i = 0; i < 64; ++i)
            blocks[i] = std::malloc(SIZES[i & 7]);
        for (void* block : blocks)
            std::free(block);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Alloc_Peer);

// Both locks sit at namespace scope because the eight-thread runs must all enter the same object;
// a lock local to the function would give each thread its own.
CLock s_lock;
std::shared_mutex s_sharedMutex;

void BM_ReadLock_Ours(benchmark::State& state) {
    for (auto _ : state) {
        s_lock.EnterRead();
        s_lock.LeaveRead();
    }
}
BENCHMARK(BM_ReadLock_Ours)->Threads(1)->Threads(8);

void BM_ReadLock_Peer(benchmark::State& state) {
    for (auto _ : state) {
        s_sharedMutex.lock_shared();
        s_sharedMutex.unlock_shared();
    }
}
BENCHMARK(BM_ReadLock_Peer)->Threads(1)->Threads(8);

void BM_Clock_Ours(benchmark::State& state) {
    ExeClock clock;
    // Started once outside the loop, so only the read is timed.
    ExeClockStart(&clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExeClockRead(&clock));
}
BENCHMARK(BM_Clock_Ours);

void BM_Clock_Peer(benchmark::State& state) {
    for (auto _ : state) {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(BM_Clock_Peer);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
