// Preference blobs written and read back, and the chat filter over a long chat line; both report
// their rates (bytes and characters per second). No outside library reads these formats.
#include <benchmark/benchmark.h>

#include <string>

#include "Base/Rtl/Array.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/Pref.h"
#include "Net/Const/GmText.h"

namespace {

struct PrefSession {
    PrefSession() {
        PrefLoad();
        for (uint32_t pref = 30; pref < 60; ++pref)
            PrefSetWindow(pref, {0x01 | 0x04, {float(pref * 7), float(pref * 3), 400, 300}});
        PrefSetString(PREF_STRING_SLOT_ORDER, u"first second third fourth fifth");
    }
    ~PrefSession() { PrefDestroy(); }
};

void BM_PrefBlobWrite(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    for (auto _ : state) {
        PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
        benchmark::DoNotOptimize(blob.Ptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobWrite);

void BM_PrefBlobRead(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
    for (auto _ : state)
        PrefLoadAccountBlob(blob.Count(), blob.Ptr());
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobRead);

void BM_ChatFilter(benchmark::State& state) {
    std::u16string line;
    while (line.size() < size_t(state.range(0)))
        line += u"well damn, that crapshoot was a SHIT show \u30D0\u30AB \u4E2D\u6587 ";
    line.resize(size_t(state.range(0)));
    std::u16string work;
    for (auto _ : state) {
        work = line;
        ConstFilterChatText(work.data(), 3);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatFilter)->Arg(120)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
