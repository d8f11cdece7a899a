// The OS input queue: how many records a second the translation turns into input records (a mix
// of keys, characters, mouse and window messages through push, pop and translate), and what one
// compaction costs when a large queue holds two frames of unread records.
#include "Base/Os/Input/OsInput.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

HOsWnd const WINDOW = reinterpret_cast<HOsWnd>(uintptr_t(0x1000));

std::vector<OsInputRec> MessageMix() {
    std::vector<OsInputRec> mix;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t scan = 0x10 + (i % 26);
        mix.push_back({WINDOW, WM_KEYDOWN, 'A', 1 | (scan << 16), nullptr});
        mix.push_back({WINDOW, WM_CHAR, 'a' + i % 26, 1 | (scan << 16), nullptr});
        mix.push_back({WINDOW, WM_KEYUP, 'A', 1 | (scan << 16) | KEY_DATA_UP | KEY_DATA_PREVIOUS, nullptr});
        mix.push_back({WINDOW, WM_MOUSEMOVE, 0, OsMsgMakeLong(int32_t(i), int32_t(2 * i)), nullptr});
        mix.push_back({WINDOW, WM_CHAR, 13, 0, nullptr});
        mix.push_back({WINDOW, i & 1 ? WM_LBUTTONUP : WM_LBUTTONDOWN, 0, OsMsgMakeLong(5, 6), nullptr});
        mix.push_back({WINDOW, WM_TIMER, 1, 0, nullptr});
        mix.push_back({WINDOW, WM_MOUSEWHEEL, 120u << 16, OsMsgMakeLong(5, 6), nullptr});
    }
    return mix;
}

void BM_TranslateRecords(benchmark::State& state) {
    OsMsgBindWindow(
        WINDOW, 0, [](HOsWnd, uint32_t, uint32_t, uint32_t, void*) { return 0u; }, nullptr);
    OsInputInitKeys();
    const std::vector<OsInputRec> mix = MessageMix();
    uint64_t records = 0;
    OsInputEvent event;
    for (auto _ : state) {
        for (const OsInputRec& rec : mix)
            OsInputPushRecord(rec);
        while (OsInputRead(&event))
            benchmark::DoNotOptimize(event);
        records += mix.size();
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    OsMsgReleaseCapture();
    OsInputResetState();
    OsMsgUnbindWindow(WINDOW);
}
BENCHMARK(BM_TranslateRecords);

// A frame's worth of records arrives and nothing reads them; each compaction drops the frame
// pushed two compactions before, so the queue keeps state.range(0) * 2 records.
void BM_CompactLargeQueue(benchmark::State& state) {
    COsInputQueue queue;
    const OsInputRec rec = {WINDOW, WM_MOUSEMOVE, 0, 0, nullptr};
    const uint32_t perFrame = uint32_t(state.range(0));
    for (int frame = 0; frame < 3; ++frame) {
        for (uint32_t i = 0; i < perFrame; ++i)
            queue.Push(sizeof(rec), &rec, false);
        queue.Compact();
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < perFrame; ++i)
            queue.Push(sizeof(rec), &rec, false);
        state.ResumeTiming();
        queue.Compact();
    }
    state.counters["queued"] = double(queue.Bytes() / sizeof(rec));
    state.counters["records/s"] =
        benchmark::Counter(double(state.iterations()) * perFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompactLargeQueue)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
