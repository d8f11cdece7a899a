// Preference blobs written and read back, and the chat filter over a long chat line; both report
// their rates (bytes and characters per second). No outside library reads these formats: each
// stands beside a plain loop doing the same work (the same window records and string written
// field by field into a vector and read back; the line lowered and searched for the words it
// holds, each hit starred).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchRatio.h"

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

void BM_PrefBlobWrite_Ours(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    for (auto _ : state) {
        PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
        benchmark::DoNotOptimize(blob.Ptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobWrite_Ours);

void BM_PrefBlobRead_Ours(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
    for (auto _ : state)
        PrefLoadAccountBlob(blob.Count(), blob.Ptr());
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
}
BENCHMARK(BM_PrefBlobRead_Ours);

// The same preferences as plain records.
struct PlainWindow {
    uint32_t pref;
    uint32_t flags;
    float rect[4];
};
struct PlainPrefs {
    std::vector<PlainWindow> windows;
    std::u16string order;
};

PlainPrefs MakePlainPrefs() {
    PlainPrefs prefs;
    for (uint32_t pref = 30; pref < 60; ++pref)
        prefs.windows.push_back({pref, 0x01 | 0x04, {float(pref * 7), float(pref * 3), 400, 300}});
    prefs.order = u"first second third fourth fifth";
    return prefs;
}

template <class T>
void PutPlain(std::vector<uint8_t>* out, T value) {
    const size_t at = out->size();
    out->resize(at + sizeof(value));
    memcpy(out->data() + at, &value, sizeof(value));
}

void WritePlain(const PlainPrefs& prefs, std::vector<uint8_t>* out) {
    out->clear();
    PutPlain<uint16_t>(out, 1);
    PutPlain<uint16_t>(out, uint16_t(prefs.order.size()));
    for (char16_t c : prefs.order)
        PutPlain<uint16_t>(out, c);
    PutPlain<uint16_t>(out, uint16_t(prefs.windows.size()));
    for (const PlainWindow& window : prefs.windows) {
        PutPlain<uint8_t>(out, uint8_t(window.pref));
        PutPlain<uint8_t>(out, uint8_t(window.flags));
        for (float value : window.rect)
            PutPlain(out, value);
    }
}

bool ReadPlain(const std::vector<uint8_t>& in, PlainPrefs* prefs) {
    size_t at = 0;
    auto get = [&](auto* value) {
        if (at + sizeof(*value) > in.size())
            return false;
        memcpy(value, in.data() + at, sizeof(*value));
        at += sizeof(*value);
        return true;
    };
    uint16_t version = 0, chars = 0, windows = 0;
    if (!get(&version) || !get(&chars))
        return false;
    prefs->order.resize(chars);
    for (char16_t& c : prefs->order) {
        uint16_t value = 0;
        if (!get(&value))
            return false;
        c = char16_t(value);
    }
    if (!get(&windows))
        return false;
    prefs->windows.resize(windows);
    for (PlainWindow& window : prefs->windows) {
        uint8_t pref = 0, flags = 0;
        if (!get(&pref) || !get(&flags))
            return false;
        window.pref = pref;
        window.flags = flags;
        for (float& value : window.rect)
            if (!get(&value))
                return false;
    }
    return at == in.size();
}

void BM_PrefBlobWrite_Peer(benchmark::State& state) {
    const PlainPrefs prefs = MakePlainPrefs();
    std::vector<uint8_t> blob;
    for (auto _ : state) {
        WritePlain(prefs, &blob);
        benchmark::DoNotOptimize(blob.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_PrefBlobWrite_Peer);

void BM_PrefBlobRead_Peer(benchmark::State& state) {
    std::vector<uint8_t> blob;
    WritePlain(MakePlainPrefs(), &blob);
    PlainPrefs prefs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPlain(blob, &prefs));
        benchmark::DoNotOptimize(prefs.windows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_PrefBlobRead_Peer);

std::u16string ChatLine(size_t chars) {
    std::u16string line;
    while (line.size() < chars)
        line += u"well damn, that crapshoot was a SHIT show \u30D0\u30AB \u4E2D\u6587 ";
    line.resize(chars);
    return line;
}

void BM_ChatFilter_Ours(benchmark::State& state) {
    const std::u16string line = ChatLine(size_t(state.range(0)));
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
BENCHMARK(BM_ChatFilter_Ours)->Arg(120)->Arg(65536);

// The line lowered into a copy and searched for each word it holds; every hit starred in place.
void BM_ChatFilter_Peer(benchmark::State& state) {
    const std::u16string line = ChatLine(size_t(state.range(0)));
    static constexpr std::u16string_view words[] = {u"damn", u"crap", u"shit", u"\u30D0\u30AB"};
    std::u16string work, lowered;
    for (auto _ : state) {
        work = line;
        lowered = work;
        for (char16_t& c : lowered)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        const std::u16string_view view(lowered);
        for (std::u16string_view word : words)
            for (size_t at = view.find(word); at != view.npos; at = view.find(word, at + word.size()))
                for (size_t i = 0; i < word.size(); ++i)
                    work[at + i] = u'*';
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["chars/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatFilter_Peer)->Arg(120)->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
