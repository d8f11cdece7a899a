// The OS input queue: how many records a second the translation turns into input records (a mix
// of keys, characters, mouse and window messages through push, pop and translate), and what one
// compaction costs when a large queue holds two frames of unread records. Each beside a plain
// loop doing the same work: a vector of records read back through one switch, and a vector
// dropping its oldest frame.
#include "Base/Os/Input/OsInput.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

void BM_TranslateRecords_Ours(benchmark::State& state) {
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
BENCHMARK(BM_TranslateRecords_Ours);

// The same records queued and read back through one switch that makes each an event.
struct PlainEvent {
    uint32_t kind;
    uint32_t key;
    int32_t x;
    int32_t y;
};

void BM_TranslateRecords_Peer(benchmark::State& state) {
    const std::vector<OsInputRec> mix = MessageMix();
    std::vector<OsInputRec> queue;
    queue.reserve(mix.size());
    uint64_t records = 0;
    for (auto _ : state) {
        for (const OsInputRec& rec : mix)
            queue.push_back(rec);
        for (const OsInputRec& rec : queue) {
            PlainEvent event = {};
            switch (rec.message) {
                case WM_KEYDOWN:
                case WM_KEYUP:
                    event = {rec.message == WM_KEYDOWN ? 1u : 2u, rec.wParam,
                             int32_t((rec.lParam >> 16) & 0xFF), 0};
                    break;
                case WM_CHAR:
                    event = {3, rec.wParam, 0, 0};
                    break;
                case WM_MOUSEMOVE:
                case WM_LBUTTONDOWN:
                case WM_LBUTTONUP:
                case WM_MOUSEWHEEL:
                    event = {4, rec.message, int16_t(rec.lParam & 0xFFFF), int16_t(rec.lParam >> 16)};
                    break;
                default:
                    event = {5, rec.wParam, 0, 0};
            }
            benchmark::DoNotOptimize(event);
        }
        queue.clear();
        records += mix.size();
    }
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslateRecords_Peer);

// A frame's worth of records arrives and nothing reads them; each compaction drops the frame
// pushed two compactions before, so the queue keeps state.range(0) * 2 records.
void BM_CompactLargeQueue_Ours(benchmark::State& state) {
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
BENCHMARK(BM_CompactLargeQueue_Ours)->Arg(100)->Arg(10000)->Arg(100000);

// The same queue as a vector of records: a compaction erases the frame pushed two before.
void BM_CompactLargeQueue_Peer(benchmark::State& state) {
    const OsInputRec rec = {WINDOW, WM_MOUSEMOVE, 0, 0, nullptr};
    const uint32_t perFrame = uint32_t(state.range(0));
    std::vector<OsInputRec> queue;
    for (int frame = 0; frame < 2; ++frame)
        queue.insert(queue.end(), perFrame, rec);
    for (auto _ : state) {
        state.PauseTiming();
        queue.insert(queue.end(), perFrame, rec);
        state.ResumeTiming();
        queue.erase(queue.begin(), queue.begin() + perFrame);
        benchmark::DoNotOptimize(queue.data());
    }
    state.counters["queued"] = double(queue.size());
    state.counters["records/s"] =
        benchmark::Counter(double(state.iterations()) * perFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompactLargeQueue_Peer)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
