// The event loop on the real workers: how fast and how soon posted events reach their handler
// with 8 threads posting, how evenly the interactive context's frames start at 60 per second and
// what the spin at the end of each frame costs, and how fast events are appended to a record.
// Peers: for the posts, a plain queue under a mutex that the posters fill and one thread drains into
// a handler; for the record, the same records appended to a byte vector.
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsTime.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EvtInt.h"

#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

// The workers start running idle procedures once something wakes them (the program's main
// thread does it in ExeRun): a posted procedure each.
void WakeWorkers() {
    for (int i = 0; i < 64; ++i)
        ExePostProc([](void*) {}, nullptr);
}

// Ends every context and waits until the scheduler has let go of them.
void EndAll() {
    EvtQuit();
    while (EvtContextCount())
        ExeSleep(1);
    EvtResetForTests();
    PropContextSet(nullptr);
}

// ---- Post to dispatch ----

constexpr uint32_t POSTERS = 8;
constexpr uint32_t POSTS_PER_THREAD = 20000;

struct PostStats {
    std::atomic<uint32_t> received{0};
    std::vector<double> latencyUs;
};
PostStats* s_stats;
CEvtContext* s_target;

void OnPosted(const EvtHeader*, const void* payload) {
    uint64_t sent;
    memcpy(&sent, static_cast<const uint8_t*>(payload) + sizeof(EvtPosted), sizeof(sent));
    s_stats->latencyUs.push_back(double(OsPerfCounterToUs(OsQueryPerfCounter() - sent)));
    s_stats->received.fetch_add(1);
}

uint32_t Poster(HExeThread*) {
    for (uint32_t i = 0; i < POSTS_PER_THREAD; ++i) {
        const uint64_t now = OsQueryPerfCounter();
        while (!EvtPost(s_target, nullptr, 100, &now, sizeof(now))) {
        }
    }
    return 0;
}

void BM_PostToDispatch_8Threads(benchmark::State& state) {
    for (auto _ : state) {
        PostStats stats;
        stats.latencyUs.reserve(POSTERS * POSTS_PER_THREAD);
        s_stats = &stats;
        EvtContextCreateRec rec = {};
        rec.createHandler = [](const EvtHeader*, const void*) { EvtRegister(EVENT_POSTED, OnPosted, 0); };
        s_target = EvtContextCreate(rec);
        EvtContextSchedule(s_target);
        WakeWorkers();

        const double start = double(OsPerfCounterToUs(OsQueryPerfCounter()));
        HThread threads[POSTERS];
        for (HThread& thread : threads)
            thread = ThreadCreate(Poster, 0, u"Poster");
        for (HThread thread : threads)
            ThreadWait(thread);
        while (stats.received.load() < POSTERS * POSTS_PER_THREAD)
            ExeSleep(1);
        const double seconds = (double(OsPerfCounterToUs(OsQueryPerfCounter())) - start) * 1e-6;
        state.SetIterationTime(seconds);
        EndAll();

        state.counters["events_per_s"] = double(POSTERS * POSTS_PER_THREAD) / seconds;
        state.counters["latency_p50_us"] = Percentile(stats.latencyUs, 0.5);
        state.counters["latency_p99_us"] = Percentile(stats.latencyUs, 0.99);
    }
}
BENCHMARK(BM_PostToDispatch_8Threads)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The plain queue: posters append under a mutex and wake the one reader, which swaps the queue
// out and hands every event to the handler.
struct PlainQueue {
    std::mutex lock;
    std::condition_variable ready;
    std::vector<uint64_t> events;
    bool done = false;
};
PlainQueue* s_plain;

uint32_t PlainPoster(HExeThread*) {
    for (uint32_t i = 0; i < POSTS_PER_THREAD; ++i) {
        const uint64_t now = OsQueryPerfCounter();
        {
            std::lock_guard<std::mutex> guard(s_plain->lock);
            s_plain->events.push_back(now);
        }
        s_plain->ready.notify_one();
    }
    return 0;
}

void PlainHandler(uint64_t sent) {
    s_stats->latencyUs.push_back(double(OsPerfCounterToUs(OsQueryPerfCounter() - sent)));
    s_stats->received.fetch_add(1);
}

uint32_t PlainReader(HExeThread*) {
    std::vector<uint64_t> taken;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(s_plain->lock);
            s_plain->ready.wait(guard, [] { return !s_plain->events.empty() || s_plain->done; });
            if (s_plain->events.empty())
                return 0;
            taken.swap(s_plain->events);
        }
        for (uint64_t sent : taken)
            PlainHandler(sent);
        taken.clear();
    }
}

void BM_PostToDispatch_8Threads_Peer(benchmark::State& state) {
    for (auto _ : state) {
        PostStats stats;
        stats.latencyUs.reserve(POSTERS * POSTS_PER_THREAD);
        s_stats = &stats;
        PlainQueue queue;
        s_plain = &queue;
        const HThread reader = ThreadCreate(PlainReader, 0, u"PlainReader");
        const double start = double(OsPerfCounterToUs(OsQueryPerfCounter()));
        HThread threads[POSTERS];
        for (HThread& thread : threads)
            thread = ThreadCreate(PlainPoster, 0, u"PlainPoster");
        for (HThread thread : threads)
            ThreadWait(thread);
        while (stats.received.load() < POSTERS * POSTS_PER_THREAD)
            ExeSleep(1);
        const double seconds = (double(OsPerfCounterToUs(OsQueryPerfCounter())) - start) * 1e-6;
        state.SetIterationTime(seconds);
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.done = true;
        }
        queue.ready.notify_one();
        ThreadWait(reader);
        state.counters["events_per_s"] = double(POSTERS * POSTS_PER_THREAD) / seconds;
        state.counters["latency_p50_us"] = Percentile(stats.latencyUs, 0.5);
        state.counters["latency_p99_us"] = Percentile(stats.latencyUs, 0.99);
    }
}
BENCHMARK(BM_PostToDispatch_8Threads_Peer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Frame pacing at 60 frames per second ----

constexpr uint32_t FRAMES = 180;
std::vector<uint64_t>* s_frameStarts;
double s_boundCpuFirst;
double s_boundCpuLast;

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void OnRender(const EvtHeader*, const void*) {
    // Renders run on the worker the context is bound to: its own CPU time is the pacing's cost.
    if (s_frameStarts->empty())
        s_boundCpuFirst = ThreadCpuSeconds();
    s_boundCpuLast = ThreadCpuSeconds();
    s_frameStarts->push_back(OsQueryPerfCounter());
    if (s_frameStarts->size() == FRAMES)
        EvtQuit();
}

// Runs the interactive context on the workers until it has rendered FRAMES frames; returns the
// frames' start times, the wall time and the process's CPU time.
std::vector<uint64_t> RunFrames(uint32_t fps, double* wallSeconds, double* cpuSeconds) {
    std::vector<uint64_t> starts;
    starts.reserve(FRAMES);
    s_frameStarts = &starts;
    EvtSetFrameRate(fps);
    const double cpuStart = CpuSeconds();
    const uint64_t wallStart = OsQueryPerfCounter();
    EvtContextCreateInteractive([](const EvtHeader*, const void*) { EvtRegister(EVENT_RENDER, OnRender, 0); },
                                0, nullptr, nullptr);
    WakeWorkers();
    while (EvtContextCount())
        ExeSleep(1);
    *wallSeconds = double(OsPerfCounterToUs(OsQueryPerfCounter() - wallStart)) * 1e-6;
    *cpuSeconds = CpuSeconds() - cpuStart;
    EvtResetForTests();
    return starts;
}

void BM_FramePacing_60fps(benchmark::State& state) {
    for (auto _ : state) {
        double wall;
        double cpu;
        const std::vector<uint64_t> starts = RunFrames(60, &wall, &cpu);
        state.SetIterationTime(wall);
        std::vector<double> jitterUs;
        for (size_t i = 1; i < starts.size(); ++i) {
            const double interval = double(OsPerfCounterToUs(starts[i] - starts[i - 1]));
            jitterUs.push_back(interval > 16666.0 ? interval - 16666.0 : 16666.0 - interval);
        }
        state.counters["frames"] = double(starts.size());
        state.counters["jitter_p50_us"] = Percentile(jitterUs, 0.5);
        state.counters["jitter_p99_us"] = Percentile(jitterUs, 0.99);
        // Every thread of the process: the bound worker's sleeps, yields and spins, and the
        // other workers' idle calls.
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
        const double span = double(OsPerfCounterToUs(starts.back() - starts.front())) * 1e-6;
        state.counters["bound_worker_cpu_percent"] =
            span > 0 ? 100.0 * (s_boundCpuLast - s_boundCpuFirst) / span : 0;
    }
}
BENCHMARK(BM_FramePacing_60fps)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same loop without pacing, for the cost of the scheduler's own rounds.
void BM_FramePacing_Unpaced(benchmark::State& state) {
    for (auto _ : state) {
        double wall;
        double cpu;
        const std::vector<uint64_t> starts = RunFrames(0, &wall, &cpu);
        state.SetIterationTime(wall);
        state.counters["frames_per_s"] = double(starts.size()) / wall;
    }
}
BENCHMARK(BM_FramePacing_Unpaced)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Record append ----

void BM_RecordAppend(benchmark::State& state) {
    const uint32_t tick = 16;
    EvtMouse mouse = {};
    mouse.button = EVT_BUTTON_NONE;
    uint8_t posted[sizeof(EvtPosted) + 64] = {};
    uint64_t bytes = 0;
    for (auto _ : state) {
        EvtRecStream stream;
        for (uint32_t frame = 0; frame < 10000; ++frame) {
            EvtRecAppend(&stream, EVENT_TICK, sizeof(tick), &tick, true);
            EvtRecAppend(&stream, EVENT_MOUSE_MOVE, sizeof(mouse), &mouse, true);
            EvtRecAppend(&stream, EVENT_POSTED, sizeof(posted), posted, true);
            EvtRecAppend(&stream, EVENT_RENDER, sizeof(tick), &tick, true);
        }
        bytes += stream.total;
        EvtRecDestroy(&stream);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_RecordAppend)->Unit(benchmark::kMillisecond);

// The same records as a header of id and size, then the payload, appended to a byte vector.
void BM_RecordAppend_Peer(benchmark::State& state) {
    const uint32_t tick = 16;
    EvtMouse mouse = {};
    mouse.button = EVT_BUTTON_NONE;
    uint8_t posted[sizeof(EvtPosted) + 64] = {};
    uint64_t bytes = 0;
    auto append = [](std::vector<uint8_t>* out, uint32_t id, uint32_t size, const void* payload) {
        const uint32_t header[2] = {id, size};
        const uint8_t* h = reinterpret_cast<const uint8_t*>(header);
        out->insert(out->end(), h, h + sizeof(header));
        out->insert(out->end(), static_cast<const uint8_t*>(payload),
                    static_cast<const uint8_t*>(payload) + size);
    };
    for (auto _ : state) {
        std::vector<uint8_t> stream;
        for (uint32_t frame = 0; frame < 10000; ++frame) {
            append(&stream, EVENT_TICK, sizeof(tick), &tick);
            append(&stream, EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
            append(&stream, EVENT_POSTED, sizeof(posted), posted);
            append(&stream, EVENT_RENDER, sizeof(tick), &tick);
        }
        bytes += stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_RecordAppend_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PostToDispatch_8Threads/iterations:3/manual_time",
                        "BM_PostToDispatch_8Threads_Peer/iterations:3/manual_time");
    reporter.PrintRatio("BM_RecordAppend", "BM_RecordAppend_Peer");
    benchmark::Shutdown();
    return 0;
}
