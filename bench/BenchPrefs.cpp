// Preference blobs written and read back, and the chat filter over a long chat line; both report
// their rates (bytes and characters per second). No outside library reads these formats: each
// stands beside a plain loop doing the same work (the same window records and string written
// field by field into a vector; the account blob itself read back by plain code; the line lowered
// and searched for the words it holds, each hit starred).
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

// Reading the program's own account blob with plain code: every record the blob holds (flags,
// key mappings, strings, values, windows) decoded into plain arrays by data id. Ours does this work
// and puts each record into the preference it belongs to; reading only the peer's own small
// format of 30 windows and one string, the plain loop skipped most of the blob.
struct PlainBlobState {
    bool flags[2048];
    uint32_t keys[0x10000];
    std::u16string strings[8];
    uint32_t values[2048];
    PrefWindow windows[2048];
};

bool PlainBit(const uint8_t* set, uint32_t bit) {
    return (set[bit / 8] >> (bit % 8)) & 1;
}

void PlainPair(uint32_t flags, uint32_t nearBit, uint32_t farBit, int32_t first, int32_t second, float* a,
               float* b) {
    if (flags & nearBit) {
        *a = float(first);
        *b = float(int64_t(first) + second);
    } else if (flags & farBit) {
        *b = float(first);
        *a = float(int64_t(first) + second);
    } else {
        *a = float(first);
        *b = float(int64_t(second) - first);
    }
}

bool ReadPlainBlob(const uint8_t* blob, size_t size, PlainBlobState* out) {
    size_t at = 2;
    while (at < size) {
        if (at + 3 > size)
            return false;
        const uint8_t tag = blob[at];
        const size_t length = blob[at + 1] | (blob[at + 2] << 8);
        at += 3;
        if (at + length > size)
            return false;
        const uint8_t* body = blob + at;
        const uint8_t* const end = body + length;
        at += length;
        switch (tag) {
            case 'f': {
                const uint32_t n = body[0];
                if (1 + 2 * size_t(n) > length)
                    return false;
                for (uint32_t id = 0; id < n * 8; ++id)
                    if (PlainBit(body + 1, id))
                        out->flags[id] = PlainBit(body + 1 + n, id);
                break;
            }
            case 'K': {
                const uint32_t count = body[0] | (body[1] << 8);
                if (2 + 4 * size_t(count) > length)
                    return false;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* pair = body + 2 + 4 * i;
                    out->keys[pair[0] | (pair[1] << 8)] = pair[2] | (pair[3] << 8);
                }
                break;
            }
            case 's': {
                uint32_t index = 0;
                for (const uint8_t* p = body; p < end && index < 8; ++index) {
                    const uint32_t count = *p++;
                    if (p + 2 * count > end)
                        return false;
                    out->strings[index].resize(count);
                    for (uint32_t i = 0; i < count; ++i)
                        out->strings[index][i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
                    p += 2 * count;
                }
                break;
            }
            case 'v': {
                const uint32_t n = body[0];
                const uint8_t* bits = body + 1 + n;
                if (bits > end)
                    return false;
                uint64_t rack = 0;
                uint32_t racked = 0;
                auto read = [&](uint32_t count) {
                    while (racked < count && bits < end) {
                        rack |= uint64_t(*bits++) << racked;
                        racked += 8;
                    }
                    const uint32_t value = uint32_t(rack & ((uint64_t(1) << count) - 1));
                    rack >>= count;
                    racked = racked > count ? racked - count : 0;
                    return value;
                };
                for (uint32_t id = 0; id < n * 8; ++id)
                    if (PlainBit(body + 1, id)) {
                        const uint32_t s = read(2);
                        out->values[id] = read(4u << s);
                    }
                break;
            }
            case 'w': {
                const uint32_t n = body[0];
                const uint8_t* p = body + 1 + n;
                for (uint32_t id = 0; id < n * 8; ++id) {
                    if (!PlainBit(body + 1, id))
                        continue;
                    if (p >= end)
                        return false;
                    const uint32_t flags = *p++;
                    uint32_t record = flags & 0x01;
                    record |= ((flags >> 1) & 0x0F) << 2;
                    record |= (flags & 0x80) ? 0x40 : 0;
                    int32_t pairs[4];
                    for (uint32_t k = 0; k < 2; ++k) {
                        const bool isShort = flags & (k ? 0x40 : 0x20);
                        if (p + (isShort ? 2 : 4) > end)
                            return false;
                        if (isShort) {
                            pairs[2 * k] = int8_t(p[0]);
                            pairs[2 * k + 1] = p[1];
                            p += 2;
                        } else {
                            pairs[2 * k] = int16_t(p[0] | (p[1] << 8));
                            pairs[2 * k + 1] = p[2] | (p[3] << 8);
                            p += 4;
                        }
                    }
                    PrefWindow& window = out->windows[id];
                    window.flags = record;
                    PlainPair(record, 0x04, 0x10, pairs[0], pairs[1], &window.coord[0], &window.coord[2]);
                    PlainPair(record, 0x08, 0x20, pairs[2], pairs[3], &window.coord[1], &window.coord[3]);
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

void BM_PrefBlobRead_Peer(benchmark::State& state) {
    PrefSession session;
    TArray<uint8_t> blob;
    PrefBuildBlob(PREF_LOCATION_ACCT, &blob);
    auto* plain = new PlainBlobState();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPlainBlob(blob.Ptr(), blob.Count(), plain));
        benchmark::DoNotOptimize(plain);
    }
    // The same windows come out as the program reads them from the blob.
    PrefLoadAccountBlob(blob.Count(), blob.Ptr());
    for (uint32_t pref = 30; pref < 60; ++pref) {
        PrefWindow ours{};
        PrefGetWindow(pref, &ours);
        const PrefWindow& mine = plain->windows[s_windowInfo[pref].dataId];
        if (ours.flags != mine.flags || std::memcmp(ours.coord, mine.coord, sizeof(ours.coord)) != 0) {
            state.SkipWithError("the plain reader read another window");
            break;
        }
    }
    delete plain;
    state.SetBytesProcessed(int64_t(state.iterations()) * blob.Count());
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
